#pragma once
// The home view: waits for the stored session to be restored, starts the update checker,
// then shows the sign-in screen or the store shell, switching on every sign-in and
// sign-out. The signed-in host prepares the store session, the sync and the badges.
#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <chrono>

class AuthController;
class BusySpinner;
class QVBoxLayout;

namespace auth_gate::detail {

// Shows the sign-in screen; resets the store session and stops the badges.
class LoggedOutHost : public QWidget {
    Q_OBJECT
public:
    explicit LoggedOutHost(QWidget *parent = nullptr);

signals:
    void prepared();

private:
    QCoro::Task<void> afterFirstFrame();
};

// Shows the store shell and prepares the signed-in services in order.
class LoggedInHost : public QWidget {
    Q_OBJECT
public:
    explicit LoggedInHost(QWidget *parent = nullptr);

    // Store session, sync bootstrap and a full sync of a selected store, then the badges
    // and the cashier shift (not waited for).
    QCoro::Task<void> prepare();

signals:
    void prepared();
};

} // namespace auth_gate::detail

class AuthGate : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kBootstrapWait{25000};

    enum class Showing { spinner, loggedOut, loggedIn };

    explicit AuthGate(QWidget *parent = nullptr, std::chrono::milliseconds bootstrapWait = kBootstrapWait);

    Showing showing() const { return showing_; }
    QWidget *host() const { return host_; }
    // True once the update checker was started.
    bool updaterStarted() const { return updaterStarted_; }

signals:
    void updaterStartedChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> startUp();
    void rebuild();

    std::chrono::milliseconds bootstrapWait_;
    QPointer<AuthController> auth_;
    Showing showing_ = Showing::spinner;
    QVBoxLayout *layout_ = nullptr;
    QWidget *spinnerPage_ = nullptr;
    BusySpinner *spinner_ = nullptr;
    QPointer<QWidget> host_;
    bool startUpRequested_ = false;
    bool updaterStarted_ = false;
};

#pragma once
// The root view: it owns the seven app-wide controllers and builds the application view
// (title, theme, locale, navigator, the home gate inside the Esc layer). It stays mounted
// for the whole run.
#include <QPointer>
#include <QWidget>
#include <string>

class AppUpdateController;
class AuthController;
class CashierShiftController;
class ConnectivityService;
class NavigatorState;
class NotificationBadgeController;
class StoreSessionController;
class SyncController;

class CorvanaWindowsApp : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kTitle = "Zentora - Sellers App";

    struct Options {
        std::string baseOrigin;  // empty: the build setting
    };

    explicit CorvanaWindowsApp(QWidget *parent = nullptr);
    explicit CorvanaWindowsApp(Options options, QWidget *parent = nullptr);
    ~CorvanaWindowsApp() override;

    // The one lookup of the app-wide controllers: each is made on its first lookup, from
    // the controllers before it, and lives as long as the root view.
    ConnectivityService *connectivity();
    AuthController *auth();
    StoreSessionController *storeSession();
    SyncController *sync();
    NotificationBadgeController *badges();
    AppUpdateController *updater();
    CashierShiftController *shift();

    // How many times each controller was made (once for the whole run) and how many times
    // the dependent ones were bound again to their sources.
    struct Counts {
        int constructed = 0;
        int rebinds = 0;
    };
    const Counts &counts() const { return counts_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void queueRebind();
    void rebind();

    Options options_;
    QPointer<ConnectivityService> connectivity_;
    QPointer<AuthController> auth_;
    QPointer<StoreSessionController> session_;
    QPointer<SyncController> sync_;
    QPointer<NotificationBadgeController> badges_;
    QPointer<AppUpdateController> updater_;
    QPointer<CashierShiftController> shift_;
    NavigatorState *navigator_ = nullptr;
    Counts counts_;
    bool rebindQueued_ = false;
    bool firstFrameSeen = false;
};

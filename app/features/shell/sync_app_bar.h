#pragma once
// The top bar of the store shell: the application's name and icon, the selected store
// with its switch button, the section breadcrumb, the back button, the website badges,
// the sync state with "Sync All", and log-out. Three layouts by the window's width.
// It finds its controllers among the widget's ancestors (the root view owns them) and
// follows each one's changed().
#include "features/sync/sync_state.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class AuthController;
class ElidedLabel;
class NotificationBadgeController;
class QLabel;
class QPushButton;
class QToolButton;
class StoreSessionController;
class SyncController;

enum class SyncAppBarLayout { compact, medium, wide };

// The texts and values the bar shows, free of widgets.
namespace sync_app_bar {

inline constexpr int kMediumFrom = 900;
inline constexpr int kWideFrom = 1280;

SyncAppBarLayout layoutFor(int windowWidth);
QString title(SyncAppBarLayout layout);
// "Never", or the last sync in the short form.
QString lastSyncText(const std::optional<QDateTime> &lastSyncAt, const QDateTime &now);
// The chip's text; `stale` is SyncController::isLastSyncStale.
QString stateText(const SyncState &state, bool stale);
// The chip's bar, 0..1.
double barValue(bool syncing, double percentComplete);
// None for "Home" and the store list: no breadcrumb.
bool showsBreadcrumb(const std::string &sectionLabel);
QString notificationsTooltip(int count, const std::string &label);
QString supportTooltip(int count, const std::string &label);

} // namespace sync_app_bar

// Asks whether to log out; true only for an explicit yes.
class LogoutConfirmation {
public:
    virtual ~LogoutConfirmation() = default;
    virtual QCoro::Task<bool> confirm(QWidget *context) = 0;
};
// "Log out?" with "Cancel" and "Log out", opened through the application navigator.
std::shared_ptr<LogoutConfirmation> makeQtLogoutConfirmation();

class SyncAppBar : public QWidget {
    Q_OBJECT
public:
    explicit SyncAppBar(QWidget *parent = nullptr);
    ~SyncAppBar() override;

    // The selected store's name as stored; none while no store is selected.
    void setStoreName(std::optional<QString> name);
    // What the switch-store button runs; empty: no button.
    void setSwitchStoreAction(std::function<void()> action);
    // What the back button runs; empty: the store session's goBack.
    void setGoBackAction(std::function<void()> action);
    void setLogoutConfirmation(std::shared_ptr<LogoutConfirmation> confirmation);

    SyncAppBarLayout currentLayout() const { return layout_; }

    // The time in local time: "dd MMM, HH:mm" in the current year, else "dd MMM yyyy, HH:mm",
    // with English month names. The status bar shows the last sync the same way.
    static QString formatLastSync(const QDateTime &at, const QDateTime &now);
    // The registered clock's time, local.
    static QDateTime now();

    // The bars follow the window's width: they never hold it wider.
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class BackButton;
    class Breadcrumb;
    class WebsiteBadgeIcons;
    class BadgeIconButton;
    class SyncProgressChip;
    friend struct SyncAppBarTestAccess;

    void findControllers();
    void relayout();
    void rebuildTitle();
    void rebuildSync();
    SyncState syncState() const;
    bool lastSyncStale() const;
    QCoro::Task<void> logOut();

    QPointer<AuthController> auth_;
    QPointer<StoreSessionController> session_;
    QPointer<SyncController> sync_;
    QPointer<NotificationBadgeController> badges_;
    QPointer<QWidget> watchedWindow_;

    std::optional<QString> storeName_;
    std::function<void()> switchStore_;
    std::shared_ptr<LogoutConfirmation> logoutConfirmation_;
    SyncAppBarLayout layout_ = SyncAppBarLayout::wide;
    // Tests show states a controller cannot be put in on demand.
    std::optional<SyncState> stateOverride_;
    std::optional<bool> staleOverride_;

    QLabel *icon_ = nullptr;
    ElidedLabel *title_ = nullptr;
    ElidedLabel *storeNameLabel_ = nullptr;
    QToolButton *switchButton_ = nullptr;
    Breadcrumb *breadcrumb_ = nullptr;
    BackButton *back_ = nullptr;
    WebsiteBadgeIcons *badgeIcons_ = nullptr;
    QToolButton *syncIcon_ = nullptr;
    QWidget *syncGroup_ = nullptr;
    SyncProgressChip *chip_ = nullptr;
    QLabel *lastSync_ = nullptr;
    QPushButton *syncButton_ = nullptr;
    QToolButton *logout_ = nullptr;
};

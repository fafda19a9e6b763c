#pragma once
// The one-line strip at the bottom of the store shell: connection, sync, the selected
// store, the local engine, the cashier shift (a click opens or closes it), the last sync,
// the update state (a click installs), the version and a check-for-update button, with a
// thin sync progress line above it. Its controllers are found among its ancestors.
#include "features/session/seller_store.h"
#include "features/sync/sync_state.h"
#include "platform/program_version.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>

class AppUpdateController;
class AuthController;
class CashierShiftController;
class ConnectivityService;
class ElidedLabel;
class QLabel;
class StoreSessionController;
class SyncController;

// The texts and values the bar shows, free of widgets.
namespace app_status_bar {

inline constexpr int kHeight = 28;

enum class ProgressLine { separator, determinate, indeterminate };
ProgressLine progressLine(const SyncState &state);

struct SyncCell {
    enum class Icon { spinner, synced, pending, refused };
    Icon icon;
    QString text;
    bool attention;  // orange rather than green
    bool refused = false;  // red: the server refused changes for good
    QString tooltip;       // the server's text of the newest refusal
};
SyncCell syncCell(const SyncState &state);

// None without a store; else its name as stored, "Store #<id>" when it has none.
std::optional<QString> storeCell(const std::optional<SellerStore> &store, const std::optional<int64_t> &selectedId);
// What the shift's close report prints: the store's display name, else "Zentora".
QString shiftStoreLabel(const std::optional<SellerStore> &store);
// None without a last sync; else "Last sync: " and the short time.
std::optional<QString> lastSyncCell(const std::optional<QDateTime> &lastSyncAt, const QDateTime &now);
// "v1.0.0+229 Windows"; without a build (empty or "0") "v1.0.0 Windows"; "v1.0.0 Windows"
// when the version cannot be read.
QString versionLabel(const std::optional<platform::ProgramInfo> &info);

} // namespace app_status_bar

class AppStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit AppStatusBar(QWidget *parent = nullptr);
    ~AppStatusBar() override;

    // The running program's version text, read once per process.
    static QString loadVersionLabel();

    // The bars follow the window's width: they never hold it wider.
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class StatusDivider;
    class ProgressLineWidget;
    class CheckUpdateStatusButton;
    class Spinner;
    friend struct AppStatusBarTestAccess;

    void findControllers();
    void rebuildConnectivity();
    void rebuildSync();
    void rebuildStore();
    void rebuildShift();
    void rebuildUpdate();
    SyncState syncState() const;
    std::optional<SellerStore> selectedStore() const;
    QCoro::Task<void> onShiftClicked();
    QCoro::Task<void> onUpdateClicked();

    QPointer<ConnectivityService> connectivity_;
    QPointer<SyncController> sync_;
    QPointer<StoreSessionController> session_;
    QPointer<AuthController> auth_;
    QPointer<CashierShiftController> shift_;
    QPointer<AppUpdateController> updater_;
    // Tests show sync states a controller cannot be put in on demand.
    std::optional<SyncState> stateOverride_;
    // The last-sync cell rebuilds only when this changes.
    std::optional<std::optional<QDateTime>> shownLastSync_;

    ProgressLineWidget *progress_ = nullptr;
    QWidget *bar_ = nullptr;
    QLabel *onlineDot_ = nullptr;
    QLabel *onlineIcon_ = nullptr;
    QLabel *onlineText_ = nullptr;
    QLabel *syncIcon_ = nullptr;
    Spinner *syncSpinner_ = nullptr;
    QLabel *syncText_ = nullptr;
    QWidget *storeCell_ = nullptr;
    ElidedLabel *storeText_ = nullptr;
    QLabel *shiftChip_ = nullptr;
    QWidget *lastSyncCell_ = nullptr;
    QLabel *lastSyncText_ = nullptr;
    QWidget *updateCell_ = nullptr;
    QLabel *updateChip_ = nullptr;
    QLabel *version_ = nullptr;
    CheckUpdateStatusButton *checkButton_ = nullptr;
};

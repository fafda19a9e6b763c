#pragma once
// The app-wide controller of synchronisation for the selected store: full runs (push
// the outbox, then pull every entity) and orders-only runs, their outcome in a
// SyncState, and a notification on every change of it. Runs start only when asked.
#include "features/sync/sync_state.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class AuthController;
class ConnectivityService;
class StoreSessionController;

class SyncController : public QObject {
    Q_OBJECT
public:
    // A run syncing for longer counts as stuck and may be replaced.
    static constexpr std::chrono::seconds kStuckAfter{180};
    // A last sync older than this is stale.
    static constexpr std::chrono::seconds kStaleAfter{21600};

    // Rows that wait are pushed again without anyone's action: when the network comes
    // back, and while any row of the selected store waits, after a pause that starts at
    // kRetryFirst, doubles after each push that stopped, stays at kRetryMost at most,
    // and starts again at kRetryFirst after a push that went through.
    static constexpr std::chrono::seconds kRetryFirst{30};
    static constexpr std::chrono::seconds kRetryMost{900};
    // Calls `fire` once after `delay`; tests hand in their own.
    using RetryTimer = std::function<void(std::chrono::milliseconds delay, std::function<void()> fire)>;
    void setRetryTimer(RetryTimer timer);
    // The pause before the next push of waiting rows.
    std::chrono::seconds retryPause() const;

    // The entities of a full sync, in pull order.
    static const std::vector<std::string> &fullSyncEntities();

    SyncController(AuthController *auth, ConnectivityService *connectivity, StoreSessionController *session,
                   QObject *parent = nullptr);

    // Replaces the three sources (the root view calls it whenever one of them notifies).
    void bind(AuthController *auth, ConnectivityService *connectivity, StoreSessionController *session);

    const SyncState &state() const { return state_; }
    // The store whose last-sync data the state holds; none before loadLastSync.
    std::optional<int64_t> loadedStoreId() const { return loadedStoreId_; }

    // Loads the selected store's last-sync state.
    QCoro::Task<void> bootstrap();
    // Full sync of the selected store.
    QCoro::Task<void> syncAll();
    // Quiet orders-only sync: no state change without a store or a network.
    QCoro::Task<void> syncEntities();
    // Orders-only sync; with `reset`, the whole order list is pulled again.
    QCoro::Task<void> syncOrdersLight(bool reset);
    // Loads that store's state and runs a full sync when it was never synced or is stale.
    QCoro::Task<void> ensureStoreSynced(int64_t storeId);
    // Reads the store's last sync time and the outbox count into the state.
    QCoro::Task<void> loadLastSync(int64_t storeId);
    // No last sync, or one more than six hours ago (exactly six hours is not stale).
    bool isLastSyncStale() const;
    // Records now as a successful sync of the selected store without running one.
    QCoro::Task<void> touchLastSync();

signals:
    void changed();

private:
    bool isSyncStuck() const;
    bool syncRunning() const;
    // The outbox's counts of the selected store after a push that no run made; arms the
    // next push while rows wait.
    QCoro::Task<void> refreshOutboxCounts();
    void armRetry();
    // `everyRow`: the network came back, so rows waiting out their own pause go too.
    QCoro::Task<void> retryPush(bool everyRow = false);
    void watchConnectivity();
    // The common run; a replaced run goes on to its end but no longer writes the state.
    QCoro::Task<void> runSync(std::string successMessage, std::vector<std::string> entities, bool refreshStores,
                              std::string startMessage, bool quiet = false);
    void setState(SyncState next);
    void update(const SyncState::Changes &changes) { setState(state_.copyWith(changes)); }

    QPointer<AuthController> auth_;
    QPointer<ConnectivityService> connectivity_;
    QPointer<StoreSessionController> session_;
    std::optional<int64_t> loadedStoreId_;
    std::optional<int64_t> syncStartMicros_;  // on the registered clock
    uint64_t currentRun_ = 0;                 // the run that owns the state
    SyncState state_;
    RetryTimer retryTimer_;
    uint64_t armedRetry_ = 0;  // the timer whose firing pushes; 0 none
    uint64_t retries_ = 0;     // timers armed so far
    uint64_t countReads_ = 0;  // outbox count reads started; an older one's result is stale
    int stoppedPushes_ = 0;    // of the selected store, since the last push that went through
    bool retryRunning_ = false;
    bool wasOnline_ = true;
    QPointer<ConnectivityService> watched_;
    QMetaObject::Connection connectivityLink_;
};

/*
 * Keeps the sync state of the selected store and drives two kinds of work: runs that pull entities
 * through CatalogSyncService, and smaller pushes of waiting outbox rows between runs. State
 * changes go through update(), which copies state_ and emits changed(). The longer coroutines hold
 * a QPointer to the controller, which may be gone after an await, and counters such as
 * currentRun_, armedRetry_ and countReads_ tell a late one that a newer one took its place. Outbox
 * events lead to refreshOutboxCounts(), which arms a timer while rows wait; the timer leads to
 * retryPush(), whose batch ends in such an event again.
 */
#include "features/sync/sync_controller.h"

#include "core/network/connectivity_service.h"
#include "core/utils/async.h"
#include "core/utils/time_text.h"
#include "data/api/desktop_store_api.h"
#include "data/local/app_database.h"
#include "data/local/catalog_repository.h"
#include "data/local/outbox_repository.h"
#include "data/sync/catalog_sync_service.h"
#include "features/session/auth_controller.h"
#include "features/session/store_session_controller.h"
#include "platform/platform_services.h"

#include <QTimer>
#include <algorithm>
#include <stdexcept>

namespace {

int64_t nowMicros() { return platform::Registry::clock().nowMicros(); }

// Integer division drops the part below a millisecond: 1,500,999 micros become 1500 ms.
QDateTime localTimeOf(int64_t micros) { return QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::LocalTime); }

// A stored last-sync text as local time; none when empty or unreadable.
std::optional<QDateTime> readableTime(const std::optional<std::string> &text) {
    if (!text || json_util::trim(*text).empty()) return std::nullopt;
    const QDateTime t = time_text::parseLocal(*text);
    if (!t.isValid()) return std::nullopt;
    return t;
}

// The state keeps its counts as int, so wider numbers are cut to that range: 3,000,000,000 becomes
// 2,147,483,647 and a negative number becomes 0.
int clampCount(int64_t n) { return static_cast<int>(std::clamp<int64_t>(n, 0, INT32_MAX)); }

} // namespace

const std::vector<std::string> &SyncController::fullSyncEntities() {
    // Built once and shared by reference. Its size, 19, is the first total a full run shows,
    // before the progress callback reports another.
    static const std::vector<std::string> all = {
        "categories", "brands",   "units",     "taxes",  "products", "labels", "orders",
        "order_items", "packages", "returns",   "bargains", "customers", "offers", "posts",
        "store_info",  "hours",    "shipping",  "checkouts", "wallet"};
    return all;
}

// With `this` as the context object each connection ends with the controller, so no lambda runs on
// a destroyed one.
SyncController::SyncController(AuthController *auth, ConnectivityService *connectivity,
                               StoreSessionController *session, QObject *parent)
    : QObject(parent), auth_(auth), connectivity_(connectivity), session_(session) {
    // A push after a sale or an edit refuses or sends rows without a run: the bars follow.
    connect(&PushEvents::instance(), &PushEvents::batchEnded, this,
            [this] { async::detached(refreshOutboxCounts()); });
    connect(&PushEvents::instance(), &PushEvents::rowsQueued, this,
            [this] { async::detached(refreshOutboxCounts()); });
    connect(&PushEvents::instance(), &PushEvents::storePushed, this, [this](qint64 storeId, bool stopped) {
        // Pushes of other stores do not change the pause, which belongs to the selected store
        // alone.
        if (!session_ || session_->selectedStoreId() != storeId) return;
        // The cap only keeps the number small: the pause already meets kRetryMost at the sixth
        // stop in a row.
        stoppedPushes_ = stopped ? std::min(stoppedPushes_ + 1, 16) : 0;
    });
    retryTimer_ = [this](std::chrono::milliseconds delay, std::function<void()> fire) {
        // `this` as context makes Qt drop the shot when the controller is destroyed before it is
        // due.
        QTimer::singleShot(delay, this, std::move(fire));
    };
    watchConnectivity();
}

void SyncController::setRetryTimer(RetryTimer timer) { retryTimer_ = std::move(timer); }

// The pause doubles once for each stop after the first: 0 or 1 stops give 30 s, 2 give 60 s, 5
// give 480 s. The sixth gives 960 s, which ends the loop and is cut to 900 s by the last line.
std::chrono::seconds SyncController::retryPause() const {
    std::chrono::seconds pause = kRetryFirst;
    for (int i = 1; i < stoppedPushes_ && pause < kRetryMost; ++i) pause *= 2;
    return std::min(pause, std::chrono::seconds(kRetryMost));
}

void SyncController::watchConnectivity() {
    // bind() may come often with the same service. Linking anew each time would reset wasOnline_,
    // and a bind just before the service's signal would then hide the return of the network.
    if (watched_ == connectivity_ && connectivityLink_) return;
    if (connectivityLink_) disconnect(connectivityLink_);
    watched_ = connectivity_;
    if (!connectivity_) return;
    // Starts from the present state, so a service that is already online when it is bound does not
    // count as coming back.
    wasOnline_ = connectivity_->isOnline();
    connectivityLink_ = connect(connectivity_, &ConnectivityService::changed, this, [this] {
        if (!connectivity_) return;
        const bool online = connectivity_->isOnline();
        // Only the step from offline to online pushes; further signals while the network stays up
        // do nothing.
        const bool back = online && !wasOnline_;
        wasOnline_ = online;
        if (back) async::detached(retryPush(true));
    });
}

// At most one timer is armed, and its pause is read at this moment: a push that stops later
// lengthens the next pause, not the one already running.
void SyncController::armRetry() {
    // An armed try stands: the rows it finds go with it.
    if (!retryTimer_ || armedRetry_ != 0) return;
    const uint64_t token = ++retries_;
    armedRetry_ = token;
    // The timer function may have been handed in through setRetryTimer() and need not know the
    // controller's lifetime, so the callback checks for itself.
    QPointer<SyncController> self(this);
    retryTimer_(retryPause(), [self, token] {
        if (!self || self->armedRetry_ != token) return;
        // Cleared before the push, so that the count refresh following it can arm the next timer.
        self->armedRetry_ = 0;
        async::detached(self->retryPush());
    });
}

// Sends waiting rows without the phases of a run. It asks for the number of rows, then for the
// network, and pushes only when both allow it; the counts shown come from refreshOutboxCounts()
// afterwards, not from here.
QCoro::Task<void> SyncController::retryPush(bool everyRow) {
    QPointer<SyncController> self(this);
    const std::optional<int64_t> storeId = session_ ? session_->selectedStoreId() : std::nullopt;
    if (!storeId || !auth_ || !AppDatabase::isOpen() || retryRunning_) co_return;
    // A full run pushes first anyway.
    if (syncRunning() && !isSyncStuck()) co_return;
    retryRunning_ = true;
    bool pushed = false;
    try {
        const int64_t waiting = co_await OutboxRepository().pendingCountForStore(*storeId);
        // With no row waiting the network is not asked at all.
        bool online = waiting > 0;
        if (online && self && connectivity_) online = co_await connectivity_->ensureOnline();
        if (online && self && auth_) {
            CatalogSyncService service{DesktopStoreApi(auth_->api())};
            auto push = service.pushPending(*storeId, nullptr, everyRow);
            // From here the batch's end refreshes the counts, which arms the next try
            // while rows wait.
            pushed = true;
            // A QCoro task starts when it is called, so the push has begun by now. The flag must
            // fall before the await: refreshOutboxCounts() arms no timer while it is set, and the
            // batch's end would otherwise leave waiting rows without a next try.
            if (self) self->retryRunning_ = false;
            co_await std::move(push);
        }
    } catch (...) {
        // The rows wait for the next try.
    }
    if (!self) co_return;
    retryRunning_ = false;
    // A try that sent nothing (offline) arms the next one here.
    if (!pushed) async::detached(refreshOutboxCounts());
}

// Reads the three figures first and touches the state only when they still apply, so an overtaken
// or failed read leaves no trace.
QCoro::Task<void> SyncController::refreshOutboxCounts() {
    QPointer<SyncController> self(this);
    const std::optional<int64_t> storeId = session_ ? session_->selectedStoreId() : std::nullopt;
    if (!storeId || !AppDatabase::isOpen()) co_return;
    // Reads overlap when rows are queued in quick succession; only the latest may show.
    const uint64_t read = ++countReads_;
    int64_t pending = 0;
    RefusedRows refused;
    WaitingRows waiting;
    try {
        OutboxRepository outbox;
        pending = co_await outbox.pendingCountForStore(*storeId);
        refused = co_await outbox.refusedForStore(*storeId);
        waiting = co_await outbox.waitingForStore(*storeId, CatalogSyncService::kStepAsideAfter);
    } catch (...) {
        // The figures shown before stay as they are, and no try is armed on a guess.
        co_return;
    }
    // The selection is read again, because a switch of store during the reads would put one
    // store's counts under another.
    if (!self || read != countReads_ || (session_ ? session_->selectedStoreId() : std::nullopt) != storeId) co_return;
    if (pending > 0 && !retryRunning_) armRetry();
    // While the store was never synced, its catalog counts as one pending step.
    const int64_t shown = state_.lastSyncAt || syncRunning() ? pending : pending + 1;
    // Equal figures end here, so listeners get no changed() without a change.
    if (state_.pendingCount == clampCount(shown) && state_.refusedCount == clampCount(refused.count) &&
        state_.refusedMessage == refused.latestText && state_.waitingCount == clampCount(waiting.count) &&
        state_.waitingMessage == waiting.latestText && state_.waitingItem == waiting.latestItem)
        co_return;
    // copyWith() takes an empty optional as "keep the old value", so a text that is gone needs its
    // clear flag. clearWaitingMessage drops the item along with the text.
    update({.pendingCount = clampCount(shown),
            .refusedCount = clampCount(refused.count),
            .refusedMessage = refused.latestText,
            .clearRefusedMessage = !refused.latestText,
            .waitingCount = clampCount(waiting.count),
            .waitingMessage = waiting.latestText,
            .waitingItem = waiting.latestItem,
            .clearWaitingMessage = !waiting.latestText});
}

// The auth and session objects are read when they are needed, so replacing the pointers is enough;
// only connectivity has a signal link to move.
void SyncController::bind(AuthController *auth, ConnectivityService *connectivity, StoreSessionController *session) {
    auth_ = auth;
    connectivity_ = connectivity;
    session_ = session;
    watchConnectivity();
}

void SyncController::setState(SyncState next) {
    // No comparison is made here: setting an equal state still emits changed().
    state_ = std::move(next);
    emit changed();
}

bool SyncController::syncRunning() const { return state_.status == SyncStatus::syncing; }

// The age counts from the start of the run, and progress does not renew it. Exactly 180 s is not
// yet stuck; a run without a start time never is.
bool SyncController::isSyncStuck() const {
    if (!syncRunning() || !syncStartMicros_) return false;
    return nowMicros() - *syncStartMicros_ > std::chrono::microseconds(kStuckAfter).count();
}

bool SyncController::isLastSyncStale() const {
    if (!state_.lastSyncAt) return true;
    // Compared in milliseconds, the finest unit a QDateTime holds. A last sync that lies ahead of
    // the clock has a negative age and is not stale.
    const int64_t ageMs = nowMicros() / 1000 - state_.lastSyncAt->toMSecsSinceEpoch();
    return ageMs > std::chrono::milliseconds(kStaleAfter).count();
}

// Goes from the checks through the pull, the optional store list and the recorded time to the
// final counts. `quiet` silences only the refusals before the start; once begun, a quiet run shows
// its phases and its failure like a loud one.
QCoro::Task<void> SyncController::runSync(std::string successMessage, std::vector<std::string> entities,
                                          bool refreshStores, std::string startMessage, bool quiet) {
    if (syncRunning() && !isSyncStuck()) co_return;
    if (entities.empty()) co_return;
    const std::optional<int64_t> storeId = session_ ? session_->selectedStoreId() : std::nullopt;
    if (!storeId) {
        if (!quiet) update({.status = SyncStatus::error, .message = "No store selected", .error = "Select a store first"});
        co_return;
    }
    QPointer<SyncController> self(this);
    bool online = true;
    if (QPointer<ConnectivityService> connectivity = connectivity_) online = co_await connectivity->ensureOnline();
    if (!self) co_return;
    // Another run may have started while the network was asked.
    if (syncRunning() && !isSyncStuck()) co_return;
    if (!online) {
        if (!quiet)
            update({.status = SyncStatus::error, .message = "Offline", .error = "Internet required to sync."});
        co_return;
    }

    // A stuck run that is replaced here goes on, but from now on this run owns the state.
    const uint64_t run = ++currentRun_;
    // True while the controller lives and no newer run has begun. Both can change during an await,
    // so it is asked again before the state is written.
    const auto owns = [&self, run] { return self && self->currentRun_ == run; };
    // Set before the phase turns to syncing, since isSyncStuck() needs a start time to let a later
    // run replace this one.
    syncStartMicros_ = nowMicros();
    update({.status = SyncStatus::syncing,
            .progress = 0,
            .total = static_cast<int>(entities.size()),
            .message = startMessage,
            .clearError = true});

    // C++ allows no co_await inside a catch handler, so the handlers only keep the text and the
    // reads for the error state follow below them.
    std::optional<std::string> failure;
    try {
        if (!auth_) throw std::runtime_error("Not signed in");
        CatalogSyncService service{DesktopStoreApi(auth_->api())};
        CatalogSyncService::Progress progress = [self, run](int done, int total, std::string message) {
            // Drops steps reported by a replaced run, or after the run has ended, which would move
            // the bars of another outcome.
            if (!self || self->currentRun_ != run || self->state_.status != SyncStatus::syncing) return;
            self->update({.progress = done, .total = total, .message = std::move(message)});
        };
        // The push inside is the application's single flight: a replacing run waits for
        // the replaced one's batch and never sends a row beside it.
        co_await service.pullEntities(entities, std::move(progress), *storeId);
        if (!owns()) co_return;
        if (refreshStores) {
            if (QPointer<AuthController> auth = auth_) {
                // The entities are already in, so a store list that cannot be refreshed does not
                // turn the run into a failure.
                try {
                    co_await auth->refreshStores();
                } catch (...) {
                }
            }
            if (!owns()) co_return;
        }
        const int64_t finished = nowMicros();
        // Stored under the store the run began with, even if another one has been selected
        // meanwhile.
        co_await AppDatabase::setMeta(CatalogRepository::lastSyncKey(*storeId), time_text::localIso(finished));
        if (!owns()) co_return;
        OutboxRepository outbox;
        const int64_t pending = co_await outbox.pendingCountForStore(*storeId);
        if (!owns()) co_return;
        const RefusedRows refused = co_await outbox.refusedForStore(*storeId);
        if (!owns()) co_return;
        syncStartMicros_.reset();
        // Progress may have changed the total, so the bar is filled to the latest one; at least 1
        // avoids a finished run of 0 steps.
        const int steps = std::max(1, state_.total);
        update({.status = SyncStatus::success,
                .progress = steps,
                .total = steps,
                .lastSyncAt = localTimeOf(finished),
                .pendingCount = clampCount(pending),
                .message = successMessage,
                .clearError = true,
                .refusedCount = clampCount(refused.count),
                .refusedMessage = refused.latestText,
                .clearRefusedMessage = !refused.latestText});
    } catch (const std::exception &e) {
        failure = e.what();
    } catch (...) {
        failure = "Sync failed";
    }
    // A success ends here, as does the failure of a replaced run, whose error must not cover the
    // newer run's state.
    if (!failure || !owns()) co_return;

    syncStartMicros_.reset();
    // The pull records its time once an entity came through, before the later steps
    // that can still fail: keep the newest time known.
    std::optional<QDateTime> recorded;
    try {
        recorded = readableTime(co_await AppDatabase::getMeta(CatalogRepository::lastSyncKey(*storeId)));
    } catch (...) {
    }
    if (!owns()) co_return;
    // 0 of 1 steps empties the bar, yet percentComplete() still gives 100 when nothing is pending
    // and a last sync is known.
    SyncState::Changes end{.status = SyncStatus::error,
                           .progress = 0,
                           .total = 1,
                           .message = "Sync failed",
                           .error = *failure};
    // With 10:00 shown, a recorded 10:05 is taken and a recorded 9:55 is not. A missing time
    // changes nothing, because clearLastSync stays unset.
    if (recorded && (!state_.lastSyncAt || *recorded > *state_.lastSyncAt)) end.lastSyncAt = recorded;
    // The push before the failing pull may have met refusals.
    try {
        const RefusedRows refused = co_await OutboxRepository().refusedForStore(*storeId);
        if (!owns()) co_return;
        end.refusedCount = clampCount(refused.count);
        end.refusedMessage = refused.latestText;
        end.clearRefusedMessage = !refused.latestText;
    } catch (...) {
    }
    if (!owns()) co_return;
    update(end);
}

QCoro::Task<void> SyncController::syncAll() {
    return runSync("Catalog synced", fullSyncEntities(), true, "Syncing catalog\u2026");
}

QCoro::Task<void> SyncController::syncEntities() {
    // The last argument makes the run quiet, so a background refresh of orders shows no error for
    // a missing store or network.
    return runSync("Orders updated", {"orders"}, false, "Updating orders\u2026", true);
}

QCoro::Task<void> SyncController::syncOrdersLight(bool reset) {
    QPointer<SyncController> self(this);
    // The mark is written and awaited before the run starts, so the pull reads the new value.
    // Without a store the step is skipped and the quiet run ends by itself.
    if (reset && session_) {
        if (const auto storeId = session_->selectedStoreId())
            co_await AppDatabase::setMeta(CatalogRepository::sinceKey(*storeId, "orders"), "");
    }
    if (!self) co_return;
    co_await syncEntities();
}

QCoro::Task<void> SyncController::ensureStoreSynced(int64_t storeId) {
    QPointer<SyncController> self(this);
    // Staleness is judged by state_.lastSyncAt, which may still belong to another store, so this
    // store's time is loaded first. syncAll() works on the selected store, so the caller must have
    // selected `storeId`.
    if (loadedStoreId_ != storeId) co_await loadLastSync(storeId);
    if (!self) co_return;
    if (syncRunning() && !isSyncStuck()) co_return;
    if (state_.lastSyncAt && !isLastSyncStale()) co_return;
    co_await syncAll();
}

// All reads come before the first write. If one throws, loadedStoreId_ and the state both still
// describe the store loaded before.
QCoro::Task<void> SyncController::loadLastSync(int64_t storeId) {
    QPointer<SyncController> self(this);
    const std::optional<QDateTime> last =
        readableTime(co_await AppDatabase::getMeta(CatalogRepository::lastSyncKey(storeId)));
    OutboxRepository outbox;
    const int pending = clampCount(co_await outbox.pendingCountForStore(storeId));
    if (!self) co_return;
    const RefusedRows refused = co_await outbox.refusedForStore(storeId);
    if (!self) co_return;
    const WaitingRows waiting = co_await outbox.waitingForStore(storeId, CatalogSyncService::kStepAsideAfter);
    if (!self) co_return;
    loadedStoreId_ = storeId;
    if (pending > 0 && !retryRunning_) armRetry();
    // A live run keeps its phase, steps and message; only the time and the counts are replaced.
    if (syncRunning() && !isSyncStuck()) {
        update({.lastSyncAt = last,
                .clearLastSync = !last,
                .pendingCount = pending,
                .refusedCount = clampCount(refused.count),
                .refusedMessage = refused.latestText,
                .clearRefusedMessage = !refused.latestText,
                .waitingCount = clampCount(waiting.count),
                .waitingMessage = waiting.latestText,
                .waitingItem = waiting.latestItem,
                .clearWaitingMessage = !waiting.latestText});
        co_return;
    }
    // A store with a known sync shows 1 of 1. One without shows 0 of 0, which percentComplete()
    // takes as 0, since its pending count is at least 1.
    const int steps = last ? 1 : 0;
    update({.status = SyncStatus::idle,
            .progress = steps,
            .total = steps,
            .lastSyncAt = last,
            .clearLastSync = !last,
            .pendingCount = last ? pending : pending + 1,
            .message = last ? "Ready" : "Catalog not downloaded yet",
            .clearError = true,
            .refusedCount = clampCount(refused.count),
            .refusedMessage = refused.latestText,
            .clearRefusedMessage = !refused.latestText,
            .waitingCount = clampCount(waiting.count),
            .waitingMessage = waiting.latestText,
            .waitingItem = waiting.latestItem,
            .clearWaitingMessage = !waiting.latestText});
}

QCoro::Task<void> SyncController::bootstrap() {
    const std::optional<int64_t> storeId = session_ ? session_->selectedStoreId() : std::nullopt;
    if (!storeId) {
        // Only the count and the message change here; loadedStoreId_ and the last sync time stay
        // as they were.
        update({.pendingCount = 0, .message = "Select a store to sync"});
        co_return;
    }
    co_await loadLastSync(*storeId);
}

QCoro::Task<void> SyncController::touchLastSync() {
    const std::optional<int64_t> storeId = session_ ? session_->selectedStoreId() : std::nullopt;
    if (!storeId) co_return;
    QPointer<SyncController> self(this);
    // One reading of the clock serves both the stored text and the shown time, so the two cannot
    // name different moments.
    const int64_t now = nowMicros();
    co_await AppDatabase::setMeta(CatalogRepository::lastSyncKey(*storeId), time_text::localIso(now));
    if (!self) co_return;
    update({.status = SyncStatus::success,
            .progress = 1,
            .total = 1,
            .lastSyncAt = localTimeOf(now),
            .clearError = true});
}

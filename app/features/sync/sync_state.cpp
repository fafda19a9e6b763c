/*
 * Builds each next sync state as a changed copy and derives from a state the percentages and the
 * short waiting text, keeping nothing between calls.
 */
#include "features/sync/sync_state.h"

#include <algorithm>

std::string toString(SyncStatus status) {
    switch (status) {
    case SyncStatus::idle: return "SyncStatus.idle";
    case SyncStatus::syncing: return "SyncStatus.syncing";
    case SyncStatus::success: return "SyncStatus.success";
    case SyncStatus::error: return "SyncStatus.error";
    }
    return "SyncStatus.idle";
}

// An empty optional leaves the old value, so a field can be emptied only through its clear flag.
// Those tests must stay below the assignments they override.
SyncState SyncState::copyWith(const Changes &c) const {
    SyncState next = *this;
    if (c.status) next.status = *c.status;
    if (c.progress) next.progress = *c.progress;
    if (c.total) next.total = *c.total;
    if (c.lastSyncAt) next.lastSyncAt = c.lastSyncAt;
    if (c.clearLastSync) next.lastSyncAt.reset();
    if (c.pendingCount) next.pendingCount = *c.pendingCount;
    if (c.message) next.message = c.message;
    if (c.error) next.error = c.error;
    if (c.clearError) next.error.reset();
    if (c.refusedCount) next.refusedCount = *c.refusedCount;
    if (c.refusedMessage) next.refusedMessage = c.refusedMessage;
    if (c.clearRefusedMessage) next.refusedMessage.reset();
    if (c.waitingCount) next.waitingCount = *c.waitingCount;
    if (c.waitingMessage) next.waitingMessage = c.waitingMessage;
    if (c.waitingItem) next.waitingItem = c.waitingItem;
    if (c.clearWaitingMessage) {
        next.waitingMessage.reset();
        next.waitingItem.reset();
    }
    return next;
}

double SyncState::percentComplete() const {
    // Outside a run the steps do not matter once nothing is pending and a sync is known: a failed
    // run at 0 of 1 still gives 100.
    if (status != SyncStatus::syncing && pendingCount < 1 && lastSyncAt) return 100.0;
    if (total < 1) return pendingCount < 1 ? 100.0 : 0.0;
    // 3 of 19 steps give about 15.8; without the cast the integer division would give 0.
    return std::clamp(static_cast<double>(progress) / total * 100.0, 0.0, 100.0);
}

double SyncState::percentLeft() const { return std::clamp(100.0 - percentComplete(), 0.0, 100.0); }

std::string syncWaitingText(const SyncState &state) {
    if (state.waitingCount < 1) return {};
    const std::string why = state.waitingMessage.value_or("");
    // Two rows without a server text give "2 waiting", with no colon.
    return std::to_string(state.waitingCount) + " waiting" + (why.empty() ? std::string() : ": " + why);
}

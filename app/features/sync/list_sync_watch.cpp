/*
 * Carries the sync controller's state into a list page: a changed signal goes through observe,
 * which sets the table header, calls the page's own callback and, on a move into success,
 * schedules one reload. The frame constructor delegates to the general one, then fills in what
 * only a table page has.
 */
#include "features/sync/list_sync_watch.h"

#include "core/widgets/table/table_maker_frame.h"
#include "features/sync/sync_controller.h"

#include <QTimer>

std::optional<QString> ListSyncWatch::headerMessage(const SyncState &state) {
    if (state.status != SyncStatus::syncing) return std::nullopt;
    if (state.message && !state.message->empty()) return QString::fromStdString(*state.message);
    return TableMakerFrame::Texts::syncing;
}

ListSyncWatch::ListSyncWatch(TableMakerFrame *frame, SyncController *sync,
                             std::function<void(const SyncState &)> onState)
    : ListSyncWatch(static_cast<QObject *>(frame), sync, nullptr, std::move(onState)) {
    frame_ = frame;
    // The delegated constructor has already run observe, but a reload it scheduled waits for the
    // event loop, so setting reload_ here is in time.
    reload_ = [frame = frame_] {
        if (frame) frame->reload();
    };
    // frame_ was still unset during that first observe, so the header gets its text here.
    if (sync_ && frame_) frame_->setSyncMessage(headerMessage(sync_->state()));
}

ListSyncWatch::ListSyncWatch(QObject *owner, SyncController *sync, std::function<void()> reload,
                             std::function<void(const SyncState &)> onState)
    : QObject(owner), owner_(owner), sync_(sync), reload_(std::move(reload)), onState_(std::move(onState)) {
    if (!sync_) return;
    connect(sync_, &SyncController::changed, this, [this] {
        if (sync_) observe(sync_->state());
    });
    observe(sync_->state());
}

void ListSyncWatch::observe(const SyncState &state) {
    if (!owner_) return;
    if (frame_) frame_->setSyncMessage(headerMessage(state));
    if (onState_) onState_(state);
    // The header and callback come first, so a new message under an unchanged status still shows;
    // syncing, success, success reloads once.
    if (lastSeen_ == state.status) return;
    lastSeen_ = state.status;
    if (state.status != SyncStatus::success) return;
    // After the current frame, and only while the page is there.
    QTimer::singleShot(0, this, [this] {
        if (owner_ && reload_) reload_();
    });
}

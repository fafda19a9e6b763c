#pragma once
// How a list page follows the sync controller: while a run syncs, a table page's header
// shows its message in place of the record count; and each time the status becomes
// success the page loads once more, after the current frame and only if it is still
// there. A page opened while the status already is success therefore loads twice.
#include "features/sync/sync_state.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class SyncController;
class TableMakerFrame;

class ListSyncWatch : public QObject {
    Q_OBJECT
public:
    // The header's text for a state: while syncing, the run's message or "Syncing…".
    static std::optional<QString> headerMessage(const SyncState &state);

    // Follows `sync` (none: the page never reloads for a sync) for `frame`, whose child it
    // becomes. `onState` is the page's own reading of each state (its empty text, say).
    ListSyncWatch(TableMakerFrame *frame, SyncController *sync,
                  std::function<void(const SyncState &)> onState = nullptr);
    // The same for a page of its own: `reload` runs on `owner`, whose child the watch becomes.
    ListSyncWatch(QObject *owner, SyncController *sync, std::function<void()> reload,
                  std::function<void(const SyncState &)> onState = nullptr);

    // The status seen at the last build; none before the first.
    std::optional<SyncStatus> lastSeen() const { return lastSeen_; }

private:
    // One build of the page with the controller's state.
    void observe(const SyncState &state);

    QPointer<QObject> owner_;
    QPointer<TableMakerFrame> frame_;
    QPointer<SyncController> sync_;
    std::function<void()> reload_;
    std::function<void(const SyncState &)> onState_;
    std::optional<SyncStatus> lastSeen_;
};

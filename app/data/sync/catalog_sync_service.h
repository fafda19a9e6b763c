#pragma once
// Moves one store's data between the local database and the marketplace: the push of
// the outbox row by row, and the paged pull of a list of entities with their cursors.
#include "core/utils/json.h"
#include "data/api/desktop_store_api.h"
#include "data/local/sql_database.h"

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What one push did for one store.
struct PushResult {
    int handled = 0;  // rows sent and marked done, or refused and marked error
    // Set when a reply that is no refusal (no connection, a time-out, no envelope, 401,
    // 408, 429, a redirect, any 5xx) stopped the run: that row and the rows after it
    // wait, with their payloads, for the next push. The text says why.
    std::optional<std::string> stoppedBy;
    // The server's texts of the rows that failed again after failing on the pushes
    // before: they stepped aside, and the rows after them that do not depend on them went.
    std::vector<std::string> waiting;
};

// Tells whoever shows the outbox's state that a push batch has ended (rows were sent,
// refused or left waiting), whoever started it, and that rows were queued.
class PushEvents : public QObject {
    Q_OBJECT
public:
    static PushEvents &instance();
signals:
    void batchEnded();
    // The push of one store in the batch ran; `stopped`: a reply that is no refusal
    // stopped it, and rows wait.
    void storePushed(qint64 storeId, bool stopped);
    void rowsQueued(qint64 storeId);
};

class CatalogSyncService {
public:
    // Steps done, steps in all, and the text to show.
    using Progress = std::function<void(int done, int total, std::string message)>;

    // A pull gives an entity up when its pages pass the first page's page count by this
    // margin, and when it would take more pages than this in all.
    static constexpr int64_t kPageMargin = 10;
    static constexpr int64_t kMaxPages = 10000;
    // A row failing for a reason that is no refusal on this many pushes in a row steps
    // aside.
    static constexpr int kStepAsideAfter = 3;
    // How long a row that stepped aside waits after its `failures`-th failure before it is
    // tried again: 30 s, doubling on each failure, up to 15 minutes.
    static int64_t stepAsidePauseMicros(int failures);

    CatalogSyncService();
    explicit CatalogSyncService(DesktopStoreApi api);

    // Queues a change as a "mutation" row of the outbox of the store it was made in.
    QCoro::Task<int64_t> enqueue(std::string op, Json payload, int64_t storeId);

    // The local write of a change, run inside the transaction that queues it; what it
    // writes back into the payload (a new item's id) is queued with it.
    using LocalWrite = std::function<void(sqldb::SqlExec &ex, Json &payload)>;
    // Writes the change locally and queues it in one transaction: a pulled page can never
    // land between the two, and a stop between them keeps neither. Gives the payload as
    // the local write left it; what the write throws keeps nothing and reaches the caller.
    QCoro::Task<Json> writeAndEnqueue(std::string op, Json payload, int64_t storeId, LocalWrite write);

    // Requests a push of the store's pending rows and returns when the batch holding the
    // request has ended, with what that batch did for the store. One push runs in the
    // whole application at a time: a request made while a batch runs joins the next
    // batch, which starts as a run of its own once the running one ends. A push is never
    // failed by a row; it fails only when the push itself could not run (no database).
    // `everyRow`: rows that stepped aside are tried too, before their pause is over (the
    // network came back, so their failures may have been its absence).
    QCoro::Task<PushResult> pushPending(int64_t storeId, Progress onProgress = nullptr, bool everyRow = false);

    // Uploads the product's pending photos inside that same single flight, so no photo
    // is posted twice; returns the photos this request posted.
    QCoro::Task<int> uploadPhotos(int64_t storeId, int64_t productId);

    // Pushes, then pulls each entity page by page from its cursor. An entity that the
    // store still has pending rows for is not pulled (the server's older copy would
    // overwrite the queued edit). Fails (with the first warning) only when no entity
    // could be pulled.
    QCoro::Task<void> pullEntities(std::vector<std::string> entities, Progress onProgress, int64_t storeId);

    // Whether a failed reply refuses its row for good: the server's own envelope with a
    // 2xx status, or with a 4xx other than 401, 408 and 429.
    static bool isRefusal(const ApiResponse &reply);
    // The pulled entities whose local rows a pending row of this operation changed.
    static std::vector<std::string> entitiesHeldBy(const std::string &op);

private:
    // The endpoints, copied into each run so that the run never reads this service
    // after its first wait (callers may drop the service while its task runs on).
    DesktopStoreApi endpoints() const;
    static QCoro::Task<void> pullEntity(DesktopStoreApi api, int64_t storeId, std::string entity, Progress onProgress,
                                        int *step, int *total);

    std::optional<DesktopStoreApi> api_;
};

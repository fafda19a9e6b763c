#pragma once
// The durable queue of changes still to reach the server (table sync_queue). Rows go
// from "pending" to "done" or "error"; only the rows of an item made here and deleted
// before any of them went out are deleted (dropUnsentItemIn). Each row is tagged with the
// store it was made in (entity_id holds the store id as text), which its caller names,
// so that a push for one store never sends another store's changes; untagged rows
// predate the tag and go to whichever store pushes next.
#include "core/utils/json.h"
#include "data/local/sql_database.h"

#include <QCoroTask>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The rows of a store that failed on several pushes in a row for a reason that is no
// refusal and now step aside, with the newest one's server text and item ("product
// “Tea”").
struct WaitingRows {
    int64_t count = 0;
    std::optional<std::string> latestText;
    std::optional<std::string> latestItem;
    bool operator==(const WaitingRows &) const = default;
};

// The rows of a store the server refused for good, and the text of the newest refusal.
struct RefusedRows {
    int64_t count = 0;
    std::optional<std::string> latestText;
    bool operator==(const RefusedRows &) const = default;
};

class OutboxRepository {
public:
    // With a txn, every call runs synchronously on it (the caller is inside a
    // Database::transaction body on the worker) and returns an already finished task.
    // Without one, the shared AppDatabase connection is used.
    explicit OutboxRepository(sqldb::SqlExec *txn = nullptr);

    // Queues one row of the store the change was made in.
    QCoro::Task<int64_t> enqueue(std::string entity, std::string op, Json payload, int64_t storeId);
    // The same inside a transaction body (worker thread).
    static int64_t enqueueIn(sqldb::SqlExec &ex, const std::string &entity, const std::string &op,
                             const Json &payload, int64_t storeId);
    // The same with the time the row is queued at, when the caller's transaction has one.
    static int64_t enqueueIn(sqldb::SqlExec &ex, const std::string &entity, const std::string &op,
                             const Json &payload, int64_t storeId, const std::string &now);

    // Pending rows of every store, in queuing order.
    QCoro::Task<std::vector<Json>> pending();
    // Pending rows tagged with the store, and untagged rows, in queuing order.
    QCoro::Task<std::vector<Json>> pendingForStore(int64_t storeId);
    // Pending rows of every store.
    QCoro::Task<int64_t> pendingCount();
    // Pending rows tagged with the store, and untagged rows.
    QCoro::Task<int64_t> pendingCountForStore(int64_t storeId);
    QCoro::Task<void> markDone(int64_t id);
    // The row is not retried; its payload stays as it was sent and the error text is
    // kept beside it (sync_meta, under errorKey).
    QCoro::Task<void> markError(int64_t id, std::string error);
    // The text a row was refused with; none for a row that was not refused.
    QCoro::Task<std::optional<std::string>> errorText(int64_t id);
    // Refused rows tagged with the store, and untagged ones.
    QCoro::Task<RefusedRows> refusedForStore(int64_t storeId);
    QCoro::Task<WaitingRows> waitingForStore(int64_t storeId, int after);
    static std::string errorKey(int64_t id);
    // Points the pending rows that name a pushed product at its server id: its variant
    // and photo rows, the lines of queued sales and the product lists of tax-pack rows.
    QCoro::Task<void> remapProductIdInPending(int64_t localId, int64_t serverId);

    // Synchronous forms for a transaction body or a worker job.
    static std::vector<Json> pendingIn(sqldb::SqlExec &ex);
    static std::vector<Json> pendingForStoreIn(sqldb::SqlExec &ex, int64_t storeId);
    static int64_t pendingCountIn(sqldb::SqlExec &ex);
    static int64_t pendingCountForStoreIn(sqldb::SqlExec &ex, int64_t storeId);
    static std::optional<std::string> errorTextIn(sqldb::SqlExec &ex, int64_t id);
    static RefusedRows refusedForStoreIn(sqldb::SqlExec &ex, int64_t storeId);
    static void markDoneIn(sqldb::SqlExec &ex, int64_t id, const std::string &now);
    static void markErrorIn(sqldb::SqlExec &ex, int64_t id, const std::string &error, const std::string &now);
    // Changes a pending payload in place and says whether it did; given the row's operation.
    using PayloadRewrite = std::function<bool(const std::string &op, Json &payload)>;
    // Applies the rewrite to the decodable object payloads of the pending rows (of one
    // store and the untagged ones, or of all); returns the number of rows rewritten.
    static int64_t rewritePendingIn(sqldb::SqlExec &ex, std::optional<int64_t> storeId, const PayloadRewrite &rewrite,
                                    const std::string &now);
    // Returns the number of rows rewritten; without a store, the rows of every store.
    static int64_t remapProductIdIn(sqldb::SqlExec &ex, int64_t localId, int64_t serverId, const std::string &now,
                                    std::optional<int64_t> storeId = std::nullopt);
    // Points the option lines of the store's queued sales that name localId at serverId.
    static int64_t remapOptionIdIn(sqldb::SqlExec &ex, int64_t storeId, int64_t localId, int64_t serverId,
                                   const std::string &now);
    // Rewrites, in the store's pending rows of operation `op`, each payload key of `keys`
    // that names localId to serverId (a text stays text). Returns the rows rewritten.
    static int64_t remapPayloadIdsIn(sqldb::SqlExec &ex, int64_t storeId, const std::string &op,
                                     const std::vector<std::string> &keys, int64_t localId, int64_t serverId,
                                     const std::string &now);

    // Failures of a row for reasons that are no refusal, on pushes in a row; cleared when
    // the row is done or refused. recordFailureIn counts one more and gives the count.
    static int failuresIn(sqldb::SqlExec &ex, int64_t id);
    // `retryAtMicros`: a row that stepped aside is not tried again before then.
    static int recordFailureIn(sqldb::SqlExec &ex, int64_t id, const std::string &text, const std::string &now,
                               std::optional<int64_t> retryAtMicros = std::nullopt);
    // What the row's failures left: their count, the newest text and when it may go again.
    struct RowFailures {
        int count = 0;
        std::string text;
        std::optional<int64_t> retryAtMicros;
    };
    static RowFailures rowFailuresIn(sqldb::SqlExec &ex, int64_t id);
    // What the failures left, of every row that has failed, by row id.
    static std::map<int64_t, RowFailures> rowFailuresByIdIn(sqldb::SqlExec &ex);
    // The failure counts of every row that has failed, by row id.
    static std::map<int64_t, int> failureCountsIn(sqldb::SqlExec &ex);
    static std::string failuresKey(int64_t id);
    // Pending rows of the store (and untagged ones) with at least `after` failures.
    static WaitingRows waitingForStoreIn(sqldb::SqlExec &ex, int64_t storeId, int after);

    // The row the push is sending now (from its last read until its outcome is stored),
    // if any; one push runs at a time. Local writes on the worker ask for it.
    static void setSending(std::optional<int64_t> rowId);
    static bool isSending(int64_t rowId);
    // Moves on every change that can make a copy of the queued rows out of date: a pending
    // payload rewritten, a row dropped, a row marked done or refused by anyone but the
    // push storing the outcome of the row it is sending. A drop moves it before it looks
    // at the row being sent, so a push that set that row and then finds the mark unmoved
    // knows no drop took the row from under it. Changed only on the worker thread.
    static uint64_t changeMark();
    // Marks a row as having gone out once: the server may hold what it made even when
    // no reply came.
    static void markSentIn(sqldb::SqlExec &ex, int64_t id, const std::string &now);
    static bool wasSentIn(sqldb::SqlExec &ex, int64_t id);
    static std::string sentKey(int64_t id);
    // When the store's pending rows create the item of `kind` ("product", "unit", "brand",
    // "category", "tax", "label") under the local id and none of the rows naming it has
    // gone out or is going out, deletes those rows and gives true: the item never
    // reached the server. Otherwise leaves everything and gives false.
    static bool dropUnsentItemIn(sqldb::SqlExec &ex, int64_t storeId, const std::string &kind, int64_t localId);

private:
    static void noteQueueChanged();

    sqldb::SqlExec *txn_;
};

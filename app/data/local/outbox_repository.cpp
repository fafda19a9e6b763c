/*
 * Stores the queue of changes as sync_queue rows and keeps what is known about a row's trouble
 * beside it in sync_meta, under text keys built from the row id. A row enters as "pending", is
 * read back in id order, and leaves that state through markDoneIn or markErrorIn, which also tidy
 * its sync_meta records. The static forms ending in In do the database work on the executor they
 * are given; the coroutine forms run them on the held transaction or hand them to AppDatabase. Two
 * process-wide values, the row being sent and a change counter, let a running push and local
 * writes notice each other.
 */
#include "data/local/outbox_repository.h"

#include "core/utils/time_text.h"
#include "data/local/app_database.h"

#include <atomic>
#include <map>
#include <mutex>


namespace {

constexpr const char *kTable = "sync_queue";

// Shared by the enqueue forms, so queued rows start with the same columns. The operation goes into
// the column named direction and the store id into entity_id as text; the readers below compare
// against that same text form.
int64_t insertRow(sqldb::SqlExec &ex, const std::string &entity, const std::string &op, const Json &payload,
                  int64_t storeId, const std::string &now) {
    Json row = Json::object();
    row["entity"] = entity;
    row["entity_id"] = std::to_string(storeId);
    row["direction"] = op;
    // The replace handler swaps invalid UTF-8 bytes for the replacement character. With the
    // default handler dump would throw, and a single bad byte in a name would keep the change from
    // being queued.
    row["payload"] = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
    row["status"] = "pending";
    row["created_at"] = now;
    row["updated_at"] = now;
    return ex.insert(kTable, row);
}

// The row id a push has announced through setSending, empty between rows. The mutex guards it
// because the push and the local writes may look at it from different threads.
struct Sending {
    std::mutex mutex;
    std::optional<int64_t> row;
};

Sending &sending() {
    static Sending s;
    return s;
}

// Only a difference between two readings means anything, never the number itself. It is atomic so
// that changeMark can be read without taking a lock.
std::atomic<uint64_t> &queueChanges() {
    static std::atomic<uint64_t> changes{0};
    return changes;
}

bool isOneOf(const std::string &op, std::initializer_list<std::string> ops) {
    for (const std::string &o : ops)
        if (op == o) return true;
    return false;
}

// A missing or unreadable id gives an empty optional, which never equals a number, so such a
// payload names nothing.
bool names(const Json &payload, const char *key, int64_t id) {
    return json_util::asIntLoose(json_util::get(payload, key)) == id;
}

} // namespace

void OutboxRepository::setSending(std::optional<int64_t> rowId) {
    std::lock_guard lock(sending().mutex);
    sending().row = rowId;
}

// With no row announced the optional is empty and the comparison is false for every id, including
// 0.
bool OutboxRepository::isSending(int64_t rowId) {
    std::lock_guard lock(sending().mutex);
    return sending().row == rowId;
}

uint64_t OutboxRepository::changeMark() { return queueChanges().load(); }

void OutboxRepository::noteQueueChanged() { queueChanges().fetch_add(1); }

std::string OutboxRepository::failuresKey(int64_t id) { return "outbox_failures_" + std::to_string(id); }

namespace {

// Each part has its own fallback: a missing or damaged record reads as count 0, empty text and no
// retry time, so callers need not tell "never failed" apart from "nothing kept".
OutboxRepository::RowFailures failuresFrom(const Json &meta) {
    const Json kept = json_util::parseLenient(json_util::asText(json_util::get(meta, "value")).value_or(""));
    OutboxRepository::RowFailures out;
    out.count = static_cast<int>(json_util::asInt(json_util::get(kept, "count")).value_or(0));
    out.text = json_util::asText(json_util::get(kept, "text")).value_or("");
    out.retryAtMicros = json_util::asInt(json_util::get(kept, "retry_at"));
    return out;
}

} // namespace

OutboxRepository::RowFailures OutboxRepository::rowFailuresIn(sqldb::SqlExec &ex, int64_t id) {
    return failuresFrom(ex.queryFirst("SELECT value FROM sync_meta WHERE key = ?", sqldb::args(failuresKey(id))));
}

std::map<int64_t, OutboxRepository::RowFailures> OutboxRepository::rowFailuresByIdIn(sqldb::SqlExec &ex) {
    std::map<int64_t, RowFailures> out;
    // The prefix is 16 characters long, so "outbox_failures_42" leaves "42" and the record is
    // filed under 42. The min in the substr call keeps it from throwing when a key is shorter than
    // the prefix.
    const std::string prefix = "outbox_failures_";
    for (const Json &meta : ex.query("SELECT key, value FROM sync_meta WHERE key LIKE 'outbox_failures_%'")) {
        const std::string key = json_util::asText(json_util::get(meta, "key")).value_or("");
        const auto id = json_util::asIntLoose(Json(key.substr(std::min(key.size(), prefix.size()))));
        // The key as rowFailuresIn looks it up, so both read the same record.
        if (id && failuresKey(*id) == key) out[*id] = failuresFrom(meta);
    }
    return out;
}

int OutboxRepository::failuresIn(sqldb::SqlExec &ex, int64_t id) { return rowFailuresIn(ex, id).count; }

// The same walk over the failure records as rowFailuresByIdIn, keeping just the number, for
// callers that need no text or retry time.
std::map<int64_t, int> OutboxRepository::failureCountsIn(sqldb::SqlExec &ex) {
    std::map<int64_t, int> out;
    const std::string prefix = "outbox_failures_";
    for (const Json &meta : ex.query("SELECT key, value FROM sync_meta WHERE key LIKE 'outbox_failures_%'")) {
        const std::string key = json_util::asText(json_util::get(meta, "key")).value_or("");
        const auto id = json_util::asIntLoose(Json(key.substr(std::min(key.size(), prefix.size()))));
        const Json kept = json_util::parseLenient(json_util::asText(json_util::get(meta, "value")).value_or(""));
        if (id) out[*id] = static_cast<int>(json_util::asInt(json_util::get(kept, "count")).value_or(0));
    }
    return out;
}

// Reads the old count and writes the new one in two steps, so both must run on the same executor
// with no other writer in between. With 2 failures kept, it stores and returns 3.
int OutboxRepository::recordFailureIn(sqldb::SqlExec &ex, int64_t id, const std::string &text,
                                      const std::string &now, std::optional<int64_t> retryAtMicros) {
    const int count = failuresIn(ex, id) + 1;
    Json kept = Json::object();
    kept["count"] = count;
    kept["text"] = text;
    // The whole record is replaced, so leaving retry_at out also drops a retry time kept by an
    // earlier failure.
    if (retryAtMicros) kept["retry_at"] = *retryAtMicros;
    Json row = Json::object();
    row["key"] = failuresKey(id);
    row["value"] = kept.dump(-1, ' ', false, Json::error_handler_t::replace);
    // waitingForStoreIn orders failures by this time, so it must be the time of this failure and
    // not of the first one.
    row["updated_at"] = now;
    ex.insert("sync_meta", row, sqldb::Conflict::Replace);
    return count;
}

namespace {

// "product “Tea”", "sale “7-12”", or the operation's kind alone.
std::string itemOf(const std::string &op, const Json &payload) {
    // Cuts the operation at its first dot: "pos.create" gives "pos", which becomes "sale" below.
    // Without a dot, find returns npos and the whole text is taken as the kind.
    std::string kind = op.substr(0, op.find('.'));
    if (kind == "pos" || kind == "order") kind = "sale";
    if (kind == "tax") kind = "tax pack";
    if (kind == "label") kind = "label template";
    std::optional<std::string> name = json_util::asText(json_util::get(payload, "name"));
    // Sales are told apart by their bill id when they carry no name. A name of blanks counts as
    // missing, so the text never shows empty quotes.
    if (!name || json_util::trim(*name).empty()) name = json_util::asText(json_util::get(payload, "pos_bill_id"));
    if (!name || json_util::trim(*name).empty()) return kind;
    return kind + " “" + json_util::trim(*name) + "”";
}

} // namespace

WaitingRows OutboxRepository::waitingForStoreIn(sqldb::SqlExec &ex, int64_t storeId, int after) {
    WaitingRows out;
    std::string newest;
    // Most pushes fail no row: one look at the counts, and the rows only when there are some.
    std::map<std::string, Json> failures;
    for (const Json &meta : ex.query("SELECT key, value, updated_at FROM sync_meta WHERE key LIKE 'outbox_failures_%'"))
        failures[json_util::asText(json_util::get(meta, "key")).value_or("")] = meta;
    if (failures.empty()) return out;
    // Walks the store's pending rows rather than the failure records, because a record holds no
    // store and would otherwise be counted for the wrong one.
    for (const Json &row : pendingForStoreIn(ex, storeId)) {
        const int64_t id = json_util::asInt(json_util::get(row, "id")).value_or(0);
        const auto found = failures.find(failuresKey(id));
        if (found == failures.end()) continue;
        const Json &meta = found->second;
        const Json kept = json_util::parseLenient(json_util::asText(json_util::get(meta, "value")).value_or(""));
        // The limit is inclusive: with after at 3, rows that failed once or twice are passed over
        // and a row with 3 failures is counted.
        if (json_util::asInt(json_util::get(kept, "count")).value_or(0) < after) continue;
        ++out.count;
        const std::string at = json_util::asText(json_util::get(meta, "updated_at")).value_or("");
        // The row is already counted here; this only decides whose text is shown. Times are
        // compared as text, which works while they share one sortable format. On a tie the later
        // row in the queue wins. If row 4 failed at 10:00 and row 7 at 09:59 the same day, count
        // is 2 and the text stays that of row 4.
        if (out.latestText && at < newest) continue;
        newest = at;
        out.latestText = json_util::asText(json_util::get(kept, "text")).value_or("");
        const std::string op = json_util::asText(json_util::get(row, "direction")).value_or("");
        const Json payload = json_util::parseLenient(json_util::asText(json_util::get(row, "payload")).value_or(""));
        // A payload that is no object is replaced by an empty one, so the item falls back to its
        // kind alone.
        out.latestItem = itemOf(op, payload.is_object() ? payload : Json::object());
    }
    return out;
}

// The pattern of the coroutine forms: with a transaction the work is done inline before the task
// is returned, otherwise it becomes a job for the shared database. The job captures values, not
// references, as it may run after the caller has moved on.
QCoro::Task<WaitingRows> OutboxRepository::waitingForStore(int64_t storeId, int after) {
    if (txn_) co_return waitingForStoreIn(*txn_, storeId, after);
    auto f = AppDatabase::instance().run(
        [storeId, after](sqldb::SqlExec &ex) { return waitingForStoreIn(ex, storeId, after); });
    co_return co_await f;
}

std::string OutboxRepository::sentKey(int64_t id) { return "outbox_sent_" + std::to_string(id); }

// Replace makes this repeatable: a row sent again after a lost reply keeps a single record. Only
// its presence matters to wasSentIn, not its value.
void OutboxRepository::markSentIn(sqldb::SqlExec &ex, int64_t id, const std::string &now) {
    Json kept = Json::object();
    kept["key"] = sentKey(id);
    kept["value"] = "1";
    kept["updated_at"] = now;
    ex.insert("sync_meta", kept, sqldb::Conflict::Replace);
}

bool OutboxRepository::wasSentIn(sqldb::SqlExec &ex, int64_t id) {
    return !ex.queryFirst("SELECT 1 AS x FROM sync_meta WHERE key = ?", sqldb::args(sentKey(id))).is_null();
}

bool OutboxRepository::dropUnsentItemIn(sqldb::SqlExec &ex, int64_t storeId, const std::string &kind,
                                        int64_t localId) {
    // Local ids are negative. Zero or a positive id is not one of them, so there is nothing this
    // may drop.
    if (localId >= 0) return false;
    // Before the look at the row being sent: see changeMark.
    noteQueueChanged();
    const bool product = kind == "product";
    bool created = false;
    // Ids are collected first and deleted after the loop, because a later row can still turn the
    // answer to false and then no row may have gone.
    std::vector<int64_t> naming;
    for (const Json &row : pendingForStoreIn(ex, storeId)) {
        const std::string op = json_util::asText(json_util::get(row, "direction")).value_or("");
        const auto text = json_util::asText(json_util::get(row, "payload"));
        if (!text) continue;
        const Json payload = json_util::parseLenient(*text);
        if (!payload.is_object()) continue;
        // A product's create row may name it under either id or client_local_id; the other kinds
        // are matched by id alone. Repeated upserts of one item all match and are dropped
        // together.
        const bool create =
            op == kind + ".upsert" && (names(payload, "id", localId) || (product && names(payload, "client_local_id", localId)));
        const bool later = isOneOf(op, {kind + ".delete", kind + ".archive"}) && names(payload, "id", localId);
        // Variant and photo rows hang on the product, so leaving them queued would send changes
        // for a product the server never gets.
        const bool part = product &&
                          isOneOf(op, {"product.variants.sync", "product.image.add", "product.image.remove"}) &&
                          names(payload, "product_id", localId);
        if (!create && !later && !part) continue;
        const int64_t id = json_util::asInt(json_util::get(row, "id")).value_or(0);
        // One row that has gone out, or is going out, is enough to keep them all: the server may
        // already know the item, and then its delete still has to be sent.
        if (isSending(id) || wasSentIn(ex, id)) return false;
        created = created || create;
        naming.push_back(id);
    }
    // Without a pending create row there is no proof that the item is unknown to the server, so
    // its queued edits and deletes stay.
    if (!created) return false;
    for (int64_t id : naming) ex.remove(kTable, "id = ?", sqldb::args(id));
    return true;
}

OutboxRepository::OutboxRepository(sqldb::SqlExec *txn) : txn_(txn) {}

int64_t OutboxRepository::enqueueIn(sqldb::SqlExec &ex, const std::string &entity, const std::string &op,
                                    const Json &payload, int64_t storeId) {
    return insertRow(ex, entity, op, payload, storeId, time_text::nowLocalIso());
}

int64_t OutboxRepository::enqueueIn(sqldb::SqlExec &ex, const std::string &entity, const std::string &op,
                                    const Json &payload, int64_t storeId, const std::string &now) {
    return insertRow(ex, entity, op, payload, storeId, now);
}

std::vector<Json> OutboxRepository::pendingIn(sqldb::SqlExec &ex) {
    return ex.query("SELECT * FROM sync_queue WHERE status = ? ORDER BY id ASC", sqldb::args("pending"));
}

// Id order is queuing order, which keeps a create ahead of the edits that build on it. The store
// id is bound as text to match what insertRow wrote.
std::vector<Json> OutboxRepository::pendingForStoreIn(sqldb::SqlExec &ex, int64_t storeId) {
    return ex.query("SELECT * FROM sync_queue WHERE status = ? AND (entity_id = ? OR entity_id IS NULL) "
                    "ORDER BY id ASC",
                    sqldb::args("pending", std::to_string(storeId)));
}

int64_t OutboxRepository::pendingCountIn(sqldb::SqlExec &ex) {
    const Json row = ex.queryFirst("SELECT COUNT(*) AS c FROM sync_queue WHERE status = 'pending'");
    return json_util::asInt(json_util::get(row, "c")).value_or(0);
}

int64_t OutboxRepository::pendingCountForStoreIn(sqldb::SqlExec &ex, int64_t storeId) {
    const Json row = ex.queryFirst("SELECT COUNT(*) AS c FROM sync_queue WHERE status = 'pending' AND "
                                   "(entity_id = ? OR entity_id IS NULL)",
                                   sqldb::args(std::to_string(storeId)));
    return json_util::asInt(json_util::get(row, "c")).value_or(0);
}

void OutboxRepository::markDoneIn(sqldb::SqlExec &ex, int64_t id, const std::string &now) {
    Json values = Json::object();
    values["status"] = "done";
    values["updated_at"] = now;
    // The push must still have this row announced when it stores the outcome. If setSending were
    // cleared first, the push's own result would move the mark and make its copy of the queue look
    // out of date.
    if (!isSending(id)) noteQueueChanged();
    ex.update(kTable, values, "id = ?", sqldb::args(id));
    // A finished row needs neither its sent mark nor its failure count, and removing both here
    // keeps sync_meta from growing with the queue's history.
    ex.remove("sync_meta", "key IN (?, ?)", sqldb::args(sentKey(id), failuresKey(id)));
}

void OutboxRepository::markErrorIn(sqldb::SqlExec &ex, int64_t id, const std::string &error, const std::string &now) {
    // The payload stays: a refused sale is still a sale, and nothing else holds it whole.
    Json values = Json::object();
    values["status"] = "error";
    values["updated_at"] = now;
    if (!isSending(id)) noteQueueChanged();
    ex.update(kTable, values, "id = ?", sqldb::args(id));
    Json kept = Json::object();
    kept["key"] = errorKey(id);
    kept["value"] = error;
    kept["updated_at"] = now;
    // The refusal text takes over from the failure record, which is removed next so that the row
    // no longer counts as waiting.
    ex.insert("sync_meta", kept, sqldb::Conflict::Replace);
    ex.remove("sync_meta", "key = ?", sqldb::args(failuresKey(id)));
}

std::string OutboxRepository::errorKey(int64_t id) { return "outbox_error_" + std::to_string(id); }

std::optional<std::string> OutboxRepository::errorTextIn(sqldb::SqlExec &ex, int64_t id) {
    const Json row = ex.queryFirst("SELECT status, payload FROM sync_queue WHERE id = ?", sqldb::args(id));
    // A row that does not exist has no status either and ends here with no text.
    if (json_util::asText(json_util::get(row, "status")).value_or("") != "error") return std::nullopt;
    const Json kept = ex.queryFirst("SELECT value FROM sync_meta WHERE key = ?", sqldb::args(errorKey(id)));
    if (auto text = json_util::asText(json_util::get(kept, "value"))) return text;
    // Rows refused before the payload was kept hold the text in its place.
    const auto payload = json_util::asText(json_util::get(row, "payload"));
    if (!payload) return std::nullopt;
    const Json parsed = json_util::parseLenient(*payload);
    // An object is the queued change itself and not a message, so it is not passed off as the
    // refusal text.
    if (parsed.is_object()) return std::nullopt;
    return payload;
}

RefusedRows OutboxRepository::refusedForStoreIn(sqldb::SqlExec &ex, int64_t storeId) {
    RefusedRows out;
    const auto rows = ex.query("SELECT id FROM sync_queue WHERE status = 'error' AND (entity_id = ? OR entity_id IS NULL) "
                               "ORDER BY updated_at DESC, id DESC",
                               sqldb::args(std::to_string(storeId)));
    out.count = static_cast<int64_t>(rows.size());
    // The order puts the newest refusal first, so one text lookup is enough however many rows were
    // refused. Refusals at the same time are settled by the higher id.
    if (!rows.empty()) out.latestText = errorTextIn(ex, json_util::asInt(json_util::get(rows.front(), "id")).value_or(0));
    return out;
}

QCoro::Task<std::optional<std::string>> OutboxRepository::errorText(int64_t id) {
    if (txn_) co_return errorTextIn(*txn_, id);
    auto f = AppDatabase::instance().run([id](sqldb::SqlExec &ex) { return errorTextIn(ex, id); });
    co_return co_await f;
}

QCoro::Task<RefusedRows> OutboxRepository::refusedForStore(int64_t storeId) {
    if (txn_) co_return refusedForStoreIn(*txn_, storeId);
    auto f = AppDatabase::instance().run([storeId](sqldb::SqlExec &ex) { return refusedForStoreIn(ex, storeId); });
    co_return co_await f;
}

QCoro::Task<int64_t> OutboxRepository::enqueue(std::string entity, std::string op, Json payload, int64_t storeId) {
    // Taken before the job is handed over, so the row carries the time of the change and not the
    // time the worker got to it.
    const std::string now = time_text::nowLocalIso();
    if (txn_) co_return insertRow(*txn_, entity, op, payload, storeId, now);
    auto &db = AppDatabase::instance();
    auto f = db.run([entity = std::move(entity), op = std::move(op), payload = std::move(payload), storeId,
                     now](sqldb::SqlExec &ex) { return insertRow(ex, entity, op, payload, storeId, now); });
    co_return co_await f;
}

QCoro::Task<std::vector<Json>> OutboxRepository::pending() {
    if (txn_) co_return pendingIn(*txn_);
    auto f = AppDatabase::instance().run([](sqldb::SqlExec &ex) { return pendingIn(ex); });
    co_return co_await f;
}

QCoro::Task<std::vector<Json>> OutboxRepository::pendingForStore(int64_t storeId) {
    if (txn_) co_return pendingForStoreIn(*txn_, storeId);
    auto f = AppDatabase::instance().run([storeId](sqldb::SqlExec &ex) { return pendingForStoreIn(ex, storeId); });
    co_return co_await f;
}

QCoro::Task<int64_t> OutboxRepository::pendingCount() {
    if (txn_) co_return pendingCountIn(*txn_);
    auto f = AppDatabase::instance().run([](sqldb::SqlExec &ex) { return pendingCountIn(ex); });
    co_return co_await f;
}

QCoro::Task<int64_t> OutboxRepository::pendingCountForStore(int64_t storeId) {
    if (txn_) co_return pendingCountForStoreIn(*txn_, storeId);
    auto f = AppDatabase::instance().run([storeId](sqldb::SqlExec &ex) { return pendingCountForStoreIn(ex, storeId); });
    co_return co_await f;
}

QCoro::Task<void> OutboxRepository::markDone(int64_t id) {
    const std::string now = time_text::nowLocalIso();
    if (txn_) {
        markDoneIn(*txn_, id, now);
        co_return;
    }
    auto f = AppDatabase::instance().run([id, now](sqldb::SqlExec &ex) { markDoneIn(ex, id, now); });
    co_await f;
}

QCoro::Task<void> OutboxRepository::markError(int64_t id, std::string error) {
    const std::string now = time_text::nowLocalIso();
    if (txn_) {
        markErrorIn(*txn_, id, error, now);
        co_return;
    }
    // A transaction, since the status, the kept text and the cleared failure record belong
    // together: a row left in "error" without its text could not tell the user why.
    auto f = AppDatabase::instance().transaction(
        [id, error = std::move(error), now](sqldb::SqlExec &ex) { markErrorIn(ex, id, error, now); });
    co_await f;
}

QCoro::Task<void> OutboxRepository::remapProductIdInPending(int64_t localId, int64_t serverId) {
    // Equal ids leave nothing to point elsewhere, and returning here saves a pass over the queue.
    // Otherwise no store is passed on, so the pending rows of every store are rewritten.
    if (localId == serverId) co_return;
    const std::string now = time_text::nowLocalIso();
    if (txn_) {
        remapProductIdIn(*txn_, localId, serverId, now);
        co_return;
    }
    // Read and rewrite in one go so that a push cannot mark a row in between.
    auto f = AppDatabase::instance().transaction(
        [localId, serverId, now](sqldb::SqlExec &ex) { return remapProductIdIn(ex, localId, serverId, now); });
    co_await f;
}

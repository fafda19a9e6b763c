#include "data/local/outbox_repository.h"

#include "core/utils/time_text.h"
#include "data/local/app_database.h"


namespace {

constexpr const char *kTable = "sync_queue";

int64_t insertRow(sqldb::SqlExec &ex, const std::string &entity, const std::string &op, const Json &payload,
                  int64_t storeId, const std::string &now) {
    Json row = Json::object();
    row["entity"] = entity;
    row["entity_id"] = std::to_string(storeId);
    row["direction"] = op;
    row["payload"] = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
    row["status"] = "pending";
    row["created_at"] = now;
    row["updated_at"] = now;
    return ex.insert(kTable, row);
}

} // namespace

OutboxRepository::OutboxRepository(sqldb::SqlExec *txn) : txn_(txn) {}

int64_t OutboxRepository::enqueueIn(sqldb::SqlExec &ex, const std::string &entity, const std::string &op,
                                    const Json &payload, int64_t storeId) {
    return insertRow(ex, entity, op, payload, storeId, time_text::nowLocalIso());
}

std::vector<Json> OutboxRepository::pendingIn(sqldb::SqlExec &ex) {
    return ex.query("SELECT * FROM sync_queue WHERE status = ? ORDER BY id ASC", sqldb::args("pending"));
}

std::vector<Json> OutboxRepository::pendingForStoreIn(sqldb::SqlExec &ex, int64_t storeId) {
    return ex.query("SELECT * FROM sync_queue WHERE status = ? AND (entity_id = ? OR entity_id IS NULL) "
                    "ORDER BY id ASC",
                    sqldb::args("pending", std::to_string(storeId)));
}

int64_t OutboxRepository::pendingCountIn(sqldb::SqlExec &ex) {
    const Json row = ex.queryFirst("SELECT COUNT(*) AS c FROM sync_queue WHERE status = 'pending'");
    return json_util::asInt(json_util::get(row, "c")).value_or(0);
}

void OutboxRepository::markDoneIn(sqldb::SqlExec &ex, int64_t id, const std::string &now) {
    Json values = Json::object();
    values["status"] = "done";
    values["updated_at"] = now;
    ex.update(kTable, values, "id = ?", sqldb::args(id));
}

void OutboxRepository::markErrorIn(sqldb::SqlExec &ex, int64_t id, const std::string &error, const std::string &now) {
    Json values = Json::object();
    values["status"] = "error";
    values["payload"] = error;
    values["updated_at"] = now;
    ex.update(kTable, values, "id = ?", sqldb::args(id));
}

QCoro::Task<int64_t> OutboxRepository::enqueue(std::string entity, std::string op, Json payload, int64_t storeId) {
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
    auto f = AppDatabase::instance().run(
        [id, error = std::move(error), now](sqldb::SqlExec &ex) { markErrorIn(ex, id, error, now); });
    co_await f;
}

QCoro::Task<void> OutboxRepository::remapProductIdInPending(int64_t localId, int64_t serverId) {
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

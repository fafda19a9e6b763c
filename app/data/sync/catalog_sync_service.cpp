#include "data/sync/catalog_sync_service.h"

#include "core/utils/errors.h"
#include "core/utils/time_text.h"
#include "data/local/app_database.h"
#include "data/local/catalog_repository.h"
#include "data/local/outbox_repository.h"
#include "data/local/synced_record_repository.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <stdexcept>

namespace {

bool isCatalogEntity(const std::string &e) {
    return e == "categories" || e == "brands" || e == "units" || e == "taxes" || e == "products" || e == "labels";
}

// A page count: an integer, a real or a text of either, truncated; anything else, and
// anything below 1, is one page.
int64_t pageCount(const Json &v) {
    std::optional<int64_t> n = json_util::asIntLoose(v);
    if (!n && v.is_string()) {
        const std::string t = json_util::trim(v.get<std::string>());
        double d = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
        if (ec == std::errc() && end == t.data() + t.size() && !t.empty()) n = json_util::asInt(Json(d));
    }
    return n && *n >= 1 ? *n : 1;
}

constexpr const char *kHeldBackText = "local changes are still waiting to be sent";

bool holdsBack(const Json &row, const std::string &entity) {
    const auto held = CatalogSyncService::entitiesHeldBy(json_util::asText(json_util::get(row, "direction")).value_or(""));
    return std::find(held.begin(), held.end(), entity) != held.end();
}

// What the outbox holds for the entity when a page is asked for: whether a pending row of
// the store holds it back, and the newest row there is.
struct QueueMark {
    bool held = false;
    int64_t lastRowId = 0;
    uint64_t localChanges = 0;  // the entity's local writes so far
};

QueueMark queueMarkIn(sqldb::SqlExec &ex, int64_t storeId, const std::string &entity) {
    QueueMark mark;
    mark.localChanges = CatalogRepository::localChangesOf(storeId, entity);
    mark.lastRowId = json_util::asInt(json_util::get(ex.queryFirst("SELECT MAX(id) AS id FROM sync_queue"), "id")).value_or(0);
    for (const Json &row : OutboxRepository::pendingForStoreIn(ex, storeId))
        if (holdsBack(row, entity)) {
            mark.held = true;
            break;
        }
    return mark;
}

// When the page is stored: a change still pending, one queued after the page was asked
// for (even one sent since), or a local write made since, queued or not yet, is newer
// than what the page holds. The queue alone does not tell: a write can come before its
// row, and the row once sent no longer holds anything back.
bool heldSinceIn(sqldb::SqlExec &ex, int64_t storeId, const std::string &entity, const QueueMark &asked) {
    const QueueMark now = queueMarkIn(ex, storeId, entity);
    if (now.held || now.localChanges != asked.localChanges) return true;
    const int64_t lastRowId = asked.lastRowId;
    const auto later = ex.query("SELECT direction FROM sync_queue WHERE id > ? AND (entity_id = ? OR entity_id IS NULL)",
                                sqldb::args(lastRowId, std::to_string(storeId)));
    return std::any_of(later.begin(), later.end(), [&](const Json &row) { return holdsBack(row, entity); });
}

} // namespace

CatalogSyncService::CatalogSyncService() = default;
CatalogSyncService::CatalogSyncService(DesktopStoreApi api) : api_(std::move(api)) {}

namespace {

int64_t enqueueIn(sqldb::SqlExec &ex, const std::string &op, Json payload, int64_t storeId, const std::string &now) {
    // A push may have moved the unit, brand or category since the local write: the
    // queued change names the moved row, as a row queued before the move would.
    CatalogRepository::followNamedItemMovesIn(ex, op, payload, storeId);
    const int64_t row = OutboxRepository::enqueueIn(ex, "mutation", op, payload, storeId);
    CatalogRepository::followProductMovesInQueuedIn(ex, storeId, payload, now);
    return row;
}

} // namespace

QCoro::Task<int64_t> CatalogSyncService::enqueue(std::string op, Json payload, int64_t storeId) {
    auto &db = AppDatabase::instance();
    // One job: no push can move a product, unit, brand or category between the row's
    // insert and its follow-up.
    auto job = db.transaction([op = std::move(op), payload = std::move(payload), storeId,
                               now = time_text::nowLocalIso()](sqldb::SqlExec &ex) mutable {
        return enqueueIn(ex, op, std::move(payload), storeId, now);
    });
    const int64_t row = co_await job;
    emit PushEvents::instance().rowsQueued(storeId);
    co_return row;
}

QCoro::Task<Json> CatalogSyncService::writeAndEnqueue(std::string op, Json payload, int64_t storeId,
                                                      LocalWrite write) {
    auto &db = AppDatabase::instance();
    auto job = db.transaction([op = std::move(op), payload = std::move(payload), storeId, write = std::move(write),
                               now = time_text::nowLocalIso()](sqldb::SqlExec &ex) mutable {
        if (write) write(ex, payload);
        // An item made here and deleted before anything of it went out: the server never
        // knew it, so its queued rows go and nothing is sent.
        const size_t dot = op.find('.');
        if (dot != std::string::npos && op.substr(dot + 1) == "delete") {
            const auto id = json_util::asIntLoose(json_util::get(payload, "id"));
            if (id && OutboxRepository::dropUnsentItemIn(ex, storeId, op.substr(0, dot), *id)) return payload;
        }
        enqueueIn(ex, op, payload, storeId, now);
        return payload;
    });
    Json written = co_await job;
    emit PushEvents::instance().rowsQueued(storeId);
    co_return written;
}

DesktopStoreApi CatalogSyncService::endpoints() const {
    if (!api_) throw StateError("CatalogSyncService has no store endpoints");
    return *api_;
}

std::vector<std::string> CatalogSyncService::entitiesHeldBy(const std::string &op) {
    // A tax pack's rows change the products' pack and the pack's product count.
    if (op == "tax_pack.apply" || op == "tax_pack.unassign") return {"products", "taxes"};
    // A sale lowered the stock here; the server's stock does not count it yet.
    if (op == "pos.create" || op == "order.create") return {"products"};
    const std::string kind = op.substr(0, op.find('.'));
    if (kind == "product") return {"products"};
    if (kind == "unit") return {"units"};
    if (kind == "brand") return {"brands"};
    if (kind == "category") return {"categories"};
    if (kind == "tax") return {"taxes"};
    if (kind == "label") return {"labels"};
    return {};
}

QCoro::Task<void> CatalogSyncService::pullEntities(std::vector<std::string> entities, Progress onProgress,
                                                   int64_t storeId) {
    if (entities.empty()) co_return;
    DesktopStoreApi api = endpoints();
    const int m = static_cast<int>(entities.size());
    int total = m;
    int step = 0;
    int successes = 0;
    std::vector<std::string> warnings;
    const auto report = [&onProgress](int done, int all, const std::string &text) {
        if (onProgress) onProgress(done, all, text);
    };
    std::optional<std::string> pushWarning;
    try {
        const PushResult pushed = co_await pushPending(storeId, onProgress);
        if (pushed.stoppedBy) pushWarning = *pushed.stoppedBy;
    } catch (const std::exception &e) {
        pushWarning = e.what();
    }
    // A stopped push is told as what it is, never as one of the pull's warnings: it
    // neither makes a full pull look partial nor names the failure of a failed pull.
    const std::optional<std::string> pushText =
        pushWarning ? std::optional<std::string>("Outbox push warning: " + *pushWarning) : std::nullopt;
    if (pushText) report(0, m, *pushText);
    report(0, m, "Starting sync\u2026");
    for (const std::string &entity : entities) {
        try {
            co_await pullEntity(api, storeId, entity, onProgress, &step, &total);
            ++successes;
        } catch (const std::exception &e) {
            warnings.push_back(entity + ": " + e.what());
            ++step;
            report(step, total, "Skipped " + entity);
        }
    }
    if (successes > 0) {
        co_await AppDatabase::setMeta(CatalogRepository::lastSyncKey(storeId), time_text::nowLocalIso());
    } else {
        throw std::runtime_error(warnings.empty() ? std::string("Sync produced no data.") : warnings.front());
    }
    if (!warnings.empty()) {
        report(step, total,
               "Synced " + std::to_string(successes) + "/" + std::to_string(m) + " (warnings: " +
                   std::to_string(warnings.size()) + ")");
    }
    // The run ends telling what is still waiting to go out.
    if (pushText) report(step, total, *pushText);
}

QCoro::Task<void> CatalogSyncService::pullEntity(DesktopStoreApi api, int64_t storeId, std::string entity,
                                                 Progress onProgress, int *step, int *total) {
    const std::string cursorKey = CatalogRepository::sinceKey(storeId, entity);
    const std::string cursor = (co_await AppDatabase::getMeta(cursorKey)).value_or("");
    // A server whose page count keeps growing, or is absurd, must not keep the pull
    // forever; the entity is given up with its cursor where it was.
    int64_t limit = kMaxPages;
    const bool catalog = isCatalogEntity(entity);
    for (int64_t page = 1;; ++page) {
        // Before every page, and again as it is stored: a change made on this computer
        // while a page was on its way is newer than the page.
        QueueMark mark;
        if (catalog) {
            auto marked = AppDatabase::instance().run(
                [storeId, entity](sqldb::SqlExec &ex) { return queueMarkIn(ex, storeId, entity); });
            mark = co_await marked;
            if (mark.held) throw std::runtime_error(kHeldBackText);
        }
        ApiResponse reply = co_await api.syncPull(storeId, entity, static_cast<int>(page), cursor);
        if (!reply.ok || !reply.data) throw std::runtime_error(reply.firstError());
        const Json &data = *reply.data;
        const int64_t lastPage = pageCount(json_util::get(data, "last_page"));
        if (page == 1) {
            if (lastPage > kMaxPages)
                throw std::runtime_error("the server reports " + std::to_string(lastPage) + " pages, more than " +
                                         std::to_string(kMaxPages));
            limit = std::min(kMaxPages, lastPage + kPageMargin);
            if (lastPage > 1) *total += static_cast<int>(lastPage - 1);
        }
        std::vector<Json> items = json_util::objectElements(json_util::get(data, "items"));
        if (catalog) {
            CatalogRepository::PageGuard guard = [storeId, entity, mark](sqldb::SqlExec &ex) {
                if (heldSinceIn(ex, storeId, entity, mark)) throw std::runtime_error(kHeldBackText);
            };
            co_await CatalogRepository::upsertEntity(entity, storeId, std::move(items), std::move(guard));
        } else if (entity == "orders") {
            SyncedRecordRepository records;
            co_await records.upsertOrdersMerging(storeId, std::move(items));
        } else {
            SyncedRecordRepository records;
            co_await records.upsert(entity, storeId, std::move(items));
        }
        const Json &store = json_util::get(data, "store");
        if (store.is_object()) {
            try {
                co_await AppDatabase::setMeta("store_info_" + std::to_string(storeId), store.dump());
            } catch (...) {
            }
        }
        ++*step;
        if (onProgress)
            onProgress(*step, *total,
                       "Syncing " + entity + " (" + std::to_string(page) + "/" + std::to_string(lastPage) + ")");
        if (page >= lastPage) {
            const Json &serverTime = json_util::get(data, "server_time");
            if (serverTime.is_string() && !serverTime.get<std::string>().empty())
                co_await AppDatabase::setMeta(cursorKey, serverTime.get<std::string>());
            co_return;
        }
        if (page >= limit)
            throw std::runtime_error("the server still reports more pages after page " + std::to_string(page));
    }
}

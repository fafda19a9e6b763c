#include "data/sync/catalog_sync_service.h"

#include "core/utils/errors.h"
#include "core/utils/time_text.h"
#include "data/local/app_database.h"
#include "data/local/catalog_repository.h"
#include "data/local/outbox_repository.h"
#include "data/local/product_photo_downloads.h"
#include "data/local/synced_record_repository.h"

#include <algorithm>
#include <charconv>
#include <map>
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

// The objects of the reply's list under `key`, moved out of it: a page's items are not
// copied. The list is left without them.
std::vector<Json> takeObjectElements(Json &data, const char *key) {
    std::vector<Json> out;
    if (!data.is_object()) return out;
    const auto list = data.find(key);
    if (list == data.end() || !list->is_array()) return out;
    out.reserve(list->size());
    for (Json &e : *list)
        if (e.is_object()) out.push_back(std::move(e));
    return out;
}

constexpr const char *kHeldBackText = "local changes are still waiting to be sent";

bool holdsBack(const Json &row, const std::string &entity) {
    const auto held = CatalogSyncService::entitiesHeldBy(json_util::asText(json_util::get(row, "direction")).value_or(""));
    return std::find(held.begin(), held.end(), entity) != held.end();
}

// The items of the entity a row changes, when it names them: a row that stepped aside
// holds back only these, not the whole entity.
std::set<int64_t> itemsChangedBy(const Json &row, const std::string &entity) {
    const std::string op = json_util::asText(json_util::get(row, "direction")).value_or("");
    const Json payload = json_util::parseLenient(json_util::asText(json_util::get(row, "payload")).value_or(""));
    std::set<int64_t> ids;
    const auto take = [&ids](const Json &v) {
        if (const auto id = json_util::asIntLoose(v)) ids.insert(*id);
    };
    if (!payload.is_object()) return ids;
    const std::string kind = op.substr(0, op.find('.'));
    if (op == "pos.create" || op == "order.create") {
        for (const Json &line : json_util::objectElements(json_util::get(payload, "items")))
            take(json_util::get(line, "product_id"));
    } else if (kind == "tax_pack") {
        if (entity == "products")
            for (const Json &id : json_util::get(payload, "product_ids")) take(id);
        else
            take(json_util::get(payload, "pack_id"));
    } else if (kind == "product") {
        for (const char *key : {"id", "client_local_id", "product_id"}) take(json_util::get(payload, key));
    } else {
        take(json_util::get(payload, "id"));
    }
    return ids;
}

// What the outbox holds for the entity when a page is asked for: whether a pending row of
// the store holds it back, and the newest row there is. A row that stepped aside holds
// back only the items it names, so one row the server keeps failing does not stop the
// entity's pull.
struct QueueMark {
    bool held = false;
    int64_t lastRowId = 0;
    uint64_t localChanges = 0;  // the entity's local writes so far
    std::set<int64_t> heldItems;
};

QueueMark queueMarkIn(sqldb::SqlExec &ex, int64_t storeId, const std::string &entity) {
    QueueMark mark;
    mark.localChanges = CatalogRepository::localChangesOf(storeId, entity);
    mark.lastRowId = json_util::asInt(json_util::get(ex.queryFirst("SELECT MAX(id) AS id FROM sync_queue"), "id")).value_or(0);
    std::optional<std::map<int64_t, int>> failures;
    for (const Json &row : OutboxRepository::pendingForStoreIn(ex, storeId)) {
        if (!holdsBack(row, entity)) continue;
        if (!failures) failures = OutboxRepository::failureCountsIn(ex);
        const auto failed = failures->find(json_util::asInt(json_util::get(row, "id")).value_or(0));
        const bool aside = failed != failures->end() && failed->second >= CatalogSyncService::kStepAsideAfter;
        const std::set<int64_t> items = itemsChangedBy(row, entity);
        // A later change of the same items waits behind the row that stepped aside.
        const bool behindAside = !items.empty() && std::all_of(items.begin(), items.end(), [&](int64_t id) {
            return mark.heldItems.count(id) > 0;
        });
        if (items.empty() || !(aside || behindAside)) {
            mark.held = true;
            break;
        }
        mark.heldItems.insert(items.begin(), items.end());
    }
    return mark;
}

// When the page is stored: a change still pending, one queued after the page was asked
// for (even one sent since), or a local write made since, queued or not yet, is newer
// than what the page holds. The queue alone does not tell: a write can come before its
// row, and the row once sent no longer holds anything back. The items held back by a row
// that stepped aside, when the page was asked for or now, stay as they are here.
void guardPageIn(sqldb::SqlExec &ex, int64_t storeId, const std::string &entity, const QueueMark &asked,
                 std::vector<Json> &items) {
    const QueueMark now = queueMarkIn(ex, storeId, entity);
    if (now.held || now.localChanges != asked.localChanges) throw std::runtime_error(kHeldBackText);
    const auto later = ex.query("SELECT direction FROM sync_queue WHERE id > ? AND (entity_id = ? OR entity_id IS NULL)",
                                sqldb::args(asked.lastRowId, std::to_string(storeId)));
    if (std::any_of(later.begin(), later.end(), [&](const Json &row) { return holdsBack(row, entity); }))
        throw std::runtime_error(kHeldBackText);
    std::erase_if(items, [&](const Json &item) {
        const auto id = json_util::asIntLoose(json_util::get(item, "id"));
        return id && (asked.heldItems.count(*id) || now.heldItems.count(*id));
    });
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
    // The photos of all its pages are fetched once, after the pull.
    std::optional<product_photo_downloads::PullHold> photos;
    if (entity == "products") photos.emplace(storeId);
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
        Json &data = *reply.data;
        const int64_t lastPage = pageCount(json_util::get(data, "last_page"));
        if (page == 1) {
            if (lastPage > kMaxPages)
                throw std::runtime_error("the server reports " + std::to_string(lastPage) + " pages, more than " +
                                         std::to_string(kMaxPages));
            limit = std::min(kMaxPages, lastPage + kPageMargin);
            if (lastPage > 1) *total += static_cast<int>(lastPage - 1);
        }
        std::vector<Json> items = takeObjectElements(data, "items");
        if (catalog) {
            CatalogRepository::PageGuard guard = [storeId, entity, mark](sqldb::SqlExec &ex, std::vector<Json> &page) {
                guardPageIn(ex, storeId, entity, mark, page);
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

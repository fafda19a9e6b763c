// The push: one flight of batches for the whole application, each row sent and its
// outcome stored, an accepted row's local follow-up committed with its bookkeeping.
#include "data/sync/catalog_sync_service.h"

#include "core/utils/async.h"
#include "core/utils/time_text.h"
#include "data/api/api_client.h"
#include "data/local/app_database.h"
#include "data/local/catalog_repository.h"
#include "data/local/catalog_sql.h"
#include "data/local/outbox_repository.h"
#include "data/local/product_image_service.h"
#include "data/local/product_variant_service.h"
#include "data/local/synced_record_repository.h"
#include "platform/platform_services.h"

#include <QCoroSignal>
#include <QObject>
#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

namespace {

class BatchNotifier : public QObject {
    Q_OBJECT
signals:
    void done();
};

// What one batch does for one store, and what came of it.
struct StoreRequest {
    int64_t storeId = 0;
    DesktopStoreApi api;
    bool push = false;
    bool everyRow = false;
    CatalogSyncService::Progress progress;
    std::set<int64_t> photoProducts;

    PushResult result;
    std::map<int64_t, int> photosPosted;
    std::exception_ptr error;
};

// The requests of one run of the push. A batch takes requests only while it waits as
// the next one; once it runs, new requests go to the batch after it.
struct PushBatch {
    std::vector<StoreRequest> stores;
    bool finished = false;
    BatchNotifier notifier;

    StoreRequest &request(int64_t storeId, const DesktopStoreApi &api) {
        for (auto &r : stores)
            if (r.storeId == storeId) return r;
        StoreRequest &r = stores.emplace_back(StoreRequest{storeId, api, false, false, {}, {}, {}, {}, {}});
        return r;
    }
    const StoreRequest &of(int64_t storeId) const {
        for (const auto &r : stores)
            if (r.storeId == storeId) return r;
        throw std::logic_error("no request of that store in the batch");
    }
};

struct PushFlight {
    bool running = false;
    std::shared_ptr<PushBatch> next;
};

PushFlight &flight() {
    static PushFlight f;
    return f;
}

QCoro::Task<PushResult> pushOnce(DesktopStoreApi api, int64_t storeId, CatalogSyncService::Progress onProgress,
                                 bool everyRow);

QCoro::Task<void> runBatch(std::shared_ptr<PushBatch> batch) {
    for (size_t i = 0; i < batch->stores.size(); ++i) {
        StoreRequest &r = batch->stores[i];
        try {
            if (r.push) r.result = co_await pushOnce(r.api, r.storeId, r.progress, r.everyRow);
            for (int64_t product : r.photoProducts) {
                ProductImageService images;
                r.photosPosted[product] = co_await images.uploadPending(r.api, product, r.storeId);
            }
        } catch (...) {
            r.error = std::current_exception();
        }
    }
    // Hand over before waking the waiters: the next batch runs on its own, and a push
    // asked for from inside the wake-up joins the batch after it, or starts a run.
    auto &f = flight();
    if (auto next = std::exchange(f.next, nullptr)) {
        async::detached(runBatch(std::move(next)));
    } else {
        f.running = false;
    }
    batch->finished = true;
    emit batch->notifier.done();
    for (const StoreRequest &r : batch->stores)
        if (r.push && !r.error)
            emit PushEvents::instance().storePushed(r.storeId,
                                                    r.result.stoppedBy.has_value() || !r.result.waiting.empty());
    emit PushEvents::instance().batchEnded();
}

// The batch that will hold a request of the store: the running flight's next batch, or
// a new one started at once.
template <typename Fill>
std::shared_ptr<PushBatch> requestPush(int64_t storeId, const DesktopStoreApi &api, Fill fill) {
    auto &f = flight();
    if (f.running) {
        if (!f.next) f.next = std::make_shared<PushBatch>();
        fill(f.next->request(storeId, api));
        return f.next;
    }
    auto batch = std::make_shared<PushBatch>();
    fill(batch->request(storeId, api));
    f.running = true;
    async::detached(runBatch(batch));
    return batch;
}

QCoro::Task<void> batchEnd(std::shared_ptr<PushBatch> batch) {
    if (!batch->finished) co_await qCoro(&batch->notifier, &BatchNotifier::done);
}

const char *namedItemTable(const std::string &op) {
    if (op == "unit.upsert") return "catalog_units";
    if (op == "brand.upsert") return "catalog_brands";
    if (op == "category.upsert") return "catalog_categories";
    if (op == "tax.upsert") return "catalog_taxes";
    if (op == "label.upsert") return "label_templates";
    return nullptr;
}

// What an accepted row leaves for after its commit.
struct LocalFollowUp {
    std::optional<int64_t> movedFrom;  // a product's local id, when it moved to its server id
};

// The follow-ups that only write the local database, on the transaction that also marks
// the row done.
LocalFollowUp applyLocally(sqldb::SqlExec &ex, int64_t storeId, const std::string &op, const Json &payload,
                           const Json &data, const std::string &now, int64_t micros) {
    using json_util::get;
    LocalFollowUp out;
    if (op == "pos.create" || op == "order.create") {
        auto orderId = json_util::asInt(get(data, "order_id"));
        if (!orderId) orderId = json_util::asInt(get(data, "website_order_id"));
        const std::string key = SyncedRecordRepository::orderKey(payload);
        if (orderId.value_or(0) > 0 && !key.empty())
            SyncedRecordRepository::attachWebsiteOrderIdIn(ex, key, data, storeId, *orderId, now);
    } else if (op == "product.upsert") {
        const int64_t serverId = json_util::asInt(get(data, "id")).value_or(0);
        auto localId = json_util::asInt(get(payload, "client_local_id"));
        if (!localId) localId = json_util::asInt(get(payload, "id"));
        if (serverId > 0 && localId) {
            const auto row = CatalogRepository::remapProductIn(ex, *localId, serverId, json_util::asText(get(data, "sku")),
                                                               json_util::asText(get(data, "sku_custom")), storeId, now);
            if (row && *localId != serverId) out.movedFrom = *localId;
        }
    } else if (op == "product.variants.sync") {
        auto productId = json_util::asInt(get(data, "product_id"));
        if (!productId) productId = json_util::asInt(get(payload, "product_id"));
        if (productId.value_or(0) > 0) {
            if (json_util::isYes(get(data, "has_variants"))) {
                ProductVariantService::replaceFromServerIn(ex, json_util::objectElements(get(data, "axes")),
                                                           json_util::objectElements(get(data, "options")), *productId,
                                                           storeId, micros, now);
            } else {
                ProductVariantService::clearVariantsIn(ex, *productId, storeId, now);
            }
        }
    } else if (const char *table = namedItemTable(op)) {
        const int64_t serverId = json_util::asInt(get(data, "id")).value_or(0);
        const auto localId = json_util::asInt(get(payload, "id"));
        if (serverId > 0 && localId) CatalogRepository::remapNamedItemIn(ex, *localId, data, serverId, storeId, table, now);
        if (op == "unit.upsert") CatalogRepository::recountUnitProductCountsIn(ex, storeId);
    }
    return out;
}

bool changesProducts(const std::string &op) {
    return op.rfind("product.", 0) == 0 || op == "unit.upsert" || op == "brand.upsert" || op == "category.upsert";
}

QCoro::Task<void> acceptRow(DesktopStoreApi api, int64_t storeId, int64_t rowId, std::string op, Json payload,
                            Json data) {
    const std::string now = time_text::nowLocalIso();
    const int64_t micros = platform::Registry::clock().nowMicros();
    if (changesProducts(op)) CatalogRepository::markProductsChanged(storeId);
    // The row is done together with what its reply changes here, or not at all: a row
    // that stayed pending after its reply was applied would be sent again. A failing
    // follow-up undoes only itself; the row is done all the same.
    auto &db = AppDatabase::instance();
    auto job = db.transaction([=](sqldb::SqlExec &ex) {
        // Done first, so the remaps below leave this row's own payload as it was sent.
        OutboxRepository::markDoneIn(ex, rowId, now);
        LocalFollowUp local;
        catalog_sql::attempt(ex, [&] { local = applyLocally(ex, storeId, op, payload, data, now, micros); });
        return local;
    });
    const LocalFollowUp local = co_await job;

    // What needs files or the network comes after the commit.
    if (op != "product.upsert") co_return;
    const int64_t serverId = json_util::asInt(json_util::get(data, "id")).value_or(0);
    if (serverId <= 0) co_return;
    ProductImageService images;
    if (local.movedFrom) {
        try {
            co_await images.remapFolder(*local.movedFrom, storeId, serverId);
        } catch (...) {
        }
    }
    try {
        co_await images.uploadPending(api, serverId, storeId);
    } catch (...) {
    }
}

// A refused row keeps its text. A refused delete leaves the item on the marketplace,
// which did not change it since: the item's entity is pulled again from its start, so the
// next pull brings the item back here.
QCoro::Task<void> refuseRow(int64_t storeId, int64_t rowId, std::string op, std::string error) {
    const std::string now = time_text::nowLocalIso();
    const size_t dot = op.find('.');
    const bool deleted = dot != std::string::npos && op.substr(dot + 1) == "delete";
    auto job = AppDatabase::instance().transaction([=](sqldb::SqlExec &ex) {
        OutboxRepository::markErrorIn(ex, rowId, error, now);
        if (!deleted) return;
        for (const std::string &entity : CatalogSyncService::entitiesHeldBy(op)) {
            Json cursor = Json::object();
            cursor["key"] = CatalogRepository::sinceKey(storeId, entity);
            cursor["value"] = "";
            cursor["updated_at"] = now;
            ex.insert("sync_meta", cursor, sqldb::Conflict::Replace);
        }
    });
    co_await job;
}

struct SendingGuard {
    ~SendingGuard() { OutboxRepository::setSending(std::nullopt); }
};

// A create of an item made here: once it went out, the server may hold the item even
// when no reply came.
bool createsItem(const Json &row) {
    const std::string op = json_util::asText(json_util::get(row, "direction")).value_or("");
    if (op.size() < 7 || op.compare(op.size() - 7, 7, ".upsert") != 0) return false;
    const Json payload = json_util::parseLenient(json_util::asText(json_util::get(row, "payload")).value_or(""));
    if (!payload.is_object()) return false;
    for (const char *key : {"id", "client_local_id"})
        if (json_util::asIntLoose(json_util::get(payload, key)).value_or(0) < 0) return true;
    return false;
}

bool isSale(const std::string &op) { return op == "pos.create" || op == "order.create"; }

// What a row changes, and what it names that is not on the server yet: a later row that
// shares any of these keeps its place behind the row.
struct Dependencies {
    std::vector<std::string> own, refs;
};

Dependencies dependenciesOf(const std::string &op, const Json &payload) {
    Dependencies d;
    const auto idText = [&](const Json &v) -> std::optional<std::string> {
        const auto id = json_util::asIntLoose(v);
        if (id) return std::to_string(*id);
        return json_util::asText(v);
    };
    const auto own = [&](const std::string &kind, const char *key) {
        if (const auto id = idText(json_util::get(payload, key))) d.own.push_back(kind + ":" + *id);
    };
    const auto refer = [&](const std::string &kind, const char *key) {
        const auto id = json_util::asIntLoose(json_util::get(payload, key));
        if (id && *id < 0) d.refs.push_back(kind + ":" + std::to_string(*id));
    };
    if (isSale(op)) {
        const std::string key = SyncedRecordRepository::orderKey(payload);
        d.own.push_back("bill:" + (key.empty() ? op : key));
        return d;
    }
    const std::string kind = op.substr(0, op.find('.'));
    if (kind == "product") {
        own("product", "id");
        own("product", "client_local_id");
        own("product", "product_id");
        refer("brand", "brand_id");
        refer("category", "category_id");
        for (const char *key : {"unit_id", "secondary_unit_id", "min_buyable_qty_unit", "max_buyable_qty_unit",
                                "wholesale_unit_id"})
            refer("unit", key);
    } else if (kind == "unit" || kind == "brand" || kind == "category" || kind == "tax" || kind == "label") {
        own(kind, "id");
        if (kind == "category") refer("category", "parent_id");
    } else if (kind == "tax_pack") {
        d.own.push_back(op);
        own("tax", "pack_id");
        for (const Json &id : json_util::get(payload, "product_ids"))
            if (const auto text = idText(id)) d.refs.push_back("product:" + *text);
    }
    // Settings and the like: a later change of the same kind comes after it.
    if (d.own.empty()) d.own.push_back("op:" + op);
    return d;
}

bool dependsOnAny(const Dependencies &row, const std::vector<Dependencies> &waiting) {
    for (const Dependencies &w : waiting)
        for (const std::string &key : w.own)
            if (std::find(row.own.begin(), row.own.end(), key) != row.own.end() ||
                std::find(row.refs.begin(), row.refs.end(), key) != row.refs.end())
                return true;
    return false;
}

// The push's copy of the store's pending rows, read in one job with what their failures
// left, instead of one read per row.
struct QueueCopy {
    std::vector<int64_t> order;  // queuing order
    std::unordered_map<int64_t, Json> rows;
    std::map<int64_t, OutboxRepository::RowFailures> failures;
    uint64_t mark = 0;  // OutboxRepository::changeMark when read
};

QueueCopy readQueueIn(sqldb::SqlExec &ex, int64_t storeId) {
    QueueCopy q;
    q.mark = OutboxRepository::changeMark();
    for (Json &row : OutboxRepository::pendingForStoreIn(ex, storeId)) {
        const int64_t id = json_util::asInt(row["id"]).value_or(0);
        q.order.push_back(id);
        q.rows[id] = std::move(row);
    }
    q.failures = OutboxRepository::rowFailuresByIdIn(ex);
    return q;
}

QCoro::Task<QueueCopy> readQueue(int64_t storeId) {
    auto job = AppDatabase::instance().run([storeId](sqldb::SqlExec &ex) { return readQueueIn(ex, storeId); });
    co_return co_await sqldb::taken(std::move(job));
}

QCoro::Task<PushResult> pushOnce(DesktopStoreApi api, int64_t storeId, CatalogSyncService::Progress onProgress,
                                 bool everyRow) {
    OutboxRepository outbox;
    QueueCopy queue = co_await readQueue(storeId);
    // The rows as first read, in that order: a row queued since waits for the next push.
    const std::vector<int64_t> listed = queue.order;
    const int n = static_cast<int>(listed.size());
    const int total = n > 0 ? n : 1;
    PushResult result;
    auto &db = AppDatabase::instance();
    // Rows that failed on several pushes in a row step aside: the rows after them go,
    // but those that depend on them keep their place behind them.
    std::vector<Dependencies> aside;
    // A catalog row that stopped this push: the rows after it wait, but sales never
    // wait behind a catalog row.
    bool catalogStopped = false;
    for (const int64_t rowId : listed) {
        // Sending from before the row is looked at until the outcome is stored: a delete
        // of the item made meanwhile leaves this row alone and follows the id it gets.
        OutboxRepository::setSending(rowId);
        const SendingGuard sending;
        // The copy holds unless the queue changed since it was read: an accepted row before
        // this one may have pointed its payload at a server id, or a delete dropped it.
        if (OutboxRepository::changeMark() != queue.mark) {
            QueueCopy fresh = co_await readQueue(storeId);
            queue.rows = std::move(fresh.rows);
            queue.failures = std::move(fresh.failures);
            queue.mark = fresh.mark;
        }
        const auto found = queue.rows.find(rowId);
        if (found == queue.rows.end()) continue;
        const Json &row = found->second;
        const Json &direction = json_util::get(row, "direction");
        const std::string op = direction.is_string() ? direction.get<std::string>() : std::string();
        Json payload = Json::object();
        if (const Json &text = json_util::get(row, "payload"); text.is_string()) {
            Json parsed = json_util::parseLenient(text.get<std::string>());
            if (parsed.is_object()) payload = std::move(parsed);
        }
        const Dependencies dependencies = dependenciesOf(op, payload);
        if ((catalogStopped && !isSale(op)) || dependsOnAny(dependencies, aside)) continue;
        const auto failed = queue.failures.find(rowId);
        const OutboxRepository::RowFailures failedBefore =
            failed == queue.failures.end() ? OutboxRepository::RowFailures{} : failed->second;
        const auto &retryAt = failedBefore.retryAtMicros;
        // Stepped aside and within its pause: not sent now.
        if (!everyRow && failedBefore.count >= CatalogSyncService::kStepAsideAfter && retryAt &&
            *retryAt > platform::Registry::clock().nowMicros()) {
            aside.push_back(dependencies);
            result.waiting.push_back(failedBefore.text);
            continue;
        }
        // A create is marked as gone out before it goes. A row queued just after an item it
        // names was moved may still name its local id: it goes out naming the server id
        // (as it was, should the lookup fail).
        const bool marked = createsItem(row);
        const bool follows = CatalogRepository::namesLocalNamedItem(op, payload);
        if (marked || follows) {
            auto before = db.transaction([rowId, marked, follows, storeId, op, payload,
                                          now = time_text::nowLocalIso()](sqldb::SqlExec &ex) mutable {
                if (marked) OutboxRepository::markSentIn(ex, rowId, now);
                if (follows) {
                    Json followed = payload;
                    if (catalog_sql::attempt(ex, [&] {
                            CatalogRepository::followNamedItemReferencesIn(ex, storeId, op, followed);
                        }))
                        payload = std::move(followed);
                }
                return payload;
            });
            try {
                payload = co_await before;
            } catch (...) {
                // Only the mark must be stored before the row goes; a failed lookup sends it as it is.
                if (marked) throw;
            }
        }
        std::optional<std::string> localFailure;
        std::optional<std::string> notSent;
        try {
            ApiResponse reply = co_await api.syncPush(storeId, op, payload);
            if (reply.ok) {
                co_await acceptRow(api, storeId, rowId, op, payload, reply.data.value_or(Json::object()));
            } else if (CatalogSyncService::isRefusal(reply)) {
                co_await refuseRow(storeId, rowId, op, reply.firstError());
            } else {
                // Not the server refusing the row: it waits, with its payload, for the next push.
                notSent = reply.firstError();
            }
        } catch (const TransportError &e) {
            notSent = e.what();
        } catch (const std::exception &e) {
            localFailure = e.what();
        }
        if (localFailure) {
            try {
                co_await outbox.markError(rowId, *localFailure);
            } catch (...) {
            }
        }
        if (notSent) {
            int failures = failedBefore.count + 1;
            try {
                const std::optional<int64_t> retryAt =
                    failures >= CatalogSyncService::kStepAsideAfter
                        ? std::optional<int64_t>(platform::Registry::clock().nowMicros() +
                                                 CatalogSyncService::stepAsidePauseMicros(failures))
                        : std::nullopt;
                auto counted = db.transaction([rowId, text = *notSent, now = time_text::nowLocalIso(),
                                               retryAt](sqldb::SqlExec &ex) {
                    return OutboxRepository::recordFailureIn(ex, rowId, text, now, retryAt);
                });
                failures = co_await counted;
            } catch (...) {
            }
            if (failures >= CatalogSyncService::kStepAsideAfter) {
                aside.push_back(dependencies);
                result.waiting.push_back(*notSent);
                continue;
            }
            result.stoppedBy = *notSent;
            if (isSale(op)) co_return result;
            catalogStopped = true;
            continue;
        }
        ++result.handled;
        if (onProgress)
            onProgress(result.handled, n,
                       "Uploading " + std::to_string(result.handled) + "/" + std::to_string(n));
    }
    if (result.stoppedBy) co_return result;
    try {
        if (onProgress) onProgress(result.handled, total, "Uploading product photos\u2026");
        ProductImageService images;
        co_await images.uploadAllPending(api, storeId);
    } catch (...) {
    }
    co_return result;
}


} // namespace

PushEvents &PushEvents::instance() {
    static auto *events = new PushEvents;
    return *events;
}

QCoro::Task<PushResult> CatalogSyncService::pushPending(int64_t storeId, Progress onProgress, bool everyRow) {
    const DesktopStoreApi api = endpoints();
    auto batch = requestPush(
        storeId, api,
        [&onProgress, everyRow](StoreRequest &r) {
            r.push = true;
            r.everyRow = r.everyRow || everyRow;
            if (onProgress) r.progress = std::move(onProgress);
        });
    co_await batchEnd(batch);
    const StoreRequest &mine = batch->of(storeId);
    if (mine.error) std::rethrow_exception(mine.error);
    co_return mine.result;
}

QCoro::Task<int> CatalogSyncService::uploadPhotos(int64_t storeId, int64_t productId) {
    const DesktopStoreApi api = endpoints();
    auto batch = requestPush(
        storeId, api, [productId](StoreRequest &r) { r.photoProducts.insert(productId); });
    co_await batchEnd(batch);
    const StoreRequest &mine = batch->of(storeId);
    if (mine.error) std::rethrow_exception(mine.error);
    const auto posted = mine.photosPosted.find(productId);
    co_return posted == mine.photosPosted.end() ? 0 : posted->second;
}

int64_t CatalogSyncService::stepAsidePauseMicros(int failures) {
    constexpr int64_t first = 30LL * 1000 * 1000;
    constexpr int64_t longest = 15LL * 60 * 1000 * 1000;
    const int doublings = std::clamp(failures - kStepAsideAfter, 0, 16);
    return std::min(longest, first << doublings);
}

bool CatalogSyncService::isRefusal(const ApiResponse &reply) {
    if (!reply.envelope) return false;
    const int s = reply.statusCode;
    if (s >= 200 && s <= 299) return true;
    return s >= 400 && s <= 499 && s != 401 && s != 408 && s != 429;
}

#include "catalog_sync_push.moc"

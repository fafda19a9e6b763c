#include "data/sync/catalog_sync_service.h"

#include "core/utils/errors.h"
#include "core/utils/time_text.h"
#include "data/api/api_client.h"
#include "data/local/app_database.h"
#include "data/local/catalog_repository.h"
#include "data/local/outbox_repository.h"
#include "data/local/product_image_service.h"
#include "data/local/product_variant_service.h"
#include "data/local/synced_record_repository.h"

#include <QCoroSignal>
#include <QObject>
#include <exception>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

class BatchNotifier : public QObject {
    Q_OBJECT
signals:
    void done();
};

// One run of the push over one or more stores; later requests wait for the next one.
struct PushBatch {
    std::vector<std::pair<int64_t, CatalogSyncService::Progress>> stores;
    std::map<int64_t, std::exception_ptr> errors;
    bool finished = false;
    BatchNotifier notifier;

    void add(int64_t storeId, CatalogSyncService::Progress progress) {
        for (auto &[s, p] : stores) {
            if (s == storeId) {
                if (progress) p = std::move(progress);
                return;
            }
        }
        stores.emplace_back(storeId, std::move(progress));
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



const char *namedItemTable(const std::string &op) {
    if (op == "unit.upsert") return "catalog_units";
    if (op == "brand.upsert") return "catalog_brands";
    if (op == "category.upsert") return "catalog_categories";
    if (op == "tax.upsert") return "catalog_taxes";
    if (op == "label.upsert") return "label_templates";
    return nullptr;
}

bool isCatalogEntity(const std::string &e) {
    return e == "categories" || e == "brands" || e == "units" || e == "taxes" || e == "products" || e == "labels";
}

} // namespace

CatalogSyncService::CatalogSyncService() = default;
CatalogSyncService::CatalogSyncService(DesktopStoreApi api) : api_(std::move(api)) {}

QCoro::Task<int64_t> CatalogSyncService::enqueue(std::string op, Json payload) {
    OutboxRepository outbox;
    co_return co_await outbox.enqueue("mutation", std::move(op), std::move(payload));
}

bool CatalogSyncService::isTransient(int statusCode) {
    return statusCode == 0 || statusCode == 401 || statusCode == 502 || statusCode == 503 || statusCode == 504;
}

DesktopStoreApi CatalogSyncService::endpoints() const {
    if (!api_) throw StateError("CatalogSyncService has no store endpoints");
    return *api_;
}

QCoro::Task<void> CatalogSyncService::pushPending(int64_t storeId, Progress onProgress) {
    DesktopStoreApi api = endpoints();
    auto &f = flight();
    if (f.running) {
        if (!f.next) f.next = std::make_shared<PushBatch>();
        auto batch = f.next;
        batch->add(storeId, std::move(onProgress));
        if (!batch->finished) co_await qCoro(&batch->notifier, &BatchNotifier::done);
        if (auto it = batch->errors.find(storeId); it != batch->errors.end() && it->second)
            std::rethrow_exception(it->second);
        co_return;
    }
    f.running = true;
    auto current = std::make_shared<PushBatch>();
    current->add(storeId, std::move(onProgress));
    std::exception_ptr mine;
    bool first = true;
    while (current) {
        for (auto &[store, progress] : current->stores) {
            try {
                co_await pushOnce(api, store, progress);
            } catch (...) {
                current->errors[store] = std::current_exception();
            }
        }
        auto finished = current;
        if (first && finished->errors.count(storeId)) mine = finished->errors[storeId];
        first = false;
        // Take the next batch before waking its waiters: a push asked for from inside
        // the wake-up then joins the batch after it, or starts a run of its own.
        current = std::exchange(f.next, nullptr);
        finished->finished = true;
        if (!current) f.running = false;
        emit finished->notifier.done();
    }
    if (mine) std::rethrow_exception(mine);
}

QCoro::Task<void> CatalogSyncService::pushOnce(DesktopStoreApi api, int64_t storeId, Progress onProgress) {
    OutboxRepository outbox;
    const std::vector<Json> rows = co_await outbox.pendingForStore(storeId);
    const int n = static_cast<int>(rows.size());
    const int total = n > 0 ? n : 1;
    int i = 0;
    bool interrupted = false;
    for (const Json &row : rows) {
        const int64_t rowId = json_util::asInt(row["id"]).value_or(0);
        const std::string op = row["direction"].is_string() ? row["direction"].get<std::string>() : std::string();
        Json payload = Json::object();
        if (row["payload"].is_string()) {
            Json parsed = json_util::parseLenient(row["payload"].get<std::string>());
            if (parsed.is_object()) payload = std::move(parsed);
        }
        std::optional<std::string> localFailure;
        try {
            ApiResponse reply = co_await api.syncPush(storeId, op, payload);
            if (reply.ok) {
                try {
                    co_await followUp(api, storeId, op, payload, reply.data.value_or(Json::object()));
                } catch (...) {
                }
                co_await outbox.markDone(rowId);
            } else if (isTransient(reply.statusCode)) {
                // Not a refusal: the row waits, with its payload, for the next push.
                interrupted = true;
            } else {
                co_await outbox.markError(rowId, reply.firstError());
            }
        } catch (const TransportError &) {
            interrupted = true;
        } catch (const std::exception &e) {
            localFailure = e.what();
        }
        if (localFailure) {
            try {
                co_await outbox.markError(rowId, *localFailure);
            } catch (...) {
            }
        }
        if (interrupted) break;
        ++i;
        if (onProgress) onProgress(i, n, "Uploading " + std::to_string(i) + "/" + std::to_string(n));
    }
    if (interrupted) co_return;
    try {
        if (onProgress) onProgress(i, total, "Uploading product photos\u2026");
        ProductImageService images;
        co_await images.uploadAllPending(api, storeId);
    } catch (...) {
    }
}

QCoro::Task<void> CatalogSyncService::followUp(DesktopStoreApi api, int64_t storeId, std::string op, Json payload,
                                               Json data) {
    if (op == "pos.create" || op == "order.create") {
        auto orderId = json_util::asInt(json_util::get(data, "order_id"));
        if (!orderId) orderId = json_util::asInt(json_util::get(data, "website_order_id"));
        std::string key = json_util::asText(json_util::get(payload, "client_uuid")).value_or("");
        if (json_util::get(payload, "client_uuid").is_null()) key = json_util::asText(json_util::get(payload, "pos_bill_id")).value_or("");
        if (orderId.value_or(0) > 0 && !key.empty()) {
            SyncedRecordRepository records;
            co_await records.attachWebsiteOrderId(key, data, storeId, *orderId);
        }
        co_return;
    }
    if (op == "product.upsert") {
        const int64_t serverId = json_util::asInt(json_util::get(data, "id")).value_or(0);
        auto localId = json_util::asInt(json_util::get(payload, "client_local_id"));
        if (!localId) localId = json_util::asInt(json_util::get(payload, "id"));
        if (serverId > 0 && localId) {
            try {
                co_await CatalogRepository::remapProductAfterSync(*localId, serverId,
                                                                   json_util::asText(json_util::get(data, "sku")),
                                                                   json_util::asText(json_util::get(data, "sku_custom")), storeId);
            } catch (...) {
            }
        }
        if (serverId > 0) {
            ProductImageService images;
            co_await images.uploadPending(api, serverId, storeId);
        }
        co_return;
    }
    if (op == "product.variants.sync") {
        auto productId = json_util::asInt(json_util::get(data, "product_id"));
        if (!productId) productId = json_util::asInt(json_util::get(payload, "product_id"));
        if (productId.value_or(0) <= 0) co_return;
        ProductVariantService variants;
        if (json_util::isYes(json_util::get(data, "has_variants"))) {
            co_await variants.replaceFromServer(json_util::objectElements(json_util::get(data, "axes")),
                                                json_util::objectElements(json_util::get(data, "options")), *productId, storeId);
        } else {
            co_await variants.clearVariants(*productId, storeId);
        }
        co_return;
    }
    if (const char *table = namedItemTable(op)) {
        const int64_t serverId = json_util::asInt(json_util::get(data, "id")).value_or(0);
        auto localId = json_util::asInt(json_util::get(payload, "id"));
        if (serverId > 0 && localId)
            co_await CatalogRepository::remapNamedItemAfterSync(*localId, data, serverId, storeId, table);
        if (op == "unit.upsert") co_await CatalogRepository::recountUnitProductCounts(storeId);
    }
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
    try {
        co_await pushPending(storeId, onProgress);
    } catch (const std::exception &e) {
        report(0, m, std::string("Outbox push warning: ") + e.what());
    }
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
}

QCoro::Task<void> CatalogSyncService::pullEntity(DesktopStoreApi api, int64_t storeId, std::string entity,
                                                 Progress onProgress, int *step, int *total) {
    const std::string cursorKey = CatalogRepository::sinceKey(storeId, entity);
    const std::string cursor = (co_await AppDatabase::getMeta(cursorKey)).value_or("");
    for (int page = 1;; ++page) {
        ApiResponse reply = co_await api.syncPull(storeId, entity, page, cursor);
        if (!reply.ok || !reply.data) throw std::runtime_error(reply.firstError());
        const Json &data = *reply.data;
        const int lastPage = static_cast<int>(json_util::asInt(json_util::get(data, "last_page")).value_or(1));
        if (page == 1 && lastPage > 1) *total += lastPage - 1;
        std::vector<Json> items = json_util::objectElements(json_util::get(data, "items"));
        if (isCatalogEntity(entity)) {
            co_await CatalogRepository::upsertEntity(entity, storeId, std::move(items));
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
    }
}

#include "catalog_sync_service.moc"

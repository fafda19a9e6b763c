// Background repair of stored SKU pairs, run whenever a store's product list is read.
#include "data/local/catalog_repository.h"

#include "core/utils/time_text.h"
#include "data/local/app_database.h"
#include "data/local/product_sku.h"

#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace {

// Store ids whose healing is running. Touched only on the UI thread.
std::set<int64_t> &skuHealRunning() {
    static std::set<int64_t> running;
    return running;
}

// Per store: how many writes were issued to its catalog_products, and that count as of
// the start of its last completed healing, for the database they were counted on. A
// store whose count has not moved since has nothing new to heal.
struct WriteCounts {
    std::mutex mutex;
    const sqldb::Database *db = nullptr;
    std::map<int64_t, uint64_t> written;
    std::map<int64_t, uint64_t> healed;

    // Forgets everything once another database is open (tests open one per case).
    void follow(const sqldb::Database *current) {
        if (db == current) return;
        db = current;
        written.clear();
        healed.clear();
    }
};

WriteCounts &writeCounts() {
    static WriteCounts counts;
    return counts;
}

const sqldb::Database *openDatabase() { return AppDatabase::isOpen() ? &AppDatabase::instance() : nullptr; }

std::string trimmedText(const Json &v) {
    const auto t = json_util::asText(v);
    return t ? json_util::trim(*t) : std::string();
}

} // namespace

// Runs that started their passes, per store. Touched only on the UI thread.
std::map<int64_t, uint64_t> &skuHealStarts() {
    static std::map<int64_t, uint64_t> starts;
    return starts;
}

bool CatalogRepository::isSkuHealRunning(int64_t storeId) { return skuHealRunning().count(storeId) > 0; }

uint64_t CatalogRepository::skuHealsStarted(int64_t storeId) { return skuHealStarts()[storeId]; }

void CatalogRepository::markProductsChanged(int64_t storeId) {
    auto &counts = writeCounts();
    std::lock_guard lock(counts.mutex);
    counts.follow(openDatabase());
    ++counts.written[storeId];
}

// One slice of a healing pass: the store's rows after `after` in id order, at most a
// slice of them, so a sale waits for one slice at most instead of the whole catalog.
struct HealSlice {
    int64_t changed = 0;
    int64_t last = 0;
    bool more = false;
};

constexpr int kHealSlice = 4000;

template <typename Body> QCoro::Task<int64_t> healInSlices(Body body) {
    auto &db = AppDatabase::instance();
    int64_t changed = 0;
    int64_t after = std::numeric_limits<int64_t>::min();
    for (;;) {
        auto job = db.run([body, after](sqldb::SqlExec &ex) { return body(ex, after); });
        const HealSlice slice = co_await job;
        changed += slice.changed;
        if (!slice.more) break;
        after = slice.last;
    }
    co_return changed;
}

QCoro::Task<int64_t> CatalogRepository::healProvisionalSkuCustoms(int64_t storeId) {
    co_return co_await healInSlices([storeId](sqldb::SqlExec &ex, int64_t after) {
        // Only codes that start with "<store>-" can be provisional; the engine skips the rest
        // (a store's barcodes) without handing them over.
        const auto rows = ex.query("SELECT id, sku_custom FROM catalog_products WHERE store_id = ? AND id > ? AND "
                                   "sku_custom IS NOT NULL AND sku_custom != '' AND "
                                   "LTRIM(sku_custom, ' ' || char(9, 10, 11, 12, 13)) LIKE ? ORDER BY id LIMIT ?",
                                   sqldb::args(storeId, after, std::to_string(storeId) + "-%", kHealSlice));
        HealSlice slice;
        slice.more = rows.size() == size_t(kHealSlice);
        std::string now;
        for (const auto &row : rows) {
            slice.last = json_util::asInt(row["id"]).value_or(slice.last);
            if (!product_sku::isProvisionalLocalSku(json_util::asText(row["sku_custom"]), storeId)) continue;
            if (now.empty()) now = time_text::nowLocalIso();
            ex.execute("UPDATE catalog_products SET sku_custom = NULL, synced_at = ? WHERE store_id = ? AND id = ?",
                       sqldb::args(now, storeId, row["id"]));
            ++slice.changed;
        }
        return slice;
    });
}

QCoro::Task<int64_t> CatalogRepository::healSystemSkus(int64_t storeId) {
    co_return co_await healInSlices([storeId](sqldb::SqlExec &ex, int64_t after) {
        // A row holding the default SKU (blanks around allowed) and no custom code
        // normalises to itself: the engine leaves those out, which is nearly every row.
        const auto rows = ex.query(
            "SELECT id, sku, sku_custom FROM catalog_products WHERE store_id = ? AND id > 0 AND id > ? AND NOT ("
            "TRIM(IFNULL(sku, '')) = (? || '-' || id) AND TRIM(IFNULL(sku_custom, '')) = '') ORDER BY id LIMIT ?",
            sqldb::args(storeId, after, std::to_string(storeId), kHealSlice));
        HealSlice slice;
        slice.more = rows.size() == size_t(kHealSlice);
        std::string now;
        for (const auto &row : rows) {
            const auto id = json_util::asInt(row["id"]);
            if (id) slice.last = *id;
            if (!id || *id < 1) continue;
            const std::string storedSku = trimmedText(row["sku"]);
            const std::string storedCustom = trimmedText(row["sku_custom"]);
            if (storedCustom.empty() && storedSku == product_sku::generateDefaultProductSku(*id, storeId)) continue;
            const auto pair = product_sku::normalizeProductSkus(*id, json_util::asText(row["sku"]),
                                                                json_util::asText(row["sku_custom"]), storeId);
            const std::string custom = pair.skuCustom ? json_util::trim(*pair.skuCustom) : std::string();
            if (storedSku == pair.sku && storedCustom == custom) continue;
            if (now.empty()) now = time_text::nowLocalIso();
            ex.execute("UPDATE catalog_products SET sku = ?, sku_custom = ?, synced_at = ? WHERE store_id = ? AND id = ?",
                       sqldb::args(pair.sku, pair.skuCustom ? Json(*pair.skuCustom) : Json(nullptr), now, storeId,
                                   *id));
            ++slice.changed;
        }
        return slice;
    });
}

QCoro::Task<void> CatalogRepository::healSkusInBackground(int64_t storeId) {
    auto &running = skuHealRunning();
    if (running.count(storeId)) co_return;
    // Writes are counted when they are issued, before their statements are queued, so
    // every write counted here is on the worker ahead of the passes below; a write
    // counted later makes the next read heal again.
    std::optional<uint64_t> startedAt;
    {
        auto &counts = writeCounts();
        std::lock_guard lock(counts.mutex);
        counts.follow(openDatabase());
        const uint64_t written = counts.written[storeId];
        const auto healed = counts.healed.find(storeId);
        if (healed != counts.healed.end() && healed->second == written) co_return;
        startedAt = written;
    }
    running.insert(storeId);
    ++skuHealStarts()[storeId];
    const sqldb::Database *db = openDatabase();
    try {
        co_await healProvisionalSkuCustoms(storeId);
        co_await healSystemSkus(storeId);
        auto &counts = writeCounts();
        std::lock_guard lock(counts.mutex);
        if (counts.db == db) counts.healed[storeId] = *startedAt;
    } catch (...) {
        // A list read must never fail because of healing; the next read tries again.
    }
    skuHealRunning().erase(storeId);
}

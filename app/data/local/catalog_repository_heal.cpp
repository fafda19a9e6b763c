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

// Product rows the background runs read, per store. Touched only on the UI thread.
std::map<int64_t, uint64_t> &skuHealRowsRead() {
    static std::map<int64_t, uint64_t> rows;
    return rows;
}

bool CatalogRepository::isSkuHealRunning(int64_t storeId) { return skuHealRunning().count(storeId) > 0; }

uint64_t CatalogRepository::skuHealsStarted(int64_t storeId) { return skuHealStarts()[storeId]; }

uint64_t CatalogRepository::skuHealRowsChecked(int64_t storeId) { return skuHealRowsRead()[storeId]; }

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
    size_t read = 0;
};

constexpr int kHealSlice = 4000;

template <typename Body> QCoro::Task<int64_t> healInSlices(Body body, size_t *read = nullptr) {
    auto &db = AppDatabase::instance();
    int64_t changed = 0;
    int64_t after = std::numeric_limits<int64_t>::min();
    for (;;) {
        auto job = db.run([body, after](sqldb::SqlExec &ex) { return body(ex, after); });
        const HealSlice slice = co_await job;
        changed += slice.changed;
        if (read) *read += slice.read;
        if (!slice.more) break;
        after = slice.last;
    }
    co_return changed;
}

namespace {

QCoro::Task<int64_t> provisionalSkuPass(int64_t storeId, size_t *read) {
    co_return co_await healInSlices([storeId](sqldb::SqlExec &ex, int64_t after) {
        // Only codes that start with "<store>-" can be provisional; the engine skips the rest
        // (a store's barcodes) without handing them over.
        const auto rows = ex.query("SELECT id, sku_custom FROM catalog_products WHERE store_id = ? AND id > ? AND "
                                   "sku_custom IS NOT NULL AND sku_custom != '' AND "
                                   "LTRIM(sku_custom, ' ' || char(9, 10, 11, 12, 13)) LIKE ? ORDER BY id LIMIT ?",
                                   sqldb::args(storeId, after, std::to_string(storeId) + "-%", kHealSlice));
        HealSlice slice;
        slice.more = rows.size() == size_t(kHealSlice);
        slice.read = rows.size();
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
    }, read);
}

QCoro::Task<int64_t> systemSkuPass(int64_t storeId, size_t *read) {
    co_return co_await healInSlices([storeId](sqldb::SqlExec &ex, int64_t after) {
        // A row holding the default SKU (blanks around allowed) and no custom code
        // normalises to itself: the engine leaves those out, which is nearly every row.
        const auto rows = ex.query(
            "SELECT id, sku, sku_custom FROM catalog_products WHERE store_id = ? AND id > 0 AND id > ? AND NOT ("
            "TRIM(IFNULL(sku, '')) = (? || '-' || id) AND TRIM(IFNULL(sku_custom, '')) = '') ORDER BY id LIMIT ?",
            sqldb::args(storeId, after, std::to_string(storeId), kHealSlice));
        HealSlice slice;
        slice.more = rows.size() == size_t(kHealSlice);
        slice.read = rows.size();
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
    }, read);
}

// The rows to check again, per store: the connection records every row an insert gives or
// an update of its codes or ids touches, whoever wrote it (a pulled page, a save, a raw
// statement), so that a run after a write reads those rows only. Both rules look at one
// row at a time, so no other row needs a look. The record lives as long as the connection.
constexpr const char *kDueRowsSetup =
    "CREATE TEMP TABLE IF NOT EXISTS sku_heal_stores (store_id INTEGER PRIMARY KEY);"
    "CREATE TEMP TABLE IF NOT EXISTS sku_heal_due (store_id, id);"
    "CREATE INDEX IF NOT EXISTS temp.sku_heal_due_row ON sku_heal_due (store_id, id);"
    "CREATE TEMP TRIGGER IF NOT EXISTS sku_heal_due_insert AFTER INSERT ON main.catalog_products BEGIN "
    "INSERT INTO sku_heal_due (store_id, id) SELECT NEW.store_id, NEW.id WHERE NOT EXISTS ("
    "SELECT 1 FROM sku_heal_due WHERE store_id IS NEW.store_id AND id IS NEW.id); END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS sku_heal_due_update AFTER UPDATE OF id, store_id, sku, sku_custom ON "
    "main.catalog_products BEGIN "
    "INSERT INTO sku_heal_due (store_id, id) SELECT NEW.store_id, NEW.id WHERE NOT EXISTS ("
    "SELECT 1 FROM sku_heal_due WHERE store_id IS NEW.store_id AND id IS NEW.id); END;";

// Whether the store's rows have all been read once since the connection began recording
// (then the record holds every row to check); starts the record when it has not begun.
bool recordsDueRows(sqldb::SqlExec &ex, int64_t storeId) {
    const bool recording =
        !ex.queryFirst("SELECT 1 AS one FROM temp.sqlite_master WHERE type = 'trigger' AND name = 'sku_heal_due_update'")
             .is_null();
    if (!recording) {
        ex.executeScript(kDueRowsSetup);
        return false;
    }
    return !ex.queryFirst("SELECT 1 AS one FROM temp.sku_heal_stores WHERE store_id = ?", sqldb::args(storeId))
                .is_null();
}

// One slice of the rows recorded for the store: both rules, as the full passes apply them,
// and the slice's record dropped (this job's own updates included).
HealSlice healDueSlice(sqldb::SqlExec &ex, int64_t storeId) {
    HealSlice slice;
    const auto due = ex.query("SELECT d.id AS due, p.id AS id, p.sku AS sku, p.sku_custom AS sku_custom FROM "
                              "temp.sku_heal_due d LEFT JOIN main.catalog_products p ON p.store_id = d.store_id AND "
                              "p.id = d.id WHERE d.store_id = ? LIMIT ?",
                              sqldb::args(storeId, kHealSlice));
    slice.more = due.size() == size_t(kHealSlice);
    std::string now;
    for (const auto &row : due) {
        const auto id = json_util::asInt(row["id"]);
        if (!id) continue;  // gone since it was written
        ++slice.read;
        std::optional<std::string> sku = json_util::asText(row["sku"]);
        std::optional<std::string> custom = json_util::asText(row["sku_custom"]);
        bool changed = false;
        if (custom && !custom->empty() && product_sku::isProvisionalLocalSku(custom, storeId)) {
            custom.reset();
            changed = true;
        }
        if (*id >= 1) {
            const std::string storedSku = json_util::trim(sku.value_or(""));
            const std::string storedCustom = json_util::trim(custom.value_or(""));
            if (!(storedCustom.empty() && storedSku == product_sku::generateDefaultProductSku(*id, storeId))) {
                const auto pair = product_sku::normalizeProductSkus(*id, sku, custom, storeId);
                const std::string mended = pair.skuCustom ? json_util::trim(*pair.skuCustom) : std::string();
                if (storedSku != pair.sku || storedCustom != mended) {
                    sku = pair.sku;
                    custom = pair.skuCustom;
                    changed = true;
                }
            }
        }
        if (!changed) continue;
        if (now.empty()) now = time_text::nowLocalIso();
        ex.execute("UPDATE catalog_products SET sku = ?, sku_custom = ?, synced_at = ? WHERE store_id = ? AND id = ?",
                   sqldb::args(sku ? Json(*sku) : Json(nullptr), custom ? Json(*custom) : Json(nullptr), now,
                               storeId, *id));
        ++slice.changed;
    }
    for (const auto &row : due)
        ex.execute("DELETE FROM temp.sku_heal_due WHERE store_id = ? AND id IS ?", sqldb::args(storeId, row["due"]));
    return slice;
}

QCoro::Task<size_t> healDueRows(int64_t storeId) {
    auto &db = AppDatabase::instance();
    size_t read = 0;
    for (;;) {
        auto job = db.run([storeId](sqldb::SqlExec &ex) { return healDueSlice(ex, storeId); });
        const HealSlice slice = co_await job;
        read += slice.read;
        if (!slice.more) break;
    }
    co_return read;
}

} // namespace

QCoro::Task<int64_t> CatalogRepository::healProvisionalSkuCustoms(int64_t storeId) {
    co_return co_await provisionalSkuPass(storeId, nullptr);
}

QCoro::Task<int64_t> CatalogRepository::healSystemSkus(int64_t storeId) {
    co_return co_await systemSkuPass(storeId, nullptr);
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
        auto recording =
            AppDatabase::instance().run([storeId](sqldb::SqlExec &ex) { return recordsDueRows(ex, storeId); });
        size_t read = 0;
        if (co_await recording) {
            read = co_await healDueRows(storeId);
        } else {
            // Rows written from here on are recorded; a row written during the passes is
            // read again by the next run.
            co_await provisionalSkuPass(storeId, &read);
            co_await systemSkuPass(storeId, &read);
            auto whole = AppDatabase::instance().run([storeId](sqldb::SqlExec &ex) {
                ex.execute("INSERT OR IGNORE INTO temp.sku_heal_stores (store_id) VALUES (?)", sqldb::args(storeId));
            });
            co_await whole;
        }
        skuHealRowsRead()[storeId] += read;
        auto &counts = writeCounts();
        std::lock_guard lock(counts.mutex);
        if (counts.db == db) counts.healed[storeId] = *startedAt;
    } catch (...) {
        // A list read must never fail because of healing; the next read tries again.
    }
    skuHealRunning().erase(storeId);
}

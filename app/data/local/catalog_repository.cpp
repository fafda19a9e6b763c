#include "data/local/catalog_repository.h"

#include "core/utils/async.h"
#include "core/utils/errors.h"
#include "data/local/app_database.h"
#include "data/local/synced_record_repository.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <set>

namespace {

// Rows that cannot be read as a product (no usable id or store_id) are left out, so
// one bad pulled row does not hide the whole catalog.
std::vector<LocalProduct> productsFrom(const sqldb::Rows &rows) {
    std::vector<LocalProduct> out;
    out.reserve(rows.size());
    for (const auto &row : rows) {
        try {
            out.push_back(LocalProduct::fromRow(row));
        } catch (const TypeError &) {
        }
    }
    return out;
}

// Per store, the ids of the products written lately, each with the record's count when
// it was noted. Touched on the worker and the UI thread.
struct ProductWriteJournal {
    static constexpr size_t kKept = 4096;
    struct Store {
        uint64_t mark = 0;
        uint64_t dropped = 0;  // marks up to this one are no longer kept
        std::deque<std::pair<uint64_t, int64_t>> ids;
    };
    std::mutex mutex;
    std::map<int64_t, Store> stores;
};

ProductWriteJournal &productWriteJournal() {
    static ProductWriteJournal journal;
    return journal;
}

} // namespace

void CatalogRepository::noteProductsWritten(int64_t storeId, const std::vector<int64_t> &ids) {
    if (ids.empty()) return;
    auto &j = productWriteJournal();
    std::lock_guard lock(j.mutex);
    ProductWriteJournal::Store &store = j.stores[storeId];
    ++store.mark;
    for (int64_t id : ids) store.ids.emplace_back(store.mark, id);
    while (store.ids.size() > ProductWriteJournal::kKept) {
        store.dropped = store.ids.front().first;
        store.ids.pop_front();
    }
}

uint64_t CatalogRepository::productWritesMark(int64_t storeId) {
    auto &j = productWriteJournal();
    std::lock_guard lock(j.mutex);
    const auto it = j.stores.find(storeId);
    return it == j.stores.end() ? 0 : it->second.mark;
}

QCoro::Task<CatalogRepository::WrittenProducts> CatalogRepository::productsWrittenSince(int64_t storeId,
                                                                                       uint64_t mark) {
    auto &db = AppDatabase::instance();
    // The record is read in the job: every write posted before it has been noted by then.
    auto read = db.run([storeId, mark](sqldb::SqlExec &ex) {
        WrittenProducts out;
        std::vector<int64_t> ids;
        {
            auto &j = productWriteJournal();
            std::lock_guard lock(j.mutex);
            const ProductWriteJournal::Store &store = j.stores[storeId];
            out.mark = store.mark;
            // A mark ahead of the record's (another database was open before) counts as
            // everything.
            out.all = mark < store.dropped || mark > store.mark;
            if (out.all) return out;
            // Each id once, where it was written last.
            std::set<int64_t> seen;
            for (auto it = store.ids.rbegin(); it != store.ids.rend() && it->first > mark; ++it)
                if (seen.insert(it->second).second) ids.push_back(it->second);
            std::reverse(ids.begin(), ids.end());
        }
        std::set<int64_t> found;
        constexpr size_t kChunk = 500;
        for (size_t from = 0; from < ids.size(); from += kChunk) {
            const size_t n = std::min(kChunk, ids.size() - from);
            sqldb::Params params = sqldb::args(storeId);
            std::string marks;
            for (size_t i = 0; i < n; ++i) {
                params.emplace_back(ids[from + i]);
                marks += i ? ",?" : "?";
            }
            for (LocalProduct &p :
                 productsFrom(ex.query("SELECT * FROM catalog_products WHERE store_id = ? AND id IN (" + marks + ")",
                                       params))) {
                found.insert(p.id);
                out.products.push_back(std::move(p));
            }
        }
        for (int64_t id : ids)
            if (!found.count(id)) out.gone.push_back(id);
        // In the order written, the latest last.
        std::map<int64_t, size_t> order;
        for (size_t i = 0; i < ids.size(); ++i) order[ids[i]] = i;
        std::sort(out.products.begin(), out.products.end(),
                  [&order](const LocalProduct &a, const LocalProduct &b) { return order[a.id] < order[b.id]; });
        return out;
    });
    co_return co_await read;
}

bool CatalogRepository::isNamedItemTable(const std::string &table) {
    return table == "catalog_units" || table == "catalog_brands" || table == "catalog_categories" ||
           table == "catalog_taxes" || table == "label_templates";
}

void CatalogRepository::requireNamedItemTable(const std::string &table) {
    if (!isNamedItemTable(table)) throw ArgumentError("not a catalog item table: " + table);
}

QCoro::Task<std::vector<Json>> CatalogRepository::tableRows(std::string table, int64_t storeId) {
    requireNamedItemTable(table);
    auto &db = AppDatabase::instance();
    co_return co_await db.query("SELECT * FROM " + sqldb::quoteIdent(table) +
                                    " WHERE store_id = ? ORDER BY name COLLATE NOCASE ASC",
                                sqldb::args(storeId));
}

QCoro::Task<std::vector<LocalProduct>> CatalogRepository::products(int64_t storeId, bool includeArchived,
                                                                   std::string search) {
    auto &db = AppDatabase::instance();

    const std::string term = json_util::trim(search);
    std::string where = "store_id = ?";
    if (!includeArchived) where += " AND IFNULL(archived, 0) = 0";
    sqldb::Params params = sqldb::args(storeId);
    if (!term.empty()) {
        where += " AND (name LIKE ? OR name_local LIKE ? OR sku LIKE ? OR IFNULL(sku_custom, '') LIKE ?"
                 " OR CAST(id AS TEXT) LIKE ?)";
        const std::string pattern = "%" + term + "%";
        for (int i = 0; i < 5; ++i) params.emplace_back(pattern);
    }
    const std::string sql =
        "SELECT * FROM catalog_products WHERE " + where + " ORDER BY IFNULL(updated_at, '') DESC, id DESC";
    // Rows become records on the worker, so a large catalog does not stall the UI thread.
    auto read = db.run([sql, params](sqldb::SqlExec &ex) { return productsFrom(ex.query(sql, params)); });
    // Healing starts once the list's own query is queued, so the list never waits for it.
    async::detached(healSkusInBackground(storeId));
    co_return co_await read;
}

QCoro::Task<CatalogCounts> CatalogRepository::counts(int64_t storeId) {
    auto &db = AppDatabase::instance();
    CatalogCounts out;
    int64_t *targets[] = {&out.products, &out.categories, &out.brands};
    const char *tables[] = {"catalog_products", "catalog_categories", "catalog_brands"};
    for (int i = 0; i < 3; ++i) {
        const std::string sql = std::string("SELECT COUNT(*) AS c FROM ") + tables[i] + " WHERE store_id = ?";
        Json row = co_await db.queryFirst(sql, sqldb::args(storeId));
        *targets[i] = json_util::asInt(json_util::get(row, "c")).value_or(0);
    }
    co_return out;
}

QCoro::Task<bool> CatalogRepository::productHasSales(int64_t storeId, int64_t productId) {
    if (productId == 0) co_return false;
    SyncedRecordRepository records;
    const auto orders = co_await records.list("orders", storeId);
    for (const auto &order : orders) {
        const Json &items = json_util::get(order, "items");
        if (!items.is_array()) continue;
        for (const auto &item : items) {
            if (!item.is_object()) continue;
            if (json_util::asIntLoose(json_util::get(item, "product_id")) == productId) co_return true;
        }
    }
    co_return false;
}

QCoro::Task<std::optional<double>> CatalogRepository::productStock(int64_t productId, int64_t storeId) {
    auto job = AppDatabase::instance().run([productId, storeId](sqldb::SqlExec &ex) -> std::optional<double> {
        const int64_t id = followProductMoveIn(ex, storeId, productId);
        const Json row = ex.queryFirst("SELECT stock FROM catalog_products WHERE store_id = ? AND id = ? LIMIT 1",
                                       sqldb::args(storeId, id));
        if (row.is_null()) return std::nullopt;
        return json_util::asDouble(json_util::get(row, "stock")).value_or(0.0);
    });
    co_return co_await job;
}

QCoro::Task<std::vector<LocalProduct>> CatalogRepository::productsUsingTaxPack(int64_t storeId, int64_t packId) {
    auto &db = AppDatabase::instance();
    auto read = db.run([storeId, packId](sqldb::SqlExec &ex) {
        return productsFrom(ex.query("SELECT * FROM catalog_products WHERE store_id = ? AND tax_pack_id = ? "
                                     "ORDER BY name COLLATE NOCASE ASC",
                                     sqldb::args(storeId, packId)));
    });
    co_return co_await read;
}

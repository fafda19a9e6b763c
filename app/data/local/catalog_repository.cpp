#include "data/local/catalog_repository.h"

#include "core/utils/async.h"
#include "core/utils/errors.h"
#include "data/local/app_database.h"
#include "data/local/synced_record_repository.h"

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

} // namespace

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

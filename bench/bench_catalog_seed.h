#pragma once
// One product row of the big store the benches seed: category, brand and unit by the
// row's number, the texts a real catalog carries (codes, names, a description).
#include "data/local/sql_database.h"

#include <cstdint>
#include <string>

namespace bench_catalog_seed {

inline void insertProduct(sqldb::SqlExec &ex, int64_t store, int i, int category, int brand, int unit,
                          const std::string &updatedAt, const std::string &syncedAt) {
    ex.execute("INSERT INTO catalog_products (id, store_id, name, sku, sku_custom, stock, "
               "published, product_type, category_id, brand_id, unit_id, category_name, "
               "brand_name, unit_name, price, cost_price, tax_rate, tags, description, hsn_sac, "
               "updated_at, synced_at) VALUES (?, ?, ?, ?, ?, ?, 1, 'simple', ?, ?, ?, ?, ?, ?, "
               "?, ?, 5.0, 'Grocery', ?, '1006', ?, ?)",
               sqldb::args(i, store, "Product " + std::to_string(i), std::to_string(store) + "-" + std::to_string(i),
                           "890" + std::to_string(1000000000 + i), double(i % 200), category, brand, unit,
                           "Category " + std::to_string(category), "Brand " + std::to_string(brand),
                           "u" + std::to_string(unit), 10.0 + (i % 1000) / 10.0, 8.0 + (i % 1000) / 10.0,
                           "<p>Product " + std::to_string(i) + " of the store.</p>", updatedAt, syncedAt));
}

} // namespace bench_catalog_seed

// Pulled catalog pages: each page of one entity replaces the local rows of the same ids
// in one transaction, carrying over only the columns this machine alone knows.
#include "data/local/catalog_repository.h"

#include "core/utils/errors.h"
#include "core/utils/time_text.h"
#include "data/local/app_database.h"
#include "data/local/catalog_sql.h"
#include "data/local/product_image_service.h"
#include "data/local/product_photo_downloads.h"
#include "data/local/product_sku.h"
#include "data/local/product_variant_service.h"

#include <functional>
#include <set>
#include <string_view>
#include <unordered_map>

namespace {

using json_util::get;
using json_util::has;

// The value exactly as decoded; a missing key is null.
Json sent(const Json &item, const char *key) { return get(item, key); }

Json sentOr(const Json &item, const char *key, Json fallback) {
    const Json &v = get(item, key);
    return v.is_null() ? fallback : v;
}

Json asTextOrNull(const Json &item, const char *key) {
    auto t = json_util::asText(get(item, key));
    return t ? Json(*t) : Json(nullptr);
}


// A numeric text counts as the number: the row lands under that id either way, so its
// local columns and photos must be found under it too.
int64_t itemId(const Json &item) { return json_util::asIntLoose(get(item, "id")).value_or(0); }

// The id as it is stored: as sent, but a numeric text as its number.
Json storedId(const Json &item) {
    const Json &id = get(item, "id");
    if (id.is_string()) {
        if (auto n = json_util::asIntLoose(id)) return *n;
    }
    return id;
}

// INTEGER PRIMARY KEY turns a null id into a fresh rowid instead of failing, which would
// store the item under an id the server never gave; such a page is refused instead.
void requireId(const Json &item) {
    if (get(item, "id").is_null()) throw ArgumentError("A pulled catalog item has no id");
}

using RowMapping = std::function<Json(const Json &item)>;

Json unitRow(const Json &i) {
    Json r = Json::object();
    r["id"] = storedId(i);
    r["name"] = sent(i, "name");
    r["full_name"] = sent(i, "full_name");
    r["decimal_places"] = sentOr(i, "decimal_places", 0);
    r["product_count"] = sentOr(i, "product_count", 0);
    r["updated_at"] = asTextOrNull(i, "updated_at");
    return r;
}

Json taxRow(const Json &i) {
    Json r = Json::object();
    r["id"] = storedId(i);
    for (const char *k : {"name", "full_name", "tax_type"}) r[k] = sent(i, k);
    r["rate"] = sentOr(i, "rate", 0);
    r["country_code"] = sent(i, "country_code");
    const Json &components = get(i, "components");
    r["components"] = components.is_null() ? Json(nullptr) : Json(components.dump());
    r["product_count"] = sentOr(i, "product_count", 0);
    r["updated_at"] = asTextOrNull(i, "updated_at");
    return r;
}

Json labelRow(const Json &i) {
    Json r = Json::object();
    r["id"] = storedId(i);
    r["name"] = sent(i, "name");
    r["unit"] = sentOr(i, "unit", "mm");
    r["width"] = sentOr(i, "width", 50);
    r["height"] = sentOr(i, "height", 25);
    r["labels_per_row"] = sentOr(i, "labels_per_row", 1);
    for (const char *k : {"t_margin", "l_margin", "h_gap", "v_gap"}) r[k] = sentOr(i, k, 0);
    const Json &fabric = get(i, "fabric_json");
    r["fabric_json"] = fabric.is_null() ? Json(nullptr) : fabric.is_string() ? fabric : Json(fabric.dump());
    r["updated_at"] = asTextOrNull(i, "updated_at");
    return r;
}

std::vector<int64_t> pageIds(const std::vector<Json> &items) {
    std::vector<int64_t> ids;
    for (const Json &item : items)
        if (itemId(item) >= 1) ids.push_back(itemId(item));
    return ids;
}

// The store's local rows for the page's ids (one read per chunk instead of one per item),
// only the given columns. The caller updates the map as it writes, so an id that appears
// twice in a page sees the row written for its first appearance.
std::unordered_map<int64_t, Json> localRows(sqldb::SqlExec &ex, const std::string &table, const std::string &cols,
                                            int64_t storeId, const std::vector<Json> &items) {
    std::unordered_map<int64_t, Json> out;
    const std::string head = "SELECT id, " + cols + " FROM " + sqldb::quoteIdent(table) + " WHERE store_id = ? AND id IN ";
    for (Json &row : catalog_sql::queryIn(ex, head, sqldb::args(storeId), pageIds(items)))
        if (auto id = json_util::asInt(get(row, "id"))) out[*id] = std::move(row);
    return out;
}

void upsertPlain(sqldb::SqlExec &ex, const std::string &table, const std::vector<Json> &items, int64_t storeId,
                 const std::string &now, const RowMapping &mapping) {
    for (const Json &item : items) {
        requireId(item);
        Json row = mapping(item);
        row["store_id"] = storeId;
        row["synced_at"] = now;
        ex.insert(table, row, sqldb::Conflict::Replace);
    }
}

// Brands and categories keep the logo this machine downloaded.
void upsertWithLocalImage(sqldb::SqlExec &ex, const std::string &table, const std::vector<Json> &items,
                          int64_t storeId, const std::string &now, bool categories) {
    auto local = localRows(ex, table, "local_image_path", storeId, items);
    for (const Json &i : items) {
        requireId(i);
        const int64_t id = itemId(i);
        Json kept = nullptr;
        if (id >= 1) {
            if (auto it = local.find(id); it != local.end()) {
                auto t = json_util::asText(get(it->second, "local_image_path"));
                if (t) kept = *t;
            }
        }
        Json r = Json::object();
        r["id"] = storedId(i);
        r["store_id"] = storeId;
        r["name"] = sent(i, "name");
        r["name_local"] = sent(i, "name_local");
        if (categories) {
            r["parent_id"] = sent(i, "parent_id");
            r["sort_order"] = sentOr(i, "sort_order", 0);
        } else {
            r["description"] = sent(i, "description");
        }
        r["image"] = sent(i, "image");
        r["image_url"] = sent(i, "image_url");
        r["local_image_path"] = kept;
        r["product_count"] = sentOr(i, "product_count", 0);
        r["updated_at"] = asTextOrNull(i, "updated_at");
        r["synced_at"] = now;
        ex.insert(table, r, sqldb::Conflict::Replace);
        if (id >= 1) local[id] = Json{{"id", id}, {"local_image_path", kept}};
    }
}

struct PhotoWork {
    int64_t id = 0;
    std::vector<std::string> names;
    std::optional<std::string> url;
};

// A row as columns and values in step: a page of products is written with one prepared
// statement instead of a keyed object per row.
struct RowValues {
    std::vector<const char *> cols;
    sqldb::Params vals;

    void put(const char *col, Json v) {
        cols.push_back(col);
        vals.push_back(std::move(v));
    }
    const Json &at(const char *col) const {
        for (size_t k = 0; k < cols.size(); ++k)
            if (std::string_view(cols[k]) == col) return vals[k];
        static const Json kNull;
        return kNull;
    }
    std::string insertSql(const std::string &table) const {
        std::string sql = "INSERT OR REPLACE INTO " + sqldb::quoteIdent(table) + " (";
        std::string marks;
        for (size_t k = 0; k < cols.size(); ++k) {
            sql += (k ? ", " : "") + sqldb::quoteIdent(cols[k]);
            marks += k ? ", ?" : "?";
        }
        return sql + ") VALUES (" + marks + ")";
    }
};

// An item's keys looked up by hash: a product row reads some 75 keys of an item of
// about 40, which a linear search of the ordered object pays for on every one.
class Fields {
public:
    explicit Fields(const Json &item) {
        if (!item.is_object()) return;
        map_.reserve(item.size() * 2);
        for (auto it = item.begin(); it != item.end(); ++it) map_[it.key()] = &it.value();
    }
    const Json &get(const char *key) const {
        static const Json kNull;
        auto it = map_.find(key);
        return it == map_.end() ? kNull : *it->second;
    }
    bool has(const char *key) const { return map_.count(key) != 0; }

private:
    std::unordered_map<std::string_view, const Json *> map_;
};

Json sent(const Fields &f, const char *key) { return f.get(key); }
Json sentOr(const Fields &f, const char *key, Json fallback) {
    const Json &v = f.get(key);
    return v.is_null() ? fallback : v;
}
Json asTextOrNull(const Fields &f, const char *key) {
    auto t = json_util::asText(f.get(key));
    return t ? Json(*t) : Json(nullptr);
}
int yesFlag(const Fields &f, const char *key) { return catalog_sql::yesFlag(f.get(key)); }
int noFlag(const Fields &f, const char *key) { return catalog_sql::noFlag(f.get(key)); }

RowValues productRow(const Fields &i, const Json &item, int64_t id, int64_t storeId, const Json &local,
                     const std::string &now) {
    const bool hasLocal = !local.is_null();
    const auto pair = product_sku::normalizeProductSkus(id, json_util::asText(i.get("sku")),
                                                        json_util::asText(i.get("sku_custom")), storeId);
    RowValues r;
    r.cols.reserve(80);
    r.vals.reserve(80);
    r.put("id", storedId(item));
    r.put("store_id", storeId);
    r.put("name", sent(i, "name"));
    r.put("name_local", sent(i, "name_local"));
    r.put("sku", pair.sku);
    r.put("sku_custom", pair.skuCustom ? Json(*pair.skuCustom) : Json(nullptr));
    r.put("stock", sentOr(i, "stock", 0));
    r.put("published", yesFlag(i, "published"));
    for (const char *k : {"product_type", "category_id", "brand_id", "unit_id", "tax_pack_id", "category_name",
                          "brand_name", "unit_name", "price", "compare_at_price", "cost_price", "tax_rate"})
        r.put(k, sent(i, k));
    const Json &url = i.get("image_url");
    r.put("image_url", !url.is_null() ? url : hasLocal ? get(local, "image_url") : Json(nullptr));
    r.put("images_json", hasLocal ? get(local, "images_json") : Json(nullptr));
    r.put("local_image_path", hasLocal ? get(local, "local_image_path") : Json(nullptr));
    for (const char *k : {"tags", "description", "weight", "packaging_cost"}) r.put(k, sent(i, k));
    for (const char *k : {"packaging_cost_to_self_pickup", "packaging_cost_to_home_delivery"}) r.put(k, yesFlag(i, k));
    r.put("discount_percent", sent(i, "discount_percent"));
    r.put("stock_alert", sentOr(i, "stock_alert", 0));
    r.put("tax_mode", sentOr(i, "tax_mode", 0));
    for (const char *k : {"length", "width", "height"}) r.put(k, sent(i, k));
    r.put("buyable", noFlag(i, "buyable"));
    r.put("self_pickup", noFlag(i, "self_pickup"));
    r.put("home_delivery", yesFlag(i, "home_delivery"));
    r.put("cod", noFlag(i, "cod"));
    r.put("cod_with_advance", yesFlag(i, "cod_with_advance"));
    r.put("cod_with_advance_percent", sent(i, "cod_with_advance_percent"));
    r.put("delivery_type", sentOr(i, "delivery_type", 1));
    r.put("delivery_cost", sent(i, "delivery_cost"));
    for (const char *k : {"separate_shipping", "strict_shipping", "hide_on_out_of_stock", "showcase", "has_variants"})
        r.put(k, yesFlag(i, k));
    for (const char *k : {"hsn_sac", "mfg_date", "exp_date", "batch_no", "batch_no_custom"}) r.put(k, asTextOrNull(i, k));
    r.put("secondary_unit_id", sent(i, "secondary_unit_id"));
    r.put("secondary_unit_name", asTextOrNull(i, "secondary_unit_name"));
    r.put("unit_conv_rate", sent(i, "unit_conv_rate"));
    r.put("sec_unit_is_assortment", yesFlag(i, "sec_unit_is_assortment"));
    for (const char *k : {"min_buyable_qty", "min_buyable_qty_unit", "max_buyable_qty", "max_buyable_qty_unit"})
        r.put(k, sent(i, k));
    for (const char *k : {"bargain", "listing_type"}) r.put(k, asTextOrNull(i, k));
    for (const char *k : {"wholesale_price", "wholesale_min_qty", "wholesale_unit_id", "wholesale_packaging_cost"})
        r.put(k, sent(i, k));
    if (i.has("archived")) {
        r.put("archived", yesFlag(i, "archived"));
    } else {
        r.put("archived", hasLocal ? json_util::asInt(get(local, "archived")).value_or(0) : 0);
    }
    r.put("updated_at", asTextOrNull(i, "updated_at"));
    r.put("synced_at", now);
    return r;
}

struct ProductPage {
    std::vector<PhotoWork> photos;
    // Products that had variant rows before the page; the others have nothing to clear.
    std::set<int64_t> withVariants;
};

std::set<int64_t> productsWithVariantRows(sqldb::SqlExec &ex, int64_t storeId, const std::vector<Json> &items) {
    std::set<int64_t> out;
    const std::vector<int64_t> ids = pageIds(items);
    for (const char *table : {"catalog_product_variations", "catalog_product_variation_values", "catalog_product_options"}) {
        const std::string head = std::string("SELECT DISTINCT product_id FROM ") + table + " WHERE store_id = ? AND product_id IN ";
        for (const Json &row : catalog_sql::queryIn(ex, head, sqldb::args(storeId), ids))
            if (auto id = json_util::asInt(get(row, "product_id"))) out.insert(*id);
    }
    return out;
}

ProductPage upsertProducts(sqldb::SqlExec &ex, const std::vector<Json> &items, int64_t storeId,
                           const std::string &now) {
    ProductPage page;
    auto local =
        localRows(ex, "catalog_products", "images_json, local_image_path, image_url, archived", storeId, items);
    std::string sql;
    for (const Json &i : items) {
        requireId(i);
        const int64_t id = itemId(i);
        static const Json kNone;
        const Json *l = &kNone;
        if (id >= 1) {
            if (auto it = local.find(id); it != local.end()) l = &it->second;
        }
        std::vector<std::string> names;
        if (const Json &images = get(i, "images"); images.is_array()) {
            for (const Json &e : images) {
                if (e.is_null()) continue;
                std::string name = json_util::trim(json_util::asText(e).value_or(""));
                if (!name.empty()) names.push_back(std::move(name));
            }
        }
        RowValues row = productRow(Fields(i), i, id, storeId, *l, now);
        if (sql.empty()) sql = row.insertSql("catalog_products");  // every row has the same columns
        ex.execute(sql, row.vals);

        const auto url = json_util::asText(get(i, "image_url"));
        if (id >= 1 && (!names.empty() || (url && !url->empty())))
            page.photos.push_back(PhotoWork{id, std::move(names), url});
        if (id >= 1) {
            Json kept = Json::object();
            for (const char *k : {"images_json", "local_image_path", "image_url", "archived"}) kept[k] = row.at(k);
            local[id] = std::move(kept);
        }
    }
    page.withVariants = productsWithVariantRows(ex, storeId, items);
    std::vector<int64_t> written;
    written.reserve(items.size());
    for (const Json &i : items) written.push_back(itemId(i));
    CatalogRepository::noteProductsWritten(storeId, written);
    return page;
}

// The file name a photo address ends with: after the last '/', without the query.
std::string nameFromUrl(const std::string &url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}


using PageGuard = CatalogRepository::PageGuard;

QCoro::Task<void> applyPlain(std::string table, int64_t storeId, std::vector<Json> items, RowMapping mapping,
                             PageGuard guard) {
    if (items.empty()) co_return;
    auto &db = AppDatabase::instance();
    const std::string now = time_text::nowLocalIso();
    auto f = db.transaction([table = std::move(table), storeId, items = std::move(items), now,
                             mapping = std::move(mapping), guard = std::move(guard)](sqldb::SqlExec &ex) mutable {
        if (guard) guard(ex, items);
        upsertPlain(ex, table, items, storeId, now, mapping);
    });
    co_await f;
}

QCoro::Task<void> applyWithLocalImage(std::string table, int64_t storeId, std::vector<Json> items, bool categories,
                                      PageGuard guard) {
    if (items.empty()) co_return;
    auto &db = AppDatabase::instance();
    const std::string now = time_text::nowLocalIso();
    auto f = db.transaction([table = std::move(table), storeId, items = std::move(items), now, categories,
                             guard = std::move(guard)](sqldb::SqlExec &ex) mutable {
        if (guard) guard(ex, items);
        upsertWithLocalImage(ex, table, items, storeId, now, categories);
    });
    co_await f;
}

QCoro::Task<void> applyProducts(int64_t storeId, std::vector<Json> items, PageGuard guard) {
    if (items.empty()) co_return;
    auto &db = AppDatabase::instance();
    CatalogRepository::markProductsChanged(storeId);
    const std::string now = time_text::nowLocalIso();
    auto f = db.transaction([storeId, &items, now, guard = std::move(guard)](sqldb::SqlExec &ex) {
        if (guard) guard(ex, items);
        return upsertProducts(ex, items, storeId, now);
    });
    const ProductPage page = co_await f;
    const std::vector<PhotoWork> &photos = page.photos;

    // The photo lists as the page names them, without fetching a file: the pull never
    // waits on a photo host. The files follow it (product_photo_downloads).
    ProductImageService lists(nullptr, [](std::string, QString) -> QCoro::Task<int> { co_return 0; });
    for (const PhotoWork &w : photos) {
        std::vector<std::string> names = w.names;
        if (names.empty()) names.push_back(nameFromUrl(w.url.value_or("")));
        try {
            co_await lists.cacheRemoteImages(w.url, w.id, std::move(names), storeId);
        } catch (...) {
        }
    }
    ProductVariantService variants;
    // Ids given variant rows earlier in this loop: a later item of the same id must clear them.
    std::set<int64_t> replaced;
    for (const Json &i : items) {
        const int64_t id = itemId(i);
        if (id < 1) continue;
        try {
            if (json_util::isYes(get(i, "has_variants"))) {
                replaced.insert(id);
                co_await variants.replaceFromServer(json_util::objectElements(get(i, "variant_axes")),
                                                    json_util::objectElements(get(i, "variant_options")), id, storeId);
            } else if (page.withVariants.count(id) || replaced.count(id)) {
                // A product without variant rows was already written with has_variants 0.
                co_await variants.clearVariants(id, storeId);
            }
        } catch (...) {
        }
    }
}

} // namespace

QCoro::Task<void> CatalogRepository::upsertEntity(std::string entity, int64_t storeId, std::vector<Json> items,
                                                 PageGuard guard) {
    if (entity == "categories") {
        co_await applyWithLocalImage("catalog_categories", storeId, std::move(items), true, std::move(guard));
    } else if (entity == "brands") {
        co_await applyWithLocalImage("catalog_brands", storeId, std::move(items), false, std::move(guard));
    } else if (entity == "labels") {
        co_await applyPlain("label_templates", storeId, std::move(items), labelRow, std::move(guard));
    } else if (entity == "units") {
        co_await applyPlain("catalog_units", storeId, std::move(items), unitRow, std::move(guard));
    } else if (entity == "taxes") {
        co_await applyPlain("catalog_taxes", storeId, std::move(items), taxRow, std::move(guard));
    } else if (entity == "products") {
        co_await applyProducts(storeId, std::move(items), std::move(guard));
        // Every page, an empty one too: photos that failed before are fetched again.
        product_photo_downloads::schedule(storeId);
    } else {
        throw ArgumentError("Unknown catalog entity: " + entity);
    }
}

std::string CatalogRepository::lastSyncKey(int64_t storeId) { return "last_sync_at_" + std::to_string(storeId); }

std::string CatalogRepository::sinceKey(int64_t storeId, std::string entity) {
    return "sync_since_" + std::to_string(storeId) + "_" + entity;
}

// Local writes of the catalog: saves, deletes, archive, stock and tax packs.
#include "data/local/catalog_repository.h"

#include "core/utils/errors.h"
#include "core/utils/time_text.h"
#include "data/local/app_database.h"
#include "data/local/catalog_sql.h"
#include "data/local/local_ids.h"
#include "data/local/outbox_repository.h"
#include "data/local/product_sku.h"

#include <map>
#include <mutex>
#include <set>

namespace {

using json_util::get;
using json_util::has;

// Payload readers. A payload comes from our own screens: a value of the wrong kind is
// a programming fault and fails the save before anything is written.
std::optional<double> real(const Json &p, const char *key) {
    const Json &v = get(p, key);
    // A null value means "not given" and is no error. The caller then picks what that stands for:
    // value_or supplies a default such as 0.0, orNull stores null. A value that is present but
    // cannot be read as a number goes on to the throw.
    if (v.is_null()) return std::nullopt;
    if (auto d = json_util::asDouble(v)) return d;
    throw TypeError(std::string("payload value '") + key + "' is not a number");
}

// Follows the same three-way rule as real: null gives no value, a readable integer is returned,
// anything else throws. Ids, modes and counts go through here, so a malformed id stops the save
// instead of passing for a missing one, which would create a new item.
std::optional<int64_t> integer(const Json &p, const char *key) {
    const Json &v = get(p, key);
    if (v.is_null()) return std::nullopt;
    if (auto i = json_util::asInt(v)) return i;
    throw TypeError(std::string("payload value '") + key + "' is not a number");
}

// Has no throw of its own, unlike the two number readers: a value asText gives nothing for is
// treated as not given.
std::optional<std::string> text(const Json &p, const char *key) { return json_util::asText(get(p, key)); }

int yesFlag(const Json &p, const char *key) { return catalog_sql::yesFlag(get(p, key)); }
int noFlag(const Json &p, const char *key) { return catalog_sql::noFlag(get(p, key)); }

using json_util::orNull;

// ---- product save ----

struct ProductSaved {
    Json row;
    // The id the row was written under, which can differ from the one sent when the product has
    // moved, or be newly chosen when none was sent.
    int64_t id = 0;
    std::string sku;
    // Empty when the payload held no code of its own, in which case saveProductIn puts null in the
    // payload's sku_custom.
    std::optional<std::string> skuCustom;
    Json followed = Json::object();  // references that went to a moved item, and its name
};


// A code is taken when another product of the store carries it as its system or custom
// SKU, blanks removed and ASCII letters folded on both sides.
bool codeTaken(sqldb::SqlExec &ex, const std::string &code, int64_t storeId, int64_t productId) {
    // A blank code is never taken. Without this exit it would match the products that have no
    // custom SKU, because IFNULL turns their null into the same empty text.
    if (json_util::trim(code).empty()) return false;
    // The product's own id is excluded so that saving it again with an unchanged code passes.
    // Archived products are not filtered out, so their codes stay reserved. As an example, "AB 12"
    // collides with a stored "ab12", whether that sits in sku or in sku_custom.
    const Json row = ex.queryFirst(
        "SELECT id FROM catalog_products WHERE store_id = ? AND id != ? AND ("
        "LOWER(REPLACE(IFNULL(sku,''), ' ', '')) = LOWER(REPLACE(?, ' ', '')) OR "
        "LOWER(REPLACE(IFNULL(sku_custom,''), ' ', '')) = LOWER(REPLACE(?, ' ', ''))) LIMIT 1",
        sqldb::args(storeId, productId, code, code));
    return !row.is_null();
}

// The table name is joined into the SQL text because a name cannot be bound as a parameter, so
// pass fixed table names and not payload text. A missing row and a row with a null name both give
// no value.
std::optional<std::string> lookupName(sqldb::SqlExec &ex, const char *table, int64_t id) {
    const Json row =
        ex.queryFirst(std::string("SELECT name FROM ") + table + " WHERE id = ? LIMIT 1", sqldb::args(id));
    if (row.is_null()) return std::nullopt;
    return json_util::asText(get(row, "name"));
}

ProductSaved saveProduct(sqldb::SqlExec &ex, const Json &sent, int64_t storeId) {
    const std::string now = time_text::nowLocalIso();
    // A form may still hold the local id of an item the push has moved meanwhile.
    Json p = sent;
    // Works on the copy p, so the caller's payload stays as sent until saveProductIn writes the
    // results back. It has to come before the ids in p are read below, or the row would be stored
    // with references to ids that are no longer in use.
    Json followed = CatalogRepository::followNamedItemReferencesIn(ex, storeId, "product.upsert", p);
    // The id is settled first because later steps depend on it: the system SKU is built from it,
    // the code check excludes it, and the stored photo and flag values are read by it.
    const auto given = integer(p, "id");
    const int64_t id = given ? CatalogRepository::followProductMoveIn(ex, storeId, *given)
                             : local_ids::nextFree(ex, "catalog_products");

    struct Lookup {
        const char *idKey, *nameKey, *table;
        std::optional<std::string> name;
    } lookups[] = {{"category_id", "category_name", "catalog_categories", {}},
                   {"brand_id", "brand_name", "catalog_brands", {}},
                   {"unit_id", "unit_name", "catalog_units", {}}};
    // A name looked up here goes back into the payload too: the queued change must not
    // reach the server with the item's id and no name.
    for (auto &l : lookups) {
        const auto ref = integer(p, l.idKey);
        // A name sent by the form wins. The table is asked only when there is an id without a
        // name, and an id that finds no row leaves the name null.
        if (ref && get(p, l.nameKey).is_null()) l.name = lookupName(ex, l.table, *ref);
        if (l.name) followed[l.nameKey] = *l.name;
    }

    // The system SKU is derived afresh from product id and store id on each save. What the payload
    // sends as sku is not trusted for this column and can at most become the custom code below.
    const std::string systemSku = product_sku::generateDefaultProductSku(id, storeId);
    std::optional<std::string> custom;
    for (const char *key : {"sku_custom", "sku"}) {
        const std::string code = json_util::trim(text(p, key).value_or(""));
        // The first usable code wins, with sku_custom before sku. A code in the store's own system
        // form is skipped, since a form may simply send back the generated SKU. So a barcode typed
        // into sku, with sku_custom empty, is stored as the custom code.
        if (!code.empty() && !product_sku::isStoreSystemSkuForm(code, storeId)) {
            custom = code;
            break;
        }
    }
    // The check runs before the row is written, so a refused code leaves the product table as it
    // was. It covers the custom code; the generated one is not looked up.
    if (custom && codeTaken(ex, *custom, storeId, id))
        throw StateError("SKU / barcode \"" + *custom + "\" already used by another product.");

    // Read before the write because the insert below replaces the row. These are the columns whose
    // stored values must survive a payload that does not mention them.
    const Json existing = ex.queryFirst("SELECT images_json, local_image_path, image_url, archived, has_variants "
                                        "FROM catalog_products WHERE store_id = ? AND id = ? LIMIT 1",
                                        sqldb::args(storeId, id));
    const bool hasExisting = !existing.is_null();
    // A photo column the payload leaves out or sends as null keeps the stored value.
    auto keptText = [&](const char *key) -> Json {
        if (auto t = text(p, key)) return *t;
        return hasExisting ? orNull(json_util::asText(get(existing, key))) : Json(nullptr);
    };
    auto keptFlag = [&](const char *key) -> Json {
        // Presence of the key decides here, not its value: a flag that was sent is taken from the
        // payload, even to switch it off. A key left out keeps the stored flag, and a new product
        // gets 0.
        if (has(p, key)) return yesFlag(p, key);
        return hasExisting ? json_util::asInt(get(existing, key)).value_or(0) : 0;
    };
    auto named = [&](const char *nameKey, const std::optional<std::string> &looked) -> Json {
        if (auto t = text(p, nameKey)) return *t;
        return orNull(looked);
    };
    // Two keys can carry the pack. tax_pack_id is preferred, and tax_pack is read when the first
    // is missing or null.
    auto taxPack = integer(p, "tax_pack_id");
    if (!taxPack) taxPack = integer(p, "tax_pack");

    // Outside the kept photo columns and the two kept flags, a field left out does not hold its
    // old value. A payload without stock writes 0, and one without price writes null. Callers
    // therefore have to send the full form when they edit a product, not just the fields that
    // changed.
    Json r = Json::object();
    r["id"] = id;
    r["store_id"] = storeId;
    r["name"] = text(p, "name").value_or("");
    r["name_local"] = orNull(text(p, "name_local"));
    r["sku"] = systemSku;
    r["sku_custom"] = orNull(custom);
    r["stock"] = real(p, "stock").value_or(0.0);
    r["published"] = yesFlag(p, "published");
    r["product_type"] = text(p, "product_type").value_or("NEW");
    r["category_id"] = orNull(integer(p, "category_id"));
    r["brand_id"] = orNull(integer(p, "brand_id"));
    r["unit_id"] = orNull(integer(p, "unit_id"));
    r["tax_pack_id"] = orNull(taxPack);
    // The indexes follow the order of the lookups array: 0 is category, 1 is brand, 2 is unit.
    // Reordering that array without changing these lines would store names under the wrong column.
    r["category_name"] = named("category_name", lookups[0].name);
    r["brand_name"] = named("brand_name", lookups[1].name);
    r["unit_name"] = named("unit_name", lookups[2].name);
    for (const char *k : {"price", "compare_at_price", "cost_price", "tax_rate"}) r[k] = orNull(real(p, k));
    for (const char *k : {"image_url", "images_json", "local_image_path"}) r[k] = keptText(k);
    for (const char *k : {"tags", "description"}) r[k] = orNull(text(p, k));
    for (const char *k : {"weight", "packaging_cost"}) r[k] = orNull(real(p, k));
    for (const char *k : {"packaging_cost_to_self_pickup", "packaging_cost_to_home_delivery"}) r[k] = yesFlag(p, k);
    r["discount_percent"] = orNull(real(p, "discount_percent"));
    r["stock_alert"] = real(p, "stock_alert").value_or(0.0);
    r["tax_mode"] = integer(p, "tax_mode").value_or(0);
    for (const char *k : {"length", "width", "height"}) r[k] = orNull(real(p, k));
    r["buyable"] = noFlag(p, "buyable");
    r["self_pickup"] = noFlag(p, "self_pickup");
    r["home_delivery"] = yesFlag(p, "home_delivery");
    r["cod"] = noFlag(p, "cod");
    r["cod_with_advance"] = yesFlag(p, "cod_with_advance");
    r["cod_with_advance_percent"] = orNull(real(p, "cod_with_advance_percent"));
    r["delivery_type"] = integer(p, "delivery_type").value_or(1);
    r["delivery_cost"] = orNull(real(p, "delivery_cost"));
    for (const char *k : {"separate_shipping", "strict_shipping", "hide_on_out_of_stock", "showcase"})
        r[k] = yesFlag(p, k);
    // Goes through keptFlag, like archived further down, so saving a form that does not carry the
    // flag neither drops the variants mark nor brings an archived product back.
    r["has_variants"] = keptFlag("has_variants");
    for (const char *k : {"hsn_sac", "mfg_date", "exp_date", "batch_no", "batch_no_custom"}) r[k] = orNull(text(p, k));
    r["secondary_unit_id"] = orNull(integer(p, "secondary_unit_id"));
    r["secondary_unit_name"] = orNull(text(p, "secondary_unit_name"));
    r["unit_conv_rate"] = orNull(real(p, "unit_conv_rate"));
    r["sec_unit_is_assortment"] = yesFlag(p, "sec_unit_is_assortment");
    r["min_buyable_qty"] = orNull(real(p, "min_buyable_qty"));
    r["min_buyable_qty_unit"] = orNull(integer(p, "min_buyable_qty_unit"));
    r["max_buyable_qty"] = orNull(real(p, "max_buyable_qty"));
    r["max_buyable_qty_unit"] = orNull(integer(p, "max_buyable_qty_unit"));
    for (const char *k : {"bargain", "listing_type"}) r[k] = orNull(text(p, k));
    for (const char *k : {"wholesale_price", "wholesale_min_qty"}) r[k] = orNull(real(p, k));
    r["wholesale_unit_id"] = orNull(integer(p, "wholesale_unit_id"));
    r["wholesale_packaging_cost"] = orNull(real(p, "wholesale_packaging_cost"));
    r["archived"] = keptFlag("archived");
    r["updated_at"] = now;
    r["synced_at"] = now;

    // Replace lets one statement serve both cases: a new id adds a row, a known id overwrites the
    // row it has.
    ex.insert("catalog_products", r, sqldb::Conflict::Replace);
    return ProductSaved{std::move(r), id, systemSku, custom, std::move(followed)};
}

// ---- named items ----

struct NameQuery {
    // Held by reference, so the string must outlive the query object. assertUnique meets this by
    // building it from its own table parameter and using it within the same call.
    const std::string &table;
    int64_t storeId;
    // Empty for an item not saved yet, in which case no row is excluded from the search.
    std::optional<int64_t> id;
};

bool nameTaken(sqldb::SqlExec &ex, const NameQuery &q, const char *column, const std::string &value,
               std::optional<int64_t> parentId = std::nullopt, bool matchNullParent = false) {
    // The value is trimmed and lowered here while the SQL does the same to the column, so " Kg "
    // is found as "kg". An empty value counts as free; whether it may be empty is for assertUnique
    // to decide.
    const std::string v = json_util::toLower(json_util::trim(value));
    if (v.empty()) return false;
    std::string sql = "SELECT id FROM " + sqldb::quoteIdent(q.table) + " WHERE store_id = ? AND LOWER(TRIM(IFNULL(" +
                      sqldb::quoteIdent(column) + ", ''))) = ?";
    // Parameters are bound by position. Each condition added below appends its placeholder and its
    // value together, and that pairing must be kept when a condition is added.
    sqldb::Params params = sqldb::args(q.storeId, v);
    if (q.id) {
        sql += " AND id != ?";
        params.emplace_back(*q.id);
    }
    // With this set, the name has to be unique among the children of one parent, not in the whole
    // store: "Shoes" may exist under parent 4 and again under parent 7. Null and 0 both mean top
    // level, so those rows are compared with each other.
    if (matchNullParent) {
        if (parentId && *parentId != 0) {
            sql += " AND parent_id = ?";
            params.emplace_back(*parentId);
        } else {
            sql += " AND (parent_id IS NULL OR parent_id = 0)";
        }
    }
    sql += " LIMIT 1";
    return !ex.queryFirst(sql, params).is_null();
}

void assertUnique(sqldb::SqlExec &ex, const Json &p, int64_t storeId, const std::string &table) {
    const bool units = table == "catalog_units", brands = table == "catalog_brands",
               categories = table == "catalog_categories";
    // Other tables, such as tax packs and label templates, have no name rules here and pass
    // unchecked, even with an empty name.
    if (!units && !brands && !categories) return;
    const std::string n = json_util::trim(text(p, "name").value_or(""));
    std::optional<int64_t> ownId = integer(p, "id");
    // The form may hold an id the item has since left. Without following it, the item's own row
    // would not be excluded and its unchanged name would be reported as a duplicate.
    if (ownId) ownId = CatalogRepository::followNamedItemMoveIn(ex, table, storeId, *ownId);
    const NameQuery q{table, storeId, ownId};
    // Always throws, so the code after a failed check does not run. The lines below rely on this,
    // for instance when they read the parent row right after testing it for null. The first rule
    // broken is the one reported, along with the field it belongs to.
    auto fail = [](const char *field, std::string message) {
        throw NamedItemFieldException(field, std::move(message));
    };
    if (n.empty()) {
        fail("name", units    ? "Unit Symbol is required."
                     : brands ? "Brand name is required."
                              : "Category name is required.");
    }
    // A unit needs both names, and each is compared with its own column: a symbol equal to another
    // unit's formal name is accepted.
    if (units) {
        if (nameTaken(ex, q, "name", n)) fail("name", "A Unit with this Symbol already exists.");
        const std::string f = json_util::trim(text(p, "full_name").value_or(""));
        if (f.empty()) fail("full_name", "Unit Formal Name is required.");
        if (nameTaken(ex, q, "full_name", f)) fail("full_name", "A Unit with this Formal Name already exists.");
        return;
    }
    const std::string local = json_util::trim(text(p, "name_local").value_or(""));
    if (brands) {
        if (nameTaken(ex, q, "name", n)) fail("name", "A Brand with this name already exists.");
        if (local.empty()) return;
        if (nameTaken(ex, q, "name_local", local)) fail("name_local", "A Brand with this local name already exists.");
        return;
    }
    std::optional<int64_t> parent = integer(p, "parent_id");
    // Zero is another way to say "no parent", so it is cleared before the move lookup and the
    // parent checks.
    if (parent == int64_t(0)) parent.reset();
    if (parent) parent = CatalogRepository::followNamedItemMoveIn(ex, table, storeId, *parent);
    if (nameTaken(ex, q, "name", n, parent, true)) fail("name", "A category with this name already exists.");
    // The checks on the parent's row apply to positive ids. A parent id that is still negative
    // after the move lookup skips them, but the name check among its children has already been
    // made.
    if (parent && *parent > 0) {
        const Json row = ex.queryFirst(
            "SELECT id, name, product_count FROM catalog_categories WHERE store_id = ? AND id = ? LIMIT 1",
            sqldb::args(storeId, *parent));
        if (row.is_null()) fail("parent_id", "Invalid parent category.");
        const auto parentName = json_util::asText(get(row, "name"));
        if (json_util::toLower(json_util::trim(parentName.value_or(""))) == json_util::toLower(n))
            fail("name", "A category with this name already exists.");
        // A category holds either products or subcategories. This relies on the stored
        // product_count and does not count the products, so a parent whose count is 3 is refused
        // with its name in the message.
        if (json_util::asInt(get(row, "product_count")).value_or(0) > 0) {
            fail("parent_id", "Sorry, you can't add a category under " + parentName.value_or("this category") +
                                  " because this category already has products.");
        }
    }
    if (local.empty()) return;
    if (nameTaken(ex, q, "name_local", local, parent, true))
        fail("name_local", "A category with this name already exists.");
}

// The row a save wrote, and the parent it put a category under (which may have moved).
struct NamedSaved {
    int64_t id;
    std::optional<int64_t> parentId;
};

NamedSaved saveNamedItem(sqldb::SqlExec &ex, const Json &p, int64_t storeId, const std::string &table) {
    // Checked through the same executor that writes the row, so within saveNamedItemLocal's
    // transaction the check and the write see the same data.
    assertUnique(ex, p, storeId, table);
    const std::string now = time_text::nowLocalIso();
    const auto given = integer(p, "id");
    const int64_t id = given ? CatalogRepository::followNamedItemMoveIn(ex, table, storeId, *given)
                             : CatalogRepository::nextFreeNamedItemIdIn(ex, table);
    std::optional<int64_t> parentId = integer(p, "parent_id");
    if (parentId && table == "catalog_categories")
        parentId = CatalogRepository::followNamedItemMoveIn(ex, table, storeId, *parentId);
    const bool counted = table == "catalog_units" || table == "catalog_categories" || table == "catalog_brands";
    const bool pictured = table == "catalog_brands" || table == "catalog_categories";

    Json r = Json::object();
    r["id"] = id;
    r["store_id"] = storeId;
    r["name"] = orNull(text(p, "name"));
    r["updated_at"] = now;
    r["synced_at"] = now;
    // Keys the payload leaves out are not put into the row at all, while a key sent as null is
    // written as null.
    for (const char *k : {"name_local", "full_name", "description"})
        if (has(p, k)) r[k] = orNull(text(p, k));
    if (has(p, "parent_id")) r["parent_id"] = orNull(parentId);
    for (const char *k : {"sort_order", "decimal_places", "product_count"})
        if (has(p, k)) r[k] = integer(p, k).value_or(0);
    // A new item, or one sent with a negative id, starts with no products. A count in the payload
    // takes precedence, and tables without this counter are left alone.
    if (!has(p, "product_count") && counted && (!given || *given < 0)) r["product_count"] = 0;
    if (has(p, "tax_type")) r["tax_type"] = text(p, "tax_type").value_or("GST");
    if (has(p, "rate")) r["rate"] = real(p, "rate").value_or(0.0);
    if (has(p, "country_code")) r["country_code"] = text(p, "country_code").value_or("IN");
    if (pictured)
        for (const char *k : {"image", "image_url", "local_image_path"})
            if (has(p, k)) r[k] = orNull(text(p, k));
    // A label template gets a complete layout even from a sparse payload: 50 by 25 with unit "mm",
    // one label per row, and margins and gaps of 0.
    if (table == "label_templates") {
        r["unit"] = text(p, "unit").value_or("mm");
        r["width"] = real(p, "width").value_or(50.0);
        r["height"] = real(p, "height").value_or(25.0);
        r["labels_per_row"] = integer(p, "labels_per_row").value_or(1);
        for (const char *k : {"t_margin", "l_margin", "h_gap", "v_gap"}) r[k] = real(p, k).value_or(0.0);
        const Json &fabric = get(p, "fabric_json");
        // The column holds text. A string is taken as already serialized, because dumping it again
        // would wrap it in quotes and escape it; an object or array is dumped, and null stays
        // null.
        r["fabric_json"] = fabric.is_null() ? Json(nullptr) : fabric.is_string() ? fabric : Json(fabric.dump());
    }

    // A key of the list above that the target table lacks (a description sent with a
    // unit) is left out instead of failing the whole save.
    const auto cols = ex.columns(table);
    // Because unknown keys are dropped without an error, a misspelt column name above shows up as
    // a value that is not stored, not as a failed save.
    const std::set<std::string> known(cols.begin(), cols.end());
    Json row = Json::object();
    for (auto it = r.begin(); it != r.end(); ++it)
        if (known.count(it.key())) row[it.key()] = it.value();
    ex.insert(table, row, sqldb::Conflict::Replace);
    return {id, parentId};
}

// Every pack of the store: the products a pack was applied to leave their old pack,
// whose count drops as well.
void recountPacks(sqldb::SqlExec &ex, int64_t storeId) {
    // Counts from the product rows instead of adding or subtracting, so running it twice gives the
    // same result and a pack without products gets 0. Call it after the products have been
    // updated, in the same transaction.
    ex.execute("UPDATE catalog_taxes SET product_count = (SELECT COUNT(*) FROM catalog_products p "
               "WHERE p.store_id = catalog_taxes.store_id AND p.tax_pack_id = catalog_taxes.id) WHERE store_id = ?",
               sqldb::args(storeId));
}

Json idList(const std::vector<int64_t> &ids) {
    // Starts as an array so that no ids give [] in the queued payload; a default Json would be
    // null.
    Json list = Json::array();
    for (int64_t id : ids) list.push_back(id);
    return list;
}

struct ChangeCounts {
    std::mutex mutex;
    // Keyed by store and entity name. The counts live in memory and start again from nothing with
    // each run of the program, so compare them within a run and do not store them.
    std::map<std::pair<int64_t, std::string>, uint64_t> counts;
};

// Returned by reference because callers must share one mutex and one map. The local static is
// built on first use, which the language makes safe across threads.
ChangeCounts &changeCounts() {
    static ChangeCounts c;
    return c;
}

const char *entityOfTable(const std::string &table) {
    if (table == "catalog_units") return "units";
    if (table == "catalog_brands") return "brands";
    if (table == "catalog_categories") return "categories";
    if (table == "catalog_taxes") return "taxes";
    if (table == "label_templates") return "labels";
    // Also the answer for any table not listed. The callers here pass the name through
    // requireNamedItemTable first.
    return "products";
}

} // namespace

uint64_t CatalogRepository::localChangesOf(int64_t storeId, const std::string &entity) {
    auto &c = changeCounts();
    std::lock_guard lock(c.mutex);
    // Uses find so that asking about an unknown pair gives 0 without adding an entry. Comparing
    // two readings shows whether a local change was noted in between.
    const auto it = c.counts.find({storeId, entity});
    return it == c.counts.end() ? 0 : it->second;
}

void CatalogRepository::noteLocalChange(int64_t storeId, const std::string &entity) {
    auto &c = changeCounts();
    std::lock_guard lock(c.mutex);
    // A pair not seen before is created at 0 and becomes 1. The count goes up before the write and
    // is not taken back if that write fails, so a higher number means a change was attempted, not
    // that it was stored.
    ++c.counts[{storeId, entity}];
}

LocalProduct CatalogRepository::saveProductIn(sqldb::SqlExec &ex, Json &payload, int64_t storeId) {
    if (!payload.is_object()) throw ArgumentError("product payload must be an object");
    noteLocalChange(storeId, "products");
    ProductSaved saved = saveProduct(ex, payload, storeId);
    noteProductsWritten(storeId, {saved.id});
    // The payload is changed only after the row is written, so a throw from saveProduct leaves it
    // as it was. Afterwards it carries the final id, both SKUs, the followed references and the
    // looked-up names, so a caller that queues the change should do so after this call.
    payload["sku"] = saved.sku;
    payload["sku_custom"] = orNull(saved.skuCustom);
    payload["id"] = saved.id;
    for (const auto &[key, value] : saved.followed.items()) payload[key] = value;
    return LocalProduct::fromRow(saved.row);
}

QCoro::Task<LocalProduct> CatalogRepository::saveProductLocal(std::shared_ptr<Json> payload, int64_t storeId) {
    if (!payload || !payload->is_object()) throw ArgumentError("product payload must be an object");
    auto &db = AppDatabase::instance();
    markProductsChanged(storeId);
    // Choosing a new id, checking the code and writing the row are one transaction, so
    // nothing can take the id or the code in between.
    auto job = db.transaction([p = *payload, storeId](sqldb::SqlExec &ex) mutable {
        LocalProduct product = saveProductIn(ex, p, storeId);
        return std::make_pair(std::move(product), std::move(p));
    });
    auto [product, written] = co_await job;
    *payload = std::move(written);
    co_return product;
}

int64_t CatalogRepository::saveNamedItemIn(sqldb::SqlExec &ex, Json &payload, int64_t storeId,
                                           const std::string &table) {
    // Comes first because the table name is later placed into SQL text.
    requireNamedItemTable(table);
    if (!payload.is_object()) throw ArgumentError("item payload must be an object");
    noteLocalChange(storeId, entityOfTable(table));
    const NamedSaved saved = saveNamedItem(ex, payload, storeId, table);
    payload["id"] = saved.id;
    // The queued change names the parent the write reached.
    if (table == "catalog_categories" && payload.contains("parent_id") && saved.parentId)
        payload["parent_id"] = *saved.parentId;
    return saved.id;
}

QCoro::Task<int64_t> CatalogRepository::saveNamedItemLocal(std::shared_ptr<Json> payload, int64_t storeId,
                                                            std::string table) {
    // Checked here as well as in saveNamedItemIn, so a wrong table or payload is refused before a
    // transaction is opened.
    requireNamedItemTable(table);
    if (!payload || !payload->is_object()) throw ArgumentError("item payload must be an object");
    auto &db = AppDatabase::instance();
    auto job = db.transaction([p = *payload, storeId, table](sqldb::SqlExec &ex) mutable {
        const int64_t id = saveNamedItemIn(ex, p, storeId, table);
        return std::make_pair(id, std::move(p));
    });
    auto [id, written] = co_await job;
    *payload = std::move(written);
    co_return id;
}

// Gives no value: finishing normally means the payload passed, and a refusal arrives as the
// exception naming the field. It writes nothing and reserves nothing, so saveNamedItemIn repeats
// the check when the item is saved.
QCoro::Task<void> CatalogRepository::assertNamedItemUnique(Json payload, int64_t storeId, std::string table) {
    auto &db = AppDatabase::instance();
    auto job = db.run([payload, storeId, table](sqldb::SqlExec &ex) { assertUnique(ex, payload, storeId, table); });
    co_await job;
}

int64_t CatalogRepository::deleteNamedItemIn(sqldb::SqlExec &ex, int64_t id, int64_t storeId,
                                             const std::string &table) {
    requireNamedItemTable(table);
    noteLocalChange(storeId, entityOfTable(table));
    const int64_t target = followNamedItemMoveIn(ex, table, storeId, id);
    ex.remove(table, "store_id = ? AND id = ?", sqldb::args(storeId, target));
    // The id that was really deleted, which differs from the one passed in when the item had
    // moved. A caller that queues the deletion needs this one.
    return target;
}

QCoro::Task<int64_t> CatalogRepository::deleteNamedItemLocal(int64_t id, int64_t storeId, std::string table) {
    requireNamedItemTable(table);
    auto &db = AppDatabase::instance();
    auto job = db.transaction(
        [id, storeId, table](sqldb::SqlExec &ex) { return deleteNamedItemIn(ex, id, storeId, table); });
    co_return co_await job;
}

int64_t CatalogRepository::archiveProductIn(sqldb::SqlExec &ex, bool archived, int64_t productId, int64_t storeId) {
    Json values = Json::object();
    values["archived"] = archived ? 1 : 0;
    // Archiving also takes the product off sale, but restoring does not publish it again: a
    // product with published 1 goes to 0 when archived and stays at 0 when it is brought back.
    if (archived) values["published"] = 0;
    values["updated_at"] = time_text::nowLocalIso();
    noteLocalChange(storeId, "products");
    const int64_t id = followProductMoveIn(ex, storeId, productId);
    ex.update("catalog_products", values, "store_id = ? AND id = ?", sqldb::args(storeId, id));
    noteProductsWritten(storeId, {id});
    return id;
}

QCoro::Task<int64_t> CatalogRepository::archiveProductLocal(bool archived, int64_t productId, int64_t storeId) {
    auto &db = AppDatabase::instance();
    markProductsChanged(storeId);
    auto job = db.transaction(
        [archived, productId, storeId](sqldb::SqlExec &ex) { return archiveProductIn(ex, archived, productId, storeId); });
    co_return co_await job;
}

int64_t CatalogRepository::deleteProductIn(sqldb::SqlExec &ex, int64_t productId, int64_t storeId) {
    noteLocalChange(storeId, "products");
    const int64_t id = followProductMoveIn(ex, storeId, productId);
    // Options, variation values and variations are removed before the product they belong to. They
    // use the followed id, since rows looked up by the old one would be missed. deleteProductLocal
    // runs the four removals in one transaction, so a failure does not leave half a product.
    for (const char *t : {"catalog_product_options", "catalog_product_variation_values", "catalog_product_variations"})
        ex.remove(t, "store_id = ? AND product_id = ?", sqldb::args(storeId, id));
    ex.remove("catalog_products", "store_id = ? AND id = ?", sqldb::args(storeId, id));
    noteProductsWritten(storeId, {id});
    return id;
}

QCoro::Task<int64_t> CatalogRepository::deleteProductLocal(int64_t productId, int64_t storeId) {
    auto &db = AppDatabase::instance();
    markProductsChanged(storeId);
    auto job = db.transaction([productId, storeId](sqldb::SqlExec &ex) { return deleteProductIn(ex, productId, storeId); });
    co_return co_await job;
}

QCoro::Task<void> CatalogRepository::deductStock(int64_t productId, int64_t storeId, double quantity) {
    auto &db = AppDatabase::instance();
    markProductsChanged(storeId);
    auto job = db.run([=](sqldb::SqlExec &ex) { deductStockIn(ex, productId, storeId, quantity); });
    co_await job;
}

void CatalogRepository::deductStockIn(sqldb::SqlExec &ex, int64_t productId, int64_t storeId, double quantity) {
    noteLocalChange(storeId, "products");
    // Stock stops at zero: taking 5 from 3 leaves 0, not -2. The subtraction happens inside the
    // statement, so it uses the stored value at that moment and not one read earlier.
    ex.execute("UPDATE catalog_products SET stock = MAX(0, stock - ?) WHERE store_id = ? AND id = ?",
               sqldb::args(quantity, storeId, productId));
    noteProductsWritten(storeId, {productId});
}

QCoro::Task<void> CatalogRepository::applyTaxPack(bool applyAll, int64_t packId, std::vector<int64_t> productIds,
                                                  int64_t storeId) {
    auto &db = AppDatabase::instance();
    markProductsChanged(storeId);
    auto job = db.transaction([applyAll, packId, productIds, storeId](sqldb::SqlExec &ex) {
        // The product charges what its pack says: the pack's rate, and a tax mode (prices
        // including the tax unless they were set to exclude it). A pack this device does
        // not hold leaves the rate alone.
        const Json pack =
            ex.queryFirst("SELECT rate FROM catalog_taxes WHERE store_id = ? AND id = ?", sqldb::args(storeId, packId));
        std::string set = "tax_pack_id = ?";
        // The order of parameters must match the text: pack, then rate if the pack is known, then
        // store, then product ids. Pack 7 with rate 18, store 3 and products 11 and 12 bind as 7,
        // 18, 3, 11, 12.
        sqldb::Params params = sqldb::args(packId);
        if (pack.is_object()) {
            // A tax mode of 1 or 2 is kept; 0, null or another value becomes 1.
            set += ", tax_rate = ?, tax_mode = CASE WHEN tax_mode IN (1, 2) THEN tax_mode ELSE 1 END";
            params.emplace_back(json_util::asDouble(get(pack, "rate")).value_or(0.0));
        }
        params.emplace_back(storeId);
        if (applyAll) {
            ex.execute("UPDATE catalog_products SET " + set + " WHERE store_id = ?", params);
        } else if (!productIds.empty()) {
            // An empty list skips the update altogether, so no products are changed unless
            // applyAll is set.
            for (int64_t id : productIds) params.emplace_back(id);
            ex.execute("UPDATE catalog_products SET " + set + " WHERE store_id = ? AND id IN (" +
                           catalog_sql::placeholders(productIds.size()) + ")",
                       params);
        }
        noteLocalChange(storeId, "products");
        noteLocalChange(storeId, "taxes");
        recountPacks(ex, storeId);
        Json payload = Json::object();
        payload["pack_id"] = packId;
        payload["apply_all"] = applyAll ? 1 : 0;
        payload["product_ids"] = idList(productIds);
        // Queued through the same executor as the updates, so the product rows, the pack counts
        // and the queued change are committed together or not at all.
        OutboxRepository::enqueueIn(ex, "tax_pack", "tax_pack.apply", payload, storeId);
    });
    co_await job;
}

QCoro::Task<void> CatalogRepository::unassignTaxPack(int64_t packId, int64_t storeId, std::vector<int64_t> productIds,
                                                     bool removeAll) {
    auto &db = AppDatabase::instance();
    markProductsChanged(storeId);
    auto job = db.transaction([packId, storeId, productIds, removeAll](sqldb::SqlExec &ex) {
        // Without its pack a product has no tax.
        const std::string base = "UPDATE catalog_products SET tax_pack_id = NULL, tax_rate = 0, tax_mode = 0 "
                                 "WHERE store_id = ? AND tax_pack_id = ?";
        if (removeAll) {
            ex.execute(base, sqldb::args(storeId, packId));
        } else if (!productIds.empty()) {
            sqldb::Params params = sqldb::args(storeId, packId);
            for (int64_t id : productIds) params.emplace_back(id);
            ex.execute(base + " AND id IN (" + catalog_sql::placeholders(productIds.size()) + ")", params);
        }
        noteLocalChange(storeId, "products");
        noteLocalChange(storeId, "taxes");
        // Runs after the products have let go of the pack, so the new count no longer includes
        // them.
        recountPacks(ex, storeId);
        Json payload = Json::object();
        payload["pack_id"] = packId;
        payload["remove_all"] = removeAll ? 1 : 0;
        payload["product_ids"] = idList(productIds);
        OutboxRepository::enqueueIn(ex, "tax_pack", "tax_pack.unassign", payload, storeId);
    });
    co_await job;
}

QCoro::Task<void> CatalogRepository::requestCustomTaxPack(std::string countryCode, std::string name,
                                                          std::string reason, std::string tradeCase, double rate,
                                                          int64_t storeId) {
    // Nothing is written to the tax pack table: the request exists only as a queued change. The
    // parameters are taken by value because a coroutine can outlast the caller's own strings.
    Json payload = Json::object();
    payload["name"] = name;
    payload["rate"] = rate;
    payload["country_code"] = countryCode;
    payload["trade_case"] = tradeCase;
    payload["reason"] = reason;
    OutboxRepository outbox;
    co_await outbox.enqueue("tax_pack", "tax_pack.request", std::move(payload), storeId);
}

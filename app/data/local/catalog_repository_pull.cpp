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

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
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

// A page's rows written with one statement: the rows of one mapping have the same columns
// in the same order. A row of other columns is given a statement of its own.
class PageRows {
public:
    PageRows(sqldb::SqlExec &ex, std::string table) : ex_(ex), table_(std::move(table)) {}

    void replace(const Json &row) {
        if (!row.is_object() || row.empty()) {
            ex_.insert(table_, row, sqldb::Conflict::Replace);
            return;
        }
        if (!insert_ || !sameColumns(row)) {
            columns_.clear();
            std::string cols, marks;
            for (auto it = row.begin(); it != row.end(); ++it) {
                columns_.push_back(it.key());
                cols += (cols.empty() ? "" : ", ") + sqldb::quoteIdent(it.key());
                marks += marks.empty() ? "?" : ", ?";
            }
            insert_.emplace(ex_, "INSERT OR REPLACE INTO " + sqldb::quoteIdent(table_) + " (" + cols + ") VALUES (" +
                                     marks + ")");
        }
        int p = 1;
        for (auto it = row.begin(); it != row.end(); ++it) insert_->bind(p++, it.value());
        insert_->step();
        insert_->reset();
    }

private:
    bool sameColumns(const Json &row) const {
        if (row.size() != columns_.size()) return false;
        size_t k = 0;
        for (auto it = row.begin(); it != row.end(); ++it, ++k)
            if (it.key() != columns_[k]) return false;
        return true;
    }

    sqldb::SqlExec &ex_;
    std::string table_;
    std::vector<std::string> columns_;
    std::optional<sqldb::Statement> insert_;
};

void upsertPlain(sqldb::SqlExec &ex, const std::string &table, const std::vector<Json> &items, int64_t storeId,
                 const std::string &now, const RowMapping &mapping) {
    PageRows rows(ex, table);
    for (const Json &item : items) {
        requireId(item);
        Json row = mapping(item);
        row["store_id"] = storeId;
        row["synced_at"] = now;
        rows.replace(row);
    }
}

// Brands and categories keep the logo this machine downloaded.
void upsertWithLocalImage(sqldb::SqlExec &ex, const std::string &table, const std::vector<Json> &items,
                          int64_t storeId, const std::string &now, bool categories) {
    auto local = localRows(ex, table, "local_image_path", storeId, items);
    PageRows rows(ex, table);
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
        rows.replace(r);
        if (id >= 1) local[id] = Json{{"id", id}, {"local_image_path", kept}};
    }
}

struct PhotoWork {
    int64_t id = 0;
    std::vector<std::string> names;
    std::optional<std::string> url;
};

// How a product column takes its value from the page item.
enum class Take {
    Sent,            // as sent
    SentOrZero,      // as sent, or 0
    SentOrOne,       // as sent, or 1
    YesFlag,         // 1 only for true or 1
    NoFlag,          // 0 only for false or 0
    Text,            // as text
    Id,              // as sent, a numeric text as its number
    Store,           // the store pulled
    Sku,             // the SKU pair of the item's codes
    SkuCustom,
    ImageUrl,        // as sent, else the local row's
    ImagesJson,      // the local row's: the item never sets it
    LocalImagePath,  // the local row's: the item never sets it
    Archived,        // its yes-flag when the item has the key, else the local row's
    SyncedAt,        // now
};

struct ProductColumn {
    const char *name;  // also the item's key, for the columns taken from the item
    Take take;
};

constexpr ProductColumn kProductColumns[] = {
    {"id", Take::Id},
    {"store_id", Take::Store},
    {"name", Take::Sent},
    {"name_local", Take::Sent},
    {"sku", Take::Sku},
    {"sku_custom", Take::SkuCustom},
    {"stock", Take::SentOrZero},
    {"published", Take::YesFlag},
    {"product_type", Take::Sent},
    {"category_id", Take::Sent},
    {"brand_id", Take::Sent},
    {"unit_id", Take::Sent},
    {"tax_pack_id", Take::Sent},
    {"category_name", Take::Sent},
    {"brand_name", Take::Sent},
    {"unit_name", Take::Sent},
    {"price", Take::Sent},
    {"compare_at_price", Take::Sent},
    {"cost_price", Take::Sent},
    {"tax_rate", Take::Sent},
    {"image_url", Take::ImageUrl},
    {"images_json", Take::ImagesJson},
    {"local_image_path", Take::LocalImagePath},
    {"tags", Take::Sent},
    {"description", Take::Sent},
    {"weight", Take::Sent},
    {"packaging_cost", Take::Sent},
    {"packaging_cost_to_self_pickup", Take::YesFlag},
    {"packaging_cost_to_home_delivery", Take::YesFlag},
    {"discount_percent", Take::Sent},
    {"stock_alert", Take::SentOrZero},
    {"tax_mode", Take::SentOrZero},
    {"length", Take::Sent},
    {"width", Take::Sent},
    {"height", Take::Sent},
    {"buyable", Take::NoFlag},
    {"self_pickup", Take::NoFlag},
    {"home_delivery", Take::YesFlag},
    {"cod", Take::NoFlag},
    {"cod_with_advance", Take::YesFlag},
    {"cod_with_advance_percent", Take::Sent},
    {"delivery_type", Take::SentOrOne},
    {"delivery_cost", Take::Sent},
    {"separate_shipping", Take::YesFlag},
    {"strict_shipping", Take::YesFlag},
    {"hide_on_out_of_stock", Take::YesFlag},
    {"showcase", Take::YesFlag},
    {"has_variants", Take::YesFlag},
    {"hsn_sac", Take::Text},
    {"mfg_date", Take::Text},
    {"exp_date", Take::Text},
    {"batch_no", Take::Text},
    {"batch_no_custom", Take::Text},
    {"secondary_unit_id", Take::Sent},
    {"secondary_unit_name", Take::Text},
    {"unit_conv_rate", Take::Sent},
    {"sec_unit_is_assortment", Take::YesFlag},
    {"min_buyable_qty", Take::Sent},
    {"min_buyable_qty_unit", Take::Sent},
    {"max_buyable_qty", Take::Sent},
    {"max_buyable_qty_unit", Take::Sent},
    {"bargain", Take::Text},
    {"listing_type", Take::Text},
    {"wholesale_price", Take::Sent},
    {"wholesale_min_qty", Take::Sent},
    {"wholesale_unit_id", Take::Sent},
    {"wholesale_packaging_cost", Take::Sent},
    {"archived", Take::Archived},
    {"updated_at", Take::Text},
    {"synced_at", Take::SyncedAt},
};
constexpr int kProductColumnCount = static_cast<int>(std::size(kProductColumns));
// Item keys read beside the columns' own.
constexpr int kImagesSlot = kProductColumnCount;
constexpr int kSlotCount = kProductColumnCount + 1;

bool readsItem(Take t) {
    return t != Take::Store && t != Take::ImagesJson && t != Take::LocalImagePath && t != Take::SyncedAt;
}

int columnIndex(std::string_view name) {
    for (int c = 0; c < kProductColumnCount; ++c)
        if (name == kProductColumns[c].name) return c;
    throw std::logic_error("no product column " + std::string(name));
}

const std::string &productInsertSql() {
    static const std::string sql = [] {
        std::string cols, marks;
        for (int c = 0; c < kProductColumnCount; ++c) {
            cols += (c ? ", " : "") + sqldb::quoteIdent(kProductColumns[c].name);
            marks += c ? ", ?" : "?";
        }
        return "INSERT OR REPLACE INTO catalog_products (" + cols + ") VALUES (" + marks + ")";
    }();
    return sql;
}

// An item's values by slot, found in one pass over its keys: a page item has some 40
// keys and a row reads some 70 of them, which a search of the ordered object per column
// would pay for on every one.
class ItemSlots {
public:
    // The keys of the items before, by position: the items of a page mostly share their
    // keys and key order, so a key is mostly told by one comparison instead of a hash.
    using KeyOrder = std::vector<std::pair<std::string, int>>;

    ItemSlots(const Json &item, KeyOrder &order) {
        slots_.fill(nullptr);
        if (!item.is_object()) return;
        const auto &index = keyIndex();
        // The members as they lie: the object's own iterator checks its kind at every step.
        const Json::object_t &members = item.get_ref<const Json::object_t &>();
        if (order.size() < members.size()) order.resize(members.size(), {std::string(), kUnknown});
        size_t position = 0;
        for (const auto &[key, value] : members) {
            auto &[known, slot] = order[position++];
            if (slot == kUnknown || known != key) {
                const auto found = index.find(key);
                known = key;
                slot = found == index.end() ? -1 : found->second;
            }
            if (slot >= 0) slots_[slot] = &value;
        }
    }
    static constexpr int kUnknown = -2;  // a position not looked at yet; -1: a key no column reads

    // Null when the item lacks the key.
    const Json &operator[](int slot) const {
        static const Json kNull;
        return slots_[slot] ? *slots_[slot] : kNull;
    }
    bool has(int slot) const { return slots_[slot] != nullptr; }

private:
    static const std::unordered_map<std::string_view, int> &keyIndex() {
        static const auto index = [] {
            std::unordered_map<std::string_view, int> m;
            for (int c = 0; c < kProductColumnCount; ++c)
                if (readsItem(kProductColumns[c].take)) m.emplace(kProductColumns[c].name, c);
            m.emplace("images", kImagesSlot);
            return m;
        }();
        return index;
    }

    std::array<const Json *, kSlotCount> slots_;
};

// What a product row carries over from the local row of its id.
struct LocalCarry {
    Json imagesJson, localImagePath, imageUrl, archived;
};

// The page's ids as one JSON list, bound as one value instead of a placeholder per id.
std::string pageIdList(const std::vector<int64_t> &ids) {
    std::string list = "[";
    for (size_t k = 0; k < ids.size(); ++k) list += (k ? "," : "") + std::to_string(ids[k]);
    return list + "]";
}

// The store's local rows for the page's ids, in one read. The ids of a page mostly run
// close together: then one walk over their range is cheaper than a lookup per id.
std::unordered_map<int64_t, LocalCarry> localProducts(sqldb::SqlExec &ex, int64_t storeId,
                                                      const std::vector<int64_t> &ids) {
    std::unordered_map<int64_t, LocalCarry> out;
    if (ids.empty()) return out;
    out.reserve(ids.size());
    const auto [low, high] = std::minmax_element(ids.begin(), ids.end());
    const bool close = static_cast<uint64_t>(*high - *low) < 2 * static_cast<uint64_t>(ids.size());
    const std::string cols = "SELECT id, images_json, local_image_path, image_url, archived FROM catalog_products ";
    std::optional<sqldb::Statement> read;
    std::string list;
    // Rows of the range that the page does not name come along unasked; nothing looks them up.
    if (close) {
        read.emplace(ex, cols + "WHERE id BETWEEN ? AND ? AND store_id = ?");
        read->bindInt(1, *low);
        read->bindInt(2, *high);
        read->bindInt(3, storeId);
    } else {
        list = pageIdList(ids);
        read.emplace(ex, cols + "WHERE id IN (SELECT value FROM json_each(?)) AND store_id = ?");
        read->bindText(1, list);
        read->bindInt(2, storeId);
    }
    while (read->step()) {
        if (const auto id = read->columnInt(0))
            out[*id] = LocalCarry{read->column(1), read->column(2), read->column(3), read->column(4)};
    }
    return out;
}

// Writes one item's row with the page's statement; `local` is the row it carries over
// from, if any. Returns what a later item of the same id carries over from this one.
LocalCarry writeProduct(sqldb::Statement &insert, const ItemSlots &item, int64_t id, int64_t storeId,
                        const LocalCarry *local, const std::string &now, std::array<std::string, kProductColumnCount> &texts) {
    static const Json kNull;
    static const int skuSlot = columnIndex("sku"), skuCustomSlot = columnIndex("sku_custom");
    const auto pair = product_sku::normalizeProductSkus(id, json_util::asText(item[skuSlot]),
                                                        json_util::asText(item[skuCustomSlot]), storeId);
    LocalCarry written;
    for (int c = 0; c < kProductColumnCount; ++c) {
        const int p = c + 1;
        const Json &v = item[c];
        switch (kProductColumns[c].take) {
        case Take::Sent: insert.bind(p, v); break;
        case Take::SentOrZero: v.is_null() ? insert.bindInt(p, 0) : insert.bind(p, v); break;
        case Take::SentOrOne: v.is_null() ? insert.bindInt(p, 1) : insert.bind(p, v); break;
        case Take::YesFlag: insert.bindInt(p, catalog_sql::yesFlag(v)); break;
        case Take::NoFlag: insert.bindInt(p, catalog_sql::noFlag(v)); break;
        case Take::Text:
            if (v.is_null() || v.is_discarded()) {
                insert.bindNull(p);
            } else if (v.is_string()) {
                insert.bind(p, v);
            } else {
                texts[c] = v.dump();
                insert.bindText(p, texts[c]);
            }
            break;
        case Take::Id:
            if (v.is_string()) {
                if (auto n = json_util::asIntLoose(v)) {
                    insert.bindInt(p, *n);
                    break;
                }
            }
            insert.bind(p, v);
            break;
        case Take::Store: insert.bindInt(p, storeId); break;
        case Take::Sku: insert.bindText(p, pair.sku); break;
        case Take::SkuCustom: pair.skuCustom ? insert.bindText(p, *pair.skuCustom) : insert.bindNull(p); break;
        case Take::ImageUrl: {
            const Json &url = !v.is_null() ? v : local ? local->imageUrl : kNull;
            insert.bind(p, url);
            written.imageUrl = url;
            break;
        }
        case Take::ImagesJson:
            insert.bind(p, local ? local->imagesJson : kNull);
            if (local) written.imagesJson = local->imagesJson;
            break;
        case Take::LocalImagePath:
            insert.bind(p, local ? local->localImagePath : kNull);
            if (local) written.localImagePath = local->localImagePath;
            break;
        case Take::Archived: {
            const int64_t archived = item.has(c) ? catalog_sql::yesFlag(v)
                                     : local    ? json_util::asInt(local->archived).value_or(0)
                                                : 0;
            insert.bindInt(p, archived);
            written.archived = archived;
            break;
        }
        case Take::SyncedAt: insert.bindText(p, now); break;
        }
    }
    insert.step();
    insert.reset();
    return written;
}

struct ProductPage {
    std::vector<PhotoWork> photos;
    // Products that had variant rows before the page; the others have nothing to clear.
    std::set<int64_t> withVariants;
    // By item: whether it says the product has variants.
    std::vector<char> saysVariants;
};

std::set<int64_t> productsWithVariantRows(sqldb::SqlExec &ex, int64_t storeId, const std::vector<int64_t> &ids) {
    std::set<int64_t> out;
    if (ids.empty()) return out;
    const std::string list = pageIdList(ids);
    sqldb::Statement read(ex, "SELECT product_id FROM catalog_product_variations WHERE store_id = ?1 AND product_id IN "
                              "(SELECT value FROM json_each(?2)) UNION "
                              "SELECT product_id FROM catalog_product_variation_values WHERE store_id = ?1 AND product_id IN "
                              "(SELECT value FROM json_each(?2)) UNION "
                              "SELECT product_id FROM catalog_product_options WHERE store_id = ?1 AND product_id IN "
                              "(SELECT value FROM json_each(?2))");
    read.bindInt(1, storeId);
    read.bindText(2, list);
    while (read.step())
        if (auto id = read.columnInt(0)) out.insert(*id);
    return out;
}

ProductPage upsertProducts(sqldb::SqlExec &ex, const std::vector<Json> &items, int64_t storeId,
                           const std::string &now) {
    ProductPage page;
    page.saysVariants.reserve(items.size());
    std::vector<int64_t> written;  // every item's id, as the journal of written products takes them
    std::vector<int64_t> ids;      // those of at least 1: the ones with a local row to carry over from
    written.reserve(items.size());
    ids.reserve(items.size());
    for (const Json &item : items) {
        written.push_back(itemId(item));
        if (written.back() >= 1) ids.push_back(written.back());
    }
    // Only an id given twice in the page carries over from its own earlier item.
    std::set<int64_t> twice;
    {
        std::vector<int64_t> sorted = ids;
        std::sort(sorted.begin(), sorted.end());
        for (size_t k = 1; k < sorted.size(); ++k)
            if (sorted[k] == sorted[k - 1]) twice.insert(sorted[k]);
    }
    auto local = localProducts(ex, storeId, ids);
    static const int idSlot = columnIndex("id"), urlSlot = columnIndex("image_url"),
                     variantsSlot = columnIndex("has_variants");
    sqldb::Statement insert(ex, productInsertSql());
    std::array<std::string, kProductColumnCount> texts;
    ItemSlots::KeyOrder keyOrder;
    for (size_t k = 0; k < items.size(); ++k) {
        const ItemSlots item(items[k], keyOrder);
        if (item[idSlot].is_null()) throw ArgumentError("A pulled catalog item has no id");
        const int64_t id = written[k];
        const LocalCarry *l = nullptr;
        if (id >= 1) {
            if (auto it = local.find(id); it != local.end()) l = &it->second;
        }
        LocalCarry carried = writeProduct(insert, item, id, storeId, l, now, texts);
        if (twice.count(id)) local[id] = std::move(carried);
        page.saysVariants.push_back(json_util::isYes(item[variantsSlot]) ? 1 : 0);

        if (id < 1) continue;
        std::vector<std::string> names;
        if (const Json &images = item[kImagesSlot]; images.is_array()) {
            for (const Json &e : images) {
                if (e.is_null()) continue;
                std::string name = json_util::trim(json_util::asText(e).value_or(""));
                if (!name.empty()) names.push_back(std::move(name));
            }
        }
        auto url = json_util::asText(item[urlSlot]);
        if (!names.empty() || (url && !url->empty())) page.photos.push_back(PhotoWork{id, std::move(names), std::move(url)});
    }
    page.withVariants = productsWithVariantRows(ex, storeId, ids);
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

// Frees a page of items. A JSON object frees its members through a list of its own, built
// anew for every item; the members of a page's flat items are freed here in place instead,
// and only the members that hold lists or objects go that longer way.
void releaseItems(std::vector<Json> &items) {
    for (Json &item : items)
        if (item.is_object()) item.get_ref<Json::object_t &>().clear();
    items.clear();
}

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
    for (size_t k = 0; k < items.size(); ++k) {
        const Json &i = items[k];
        const int64_t id = itemId(i);
        if (id < 1) continue;
        try {
            if (page.saysVariants[k]) {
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
    releaseItems(items);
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

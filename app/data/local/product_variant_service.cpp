/*
 * Keeps a product's variation axes, their values and the sellable options made from them in the
 * local database, and turns them into the JSON that is sent for sync. The coroutines read the
 * clock and database handle first, then do their work in one job on that database, with several
 * writes grouped in a transaction. The functions ending in In run on the executor they are given,
 * so they can join a transaction the caller already has open. Negative ids mark rows made locally
 * and positive ones come from the server. Saving axes, editing an option and selling one also
 * bring the product's stock to the sum of its options.
 */
#include "data/local/product_variant_service.h"

#include "data/local/catalog_repository.h"
#include "data/local/catalog_sql.h"
#include "data/local/local_ids.h"
#include "data/local/outbox_repository.h"

#include "core/utils/time_text.h"
#include "data/local/app_database.h"
#include "platform/platform_services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <set>
#include <stdexcept>

using json_util::asDouble;
using json_util::asInt;
using json_util::asIntLoose;
using json_util::asText;
using json_util::get;
using json_util::trim;

namespace {

// Entry order: server ids ascending, then local ids (which decrease as rows are made)
// from the first made to the last.
constexpr const char *kEntryOrder = " ORDER BY (id < 0), ABS(id)";


// A zero counts as not set: an own weight of 0 with a fallback of 2.5 gives 2.5. The result is
// still empty when the fallback is.
std::optional<double> effective(const std::optional<double> &own, const std::optional<double> &fallback) {
    if (own && *own != 0) return own;
    return fallback;
}

// Local ids of one operation: -t, -(t+1), ...; an id already present in the target
// table is passed over so that a row of another product is never replaced.
class LocalIds {
public:
    // A time of 1000 microseconds makes the first candidate -1000, the next -1001, and so on
    // downwards.
    explicit LocalIds(int64_t micros) : next_(-micros) {}
    int64_t take(sqldb::SqlExec &ex, const std::string &table) {
        const int64_t id = local_ids::nextFreeFrom(ex, table, next_);
        // Moves past the id just handed out, so the next call cannot return it again even if its
        // row has not been inserted yet. The same counter serves several tables within one
        // operation.
        next_ = id - 1;
        return id;
    }

private:
    int64_t next_;
};

std::string replaceAll(std::string s, char from, char to) {
    for (auto &c : s)
        if (c == from) c = to;
    return s;
}

// Text and absent values stay as they are; lists and objects are stored as JSON text.
Json textOrJson(const Json &v) {
    // dump() on a string would add quotes and escapes, so text that is already in its stored form
    // goes in untouched.
    if (v.is_null() || v.is_string()) return v;
    return v.dump();
}

// Amounts as sent; only values SQLite can hold as a number or text are passed on.
Json amount(const Json &v) {
    if (v.is_number() || v.is_string() || v.is_null()) return v;
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    // A list or an object is no amount and becomes null; callers writing to a NOT NULL column must
    // replace that themselves.
    return Json();
}

Json parseStored(const std::optional<std::string> &text) {
    if (!text || trim(*text).empty()) return Json();
    return Json::parse(*text); // invalid stored JSON fails the payload
}

// A screen may still hold the local id of a product that the push has moved: every job
// works on the row the id stands for now.
int64_t currentId(sqldb::SqlExec &ex, int64_t storeId, int64_t productId) {
    return CatalogRepository::followProductMoveIn(ex, storeId, productId);
}

// Reads the axes first and then the values of each one by its id. With the shared entry order, ids
// 5, 9, -100 and -101 come out in just that order. Values without text are left out, but an axis
// left with no values is still returned.
std::vector<VariantAxis> axesIn(sqldb::SqlExec &ex, int64_t productId, int64_t storeId) {
    std::vector<VariantAxis> out;
    auto axes = ex.query("SELECT id, name FROM catalog_product_variations WHERE store_id = ? AND product_id = ?" +
                             std::string(kEntryOrder),
                         sqldb::args(storeId, productId));
    for (const auto &a : axes) {
        VariantAxis axis;
        axis.id = asInt(get(a, "id"));
        axis.name = asText(get(a, "name")).value_or("");
        auto values = ex.query("SELECT name FROM catalog_product_variation_values "
                               "WHERE store_id = ? AND product_id = ? AND variation_id = ?" +
                                   std::string(kEntryOrder),
                               sqldb::args(storeId, productId, get(a, "id")));
        for (const auto &v : values) {
            auto text = asText(get(v, "name")).value_or("");
            if (!text.empty()) axis.values.push_back(std::move(text));
        }
        out.push_back(std::move(axis));
    }
    return out;
}

std::vector<LocalProductOption> optionsIn(sqldb::SqlExec &ex, int64_t productId, int64_t storeId) {
    auto rows = ex.query(
        "SELECT * FROM catalog_product_options WHERE store_id = ? AND product_id = ?" + std::string(kEntryOrder),
        sqldb::args(storeId, productId));
    std::vector<LocalProductOption> out;
    out.reserve(rows.size());
    for (const auto &r : rows) out.push_back(LocalProductOption::fromRow(r));
    return out;
}

} // namespace

// One shared instance that lives until the program ends, so the reference can be kept or used as a
// default argument.
const VariantProductDefaults &VariantProductDefaults::none() {
    static const VariantProductDefaults kNone{};
    return kNone;
}

Json VariantAxis::toJson() const {
    Json j = Json::object();
    // Null tells the reader of the JSON that the axis has no id yet.
    j["id"] = id ? Json(*id) : Json();
    j["name"] = name;
    j["values"] = values;
    return j;
}

// Builds an option from a full table row. Nullable columns stay empty so that later code can tell
// "not set" from zero, while stock and stock alert fall back to 0. An id that cannot be read
// becomes 0, which saveAxesAndRebuild takes as "needs a new id".
LocalProductOption LocalProductOption::fromRow(const Json &row) {
    LocalProductOption o;
    o.id = asInt(get(row, "id")).value_or(0);
    o.storeId = asInt(get(row, "store_id")).value_or(0);
    o.productId = asInt(get(row, "product_id")).value_or(0);
    o.name = asText(get(row, "name")).value_or("");
    o.productName = asText(get(row, "product_name"));
    o.varDetails = asText(get(row, "var_details"));
    o.price = asDouble(get(row, "price"));
    o.compareAtPrice = asDouble(get(row, "compare_at_price"));
    o.costPerItem = asDouble(get(row, "cost_per_item"));
    o.packagingCost = asDouble(get(row, "packaging_cost"));
    o.sku = asText(get(row, "sku"));
    o.skuCustom = asText(get(row, "sku_custom"));
    o.stock = asDouble(get(row, "stock")).value_or(0.0);
    o.stockAlert = asDouble(get(row, "stock_alert")).value_or(0.0);
    o.weight = asDouble(get(row, "weight"));
    o.length = asDouble(get(row, "length"));
    o.width = asDouble(get(row, "width"));
    o.height = asDouble(get(row, "height"));
    o.description = asText(get(row, "description"));
    o.highlights = asText(get(row, "highlights"));
    o.specifications = asText(get(row, "specifications"));
    o.imagesJson = asText(get(row, "images_json"));
    o.localImagePath = asText(get(row, "local_image_path"));
    o.mfgDate = asText(get(row, "mfg_date"));
    o.expDate = asText(get(row, "exp_date"));
    o.batchNo = asText(get(row, "batch_no"));
    o.batchNoCustom = asText(get(row, "batch_no_custom"));
    o.remoteImageUrl = asText(get(row, "remote_image_url"));
    return o;
}

// The custom code wins unless it is blank after trimming; then the system code is shown, or empty
// text if there is none.
std::string LocalProductOption::displaySku() const {
    if (skuCustom) {
        auto t = trim(*skuCustom);
        if (!t.empty()) return t;
    }
    if (sku) return trim(*sku);
    return {};
}

std::optional<double> LocalProductOption::effectiveWeight(const VariantProductDefaults &d) const {
    return effective(weight, d.weight);
}
std::optional<double> LocalProductOption::effectiveLength(const VariantProductDefaults &d) const {
    return effective(length, d.length);
}
std::optional<double> LocalProductOption::effectiveWidth(const VariantProductDefaults &d) const {
    return effective(width, d.width);
}
std::optional<double> LocalProductOption::effectiveHeight(const VariantProductDefaults &d) const {
    return effective(height, d.height);
}

// Makes the option's part of the sync payload, filling gaps from the product's defaults at the
// moment of sending without changing the stored row. Stored JSON text is parsed back into real
// lists and objects, and text that does not parse throws out of this method.
Json LocalProductOption::toSyncJson(const VariantProductDefaults &d) const {
    Json j = Json::object();
    // Local ids mean nothing to the server, so an option it has not numbered yet is sent with a
    // null id.
    j["id"] = id >= 1 ? Json(id) : Json();
    j["name"] = name;
    j["product_name"] = json_util::orNull(productName);
    j["var_details"] = parseStored(varDetails);
    // Prices test for presence, not for zero: an own price of 0 is sent as 0 even when the default
    // is 10. The sizes below treat 0 as unset and take the default, and are sent as 0 when neither
    // side has a value.
    j["price"] = json_util::orNull(price ? price : d.price);
    j["compare_at_price"] = json_util::orNull(compareAtPrice ? compareAtPrice : d.compareAtPrice);
    j["cost_per_item"] = json_util::orNull(costPerItem ? costPerItem : d.costPerItem);
    j["packaging_cost"] = json_util::orNull(packagingCost ? packagingCost : d.packagingCost);
    j["sku"] = json_util::orNull(sku);
    j["sku_custom"] = json_util::orNull(skuCustom);
    j["stock"] = stock;
    j["stock_alert"] = stockAlert;
    j["weight"] = effectiveWeight(d).value_or(0.0);
    j["length"] = effectiveLength(d).value_or(0.0);
    j["width"] = effectiveWidth(d).value_or(0.0);
    j["height"] = effectiveHeight(d).value_or(0.0);
    j["description"] = json_util::orNull(description);
    j["highlights"] = json_util::orNull(highlights);
    j["specifications"] = json_util::orNull(specifications);
    j["images"] = parseStored(imagesJson);
    j["mfg_date"] = json_util::orNull(mfgDate);
    j["exp_date"] = json_util::orNull(expDate);
    // A custom batch number replaces the stored one under the same key, so the payload carries a
    // single batch number.
    j["batch_no"] = json_util::orNull(batchNoCustom ? batchNoCustom : batchNo);
    return j;
}

// A null database is allowed here; database() then looks up the application's open one on every
// call.
ProductVariantService::ProductVariantService(std::shared_ptr<sqldb::Database> db) : db_(std::move(db)) {}

std::shared_ptr<sqldb::Database> ProductVariantService::database() const {
    if (db_) return db_;
    AppDatabase::instance(); // the StateError when the database is not open
    return AppDatabase::shared();
}

// Each coroutine takes what it needs of `this` before its first wait: callers may
// construct the service as a temporary.

QCoro::Task<std::vector<VariantAxis>> ProductVariantService::loadAxes(int64_t productId, int64_t storeId) {
    auto db = database();
    auto future = db->run(
        [productId, storeId](sqldb::SqlExec &ex) { return axesIn(ex, currentId(ex, storeId, productId), storeId); });
    co_return co_await future;
}

QCoro::Task<std::vector<LocalProductOption>> ProductVariantService::loadOptions(int64_t productId,
                                                                                int64_t storeId) {
    auto db = database();
    auto future = db->run(
        [productId, storeId](sqldb::SqlExec &ex) { return optionsIn(ex, currentId(ex, storeId, productId), storeId); });
    co_return co_await future;
}

// Makes each combination of one value per axis. Size with S and M and Color with Red and Blue give
// S_Red, S_Blue, M_Red and M_Blue: the first axis changes slowest. The names serve as keys when
// options are matched on a rebuild, so changing the separator or the axis order would make
// existing options look new.
std::vector<VariantCombo> ProductVariantService::buildCombos(const std::vector<VariantAxis> &axes) {
    std::vector<std::pair<std::string, std::vector<std::string>>> kept;
    for (const auto &a : axes) {
        const auto name = trim(a.name);
        // Axes without a name or without usable values are left out; counting one as zero choices
        // would multiply the whole result down to nothing.
        if (name.empty() || a.values.empty()) continue;
        std::vector<std::string> values;
        for (const auto &v : a.values) {
            auto t = trim(v);
            if (!t.empty()) values.push_back(std::move(t));
        }
        if (!values.empty()) kept.emplace_back(name, std::move(values));
    }
    // Without this return the blank starting entry below would come back as one nameless
    // combination.
    if (kept.empty()) return {};
    // The single blank entry is the seed that the first axis extends; starting from an empty list
    // would leave nothing to combine.
    std::vector<VariantCombo> combos(1);
    for (const auto &[axisName, values] : kept) {
        std::vector<VariantCombo> next;
        next.reserve(combos.size() * values.size());
        for (const auto &c : combos) {
            for (const auto &v : values) {
                VariantCombo n = c;
                n.details[axisName] = v;
                // The first value stands alone, and later ones are joined with an underscore, so
                // no name starts with a separator.
                n.name = c.name.empty() ? v : c.name + "_" + v;
                next.push_back(std::move(n));
            }
        }
        combos = std::move(next);
    }
    return combos;
}

// Rewrites the product's axes and values, then brings its option rows in line with the new
// combinations: options whose name still exists keep their data, new names get a row from the
// defaults, and the others are deleted. It all happens in one transaction, so a failure leaves the
// former axes, options and stock in place.
QCoro::Task<void> ProductVariantService::saveAxesAndRebuild(std::vector<VariantAxis> axes,
                                                            VariantProductDefaults defaults,
                                                            std::map<std::string, LocalProductOption> existingByName,
                                                            int64_t givenProductId, std::string productName,
                                                            int64_t storeId) {
    auto db = database();
    const int64_t t = platform::Registry::clock().nowMicros();
    CatalogRepository::markProductsChanged(storeId);
    const std::string now = time_text::nowLocalIso();
    auto future = db->transaction([=, axes = std::move(axes), existing = std::move(existingByName)](
                                      sqldb::SqlExec &ex) {
        LocalIds ids(t);
        // Looked up inside the transaction, so the writes below land on the row the product has at
        // that moment.
        const int64_t productId = currentId(ex, storeId, givenProductId);
        const auto owner = sqldb::args(storeId, productId);
        // Axes and values are deleted and written again with fresh local ids. The option rows stay
        // for now, because their data is still needed for the matching by name below.
        ex.execute("DELETE FROM catalog_product_variation_values WHERE store_id = ? AND product_id = ?", owner);
        ex.execute("DELETE FROM catalog_product_variations WHERE store_id = ? AND product_id = ?", owner);

        std::vector<VariantAxis> saved;
        for (const auto &a : axes) {
            VariantAxis clean;
            clean.name = trim(a.name);
            for (const auto &v : a.values) {
                auto tv = trim(v);
                if (!tv.empty()) clean.values.push_back(std::move(tv));
            }
            // The same conditions as in buildCombos, so that the stored axes are exactly the ones
            // the combinations are made from.
            if (clean.name.empty() || clean.values.empty()) continue;
            clean.id = ids.take(ex, "catalog_product_variations");
            Json axisRow = {{"id", *clean.id},   {"store_id", storeId}, {"product_id", productId},
                            {"name", clean.name}, {"synced_at", now}};
            ex.insert("catalog_product_variations", axisRow);
            for (const auto &v : clean.values) {
                // Value ids come from the same counter as the axis ids, so an axis with two values
                // uses up three numbers.
                Json valueRow = {{"id", ids.take(ex, "catalog_product_variation_values")},
                                 {"store_id", storeId},
                                 {"product_id", productId},
                                 {"variation_id", *clean.id},
                                 {"name", v},
                                 {"synced_at", now}};
                ex.insert("catalog_product_variation_values", valueRow);
            }
            saved.push_back(std::move(clean));
        }

        // Names come from the values alone: renaming an axis keeps each option's name, while
        // adding a Color axis with Red turns S into S_Red, which counts as a new option unless the
        // caller supplies data under that name.
        const auto combos = ProductVariantService::buildCombos(saved);
        std::set<std::string> comboNames;
        for (const auto &c : combos) comboNames.insert(c.name);

        // The map finds a row by its name, while the list keeps each row read, so the cleanup at
        // the end looks at all of them.
        std::map<std::string, LocalProductOption> current;
        std::vector<LocalProductOption> currentRows;
        for (const auto &r :
             ex.query("SELECT * FROM catalog_product_options WHERE store_id = ? AND product_id = ?", owner)) {
            auto o = LocalProductOption::fromRow(r);
            current[o.name] = o;
            currentRows.push_back(std::move(o));
        }

        for (const auto &c : combos) {
            const LocalProductOption *found = nullptr;
            // Data handed in by the caller comes before what is stored, so edits not yet saved on
            // a screen survive the rebuild. The pointer stays valid because neither map changes
            // during the loop.
            if (auto it = existing.find(c.name); it != existing.end())
                found = &it->second;
            else if (auto jt = current.find(c.name); jt != current.end())
                found = &jt->second;

            Json row = Json::object();
            // Keeping the id lets references to the option go on working after a rebuild. Only a
            // new name, or a caller's entry without an id, draws a fresh local one.
            row["id"] = found && found->id != 0 ? found->id : ids.take(ex, "catalog_product_options");
            row["store_id"] = storeId;
            row["product_id"] = productId;
            row["name"] = c.name;
            // A new option of "Shirt" named "S_Red" gets the product name "Shirt S Red"; a matched
            // option keeps the one it has.
            row["product_name"] = found ? json_util::orNull(found->productName) : Json(productName + " " + replaceAll(c.name, '_', ' '));
            row["var_details"] = c.details.dump();
            // A matched option without a price stays without one, and toSyncJson fills in the
            // default when sending; only a new option gets the default price copied into its row.
            // The sizes further down differ, as an empty or zero size on a matched option is
            // replaced by the default right here.
            row["price"] = json_util::orNull(found ? found->price : defaults.price);
            row["compare_at_price"] = json_util::orNull(found ? found->compareAtPrice : defaults.compareAtPrice);
            row["cost_per_item"] = json_util::orNull(found ? found->costPerItem : defaults.costPerItem);
            row["packaging_cost"] = json_util::orNull(found ? found->packagingCost : defaults.packagingCost);
            row["sku"] = found ? json_util::orNull(found->sku) : Json();
            row["sku_custom"] = found ? json_util::orNull(found->skuCustom) : Json();
            // A new combination starts with no stock, since there is no way to tell how much of
            // the former stock belongs to it.
            row["stock"] = found ? found->stock : 0.0;
            row["stock_alert"] = found ? found->stockAlert : 0.0;
            row["weight"] = json_util::orNull(found ? effective(found->weight, defaults.weight) : defaults.weight);
            row["length"] = json_util::orNull(found ? effective(found->length, defaults.length) : defaults.length);
            row["width"] = json_util::orNull(found ? effective(found->width, defaults.width) : defaults.width);
            row["height"] = json_util::orNull(found ? effective(found->height, defaults.height) : defaults.height);
            row["description"] = found ? json_util::orNull(found->description) : Json();
            row["highlights"] = found ? json_util::orNull(found->highlights) : Json();
            row["specifications"] = found ? json_util::orNull(found->specifications) : Json();
            row["images_json"] = found ? json_util::orNull(found->imagesJson) : Json();
            row["local_image_path"] = found ? json_util::orNull(found->localImagePath) : Json();
            row["mfg_date"] = found ? json_util::orNull(found->mfgDate) : Json();
            row["exp_date"] = found ? json_util::orNull(found->expDate) : Json();
            row["batch_no"] = found ? json_util::orNull(found->batchNo) : Json();
            row["batch_no_custom"] = found ? json_util::orNull(found->batchNoCustom) : Json();
            row["remote_image_url"] = found ? json_util::orNull(found->remoteImageUrl) : Json();
            row["synced_at"] = now;
            // A matched option's old row is still in the table under the same id, so a plain
            // insert would fail on it.
            ex.insert("catalog_product_options", row, sqldb::Conflict::Replace);
        }

        for (const auto &o : currentRows) {
            // Drops the rows whose name is no longer among the combinations. With no usable axis
            // left there are no combinations, and so all the former options go.
            if (comboNames.count(o.name)) continue;
            ex.execute("DELETE FROM catalog_product_options WHERE store_id = ? AND product_id = ? AND id = ?",
                       sqldb::args(storeId, productId, o.id));
        }

        // Summed only after the inserts and deletions, so it counts the new set of options and
        // nothing of the removed ones.
        const double total = catalog_sql::optionStockSum(ex, storeId, productId);
        Json product = Json::object();
        product["has_variants"] = combos.empty() ? 0 : 1;
        product["synced_at"] = now;
        // A product left without variants keeps its stock figure; the sum over no options would
        // wipe it.
        if (!combos.empty()) product["stock"] = total;
        ex.update("catalog_products", product, "store_id = ? AND id = ?", sqldb::args(storeId, productId));
    });
    co_await future;
}

// Writes all the editable fields of one option at once, so the caller must pass a complete option:
// a field left empty clears its column. The name, product name and variation details are not
// written, which keeps the option matched to its combination.
QCoro::Task<void> ProductVariantService::updateOptionLocal(LocalProductOption o) {
    auto db = database();
    const std::string now = time_text::nowLocalIso();
    Json values = Json::object();
    values["price"] = json_util::orNull(o.price);
    values["compare_at_price"] = json_util::orNull(o.compareAtPrice);
    values["cost_per_item"] = json_util::orNull(o.costPerItem);
    values["packaging_cost"] = json_util::orNull(o.packagingCost);
    values["sku"] = json_util::orNull(o.sku);
    values["sku_custom"] = json_util::orNull(o.skuCustom);
    values["stock"] = o.stock;
    values["stock_alert"] = o.stockAlert;
    values["weight"] = json_util::orNull(o.weight);
    values["length"] = json_util::orNull(o.length);
    values["width"] = json_util::orNull(o.width);
    values["height"] = json_util::orNull(o.height);
    values["description"] = json_util::orNull(o.description);
    values["highlights"] = json_util::orNull(o.highlights);
    values["specifications"] = json_util::orNull(o.specifications);
    values["images_json"] = json_util::orNull(o.imagesJson);
    values["local_image_path"] = json_util::orNull(o.localImagePath);
    values["mfg_date"] = json_util::orNull(o.mfgDate);
    values["exp_date"] = json_util::orNull(o.expDate);
    values["batch_no"] = json_util::orNull(o.batchNo);
    values["batch_no_custom"] = json_util::orNull(o.batchNoCustom);
    values["remote_image_url"] = json_util::orNull(o.remoteImageUrl);
    values["synced_at"] = now;
    CatalogRepository::markProductsChanged(o.storeId);
    // The option and the product's stock, which sums its options, change together.
    auto future = db->transaction([values, now, storeId = o.storeId, givenProductId = o.productId,
                                   optionId = o.id](sqldb::SqlExec &ex) {
        const int64_t productId = currentId(ex, storeId, givenProductId);
        ex.update("catalog_product_options", values, "store_id = ? AND product_id = ? AND id = ?",
                  sqldb::args(storeId, productId, optionId));
        Json product = Json::object();
        // Read after the update in the same transaction, so the sum already holds the new amount:
        // options of 4 and 6 with the first set to 1 give the product 7.
        product["stock"] = catalog_sql::optionStockSum(ex, storeId, productId);
        product["has_variants"] = 1;
        product["synced_at"] = now;
        ex.update("catalog_products", product, "store_id = ? AND id = ?", sqldb::args(storeId, productId));
    });
    co_await future;
}

// Runs clearVariantsIn in its own transaction, after finding the row the product has now.
QCoro::Task<void> ProductVariantService::clearVariants(int64_t productId, int64_t storeId) {
    auto db = database();
    const std::string now = time_text::nowLocalIso();
    CatalogRepository::markProductsChanged(storeId);
    auto future =
        db->transaction([=](sqldb::SqlExec &ex) { clearVariantsIn(ex, currentId(ex, storeId, productId), storeId, now); });
    co_await future;
}

// Removes the options, values and axes and marks the product as having no variants, leaving its
// stock figure as it was. The product id is used as given, so a caller that may hold an old local
// id has to resolve it first, and the deletions are only as atomic as the caller's transaction.
void ProductVariantService::clearVariantsIn(sqldb::SqlExec &ex, int64_t productId, int64_t storeId,
                                            const std::string &now) {
    const auto owner = sqldb::args(storeId, productId);
    ex.execute("DELETE FROM catalog_product_options WHERE store_id = ? AND product_id = ?", owner);
    ex.execute("DELETE FROM catalog_product_variation_values WHERE store_id = ? AND product_id = ?", owner);
    ex.execute("DELETE FROM catalog_product_variations WHERE store_id = ? AND product_id = ?", owner);
    Json product = {{"has_variants", 0}, {"synced_at", now}};
    ex.update("catalog_products", product, "store_id = ? AND id = ?", owner);
}

// Runs replaceFromServerIn in a transaction of its own. The clock is read once beforehand, so the
// rows written share one sync time and one starting point for local ids.
QCoro::Task<void> ProductVariantService::replaceFromServer(std::vector<Json> axes, std::vector<Json> options,
                                                           int64_t productId, int64_t storeId) {
    auto db = database();
    const int64_t t = platform::Registry::clock().nowMicros();
    const std::string now = time_text::nowLocalIso();
    CatalogRepository::markProductsChanged(storeId);
    auto future = db->transaction([=, axes = std::move(axes), options = std::move(options)](sqldb::SqlExec &ex) {
        replaceFromServerIn(ex, axes, options, productId, storeId, t, now);
    });
    co_await future;
}

// Replaces the axes, values and options of a product with the server's lists: it notes what was
// made locally, deletes all the rows, then inserts what was sent. Incomplete entries are filled in
// or skipped, and rows sent without an id get a local one. The product's own stock is not
// recalculated here.
void ProductVariantService::replaceFromServerIn(sqldb::SqlExec &ex, const std::vector<Json> &axes,
                                                const std::vector<Json> &options, int64_t productId, int64_t storeId,
                                                int64_t micros, const std::string &now) {
    LocalIds ids(micros);
    const auto owner = sqldb::args(storeId, productId);
    // Options made here that the server now holds under its own ids, by name (unique
    // within a product). Their stock is this computer's: sales made since the push was
    // queued are off it, and reach the server after it.
    std::map<std::string, std::pair<int64_t, Json>> madeHere;
    // Must be read before the deletions below, because afterwards neither the local ids nor their
    // stock can be found.
    for (const auto &r : ex.query("SELECT id, name, stock FROM catalog_product_options "
                                  "WHERE store_id = ? AND product_id = ? AND id < 0",
                                  owner))
        madeHere[asText(get(r, "name")).value_or("")] = {asInt(get(r, "id")).value_or(0), get(r, "stock")};
    ex.execute("DELETE FROM catalog_product_variation_values WHERE store_id = ? AND product_id = ?", owner);
    ex.execute("DELETE FROM catalog_product_variations WHERE store_id = ? AND product_id = ?", owner);
    ex.execute("DELETE FROM catalog_product_options WHERE store_id = ? AND product_id = ?", owner);

    for (const auto &a : axes) {
        const auto name = asText(get(a, "name")).value_or("");
        if (name.empty()) continue;
        const auto sentId = asIntLoose(get(a, "id"));
        // The server's id is kept when it can be read as a number; otherwise the axis gets a local
        // id, which its values then refer to.
        const int64_t axisId = sentId ? *sentId : ids.take(ex, "catalog_product_variations");
        Json axisRow = {{"id", axisId},   {"store_id", storeId}, {"product_id", productId},
                        {"name", name}, {"synced_at", now}};
        // Replace lets a later entry with the same id take the place of an earlier one instead of
        // failing the whole transaction.
        ex.insert("catalog_product_variations", axisRow, sqldb::Conflict::Replace);
        const Json &values = get(a, "values");
        // An axis whose values are missing or not a list is still stored, only without values.
        if (!values.is_array()) continue;
        for (const auto &v : values) {
            // Values may arrive as plain text or as objects with a name and perhaps an id. Both
            // end up as trimmed text, and blank ones are skipped.
            const auto text = trim(v.is_object() ? asText(get(v, "name")).value_or("") : asText(v).value_or(""));
            if (text.empty()) continue;
            std::optional<int64_t> valueId;
            if (v.is_object()) valueId = asIntLoose(get(v, "id"));
            Json valueRow = {{"id", valueId ? *valueId : ids.take(ex, "catalog_product_variation_values")},
                             {"store_id", storeId},
                             {"product_id", productId},
                             {"variation_id", axisId},
                             {"name", text},
                             {"synced_at", now}};
            ex.insert("catalog_product_variation_values", valueRow, sqldb::Conflict::Replace);
        }
    }

    for (const auto &o : options) {
        Json row = Json::object();
        const auto sentId = asIntLoose(get(o, "id"));
        row["id"] = sentId ? *sentId : ids.take(ex, "catalog_product_options");
        row["store_id"] = storeId;
        row["product_id"] = productId;
        row["name"] = asText(get(o, "name")).value_or("");
        row["product_name"] = json_util::orNull(asText(get(o, "product_name")));
        // Lists and objects go in as JSON text, which parseStored turns back into the same
        // structure when a sync payload is built.
        row["var_details"] = textOrJson(get(o, "var_details"));
        for (const char *k : {"price", "compare_at_price", "cost_per_item", "packaging_cost"})
            row[k] = amount(get(o, k));
        row["sku"] = json_util::orNull(asText(get(o, "sku")));
        row["sku_custom"] = json_util::orNull(asText(get(o, "sku_custom")));
        // The columns are NOT NULL: a null sent by the server counts as absent.
        row["stock"] = get(o, "stock").is_null() ? Json(0.0) : amount(get(o, "stock"));
        row["stock_alert"] = get(o, "stock_alert").is_null() ? Json(0.0) : amount(get(o, "stock_alert"));
        // A second check is needed because amount() also gives null for a list or an object, and a
        // null would fail the insert.
        if (row["stock"].is_null()) row["stock"] = 0.0;
        if (row["stock_alert"].is_null()) row["stock_alert"] = 0.0;
        for (const char *k : {"weight", "length", "width", "height"}) row[k] = amount(get(o, k));
        row["description"] = json_util::orNull(asText(get(o, "description")));
        row["highlights"] = textOrJson(get(o, "highlights"));
        row["specifications"] = textOrJson(get(o, "specifications"));
        // The server's key differs from the column: "images" is stored as images_json, as
        // "image_url" further down becomes remote_image_url.
        row["images_json"] = textOrJson(get(o, "images"));
        row["local_image_path"] = nullptr;
        row["mfg_date"] = json_util::orNull(asText(get(o, "mfg_date")));
        row["exp_date"] = json_util::orNull(asText(get(o, "exp_date")));
        row["batch_no"] = json_util::orNull(asText(get(o, "batch_no")));
        row["batch_no_custom"] = json_util::orNull(asText(get(o, "batch_no_custom")));
        row["remote_image_url"] = json_util::orNull(asText(get(o, "image_url")));
        row["synced_at"] = now;
        // Example: option -1700 named "S" has 4 in stock here and the server sends "S" as id 55
        // with 5. The row is stored as 55 with stock 4, and queued work that names -1700 is
        // pointed at 55.
        if (const auto local = madeHere.find(asText(row["name"]).value_or("")); local != madeHere.end()) {
            const int64_t serverId = row["id"].get<int64_t>();
            // A row that just drew a local id has no server id to move to, and an unchanged id
            // needs no remapping, so both keep the amount that was sent.
            if (serverId > 0 && serverId != local->second.first) {
                row["stock"] = local->second.second;
                OutboxRepository::remapOptionIdIn(ex, storeId, local->second.first, serverId, now);
            }
        }
        ex.insert("catalog_product_options", row, sqldb::Conflict::Replace);
    }

    // The flag follows the options and not the axes: axes sent without options leave the product
    // marked as having no variants.
    Json product = {{"has_variants", options.empty() ? 0 : 1}, {"synced_at", now}};
    ex.update("catalog_products", product, "store_id = ? AND id = ?", owner);
}

// Takes a sold quantity off the option and then sets the product's stock to the new sum. Without
// an option id, or when that option is not found under the product, the quantity comes off the
// product itself. Both updates rely on the caller's transaction to take effect together.
void ProductVariantService::deductSoldStockIn(sqldb::SqlExec &ex, int64_t storeId, int64_t productId,
                                              std::optional<int64_t> optionId, double quantity) {
    const Json option =
        optionId ? ex.queryFirst("SELECT id FROM catalog_product_options WHERE store_id = ? AND product_id = ? AND id = ?",
                                 sqldb::args(storeId, productId, *optionId))
                 : Json();
    // Anything but an object means that no option row was found, or that none was asked for.
    if (!option.is_object()) {
        CatalogRepository::deductStockIn(ex, productId, storeId, quantity);
        return;
    }
    CatalogRepository::noteLocalChange(storeId, "products");
    // Stock stops at zero: selling 3 of an option with 2 left gives 0.
    ex.execute("UPDATE catalog_product_options SET stock = MAX(0, stock - ?) WHERE store_id = ? AND product_id = ? AND id = ?",
               sqldb::args(quantity, storeId, productId, *optionId));
    // Summed again instead of subtracting the quantity, so the limit at zero carries over: with
    // options of 2 and 5, selling 3 of the first leaves the product at 5, not 4.
    ex.execute("UPDATE catalog_products SET stock = ? WHERE store_id = ? AND id = ?",
               sqldb::args(catalog_sql::optionStockSum(ex, storeId, productId), storeId, productId));
    CatalogRepository::noteProductsWritten(storeId, {productId});
}

// Finds the option a sale line means when the line may still carry a local id that the server has
// since replaced. If the option is found under a new id, the line is changed as well, so the
// stored sale and the stock deduction name the same row.
std::optional<int64_t> ProductVariantService::soldOptionIn(sqldb::SqlExec &ex, int64_t storeId, int64_t productId,
                                                          Json &line) {
    const std::optional<int64_t> id = asIntLoose(get(line, "option_id"));
    // No id, or an id that is not negative, is returned without a look in the database, as only
    // local ids are ever replaced.
    if (!id || *id >= 0) return id;
    const auto owner = sqldb::args(storeId, productId, *id);
    // The local row still exists under this id, so the line is right as it is.
    if (ex.queryFirst("SELECT id FROM catalog_product_options WHERE store_id = ? AND product_id = ? AND id = ?", owner)
            .is_object())
        return id;
    const std::optional<std::string> name = asText(get(line, "option_name"));
    if (!name) return id;
    // The name survives the change of id and is unique within a product, which makes it the link
    // between the old id and the new one.
    const Json byName = ex.queryFirst(
        "SELECT id FROM catalog_product_options WHERE store_id = ? AND product_id = ? AND name = ?",
        sqldb::args(storeId, productId, *name));
    const std::optional<int64_t> moved = asInt(get(byName, "id"));
    // With no match by name either, the old id is returned and the line stays unchanged;
    // deductSoldStockIn then finds no option and takes the quantity off the product.
    if (!moved) return id;
    line["option_id"] = *moved;
    return moved;
}

// Copies a picture into the app's own folder for the option and stores the new path in its row, so
// the photo no longer depends on the file that was picked. Returns no value when the source is not
// a file, and throws when the folder or the copy cannot be made.
QCoro::Task<std::optional<std::string>> ProductVariantService::attachLocalImage(int64_t optionId, int64_t productId,
                                                                                std::string sourcePath,
                                                                                int64_t storeId) {
    // Taken before any file work, so that with no open database the call fails without leaving a
    // copied photo behind.
    auto db = database();
    const QString source = QString::fromStdString(sourcePath);
    if (!QFileInfo(source).isFile()) co_return std::nullopt;

    const QString dir = QDir(platform::Registry::folders().appDataDir())
                            .filePath(QStringLiteral("variant_images/%1/%2/%3").arg(storeId).arg(productId).arg(optionId));
    // mkpath also succeeds when the folder already exists, so only a real failure gets here.
    if (!QDir().mkpath(dir)) throw std::runtime_error("Could not create the folder " + dir.toStdString());

    const QString suffix = QFileInfo(source).suffix();
    // suffix() comes without its dot: "photo.png" gives "png" and the target ends in ".png". A
    // file without an ending is stored as .jpg.
    const QString ext = suffix.isEmpty() ? QStringLiteral(".jpg") : "." + suffix;
    int64_t ms = platform::Registry::clock().nowMillis();
    QString target;
    // Two photos in the same millisecond must not share a file.
    do {
        // The number goes up after each try: if opt_1000.jpg exists, the next candidate is
        // opt_1001.jpg.
        target = QDir(dir).filePath(QStringLiteral("opt_%1%2").arg(ms++).arg(ext));
    } while (QFileInfo::exists(target));
    // The copy comes before the database update, so the row never points at a file that was not
    // written.
    if (!QFile::copy(source, target))
        throw std::runtime_error("Could not copy the photo to " + target.toStdString());

    const std::string path = target.toStdString();
    Json values = {{"local_image_path", path}, {"synced_at", time_text::nowLocalIso()}};
    auto future = db->run([=](sqldb::SqlExec &ex) {
        // The row is looked up under the product's present id, while the folder above is named
        // after the id the caller gave; the stored full path ties the two together.
        const auto where = sqldb::args(storeId, currentId(ex, storeId, productId), optionId);
        ex.update("catalog_product_options", values, "store_id = ? AND product_id = ? AND id = ?", where);
    });
    co_await future;
    co_return path;
}

// Builds the variant part of a product's sync data: product id, flag, axes and options. The caller
// decides through `hasVariants` whether rows are read at all, and the defaults fill the gaps of
// each option in toSyncJson.
QCoro::Task<Json> ProductVariantService::buildSyncPayload(bool hasVariants, int64_t productId, int64_t storeId,
                                                          VariantProductDefaults defaults) {
    if (!hasVariants) {
        // No variant row is read; only a local id looks up where its product went.
        if (productId < 0) {
            // The database is needed only on this path; a product with a server id and no variants
            // gets its payload even without an open database.
            auto db = database();
            auto moved = db->run([=](sqldb::SqlExec &ex) { return currentId(ex, storeId, productId); });
            productId = co_await moved;
        }
        Json empty = Json::object();
        empty["product_id"] = productId;
        empty["has_variants"] = false;
        // The lists are present but empty, so both forms of the payload have the same keys.
        empty["axes"] = Json::array();
        empty["options"] = Json::array();
        co_return empty;
    }
    auto db = database();
    // One read, so that the axes, the options and the product id are of one moment.
    auto future = db->run([=](sqldb::SqlExec &ex) {
        const int64_t id = currentId(ex, storeId, productId);
        Json payload = Json::object();
        payload["product_id"] = id;
        payload["has_variants"] = true;
        payload["axes"] = Json::array();
        for (const auto &a : axesIn(ex, id, storeId)) payload["axes"].push_back(a.toJson());
        payload["options"] = Json::array();
        // An option whose stored JSON does not parse throws inside the job, so no partial payload
        // is returned.
        for (const auto &o : optionsIn(ex, id, storeId)) payload["options"].push_back(o.toSyncJson(defaults));
        return payload;
    });
    co_return co_await future;
}

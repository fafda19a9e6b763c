/*
 * Turns one catalog_products row into a LocalProduct, whether the row comes as Json or as a
 * stepped database row. Each source has a small column reader with the same integer, real and text
 * calls, and one template fills the record from either. Values of an unexpected kind go through
 * shared conversion rules, so a damaged optional value becomes none or a default while a missing
 * id stops the build. The readers remember their last position, so the order of the reads affects
 * speed but not the result.
 */
#include "data/local/local_product.h"

#include "core/utils/errors.h"
#include "data/local/sql_database.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// The whole trimmed text has to be a number: "12.5" gives 12.5, but "12 kg" gives none because
// strtod stops before the end. The finite check also turns away "nan", "inf" and overflowing text
// such as "1e999", all of which strtod accepts.
std::optional<double> numberFromText(const std::string &raw) {
    const std::string t = json_util::trim(raw);
    if (t.empty()) return std::nullopt;
    const char *begin = t.c_str();
    char *end = nullptr;
    const double d = std::strtod(begin, &end);
    if (end != begin + t.size() || !std::isfinite(d)) return std::nullopt;
    return d;
}

// Finds the row's columns by name, each search starting where the last one ended: the
// record reads them in about the table's order, so a wide row costs one look per column.
class ProductColumns {
public:
    // Keeps a pointer into the row, so the row must outlive this reader. Anything but an object
    // leaves the pointer null, and every lookup then yields the null value.
    explicit ProductColumns(const Json &row) : members_(row.is_object() ? &row.get_ref<const Json::object_t &>() : nullptr) {}

    const Json &operator()(const char *key) {
        // Static because a reference to it is returned. Callers therefore can't tell a missing
        // column from a stored null.
        static const Json kNull;
        if (!members_ || members_->empty()) return kNull;
        const size_t n = members_->size();
        for (size_t step = 0; step < n; ++step) {
            // The modulo wraps the search: with 5 columns and next_ at 3 it visits 3, 4, 0, 1, 2.
            // It also covers next_ being equal to n after a hit on the last column. A miss leaves
            // next_ where it was.
            const size_t at = (next_ + step) % n;
            const auto member = members_->begin() + static_cast<std::ptrdiff_t>(at);
            if (member->first == key) {
                next_ = at + 1;
                return member->second;
            }
        }
        return kNull;
    }

private:
    const Json::object_t *members_;
    size_t next_ = 0;
};

std::optional<int64_t> productInt(const Json &v) {
    if (v.is_string()) {
        const std::string t = json_util::trim(v.get<std::string>());
        int64_t out = 0;
        // Tried before the double route so that large ids stay exact: 9007199254740993 would lose
        // its last digit as a double. Text that isn't a plain integer falls through, so "12.9"
        // becomes 12 and "-3.7" becomes -3.
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
        if (!t.empty() && ec == std::errc() && p == t.data() + t.size()) return out;
        auto d = numberFromText(t);
        // Casting a double outside the int64_t range is undefined, so the limit sits a little
        // below 2^63, which is about 9.223e18.
        if (!d || std::fabs(*d) >= 9.2e18) return std::nullopt;
        return static_cast<int64_t>(std::trunc(*d));
    }
    // A REAL beyond the integer range (one bad pulled value) reads as none.
    if (v.is_number_float() && !(std::fabs(v.get<double>()) < 9.2e18)) return std::nullopt;
    return json_util::asInt(v);
}

// Unlike productInt, this sets no size limit; text only has to be a complete, finite number.
std::optional<double> productReal(const Json &v) {
    if (v.is_string()) return numberFromText(v.get<std::string>());
    return json_util::asDouble(v);
}

std::optional<std::string> productText(const Json &v) { return json_util::asText(v); }

// A row given as Json, each value read by the rules above.
class JsonProductColumns {
public:
    explicit JsonProductColumns(const Json &row) : find_(row) {}
    std::optional<int64_t> integer(const char *key) { return productInt(find_(key)); }
    std::optional<double> real(const char *key) { return productReal(find_(key)); }
    std::optional<std::string> text(const char *key) { return productText(find_(key)); }

private:
    ProductColumns find_;
};

// A stepped row read in place: the usual kinds directly, anything else through the
// Json rules, so both sources give the same record.
class StepProductColumns {
public:
    // Holds the view by reference and reads columns on demand, so the view must stay on the same
    // row until the record is built.
    explicit StepProductColumns(const sqldb::RowView &row) : row_(row) {}
    std::optional<int64_t> integer(const char *key) {
        const int c = find(key);
        // A column absent from the result is treated as a Json null, just as the Json reader does.
        if (c < 0) return productInt(Json());
        switch (row_.type(c)) {
        case sqldb::RowView::Type::integer: return row_.integer(c);
        case sqldb::RowView::Type::null: return std::nullopt;
        // Text or a REAL in an integer column lands here, so "7" still reads as 7 and 7.9 held as
        // text reads as 7.
        default: return productInt(row_.value(c));
        }
    }
    std::optional<double> real(const char *key) {
        const int c = find(key);
        if (c < 0) return productReal(Json());
        switch (row_.type(c)) {
        case sqldb::RowView::Type::real: return row_.real(c);
        // SQLite can hand back a whole number as an integer where a real is wanted; it is widened
        // here without building a Json value.
        case sqldb::RowView::Type::integer: return double(row_.integer(c));
        case sqldb::RowView::Type::null: return std::nullopt;
        default: return productReal(row_.value(c));
        }
    }
    // Straight into the record's own kind of text: no std::string in between.
    OptionalText text(const char *key) {
        const int c = find(key);
        if (c < 0) return productText(Json());
        switch (row_.type(c)) {
        case sqldb::RowView::Type::text: return OptionalText(row_.text(c));
        case sqldb::RowView::Type::null: return std::nullopt;
        default: return productText(row_.value(c));
        }
    }

private:
    // As ProductColumns: each search starts where the last one ended.
    int find(const char *key) {
        const int n = row_.columnCount();
        for (int step = 0; step < n; ++step) {
            const int at = (next_ + step) % n;
            if (row_.name(at) == key) {
                next_ = at + 1;
                return at;
            }
        }
        // No column index is negative, so -1 safely marks a name that the row doesn't have.
        return -1;
    }

    const sqldb::RowView &row_;
    int next_ = 0;
};



// Works with any reader that offers integer, real and text by column name. The reader is taken by
// non-const reference because each lookup moves its position. Keep new reads near their column's
// place in the table, or the search has to pass over more columns.
template <typename Columns> LocalProduct buildProduct(Columns &col) {
    const auto id = col.integer("id");
    const auto storeId = col.integer("store_id");
    // Checked before anything else is read, since the record can't be identified without both ids.
    // Unusable means missing, null or not convertible, for example the text "abc".
    if (!id) throw TypeError("catalog_products row without a usable id");
    if (!storeId) throw TypeError("catalog_products row without a usable store_id");

    LocalProduct p;
    p.id = *id;
    p.storeId = *storeId;
    p.name = col.text("name").value_or("");
    p.nameLocal = col.text("name_local");
    p.sku = col.text("sku");
    p.skuCustom = col.text("sku_custom");
    // Columns with a fixed fallback use value_or, while optional ones such as price keep none, so
    // an unknown price stays distinct from a price of 0.
    p.stock = col.real("stock").value_or(0);
    // Flags compared with 1 are off unless the column reads as exactly 1: null, 0, 2 and
    // unreadable text all give false.
    p.published = (col.integer("published") == int64_t(1));
    p.productType = col.text("product_type");
    p.categoryId = col.integer("category_id");
    p.brandId = col.integer("brand_id");
    p.unitId = col.integer("unit_id");
    p.taxPackId = col.integer("tax_pack_id");
    p.categoryName = col.text("category_name");
    p.brandName = col.text("brand_name");
    p.unitName = col.text("unit_name");
    p.price = col.real("price");
    p.compareAtPrice = col.real("compare_at_price");
    p.costPrice = col.real("cost_price");
    p.taxRate = col.real("tax_rate");
    p.imageUrl = col.text("image_url");
    p.localImagePath = col.text("local_image_path");
    p.tags = col.text("tags");
    p.description = col.text("description");
    p.weight = col.real("weight");
    p.packagingCost = col.real("packaging_cost");
    p.packagingCostToSelfPickup = (col.integer("packaging_cost_to_self_pickup") == int64_t(1));
    p.packagingCostToHomeDelivery = (col.integer("packaging_cost_to_home_delivery") == int64_t(1));
    p.discountPercent = col.real("discount_percent");
    p.stockAlert = col.real("stock_alert").value_or(0);
    p.taxMode = col.integer("tax_mode").value_or(0);
    p.length = col.real("length");
    p.width = col.real("width");
    p.height = col.real("height");
    // The opposite test, for flags that are on by default: an empty optional is unequal to 0, so
    // null, a missing column or unreadable text gives true, and only 0 turns the flag off.
    // Changing this to == 1 would switch off products whose column was never filled.
    p.buyable = (col.integer("buyable") != int64_t(0));
    p.selfPickup = (col.integer("self_pickup") != int64_t(0));
    p.homeDelivery = (col.integer("home_delivery") == int64_t(1));
    p.cod = (col.integer("cod") != int64_t(0));
    p.codWithAdvance = (col.integer("cod_with_advance") == int64_t(1));
    p.codWithAdvancePercent = col.real("cod_with_advance_percent");
    // Falls back to 1, the same default as the struct's own initializer, so a row without this
    // column matches a freshly made record.
    p.deliveryType = col.integer("delivery_type").value_or(1);
    p.deliveryCost = col.real("delivery_cost");
    p.separateShipping = (col.integer("separate_shipping") == int64_t(1));
    p.strictShipping = (col.integer("strict_shipping") == int64_t(1));
    p.hideOnOutOfStock = (col.integer("hide_on_out_of_stock") == int64_t(1));
    p.showcase = (col.integer("showcase") == int64_t(1));
    p.hasVariants = (col.integer("has_variants") == int64_t(1));
    p.hsnSac = col.text("hsn_sac");
    p.mfgDate = col.text("mfg_date");
    p.expDate = col.text("exp_date");
    p.batchNo = col.text("batch_no");
    p.batchNoCustom = col.text("batch_no_custom");
    p.secondaryUnitId = col.integer("secondary_unit_id");
    p.secondaryUnitName = col.text("secondary_unit_name");
    p.unitConvRate = col.real("unit_conv_rate");
    p.secUnitIsAssortment = (col.integer("sec_unit_is_assortment") == int64_t(1));
    p.minBuyableQty = col.real("min_buyable_qty");
    p.minBuyableQtyUnit = col.integer("min_buyable_qty_unit");
    p.maxBuyableQty = col.real("max_buyable_qty");
    p.maxBuyableQtyUnit = col.integer("max_buyable_qty_unit");
    p.bargain = col.text("bargain");
    p.listingType = col.text("listing_type");
    p.wholesalePrice = col.real("wholesale_price");
    p.wholesaleMinQty = col.real("wholesale_min_qty");
    p.wholesaleUnitId = col.integer("wholesale_unit_id");
    p.wholesalePackagingCost = col.real("wholesale_packaging_cost");
    p.archived = (col.integer("archived") == int64_t(1));
    p.updatedAt = col.text("updated_at");
    return p;
}

} // namespace

// A Json value that isn't an object reads as having no columns, so it ends in the TypeError for
// the id.
LocalProduct LocalProduct::fromRow(const Json &row) {
    JsonProductColumns col(row);
    return buildProduct(col);
}

// The reader is made anew for each row, so its search starts at the first column every time.
LocalProduct LocalProduct::fromRow(const sqldb::RowView &row) {
    StepProductColumns col(row);
    return buildProduct(col);
}

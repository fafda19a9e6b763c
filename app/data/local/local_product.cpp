#include "data/local/local_product.h"

#include "core/utils/errors.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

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
    explicit ProductColumns(const Json &row) : members_(row.is_object() ? &row.get_ref<const Json::object_t &>() : nullptr) {}

    const Json &operator()(const char *key) {
        static const Json kNull;
        if (!members_ || members_->empty()) return kNull;
        const size_t n = members_->size();
        for (size_t step = 0; step < n; ++step) {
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
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
        if (!t.empty() && ec == std::errc() && p == t.data() + t.size()) return out;
        auto d = numberFromText(t);
        if (!d || std::fabs(*d) >= 9.2e18) return std::nullopt;
        return static_cast<int64_t>(std::trunc(*d));
    }
    // A REAL beyond the integer range (one bad pulled value) reads as none.
    if (v.is_number_float() && !(std::fabs(v.get<double>()) < 9.2e18)) return std::nullopt;
    return json_util::asInt(v);
}

std::optional<double> productReal(const Json &v) {
    if (v.is_string()) return numberFromText(v.get<std::string>());
    return json_util::asDouble(v);
}

std::optional<std::string> productText(const Json &v) { return json_util::asText(v); }

bool productFlagSet(const Json &v) { return productInt(v) == int64_t(1); }
bool productFlagClear(const Json &v) { return productInt(v) != int64_t(0); }

} // namespace

LocalProduct LocalProduct::fromRow(const Json &row) {
    ProductColumns col(row);
    const auto id = productInt(col("id"));
    const auto storeId = productInt(col("store_id"));
    if (!id) throw TypeError("catalog_products row without a usable id");
    if (!storeId) throw TypeError("catalog_products row without a usable store_id");

    LocalProduct p;
    p.id = *id;
    p.storeId = *storeId;
    p.name = productText(col("name")).value_or("");
    p.nameLocal = productText(col("name_local"));
    p.sku = productText(col("sku"));
    p.skuCustom = productText(col("sku_custom"));
    p.stock = productReal(col("stock")).value_or(0);
    p.published = productFlagSet(col("published"));
    p.productType = productText(col("product_type"));
    p.categoryId = productInt(col("category_id"));
    p.brandId = productInt(col("brand_id"));
    p.unitId = productInt(col("unit_id"));
    p.taxPackId = productInt(col("tax_pack_id"));
    p.categoryName = productText(col("category_name"));
    p.brandName = productText(col("brand_name"));
    p.unitName = productText(col("unit_name"));
    p.price = productReal(col("price"));
    p.compareAtPrice = productReal(col("compare_at_price"));
    p.costPrice = productReal(col("cost_price"));
    p.taxRate = productReal(col("tax_rate"));
    p.imageUrl = productText(col("image_url"));
    p.localImagePath = productText(col("local_image_path"));
    p.tags = productText(col("tags"));
    p.description = productText(col("description"));
    p.weight = productReal(col("weight"));
    p.packagingCost = productReal(col("packaging_cost"));
    p.packagingCostToSelfPickup = productFlagSet(col("packaging_cost_to_self_pickup"));
    p.packagingCostToHomeDelivery = productFlagSet(col("packaging_cost_to_home_delivery"));
    p.discountPercent = productReal(col("discount_percent"));
    p.stockAlert = productReal(col("stock_alert")).value_or(0);
    p.taxMode = productInt(col("tax_mode")).value_or(0);
    p.length = productReal(col("length"));
    p.width = productReal(col("width"));
    p.height = productReal(col("height"));
    p.buyable = productFlagClear(col("buyable"));
    p.selfPickup = productFlagClear(col("self_pickup"));
    p.homeDelivery = productFlagSet(col("home_delivery"));
    p.cod = productFlagClear(col("cod"));
    p.codWithAdvance = productFlagSet(col("cod_with_advance"));
    p.codWithAdvancePercent = productReal(col("cod_with_advance_percent"));
    p.deliveryType = productInt(col("delivery_type")).value_or(1);
    p.deliveryCost = productReal(col("delivery_cost"));
    p.separateShipping = productFlagSet(col("separate_shipping"));
    p.strictShipping = productFlagSet(col("strict_shipping"));
    p.hideOnOutOfStock = productFlagSet(col("hide_on_out_of_stock"));
    p.showcase = productFlagSet(col("showcase"));
    p.hasVariants = productFlagSet(col("has_variants"));
    p.hsnSac = productText(col("hsn_sac"));
    p.mfgDate = productText(col("mfg_date"));
    p.expDate = productText(col("exp_date"));
    p.batchNo = productText(col("batch_no"));
    p.batchNoCustom = productText(col("batch_no_custom"));
    p.secondaryUnitId = productInt(col("secondary_unit_id"));
    p.secondaryUnitName = productText(col("secondary_unit_name"));
    p.unitConvRate = productReal(col("unit_conv_rate"));
    p.secUnitIsAssortment = productFlagSet(col("sec_unit_is_assortment"));
    p.minBuyableQty = productReal(col("min_buyable_qty"));
    p.minBuyableQtyUnit = productInt(col("min_buyable_qty_unit"));
    p.maxBuyableQty = productReal(col("max_buyable_qty"));
    p.maxBuyableQtyUnit = productInt(col("max_buyable_qty_unit"));
    p.bargain = productText(col("bargain"));
    p.listingType = productText(col("listing_type"));
    p.wholesalePrice = productReal(col("wholesale_price"));
    p.wholesaleMinQty = productReal(col("wholesale_min_qty"));
    p.wholesaleUnitId = productInt(col("wholesale_unit_id"));
    p.wholesalePackagingCost = productReal(col("wholesale_packaging_cost"));
    p.archived = productFlagSet(col("archived"));
    p.updatedAt = productText(col("updated_at"));
    return p;
}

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

std::optional<int64_t> readInt(const Json &row, const char *key) {
    const Json &v = json_util::get(row, key);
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

std::optional<double> readReal(const Json &row, const char *key) {
    const Json &v = json_util::get(row, key);
    if (v.is_string()) return numberFromText(v.get<std::string>());
    return json_util::asDouble(v);
}

std::optional<std::string> readText(const Json &row, const char *key) {
    return json_util::asText(json_util::get(row, key));
}

bool setWhen1(const Json &row, const char *key) { return readInt(row, key) == int64_t(1); }
bool clearWhen0(const Json &row, const char *key) { return readInt(row, key) != int64_t(0); }

} // namespace

LocalProduct LocalProduct::fromRow(const Json &row) {
    const auto id = readInt(row, "id");
    const auto storeId = readInt(row, "store_id");
    if (!id) throw TypeError("catalog_products row without a usable id");
    if (!storeId) throw TypeError("catalog_products row without a usable store_id");

    LocalProduct p;
    p.id = *id;
    p.storeId = *storeId;
    p.name = readText(row, "name").value_or("");
    p.nameLocal = readText(row, "name_local");
    p.sku = readText(row, "sku");
    p.skuCustom = readText(row, "sku_custom");
    p.stock = readReal(row, "stock").value_or(0);
    p.published = setWhen1(row, "published");
    p.productType = readText(row, "product_type");
    p.categoryId = readInt(row, "category_id");
    p.brandId = readInt(row, "brand_id");
    p.unitId = readInt(row, "unit_id");
    p.taxPackId = readInt(row, "tax_pack_id");
    p.categoryName = readText(row, "category_name");
    p.brandName = readText(row, "brand_name");
    p.unitName = readText(row, "unit_name");
    p.price = readReal(row, "price");
    p.compareAtPrice = readReal(row, "compare_at_price");
    p.costPrice = readReal(row, "cost_price");
    p.taxRate = readReal(row, "tax_rate");
    p.imageUrl = readText(row, "image_url");
    p.localImagePath = readText(row, "local_image_path");
    p.tags = readText(row, "tags");
    p.description = readText(row, "description");
    p.weight = readReal(row, "weight");
    p.packagingCost = readReal(row, "packaging_cost");
    p.packagingCostToSelfPickup = setWhen1(row, "packaging_cost_to_self_pickup");
    p.packagingCostToHomeDelivery = setWhen1(row, "packaging_cost_to_home_delivery");
    p.discountPercent = readReal(row, "discount_percent");
    p.stockAlert = readReal(row, "stock_alert").value_or(0);
    p.taxMode = readInt(row, "tax_mode").value_or(0);
    p.length = readReal(row, "length");
    p.width = readReal(row, "width");
    p.height = readReal(row, "height");
    p.buyable = clearWhen0(row, "buyable");
    p.selfPickup = clearWhen0(row, "self_pickup");
    p.homeDelivery = setWhen1(row, "home_delivery");
    p.cod = clearWhen0(row, "cod");
    p.codWithAdvance = setWhen1(row, "cod_with_advance");
    p.codWithAdvancePercent = readReal(row, "cod_with_advance_percent");
    p.deliveryType = readInt(row, "delivery_type").value_or(1);
    p.deliveryCost = readReal(row, "delivery_cost");
    p.separateShipping = setWhen1(row, "separate_shipping");
    p.strictShipping = setWhen1(row, "strict_shipping");
    p.hideOnOutOfStock = setWhen1(row, "hide_on_out_of_stock");
    p.showcase = setWhen1(row, "showcase");
    p.hasVariants = setWhen1(row, "has_variants");
    p.hsnSac = readText(row, "hsn_sac");
    p.mfgDate = readText(row, "mfg_date");
    p.expDate = readText(row, "exp_date");
    p.batchNo = readText(row, "batch_no");
    p.batchNoCustom = readText(row, "batch_no_custom");
    p.secondaryUnitId = readInt(row, "secondary_unit_id");
    p.secondaryUnitName = readText(row, "secondary_unit_name");
    p.unitConvRate = readReal(row, "unit_conv_rate");
    p.secUnitIsAssortment = setWhen1(row, "sec_unit_is_assortment");
    p.minBuyableQty = readReal(row, "min_buyable_qty");
    p.minBuyableQtyUnit = readInt(row, "min_buyable_qty_unit");
    p.maxBuyableQty = readReal(row, "max_buyable_qty");
    p.maxBuyableQtyUnit = readInt(row, "max_buyable_qty_unit");
    p.bargain = readText(row, "bargain");
    p.listingType = readText(row, "listing_type");
    p.wholesalePrice = readReal(row, "wholesale_price");
    p.wholesaleMinQty = readReal(row, "wholesale_min_qty");
    p.wholesaleUnitId = readInt(row, "wholesale_unit_id");
    p.wholesalePackagingCost = readReal(row, "wholesale_packaging_cost");
    p.archived = setWhen1(row, "archived");
    p.updatedAt = readText(row, "updated_at");
    return p;
}

/*
 * Carries a product from its stored record into the editor's text fields and back out as the
 * upsert payload. fillFrom writes numbers as text, the steps edit those texts, and buildPayload
 * parses them again, so the formatters must produce text that parseNumber accepts. The two
 * conversion texts fold into one signed rate and are split again on loading. Names and the tax
 * rate in the payload are looked up in the rows the form holds, so these lists have to be loaded
 * before the payload is built.
 */
#include "features/store/products/rules/product_edit_form.h"

#include "core/utils/money_format.h"
#include "data/local/product_sku.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace product_edit_form {
namespace {

// -0 would show as "-0"; the fields never mean a signed zero.
double unsignedZero(double v) { return v == 0.0 ? 0.0 : v; }

// to_chars without a precision gives the fewest digits that read back as the same double, and the
// fixed format keeps exponents out of the fields. The buffer has room for every finite double: the
// largest takes 309 digits, and tiny ones stay below 400 characters with their leading zeros.
std::string shortestFixed(double v) {
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, unsignedZero(v), std::chars_format::fixed);
    if (ec != std::errc()) return std::to_string(v);
    return std::string(buf, end);
}

} // namespace

std::optional<double> parseNumber(std::string_view text) {
    // from_chars does not skip leading blanks, so the text is trimmed first.
    std::string t = json_util::trim(std::string(text));
    // from_chars takes no leading plus; accept one in front of a digit or point.
    if (t.size() > 1 && t[0] == '+' && t[1] != '-' && t[1] != '+') t.erase(0, 1);
    if (t.empty()) return std::nullopt;
    double out = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out, std::chars_format::general);
    // Three ways to fail: a value out of range such as "1e999" sets ec, "1,5" stops at the comma
    // before the end of the text, and "inf" parses but is not finite.
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(out)) return std::nullopt;
    return out;
}

// The money rounding of the screens, without the thousands separators a field cannot read back.
std::string twoDecimals(double v) { return MoneyFormat::amount(v).remove(u',').toStdString(); }

std::string plainDecimal(double v) {
    std::string s = shortestFixed(v);
    // The finite test keeps ".0" off texts such as "inf" and "nan".
    if (std::isfinite(v) && s.find('.') == std::string::npos) s += ".0";
    return s;
}

const Json *rowById(const std::vector<Json> &rows, std::optional<int64_t> id) {
    // Needed for more than speed: a row whose id does not read as an integer yields an empty
    // optional, which would compare equal to a missing id and return that row.
    if (!id) return nullptr;
    for (const Json &row : rows)
        if (json_util::asIntLoose(json_util::get(row, "id")) == id) return &row;
    return nullptr;
}

std::optional<double> numberValue(const Json &v) {
    if (v.is_string()) return parseNumber(v.get<std::string>());
    if (v.is_number()) return v.get<double>();
    return std::nullopt;
}

std::string fmtNum(double v) { return shortestFixed(v); }

bool customSkuIsSystemCode(const std::string &trimmedCustom, const std::optional<std::string> &sku,
                           int64_t storeId) {
    if (trimmedCustom.empty()) return true;
    // The stored SKU is trimmed as well, since the custom text arrives trimmed and blanks around
    // the stored one would make equal codes differ.
    if (sku && trimmedCustom == json_util::trim(*sku)) return true;
    return product_sku::isProvisionalLocalSku(trimmedCustom, storeId) ||
           product_sku::isStoreSystemSkuForm(trimmedCustom, storeId);
}

} // namespace product_edit_form

namespace {

using product_edit_form::parseNumber;
using product_edit_form::plainDecimal;
using product_edit_form::numberValue;
using product_edit_form::rowById;
using product_edit_form::twoDecimals;

bool isFixedType(const std::string &type) {
    for (const char *t : product_edit_form::kFixedProductTypes)
        if (type == t) return true;
    return false;
}

bool isBlank(const std::optional<std::string> &s) { return !s || json_util::trim(*s).empty(); }

std::string twoDecimalsOrEmpty(const std::optional<double> &v) { return v ? twoDecimals(*v) : std::string(); }
std::string plainOrEmpty(const std::optional<double> &v) { return v ? plainDecimal(*v) : std::string(); }

std::optional<std::string> nameById(const std::vector<Json> &rows, std::optional<int64_t> id) {
    const Json *row = rowById(rows, id);
    return row ? json_util::asText(json_util::get(*row, "name")) : std::nullopt;
}

// A trimmed text, none when empty.
Json textOrNull(const std::string &s) {
    std::string t = json_util::trim(s);
    return t.empty() ? Json() : Json(std::move(t));
}

// The fallback stands in for unreadable text as well as empty text: "abc" as a price is sent as 0.
// Fields where "not given" must differ from a number use parsedOrNull instead.
Json parsedOr(const std::string &text, double fallback) { return Json(parseNumber(text).value_or(fallback)); }
Json parsedOrNull(const std::string &text) { return json_util::orNull(parseNumber(text)); }
Json yesNo(bool b) { return Json(b ? 1 : 0); }

} // namespace

// Absent optional texts become empty strings, and quantities, units and modes get working
// defaults, so the widgets need no case for missing values. Since the payload is built from these
// fields, whatever default or rounding is applied here is also what a save without edits sends.
void ProductEditForm::fillFrom(const LocalProduct &p) {
    opened = p;

    nameText = p.name;
    nameLocalText = p.nameLocal.value_or("");
    skuCustomText = isBlank(p.skuCustom) ? std::string() : *p.skuCustom;
    tagsText = p.tags.value_or("");
    hsnSacText = p.hsnSac.value_or("");
    mfgDateText = p.mfgDate.value_or("");
    expDateText = p.expDate.value_or("");
    // The custom batch number wins over the plain one. Whichever is shown goes out under
    // batch_no_custom, as the form has a single batch field.
    batchNoText = !isBlank(p.batchNoCustom) ? *p.batchNoCustom : p.batchNo.value_or("");
    descriptionText = p.description.value_or("");

    // Money is held with two decimals, so a stored 12.346 becomes "12.35" and is sent back as
    // 12.35. An absent price stays empty rather than "0.00".
    priceText = twoDecimalsOrEmpty(p.price);
    compareAtPriceText = twoDecimalsOrEmpty(p.compareAtPrice);
    costPriceText = twoDecimalsOrEmpty(p.costPrice);
    discountPercentText = twoDecimalsOrEmpty(p.discountPercent);
    stockText = plainDecimal(p.stock);
    stockAlertText = plainDecimal(p.stockAlert);
    weightText = plainOrEmpty(p.weight);
    lengthText = plainOrEmpty(p.length);
    widthText = plainOrEmpty(p.width);
    heightText = plainOrEmpty(p.height);
    packagingCostText = twoDecimalsOrEmpty(p.packagingCost);
    codAdvancePercentText = plainOrEmpty(p.codWithAdvancePercent);
    // A zero cost shows as an empty field; buildPayload reads the empty text as 0 again when the
    // delivery type is 3.
    deliveryCostText = p.deliveryCost && *p.deliveryCost > 0 ? twoDecimals(*p.deliveryCost) : std::string();

    const auto [secondary, primary] = splitUnitConv(p.unitConvRate);
    secondaryConvText = fmtNum(secondary);
    primaryConvText = fmtNum(primary);
    minQtyText = fmtNum(p.minBuyableQty.value_or(1));
    maxQtyText = fmtNum(p.maxBuyableQty.value_or(100));
    wholesalePriceText = twoDecimalsOrEmpty(p.wholesalePrice);
    wholesaleMinQtyText = fmtNum(p.wholesaleMinQty.value_or(1));
    wholesalePackagingCostText = twoDecimalsOrEmpty(p.wholesalePackagingCost);

    sku = p.sku;
    const std::string type = p.productType.value_or("");
    if (type.empty()) {
        productType = "NEW";
        customProductType = false;
        customTypeText.clear();
    } else if (isFixedType(type)) {
        productType = type;
        customProductType = false;
        customTypeText.clear();
    } else {
        // productType holds only the marker, while the real text goes to customTypeText.
        // buildPayload chooses between them by customProductType, so the flag and the marker have
        // to be set together or the marker itself would be sent.
        productType = product_edit_form::kCustomProductType;
        customProductType = true;
        customTypeText = type;
    }

    categoryId = p.categoryId;
    brandId = p.brandId;
    unitId = p.unitId;
    secondaryUnitId = p.secondaryUnitId;
    // A quantity unit that was not stored means the primary unit; buildPayload applies the same
    // rule when one is unset.
    minQtyUnitId = p.minBuyableQtyUnit ? p.minBuyableQtyUnit : p.unitId;
    maxQtyUnitId = p.maxBuyableQtyUnit ? p.maxBuyableQtyUnit : p.unitId;
    wholesaleUnitId = p.wholesaleUnitId ? p.wholesaleUnitId : p.unitId;
    taxMode = p.taxMode;
    // A pack left on an untaxed product is dropped, so turning tax on later starts without a pack
    // and checkPricing asks for one.
    taxPackId = p.taxMode == 0 ? std::nullopt : p.taxPackId;
    secUnitIsAssortment = p.secUnitIsAssortment;
    bargain = p.bargain && json_util::toLower(*p.bargain) == "yes";
    listingType = p.listingType && !p.listingType->empty() ? *p.listingType : "retail";
    published = p.published;
    hideOnOutOfStock = p.hideOnOutOfStock;
    showcase = p.showcase;
    buyable = p.buyable;
    selfPickup = p.selfPickup;
    homeDelivery = p.homeDelivery;
    cod = p.cod;
    codWithAdvance = p.codWithAdvance;
    // buildPayload sends 0 when the product is not buyable or has no home delivery. Reading it
    // back as 1 gives the form a usable type if home delivery is turned on later.
    deliveryType = p.deliveryType == 0 ? 1 : p.deliveryType;
    separateShipping = p.separateShipping;
    strictShipping = p.strictShipping;
    packagingToSelfPickup = p.packagingCostToSelfPickup;
    packagingToHomeDelivery = p.packagingCostToHomeDelivery;
    hasVariants = p.hasVariants;
}

std::optional<double> ProductEditForm::combineUnitConv() const {
    if (!secondaryUnitId) return std::nullopt;
    const double secondary = parseNumber(secondaryConvText).value_or(1);
    const double primary = parseNumber(primaryConvText).value_or(1);
    // One number can hold only one side, so a secondary quantity other than 1 wins and the primary
    // quantity is dropped. 12 = 1 gives 12, 1 = 5 gives -5 and 1 = 1 gives -1, which splitUnitConv
    // turns back into 1 = 1. Empty or unreadable texts count as 1.
    if (secondary != 1) return secondary;
    // 1 = 0 is no signed zero on the wire.
    const double held = std::fabs(primary);
    return held == 0 ? 0.0 : -held;
}

std::pair<double, double> ProductEditForm::splitUnitConv(std::optional<double> rate) {
    // No rate and a zero rate both load as 1 = 1, so the conversion row starts from a valid pair.
    if (!rate || *rate == 0) return {1, 1};
    if (*rate > 0) return {*rate, 1};
    return {1, std::fabs(*rate)};
}

std::optional<std::string> ProductEditForm::unitNameById(std::optional<int64_t> id) const {
    return nameById(units, id);
}

std::optional<int64_t> ProductEditForm::effectiveId() const {
    if (productId) return productId;
    if (opened && opened->id > 0) return opened->id;
    return std::nullopt;
}

Json ProductEditForm::buildPayload() const {
    Json p = Json::object();

    std::optional<int64_t> id = effectiveId();
    // effectiveId skips an opened product whose id is zero or negative, but the payload still has
    // to name that record, so its id is taken here. With neither a productId nor an opened product
    // the "id" key is left out altogether.
    if (!id && opened) id = opened->id;
    if (id) p["id"] = *id;

    p["name"] = json_util::trim(nameText);
    p["name_local"] = textOrNull(nameLocalText);
    p["product_type"] = customProductType ? json_util::trim(customTypeText) : productType;
    p["tags"] = textOrNull(tagsText);
    p["hsn_sac"] = textOrNull(hsnSacText);
    p["mfg_date"] = textOrNull(mfgDateText);
    p["exp_date"] = textOrNull(expDateText);
    p["batch_no_custom"] = textOrNull(batchNoText);
    p["description"] = textOrNull(descriptionText);

    p["category_id"] = json_util::orNull(categoryId);
    // Each name is looked up from its id, so it is null when the id is unset or its row is not in
    // the list.
    p["category_name"] = json_util::orNull(nameById(categories, categoryId));
    p["brand_id"] = json_util::orNull(brandId);
    p["brand_name"] = json_util::orNull(nameById(brands, brandId));
    p["unit_id"] = json_util::orNull(unitId);
    p["unit_name"] = json_util::orNull(unitNameById(unitId));
    p["secondary_unit_id"] = json_util::orNull(secondaryUnitId);
    p["secondary_unit_name"] = json_util::orNull(unitNameById(secondaryUnitId));
    p["unit_conv_rate"] = json_util::orNull(combineUnitConv());
    // The flag describes the secondary unit, so it goes out as 0 without one, even if it is still
    // set in the form.
    p["sec_unit_is_assortment"] = yesNo(secondaryUnitId && secUnitIsAssortment);

    p["min_buyable_qty"] = parsedOr(minQtyText, 1);
    p["min_buyable_qty_unit"] = json_util::orNull(minQtyUnitId ? minQtyUnitId : unitId);
    p["max_buyable_qty"] = parsedOr(maxQtyText, 100);
    p["max_buyable_qty_unit"] = json_util::orNull(maxQtyUnitId ? maxQtyUnitId : unitId);
    p["bargain"] = bargain ? "YES" : "NO";
    p["listing_type"] = listingType;

    const bool wholesale = listingType == "wholesale" || listingType == "both";
    // Outside a wholesale listing all four values go out as null, while the form keeps the typed
    // texts, so switching the listing type back brings them up again.
    p["wholesale_price"] = wholesale ? parsedOrNull(wholesalePriceText) : Json();
    p["wholesale_min_qty"] = wholesale ? parsedOr(wholesaleMinQtyText, 1) : Json();
    p["wholesale_unit_id"] = wholesale ? json_util::orNull(wholesaleUnitId ? wholesaleUnitId : unitId) : Json();
    p["wholesale_packaging_cost"] = wholesale ? parsedOr(wholesalePackagingCostText, 0) : Json();

    p["price"] = parsedOr(priceText, 0);
    p["compare_at_price"] = parsedOrNull(compareAtPriceText);
    p["cost_price"] = parsedOrNull(costPriceText);
    p["discount_percent"] = parsedOrNull(discountPercentText);

    p["tax_mode"] = taxMode;
    // Under mode 0 the pack is sent as null even if the form still holds one, and both pack keys
    // get the same value.
    const Json pack = taxMode != 0 ? json_util::orNull(taxPackId) : Json();
    p["tax_pack"] = pack;
    p["tax_pack_id"] = pack;
    if (taxMode != 0) {
        const Json *row = rowById(taxPacks, taxPackId);
        // With tax on, a pack that is not in the list or has no readable rate gives null, which
        // keeps an unknown rate apart from the 0 sent for no tax.
        p["tax_rate"] = json_util::orNull(row ? numberValue(json_util::get(*row, "rate")) : std::nullopt);
    } else {
        p["tax_rate"] = 0;
    }

    p["stock"] = parsedOr(stockText, 0);
    p["stock_alert"] = parsedOr(stockAlertText, 0);
    p["weight"] = parsedOr(weightText, 0);
    p["length"] = parsedOr(lengthText, 0);
    p["width"] = parsedOr(widthText, 0);
    p["height"] = parsedOr(heightText, 0);
    p["packaging_cost"] = parsedOr(packagingCostText, 0);
    p["packaging_cost_to_self_pickup"] = yesNo(packagingToSelfPickup);
    p["packaging_cost_to_home_delivery"] = yesNo(packagingToHomeDelivery);

    p["buyable"] = yesNo(buyable);
    p["self_pickup"] = yesNo(selfPickup);
    p["home_delivery"] = yesNo(homeDelivery);
    p["cod"] = yesNo(cod);
    p["cod_with_advance"] = yesNo(codWithAdvance);
    p["cod_with_advance_percent"] = codWithAdvance ? parsedOrNull(codAdvancePercentText) : Json();
    // The cast gives both branches the same integer type.
    p["delivery_type"] = buyable && homeDelivery ? deliveryType : int64_t(0);
    p["delivery_cost"] = deliveryType == 3 ? parsedOr(deliveryCostText, 0) : Json();
    p["separate_shipping"] = yesNo((deliveryType == 1 || deliveryType == 3) && separateShipping);
    p["strict_shipping"] = yesNo(separateShipping && strictShipping);
    p["hide_on_out_of_stock"] = yesNo(hideOnOutOfStock);
    p["showcase"] = yesNo(showcase);
    p["published"] = yesNo(published);

    // A SKU is built from the id, so it is sent only for a positive one; a blank SKU is then
    // generated from the id and the store.
    if (id && *id > 0) {
        p["sku"] = isBlank(sku) ? product_sku::generateDefaultProductSku(*id, storeId) : *sku;
    }
    const std::string custom = json_util::trim(skuCustomText);
    // A text that merely repeats a system code is sent as null, so it is not stored as the
    // seller's own SKU.
    p["sku_custom"] = product_edit_form::customSkuIsSystemCode(custom, sku, storeId) ? Json() : Json(custom);
    return p;
}

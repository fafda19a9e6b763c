/*
 * Turns actions on the unit, tax and listing controls into changes on one ProductEditForm, and
 * derives the choices and labels shown beside them. The pick, choose, set and remove functions
 * write the form; the others leave it alone, so a caller changes the form first and then asks
 * again for texts and selections. The unit ids, tax mode and listing type written here are the
 * ones checkPricing judges and buildPayload sends.
 */
#include "features/store/products/rules/pricing_rules.h"

#include <algorithm>

namespace pricing_rules {

namespace {

using product_edit_form::parseNumber;

} // namespace

std::vector<UnitChoice> buyableUnitChoices(const ProductEditForm &form) {
    std::vector<UnitChoice> out;
    // An id whose row has no name in form.units gives no entry, so the list stays empty until the
    // units are loaded.
    if (form.unitId)
        if (const auto name = form.unitNameById(form.unitId)) out.push_back({*form.unitId, *name});
    if (form.secondaryUnitId && form.secondaryUnitId != form.unitId)
        if (const auto name = form.unitNameById(form.secondaryUnitId)) out.push_back({*form.secondaryUnitId, *name});
    return out;
}

std::optional<int64_t> shownBuyableUnit(const ProductEditForm &form, std::optional<int64_t> stored) {
    const std::vector<UnitChoice> choices = buyableUnitChoices(form);
    if (choices.empty()) return std::nullopt;
    // With choices 3 and 7, a stored 7 is shown as 7 and a stored 5 as 3.
    if (stored && std::any_of(choices.begin(), choices.end(), [&](const UnitChoice &c) { return c.id == *stored; }))
        return stored;
    return choices.front().id;
}

std::string unitName(const ProductEditForm &form, std::optional<int64_t> id, const std::string &fallback) {
    return form.unitNameById(id).value_or(fallback);
}

void pickPrimaryUnit(ProductEditForm &form, std::optional<int64_t> id) {
    form.unitId = id;
    for (std::optional<int64_t> *unit : {&form.minQtyUnitId, &form.maxQtyUnitId, &form.wholesaleUnitId})
        if (!*unit) *unit = id;
    // Runs after the unset units are filled. With secondary 7 and the primary going from 3 to 4, a
    // min unit of 3 becomes 4 and one of 7 stays.
    for (std::optional<int64_t> *unit : {&form.minQtyUnitId, &form.maxQtyUnitId})
        if (*unit && *unit != form.unitId && *unit != form.secondaryUnitId) *unit = form.unitId;
}

void pickSecondaryUnit(ProductEditForm &form, std::optional<int64_t> id) {
    form.secondaryUnitId = id;
    if (id) return;
    form.secUnitIsAssortment = false;
    form.secondaryConvText = "1";
    form.primaryConvText = "1";
    form.minQtyUnitId = form.unitId;
    form.maxQtyUnitId = form.unitId;
}

void setAssortment(ProductEditForm &form, bool on) {
    form.secUnitIsAssortment = on;
    if (on) form.secondaryConvText = "1";
}

bool addTaxSelected(const ProductEditForm &form) { return form.taxMode != 0; }

void chooseNoTax(ProductEditForm &form) {
    form.taxMode = 0;
    form.taxPackId.reset();
}

void chooseAddTax(ProductEditForm &form) {
    // Mode 2 is kept, so choosing "Add Tax" again does not undo the exclude-taxes tick.
    if (form.taxMode == 0) form.taxMode = 1;
}

void chooseTaxPack(ProductEditForm &form, int64_t packId) {
    form.taxPackId = packId;
    // A pack counts only under a non-zero mode: buildPayload sends null for it under mode 0, so
    // picking one has to turn tax on.
    if (form.taxMode == 0) form.taxMode = 1;
}

// The mode stays as it is, so checkPricing asks for a pack until another one is chosen.
void removeTaxPack(ProductEditForm &form) { form.taxPackId.reset(); }

void setExcludeTaxes(ProductEditForm &form, bool on) { form.taxMode = on ? 2 : 1; }

bool excludeTaxesTicked(const ProductEditForm &form) { return form.taxMode == 2; }

std::string taxPackLabel(const Json &pack) {
    std::string name = json_util::asText(json_util::get(pack, "name")).value_or("");
    if (json_util::trim(name).empty()) name = "Tax";
    const double rate = product_edit_form::numberValue(json_util::get(pack, "rate")).value_or(0.0);
    return name + " (" + product_edit_form::fmtNum(rate) + "%)";
}

std::string listingTypeLabel(const std::string &type) {
    if (type == "wholesale") return "Wholesale only";
    if (type == "both") return "Retail & Wholesale";
    return "Retail only";
}

void chooseListingType(ProductEditForm &form, const std::optional<std::string> &type) {
    form.listingType = type.value_or("retail");
    if (!form.wholesaleUnitId) form.wholesaleUnitId = form.unitId;
}

bool sellsWholesale(const ProductEditForm &form) { return form.listingType == "wholesale" || form.listingType == "both"; }

std::optional<std::string> marginText(const ProductEditForm &form) {
    const std::optional<double> price = parseNumber(form.priceText);
    const std::optional<double> cost = parseNumber(form.costPriceText);
    // The price is the divisor, hence the test above 0. Price 50 and cost 40 give 20.00%; price 40
    // and cost 50 give -25.00%, so a loss is shown too.
    if (!price || !(*price > 0) || !cost) return std::nullopt;
    return "Projected margin:" + product_edit_form::twoDecimals((*price - *cost) / *price * 100.0) + "%";
}

std::string wholesalePackagingHelp(const ProductEditForm &form) {
    std::string moq = json_util::trim(form.wholesaleMinQtyText);
    if (moq.empty()) moq = "1";
    std::optional<std::string> unit = form.unitNameById(form.wholesaleUnitId);
    if (!unit) unit = form.unitNameById(form.unitId);
    return "Per MOQ " + moq + " " + unit.value_or("unit");
}

} // namespace pricing_rules

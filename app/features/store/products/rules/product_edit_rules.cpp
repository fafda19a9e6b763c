/*
 * Decides whether an editor step or a draft may be saved, and brings the form in line with loaded
 * lookup rows and with the payload of a save. The checks change nothing and return the text of the
 * first rule that fails, or none, so their order decides which message is seen. applyLookups and
 * adoptSaved write the form: the first supplies the rows that checkDraft and buildPayload search,
 * the second the id and SKU that the next payload carries. Store info becomes selling flags, and
 * these become the listing types on offer.
 */
#include "features/store/products/rules/product_edit_rules.h"

#include "data/local/catalog_category_helpers.h"
#include "data/local/product_sku.h"
#include "features/store/products/rules/pricing_rules.h"

#include <cmath>

namespace product_edit_rules {

namespace {

using product_edit_form::parseNumber;

// Empty and unreadable texts count as 0, so the "above 0" tests below reject them along with real
// zeros.
double number(const std::string &text) { return parseNumber(text).value_or(0.0); }
bool blank(const std::string &text) { return json_util::trim(text).empty(); }
using pricing_rules::sellsWholesale;

std::optional<std::string> checkDetails(const ProductEditForm &f) {
    if (blank(f.nameText)) return text::kNameRequired;
    if (f.customProductType && blank(f.customTypeText)) return text::kTypeRequired;
    return std::nullopt;
}

std::optional<std::string> checkPricing(const ProductEditForm &f) {
    const double price = number(f.priceText);
    if (!(price > 0)) return text::kPriceRequired;
    // Has to come before the secondary unit is compared, because that comparison dereferences
    // unitId.
    if (!f.unitId) return text::kUnitRequired;
    if (f.secondaryUnitId) {
        if (*f.secondaryUnitId == *f.unitId) return text::kUnitsSame;
        const double secondary = number(f.secondaryConvText), primary = number(f.primaryConvText);
        if (!(secondary > 0) || !(primary > 0)) return text::kConversionRequired;
        // combineUnitConv keeps one side only: 2 = 3 would be saved as 2 and lose the 3, so one
        // side may not exceed 1 when the other does.
        if (secondary > 1 && primary > 1) return text::kConversionOneSide;
        // An assortment is one set of a whole number of pieces, at least two: 1 = 12 passes, while
        // 1 = 1 and 1 = 2.5 do not.
        if (f.secUnitIsAssortment && !(secondary == 1 && primary >= 2 && std::floor(primary) == primary))
            return text::kAssortment;
    }
    if (!(number(f.minQtyText) > 0)) return text::kMinQtyRequired;
    if (!(number(f.maxQtyText) > 0)) return text::kMaxQtyRequired;
    if (f.taxMode != 0 && !f.taxPackId) return text::kTaxPackRequired;
    if (sellsWholesale(f)) {
        const double wholesale = number(f.wholesalePriceText);
        if (!(wholesale > 0)) return text::kWholesalePriceRequired;
        // Equal prices are refused too: with a price of 100, a wholesale price of 100 fails and
        // 99.99 passes.
        if (price <= wholesale) return text::kWholesaleBelowPrice;
        if (number(f.wholesaleMinQtyText) < 1) return text::kWholesaleMoq;
        if (!f.wholesaleUnitId) return text::kWholesaleUnit;
    }
    return std::nullopt;
}

std::optional<std::string> checkShipping(const ProductEditForm &f) {
    if (f.homeDelivery) {
        for (const std::string *t : {&f.weightText, &f.lengthText, &f.widthText, &f.heightText})
            if (!(number(*t) > 0)) return text::kHomeDeliverySize;
    }
    // An empty or zero packaging cost needs no target; a positive one must apply to self pickup,
    // home delivery or both.
    if (number(f.packagingCostText) > 0 && !f.packagingToSelfPickup && !f.packagingToHomeDelivery)
        return text::kPackagingTarget;
    return std::nullopt;
}

std::optional<int64_t> rowId(const Json &row) { return json_util::asIntLoose(json_util::get(row, "id")); }

} // namespace

std::string forwardLabel(int step) {
    if (step >= kPublishStep) return text::kFinish;
    if (step == kPhotosStep) return text::kNext;
    return text::kSaveAndNext;
}

bool forwardSaves(int step) { return step != kPhotosStep && step < kPublishStep; }

std::optional<std::string> checkStep(const ProductEditForm &form, int step) {
    // Steps without a case have nothing to check and pass.
    switch (step) {
    case 0: return checkDetails(form);
    case 3: return checkPricing(form);
    case 5: return checkShipping(form);
    default: return std::nullopt;
    }
}

std::optional<std::string> checkDraft(const ProductEditForm &form) {
    if (blank(form.nameText)) return text::kNameBeforeSaving;
    // Until the store's categories are read nothing says the chosen one is a parent.
    if (form.categoryId && !form.categories.empty() &&
        !catalog_category_helpers::isLeafCatalogCategory(form.categories, form.categoryId))
        return text::kLeafCategory;
    return std::nullopt;
}

SellingFlags flagsFromStoreInfo(const std::optional<std::string> &meta, SellingFlags known) {
    if (!meta || meta->empty()) return known;
    // With exceptions turned off, malformed text yields a discarded value instead of throwing, and
    // the flags already known are kept.
    const Json info = Json::parse(*meta, nullptr, false);
    if (info.is_discarded() || !info.is_object()) return known;
    const std::string mode = json_util::asText(json_util::get(info, "business_mode")).value_or("retail");
    auto isTrue = [&](const char *key) {
        const Json &v = json_util::get(info, key);
        return v.is_boolean() && v.get<bool>();
    };
    SellingFlags flags;
    // A support flag adds to the mode and a false one takes nothing away. {"supports_wholesale":
    // true} without a mode gives both flags, because a missing mode counts as "retail".
    flags.wholesale = isTrue("supports_wholesale") || mode == "wholesale" || mode == "both";
    flags.retail = isTrue("supports_retail") || mode == "retail" || mode == "both";
    return flags;
}

std::vector<std::string> allowedListingTypes(SellingFlags flags) {
    // Retail is also the answer when neither flag is set, so the list is never empty.
    if (!flags.wholesale) return {"retail"};
    if (flags.retail) return {"retail", "wholesale", "both"};
    return {"wholesale", "both"};
}

std::vector<Json> applyLookups(ProductEditForm &form, std::vector<Json> categories, std::vector<Json> brands,
                               std::vector<Json> units, std::vector<Json> taxPacks) {
    // Taken while `categories` is still intact; it is moved into the form further down.
    std::vector<Json> leaves = catalog_category_helpers::leafCatalogCategories(categories);
    if (form.categoryId) {
        bool isLeaf = false;
        for (const Json &row : leaves)
            if (rowId(row) == form.categoryId) isLeaf = true;
        if (!isLeaf) {
            const Json *current = nullptr;
            for (const Json &row : categories)
                if (!current && rowId(row) == form.categoryId) current = &row;
            // A chosen category that is no longer a leaf goes to the front of the returned list,
            // so it can still be shown, though checkDraft refuses it. One that is gone entirely is
            // cleared. `current` points into `categories`, so the row has to be copied before the
            // move.
            if (current)
                leaves.insert(leaves.begin(), *current);
            else
                form.categoryId.reset();
        }
    }
    form.categories = std::move(categories);
    form.brands = std::move(brands);
    form.units = std::move(units);
    form.taxPacks = std::move(taxPacks);
    // The first unit becomes the default primary unit, and this must precede the loop below, which
    // hands the primary unit to the unset quantity units.
    if (!form.unitId && !form.units.empty()) form.unitId = rowId(form.units.front());
    for (std::optional<int64_t> *unit : {&form.minQtyUnitId, &form.maxQtyUnitId, &form.wholesaleUnitId})
        if (!*unit) *unit = form.unitId;
    return leaves;
}

void adoptSaved(ProductEditForm &form, const Json &payload) {
    const std::optional<int64_t> id = json_util::asIntLoose(json_util::get(payload, "id"));
    // Without a readable id nothing is adopted and the form stays untouched.
    if (!id) return;
    std::string systemSku = json_util::trim(json_util::asText(json_util::get(payload, "sku")).value_or(""));
    // Store 12 and product 345 give "12-345". For an id below 1 no code is made up and the form
    // keeps the SKU it had.
    if (systemSku.empty() && *id >= 1) systemSku = std::to_string(form.storeId) + "-" + std::to_string(*id);
    const std::string custom = json_util::trim(json_util::asText(json_util::get(payload, "sku_custom")).value_or(""));

    form.productId = id;
    if (!systemSku.empty()) form.sku = systemSku;
    for (const NamedChoice &choice : kNamedChoices) {
        std::optional<int64_t> &chosen = form.*choice.field;
        const std::optional<int64_t> saved = json_util::asInt(json_util::get(payload, choice.key));
        // Only a negative choice is replaced, and only by a positive saved id: -4 with a saved 17
        // becomes 17, while a chosen 9 stays whatever the payload says.
        if (chosen && *chosen < 0 && saved && *saved > 0) chosen = saved;
    }
    auto isOurs = [&](const std::string &code) {
        return product_sku::isProvisionalLocalSku(code, form.storeId) ||
               product_sku::isStoreSystemSkuForm(code, form.storeId);
    };
    // form.sku already holds the new system SKU here, so a custom code equal to it is not taken as
    // the seller's own.
    if (!custom.empty() && custom != form.sku.value_or("") && !isOurs(custom)) {
        form.skuCustomText = custom;
    } else if (form.sku) {
        const std::string typed = json_util::trim(form.skuCustomText);
        // Clears only a typed text that is a system code; any other text the user typed stays in
        // the field.
        if (typed == *form.sku || isOurs(typed)) form.skuCustomText.clear();
    }
}

} // namespace product_edit_rules

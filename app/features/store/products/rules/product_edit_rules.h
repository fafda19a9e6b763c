#pragma once
// The product editor's frame without a screen: the step table, the checks a step runs
// before it is left, the checks of a draft save, what the store sells, the lookup lists
// and what a save leaves in the form. Pure functions of the form.
#include "core/utils/json.h"
#include "features/store/products/rules/product_edit_form.h"

#include <optional>
#include <string>
#include <vector>

namespace product_edit_rules {

namespace text {
inline constexpr const char *kAddTitle = "Add a Product";
inline constexpr const char *kEditTitle = "Edit Product";
inline constexpr const char *kSave = "Save";
inline constexpr const char *kBack = "Back";
inline constexpr const char *kNext = "Next";
inline constexpr const char *kSaveAndNext = "Save & Next";
inline constexpr const char *kFinish = "Finish";
inline constexpr const char *kBanner =
    "Steps 1\u21928 match website. Variants (Step 5) save offline. Yellow = collections still online.";

inline constexpr const char *kNameRequired = "Product name is required";
inline constexpr const char *kTypeRequired = "Product type is required";
inline constexpr const char *kPriceRequired = "Selling price is required";
inline constexpr const char *kUnitRequired = "Primary Unit is required";
inline constexpr const char *kUnitsSame = "Primary and secondary units cannot be the same";
inline constexpr const char *kConversionRequired = "Conversion rates are required with Secondary Unit";
inline constexpr const char *kConversionOneSide = "Either primary or secondary conversion must be 1";
inline constexpr const char *kAssortment = "Assortment needs 1 secondary = N pieces (N \u2265 2 whole)";
inline constexpr const char *kMinQtyRequired = "Minimum buyable quantity is required";
inline constexpr const char *kMaxQtyRequired = "Maximum buyable quantity is required";
inline constexpr const char *kTaxPackRequired = "Select a tax pack, or choose No Tax";
inline constexpr const char *kWholesalePriceRequired = "Wholesale price is required";
inline constexpr const char *kWholesaleBelowPrice = "Wholesale price must be less than selling price";
inline constexpr const char *kWholesaleMoq = "Wholesale MOQ must be at least 1";
inline constexpr const char *kWholesaleUnit = "Select wholesale MOQ unit";
inline constexpr const char *kHomeDeliverySize = "Home delivery needs weight + length + width + height > 0";
inline constexpr const char *kPackagingTarget = "Please select at least one delivery type to apply packaging cost.";

inline constexpr const char *kNameBeforeSaving = "Product name is required before saving";
inline constexpr const char *kLeafCategory = "Please select a final sub-category, not a parent category.";
inline constexpr const char *kVariantsNotOpened = "Open Stock step once, then save variants";
} // namespace text

struct Step {
    const char *id;
    const char *chip;
    const char *title;
};

inline constexpr int kStepCount = 8;
inline constexpr int kPhotosStep = 1;
inline constexpr int kDescStep = 2;
inline constexpr int kStockStep = 4;
inline constexpr int kPublishStep = 7;
inline constexpr Step kSteps[kStepCount] = {
    {"details", "Details", "Step 1 \u2014 Product Details"},
    {"photos", "Photos", "Step 2 \u2014 Photos"},
    {"desc", "Desc", "Step 3 \u2014 Description"},
    {"price", "Price", "Step 4 \u2014 Pricing & Package"},
    {"stock", "Stock", "Step 5 \u2014 Stock & Variants"},
    {"ship", "Ship", "Step 6 \u2014 Shipping & Payments"},
    {"settings", "Settings", "Step 7 \u2014 Extra Settings"},
    {"publish", "Publish", "Step 8 \u2014 Publish"},
};

// "Finish" on the last step, "Next" on the photos step, else "Save & Next".
std::string forwardLabel(int step);
// Whether the forward button of a step before the last saves the draft (all but photos).
bool forwardSaves(int step);

// The message of the first check of `step` (0-based) that fails, none when all pass.
// Only the details, pricing and shipping steps check anything.
std::optional<std::string> checkStep(const ProductEditForm &form, int step);

// The checks of every draft save: a name, and a category that is a leaf (or none).
std::optional<std::string> checkDraft(const ProductEditForm &form);

struct SellingFlags {
    bool wholesale = false;
    bool retail = true;
    bool operator==(const SellingFlags &) const = default;
};
// The flags the store information meta gives, `known` when it is absent, empty or not a
// JSON object.
SellingFlags flagsFromStoreInfo(const std::optional<std::string> &meta, SellingFlags known);
std::vector<std::string> allowedListingTypes(SellingFlags flags);

// Puts the store's lookup rows into the form and gives the categories offered for
// choice: the leaves, led by the chosen category when it has become a parent. A chosen
// category that no longer exists is cleared; the first unit becomes the primary unit
// when none is chosen, and the unset quantity units follow the primary unit.
std::vector<Json> applyLookups(ProductEditForm &form, std::vector<Json> categories, std::vector<Json> brands,
                               std::vector<Json> units, std::vector<Json> taxPacks);

// The form's choices of a unit, brand or category: the field, its payload key and table.
struct NamedChoice {
    std::optional<int64_t> ProductEditForm::*field;
    const char *key;
    const char *table;
};
inline constexpr NamedChoice kNamedChoices[] = {
    {&ProductEditForm::categoryId, "category_id", "catalog_categories"},
    {&ProductEditForm::brandId, "brand_id", "catalog_brands"},
    {&ProductEditForm::unitId, "unit_id", "catalog_units"},
    {&ProductEditForm::secondaryUnitId, "secondary_unit_id", "catalog_units"},
    {&ProductEditForm::minQtyUnitId, "min_buyable_qty_unit", "catalog_units"},
    {&ProductEditForm::maxQtyUnitId, "max_buyable_qty_unit", "catalog_units"},
    {&ProductEditForm::wholesaleUnitId, "wholesale_unit_id", "catalog_units"},
};

// Takes the id and SKUs a successful save wrote back into `payload`, and the server id
// of a chosen unit, brand or category the save found moved.
void adoptSaved(ProductEditForm &form, const Json &payload);

} // namespace product_edit_rules

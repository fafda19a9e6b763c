#pragma once
// What the controls of the pricing and package step do to the editor's form, and the
// texts it derives from the form. Pure functions: the step's widgets call them and
// rebuild.
#include "core/utils/json.h"
#include "features/store/products/rules/product_edit_form.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pricing_rules {

// One entry of the min, max and MOQ unit drop-downs.
struct UnitChoice {
    int64_t id = 0;
    std::string name;
    bool operator==(const UnitChoice &) const = default;
};

// The primary unit when chosen and named in the unit list, then the secondary unit when
// chosen, named and not the primary unit.
std::vector<UnitChoice> buyableUnitChoices(const ProductEditForm &form);
// What a buyable-unit drop-down shows for the stored id: the id when it is a choice,
// else the first choice, else none. The stored id stays as it is.
std::optional<int64_t> shownBuyableUnit(const ProductEditForm &form, std::optional<int64_t> stored);

// A unit's name for labels, `fallback` when it has none.
std::string unitName(const ProductEditForm &form, std::optional<int64_t> id, const std::string &fallback = "unit");

// The primary unit picked: unset quantity units follow it; a min or max unit that is
// neither unit any more points to it. The wholesale unit follows only when unset.
void pickPrimaryUnit(ProductEditForm &form, std::optional<int64_t> id);
// The secondary unit picked; cleared, the conversion goes back to 1 = 1, the assortment
// off, and the min and max units to the primary unit.
void pickSecondaryUnit(ProductEditForm &form, std::optional<int64_t> id);
// Ticked, the secondary side becomes 1 (an assortment is one set); unticked, only the flag.
void setAssortment(ProductEditForm &form, bool on);

// The tax controls. "Add Tax" is the selected chip whenever the mode is not 0.
bool addTaxSelected(const ProductEditForm &form);
void chooseNoTax(ProductEditForm &form);
void chooseAddTax(ProductEditForm &form);
void chooseTaxPack(ProductEditForm &form, int64_t packId);
void removeTaxPack(ProductEditForm &form);
void setExcludeTaxes(ProductEditForm &form, bool on);
bool excludeTaxesTicked(const ProductEditForm &form);
// "GST 18 (18%)": the pack's name ("Tax" without one), its rate as fmtNum writes it
// (0 without one).
std::string taxPackLabel(const Json &pack);

// "Retail only", "Wholesale only", "Retail & Wholesale".
std::string listingTypeLabel(const std::string &type);
// None counts as "retail"; an unset wholesale unit takes the primary unit.
void chooseListingType(ProductEditForm &form, const std::optional<std::string> &type);
bool sellsWholesale(const ProductEditForm &form);

// "Projected margin:20.00%" when the price is above 0 and the cost is a number.
std::optional<std::string> marginText(const ProductEditForm &form);
// "Per MOQ 1 pcs": the MOQ text ("1" when empty) and the wholesale unit, else the
// primary unit, else "unit".
std::string wholesalePackagingHelp(const ProductEditForm &form);

} // namespace pricing_rules

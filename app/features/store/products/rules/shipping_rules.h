#pragma once
// What the controls of the shipping step do to the editor's form and what the step shows
// under which conditions. Pure functions: the step's widgets call them and rebuild.
#include "features/store/products/rules/product_edit_form.h"

namespace shipping_rules {

// Delivery types.
inline constexpr int64_t kDefaultDelivery = 1;
inline constexpr int64_t kFreeDelivery = 2;
inline constexpr int64_t kFixedDelivery = 3;

// "Available to Purchase Online": self pickup and home delivery keep their values while
// it is off.
void setBuyable(ProductEditForm &form, bool on);
void setSelfPickup(ProductEditForm &form, bool on);
void setHomeDelivery(ProductEditForm &form, bool on);
// "Free" clears separate and strict shipping, "Fixed Price" sets separate shipping,
// "Default" leaves both.
void chooseDeliveryType(ProductEditForm &form, int64_t type);
// Changeable only under the default type; unticking also clears strict shipping.
void setSeparateShipping(ProductEditForm &form, bool on);
void setStrictShipping(ProductEditForm &form, bool on);
// "Disable COD" ticked turns cash on delivery off, and with it the advance.
void setDisableCod(ProductEditForm &form, bool ticked);
void setCodWithAdvance(ProductEditForm &form, bool on);
void setPackagingToSelfPickup(ProductEditForm &form, bool on);
void setPackagingToHomeDelivery(ProductEditForm &form, bool on);

// What shows.
bool pickupAndDeliveryShown(const ProductEditForm &form);
bool packageInfoShown(const ProductEditForm &form);
bool fixedCostShown(const ProductEditForm &form);
bool separateShown(const ProductEditForm &form);
// Ticked while the flag is on or the type is "Fixed Price", which also locks it.
bool separateTicked(const ProductEditForm &form);
bool separateLocked(const ProductEditForm &form);
bool strictShown(const ProductEditForm &form);
bool advanceShown(const ProductEditForm &form);
bool advancePercentShown(const ProductEditForm &form);

} // namespace shipping_rules

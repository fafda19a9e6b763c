/*
 * Keeps the form's delivery and payment flags in step with each other and derives from them what
 * is shown. The setters write into the form at once and clear flags that a choice rules out. The
 * conditions build on one another: strict shipping shows only when separate shipping is shown and
 * ticked, which in turn needs a buyable form with home delivery.
 */
#include "features/store/products/rules/shipping_rules.h"

namespace shipping_rules {

void setBuyable(ProductEditForm &form, bool on) { form.buyable = on; }
void setSelfPickup(ProductEditForm &form, bool on) { form.selfPickup = on; }
void setHomeDelivery(ProductEditForm &form, bool on) { form.homeDelivery = on; }

void chooseDeliveryType(ProductEditForm &form, int64_t type) {
    // Choosing 3 and then 1 leaves separateShipping true, because the default type writes neither
    // flag.
    form.deliveryType = type;
    if (type == kFreeDelivery) {
        form.separateShipping = false;
        form.strictShipping = false;
    } else if (type == kFixedDelivery) {
        form.separateShipping = true;
    }
}

void setSeparateShipping(ProductEditForm &form, bool on) {
    // Keeps the value that chooseDeliveryType gave the free and fixed types from being
    // overwritten.
    if (form.deliveryType != kDefaultDelivery) return;
    form.separateShipping = on;
    if (!on) form.strictShipping = false;
}

void setStrictShipping(ProductEditForm &form, bool on) { form.strictShipping = on; }

void setDisableCod(ProductEditForm &form, bool ticked) {
    form.cod = !ticked;
    // Unticking later brings back cod alone; the advance stays off until it is chosen again.
    if (!form.cod) form.codWithAdvance = false;
}

void setCodWithAdvance(ProductEditForm &form, bool on) { form.codWithAdvance = on; }
void setPackagingToSelfPickup(ProductEditForm &form, bool on) { form.packagingToSelfPickup = on; }
void setPackagingToHomeDelivery(ProductEditForm &form, bool on) { form.packagingToHomeDelivery = on; }

bool pickupAndDeliveryShown(const ProductEditForm &form) { return form.buyable; }
bool packageInfoShown(const ProductEditForm &form) { return form.buyable && form.homeDelivery; }
bool fixedCostShown(const ProductEditForm &form) { return packageInfoShown(form) && form.deliveryType == kFixedDelivery; }
bool separateShown(const ProductEditForm &form) {
    return packageInfoShown(form) && (form.deliveryType == kDefaultDelivery || form.deliveryType == kFixedDelivery);
}
bool separateTicked(const ProductEditForm &form) { return form.separateShipping || form.deliveryType == kFixedDelivery; }
bool separateLocked(const ProductEditForm &form) { return form.deliveryType == kFixedDelivery; }
bool strictShown(const ProductEditForm &form) { return separateShown(form) && separateTicked(form); }
bool advanceShown(const ProductEditForm &form) { return form.cod; }
// Both flags are tested because setCodWithAdvance does not look at cod.
bool advancePercentShown(const ProductEditForm &form) { return form.cod && form.codWithAdvance; }

} // namespace shipping_rules

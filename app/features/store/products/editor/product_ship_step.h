#pragma once
// Step 6 of the product editor: how the product can be bought online (self pickup, home
// delivery with the package size and the shipping cost rule, separate and strict
// shipping), cash on delivery with an advance, and the packaging cost with the order
// kinds it applies to. Every control writes the editor's form through ShippingRules.
#include <QString>

class ProductEditPage;
class QWidget;

namespace product_ship_step {

// Object names of what tests and the keyboard look for.
inline constexpr const char *kBuyableBox = "shipBuyable";
inline constexpr const char *kSelfPickupBox = "shipSelfPickup";
inline constexpr const char *kHomeDeliveryBox = "shipHomeDelivery";
inline constexpr const char *kWeightField = "shipWeight";
inline constexpr const char *kLengthField = "shipLength";
inline constexpr const char *kWidthField = "shipWidth";
inline constexpr const char *kHeightField = "shipHeight";
inline constexpr const char *kFixedCostField = "shipFixedCost";
inline constexpr const char *kSeparateBox = "shipSeparate";
inline constexpr const char *kStrictBox = "shipStrict";
inline constexpr const char *kDisableCodBox = "payDisableCod";
inline constexpr const char *kCodAdvanceBox = "payCodAdvance";
inline constexpr const char *kAdvancePercentField = "payAdvancePercent";
inline constexpr const char *kPackagingCostField = "packagingCost";
inline constexpr const char *kPackagingSelfPickupBox = "packagingSelfPickup";
inline constexpr const char *kPackagingHomeDeliveryBox = "packagingHomeDelivery";
// The radio of a delivery type: "shipDelivery_1", "_2", "_3".
QString deliveryRadioName(int64_t type);

inline constexpr int kPackagingSideBySideFrom = 640;

QWidget *buildShipStep(ProductEditPage &editor);

} // namespace product_ship_step

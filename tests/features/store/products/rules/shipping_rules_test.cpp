// The shipping step's control changes and conditions, the checklist of the publish step
// and the website address of the online-only settings: pure functions of the form.
#include "features/store/products/editor/product_publish_step.h"
#include "features/store/products/editor/product_settings_step.h"
#include "features/store/products/rules/shipping_rules.h"

#include <gtest/gtest.h>

namespace shipping_rules_test {

namespace rules = shipping_rules;
namespace publish = product_publish_step;

TEST(ShippingRules, DeliveryTypesAndTheShippingFlags) {
    ProductEditForm f;
    f.homeDelivery = true;
    EXPECT_EQ(f.deliveryType, rules::kDefaultDelivery);
    EXPECT_TRUE(rules::separateShown(f));
    EXPECT_FALSE(rules::separateTicked(f));
    EXPECT_FALSE(rules::strictShown(f));

    // "Fixed Price" sets separate shipping and locks it; "Default" then keeps it.
    rules::chooseDeliveryType(f, rules::kFixedDelivery);
    EXPECT_TRUE(f.separateShipping);
    EXPECT_TRUE(rules::fixedCostShown(f));
    EXPECT_TRUE(rules::separateLocked(f));
    rules::setSeparateShipping(f, false);  // locked: no change
    EXPECT_TRUE(f.separateShipping);
    rules::chooseDeliveryType(f, rules::kDefaultDelivery);
    EXPECT_TRUE(f.separateShipping);
    EXPECT_TRUE(rules::separateTicked(f));
    EXPECT_FALSE(rules::separateLocked(f));
    EXPECT_FALSE(rules::fixedCostShown(f));
    rules::setStrictShipping(f, true);
    EXPECT_TRUE(rules::strictShown(f));

    // Unticking separate shipping clears strict shipping.
    rules::setSeparateShipping(f, false);
    EXPECT_FALSE(f.strictShipping);
    EXPECT_FALSE(rules::strictShown(f));

    // "Free" clears both and hides the cost and both boxes.
    rules::setSeparateShipping(f, true);
    rules::setStrictShipping(f, true);
    rules::chooseDeliveryType(f, rules::kFreeDelivery);
    EXPECT_FALSE(f.separateShipping);
    EXPECT_FALSE(f.strictShipping);
    EXPECT_FALSE(rules::fixedCostShown(f));
    EXPECT_FALSE(rules::separateShown(f));
    EXPECT_FALSE(rules::strictShown(f));
}

TEST(ShippingRules, OnlineSaleHidesPickupAndDeliveryAndKeepsThem) {
    ProductEditForm f;
    EXPECT_TRUE(rules::pickupAndDeliveryShown(f));
    EXPECT_FALSE(rules::packageInfoShown(f));
    EXPECT_EQ(f.buildPayload()["delivery_type"], 0);
    rules::setHomeDelivery(f, true);
    EXPECT_TRUE(rules::packageInfoShown(f));
    EXPECT_EQ(f.buildPayload()["delivery_type"], 1);
    rules::setBuyable(f, false);
    EXPECT_FALSE(rules::pickupAndDeliveryShown(f));
    EXPECT_FALSE(rules::packageInfoShown(f));
    EXPECT_EQ(f.buildPayload()["delivery_type"], 0);
    EXPECT_TRUE(f.selfPickup);
    EXPECT_TRUE(f.homeDelivery);
    rules::setBuyable(f, true);
    EXPECT_TRUE(rules::packageInfoShown(f));
}

TEST(ShippingRules, CashOnDeliveryAndItsAdvance) {
    ProductEditForm f;
    EXPECT_TRUE(rules::advanceShown(f));
    rules::setCodWithAdvance(f, true);
    EXPECT_TRUE(rules::advancePercentShown(f));
    rules::setDisableCod(f, true);
    EXPECT_FALSE(f.cod);
    EXPECT_FALSE(f.codWithAdvance);
    EXPECT_FALSE(rules::advanceShown(f));
    EXPECT_FALSE(rules::advancePercentShown(f));
    rules::setDisableCod(f, false);
    EXPECT_TRUE(f.cod);
    EXPECT_TRUE(rules::advanceShown(f));
    EXPECT_FALSE(f.codWithAdvance);
}

TEST(PublishChecklist, RowsFollowTheFields) {
    ProductEditForm f;
    auto complete = [&](int number) {
        for (const auto &r : publish::checklist(f))
            if (r.number == number) return r.complete;
        ADD_FAILURE() << number;
        return false;
    };
    // Rows 2, 3, 5 and 7 are always complete.
    for (int n : {2, 3, 5, 7}) EXPECT_TRUE(complete(n)) << n;
    EXPECT_FALSE(complete(1));
    EXPECT_FALSE(complete(4));
    EXPECT_TRUE(complete(6));
    EXPECT_FALSE(publish::completeness(f).ready());

    f.nameText = " Tea ";
    f.priceText = "10";
    f.unitId = 30;
    EXPECT_TRUE(publish::completeness(f).ready());
    // Tax without a pack makes row 4 incomplete, price and unit valid or not.
    f.taxMode = 1;
    EXPECT_FALSE(complete(4));
    f.taxPackId = 50;
    EXPECT_TRUE(complete(4));
    // Home delivery needs all four package numbers above 0.
    f.homeDelivery = true;
    f.weightText = "1";
    f.lengthText = "10";
    f.widthText = "10";
    f.heightText = "0";
    EXPECT_FALSE(complete(6));
    EXPECT_FALSE(publish::completeness(f).ready());
    f.heightText = "2";
    EXPECT_TRUE(complete(6));
    const auto rows = publish::checklist(f);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_STREQ(rows[5].title, "Shipping & Payments");
    EXPECT_EQ(rows[5].goStep, 5);
    EXPECT_TRUE(rows[6].optional);
    EXPECT_FALSE(rows[4].optional);
}

TEST(OnlineEditorAddress, TheWebsiteFormAtItsSeventhStep) {
    EXPECT_EQ(product_settings_step::onlineEditorAddress("https://shop.test//", 12, 55),
              "https://shop.test/StoreDashboard/12/Edit-Product/55/7");
    // Not on the website yet: no address.
    EXPECT_EQ(product_settings_step::onlineEditorAddress("https://shop.test", 12, std::nullopt), std::nullopt);
    EXPECT_EQ(product_settings_step::onlineEditorAddress("https://shop.test", 12, -1765), std::nullopt);
}

} // namespace shipping_rules_test

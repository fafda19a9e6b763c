/*
 * Checks how `LocalProduct::fromRow` turns a JSON row into a record when values are missing, of
 * the wrong type or out of range. Most fields fall back to a default or to no value, so one bad
 * column does not lose the product. The id and store id are the exception: without a readable
 * number the call throws.
 */
#include "core/utils/errors.h"
#include "data/local/local_product.h"

#include <gtest/gtest.h>

namespace local_product_test {

namespace {

// The smallest row that `fromRow` accepts. Tests add just the column they are about.
Json baseRow() { return Json{{"id", 5}, {"store_id", 42}}; }

TEST(LocalProductFromRow, AbsentValuesTakeTheColumnDefaults) {
    const LocalProduct p = LocalProduct::fromRow(baseRow());
    EXPECT_EQ(p.id, 5);
    EXPECT_EQ(p.storeId, 42);
    EXPECT_EQ(p.name, "");
    EXPECT_EQ(p.stock, 0);
    EXPECT_FALSE(p.published);
    EXPECT_TRUE(p.buyable);
    EXPECT_TRUE(p.selfPickup);
    EXPECT_TRUE(p.cod);
    EXPECT_FALSE(p.homeDelivery);
    EXPECT_EQ(p.deliveryType, 1);
    EXPECT_EQ(p.taxMode, 0);
    EXPECT_FALSE(p.price.has_value());
    EXPECT_FALSE(p.sku.has_value());
    EXPECT_FALSE(p.archived);
}

// Two rules apply. `buyable`, `self_pickup` and `cod` are on unless the value is 0, so null, 2 and
// "no" all give true. The others need a value that reads as the integer 1: 1.7 is cut to 1 and "1"
// is parsed, but 2, "yes" and null give false.
TEST(LocalProductFromRow, FlagRules) {
    struct Case {
        const char *column;
        Json value;
        bool LocalProduct::*field;
        bool expected;
    } cases[] = {
        {"buyable", nullptr, &LocalProduct::buyable, true},
        {"self_pickup", nullptr, &LocalProduct::selfPickup, true},
        {"cod", nullptr, &LocalProduct::cod, true},
        {"buyable", 0, &LocalProduct::buyable, false},
        {"cod", 2, &LocalProduct::cod, true},
        {"home_delivery", 2, &LocalProduct::homeDelivery, false},
        {"home_delivery", 1, &LocalProduct::homeDelivery, true},
        {"published", 1.0, &LocalProduct::published, true},
        {"published", 1.7, &LocalProduct::published, true},
        {"showcase", nullptr, &LocalProduct::showcase, false},
        {"archived", "1", &LocalProduct::archived, true},
        {"cod", "no", &LocalProduct::cod, true},
        {"has_variants", "yes", &LocalProduct::hasVariants, false},
    };
    for (const auto &c : cases) {
        Json row = baseRow();
        row[c.column] = c.value;
        EXPECT_EQ(LocalProduct::fromRow(row).*c.field, c.expected) << c.column << " = " << c.value.dump();
    }
}

// Text is trimmed and parsed, and a fraction is cut for whole-number fields, so "7.9" gives 7.
// What cannot be read becomes no value in an optional field and the default elsewhere, such as 1
// for `delivery_type`.
TEST(LocalProductFromRow, TextInNumericColumnsIsReadAsNumberOrNone) {
    Json row = baseRow();
    row["price"] = "12.50";
    row["cost_price"] = "n/a";
    row["stock"] = "lots";
    row["stock_alert"] = " 3 ";
    row["delivery_type"] = "x";
    row["category_id"] = "9";
    row["brand_id"] = "7.9";
    row["unit_id"] = "";
    row["name"] = 123;
    row["wholesale_unit_id"] = 1e30;  // a REAL that no integer holds
    row["tax_mode"] = -1e300;
    const LocalProduct p = LocalProduct::fromRow(row);
    EXPECT_EQ(p.price, 12.5);
    EXPECT_FALSE(p.costPrice.has_value());
    EXPECT_EQ(p.stock, 0);
    EXPECT_EQ(p.stockAlert, 3);
    EXPECT_EQ(p.deliveryType, 1);
    EXPECT_EQ(p.categoryId, 9);
    EXPECT_EQ(p.brandId, 7);
    EXPECT_FALSE(p.unitId.has_value());
    EXPECT_EQ(p.name, "123");
    EXPECT_FALSE(p.wholesaleUnitId.has_value());
    EXPECT_EQ(p.taxMode, 0);
}

TEST(LocalProductFromRow, IdAndStoreIdAreRequired) {
    EXPECT_THROW(LocalProduct::fromRow(Json{{"store_id", 42}}), TypeError);
    EXPECT_THROW(LocalProduct::fromRow(Json{{"id", 5}}), TypeError);
    // No default is used for an id, since a made-up one could point at another product. Numeric
    // text and fractions still pass: "-17" gives -17 and 12.9 gives 12.
    EXPECT_THROW(LocalProduct::fromRow(Json{{"id", "abc"}, {"store_id", 42}}), TypeError);
    EXPECT_EQ(LocalProduct::fromRow(Json{{"id", "-17"}, {"store_id", "42"}}).id, -17);
    EXPECT_EQ(LocalProduct::fromRow(Json{{"id", 12.9}, {"store_id", 42}}).id, 12);
}

} // namespace

} // namespace local_product_test

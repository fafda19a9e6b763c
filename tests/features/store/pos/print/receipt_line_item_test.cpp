/*
 * Checks how ReceiptLineItem::fromMap turns a loosely filled map into the figures and texts of an
 * invoice line. Each case gives some of the values and states the whole line expected from them,
 * since discount, taxable amount, tax and total are derived from one another when absent. Further
 * tests cover alternative keys, defaults and numbers sent as text.
 */
#include "features/store/pos/print/pos_receipt_helper.h"

#include <gtest/gtest.h>

namespace receipt_line_item_test {

namespace {

// The cases fill these fields by position, so changing their order would silently shift the
// expected values.
struct Figures {
    double qty, unitPrice, discountAmount, discountPercent, taxable, tax, rate, total;
};

void expectFigures(const ReceiptLineItem &it, const Figures &f, const std::string &label) {
    EXPECT_NEAR(it.qty, f.qty, 1e-9) << label;
    EXPECT_NEAR(it.unitPrice, f.unitPrice, 1e-9) << label;
    EXPECT_NEAR(it.discountAmount, f.discountAmount, 1e-9) << label;
    EXPECT_NEAR(it.discountPercent, f.discountPercent, 1e-9) << label;
    // The derived amounts come from divisions and get a wider tolerance than the figures above.
    EXPECT_NEAR(it.taxableAmount, f.taxable, 1e-6) << label;
    EXPECT_NEAR(it.taxAmount, f.tax, 1e-6) << label;
    EXPECT_NEAR(it.taxRate, f.rate, 1e-6) << label;
    EXPECT_NEAR(it.lineTotal, f.total, 1e-6) << label;
}

} // namespace

TEST(ReceiptLineItem, FiguresWorkedOutFromWhatTheMapHolds) {
    // Hidden discount: 2 x 100 - 180 = 20, or 10%. Inclusive tax: 118 / 1.18 = 100 plus 18. In the
    // exclusive case with a given taxable amount the discount is 200 - 150 = 50, and the tax 177 -
    // 150 = 27 gives a rate of 27 / 150 = 18%. A given discount amount sets the sum, 100 - 10 =
    // 90, while the given 5% is kept as it is.
    struct Case {
        const char *label;
        Json map;
        Figures want;
    } cases[] = {
        {"empty map", Json::object(), {1, 0, 0, 0, 0, 0, 0, 0}},
        {"discount hidden in the total", {{"qty", 2}, {"price", 100}, {"total", 180}}, {2, 100, 20, 10, 180, 0, 0, 180}},
        {"unknown mode reads as inclusive", {{"qty", 1}, {"price", 118}, {"tax_rate", 18}}, {1, 118, 0, 0, 100, 18, 18, 118}},
        {"exclusive by type, any case",
         {{"qty", 1}, {"price", 100}, {"tax_rate", 18}, {"tax_type", "ExClusive"}},
         {1, 100, 0, 0, 100, 18, 18, 118}},
        {"discount percent", {{"qty", 1}, {"price", 100}, {"discount_percent", 5}}, {1, 100, 5, 5, 95, 0, 0, 95}},
        {"late effective price prints only", {{"qty", 1}, {"price", 0}, {"effective_price", 40}}, {1, 40, 0, 0, 0, 0, 0, 0}},
        {"tax_mode 2.9 is exclusive", {{"qty", 1}, {"price", 100}, {"tax_rate", 18}, {"tax_mode", 2.9}},
         {1, 100, 0, 0, 100, 18, 18, 118}},
        {"another mode number keeps taxable", {{"qty", 1}, {"price", 100}, {"tax_rate", 18}, {"tax_mode", 3}},
         {1, 100, 0, 0, 0, 0, 18, 100}},
        {"tax hidden in the total", {{"qty", 1}, {"price", 100}, {"taxable_amount", 100}, {"total", 118}},
         {1, 100, 0, 0, 100, 18, 18, 118}},
        {"exclusive hidden discount is gross - taxable",
         {{"qty", 2}, {"price", 100}, {"tax_type", "exclusive"}, {"taxable_amount", 150}, {"total", 177}},
         {2, 100, 50, 25, 150, 27, 18, 177}},
        {"discount amount wins over percent",
         {{"qty", 4}, {"unit_price", 25}, {"discount_amount", 10}, {"discount_rate", 5}},
         {4, 25, 10, 5, 90, 0, 0, 90}},
        {"nulls are not given", {{"qty", nullptr}, {"price", nullptr}, {"item_pricing", 30}},
         {1, 30, 0, 0, 30, 0, 0, 30}},
    };
    // The label goes into each failure message, as all cases share the same checks.
    for (const auto &c : cases) expectFigures(ReceiptLineItem::fromMap(c.map), c.want, c.label);
}

TEST(ReceiptLineItem, TextsFromTheirKeysOrDefaults) {
    const auto empty = ReceiptLineItem::fromMap(Json::object());
    EXPECT_EQ(empty.name, "Product");
    EXPECT_EQ(empty.unit, "Pcs");
    EXPECT_FALSE(empty.sku);
    EXPECT_FALSE(empty.hsn);

    const auto alt = ReceiptLineItem::fromMap(
        {{"product_name", "Green Tea"}, {"product_sku", "42-7"}, {"hsn_sac", 902}, {"unit_name", "Box"}});
    EXPECT_EQ(alt.name, "Green Tea");
    EXPECT_EQ(alt.sku, "42-7");
    EXPECT_EQ(alt.hsn, "902");  // numbers as their text
    EXPECT_EQ(alt.unit, "Box");

    // The plain name wins over the product name. An empty sku that was given stays an empty text,
    // unlike the absent one above, which is none.
    const auto first = ReceiptLineItem::fromMap({{"name", "Tea"}, {"product_name", "Other"}, {"sku", ""}});
    EXPECT_EQ(first.name, "Tea");
    EXPECT_EQ(first.sku, "");
}

// Server data sometimes carries amounts as texts; such a line must still print.
TEST(ReceiptLineItem, NumbersWrittenAsTextAreRead) {
    // Compares whole items, so the derived figures must agree too, not just the values read from
    // text. Spaces around a number are ignored.
    EXPECT_EQ(ReceiptLineItem::fromMap({{"qty", "2"}, {"price", " 100 "}, {"total", "180.00"}}),
              ReceiptLineItem::fromMap({{"qty", 2}, {"price", 100}, {"total", 180}}));
    EXPECT_EQ(ReceiptLineItem::fromMap({{"qty", 1}, {"price", "120.50"}, {"tax_rate", "18"}, {"tax_mode", "2"}}),
              ReceiptLineItem::fromMap({{"qty", 1}, {"price", 120.5}, {"tax_rate", 18}, {"tax_mode", 2}}));
    // Anything else counts as not given.
    EXPECT_DOUBLE_EQ(ReceiptLineItem::fromMap({{"qty", "x"}}).qty, 1);
    EXPECT_DOUBLE_EQ(ReceiptLineItem::fromMap({{"qty", true}}).qty, 1);
    EXPECT_DOUBLE_EQ(ReceiptLineItem::fromMap({{"qty", Json::array({2})}}).qty, 1);
    // The entire text has to be a number; the leading 12 is not picked out.
    EXPECT_DOUBLE_EQ(ReceiptLineItem::fromMap({{"price", "12abc"}}).unitPrice, 0);
}

} // namespace receipt_line_item_test

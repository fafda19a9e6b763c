/*
 * Pins down how a bill line turns a price, a quantity, a discount and a tax setting into money,
 * and how typed text becomes those inputs. The two helpers build a line around a fixed product; a
 * test then sets a discount or tax slab on it and compares the derived figures or field texts with
 * worked values. Rounding is checked apart from the lines, and the later tests cover the free
 * functions that edit a line or look up its units and tax slabs. Each test builds its own data, so
 * they can run in any order.
 */
#include "features/store/pos/bill/pos_cart_line.h"
#include "features/store/pos/bill/pos_line_rules.h"
#include "features/store/pos/bill/pos_money.h"

#include <gtest/gtest.h>

namespace pos_cart_line_test {

namespace {

// By default the product has mode 0 and no rate, which makes it tax-free. Its id 15 reappears in
// the focus key expected further down.
LocalProduct product(int64_t mode = 0, std::optional<double> rate = std::nullopt) {
    LocalProduct p;
    p.id = 15;
    p.storeId = 7;
    p.name = "Tea";
    p.taxRate = rate;
    p.taxMode = mode;
    return p;
}

// Tax mode and rate go on the product, not on the line, so the line's own tax fields stay unset
// until a test applies a slab.
CartLine line(double price, double qty, int64_t mode = 0, std::optional<double> rate = std::nullopt) {
    CartLine l;
    l.product = product(mode, rate);
    l.unitPrice = price;
    l.qty = qty;
    return l;
}

} // namespace

TEST(PosMoney, RoundingRulesAtTies) {
    // An exact tie such as 0.125 goes away from zero to 0.13. 1.005 and 2.675 only look like ties:
    // their binary values lie just below, so they round down. -0.001 must print without a minus
    // sign.
    struct Case {
        double value;
        const char *fixed;
    } cases[] = {
        {0.125, "0.13"},  {0.375, "0.38"},   {-0.125, "-0.13"}, {1.005, "1.00"}, {2.675, "2.67"},
        {12.49875, "12.50"}, {29.997, "30.00"}, {1.0, "1.00"},   {-0.001, "0.00"}, {1234.5, "1234.50"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(pos_money::fixed2(c.value), c.fixed) << c.value;
        // Compared exactly, so round2 has to give the very double that its two-decimal text reads
        // back as.
        EXPECT_EQ(pos_money::round2(c.value), QString(c.fixed).toDouble()) << c.value;
    }
    // x100 with halves away from zero works on the floating-point product.
    EXPECT_DOUBLE_EQ(pos_money::roundCents(2.675), 2.68);
    EXPECT_DOUBLE_EQ(pos_money::roundCents(-0.125), -0.13);
    EXPECT_DOUBLE_EQ(pos_money::roundCents(1234.56), 1234.56);
}

TEST(PosMoney, ReadsTypedNumbers) {
    // Blanks around a number are dropped, but the rest must be a finite number as a whole: a
    // decimal comma, a currency sign, nan or an overflow such as 1e999 yields no value rather than
    // a partial one.
    struct Case {
        const char *text;
        std::optional<double> value;
    } cases[] = {{" 12.5 ", 12.5}, {"-3", -3.0}, {".5", 0.5}, {"5.", 5.0}, {"+2", 2.0}, {"1e3", 1000.0},
                 {"", std::nullopt}, {"  ", std::nullopt}, {"abc", std::nullopt}, {"1,5", std::nullopt},
                 {"nan", std::nullopt}, {"inf", std::nullopt}, {"1e999", std::nullopt}, {"+-1", std::nullopt},
                 {"₹5", std::nullopt}};
    for (const auto &c : cases) EXPECT_EQ(pos_money::readReal(QString::fromUtf8(c.text)), c.value) << c.text;
    EXPECT_EQ(pos_money::quantityText(2), "2");
    EXPECT_EQ(pos_money::quantityText(1.5), "1.5");
    EXPECT_EQ(pos_money::quantityText(0.1), "0.1");
}

TEST(CartLine, GoldenLineFigures) {
    struct Case {
        const char *what;
        CartLine line;
        double discount, net, taxable, tax, total;
    };
    // 99.99 x 3 is 299.97; 10 % of that is 29.997, rounded to 30.00 before it is subtracted, which
    // leaves 269.97.
    CartLine percent = line(99.99, 3);
    percent.discountPercent = 10;
    // The discount of 500 is capped at the gross of 300, so the net and the 18 % tax on it are 0
    // instead of negative.
    CartLine overAmount = line(100, 3, 2, 18);
    overAmount.discountAmount = 500;
    CartLine both = line(100, 1);
    both.discountAmount = 5;
    both.discountPercent = 50;
    // Mode 1 takes the tax out of the price: 118 / 1.18 = 100 plus 18. Mode 2 adds it on top: 200
    // + 5 % = 210. A rate without a mode, or a mode without a rate, charges nothing.
    const Case cases[] = {
        {"inclusive", line(118, 1, 1, 18), 0, 118, 100, 18, 118},
        {"exclusive", line(100, 2, 2, 5), 0, 200, 200, 10, 210},
        {"percent rounds", percent, 30.00, 269.97, 269.97, 0, 269.97},
        {"amount above gross", overAmount, 300, 0, 0, 0, 0},
        {"amount wins over percent", both, 5, 95, 95, 0, 95},
        {"mode 0 with a rate is tax-free", line(100, 1, 0, 18), 0, 100, 100, 0, 100},
        {"mode 1 without rate is tax-free", line(100, 1, 1, std::nullopt), 0, 100, 100, 0, 100},
    };
    for (const auto &c : cases) {
        EXPECT_NEAR(c.line.effectiveDiscount(), c.discount, 1e-9) << c.what;
        EXPECT_NEAR(c.line.priceAfterDiscount(), c.net, 1e-9) << c.what;
        EXPECT_NEAR(c.line.taxableAmount(), c.taxable, 1e-9) << c.what;
        EXPECT_NEAR(c.line.taxAmount(), c.tax, 1e-9) << c.what;
        EXPECT_NEAR(c.line.total(), c.total, 1e-9) << c.what;
    }
    EXPECT_TRUE(line(118, 1, 1, 18).isTaxInclusive());
    EXPECT_FALSE(line(118, 1, 1, 0).isTaxInclusive());
}

TEST(CartLine, TaxSlabSetsAndClearsTheModeOverride) {
    CartLine l = line(100, 1, 0, std::nullopt);
    // The product has no mode of its own, so the slab makes the line tax-exclusive through the
    // override: 100 + 12 = 112.
    l.applyTaxSlab(3, 12);
    EXPECT_EQ(l.taxId, 3);
    EXPECT_EQ(l.taxRate, 12.0);
    EXPECT_EQ(l.taxModeOverride, 2);
    EXPECT_NEAR(l.total(), 112, 1e-9);
    EXPECT_EQ(pos_page::priceCaption(l), "Price Excl. taxes");

    // Clearing must also drop the override, or the caption would go on calling the price
    // tax-exclusive.
    l.applyTaxSlab(std::nullopt, 0);
    EXPECT_FALSE(l.taxId);
    EXPECT_EQ(l.taxRate, 0.0);
    EXPECT_FALSE(l.taxModeOverride);
    EXPECT_EQ(l.taxAmount(), 0);
    EXPECT_EQ(l.total(), 100);
    EXPECT_EQ(pos_page::priceCaption(l), "");

    // A product with its own mode keeps it; a rate of 0 then still carries no tax.
    CartLine inc = line(118, 1, 1, 18);
    inc.applyTaxSlab(4, 5);
    EXPECT_FALSE(inc.taxModeOverride);
    EXPECT_TRUE(inc.isTaxInclusive());
    EXPECT_EQ(pos_page::priceCaption(inc), "Price Incl. taxes");
    // The cleared rate of 0 must win over the product's own 18 %; falling back to it would bring
    // back a tax of 18 within the 118.
    inc.applyTaxSlab(std::nullopt, 0);
    EXPECT_EQ(inc.taxAmount(), 0);
    EXPECT_EQ(inc.total(), 118);
}

TEST(PosLineRules, DiscountFromPercentAndFromAmount) {
    // Input is clamped first: percent to 0..100, amount to 0..subtotal, and a negative or NaN
    // counts as 0. The other field is then derived: 50 of 1000 gives 5 %, while 0.01 of 1000 is
    // 0.001 % and rounds to 0, yet the amount stays. A zero price clears both fields, even for a
    // valid percent.
    struct Case {
        const char *what;
        double price, qty;
        bool byPercent;
        double input, percent, amount;
    } cases[] = {
        {"12.5 % of 1.00 ties up", 1.00, 1, true, 12.5, 12.5, 0.13},
        {"10 % of 10.05 stays below the tie", 10.05, 1, true, 10, 10, 1.00},
        {"12.5 % of 99.99", 99.99, 1, true, 12.5, 12.5, 12.50},
        {"150 % is 100 %", 1000, 1, true, 150, 100, 1000},
        {"negative percent", 1000, 1, true, -5, 0, 0},
        {"percent on a zero price", 0, 1, true, 10, 0, 0},
        {"amount above the subtotal", 1000, 1, false, 5000, 100, 1000},
        {"amount 50 of 1000", 1000, 1, false, 50, 5, 50},
        {"amount 0.01 keeps a zero percent", 1000, 1, false, 0.01, 0, 0.01},
        {"amount on a zero price", 0, 1, false, 10, 0, 0},
        {"negative amount", 1000, 1, false, -5, 0, 0},
        {"not a number", 1000, 1, false, std::nan(""), 0, 0},
    };
    for (const auto &c : cases) {
        CartLine l = line(c.price, c.qty);
        l.discountPercent = 33;  // both fields are always replaced
        l.discountAmount = 33;
        if (c.byPercent) pos_page::applyDiscountPercent(l, c.input);
        else pos_page::applyDiscountAmount(l, c.input);
        EXPECT_DOUBLE_EQ(l.discountPercent, c.percent) << c.what;
        EXPECT_DOUBLE_EQ(l.discountAmount, c.amount) << c.what;
    }
}

TEST(PosLineRules, DiscountFieldTextsFollowTheLine) {
    CartLine l = line(1000, 1);
    // No discount shows as an empty field, not as "0.00".
    EXPECT_EQ(pos_page::discountPercentFieldText(l), "");
    EXPECT_EQ(pos_page::discountAmountFieldText(l), "");
    pos_page::applyDiscountAmount(l, 50);
    EXPECT_EQ(pos_page::discountPercentFieldText(l), "5.00");
    EXPECT_EQ(pos_page::discountAmountFieldText(l), "50.00");
    // A percent set without an amount, as a new line gets it, shows its effective amount.
    CartLine fresh = line(99.99, 3);
    fresh.discountPercent = 10;
    EXPECT_EQ(pos_page::discountPercentFieldText(fresh), "10.00");
    EXPECT_EQ(pos_page::discountAmountFieldText(fresh), "30.00");

    EXPECT_EQ(pos_page::unitPriceFieldText(line(10, 1)), "10.00");
    EXPECT_EQ(pos_page::quantityFieldText(line(10, 1.5)), "1.5");
    // The key joins the given number with the product id, here 15.
    EXPECT_EQ(pos_page::discountFieldKey(2, l), "2_15");
    EXPECT_EQ(pos_page::cellFocusKey(0, "qty"), "0_qty");
}

TEST(PosLineRules, TextReadings) {
    // Unreadable text falls back by field: a price or discount becomes 0, a quantity becomes 1. A
    // readable quantity of zero or less gives no value instead, so a caller can tell it from an
    // empty field. A negative price passes through unchanged.
    EXPECT_EQ(pos_page::unitPriceFromText("abc"), 0);
    EXPECT_EQ(pos_page::unitPriceFromText(" -4.5 "), -4.5);
    EXPECT_EQ(pos_page::quantityFromText(""), 1.0);
    EXPECT_EQ(pos_page::quantityFromText("x"), 1.0);
    EXPECT_EQ(pos_page::quantityFromText("0"), std::nullopt);
    EXPECT_EQ(pos_page::quantityFromText("-2"), std::nullopt);
    EXPECT_EQ(pos_page::quantityFromText("2.5"), 2.5);
    EXPECT_EQ(pos_page::discountFromText("  "), 0);
    EXPECT_EQ(pos_page::discountFromText("1x"), 0);
    EXPECT_EQ(pos_page::discountFromText("7.5"), 7.5);
}

TEST(PosLineRules, UnitsAndPriceConversion) {
    const std::vector<Json> units = {Json{{"id", 1}, {"name", "Pcs"}}, Json{{"id", 9}, {"name", " Box "}}};
    LocalProduct p = product();
    p.unitName = "Pcs";
    p.secondaryUnitId = 9;
    // A rate of -12 makes one Box 12 Pcs: 10.00 a piece becomes 120.00 a box, and dividing by 12
    // leads back. Unit names match without regard to case.
    p.unitConvRate = -12;
    EXPECT_EQ(pos_page::resolvedSecondaryUnitName(p, units), "Box");
    EXPECT_EQ(pos_page::unitOptionsFor(p, units), QStringList({"Pcs", "Box"}));
    EXPECT_DOUBLE_EQ(pos_page::convertUnitPrice("Pcs", p, units, "Box", 10.0), 120.0);
    EXPECT_DOUBLE_EQ(pos_page::convertUnitPrice("box", p, units, "PCS", 120.0), 10.0);

    // A rate of 0.5 works the other way, by division: 10 / 0.5 = 20.
    p.unitConvRate = 0.5;
    EXPECT_DOUBLE_EQ(pos_page::convertUnitPrice("Pcs", p, units, "Box", 10.0), 20.0);
    // A missing or zero rate leaves the price as it is.
    for (std::optional<double> rate : {std::optional<double>(), std::optional<double>(0.0)}) {
        p.unitConvRate = rate;
        EXPECT_DOUBLE_EQ(pos_page::convertUnitPrice("Pcs", p, units, "Box", 10.0), 10.0);
    }

    // The product's own secondary name wins over the unit table; no unit name is pieces.
    LocalProduct q = product();
    q.secondaryUnitName = " Crate ";
    q.secondaryUnitId = 9;
    EXPECT_EQ(pos_page::unitOptionsFor(q, units), QStringList({"Pcs", "Crate"}));
    // An identical secondary name is not offered twice.
    q.secondaryUnitName = "Pcs";
    EXPECT_EQ(pos_page::unitOptionsFor(q, units), QStringList({"Pcs"}));
    q.secondaryUnitName = "pcs";  // differs only in case: two options, counted as the same unit
    q.unitConvRate = -12;
    EXPECT_EQ(pos_page::unitOptionsFor(q, units), QStringList({"Pcs", "pcs"}));
    // The factor is 1 despite the rate of -12, because the name matches the primary unit first.
    EXPECT_DOUBLE_EQ(pos_page::primaryUnitsInOne(q, "pcs", units), 1.0);
    LocalProduct r = product();
    r.secondaryUnitId = 5;  // no such row
    EXPECT_EQ(pos_page::resolvedSecondaryUnitName(r, units), "");
    EXPECT_EQ(pos_page::resolvedSecondaryUnitName(r, {}), "");
}

TEST(PosLineRules, TaxSlabChoices) {
    // Ids and rates may arrive as numbers or as strings, and both must read alike. The last row
    // has no rate and counts as 0 %.
    const std::vector<Json> taxes = {Json{{"id", 3}, {"name", "GST 12"}, {"rate", 12.0}},
                                     Json{{"id", "4"}, {"name", "GST 5"}, {"rate", "5"}},
                                     Json{{"id", 6}, {"name", "Odd"}}};
    const auto options = pos_page::taxSlabOptions(taxes);
    // The three rows follow a leading "0% Tax" entry without an id, which stands for no slab.
    ASSERT_EQ(options.size(), 4u);
    EXPECT_FALSE(options[0].id);
    EXPECT_EQ(options[0].label, "0% Tax");
    EXPECT_EQ(options[1].id, 3);
    EXPECT_EQ(options[1].label, "GST 12 (12.0%)");
    EXPECT_EQ(options[2].id, 4);
    EXPECT_EQ(pos_page::taxSlabRate(taxes, 3), 12.0);
    EXPECT_EQ(pos_page::taxSlabRate(taxes, 4), 5.0);
    EXPECT_EQ(pos_page::taxSlabRate(taxes, 6), 0.0);
    // An id not in the table, or no id, gives rate 0 rather than an error.
    EXPECT_EQ(pos_page::taxSlabRate(taxes, 99), 0.0);
    EXPECT_EQ(pos_page::taxSlabRate(taxes, std::nullopt), 0.0);
}

} // namespace pos_cart_line_test

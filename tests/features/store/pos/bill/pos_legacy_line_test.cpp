// The keyboard-first grid's line texts, the edit each cell sends, and how an edit lands
// on a cart line.
#include "features/store/pos/bill/pos_legacy_line.h"
#include "features/store/pos/bill/pos_line_rules.h"
#include "features/store/pos/bill/pos_sale_model.h"

#include <gtest/gtest.h>

namespace pos_legacy_line_test {

namespace {

Json taxRow(int64_t id, Json rate) {
    Json r = Json::object();
    r["id"] = id;
    r["name"] = "GST";
    r["rate"] = std::move(rate);
    return r;
}

const std::vector<Json> kTaxes{taxRow(1, 5), taxRow(2, "18"), taxRow(4, 12.5)};

std::vector<Json> units() {
    Json box = Json::object();
    box["id"] = 3;
    box["name"] = "Box";
    return {box};
}

// Rice at 10.00 a piece; a box holds 12 pieces.
CartLine riceLine(double price = 10, double qty = 1) {
    CartLine l;
    l.product.id = 418;
    l.product.storeId = 7;
    l.product.name = "Rice";
    l.product.unitName = "Pcs";
    l.product.secondaryUnitId = 3;
    l.product.unitConvRate = -12;
    l.unitName = QStringLiteral("Pcs");
    l.unitPrice = price;
    l.qty = qty;
    return l;
}

PosLegacyLinePatch patchOf(auto field, auto value) {
    PosLegacyLinePatch p;
    p.*field = value;
    return p;
}

} // namespace

TEST(PosLegacyLine, ViewModelOfACartLine) {
    CartLine l = riceLine(200, 2);
    pos_page::applyDiscountPercent(l, 10);
    l.applyTaxSlab(2, 18);
    const PosLegacyLineVm vm = pos_page::legacyLineVm(l, units(), kTaxes);
    EXPECT_EQ(vm.productId, 418);
    EXPECT_EQ(vm.name, "Rice");
    EXPECT_EQ(vm.unitOptions, (QStringList{"Pcs", "Box"}));
    EXPECT_EQ(vm.taxId, 2);
    EXPECT_DOUBLE_EQ(vm.effectiveDiscount, 40);
    EXPECT_DOUBLE_EQ(vm.taxableAmount, 360);
    EXPECT_DOUBLE_EQ(vm.taxAmount, 64.8);
    EXPECT_DOUBLE_EQ(vm.total, 424.8);
    // A tax id the store does not have is no tax id for the grid.
    l.taxId = 9;
    EXPECT_FALSE(pos_page::legacyLineVm(l, units(), kTaxes).taxId);
}

TEST(PosLegacyLine, CellTexts) {
    struct Case {
        double qty, percent, amount, effective;
        const char *qtyText, *pctText, *amtText;
    } cases[] = {
        {3, 0, 0, 0, "3", "", ""},
        {2.5, 0, 0, 0, "2.5", "", ""},
        {1.5, 10, 20, 20, "1.5", "10.00", "20.00"},
        // A percent without an amount shows its effect as the amount.
        {1, 12.5, 0, 12.5, "1", "12.50", "12.50"},
        {1, 0, 0.01, 0.01, "1", "", "0.01"},
    };
    for (const auto &c : cases) {
        PosLegacyLineVm vm;
        vm.qty = c.qty;
        vm.discountPercent = c.percent;
        vm.discountAmount = c.amount;
        vm.effectiveDiscount = c.effective;
        EXPECT_EQ(pos_page::quantityFieldText(vm), c.qtyText) << c.qty;
        EXPECT_EQ(pos_page::discountPercentFieldText(vm), c.pctText) << c.percent;
        EXPECT_EQ(pos_page::discountAmountFieldText(vm), c.amtText) << c.amount;
    }
    EXPECT_EQ(pos_page::legacyAmountText(1234.5), "1234.50");
    EXPECT_EQ(pos_page::legacyAmountText(1234567.891), "1234567.89");
    PosLegacyLineVm vm;
    vm.productId = 418;
    EXPECT_EQ(pos_page::discountFieldKey(2, vm), "2_418");
    EXPECT_EQ(pos_page::legacyEditorIdentity("qty", 2, 418), "lq_2_418");
    EXPECT_EQ(pos_page::legacyEditorIdentity("price", 0, 5), "lp_0_5");
    EXPECT_EQ(pos_page::legacyEditorIdentity("discPct", 1, 5), "ldp_1_5");
    EXPECT_EQ(pos_page::legacyEditorIdentity("discAmt", 1, 5), "lda_1_5");
}

TEST(PosLegacyLine, PatchFromACell) {
    using P = PosLegacyLinePatch;
    struct Case {
        const char *column, *text;
        std::optional<P> sent;
    } cases[] = {
        {"qty", "2", patchOf(&P::qty, 2.0)},
        {"qty", "1.50", patchOf(&P::qty, 1.5)},
        {"qty", " 3 ", patchOf(&P::qty, 3.0)},
        // Unlike the standard cart, a quantity that is not a number sends nothing.
        {"qty", "", std::nullopt},
        {"qty", "abc", std::nullopt},
        {"qty", "0", std::nullopt},
        {"qty", "-1", std::nullopt},
        {"price", "0", patchOf(&P::price, 0.0)},
        {"price", "-5", patchOf(&P::price, -5.0)},
        {"price", "12.5", patchOf(&P::price, 12.5)},
        {"price", "", std::nullopt},
        {"price", "  ", std::nullopt},
        {"price", ".", std::nullopt},
        {"discPct", "", patchOf(&P::discountPercent, 0.0)},
        {"discPct", "x", patchOf(&P::discountPercent, 0.0)},
        {"discPct", "150", patchOf(&P::discountPercent, 150.0)},
        {"discAmt", "", patchOf(&P::discountAmount, 0.0)},
        {"discAmt", "20", patchOf(&P::discountAmount, 20.0)},
        {"item", "20", std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(pos_page::legacyCellPatch(c.column, c.text), c.sent) << c.column << " " << c.text;

    EXPECT_EQ(pos_page::legacyUnitPatch("Box"), patchOf(&P::unit, QStringLiteral("Box")));
    // "0%": rate 0 and no id; a tax: its id and the rate of its row, read as a number.
    P none = pos_page::legacyTaxPatch(std::nullopt, kTaxes);
    EXPECT_EQ(none.taxRate, 0.0);
    EXPECT_FALSE(none.taxId);
    P gst = pos_page::legacyTaxPatch(2, kTaxes);
    EXPECT_EQ(gst.taxId, 2);
    EXPECT_EQ(gst.taxRate, 18.0);
    P unknown = pos_page::legacyTaxPatch(7, kTaxes);
    EXPECT_EQ(unknown.taxId, 7);
    EXPECT_EQ(unknown.taxRate, 0.0);

    const auto options = pos_page::legacyTaxOptions(kTaxes);
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[0].label, "5%");
    EXPECT_EQ(options[1].label, "18%");
    EXPECT_EQ(options[2].label, "12.5%");
    EXPECT_EQ(options[2].id, 4);
}

TEST(PosLegacyLine, ApplyingAPatch) {
    using P = PosLegacyLinePatch;
    // A quantity of 0 keeps the quantity but applies the discount again: the stale
    // amount follows the percent.
    CartLine l = riceLine(100, 2);
    l.discountPercent = 10;
    l.discountAmount = 5;
    pos_page::applyLegacyLinePatch(l, patchOf(&P::qty, 0.0), units());
    EXPECT_EQ(l.qty, 2);
    EXPECT_EQ(l.discountAmount, 20);

    l = riceLine(100, 2);
    pos_page::applyDiscountPercent(l, 10);
    pos_page::applyLegacyLinePatch(l, patchOf(&P::qty, 3.0), units());
    EXPECT_EQ(l.qty, 3);
    EXPECT_EQ(l.discountAmount, 30);

    // A unit differing only in case changes nothing; piece to box converts the price.
    l = riceLine(10);
    pos_page::applyLegacyLinePatch(l, patchOf(&P::unit, QStringLiteral("pcs")), units());
    EXPECT_EQ(l.unitName, "Pcs");
    EXPECT_EQ(l.unitPrice, 10);
    pos_page::applyLegacyLinePatch(l, patchOf(&P::unit, QStringLiteral("  ")), units());
    EXPECT_EQ(l.unitName, "Pcs");
    pos_page::applyLegacyLinePatch(l, patchOf(&P::unit, QStringLiteral(" Box ")), units());
    EXPECT_EQ(l.unitName, "Box");
    EXPECT_EQ(l.unitPrice, 120);
    EXPECT_EQ(l.qty, 1);
    pos_page::applyLegacyLinePatch(l, patchOf(&P::unit, QStringLiteral("Pcs")), units());
    EXPECT_EQ(l.unitPrice, 10);

    // A discount goes through the line's rules: at most 100 percent.
    l = riceLine(200);
    pos_page::applyLegacyLinePatch(l, patchOf(&P::discountPercent, 150.0), units());
    EXPECT_EQ(l.discountPercent, 100);
    EXPECT_EQ(l.discountAmount, 200);
    pos_page::applyLegacyLinePatch(l, patchOf(&P::discountAmount, 50.0), units());
    EXPECT_EQ(l.discountAmount, 50);
    EXPECT_EQ(l.discountPercent, 25);
    // A price change keeps the percent and moves the amount.
    pos_page::applyLegacyLinePatch(l, patchOf(&P::price, 400.0), units());
    EXPECT_EQ(l.unitPrice, 400);
    EXPECT_EQ(l.discountAmount, 100);

    // A tax edit sets the slab; "0%" clears it; no discount is applied again.
    l = riceLine(100);
    pos_page::applyLegacyLinePatch(l, pos_page::legacyTaxPatch(2, kTaxes), units());
    EXPECT_EQ(l.taxId, 2);
    EXPECT_EQ(l.taxRate, 18.0);
    EXPECT_EQ(l.taxModeOverride, 2);
    pos_page::applyLegacyLinePatch(l, pos_page::legacyTaxPatch(std::nullopt, kTaxes), units());
    EXPECT_FALSE(l.taxId);
    EXPECT_EQ(l.taxRate, 0.0);
    EXPECT_FALSE(l.taxModeOverride);
}

TEST(PosLegacyLine, TheBillTakesAPatchAndSyncsALoneSplit) {
    PosSaleModel bill;
    bill.cart.push_back(riceLine(100, 1));
    bill.syncPaymentAmount();
    ASSERT_EQ(bill.paymentSplits.size(), 1u);
    EXPECT_TRUE(bill.patchLine(0, patchOf(&PosLegacyLinePatch::qty, 3.0), units()));
    EXPECT_EQ(bill.cart[0].qty, 3);
    EXPECT_EQ(bill.paymentSplits[0].amount, 300);
    // A line beyond what a bill counts is refused whole; a row outside the cart is ignored.
    EXPECT_FALSE(bill.patchLine(0, patchOf(&PosLegacyLinePatch::price, 1e12), units()));
    EXPECT_EQ(bill.cart[0].unitPrice, 100);
    EXPECT_TRUE(bill.patchLine(5, patchOf(&PosLegacyLinePatch::qty, 2.0), units()));
    EXPECT_EQ(bill.cart.size(), 1u);
}

} // namespace pos_legacy_line_test

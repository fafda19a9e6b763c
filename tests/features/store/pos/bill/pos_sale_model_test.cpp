/*
 * These tests pin the arithmetic of a bill, from line edits down to what is paid now. Line totals,
 * discounts and taxes add up to a payable, charges and round-off turn that into the net, and the
 * net is then shared between wallet, present payment and a remainder on credit or COD. Edits made
 * through the model's setters also bring a lone payment split up to date, whereas fields assigned
 * directly need syncPaymentAmount afterwards. Most tests build a small cart by hand, apply one
 * change and compare the resulting figures.
 */
#include "features/store/pos/bill/pos_line_rules.h"
#include "features/store/pos/bill/pos_sale_model.h"

#include <gtest/gtest.h>

namespace pos_sale_model_test {

namespace {

LocalProduct product(int64_t id = 15) {
    LocalProduct p;
    p.id = id;
    p.storeId = 7;
    p.name = "Item";
    return p;
}

// Fills the line directly, without the setters, so any price or quantity can be the starting point
// and no payment split is updated yet.
CartLine line(double price, double qty = 1, int64_t id = 15) {
    CartLine l;
    l.product = product(id);
    l.unitPrice = price;
    l.qty = qty;
    return l;
}

// A bill whose lines are tax-free and add up to `total`.
PosSaleModel billOf(double total, int64_t roundOffType = 4) {
    PosSaleModel m;
    m.settings.roundOffType = roundOffType;
    m.cart.push_back(line(total));
    return m;
}

PosCustomerData customerWithWallet(double balance) {
    PosCustomerData c;
    c.id = 5;
    c.name = "Asha";
    c.walletBalance = balance;
    return c;
}

} // namespace

// Type 2 drops the paise, type 3 keeps them, and type 4 goes to the nearest rupee with 50 paise
// going up: 10.50 becomes 11 and 10.49 becomes 10. Type 3 still rounds the net to two decimals.
// 2.675 is stored slightly below its written value, yet times 100 it gives 267.5, which rounds to
// 268 and so to 2.68.
TEST(PosSaleModel, RoundOffAndNetPayable) {
    struct Case {
        double total;
        int64_t type;
        double roundOff, net;
    } cases[] = {
        {1234.56, 4, 0.44, 1235.00}, {1234.56, 1, 0.44, 1235.00}, {1234.56, 2, -0.56, 1234.00},
        {1234.56, 3, 0, 1234.56},    {10.50, 4, 0.50, 11.00},     {10.49, 4, -0.49, 10.00},
        {1234.56, 9, 0.44, 1235.00},  // any other type is nearest
        {2.675, 3, 0, 2.68},         // x100 on the product, halves away from zero
        {100, 1, 0, 100},            {0, 4, 0, 0},
    };
    for (const auto &c : cases) {
        const PosSaleModel m = billOf(c.total, c.type);
        EXPECT_NEAR(m.currentRoundOff(), c.roundOff, 1e-9) << c.total << " type " << c.type;
        EXPECT_DOUBLE_EQ(m.netPayable(), c.net) << c.total << " type " << c.type;
    }
    // Paise of a negative total are still counted from 0 to 99.
    PosSaleModel m;
    // -0.3 lies 70 paise above -1, so the nearest rupee is 0 and the round-off is +0.30. Taking
    // the paise as -30 would give a different answer.
    EXPECT_NEAR(m.autoRoundOff(-0.3), 0.30, 1e-9);
}

TEST(PosSaleModel, ChargesAndTypedRoundOff) {
    PosSaleModel m = billOf(100);
    m.packagingController = " 12.5 ";
    m.deliveryChargesController = "40";
    // The typed text is trimmed before it is read, so " 12.5 " counts as 12.5. The delivery text
    // is already filled in but adds nothing until the delivery type changes below.
    EXPECT_DOUBLE_EQ(m.packagingCost(), 12.5);
    EXPECT_DOUBLE_EQ(m.deliveryCharges(), 0);  // Self Pickup
    EXPECT_DOUBLE_EQ(m.totalPayableWithoutRoundoff(), 112.5);
    m.deliveryType = 2;
    EXPECT_DOUBLE_EQ(m.deliveryCharges(), 40);
    EXPECT_DOUBLE_EQ(m.netPayable(), 153);  // 152.50 to the nearest rupee

    // The manual flag alone switches automatic rounding off. Text that is blank or not a number
    // then counts as a round-off of 0, so the net keeps its 50 paise instead of going back to 153.
    m.manualRoundOff = true;
    for (const char *typed : {"abc", "", "  "}) {
        m.roundOffController = typed;
        EXPECT_DOUBLE_EQ(m.currentRoundOff(), 0) << typed;
        EXPECT_DOUBLE_EQ(m.netPayable(), 152.5) << typed;
    }
    m.roundOffController = "-0.5";
    EXPECT_DOUBLE_EQ(m.netPayable(), 152);
    // 152.50 less 500 would be -347.50; the net stops at 0.
    m.roundOffController = "-500";
    EXPECT_DOUBLE_EQ(m.netPayable(), 0);  // never below 0

    // An empty cart pays its packaging with its round-off.
    PosSaleModel empty;
    empty.packagingController = "12.30";
    EXPECT_EQ(empty.totalPrice(), 0);
    EXPECT_EQ(empty.totalDiscounts(), 0);
    EXPECT_EQ(empty.taxableAmount(), 0);
    EXPECT_EQ(empty.totalTaxes(), 0);
    EXPECT_NEAR(empty.currentRoundOff(), -0.30, 1e-9);
    EXPECT_DOUBLE_EQ(empty.netPayable(), 12);
}

// The inclusive line holds its tax inside the price: 118 / 1.18 leaves 100 taxable and 18 tax. The
// exclusive line is 200 less 10 %, so 180 taxable with 9 tax on top. The discount comes off before
// the tax is worked out, and 280 + 27 gives the net of 307. The total price is 118 + 200, before
// any discount.
TEST(PosSaleModel, BillSumsOverLines) {
    PosSaleModel m;
    CartLine inclusive = line(118);
    inclusive.product.taxMode = 1;
    inclusive.product.taxRate = 18;
    CartLine exclusive = line(100, 2);
    exclusive.product.taxMode = 2;
    exclusive.product.taxRate = 5;
    exclusive.discountPercent = 10;  // 20.00 off
    m.cart = {inclusive, exclusive};
    EXPECT_DOUBLE_EQ(m.totalPrice(), 318);
    EXPECT_DOUBLE_EQ(m.totalDiscounts(), 20);
    EXPECT_NEAR(m.taxableAmount(), 100 + 180, 1e-9);
    EXPECT_NEAR(m.totalTaxes(), 18 + 9, 1e-9);
    EXPECT_DOUBLE_EQ(m.netPayable(), 307);
}

// The wallet is taken first, up to the net, and the advance is then held between 0 and what is
// left. For a bill of 500 with a balance of 200 and an advance of 100, the wallet pays 200, 100 is
// paid now and 200 remains. The credit flag sends that whole remainder to credit or to COD, never
// to both. A full advance ignores the advance text and leaves no remainder.
TEST(PosSaleModel, WalletAdvanceAndRemainder) {
    struct Case {
        const char *what;
        double balance;
        bool useWallet, fullAdvance, onCredit;
        const char *advance;
        double wallet, now, remainder, cc, cod;
    } cases[] = {
        {"wallet, full advance", 200, true, true, false, "", 200, 300, 0, 0, 0},
        {"wallet, advance 100 on credit", 200, true, false, true, "100", 200, 100, 200, 200, 0},
        {"wallet, advance 100 as COD", 200, true, false, false, "100", 200, 100, 200, 0, 200},
        {"wallet above the bill", 800, true, true, false, "", 500, 0, 0, 0, 0},
        {"wallet not ticked", 200, false, true, false, "", 0, 500, 0, 0, 0},
        {"empty advance", 0, false, false, true, "", 0, 0, 500, 500, 0},
        {"advance above the remainder", 0, false, false, false, "₹1,000", 0, 500, 0, 0, 0},
        {"advance with rupee sign", 0, false, false, false, "Rs 150.50", 0, 150.5, 349.5, 0, 349.5},
        // A negative advance never puts more than the bill on credit or COD.
        {"negative advance on credit", 0, false, false, true, "-100", 0, 0, 500, 500, 0},
        {"negative advance as COD", 0, false, false, false, "-100", 0, 0, 500, 0, 500},
    };
    for (const auto &c : cases) {
        PosSaleModel m = billOf(500);
        m.customer = customerWithWallet(c.balance);
        m.useGiftWallet = c.useWallet;
        m.fullAdvance = c.fullAdvance;
        m.remainingOnCredit = c.onCredit;
        // The rupee sign takes several bytes, so the text must be decoded as UTF-8. Currency marks
        // and the thousands comma are skipped in reading: "₹1,000" is 1000, then cut to the 500
        // due.
        m.advanceController = QString::fromUtf8(c.advance);
        EXPECT_DOUBLE_EQ(m.giftWalletApplied(), c.wallet) << c.what;
        EXPECT_DOUBLE_EQ(m.payableNow(), c.now) << c.what;
        EXPECT_DOUBLE_EQ(m.remainderAfterAdvance(), c.remainder) << c.what;
        EXPECT_DOUBLE_EQ(m.ccAmount(), c.cc) << c.what;
        EXPECT_DOUBLE_EQ(m.codAmount(), c.cod) << c.what;
        // The three shares must always add back to the net; a change to one clamp that forgets the
        // others fails here.
        EXPECT_DOUBLE_EQ(m.giftWalletApplied() + m.payableNow() + m.remainderAfterAdvance(), m.netPayable())
            << c.what;
    }
    // Without a customer the wallet applies nothing.
    PosSaleModel m = billOf(500);
    m.useGiftWallet = true;
    EXPECT_DOUBLE_EQ(m.giftWalletApplied(), 0);
}

TEST(PosSaleModel, LoneSplitFollowsPayableNow) {
    PosSaleModel m = billOf(100);
    m.setLineQuantity(0, "3");
    ASSERT_EQ(m.paymentSplits.size(), 1u);
    EXPECT_DOUBLE_EQ(m.paymentSplits[0].amount, 300);
    EXPECT_DOUBLE_EQ(m.paymentsTotal(), 300);

    // With two splits the amounts belong to the cashier and an edit leaves them alone. The bill
    // grows to 400 here while the payments stay at 150, so paymentsTotal can differ from what is
    // due.
    m.paymentSplits = {PaymentSplit{"CASH", 100, ""}, PaymentSplit{"UPI", 50, ""}};
    m.incrementLineQuantity(0);
    EXPECT_DOUBLE_EQ(m.paymentSplits[0].amount, 100);
    EXPECT_DOUBLE_EQ(m.paymentSplits[1].amount, 50);
    EXPECT_DOUBLE_EQ(m.paymentsTotal(), 150);

    // Back to one split, starting at zero. The advance is assigned directly, so nothing follows
    // until the explicit sync sets the split to 40.
    m.paymentSplits = {PaymentSplit{}};
    m.fullAdvance = false;
    m.advanceController = "40";
    m.syncPaymentAmount();
    EXPECT_DOUBLE_EQ(m.paymentSplits[0].amount, 40);
}

// Percent and amount are two views of one discount, and typing either rewrites the other. Both
// stop at the whole subtotal, so 150 % becomes 100 % and 5000 off 1000 becomes 1000. Amounts are
// rounded to paise: 12.5 % of 99.99 is 12.49875, kept as 12.50. On a zero price both stay 0, as
// there is nothing to take a share of.
TEST(PosSaleModel, RowEditsOfDiscounts) {
    struct Case {
        const char *what;
        double price;
        bool byPercent;
        const char *typed;
        double percent, amount;
    } cases[] = {
        {"150 %", 1000, true, "150", 100, 1000},
        {"amount above the subtotal", 1000, false, "5000", 100, 1000},
        {"amount 50", 1000, false, "50", 5, 50},
        {"12.5 % of 99.99", 99.99, true, " 12.5 ", 12.5, 12.5},
        {"blank clears", 1000, true, " ", 0, 0},
        {"not a number clears", 1000, false, "5x", 0, 0},
        {"on a zero price", 0, true, "10", 0, 0},
    };
    for (const auto &c : cases) {
        PosSaleModel m;
        m.cart.push_back(line(c.price));
        if (c.byPercent) m.setLineDiscountPercent(0, c.typed);
        else m.setLineDiscountAmount(0, c.typed);
        EXPECT_DOUBLE_EQ(m.cart[0].discountPercent, c.percent) << c.what;
        EXPECT_DOUBLE_EQ(m.cart[0].discountAmount, c.amount) << c.what;
        EXPECT_DOUBLE_EQ(m.paymentSplits[0].amount, m.payableNow()) << c.what;
    }
}

TEST(PosSaleModel, DiscountFollowsQuantityAndPrice) {
    PosSaleModel m;
    m.cart.push_back(line(1000));
    // 50 off 1000 is 5 %. At quantity 2 the subtotal is 2000 and the amount becomes 100; at a
    // price of 500 the subtotal is 1000 again and it returns to 50.
    m.setLineDiscountAmount(0, "50");
    m.setLineQuantity(0, "2");  // the percent leads
    EXPECT_DOUBLE_EQ(m.cart[0].discountAmount, 100);
    EXPECT_DOUBLE_EQ(m.cart[0].discountPercent, 5);
    m.setLineUnitPrice(0, "500");
    EXPECT_DOUBLE_EQ(m.cart[0].discountAmount, 50);

    PosSaleModel fixed;
    fixed.cart.push_back(line(1000));
    // 0.01 off 1000 is 0.001 %, which rounds to 0.00. Recomputing the amount from that percent
    // would wipe the discount.
    fixed.setLineDiscountAmount(0, "0.01");
    EXPECT_DOUBLE_EQ(fixed.cart[0].discountPercent, 0);
    fixed.setLineQuantity(0, "2");  // a percent of 0.00 keeps the amount fixed
    EXPECT_DOUBLE_EQ(fixed.cart[0].discountAmount, 0.01);
    EXPECT_DOUBLE_EQ(fixed.cart[0].discountPercent, 0);
    fixed.setLineUnitPrice(0, "abc");  // price 0: the discount goes
    EXPECT_DOUBLE_EQ(fixed.cart[0].unitPrice, 0);
    EXPECT_DOUBLE_EQ(fixed.cart[0].discountAmount, 0);
}

// Cleared or unreadable text resets the quantity to 1, but a readable 0 or negative number is
// refused and the old quantity stays. Minus takes off a whole 1 only when something above 0 is
// left: 1.5 goes to 0.5, while 1 and 0.5 do not move.
TEST(PosSaleModel, RowEditsOfQuantity) {
    struct Case {
        const char *what;
        double start;
        int edit;  // 0 typed, -1 minus, +1 plus
        const char *typed;
        double qty;
    } cases[] = {
        {"cleared", 3, 0, "", 1},        {"not a number", 3, 0, "x", 1}, {"zero", 3, 0, "0", 3},
        {"negative", 3, 0, "-2", 3},     {"fraction", 3, 0, "2.5", 2.5}, {"minus at 1", 1, -1, "", 1},
        {"minus at 1.5", 1.5, -1, "", 0.5}, {"minus at 0.5", 0.5, -1, "", 0.5}, {"plus at 0.5", 0.5, 1, "", 1.5},
    };
    for (const auto &c : cases) {
        PosSaleModel m;
        m.cart.push_back(line(10, c.start));
        if (c.edit == 0) m.setLineQuantity(0, c.typed);
        else if (c.edit < 0) m.decrementLineQuantity(0);
        else m.incrementLineQuantity(0);
        EXPECT_DOUBLE_EQ(m.cart[0].qty, c.qty) << c.what;
    }
}

TEST(PosSaleModel, RowEditsOfUnitAndTaxSlab) {
    // The product carries only the secondary unit's id, so the name "Box" has to be found in this
    // list. With the rate of -12 a box costs 12 times the piece price, 10 to 120, and going back
    // divides it again.
    const std::vector<Json> units = {Json{{"id", 9}, {"name", "Box"}}};
    PosSaleModel m;
    CartLine l = line(10, 2);
    l.product.unitName = "Pcs";
    l.product.secondaryUnitId = 9;
    l.product.unitConvRate = -12;
    m.cart.push_back(l);
    m.setLineUnit(0, "Box", units);
    EXPECT_DOUBLE_EQ(m.cart[0].unitPrice, 120);
    EXPECT_EQ(m.cart[0].unitName, "Box");
    EXPECT_DOUBLE_EQ(m.cart[0].qty, 2);  // the quantity number stays
    m.setLineUnit(0, "BOX", units);      // the same unit ignoring case
    EXPECT_EQ(m.cart[0].unitName, "Box");
    m.setLineUnit(0, "Pcs", units);
    EXPECT_DOUBLE_EQ(m.cart[0].unitPrice, 10);
    EXPECT_DOUBLE_EQ(m.paymentSplits[0].amount, 20);

    // Names differing only in case: two options, and choosing the other changes nothing.
    PosSaleModel same;
    CartLine s = line(10);
    s.product.unitName = "Pcs";
    s.product.secondaryUnitName = "pcs";
    s.product.unitConvRate = -12;
    same.cart.push_back(s);
    EXPECT_EQ(pos_page::unitOptionsFor(s.product, {}).size(), 2);
    // The lookup of the current unit ignores case, so "pcs" is taken as the unit already in use.
    // Otherwise the price would be scaled by 12.
    same.setLineUnit(0, "pcs", {});
    EXPECT_DOUBLE_EQ(same.cart[0].unitPrice, 10);
    EXPECT_EQ(same.cart[0].unitName, "Pcs");

    const std::vector<Json> taxes = {Json{{"id", 3}, {"name", "GST 12"}, {"rate", 12.0}}};
    // Picking a slab also overrides the product's tax mode with 2, tax on top: 20 plus 12 % is
    // 22.40. Choosing no slab must clear that override along with the id.
    m.setLineTaxSlab(0, 3, taxes);
    EXPECT_EQ(m.cart[0].taxId, 3);
    EXPECT_EQ(m.cart[0].taxModeOverride, 2);
    EXPECT_DOUBLE_EQ(m.paymentSplits[0].amount, 22);  // 22.40 to the nearest rupee
    m.setLineTaxSlab(0, std::nullopt, taxes);  // "0% Tax"
    EXPECT_FALSE(m.cart[0].taxId);
    EXPECT_EQ(m.cart[0].taxRate, 0.0);
    EXPECT_FALSE(m.cart[0].taxModeOverride);
    EXPECT_DOUBLE_EQ(m.paymentSplits[0].amount, 20);
    // The unknown id is still stored on the line, so a set tax id does not prove that a rate was
    // found.
    m.setLineTaxSlab(0, 77, taxes);  // no such row: rate 0
    EXPECT_EQ(m.cart[0].taxId, 77);
    EXPECT_EQ(m.cart[0].taxRate, 0.0);
}

TEST(PosSaleModel, RemovingALineKeepsTheOthersDiscounts) {
    PosSaleModel m;
    m.cart = {line(100, 1, 1), line(200, 1, 2), line(300, 1, 3)};
    m.setLineDiscountPercent(1, "10");
    m.setLineDiscountAmount(2, "30");
    // Rows shift up by one, and each discount must move with its line. The field key joins the new
    // row 0 with product id 2, and the split becomes 180 + 270 = 450.
    m.removeLine(0);
    ASSERT_EQ(m.cart.size(), 2u);
    EXPECT_EQ(pos_page::discountPercentFieldText(m.cart[0]), "10.00");
    EXPECT_EQ(pos_page::discountAmountFieldText(m.cart[1]), "30.00");
    EXPECT_EQ(pos_page::discountFieldKey(0, m.cart[0]), "0_2");
    EXPECT_DOUBLE_EQ(m.paymentSplits[0].amount, 450);
    // Rows outside the cart change nothing.
    m.removeLine(5);
    m.setLineQuantity(-1, "4");
    EXPECT_EQ(m.cart.size(), 2u);
}

} // namespace pos_sale_model_test

// A line's figures stay finite and its signs sane: a quantity or price too large for a
// bill is refused and the line keeps its last good value, the price cell takes no sign,
// a negative price is refused on every other path, and placing refuses a bill whose
// figures are not numbers.
#include "features/store/pos/screen/pos_page_fixture.h"

#include "features/store/pos/bill/pos_legacy_line.h"
#include "features/store/pos/screen/pos_price_details_card.h"

#include <QToolButton>
#include <cmath>

namespace pos_line_limits_test {

using namespace pos_sale_testing;

namespace {

const PosSnackBar kTooLarge{"Quantity or price is too large.", PosSnackTone::red};

class PosLineLimitsTest : public PosPageFixture {
protected:
    // A shown page whose bill holds one line at `price`, 5 % added on top.
    void lineAt(double price) {
        LocalProduct p = product(1, "Rice 5kg", "8901", std::nullopt, price);
        p.taxMode = 2;
        p.taxRate = 5;
        fakes.catalog->productList = {p};
        open();
        ctl().handleBarcodeOrQuickSubmit("8901");
        settle();
        ASSERT_EQ(ctl().bill().cart.size(), 1u);
    }
    // Replaces the editor's text as typed keys.
    void type(const char *column, const QString &text) {
        QLineEdit *e = page->cartTable()->cellEditor(0, column);
        ASSERT_NE(e, nullptr);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    const CartLine &line() { return ctl().bill().cart.at(0); }
    std::vector<PosSnackBar> &bars() { return fakes.messages->bars; }
};

} // namespace

TEST_F(PosLineLimitsTest, AQuantityOrPriceTooLargeIsRefusedAndTheLineKeepsItsValue) {
    struct Case {
        const char *column;
        const char *typed;
        double qty, price;  // the line afterwards
        bool refused;
    };
    // Typed key by key: each keystroke that gives a good value is taken ("1e3" is 1000),
    // the first one too large is refused and the line keeps the value before it.
    const Case cases[] = {
        {"qty", "1e308", 1000, 10, true},
        {"qty", "100000001", 10000000, 10, true},    // ₹1,00,00,00,010 refused; the line keeps 1,00,00,000
        {"qty", "100000000", 100000000, 10, false},  // exactly 1,00,00,00,000
        {"price", "1000000000000", 1, 1000000000, true},
        {"price", "1000000000", 1, 1000000000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.typed);
        page.reset();
        fakes.messages->bars.clear();
        fakes.beeps->errors = 0;
        lineAt(10);
        type(c.column, QString::fromLatin1(c.typed));
        EXPECT_EQ(line().qty, c.qty);
        EXPECT_EQ(line().unitPrice, c.price);
        const PosSaleModel &b = ctl().bill();
        EXPECT_TRUE(std::isfinite(b.totalTaxes()) && std::isfinite(b.netPayable()));
        EXPECT_EQ(b.paymentSplits.at(0).amount, b.payableNow());
        if (c.refused) {
            ASSERT_FALSE(bars().empty());
            EXPECT_EQ(bars().back(), kTooLarge);
            EXPECT_GE(fakes.beeps->errors, 1);
        } else {
            EXPECT_TRUE(bars().empty());
        }
    }

    // The plus button is held to the same bound.
    page.reset();
    fakes.messages->bars.clear();
    lineAt(1000000000);
    QTest::mouseClick(page->cartTable()->plusButton(0), Qt::LeftButton);
    EXPECT_EQ(line().qty, 1);
    ASSERT_EQ(bars().size(), 1u);
    EXPECT_EQ(bars()[0], kTooLarge);
}

TEST_F(PosLineLimitsTest, ThePriceCellTakesNoSign) {
    lineAt(100);
    type("price", "-50");
    EXPECT_EQ(line().unitPrice, 50);
    EXPECT_FALSE(page->cartTable()->cellEditor(0, "price")->text().contains('-'));
    EXPECT_EQ(ctl().bill().taxableAmount(), 50);
    EXPECT_EQ(ctl().bill().totalPrice(), 50);
}

// A negative price would count in the item value and not in the net (never below 0): on
// every path it is refused as a line too large is, and the bill on screen adds up.
TEST_F(PosLineLimitsTest, ANegativePriceIsRefusedOnEveryPathAndTheBillAddsUp) {
    const PosSnackBar negative{"Price cannot be negative.", PosSnackTone::red};
    fakes.catalog->productList = {product(1, "Rice 5kg", "8901", std::nullopt, 100.0),
                                  product(2, "Returned tin", "8902", std::nullopt, -50.0)};
    open();
    ctl().handleBarcodeOrQuickSubmit("8901");
    settle();
    ASSERT_EQ(ctl().bill().cart.size(), 1u);
    const auto addsUp = [&] {
        const PosPriceDetailsCard &card = *page->priceCard();
        EXPECT_EQ(card.valueText("Total Price"), card.valueText("Taxable Amount"));
        EXPECT_EQ(card.valueText("Taxable Amount"), card.valueText("Net Payable"));
        EXPECT_EQ(ctl().bill().totalPrice(), 100);
        EXPECT_EQ(ctl().bill().netPayable(), 100);
    };

    // A catalog price from the server, scanned.
    steady->advanceMillis(1000);
    ctl().handleBarcodeOrQuickSubmit("8902");
    settle();
    EXPECT_EQ(ctl().bill().cart.size(), 1u);
    ASSERT_FALSE(bars().empty());
    EXPECT_EQ(bars().back(), negative);
    EXPECT_GE(fakes.beeps->errors, 1);
    addsUp();

    // A price set by the keyboard-first grid's patch: the line keeps its price.
    bars().clear();
    PosLegacyLinePatch patch;
    patch.price = -50;
    const std::vector<Json> units;
    ctl().editBill([&](PosSaleModel &m) { return m.patchLine(0, patch, units); });
    settle();
    EXPECT_EQ(line().unitPrice, 100);
    ASSERT_EQ(bars().size(), 1u);
    EXPECT_EQ(bars()[0], negative);
    addsUp();

    // A line that never passed the editors (a held bill): placing refuses it.
    bars().clear();
    ctl().editBill([](PosSaleModel &b) {
        b.cart[0].unitPrice = -50;
        b.syncPaymentAmount();
    });
    testing_support::awaitOrFail(ctl().placeOrder());
    ASSERT_EQ(bars().size(), 1u);
    EXPECT_EQ(bars()[0], negative);
    EXPECT_TRUE(fakes.mutations->calls.empty());
    EXPECT_FALSE(ctl().placing());
}

TEST_F(PosLineLimitsTest, PlacingRefusesABillWhoseFiguresAreNotNumbers) {
    lineAt(10);
    // A line that never passed the editors (a stored bill, a hook).
    ctl().editBill([](PosSaleModel &b) {
        b.cart[0].qty = 1e308;
        b.syncPaymentAmount();
    });
    testing_support::awaitOrFail(ctl().placeOrder());
    ASSERT_EQ(bars().size(), 1u);
    EXPECT_EQ(bars()[0], (PosSnackBar{"Bill totals are not valid.", PosSnackTone::red}));
    EXPECT_EQ(fakes.settings->billCounter, 0);
    EXPECT_TRUE(fakes.mutations->calls.empty());
    EXPECT_FALSE(ctl().placing());
}

} // namespace pos_line_limits_test

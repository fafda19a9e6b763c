// A line's figures stay finite and its signs sane: a quantity or price too large for a
// bill is refused and the line keeps its last good value, the price cell takes no sign,
// and placing refuses a bill whose figures are not numbers.
#include "features/store/pos/screen/pos_page_fixture.h"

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

// The bill's totals in whole paise: every single-line bill at the GST slabs adds up, the
// automatic round-off reaches a whole rupee, and one awkward bill reads the same on the
// card, in the stored sale, on the split and on the printed invoice.
#include "features/store/pos/bill/pos_sale_model.h"
#include "features/store/pos/print/receipt_fixtures.h"
#include "features/store/pos/screen/pos_page_fixture.h"

#include <QLabel>
#include <cmath>
#include <cstdint>

namespace pos_bill_paise_test {

using namespace pos_sale_testing;

namespace {

int64_t paiseOf(double rupees) { return std::llround(rupees * 100); }

// A figure that is a whole number of paise reads back exactly from its paise.
bool isWholePaise(double rupees) { return double(paiseOf(rupees)) / 100 == rupees; }

} // namespace

// Every price from 0.01 to 999.99 on one exclusive line at 5, 12, 18 and 28 %: the total
// before round-off is the exact tax-added price rounded to the paisa, half up; the
// round-off brings it to a whole rupee ("up", "down", "nearest") or is 0 ("none"); and
// total + round-off is the net payable to the paisa.
TEST(PosBillPaise, EverySingleLineBillAddsUpInWholePaise) {
    struct Mode {
        int type;
        const char *name;
    };
    const Mode modes[] = {{1, "up"}, {2, "down"}, {3, "none"}, {4, "nearest"}};
    PosSaleModel bill;
    CartLine line;
    line.taxModeOverride = 2;
    bill.cart.push_back(line);
    CartLine &only = bill.cart.front();
    int checked = 0;
    std::vector<std::string> faults;
    for (const int rate : {5, 12, 18, 28}) {
        only.taxRate = rate;
        for (int64_t price = 1; price <= 99999; ++price) {
            only.unitPrice = double(price) / 100;
            const int64_t exact = (price * (100 + rate) + 50) / 100;  // half up on the exact decimal
            for (const Mode &m : modes) {
                bill.settings.roundOffType = m.type;
                const double total = bill.totalPayableWithoutRoundoff();
                const double roundOff = bill.currentRoundOff();
                const double net = bill.netPayable();
                ++checked;
                const int64_t t = paiseOf(total), r = paiseOf(roundOff), n = paiseOf(net);
                const bool whole = m.type == 3 ? r == 0 : n % 100 == 0;
                const bool ok = isWholePaise(total) && isWholePaise(roundOff) && isWholePaise(net) && t == exact &&
                                t + r == n && whole && std::abs(r) < 100;
                if (!ok && faults.size() < 10)
                    faults.push_back(std::to_string(price) + " paise at " + std::to_string(rate) + "% (" + m.name +
                                     "): total " + std::to_string(total) + ", round-off " + std::to_string(roundOff) +
                                     ", net " + std::to_string(net));
            }
        }
    }
    EXPECT_EQ(checked, 399996 * 4);
    EXPECT_TRUE(faults.empty()) << [&] {
        std::string all;
        for (const auto &f : faults) all += f + "\n";
        return all;
    }();
}

// Tax inclusive prices: the line is its own total, so the bill's total is the price.
TEST(PosBillPaise, InclusivePricesKeepTheirPaise) {
    PosSaleModel bill;
    bill.settings.roundOffType = 3;
    CartLine line;
    line.taxModeOverride = 1;
    bill.cart.push_back(line);
    int faults = 0;
    for (const int rate : {5, 12, 18, 28}) {
        bill.cart[0].taxRate = rate;
        for (int64_t price = 1; price <= 99999; price += 7) {
            bill.cart[0].unitPrice = double(price) / 100;
            if (paiseOf(bill.netPayable()) != price || !isWholePaise(bill.netPayable())) ++faults;
        }
    }
    EXPECT_EQ(faults, 0);
}

namespace {

class PosBillPaiseGolden : public PosPageFixture {};

} // namespace

// ₹3.50 with 5 % added on top: 3.675 is 3.68 before round-off, 0.32 rounds it to 4.00,
// and the card, the lone split, the stored sale and the invoice all say so.
TEST_F(PosBillPaiseGolden, ThreeFiftyAtFivePercentOnTop) {
    fakes.settings->stored.roundOffType = 4;
    fakes.settings->stored.defaultPayment = "CASH";
    fakes.settings->stored.autoPrint = true;
    LocalProduct tea = product(1, "Tea 100g", "8901", std::nullopt, 3.50);
    tea.taxMode = 2;
    tea.taxRate = 5;
    fakes.catalog->productList = {tea};
    open();
    ctl().handleBarcodeOrQuickSubmit("8901");
    settle();

    PosPriceDetailsCard *card = page->priceCard();
    EXPECT_EQ(card->valueText("Taxable Amount"), "₹3.50");
    EXPECT_EQ(card->valueText("Total Taxes (GST)"), "+ ₹0.18");
    EXPECT_EQ(card->valueText("Total Payable (Without Round-off)"), "₹3.68");
    EXPECT_EQ(card->roundOffField()->text(), "0.32");
    EXPECT_EQ(card->netPayableBar()->text(), "₹4.00");
    EXPECT_EQ(page->paymentCard()->splitAmount(0)->text(), "4.00");
    EXPECT_EQ(page->paymentCard()->placeOrderButton()->text(), "PLACE ORDER (₹4.00)  [F8]");

    testing_support::awaitOrFail(ctl().placeOrder());
    ASSERT_EQ(fakes.mutations->calls.size(), 1u);
    const Json &sale = fakes.mutations->calls[0].payload;
    EXPECT_EQ(sale["summary"]["total_payable"], 3.68);
    EXPECT_EQ(sale["summary"]["round_off"], 0.32);
    EXPECT_EQ(sale["summary"]["net_payable"], 4.0);
    EXPECT_TRUE(sale["summary"]["net_payable"].is_number_float());
    EXPECT_EQ(sale["payment"]["advance_amount"], 4.0);
    EXPECT_EQ(sale["payments"][0]["amount"], 4.0);
    EXPECT_EQ(fakes.shift->cashNoted, (std::vector<double>{4.0}));

    ASSERT_EQ(fakes.printer->calls.size(), 1u);
    const pdf::Document invoice = receipt_fixtures::layout(fakes.printer->calls[0].args);
    const QString text = receipt_fixtures::allText(invoice);
    for (const char *want : {"TAXABLE AMOUNT : 3.50", "TOTAL TAX : 0.18", "ROUND OFF : 0.32", "NET PAYABLE : Rs 4.00",
                             "AMOUNT PAID : 4.00", "CASH : 4.00"})
        EXPECT_TRUE(text.contains(want)) << want << "\n" << text.toStdString();
}

} // namespace pos_bill_paise_test

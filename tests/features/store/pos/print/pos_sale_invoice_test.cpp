// The invoice of a completed sale: settlement lines, printable lines and the arguments
// handed to the print flow, with and without the store in the account's list.
#include "features/store/pos/print/pos_sale_invoice.h"

#include <gtest/gtest.h>

namespace pos_sale_invoice_test {

namespace {

using namespace pos_sale_invoice;

// Checks the way from a completed sale to the arguments of its printed invoice. Payment splits,
// wallet and credit first become settlement lines with a paid and a due amount; then the sale is
// joined with a print context that supplies the store, the user, the origin and the clock. One
// shared sale and one shared context feed the invoice tests, which either use them as they are or
// change single fields to reach a fallback. No server or database takes part.
CartLine line(std::string name, double price, double qty, std::optional<double> rate = std::nullopt, int mode = 0) {
    CartLine l;
    l.product.id = 1;
    l.product.name = std::move(name);
    l.product.sku = "SKU-1";
    l.unitPrice = price;
    l.qty = qty;
    l.taxRate = rate;
    l.taxModeOverride = mode;
    return l;
}

// One string holds methods, amounts and order, so a single comparison covers them all. The order
// of the keys counts too: method comes before amount.
std::string linesOf(const Settlement &s) {
    Json j = Json::array();
    for (const Json &l : s.settlementLines) j.push_back(l);
    return j.dump();
}

TEST(PosSaleSettlement, LinesPaidAndDue) {
    struct Case {
        std::vector<PaymentSplit> splits;
        double cc, net, wallet;
        const char *lines;
        double paid, due;
    };
    // In the third case 100 + 20 + 50 = 170 is paid against a net of 120, so the due amount stops
    // at 0 instead of going to -50. In the last, wallet and credit of 0.005 each are too small to
    // print or to count as paid, and the full 10 stays due.
    const std::vector<Case> cases = {
        // 600 in cash, 400 on delivery.
        {{{"CASH", 600, ""}}, 0, 1000, 0, R"([{"method":"CASH","amount":600.0}])", 600, 400},
        // A zero split is not printed; a custom split prints "Custom".
        {{{"CASH", 0, ""}, {"Custom", 300, "Paytm"}}, 0, 300, 0, R"([{"method":"Custom","amount":300.0}])", 300, 0},
        // Wallet and credit after the splits; paid above the net leaves nothing due.
        {{{"UPI", 100, ""}}, 50, 120, 20,
         R"([{"method":"UPI","amount":100.0},{"method":"GIFT WALLET","amount":20.0},{"method":"CC","amount":50.0}])",
         170, 0},
        {{}, 0.005, 10, 0.005, "[]", 0, 10},
    };
    for (const Case &t : cases) {
        const Settlement s = settlementForInvoice(t.splits, t.cc, t.net, t.wallet);
        // Names the failing case by its expected lines, as the loop gives no other hint.
        SCOPED_TRACE(t.lines);
        EXPECT_EQ(linesOf(s), t.lines);
        EXPECT_DOUBLE_EQ(s.amountPaid, t.paid);
        EXPECT_DOUBLE_EQ(s.balanceDue, t.due);
    }
}

TEST(PosSaleSettlement, PaymentTextListsEverySplit) {
    // Unlike the settlement lines, this text keeps a zero split. Amounts get two decimals and a
    // thousands separator: 1250.5 becomes 1,250.50.
    EXPECT_EQ(paymentText({{"CASH", 0, ""}, {"Custom", 1250.5, "Paytm"}}), "CASH: ₹0.00 + Custom: ₹1,250.50");
    EXPECT_EQ(paymentText({}), "");
}

CompletedSale sale() {
    CompletedSale s;
    s.billNumber = "7-12";
    s.customerName = "Asha";
    s.mobile = "9800000010";
    // The first line is 2 x 100 plus 5 percent, 210 in all; the second is 50 without a rate.
    // Together they give the 250 taxable and 10 tax set below.
    s.lines = {line("Rice 5kg", 100, 2, 5.0, 2), line("Dal", 50, 1)};
    s.splits = {{"CASH", 600, ""}};
    // Set freely, not summed from the lines: with 600 in cash it leaves 400 due.
    s.netPayable = 1000;
    s.totalDiscounts = 10;
    s.taxableAmount = 250;
    s.totalTaxes = 10;
    s.deliveryCharges = 40;
    s.packagingCost = 5;
    s.roundOff = 0.25;
    s.receiptFooter = "Thanks!";
    return s;
}

PrintContext context(bool withStore) {
    PrintContext c;
    c.storeId = 7;
    // The trailing slash is there on purpose: the expected links have a single slash after the
    // host.
    c.baseOrigin = "https://market.example/";
    // A fixed clock makes the printed date predictable; the 9 seconds do not appear in it.
    c.now = QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9));
    if (withStore) {
        SellerStore other;
        other.id = 8;
        SellerStore s;
        s.id = 7;
        s.name = "  Demo Kirana ";
        s.username = "demokirana";
        s.gstin = "23AAAAA0000A1Z5";
        s.addressLine = "12 MG Road";
        s.city = " ";
        s.state = "Madhya Pradesh";
        s.country = "India";
        // The wrong store comes first, so the right one has to be found by its id, not by its
        // position.
        c.stores = {other, s};
        AuthUser u;
        u.id = 5;
        u.name = " Ravi ";
        u.phone = "9811111111";
        u.email = "ravi@example.com";
        c.user = u;
    }
    return c;
}

TEST(PosSaleInvoice, ArgumentsOfAStoredSale) {
    const ReceiptDocumentArgs a = invoiceArgs(sale(), context(true));
    EXPECT_EQ(a.storeName, "Demo Kirana");
    EXPECT_EQ(a.gstin, "23AAAAA0000A1Z5");
    // The blank city is skipped, leaving no empty place between the commas.
    EXPECT_EQ(a.storeAddress, "12 MG Road, Madhya Pradesh, India");
    EXPECT_EQ(a.storeUrl, "https://market.example/demokirana");
    EXPECT_EQ(a.invoiceFrom, a.storeUrl);
    EXPECT_EQ(a.createdBy, "Ravi (ID-5)");
    // The store has no contact details set here, so phone, WhatsApp and email come from the
    // signed-in user.
    EXPECT_EQ(a.storePhone, "9811111111");
    EXPECT_EQ(a.storeWhatsapp, "9811111111");
    EXPECT_EQ(a.storeEmail, "ravi@example.com");
    EXPECT_EQ(a.billNo, "7-12");
    EXPECT_EQ(a.orderId, "7-12");
    EXPECT_EQ(a.posBillId, "7-12");
    EXPECT_EQ(a.invoiceType, "POS");
    EXPECT_EQ(a.orderStatus, "Delivered");
    EXPECT_EQ(a.deliveryType, "Store Pick Up");
    EXPECT_EQ(a.orderDateTime, "07 Mar 2025 02:05 PM");
    EXPECT_EQ(a.orderViewUrl, "https://market.example/account/orders?search=7-12");
    EXPECT_EQ(a.appDownloadUrl, "https://market.example/download");
    EXPECT_EQ(a.customerPhone, "9800000010");
    // Fields the sale does not carry stay unset rather than becoming empty strings.
    EXPECT_FALSE(a.customerGstin);
    EXPECT_FALSE(a.billingAddress);
    EXPECT_FALSE(a.isEstimate);
    EXPECT_FALSE(a.billingName);
    EXPECT_DOUBLE_EQ(a.amountPaid, 600);
    EXPECT_DOUBLE_EQ(a.balanceDue, 400);
    EXPECT_DOUBLE_EQ(a.deliveryCharges, 40);
    EXPECT_DOUBLE_EQ(*a.totalPrice, 250);
    EXPECT_DOUBLE_EQ(a.priceDropSavings, 10);
    EXPECT_EQ(a.footerNote, "Thanks!");
    ASSERT_EQ(a.items.size(), 2u);
    EXPECT_EQ(a.items[0].name, "Rice 5kg");
    EXPECT_EQ(a.items[0].sku, "SKU-1");
    EXPECT_FALSE(a.items[0].hsn);
    EXPECT_DOUBLE_EQ(a.items[0].taxRate, 5);
    EXPECT_DOUBLE_EQ(a.items[0].lineTotal, 210);
    EXPECT_DOUBLE_EQ(a.items[1].taxRate, 0);
}

TEST(PosSaleInvoice, WithoutTheStoreAndOnReprint) {
    CompletedSale s = sale();
    s.saleChannel = "wholesale";
    s.markAsDelivered = false;
    s.deliveryType = 2;
    s.buyerGstin = "23ABCDE1234F1Z5";
    s.billingLine = "Asha, 9800000010, Indore";
    s.shippingLine = "Asha, 9800000010, Indore";
    s.taxableAmount = 0;
    s.totalTaxes = 0;
    const ReceiptDocumentArgs a = invoiceArgs(s, context(false));
    // With no store to look up, a general name is used and the link is built from the store id
    // instead of the username.
    EXPECT_EQ(a.storeName, "Zentora Store");
    EXPECT_FALSE(a.gstin);
    EXPECT_FALSE(a.storeAddress);
    EXPECT_EQ(a.storeUrl, "https://market.example/7");
    EXPECT_EQ(a.createdBy, "Store POS");
    EXPECT_FALSE(a.storePhone);
    EXPECT_EQ(a.invoiceType, "Wholesale Tax Invoice");
    EXPECT_EQ(a.orderStatus, "Placed");
    EXPECT_EQ(a.deliveryType, "Home Delivery");
    EXPECT_EQ(a.customerGstin, "23ABCDE1234F1Z5");
    EXPECT_EQ(a.billingAddress, "Asha, 9800000010, Indore");
    EXPECT_EQ(a.shippingAddress, "Asha, 9800000010, Indore");
    // The automatic print takes the kept figures as they are; a reprint falls back to the
    // lines' sums.
    EXPECT_DOUBLE_EQ(a.taxableAmount, 0);
    // Both kept figures are 0, so the reprint sums the lines: 200 + 50 = 250 taxable, and 5
    // percent of 200 = 10 tax.
    const ReceiptDocumentArgs r = invoiceArgs(s, context(false), true);
    EXPECT_DOUBLE_EQ(r.taxableAmount, 250);
    EXPECT_DOUBLE_EQ(r.totalTax, 10);
}

TEST(PosSaleInvoice, CreatedBy) {
    EXPECT_EQ(createdBy(std::nullopt), "Store POS");
    AuthUser u;
    u.id = 9;
    u.name = "   ";
    u.firstName = "Not";
    // A name of blanks counts as none, and the first name does not step in for it.
    EXPECT_EQ(createdBy(u), "Store POS");
    u.name = "Asha";
    EXPECT_EQ(createdBy(u), "Asha (ID-9)");
}

} // namespace

} // namespace pos_sale_invoice_test

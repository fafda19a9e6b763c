// The invoice as laid out: which blocks, texts, sizes and links it holds.
#include "receipt_fixtures.h"
#include "support/test_env.h"

#include "build_settings.h"
#include "core/utils/money_format.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace receipt_document_test {

using namespace receipt_fixtures;

namespace {

// A bare sale: no contacts, no GSTIN, one line.
ReceiptDocumentArgs bareSale() {
    // Starting from the full sample keeps items, addresses, payments and totals in place, so a
    // test that counts blocks sees only the contacts block come and go.
    ReceiptDocumentArgs a = sampleSale();
    a.storePhone.reset();
    a.storeWhatsapp.reset();
    a.storeEmail.reset();
    a.gstin.reset();
    return a;
}

// Blocks after the title row, counted by their top rules.
size_t blockCount(const pdf::Document &d) {
    // A block is recognised by the exact stroke width 0.8 of its top rule. If the layout drew that
    // rule in another width, the count would no longer rise when a block appears and the plus-one
    // checks would fail.
    size_t n = 0;
    for (const auto *l : d.pages[0].all<pdf::Line>()) n += l->width == 0.8;
    return n;
}

// The number at the end of a summary line such as "TOTAL TAX : 71.66".
double amountAfterColon(const QString &line) { return MoneyFormat::parse(line.section(':', -1)); }

// Taken from the build settings rather than written out, so the expected links follow whatever
// origin the build is configured with.
const QString kBase = QString::fromUtf8(build_settings::kBaseOrigin);

} // namespace

// GoogleTest creates a new fixture object for each test, so a clock set through env in one test
// does not carry over into the next.
class ReceiptDocument : public ::testing::Test {
protected:
    testing_support::TestEnv env;
};

TEST_F(ReceiptDocument, GstinDecidesTitleAndGstinLine) {
    // The limit lies between three and four characters and is taken after trimming: "  ABC  " is
    // seven characters long as given but counts as three, so it yields the plain "Invoice" title
    // and no GSTIN line.
    struct Case {
        std::optional<QString> gstin;
        const char *title;
        bool gstinLine;
    } cases[] = {{"ABCD", "Tax Invoice", true}, {"ABC", "Invoice", false}, {"  ABC  ", "Invoice", false},
                 {"   ", "Invoice", false},    {std::nullopt, "Invoice", false}};
    for (const auto &c : cases) {
        ReceiptDocumentArgs a = bareSale();
        a.gstin = c.gstin;
        const auto d = layout(a);
        EXPECT_TRUE(findRun(d, c.title)) << c.title;
        EXPECT_EQ(findRun(d, "GSTIN : ABCD") != nullptr, c.gstinLine);
        // The exact lookup above would miss a line with some other value, such as "GSTIN : ABC".
        // The prefix search rules out a GSTIN line of any content where none is due.
        EXPECT_FALSE(hasRunStartingWith(d, "GSTIN : ") && !c.gstinLine);
        // Without phone, messaging number, e-mail and GSTIN the contacts block is left out.
        EXPECT_EQ(blockCount(d), blockCount(layout(bareSale())) + (c.gstinLine ? 1 : 0));
    }
    // One contact is enough to bring the contacts block back. The bare sale gives no phone icons,
    // so the two paths counted below can only belong to the e-mail line.
    ReceiptDocumentArgs a = bareSale();
    a.storeEmail = "shop@example.in";
    const auto withEmail = layout(a);
    EXPECT_EQ(blockCount(withEmail), blockCount(layout(bareSale())) + 1);
    EXPECT_EQ(withEmail.pages[0].all<pdf::Path>().size(), 2u);  // the envelope icon
}

// The estimate flag outranks the other fields: the sample has a long enough GSTIN, the type "POS"
// and the status "Delivered", yet title, badge and status all change. The lookup is
// case-sensitive, so "ESTIMATE" and "Estimate" are two separate runs.
TEST_F(ReceiptDocument, EstimateTitleBadgeAndStatus) {
    ReceiptDocumentArgs a = sampleSale();
    a.isEstimate = true;
    const auto d = layout(a);
    EXPECT_TRUE(findRun(d, "Estimate / Quotation"));
    EXPECT_TRUE(findRun(d, "ESTIMATE"));
    EXPECT_TRUE(findRun(d, "Estimate"));
    EXPECT_FALSE(findRun(d, "POS"));
    EXPECT_FALSE(findRun(d, "Delivered"));
}

TEST_F(ReceiptDocument, IdLines) {
    // Cuts the id lines out of the joined page text, from the first id label up to "Delivery
    // Type". The website id comes first when both are printed, so its label is looked for before
    // the POS one. The sample's delivery type supplies the end mark.
    auto idText = [](std::optional<QString> web, std::optional<QString> pos, std::optional<QString> order) {
        ReceiptDocumentArgs a = sampleSale();
        a.websiteOrderId = web;
        a.posBillId = pos;
        a.orderId = order;
        // Differs from the POS ids used in the cases, so a printed "42-9" can only have come from
        // the bill number.
        a.billNo = "42-9";
        const QString t = allText(layout(a));
        const int from = t.indexOf("Website Order ID") >= 0 ? t.indexOf("Website Order ID") : t.indexOf("POS Bill ID");
        return t.mid(from, t.indexOf("Delivery Type") - from);
    };
    // Ids are trimmed, and a POS id equal to the website id is not printed twice. A blank POS id
    // falls back to the bill number. An order id takes the place of the website id when there is
    // one, otherwise that of the POS id: with "W-77", "42-5" and "ORD-1" the website line shows
    // ORD-1 and the POS line keeps 42-5.
    EXPECT_EQ(idText("W-77", "42-5", std::nullopt), "Website Order ID : W-77\nPOS Bill ID : 42-5\n");
    EXPECT_EQ(idText(" W-77 ", "W-77", std::nullopt), "Website Order ID : W-77\n");
    EXPECT_EQ(idText(std::nullopt, "  ", std::nullopt), "POS Bill ID : 42-9\n");
    EXPECT_EQ(idText(std::nullopt, "42-5", "ORD-1"), "POS Bill ID : ORD-1\n");
    EXPECT_EQ(idText("W-77", "42-5", "ORD-1"), "Website Order ID : ORD-1\nPOS Bill ID : 42-5\n");

    ReceiptDocumentArgs a = sampleSale();
    const auto *id = findRun(layout(a), "42-118");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->font, pdf::Font::HelveticaBold);
}

TEST_F(ReceiptDocument, DateFallsBackToNow) {
    ReceiptDocumentArgs a = sampleSale();
    a.orderDateTime = std::nullopt;
    env.clock()->setSeconds(1797000000);
    // Only the shape is checked, so the time zone of the machine does not matter. The anchors
    // require the date to be a run of its own, apart from its label.
    static const QRegularExpression pattern("^\\d\\d [A-Z][a-z]{2} \\d{4} \\d\\d:\\d\\d (AM|PM)$");
    bool found = false;
    // The document outlives the loop: its runs point into it.
    const auto document = layout(a);
    for (const auto *r : runs(document)) found = found || pattern.match(r->text).hasMatch();
    EXPECT_TRUE(found);
}

TEST_F(ReceiptDocument, PhonesGetAPlusSign) {
    ReceiptDocumentArgs a = sampleSale();
    a.storePhone = "9826012345";
    a.storeWhatsapp = "+91 98260 12345";
    const auto d = layout(a);
    // A number without a plus sign gets one followed by a space; a number that already starts with
    // one is printed unchanged.
    EXPECT_TRUE(findRun(d, "+ 9826012345"));
    EXPECT_TRUE(findRun(d, "+91 98260 12345"));
    EXPECT_EQ(d.pages[0].all<pdf::Path>().size(), 1u + 3u + 2u);  // handset; bubble, tail, handset; envelope
}

TEST_F(ReceiptDocument, SizesFollowPaperAndScale) {
    // The expected sizes show the scale held between 0.7 and 1.4: on 80 mm paper a base of 12
    // gives 16.8 at scale 2.0 (12 x 1.4) and 8.4 at 0.5 (12 x 0.7). The A4 base is 14, and 14 x
    // 1.4 = 19.6.
    struct Case {
        const char *paper;
        double scale, storeName;
    } cases[] = {{"80mm", 1.0, 12}, {"80mm", 2.0, 16.8}, {"80mm", 0.5, 8.4}, {"58mm", 1.0, 9.5}, {"a4", 1.4, 19.6}};
    for (const auto &c : cases) {
        ReceiptDocumentArgs a = sampleSale();
        a.paperSize = c.paper;
        a.storeName = "Sharma";
        const auto *name = findRun(layout(a, c.scale), "Sharma");
        ASSERT_TRUE(name) << c.paper;
        EXPECT_NEAR(name->size, c.storeName, 1e-9) << c.paper << " x" << c.scale;
        EXPECT_EQ(name->font, pdf::Font::HelveticaBold);
    }
}

// The limit counts the entire line, label included: "NET PAYABLE : Rs 99.00" has exactly 22
// characters and keeps 8.8, while one more digit before the point makes 23 and drops the size to
// 7.6.
TEST_F(ReceiptDocument, NetPayableShrinksPastTwentyTwoCharacters) {
    ReceiptDocumentArgs a = sampleSale();
    a.netPayable = 99;
    const auto *short99 = findRun(layout(a), "NET PAYABLE : Rs 99.00");
    ASSERT_TRUE(short99);
    EXPECT_DOUBLE_EQ(short99->size, 8.8);
    a.netPayable = 100;
    const auto *long100 = findRun(layout(a), "NET PAYABLE : Rs 100.00");
    ASSERT_TRUE(long100);
    EXPECT_DOUBLE_EQ(long100->size, 7.6);
}

TEST_F(ReceiptDocument, ItemCells) {
    ReceiptDocumentArgs a = sampleSale();
    a.paperSize = "a4";  // wide cells: nothing wraps
    // The items are filled in directly instead of through fromMap, so nothing has been worked out
    // beforehand and the layout itself must cope with absent figures. Kaju has just quantity and
    // price, which gives 3 x 10 = 30.00.
    a.items = {ReceiptLineItem{.name = "Kaju", .qty = 3, .unit = "Pcs", .unitPrice = 10},
               ReceiptLineItem{.name = "Saffron", .qty = 0.25, .unit = "g", .unitPrice = 800, .lineTotal = 210,
                               .discountAmount = 0, .taxableAmount = 200, .taxRate = 5, .taxAmount = 10},
               ReceiptLineItem{.name = "Ghee", .qty = 1, .unit = "Jar", .unitPrice = 200, .lineTotal = 236,
                               .discountAmount = 5, .taxableAmount = 195, .taxRate = 18, .taxAmount = 41},
               ReceiptLineItem{.name = "Tea", .sku = "42-7", .hsn = "0902", .qty = 1, .unit = "Pcs", .unitPrice = 50,
                               .discountAmount = 5, .discountPercent = 10, .taxRate = 2.5}};
    const auto d = layout(a);
    // Ghee has a discount amount but no percentage, so the layout derives 5 / 200 = 2.50%, while
    // Tea prints its given 10%. Tax amounts are printed as handed in: Ghee shows 41.00 although
    // 18% of 195 would be 35.10. A rate without a tax amount still prints, with Rs 0.00.
    for (const char *t : {"3 Pcs", "0.25 g", "GST: 5.0% (Rs 10.00)", "GST: 18.0% (Rs 41.00)", "GST: 2.5% (Rs 0.00)",
                          "2.50%", "10.00%", "42-7 0902", "--", "30.00"})
        EXPECT_TRUE(findRun(d, t)) << t;
    // Ghee: net 195 in bold; Kaju without figures prints the net as taxable and payable.
    EXPECT_EQ(findRun(d, "195.00")->font, pdf::Font::HelveticaBold);
    EXPECT_EQ(findRun(d, "2.50%")->color, pdf::Color::hex(0x2E7D32));
    // The line total of Ghee, at the size used on A4 with scale 1.
    EXPECT_DOUBLE_EQ(findRun(d, "236.00")->size, 10);

    // Both switches act on texts that the first layout was shown to contain, so their absence now
    // comes from the sections and not from missing data.
    a.sections.set("item_sku_hsn", false);
    a.sections.set("tax_details", false);
    const auto plain = layout(a);
    EXPECT_FALSE(findRun(plain, "42-7 0902"));
    EXPECT_FALSE(hasRunStartingWith(plain, "GST: "));
}

TEST_F(ReceiptDocument, SummaryLines) {
    ReceiptDocumentArgs a = sampleSale();
    // A negative rounding keeps its sign in print, and the payable matches it: 1070 - 0.4 =
    // 1069.6.
    a.roundOff = -0.4;
    a.netPayable = 1069.6;
    EXPECT_TRUE(findRun(layout(a), "ROUND OFF : -0.40"));
    a.roundOff = 0;
    a.totalDiscount = 0;
    a.packagingCost = 0;
    a.totalTax = 0;
    const auto d = layout(a);
    // A zero amount drops its whole line instead of printing 0.00, so the search uses the label
    // alone. Delivery and price drop savings are already zero in the sample.
    for (const char *absent : {"ROUND OFF", "TOTAL DISCOUNT", "PACKAGING", "TOTAL TAX", "DELIVERY", "TOTAL SAVINGS"})
        EXPECT_FALSE(hasRunStartingWith(d, absent)) << absent;
    // Counts lines, not pieces: the quantities of the sample add up to 5.5.
    EXPECT_TRUE(findRun(d, "TOTAL ITEMS : 3"));
    // Item value falls back to taxable + discount; summary taxable to item value - discount.
    a.totalPrice = std::nullopt;
    // With no total given, the item value becomes 0 + 25 = 25, and the taxable amount of zero is
    // then replaced by 25 - 25 = 0.
    a.taxableAmount = 0;
    a.totalDiscount = 25;
    const auto fallback = layout(a);
    EXPECT_TRUE(findRun(fallback, "ITEM VALUE : 25.00"));
    EXPECT_TRUE(findRun(fallback, "TAXABLE AMOUNT : 0.00"));
    // Paid and pending never print negative.
    a.amountPaid = -5;
    a.balanceDue = -1;
    const auto paid = layout(a);
    EXPECT_TRUE(findRun(paid, "AMOUNT PAID : 0.00"));
    EXPECT_TRUE(findRun(paid, "AMOUNT PENDING : 0.00"));
}

// The delivery charge handed in is printed, so the summary adds up to the payable.
TEST_F(ReceiptDocument, SummaryWithDeliveryAddsUp) {
    // Taxable 988.34 and tax 71.66 make 1060; packaging 10, delivery 40 and rounding 0.40 bring it
    // to 1110.40. The amounts are read back from the printed lines, so rounding to two decimals is
    // part of what is checked.
    ReceiptDocumentArgs a = sampleSale();
    a.deliveryCharges = 40;
    a.roundOff = 0.4;
    a.netPayable = 1110.4;
    const auto d = layout(a);
    ASSERT_TRUE(findRun(d, "DELIVERY : 40.00"));
    double sum = 0;
    // Item value and discount are left out of the keys because taxable amount plus tax already
    // equals 1090 - 30; adding them would count the goods twice.
    for (const char *key : {"TAXABLE AMOUNT", "TOTAL TAX", "PACKAGING", "DELIVERY", "ROUND OFF"})
        for (const auto *r : runs(d))
            if (r->text.startsWith(QString(key) + " : ")) sum += amountAfterColon(r->text);
    // Here the text after the colon carries "Rs" and a thousands comma, both of which the parser
    // has to get past to yield 1110.4.
    const auto *net = findRun(d, "NET PAYABLE : Rs 1,110.40");
    ASSERT_TRUE(net);
    EXPECT_NEAR(sum, amountAfterColon(net->text), 0.005);
}

TEST_F(ReceiptDocument, PaymentLines) {
    ReceiptDocumentArgs a = sampleSale();
    // The four entries cover an amount written as text, no method, no amount and a blank method.
    // An absent or blank method prints as CASH, an absent amount as 0.00, and method names are put
    // in capitals.
    a.payments = {Json{{"method", "upi"}, {"amount", "560"}}, Json{{"amount", 500.0}}, Json{{"method", "card"}},
                  Json{{"method", " "}, {"amount", 1}}};
    const auto d = layout(a);
    EXPECT_TRUE(findRun(d, "UPI : 560.00"));
    EXPECT_TRUE(findRun(d, "CASH : 500.00"));
    EXPECT_TRUE(findRun(d, "CARD : 0.00"));
    EXPECT_TRUE(findRun(d, "CASH : 1.00"));
    EXPECT_EQ(findRun(d, "CARD : 0.00")->color, pdf::Color::hex(0x424242));
}

TEST_F(ReceiptDocument, EverySectionOffKeepsTheCore) {
    ReceiptDocumentArgs a = sampleSale();
    // Going through kAll switches off keys added later as well, but the two lists of texts below
    // are kept by hand and must follow such a change.
    for (const char *key : receipt_section::kAll) a.sections.set(key, false);
    // Both pictures are supplied on purpose: their absence further down then proves that the
    // sections suppress them.
    const auto d = layout(a, 1.0, fakePng("LOGO"), fakePng("HANDS"));
    // The contact line stays although the store header is off, and so does the "ITEM-SKU HSN"
    // heading although the item codes section is off.
    for (const char *kept : {"Tax Invoice", "POS", "+ 9826012345", "GSTIN : 23ABCDE1234F1Z5", "Cust Name : Anita Verma",
                             "Loose Jaggery", "ITEM-SKU HSN"})
        EXPECT_TRUE(findRun(d, kept)) << kept;
    for (const char *gone : {"Sharma General Store", "Billing Address", "Payment Details", "Order Summary",
                             "Price Drop Savings", "VIEW ORDER", "Created By", "Invoice Origin"})
        EXPECT_FALSE(hasRunStartingWith(d, gone)) << gone;
    EXPECT_TRUE(d.pages[0].all<pdf::QrSymbol>().empty());
    EXPECT_TRUE(d.pages[0].all<pdf::Picture>().empty());
}

TEST_F(ReceiptDocument, EmptyItemListPrintsTheHeaderAlone) {
    ReceiptDocumentArgs a = sampleSale();
    // Only the lines are removed; the totals keep their sample values. The item count therefore
    // has to come from the list itself.
    a.items.clear();
    const auto d = layout(a);
    EXPECT_TRUE(findRun(d, "PRICE/UNIT"));
    EXPECT_TRUE(findRun(d, "PAYABLE AMT"));
    EXPECT_TRUE(findRun(d, "TOTAL ITEMS : 0"));
    // The grey ground of the heading row is the table's only fill.
    EXPECT_EQ(d.pages[0].all<pdf::FilledRect>().size(), 1u);
}

TEST_F(ReceiptDocument, AddressColumns) {
    ReceiptDocumentArgs a = sampleSale();
    // The heading still prints without a billing name or address. The "Flat 3B" check makes sure
    // that the shipping address is not borrowed to fill the billing column.
    a.billingName.reset();
    a.billingAddress.reset();
    a.sections.set("shipping_address", false);
    const auto billingOnly = layout(a);
    EXPECT_TRUE(findRun(billingOnly, "Billing Address"));
    EXPECT_FALSE(hasRunStartingWith(billingOnly, "Shipping Address"));
    EXPECT_FALSE(hasRunStartingWith(billingOnly, "Flat 3B"));

    a.sections.set("shipping_address", true);
    a.sections.set("billing_address", false);
    const auto shippingOnly = layout(a);
    EXPECT_FALSE(findRun(shippingOnly, "Billing Address"));
    EXPECT_TRUE(findRun(shippingOnly, "Shipping Address"));

    // A blank address counts as none: the column goes away even though its section is on and the
    // shipping name is still set.
    a.shippingAddress = "  ";
    EXPECT_FALSE(hasRunStartingWith(layout(a), "Shipping Address"));
}

TEST_F(ReceiptDocument, FooterTextAndPicture) {
    const QByteArray logo("LOGO"), hands("HANDS");
    // Both pictures share this header and differ only in the bytes appended to it, which is how
    // endsWith tells the logo from the hands.
    const QByteArray png = fakePng("");
    ReceiptDocumentArgs a = sampleSale();
    a.footerNote = QString::fromUtf8("Fresh stock — every day… ");
    // The returned pointers lead into the document, so the layouts examined more than once are
    // held in named variables.
    auto pictures = [](const pdf::Document &d) { return d.pages[0].all<pdf::Picture>(); };
    // A note of the shop's own replaces the hands picture, leaving the logo alone. Its dash and
    // ellipsis are folded to plain characters and the trailing space is trimmed.
    const auto withNote = layout(a, 1.0, png + logo, png + hands);
    EXPECT_TRUE(findRun(withNote, "Fresh stock - every day..."));
    ASSERT_EQ(pictures(withNote).size(), 1u);
    EXPECT_TRUE(pictures(withNote)[0]->png.endsWith(logo));

    // A blank note counts as no note: the standard thanks return together with the hands, placed
    // after the logo. Their width follows the text size, 2.2 x 7.6 = 16.72.
    a.footerNote = "   ";
    const auto blank = layout(a, 1.0, png + logo, png + hands);
    EXPECT_TRUE(findRun(blank, "THANK YOU. VISIT US AGAIN"));
    ASSERT_EQ(pictures(blank).size(), 2u);
    EXPECT_TRUE(pictures(blank)[1]->png.endsWith(hands));
    EXPECT_NEAR(pictures(blank)[1]->box.w, 2.2 * 7.6, 1e-9);

    // Bytes that are no PNG are left out like a missing picture.
    EXPECT_TRUE(pictures(layout(a, 1.0, logo, hands)).empty());
}

TEST_F(ReceiptDocument, InvoiceOrigin) {
    // The origin is trimmed and compared without regard to case. "app" is another word for Android
    // and "website" for Web, while both "pos" and an empty text print as Windows.
    struct Case {
        const char *given, *printed;
    } cases[] = {{" WEB ", "Web"}, {"website", "Web"}, {" APP ", "Android"}, {"android", "Android"},
                 {"iOS", "Ios"},   {"pos", "Windows"}, {"", "Windows"}};
    for (const auto &c : cases) {
        ReceiptDocumentArgs a = sampleSale();
        a.invoiceOrigin = c.given;
        EXPECT_TRUE(findRun(layout(a), QString("Invoice Origin: ") + c.printed)) << c.given;
    }
}

TEST_F(ReceiptDocument, LinksOfTheQrCodes) {
    ReceiptDocumentArgs a = sampleSale();
    // Copies the links out as strings, so the result stays valid after a temporary document is
    // gone. The order is that of the page: store, order, app download.
    auto qrData = [](const pdf::Document &d) {
        QStringList out;
        for (const auto *q : d.pages[0].all<pdf::QrSymbol>()) out << QString::fromUtf8(q->data);
        return out;
    };
    EXPECT_EQ(qrData(layout(a)), (QStringList{a.storeUrl, kBase + "/account/orders?search=42-118", kBase + "/download"}));

    // The id is a query value: "&" and "#" cannot change the link.
    a.websiteOrderId = "5&x=1#a";
    EXPECT_EQ(pos_receipt_detail::orderLink(a), kBase + "/account/orders?search=5%26x%3D1%23a");
    // Links handed in win over the built ones, even though the website order id is still set.
    a.orderViewUrl = "https://shop.example/o/77";
    a.appDownloadUrl = "https://shop.example/app";
    EXPECT_EQ(qrData(layout(a)), (QStringList{a.storeUrl, "https://shop.example/o/77", "https://shop.example/app"}));

    a.sections.set("store_qr", false);
    a.sections.set("download_app_qr", false);
    EXPECT_EQ(qrData(layout(a)), QStringList{"https://shop.example/o/77"});
    // Side of each code by paper.
    a.paperSize = "a4";
    // With the store and download codes switched off above, index 0 is the order code.
    EXPECT_DOUBLE_EQ(layout(a).pages[0].all<pdf::QrSymbol>()[0]->box.w, 50);
}

TEST_F(ReceiptDocument, RollPageIsAsTallAsItsContent) {
    ReceiptDocumentArgs a = sampleSale();
    for (const char *paper : {"80mm", "58mm"}) {
        a.paperSize = paper;
        const auto d = layout(a);
        const auto frames = d.pages[0].all<pdf::FrameRect>();
        ASSERT_EQ(frames.size(), 1u);
        // The distance from the page edge to the frame, in points. It is not the 14.1732 margin
        // that getPdfPageFormat reports for the rolls.
        const double margin = QString(paper) == "80mm" ? 12 : 10;
        EXPECT_NEAR(frames[0]->box.y, margin, 1e-9);
        EXPECT_NEAR(d.pages[0].height, frames[0]->box.bottom() + margin, 1e-9) << paper;
        for (const auto *r : runs(d)) EXPECT_LE(r->box.right(), frames[0]->box.right() + 1e-6) << r->text.toStdString();
    }
    // A4 keeps its fixed height however little is printed on it.
    a.paperSize = "a4";
    EXPECT_NEAR(layout(a).pages[0].height, 841.8898, 1e-4);
}

} // namespace receipt_document_test

// The reprinted invoice of an order: the document's arguments worked out from the order,
// its addresses, and the completion from the invoice detail and the customer lookup.
#include "features/store/orders/order_invoice_reprint.h"
#include "features/store/orders/order_row_values.h"

#include <gtest/gtest.h>

namespace order_invoice_reprint_test {

using namespace order_invoice;

namespace {

Json parse(const char *text) { return Json::parse(text); }

// Fixed surroundings for the expected texts: the base address ends in a slash on purpose, and now
// is the printing time used when an order's own date cannot be read. Stores and user are left
// unset, so tests using it as it is see the fallback store name and creator.
pos_sale_invoice::PrintContext context() {
    pos_sale_invoice::PrintContext c;
    c.storeId = 42;
    c.baseOrigin = "http://shop.test/";
    c.now = QDateTime(QDate(2026, 1, 2), QTime(9, 5));
    return c;
}

ReceiptDocumentArgs args(const char *order) { return buildReprintArgs(parse(order), context()); }

// The rows as the document reads them: a row keeps the amount it was given, so a
// numeric text counts as its number (-1 marks an amount that does not read).
std::vector<std::pair<std::string, double>> rows(const ReceiptDocumentArgs &a) {
    std::vector<std::pair<std::string, double>> out;
    for (const Json &p : a.payments)
        out.emplace_back(p.value("method", ""), order_table::readAmount(p, "amount").value_or(-1));
    return out;
}

// Builds a successful reply whose data is the whole parsed text, including an outer "data" key if
// the text has one.
ApiResponse okReply(const char *data) {
    ApiResponse r;
    r.ok = true;
    r.data = parse(data);
    return r;
}

} // namespace

// Covers how lines and payments are derived when an order carries little detail. Lines come from
// items if there are some, otherwise one summary line is made from the total. Payments come from
// the payments field, then from amount_paid, then from the total as one CASH row.
TEST(OrderReprintArgs, SummaryLineAndPaymentRows) {
    struct Case {
        const char *order;
        std::vector<std::tuple<QString, double, double>> lines;  // name, qty, total
        std::vector<std::pair<std::string, double>> payments;
    };
    // An amount_paid of 0 is a known value and gives no payment row, whereas a missing one means
    // the total was paid in cash. Zero amounts inside payments are dropped as well: CASH 100, UPI
    // 0 and card 50 leave two rows. Items and payments may also arrive as JSON text. Listed items
    // are not scaled to the grand total, so Tea stays 20 in an order of 99, and Milk without a
    // total gets 1 x 5 = 5.
    const std::vector<Case> cases = {
        {R"({"grand_total":250})", {{"Order Item", 1, 250}}, {{"CASH", 250}}},
        {R"({"grand_total":250,"product_count":3})", {{"3 Items", 3, 250}}, {{"CASH", 250}}},
        {R"({"grand_total":250,"product_count":"1"})", {{"Order Item", 1, 250}}, {{"CASH", 250}}},
        {R"({"grand_total":0})", {}, {}},
        {R"({"grand_total":150,"payments":{"CASH":100,"UPI":0,"card":50}})",
         {{"Order Item", 1, 150}},
         {{"CASH", 100}, {"CARD", 50}}},
        {R"({"grand_total":150,"payments":"{\"upi\":\"20\"}"})", {{"Order Item", 1, 150}}, {{"UPI", 20}}},
        {R"({"total":200,"amount_paid":120})", {{"Order Item", 1, 200}}, {{"CASH", 120}}},
        {R"({"total":200,"amount_paid":0})", {{"Order Item", 1, 200}}, {}},
        {R"({"grand_total":200,"payments":[{"method":"UPI","amount":0},{"method":"CARD","amount":"200"}]})",
         {{"Order Item", 1, 200}},
         {{"CARD", 200}}},
        {R"({"grand_total":99,"items":[{"name":"Tea","qty":2,"price":10,"total":20}],"amount_paid":0})",
         {{"Tea", 2, 20}},
         {}},
        {R"({"grand_total":99,"items":"[{\"name\":\"Milk\",\"qty\":1,\"price\":5}]","amount_paid":0})",
         {{"Milk", 1, 5}},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.order);
        const ReceiptDocumentArgs a = args(c.order);
        // Fatal because the loop below indexes a.items by the expected count; going on with fewer
        // items would read past the end.
        ASSERT_EQ(a.items.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(a.items[i].name, std::get<0>(c.lines[i]));
            EXPECT_DOUBLE_EQ(a.items[i].qty, std::get<1>(c.lines[i]));
            EXPECT_DOUBLE_EQ(a.items[i].lineTotal, std::get<2>(c.lines[i]));
        }
        // Compares the order of the rows too, so the methods must come out in the order the
        // payment map gave them.
        EXPECT_EQ(rows(a), c.payments);
    }
    // A row is the value given, not a rewritten one: a text amount stays text.
    const ReceiptDocumentArgs fromMap = args(R"({"grand_total":150,"payments":{"upi":" 20 "}})");
    ASSERT_EQ(fromMap.payments.size(), 1u);
    // In a map the method is the key and gets upper-cased, while the amount keeps even its blanks.
    EXPECT_EQ(fromMap.payments.front(), (Json{{"method", "UPI"}, {"amount", " 20 "}}));
    const ReceiptDocumentArgs fromList =
        args(R"({"grand_total":200,"payments":[{"method":"card","amount":"200","ref":"x1"}]})");
    ASSERT_EQ(fromList.payments.size(), 1u);
    // A row from a list is passed on whole: unlike a map key, "card" is not upper-cased, and the
    // extra "ref" field stays.
    EXPECT_EQ(fromList.payments.front(), (Json{{"method", "card"}, {"amount", "200"}, {"ref", "x1"}}));

    // The summary's discount and tax are copied onto the single line without being worked into the
    // price: the unit price and the taxable amount both stay at 250.
    const ReceiptDocumentArgs a = args(R"({"grand_total":250,"summary":{"discount":10,"tax":5}})");
    EXPECT_EQ(a.items.front().unit, "Pcs");
    EXPECT_DOUBLE_EQ(a.items.front().unitPrice, 250);
    EXPECT_DOUBLE_EQ(a.items.front().discountAmount, 10);
    EXPECT_DOUBLE_EQ(a.items.front().taxAmount, 5);
    EXPECT_DOUBLE_EQ(a.items.front().taxableAmount, 250);
    EXPECT_FALSE(a.items.front().sku);
}

TEST(OrderReprintArgs, HeadingsDeliveryTypeIdentityAndLinks) {
    // A missing or unreadable type falls back to pick-up. The fractional 2.7 still gives home
    // delivery, as cutting it down to 2 would; rounding it would give 3.
    const std::vector<std::pair<const char *, const char *>> delivery = {
        {R"({"delivery_type":1})", "Store Pick Up"},  {R"({})", "Store Pick Up"},
        {R"({"delivery_type":"1"})", "Store Pick Up"}, {R"({"delivery_type":"x"})", "Store Pick Up"},
        {R"({"delivery_type":2})", "Home Delivery"},  {R"({"delivery_type":2.7})", "Home Delivery"},
    };
    for (const auto &[order, text] : delivery) EXPECT_EQ(args(order).deliveryType, text) << order;
    // Either channel field is enough to make the invoice a wholesale one, and the letter case does
    // not matter.
    EXPECT_EQ(args(R"({"sale_channel":"WHOLESALE"})").invoiceType, "Wholesale Tax Invoice");
    EXPECT_EQ(args(R"({"checkout_channel":"Wholesale"})").invoiceType, "Wholesale Tax Invoice");
    EXPECT_EQ(args(R"({})").invoiceType, "POS");

    // Without a local key any positive id is the marketplace's: the bill number is
    // "ORD-" + id, but the number shown and the link are the website id.
    const ReceiptDocumentArgs noKey = args(R"({"id":57})");
    EXPECT_EQ(noKey.billNo, "ORD-57");
    EXPECT_EQ(noKey.orderId, "57");
    EXPECT_EQ(noKey.websiteOrderId, "57");
    EXPECT_FALSE(noKey.posBillId);
    EXPECT_EQ(noKey.orderViewUrl, "http://shop.test/account/orders?search=57");
    // A local (negative) id has no website id: the bill number is shown and linked.
    const ReceiptDocumentArgs local = args(R"({"id":-57})");
    // The second hyphen is the minus sign of the id, following the "ORD-" prefix.
    EXPECT_EQ(local.billNo, "ORD--57");
    EXPECT_EQ(local.orderId, "ORD--57");
    EXPECT_FALSE(local.websiteOrderId);
    EXPECT_EQ(local.orderViewUrl, "http://shop.test/account/orders?search=ORD--57");

    // With a local key present the bill number is that key and not "ORD-" plus the id, yet the
    // number shown and the link still use the website id.
    const ReceiptDocumentArgs web = args(R"({"id":9001,"website_order_id":9001,"pos_bill_id":"42-7"})");
    EXPECT_EQ(web.billNo, "42-7");
    EXPECT_EQ(web.orderId, "9001");
    EXPECT_EQ(web.websiteOrderId, "9001");
    EXPECT_EQ(web.posBillId, "42-7");
    EXPECT_EQ(web.orderViewUrl, "http://shop.test/account/orders?search=9001");
    // The base address ends in a slash, so these lines also check that paths are joined with
    // exactly one slash and that invoiceFrom drops it.
    EXPECT_EQ(web.appDownloadUrl, "http://shop.test/download");
    EXPECT_EQ(web.storeUrl, "http://shop.test/42");
    EXPECT_EQ(web.invoiceFrom, "http://shop.test");
    // This context has neither a store with id 42 nor a user, so the store name and the creator
    // are the fallbacks and the GSTIN stays unset.
    EXPECT_EQ(web.storeName, "Zentora Store");
    EXPECT_FALSE(web.gstin);
    EXPECT_EQ(web.createdBy, "Store POS");
    EXPECT_EQ(web.orderStatus, "Placed");
    EXPECT_EQ(web.invoiceOrigin, "windows");

    // The key keeps the link's shape: its characters are one query value.
    EXPECT_EQ(args(R"({"pos_bill_id":"12-5"})").orderViewUrl, "http://shop.test/account/orders?search=12-5");
    // Unescaped, "&x=1" would start a second query parameter and "#a" would become the fragment,
    // so the search would see only the 5.
    EXPECT_EQ(args(R"({"pos_bill_id":"5&x=1#a"})").orderViewUrl,
              "http://shop.test/account/orders?search=5%26x%3D1%23a");
}

TEST(OrderReprintArgs, StoreUserDateAndCustomer) {
    pos_sale_invoice::PrintContext c = context();
    SellerStore store;
    store.id = 42;
    store.name = "Chai Point";
    store.gstin = "29ABCDE1234F1Z5";
    store.addressLine = " 1 Main Rd ";
    store.city = "";
    store.state = "Karnataka";
    // A blank store comes first, so the test passes only if the store is chosen by its id and not
    // by its position.
    c.stores = {SellerStore{}, store};
    AuthUser user;
    user.id = 5;
    user.name = " Asha ";
    user.phone = "9876543210";
    user.email = "a@shop.test";
    c.user = user;
    const QDateTime at(QDate(2025, 3, 5), QTime(14, 30));
    // The buyer's GSTIN is blank on purpose: blanks count as none, so customerGstin must be unset
    // and not an empty text.
    Json o = parse(R"({"customer_name":"Ravi","customer_phone":"98765","buyer_gstin":"  ","grand_total":10})");
    // Written as local time without an offset, so the expected 02:30 PM does not depend on the
    // time zone of the machine.
    o["created_at"] = at.toString(Qt::ISODate).toStdString();
    const ReceiptDocumentArgs a = buildReprintArgs(o, c);
    EXPECT_EQ(a.storeName, "Chai Point");
    EXPECT_EQ(a.gstin, "29ABCDE1234F1Z5");
    // The street line is trimmed and the empty city is left out along with its comma.
    EXPECT_EQ(a.storeAddress, "1 Main Rd, Karnataka");
    EXPECT_EQ(a.createdBy, "Asha (ID-5)");
    // The signed-in user's phone fills both the store's phone and its WhatsApp number, and the
    // user's email becomes the store's.
    EXPECT_EQ(a.storePhone, "9876543210");
    EXPECT_EQ(a.storeWhatsapp, "9876543210");
    EXPECT_EQ(a.storeEmail, "a@shop.test");
    EXPECT_EQ(a.orderDateTime, "05 Mar 2025, 02:30 PM");
    EXPECT_FALSE(a.customerGstin);
    EXPECT_EQ(a.customerPhone, "98765");
    // No address: the name and phone stand in.
    EXPECT_EQ(a.billingAddress, "Ravi, 98765");
    EXPECT_EQ(a.billingName, "Ravi");
    EXPECT_EQ(a.shippingName, "Ravi");
    // The text made from name and phone serves for billing only; the shipping address stays unset.
    EXPECT_FALSE(a.shippingAddress);
    // A date that does not read is the time of printing.
    o["created_at"] = "soon";
    EXPECT_EQ(buildReprintArgs(o, c).orderDateTime, "02 Jan 2026, 09:05 AM");
}

// An address may be an object or text holding a JSON object. Plain text, a JSON array, blanks and
// numbers are all refused, so callers must handle an empty result.
TEST(OrderAddresses, ReadFormatAndStreet) {
    EXPECT_TRUE(asAddressMap(parse(R"({"city":"Pune"})")));
    const auto fromText = asAddressMap(Json(R"({"line":"4 Hill St","state":"Goa","state_code":"GA"})"));
    ASSERT_TRUE(fromText);
    // The state code is printed in brackets after the state's name. The next address has the code
    // MH but no state, and there the code is left out.
    EXPECT_EQ(formatOrderAddress(fromText), "4 Hill St, Goa (GA)");
    EXPECT_FALSE(asAddressMap(Json("12 MG Road, Pune")));
    EXPECT_FALSE(asAddressMap(Json("[1]")));
    EXPECT_FALSE(asAddressMap(Json("   ")));
    EXPECT_FALSE(asAddressMap(Json(5)));

    // The address is trimmed, and the numeric pincode is printed as text among the other parts.
    EXPECT_EQ(formatOrderAddress(parse(R"({"address":" 7 Lake Rd ","line_three":"Flat 2","city":"Pune",)"
                                       R"("state_code":"MH","pincode":411001,"country":"India"})")),
              "7 Lake Rd, Flat 2, Pune, 411001, India");
    EXPECT_EQ(formatOrderAddress(std::nullopt), "");
    // Blank fields count as missing, but a city alone already counts as a street, which decides
    // below whether the customer is looked up.
    EXPECT_FALSE(addressHasStreet(parse(R"({"line_one":"  ","city":" "})")));
    EXPECT_FALSE(addressHasStreet(parse("{}")));
    EXPECT_TRUE(addressHasStreet(parse(R"({"city":"Pune"})")));

    // A billing address in JSON text is printed; other text counts as none.
    const ReceiptDocumentArgs a =
        buildReprintArgs(parse(R"({"customer_name":"Ravi","billing_address":"{\"name\":\"R K\",\"line_one\":\"9 Park St\"}"})"),
                         context());
    // The name inside the address wins over customer_name, and with no delivery address given the
    // billing address and name serve for shipping too.
    EXPECT_EQ(a.billingAddress, "9 Park St");
    EXPECT_EQ(a.billingName, "R K");
    EXPECT_EQ(a.shippingAddress, "9 Park St");
    EXPECT_EQ(a.shippingName, "R K");
    // Plain text is not read as an address, so the customer's name is printed alone, there being
    // no phone to add.
    EXPECT_EQ(buildReprintArgs(parse(R"({"customer_name":"Ravi","billing_address":"9 Park St"})"), context())
                  .billingAddress,
              "Ravi");
}

// Follows the steps in the order they are meant to run: start from the order, merge the invoice
// detail, look the customer up if there is still no street, then let finish() write the addresses.
// Each step changes the same Enrichment, so later checks rest on earlier ones.
TEST(OrderEnrichment, DetailThenLookupThenAddressesWritten) {
    Enrichment e = Enrichment::start(parse(R"({"id":7,"website_order_id":"9001","client_uuid":" u-1 ",)"
                                           R"("pos_bill_id":"42-1","customer_phone":"+91 98765 43210","items":[]})"));
    const DetailKeys keys = detailKeys(e.order);
    // The website id given as text wins over the id 7 and is read as a number. For the local key
    // the trimmed client_uuid wins over pos_bill_id.
    EXPECT_EQ(keys.orderId, 9001);
    EXPECT_EQ(keys.localKey, "u-1");

    // A failed reply, or one without data, changes nothing.
    ApiResponse failed;
    enrichFromDetail(e, failed);
    EXPECT_EQ(e.order["items"], Json::array());

    // Only known fields with a value are merged: the items are replaced and amount_paid is added,
    // while the null summary and the unknown "extra" leave no key behind.
    enrichFromDetail(e, okReply(R"({"data":{"items":[{"name":"Tea"}],"summary":null,"amount_paid":30,"extra":1}})"));
    EXPECT_EQ(e.order["items"].size(), 1u);
    EXPECT_EQ(e.order["amount_paid"], 30);
    EXPECT_FALSE(e.order.contains("summary"));
    EXPECT_FALSE(e.order.contains("extra"));

    // No street yet: the phone's digits, country code and all, are looked up.
    EXPECT_EQ(lookupDigits(e), "919876543210");
    // The first two replies must be ignored: one says the customer was not found although it
    // carries a city, the other has only a blank street. Only the third fills the billing address.
    enrichFromLookup(e, okReply(R"({"found":false,"default_address":{"city":"Pune"}})"));
    EXPECT_FALSE(e.billing);
    enrichFromLookup(e, okReply(R"({"found":true,"default_address":{"line_one":"  "}})"));
    EXPECT_FALSE(e.billing);
    enrichFromLookup(e, okReply(R"({"found":true,"default_address":{"line_one":"1 Rd","city":"Pune"}})"));
    ASSERT_TRUE(e.billing);
    // With a street known there is nothing left to look up, so no digits are returned although the
    // phone has not changed.
    EXPECT_FALSE(lookupDigits(e));
    const Json done = finish(e);
    // The one address found is written under all three keys, delivery included, because the order
    // had no delivery address of its own.
    EXPECT_EQ(done["billing_address"]["line_one"], "1 Rd");
    EXPECT_EQ(done["customer_address"]["line_one"], "1 Rd");
    EXPECT_EQ(done["delivery_address"]["line_one"], "1 Rd");
    // The numeric id 7 makes an order storable, while the same id as text does not.
    EXPECT_TRUE(storable(done));
    EXPECT_FALSE(storable(parse(R"({"id":"7"})")));

    // Seven digits are too few; the detail's own delivery address is kept.
    Enrichment short_ = Enrichment::start(parse(R"({"customer_phone":"+91 98-76 5"})"));
    EXPECT_FALSE(lookupDigits(short_));
    enrichFromDetail(short_, okReply(R"({"billing_address":"{\"city\":\"Goa\"}","delivery_address":{"city":"Agra"}})"));
    const Json kept = finish(short_);
    // The billing address came as JSON text and is written back as an object, so its city can be
    // read directly.
    EXPECT_EQ(kept["billing_address"]["city"], "Goa");
    EXPECT_EQ(kept["delivery_address"]["city"], "Agra");
    const DetailKeys none = detailKeys(parse(R"({"id":-3,"pos_bill_id":"  "})"));
    // A negative id is a local one and gives no order id, and a blank pos_bill_id gives no local
    // key.
    EXPECT_FALSE(none.orderId);
    EXPECT_FALSE(none.localKey);
}

} // namespace order_invoice_reprint_test

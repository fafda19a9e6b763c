// The estimate's rules without a screen: the document a bill becomes, the printed footer,
// staff label and lines, the print flow's arguments of a stored row, and a line loaded
// back into the bill.
#include "features/store/pos/estimates/pos_estimate_rules.h"
#include "support/cart_lines.h"

#include <gtest/gtest.h>

namespace pos_estimate_rules_test {

using namespace pos_estimate_rules;

using testing_support::cartLine;

namespace {

// An unset rate is different from a rate of 0, so it stays optional. Store 12 is the one the rows,
// the print context and the loaded lines below use.
LocalProduct product(int64_t id, std::string name, double price, int64_t mode = 0,
                     std::optional<double> rate = std::nullopt) {
    LocalProduct p;
    p.id = id;
    p.storeId = 12;
    p.name = std::move(name);
    p.price = price;
    p.taxMode = mode;
    p.taxRate = rate;
    return p;
}


AuthUser user(int64_t id, std::optional<std::string> name) {
    AuthUser u;
    u.id = id;
    u.name = std::move(name);
    return u;
}

// A complete stored row, with the document kept as text in payload_json. Keys in extra replace
// those of the base row, so a test can set a single column to null.
Json row(Json document, Json extra = Json::object()) {
    Json r = {{"id", 3},
              {"store_id", 12},
              {"estimate_no", "EST-12-0003"},
              {"status", "open"},
              {"payload_json", document.dump()},
              {"customer_name", "Asha"},
              {"customer_phone", "9845012345"},
              {"staff_id", 7},
              {"staff_name", "Ravi"},
              {"net_payable", 1250.0},
              {"expires_at", "2025-03-08T10:15:00.000"}};
    r.update(extra);
    return r;
}

} // namespace

TEST(PosEstimateRules, TheSnapshotCarriesTheLinesTheCustomerAndEightTotals) {
    PosSaleModel bill;
    // Two lines of two pieces: 2 x 500 + 2 x 125 gives the subtotal of 1,250.
    bill.cart = {cartLine(product(1, "Masala Dosa", 500), 2, 500), cartLine(product(2, "Filter Coffee", 125), 2, 125)};
    // 10 % off the second line's 250 is the 25.00 expected both on the line and in the totals.
    bill.cart[1].discountPercent = 10;
    // Packaging is held as typed text on the bill and has to come out as the number 20.0 in the
    // document.
    bill.packagingController = QStringLiteral("20");

    Json snap = cartSnapshot(bill, QStringLiteral("   "), QStringLiteral(" 98450 12345 "));
    ASSERT_EQ(snap["cart"].size(), 2u);
    EXPECT_EQ(snap["cart"][1]["product_name"], "Filter Coffee");
    EXPECT_EQ(snap["cart"][1]["discount_amount"], 25.0);
    // No customer was found, so the id is written as null and not left out. The dumped text also
    // fixes the order of the keys.
    EXPECT_EQ(snap["customer"].dump(), R"({"name":"Walk-in Customer","phone":"98450 12345","id":null})");
    const Json &t = snap["totals"];
    std::vector<std::string> keys;
    for (auto it = t.begin(); it != t.end(); ++it) {
        keys.push_back(it.key());
        // Each total has to be stored as a floating-point number: a delivery charge of zero
        // written as the integer 0 would fail here.
        EXPECT_TRUE(it.value().is_number_float()) << it.key();
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"subtotal", "discount", "tax", "taxable", "packaging", "delivery",
                                              "round_off", "net_payable"}));
    EXPECT_EQ(t["subtotal"], 1250.0);
    EXPECT_EQ(t["discount"], 25.0);
    EXPECT_EQ(t["packaging"], 20.0);
    EXPECT_EQ(t["net_payable"], bill.netPayable());

    PosCustomerData found;
    found.id = 41;
    bill.customer = found;
    snap = cartSnapshot(bill, QStringLiteral(" Asha "), QString());
    // The typed name goes with the found customer's id, and a missing phone is stored as an empty
    // string.
    EXPECT_EQ(snap["customer"].dump(), R"({"name":"Asha","phone":"","id":41})");
}

TEST(PosEstimateRules, TheFooterNamesTheExpiryDate) {
    const std::string head = "This is an estimate / quotation only - not a tax invoice. Valid until ";
    // A readable date is printed as day, month and year. Text that is no date is cut at the
    // capital T and trimmed, so "next weekTlater" leaves "next week". Blank text and null both
    // print n/a.
    const std::vector<std::pair<Json, std::string>> cases = {
        {"2025-03-08T10:15:00.000", "08 Mar 2025"},
        {"2025-03-08 23:59:00", "08 Mar 2025"},
        {"2025-03-08T23:30:00Z", "08 Mar 2025"},  // the date as written, not moved to this zone
        {"next weekTlater", "next week"},
        {"  soon  ", "soon"},
        {"   ", "n/a"},
        {nullptr, "n/a"},
    };
    for (const auto &[expires, date] : cases)
        EXPECT_EQ(footerNote(expires).toStdString(), head + date + ". No stock reserved.") << expires.dump();
}

TEST(PosEstimateRules, TheStaffLabelTakesTheRowThenTheSignedInUser) {
    struct Case {
        Json row;
        std::optional<AuthUser> user;
        QString label;
    };
    // Name and id are chosen separately, each from the row first and then from the signed-in user.
    // A row with only id 7, while Meera with id 9 is signed in, therefore gives "Meera (ID-7)".
    // Without any name the label starts with "Store Staff", and (POS) is added only when there is
    // no id either.
    const std::vector<Case> cases = {
        {{{"staff_name", " Ravi "}, {"staff_id", 7}}, std::nullopt, "Ravi (ID-7)"},
        {{{"staff_name", "Ravi"}}, std::nullopt, "Ravi"},
        {{{"staff_id", 7}}, std::nullopt, "Store Staff (ID-7)"},
        {{{"staff_name", ""}, {"staff_id", nullptr}}, std::nullopt, "Store Staff (POS)"},
        {Json::object(), user(9, "Meera"), "Meera (ID-9)"},
        {{{"staff_id", 7}}, user(9, "Meera"), "Meera (ID-7)"},
        {{{"staff_name", "Ravi"}}, user(9, "Meera"), "Ravi (ID-9)"},
    };
    for (const Case &c : cases) EXPECT_EQ(staffLabel(c.row, c.user), c.label) << c.row.dump();
}

TEST(PosEstimateRules, PrintedLinesWorkOutWhatTheyLack) {
    struct Case {
        const char *what;
        Json object;
        double taxable, tax, total, discount;
    };
    // With tax included, 118 at 18 % splits into 118 / 1.18 = 100 and 18 of tax. Mode 2 adds the
    // 18 on top of 100, and mode 0 ignores the rate. 10 % off 2 x 50 leaves 90; the older keys
    // give 3 x 10 - 4 = 26. Figures stored on the line are taken as they are.
    const std::vector<Case> cases = {
        // A rate without a mode or a taxable amount reads as tax included.
        {"inclusive", {{"qty", 1}, {"unit_price", 118.0}, {"tax_rate", 18.0}}, 100, 18, 118, 0},
        {"percent off", {{"qty", 2}, {"unit_price", 50.0}, {"discount_percent", 10.0}}, 90, 0, 90, 10},
        {"added at checkout", {{"qty", 1}, {"unit_price", 100.0}, {"tax_rate", 18.0}, {"tax_mode", 2}}, 100, 18, 118, 0},
        {"stored figures", {{"qty", 1}, {"unit_price", 100.0}, {"tax_rate", 18.0}, {"tax_mode", 2},
                            {"taxable_amount", 95.0}, {"tax_amount", 17.1}, {"total", 112.1}, {"discount_amount", 5.0}},
         95, 17.1, 112.1, 5},
        {"old keys", {{"qty", 3}, {"price", 10.0}, {"discount", 4.0}}, 26, 0, 26, 4},
        {"no tax mode 0", {{"qty", 1}, {"unit_price", 100.0}, {"tax_rate", 18.0}, {"tax_mode", 0}}, 100, 0, 100, 0},
    };
    for (const Case &c : cases) {
        const ReceiptLineItem item = receiptLine(c.object);
        EXPECT_NEAR(item.taxableAmount, c.taxable, 1e-9) << c.what;
        EXPECT_NEAR(item.taxAmount, c.tax, 1e-9) << c.what;
        EXPECT_NEAR(item.lineTotal, c.total, 1e-9) << c.what;
        EXPECT_NEAR(item.discountAmount, c.discount, 1e-9) << c.what;
    }
    // An empty object still gives a printable line: one piece of "Item" in "Pcs", with the
    // optional codes left unset instead of blank.
    const ReceiptLineItem bare = receiptLine(Json::object());
    EXPECT_EQ(bare.name, "Item");
    EXPECT_EQ(bare.unit, "Pcs");
    EXPECT_EQ(bare.qty, 1);
    EXPECT_FALSE(bare.sku);
    EXPECT_FALSE(bare.hsn);
    // The name and the code are also read from the short keys name and sku.
    const ReceiptLineItem named = receiptLine({{"name", "Tea"}, {"sku", "T-1"}, {"unit_name", "Cup"}});
    EXPECT_EQ(named.name, "Tea");
    EXPECT_EQ(named.sku, "T-1");
    EXPECT_EQ(named.unit, "Cup");
}

TEST(PosEstimateRules, AStoredEstimatePrintsAsAnUnpaidQuotation) {
    // The customer and the totals differ on purpose from the row and from the one valid line, so
    // the checks show which source each printed value came from.
    const Json document = {
        {"cart", Json::array({{{"product_name", "Cake"}, {"qty", 1}, {"unit_price", 118.0}, {"tax_rate", 18.0}}, 7})},
        {"customer", {{"name", "Asha K"}, {"phone", "98450 00000"}, {"id", nullptr}}},
        {"totals",
         {{"subtotal", 1300.0}, {"discount", 50.0}, {"tax", 18.0}, {"taxable", 1182.0}, {"packaging", 20.0},
          {"delivery", 30.0}, {"round_off", -0.4}, {"net_payable", 1250.0}}}};
    SellerStore store;
    store.id = 12;
    store.name = "Demo Kirana Store";
    store.gstin = "29ABCDE1234F1Z5";
    store.addressLine = "12 MG Road";
    // A blank part is left out of the address, so it reads "12 MG Road, Karnataka" without an
    // empty place between commas.
    store.city = " ";
    store.state = "Karnataka";
    store.publicUrl = "https://zentora.example/demo-kirana";
    // Meera is signed in here but Ravi is on the row, so the label below shows that the row's
    // staff comes first.
    PrintContext context{12, {store}, user(9, "Meera"), "https://zentora.example/"};

    const ReceiptDocumentArgs a = estimateArgs(row(document), context);
    EXPECT_TRUE(a.isEstimate);
    EXPECT_EQ(a.billNo, "EST-12-0003");
    EXPECT_EQ(a.orderId, "EST-12-0003");
    EXPECT_EQ(a.createdBy, "Ravi (ID-7)");
    // The document's customer goes before the row's columns, which say "Asha" and another phone
    // number.
    EXPECT_EQ(a.customerName, "Asha K");
    EXPECT_EQ(a.customerPhone, "98450 00000");
    EXPECT_EQ(a.gstin, "29ABCDE1234F1Z5");
    EXPECT_EQ(a.amountPaid, 0);
    // The balance is the full net payable, as the paid amount is fixed at zero.
    EXPECT_EQ(a.balanceDue, 1250);
    EXPECT_EQ(a.netPayable, 1250);
    EXPECT_EQ(a.deliveryCharges, 30);
    EXPECT_EQ(a.packagingCost, 20);
    EXPECT_EQ(a.roundOff, -0.4);
    EXPECT_EQ(a.invoiceType, "ESTIMATE");
    EXPECT_EQ(a.orderStatus, "Estimate");
    EXPECT_TRUE(a.payments.empty());
    ASSERT_EQ(a.items.size(), 1u);  // the element that is no object is skipped
    EXPECT_NEAR(a.items[0].taxAmount, 18, 1e-9);
    // The totals are taken from the document and not added up from the lines: 1,300 is printed
    // although the only valid line comes to 118.
    EXPECT_EQ(a.totalPrice, 1300);
    EXPECT_EQ(a.taxableAmount, 1182);
    EXPECT_EQ(a.totalDiscount, 50);
    EXPECT_EQ(a.totalTax, 18);
    EXPECT_EQ(a.storeName, "Demo Kirana Store");
    EXPECT_EQ(a.storeAddress, "12 MG Road, Karnataka");
    // The store's own page address is used when it has one; the website address of the context is
    // only the fallback.
    EXPECT_EQ(a.storeUrl, "https://zentora.example/demo-kirana");
    EXPECT_EQ(a.invoiceFrom, a.storeUrl);
    EXPECT_EQ(a.footerNote,
              "This is an estimate / quotation only - not a tax invoice. Valid until 08 Mar 2025. No stock reserved.");

    // A document that is no object prints no lines, with the row's own amount and names;
    // without the store the page address is the website's.
    const Json bad = {{"payload_json", "not json"}, {"net_payable", 99.5}, {"customer_name", "Asha"}};
    // No store list and no user, so every fallback shows at once. The trailing slashes of the
    // website address are removed before the store id is added, which gives ".../12".
    const ReceiptDocumentArgs b = estimateArgs(bad, PrintContext{12, {}, std::nullopt, "https://zentora.example//"});
    EXPECT_TRUE(b.items.empty());
    // Without a number the bill is called "EST", while the order id stays unset so that no made-up
    // one is passed on.
    EXPECT_EQ(b.billNo, "EST");
    EXPECT_FALSE(b.orderId);
    EXPECT_EQ(b.customerName, "Asha");
    EXPECT_EQ(b.customerPhone, "");
    EXPECT_EQ(b.balanceDue, 99.5);
    // With no totals to read, the row's 99.5 serves as total and taxable amount as well, and the
    // tax is 0.
    EXPECT_EQ(b.totalPrice, 99.5);
    EXPECT_EQ(b.taxableAmount, 99.5);
    EXPECT_EQ(b.totalTax, 0);
    EXPECT_EQ(b.createdBy, "Store Staff (POS)");
    EXPECT_EQ(b.storeName, "Store");
    EXPECT_EQ(b.storeUrl, "https://zentora.example/12");
    EXPECT_FALSE(b.gstin);
    EXPECT_EQ(b.footerNote,
              "This is an estimate / quotation only - not a tax invoice. Valid until n/a. No stock reserved.");
    // Without its own amount the row prints the document's.
    Json noNet = row(document);
    // Row and document both say 1,250, so the column has to be removed to show that the document's
    // amount is used in its place.
    noNet.erase("net_payable");
    EXPECT_EQ(estimateArgs(noNet, context).netPayable, 1250);
    // With no name in either place the print says "Walk-in", which is shorter than the "Walk-in
    // Customer" that a snapshot stores.
    EXPECT_EQ(estimateArgs(row(Json::object(), {{"customer_name", nullptr}}), context).customerName, "Walk-in");
}

TEST(PosEstimateRules, ALoadedLineKeepsTheTaxOfItsSlab) {
    // 100.00 with an 18 % slab on a product without a tax mode: the document says mode 2.
    CartLine sold = cartLine(product(5, "Cake", 100), 1, 100);
    sold.applyTaxSlab(4, 18);
    PosSaleModel bill;
    bill.cart = {sold};
    // Uses a real snapshot instead of a hand-written object, so saving and loading are checked
    // against each other.
    const Json object = cartSnapshot(bill, {}, {})["cart"][0];
    ASSERT_EQ(object["tax_mode"], 2);

    const LocalProduct cake = product(5, "Cake", 100);
    // Runs once with the product still in the catalog and once with none, which is what a deleted
    // product gives. The cast is needed because a plain nullptr has another type and the list's
    // element type could not be deduced.
    for (const LocalProduct *known : {&cake, static_cast<const LocalProduct *>(nullptr)}) {
        const CartLine back = loadedLine(object, known, 12);
        EXPECT_EQ(back.taxId, 4);
        // The product's own mode is 0, so the tax of 18.00 survives only if the line takes over
        // mode 2 and the rate from the document.
        EXPECT_NEAR(back.taxAmount(), 18.0, 1e-9) << (known ? "known" : "placeholder");
        EXPECT_NEAR(back.total(), 118.0, 1e-9) << (known ? "known" : "placeholder");
    }
    // A product whose own mode matches takes no override.
    const LocalProduct inclusive = product(6, "Tea", 50, 1, 5);
    // An override is set only where the document and the product disagree; here both say mode 1.
    EXPECT_FALSE(loadedLine({{"product_id", 6}, {"tax_mode", 1}, {"tax_rate", 5.0}}, &inclusive, 12).taxModeOverride);
}

TEST(PosEstimateRules, ALoadedLineFallsBackToTheDocumentAndThePlaceholder) {
    const LocalProduct tea = product(6, "Tea", 40, 0, 5);
    // Leaves out the price, the rate and the unit to show where each one falls back to. The
    // quantity is stored as 3.0 and read as 3.
    const CartLine known = loadedLine({{"product_id", 6}, {"qty", 3.0}, {"discount_percent", 10.0}}, &tea, 12);
    EXPECT_EQ(known.product.name, "Tea");
    EXPECT_EQ(known.qty, 3);
    EXPECT_EQ(known.unitPrice, 40);  // the product's price
    EXPECT_EQ(known.taxRate, 0.0);   // always set: the product's 5 % is not taken
    EXPECT_EQ(known.unitName, "Pcs");
    EXPECT_EQ(known.discountPercent, 10);

    // With no product to point at, a placeholder is built from the document: id 0, the store
    // passed as the last argument, and the document's code and price. The missing name becomes
    // "Item" and the missing quantity 1.
    const CartLine gone = loadedLine({{"product_sku", "X-9"}, {"unit_price", 75.0}, {"unit_name", "Box"}}, nullptr, 12);
    EXPECT_EQ(gone.product.id, 0);
    EXPECT_EQ(gone.product.storeId, 12);
    EXPECT_EQ(gone.product.name, "Item");
    EXPECT_EQ(gone.product.sku, "X-9");
    EXPECT_EQ(gone.product.price, 75.0);
    EXPECT_EQ(gone.product.taxMode, 0);
    EXPECT_EQ(gone.qty, 1);
    EXPECT_EQ(gone.unitPrice, 75);
    EXPECT_EQ(gone.unitName, "Box");
    // One piece at 75 with mode 0, so no tax is added to the price.
    EXPECT_EQ(gone.total(), 75);
}

} // namespace pos_estimate_rules_test

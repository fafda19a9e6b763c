// Item entry on the sale screen: suggestions, the scan submit with its repeat window,
// the line a product gets, and the quick add.
#include "features/store/pos/bill/pos_line_rules.h"
#include "features/store/pos/sale/pos_sale_fixture.h"

#include <QSignalSpy>

namespace pos_item_entry_test {

using namespace pos_sale_testing;
using testing_support::awaitOrFail;

namespace {

// Drives the sale screen's controller along the ways a product reaches the bill: suggestions while
// typing, scanned or submitted text, a direct addition and the quick-add form. A test fills the
// fakes with settings, catalog tables or a form result, loads the controller, acts, and then reads
// the cart, the beeps, the snack bars and the focus counter. Settings changed after loading are
// followed by another load(). The repeat window is measured on a fake steady clock, which the
// tests move forward by hand.
class PosItemEntryTest : public PosSaleFixture {
protected:
    ProductQuickAddResult quickResult(LocalProduct p, double quantity, double price,
                                      std::optional<double> discount = std::nullopt) {
        return ProductQuickAddResult{std::move(p), quantity, price, discount};
    }
    int focusRequests() { return c().scanFocusGeneration(); }
};

TEST_F(PosItemEntryTest, SuggestionsAreTheFirstEightMatchesInCatalogOrder) {
    std::vector<LocalProduct> products;
    for (int i = 1; i <= 12; ++i) products.push_back(product(i, "Green Tea " + std::to_string(i)));
    products.push_back(product(20, "Coffee", "CF-20", "BLEND"));
    auto &ctl = loaded(products);

    // The text is trimmed and compared without regard to case, so it matches all twelve teas, of
    // which ids 1 to 8 are kept. The entry itself keeps the text as typed, blanks included.
    ctl.onSearchChanged("  TEA ");
    ASSERT_EQ(ctl.suggestions().size(), 8u);
    EXPECT_EQ(ctl.suggestions().front().id, 1);
    EXPECT_EQ(ctl.suggestions().back().id, 8);
    EXPECT_TRUE(ctl.suggestionsVisible());
    EXPECT_EQ(ctl.scanController(), "  TEA ");

    ctl.onSearchChanged("blend");  // the custom SKU
    ASSERT_EQ(ctl.suggestions().size(), 1u);
    EXPECT_EQ(ctl.suggestions()[0].id, 20);

    ctl.onSearchChanged("zzz");
    EXPECT_TRUE(ctl.suggestions().empty());
    EXPECT_FALSE(ctl.suggestionsVisible());

    // Fills the list first, so that the blank text after it has something to clear.
    ctl.onSearchChanged("tea");
    ctl.onSearchChanged("   ");
    EXPECT_TRUE(ctl.suggestions().empty());
    EXPECT_FALSE(ctl.suggestionsVisible());
}

TEST_F(PosItemEntryTest, TheSameCodeWithinTheRepeatWindowAddsOnce) {
    struct Case {
        int64_t gapMs;
        double qty;
    };
    // The window ends at exactly 350 ms: a repeat after 349 ms is dropped, one after 350 ms adds a
    // second piece.
    for (const Case k : {Case{349, 1}, Case{350, 2}, Case{0, 1}, Case{2000, 2}}) {
        // A fresh controller for each gap, so that neither the cart nor the remembered scan
        // carries over from the round before.
        make();
        auto &ctl = loaded({product(1, "Tea", "8901")});
        ctl.handleBarcodeOrQuickSubmit("8901");
        steady->advanceMillis(k.gapMs);
        // The blanks show that the repeat is recognized on the trimmed text.
        ctl.handleBarcodeOrQuickSubmit(" 8901 ");
        ASSERT_EQ(cart().size(), 1u) << k.gapMs;
        EXPECT_EQ(cart()[0].qty, k.qty) << k.gapMs;
    }
}

TEST_F(PosItemEntryTest, ADifferentCodeWithinTheWindowIsHandled) {
    auto &ctl = loaded({product(1, "Tea", "8901"), product(2, "Milk", "8902")});
    ctl.handleBarcodeOrQuickSubmit("8901");
    steady->advanceMillis(10);
    ctl.handleBarcodeOrQuickSubmit("8902");
    steady->advanceMillis(10);
    ctl.handleBarcodeOrQuickSubmit("8901");  // the window follows the last accepted text
    ASSERT_EQ(cart().size(), 2u);
    EXPECT_EQ(cart()[0].qty, 2);
    // Three scans were accepted, Tea twice and Milk once: two lines, but three beeps. The second
    // Tea came only 20 ms after the first and still counted, because Milk had replaced it as the
    // remembered code.
    EXPECT_EQ(fakes.beeps->successes, 3);
}

TEST_F(PosItemEntryTest, BlanksDoNothingAndArmNothing) {
    auto &ctl = loaded({product(1, "Tea", "8901")});
    ctl.handleBarcodeOrQuickSubmit("   ");
    ctl.handleBarcodeOrQuickSubmit("");
    // A blank submit returns before anything is remembered, so it cannot affect how the next real
    // scan is judged.
    EXPECT_FALSE(ctl.lastScanAt());
    EXPECT_FALSE(ctl.lastScanText());
    EXPECT_EQ(fakes.beeps->errors + fakes.beeps->successes, 0);
    EXPECT_TRUE(fakes.messages->bars.empty());
    ctl.handleBarcodeOrQuickSubmit("8901");
    EXPECT_EQ(cart().size(), 1u);
    EXPECT_EQ(ctl.lastScanText(), "8901");
}

TEST_F(PosItemEntryTest, AnUnmatchedBurstBeepsAndSaysSoOnce) {
    auto &ctl = loaded({product(1, "Tea", "8901")});
    ctl.onSearchChanged("Abc");
    ctl.handleBarcodeOrQuickSubmit("Abc ");
    steady->advanceMillis(200);
    // A miss arms the repeat window as well. After trimming this is the same text 200 ms later, so
    // it is dropped without a second beep or message.
    ctl.handleBarcodeOrQuickSubmit("Abc");
    EXPECT_EQ(fakes.beeps->errors, 1);
    ASSERT_EQ(fakes.messages->bars.size(), 1u);
    EXPECT_EQ(fakes.messages->bars[0],
              (PosSnackBar{"Item not found: \"Abc\"", PosSnackTone::red, std::chrono::milliseconds(2000)}));
    EXPECT_TRUE(cart().empty());
    // A miss leaves the typed text in the entry, whereas an addition clears it.
    EXPECT_EQ(ctl.scanController(), "Abc");

    // Without the scan sound: the message alone.
    fakes.settings->stored.soundOnScan = false;
    load();
    // 400 ms is past the 350 ms window, so the next submit is handled and not taken for a repeat.
    steady->advanceMillis(400);
    ctl.handleBarcodeOrQuickSubmit("abc");
    EXPECT_EQ(fakes.beeps->errors, 1);
    EXPECT_EQ(fakes.messages->bars.size(), 2u);
}

TEST_F(PosItemEntryTest, LookupPrefersAnExactCodeOverAnEarlierNameMatch) {
    // Product 1 merely contains the text in its name. Products 2 and 3 both carry it as a code,
    // one as the custom SKU in lower case, and the earlier of those two wins.
    auto &ctl = loaded({product(1, "Pack of ABC12 biscuits"), product(2, "Biscuits", std::nullopt, "abc12"),
                        product(3, "Wafers", "ABC12")});
    ctl.handleBarcodeOrQuickSubmit("ABC12");
    ASSERT_EQ(cart().size(), 1u);
    EXPECT_EQ(cart()[0].product.id, 2);

    // Stored codes are not trimmed for the exact test: "xyz " is found only by containing
    // the text, after the earlier product whose name contains it.
    make();
    loaded({product(4, "The xyz bar"), product(5, "Other", "xyz ")});
    c().handleBarcodeOrQuickSubmit("xyz");
    ASSERT_EQ(cart().size(), 1u);
    EXPECT_EQ(cart()[0].product.id, 4);
}

TEST_F(PosItemEntryTest, CodesSharedAcrossTheTwoCodeFieldsShareOneLine) {
    // The first product's code and the second's custom SKU are equal once trimmed and compared
    // without case. Choosing the line to raise thus trims stored codes, which the exact lookup of
    // a scanned text does not.
    const LocalProduct a = product(1, "Soap A", " SOAP-9 ");
    const LocalProduct b = product(2, "Soap B", "B-2", "soap-9");
    auto &ctl = loaded({a, b});
    ctl.addProductToCart(a);
    // The scan finds the second product, yet raises the line of the first: the cart keeps product
    // 1, now with quantity 2.
    ctl.handleBarcodeOrQuickSubmit("b-2");
    ASSERT_EQ(cart().size(), 1u);
    EXPECT_EQ(cart()[0].product.id, 1);
    EXPECT_EQ(cart()[0].qty, 2);
}

TEST_F(PosItemEntryTest, ANewLineTakesPriceTaxUnitAndDiscountFromProductAndSettings) {
    fakes.catalog->tables["catalog_units"] = {row(3, "Box"), row(4, "Kg")};
    // The second rate is given as text on purpose; the line must still end up with the number 12.
    fakes.catalog->tables["catalog_taxes"] = {taxRow(8, "GST 5", 5), taxRow(9, "GST 12", "12")};
    fakes.settings->stored.defaultTaxId = 9;
    fakes.settings->stored.defaultDiscount = 5;

    // Has no price, tax, unit or discount of its own, so it shows the fallbacks: price 0, default
    // tax 9 with its rate of 12, "Pcs" and the default discount of 5.
    LocalProduct plain = product(1, "Loose item");
    LocalProduct rich = product(2, "Rich", "R-2", std::nullopt, 250);
    rich.taxPackId = 8;
    rich.taxRate = 5;
    rich.unitId = 4;
    // Differs from the name in the unit table, to show that the table's "Kg" wins when the unit id
    // is known there.
    rich.unitName = "Kilogram";
    // Above the limit: a line's discount is cut to 99 percent.
    rich.discountPercent = 120;
    LocalProduct ownHigher = product(3, "Own ten");
    ownHigher.discountPercent = 10;
    auto &ctl = loaded({plain, rich, ownHigher});

    ctl.addProductToCart(plain);
    ctl.addProductToCart(rich);
    ctl.addProductToCart(ownHigher);
    ASSERT_EQ(cart().size(), 3u);

    const CartLine &p = cart()[0];
    EXPECT_EQ(p.qty, 1);
    EXPECT_EQ(p.unitPrice, 0);
    EXPECT_EQ(p.taxId, 9);
    EXPECT_EQ(p.taxRate, 12);
    EXPECT_FALSE(p.taxModeOverride);
    EXPECT_EQ(p.unitName, "Pcs");
    EXPECT_EQ(p.discountPercent, 5);
    EXPECT_EQ(p.discountAmount, 0);

    const CartLine &r = cart()[1];
    EXPECT_EQ(r.unitPrice, 250);
    EXPECT_EQ(r.taxId, 8);
    EXPECT_EQ(r.taxRate, 5);
    EXPECT_EQ(r.unitName, "Kg");
    EXPECT_EQ(r.discountPercent, 99);

    // The product's 10 stays because it is higher than the default 5; the default acts as a lower
    // bound.
    EXPECT_EQ(cart()[2].discountPercent, 10);
}

TEST_F(PosItemEntryTest, ADefaultTaxWithoutItsRowKeepsTheProductsRateAndNoDiscountIsZero) {
    fakes.catalog->tables["catalog_taxes"] = {taxRow(8, "GST 5", 5), row(10, "Rate missing")};
    fakes.catalog->tables["catalog_units"] = {row(3, "Box")};
    // No tax row has this id. The line takes the id all the same and keeps the product's own rate
    // of 18.
    fakes.settings->stored.defaultTaxId = 77;
    LocalProduct p = product(1, "Tea");
    p.taxRate = 18;
    p.unitId = 5;  // no such unit row: the product's own name stays
    p.unitName = "Pouch";
    auto &ctl = loaded({p, product(2, "Milk")});
    ctl.addProductToCart(p);
    EXPECT_EQ(cart()[0].taxId, 77);
    EXPECT_EQ(cart()[0].taxRate, 18);
    EXPECT_EQ(cart()[0].unitName, "Pouch");
    EXPECT_EQ(cart()[0].discountPercent, 0);

    fakes.settings->stored.defaultTaxId = 10;
    load();
    ctl.addProductToCart(product(2, "Milk"));
    EXPECT_EQ(cart()[1].taxId, 10);
    // The row for tax 10 exists but carries no rate, and Milk was given none either, so the rate
    // stays empty and does not become zero.
    EXPECT_FALSE(cart()[1].taxRate);
}

TEST_F(PosItemEntryTest, AnAdditionClearsTheEntryKeepsALoneSplitInStepAndAsksForFocus) {
    auto &ctl = loaded({product(1, "Tea", "8901", std::nullopt, 120)});
    ctl.onSearchChanged("89");
    ASSERT_TRUE(ctl.suggestionsVisible());
    // Loading may already have asked for focus, so the test compares with this count and not with
    // zero.
    const int before = focusRequests();
    QSignalSpy focus(&ctl, &PosSaleController::scanFocusRequested);
    ctl.addProductToCart(ctl.suggestions()[0]);
    EXPECT_EQ(ctl.scanController(), "");
    EXPECT_FALSE(ctl.suggestionsVisible());
    EXPECT_TRUE(ctl.suggestions().empty());
    // The only payment split follows the payable amount, here one Tea at 120.
    EXPECT_EQ(ctl.bill().paymentSplits[0].amount, 120);
    EXPECT_EQ(focusRequests(), before + 1);
    ASSERT_EQ(focus.count(), 1);
    // The signal carries the new counter value, the same number that scanFocusGeneration()
    // returns.
    EXPECT_EQ(focus[0][0].toInt(), before + 1);
    EXPECT_EQ(fakes.beeps->successes, 1);
}

// A line whose percent and amount are both set keeps them in step when a scan raises it.
TEST_F(PosItemEntryTest, ARepeatedScanKeepsTheLinesDiscountRight) {
    auto &ctl = loaded({product(1, "Shirt", "SH-1", std::nullopt, 200)});
    ctl.handleBarcodeOrQuickSubmit("SH-1");
    // 10 percent of one shirt at 200 gives the amount of 20 that the scan below has to double.
    ctl.editBill([](PosSaleModel &b) { pos_page::applyDiscountPercent(b.cart[0], 10); });
    ASSERT_EQ(cart()[0].discountAmount, 20);

    // Without this step the second scan would fall into the repeat window and be dropped.
    steady->advanceMillis(400);
    ctl.handleBarcodeOrQuickSubmit("SH-1");
    ASSERT_EQ(cart().size(), 1u);
    EXPECT_EQ(cart()[0].qty, 2);
    EXPECT_EQ(cart()[0].discountPercent, 10);
    // Two shirts make 400 and 10 percent of that is 40, which leaves 360 to pay. A stale amount of
    // 20 would make both the bill and the split wrong.
    EXPECT_EQ(cart()[0].discountAmount, 40);
    EXPECT_DOUBLE_EQ(ctl.bill().netPayable(), 360);
    EXPECT_DOUBLE_EQ(ctl.bill().paymentSplits[0].amount, 360);
}

TEST_F(PosItemEntryTest, TheFocusTargetFollowsTheLayoutMode) {
    fakes.settings->layoutMode = "legacy";
    load();
    EXPECT_TRUE(c().scanFocusTargetsLegacy());
    fakes.settings->layoutMode = "standard";
    load();
    EXPECT_FALSE(c().scanFocusTargetsLegacy());
}

// ---- Quick add --------------------------------------------------------------------------

TEST_F(PosItemEntryTest, QuickAddPrefillGoesToTheBarcodeTheNameOrBoth) {
    struct Case {
        std::optional<QString> prefill;
        std::optional<QString> name;
        std::optional<QString> barcode;
    };
    // The trimmed text goes to the barcode if it has at most 15 characters, and to the name if it
    // is longer or contains a blank. So 15 letters are a barcode, 16 are a name, and the short "ab
    // c" fills both. Blank or absent text fills neither.
    const Case cases[] = {
        {"ABCDEFGHIJKLMNO", std::nullopt, "ABCDEFGHIJKLMNO"},
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", std::nullopt},
        {"ab c", "ab c", "ab c"},
        {"  8901  ", std::nullopt, "8901"},
        {"a long name with blanks", "a long name with blanks", std::nullopt},
        {"   ", std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &k : cases) {
        fakes.quickAdd->requests.clear();
        awaitOrFail(c().showQuickAddDialog(k.prefill));
        ASSERT_EQ(fakes.quickAdd->requests.size(), 1u);
        const PosQuickAddRequest &r = fakes.quickAdd->requests[0];
        EXPECT_EQ(r.storeId, kStore);
        EXPECT_TRUE(r.fromPos);
        EXPECT_EQ(r.initialName, k.name) << k.prefill.value_or("<none>").toStdString();
        EXPECT_EQ(r.initialBarcode, k.barcode) << k.prefill.value_or("<none>").toStdString();
    }
}

TEST_F(PosItemEntryTest, AQuickAddedProductGoesOnTheBillOnce) {
    fakes.catalog->tables["catalog_units"] = {row(3, "Box")};
    fakes.settings->stored.defaultDiscount = 4;
    auto &ctl = loaded({product(1, "Tea")});
    LocalProduct made = product(-5, "New Jam", "JAM-1", std::nullopt, 90);
    made.unitName = "  ";
    made.discountPercent = 12.344;
    // A quantity of 0 becomes 1 on the line, and the form's price of 80 replaces the product's 90.
    fakes.quickAdd->result = quickResult(made, 0, 80);

    const int before = focusRequests();
    awaitOrFail(ctl.showQuickAddDialog(QStringLiteral("jam")));
    ASSERT_EQ(cart().size(), 1u);
    const CartLine &l = cart()[0];
    EXPECT_EQ(l.product.id, -5);
    EXPECT_EQ(l.qty, 1);
    EXPECT_EQ(l.unitPrice, 80);
    // A unit name of blanks counts as none and falls back to "Pcs".
    EXPECT_EQ(l.unitName, "Pcs");
    EXPECT_EQ(l.discountPercent, 12.34);  // through the percent editor: rounded, with its amount
    // 12.344 is rounded to 12.34 first, and 12.34 percent of 80 is 9.872, rounded to 9.87.
    EXPECT_EQ(l.discountAmount, 9.87);
    ASSERT_EQ(ctl.products().size(), 2u);
    // The new product is put at the front of the loaded products, ahead of Tea.
    EXPECT_EQ(ctl.products().front().id, -5);
    ctl.onSearchChanged("jam-1");  // the lookups know the new product at once
    ASSERT_EQ(ctl.suggestions().size(), 1u);
    EXPECT_EQ(ctl.suggestions()[0].id, -5);
    EXPECT_EQ(fakes.beeps->successes, 1);
    ASSERT_EQ(fakes.messages->bars.size(), 1u);
    EXPECT_EQ(fakes.messages->bars[0],
              (PosSnackBar{"Added to bill: New Jam", PosSnackTone::green, std::chrono::milliseconds(2000)}));
    EXPECT_EQ(ctl.bill().paymentSplits[0].amount, ctl.bill().payableNow());
    EXPECT_EQ(focusRequests(), before + 2);  // after the ingest, and once the dialog closed

    // The result's own discount wins over the product's; a product already on the bill
    // is dropped without a word.
    fakes.quickAdd->result = quickResult(made, 3, 75, 2);
    awaitOrFail(ctl.showQuickAddDialog());
    EXPECT_EQ(cart().size(), 1u);
    EXPECT_EQ(fakes.messages->bars.size(), 1u);
    EXPECT_EQ(fakes.beeps->successes, 1);

    LocalProduct other = product(-6, "Bread");
    other.discountPercent = 30;
    // The form's own discount of 3 sets aside the product's 30 before the default is applied.
    fakes.quickAdd->result = quickResult(other, 2, 40, 3);
    awaitOrFail(ctl.showQuickAddDialog());
    ASSERT_EQ(cart().size(), 2u);
    EXPECT_EQ(cart()[1].qty, 2);
    EXPECT_EQ(cart()[1].discountPercent, 4);  // 3 from the form, floored by the default 4
}

TEST_F(PosItemEntryTest, AResultOnlyReturnedByTheDialogIsIngestedToo) {
    auto &ctl = loaded({product(1, "Tea")});
    // The fake form can report a product through onSaved while open, or only as the dialog's
    // result. Here it does the latter, and the product must still reach the bill.
    fakes.quickAdd->callsOnSaved = false;
    fakes.quickAdd->result = quickResult(product(-9, "Honey"), 1, 150);
    awaitOrFail(ctl.showQuickAddDialog());
    ASSERT_EQ(cart().size(), 1u);
    EXPECT_EQ(cart()[0].product.id, -9);
    EXPECT_EQ(fakes.messages->bars.size(), 1u);

    // A result taken through onSaved is not ingested again from the dialog's result,
    // even when the bill has lost it meanwhile.
    fakes.quickAdd->callsOnSaved = true;
    fakes.quickAdd->result = quickResult(product(-10, "Ghee"), 1, 500);
    bool removedAfterSave = false;
    QObject::connect(&ctl, &PosSaleController::changed, [&] {
        if (removedAfterSave || ctl.bill().cart.size() != 2) return;
        // Set before the edit, so that a changed signal raised by the edit itself returns at once.
        removedAfterSave = true;
        ctl.editBill([](PosSaleModel &b) { b.removeLine(1); });
    });
    awaitOrFail(ctl.showQuickAddDialog());
    EXPECT_TRUE(removedAfterSave);
    // Honey alone remains. Had the dialog's result been ingested a second time, Ghee would be back
    // and the count would be 2.
    EXPECT_EQ(cart().size(), 1u);
}

TEST_F(PosItemEntryTest, ACancelledFormStillReturnsTheFocus) {
    auto &ctl = loaded({product(1, "Tea")});
    fakes.quickAdd->result.reset();
    const int before = focusRequests();
    awaitOrFail(ctl.showQuickAddDialog(QStringLiteral("8901")));
    EXPECT_TRUE(cart().empty());
    EXPECT_TRUE(fakes.messages->bars.empty());
    // A cancelled form asks for focus once, when it closes. A product that is added asks twice,
    // because the addition makes a request of its own.
    EXPECT_EQ(focusRequests(), before + 1);

    fakes.quickAdd->failure = "disk full";
    awaitOrFail(ctl.showQuickAddDialog());
    // A form that fails gives the focus back as well, besides showing its error.
    EXPECT_EQ(focusRequests(), before + 2);
    ASSERT_EQ(fakes.messages->bars.size(), 1u);
    EXPECT_EQ(fakes.messages->bars[0].text, "Could not add the product: disk full");
}

TEST_F(PosItemEntryTest, WithoutAFormQuickAddDoesNothing) {
    // Built without a form, so the call below has to finish without opening one. The form can
    // still be supplied later through setQuickAddForm().
    make(false);
    auto &ctl = loaded({product(1, "Tea")});
    EXPECT_FALSE(ctl.hasQuickAddForm());
    awaitOrFail(ctl.showQuickAddDialog(QStringLiteral("8901")));
    EXPECT_TRUE(fakes.quickAdd->requests.empty());
    ctl.setQuickAddForm(fakes.quickAdd);
    EXPECT_TRUE(ctl.hasQuickAddForm());
}

TEST_F(PosItemEntryTest, ALateResultAfterTheScreenClosedIsIgnored) {
    loaded({product(1, "Tea")});
    fakes.quickAdd->result = quickResult(product(-5, "Jam"), 1, 80);
    // Destroys the controller while its dialog is still open, so the form's result comes back to a
    // screen that is gone.
    fakes.quickAdd->whileOpen = [this] { controller.reset(); };
    awaitOrFail(c().showQuickAddDialog());
    // From here on the test may read only the fakes, since c() has no controller to return. The
    // one request shows that the form really was opened, so the silence below is not for lack of a
    // result.
    EXPECT_EQ(fakes.quickAdd->requests.size(), 1u);
    EXPECT_EQ(fakes.beeps->successes, 0);
    EXPECT_TRUE(fakes.messages->bars.empty());
}

} // namespace

} // namespace pos_item_entry_test

// The customer, sale-channel and address sections of the sale page as the cashier works
// them: texts, visibility, what the controls do and the keys of their fields.
#include "core/widgets/pickers/pos_dropdown.h"
#include "features/store/pos/screen/pos_page_fixture.h"
#include "features/store/pos/screen/pos_scan_focus.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace pos_page_sections_test {

using namespace pos_sale_testing;

namespace {

// Builds a customer to put on the bill without a lookup. Only a registered one gets an id. The
// saved count is given apart from the address list, so a test can have three addresses saved and
// none of them loaded.
PosCustomerData customerOf(bool registered, std::vector<Json> addresses = {}, int64_t savedCount = 0) {
    PosCustomerData c;
    c.id = registered ? std::optional<int64_t>(41) : std::nullopt;
    c.name = QStringLiteral("Asha Verma");
    c.phone = QStringLiteral("9876543210");
    c.dialingCode = QStringLiteral("91");
    c.registered = registered;
    c.addresses = std::move(addresses);
    c.savedAddressCount = savedCount;
    return c;
}

// Drives the sections in two ways, by real clicks and keys on the widgets and by calls on the
// controller, and checks that the other side follows. Most tests open the page and expand the
// customer section first, because a Qt widget counts as visible only while its parents are. State
// set through the controller stands in for steps that a test is not about.
class PosPageSectionsTest : public PosPageFixture {
protected:
    void SetUp() override {
        PosPageFixture::SetUp();
        env.openDatabase();
    }
    void expand() {
        ctl().setCustomerSectionExpanded(true);
        settle();
    }
    // Replaces the bill's customer and leaves the mobile field as it was, so a test can have a
    // customer on the bill with no number typed.
    void attach(PosCustomerData c) {
        ctl().editBill([&](PosSaleModel &b) { b.customer = std::move(c); });
        settle();
    }
    // A store that sells retail only, as its stored information says.
    void retailOnlyStore() {
        // Has to come before open(), so that the page finds the business mode when it loads.
        fakes.records->meta[pos_sale_ports::storeInfoKey(kStore)] = R"({"business_mode":"retail"})";
    }
};

TEST_F(PosPageSectionsTest, AWholesaleStoreShowsTheChannelChoiceAndACollapsedSummary) {
    open();
    PosCustomerSectionHeader &header = *channel().header();
    EXPECT_EQ(header.title()->text(), QStringLiteral("Customer Details / Sale Channel"));
    EXPECT_EQ(header.subtitle()->text(), QStringLiteral("Retail · Intra-State · Walk-in Customer"));
    // The blanks around the number are deliberate: the subtitle must show it trimmed, with the
    // dialing code in front.
    ctl().setPhoneController(QStringLiteral(" 9876543210 "));
    EXPECT_EQ(header.subtitle()->text(), QStringLiteral("Retail · Intra-State · +91 9876543210"));
    EXPECT_FALSE(channel().body()->isVisible());

    // A click on the header opens the section; the subtitle goes.
    QTest::mouseClick(&header, Qt::LeftButton);
    EXPECT_TRUE(ctl().customerSectionExpanded());
    EXPECT_TRUE(channel().body()->isVisible());
    EXPECT_FALSE(header.subtitle()->isVisible());
    EXPECT_TRUE(channel().channelChoice()->isVisible());
    EXPECT_EQ(channel().ratesLine()->text(), QStringLiteral("Retail rates · Intra-State"));
    EXPECT_TRUE(channel().retailPanel()->isVisible());
    EXPECT_FALSE(channel().wholesalePanel()->isVisible());

    // The channel choice swaps the two panels and the rates line, and leaves the Intra-State part
    // alone.
    QTest::mouseClick(channel().wholesaleRadio(), Qt::LeftButton);
    EXPECT_EQ(ctl().saleChannel(), QStringLiteral("wholesale"));
    EXPECT_TRUE(channel().wholesalePanel()->isVisible());
    EXPECT_FALSE(channel().retailPanel()->isVisible());
    EXPECT_EQ(channel().ratesLine()->text(), QStringLiteral("Wholesale rates · Intra-State"));
    QTest::mouseClick(&header, Qt::LeftButton);
    // The collapsed summary is built from the present state: the new channel shows, and the number
    // entered before is still there.
    EXPECT_EQ(header.subtitle()->text(), QStringLiteral("Wholesale · Intra-State · +91 9876543210"));
}

// With no channel to choose, both the title and the collapsed subtitle leave out the sale channel,
// and the subtitle is down to the customer alone.
TEST_F(PosPageSectionsTest, ARetailStoreShowsOnlyTheRetailPanel) {
    retailOnlyStore();
    open();
    EXPECT_FALSE(ctl().wholesaleOffered());
    PosCustomerSectionHeader &header = *channel().header();
    EXPECT_EQ(header.title()->text(), QStringLiteral("Customer Details"));
    EXPECT_EQ(header.subtitle()->text(), QStringLiteral("Walk-in Customer"));
    expand();
    EXPECT_FALSE(channel().channelChoice()->isVisible());
    EXPECT_TRUE(channel().retailPanel()->isVisible());
    // Whatever the channel holds.
    ctl().setSaleChannel(QStringLiteral("wholesale"));
    // What the store offers outranks the channel on the bill: a wholesale value must not bring up
    // a panel that the cashier has no control to leave.
    EXPECT_TRUE(channel().retailPanel()->isVisible());
    EXPECT_FALSE(channel().wholesalePanel()->isVisible());
}

TEST_F(PosPageSectionsTest, TheWholesalePanelKeepsGstinToFifteenAndShowsTheBuyerStore) {
    open();
    expand();
    ctl().setSaleChannel(QStringLiteral("wholesale"));
    QLineEdit *gstin = channel().gstinField();
    gstin->setFocus();
    // 19 characters are typed and the first 15 stay; the last four, XYZW, are dropped from the
    // field and from the controller's copy alike.
    QTest::keyClicks(gstin, QStringLiteral("23ABCDE1234F1Z5XYZW"));
    EXPECT_EQ(gstin->text(), QStringLiteral("23ABCDE1234F1Z5"));
    EXPECT_EQ(ctl().buyerGstinController(), QStringLiteral("23ABCDE1234F1Z5"));

    EXPECT_FALSE(channel().buyerCard()->isVisible());
    Json store = {{"id", 21}, {"name", "Corner Shop"}, {"username", "@corner"}, {"city", "Indore"}};
    ctl().setBuyerStore(store);
    EXPECT_TRUE(channel().buyerCard()->isVisible());
    EXPECT_EQ(channel().buyerName()->text(), QStringLiteral("Corner Shop (#21)"));
    EXPECT_EQ(channel().buyerUsername()->text(), QStringLiteral("@corner"));
    // Aimed 8 pixels from the left edge at mid height, because a check box answers on its box and
    // label, and the middle of a wide one can lie past both.
    QTest::mouseClick(channel().autoImportTick(), Qt::LeftButton, {}, QPoint(8, channel().autoImportTick()->height() / 2));
    EXPECT_TRUE(ctl().autoImport());
    // Going back to a walk-in drops everything tied to the buyer: the store, the auto-import
    // choice and the GSTIN typed earlier.
    QTest::mouseClick(channel().walkInButton(), Qt::LeftButton);
    EXPECT_FALSE(ctl().buyerStore());
    EXPECT_FALSE(ctl().autoImport());
    EXPECT_TRUE(gstin->text().isEmpty());
}

// Covers both Enter keys, Key_Return of the main block and Key_Enter of the keypad. The sections
// are switched between the steps because a field must be visible to take the focus.
TEST_F(PosPageSectionsTest, EnterLooksUpInTheMobileLoadsInAddrIdAndSearchesInTheBuyerField) {
    open();
    expand();
    // Each field's Enter runs its action; with nothing typed the action says what is missing.
    channel().mobileField()->setFocus();
    EXPECT_TRUE(press(Qt::Key_Return));
    settle();
    ASSERT_FALSE(fakes.messages->bars.empty());
    EXPECT_EQ(fakes.messages->bars.back().text, QStringLiteral("Please enter customer mobile number to search."));

    // A found customer brings up the saved-address row that holds this field. The mobile field is
    // still empty, though the customer has a phone, so the action asks for the number before it
    // looks at the address id.
    attach(customerOf(true));
    address().addressIdField()->setFocus();
    EXPECT_TRUE(press(Qt::Key_Enter));
    settle();
    EXPECT_EQ(fakes.messages->bars.back().text, QStringLiteral("Enter customer mobile number first."));

    // The buyer search sits in the wholesale panel, which is hidden while the channel is retail.
    ctl().setSaleChannel(QStringLiteral("wholesale"));
    settle();
    channel().buyerSearchField()->setFocus();
    EXPECT_TRUE(press(Qt::Key_Return));
    settle();
    EXPECT_EQ(fakes.messages->bars.back().text, QStringLiteral("Please enter Store ID or @username to search"));

    // A typed mobile is looked up on the server.
    server.addCustomer(kStore, Json{{"name", "Asha Verma"}, {"phone", "9812345678"}, {"dialing_code", "91"}});
    ctl().setSaleChannel(QStringLiteral("retail"));
    settle();
    channel().mobileField()->setFocus();
    QTest::keyClicks(channel().mobileField(), QStringLiteral("9812345678"));
    EXPECT_EQ(ctl().phoneController(), QStringLiteral("9812345678"));
    press(Qt::Key_Return);
    // The answer comes from the test server after the key press has returned, so it is polled for.
    // Checking for registered as well rules out a customer that was not matched.
    ASSERT_TRUE(testing_support::pollUntil([&] { return ctl().customer() && ctl().customer()->registered; }));
    EXPECT_EQ(ctl().customer()->name, QStringLiteral("Asha Verma"));
}

// The offline badge and the verified mark exclude each other: an unregistered customer shows the
// first, a registered one the second. Attaching the second customer updates the same card.
TEST_F(PosPageSectionsTest, TheCustomerCardShowsTheMatchAndItsCloseGoesBackToWalkIn) {
    open();
    expand();
    EXPECT_FALSE(channel().customerCard()->isVisible());
    attach(customerOf(false));
    PosCustomerCard &card = *channel().customerCard();
    EXPECT_TRUE(card.isVisible());
    EXPECT_EQ(card.nameLabel()->text(), QStringLiteral("Asha Verma"));
    EXPECT_EQ(card.phoneLabel()->text(), QStringLiteral("+91 9876543210"));
    EXPECT_TRUE(card.offlineBadge()->isVisible());
    EXPECT_FALSE(card.verifiedMark()->isVisible());
    EXPECT_EQ(card.avatar()->property("initial").toString(), QStringLiteral("A"));

    attach(customerOf(true));
    EXPECT_TRUE(card.verifiedMark()->isVisible());
    EXPECT_FALSE(card.offlineBadge()->isVisible());

    // The name is filled in as after a match, so that the close has something to put back;
    // otherwise the check on the walk-in name would prove little.
    ctl().setCustomerNameController(QStringLiteral("Asha Verma"));
    QTest::mouseClick(card.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(ctl().customer());
    EXPECT_EQ(ctl().customerNameController(), QStringLiteral("Walk-in Customer - Parcel"));
    EXPECT_FALSE(card.isVisible());
}

TEST_F(PosPageSectionsTest, TheAvatarTakesAWebPhotoAndShowsTheInitialOtherwise) {
    open();
    expand();
    PosCustomerData c = customerOf(true);
    // A file address is not taken as a photo, so the avatar keeps the initial.
    c.imageUrl = QStringLiteral("file:///etc/passwd");
    attach(c);
    PosCustomerCard &card = *channel().customerCard();
    EXPECT_EQ(card.avatar()->property("initial").toString(), QStringLiteral("A"));
    EXPECT_FALSE(card.showsImage());

    // A web address that does not answer with an image leaves the circle empty.
    c.imageUrl = QString::fromStdString(server.origin() + "/no-such-photo.png");
    // attach takes its argument by value, so c is still whole here and can be attached again with
    // another image address.
    attach(c);
    EXPECT_FALSE(card.avatar()->property("initial").isValid());
    // The condition is never true: this just gives the request 150 milliseconds to fail, and its
    // result is of no interest. The checks below then show that a failed load puts neither an
    // image nor the initial into the circle.
    testing_support::pollUntil([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_FALSE(card.showsImage());
    EXPECT_FALSE(card.avatar()->property("initial").isValid());
}

TEST_F(PosPageSectionsTest, TheHeaderAsksForAMobileWhileCreditIsOwed) {
    open();
    ctl().addProductToCart(product(1, "Rice", "rice", std::nullopt, 100));
    PosCustomerSectionHeader &header = *channel().header();
    EXPECT_FALSE(header.mobileRequired()->isVisible());
    // Credit is what the advance leaves unpaid, so the full advance is switched off and the rest
    // put on credit. On a bill of 100, an advance of 99.6 leaves 0.4, which counts as rounding and
    // asks for nothing.
    ctl().editBill([](PosSaleModel &b) {
        b.fullAdvance = false;
        b.remainingOnCredit = true;
        b.advanceController = QStringLiteral("99.6");
    });
    // 0.4 on credit: not above 0.5.
    EXPECT_FALSE(header.mobileRequired()->isVisible());
    // Now 60 is owed, well above the limit, and the header asks for a mobile.
    ctl().editBill([](PosSaleModel &b) { b.advanceController = QStringLiteral("40"); });
    EXPECT_TRUE(header.mobileRequired()->isVisible());
    EXPECT_EQ(header.mobileRequired()->text(), QStringLiteral("Mobile required"));
    // Two digits are enough to clear the mark: it looks for a number being entered, not for a
    // complete one.
    ctl().setPhoneController(QStringLiteral("98"));
    EXPECT_FALSE(header.mobileRequired()->isVisible());
}

TEST_F(PosPageSectionsTest, TheAddressHeaderAndSummaryForAWalkIn) {
    open();
    expand();
    PosAddressSection &a = address();
    EXPECT_EQ(a.stateChip()->text(), QStringLiteral("State: MP"));
    EXPECT_EQ(a.saleTypeChip()->text(), QStringLiteral("Intra"));
    EXPECT_EQ(a.saleTypeChip()->property("tone").toString(), QStringLiteral("blue"));
    // Sale type 2 is Inter and 1 is Intra. The chip's colour is checked through its tone property,
    // which saves comparing pixels.
    ctl().chooseSaleType(2);
    EXPECT_EQ(a.saleTypeChip()->text(), QStringLiteral("Inter"));
    EXPECT_EQ(a.saleTypeChip()->property("tone").toString(), QStringLiteral("orange"));
    ctl().chooseSaleType(1);

    // No customer: no saved-address row; the walk-in summary with "Add".
    EXPECT_FALSE(a.savedRow()->isVisible());
    EXPECT_TRUE(a.summaryRow()->isVisible());
    EXPECT_EQ(a.findChild<QLabel *>("posAddressWalkIn")->text(), QStringLiteral("Walk-in · store state (MP)"));
    EXPECT_TRUE(a.addButton()->isVisible());
    // Entered before the editor opens, because opening it for a walk-in copies the number into the
    // billing phone.
    ctl().setPhoneController(QStringLiteral("9876543210"));
    QTest::mouseClick(a.addButton(), Qt::LeftButton);
    EXPECT_TRUE(a.editor()->isVisible());
    EXPECT_FALSE(a.summaryRow()->isVisible());
    EXPECT_EQ(a.field("billing", "phone")->text(), QStringLiteral("9876543210"));
    EXPECT_EQ(a.storeOrigin()->text(), QStringLiteral("Store Origin: Madhya Pradesh (MP)"));
    // The header closes it again.
    QTest::mouseClick(a.header(), Qt::LeftButton, {}, QPoint(30, 8));
    EXPECT_FALSE(a.editor()->isVisible());
}

TEST_F(PosPageSectionsTest, SavedAddressesOfAFoundCustomer) {
    open();
    expand();
    PosAddressSection &a = address();
    // The count says one address is saved, but none came with the customer, so there is no default
    // to offer as a chip. With a count of three the hint points to loading by id instead.
    attach(customerOf(true, {}, 1));
    EXPECT_TRUE(a.savedRow()->isVisible());
    EXPECT_EQ(a.savedHint()->text(), QStringLiteral("No default address"));
    attach(customerOf(true, {}, 3));
    EXPECT_EQ(a.savedHint()->text(), QStringLiteral("3 saved — load by ID"));
    EXPECT_FALSE(a.savedChip()->isVisible());

    // Letters cannot be typed into "Addr ID".
    a.addressIdField()->setFocus();
    // The characters that are not digits are refused one by one and typing goes on after them, so
    // 1a2-b3 ends as 123 and not as 1.
    QTest::keyClicks(a.addressIdField(), QStringLiteral("1a2-b3"));
    EXPECT_EQ(a.addressIdField()->text(), QStringLiteral("123"));
    EXPECT_EQ(ctl().addressIdController(), QStringLiteral("123"));
    EXPECT_EQ(a.addressIdField()->placeholderText(), QStringLiteral("Addr ID"));

    Json saved = {{"id", 7}, {"name", "Home"}, {"is_primary", true}, {"line_one", "5 Lake View"}, {"city", "Bhopal"},
                  {"state_code", "MP"}, {"state", "Madhya Pradesh"}, {"zip_code", "462001"}};
    // With the address itself at hand the chip replaces the hint. Its tool tip joins the name, the
    // default mark and the id, then the line, city, state code and zip code; the full state name
    // is left out.
    attach(customerOf(true, {saved}, 2));
    EXPECT_TRUE(a.savedChip()->isVisible());
    EXPECT_EQ(a.savedChip()->toolTip(), QStringLiteral("Home · Default · ID 7 — 5 Lake View, Bhopal, MP, 462001"));
    // One click on the chip makes the address the bill's billing address, and the summary offers
    // Edit where a walk-in has Add.
    QTest::mouseClick(a.savedChip(), Qt::LeftButton);
    EXPECT_EQ(ctl().bill().billingAddress.lineOne, QStringLiteral("5 Lake View"));
    EXPECT_TRUE(a.summaryRow()->isVisible());
    EXPECT_TRUE(a.editButton()->isVisible());
    EXPECT_TRUE(a.summaryText()->toolTip().contains(QStringLiteral("5 Lake View, Bhopal, MP")));

    // The search button turns into a disabled ring while a load runs.
    ctl().setAddressIdLoading(true);
    EXPECT_FALSE(a.addressIdSearch()->isEnabled());
    ctl().setAddressIdLoading(false);
    EXPECT_TRUE(a.addressIdSearch()->isEnabled());

    // The close empties both records.
    QTest::mouseClick(a.clearButton(), Qt::LeftButton);
    EXPECT_TRUE(ctl().bill().billingAddress.isEmpty());
    EXPECT_TRUE(a.addButton()->isVisible());
}

TEST_F(PosPageSectionsTest, TheEditorsPickersSameAsBillingAndWarning) {
    open();
    expand();
    PosAddressSection &a = address();
    QTest::mouseClick(a.newButton(), Qt::LeftButton);
    ASSERT_TRUE(a.editor()->isVisible());
    EXPECT_EQ(a.billingCountry()->button()->currentText(), QStringLiteral("India (+91)"));
    // The count matches the list exactly: the hint is the box's placeholder text and not an entry
    // of its own, which would make one more.
    EXPECT_EQ(a.billingState()->button()->count(), static_cast<int>(geo_constants::indiaStates().size()));
    // A new address starts in the store's own state, here MP.
    EXPECT_EQ(a.billingState()->value(), std::optional<QString>(QStringLiteral("MP")));

    // A state not in the list shows the hint.
    ctl().editBill([](PosSaleModel &b) { b.billingState = StateDataInfo{QStringLiteral("Nowhere"), QStringLiteral("NW")}; });
    EXPECT_FALSE(a.billingState()->value());
    EXPECT_EQ(a.billingState()->button()->placeholderText(), QStringLiteral("Select State"));

    // Unticking same-as-billing shows the delivery fields.
    EXPECT_FALSE(a.deliveryBlock()->isVisible());
    QTest::mouseClick(a.sameAsBillingTick(), Qt::LeftButton, {}, QPoint(8, a.sameAsBillingTick()->height() / 2));
    EXPECT_FALSE(ctl().sameAsBilling());
    EXPECT_TRUE(a.deliveryBlock()->isVisible());
    EXPECT_NE(a.field("delivery", "city"), nullptr);

    // Typing goes into the working copy; Save & Apply writes the record.
    QLineEdit *name = a.field("billing", "name");
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("Ravi"));
    EXPECT_EQ(ctl().billingNameController(), QStringLiteral("Ravi"));
    QTest::keyClicks(a.field("billing", "line1"), QStringLiteral("12 MG Road"));
    // The picker shows KA at once, but the record and the sale type are checked after Save &
    // Apply.
    ctl().chooseBillingState(geo_constants::findState(QStringLiteral("KA"), QStringLiteral("IN")));
    EXPECT_EQ(a.billingState()->value(), std::optional<QString>(QStringLiteral("KA")));
    QTest::mouseClick(a.saveButton(), Qt::LeftButton);
    EXPECT_EQ(ctl().bill().billingAddress.name, QStringLiteral("Ravi"));
    EXPECT_EQ(ctl().bill().billingAddress.stateCode, QStringLiteral("KA"));
    // The store is in MP and the saved address in KA, so the sale has become Inter, type 2,
    // without being chosen by hand.
    EXPECT_EQ(ctl().bill().saleType, 2);
    EXPECT_FALSE(a.editor()->isVisible());
    EXPECT_EQ(a.stateChip()->text(), QStringLiteral("State: KA"));

    // Forcing Intra-State against a KA address raises the warning box with its Auto-Fix.
    ctl().chooseSaleType(1);
    // The warning box is inside the editor, so the editor has to be open for it to be seen.
    QTest::mouseClick(a.editButton(), Qt::LeftButton);
    EXPECT_TRUE(a.warningBox()->isVisible());
    // Auto-Fix changes the sale type to suit the address and leaves the address alone: KA against
    // the MP store gives type 2 again, and the warning goes with its cause.
    QTest::mouseClick(a.autoFixButton(), Qt::LeftButton);
    EXPECT_EQ(ctl().bill().saleType, 2);
    EXPECT_FALSE(a.warningBox()->isVisible());
    QTest::mouseClick(a.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(a.editor()->isVisible());
}

TEST_F(PosPageSectionsTest, EnterMovesThroughTheAddressEditor) {
    open();
    expand();
    PosAddressSection &a = address();
    QTest::mouseClick(a.newButton(), Qt::LeftButton);
    settle();  // the opened editor is laid out
    a.field("billing", "name")->setFocus();
    ASSERT_TRUE(a.field("billing", "name")->hasFocus());
    press(Qt::Key_Return);
    EXPECT_TRUE(a.field("billing", "phone")->hasFocus())
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    press(Qt::Key_Return);
    EXPECT_TRUE(a.field("billing", "line1")->hasFocus());
    press(Qt::Key_Return);
    EXPECT_TRUE(a.field("billing", "line2")->hasFocus());
}

// Notes the widget in focus before each Tab, then compares where four landmarks first occur. The
// limit of 60 ends the walk should the focus go round the page in a circle.
TEST_F(PosPageSectionsTest, TabWalksThePageInReadingOrder) {
    open();
    expand();
    // Without a line on the bill there would be no quantity cell in row 0 to reach.
    ctl().addProductToCart(product(1, "Rice", "rice", std::nullopt, 100));
    settle();
    std::vector<QWidget *> order;
    QWidget *start = page->salesDeliveryRow()->saleTypeRadio(1);
    start->setFocus();
    for (int i = 0; i < 60 && QApplication::focusWidget(); ++i) {
        order.push_back(QApplication::focusWidget());
        press(Qt::Key_Tab);
    }
    const auto indexOf = [&](QWidget *w) {
        auto it = std::find(order.begin(), order.end(), w);
        return it == order.end() ? -1 : static_cast<int>(it - order.begin());
    };
    const int mobile = indexOf(channel().mobileField());
    const int addrNew = indexOf(address().newButton());
    const int scan = indexOf(page->searchBar()->scanField());
    const int qty = indexOf(page->cartTable()->cellEditor(0, "qty"));
    // Checking the first landmark is enough: one that was never reached has index -1, and the
    // rising comparisons below would fail on it.
    ASSERT_GE(mobile, 0);
    EXPECT_LT(mobile, addrNew);
    EXPECT_LT(addrNew, scan);
    EXPECT_LT(scan, qty);
}

// The header opens and closes by keys as by the mouse: it takes the Tab focus, and Space
// or Enter on it toggles the section.
TEST_F(PosPageSectionsTest, TheCustomerHeaderOpensAndClosesByKeys) {
    open();
    PosCustomerSectionHeader &header = *channel().header();
    EXPECT_TRUE(header.focusPolicy() & Qt::TabFocus);
    // It comes in reading order: after the delivery radios, before the scan field.
    page->salesDeliveryRow()->deliveryTypeRadio(2)->setFocus(Qt::TabFocusReason);
    QWidget *seen = nullptr;
    // The focus is read before each press, so the walk stops on the header without tabbing past
    // it. Eight readings allow at most seven Tabs from the delivery radio.
    for (int i = 0; i < 8 && (seen = QApplication::focusWidget()) != &header; ++i) press(Qt::Key_Tab);
    ASSERT_EQ(seen, &header) << (seen ? seen->objectName().toStdString() : "none");
    ASSERT_FALSE(ctl().customerSectionExpanded());
    // Three keys toggle three times: Space opens, Return closes, keypad Enter opens again. The
    // header must keep the focus throughout, or the next key would go elsewhere.
    press(Qt::Key_Space);
    EXPECT_TRUE(ctl().customerSectionExpanded());
    EXPECT_TRUE(channel().body()->isVisible());
    press(Qt::Key_Return);
    EXPECT_FALSE(ctl().customerSectionExpanded());
    press(Qt::Key_Enter);
    EXPECT_TRUE(ctl().customerSectionExpanded());
    EXPECT_TRUE(header.hasFocus());
}

// From the scan field the bill comes next, by Tab and by Down: its cells are reached
// before the price and payment cards, and Down does not scroll the page.
TEST_F(PosPageSectionsTest, TabAndDownFromTheScanFieldEnterTheBill) {
    open();
    ctl().addProductToCart(product(1, "Rice", "rice", std::nullopt, 100));
    ctl().addProductToCart(product(2, "Dal", "dal", std::nullopt, 80));
    settle();
    // The additions' focus requests have run out: the walk keeps the focus it moves.
    ASSERT_TRUE(testing_support::pollUntil([&] { return !page->searchBar()->scanFocus()->listening(); }));
    QLineEdit *scan = page->searchBar()->scanField();
    QLineEdit *qty = page->cartTable()->cellEditor(0, "qty");
    ASSERT_NE(qty, nullptr);
    scan->setFocus(Qt::TabFocusReason);
    settle();
    std::vector<QWidget *> order;
    // The list starts with the scan field and leaves out the quantity cell, so its size is the
    // number of Tabs pressed. A size of 6 allows five stops in between.
    for (int i = 0; i < 30 && QApplication::focusWidget() != qty; ++i) {
        order.push_back(QApplication::focusWidget());
        press(Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), qty);
    EXPECT_LE(order.size(), 6u) << "Tabs from the scan field to line 1's quantity";
    for (QWidget *w : order) {
        EXPECT_FALSE(page->priceCard()->isAncestorOf(w)) << w->objectName().toStdString();
        EXPECT_FALSE(page->paymentCard()->isAncestorOf(w)) << w->objectName().toStdString();
    }
    // Shift+Tab walks the same way back.
    for (size_t i = order.size(); i > 0; --i) {
        // Qt reports Shift+Tab as a key of its own, Key_Backtab, so the event is built here with
        // the Shift modifier.
        QKeyEvent back(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &back);
        EXPECT_EQ(QApplication::focusWidget(), order[i - 1]);
    }
    // After the last line's cells, the price card.
    page->cartTable()->lastFocusable()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    EXPECT_TRUE(page->priceCard()->isAncestorOf(QApplication::focusWidget()))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");

    // Down in the scan field: line 1's quantity, the page where it was.
    scan->setFocus(Qt::OtherFocusReason);
    settle();
    // Read after settling, so that any scrolling done to bring the scan field into view is over
    // and the comparison below sees the Down key alone.
    const int scrolled = page->scrollArea()->verticalScrollBar()->value();
    press(Qt::Key_Down);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), qty);
    EXPECT_EQ(page->scrollArea()->verticalScrollBar()->value(), scrolled);
    // Up on line 1 goes back to the scan field.
    press(Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), scan);
}

} // namespace

} // namespace pos_page_sections_test

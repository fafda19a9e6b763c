// The sale page frame: its states, the function keys, the mode bar and the sales and
// delivery row with the companion entry points.
#include "features/store/pos/screen/pos_cart_table.h"
#include "features/store/pos/screen/pos_customer_payment_card.h"
#include "features/store/pos/screen/pos_page_fixture.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>

namespace pos_page_frame_test {

using namespace pos_sale_testing;

namespace {

// Tests drive a real page over faked ports and read back its widgets and the controller's bill.
// Each test puts its products and answers into the fakes, opens the page, then acts through key
// presses, mouse clicks or controller calls. The fakes have to be filled first, since the page
// takes its catalogue and counts from them while it loads. Companion hooks go in through the
// callback that runs before the page is shown. Key tests judge a key by whether its event came
// back accepted, which tells a key that was used from one that was passed on.
class PosPageFrameTest : public PosPageFixture {
protected:
    // Opens the page with the given number of cart lines, priced 100, 200, 300 and so on, by
    // submitting each code as a scan would. The catalogue gets at least one product even for 0
    // lines, so a test that starts with an empty cart can still scan "sku-1" later.
    PosPage &withLines(int lines, std::function<void(PosSaleController &)> beforeStart = {}) {
        std::vector<LocalProduct> products;
        for (int i = 1; i <= std::max(lines, 1); ++i)
            products.push_back(product(i, "Item " + std::to_string(i), "sku-" + std::to_string(i), std::nullopt, 100 * i));
        fakes.catalog->productList = products;
        PosPage &p = open(QSize(1280, 800), std::move(beforeStart));
        for (int i = 1; i <= lines; ++i) ctl().handleBarcodeOrQuickSubmit(QString::fromStdString("sku-" + std::to_string(i)));
        settle();
        return p;
    }
    // Builds hooks that add to one shared counter and do nothing else. The counter is held by
    // pointer, so it must outlive every call of a hook. The tasks never suspend, so the count has
    // already gone up when the click or key press returns.
    PosCompanionHooks allHooks(int *counter) {
        PosCompanionHooks h;
        // Holding has a lambda of its own because its task yields a bool; true reports the order
        // as held. The four hooks below yield nothing and can share one.
        h.holdOrder = [counter](PosSaleController *, bool) -> QCoro::Task<bool> {
            ++*counter;
            co_return true;
        };
        const auto count = [counter](PosSaleController *) -> QCoro::Task<void> {
            ++*counter;
            co_return;
        };
        h.showHeldOrdersDialog = count;
        h.showEstimatesDialog = count;
        h.splitActiveToSeat = count;
        // This hook hands back the layout it was given, so the page shows it with no extra widget
        // around it.
        h.showSettingsDialog = count;
        // In the floor workspace the held button opens the floor overlay.
        h.wrapWithFloorOverlay = [](PosSaleController *, QWidget *layout) { return layout; };
        return h;
    }
};

// The pages here are made by hand, because the fixture's open() waits for a finished layout and
// would time out on a load that is held back or fails.
TEST_F(PosPageFrameTest, ShowsProgressThenTheStandardLayoutAndAFailedLoadOffersRetry) {
    testing_support::HeldGate gate;
    fakes.catalog->holdProducts = &gate;
    page = std::make_unique<PosPage>(kStore, fakes.ports(), nullptr);
    page->show();
    // One waiter at the gate proves that the product load has begun and is stuck there, so the
    // loading view is checked in the middle of a load and not before it.
    ASSERT_TRUE(testing_support::pollUntil([&] { return gate.waiting() == 1; }));
    EXPECT_EQ(page->currentView(), page->loadingView());
    gate.open();
    ASSERT_TRUE(testing_support::pollUntil([&] { return page->standardLayout() != nullptr; }));
    EXPECT_EQ(page->currentView(), page->standardLayout());
    // The first page goes before its successor is built; assigning a new page directly would
    // construct the second while the first still lived.
    page.reset();

    // The gate is a local of this test and the fake holds a bare pointer to it, so the pointer is
    // cleared before the next load.
    fakes.catalog->holdProducts = nullptr;
    fakes.catalog->failProducts = "disk unreadable";
    page = std::make_unique<PosPage>(kStore, fakes.ports(), nullptr);
    page->show();
    ASSERT_TRUE(testing_support::pollUntil([&] { return page->currentView() == page->failureView(); }));
    EXPECT_TRUE(page->failureText()->text().contains(QStringLiteral("disk unreadable")));
    EXPECT_TRUE(page->retryButton()->isVisible());
    // The failure is lifted before the click, so the retry runs the same load again and this time
    // reaches the layout.
    fakes.catalog->failProducts.reset();
    QTest::mouseClick(page->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(testing_support::pollUntil([&] { return page->standardLayout() != nullptr; }));
    EXPECT_EQ(page->currentView(), page->standardLayout());
}

// Built from a store id alone, the page has no ports to work with: it makes no controller and goes
// straight to the failure view with a text. Callers must therefore expect a null controller from
// such a page.
TEST_F(PosPageFrameTest, WithoutAnAccountThePageSaysSo) {
    PosPage bare(kStore);
    EXPECT_EQ(bare.controller(), nullptr);
    EXPECT_EQ(bare.objectName(), QStringLiteral("pos"));
    EXPECT_EQ(bare.currentView(), bare.failureView());
    EXPECT_FALSE(bare.failureText()->text().isEmpty());
}

TEST_F(PosPageFrameTest, TheStandardLayoutStacksItsPartsInOrderWithTheCardsAtFiveToSix) {
    withLines(1);
    EXPECT_FALSE(page->scrollArea()->isAncestorOf(page->modeBar()));
    // The parts sit at different depths of the widget tree, so their tops are compared only after
    // mapping to the page's own coordinates.
    const auto top = [&](QWidget *w) { return w->mapTo(page.get(), QPoint(0, 0)).y(); };
    EXPECT_LT(top(page->modeBar()), top(page->salesDeliveryRow()));
    EXPECT_LT(top(page->salesDeliveryRow()), top(page->saleChannelSection()));
    EXPECT_LT(top(page->saleChannelSection()), top(page->searchBar()));
    EXPECT_LT(top(page->searchBar()), top(page->cartTable()));
    EXPECT_LT(top(page->cartTable()), top(page->priceCard()));
    EXPECT_EQ(top(page->priceCard()), top(page->paymentCard()));
    // Five to six is about 0.833, and the tolerance accepts 0.803 to 0.863, which leaves room for
    // spacing and whole-pixel widths. Cards of 500 and 600 pixels would pass, two equal ones would
    // not.
    const double ratio = double(page->priceCard()->width()) / page->paymentCard()->width();
    EXPECT_NEAR(ratio, 5.0 / 6.0, 0.03);
    // The payment card carries the customer card while a customer is on the bill.
    ASSERT_NE(page->paymentCard()->findChild<PosCustomerCard *>(), nullptr);
}

TEST_F(PosPageFrameTest, F8PlacesOnceWithLinesAndNeverWhilePlacing) {
    int placed = 0;
    withLines(0);
    // The action stands in for the real placing, so the test counts calls without a sale being
    // carried out.
    page->setPlaceOrderAction([&] { ++placed; });
    page->searchBar()->scanField()->setFocus();

    // An empty cart passes the key on.
    EXPECT_FALSE(press(Qt::Key_F8));
    EXPECT_EQ(placed, 0);

    ctl().handleBarcodeOrQuickSubmit("sku-1");
    EXPECT_TRUE(press(Qt::Key_F8));
    // Held down: the repeats place nothing more.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(press(Qt::Key_F8, true));
    EXPECT_EQ(placed, 1);

    // While an order is being placed the key is refused even though the cart has a line, which
    // keeps a second press from placing the same bill twice.
    ctl().setPlacing(true);
    EXPECT_FALSE(press(Qt::Key_F8));
    EXPECT_EQ(placed, 1);
    ctl().setPlacing(false);

    // Without a seam the key starts the controller's own placing.
    page->setPlaceOrderAction({});
    EXPECT_TRUE(press(Qt::Key_F8));
}

// The lines come to 100 + 200 = 300 and packaging adds 15, so the only payment split starts at
// 315. Emptying the cart leaves the packaging charge and the customer's phone number alone, and
// the split drops to the 15 that is still payable.
TEST_F(PosPageFrameTest, F9EmptiesTheCartWithoutAQuestionAndTheLoneSplitFollows) {
    withLines(2);
    ctl().setPackagingController("15");
    ctl().setPhoneController("9876543210");
    ASSERT_EQ(ctl().bill().paymentSplits.at(0).amount, 315);
    // The key is pressed with the focus in a text field, so this also shows that typing fields let
    // it through to the page.
    channel().mobileField()->setFocus();
    EXPECT_TRUE(press(Qt::Key_F9));
    EXPECT_TRUE(ctl().bill().cart.empty());
    EXPECT_EQ(ctl().bill().paymentSplits.at(0).amount, 15);
    EXPECT_EQ(ctl().phoneController(), "9876543210");
    EXPECT_EQ(fakes.messages->dialogs, 0);
}

TEST_F(PosPageFrameTest, F1FocusesTheScanFieldFromAnyFieldAndOtherKeysPassOn) {
    withLines(1);
    // The customer fields have to be on screen for this test, because a hidden widget cannot take
    // the focus and the assertion in the loop would fail.
    ctl().setCustomerSectionExpanded(true);
    settle();
    for (QWidget *field : std::initializer_list<QWidget *>{channel().mobileField(), page->cartTable()->cellEditor(0, "qty"),
                                                           page->paymentCard()->orderNoteField()}) {
        ASSERT_NE(field, nullptr);
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
        EXPECT_TRUE(press(Qt::Key_F1));
        EXPECT_TRUE(page->searchBar()->scanField()->hasFocus()) << field->objectName().toStdString();
    }
    // F3 has no action on the page, and a held F1 counts once only: the automatic repeat comes
    // back unaccepted.
    EXPECT_FALSE(press(Qt::Key_F3));
    EXPECT_FALSE(press(Qt::Key_F1, true));
    // F2 opens the quick-add form without a prefill.
    EXPECT_TRUE(press(Qt::Key_F2));
    settle();
    ASSERT_EQ(fakes.quickAdd->requests.size(), 1u);
    // Both values are optional and must be absent, not merely empty, so the form can tell that
    // nothing was scanned or typed beforehand.
    EXPECT_FALSE(fakes.quickAdd->requests[0].initialBarcode);
    EXPECT_FALSE(fakes.quickAdd->requests[0].initialName);
}

TEST_F(PosPageFrameTest, NoFunctionKeyActsUnderAModalDialog) {
    int placed = 0;
    withLines(1);
    page->setPlaceOrderAction([&] { ++placed; });
    page->searchBar()->scanField()->setFocus();
    QDialog dialog(page.get());
    dialog.setModal(true);
    dialog.show();
    // The dialog must really be showing before the keys are tried, since the page is expected to
    // refuse them on account of an open modal window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The event goes straight to the page's handler. Sent through the focused widget it might stop
    // at the dialog, and the page's own refusal would go untested.
    QKeyEvent f8(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier);
    EXPECT_FALSE(page->handleKeyEvent(&f8));
    QKeyEvent f9(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
    EXPECT_FALSE(page->handleKeyEvent(&f9));
    EXPECT_EQ(placed, 0);
    EXPECT_EQ(ctl().bill().cart.size(), 1u);
}

TEST_F(PosPageFrameTest, F4HoldsOnlyWithLinesAndAHook) {
    int calls = 0;
    // The callback puts the hooks in place before the page is shown, so the first refusal below
    // can only come from the empty cart.
    withLines(0, [&](PosSaleController &c) { c.setCompanionHooks(allHooks(&calls)); });
    page->searchBar()->scanField()->setFocus();
    EXPECT_FALSE(press(Qt::Key_F4));
    ctl().handleBarcodeOrQuickSubmit("sku-1");
    EXPECT_TRUE(press(Qt::Key_F4));
    EXPECT_EQ(calls, 1);
}

// Checks the label helpers by themselves. A missing label means there is nothing to show, as for a
// held list of 0, whereas the floor keeps its plain name at 0 because it is also the way into the
// floor.
TEST_F(PosPageFrameTest, HeldAndEstimateLabels) {
    struct Case {
        const char *workspace;
        int count;
        std::optional<QString> label;
    } cases[] = {{"floor", 0, QStringLiteral("Floor")},
                 {"floor", 3, QStringLiteral("Floor (3)")},
                 {"list", 0, std::nullopt},
                 {"list", 3, QStringLiteral("Held (3)")}};
    for (const Case &k : cases)
        EXPECT_EQ(pos_page_frame::heldLabel(k.workspace, k.count), k.label) << k.workspace << " " << k.count;
    EXPECT_EQ(pos_page_frame::estimatesLabel(0), QStringLiteral("Estimates"));
    EXPECT_EQ(pos_page_frame::estimatesLabel(2), QStringLiteral("Estimates (2)"));

    // The chip is filled step by step: with nothing set there is no badge, a seat label gives
    // "Seat", the table flag turns the same label into "Table", and a table name then replaces the
    // label.
    PosFloorChip chip;
    EXPECT_EQ(pos_page_frame::floorBadge(chip), std::nullopt);
    chip.floorSeatLabel = QStringLiteral("T1-S2");
    EXPECT_EQ(pos_page_frame::floorBadge(chip), QStringLiteral("Seat T1-S2"));
    chip.floorTableBill = true;
    EXPECT_EQ(pos_page_frame::floorBadge(chip), QStringLiteral("Table T1-S2"));
    chip.floorTableName = QStringLiteral("Patio 4");
    EXPECT_EQ(pos_page_frame::floorBadge(chip), QStringLiteral("Table Patio 4"));
}

TEST_F(PosPageFrameTest, TheEntryPointsFollowTheirHooksCountsAndWorkspace) {
    int calls = 0;
    // The counts go into the fake before the page opens, so the labels checked first come from
    // loading and not from a later update.
    fakes.records->estimateCount = 2;
    fakes.records->heldCount = 0;
    withLines(1, [&](PosSaleController &c) { c.setCompanionHooks(allHooks(&calls)); });
    PosSalesDeliveryRow &row = *page->salesDeliveryRow();
    PosUiModeBar &bar = *page->modeBar();
    EXPECT_EQ(row.estimatesButton()->text(), QStringLiteral("Estimates (2)"));
    EXPECT_EQ(bar.estimatesButton()->text(), QStringLiteral("Estimates (2)"));
    // List workspace at 0: no held control; no split outside the floor.
    EXPECT_FALSE(row.heldButton()->isVisible());
    EXPECT_FALSE(bar.heldButton()->isVisible());
    EXPECT_FALSE(row.splitButton()->isVisible());
    EXPECT_TRUE(row.holdButton()->isEnabled());
    EXPECT_EQ(row.holdButton()->toolTip(), QStringLiteral("Hold Cart (F4)"));
    EXPECT_EQ(row.settingsButton()->toolTip(), QStringLiteral("POS Settings"));
    // No events are processed between the new count and the checks, so the button has to follow
    // the controller's change at once.
    ctl().setHeldCount(3);
    EXPECT_EQ(row.heldButton()->text(), QStringLiteral("Held (3)"));
    EXPECT_TRUE(row.heldButton()->isVisible());

    // Moving to the floor workspace is enough to bring the button back at a count of 0, which the
    // list workspace hides.
    ctl().editBill([](PosSaleModel &b) { b.settings.holdWorkspace = "floor"; });
    ctl().setHeldCount(0);
    EXPECT_EQ(row.heldButton()->text(), QStringLiteral("Floor"));
    EXPECT_TRUE(bar.heldButton()->isVisible());
    EXPECT_FALSE(row.splitButton()->isVisible());  // one line
    ctl().addProductToCart(product(1, "Item 1", "sku-1", std::nullopt, 100));
    // This product is not in the catalogue; the controller takes the product it is handed. It
    // gives the bill a second, different line, and that is what makes splitting possible.
    ctl().addProductToCart(product(9, "Second", "sku-9", std::nullopt, 10));
    EXPECT_TRUE(row.splitButton()->isVisible());
    EXPECT_EQ(row.splitButton()->toolTip(), QStringLiteral("Split lines to another seat"));

    // Five buttons are clicked once each and all their hooks share the counter, so a total of 5
    // rules out a dead button as long as none fires twice.
    QTest::mouseClick(row.estimatesButton(), Qt::LeftButton);
    QTest::mouseClick(row.heldButton(), Qt::LeftButton);
    QTest::mouseClick(row.splitButton(), Qt::LeftButton);
    QTest::mouseClick(row.settingsButton(), Qt::LeftButton);
    QTest::mouseClick(row.holdButton(), Qt::LeftButton);
    EXPECT_EQ(calls, 5);

    // Clearing the cart disables the hold button without hiding it, so the row keeps its shape.
    ctl().clearCart();
    EXPECT_FALSE(row.holdButton()->isEnabled());
}

// A click aimed at the floor button lands while its count changes: both buttons keep one
// place and width from no count to two digits, and still read the count.
TEST_F(PosPageFrameTest, TheFloorButtonKeepsItsPlaceWhileItsCountChanges) {
    withLines(1);
    ctl().editBill([](PosSaleModel &b) { b.settings.holdWorkspace = "floor"; });
    for (QPushButton *button : {page->salesDeliveryRow()->heldButton(), page->modeBar()->heldButton()}) {
        SCOPED_TRACE(button->objectName().toStdString());
        std::optional<QRect> first;
        // The order matters: 0 comes first and fixes the reference place, so the plain "Floor"
        // must already be as wide as "Floor (99)" needs. The closing 3 checks that the button does
        // not shrink after two digits.
        for (const int count : {0, 1, 7, 10, 48, 99, 3}) {
            ctl().setHeldCount(count);
            // Layout changes are applied when events are processed, so the geometry is read only
            // after that.
            settle();
            EXPECT_EQ(button->text(), count ? QStringLiteral("Floor (%1)").arg(count) : QStringLiteral("Floor")) << count;
            EXPECT_GE(button->width(), button->sizeHint().width()) << count;  // the text fits
            const QRect at(button->mapTo(page.get(), QPoint(0, 0)), button->size());
            if (!first) first = at;
            EXPECT_EQ(at, *first) << count;
        }
    }
}

TEST_F(PosPageFrameTest, WithoutCompanionHooksOnlyThePagesOwnEntriesShow) {
    withLines(2);
    ctl().editBill([](PosSaleModel &b) { b.settings.holdWorkspace = "floor"; });
    ctl().setHeldCount(3);
    PosSalesDeliveryRow &row = *page->salesDeliveryRow();
    PosUiModeBar &bar = *page->modeBar();
    // The page sets the seat actions' split hook itself: in the floor workspace with two
    // lines the row's split icon shows; the bar's "Split" waits for a bill tied to a seat.
    EXPECT_TRUE(row.splitButton()->isVisible());
    EXPECT_FALSE(bar.splitButton()->isVisible());
    // The page sets the settings, hold, estimate and floor hooks itself: both gears, the
    // hold icon and both estimates buttons show, the floor in the floor workspace and the
    // held list in the list workspace.
    EXPECT_TRUE(row.heldButton()->isVisible());
    EXPECT_EQ(bar.heldButton()->text(), QStringLiteral("Floor (3)"));
    EXPECT_TRUE(row.estimatesButton()->isVisible());
    EXPECT_TRUE(bar.estimatesButton()->isVisible());
    EXPECT_TRUE(row.settingsButton()->isVisible());
    EXPECT_TRUE(bar.settingsButton()->isVisible());
    EXPECT_TRUE(row.holdButton()->isVisible());
    // The count stays at 3 and only the workspace changes, so the new wording comes from the
    // workspace alone.
    ctl().editBill([](PosSaleModel &b) { b.settings.holdWorkspace = "list"; });
    EXPECT_TRUE(row.heldButton()->isVisible());
    EXPECT_EQ(bar.heldButton()->text(), QStringLiteral("Held (3)"));
    // Outside the floor workspace there is no split.
    EXPECT_FALSE(row.splitButton()->isVisible());
    // Both layout chips, the one in use selected.
    EXPECT_TRUE(bar.standardChip()->selected());
    EXPECT_EQ(bar.legacyChip()->text(), "Legacy");
    EXPECT_FALSE(bar.legacyChip()->selected());
}

TEST_F(PosPageFrameTest, SalesTypeRadiosNoteTheBillingStateAndExportIsDimmed) {
    withLines(1);
    PosSalesDeliveryRow &row = *page->salesDeliveryRow();
    EXPECT_EQ(row.storeBadge()->text(), QStringLiteral("Store: Madhya Pradesh (MP)"));
    // The bill starts at type 2 with a customer in another state than the store, so choosing type
    // 1 is a real change and one that calls for the note.
    ctl().editBill([](PosSaleModel &b) {
        b.billingAddress.name = QStringLiteral("Asha");
        b.billingAddress.stateCode = QStringLiteral("KA");
        b.saleType = 2;
    });
    // Earlier messages are dropped so that the single bar counted below belongs to the click.
    fakes.messages->bars.clear();
    QTest::mouseClick(row.saleTypeRadio(1), Qt::LeftButton);
    EXPECT_EQ(ctl().bill().saleType, 1);
    EXPECT_TRUE(row.saleTypeRadio(1)->isChecked());
    EXPECT_FALSE(row.saleTypeRadio(2)->isChecked());
    ASSERT_EQ(fakes.messages->bars.size(), 1u);
    EXPECT_EQ(fakes.messages->bars[0].text,
              QStringLiteral("Note: Billing address is outside Madhya Pradesh (MP). Intra-State requires same state."));
    // The warning of the sales-type rules shows under the choices.
    EXPECT_TRUE(row.warningRow()->isVisible());

    QRadioButton *exportRadio = row.saleTypeRadio(3);
    EXPECT_FALSE(exportRadio->isEnabled());
    EXPECT_EQ(exportRadio->toolTip(), QStringLiteral("Export is not permitted for your seller account"));
    // A click on the disabled choice leaves the bill at type 1. The bill can still be given type 3
    // by other means, and then the radio shows it, because the marks follow the bill and not the
    // clicks.
    QTest::mouseClick(exportRadio, Qt::LeftButton);
    EXPECT_EQ(ctl().bill().saleType, 1);
    ctl().editBill([](PosSaleModel &b) { b.saleType = 3; });
    EXPECT_TRUE(exportRadio->isChecked());
}

// The delivery charge of 50 is entered up front but counts only under delivery type 2: the split
// goes from 500 to 500 + 50 = 550, and back to 500 under type 1.
TEST_F(PosPageFrameTest, DeliveryRadiosKeepTheLoneSplitInStep) {
    fakes.catalog->productList = {product(1, "Rice", "rice", std::nullopt, 500)};
    open();
    ctl().handleBarcodeOrQuickSubmit("rice");
    ctl().setDeliveryChargesController("50");
    PosSalesDeliveryRow &row = *page->salesDeliveryRow();
    QTest::mouseClick(row.deliveryTypeRadio(2), Qt::LeftButton);
    EXPECT_TRUE(row.deliveryTypeRadio(2)->isChecked());
    EXPECT_EQ(ctl().bill().paymentSplits.at(0).amount, 550);
    QTest::mouseClick(row.deliveryTypeRadio(1), Qt::LeftButton);
    EXPECT_EQ(ctl().bill().paymentSplits.at(0).amount, 500);
}

} // namespace

} // namespace pos_page_frame_test

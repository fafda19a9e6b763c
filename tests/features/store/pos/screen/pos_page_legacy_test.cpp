// The sale page in its keyboard-first layout: what it hands the grid, what it does with
// the grid's edits, the strip, the companions' entry points and the switch between the
// two layouts.
#include "features/session/store_session_controller.h"
#include "features/store/pos/screen/pos_legacy_strip.h"
#include "features/store/pos/screen/pos_legacy_view.h"
#include "features/store/pos/screen/pos_page_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pos_page_legacy_test {

using namespace pos_sale_testing;

namespace {

// Tests reach the grid in two ways: through its widgets, as a cashier would, or through the
// callbacks the page handed it, which skips the grid's own checks and tests the page's. The
// results are read from the controller's bill, the grid's cells or the fake settings. The grid's
// delayed work runs on the fake timers, so a test has to advance them after an action before it
// looks at rows or focus.
class PosPageLegacyTest : public PosPageFixture {
protected:
    // The page in the keyboard-first layout with these lines (one of each product,
    // priced 500, 200, 100 ...), its first scan-focus schedule over.
    PosPage &openLegacy(int lines = 0, std::function<void(PosSaleController &)> beforeStart = {}) {
        // The layout is chosen while the page loads, so the stored mode must be in place before it
        // opens.
        fakes.settings->layoutMode = "legacy";
        std::vector<LocalProduct> products{product(1, "Rice", "rice", std::nullopt, 500),
                                           product(2, "Dal", "dal", std::nullopt, 200),
                                           product(3, "Salt", "salt", std::nullopt, 100)};
        for (LocalProduct &p : products) p.unitName = "Pcs";
        fakes.catalog->productList = products;
        open(QSize(1280, 800), std::move(beforeStart));
        for (int i = 0; i < lines; ++i) ctl().addProductToCart(ctl().products()[size_t(i)]);
        timers->advance(1000);
        return *page;
    }
    // Valid only while the keyboard-first layout is up; after a switch to the standard one there
    // is no view to refer to.
    PosLegacyView &view() { return *page->legacyView(); }
    // Gives null when the grid was handed no mode bar or one of another type, so callers that are
    // unsure assert on it first.
    PosUiModeBar *legacyModeBar() { return qobject_cast<PosUiModeBar *>(view().inputs().modeBar.data()); }
    // Advancing by 0 runs what the click put off to the next turn, such as rebuilding the rows. A
    // null widget fails the test but returns only from this helper.
    void click(QWidget *w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton);
        timers->advance(0);
    }
    // Counts calls by name. The hooks keep a reference to the map, so it must outlive their use,
    // and the names are kept as pointers, which is fine for string literals.
    PosCompanionHooks countingHooks(std::map<std::string, int> &calls) {
        PosCompanionHooks h;
        h.holdOrder = [&calls](PosSaleController *, bool) -> QCoro::Task<bool> {
            ++calls["hold"];
            co_return true;
        };
        const auto count = [&calls](const char *name) {
            return [&calls, name](PosSaleController *) -> QCoro::Task<void> {
                ++calls[name];
                co_return;
            };
        };
        h.showEstimatesDialog = count("estimates");
        h.confirmSaveEstimate = count("estimate");
        h.showSettingsDialog = count("settings");
        h.showHeldOrdersDialog = count("held");
        return h;
    }
};

TEST_F(PosPageLegacyTest, AStoredLegacyModeShowsTheGridWithThePagePanels) {
    openLegacy(2);
    ASSERT_NE(page->legacyView(), nullptr);
    EXPECT_EQ(page->currentView(), page->legacyView());
    EXPECT_EQ(page->standardLayout(), nullptr) << "the standard layout is not built for nothing";
    EXPECT_EQ(view().rowCount(), 2);
    // Rows count from 0, so row 1 is the second product, Dal.
    EXPECT_EQ(view().rowText(1, 1)->text(), "Dal");
    EXPECT_EQ(view().totalsCell(9)->text(), pos_page::legacyAmountText(ctl().bill().netPayable()));
    EXPECT_EQ(QApplication::focusWidget(), view().itemField());
    ASSERT_NE(legacyModeBar(), nullptr);
    EXPECT_TRUE(legacyModeBar()->legacyChip()->selected());
    EXPECT_FALSE(legacyModeBar()->standardChip()->selected());
    EXPECT_EQ(view().inputs().saleDeliveryStrip, page->legacyStrip());
    EXPECT_TRUE(view().customerDate()->text().endsWith(" · 7-1"));
    EXPECT_FALSE(view().customerExpanded());
    EXPECT_EQ(PosPage::legacyBillLabel(7, QString()), "7-…");
    EXPECT_EQ(PosPage::legacyBillLabel(7, "7-12"), "7-12");

    // A scan-focus request of the controller is served by the grid's lock.
    view().setCustomerExpanded(true);
    // The name field lies in the customer block, which has to be open for it to take the focus.
    // The focus is moved there first so that its return to the item field is a visible effect of
    // the request.
    view().nameField()->setFocus();
    timers->advance(0);
    ASSERT_EQ(QApplication::focusWidget(), view().nameField());
    ctl().focusBarcodeScan();
    timers->advance(30);
    EXPECT_EQ(QApplication::focusWidget(), view().itemField());
}

TEST_F(PosPageLegacyTest, EditsOutsideTheCartDoNothingAndEachInsideIsOneChange) {
    openLegacy(3);
    QSignalSpy changes(&ctl(), &PosSaleController::changed);
    PosLegacyLinePatch qty;
    qty.qty = 3;
    // With three lines the valid indexes are 0 to 2. Index 3 is the first past the end, 5 lies
    // further out and -1 lies before the start; each is dropped without even a change signal.
    view().inputs().onPatchLine(5, qty);
    view().inputs().onPatchLine(-1, qty);
    view().inputs().onRemoveLine(3);
    view().inputs().onRemoveLine(-1);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(ctl().bill().cart.size(), 3u);

    // A quantity patch re-syncs the lone split.
    ASSERT_EQ(ctl().bill().paymentSplits.size(), 1u);
    view().inputs().onPatchLine(0, qty);
    // One signal for the whole edit means that the quantity and the split change together, and no
    // listener sees a bill whose payment lags behind. The amount is 3 × 500 + 200 + 100 = 1800.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(ctl().bill().cart[0].qty, 3);
    EXPECT_EQ(ctl().bill().paymentSplits[0].amount, ctl().bill().payableNow());
    EXPECT_EQ(ctl().bill().paymentSplits[0].amount, 1800);
    view().inputs().onRemoveLine(1);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(ctl().bill().cart.size(), 2u);
    EXPECT_EQ(ctl().bill().paymentSplits[0].amount, 1600);
    timers->advance(0);
    EXPECT_EQ(view().rowCount(), 2);

    // A tax id the store does not have is shown as none.
    ctl().editBill([](PosSaleModel &m) { m.cart[0].taxId = 99; });
    EXPECT_FALSE(view().inputs().lines[0].taxId.has_value());
}

TEST_F(PosPageLegacyTest, TheStripChoosesTypesAndPickupAndHomeKeepALoneSplitInStep) {
    openLegacy(1);
    ctl().setDeliveryChargesController("50");
    PosLegacySalesDeliveryStrip *strip = page->legacyStrip();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->storeText()->text(),
              "Store: " + ctl().bill().storeState + " (" + ctl().bill().storeStateCode + ")");
    EXPECT_EQ(ctl().bill().paymentSplits.at(0).amount, 500);
    // The charge of 50 was entered before but joins the bill only with this delivery type, so the
    // split moves from 500 to 550 and falls back with the other chip.
    click(strip->deliveryChip(2));
    EXPECT_EQ(ctl().bill().deliveryType, 2);
    EXPECT_EQ(ctl().bill().paymentSplits.at(0).amount, 550);
    EXPECT_TRUE(PosLegacySalesDeliveryStrip::marked(strip->deliveryChip(2)));
    EXPECT_FALSE(PosLegacySalesDeliveryStrip::marked(strip->deliveryChip(1)));
    click(strip->deliveryChip(1));
    EXPECT_EQ(ctl().bill().paymentSplits.at(0).amount, 500);

    click(strip->saleChip(2));
    EXPECT_EQ(ctl().bill().saleType, 2);
    EXPECT_TRUE(PosLegacySalesDeliveryStrip::marked(strip->saleChip(2)));
    // Export: never marked, a tap does nothing, even when the rules chose it.
    click(strip->saleChip(3));
    EXPECT_EQ(ctl().bill().saleType, 2);
    // With export set on the bill no chip is marked in its place: type 1 stays unmarked too, and a
    // tap on it still takes the bill out of export.
    ctl().editBill([](PosSaleModel &m) { m.saleType = 3; });
    EXPECT_FALSE(PosLegacySalesDeliveryStrip::marked(strip->saleChip(3)));
    EXPECT_FALSE(PosLegacySalesDeliveryStrip::marked(strip->saleChip(1)));
    click(strip->saleChip(1));
    EXPECT_EQ(ctl().bill().saleType, 1);
}

TEST_F(PosPageLegacyTest, TheStandardFunctionKeysDoNothingHereAndF10Saves) {
    openLegacy(2);
    int placed = 0;
    page->setPlaceOrderAction([&] { ++placed; });
    ASSERT_EQ(QApplication::focusWidget(), view().itemField());
    // Whether these keys are accepted is left open; what counts is that nothing is placed and both
    // lines remain.
    press(Qt::Key_F8);
    press(Qt::Key_F9);
    EXPECT_EQ(placed, 0);
    EXPECT_EQ(ctl().bill().cart.size(), 2u);
    press(Qt::Key_F10);
    EXPECT_EQ(placed, 1);
    ctl().setPlacing(true);
    // The key and the save button are both tried while placing, as each is a separate way to a
    // second order for the same bill.
    press(Qt::Key_F10);
    click(view().actionButton("save"));
    EXPECT_EQ(placed, 1);
    ctl().setPlacing(false);
}

TEST_F(PosPageLegacyTest, SwitchingLayoutsBringsAFreshGridAndTheNewFieldTakesTheFocus) {
    fakes.catalog->productList = {product(1, "Rice", "rice", std::nullopt, 500)};
    open();
    ctl().addProductToCart(ctl().products()[0]);
    ASSERT_NE(page->standardLayout(), nullptr);
    EXPECT_FALSE(page->modeBar()->legacyChip()->selected());
    click(page->modeBar()->legacyChip());
    timers->advance(0);
    ASSERT_NE(page->legacyView(), nullptr);
    // A guarded pointer, because the grid is deleted later in the test and the pointer turning
    // null is the proof of it.
    QPointer<PosLegacyView> first = page->legacyView();
    EXPECT_EQ(page->currentView(), first.data());
    // The controller's customer section and the grid's customer block are separate states: the
    // first is open here while the new grid starts with its block closed.
    EXPECT_TRUE(ctl().customerSectionExpanded());
    EXPECT_FALSE(first->customerExpanded());
    EXPECT_EQ(first->rowCount(), 1) << "the cart stays";
    timers->advance(100);
    EXPECT_EQ(QApplication::focusWidget(), first->itemField());
    ASSERT_EQ(fakes.settings->saves.size(), 1u);
    EXPECT_EQ(fakes.settings->saves.back().posUiMode, "legacy");
    EXPECT_EQ(fakes.settings->layoutWrites, (std::vector<std::string>{"legacy"}));

    // "Legacy" again: nothing, nothing saved.
    timers->advance(1000);
    // The open block marks this grid as used; choosing the layout already in use must keep the
    // very same view and write no setting.
    first->setCustomerExpanded(true);
    click(legacyModeBar()->legacyChip());
    EXPECT_EQ(page->legacyView(), first.data());
    EXPECT_EQ(fakes.settings->saves.size(), 1u);
    EXPECT_EQ(fakes.settings->layoutWrites.size(), 1u);

    // Back to the standard layout: its scan field takes the focus.
    click(legacyModeBar()->standardChip());
    EXPECT_EQ(page->legacyView(), nullptr);
    EXPECT_EQ(page->currentView(), page->standardLayout());
    // The standard layout's scan focus runs on real time, so this waits by polling where the
    // grid's focus only needs the fake timers advanced.
    EXPECT_TRUE(testing_support::pollUntil([&] { return page->searchBar()->scanField()->hasFocus(); }));
    EXPECT_EQ(page->cartTable()->rowCount(), 1);
    EXPECT_EQ(fakes.settings->layoutWrites, (std::vector<std::string>{"legacy", "standard"}));
    // Ordinary event processing may leave deferred deletions pending, so they are delivered by
    // hand before the old grid is checked to be gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    // And again: a new grid, its customer block closed.
    click(page->modeBar()->legacyChip());
    ASSERT_NE(page->legacyView(), nullptr);
    EXPECT_FALSE(page->legacyView()->customerExpanded());
    timers->advance(100);
    EXPECT_EQ(QApplication::focusWidget(), page->legacyView()->itemField());
}

TEST_F(PosPageLegacyTest, QuitShowsTheStoreHome) {
    openLegacy();
    // The page is the parent and so owns the session. It is moved to the sale section first, so
    // that ending at home is a change made by the button.
    auto *session = new StoreSessionController(page.get());
    session->openSection(StoreNavSection::pos);
    click(view().actionButton("quit"));
    EXPECT_EQ(session->section(), StoreNavSection::home);
}

TEST_F(PosPageLegacyTest, CompanionEntryPointsOnlyWithTheirHooksAndEachChecksTheBill) {
    std::map<std::string, int> calls;
    // An empty set of hooks replaces the ones the page provides by itself, which is what hides the
    // four buttons; saving needs no hook and stays.
    openLegacy(0, [&](PosSaleController &c) { c.setCompanionHooks(PosCompanionHooks{}); });
    for (const char *key : {"hold", "settings", "estimates", "estimate"})
        EXPECT_FALSE(view().actionButton(key)->isVisible()) << key;
    EXPECT_TRUE(view().actionButton("save")->isVisible());
    page.reset();

    openLegacy(0, [&](PosSaleController &c) { c.setCompanionHooks(countingHooks(calls)); });
    for (const char *key : {"hold", "settings", "estimates", "estimate"})
        EXPECT_TRUE(view().actionButton(key)->isVisible()) << key;
    // An empty cart is neither held nor saved as an estimate.
    click(view().actionButton("hold"));
    // The key is tried next to the button, since both must check for an empty cart before they
    // call the hook.
    press(Qt::Key_F4);
    click(view().actionButton("estimate"));
    EXPECT_EQ(calls["hold"], 0);
    EXPECT_EQ(calls["estimate"], 0);
    click(view().actionButton("estimates"));
    click(view().actionButton("settings"));
    EXPECT_EQ(calls["estimates"], 1);
    EXPECT_EQ(calls["settings"], 1);

    ctl().addProductToCart(ctl().products()[0]);
    timers->advance(1000);
    click(view().actionButton("hold"));
    press(Qt::Key_F4);
    click(view().actionButton("estimate"));
    // The button and the key each held the order once, which makes 2.
    EXPECT_EQ(calls["hold"], 2);
    EXPECT_EQ(calls["estimate"], 1);
    ctl().setPlacing(true);
    // Calling the callbacks directly goes past any refusal by the grid, so this tests that the
    // page itself turns both down while placing.
    view().inputs().onHold();
    view().inputs().onSaveEstimate();
    EXPECT_EQ(calls["hold"], 2);
    EXPECT_EQ(calls["estimate"], 1);
    ctl().setPlacing(false);
}

TEST_F(PosPageLegacyTest, TheFloorOverlayWrapsTheGrid) {
    QPointer<QWidget> wrapper;
    openLegacy(0, [&](PosSaleController &c) {
        // Starts from a copy of the hooks already set, so that adding the overlay does not remove
        // the others.
        PosCompanionHooks h = c.companionHooks();
        h.wrapWithFloorOverlay = [&wrapper](PosSaleController *, QWidget *layout) {
            // The wrapper has no parent when it is returned and the page takes it into its own
            // tree. Adding the grid to the wrapper's layout makes it a child of the wrapper.
            auto *w = new QWidget;
            w->setObjectName("floorWrapper");
            (new QVBoxLayout(w))->addWidget(layout);
            wrapper = w;
            return w;
        };
        c.setCompanionHooks(std::move(h));
    });
    ASSERT_FALSE(wrapper.isNull());
    // The grid is the view in use, shown inside the wrapper.
    EXPECT_EQ(page->currentView(), page->legacyView());
    EXPECT_TRUE(wrapper->isVisible());
    EXPECT_TRUE(wrapper->isAncestorOf(page->legacyView()));
    EXPECT_EQ(QApplication::focusWidget(), view().itemField());
}

TEST_F(PosPageLegacyTest, WhilePlacingTheGridRefusesInputButTheItemFieldTakesTyping) {
    openLegacy(1);
    ctl().setPlacing(true);
    QLineEdit *qty = view().cellEditor(0, "qty");
    qty->setFocus();
    QTest::keyClicks(qty, "7");
    // The typed 7 is refused, so the quantity still reads 1.
    EXPECT_EQ(qty->text(), "1");
    // A code scanned meanwhile waits in the item field for the next bill.
    view().itemField()->setFocus();
    QTest::keyClicks(view().itemField(), "dal");
    // Return does not submit while placing: the text stays and the cart keeps one line. Once
    // placing ends, the same text needs a second Return to become a line, and only then is the
    // field emptied.
    QTest::keyClick(view().itemField(), Qt::Key_Return);
    timers->advance(100);
    EXPECT_EQ(view().itemField()->text(), "dal");
    EXPECT_EQ(ctl().bill().cart.size(), 1u);
    ctl().setPlacing(false);
    timers->advance(1000);
    QTest::keyClick(view().itemField(), Qt::Key_Return);
    EXPECT_EQ(ctl().bill().cart.size(), 2u);
    EXPECT_EQ(view().itemField()->text(), "");
}

} // namespace

} // namespace pos_page_legacy_test

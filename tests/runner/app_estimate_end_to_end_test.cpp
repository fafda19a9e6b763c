// A bill saved as an estimate and sold from it later, as a new user does it on the demo,
// through the real widgets: the demo login, the first store, its point of sale, a
// barcode, "ESTIMATE", "Save estimate", "Done", "Estimates (1)", Load to cart, F8, the
// shift opened and "Sale Completed". The marketplace holds the estimate, still open.
#include "app_fixture.h"
#include "../core/widgets/render_util.h"
#include "features/shell/store_sidebar.h"
#include "features/store/pos/estimates/pos_estimate_dialogs.h"
#include "features/store/pos/estimates/pos_estimates_dialog.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/store/pos/sale/dialogs/pos_sale_place_dialogs.h"
#include "features/store/pos/screen/pos_customer_payment_card.h"
#include "features/store/pos/screen/pos_page.h"
#include "features/store/pos/screen/pos_page_frame.h"
#include "features/store/pos/screen/pos_product_search_bar.h"
#include "features/store/pos/shift/cashier_shift_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace app_estimate_end_to_end_test {

using namespace app_test;

namespace {

// Walks the application's top-level windows and gives the first visible one of type D, or null.
// The visibility check matters because a dialog that is closed but not yet deleted is still in
// that list.
template <typename D> D *shownDialog() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<D *>(w); d && d->isVisible()) return d;
    return nullptr;
}

// The poll's own result is dropped: after ten seconds without a match the last call to shownDialog
// has left the pointer null, so callers must check it before use.
template <typename D> D *waitForDialog() {
    D *found = nullptr;
    pollUntil([&] { return (found = shownDialog<D>()) != nullptr; }, std::chrono::seconds(10));
    return found;
}

class AppEstimateEndToEnd : public AppFixture {
protected:
    // Gives the page only when the router shows a PosPage whose controller exists and has finished
    // loading and whose standard layout is visible. Any earlier state gives null, so the test can
    // poll on it and then use the controller and buttons at once.
    PosPage *shownPosPage(StoreShell *shell) const {
        auto *page = qobject_cast<PosPage *>(shell->storeBody()->router()->page());
        return page && page->controller() && !page->controller()->loading() && page->standardLayout() &&
                       page->standardLayout()->isVisible()
                   ? page
                   : nullptr;
    }
};

} // namespace

// Relies on the store starting without estimates: the plain button text, the number ending in 0001
// and the counts of one all follow from that. A seeded estimate would break these checks.
TEST_F(AppEstimateEndToEnd, ABillSavedAsAnEstimateIsLoadedBackAndSold) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);
    auto *posEntry = shell->storeBody()->sidebar()->findChild<QAbstractButton *>(QStringLiteral("sidebar:Create POS"));
    ASSERT_NE(posEntry, nullptr);
    QTest::mouseClick(posEntry, Qt::LeftButton);
    PosPage *page = nullptr;
    // The pointer is assigned inside the condition, so the page used below is the very one that
    // passed the check.
    ASSERT_TRUE(pollUntil([&] { return (page = shownPosPage(shell)) != nullptr; }, std::chrono::seconds(20)));
    PosSaleController *ctl = page->controller();
    QPushButton *estimate = page->paymentCard()->estimateButton();
    QPushButton *estimates = page->salesDeliveryRow()->estimatesButton();
    ASSERT_NE(estimate, nullptr);
    EXPECT_TRUE(estimate->isVisible());
    EXPECT_FALSE(estimate->isEnabled());  // no lines yet
    EXPECT_TRUE(estimates->isVisible());
    // With no open estimate the button carries no number; after the save it reads "Estimates (1)".
    EXPECT_EQ(estimates->text(), "Estimates");

    // A copy, so the id compared after loading does not depend on what happens to the store's
    // product list meanwhile.
    const Json product = server.store(storeId).entities.at("products").front();
    // The text in sku_custom serves as the barcode. A product without it makes value() throw,
    // which ends the test here.
    const QString barcode = QString::fromStdString(json_util::asText(json_util::get(product, "sku_custom")).value());
    QLineEdit *scan = page->searchBar()->scanField();
    scan->setFocus();
    QTest::keyClicks(scan, barcode);
    QTest::keyClick(scan, Qt::Key_Return);
    // The scan may be answered later than the key press, so both the new cart line and the enabled
    // button are awaited.
    ASSERT_TRUE(pollUntil([&] { return ctl->bill().cart.size() == 1 && estimate->isEnabled(); }));
    // Taken before saving, because the cart is emptied after "Done" and the loaded bill is
    // compared with this amount.
    const double net = ctl->bill().netPayable();

    QTest::mouseClick(estimate, Qt::LeftButton);
    auto *ask = waitForDialog<PosSaveEstimateDialog>();
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->windowTitle(), "Save estimate?");
    render_util::saveComposite(view, {ask}, QStringLiteral("i47-save-estimate-1280"));
    QTest::mouseClick(ask->saveButton(), Qt::LeftButton);

    auto *saved = waitForDialog<PosEstimateSavedDialog>();
    ASSERT_NE(saved, nullptr);
    // The number joins the store's id and a four-digit count, so store 7 would expect
    // "EST-7-0001".
    const std::string number = "EST-" + std::to_string(storeId) + "-0001";
    EXPECT_EQ(saved->windowTitle().toStdString(), "Estimate " + number + " saved");
    // Saved and pushed before the question: the marketplace has it already.
    ASSERT_EQ(server.store(storeId).estimates.size(), 1u);
    render_util::saveComposite(view, {saved}, QStringLiteral("i47-estimate-saved-1280"));
    QTest::mouseClick(saved->doneButton(), Qt::LeftButton);

    // No order, the screen ready for the next customer, the count up by one.
    ASSERT_TRUE(pollUntil([&] { return ctl->bill().cart.empty() && estimates->text() == "Estimates (1)"; }));
    // The button's text and the controller's count are checked separately, so a label that drifts
    // from the state is noticed.
    EXPECT_EQ(ctl->openEstimateCount(), 1);

    QTest::mouseClick(estimates, Qt::LeftButton);
    auto *list = waitForDialog<PosEstimatesModal>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->titleLabel()->text(), "Estimates (1/1)");
    auto *load = list->findChild<QPushButton *>(QStringLiteral("estimateLoadButton"));
    ASSERT_NE(load, nullptr);
    render_util::saveComposite(view, {list}, QStringLiteral("i47-estimates-list-1280"));
    QTest::mouseClick(load, Qt::LeftButton);
    // The list must be gone and no modal dialog left as well, so that F8 below meets the sale
    // screen itself.
    ASSERT_TRUE(pollUntil([&] {
        return ctl->bill().cart.size() == 1 && !shownDialog<PosEstimatesModal>() && !QApplication::activeModalWidget();
    }));
    EXPECT_EQ(ctl->bill().cart.front().product.id, json_util::asInt(json_util::get(product, "id")));
    // The tolerance only absorbs floating-point noise; a difference of 0.01 still fails.
    EXPECT_NEAR(ctl->bill().netPayable(), net, 1e-9);

    scan->setFocus();
    // No shift is open yet, so F8 first brings up the shift dialog. Confirming it carries the same
    // sale on to completion without a second F8.
    QTest::keyClick(scan, Qt::Key_F8);
    auto *openShift = waitForDialog<OpenShiftDialog>();
    ASSERT_NE(openShift, nullptr);
    QTest::keyClicks(openShift->amountField(), "500");
    auto *confirm = openShift->findChild<QPushButton *>(QStringLiteral("openShiftConfirm"));
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);
    auto *completed = waitForDialog<PosSaleCompletedDialog>();
    ASSERT_NE(completed, nullptr);
    EXPECT_EQ(completed->windowTitle(), "Sale Completed");
    QTest::mouseClick(completed->newSaleButton(), Qt::LeftButton);

    // The sale is an ordinary one: the estimate stays open, here and on the marketplace.
    ASSERT_TRUE(pollUntil([&] { return ctl->bill().cart.empty() && !QApplication::activeModalWidget(); }));
    // Fatal on purpose, since the next lines index the first element. A size of one also shows
    // that the sale neither removed the estimate nor added another.
    ASSERT_EQ(server.store(storeId).estimates.size(), 1u);
    EXPECT_EQ(server.store(storeId).estimates[0]["estimate_no"], number);
    EXPECT_EQ(server.store(storeId).estimates[0]["status"], "open");
    EXPECT_EQ(ctl->openEstimateCount(), 1);
}

} // namespace app_estimate_end_to_end_test

// A bill held and taken back as a new user does it on the demo, through the real
// widgets: the demo login, the first store, its point of sale, a barcode, F4, "No" to the
// kitchen ticket, "Held (1)", Resume, F8, the shift opened and "Sale Completed". The
// marketplace gets the held bill and, once it is paid, its delete.
#include "app_fixture.h"
#include "../core/widgets/render_util.h"
#include "features/shell/store_sidebar.h"
#include "features/store/pos/held/pos_held_orders_dialog.h"
#include "features/store/pos/held/pos_hold_dialogs.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/store/pos/sale/dialogs/pos_sale_place_dialogs.h"
#include "features/store/pos/screen/pos_page.h"
#include "features/store/pos/screen/pos_page_frame.h"
#include "features/store/pos/screen/pos_product_search_bar.h"
#include "features/store/pos/shift/cashier_shift_dialogs.h"
#include "support/shown_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace app_hold_end_to_end_test {

using namespace app_test;

namespace {

using testing_support::shownDialog;
using testing_support::waitForDialog;

// Two helpers carry the walk: one tells when the sale screen can be driven, the other picks the
// widget that gets a function key.
class AppHoldEndToEnd : public AppFixture {
protected:
    // Gives the page only when the router shows a PosPage whose controller has finished loading
    // and whose standard layout is visible, and null in every other state, so it can be polled. A
    // graphics effect on the page is not looked at here; the test waits for that separately before
    // it takes a picture.
    PosPage *shownPosPage(StoreShell *shell) const {
        auto *page = qobject_cast<PosPage *>(shell->storeBody()->router()->page());
        return page && page->controller() && !page->controller()->loading() && page->standardLayout() &&
                       page->standardLayout()->isVisible()
                   ? page
                   : nullptr;
    }
    // A key goes to whatever has the focus, as it would for a cashier. The scan field stands in
    // when nothing in the application has the focus.
    QWidget *keyTarget(PosPage *page) const {
        return QApplication::focusWidget() ? QApplication::focusWidget() : page->searchBar()->scanField();
    }
};

} // namespace

TEST_F(AppHoldEndToEnd, AHeldBillIsResumedAndPaidAndLeavesTheHeldList) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);
    auto *posEntry = shell->storeBody()->sidebar()->findChild<QAbstractButton *>(QStringLiteral("sidebar:Create POS"));
    ASSERT_NE(posEntry, nullptr);
    QTest::mouseClick(posEntry, Qt::LeftButton);
    PosPage *page = nullptr;
    // The condition assigns page on each round, so after this assertion the pointer is set and its
    // controller can be read.
    ASSERT_TRUE(pollUntil([&] { return (page = shownPosPage(shell)) != nullptr; }, std::chrono::seconds(20)));
    PosSaleController *ctl = page->controller();
    QPushButton *heldButton = page->salesDeliveryRow()->heldButton();
    EXPECT_FALSE(heldButton->isVisible());  // nothing held yet
    EXPECT_TRUE(page->salesDeliveryRow()->holdButton()->isVisible());

    // The barcode comes from the marketplace's own record of the store's first product, not from a
    // literal, and its id is compared again after Resume. A product without sku_custom would make
    // value() throw here.
    const Json product = server.store(storeId).entities.at("products").front();
    const QString barcode = QString::fromStdString(json_util::asText(json_util::get(product, "sku_custom")).value());
    QLineEdit *scan = page->searchBar()->scanField();
    scan->setFocus();
    QTest::keyClicks(scan, barcode);
    QTest::keyClick(scan, Qt::Key_Return);
    // The line may reach the cart after the key event has returned, so F4 waits until there is
    // something to hold.
    ASSERT_TRUE(pollUntil([&] { return ctl->bill().cart.size() == 1; }));

    QTest::keyClick(keyTarget(page), Qt::Key_F4);
    auto *kot = waitForDialog<PosPrintKotDialog>();
    ASSERT_NE(kot, nullptr);
    EXPECT_EQ(kot->windowTitle(), "Print KOT?");
    // An effect still on the page would show in the saved picture.
    ASSERT_TRUE(pollUntil([&] { return page->graphicsEffect() == nullptr; }));
    render_util::saveComposite(view, {kot}, QStringLiteral("i46e-print-kot-1280"));
    // The bill is held before the question: the marketplace has it already.
    ASSERT_EQ(server.store(storeId).heldOrders.size(), 1u);
    QTest::mouseClick(kot->noButton(), Qt::LeftButton);

    ASSERT_TRUE(pollUntil([&] { return ctl->bill().cart.empty() && heldButton->isVisible(); }));
    EXPECT_EQ(heldButton->text(), "Held (1)");
    EXPECT_EQ(ctl->heldCount(), 1);
    // Read while the row still exists: once the bill is paid the list is empty and index 0 would
    // be out of range. The id is needed later for the path of the delete request.
    const int64_t serverId = json_util::asInt(json_util::get(server.store(storeId).heldOrders[0], "server_id")).value();

    QTest::mouseClick(heldButton, Qt::LeftButton);
    auto *list = waitForDialog<PosHeldOrdersModal>();
    ASSERT_NE(list, nullptr);
    auto *resume = list->findChild<QPushButton *>(QStringLiteral("heldResumeButton"));
    ASSERT_NE(resume, nullptr);
    render_util::saveComposite(view, {list}, QStringLiteral("i46e-held-list-1280"));
    QTest::mouseClick(resume, Qt::LeftButton);
    // The line being back is not enough. The held list must have closed and no other modal window
    // may be active, or the keys that follow would meet a dialog instead of the sale screen.
    ASSERT_TRUE(pollUntil([&] {
        return ctl->bill().cart.size() == 1 && !shownDialog<PosHeldOrdersModal>() && !QApplication::activeModalWidget();
    }));
    // The same product id shows that the scanned line came back, and the held local id on the
    // floor chip shows that the bill still knows which held row it came from.
    EXPECT_EQ(ctl->bill().cart.front().product.id, json_util::asInt(json_util::get(product, "id")));
    EXPECT_TRUE(ctl->floorChip().floorHeldLocalId.has_value());

    // Back at the scan field, as after F1.
    scan->setFocus();
    // No shift is open yet, so F8 brings up the shift dialog first. Confirming it carries the sale
    // on to "Sale Completed" without a second F8.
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

    // Paid: its held row is gone here and on the marketplace, and the count reads 0.
    const std::string deletePath =
        "/api/desktop/stores/" + std::to_string(storeId) + "/pos/held-orders/" + std::to_string(serverId) + "/delete";
    // The path holds the server id and not the local one, so this also proves that the delete
    // names the row the marketplace stored.
    ASSERT_TRUE(pollUntil([&] { return server.requestsTo("POST", deletePath).size() == 1; }, std::chrono::seconds(10)));
    EXPECT_TRUE(server.store(storeId).heldOrders.empty());
    ASSERT_TRUE(pollUntil([&] { return ctl->heldCount() == 0 && !heldButton->isVisible(); }));
}

} // namespace app_hold_end_to_end_test

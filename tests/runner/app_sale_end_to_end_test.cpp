// A walk-in cash sale as a new user makes it on the demo, through the real widgets: the
// demo login, the first store, its point of sale from the sidebar, a barcode typed into
// the scan field, F8, the shift opened in its prompt, "Sale Completed" and "New Sale";
// the marketplace gets the sale once, and a later sync does not send it again.
#include "app_pos_walk.h"
#include "../core/widgets/render_util.h"
#include "features/shell/app_status_bar.h"
#include "features/shell/store_sidebar.h"
#include "features/store/pos/shift/cashier_shift_controller.h"
#include "features/store/pos/shift/cashier_shift_dialogs.h"
#include "features/store/pos/screen/pos_cart_table.h"
#include "features/store/pos/screen/pos_page.h"
#include "features/store/pos/screen/pos_product_search_bar.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/store/pos/sale/dialogs/pos_sale_place_dialogs.h"
#include "support/shown_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace app_sale_end_to_end_test {

using namespace app_test;

namespace {

using testing_support::shownDialog;
using testing_support::waitForDialog;

// A shown dialog of that type among the application's windows.
class AppSaleEndToEnd : public AppFixture {
protected:
    // The sale pushes of the store that carry this bill number.
    int salePushes(int64_t storeId, const QString &bill) const {
        int n = 0;
        for (const auto &r : server.requestsTo("POST", "/api/desktop/stores/" + std::to_string(storeId) + "/sync/push")) {
            const Json body = r.json();
            if (json_util::asText(json_util::get(body, "op")).value_or("") != "pos.create") continue;
            if (json_util::asText(json_util::get(json_util::get(body, "payload"), "pos_bill_id")).value_or("") ==
                bill.toStdString())
                ++n;
        }
        return n;
    }
    // The point-of-sale page the router shows, once its first load is done.
    PosPage *shownPosPage(StoreShell *shell) const {
        auto *page = qobject_cast<PosPage *>(shell->storeBody()->router()->page());
        return page && page->controller() && !page->controller()->loading() && page->standardLayout() &&
                       page->standardLayout()->isVisible()
                   ? page
                   : nullptr;
    }
};

TEST_F(AppSaleEndToEnd, WalkInCashSaleFromScanToNewSaleReachesTheMarketplaceOnce) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);

    auto *posEntry = shell->storeBody()->sidebar()->findChild<QAbstractButton *>(QStringLiteral("sidebar:Create POS"));
    ASSERT_NE(posEntry, nullptr);
    QTest::mouseClick(posEntry, Qt::LeftButton);
    PosPage *page = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (page = shownPosPage(shell)) != nullptr; }, std::chrono::seconds(20)));
    PosSaleController *ctl = page->controller();
    // The demo store stands where the default billing does: a walk-in sale is intra-state.
    EXPECT_EQ(ctl->bill().storeStateCode, "MP");
    EXPECT_EQ(ctl->bill().billingAddress.stateCode, "MP");

    const Json product = server.store(storeId).entities.at("products").front();
    const QString barcode = QString::fromStdString(json_util::asText(json_util::get(product, "sku_custom")).value());
    QLineEdit *scan = page->searchBar()->scanField();
    scan->setFocus();
    QTest::keyClicks(scan, barcode);
    QTest::keyClick(scan, Qt::Key_Return);
    ASSERT_TRUE(pollUntil([&] { return ctl->bill().cart.size() == 1 && page->cartTable()->rowCount() == 1; }));
    EXPECT_EQ(ctl->bill().cart.front().product.id, json_util::asInt(json_util::get(product, "id")));
    EXPECT_EQ(ctl->bill().cart.front().qty, 1);
    ASSERT_EQ(ctl->bill().paymentSplits.size(), 1u);
    EXPECT_EQ(ctl->bill().paymentSplits.front().method, "CASH");
    EXPECT_NEAR(ctl->bill().paymentSplits.front().amount, ctl->bill().payableNow(), 0.005);
    EXPECT_GT(ctl->bill().payableNow(), 0);
    EXPECT_FALSE(ctl->bill().getSalesTypeValidationWarning().has_value());
    // The picture after the router's cross-fade, which ends by dropping the page's effect.
    ASSERT_TRUE(pollUntil([&] { return page->graphicsEffect() == nullptr; }));
    render_util::saveComposite(view, {}, QStringLiteral("i32e-pos-after-scan-1280"));

    // F8 on a store without an open shift: the prompt first.
    const QString shownNext = ctl->nextBillIdPreview();
    ASSERT_FALSE(shownNext.isEmpty());
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : scan, Qt::Key_F8);
    auto *openShift = waitForDialog<OpenShiftDialog>();
    ASSERT_NE(openShift, nullptr);
    EXPECT_EQ(openShift->windowTitle(), "Open shift");
    // The sale waits on the shift: nothing is sent before it is open.
    EXPECT_EQ(salePushes(storeId, shownNext), 0);
    QTest::keyClicks(openShift->amountField(), "500");  // replaces the selected "0"
    auto *confirm = openShift->findChild<QPushButton *>(QStringLiteral("openShiftConfirm"));
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);

    auto *completed = waitForDialog<PosSaleCompletedDialog>();
    ASSERT_NE(completed, nullptr);
    ASSERT_TRUE(server.store(storeId).openShift.has_value());
    EXPECT_EQ(json_util::asDouble(json_util::get(*server.store(storeId).openShift, "opening_cash")), 500.0);
    EXPECT_EQ(completed->windowTitle(), "Sale Completed");
    // No sales-type question came between the shift and the sale.
    EXPECT_EQ(shownDialog<QDialog>(), completed);
    auto *billLabel = completed->findChild<QLabel *>(QStringLiteral("saleCompletedBill"));
    ASSERT_NE(billLabel, nullptr);
    ASSERT_TRUE(billLabel->text().startsWith("Bill #"));
    const QString bill = billLabel->text().mid(QStringLiteral("Bill #").size());
    EXPECT_EQ(bill, shownNext);
    // Behind the dialog the screen is already reset for the next bill.
    EXPECT_TRUE(ctl->bill().cart.empty());
    render_util::saveComposite(view, {completed}, QStringLiteral("i32e-sale-completed-1280"));

    QTest::mouseClick(completed->newSaleButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return !shownDialog<PosSaleCompletedDialog>(); }));
    EXPECT_TRUE(ctl->bill().cart.empty());
    EXPECT_EQ(page->cartTable()->rowCount(), 0);
    EXPECT_EQ(ctl->customerNameController(), "Walk-in Customer - Parcel");
    ASSERT_EQ(ctl->bill().paymentSplits.size(), 1u);
    EXPECT_EQ(ctl->bill().paymentSplits.front().amount, 0);
    EXPECT_NE(ctl->nextBillIdPreview(), bill);

    // The background push sends it once and the outbox empties.
    ASSERT_TRUE(pollUntil([&] { return salePushes(storeId, bill) == 1; }, std::chrono::seconds(20)));
    ASSERT_TRUE(pollUntil([&] { return root->sync()->state().status != SyncStatus::syncing; }));
    awaitOrFail(root->sync()->syncAll(), std::chrono::seconds(60));
    EXPECT_EQ(root->sync()->state().status, SyncStatus::success);
    EXPECT_EQ(salePushes(storeId, bill), 1);
    ASSERT_EQ(server.store(storeId).entities["orders"].size(), 1u);
    const Json &order = server.store(storeId).entities["orders"].front();
    EXPECT_EQ(json_util::asText(json_util::get(order, "pos_bill_id")).value_or(""), bill.toStdString());
    EXPECT_EQ(json_util::get(order, "cashier_shift_id"), json_util::get(*server.store(storeId).openShift, "id"));
}

// The marketplace refuses the sale for good: the sale stays on this computer with its
// payload, and the status bar tells the cashier in red, the server's text on hover.
TEST_F(AppSaleEndToEnd, ASaleTheMarketplaceRefusesIsToldOnTheStatusBar) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);
    server.store(storeId).refusedOps["pos.create"] = "Bill number already used at this store";
    auto *syncText = shell->statusBar()->findChild<QLabel *>(QStringLiteral("statusBarSyncText"));
    ASSERT_NE(syncText, nullptr);
    EXPECT_EQ(syncText->text(), "Data Synced");

    QTest::mouseClick(shell->storeBody()->sidebar()->findChild<QAbstractButton *>(QStringLiteral("sidebar:Create POS")),
                      Qt::LeftButton);
    PosPage *page = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (page = shownPosPage(shell)) != nullptr; }, std::chrono::seconds(20)));
    const Json product = server.store(storeId).entities.at("products").front();
    QLineEdit *scan = page->searchBar()->scanField();
    scan->setFocus();
    QTest::keyClicks(scan, QString::fromStdString(json_util::asText(json_util::get(product, "sku_custom")).value()));
    QTest::keyClick(scan, Qt::Key_Return);
    ASSERT_TRUE(pollUntil([&] { return page->controller()->bill().cart.size() == 1; }));
    ASSERT_TRUE(sellThroughTheShiftPrompt(QApplication::focusWidget() ? QApplication::focusWidget() : scan));

    EXPECT_TRUE(pollUntil([&] { return syncText->text() == "1 refused"; }, std::chrono::seconds(20)))
        << syncText->text().toStdString();
    EXPECT_EQ(syncText->parentWidget()->toolTip(), "Bill number already used at this store");
    render_util::saveComposite(view, {}, QStringLiteral("i71-refused-sale-1280"));
    const Json row = awaitOrFail(AppDatabase::instance().queryFirst(
        "SELECT status, payload FROM sync_queue WHERE direction = 'pos.create'"));
    EXPECT_EQ(row["status"], "error");
    EXPECT_EQ(json_util::get(Json::parse(row["payload"].get<std::string>()), "items").size(), 1u);
}

} // namespace

} // namespace app_sale_end_to_end_test

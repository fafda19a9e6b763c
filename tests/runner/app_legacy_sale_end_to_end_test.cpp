// A cash sale in the keyboard-first layout as a new user makes it on the demo, through
// the real widgets: the demo login, the first store's point of sale, "Legacy", a barcode
// typed into the item field, F10, the shift opened in its prompt and "Sale Completed";
// the marketplace gets the sale once, and the point of sale opens in that layout again.
#include "app_fixture.h"
#include "../core/widgets/render_util.h"
#include "features/session/store_session_controller.h"
#include "features/shell/store_sidebar.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/store/pos/sale/dialogs/pos_sale_place_dialogs.h"
#include "features/store/pos/screen/pos_legacy_view.h"
#include "features/store/pos/screen/pos_page.h"
#include "features/store/pos/screen/pos_page_frame.h"
#include "features/store/pos/shift/cashier_shift_dialogs.h"
#include "platform/platform_services.h"
#include "support/shown_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace app_legacy_sale_end_to_end_test {

using namespace app_test;

namespace {

using testing_support::shownDialog;
using testing_support::waitForDialog;

// Adds to the shared app fixture what this walk repeats: a count of the sales the fake marketplace
// was sent, a lookup that yields the page only once it can be used, and the press on the sidebar's
// entry. The test polls the first two, because sync and page loading end in their own time.
class AppLegacySaleEndToEnd : public AppFixture {
protected:
    // Counts requests, not stored orders, so a sale pushed twice gives 2 even where the server
    // kept a single order. A push whose "op" is missing compares as an empty string and is passed
    // over.
    int salePushes(int64_t storeId) const {
        int n = 0;
        for (const auto &r : server.requestsTo("POST", "/api/desktop/stores/" + std::to_string(storeId) + "/sync/push"))
            if (json_util::asText(json_util::get(r.json(), "op")).value_or("") == "pos.create") ++n;
        return n;
    }
    // Null stands for three cases alike: another page is routed, the page has no controller, or
    // the controller is still loading. Callers therefore poll it instead of treating null as a
    // failure.
    PosPage *loadedPosPage(StoreShell *shell) const {
        auto *page = qobject_cast<PosPage *>(shell->storeBody()->router()->page());
        return page && page->controller() && !page->controller()->loading() ? page : nullptr;
    }
    // The assertion leaves this helper only, not the test: with the entry missing, the test goes
    // on and stops at its next wait for the page.
    void openPos(StoreShell *shell) {
        auto *entry = shell->storeBody()->sidebar()->findChild<QAbstractButton *>(QStringLiteral("sidebar:Create POS"));
        ASSERT_NE(entry, nullptr);
        QTest::mouseClick(entry, Qt::LeftButton);
    }
};

TEST_F(AppLegacySaleEndToEnd, CashSaleInTheKeyboardFirstLayoutReachesTheMarketplaceOnce) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);
    openPos(shell);
    PosPage *page = nullptr;
    // The lambda stores the page while it polls, so the pointer is set once the wait succeeds. The
    // mode bar has to be visible too, because the next click lands on its chip.
    ASSERT_TRUE(pollUntil([&] { return (page = loadedPosPage(shell)) && page->modeBar() && page->modeBar()->isVisible(); },
                          std::chrono::seconds(20)));
    PosSaleController *ctl = page->controller();

    QTest::mouseClick(page->modeBar()->legacyChip(), Qt::LeftButton);
    PosLegacyView *grid = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (grid = page->legacyView()) && grid->isVisible(); }));
    ASSERT_TRUE(pollUntil([&] { return grid->itemField()->hasFocus(); })) << "the new layout's field takes the focus";

    // A scanner types the code and its closing Enter.
    const Json product = server.store(storeId).entities.at("products").front();
    const QString barcode = QString::fromStdString(json_util::asText(json_util::get(product, "sku_custom")).value());
    QTest::keyClicks(grid->itemField(), barcode);
    QTest::keyClick(grid->itemField(), Qt::Key_Return);
    // The controller's bill and the grid's rows are checked together: the scan has to reach both.
    ASSERT_TRUE(pollUntil([&] { return ctl->bill().cart.size() == 1 && grid->rowCount() == 1; }));
    EXPECT_EQ(ctl->bill().cart.front().product.id, json_util::asInt(json_util::get(product, "id")));
    EXPECT_EQ(ctl->bill().cart.front().qty, 1);
    EXPECT_EQ(grid->itemField()->text(), "");
    // The tolerance is half of 0.01: 99.996 against 100 passes, 99.99 does not.
    EXPECT_NEAR(ctl->bill().paymentSplits.front().amount, ctl->bill().payableNow(), 0.005);
    // An effect still set on the page would be drawn into the picture.
    ASSERT_TRUE(pollUntil([&] { return page->graphicsEffect() == nullptr; }));
    render_util::saveComposite(view, {}, QStringLiteral("i44e-legacy-after-scan-1280"));

    // Read before F10, while it still names this bill; the dialog's label is compared with it
    // further down.
    const QString shownNext = ctl->nextBillIdPreview();
    // The key goes to whichever widget holds the focus, as a real key press would; the item field
    // stands in when Qt reports none.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : grid->itemField(), Qt::Key_F10);
    auto *openShift = waitForDialog<OpenShiftDialog>();
    ASSERT_NE(openShift, nullptr);
    EXPECT_EQ(salePushes(storeId), 0);
    QTest::keyClicks(openShift->amountField(), "500");
    QTest::mouseClick(openShift->findChild<QPushButton *>(QStringLiteral("openShiftConfirm")), Qt::LeftButton);

    // No second F10 is sent: confirming the shift has to carry the waiting sale through by itself.
    auto *completed = waitForDialog<PosSaleCompletedDialog>();
    ASSERT_NE(completed, nullptr);
    EXPECT_EQ(completed->windowTitle(), "Sale Completed");
    auto *billLabel = completed->findChild<QLabel *>(QStringLiteral("saleCompletedBill"));
    ASSERT_NE(billLabel, nullptr);
    EXPECT_EQ(billLabel->text(), "Bill #" + shownNext);
    // The dialog keeps its focus: the grid's lock does not take it back.
    QTest::qWait(300);
    EXPECT_TRUE(completed->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == completed);
    QTest::mouseClick(completed->newSaleButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return !shownDialog<PosSaleCompletedDialog>(); }));
    ASSERT_TRUE(pollUntil([&] { return page->legacyView() && page->legacyView()->rowCount() == 0; }));

    // The order of these waits matters. The sale's own push is seen first, then the sync comes to
    // rest, then a full sync is forced: a sale still queued after its push would go out again
    // there and make the count 2.
    ASSERT_TRUE(pollUntil([&] { return salePushes(storeId) == 1; }, std::chrono::seconds(20)));
    ASSERT_TRUE(pollUntil([&] { return root->sync()->state().status != SyncStatus::syncing; }));
    awaitOrFail(root->sync()->syncAll(), std::chrono::seconds(60));
    EXPECT_EQ(salePushes(storeId), 1);
    ASSERT_EQ(server.store(storeId).entities["orders"].size(), 1u);

    // Quit, then the point of sale again: it opens in the keyboard-first layout.
    EXPECT_EQ(platform::Registry::preferences().getString("pos_ui_mode_" + std::to_string(storeId)).value_or(""),
              "legacy");
    QTest::mouseClick(page->legacyView()->actionButton("quit"), Qt::LeftButton);
    // Waits until the old page is gone. Otherwise the lookup below could return that page, and the
    // check would pass without the point of sale having been opened again.
    ASSERT_TRUE(pollUntil([&] { return !qobject_cast<PosPage *>(shell->storeBody()->router()->page()); }));
    openPos(shell);
    PosPage *again = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (again = loadedPosPage(shell)) && again->legacyView(); }, std::chrono::seconds(20)));
    EXPECT_EQ(again->standardLayout(), nullptr);
}

} // namespace

} // namespace app_legacy_sale_end_to_end_test

// The POS settings dialog as a cashier uses it on the demo: the gear of the sale screen,
// a default discount of 10 and the floor workspace, "Save Settings"; the bill on the
// screen follows at once, the marketplace holds the floor workspace and the next floor
// pull keeps it. Renders the dialog over the sale screen, top and bottom.
#include "app_fixture.h"
#include "../core/widgets/render_util.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "features/shell/store_sidebar.h"
#include "features/store/pos/floor/pos_floor_sync.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/store/pos/screen/pos_page.h"
#include "features/store/pos/screen/pos_product_search_bar.h"
#include "features/store/pos/settings/pos_settings_dialog.h"
#include "features/store/pos/settings/pos_settings_service.h"
#include "support/fake_print_service.h"
#include "support/snack_sink.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace app_pos_settings_end_to_end_test {

using namespace app_test;

namespace {

// The dialog is a window of its own, so it is looked for among the top-level widgets and not under
// the sale screen. A closed dialog can stay in that list until it is deleted, so only a visible
// one counts; null therefore also serves as the sign that it has closed.
PosSettingsDialog *shownSettingsDialog() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<PosSettingsDialog *>(w); d && d->isVisible()) return d;
    return nullptr;
}

// The app fixture with a fake print service registered for the length of the test, so the dialog
// lists known printers and the calls for that list can be counted.
class AppPosSettingsEndToEnd : public AppFixture {
protected:
    // The fake is filled and registered before the base sets up, so anything the app asks of the
    // print service while starting already reaches the fake.
    void SetUp() override {
        printers->printers = {{"Counter-1", "counter_1", false}, {"Kitchen", "kitchen", false}, {"Office", "office", true}};
        platform::Registry::setPrintService(printers);
        AppFixture::SetUp();
    }
    // The reverse of SetUp: the app goes down while the fake is still registered, and only then is
    // the registration replaced with null.
    void TearDown() override {
        AppFixture::TearDown();
        platform::Registry::setPrintService(nullptr);
    }
    PosPage *shownPosPage(StoreShell *shell) const {
        auto *page = qobject_cast<PosPage *>(shell->storeBody()->router()->page());
        // The order of the checks matters: the cast gives null while another page shows, and each
        // pointer is tested before it is used. Callers poll this, so null means not yet ready.
        return page && page->controller() && !page->controller()->loading() && page->standardLayout() &&
                       page->standardLayout()->isVisible()
                   ? page
                   : nullptr;
    }
    std::shared_ptr<testing_support::FakePrintService> printers = std::make_shared<testing_support::FakePrintService>();
};

TEST_F(AppPosSettingsEndToEnd, TheGearsDefaultsReachTheBillAndTheMarketplace) {
    testing_support::SnackSink snacks;
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);
    QTest::mouseClick(shell->storeBody()->sidebar()->findChild<QAbstractButton *>(QStringLiteral("sidebar:Create POS")),
                      Qt::LeftButton);
    PosPage *page = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (page = shownPosPage(shell)) != nullptr; }, std::chrono::seconds(20)));
    PosSaleController *ctl = page->controller();
    // The starting value, without which "floor" at the end would not prove that the dialog changed
    // it.
    ASSERT_EQ(ctl->settings().holdWorkspace, "list");

    const Json product = server.store(storeId).entities.at("products").front();
    QLineEdit *scan = page->searchBar()->scanField();
    scan->setFocus();
    QTest::keyClicks(scan, QString::fromStdString(json_util::asText(json_util::get(product, "sku_custom")).value()));
    QTest::keyClick(scan, Qt::Key_Return);
    ASSERT_TRUE(pollUntil([&] { return ctl->bill().cart.size() == 1; }));
    // The line is in the cart before the default changes, so the 10 checked later on this same
    // line can only come from the save reaching a bill already open.
    ASSERT_EQ(ctl->bill().cart[0].discountPercent, 0);

    auto *gear = page->findChild<QAbstractButton *>(QStringLiteral("posSettings"));
    ASSERT_NE(gear, nullptr);
    ASSERT_TRUE(gear->isVisible());
    EXPECT_EQ(gear->toolTip(), "POS Settings");
    QTest::mouseClick(gear, Qt::LeftButton);
    PosSettingsDialog *dialog = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (dialog = shownSettingsDialog()) != nullptr; }));
    EXPECT_LE(dialog->height(), 800);
    EXPECT_EQ(printers->listCalls, 1);
    QApplication::processEvents();
    render_util::saveComposite(view, {dialog}, QStringLiteral("i48-pos-settings-top-1280"));
    dialog->scrollArea()->verticalScrollBar()->setValue(dialog->scrollArea()->verticalScrollBar()->maximum());
    render_util::saveComposite(view, {dialog}, QStringLiteral("i48-pos-settings-bottom-1280"));
    dialog->scrollArea()->verticalScrollBar()->setValue(0);

    // Typing with everything selected replaces the old value; otherwise the digits would be added
    // to it, 0 becoming 100 or 010.
    dialog->discountField()->selectAll();
    QTest::keyClicks(dialog->discountField(), "10");
    auto *workspace = dialog->findChild<PosDropdownButtonFormField<QString> *>(QStringLiteral("holdWorkspace"));
    ASSERT_NE(workspace, nullptr);
    const int floor = workspace->button()->findText("Floor (restaurant tables + seats)");
    // findText gives -1 for a missing entry, which must not be passed on as a choice.
    ASSERT_GE(floor, 0);
    // The signal is sent by hand because a combo box emits it for a user's pick, not for an index
    // set in code. The list need not be opened for it.
    emit workspace->button()->activated(floor);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);

    ASSERT_TRUE(pollUntil([&] { return !shownSettingsDialog() && !snacks.bars.empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(snacks.bars.back().text, "✓  Settings saved (Discount 10.0%)");
    EXPECT_EQ(snacks.bars.back().duration, std::chrono::milliseconds(2000));
    EXPECT_EQ(ctl->bill().cart[0].discountPercent, 10);
    EXPECT_EQ(ctl->settings().holdWorkspace, "floor");
    EXPECT_EQ(server.store(storeId).holdWorkspace, "floor");
    // Read back through the service, since the controller's copy alone would not show that the
    // setting was stored.
    EXPECT_EQ(awaitOrFail(PosSettingsService::instance().load(storeId)).defaultDiscount, 10);

    // The next floor pull brings the server's workspace back: still the floor.
    awaitOrFail(ctl->refreshPosRemote(), std::chrono::seconds(30));
    // A pull that brought back the old workspace would show here as "list".
    EXPECT_EQ(awaitOrFail(PosSettingsService::instance().load(storeId)).holdWorkspace, "floor");
    render_util::saveComposite(view, {}, QStringLiteral("i48-pos-after-settings-1280"));
}

} // namespace

} // namespace app_pos_settings_end_to_end_test

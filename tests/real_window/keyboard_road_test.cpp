// The README's road as a cashier types it, in the host program's window on a real X
// display: every key comes from xdotool through the X server and the xcb platform, not
// from QTest straight into a widget. Sign-in by Enter alone, the store picked by typing
// its name, Down and Enter, Enter on the dashboard's "Create POS" while the store's first
// sync still runs, one scan of a product that sync brought, F8, the opening cash and
// Enter, and Enter on "Sale Completed".
#include "real_window/x_session.h"
#include "runner/app_fixture.h"

#include "engine/qt_engine.h"
#include "linux/linux_host.h"
#include "features/store/dashboard/store_dashboard_page.h"
#include "features/store/pos/shift/cashier_shift_dialogs.h"
#include "features/store/pos/screen/pos_cart_table.h"
#include "features/store/pos/screen/pos_page.h"
#include "features/store/pos/screen/pos_product_search_bar.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/store/pos/sale/dialogs/pos_sale_place_dialogs.h"
#include "support/shown_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <string>

using namespace app_test;
namespace xdo = real_window::xdo;

namespace {

using testing_support::shownDialog;

// What a person at this X display sees, for a person reading the test's output.
void saveScreen(const QString &name) {
    QApplication::processEvents();
    const QString dir = QDir(QDir::tempPath()).filePath(QStringLiteral("zentora_renders"));
    QDir().mkpath(dir);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

QString focusName() {
    QWidget *f = QApplication::focusWidget();
    return f ? f->metaObject()->className() + QStringLiteral(" ") + f->objectName() : QStringLiteral("(none)");
}

// What the host program's engine is to the window, with the application of this process
// in place of the library: the engine's own view, no plug-ins, a frame callback.
class InProcessEngine final : public engine::Engine {
public:
    EnginePluginRegistrar *registrarFor(const std::string &) override { return nullptr; }
    EnginePluginRegistrationFunction pluginRegistration(const std::string &) override { return nullptr; }
    void setNextFrameCallback(std::function<void()> callback) override {
        if (callback) QTimer::singleShot(0, qApp, std::move(callback));
    }
    void reloadSystemFonts() override {}
};

class InProcessView final : public engine::View {
public:
    explicit InProcessView(QWidget *widget) : widget_(widget) {}
    ~InProcessView() override { delete widget_.data(); }
    engine::NativeWindow nativeWindow() override { return widget_.data(); }

private:
    QPointer<QWidget> widget_;
};

class InProcessController final : public engine::ViewController {
public:
    InProcessController(int width, int height) : view_(engine::qt::makeView(width, height)) {}
    engine::Engine *engine() override { return &engine_; }
    engine::View *view() override { return &view_; }
    void forceRedraw() override {}
    std::optional<std::intptr_t> handleTopLevelWindowMessage(const engine::WindowMessage &) override {
        return std::nullopt;
    }
    QWidget *widget() { return static_cast<QWidget *>(view_.nativeWindow()); }

private:
    InProcessEngine engine_;
    InProcessView view_;
};

class KeyboardRoad : public AppFixture {
protected:
    void SetUp() override {
        const std::string skip = real_window::XSession::skipReason();
        if (!skip.empty()) GTEST_SKIP() << "No real window: " << skip;
        AppFixture::SetUp();
    }

    // The host program's window (maximised, the engine's view as its central widget),
    // as `scripts/run` opens it.
    QWidget *openAppView() override {
        QWidget *appView = nullptr;
        auto *host = new runner::HostWindow(engine::Project{}, [&appView](int w, int h, const engine::Project &) {
            auto controller = std::make_unique<InProcessController>(w, h);
            appView = controller->widget();
            return controller;
        });
        view = host;
        EXPECT_TRUE(host->create(CorvanaWindowsApp::kTitle, {0, 0}, {1280, 800}));
        EXPECT_TRUE(pollUntil([&] { return host->isVisible() && host->windowHandle() && host->windowHandle()->isExposed(); }));
        return appView;
    }

    // Waits until `widget` holds the keyboard focus of an active window.
    static bool focused(QWidget *widget, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return pollUntil([&] { return widget && widget->hasFocus() && widget->window()->isActiveWindow(); }, limit);
    }
};

TEST_F(KeyboardRoad, SignInStorePickScanAndSaleByKeysAlone) {
    LoginScreen *login = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (login = view->findChild<LoginScreen *>()) && login->isVisible(); }));
    ASSERT_TRUE(xdo::focusWindow(view));

    // Sign-in: the identifier has the focus; Enter goes on to the password and then to
    // "Sign in", and Enter there signs in.
    ASSERT_TRUE(focused(login->identifierField())) << focusName().toStdString();
    ASSERT_TRUE(xdo::type(QString::fromLatin1(FakeMarketplace::kDemoPhone)));
    ASSERT_TRUE(xdo::key(QStringLiteral("Return")));
    ASSERT_TRUE(focused(login->passwordField())) << "Enter in the identifier left the focus on " << focusName().toStdString();
    EXPECT_EQ(login->identifierField()->text(), QString::fromLatin1(FakeMarketplace::kDemoPhone));
    ASSERT_TRUE(xdo::type(QString::fromLatin1(FakeMarketplace::kDemoPassword)));
    ASSERT_TRUE(xdo::key(QStringLiteral("Return")));
    ASSERT_TRUE(focused(login->signInButton())) << "Enter in the password left the focus on " << focusName().toStdString();
    EXPECT_EQ(login->passwordField()->text(), QString::fromLatin1(FakeMarketplace::kDemoPassword));
    ASSERT_TRUE(xdo::key(QStringLiteral("Return")));

    StoreShell *shell = nullptr;
    ASSERT_TRUE(pollUntil(
        [&] {
            shell = view->findChild<StoreShell *>();
            return shell && shell->showing() == StoreShell::Showing::storeList && shell->storeList() &&
                   !shell->storeList()->busy() && shell->storeList()->shownStores().size() == 2;
        },
        std::chrono::seconds(20)));

    // My Stores: the filter has the focus, so the store's name can be typed at once.
    MyStoresPage *stores = shell->storeList();
    auto *filter = stores->findChild<QLineEdit *>(QStringLiteral("myStoresSearch"));
    ASSERT_TRUE(focused(filter)) << focusName().toStdString();
    ASSERT_TRUE(xdo::type(QStringLiteral("Kirana")));
    ASSERT_TRUE(pollUntil([&] { return stores->shownStores().size() == 1 && !stores->busy(); }));
    const SellerStore kirana = stores->shownStores().front();
    EXPECT_EQ(kirana.displayName(), "Demo Kirana Store");
    // The store's first sync waits at its first pull until the sale screen is open: the
    // cashier is quicker than the network.
    std::function<void()> releasePull;
    FakeMarketplace::Script heldPull = FakeMarketplace::passThrough();
    heldPull.hold = [&releasePull](std::function<void()> release) { releasePull = std::move(release); };
    server.scriptOnce("GET", "/api/desktop/stores/" + std::to_string(kirana.id) + "/sync/pull", heldPull);
    ASSERT_TRUE(xdo::key(QStringLiteral("Down")));
    auto *list = stores->findChild<QListView *>(QStringLiteral("myStoresList"));
    ASSERT_TRUE(focused(list)) << focusName().toStdString();
    saveScreen(QStringLiteral("real-window-my-stores-tile-focus"));
    ASSERT_TRUE(xdo::key(QStringLiteral("Return")));
    ASSERT_TRUE(pollUntil([&] { return shell->showing() == StoreShell::Showing::storeBody; }));
    ASSERT_TRUE(pollUntil([&] { return static_cast<bool>(releasePull); }, std::chrono::seconds(20)));
    EXPECT_EQ(root->storeSession()->selectedStoreId(), kirana.id);

    // The dashboard opens with its first tile, "Create POS", under the keyboard: Enter.
    StoreDashboardPage *home = nullptr;
    ASSERT_TRUE(pollUntil([&] {
        home = qobject_cast<StoreDashboardPage *>(shell->storeBody()->router()->page());
        return home && home->gridFocus() && home->gridFocus()->hasFocus() && home->focusIndex() == 0;
    })) << focusName().toStdString();
    saveScreen(QStringLiteral("real-window-dashboard-tile-focus"));
    ASSERT_TRUE(xdo::key(QStringLiteral("Return")));
    PosPage *page = nullptr;
    ASSERT_TRUE(pollUntil(
        [&] {
            page = qobject_cast<PosPage *>(shell->storeBody()->router()->page());
            return page && page->controller() && !page->controller()->loading() && page->standardLayout() &&
                   page->standardLayout()->isVisible();
        },
        std::chrono::seconds(20)));
    PosSaleController *ctl = page->controller();
    QLineEdit *scan = page->searchBar()->scanField();
    ASSERT_TRUE(focused(scan)) << focusName().toStdString();
    const Json product = server.store(kirana.id).entities.at("products").front();
    const QString code = QString::fromStdString(json_util::asText(json_util::get(product, "sku_custom")).value());
    EXPECT_LT(ctl->products().exactCode(code.toLower()), 0) << "the screen opened after the sync";

    // The sync ends with the screen open: its products are scanned without a reload.
    releasePull();
    ASSERT_TRUE(pollUntil(
        [&] {
            const auto &s = root->sync()->state();
            return s.status == SyncStatus::success && s.lastSyncAt.has_value();
        },
        std::chrono::seconds(60)));
    ASSERT_EQ(qobject_cast<PosPage *>(shell->storeBody()->router()->page()), page);
    ASSERT_TRUE(focused(scan)) << focusName().toStdString();

    // One scan: the scanner types the code and ends it with Enter.
    ASSERT_TRUE(xdo::type(code));
    ASSERT_TRUE(xdo::key(QStringLiteral("Return")));
    ASSERT_TRUE(pollUntil([&] { return ctl->bill().cart.size() == 1 && page->cartTable()->rowCount() == 1; }));
    EXPECT_EQ(ctl->bill().cart.front().product.id, json_util::asInt(json_util::get(product, "id")));
    EXPECT_TRUE(scan->text().isEmpty());
    saveScreen(QStringLiteral("real-window-sale-after-scan"));
    const QString shownNext = ctl->nextBillIdPreview();

    // F8 asks for the shift first; "500" and Enter open it and place the sale.
    ASSERT_TRUE(xdo::key(QStringLiteral("F8")));
    OpenShiftDialog *openShift = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (openShift = shownDialog<OpenShiftDialog>()) != nullptr; }));
    ASSERT_TRUE(xdo::focusWindow(openShift));
    ASSERT_TRUE(focused(openShift->amountField())) << focusName().toStdString();
    ASSERT_TRUE(xdo::type(QStringLiteral("500")));
    ASSERT_TRUE(xdo::key(QStringLiteral("Return")));

    PosSaleCompletedDialog *completed = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (completed = shownDialog<PosSaleCompletedDialog>()) != nullptr; },
                          std::chrono::seconds(20)));
    EXPECT_EQ(completed->windowTitle(), "Sale Completed");
    auto *billLabel = completed->findChild<QLabel *>(QStringLiteral("saleCompletedBill"));
    ASSERT_NE(billLabel, nullptr);
    EXPECT_EQ(billLabel->text(), QStringLiteral("Bill #") + shownNext);
    ASSERT_TRUE(server.store(kirana.id).openShift.has_value());
    EXPECT_EQ(json_util::asDouble(json_util::get(*server.store(kirana.id).openShift, "opening_cash")), 500.0);

    // Enter on "Sale Completed" starts the next bill.
    ASSERT_TRUE(xdo::focusWindow(completed));
    ASSERT_TRUE(pollUntil([&] { return completed->isActiveWindow(); }));
    ASSERT_TRUE(xdo::key(QStringLiteral("Return")));
    ASSERT_TRUE(pollUntil([&] { return !shownDialog<PosSaleCompletedDialog>(); }));
    EXPECT_TRUE(ctl->bill().cart.empty());
    // The window manager's part: the main window takes the keyboard back.
    ASSERT_TRUE(xdo::focusWindow(view));
    EXPECT_NE(ctl->nextBillIdPreview(), shownNext);
    // The scan field is ready for the next customer's first item.
    EXPECT_TRUE(focused(scan)) << focusName().toStdString();
}

} // namespace

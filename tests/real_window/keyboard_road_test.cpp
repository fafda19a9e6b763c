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
#include "features/shell/store_sidebar.h"
#include "features/store/dashboard/store_dashboard_page.h"
#include "features/shell/sync_app_bar.h"
#include "features/store/pos/floor/pos_floor_dialog.h"
#include "features/store/pos/held/pos_hold_dialogs.h"
#include "features/store/pos/shift/cashier_shift_dialogs.h"
#include "features/store/pos/screen/pos_cart_table.h"
#include "features/store/pos/screen/pos_page.h"
#include "features/store/pos/screen/pos_page_frame.h"
#include "features/store/pos/screen/pos_product_search_bar.h"
#include "features/store/pos/settings/pos_settings_service.h"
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
#include <QPointer>
#include <QPushButton>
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

    // Sign-in by Enter alone: the identifier has the focus; Enter goes on to the password
    // and then to "Sign in", and Enter there signs in. Ends on the store list.
    void signInByKeys() {
        LoginScreen *login = nullptr;
        ASSERT_TRUE(pollUntil([&] { return (login = view->findChild<LoginScreen *>()) && login->isVisible(); }));
        ASSERT_TRUE(xdo::focusWindow(view));
        ASSERT_TRUE(focused(login->identifierField())) << focusName().toStdString();
        ASSERT_TRUE(xdo::type(QString::fromLatin1(FakeMarketplace::kDemoPhone)));
        ASSERT_TRUE(xdo::key(QStringLiteral("Return")));
        ASSERT_TRUE(focused(login->passwordField())) << "Enter in the identifier left the focus on "
                                                     << focusName().toStdString();
        EXPECT_EQ(login->identifierField()->text(), QString::fromLatin1(FakeMarketplace::kDemoPhone));
        ASSERT_TRUE(xdo::type(QString::fromLatin1(FakeMarketplace::kDemoPassword)));
        ASSERT_TRUE(xdo::key(QStringLiteral("Return")));
        ASSERT_TRUE(focused(login->signInButton())) << "Enter in the password left the focus on "
                                                    << focusName().toStdString();
        EXPECT_EQ(login->passwordField()->text(), QString::fromLatin1(FakeMarketplace::kDemoPassword));
        ASSERT_TRUE(xdo::key(QStringLiteral("Return")));
        ASSERT_TRUE(pollUntil(
            [&] {
                shell = view->findChild<StoreShell *>();
                return shell && shell->showing() == StoreShell::Showing::storeList && shell->storeList() &&
                       !shell->storeList()->busy() && shell->storeList()->shownStores().size() == 2;
            },
            std::chrono::seconds(20)));
    }

    // My Stores: the filter has the focus, so part of the store's name is typed at once;
    // Down and Enter open the one store left, and its first sync runs.
    void openStoreByKeys(const QString &typed, const std::string &expectedName, const QString &screenName = {}) {
        MyStoresPage *stores = shell->storeList();
        auto *filter = stores->findChild<QLineEdit *>(QStringLiteral("myStoresSearch"));
        ASSERT_TRUE(focused(filter)) << focusName().toStdString();
        ASSERT_TRUE(xdo::type(typed));
        ASSERT_TRUE(pollUntil([&] { return stores->shownStores().size() == 1 && !stores->busy(); }));
        store = stores->shownStores().front();
        EXPECT_EQ(store.displayName(), expectedName);
        if (holdFirstPull) {
            FakeMarketplace::Script held = FakeMarketplace::passThrough();
            held.hold = [this](std::function<void()> release) { releasePull = std::move(release); };
            server.scriptOnce("GET", "/api/desktop/stores/" + std::to_string(store.id) + "/sync/pull", held);
        }
        ASSERT_TRUE(xdo::key(QStringLiteral("Down")));
        auto *list = stores->findChild<QListView *>(QStringLiteral("myStoresList"));
        ASSERT_TRUE(focused(list)) << focusName().toStdString();
        if (!screenName.isEmpty()) saveScreen(screenName);
        ASSERT_TRUE(xdo::key(QStringLiteral("Return")));
        ASSERT_TRUE(pollUntil([&] { return shell->showing() == StoreShell::Showing::storeBody; }));
        if (holdFirstPull) {
            ASSERT_TRUE(pollUntil([&] { return static_cast<bool>(releasePull); }, std::chrono::seconds(20)));
        } else {
            ASSERT_TRUE(pollUntil(
                [&] {
                    const auto &s = root->sync()->state();
                    return s.status == SyncStatus::success && s.lastSyncAt.has_value();
                },
                std::chrono::seconds(60)));
        }
        EXPECT_EQ(root->storeSession()->selectedStoreId(), store.id);
    }

    // The dashboard opens with its first tile, "Create POS", under the keyboard: Enter
    // opens the sale screen with the scan field focused.
    void openPosFromHomeByKeys(const QString &screenName = {}) {
        StoreDashboardPage *home = nullptr;
        ASSERT_TRUE(pollUntil([&] {
            home = qobject_cast<StoreDashboardPage *>(shell->storeBody()->router()->page());
            return home && home->gridFocus() && home->gridFocus()->hasFocus() && home->focusIndex() == 0;
        })) << focusName().toStdString();
        if (!screenName.isEmpty()) saveScreen(screenName);
        ASSERT_TRUE(xdo::key(QStringLiteral("Return")));
        ASSERT_TRUE(pollUntil(
            [&] {
                page = qobject_cast<PosPage *>(shell->storeBody()->router()->page());
                return page && page->controller() && !page->controller()->loading() && page->standardLayout() &&
                       page->standardLayout()->isVisible();
            },
            std::chrono::seconds(20)));
        ctl = page->controller();
        scan = page->searchBar()->scanField();
        ASSERT_TRUE(focused(scan)) << focusName().toStdString();
    }

    // The custom code of the store's product at `index` of the server's list.
    QString codeOf(size_t index, int64_t *productId = nullptr) {
        const Json &product = server.store(store.id).entities.at("products").at(index);
        if (productId) *productId = json_util::asInt(json_util::get(product, "id")).value_or(0);
        return QString::fromStdString(json_util::asText(json_util::get(product, "sku_custom")).value_or(""));
    }

    // One scan: the scanner types the code and ends it with Enter.
    static bool scanByKeys(const QString &code) { return xdo::type(code) && xdo::key(QStringLiteral("Return")); }

    StoreShell *shell = nullptr;
    SellerStore store;
    // When set, the store's first pull waits for releasePull.
    bool holdFirstPull = false;
    std::function<void()> releasePull;
    PosPage *page = nullptr;
    PosSaleController *ctl = nullptr;
    QLineEdit *scan = nullptr;
};

TEST_F(KeyboardRoad, SignInStorePickScanAndSaleByKeysAlone) {
    signInByKeys();
    ASSERT_FALSE(HasFatalFailure());
    // The store's first sync waits at its first pull until the sale screen is open: the
    // cashier is quicker than the network.
    holdFirstPull = true;
    openStoreByKeys(QStringLiteral("Kirana"), "Demo Kirana Store", QStringLiteral("real-window-my-stores-tile-focus"));
    ASSERT_FALSE(HasFatalFailure());
    openPosFromHomeByKeys(QStringLiteral("real-window-dashboard-tile-focus"));
    ASSERT_FALSE(HasFatalFailure());

    // The screen opened before the first sync ended: the sync's products are not in it yet.
    int64_t productId = 0;
    const QString code = codeOf(0, &productId);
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
    ASSERT_TRUE(scanByKeys(code));
    ASSERT_TRUE(pollUntil([&] { return ctl->bill().cart.size() == 1 && page->cartTable()->rowCount() == 1; }));
    EXPECT_EQ(ctl->bill().cart.front().product.id, productId);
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
    ASSERT_TRUE(server.store(store.id).openShift.has_value());
    EXPECT_EQ(json_util::asDouble(json_util::get(*server.store(store.id).openShift, "opening_cash")), 500.0);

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


// The demo restaurant (its second store) bills in the floor workspace, with bills waiting
// on seats of table T1.
class RestaurantKeyboardRoad : public KeyboardRoad {
protected:
    void seed() override {
        KeyboardRoad::seed();
        server.seedDemoRestaurant();
    }
};

// The floor's bill resumed by keys, then the next scan: the scan lands on the bill, and
// its Enter never reaches a button of the top bar (which would open My Stores).
TEST_F(RestaurantKeyboardRoad, ResumeFromTheFloorThenScan) {
    signInByKeys();
    ASSERT_FALSE(HasFatalFailure());
    openStoreByKeys(QStringLiteral("Wholesale"), "Demo Wholesale Mart");
    ASSERT_FALSE(HasFatalFailure());
    openPosFromHomeByKeys();
    ASSERT_FALSE(HasFatalFailure());

    // The first visit learns the floor workspace from the marketplace; the screen shows
    // it from its next load. The sidebar's "Home" leaves it for the dashboard, and
    // Alt+Left there, with the grid under the keyboard, goes back to the sale screen.
    ASSERT_TRUE(pollUntil(
        [&] { return awaitOrFail(PosSettingsService::instance().load(store.id)).holdWorkspace == "floor"; },
        std::chrono::seconds(20)));
    auto *homeEntry = shell->storeBody()->sidebar()->findChild<QAbstractButton *>(QStringLiteral("sidebar:Home"));
    ASSERT_NE(homeEntry, nullptr);
    ASSERT_TRUE(xdo::click(homeEntry));
    // Guarded: the dashboard goes once Alt+Left has left it.
    QPointer<StoreDashboardPage> home;
    ASSERT_TRUE(pollUntil([&] {
        home = qobject_cast<StoreDashboardPage *>(shell->storeBody()->router()->page());
        return home && home->gridFocus() && home->gridFocus()->hasFocus();
    })) << focusName().toStdString();
    const int tile = home->focusIndex();
    ASSERT_TRUE(xdo::key(QStringLiteral("alt+Left")));
    EXPECT_TRUE(pollUntil([&] { return root->storeSession()->section() == StoreNavSection::pos; }))
        << "Alt+Left on Home left the section at " << store_nav::name(root->storeSession()->section());
    EXPECT_EQ(home ? home->focusIndex() : tile, tile);
    if (root->storeSession()->section() != StoreNavSection::pos) ASSERT_TRUE(xdo::key(QStringLiteral("Return")));
    ASSERT_TRUE(pollUntil(
        [&] {
            page = qobject_cast<PosPage *>(shell->storeBody()->router()->page());
            return page && page->controller() && !page->controller()->loading() && page->standardLayout() &&
                   page->standardLayout()->isVisible() && page->controller()->settings().holdWorkspace == "floor";
        },
        std::chrono::seconds(20)));
    ctl = page->controller();
    scan = page->searchBar()->scanField();
    ASSERT_TRUE(focused(scan)) << focusName().toStdString();

    // "Floor" opens the overlay on the table grid. Right moves to T2, Enter opens it,
    // Right three times moves to its fourth seat, which is free, and Enter opens a bill
    // on it; the scan field has the keyboard again.
    QPushButton *floorButton = page->salesDeliveryRow()->findChild<QPushButton *>(QStringLiteral("posHeld"));
    ASSERT_NE(floorButton, nullptr);
    PosFloorDialog *floor = nullptr;
    const auto openFloor = [&] {
        ASSERT_TRUE(xdo::clickUntilClicked(floorButton));
        ASSERT_TRUE(pollUntil([&] { return (floor = page->findChild<PosFloorDialog *>()) && floor->isVisible() &&
                                           !floor->loading() && !floor->tables().empty(); },
                              std::chrono::seconds(20)))
            << "floor " << (floor ? "made" : "not made") << ", visible " << (floor && floor->isVisible())
            << ", loading " << (floor && floor->loading()) << ", tables " << (floor ? floor->tables().size() : 0)
            << ", overlay open " << ctl->floorOverlayOpen()
            << "; the button at " << floorButton->mapToGlobal(QPoint()).x() << "," << floorButton->mapToGlobal(QPoint()).y()
            << ", focus on " << focusName().toStdString();
        ASSERT_TRUE(focused(floor)) << focusName().toStdString();
    };
    const auto seatKeys = [&](int table, int seat) {
        for (int i = floor->tableFocus(); i < table; ++i) ASSERT_TRUE(xdo::key(QStringLiteral("Right")));
        for (int i = floor->tableFocus(); i > table; --i) ASSERT_TRUE(xdo::key(QStringLiteral("Left")));
        ASSERT_TRUE(pollUntil([&] { return floor->tableFocus() == table; }));
        ASSERT_TRUE(xdo::key(QStringLiteral("Return")));
        ASSERT_TRUE(pollUntil([&] { return floor->selected().has_value(); }));
        for (int i = 0; i < seat; ++i) ASSERT_TRUE(xdo::key(QStringLiteral("Right")));
        ASSERT_TRUE(pollUntil([&] { return floor->seatFocus() == seat; }));
    };
    openFloor();
    ASSERT_FALSE(HasFatalFailure());
    seatKeys(1, 3);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(xdo::key(QStringLiteral("Return")));
    ASSERT_TRUE(pollUntil([&] { return !page->findChild<PosFloorDialog *>() && ctl->floorChip().floorSeatId; },
                          std::chrono::seconds(20)));
    EXPECT_EQ(ctl->floorChip().floorSeatLabel, "T2-4");
    EXPECT_TRUE(focused(scan)) << "after opening a seat the focus is on " << focusName().toStdString();
    ASSERT_TRUE(scanByKeys(codeOf(5)));
    ASSERT_TRUE(pollUntil([&] { return ctl->bill().cart.size() == 1; })) << focusName().toStdString();

    // Asha's bill on T1's second seat: the bill on T2-4 is held first, and the kitchen
    // ticket question comes; Enter on its "No" goes on, and the resumed bill shows.
    openFloor();
    ASSERT_FALSE(HasFatalFailure());
    if (floor->selected()) {
        ASSERT_TRUE(xdo::key(QStringLiteral("Escape")));
        ASSERT_TRUE(pollUntil([&] { return !floor->selected().has_value(); }));
    }
    seatKeys(0, 1);
    ASSERT_FALSE(HasFatalFailure());
    saveScreen(QStringLiteral("real-window-floor-seat-focus"));
    ASSERT_TRUE(xdo::key(QStringLiteral("Return")));
    PosPrintKotDialog *kot = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (kot = shownDialog<PosPrintKotDialog>()) != nullptr; }, std::chrono::seconds(20)));
    ASSERT_TRUE(xdo::focusWindow(kot));
    ASSERT_TRUE(pollUntil([&] { return kot->isActiveWindow(); }));
    ASSERT_TRUE(xdo::key(QStringLiteral("Return")));
    ASSERT_TRUE(pollUntil([&] { return !shownDialog<PosPrintKotDialog>(); }));
    ASSERT_TRUE(pollUntil([&] { return !page->findChild<PosFloorDialog *>() && ctl->bill().cart.size() == 3; },
                          std::chrono::seconds(20)));
    EXPECT_EQ(ctl->customerNameController(), "Asha");
    // The window manager's part: the main window takes the keyboard back.
    ASSERT_TRUE(xdo::focusWindow(view));
    EXPECT_TRUE(focused(scan)) << "after the resume the focus is on " << focusName().toStdString();
    saveScreen(QStringLiteral("real-window-sale-after-resume"));

    // The next scan joins the resumed bill; its Enter reaches no button of the top bar.
    int64_t productId = 0;
    ASSERT_TRUE(scanByKeys(codeOf(10, &productId)));
    EXPECT_TRUE(pollUntil([&] { return ctl->bill().cart.size() == 4; })) << focusName().toStdString();
    EXPECT_EQ(shell->showing(), StoreShell::Showing::storeBody);
    EXPECT_EQ(root->storeSession()->section(), StoreNavSection::pos);
    ASSERT_EQ(ctl->bill().cart.size(), 4u);
    EXPECT_EQ(ctl->bill().cart.back().product.id, productId);
    EXPECT_TRUE(scan->text().isEmpty());

    // Shift+Tab back to the top bar, then F1: the scan field again.
    for (int i = 0; i < 60 && !shell->appBar()->isAncestorOf(QApplication::focusWidget()); ++i)
        ASSERT_TRUE(xdo::key(QStringLiteral("shift+Tab")));
    ASSERT_TRUE(shell->appBar()->isAncestorOf(QApplication::focusWidget())) << focusName().toStdString();
    ASSERT_TRUE(xdo::key(QStringLiteral("F1")));
    EXPECT_TRUE(focused(scan)) << "F1 on the top bar left the focus on " << focusName().toStdString();
}

} // namespace

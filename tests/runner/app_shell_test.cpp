// The root view's controllers, the sign-in screen, the store shell's router and back keys,
// and renders of the screens at both window sizes (written into the temp render folder).
#include "app_fixture.h"
#include "../core/widgets/render_util.h"
#include "core/network/offline_banner.h"
#include "core/widgets/app_navigator.h"
#include "features/session/auth_controller.h"
#include "features/shell/auth_gate.h"
#include "features/shell/login_screen.h"
#include "features/notifications/notification_badge_controller.h"
#include "features/shell/my_stores_page.h"
#include "features/session/store_session_controller.h"
#include "features/shell/store_shell.h"
#include "features/store/pos/shift/cashier_shift_controller.h"
#include "features/store/dashboard/store_dashboard_page.h"
#include "features/store/pos/floor/pos_floor_dialog.h"
#include "features/store/records/record_list_page.h"
#include "features/store/section_placeholder.h"
#include "features/update/app_update_controller.h"
#include "support/snack_sink.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include "features/shell/store_sidebar.h"
#include "features/shell/sync_app_bar.h"
#include <QToolButton>
#include "core/utils/async.h"

namespace app_shell_test {

using namespace app_test;

namespace {

// Shared steps for the tests that need the whole root view. They drive the controllers directly
// where the login form or the store list is not itself under test.
class AppShellTest : public AppFixture {
protected:
    void seed() override { server.seedDemoCatalog(40); }

    // Logs in through the auth controller, past the login form, and returns once the shell shows
    // the store list. The checks are EXPECT because ASSERT cannot be used in a function that
    // returns a value, so a failed login can still end in a null shell.
    StoreShell *signIn() {
        EXPECT_TRUE(awaitOrFail(root->auth()->login(FakeMarketplace::kDemoPhone, FakeMarketplace::kDemoPassword)));
        StoreShell *shell = nullptr;
        EXPECT_TRUE(pollUntil([&] {
            // Looked up again on each pass, because the shell appears under the view only some
            // time after the login has been answered.
            shell = view->findChild<StoreShell *>();
            return shell && shell->showing() == StoreShell::Showing::storeList;
        }));
        return shell;
    }
    int64_t firstStore() const { return server.storeIds().front(); }
    // Selects the store through the session and waits for the store body, which must be there
    // before currentPage is called. An ASSERT that fails here leaves only this helper, and the
    // calling test runs on.
    void openStore(StoreShell *shell) {
        root->storeSession()->selectStore(firstStore());
        ASSERT_TRUE(pollUntil([&] { return shell->showing() == StoreShell::Showing::storeBody; }));
    }
    // Asked for afresh at each use: the router changes its page with the section, so a pointer
    // kept from before a change would mean the wrong page.
    QWidget *currentPage(StoreShell *shell) { return shell->storeBody()->router()->page(); }
    // Sends the key where a real key press would go, to the focused widget, or to the main view
    // when nothing has the focus. The events it caused are handled before returning, so a test can
    // read the section on the next line.
    void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : view;
        QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
        QCoreApplication::processEvents();
    }
};

// Builds the pages without the root view or a login, but with an open database in the test
// environment. Each section is checked for the class of its page and for an object name equal to
// its key, which other tests use to recognise the page shown.
TEST(StoreContentRouterTable, EverySectionGivesItsPageAndKey) {
    testing_support::TestEnv env;
    env.openDatabase();
    const std::map<StoreNavSection, const char *> classes = {
        {StoreNavSection::home, "StoreDashboardPage"},       {StoreNavSection::products, "StoreProductsPage"},
        {StoreNavSection::productAdd, "ProductEditPage"},    {StoreNavSection::productQuickAdd, "ProductQuickAddPage"},
        {StoreNavSection::productLabel, "ProductLabelPage"}, {StoreNavSection::categories, "StoreCategoriesPage"},
        {StoreNavSection::brands, "StoreBrandsPage"},        {StoreNavSection::units, "StoreUnitsPage"},
        {StoreNavSection::taxes, "ProductTaxPage"},          {StoreNavSection::pos, "PosPage"},
        {StoreNavSection::orders, "StoreOrdersPage"},        {StoreNavSection::storeQr, "StoreQrPage"},
        {StoreNavSection::packages, "RecordListPage"},       {StoreNavSection::returns, "RecordListPage"},
        {StoreNavSection::bargains, "RecordListPage"},       {StoreNavSection::customers, "RecordListPage"},
        {StoreNavSection::offers, "OffersPage"},             {StoreNavSection::posts, "PostsPage"},
        {StoreNavSection::storeInfo, "StoreInfoPage"},       {StoreNavSection::shipping, "ShippingSettingsPage"},
        {StoreNavSection::checkouts, "CheckoutSettingsPage"}, {StoreNavSection::wallet, "WalletPage"},
        {StoreNavSection::hours, "HoursPage"},               {StoreNavSection::myStores, "MyStoresPage"},
    };
    // A key written twice in the list would be dropped silently by the map, and the count shows
    // that. A section without an entry is caught in the loop, where at() throws.
    ASSERT_EQ(classes.size(), 24u);
    for (StoreNavSection s : store_nav::allSections()) {
        // The page is built without a parent, so the unique_ptr has to delete it at the end of
        // each round. The 7 is just a store id that can be recognised again in the page.
        std::unique_ptr<QWidget> page(StoreContentRouter::buildPage(7, s));
        EXPECT_STREQ(page->metaObject()->className(), classes.at(s)) << store_nav::name(s);
        EXPECT_EQ(page->objectName().toStdString(), store_nav::name(s));
        if (auto *placeholder = qobject_cast<SectionPlaceholder *>(page.get())) {
            EXPECT_EQ(placeholder->storeId(), 7);
            EXPECT_EQ(placeholder->label().toStdString(), store_nav::label(s)) << store_nav::name(s);
        }
    }
    // Packages, returns, bargains and customers share one class, so the class name cannot tell
    // them apart. What the page lists is decided by its spec, checked here for packages.
    std::unique_ptr<QWidget> packages(StoreContentRouter::buildPage(7, StoreNavSection::packages));
    const auto &spec = qobject_cast<RecordListPage *>(packages.get())->spec();
    EXPECT_EQ(spec.kind, "packages");
    EXPECT_EQ(spec.title, "Packages");
    EXPECT_EQ(spec.titleField, "id");
    EXPECT_EQ(spec.detailFields, (std::vector<std::string>{"status", "awb", "courier_name"}));
}

// These are plain functions that need neither a window nor a server; a result without a value
// means that the input is accepted.
TEST(LoginScreenRules, ValidatorAndVersionLine) {
    // Digits alone are judged as a phone number and must be exactly 10, so 9 and 11 both fail.
    // Spaces around the text do not count: " 9876543210 " passes and "   " is as good as empty.
    // Other text needs the form of an email, where "a@b" is enough.
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"", "Required"},
        {"   ", "Required"},
        {"12345", "Phone must be 10 digits"},
        {"123456789", "Phone must be 10 digits"},
        {"12345678901", "Phone must be 10 digits"},
        {" 9876543210 ", std::nullopt},
        {"abc", "Enter a valid email or phone"},
        {"a@b", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(login_screen::validateIdentifier(text), expected) << text.toStdString();
    EXPECT_EQ(login_screen::validatePassword(""), QString("Required"));
    // Unlike the identifier, a password is not trimmed: three spaces are a password, and only the
    // empty text is refused.
    EXPECT_EQ(login_screen::validatePassword("   "), std::nullopt);
    EXPECT_EQ(login_screen::versionLine(platform::ProgramInfo{"x", "1.0.0", "229"}), QString("v1.0.0+229 · Windows"));
    // Without program information the line falls back to a fixed version, with no build number and
    // no platform.
    EXPECT_EQ(login_screen::versionLine(std::nullopt), QString("v1.0.0"));
}

// Signing in and out must only bind the existing controllers anew. Widgets and other controllers
// hold pointers to them, which would dangle if a login replaced one.
TEST_F(AppShellTest, SigningInAndOutRebindsWithoutNewControllers) {
    EXPECT_EQ(root->counts().constructed, 7);
    auto *sync = root->sync();
    auto *badges = root->badges();
    auto *updater = root->updater();
    auto *shift = root->shift();
    // Taken before the login, because the count may already be above zero from start-up; only its
    // growth matters.
    const int before = root->counts().rebinds;
    signIn();
    awaitOrFail(root->auth()->logout());
    ASSERT_TRUE(pollUntil([&] { return view->findChild<LoginScreen *>() != nullptr; }));
    EXPECT_GT(root->counts().rebinds, before);
    // The count alone would miss a controller swapped without being counted, so the pointers saved
    // before the login are compared as well.
    EXPECT_EQ(root->counts().constructed, 7);
    EXPECT_EQ(root->sync(), sync);
    EXPECT_EQ(root->badges(), badges);
    EXPECT_EQ(root->updater(), updater);
    EXPECT_EQ(root->shift(), shift);
    EXPECT_EQ(updater->authController(), root->auth());
    // The logged-out host forgot the store session.
    EXPECT_TRUE(pollUntil([&] { return !root->storeSession()->bootstrapped(); }));
}

TEST_F(AppShellTest, WrongPasswordShowsTheErrorLineAndASnackBar) {
    testing_support::SnackSink snacks;
    LoginScreen *login = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (login = view->findChild<LoginScreen *>()) != nullptr; }));
    // Five digits fail the phone rule, so the first click must end in the form. The empty request
    // list below proves that nothing was sent.
    QTest::keyClicks(login->identifierField(), "12345");
    QTest::mouseClick(login->signInButton(), Qt::LeftButton);
    EXPECT_TRUE(server.requestsTo("POST", "/api/desktop/login").empty());  // the form stopped it
    login->identifierField()->setText(FakeMarketplace::kDemoPhone);
    login->passwordField()->setText("wrong");
    // The spy has to exist before the click, or a quick answer could be signalled before anyone
    // listens.
    QSignalSpy done(login, &LoginScreen::submitted);
    QTest::mouseClick(login->signInButton(), Qt::LeftButton);
    ASSERT_TRUE(done.wait(10000));
    ASSERT_TRUE(root->auth()->error().has_value());
    ASSERT_TRUE(snacks.last().has_value());
    // The snack bar must carry the controller's own error text, so the user does not get two
    // different explanations of one failure.
    EXPECT_EQ(snacks.last()->text, *root->auth()->error());
    EXPECT_TRUE(login->findChild<QLabel *>("loginError")->isVisible());
}

// The register address comes from the server's bootstrap answer, so the button has to judge it at
// the moment of the click: nothing is launched and the user is told which address was not opened.
TEST_F(AppShellTest, RegisterAddressOutsideTheWebIsNotOpened) {
    testing_support::SnackSink snacks;
    LoginScreen *login = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (login = view->findChild<LoginScreen *>()) != nullptr; }));
    // Scripted before the call, since it replaces the answer to one bootstrap request only.
    server.scriptOnce("GET", "/api/desktop/bootstrap", FakeMarketplace::ok(Json{{"register_url", "file:///etc/passwd"}}));
    awaitOrFail(root->auth()->bootstrap());
    // The controller keeps the address just as it was sent. This check makes sure the test does
    // not pass merely because the address was lost on the way.
    ASSERT_EQ(root->auth()->registerUrl(), "file:///etc/passwd");
    QTest::mouseClick(login->registerButton(), Qt::LeftButton);
    EXPECT_TRUE(launcher->opened.empty());
    ASSERT_TRUE(snacks.last().has_value());
    EXPECT_EQ(snacks.last()->text, "Could not open file:///etc/passwd");
}

// Walks one history through the cases in turn, so each step depends on the section the last one
// left. What has the focus or is open decides whether a key goes back, closes something or does
// nothing.
TEST_F(AppShellTest, BackKeysFollowTheirOrder) {
    StoreShell *shell = signIn();
    openStore(shell);
    auto *session = root->storeSession();
    session->openSection(StoreNavSection::products);
    // The history is now home, products, brands: one step back gives products, a second gives
    // home.
    session->openSection(StoreNavSection::brands);
    ASSERT_TRUE(pollUntil([&] { return currentPage(shell)->objectName() == "brands"; }));

    // Esc while typing in a field keeps the section; Alt+Left in the same field goes back.
    auto *field = new QLineEdit(currentPage(shell));
    // A child added to a parent that is already visible stays hidden until it is shown, and a
    // hidden field cannot take the focus.
    field->show();
    field->setFocus();
    ASSERT_TRUE(pollUntil([&] { return field->hasFocus(); }));
    press(Qt::Key_Escape);
    EXPECT_EQ(session->section(), StoreNavSection::brands);
    press(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(session->section(), StoreNavSection::products);

    // A closable dialog: the first Esc closes only it, the second goes back.
    session->openSection(StoreNavSection::units);
    auto *dialog = new QDialog(view);
    bool closed = false;
    // The dialog and the flag are passed as parameters and not captured. The lambda is a temporary
    // that is gone after this statement, while the coroutine is still waiting; its parameters are
    // copied into the coroutine's own frame and live on.
    async::detached([](QDialog *d, bool *closed) -> QCoro::Task<void> {
        co_await showAppDialog(d, RouteOptions{{}, false});
        *closed = true;
    }(dialog, &closed));
    ASSERT_TRUE(pollUntil([&] { return dialog->isVisible(); }));
    QTest::keyClick(dialog, Qt::Key_Escape);
    // The flag is set only after the awaited dialog has finished, so this also makes sure that the
    // coroutine no longer needs the dialog when it is deleted further down.
    ASSERT_TRUE(pollUntil([&] { return closed; }));
    EXPECT_EQ(session->section(), StoreNavSection::units);
    // The closed dialog may have taken the activation and the focus with it. Both are put back on
    // the main view, so that the next Esc is handled there.
    view->activateWindow();
    view->setFocus();
    press(Qt::Key_Escape);
    EXPECT_EQ(session->section(), StoreNavSection::products);
    delete dialog;

    // The floor dialog open: nothing.
    PosFloorDialog::isOpen = true;
    press(Qt::Key_Escape);
    EXPECT_EQ(session->section(), StoreNavSection::products);
    PosFloorDialog::isOpen = false;
    // A focused button: exactly one section back; then an empty history does nothing.
    auto *button = new QPushButton("x", currentPage(shell));
    button->show();
    button->setFocus();
    press(Qt::Key_Escape);
    // Only home was left under products, so this step empties the history, and the Esc after it
    // has nowhere to go.
    EXPECT_EQ(session->section(), StoreNavSection::home);
    EXPECT_FALSE(session->canGoBack());
    press(Qt::Key_Escape);
    EXPECT_EQ(session->section(), StoreNavSection::home);
}

// Alt+Left and Browser Back go back wherever the focus is, even in a control that takes
// Left itself: the dashboard's grid, where a store opens.
TEST_F(AppShellTest, AltLeftGoesBackFromTheDashboardGrid) {
    StoreShell *shell = signIn();
    openStore(shell);
    auto *session = root->storeSession();
    session->openSection(StoreNavSection::products);
    ASSERT_TRUE(pollUntil([&] { return currentPage(shell)->objectName() == "products"; }));
    // Home is opened a second time on purpose: a freshly opened store has no history, while now
    // products lies behind the dashboard and going back can be seen.
    session->openSection(StoreNavSection::home);
    StoreDashboardPage *home = nullptr;
    ASSERT_TRUE(pollUntil([&] {
        home = qobject_cast<StoreDashboardPage *>(currentPage(shell));
        // The focus must really be in the grid, because press sends its key to the focused widget
        // and the test is about that very widget.
        return home && home->gridFocus()->hasFocus();
    }));
    QTest::keyClick(home->gridFocus(), Qt::Key_Right);
    // The plain arrow moved the grid from tile 0 to tile 1, so the grid does take arrow keys
    // itself. Only then does Alt+Left reaching the shell mean anything.
    ASSERT_EQ(home->focusIndex(), 1);
    press(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(session->section(), StoreNavSection::products);

    session->openSection(StoreNavSection::home);
    // The dashboard is looked up again, since the pointer from the first visit may belong to a
    // page the router has already dropped.
    ASSERT_TRUE(pollUntil([&] {
        home = qobject_cast<StoreDashboardPage *>(currentPage(shell));
        return home && home->gridFocus()->hasFocus();
    }));
    press(Qt::Key_Back);
    EXPECT_EQ(session->section(), StoreNavSection::products);
}

TEST_F(AppShellTest, PosIsUnpaddedAndSwitchStoreRefreshesTheShiftOnlyFromTheTopBar) {
    StoreShell *shell = signIn();
    openStore(shell);
    auto *content = shell->storeBody()->findChild<QWidget *>("storeBodyContent");
    // Left, top, right and bottom: an ordinary section has 12 at the sides and 10 above and below,
    // while the point of sale further down gets the full area.
    EXPECT_EQ(content->layout()->contentsMargins(), QMargins(12, 10, 12, 10));
    root->storeSession()->openSection(StoreNavSection::pos);
    ASSERT_TRUE(pollUntil([&] { return currentPage(shell)->objectName() == "pos"; }));
    EXPECT_EQ(content->layout()->contentsMargins(), QMargins(0, 0, 0, 0));

    // A refresh without a selected store makes no request but always notifies.
    pollUntil([] { return false; }, std::chrono::milliseconds(200));
    QSignalSpy shiftChanges(root->shift(), &CashierShiftController::changed);
    // The sidebar's "Switch Store": no refresh.
    auto *sidebarSwitch = shell->storeBody()->sidebar()->findChild<QWidget *>("sidebar:Switch Store");
    ASSERT_NE(sidebarSwitch, nullptr);
    QTest::mouseClick(sidebarSwitch, Qt::LeftButton, {}, sidebarSwitch->rect().center());
    ASSERT_TRUE(pollUntil([&] { return shell->showing() == StoreShell::Showing::storeList; }));
    // A refresh that should not happen can only be ruled out by giving it time to arrive, so the
    // count is read after another fixed wait.
    pollUntil([] { return false; }, std::chrono::milliseconds(200));
    const auto shiftCalls = [&] { return shiftChanges.size(); };
    EXPECT_EQ(shiftCalls(), 0);
    openStore(shell);
    pollUntil([] { return false; }, std::chrono::milliseconds(200));
    // Opening the store again may report shift changes of its own. They are cleared, so that
    // whatever is counted from here on follows the click in the top bar.
    shiftChanges.clear();
    auto *topSwitch = shell->appBar()->findChild<QToolButton *>("syncAppBarSwitchStore");
    ASSERT_NE(topSwitch, nullptr);
    topSwitch->click();
    ASSERT_TRUE(pollUntil([&] { return shell->showing() == StoreShell::Showing::storeList; }));
    EXPECT_TRUE(pollUntil([&] { return shiftCalls() > 0; }));
}

TEST_F(AppShellTest, OfflineBannerFollowsTheNetwork) {
    StoreShell *shell = signIn();
    // The store list's first load asks for the network at once, which publishes without
    // telling the banner; on a busy machine it can come late, so it is waited for first.
    ASSERT_TRUE(pollUntil([&] {
        bool listAsked = false;
        // A single request with a take parameter is enough; requests for the same path without it
        // do not count as the list's load.
        for (const auto &r : server.requestsTo("GET", "/api/desktop/stores")) listAsked |= r.queryValue("take").has_value();
        return listAsked && shell->storeList() && !shell->storeList()->busy();
    }));
    monitor->goOffline();
    EXPECT_TRUE(pollUntil([&] { return shell->offlineBanner()->isVisible(); }));
    monitor->goOnline();
    EXPECT_TRUE(pollUntil([&] { return !shell->offlineBanner()->isVisible(); }));
}

// Takes the screens in the order a user meets them, from the empty login to a store section,
// because each state is reached from the one before. It checks that the pictures are written, not
// what they show.
TEST_F(AppShellTest, Renders) {
    const QSize sizes[] = {{1280, 800}, {1920, 1080}};
    const auto shot = [&](const QString &name, const QSize &size) {
        view->resize(size);
        // A snack bar left from an earlier step would cover part of the picture, and the wait
        // after it lets the new layout and running animations settle.
        app_snack_bar::dismiss();
        testing_support::spinFor(std::chrono::milliseconds(350));
        const QString path = render_util::saveComposite(
            view, {}, name + QStringLiteral("_%1x%2").arg(size.width()).arg(size.height()));
        EXPECT_TRUE(QFile::exists(path));
    };
    LoginScreen *login = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (login = view->findChild<LoginScreen *>()) != nullptr; }));
    for (const QSize &size : sizes) shot("app_login_empty", size);
    QTest::keyClicks(login->identifierField(), "12345");
    // A short phone number and an empty password are sent together, so the picture shows the form
    // with both fields refused.
    QTest::mouseClick(login->signInButton(), Qt::LeftButton);
    for (const QSize &size : sizes) shot("app_login_errors", size);
    login->identifierField()->setText(FakeMarketplace::kDemoPhone);
    login->passwordField()->setText(FakeMarketplace::kDemoPassword);
    FakeMarketplace::Script slow = FakeMarketplace::fail(401, "Invalid credentials");
    // The delay must outlast the busy picture, which alone takes 350 ms, and leave time for the
    // spy that is created after it. With a much shorter one the answer could come first, and the
    // wait for submitted would fail.
    slow.delayMs = 1500;
    // The refusal is used up by this one attempt, so the real login below gets the server's normal
    // answer.
    server.scriptOnce("POST", "/api/desktop/login", slow);
    QTest::mouseClick(login->signInButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return root->auth()->busy(); }));
    shot("app_login_busy", sizes[0]);
    QSignalSpy done(login, &LoginScreen::submitted);
    ASSERT_TRUE(done.wait(10000));

    StoreShell *shell = signIn();
    ASSERT_TRUE(pollUntil([&] { return shell->storeList() && !shell->storeList()->busy(); }));
    for (const QSize &size : sizes) shot("app_store_list", size);
    openStore(shell);
    // Opening the store can start a sync by itself. It is waited out first, and the full sync
    // after it makes sure that the home screen is drawn with the store's data.
    ASSERT_TRUE(pollUntil([&] { return root->sync()->state().status != SyncStatus::syncing; }, std::chrono::seconds(60)));
    awaitOrFail(root->sync()->syncAll(), std::chrono::seconds(60));
    for (const QSize &size : sizes) shot("app_store_home", size);
    // The picture's name says placeholder, but the section opened here is the record list of
    // packages.
    root->storeSession()->openSection(StoreNavSection::packages);
    for (const QSize &size : sizes) shot("app_placeholder", size);
}

} // namespace

} // namespace app_shell_test

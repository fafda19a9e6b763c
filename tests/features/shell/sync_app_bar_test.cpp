/*
 * Checks the sync app bar in two layers: its rules for texts, bar values and layouts as plain
 * functions, then the widget in the fixture's window. A widget test puts a state in place, either
 * through the session, the clock and the badges or by handing a SyncState to the bar through
 * SyncAppBarTestAccess, and then reads labels, tooltips, properties and visibility by object name.
 * showAt() sets the window's width, which picks the layout. The log-out tests answer the question
 * with a scripted object or through the dialog itself, and then look at whether the user is still
 * signed in.
 */
#include "app_bars_fixture.h"

#include <QDialog>
#include <QPushButton>
#include <QToolButton>

namespace sync_app_bar_test {

using namespace app_bars_test;
using testing_support::awaitOrFail;
using testing_support::pollUntil;

namespace {

// No zone is given, so QDateTime takes local time, and the expected texts hold in whatever zone
// the tests run.
QDateTime localAt(int year, int month, int day, int h, int m) { return QDateTime(QDate(year, month, day), QTime(h, m)); }

TEST(SyncAppBarTexts, StateTextTakesTheFirstRuleThatApplies) {
    const QDateTime when = localAt(2026, 3, 5, 9, 7);
    struct Case {
        SyncState state;
        bool stale;
        const char *text;
    };
    SyncState failed;
    failed.status = SyncStatus::error;
    // The failed state has pending rows as well, which shows that the error comes before the
    // pending count.
    failed.pendingCount = 4;
    failed.lastSyncAt = when;
    SyncState pending;
    pending.pendingCount = 2;
    pending.lastSyncAt = when;
    SyncState never;
    SyncState synced;
    synced.lastSyncAt = when;
    // Rows the server refused, or that keep failing and wait aside, are told as the
    // status bar tells them, before the plain pending count.
    SyncState refused = synced;
    refused.refusedCount = 1;
    // Three rows are pending besides the refused one, so the text "1 refused" shows which rule
    // wins.
    refused.pendingCount = 3;
    SyncState waiting = synced;
    waiting.waitingCount = 2;
    waiting.waitingMessage = "Server busy";
    waiting.pendingCount = 2;
    // Copied from the state without a last sync, so "2 refused" also has to win over "Not synced".
    SyncState refusedNothingPending = never;
    refusedNothingPending.refusedCount = 2;
    // The order of the rows is the order of the rules. The pending and never-synced states are
    // also stale, yet "Sync recommended" appears only when neither applies. In the first row 374
    // of 1000 is 37.4% done, so 62.6% is left, shown as 63%.
    const Case cases[] = {
        {syncingAt(374, 1000), false, "63% sync left"},
        {failed, false, "Sync failed — retry"},
        {refused, false, "1 refused"},
        {refusedNothingPending, false, "2 refused"},
        {waiting, false, "2 waiting"},
        {pending, true, "2 pending"},
        {never, true, "Not synced"},
        {synced, true, "Sync recommended"},
        {synced, false, "Up to date"},
    };
    for (const Case &c : cases) EXPECT_EQ(sync_app_bar::stateText(c.state, c.stale).toStdString(), c.text);
}

TEST(SyncAppBarTexts, BarValuesLayoutsLastSyncAndBadgeTooltips) {
    EXPECT_DOUBLE_EQ(sync_app_bar::barValue(true, 37.4), 0.374);
    EXPECT_DOUBLE_EQ(sync_app_bar::barValue(true, 99.6), 0.996);
    // When no sync is running, a value this close to the end is drawn as a full bar, while 42
    // stays 0.42. During a sync 99.6 stays 0.996, so the bar is not full before the end.
    EXPECT_DOUBLE_EQ(sync_app_bar::barValue(false, 99.6), 1.0);
    EXPECT_DOUBLE_EQ(sync_app_bar::barValue(false, 42), 0.42);
    // More than 100 percent is held at a full bar.
    EXPECT_DOUBLE_EQ(sync_app_bar::barValue(true, 140), 1.0);

    // The limits belong to the wider layout: 900 is already medium and 1280 already wide.
    EXPECT_EQ(sync_app_bar::layoutFor(899), SyncAppBarLayout::compact);
    EXPECT_EQ(sync_app_bar::layoutFor(900), SyncAppBarLayout::medium);
    EXPECT_EQ(sync_app_bar::layoutFor(1279), SyncAppBarLayout::medium);
    EXPECT_EQ(sync_app_bar::layoutFor(1280), SyncAppBarLayout::wide);

    const QDateTime now = localAt(2026, 6, 1, 12, 0);
    // The year is left out when it is the same as that of now, so March 2026 goes without and
    // December 2025 has it.
    EXPECT_EQ(SyncAppBar::formatLastSync(localAt(2026, 3, 5, 9, 7), now), "05 Mar, 09:07");
    EXPECT_EQ(SyncAppBar::formatLastSync(localAt(2025, 12, 31, 23, 59), now), "31 Dec 2025, 23:59");
    EXPECT_EQ(sync_app_bar::lastSyncText(std::nullopt, now), "Never");

    EXPECT_FALSE(sync_app_bar::showsBreadcrumb("Home"));
    EXPECT_FALSE(sync_app_bar::showsBreadcrumb("My Stores"));
    EXPECT_TRUE(sync_app_bar::showsBreadcrumb("List All Products"));

    EXPECT_EQ(sync_app_bar::notificationsTooltip(0, ""), "Notifications — open on website");
    // The bracket shows the badge's text and not the count, so 120 reads "99+". A count of 0 drops
    // the bracket.
    EXPECT_EQ(sync_app_bar::notificationsTooltip(120, "99+"), "Notifications (99+) — open on website");
    EXPECT_EQ(sync_app_bar::supportTooltip(0, ""), "Support chat — open on website");
    EXPECT_EQ(sync_app_bar::supportTooltip(3, "3"), "Support (3) — open on website");
}

class SyncAppBarTest : public AppBarsFixture {};

TEST_F(SyncAppBarTest, ThreeLayoutsByTheWindowsWidth) {
    session->selectStore(kStore);
    session->openSection(StoreNavSection::products);
    // Name and switch action are in place before the first width is tried, so it is the compact
    // layout alone that hides them at 899.
    topBar->setStoreName(QStringLiteral("Andheri Outlet"));
    topBar->setSwitchStoreAction([] {});

    showAt(899);
    EXPECT_EQ(topBar->currentLayout(), SyncAppBarLayout::compact);
    EXPECT_EQ(text("syncAppBarTitle"), "Zentora");
    EXPECT_TRUE(shown("syncAppBarSyncIcon"));
    EXPECT_FALSE(shown("syncAppBarSyncGroup"));
    EXPECT_FALSE(shown("syncAppBarStoreName"));
    EXPECT_FALSE(shown("syncAppBarSwitchStore"));
    EXPECT_FALSE(shown("syncAppBarBreadcrumb"));

    showAt(900);
    EXPECT_EQ(text("syncAppBarTitle"), "Zentora - Sellers App");
    EXPECT_FALSE(shown("syncAppBarSyncIcon"));
    EXPECT_TRUE(shown("syncAppBarSyncChip"));
    // The medium bar has the sync chip but not the time of the last sync, which appears from 1280
    // on.
    EXPECT_FALSE(shown("syncAppBarLastSync"));
    EXPECT_TRUE(shown("syncAppBarStoreName"));
    EXPECT_TRUE(shown("syncAppBarSwitchStore"));
    EXPECT_TRUE(shown("syncAppBarBreadcrumb"));
    EXPECT_EQ(text("syncAppBarSection"), "List All Products");
    EXPECT_EQ(text("syncAppBarBreadcrumbGroup"), "Products");

    showAt(1280);
    EXPECT_TRUE(shown("syncAppBarLastSync"));
    EXPECT_EQ(text("syncAppBarLastSync"), "Last sync: Never");
    EXPECT_EQ(text("syncAppBarSyncState"), "Not synced");

    // A blank name: neither the name nor the switch button, even wide.
    topBar->setStoreName(QStringLiteral("   "));
    EXPECT_FALSE(shown("syncAppBarStoreName"));
    EXPECT_FALSE(shown("syncAppBarSwitchStore"));
    // Back at home: no breadcrumb.
    session->openSection(StoreNavSection::home);
    EXPECT_FALSE(shown("syncAppBarBreadcrumb"));
}

TEST_F(SyncAppBarTest, SyncingDisablesTheButtonAndFillsTheBarInAmber) {
    // The state goes straight to the bar, so no sync has to run. The last argument is the stale
    // flag, as for stateText().
    SyncAppBarTestAccess::show(*topBar, syncingAt(374, 1000), false);
    auto *button = child<QPushButton>("syncAppBarSyncButton");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "Syncing…");
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(text("syncAppBarSyncState"), "63% sync left");
    // The fill is read from the chip's property, so the test needs no look at the painted pixels.
    EXPECT_DOUBLE_EQ(child("syncAppBarSyncChip")->property("barValue").toDouble(), 0.374);
    EXPECT_TRUE(child("syncAppBarSyncChip")->property("syncing").toBool());

    // The compact layout swaps the button for an icon, which must be disabled by the same running
    // sync.
    showAt(899);
    auto *icon = child<QToolButton>("syncAppBarSyncIcon");
    EXPECT_FALSE(icon->isEnabled());
    EXPECT_EQ(icon->toolTip(), "Syncing…");

    SyncState idle;
    idle.lastSyncAt = SyncAppBar::now();
    SyncAppBarTestAccess::show(*topBar, idle, false);
    // The pointer taken before the change is used again, so the bar has to update its icon in
    // place and not build a new one.
    EXPECT_TRUE(icon->isEnabled());
    EXPECT_EQ(icon->toolTip(), "Sync All");
}

TEST_F(SyncAppBarTest, TheLastSyncShowsInTheShortForm) {
    // Puts the app's clock in the same year as the last sync, so that the short form without the
    // year is expected.
    env.clock()->setMillis(localAt(2026, 8, 1, 10, 0).toMSecsSinceEpoch());
    SyncState synced;
    synced.lastSyncAt = localAt(2026, 3, 5, 9, 7);
    SyncAppBarTestAccess::show(*topBar, synced, true);
    EXPECT_EQ(text("syncAppBarLastSync"), "Last sync: 05 Mar, 09:07");
    EXPECT_EQ(text("syncAppBarSyncState"), "Sync recommended");
}

TEST_F(SyncAppBarTest, BadgesShowTheirPillAndTooltip) {
    server.seller().notificationCount = 120;
    // The count is set on the server, so the bar can show it only after this refresh has fetched
    // it.
    awaitOrFail(badges->refreshBadges());
    auto *bell = child<QToolButton>("syncAppBarNotifications");
    auto *support = child<QToolButton>("syncAppBarSupport");
    EXPECT_EQ(bell->property("badgeText").toString(), "99+");
    EXPECT_EQ(bell->toolTip(), "Notifications (99+) — open on website");
    // Support has nothing to count, so its badge is empty and the tooltip keeps the plain form.
    EXPECT_EQ(support->property("badgeText").toString(), "");
    EXPECT_EQ(support->toolTip(), "Support chat — open on website");
}

TEST_F(SyncAppBarTest, BackButtonFollowsTheHistory) {
    session->selectStore(kStore);
    // Selecting a store leaves no step to go back to; opening a section adds one, and the click on
    // the back button uses it up.
    EXPECT_FALSE(shown("syncAppBarBack"));
    session->openSection(StoreNavSection::orders);
    ASSERT_TRUE(shown("syncAppBarBack"));
    QTest::mouseClick(child<QToolButton>("syncAppBarBack"), Qt::LeftButton);
    EXPECT_EQ(session->section(), StoreNavSection::home);
    EXPECT_FALSE(shown("syncAppBarBack"));
}

// Answers the log-out question with a fixed value, so a test needs no dialog. The counter tells
// when the bar has asked.
class ScriptedLogout : public LogoutConfirmation {
public:
    explicit ScriptedLogout(bool answer) : answer_(answer) {}
    int asked = 0;
    QCoro::Task<bool> confirm(QWidget *) override {
        ++asked;
        co_return answer_;
    }

private:
    bool answer_;
};

TEST_F(SyncAppBarTest, LogOutOnlyOnAnExplicitYes) {
    auto no = std::make_shared<ScriptedLogout>(false);
    topBar->setLogoutConfirmation(no);
    QTest::mouseClick(child<QToolButton>("syncAppBarLogout"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return no->asked == 1; }));
    // A "no" leaves nothing to wait for, so after the question the event loop runs a little longer
    // to give a wrong log-out time to show.
    testing_support::spinFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(auth->isLoggedIn());

    // Replaces the first answer on the same bar, so the two clicks differ only in what the
    // question returns.
    auto yes = std::make_shared<ScriptedLogout>(true);
    topBar->setLogoutConfirmation(yes);
    QTest::mouseClick(child<QToolButton>("syncAppBarLogout"), Qt::LeftButton);
    EXPECT_TRUE(pollUntil([&] { return !auth->isLoggedIn(); }));
}

TEST_F(SyncAppBarTest, TheLogOutDialogsCancelAndCloseMeanNo) {
    QTest::mouseClick(child<QToolButton>("syncAppBarLogout"), Qt::LeftButton);
    QDialog *dialog = nullptr;
    // The dialog is stored from within the condition, and the wait goes on until it is visible as
    // well, since a click needs it on screen.
    ASSERT_TRUE(pollUntil([&] { return (dialog = root->findChild<QDialog *>("logoutDialog")) && dialog->isVisible(); }));
    EXPECT_EQ(dialog->windowTitle(), "Log out?");
    QTest::mouseClick(dialog->findChild<QPushButton *>("logoutCancel"), Qt::LeftButton);
    testing_support::spinFor(std::chrono::milliseconds(30));
    EXPECT_TRUE(auth->isLoggedIn());

    QTest::mouseClick(child<QToolButton>("syncAppBarLogout"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] {
        // The dialog cancelled before may still be under the root, so the visible one is picked
        // from all of that name and kept in the outer pointer.
        for (auto *d : root->findChildren<QDialog *>("logoutDialog"))
            if (d->isVisible()) return (dialog = d) != nullptr;
        return false;
    }));
    // Closes the window without either button, which has to count as a no.
    dialog->close();
    testing_support::spinFor(std::chrono::milliseconds(30));
    EXPECT_TRUE(auth->isLoggedIn());

    QTest::mouseClick(child<QToolButton>("syncAppBarLogout"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] {
        for (auto *d : root->findChildren<QDialog *>("logoutDialog"))
            if (d->isVisible()) return (dialog = d) != nullptr;
        return false;
    }));
    // The same dialog with its confirm button does log out, which shows that the two refusals
    // above were not just clicks without effect.
    QTest::mouseClick(dialog->findChild<QPushButton *>("logoutConfirm"), Qt::LeftButton);
    EXPECT_TRUE(pollUntil([&] { return !auth->isLoggedIn(); }));
}

} // namespace

} // namespace sync_app_bar_test

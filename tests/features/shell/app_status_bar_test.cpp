/*
 * Checks the status bar in two layers. The first tests pass hand-made states to the free functions
 * of app_status_bar, which return texts and flags without any window. The fixture tests then drive
 * the real bar, by its controllers or by AppStatusBarTestAccess, and read its widgets back by
 * object name. Network changes, downloads and installer starts finish later, so those tests poll
 * for a phase, a signal of progress or a message before they look at the bar.
 */
#include "app_bars_fixture.h"
#include "core/theme/app_theme.h"

#include <QDir>
#include <QFile>

namespace app_status_bar_test {

using namespace app_bars_test;
using testing_support::awaitOrFail;
using testing_support::pollUntil;
using Line = app_status_bar::ProgressLine;

namespace {

TEST(AppStatusBarTexts, SyncCellAndProgressLine) {
    SyncState failed;
    failed.status = SyncStatus::error;
    SyncState pending;
    pending.pendingCount = 3;
    struct Case {
        SyncState state;
        const char *text;
        bool attention;
        Line line;
    };
    // 3 of 8 is 37.5%, rounded up to 38%. At progress 0 the text already says 0%, but the line is
    // indeterminate because there is no share to draw yet.
    const Case cases[] = {
        {syncingAt(0, 10), "Syncing… 0%", true, Line::indeterminate},
        {syncingAt(3, 8), "Syncing… 38%", true, Line::determinate},
        // The error is told by the top bar only.
        {failed, "Data Synced", false, Line::separator},
        {pending, "3 pending sync", true, Line::separator},
    };
    for (const Case &c : cases) {
        const auto cell = app_status_bar::syncCell(c.state);
        EXPECT_EQ(cell.text.toStdString(), c.text);
        EXPECT_EQ(cell.attention, c.attention) << c.text;
        EXPECT_EQ(app_status_bar::progressLine(c.state), c.line) << c.text;
    }
}

TEST(AppStatusBarTexts, RefusedChangesAreRedWithTheServersText) {
    SyncState refused;
    refused.refusedCount = 2;
    refused.refusedMessage = "Bill 7-1 already exists";
    SyncState both = refused;
    both.pendingCount = 3;
    // A running sync hides refused changes: the progress text takes the cell, and neither the red
    // mark nor the tooltip appears, although one change is refused.
    SyncState syncing = syncingAt(3, 8);
    syncing.refusedCount = 1;
    struct Case {
        SyncState state;
        const char *text;
        bool refused;
    } cases[] = {
        {refused, "2 refused", true},
        {both, "3 pending sync · 2 refused", true},
        {syncing, "Syncing… 38%", false},
    };
    for (const Case &c : cases) {
        const auto cell = app_status_bar::syncCell(c.state);
        EXPECT_EQ(cell.text.toStdString(), c.text);
        EXPECT_EQ(cell.refused, c.refused) << c.text;
        EXPECT_EQ(cell.tooltip.toStdString(), c.refused ? "Bill 7-1 already exists" : "") << c.text;
    }
}

// A row the server keeps failing on steps aside: the cell says how many wait and why,
// and names the row's item on hover.
TEST(AppStatusBarTexts, RowsSteppingAsideSayWhy) {
    // One of the two pending rows is waiting, and the waiting text takes the place of "2 pending
    // sync". The item is named only in the tooltip, which keeps the cell short.
    SyncState waiting;
    waiting.pendingCount = 2;
    waiting.waitingCount = 1;
    waiting.waitingMessage = "Server Error";
    waiting.waitingItem = "product \u201cTea\u201d";
    const auto cell = app_status_bar::syncCell(waiting);
    EXPECT_EQ(cell.text.toStdString(), "1 waiting: Server Error");
    EXPECT_TRUE(cell.attention);
    EXPECT_EQ(cell.tooltip.toStdString(), "product \u201cTea\u201d: Server Error");
    EXPECT_EQ(syncWaitingText(waiting), "1 waiting: Server Error");
    // Without waiting rows the text is empty, so callers can test for that instead of looking at
    // the count.
    EXPECT_EQ(syncWaitingText(SyncState{}), "");
}

TEST(AppStatusBarTexts, StoreVersionAndLastSync) {
    SellerStore named;
    named.id = 7;
    named.name = "Andheri Outlet";
    SellerStore nameless;
    nameless.id = 9;
    SellerStore blank;
    blank.id = 9;
    blank.name = "  ";
    EXPECT_EQ(app_status_bar::storeCell(named, 7), "Andheri Outlet");
    EXPECT_EQ(app_status_bar::storeCell(nameless, 9), "Store #9");
    // Only an absent name falls back to the id; a name made of blanks is shown as it is.
    EXPECT_EQ(app_status_bar::storeCell(blank, 9), "  ");
    EXPECT_EQ(app_status_bar::storeCell(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(app_status_bar::shiftStoreLabel(named), "Andheri Outlet");
    EXPECT_EQ(app_status_bar::shiftStoreLabel(nameless), "Store #9");
    // The shift label always has a text and falls back to the app's name, while the store cell
    // above is left out when there is no store.
    EXPECT_EQ(app_status_bar::shiftStoreLabel(std::nullopt), "Zentora");

    using Info = platform::ProgramInfo;
    // Both parts are trimmed. A build that is empty or "0" is dropped together with its plus sign,
    // and without program information a fixed version stands in.
    EXPECT_EQ(app_status_bar::versionLabel(Info{"x", "1.0.0", "229"}), "v1.0.0+229 Windows");
    EXPECT_EQ(app_status_bar::versionLabel(Info{"x", " 1.0.0 ", " 229 "}), "v1.0.0+229 Windows");
    EXPECT_EQ(app_status_bar::versionLabel(Info{"x", "1.0.0", "0"}), "v1.0.0 Windows");
    EXPECT_EQ(app_status_bar::versionLabel(Info{"x", "1.0.0", ""}), "v1.0.0 Windows");
    EXPECT_EQ(app_status_bar::versionLabel(std::nullopt), "v1.0.0 Windows");

    // The current time is passed in, which keeps the result independent of the day the test runs.
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0));
    EXPECT_EQ(app_status_bar::lastSyncCell(std::nullopt, now), std::nullopt);
    EXPECT_EQ(app_status_bar::lastSyncCell(QDateTime(QDate(2026, 3, 5), QTime(9, 7)), now), "Last sync: 05 Mar, 09:07");
}

class AppStatusBarTest : public AppBarsFixture {};

TEST_F(AppStatusBarTest, OfflineWithPendingChanges) {
    monitor->goOffline();
    // The monitor's change reaches the bar by way of the connectivity service, so the test waits
    // for the service before it reads any text.
    ASSERT_TRUE(pollUntil([&] { return !connectivity->isOnline(); }));
    SyncState pending;
    pending.pendingCount = 3;
    AppStatusBarTestAccess::show(*statusBar, pending);
    EXPECT_EQ(text("statusBarConnectivityText"), "Offline (Local Only)");
    EXPECT_EQ(text("statusBarSyncText"), "3 pending sync");
    // The forced state holds no time of a last sync, so that cell is hidden.
    EXPECT_FALSE(shown("statusBarLastSync"));
    EXPECT_EQ(text("statusBarVersion"), "v1.0.0+229 Windows");

    AppStatusBarTestAccess::show(*statusBar, syncingAt(0, 12));
    EXPECT_EQ(text("statusBarSyncText"), "Syncing… 0%");
    // The line publishes its kind as a property, which lets the test check it without reading
    // pixels.
    EXPECT_EQ(child("statusBarProgress")->property("lineKind").toInt(), static_cast<int>(Line::indeterminate));
}

TEST_F(AppStatusBarTest, ARefusedChangeShowsInRedWithTheServersTextOnHover) {
    SyncState refused;
    refused.refusedCount = 1;
    refused.refusedMessage = "Bill 7-1 already exists";
    AppStatusBarTestAccess::show(*statusBar, refused);
    EXPECT_EQ(text("statusBarSyncText"), "1 refused");
    EXPECT_EQ(child("statusBarSync")->toolTip(), "Bill 7-1 already exists");
    // The bar uses a lighter shade of the theme's error colour, so the expected value is derived
    // in the same way. Letter case is ignored because hex colours may be written either way.
    const QString red = AppTheme::hex(AppTheme::light().colors().error.lighter(160));
    EXPECT_TRUE(child("statusBarSyncText")->styleSheet().contains(red, Qt::CaseInsensitive))
        << child("statusBarSyncText")->styleSheet().toStdString();

    // Going back to an empty state checks that the rebuild also clears the old tooltip, not just
    // the text.
    AppStatusBarTestAccess::show(*statusBar, SyncState{});
    EXPECT_EQ(text("statusBarSyncText"), "Data Synced");
    EXPECT_TRUE(child("statusBarSync")->toolTip().isEmpty());
}

TEST_F(AppStatusBarTest, WithoutAStoreTheShiftChipDoesNothing) {
    EXPECT_FALSE(shown("statusBarStore"));
    EXPECT_EQ(text("statusBarShift"), "Open shift");
    // Drops the requests made by signing in, so that any request found below must come from the
    // click.
    server.clearRequests();
    QTest::mouseClick(child("statusBarShift"), Qt::LeftButton);
    // A request would leave only after the click returns; the spin gives it time to show up before
    // the list is checked.
    testing_support::spinFor(std::chrono::milliseconds(30));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(QApplication::topLevelWidgets().size() == 1 || !QApplication::activeModalWidget());
}

TEST_F(AppStatusBarTest, AnOpenShiftOfTheSelectedStoreIsGreen) {
    session->selectStore(kStore);
    EXPECT_TRUE(shown("statusBarStore"));
    EXPECT_EQ(text("statusBarStoreText").toStdString(), auth->stores().front().name.value_or("?"));
    Json open = Json::object();
    open["id"] = 501;
    open["status"] = "OPEN";
    open["opening_cash"] = 1500.0;
    // The shift is placed on the server after the store was selected, so the controller learns of
    // it only through the refresh that follows.
    server.store(kStore).openShift = open;
    awaitOrFail(shift->refresh());
    // The opening cash of 1500.0 is shown without decimals.
    EXPECT_EQ(text("statusBarShift"), "Shift open · 1500");
    EXPECT_TRUE(child("statusBarShift")->property("shiftOpen").toBool());
}

TEST_F(AppStatusBarTest, UpdateChipIsClickableExceptWhileDownloading) {
    EXPECT_FALSE(shown("statusBarUpdate"));
    QByteArray installer(1200000, 'x');
    server.appRelease().build = 230;
    server.appRelease().version = "1.0.1";
    server.appRelease().downloadUrl = server.putDownload("Zentora-POS-Setup-230.exe", installer);
    FakeMarketplace::Script slow;
    slow.body = installer;
    slow.contentType = "application/octet-stream";
    // The body stops after 600000 of 1200000 bytes, which holds the download at 50% long enough to
    // read the chip.
    slow.stallAfterBytes = 600000;
    // Applies to one request only; the retry further down gets the whole file stored by
    // putDownload.
    server.scriptOnce("GET", "/downloads/Zentora-POS-Setup-230.exe", slow);
    // A short stall limit turns the halted download into a failure after 300 ms, so the test need
    // not wait for the usual limit.
    updater->setStallLimit(std::chrono::milliseconds(300));
    awaitOrFail(updater->checkNow());
    ASSERT_TRUE(pollUntil([&] { return updater->downloadProgress() > 0.4; }));
    EXPECT_TRUE(shown("statusBarUpdate"));
    EXPECT_EQ(text("statusBarUpdateText"), "Downloading update… 50%");
    EXPECT_FALSE(child("statusBarUpdateText")->property("clickable").toBool());

    // After the failure the chip offers the update again and becomes clickable, which is the way
    // to retry.
    ASSERT_TRUE(pollUntil([&] { return updater->updatePhase() == AppUpdatePhase::failed; }));
    EXPECT_EQ(text("statusBarUpdateText"), "Update available");
    EXPECT_TRUE(child("statusBarUpdateText")->property("clickable").toBool());
    // A click retries the download, which this time runs to the end.
    QTest::mouseClick(child("statusBarUpdateText"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return updater->updatePhase() == AppUpdatePhase::ready; }));
    EXPECT_EQ(text("statusBarUpdateText"), "Restart to update");
}

TEST_F(AppStatusBarTest, CheckButtonStartsAReadyInstallerWithoutASnackBar) {
    // Only the build is raised, and that alone is enough for the update to be offered.
    server.appRelease().build = 230;
    server.appRelease().downloadUrl = server.putDownload("Zentora-POS-Setup-230.exe", QByteArray(1200000, 'x'));
    awaitOrFail(updater->checkNow());
    ASSERT_TRUE(pollUntil([&] { return updater->updatePhase() == AppUpdatePhase::ready; }));
    // Bars shown during the check and the download are dropped, so the final check covers only
    // what follows the click.
    snacks.clear();
    QTest::mouseClick(child("statusBarCheckUpdate"), Qt::LeftButton);
    // Busy is read right after the click with no event loop in between, so it has to be set within
    // the click handler itself.
    EXPECT_TRUE(child("statusBarCheckUpdate")->property("busy").toBool());
    // The fake starter records the exit code instead of ending the process. An exit entry means
    // that the installer was started and the app then asked to quit with code 0.
    ASSERT_TRUE(pollUntil([&] { return !fakes.starter->exits.empty(); }));
    ASSERT_EQ(fakes.starter->started.size(), 1u);
    EXPECT_EQ(fakes.starter->exits.front(), 0);
    testing_support::spinFor(std::chrono::milliseconds(30));
    EXPECT_TRUE(snacks.bars.empty());
}

TEST_F(AppStatusBarTest, CheckButtonReportsAnUnreachableServerForThreeSeconds) {
    std::string gone;
    {
        // The server lives only in this block. Its address stays behind with nothing listening on
        // it, which gives a connection that fails quickly.
        FakeMarketplace closed;
        gone = closed.origin();
    }
    AuthController unreachable(gone);
    // The updater outlives this local controller, so it is pointed back at the fixture's own one
    // before the test ends.
    updater->setAuthController(unreachable);
    QTest::mouseClick(child("statusBarCheckUpdate"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return !snacks.bars.empty(); }));
    EXPECT_EQ(snacks.last()->text, "Update check failed (offline?).");
    EXPECT_EQ(snacks.last()->duration, std::chrono::milliseconds(3000));
    EXPECT_FALSE(child("statusBarCheckUpdate")->property("busy").toBool());

    // Up to date: the message names the running version.
    updater->setAuthController(*auth);
    QTest::mouseClick(child("statusBarCheckUpdate"), Qt::LeftButton);
    // The first message is still in the list, so the second check is done when the count reaches
    // 2. No newer release was set on the server, which makes the running build current.
    ASSERT_TRUE(pollUntil([&] { return snacks.bars.size() == 2; }));
    EXPECT_EQ(snacks.last()->text, "You are up to date (v1.0.0+229).");
}

} // namespace

} // namespace app_status_bar_test

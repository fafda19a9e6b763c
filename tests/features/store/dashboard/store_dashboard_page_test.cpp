/*
 * Tests the store dashboard, first its grid arithmetic as plain functions and then the page in the
 * shell's fixture. Most page tests prepare the local database or the outbox, open the page with
 * newPage, which returns once the counters are read, and then look labels up by object name. The
 * pending tile follows the sync object's state, so a test that writes to the outbox calls
 * loadLastSync before it reads the tile. Key presses are sent straight to the grid's focus widget.
 * The highlighted tile is remembered beyond the life of a page, so tests click the first tile for
 * a known start.
 */
#include "core/widgets/app_navigator.h"
#include "core/theme/app_theme.h"
#include "core/utils/time_text.h"
#include "data/local/catalog_repository.h"
#include "features/store/dashboard/store_dashboard_page.h"
#include "../../shell/shell_fixture.h"

#include <QApplication>
#include <QDir>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace store_dashboard_page_test {

using namespace shell_test;
using namespace std::chrono_literals;

namespace {

class StoreDashboardTest : public ShellFixture {
protected:
    // Pictures to look at, at the two window sizes of the shop's screens.
    void saveRenders(StoreDashboardPage *p, const char *name) {
        // The theme is set on the whole application and stays set afterwards, so the tests take
        // their pictures as their last step.
        AppTheme::light().apply(qApp);
        const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("zentora_dashboard_renders"));
        QDir().mkpath(folder);
        for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
            root->resize(size);
            p->resize(size);
            QApplication::processEvents();  // the layouts follow the new size before the grab
            const QString file = QDir(folder).filePath(QStringLiteral("%1_%2.png").arg(QLatin1String(name)).arg(size.width()));
            EXPECT_TRUE(p->grab().save(file)) << file.toStdString();
        }
    }
    // Builds the page inside root and waits for an active window, as Qt gives the keyboard focus
    // to widgets of an active window. It returns after the first count, so a test that wants to
    // see the page still loading has to build it itself. The default width of 1180 gives three
    // columns.
    StoreDashboardPage *newPage(int64_t storeId = kStore, int width = 1180) {
        auto *p = new StoreDashboardPage(storeId, root);
        root->resize(width, 800);
        p->resize(width, 800);
        root->show();
        QApplication::setActiveWindow(root);
        EXPECT_TRUE(QTest::qWaitForWindowActive(root));
        EXPECT_TRUE(pollUntil([p] { return !p->loading(); }));
        return p;
    }
    static QString text(StoreDashboardPage *p, const char *name) { return p->findChild<QLabel *>(name)->text(); }
    // A click on the first tile: the highlight starts there whatever the run remembered.
    static void tapFirstTile(StoreDashboardPage *p) {
        QTest::mouseClick(p->findChild<QWidget *>("dashboardTile:Create POS"), Qt::LeftButton, {}, QPoint(20, 20));
    }
    // Returns whether the key was consumed. The event goes to the grid directly, so the result
    // does not depend on where the focus is.
    static bool key(StoreDashboardPage *p, int k, bool autoRepeat = false, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, k, mods, QString(), autoRepeat);
        QApplication::sendEvent(p->gridFocus(), &e);
        return e.isAccepted();
    }
    // The ids run from 1 to n, so a second call in one test would repeat them. The rows go
    // straight into the table, and the repository is told about the change after the last one is
    // in.
    void putProducts(int n) {
        for (int i = 1; i <= n; ++i) {
            Json row = Json{{"id", i}, {"store_id", kStore}, {"name", "P" + std::to_string(i)}, {"archived", 0}, {"synced_at", "2026-01-01T00:00:00.000"}};
            awaitOrFail(AppDatabase::instance().insert("catalog_products", row));
        }
        CatalogRepository::markProductsChanged(kStore);
    }
};

} // namespace

TEST(StoreDashboardMoves, ArrowsStayInsideTheGrid) {
    // The grid has 12 tiles. With three columns tile 2 ends the first row, so a step right has no
    // target and a step down leads to 2 + 3 = 5. From tile 9 a step down would be 12, just past
    // the end. Moves do not wrap: tile 3 has nothing on its left, although tile 2 comes before it.
    struct Case {
        int columns, from, dx, dy;
        std::optional<int> to;
    } cases[] = {
        {3, 2, 1, 0, std::nullopt}, {3, 2, 0, 1, 5},  {2, 1, 1, 0, std::nullopt}, {2, 10, 0, 1, std::nullopt},
        {3, 1, 0, -1, std::nullopt}, {3, 3, -1, 0, std::nullopt}, {3, 4, -1, 0, 3}, {3, 9, 0, 1, std::nullopt},
        {2, 4, 0, -1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " cols from " << c.from << " by " << c.dx << "," << c.dy);
        EXPECT_EQ(StoreDashboardPage::moveFocus(c.from, c.columns, 12, c.dx, c.dy), c.to);
    }
    // With no tiles at all there is no target for a move.
    EXPECT_EQ(StoreDashboardPage::moveFocus(0, 3, 0, 1, 0), std::nullopt);
    // A width of exactly 900 still gets two columns; three begin at 901.
    EXPECT_EQ(StoreDashboardPage::columnsFor(900), 2);
    EXPECT_EQ(StoreDashboardPage::columnsFor(901), 3);
}

TEST_F(StoreDashboardTest, CountersReadDotsThenTheLocalCounts) {
    putProducts(3);
    // Built without newPage, because the dots are there only until the event loop runs and the
    // counts arrive.
    auto *p = new StoreDashboardPage(kStore, root);
    EXPECT_EQ(text(p, "dashboardCountProducts"), "...");
    EXPECT_EQ(text(p, "dashboardCountBrands"), "...");
    ASSERT_TRUE(pollUntil([p] { return !p->loading(); }));
    EXPECT_EQ(text(p, "dashboardCountProducts"), "3");
    EXPECT_EQ(text(p, "dashboardCountCategories"), "0");
    EXPECT_EQ(text(p, "dashboardCountBrands"), "0");
}

TEST_F(StoreDashboardTest, CountersAreReadAgainWhenASyncEnds) {
    auto *p = newPage();
    EXPECT_EQ(text(p, "dashboardCountProducts"), "0");
    // The page has already read 0 when these rows come in, so the 2 below shows that it reads
    // again without being reopened.
    putProducts(2);
    awaitOrFail(sync->syncAll());
    EXPECT_TRUE(pollUntil([p] { return text(p, "dashboardCountProducts") == "2"; }));
}

// The first sync of a new store starts before its dashboard exists; the counters it read
// while the pull ran must be read again when the run ends.
TEST_F(StoreDashboardTest, CountersAreReadAgainWhenASyncThatWasRunningAtOpeningEnds) {
    std::function<void()> releasePull;
    auto held = FakeMarketplace::passThrough();
    // The server's answer to the pull is held back, and the function that lets it go is kept, so
    // the test decides when the sync ends.
    held.hold = [&](std::function<void()> release) { releasePull = std::move(release); };
    server.scriptOnce("GET", "/api/desktop/stores/7/sync/pull", held);
    auto run = sync->syncAll();
    // Once the release function has arrived, the pull has reached the server and the run is
    // certain to be under way.
    ASSERT_TRUE(pollUntil([&] { return static_cast<bool>(releasePull); }));
    ASSERT_EQ(sync->state().status, SyncStatus::syncing);

    auto *p = newPage();
    EXPECT_EQ(text(p, "dashboardCountProducts"), "0");
    // These rows arrive after the page has read its counters and before the run ends, as the rows
    // of a real pull would.
    putProducts(2);
    releasePull();
    // The run is awaited before the test goes on, so that the sync does not outlive the objects it
    // works with.
    awaitOrFail(std::move(run));
    EXPECT_TRUE(pollUntil([p] { return text(p, "dashboardCountProducts") == "2"; }));
}

TEST(StoreDashboardCounts, WithoutADatabaseTheCountersReadZero) {
    testing_support::TestEnv env;  // no database opened
    // Declared after the environment, so the widget and the page inside it are destroyed before
    // it.
    QWidget root;
    auto *p = new StoreDashboardPage(12, &root);
    ASSERT_TRUE(testing_support::pollUntil([p] { return !p->loading(); }));
    EXPECT_EQ(p->findChild<QLabel *>("dashboardCountProducts")->text(), "0");
    EXPECT_EQ(p->findChild<QLabel *>("dashboardCountPending")->text(), "0");
    // With no entry to take a name from, the card falls back to the store's number.
    EXPECT_EQ(p->findChild<QLabel *>("dashboardStoreName")->text(), "Store #12");
}

TEST_F(StoreDashboardTest, PendingSyncIsGreenAtZeroAndAmberAbove) {
    awaitOrFail(AppDatabase::setMeta(CatalogRepository::lastSyncKey(kStore), time_text::localIso(kStart * 1000000)));
    // This brings the sync state up to date with the outbox; the assertion after it makes sure
    // that the test starts from zero pending changes.
    awaitOrFail(sync->loadLastSync(kStore));
    ASSERT_EQ(sync->state().pendingCount, 0);
    auto *p = newPage();
    // The colour is kept in a property of the label. The lambda reads it on each call, so the same
    // check works before and after the change.
    const auto accent = [p] { return p->findChild<QLabel *>("dashboardCountPending")->property("accent").toString(); };
    const AppTheme theme = AppTheme::light();
    EXPECT_EQ(text(p, "dashboardCountPending"), "0");
    EXPECT_EQ(accent(), AppTheme::hex(theme.colors().success));
    awaitOrFail(OutboxRepository().enqueue("mutation", "unit.upsert", Json{{"id", -1}, {"name", "kg"}}, kStore));
    // The row was put into the outbox directly, so the state is loaded again to count it. The open
    // page has to follow without being rebuilt.
    awaitOrFail(sync->loadLastSync(kStore));
    EXPECT_EQ(text(p, "dashboardCountPending"), "1");
    EXPECT_EQ(accent(), AppTheme::hex(theme.colors().warning));
}

TEST_F(StoreDashboardTest, RefusedChangesShowInRedOnThePendingTileWithTheServersText) {
    awaitOrFail(AppDatabase::setMeta(CatalogRepository::lastSyncKey(kStore), time_text::localIso(kStart * 1000000)));
    OutboxRepository outbox;
    const int64_t row = awaitOrFail(outbox.enqueue("mutation", "pos.create", Json{{"client_uuid", "7-1"}}, kStore));
    // The error text marks the row as refused by the server. Such a row no longer counts as
    // pending, which is why the tile reads 0 next to "1 refused".
    awaitOrFail(outbox.markError(row, "Bill 7-1 already exists"));
    awaitOrFail(sync->loadLastSync(kStore));
    auto *p = newPage();
    auto *refused = p->findChild<QLabel *>("dashboardRefused");
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->isVisible());
    EXPECT_EQ(refused->text(), "1 refused");
    EXPECT_EQ(refused->property("accent").toString(), AppTheme::hex(AppTheme::light().colors().error));
    // The reason is the tooltip of the whole card, so it shows wherever the pointer rests on the
    // tile.
    EXPECT_EQ(p->findChild<QWidget *>("dashboardCountPendingCard")->toolTip(), "Bill 7-1 already exists");
    EXPECT_EQ(text(p, "dashboardCountPending"), "0");

    saveRenders(p, "refused");
}

// A row the server keeps failing on steps aside: the pending tile says how many wait and
// why, and names the row's item on hover.
TEST_F(StoreDashboardTest, RowsSteppingAsideShowOnThePendingTileWithTheServersText) {
    awaitOrFail(AppDatabase::setMeta(CatalogRepository::lastSyncKey(kStore), time_text::localIso(kStart * 1000000)));
    const int64_t row = awaitOrFail(
        OutboxRepository().enqueue("mutation", "product.upsert", Json{{"id", 15}, {"name", "Tea"}}, kStore));
    // Three failures are recorded for one row in a single transaction. Unlike a refused row it is
    // still due to be sent, so it stays in the pending count, which reads 1 below.
    awaitOrFail(AppDatabase::instance().transaction([row](sqldb::SqlExec &ex) {
        for (int i = 0; i < 3; ++i) OutboxRepository::recordFailureIn(ex, row, "Server Error", "2026-03-01T10:00:00.000");
    }));
    awaitOrFail(sync->loadLastSync(kStore));
    auto *p = newPage();
    auto *waiting = p->findChild<QLabel *>("dashboardWaiting");
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(waiting->isVisible());
    EXPECT_EQ(waiting->text(), "1 waiting: Server Error");
    EXPECT_EQ(waiting->toolTip(), "product \u201cTea\u201d");
    EXPECT_EQ(text(p, "dashboardCountPending"), "1");

    saveRenders(p, "waiting");
}

TEST_F(StoreDashboardTest, StoreCardNamesTheStoreAndFollowsTheNetwork) {
    auto *p = newPage();
    EXPECT_EQ(text(p, "dashboardStoreName"), "Demo Kirana Store");
    EXPECT_EQ(text(p, "dashboardStoreLine"), "Store ID: #7 \u2022 Online & Sync Ready");
    monitor->goOffline();
    // The network change reaches the page through a signal of its own, so the new line is polled
    // for.
    EXPECT_TRUE(pollUntil([&] { return text(p, "dashboardStoreLine") == "Store ID: #7 \u2022 Offline Mode (Local Storage)"; }));

    // A selected store that the account's list lacks.
    session->selectStore(12);
    // The open page is switched to another store. The name falls back to the number, and the line
    // keeps the offline state that the page already knew.
    p->setStoreId(12);
    EXPECT_EQ(text(p, "dashboardStoreName"), "Store #12");
    EXPECT_EQ(text(p, "dashboardStoreLine"), "Store ID: #12 \u2022 Offline Mode (Local Storage)");
}

TEST_F(StoreDashboardTest, KeysMoveTheHighlightAndEnterRunsIt) {
    auto *p = newPage(kStore, 1180);
    ASSERT_EQ(p->columns(), 3);
    tapFirstTile(p);
    EXPECT_EQ(p->focusIndex(), 0);
    EXPECT_TRUE(key(p, Qt::Key_Up));    // consumed although nothing moves
    EXPECT_TRUE(key(p, Qt::Key_Left));
    EXPECT_EQ(p->focusIndex(), 0);
    EXPECT_TRUE(key(p, Qt::Key_Right));
    // The two steps right go from 0 to 1 to 2, the end of the first row; Down then adds three and
    // reaches 5.
    EXPECT_TRUE(key(p, Qt::Key_Right, true));  // a held key repeats the move
    EXPECT_EQ(p->focusIndex(), 2);
    EXPECT_TRUE(key(p, Qt::Key_Down));
    EXPECT_EQ(p->focusIndex(), 5);
    // A letter is not the grid's, so it is left unconsumed for other handlers.
    EXPECT_FALSE(key(p, Qt::Key_A));
    EXPECT_TRUE(key(p, Qt::Key_Return));
    EXPECT_EQ(session->section(), StoreNavSection::productLabel);
    // Up goes back from tile 5 to tile 2. The page is still there after the section changed,
    // because the test built it outside the shell's own switching.
    EXPECT_TRUE(key(p, Qt::Key_Up));
    // Qt reports the Enter key of the numeric keypad as a key of its own, so both are tried.
    EXPECT_TRUE(key(p, Qt::Key_Enter));
    EXPECT_EQ(session->section(), StoreNavSection::productQuickAdd);
}

// An arrow with Alt or Control held is not the grid's: Alt+Left is the shell's back key.
TEST_F(StoreDashboardTest, ArrowsWithAModifierAreLeftToTheShell) {
    auto *p = newPage(kStore, 1180);
    tapFirstTile(p);
    EXPECT_TRUE(key(p, Qt::Key_Right));
    ASSERT_EQ(p->focusIndex(), 1);
    // Tile 1 has neighbours to its left, to its right and below, so a move by mistake would change
    // the index. What the key call returns is not tested here, just that the highlight stays.
    for (int k : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) {
        for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::AltModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
            key(p, k, false, mods);
            EXPECT_EQ(p->focusIndex(), 1) << k;
        }
    }
    // The numeric keypad's arrows still move.
    EXPECT_TRUE(key(p, Qt::Key_Left, false, Qt::KeypadModifier));
    EXPECT_EQ(p->focusIndex(), 0);
}

TEST_F(StoreDashboardTest, TheHighlightedTileIsRememberedPerStore) {
    // Two store numbers of the test's own, so the tiles remembered for the store of the other
    // tests are left alone.
    constexpr int64_t kFirst = 41, kSecond = 42;
    auto *p = newPage(kSecond, 1180);
    tapFirstTile(p);
    p->setStoreId(kFirst);
    tapFirstTile(p);
    ASSERT_EQ(p->focusIndex(), 0);
    // From tile 0, two steps down lead to 3 and 6, and one step right leads to 7.
    key(p, Qt::Key_Down);
    key(p, Qt::Key_Down);
    key(p, Qt::Key_Right);
    ASSERT_EQ(p->focusIndex(), 7);
    // The page is deleted and built anew to show that the memory does not live in the page object.
    delete p;
    p = newPage(kFirst, 1180);
    EXPECT_EQ(p->focusIndex(), 7);
    p->setStoreId(kSecond);
    EXPECT_EQ(p->focusIndex(), 0);
    // Moves the second store to tile 1. The switches below must then give 7 for the first store
    // and 1 for the second, so neither store overwrites the other.
    key(p, Qt::Key_Right);
    p->setStoreId(kFirst);
    EXPECT_EQ(p->focusIndex(), 7);
    p->setStoreId(kSecond);
    EXPECT_EQ(p->focusIndex(), 1);
}

TEST_F(StoreDashboardTest, ButtonAndTileOpenTheSameAddress) {
    auto *p = newPage();
    QTest::mouseClick(p->findChild<QPushButton *>("dashboardOnlineButton"), Qt::LeftButton);
    auto *tile = p->findChild<QWidget *>("dashboardTile:Online Dashboard");
    ASSERT_TRUE(tile);
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(20, 20));
    const std::string address = server.origin() + "/StoreDashboard/7";
    // The launcher records the addresses it is given, so the list shows one opening for the button
    // and one for the tile, with the store's number 7 at the end.
    EXPECT_EQ(launcher->opened, (std::vector<std::string>{address, address}));
    EXPECT_EQ(snacks.texts(), (std::vector<std::string>{"Opening Online Dashboard in browser...",
                                                        "Opening Online Dashboard in browser..."}));
    EXPECT_EQ(snacks.last()->duration, 1s);
    // A click on a tile also moves the highlight to it; this one is the last of the twelve. The
    // grid has to hold the keyboard focus afterwards, so the arrows go on from there.
    EXPECT_EQ(p->focusIndex(), 11);
    EXPECT_TRUE(p->gridFocus()->hasFocus());
    EXPECT_TRUE(p->claimsFocus());
}

TEST_F(StoreDashboardTest, TheGridTakesTheFocusButNeverFromAnOpenPopup) {
    auto *p = newPage();
    EXPECT_TRUE(pollUntil([p] { return p->gridFocus()->hasFocus(); }));
    // The first page is removed so that the one built below has to make its own claim for the
    // focus.
    delete p;

    auto *dialog = new QDialog(root);
    auto *field = new QLineEdit(dialog);
    (new QVBoxLayout(dialog))->addWidget(field);
    NavigatorState navigator(&AppNavigator::key);
    // The dialog is pushed through the navigator, as that is how the rest of the application
    // learns that a popup is open.
    navigator.pushPopup(dialog, RouteOptions{QVariant(), false});
    field->setFocus();
    p = new StoreDashboardPage(kStore, root);
    p->show();
    // The claim steps run within 500 ms of the page's second frame.
    testing_support::spinFor(600ms);
    EXPECT_FALSE(p->gridFocus()->hasFocus());
    // The popup is taken off the navigator before the dialog is deleted, so the navigator is not
    // left with a pointer to a dead widget.
    navigator.pop();
    delete dialog;
}

} // namespace store_dashboard_page_test

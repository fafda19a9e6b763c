/*
 * Checks the store list page and its loader, first the text and merge rules as plain functions,
 * then the page itself against a fake marketplace server. Except for the focus test, the page
 * tests build their page through newPage(), which returns after the first load has ended. They
 * then type into the search field and read back the labels, the visible body and the requests the
 * server recorded. Server replies, the offline state and the known stores must be set before
 * newPage() if the first load is to meet them, and the requests of that load stay recorded until a
 * test clears them.
 */
#include "core/utils/time_text.h"
#include "data/local/catalog_repository.h"
#include "features/shell/my_stores_loader.h"
#include "features/shell/my_stores_page.h"
#include "shell_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>
#include <QTest>

namespace my_stores_page_test {

using namespace shell_test;
using namespace std::chrono_literals;

namespace {

const std::string kStores = "/api/desktop/stores";

// Role and city are fixed, so the tests tell stores apart by id and name.
Json storeJson(int64_t id, const std::string &name) {
    return Json{{"id", id}, {"name", name}, {"role", "store_owner"}, {"city", "Pune"}};
}

// Pages of `count` stores named "Mart <n>" from id 100 on, claiming `lastPage` and `total`,
// in the flat shape or nested under data.data.
FakeMarketplace::Handler pagedStores(int count, int lastPage, int total, bool nested) {
    return [=](const FakeMarketplace::Request &req, const FakeMarketplace::Params &) {
        const int page = std::stoi(req.queryValue("page").value_or("1"));
        Json items = Json::array();
        // The page number is part of the id, so no two pages share a store and a merge by id drops
        // none: page 1 holds 1100 and 1101, page 2 holds 2100 and 2101.
        for (int i = 0; i < count; ++i) items.push_back(storeJson(100 + page * 1000 + i, "Mart " + std::to_string(i)));
        Json list = Json{{"items", items}, {"last_page", lastPage}, {"total", total}};
        return FakeMarketplace::ok(nested ? Json{{"data", list}} : list);
    };
}

class MyStoresPageTest : public ShellFixture {
protected:
    // A page under the root, after its first load.
    MyStoresPage *newPage() {
        // The root owns the page. Tests that build a page per loop round delete it themselves, so
        // that pages do not pile up under the root.
        auto *p = new MyStoresPage(root);
        p->resize(1000, 700);
        root->show();
        // The spy counts signals from here on, so the load must still be running at this point.
        QSignalSpy loaded(p, &MyStoresPage::loadFinished);
        EXPECT_TRUE(loaded.wait(10000));
        return p;
    }
    // The label must exist, as its text is read without a null check.
    static QString text(MyStoresPage *p, const char *name) { return p->findChild<QLabel *>(name)->text(); }
    // isHidden() reads the label's own flag, so the answer does not depend on its parents being on
    // screen.
    static bool countShown(MyStoresPage *p) { return !p->findChild<QLabel *>("myStoresCount")->isHidden(); }
    // A message comes back as its own text, so one comparison checks both that it is showing and
    // what it says. A current widget that is neither the message nor the list counts as the
    // spinner.
    static QString body(MyStoresPage *p) {
        auto *stack = p->findChild<QStackedWidget *>("myStoresBody");
        if (stack->currentWidget()->objectName() == "myStoresMessage") return text(p, "myStoresMessage");
        if (stack->currentWidget()->objectName() == "myStoresList") return "list";
        return "spinner";
    }
    static std::vector<std::string> names(MyStoresPage *p) {
        std::vector<std::string> out;
        for (const auto &s : p->shownStores()) out.push_back(s.displayName());
        return out;
    }
    // Types into the search field and waits for the debounced load to end.
    void search(MyStoresPage *p, const QString &text) {
        // The spy must exist before the text changes, or a quick load could end unseen.
        QSignalSpy loaded(p, &MyStoresPage::loadFinished);
        p->findChild<QLineEdit *>("myStoresSearch")->setText(text);
        // A failed ASSERT leaves this helper but not the calling test, which goes on to its own
        // checks.
        ASSERT_TRUE(loaded.wait(10000));
    }
    // Gives one "page/take" entry per request, such as "1/100". A missing parameter leaves its
    // side of the slash empty.
    std::vector<std::string> pagesAsked() const {
        std::vector<std::string> out;
        for (const auto &r : server.requestsTo("GET", kStores)) {
            out.push_back(r.queryValue("page").value_or("") + "/" + r.queryValue("take").value_or(""));
        }
        return out;
    }
};

} // namespace

TEST(MyStoresLoader, TextsOfTilesAndHeader) {
    const auto store = [](Json j) { return SellerStore::fromJson(j); };
    // The role's underscore turns into a space and the city is trimmed. In the next case a blank
    // city gives way to the trimmed address line, and without a role there is no dot.
    EXPECT_EQ(MyStoresLoader::subtitle(store({{"id", 1}, {"role", "store_owner"}, {"city", " Pune "}})),
              "store owner \u00B7 Pune");
    EXPECT_EQ(MyStoresLoader::subtitle(store({{"id", 1}, {"city", "  "}, {"address_line", " 12 MG Road "}})),
              "12 MG Road");
    EXPECT_EQ(MyStoresLoader::subtitle(store({{"id", 1}})), "");

    EXPECT_EQ(MyStoresLoader::headerCount(false, 0), "");
    // A count of 0 gives no text even while loading; with stores to count, the loading text takes
    // the place of the number.
    EXPECT_EQ(MyStoresLoader::headerCount(true, 0), "");
    EXPECT_EQ(MyStoresLoader::headerCount(false, 1), "1 store");
    EXPECT_EQ(MyStoresLoader::headerCount(false, 250), "250 stores");
    EXPECT_EQ(MyStoresLoader::headerCount(true, 250), "Loading\u2026");

    EXPECT_EQ(MyStoresLoader::emptyText("  xyz "), "No store matches \"xyz\"");
    // A search of nothing but spaces counts as no search, so the text speaks of the account and
    // not of a match.
    EXPECT_EQ(MyStoresLoader::emptyText(" "), "No seller stores on this account");
}

TEST(MyStoresLoader, MergeKeepsLocalOrderAndAppendsNewStores) {
    const auto s = [](int64_t id, const std::string &name) { return SellerStore::fromJson(storeJson(id, name)); };
    // Id 2 is in both lists: it keeps its place from the first and takes its name from the second.
    // Id 9 is new, so it goes last although it leads the second list.
    const auto merged = MyStoresLoader::merge({s(1, "A"), s(2, "B"), s(3, "C")}, {s(9, "New"), s(2, "B renamed")});
    std::vector<std::string> got;
    for (const auto &m : merged) got.push_back(std::to_string(m.id) + ":" + m.displayName());
    EXPECT_EQ(got, (std::vector<std::string>{"1:A", "2:B renamed", "3:C", "9:New"}));
}

TEST_F(MyStoresPageTest, SearchPagesThroughEitherReplyShape) {
    for (bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "data.data.items" : "data.items");
        server.handle("GET", kStores, pagedStores(2, 3, 250, nested));
        auto *p = newPage();
        server.clearRequests();
        search(p, "mart");
        EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1/100", "2/100", "3/100"}));
        EXPECT_EQ(server.requestsTo("GET", kStores).front().queryValue("search"), "mart");
        // The known "Demo Wholesale Mart" fits "mart" too, yet the list holds just the 3 * 2 = 6
        // fetched stores: a search with text shows the server's result, not a merge.
        EXPECT_EQ(p->shownStores().size(), 6u);
        // The header takes the total the server claims, 250, and not the 6 stores that were
        // fetched.
        EXPECT_EQ(text(p, "myStoresCount"), "250 stores");
        EXPECT_EQ(body(p), "list");
        delete p;
    }
}

TEST_F(MyStoresPageTest, NeverMoreThanTwentyPages) {
    server.handle("GET", kStores, pagedStores(1, 50, 50, false));
    auto *p = newPage();
    // The server claims 50 pages, so it is the loader's own limit that ends the paging at 20.
    ASSERT_EQ(pagesAsked().size(), 20u);
    EXPECT_EQ(pagesAsked().back(), "20/100");
    // The empty search lists the known stores first, then the 20 fetched ones.
    EXPECT_EQ(p->shownStores().size(), 22u);
    // Without a search text the header counts the merged list, 2 + 20 = 22, and not the claimed
    // total of 50.
    EXPECT_EQ(text(p, "myStoresCount"), "22 stores");
}

TEST_F(MyStoresPageTest, OneStoreHasNoPluralS) {
    auto *p = newPage();
    search(p, "kirana");
    EXPECT_EQ(names(p), (std::vector<std::string>{"Demo Kirana Store"}));
    EXPECT_EQ(text(p, "myStoresCount"), "1 store");
}

TEST_F(MyStoresPageTest, NoLocalStoresWhileOfflineSaysSo) {
    auth->replaceStores({});
    goOffline();
    auto *p = newPage();
    // SetUp() cleared the earlier requests, so an empty record means that the page asked nothing
    // while offline.
    EXPECT_TRUE(server.requestsTo("GET", kStores).empty());
    EXPECT_EQ(body(p), "No seller stores on this account");
    EXPECT_FALSE(countShown(p));
}

TEST_F(MyStoresPageTest, OfflineListsTheKnownStoresWithoutAMessage) {
    goOffline();
    auto *p = newPage();
    EXPECT_EQ(names(p), (std::vector<std::string>{"Demo Kirana Store", "Demo Wholesale Mart"}));
    // Being offline is not told as an error as long as there are known stores to list.
    EXPECT_FALSE(p->errorText());
    EXPECT_EQ(text(p, "myStoresCount"), "2 stores");
}

TEST_F(MyStoresPageTest, NoLocalMatchShowsTheFailureOrTheNoMatchText) {
    auto *p = newPage();
    // Scripted after the first load, so that the search gets this reply. It holds a general
    // message and one for the search field, and the field's own message is the one shown.
    server.scriptOnce("GET", kStores, FakeMarketplace::fail(422, "Search is not available.",
                                                            Json{{"search", Json::array({"Search is too short."})}}));
    search(p, "xyz");
    EXPECT_EQ(body(p), "Search is too short.");

    server.scriptOnce("GET", kStores, FakeMarketplace::ok(Json{{"items", Json::array()}, {"last_page", 1}, {"total", 0}}));
    // The added space makes the text differ from the last one, without which QLineEdit reports no
    // change and no second load would end. The message shows the term trimmed.
    search(p, "xyz ");
    EXPECT_EQ(body(p), "No store matches \"xyz\"");
    EXPECT_FALSE(countShown(p));
}

TEST_F(MyStoresPageTest, KnownStoresStayWhenTheServerFails) {
    // Set before the page is built, so that its first load is the one that fails.
    server.script("GET", kStores, FakeMarketplace::fail(500, "Server Error"));
    auto *p = newPage();
    EXPECT_EQ(names(p), (std::vector<std::string>{"Demo Kirana Store", "Demo Wholesale Mart"}));
    EXPECT_FALSE(p->errorText());
    EXPECT_EQ(body(p), "list");
}

TEST_F(MyStoresPageTest, TypingFiltersAtOnceAndAsksTheServerAfterThePause) {
    auto *p = newPage();
    server.clearRequests();
    p->findChild<QLineEdit *>("myStoresSearch")->setText("whole");
    // The event loop has not run since setText(), so the filtering of the known stores has to
    // happen within that call.
    EXPECT_EQ(names(p), (std::vector<std::string>{"Demo Wholesale Mart"}));
    EXPECT_TRUE(server.requestsTo("GET", kStores).empty());
    // Polling runs the event loop, which lets the pause after typing run out and the request go
    // out.
    ASSERT_TRUE(pollUntil([&] { return !server.requestsTo("GET", kStores).empty(); }));
    EXPECT_EQ(server.requestsTo("GET", kStores).front().queryValue("search"), "whole");
}

TEST_F(MyStoresPageTest, EmptySearchAddsAServerStoreAfterTheKnownOnesAndSavesIt) {
    server.addStore(storeJson(31, "Demo New Branch"));
    auto *p = newPage();
    EXPECT_EQ(names(p), (std::vector<std::string>{"Demo Kirana Store", "Demo Wholesale Mart", "Demo New Branch"}));
    ASSERT_EQ(auth->stores().size(), 3u);
    EXPECT_EQ(auth->stores().back().id, 31);
    // The saved text is searched for the store's name, so the check does not depend on how the
    // list is laid out in it.
    const auto saved = platform::Registry::preferences().getString(AuthController::kStoresKey);
    ASSERT_TRUE(saved);
    EXPECT_NE(saved->find("Demo New Branch"), std::string::npos);
}

TEST_F(MyStoresPageTest, OpeningAStoreSelectsItRefreshesTheShiftAndSyncsOnlyWhenStale) {
    struct Case {
        int64_t hoursAgo;
        bool syncs;
    } cases[] = {{7, true}, {5, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hoursAgo);
        // The fixture starts with store 7 selected, so without this the check on the selection
        // would pass even if open() did nothing.
        session->clearSelection();
        // kStart counts seconds and localIso() takes microseconds: 7 hours back is 7 * 3600 =
        // 25200 seconds, and the factor 1000000 converts the result.
        awaitOrFail(AppDatabase::setMeta(CatalogRepository::lastSyncKey(kStore),
                                         time_text::localIso((kStart - c.hoursAgo * 3600) * 1000000)));
        awaitOrFail(sync->loadLastSync(8));  // another store was loaded last
        auto *p = newPage();
        server.clearRequests();
        awaitOrFail(p->open(p->shownStores().front()), 60s);
        EXPECT_EQ(session->selectedStoreId(), kStore);
        EXPECT_EQ(pulls() > 0, c.syncs);
        // Polled, unlike the pulls above, because the shift request may go out after open() has
        // ended.
        EXPECT_TRUE(pollUntil([&] { return !server.requestsTo("GET", "/api/desktop/stores/7/pos/shifts/current").empty(); }));
        delete p;
    }
}

TEST_F(MyStoresPageTest, ClickingATileOpensItsStore) {
    session->clearSelection();
    auto *p = newPage();
    auto *list = p->findChild<QListView *>("myStoresList");
    // Rows of a list view are not widgets, so the click goes to the viewport at the row's
    // rectangle. Row 1 is the second known store, id 8.
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_TRUE(pollUntil([&] { return session->selectedStoreId() == 8; }));
}

TEST_F(MyStoresPageTest, TheFilterHasTheFocusWhenThePageOpensAndDownEnterOpensTheFirstMatch) {
    session->clearSelection();
    root->show();
    root->activateWindow();
    // A widget gets the keyboard focus only in an active window, so the window is made active
    // before the page exists.
    ASSERT_TRUE(QTest::qWaitForWindowActive(root));
    auto *p = new MyStoresPage(root);
    p->resize(1000, 700);
    // A child made under a parent that is already visible stays hidden until it is shown itself.
    p->show();
    auto *filter = p->findChild<QLineEdit *>("myStoresSearch");
    ASSERT_TRUE(pollUntil([&] { return filter->hasFocus(); }));
    // A cashier types the store's name first, then takes it from the list.
    QTest::keyClicks(QApplication::focusWidget(), "wholesale");
    EXPECT_EQ(filter->text(), "wholesale");
    EXPECT_EQ(names(p), (std::vector<std::string>{"Demo Wholesale Mart"}));
    // Down hands the focus from the filter to the list, and the Return below goes to whichever
    // widget then has it, so the order of the two keys matters.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    auto *list = p->findChild<QListView *>("myStoresList");
    ASSERT_TRUE(list->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(pollUntil([&] { return session->selectedStoreId() == 8; }));
}

} // namespace my_stores_page_test

// The list of mirrored records: its row texts, its reads (on Enter, refresh, a new
// source, a sync that succeeded) and its empty and failed states, over the local record
// store and the app-wide sync controller.
#include "data/local/app_database.h"
#include "data/local/synced_record_repository.h"
#include "features/store/records/record_list_page.h"
#include "features/sync/sync_app_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace record_list_page_test {

using namespace sync_app_test;
using namespace record_list;

// Row texts are checked first as plain functions over parsed JSON, then a real page is driven over
// the local record store. A page test puts its records in the store, calls openPage(), acts on the
// page and waits until the spy on `loaded` has counted one more read before it looks at the rows.
// The count is what ties an action to its result, so a step that expects no read settles the event
// loop and compares the count instead. The helpers that look at the page use list_ and spy_, which
// openPage() sets, so it has to run before them.
TEST(RecordListRows, TitlesAndSubtitles) {
    struct Case {
        const char *record;
        const char *titleKey;
        std::vector<std::string> subtitleKeys;
        const char *title;
        const char *subtitle;
    };
    // A title that is missing or an empty string falls back to "#" and the id, but the number 0
    // counts as text and gives "0". Null, missing and empty subtitle parts are dropped together
    // with their separator: `status` "open" beside an empty `request_type` gives "open", with no
    // dot after it.
    const Case cases[] = {
        {R"({"id":12,"status":"open","request_type":""})", "id", {"status", "request_type"}, "#12", "open"},
        {R"({"id":5,"status":"open","discount_price":250,"customer_name":"Ravi"})", "product_name",
         {"status", "discount_price", "customer_name"}, "#5", "open \u00b7 250 \u00b7 Ravi"},
        {R"({"id":5,"product_name":""})", "product_name", {}, "#5", ""},
        {R"({"id":9,"name":0,"phone":null})", "name", {"phone", "email"}, "0", ""},
        {R"({"id":9,"name":""})", "name", {"phone"}, "#9", ""},
        {R"({"id":3,"name":"Diwali","discount_value":12.5,"end_date":null})", "name", {"discount_value", "end_date"},
         "Diwali", "12.5"},
        {R"({"id":4,"body":"Hi","likes":0,"comments":2})", "body", {"likes", "comments"}, "Hi", "0 \u00b7 2"},
    };
    for (const Case &c : cases) {
        const Json r = Json::parse(c.record);
        EXPECT_EQ(recordTitle(r, c.titleKey), QString::fromUtf8(c.title)) << c.record;
        EXPECT_EQ(recordSubtitle(r, c.subtitleKeys), QString::fromUtf8(c.subtitle)) << c.record;
    }
}

namespace {

class RecordListPageTest : public SyncAppFixture {
protected:
    void SetUp() override {
        SyncAppFixture::SetUp();
        root->show();
    }

    // Waits for the write to end, so a read started afterwards finds the records. Records put
    // earlier under other ids stay: a later put adds to the list.
    static void put(const std::string &entity, int64_t store, std::vector<Json> records) {
        awaitOrFail(SyncedRecordRepository().upsert(entity, store, std::move(records)));
    }
    static Json ret(int64_t id, const std::string &status) { return Json{{"id", id}, {"status", status}}; }

    // The spy is connected before the event loop runs again, so the first `loaded` is counted. The
    // wait is for at least one read, not exactly one, because a page opened while the sync status
    // is success reads twice.
    RecordListPage *openPage(RecordListPage::Spec spec = {"returns", "Returns", "id", {"status", "request_type"}}) {
        list_ = new RecordListPage(kStore, std::move(spec), page);
        spy_ = std::make_unique<QSignalSpy>(list_, &RecordListPage::loaded);
        list_->resize(1000, 600);
        list_->show();
        EXPECT_TRUE(pollUntil([&] { return spy_->count() >= 1; }));
        return list_;
    }
    QStringList titles() const {
        QStringList out;
        auto *m = list_->list()->model();
        for (int i = 0; i < m->rowCount(); ++i) out << m->index(i, 0).data().toString();
        return out;
    }
    // Tells which of the body's widgets is showing: a label gives its own text, the list gives
    // "<rows>", and whatever else is current is taken for the spinner.
    QString shownText() const {
        auto *body = list_->findChild<QStackedWidget *>("recordListBody");
        if (auto *l = qobject_cast<QLabel *>(body->currentWidget())) return l->text();
        return body->currentWidget() == list_->list() ? QStringLiteral("<rows>") : QStringLiteral("<spinner>");
    }
    // Gives a read that should not happen the chance to start and be counted. It runs event passes
    // without waiting for time to go by, so it suits checks that a count has stayed the same.
    static void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    RecordListPage *list_ = nullptr;
    std::unique_ptr<QSignalSpy> spy_;
};

} // namespace

TEST_F(RecordListPageTest, ListsNewestFirstAndSearchesOnlyOnEnter) {
    // The ids go in unsorted, as 3, 11, 7, and must come out as 11, 7, 3. The record of store 8
    // and the one in `packages` must stay out of the list.
    put("returns", kStore, {ret(3, "open"), ret(11, "closed"), Json{{"id", 7}, {"reason", "late"}}});
    put("returns", 8, {ret(50, "open")});
    put("packages", kStore, {ret(60, "shipped")});
    openPage();
    EXPECT_EQ(titles(), (QStringList{"#11", "#7", "#3"}));
    EXPECT_EQ(shownText(), "<rows>");
    auto *title = list_->findChild<QLabel *>("recordListTitle");
    EXPECT_EQ(title->text(), "Returns");
    EXPECT_EQ(list_->searchField()->placeholderText(), "Search");

    // Typing reads nothing; Enter reads with the text, over the whole record, keys too.
    const int reads = spy_->count();
    list_->searchField()->setFocus();
    QTest::keyClicks(list_->searchField(), "sta");
    settle();
    EXPECT_EQ(spy_->count(), reads);
    EXPECT_EQ(titles().size(), 3);
    list_->searchField()->clear();
    // No value holds this word. Records 11 and 3 match through their key `status`, while record 7
    // has just `id` and `reason` and drops out.
    QTest::keyClicks(list_->searchField(), "status");
    QTest::keyClick(list_->searchField(), Qt::Key_Return);
    ASSERT_TRUE(pollUntil([&] { return spy_->count() == reads + 1; }));
    EXPECT_EQ(titles(), (QStringList{"#11", "#3"}));
    // A search of blanks counts as no search, so all three records come back.
    list_->searchField()->setText("   ");
    QTest::keyClick(list_->searchField(), Qt::Key_Return);
    ASSERT_TRUE(pollUntil([&] { return spy_->count() == reads + 2; }));
    EXPECT_EQ(titles().size(), 3);

    // Refresh reads again; another source reads that one.
    put("returns", kStore, {ret(12, "open")});
    QTest::mouseClick(list_->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return spy_->count() == reads + 3; }));
    EXPECT_EQ(titles().front(), "#12");
    // A new source starts its own read without a click, and the title follows it.
    list_->setSource(kStore, {"packages", "Packages", "id", {"status"}});
    ASSERT_TRUE(pollUntil([&] { return spy_->count() == reads + 4; }));
    EXPECT_EQ(titles(), (QStringList{"#60"}));
    EXPECT_EQ(title->text(), "Packages");
}

TEST_F(RecordListPageTest, NoRecordsKeepsTheSearchAndRefresh) {
    // Nothing was put in the store, so this read succeeds with no rows, which is a different state
    // from a failed read.
    openPage();
    EXPECT_EQ(shownText(), kEmptyText);
    EXPECT_TRUE(list_->searchField()->isVisible());
    EXPECT_TRUE(list_->refreshButton()->isVisible());
    // The focus policy is a set of flags, so the test looks for the Tab bit and not for one exact
    // policy.
    EXPECT_TRUE(list_->refreshButton()->focusPolicy() & Qt::TabFocus);
}

TEST_F(RecordListPageTest, ASyncThatSucceedsReadsAgainWithTheCurrentSearch) {
    put("returns", kStore, {ret(3, "open"), ret(4, "closed")});
    openPage();
    // The status has to start as idle, or the touch further down would be no change of status and
    // would cause no read.
    ASSERT_EQ(sync->state().status, SyncStatus::idle);
    settle();
    EXPECT_EQ(spy_->count(), 1);
    list_->searchField()->setText("closed");
    QTest::keyClick(list_->searchField(), Qt::Key_Return);
    ASSERT_TRUE(pollUntil([&] { return spy_->count() == 2; }));

    // None (idle) to success: one read, with the search box's text.
    put("returns", kStore, {ret(5, "closed")});
    awaitOrFail(sync->touchLastSync());
    ASSERT_TRUE(pollUntil([&] { return spy_->count() == 3; }));
    EXPECT_EQ(titles(), (QStringList{"#5", "#4"}));
    // Success to success: none.
    awaitOrFail(sync->touchLastSync());
    settle();
    EXPECT_EQ(spy_->count(), 3);
}

TEST_F(RecordListPageTest, APageBuiltWhileTheStatusIsSuccessReadsTwice) {
    awaitOrFail(sync->touchLastSync());
    ASSERT_EQ(sync->state().status, SyncStatus::success);
    openPage();
    ASSERT_TRUE(pollUntil([&] { return spy_->count() == 2; }));
    // A third read would show up here, after the two that are expected.
    settle();
    EXPECT_EQ(spy_->count(), 2);
}

TEST_F(RecordListPageTest, AFailedReadSaysSoAndKeepsTheRowsItHad) {
    put("returns", kStore, {ret(3, "open")});
    openPage();
    ASSERT_EQ(titles(), (QStringList{"#3"}));
    // The record store's table gone: every read fails.
    awaitOrFail(AppDatabase::instance().execute("ALTER TABLE synced_records RENAME TO synced_records_gone"));
    QTest::mouseClick(list_->refreshButton(), Qt::LeftButton);
    // `loaded` is emitted for a failed read too, so the count still marks its end.
    ASSERT_TRUE(pollUntil([&] { return spy_->count() == 2; }));
    EXPECT_EQ(titles(), (QStringList{"#3"}));
    EXPECT_EQ(shownText(), "<rows>");
    ASSERT_TRUE(snacks.last());
    EXPECT_NE(snacks.last()->text.find("Could not read the records on this device"), std::string::npos);

    // The new source has no rows of its own to keep, so the failure takes the place of the list
    // and is not just a snack.
    list_->setSource(kStore, {"packages", "Packages", "id", {}});
    ASSERT_TRUE(pollUntil([&] { return spy_->count() == 3; }));
    EXPECT_FALSE(list_->loading());
    EXPECT_TRUE(shownText().startsWith("Could not read the records on this device: ")) << shownText().toStdString();
    awaitOrFail(AppDatabase::instance().execute("ALTER TABLE synced_records_gone RENAME TO synced_records"));
}

} // namespace record_list_page_test

// The orders page through its real widgets over fakes of the record store, the sync
// controller and the count request: when it reads, counts and syncs, the cards, the
// search, the date picker, the failed read with its Retry, and the renders of each state.
#include "../../../core/widgets/render_util.h"
#include "core/widgets/table/table_maker_frame.h"
#include "core/widgets/table/table_maker_menu.h"
#include "features/store/orders/store_orders_page.h"
#include "features/store/orders/store_orders_state.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCoroSignal>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <stdexcept>

namespace store_orders_page_test {

using namespace testing_support;
namespace q = orders_query;

namespace {

// The record store: counts reads, can hold them until released and can fail them.
struct FakeRecords {
    std::vector<Json> rows;
    int reads = 0;
    // Looked at when a read starts. Clearing it later does not free a read that is already
    // waiting; that takes release().
    bool hold = false;
    // Looked at after the wait, so a held read can still be made to fail before it is released.
    std::optional<std::string> failWith;
    QTimer gate;  // its timeout releases held reads

    // Single shot, so one release gives one timeout; a repeating timer at 0 would keep firing.
    FakeRecords() { gate.setSingleShot(true); }
    // The timeout comes from the event loop, not from inside this call. A release with no read
    // waiting has no later effect, because the signal is gone by the time the next read waits.
    void release() { gate.start(0); }
};

// Counts the read as it starts, before any hold, so a test can wait for reads == 1 and know that
// the read is under way. The pointer is used again after the wait, so the FakeRecords must outlive
// the coroutine.
QCoro::Task<std::vector<Json>> fakeRead(FakeRecords *f) {
    ++f->reads;
    if (f->hold) co_await qCoro(&f->gate, &QTimer::timeout);
    // The exception is stored in the task and thrown again where the page awaits it, which is how
    // a failing store reaches the page.
    if (f->failWith) throw std::runtime_error(*f->failWith);
    // A copy first: co_return of a member would move it away.
    std::vector<Json> rows = f->rows;
    co_return rows;
}

struct FakeStats {
    int requests = 0;
    Json orders = Json::object();
    bool fail = false;
};

QCoro::Task<ApiResponse> fakeStats(FakeStats *f) {
    ++f->requests;
    ApiResponse r;
    r.ok = !f->fail;
    // The counts are wrapped under "orders", the key that parseServerStats reads. An empty object
    // is a valid answer too and leaves the cards on their local counts.
    if (!f->fail) r.data = Json{{"orders", f->orders}};
    co_return r;
}

// The sync controller: every orders sync goes to syncing and waits for release, then
// ends in `endStatus`.
class FakeSync : public OrdersSyncSource {
public:
    SyncStatus current = SyncStatus::idle;
    SyncStatus endStatus = SyncStatus::success;
    // One entry for each sync asked for, holding its force flag, so a test can check the number of
    // syncs and their kind in one comparison.
    std::vector<bool> calls;
    QTimer gate;

    FakeSync() { gate.setSingleShot(true); }
    SyncStatus status() const override { return current; }
    // The call is noted and the status turned to syncing before the first wait, so both are
    // visible as soon as the page has called. The end status is read after the wait and may still
    // be changed until release().
    QCoro::Task<void> syncOrdersLight(bool force) override {
        calls.push_back(force);
        set(SyncStatus::syncing);
        co_await qCoro(&gate, &QTimer::timeout);
        set(endStatus);
    }
    // The value is stored before the signal goes out, because a listener that asks status() from
    // its handler must see the new one.
    void set(SyncStatus s) {
        current = s;
        emit changed();
    }
    void release() { gate.start(0); }
};

Json order(int64_t id, const char *state, const char *channel, const char *createdAt, double paid) {
    Json o = Json::object();
    o["id"] = id;
    o["status"] = state;
    o["checkout_type"] = channel;
    o["created_at"] = createdAt;
    o["amount_paid"] = paid;
    o["grand_total"] = paid;
    return o;
}

// Runs what is due now: posted events and zero timers, a few rounds.
void settle() {
    // One pass is not enough: an event may resume a coroutine that posts the next piece of work.
    // Tests call this before checking an exact count, so that a surplus read or sync has had time
    // to appear.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

class StoreOrdersPageTest : public ::testing::Test {
protected:
    static constexpr int64_t kStore = 7;

    // Open dialogs are rejected first, and the events that follow run while the page still exists.
    // The window then goes before the fakes, which are members of the fixture and are used by the
    // page through plain pointers.
    void TearDown() override {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) d->reject();
        settle();
        // A test that closed the window itself has set the pointer to null, and deleting null does
        // nothing.
        delete window;
        window = nullptr;
        settle();
    }

    StoreOrdersPage::Services services() {
        StoreOrdersPage::Services s;
        FakeRecords *r = &records;
        FakeStats *st = &stats;
        // The lambda is no coroutine itself; it hands the pointer to one as an argument. The
        // pointer is thereby kept in the coroutine's own frame, and a read under way does not
        // depend on the lambda or its captures.
        s.readOrders = [r](int64_t) { return fakeRead(r); };
        s.orderStats = [st](int64_t) { return fakeStats(st); };
        s.sync = &sync;
        return s;
    }
    StoreOrdersPage *open(QSize size = {1280, 800}) {
        window = new QWidget;
        window->resize(size);
        auto *column = new QVBoxLayout(window);
        column->setContentsMargins(0, 0, 0, 0);
        page = new StoreOrdersPage(kStore, services(), window);
        column->addWidget(page);
        window->show();
        // The wait runs the event loop, so the page may have started or finished its first read by
        // the time open() returns. Tests that need a hold or a failure set it before this call.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return page;
    }
    // Searches the window's whole object tree by name and gives null when nothing matches, so a
    // renamed widget shows up as a null pointer in the test.
    template <typename T = QWidget> T *child(const char *name) const {
        return window->findChild<T *>(QString::fromLatin1(name));
    }
    OrderStatusCardButton *card(const QString &key) const {
        return window->findChild<OrderStatusCardButton *>(QStringLiteral("OrderStatusCard_") + key);
    }
    QString shownBody() const {
        // The loading page is known by the spinner inside it, the other pages by their own object
        // name.
        QWidget *shown = child<QStackedWidget>("TableMakerBody")->currentWidget();
        return shown->findChild<QWidget *>("TableMakerSpinner") ? QStringLiteral("TableMakerSpinner")
                                                               : shown->objectName();
    }
    // Covers the current page of rows, not the whole filtered list.
    QStringList shownIds() const {
        QStringList out;
        for (const Json *r : page->state().pageRows()) out << QString::number(r->value("id", int64_t(0)));
        return out;
    }
    // Goes through focus and key presses so that the field's Enter handling is tested too. An
    // empty text clears the field and applies an empty search.
    void searchFor(const char *text) {
        auto *field = child<QLineEdit>("TableMakerSearchField");
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    TableMakerChoiceMenu *shownMenu(const char *name) const {
        // Menus are windows of their own, so they are looked up among the application's top-level
        // widgets. The visibility check passes over a menu that was closed but not yet deleted.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(name) && w->isVisible()) return qobject_cast<TableMakerChoiceMenu *>(w);
        return nullptr;
    }
    // Opens the menu with a real click, then picks the entry by its label, so the order of the
    // columns can change freely. The fatal checks leave just this helper; the calling test goes
    // on.
    void chooseSearchColumn(const QString &label) {
        QTest::mouseClick(child<QToolButton>("TableMakerSearchIn"), Qt::LeftButton);
        TableMakerChoiceMenu *menu = nullptr;
        ASSERT_TRUE(pollUntil([&] { return (menu = shownMenu("TableMakerSearchInMenu")) != nullptr; }));
        for (int i = 0; i < int(menu->entries().size()); ++i)
            if (menu->entries()[size_t(i)].label == label) {
                menu->choose(i);
                return;
            }
        FAIL() << "no entry " << label.toStdString();
    }
    QDialog *shownPicker() const {
        // A rejected picker can exist for a while before it is deleted, so being visible is part
        // of the match.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->objectName() == "OrdersDatePicker")
                return d;
        return nullptr;
    }
    // 45 orders, 23 placed and 22 delivered, newest first by id.
    void seedMany() {
        for (int i = 1; i <= 45; ++i) {
            char at[32];
            // Days run from 1 to 28 and then start over, so orders 14 and 42 both fall on 15
            // January at 10:00. The date test counts on that pair.
            std::snprintf(at, sizeof at, "2024-01-%02dT10:00:00", 1 + i % 28);
            // Multiples of 3 are online, which makes 15 online orders and 30 from the pos channel.
            records.rows.push_back(order(i, i % 2 ? "placed" : "delivered", i % 3 ? "pos" : "online", at, i));
        }
    }

    FakeRecords records;
    FakeStats stats;
    FakeSync sync;
    QWidget *window = nullptr;
    StoreOrdersPage *page = nullptr;
};

} // namespace

TEST_F(StoreOrdersPageTest, OpenedIdleReadsCountsAndSyncsOnceThenReadsTwiceAfterTheSync) {
    seedMany();
    open();
    ASSERT_TRUE(pollUntil([&] { return !sync.calls.empty() && stats.requests == 1; }));
    // The poll ends as soon as the first numbers are reached; this gives a second read or count
    // the chance to show before the exact checks.
    settle();
    EXPECT_EQ(records.reads, 1);
    EXPECT_EQ(stats.requests, 1);
    EXPECT_EQ(sync.calls, std::vector<bool>{false});
    EXPECT_EQ(shownBody(), "TableMakerTable");

    sync.release();
    // The gate has held the sync until now, so the two further reads, each with its count request,
    // belong to the end of the sync.
    ASSERT_TRUE(pollUntil([&] { return records.reads == 3 && stats.requests == 3; }));
    settle();
    EXPECT_EQ(records.reads, 3) << "its own read and the one after the success, no more";
    EXPECT_EQ(sync.calls.size(), 1u) << "no second sync";
}

TEST_F(StoreOrdersPageTest, OpenedWhileSyncingNeitherSyncsNorReadsAgain) {
    seedMany();
    // Set before the page exists, so it is the status the page finds when it opens.
    sync.current = SyncStatus::syncing;
    open();
    ASSERT_TRUE(pollUntil([&] { return !page->state().loading() && stats.requests == 1; }));
    settle();
    EXPECT_EQ(records.reads, 1);
    EXPECT_TRUE(sync.calls.empty());

    // The refresh button asks for a forced sync all the same, and reads at once.
    auto *refresh = child<QToolButton>("TableMakerReload");
    EXPECT_EQ(refresh->toolTip(), "Refresh orders (background sync)");
    QTest::mouseClick(refresh, Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return !sync.calls.empty(); }));
    EXPECT_EQ(sync.calls, std::vector<bool>{true});
    // The forced sync is still waiting at its gate, so the second read cannot be the one that
    // follows a sync.
    EXPECT_EQ(records.reads, 2);
}

TEST_F(StoreOrdersPageTest, ABackgroundReadKeepsThePageAndTakesTheNewCounts) {
    seedMany();
    sync.endStatus = SyncStatus::error;  // a failed sync: no success reload, its own read still runs
    open();
    ASSERT_TRUE(pollUntil([&] { return !sync.calls.empty(); }));
    // The page is turned while the sync is still waiting, so the read that follows it meets a user
    // on page 3.
    QTest::mouseClick(child<QToolButton>("TableMakerNext"), Qt::LeftButton);
    QTest::mouseClick(child<QToolButton>("TableMakerNext"), Qt::LeftButton);
    ASSERT_EQ(page->state().page(), 3);
    records.rows.push_back(order(46, "hold", "pos", "2024-02-01T10:00:00", 5));
    // The records will hold one order on hold, so a 9 on the card can only be the server's number.
    stats.orders = Json{{"hold", 9}};
    sync.release();
    ASSERT_TRUE(pollUntil([&] { return page->state().recordCount() == 46; }));
    EXPECT_EQ(page->state().page(), 3);
    // Checked without a further wait: the new counts have to arrive in the same step as the new
    // records.
    EXPECT_EQ(card("hold")->card().count, 9);
}

TEST_F(StoreOrdersPageTest, ClosedMidReadChangesNothing) {
    seedMany();
    records.hold = true;
    open();
    ASSERT_TRUE(pollUntil([&] { return records.reads == 1; }));
    EXPECT_EQ(shownBody(), "TableMakerSpinner") << "the spinner shows while the read runs";
    // The page goes away while its read is still waiting. The fake store belongs to the fixture,
    // so the read can finish after the release, and its result must reach no one.
    delete window;
    window = nullptr;
    records.release();
    settle();
    // Opening goes on to the count request and the sync after the read, so a page closed before
    // that must start neither.
    EXPECT_EQ(stats.requests, 0);
    EXPECT_TRUE(sync.calls.empty());
}

TEST_F(StoreOrdersPageTest, CardsShowServerCountsAndFilterByKeyboard) {
    records.rows = {order(1, "delivered", "pos", "2024-01-01T10:00:00", 10),
                    order(2, "delivered", "online", "2024-01-02T10:00:00", 20),
                    order(3, "delivered", "pos", "2024-01-03T10:00:00", 30),
                    order(4, "CREATED", "pos", "2024-01-04T10:00:00", 40)};
    // A zero and a total that disagree with the four records make it visible which source a card
    // shows: locally these would be 3 and 4.
    stats.orders = Json{{"delivered", 0}, {"all", 12}};
    open();
    // The local count is 3, so a zero on this card is the sign that the server's answer has been
    // taken over.
    ASSERT_TRUE(pollUntil([&] { return stats.requests == 1 && card("delivered")->card().count == 0; }));
    EXPECT_EQ(card("all")->card().count, 12);
    EXPECT_EQ(card("created")->card().count, 1) << "the server lacks the key: the local count";
    EXPECT_EQ(card("pos")->card().count, 3);
    EXPECT_EQ(card("all")->width(), 88);
    EXPECT_EQ(card("return_requested")->width(), 118);
    EXPECT_TRUE(card("all")->selected());

    // Tab from the refresh button reaches the cards; Space and Enter select.
    child<QToolButton>("TableMakerReload")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), card("all"));
    // Three steps lead from "all" over "pos" and "online" to "created", so the Tab order is the
    // order of the strip.
    for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), card("created"));
    QTest::keyClick(card("created"), Qt::Key_Return);
    EXPECT_TRUE(card("created")->selected());
    EXPECT_EQ(shownIds(), QStringList{"4"});
    // The next card is "hold", which no record has. Selecting it also shows the text of an empty
    // result.
    QTest::keyClick(card("created"), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(page->state().statusKey(), "hold");
    EXPECT_EQ(shownBody(), "TableMakerEmpty");
    EXPECT_EQ(child<QLabel>("TableMakerEmpty")->text(), "No matching records found");
}

TEST_F(StoreOrdersPageTest, SearchHintsAndThePageNumber) {
    seedMany();
    open();
    ASSERT_TRUE(pollUntil([&] { return !page->state().loading(); }));
    auto *field = child<QLineEdit>("TableMakerSearchField");
    EXPECT_EQ(field->placeholderText(), "Search..");
    EXPECT_EQ(child<QLabel>("TableMakerSearchCaption")->text(), "Search In Order Status");
    // The date button belongs to the Created At search and stays hidden for other columns.
    EXPECT_FALSE(child("OrdersPickDate")->isVisible());
    chooseSearchColumn("Type");
    EXPECT_EQ(field->placeholderText(), "POS / online");

    // Typing changes nothing until Enter.
    field->setFocus();
    QTest::keyClicks(field, "Online");
    // The field text and the applied search are separate: all 45 orders still show until Return
    // applies what was typed.
    EXPECT_EQ(page->state().filteredCount(), 45);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(page->state().filteredCount(), 15);
    EXPECT_EQ(page->state().page(), 1);

    // The search has to be cleared first, so that the full list and its third page are back for
    // the operator check.
    searchFor("");
    QTest::mouseClick(child<QToolButton>("TableMakerNext"), Qt::LeftButton);
    QTest::mouseClick(child<QToolButton>("TableMakerNext"), Qt::LeftButton);
    ASSERT_EQ(page->state().page(), 3);
    QTest::mouseClick(child<QToolButton>("TableMakerOperator"), Qt::LeftButton);
    TableMakerChoiceMenu *ops = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (ops = shownMenu("TableMakerOperatorMenu")) != nullptr; }));
    ops->choose(1);
    EXPECT_EQ(page->state().operatorKey(), "equals");
    EXPECT_EQ(page->state().page(), 3) << "a new operator keeps the page";

    searchFor("zzz");
    EXPECT_EQ(shownBody(), "TableMakerEmpty");
    // With no rows the first number is 0 as well; counting from page 1 alone would have given 1.
    EXPECT_EQ(child<QLabel>("TableMakerShowing")->text(), "Showing 0 to 0 of 0 entries");
}

TEST_F(StoreOrdersPageTest, ChoosingCreatedAtOpensThePickerAndAPickedDaySearchesIt) {
    seedMany();
    // One minute before midnight and without an offset, so any shift between time zones that moved
    // it forward would drop it from the day searched below.
    records.rows.push_back(order(100, "placed", "pos", "2024-01-15T23:59:00", 1));
    open();
    ASSERT_TRUE(pollUntil([&] { return !page->state().loading(); }));
    QTest::mouseClick(child<QToolButton>("TableMakerNext"), Qt::LeftButton);
    QTest::mouseClick(child<QToolButton>("TableMakerNext"), Qt::LeftButton);
    ASSERT_EQ(page->state().page(), 3);

    // Choosing the column is enough to open the picker; no click on the date button is needed.
    chooseSearchColumn("Created At");
    QDialog *picker = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (picker = shownPicker()) != nullptr; }));
    auto *calendar = picker->findChild<QCalendarWidget *>("OrdersDatePickerCalendar");
    EXPECT_EQ(calendar->minimumDate(), QDate(2020, 1, 1));
    // The range ends on 1 January of next year and is worked out from today, so the test does not
    // age.
    EXPECT_EQ(calendar->maximumDate(), QDate(QDate::currentDate().year() + 1, 1, 1));
    EXPECT_EQ(calendar->selectedDate(), QDate::currentDate());
    EXPECT_EQ(child<QLineEdit>("TableMakerSearchField")->placeholderText(), "yyyy-mm-dd");
    // Esc cancels: nothing changes.
    QTest::keyClick(calendar, Qt::Key_Escape);
    ASSERT_TRUE(pollUntil([&] { return shownPicker() == nullptr; }));
    // The column has changed by now, but without a picked day no search is applied, so the rows
    // and the page stay.
    EXPECT_EQ(page->state().appliedSearch(), "");
    EXPECT_EQ(page->state().page(), 3);

    // The calendar button opens it again on the typed day; arrows and Enter pick.
    auto *field = child<QLineEdit>("TableMakerSearchField");
    // The text is set but not applied with Enter; the picker still has to open on that day instead
    // of today.
    field->setText("2024-01-14");
    auto *button = child<QToolButton>("OrdersPickDate");
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->toolTip(), "Pick date");
    // The dialog is a child of the window and outlives its closing for a moment. Waiting for its
    // deletion makes sure that the picker found next is the new one.
    ASSERT_TRUE(pollUntil([&] { return window->findChildren<QDialog *>().isEmpty(); })) << "the first picker is gone";
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return (picker = shownPicker()) != nullptr; }));
    calendar = picker->findChild<QCalendarWidget *>("OrdersDatePickerCalendar");
    EXPECT_EQ(calendar->selectedDate(), QDate(2024, 1, 14));
    // The calendar's day grid is an inner view that takes the arrow keys, so the focus has to go
    // there and not to the calendar itself.
    QWidget *grid = calendar->findChild<QAbstractItemView *>();
    ASSERT_NE(grid, nullptr);
    grid->setFocus();
    // One step to the right goes from the 14th to the 15th. Moving changes just the calendar's
    // selection; Return is what picks the day.
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(calendar->selectedDate(), QDate(2024, 1, 15));
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(pollUntil([&] { return shownPicker() == nullptr && page->state().appliedSearch() == "2024-01-15"; }));
    EXPECT_EQ(field->text(), "2024-01-15");
    EXPECT_EQ(page->state().searchColumn(), "Created_At");
    EXPECT_EQ(page->state().page(), 1);
    // The day as written: that evening's order and the two of that morning.
    EXPECT_EQ(shownIds(), (QStringList{"100", "14", "42"}));
}

TEST_F(StoreOrdersPageTest, AFailedReadShowsItsTextAndRetryReadsAgain) {
    // Set before the page opens, so the first read already fails and there are no earlier orders
    // to fall back on.
    records.failWith = "database disk image is malformed";
    open();
    ASSERT_TRUE(pollUntil([&] { return !page->state().loading(); }));
    EXPECT_EQ(shownBody(), "TableMakerErrorPage");
    EXPECT_EQ(child<QLabel>("TableMakerError")->text(),
              "The orders could not be read: database disk image is malformed");
    auto *retry = child<QPushButton>("TableMakerRetry");
    ASSERT_TRUE(retry && retry->isVisible());
    EXPECT_EQ(retry->text(), "Retry");

    // Both the failure and the empty store are put right before the click, because the retry
    // starts its read at once.
    records.failWith.reset();
    seedMany();
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return records.reads == 2 && shownBody() == "TableMakerTable"; }));
    EXPECT_EQ(page->state().recordCount(), 45);
    EXPECT_FALSE(page->state().errorText());

    // A later failure keeps the orders shown, with the text and Retry above them.
    records.failWith = "disk I/O error";
    sync.release();  // let the first sync end so the refresh can sync again
    QTest::mouseClick(child<QToolButton>("TableMakerReload"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return page->state().errorText().has_value(); }));
    EXPECT_EQ(shownBody(), "TableMakerTable");
    EXPECT_EQ(page->state().recordCount(), 45);
    ASSERT_TRUE(child("OrdersReadFailed")->isVisible());
    EXPECT_EQ(child<QLabel>("OrdersReadFailedText")->text(), "The orders could not be read: disk I/O error");
    records.failWith.reset();
    // The released sync and the refresh may start reads of their own, so the check below asks for
    // more reads than now instead of an exact number.
    const int before = records.reads;
    QTest::mouseClick(child<QPushButton>("OrdersReadFailedRetry"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return records.reads > before && !page->state().errorText(); }));
    // The banner has to go as soon as a read succeeds, although the table under it stayed in view
    // the whole time.
    EXPECT_FALSE(child("OrdersReadFailed")->isVisible());
}

// ---- Renders for a person to look at.

class StoreOrdersRender : public StoreOrdersPageTest, public ::testing::WithParamInterface<QSize> {
protected:
    QString name(const char *what) const {
        // The width is part of the name, so the renders of the two sizes do not overwrite each
        // other: "loading" at 1280 gives i66-orders-loading-1280.
        return QStringLiteral("i66-orders-%1-%2").arg(QLatin1String(what)).arg(GetParam().width());
    }
};

TEST_P(StoreOrdersRender, EachState) {
    FakeMarketplace market;
    market.seedDemoOrders(40);
    const int64_t storeId = market.storeIds().front();
    // The rows are copied out of the local marketplace, so the fake store does not depend on it
    // later.
    records.rows = market.store(storeId).entities["orders"];
    std::reverse(records.rows.begin(), records.rows.end());
    // Counted from the same rows, so the cards and the table agree in the pictures and the "all"
    // card shows 40.
    stats.orders = FakeMarketplace::orderStatsOf(records.rows);
    records.hold = true;
    open(GetParam());
    // The read has begun and is stuck at its gate, so the picture is sure to catch the loading
    // state.
    ASSERT_TRUE(pollUntil([&] { return records.reads == 1; }));
    render_util::saveComposite(window, {}, name("loading"));
    // Turned off before the release, so that the reads after the sync and the refresh further down
    // do not wait as well.
    records.hold = false;
    records.release();
    ASSERT_TRUE(pollUntil([&] { return !page->state().loading() && stats.requests >= 1; }));
    settle();
    EXPECT_EQ(card("all")->card().count, 40);
    render_util::saveComposite(window, {}, name("all"));

    QTest::mouseClick(card("delivered"), Qt::LeftButton);
    EXPECT_GT(page->state().filteredCount(), 0);
    render_util::saveComposite(window, {}, name("card-delivered"));

    searchFor("nobody");
    EXPECT_EQ(shownBody(), "TableMakerEmpty");
    render_util::saveComposite(window, {}, name("no-match"));

    // The card and the search are two separate filters, so both have to be reset to get the full
    // list back behind the picker.
    QTest::mouseClick(card("all"), Qt::LeftButton);
    searchFor("");
    chooseSearchColumn("Created At");
    QDialog *picker = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (picker = shownPicker()) != nullptr; }));
    // The picker is a window of its own and would be missing from a picture of the page alone, so
    // it is passed along.
    render_util::saveComposite(window, {picker}, name("date-picker"));
    picker->reject();
    ASSERT_TRUE(pollUntil([&] { return shownPicker() == nullptr; }));

    records.failWith = "database disk image is malformed";
    // Ends the sync that began on opening, so the refresh does not meet one that is still running.
    // The failure is already set, so the reads that follow fail while the 40 orders stay on
    // screen.
    sync.release();
    QTest::mouseClick(child<QToolButton>("TableMakerReload"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return page->state().errorText().has_value(); }));
    render_util::saveComposite(window, {}, name("read-failed-with-rows"));
}

// Each size runs the whole test again with a new window and new fakes.
INSTANTIATE_TEST_SUITE_P(Sizes, StoreOrdersRender, ::testing::Values(QSize(1280, 800), QSize(1920, 1080)));

} // namespace store_orders_page_test

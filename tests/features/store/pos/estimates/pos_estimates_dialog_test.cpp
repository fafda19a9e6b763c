// The estimates list: validity against the clock, the cells, the validity filter beside
// the search, sorting, and the order in which Print, Load to cart and Cancel close the
// dialog and run their handlers, through the real widgets.
#include "core/theme/app_theme.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/esc_close_dialogs.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "features/store/pos/estimates/pos_estimates_dialog.h"
#include "features/store/pos/held/pos_table_maker_widgets.h"
#include "support/await.h"
#include "support/test_env.h"

#include <QApplication>
#include <QCoroFuture>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPromise>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace pos_estimates_dialog_test {

using namespace pos_estimates_table;
using pos_held_table::HeldSortHead;
using pos_held_table::TableMakerRowView;
using testing_support::awaitOrFail;
using testing_support::pollUntil;

namespace {

// 10 March 2025, noon, on this machine's clock.
const qint64 kNow = QDateTime(QDate(2025, 3, 10), QTime(12, 0)).toMSecsSinceEpoch();

// Builds a row as the database would return it. The day of created_at is 1 + id % 9, which stays a
// single digit: id 5 gives 2025-03-06. The entries in extra are merged last and replace the
// defaults, so a test can set a field to null or to another value.
Json estimate(int id, const char *no, const char *status, Json expires, Json extra = Json::object()) {
    Json r = {{"id", id},
              {"store_id", 7},
              {"estimate_no", no},
              {"status", status},
              {"payload_json", "{}"},
              {"customer_name", "Asha"},
              {"customer_phone", "9845012345"},
              {"staff_id", 7},
              {"staff_name", "Ravi"},
              {"net_payable", 100.0 * id},
              {"expires_at", expires},
              {"created_at", "2025-03-0" + std::to_string(1 + id % 9) + "T10:00:00.000"}};
    r.update(extra);
    return r;
}

// Open and expired, cancelled, converted past its expiry, open without expiry, open and valid.
std::vector<Json> fourKinds() {
    // The ids run down from 5 to 1 and so do the creation dates. Once the table is sorted by
    // number ascending, table row i is element 4 - i of this list; several tests rely on that when
    // they compare a clicked row with its source.
    return {estimate(5, "EST-7-0005", "open", "2025-03-08T10:00:00.000"),
            estimate(4, "EST-7-0004", "cancelled", "2025-03-20T10:00:00.000"),
            estimate(3, "EST-7-0003", "converted", "2025-03-01T10:00:00.000"),
            estimate(2, "EST-7-0002", "open", nullptr),
            estimate(1, "EST-7-0001", "open", "2025-03-20T10:00:00.000")};
}

// Opens the real dialog over a window of known size and follows it to its end. open starts the
// show coroutine and keeps it in pending, the test clicks, and finish waits until the dialog has
// closed and its handler is done. The recorders note which handler ran, with which row, and
// whether the dialog was still visible then.
class PosEstimatesDialogTest : public ::testing::Test {
protected:
    testing_support::TestEnv env;
    QMainWindow window;
    NavigatorState navigator{&AppNavigator::key};
    // Holds the running show coroutine while a dialog is open and is empty otherwise. finish
    // clears it so that TearDown does not await the same task twice.
    std::optional<QCoro::Task<void>> pending;
    std::vector<std::pair<QString, Json>> calls;  // handler, row
    // Has one entry for each call made through recorder. A test with its own handler fills calls
    // alone, so the two lists then differ in length.
    std::vector<bool> dialogShownAtCall;

    void SetUp() override {
        // Set before any dialog opens, because validity is judged against this clock and the rows'
        // expiry dates are chosen around kNow.
        env.clock()->setMillis(kNow);
        window.setCentralWidget(new QWidget);
        window.resize(1280, 800);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override {
        // Collected first, since closing a dialog changes the list of top-level widgets. The
        // QPointers turn null when a dialog deletes itself on closing.
        std::vector<QPointer<QWidget>> dialogs;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(w)) dialogs.emplace_back(w);
        // Rejecting ends a dialog that a failed test left open, which lets its show coroutine
        // finish.
        for (const QPointer<QWidget> &w : dialogs)
            if (w) static_cast<QDialog *>(w.data())->reject();
        // Awaited before the widgets are deleted, so the coroutine does not resume on a dialog
        // that is gone.
        if (pending) awaitOrFail(std::move(*pending));
        for (const QPointer<QWidget> &w : dialogs) delete w.data();
    }

    static PosEstimatesModal *shown() {
        // The visibility check matters: a closed dialog can still exist as a widget until it is
        // deleted, and it must not count as shown.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<PosEstimatesModal *>(w); d && d->isVisible()) return d;
        return nullptr;
    }
    PosEstimatesDialog::Handler recorder(QString name) {
        // The body is a coroutine because of co_return, but it never suspends. The call is
        // recorded in full before the handler's task is handed back.
        return [this, name](Json row) -> QCoro::Task<void> {
            calls.emplace_back(name, row);
            // Recorded at the moment of the call, because afterwards the dialog is closed in
            // either case and the order could no longer be seen.
            dialogShownAtCall.push_back(shown() != nullptr);
            co_return;
        };
    }
    PosEstimatesModal *open(std::vector<Json> rows, PosEstimatesDialog::Handler onCancel = {}) {
        if (!onCancel) onCancel = recorder("cancel");
        // Not awaited here: the task ends when the dialog closes, so waiting for it now would
        // block the test before it could click anything.
        pending = PosEstimatesDialog::show(&window, std::move(rows), recorder("print"), recorder("load"),
                                           std::move(onCancel));
        PosEstimatesModal *d = nullptr;
        // Polls until the dialog is visible. On a timeout this returns null, which is why callers
        // assert the pointer before they use it.
        EXPECT_TRUE(pollUntil([&] { return (d = shown()) != nullptr; }));
        return d;
    }
    void finish() {
        ASSERT_TRUE(pending);
        // Waits for the whole show call, the closing and the handler included. Checks made after
        // finish therefore see the final state.
        awaitOrFail(std::move(*pending));
        pending.reset();
    }
    // The estimate numbers on the page, top to bottom.
    static QStringList numbers(PosEstimatesModal *d) {
        QStringList out;
        for (TableMakerRowView *row : d->table()->rows())
            out << row->cells()[0]->findChild<QLabel *>()->text();
        return out;
    }
    static HeldSortHead *head(PosEstimatesModal *d, const char *key) {
        return d->findChild<HeldSortHead *>(QStringLiteral("sortHead_") + key);
    }
    static QStringList buttons(TableMakerRowView *row) {
        QStringList out;
        // Reads the tooltips of the buttons in the last cell, so a button that is absent for a
        // status is missing from the list.
        for (QPushButton *b : row->cells().back()->findChildren<QPushButton *>()) out << b->toolTip();
        return out;
    }
    static QAction *menuAction(QMenu *menu, const QString &label) {
        // An action's text may carry more after a tab, so the part before it is compared with the
        // label.
        for (QAction *a : menu->actions())
            if (a->text().section('\t', 0, 0) == label) return a;
        return nullptr;
    }
    // Sends the signal that a user's choice would send, without opening the popup list.
    static void choose(PosDropdownButton<QString> *box, int index) { emit box->activated(index); }
};

} // namespace

TEST(PosEstimatesTable, ValidityCellsAndActionsFollowTheStatusAndTheClock) {
    struct Case {
        const char *what;
        Json row;
        const char *word, *cell;
        bool load, cancel, validOnly, expiredOnly;
    };
    // Cancelled and converted come before the date, so neither is ever valid or expired. For the
    // rest the date decides, and a missing or unreadable one counts as valid. A missing status is
    // read as open. Loading needs an open estimate that has not expired; cancelling needs an open
    // status alone, so an expired one can still be cancelled, while draft offers neither here.
    const std::vector<Case> cases = {
        {"open, past its expiry", estimate(1, "E1", "open", "2025-03-08T10:00:00.000"), "expired",
         "Expired (08 Mar 2025)", false, true, false, true},
        {"cancelled", estimate(1, "E1", "cancelled", "2025-03-20T10:00:00"), "cancelled", "Cancelled", false, false,
         false, false},
        {"converted, past its expiry", estimate(1, "E1", "converted", "2025-03-01T10:00:00"), "converted", "Converted",
         false, false, false, false},
        {"open without expiry", estimate(1, "E1", "open", nullptr), "valid", "Valid", true, true, true, false},
        {"open, unreadable expiry", estimate(1, "E1", "open", "soon"), "valid", "Valid", true, true, true, false},
        {"open and valid", estimate(1, "E1", "open", "2025-03-20T10:00:00"), "valid", "Valid till 20 Mar 2025", true,
         true, true, false},
        {"no status at all", estimate(1, "E1", "open", "2025-03-20T10:00:00", {{"status", nullptr}}), "valid",
         "Valid till 20 Mar 2025", true, true, true, false},
        {"another word, past its expiry", estimate(1, "E1", "draft", "2025-03-08T10:00:00"), "expired",
         "Expired (08 Mar 2025)", false, false, false, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(estimateField(c.row, "validity", kNow), c.word) << c.what;
        EXPECT_EQ(validityCell(c.row, kNow), c.cell) << c.what;
        EXPECT_EQ(offersLoad(c.row, kNow), c.load) << c.what;
        EXPECT_EQ(offersCancel(c.row), c.cancel) << c.what;
        // The two filters are not opposites. A cancelled or converted estimate passes neither and
        // is seen under all.
        EXPECT_EQ(passesFilter(c.row, filter::valid, kNow), c.validOnly) << c.what;
        EXPECT_EQ(passesFilter(c.row, filter::expired, kNow), c.expiredOnly) << c.what;
        EXPECT_TRUE(passesFilter(c.row, filter::all, kNow)) << c.what;
    }
    EXPECT_EQ(statusOf(Json::object()), "open");
    // The moment of expiry itself is still valid.
    const Json edge = estimate(1, "E1", "open", "2025-03-10T12:00:00");
    // The date equals kNow to the millisecond. Expired begins one millisecond later, so the
    // comparison must stay strict.
    EXPECT_EQ(validityOf(edge, kNow), Validity::valid);
    EXPECT_EQ(validityOf(edge, kNow + 1), Validity::expired);
}

TEST(PosEstimatesTable, FieldTextsAndTheStaffCell) {
    // Chosen to show the formatting: the spaces around the phone number are trimmed, and 1250.5 is
    // written with two decimals. Id 7 gives the creation day 08.
    const Json r = estimate(7, "EST-7-0007", "open", nullptr, {{"customer_phone", " 98450 "}, {"net_payable", 1250.5}});
    EXPECT_EQ(estimateField(r, "estimate_no", kNow), "EST-7-0007");
    EXPECT_EQ(estimateField(r, "customer", kNow), "Asha 98450");
    EXPECT_EQ(estimateField(r, "staff", kNow), "Ravi ID-7");
    // The shown cell puts the id in brackets, while the text used by search and sort does not. The
    // two are built separately and must not be swapped.
    EXPECT_EQ(staffCell(r), "Ravi (ID-7)");
    EXPECT_EQ(estimateField(r, "amount", kNow), "1250.50");
    EXPECT_EQ(estimateField(r, "status", kNow), "open");
    EXPECT_EQ(estimateField(r, "created_at", kNow), "2025-03-08T10:00:00.000");
    EXPECT_EQ(estimateField(r, "action", kNow), "");

    // A name of spaces counts as no name. The cell then shows a dash and hides the id, but the
    // field text keeps " ID-7", with the space that would follow a name, so a search can still
    // find the row.
    const Json bare = {{"staff_id", 7}, {"staff_name", "  "}};
    EXPECT_EQ(staffCell(bare), "—");
    EXPECT_EQ(estimateField(bare, "staff", kNow), " ID-7");
    EXPECT_EQ(estimateField(bare, "customer", kNow), "Walk-in");
    EXPECT_EQ(estimateField(bare, "amount", kNow), "0.00");
    EXPECT_EQ(estimateField(bare, "estimate_no", kNow), "");
    EXPECT_EQ(estimateField(Json{{"staff_name", "Ravi"}}, "staff", kNow), "Ravi");
    EXPECT_EQ(staffCell(Json{{"staff_name", "Ravi"}}), "Ravi");
    EXPECT_EQ(estimateField(Json::object(), "staff", kNow), "");
}

TEST_F(PosEstimatesDialogTest, TheListShowsEachKindWithItsButtons) {
    PosEstimatesModal *d = open(fourKinds());
    ASSERT_TRUE(d);
    // The first number is the rows on the current page, the second the rows left after filter and
    // search. Five rows fit on one page, so the two are equal.
    EXPECT_EQ(d->titleLabel()->text(), "Estimates (5/5)");
    EXPECT_DOUBLE_EQ(d->table()->minWidth(), 1048);
    EXPECT_DOUBLE_EQ(d->state().tableMinWidth(), 1048);
    // Created descending: the rows as handed in, sorted by their dates.
    head(d, "estimate_no")->click();
    // The first click on a heading sorts ascending and turns the default order around. The row
    // indexes below depend on this.
    ASSERT_EQ(numbers(d), (QStringList{"EST-7-0001", "EST-7-0002", "EST-7-0003", "EST-7-0004", "EST-7-0005"}));
    const auto &rows = d->table()->rows();
    const auto validity = [&](int i) { return rows[size_t(i)]->findChild<QLabel *>("estimateValidity"); };
    EXPECT_EQ(validity(4)->text(), "Expired (08 Mar 2025)");
    EXPECT_TRUE(validity(4)->styleSheet().contains(AppTheme::hex(AppTheme::light().colors().error)));
    // The expired estimate loses Load to cart but keeps Cancel, because its status is still open.
    // The cancelled and converted rows keep Print alone.
    EXPECT_EQ(buttons(rows[4]), (QStringList{"Print", "Cancel"}));
    EXPECT_EQ(validity(3)->text(), "Cancelled");
    EXPECT_EQ(buttons(rows[3]), (QStringList{"Print"}));
    EXPECT_EQ(validity(2)->text(), "Converted");
    EXPECT_EQ(buttons(rows[2]), (QStringList{"Print"}));
    EXPECT_EQ(validity(1)->text(), "Valid");
    EXPECT_EQ(buttons(rows[1]), (QStringList{"Print", "Load to cart", "Cancel"}));
    EXPECT_EQ(validity(0)->text(), "Valid till 20 Mar 2025");
    EXPECT_EQ(rows[0]->findChild<QLabel *>("estimateStaff")->text(), "Ravi (ID-7)");
    EXPECT_EQ(rows[0]->findChild<QLabel *>("estimatePhone")->text(), "9845012345");
}

TEST_F(PosEstimatesDialogTest, TheValidityFilterStandsBeforeTheSearchAndCountsInTheTitle) {
    std::vector<Json> rows = fourKinds();
    // Adds 25 expired rows to the five, one of which has expired too. That gives 30 in all, 26
    // expired and 2 valid, the totals the titles below must show with a page size of 25.
    for (int id = 6; id <= 30; ++id) rows.push_back(estimate(id, "EST-7-00XX", "open", "2025-03-08T10:00:00.000"));
    PosEstimatesModal *d = open(rows);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), "Estimates (25/30)");
    const std::vector<QWidget *> chain = d->toolbar()->tabChain();
    ASSERT_GE(chain.size(), 2u);
    // The page size box comes first in the tab order and the validity box second, so the filter is
    // reached before the search.
    EXPECT_EQ(chain[0], d->toolbar()->pageSizeBox());
    EXPECT_EQ(chain[1], d->validityBox());
    EXPECT_EQ(d->findChild<QWidget *>("estimatesValidityGroup")->width(), 140);
    EXPECT_EQ(d->findChild<QLabel *>("estimatesValidityCaption")->text(), "Validity");
    EXPECT_EQ(d->validityBox()->currentText(), "All");

    d->footer()->onButton()->click();
    // Moves to the second page first, so that the return to page 1 after the filter changes is a
    // real change. A page kept from a longer list could lie past the end of a shorter one.
    EXPECT_EQ(d->state().page(), 2);
    choose(d->validityBox(), 2);  // Expired only
    EXPECT_EQ(d->validityFilter(), filter::expired);
    EXPECT_EQ(d->state().page(), 1);
    EXPECT_EQ(d->titleLabel()->text(), "Estimates (25/26)");
    choose(d->validityBox(), 1);  // Valid only
    // The two left are the open estimate without an expiry and the one valid until 20 March.
    EXPECT_EQ(d->titleLabel()->text(), "Estimates (2/2)");
    // The search narrows what the filter kept.
    QTest::keyClicks(d->toolbar()->searchField(), "nobody");
    EXPECT_EQ(d->titleLabel()->text(), "Estimates (0/0)");
    // With no row left the table gives way to a message.
    EXPECT_FALSE(d->showsTable());
    EXPECT_EQ(d->emptyLabel()->text(), "No matching records found");
}

TEST_F(PosEstimatesDialogTest, SearchAndSortReadTheFieldTexts) {
    // The amounts are picked so that number order and text order differ: 5, 95, 900 and 1000 would
    // begin with 1000.00 if they were compared as text. The fourth row has a staff id but no name.
    std::vector<Json> rows = {estimate(1, "EST-7-0010", "open", "2025-03-20T10:00:00", {{"net_payable", 900.0}}),
                              estimate(2, "EST-7-0009", "open", nullptr, {{"net_payable", 1000.0}}),
                              estimate(3, "EST-7-10000", "open", "2025-03-08T10:00:00", {{"net_payable", 95.0}}),
                              estimate(4, "EST-7-0011", "cancelled", nullptr,
                                       {{"staff_name", ""}, {"staff_id", 7}, {"net_payable", 5.0}})};
    PosEstimatesModal *d = open(rows);
    ASSERT_TRUE(d);
    auto *bar = d->toolbar();
    QStringList columns;
    // Skips the first entry of the menu and compares the names of the columns after it.
    for (QAction *a : bar->searchColumnMenu()->actions().mid(1)) columns << a->text().section('\t', 0, 0);
    EXPECT_EQ(columns, (QStringList{"Estimate #", "Customer / Phone", "Staff", "Amount", "Status", "Valid / Expired",
                                    "Created"}));

    // As text: the zero-filled numbers in order, the longer one by its characters.
    head(d, "estimate_no")->click();
    EXPECT_EQ(numbers(d), (QStringList{"EST-7-0009", "EST-7-0010", "EST-7-0011", "EST-7-10000"}));
    head(d, "amount")->click();
    // Ascending by value: 5, 95, 900, 1000. Unlike the estimate number, the amount is not compared
    // as text.
    EXPECT_EQ(numbers(d), (QStringList{"EST-7-0011", "EST-7-10000", "EST-7-0010", "EST-7-0009"}));

    menuAction(bar->searchColumnMenu(), "Valid / Expired")->trigger();
    QTest::keyClicks(bar->searchField(), "till");
    EXPECT_TRUE(d->filteredRows().empty());  // the field is the word, not the shown text
    // Cleared before typing, because keyClicks adds to the text already in the field.
    bar->searchField()->clear();
    QTest::keyClicks(bar->searchField(), "valid");
    // The first two rows are valid; the third has expired and the fourth is cancelled, so their
    // words do not match.
    EXPECT_EQ(d->filteredRows().size(), 2u);
    menuAction(bar->searchColumnMenu(), "Staff")->trigger();
    bar->searchField()->clear();
    QTest::keyClicks(bar->searchField(), "7");
    EXPECT_EQ(d->filteredRows().size(), 4u);  // the nameless staff member too
    // The list is still sorted by amount, so the nameless row with 5.0 comes first. It was found
    // by its id although its cell shows a dash.
    EXPECT_EQ(d->table()->rows().front()->findChild<QLabel *>("estimateStaff")->text(), "—");
}

TEST_F(PosEstimatesDialogTest, AnEstimateThatExpiresWhileOpenShowsSoAtTheNextChange) {
    // Expires half an hour after kNow, so at opening it is still valid and can be loaded.
    PosEstimatesModal *d = open({estimate(1, "EST-7-0001", "open", "2025-03-10T12:30:00")});
    ASSERT_TRUE(d);
    EXPECT_EQ(buttons(d->table()->rows()[0]), (QStringList{"Print", "Load to cart", "Cancel"}));
    // Thirty-one minutes takes the clock to 12:31, one minute past the expiry.
    env.clock()->setMillis(kNow + 31 * 60 * 1000);
    // Sorting a single row changes no order; the click is there to have the rows drawn again with
    // the current time.
    head(d, "amount")->click();
    EXPECT_EQ(d->table()->rows()[0]->findChild<QLabel *>("estimateValidity")->text(), "Expired (10 Mar 2025)");
    EXPECT_EQ(buttons(d->table()->rows()[0]), (QStringList{"Print", "Cancel"}));
}

TEST_F(PosEstimatesDialogTest, PrintAndLoadCloseFirstThenRunTheirHandlers) {
    for (const char *button : {"estimatePrintButton", "estimateLoadButton"}) {
        // The recorders add to these lists, so the second round must start with empty ones. finish
        // has already cleared pending, which lets open start a new dialog.
        calls.clear();
        dialogShownAtCall.clear();
        // Kept beside the copy given to the dialog, so the row that reaches the handler can be
        // compared with its source.
        std::vector<Json> rows = fourKinds();
        PosEstimatesModal *d = open(rows);
        ASSERT_TRUE(d);
        head(d, "estimate_no")->click();
        // Table row 1 is EST-7-0002, open without an expiry, so it has both buttons under test.
        d->table()->rows()[1]->findChild<QPushButton *>(button)->click();
        finish();
        ASSERT_EQ(calls.size(), 1u) << button;
        EXPECT_EQ(calls[0].first, QString(button).contains("Print") ? "print" : "load");
        EXPECT_EQ(calls[0].second, rows[3]);  // the row map unchanged
        // The dialog must be gone before the handler starts, so that whatever the handler shows
        // does not open on top of it.
        EXPECT_FALSE(dialogShownAtCall[0]);
    }
}

TEST_F(PosEstimatesDialogTest, CancelKeepsTheListWhileItsHandlerRunsThenClosesIt) {
    // Lets the test hold the handler at a chosen point. The handler waits on the future until the
    // promise is finished, and in between the dialog can be checked.
    QPromise<void> release;
    release.start();
    QFuture<void> released = release.future();
    bool handlerEnded = false;
    // Captures by reference, so the locals above must live until finish has returned.
    auto onCancel = [&](Json row) -> QCoro::Task<void> {
        calls.emplace_back("cancel", row);
        co_await released;
        handlerEnded = true;
    };
    std::vector<Json> rows = fourKinds();
    PosEstimatesModal *d = open(rows, onCancel);
    ASSERT_TRUE(d);
    // Turns null if the dialog is deleted, so the check below can tell a closed dialog without
    // touching freed memory.
    QPointer<PosEstimatesModal> guard = d;
    head(d, "estimate_no")->click();
    // Table row 4 is EST-7-0005, the expired estimate, which still offers Cancel. It is the first
    // element of the source list.
    d->table()->rows()[4]->findChild<QPushButton *>("estimateCancelButton")->click();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].second, rows[0]);
    // Gives the event loop several turns, so that a close queued too early would take effect
    // before the check.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_TRUE(guard && guard->isVisible());
    release.finish();
    // The task ends after the released handler has run and the dialog has closed. This is the
    // reverse of Print and Load, which close first.
    finish();
    EXPECT_TRUE(handlerEnded);
    EXPECT_FALSE(shown());
}

TEST_F(PosEstimatesDialogTest, OpensOverMostOfTheWindowAndEscCloses) {
    // Created before the dialog opens, so it is in place when the Escape key arrives.
    EscCloseDialogs layer(new QWidget);
    PosEstimatesModal *d = open(fourKinds());
    ASSERT_TRUE(d);
    // The window is 1280 by 800 from SetUp, so the size is 1203 by 704: 1203.2 is cut to a whole
    // pixel.
    EXPECT_EQ(d->size(), QSize(int(1280 * 0.94), int(800 * 0.88)));
    NavigatorRoute *route = navigator.routeOf(d);
    ASSERT_TRUE(route);
    // A click outside must not close the list; Escape does.
    EXPECT_FALSE(route->barrierDismissible());
    QTest::keyClick(d, Qt::Key_Escape);
    // Closing with Escape also ends the show task, and no handler may run for it.
    finish();
    EXPECT_FALSE(shown());
    EXPECT_TRUE(calls.empty());
}

} // namespace pos_estimates_dialog_test

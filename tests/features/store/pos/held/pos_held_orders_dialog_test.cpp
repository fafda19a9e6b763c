// The held orders list: rows read from held_orders maps, the dialog's paging, search,
// header and widths through its real widgets, and the order in which Resume and Delete
// close the dialog and run their handlers.
#include "core/widgets/app_navigator.h"
#include "core/widgets/esc_close_dialogs.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "features/store/pos/held/pos_held_orders_dialog.h"
#include "features/store/pos/held/pos_table_maker_widgets.h"
#include "support/await.h"

#include <QApplication>
#include <QCoroFuture>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPromise>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace pos_held_orders_dialog_test {

using namespace pos_held_table;
using testing_support::awaitOrFail;
using testing_support::pollUntil;

namespace {

// A null text leaves its key out of the map, while an empty one is stored as "". Passing {} or ""
// therefore tests two different rows.
Json heldRow(int id, QString name = {}, QString phone = {}, Json cart = Json::array(), QString note = {},
             QString createdAt = QStringLiteral("2025-03-08T14:05:00")) {
    // The cart is stored as JSON text inside the row, not as a nested array, so the reader has to
    // parse it.
    Json row = {{"id", id}, {"store_id", 7}, {"cart_json", cart.dump()}, {"created_at", createdAt.toStdString()}};
    if (!name.isNull()) row["customer_name"] = name.toStdString();
    if (!phone.isNull()) row["customer_phone"] = phone.toStdString();
    if (!note.isNull()) row["note"] = note.toStdString();
    row["net_payable"] = 999.0;  // never read: the list works from the cart
    row["item_count"] = 99;
    return row;
}

// Without a discount the key is missing altogether, which isn't the same input as a discount of 0.
Json line(double qty, double price, std::optional<double> discount = std::nullopt) {
    Json l = {{"product_id", 1}, {"qty", qty}, {"unit_price", price}};
    if (discount) l["discount_amount"] = *discount;
    return l;
}

// 26 bills held a minute apart, newest local id first as the sale screen hands them.
std::vector<Json> twentySix() {
    std::vector<Json> rows;
    // The fields vary with the id. Odd ids have a phone (7 gives 9845000007), multiples of 3 have
    // a note, the amount is ten times the id, and the id is also the minute. Sorting by time,
    // newest first, therefore keeps the order of this list, and tests rely on that to match table
    // rows with these maps.
    for (int id = 26; id >= 1; --id)
        rows.push_back(heldRow(id, QStringLiteral("Guest %1").arg(id), id % 2 ? QStringLiteral("98450%1").arg(id, 5, 10, QChar('0')) : QString(),
                               Json::array({line(1, 10.0 * id)}), id % 3 ? QString() : QStringLiteral("Table %1, extra spicy").arg(id),
                               QStringLiteral("2025-03-08T10:%1:00").arg(id, 2, 10, QChar('0'))));
    return rows;
}

// Runs the dialog as the sale screen would: open() starts the show call and keeps its task, the
// test works the widgets, and finish() waits for the task to end. The default handlers only record
// what they were given.
class PosHeldOrdersDialogTest : public ::testing::Test {
protected:
    QMainWindow window;
    NavigatorState navigator{&AppNavigator::key};
    // The running show call. It holds a value from open() until finish(), and TearDown waits for
    // it if a test stopped before that.
    std::optional<QCoro::Task<void>> pending;
    std::vector<std::pair<QString, Json>> calls;  // handler, row
    // Whether a dialog was still visible at each recorded call. Only recorder() fills it, so its
    // indexes match those of calls only when no test adds entries of its own.
    std::vector<bool> dialogShownAtCall;

    void SetUp() override {
        window.setCentralWidget(new QWidget);
        window.resize(1280, 800);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override {
        // Guarded pointers, because closing one dialog can destroy it or another before its turn
        // comes.
        std::vector<QPointer<QWidget>> dialogs;
        // Collected before any is closed, since closing changes the list of top-level widgets.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(w)) dialogs.emplace_back(w);
        // Closing lets the show call end. Without it the wait below would hang on a dialog that
        // nobody closes.
        for (const QPointer<QWidget> &w : dialogs)
            if (w) static_cast<QDialog *>(w.data())->reject();
        if (pending) awaitOrFail(std::move(*pending));
        // Deleted only after the show call is over, as its coroutine may use the dialog until
        // then. Deleting a null pointer does nothing.
        for (const QPointer<QWidget> &w : dialogs) delete w.data();
    }

    // A closed dialog can stay among the top-level widgets until it is deleted, so only a visible
    // one counts.
    static PosHeldOrdersModal *shown() {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<PosHeldOrdersModal *>(w); d && d->isVisible()) return d;
        return nullptr;
    }

    // Notes the call and whether the dialog was showing at that moment, which is how the tests
    // prove the order of closing and handling. It never suspends, so the entry is complete as soon
    // as the handler has been called.
    PosHeldOrdersDialog::Handler recorder(QString name) {
        return [this, name](Json row) -> QCoro::Task<void> {
            calls.emplace_back(name, row);
            dialogShownAtCall.push_back(shown() != nullptr);
            co_return;
        };
    }

    // Starts the call without waiting for its end, because it lasts as long as the dialog does.
    // The result is null if the dialog never appears, so callers check it before use.
    PosHeldOrdersModal *open(std::vector<Json> rows, PosHeldOrdersDialog::Handler onResume = {},
                             PosHeldOrdersDialog::Handler onDelete = {}) {
        if (!onResume) onResume = recorder("resume");
        if (!onDelete) onDelete = recorder("delete");
        pending = PosHeldOrdersDialog::show(&window, std::move(rows), std::move(onResume), std::move(onDelete));
        PosHeldOrdersModal *d = nullptr;
        EXPECT_TRUE(pollUntil([&] { return (d = shown()) != nullptr; }));
        return d;
    }
    void finish() {
        ASSERT_TRUE(pending);
        awaitOrFail(std::move(*pending));
        // Cleared so that TearDown doesn't wait a second time on a task that has been moved from,
        // and so that a test can call open() again.
        pending.reset();
    }

    static QString footerText(PosHeldOrdersModal *d) { return d->footer()->showing()->text(); }
    static QString pageText(PosHeldOrdersModal *d) { return d->footer()->pageLabel()->text(); }
    static HeldSortHead *head(PosHeldOrdersModal *d, const char *key) {
        // The heads are found by object name, so the keys used in the tests must match the
        // columns' keys.
        return d->findChild<HeldSortHead *>(QStringLiteral("sortHead_") + key);
    }
    // Reads the model of the current page: row 0 is the first row on that page, not of the whole
    // list. The columns run Hold #, customer, items, amount, note, Held At.
    static QString cellText(PosHeldOrdersModal *d, int row, int column) {
        return d->pageModel()->data(d->pageModel()->index(row, column)).toString();
    }
    static QAction *menuAction(QMenu *menu, const QString &label) {
        // Menu labels may carry more text after a tab, so only the part before it is compared.
        for (QAction *a : menu->actions())
            if (a->text().section('\t', 0, 0) == label) return a;
        return nullptr;
    }
};

} // namespace

TEST(PosHeldRow, AmountAndItemsFromTheCart) {
    // The amount is the sum of qty times price less discount, here 2 x 100 - 10 + 50 = 240. A
    // value of the wrong type ends the sum but not the count: 190 with 2 items, or 5 with 3. When
    // the sum isn't above zero, the note's first number is used, so "Table 4 … ₹1,250.50" gives 4.
    // With no number there either, the amount is 0, as for 10 - 25.
    struct Case {
        const char *what;
        Json cart;  // a string is stored as it is
        const char *note;
        double amount;
        int items;
    } cases[] = {
        {"two lines", Json::array({line(2, 100, 10), line(1, 50)}), nullptr, 240, 2},
        {"a text qty stops the sum",
         Json::array({line(2, 100, 10), Json{{"qty", "1"}, {"unit_price", 50}}}), nullptr, 190, 2},
        {"missing qty counts 1, a non-object counts but adds nothing",
         Json::array({Json{{"unit_price", 30}}, 5, Json{{"qty", nullptr}, {"unit_price", 20}}}), nullptr, 50, 3},
        {"empty cart: the note's first number", Json::array(), "Table 4 … ₹1,250.50", 4, 0},
        {"the price alone", Json::array(), "₹1,250.50", 1250.50, 0},
        {"negative sum, no digits in the note", Json::array({line(1, 10, 25)}), "no rush", 0, 1},
        {"negative sum without a note", Json::array({line(1, 10, 25)}), nullptr, 0, 1},
        {"not JSON", Json("[{oops"), nullptr, 0, 0},
        {"not an array", Json(R"({"qty":2,"unit_price":5})"), nullptr, 0, 0},
        {"not JSON, the note still counts", Json("nope"), "Rs 75", 75, 0},
        {"a boolean price stops the sum", Json::array({line(1, 5), Json{{"unit_price", true}}, line(1, 7)}), nullptr, 5, 3},
    };
    for (const Case &c : cases) {
        Json row = {{"id", 3}};
        // Text goes in unchanged so that broken JSON reaches the reader; any other cart is turned
        // into JSON text first.
        row["cart_json"] = c.cart.is_string() ? c.cart : Json(c.cart.dump());
        if (c.note) row["note"] = c.note;
        const HeldRow h = HeldRow::fromMap(row);
        EXPECT_DOUBLE_EQ(h.amount, c.amount) << c.what;
        EXPECT_EQ(h.itemCount, c.items) << c.what;
        EXPECT_EQ(h.raw, row) << c.what;
    }
    // No cart_json at all reads as an empty cart.
    EXPECT_EQ(HeldRow::fromMap(Json{{"id", 1}}).itemCount, 0);
}

TEST(PosHeldRow, NamesIdsAndFieldTexts) {
    // Three clean-ups at once: the id 12.9 is cut to 12, a name of blanks becomes "Walk-in", and
    // the phone loses its surrounding spaces.
    HeldRow blank = HeldRow::fromMap(Json{{"id", 12.9}, {"customer_name", "   "}, {"customer_phone", " 98450 "}});
    EXPECT_EQ(blank.localId, 12);
    EXPECT_EQ(blank.customerName, "Walk-in");
    EXPECT_EQ(blank.phone, "98450");
    EXPECT_EQ(HeldRow::fromMap(Json{{"customer_name", nullptr}}).customerName, "Walk-in");
    EXPECT_EQ(HeldRow::fromMap(Json::object()).localId, 0);
    // A phone stored as a number must come out as plain digits, without an exponent or decimals.
    EXPECT_EQ(HeldRow::fromMap(Json{{"customer_phone", 9845012345}}).phone, "9845012345");

    // The cart is empty, so the amount checked below comes from the note.
    const HeldRow r = HeldRow::fromMap(heldRow(42, "  Anita ", "", Json::array(), "₹1,250.50", "2025-03-08T14:05:00Z"));
    EXPECT_EQ(heldField(r, "hold_id"), "42");
    // The name is trimmed and, with an empty phone, has no space left after it.
    EXPECT_EQ(heldField(r, "customer"), "Anita");
    // Name and phone form one text, so a search in this column finds either.
    EXPECT_EQ(heldField(blank, "customer"), "Walk-in 98450");
    EXPECT_EQ(heldField(r, "items"), "0");
    // The amount as searched has two decimals but no currency sign or thousands comma, unlike the
    // note it came from.
    EXPECT_EQ(heldField(r, "amount"), "1250.50");
    EXPECT_EQ(heldField(r, "note"), "₹1,250.50");
    EXPECT_EQ(heldField(r, "created_at"), "2025-03-08T14:05:00Z");
    EXPECT_EQ(heldField(r, "action"), "");
}

TEST_F(PosHeldOrdersDialogTest, PagesTwentySixRows) {
    PosHeldOrdersModal *d = open(twentySix());
    ASSERT_TRUE(d);
    // The title counts the rows on this page against those that pass the search, not the page
    // number against the pages.
    EXPECT_EQ(d->titleLabel()->text(), "Held Orders (25/26)");
    EXPECT_EQ(footerText(d), "Showing 1 to 25 of 26 entries");
    EXPECT_EQ(pageText(d), "Page 1 / 2");
    EXPECT_EQ(d->table()->rows().size(), 25u);
    EXPECT_FALSE(d->footer()->backButton()->isEnabled());
    // Newest held first.
    EXPECT_EQ(cellText(d, 0, 0), "H-26");
    d->footer()->onButton()->click();
    // 26 rows at 25 to a page leave one for the second page.
    EXPECT_EQ(d->titleLabel()->text(), "Held Orders (1/26)");
    EXPECT_EQ(footerText(d), "Showing 26 to 26 of 26 entries");
    EXPECT_EQ(pageText(d), "Page 2 / 2");
    EXPECT_EQ(d->table()->rows().size(), 1u);
    EXPECT_EQ(cellText(d, 0, 0), "H-1");
    EXPECT_FALSE(d->footer()->onButton()->isEnabled());
    // Page size 10 on page 2 returns to page 1.
    auto *sizes = d->toolbar()->pageSizeBox();
    // The signal is sent directly, as if the first size had been picked from the list. Setting the
    // index from code wouldn't emit activated.
    emit sizes->activated(0);
    EXPECT_EQ(d->state().pageSize(), 10);
    // 26 rows at 10 to a page make three pages.
    EXPECT_EQ(pageText(d), "Page 1 / 3");
    EXPECT_EQ(d->titleLabel()->text(), "Held Orders (10/26)");
    d->footer()->onButton()->click();
    d->footer()->onButton()->click();
    EXPECT_EQ(pageText(d), "Page 3 / 3");
    d->footer()->backButton()->click();
    EXPECT_EQ(pageText(d), "Page 2 / 3");
    // A keystroke in the search returns to page 1 too.
    QTest::keyClicks(d->toolbar()->searchField(), "g");
    // Every name begins with "Guest", so the letter filters nothing out and there are still three
    // pages. The return to page 1 comes from typing alone.
    EXPECT_EQ(pageText(d), "Page 1 / 3");
}

TEST_F(PosHeldOrdersDialogTest, NoMatchShowsTheText) {
    PosHeldOrdersModal *d = open(twentySix());
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->showsTable());
    QTest::keyClicks(d->toolbar()->searchField(), "nobody");
    EXPECT_FALSE(d->showsTable());
    EXPECT_EQ(d->emptyLabel()->text(), "No matching records found");
    EXPECT_TRUE(d->emptyLabel()->isVisible());
    EXPECT_EQ(footerText(d), "Showing 0 to 0 of 0 entries");
    // With no rows there is still one page, so the label never reads "1 / 0".
    EXPECT_EQ(pageText(d), "Page 1 / 1");
    EXPECT_FALSE(d->footer()->backButton()->isEnabled());
    EXPECT_FALSE(d->footer()->onButton()->isEnabled());
    EXPECT_EQ(d->titleLabel()->text(), "Held Orders (0/0)");
    // Enter in the field submits nothing and closes nothing.
    QTest::keyClick(d->toolbar()->searchField(), Qt::Key_Return);
    // A QDialog answers Enter by clicking its default button, so without a guard the key could
    // close the list or resume a bill.
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(calls.empty());
}

TEST_F(PosHeldOrdersDialogTest, SearchColumnAndOperatorMenus) {
    // The amounts are 1250.50 from the note, 0 for the empty cart and 30 from the cart line. Ids
    // 12 and 112 share digits for the Hold # search further down.
    std::vector<Json> rows = {heldRow(12, "Anita", "", Json::array(), "₹1,250.50"), heldRow(112, "Ravi"),
                              heldRow(7, "Asha", "", Json::array({line(1, 30)}))};
    PosHeldOrdersModal *d = open(rows);
    ASSERT_TRUE(d);
    TableMakerToolbar *bar = d->toolbar();
    EXPECT_EQ(bar->caption()->text(), "Search In Customer / Phone");
    EXPECT_EQ(bar->searchField()->placeholderText(), "Search…");
    EXPECT_EQ(bar->searchColumnButton()->toolTip(), "Search in..");
    EXPECT_EQ(bar->operatorButton()->toolTip(), "Select Operators ..");

    QMenu *columns = bar->searchColumnMenu();
    // The disabled heading takes the first place, followed by the columns.
    ASSERT_GE(columns->actions().size(), 7);
    EXPECT_EQ(columns->actions()[0]->text(), "Search in ..");
    EXPECT_FALSE(columns->actions()[0]->isEnabled());
    EXPECT_TRUE(menuAction(columns, "Customer / Phone")->property("current").toBool());
    menuAction(columns, "Amount")->trigger();
    EXPECT_EQ(d->state().searchColumn(), "amount");
    EXPECT_EQ(bar->caption()->text(), "Search In Amount");
    EXPECT_TRUE(menuAction(bar->searchColumnMenu(), "Amount")->property("current").toBool());
    EXPECT_FALSE(menuAction(bar->searchColumnMenu(), "Customer / Phone")->property("current").toBool());

    QMenu *ops = bar->operatorMenu();
    EXPECT_EQ(ops->actions()[0]->text(), "Select Operators ..");
    EXPECT_FALSE(ops->actions()[0]->isEnabled());
    QStringList labels;
    // Skips the heading, which is an action in the menu as well.
    for (QAction *a : ops->actions().mid(1)) labels << a->text().section('\t', 0, 0);
    EXPECT_EQ(labels, (QStringList{"Like", "Equals", "Not Equals", "Greater Than", "Less Than"}));

    menuAction(ops, "Equals")->trigger();
    QTest::keyClicks(bar->searchField(), "1250.5");
    // Equals compares text, not numbers: the field reads "1250.50", so "1250.5" doesn't match
    // until the last 0 is typed.
    EXPECT_EQ(d->filteredRows().size(), 0u);
    QTest::keyClicks(bar->searchField(), "0");
    EXPECT_EQ(d->filteredRows().size(), 1u);
    menuAction(bar->operatorMenu(), "Like")->trigger();
    // Typed keys are added to what the field holds, so it has to be emptied before each new
    // search.
    bar->searchField()->clear();
    QTest::keyClicks(bar->searchField(), "1250");
    // Like needs only a part of the text, so leaving out the decimals still finds the row.
    EXPECT_EQ(d->filteredRows().size(), 1u);

    // Greater Than without a number in the search finds nothing; so does a field without one.
    menuAction(bar->operatorMenu(), "Greater Than")->trigger();
    bar->searchField()->clear();
    QTest::keyClicks(bar->searchField(), "abc");
    EXPECT_EQ(d->filteredRows().size(), 0u);
    menuAction(bar->searchColumnMenu(), "Customer / Phone")->trigger();
    bar->searchField()->clear();
    QTest::keyClicks(bar->searchField(), "0");
    EXPECT_EQ(d->filteredRows().size(), 0u);  // names without phones hold no number

    // Hold # takes the bare id.
    menuAction(bar->operatorMenu(), "Like")->trigger();
    menuAction(bar->searchColumnMenu(), "Hold #")->trigger();
    bar->searchField()->clear();
    QTest::keyClicks(bar->searchField(), "H-12");
    // The "H-" belongs to the shown cell, not to the searched value.
    EXPECT_EQ(d->filteredRows().size(), 0u);
    bar->searchField()->clear();
    QTest::keyClicks(bar->searchField(), "12");
    // "12" is found in both 12 and 112.
    EXPECT_EQ(d->filteredRows().size(), 2u);
    // Held At searches the stored text, not the shown month.
    menuAction(bar->searchColumnMenu(), "Held At")->trigger();
    bar->searchField()->clear();
    QTest::keyClicks(bar->searchField(), "Mar");
    EXPECT_EQ(d->filteredRows().size(), 0u);
}

TEST_F(PosHeldOrdersDialogTest, HeaderCellsSortAndMarkTheSearchColumn) {
    // Each column puts the three bills in a different order: items are 3, 1 and 2, amounts 15, 900
    // and 40, and the last bill has a date that can't be read.
    std::vector<Json> rows = {heldRow(1, "A", "", Json::array({line(1, 5), line(1, 5), line(1, 5)})),
                              heldRow(2, "B", "", Json::array({line(1, 900)})),
                              heldRow(10, "C", "", Json::array({line(1, 20), line(1, 20)}), {}, "x")};
    PosHeldOrdersModal *d = open(rows);
    ASSERT_TRUE(d);
    HeldSortHead *customer = head(d, "customer");
    ASSERT_TRUE(customer);
    EXPECT_EQ(customer->text(), "Customer\n/ Phone");
    EXPECT_EQ(head(d, "hold_id")->text(), "Hold\n#");
    EXPECT_EQ(customer->labelColor(), colors::searchGreen());
    EXPECT_EQ(head(d, "items")->labelColor(), colors::headGrey());
    // At the start the list is sorted by Held At, newest first, while the search column is the
    // customer: the two marks are independent of each other.
    EXPECT_EQ(head(d, "created_at")->sortSymbolColor(), colors::sortDescending());
    EXPECT_EQ(head(d, "items")->sortSymbolColor(), colors::sortIdle());
    HeldSortHead *action = head(d, "action");
    ASSERT_TRUE(action);
    EXPECT_EQ(action->text(), "Action");
    // The Action column can't be sorted, so it has no symbol colour at all, and the click below
    // must leave the sort as it was.
    EXPECT_FALSE(action->sortSymbolColor());
    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_EQ(d->state().sortColumn(), "created_at");

    // Held At descending at first, the unreadable date last.
    EXPECT_EQ(cellText(d, 2, 0), "H-10");
    // A newly chosen column starts ascending, which puts the bill with one item, H-2, on top. A
    // second click on the same head turns the order round.
    head(d, "items")->click();
    EXPECT_EQ(d->state().sortDirection(), "A");
    EXPECT_EQ(head(d, "items")->sortSymbolColor(), colors::sortAscending());
    EXPECT_EQ(head(d, "created_at")->sortSymbolColor(), colors::sortIdle());
    EXPECT_EQ(cellText(d, 0, 0), "H-2");
    EXPECT_EQ(cellText(d, 2, 0), "H-1");
    head(d, "items")->click();
    EXPECT_EQ(head(d, "items")->sortSymbolColor(), colors::sortDescending());
    EXPECT_EQ(cellText(d, 0, 0), "H-1");
    head(d, "amount")->click();
    EXPECT_EQ(d->state().sortColumn(), "amount");
    // Items was descending just before, so this shows that the direction isn't carried over to
    // another column.
    EXPECT_EQ(d->state().sortDirection(), "A");
    EXPECT_EQ(cellText(d, 0, 0), "H-1");   // 15
    EXPECT_EQ(cellText(d, 2, 0), "H-2");   // 900
    head(d, "hold_id")->click();
    // Sorted as text, 10 would come between 1 and 2, and H-2 would be last.
    EXPECT_EQ(cellText(d, 2, 0), "H-10");  // as a number, not as text

    // Choosing another search column turns its head green.
    menuAction(d->toolbar()->searchColumnMenu(), "Note")->trigger();
    EXPECT_EQ(head(d, "note")->labelColor(), colors::searchGreen());
    EXPECT_EQ(head(d, "customer")->labelColor(), colors::headGrey());
}

TEST_F(PosHeldOrdersDialogTest, CellsShowTheRow) {
    const QString longNote = QStringLiteral("Extra spicy, no onion, pack the chutney separately, deliver to the back gate "
                                            "after six, call before coming, the bell does not work");
    PosHeldOrdersModal *d = open({heldRow(5, "Anita Sharma", "9845012345", Json::array({line(2, 100, 10), line(1, 50)}),
                                          longNote, "2025-03-08T14:05:00"),
                                  heldRow(4, "", "", Json::array(), {}, "x")});
    ASSERT_TRUE(d);
    EXPECT_EQ(cellText(d, 0, 0), "H-5");
    // Bold type is part of the model's data, so it can be checked without drawing the cell.
    EXPECT_TRUE(d->pageModel()->data(d->pageModel()->index(0, 0), Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(cellText(d, 0, 1), "Anita Sharma");
    EXPECT_EQ(d->pageModel()->data(d->pageModel()->index(0, 1), TableMakerPageModel::SecondLineRole).toString(),
              "9845012345");
    EXPECT_EQ(cellText(d, 0, 2), "2");
    // 2 x 100 - 10 + 50, worked out from the cart.
    EXPECT_EQ(cellText(d, 0, 3), "₹240.00");
    EXPECT_EQ(cellText(d, 0, 5), "08 Mar 2025, 02:05 PM");
    EXPECT_EQ(cellText(d, 1, 1), "Walk-in");
    EXPECT_EQ(d->pageModel()->data(d->pageModel()->index(1, 1), TableMakerPageModel::SecondLineRole).toString(),
              "No phone");
    EXPECT_EQ(cellText(d, 1, 4), "—");
    EXPECT_EQ(cellText(d, 1, 5), "—");
    // The note keeps two lines and ends with an ellipsis.
    TableMakerRowView *first = d->table()->rows()[0];
    auto *phone = first->findChild<QLabel *>("heldPhone");
    ASSERT_TRUE(phone);
    EXPECT_EQ(phone->text(), "9845012345");
    auto resumes = first->findChildren<QPushButton *>("heldResumeButton");
    ASSERT_EQ(resumes.size(), 1);
    // The button is looked up inside the row, since each row has one with the same name.
    EXPECT_EQ(resumes[0]->text(), "Resume");
    auto deletes = first->findChildren<QPushButton *>("heldDeleteButton");
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(deletes[0]->toolTip(), "Delete");
    // Shading alternates, beginning with the second row.
    EXPECT_FALSE(first->shaded());
    EXPECT_TRUE(d->table()->rows()[1]->shaded());
}

TEST_F(PosHeldOrdersDialogTest, WidthsStretchOrScrollSideways) {
    PosHeldOrdersModal *d = open(twentySix());
    ASSERT_TRUE(d);
    EXPECT_DOUBLE_EQ(d->table()->minWidth(), 930);
    d->resize(1200, 700);
    QApplication::processEvents();
    // The sums below use the full 1200, so the table must fill the dialog's width without a margin
    // or a vertical bar taking some of it.
    ASSERT_EQ(d->table()->viewport()->width(), 1200);
    EXPECT_FALSE(d->table()->currentWidth().scrolls);
    // Above the minimum of 930 the columns grow by one common factor, here about 1.29. The 90 wide
    // column becomes 116 and the 180 wide one 232, both rounded down.
    EXPECT_DOUBLE_EQ(d->table()->currentWidth().scale, 1200.0 / 930.0);
    EXPECT_EQ(head(d, "hold_id")->width(), int(90 * 1200.0 / 930.0));
    EXPECT_EQ(head(d, "customer")->width(), int(180 * 1200.0 / 930.0));
    // Cells are rounded the same way as their heads; otherwise the columns would drift out of
    // line.
    EXPECT_EQ(d->table()->rows()[0]->cells()[0]->width(), int(90 * 1200.0 / 930.0));
    EXPECT_EQ(d->table()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    d->resize(800, 700);
    QApplication::processEvents();
    // Under 930 the columns keep their base widths and the table scrolls sideways instead of
    // shrinking them.
    EXPECT_TRUE(d->table()->currentWidth().scrolls);
    EXPECT_EQ(d->table()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(d->table()->horizontalScrollBar()->isVisible());
    EXPECT_GE(d->table()->widget()->width(), 930);
    EXPECT_EQ(head(d, "hold_id")->width(), 90);
    EXPECT_GT(d->table()->horizontalScrollBar()->maximum(), 0);
}

TEST_F(PosHeldOrdersDialogTest, OpensOverMostOfTheWindowAndOnlyEscCloses) {
    EscCloseDialogs layer(new QWidget);
    PosHeldOrdersModal *d = open(twentySix());
    ASSERT_TRUE(d);
    // 94% of the window's width and 88% of its height, cut to whole pixels: 1203 by 704.
    EXPECT_EQ(d->size(), QSize(int(1280 * 0.94), int(800 * 0.88)));
    EXPECT_TRUE(d->isModal() || d->windowModality() != Qt::NonModal);
    NavigatorRoute *route = navigator.routeOf(d);
    ASSERT_TRUE(route);
    // A click outside the dialog must not close it, or a stray touch would lose the user's search
    // and page.
    EXPECT_FALSE(route->barrierDismissible());
    QTest::keyClick(d, Qt::Key_Escape);
    // The show call ends only when the dialog has closed, so this wait also proves that Escape
    // worked.
    finish();
    EXPECT_FALSE(shown());
    EXPECT_TRUE(calls.empty());
}

TEST_F(PosHeldOrdersDialogTest, CloseButtonsEndTheCall) {
    for (const char *name : {"heldCloseX", "tableMakerClose"}) {
        // Opens a new dialog in each pass, because the first button has already ended the earlier
        // call.
        PosHeldOrdersModal *d = open(twentySix());
        ASSERT_TRUE(d);
        auto *button = d->findChild<QPushButton *>(name);
        ASSERT_TRUE(button) << name;
        button->click();
        finish();
        EXPECT_FALSE(shown()) << name;
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(PosHeldOrdersDialogTest, ResumeClosesFirstThenRunsItsHandler) {
    std::vector<Json> rows = twentySix();
    PosHeldOrdersModal *d = open(rows);
    ASSERT_TRUE(d);
    // The table shows the newest bill first, as the input does, so table row 1 is rows[1], the
    // bill with id 25.
    auto *resume = d->table()->rows()[1]->findChild<QPushButton *>("heldResumeButton");
    resume->click();
    finish();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, "resume");
    EXPECT_EQ(calls[0].second, rows[1]);  // the row map unchanged
    // The recorder looked for a visible dialog when it was called and found none, so closing came
    // before the handler.
    EXPECT_FALSE(dialogShownAtCall[0]);
}

TEST_F(PosHeldOrdersDialogTest, DeleteKeepsTheDialogWhileItsHandlerRuns) {
    // Serves as a gate: the handler waits on this future until the test finishes the promise,
    // which gives time to look at the dialog in between.
    QPromise<void> release;
    release.start();
    QFuture<void> released = release.future();
    bool handlerEnded = false;
    // Takes the test's locals by reference, so the test must not return before the handler has
    // ended.
    auto onDelete = [&](Json row) -> QCoro::Task<void> {
        calls.emplace_back("delete", row);
        co_await released;
        handlerEnded = true;
    };
    std::vector<Json> rows = twentySix();
    PosHeldOrdersModal *d = open(rows, {}, onDelete);
    ASSERT_TRUE(d);
    // Becomes null if the dialog is destroyed, so the check below can tell that case from a hidden
    // dialog.
    QPointer<PosHeldOrdersModal> guard = d;
    d->table()->rows()[0]->findChild<QPushButton *>("heldDeleteButton")->click();
    // Checked without turning the event loop: the handler starts within the click itself.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].second, rows[0]);
    // Several turns of the loop give a dialog that closes too early the chance to do so.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_TRUE(guard && guard->isVisible());
    EXPECT_FALSE(handlerEnded);
    release.finish();
    // Nothing clicks a close button here: once the handler has ended, the dialog closes by itself
    // and the show call returns.
    finish();
    EXPECT_TRUE(handlerEnded);
    EXPECT_FALSE(shown());
}

TEST_F(PosHeldOrdersDialogTest, DeleteAfterTheDialogClosedTouchesNothing) {
    QPromise<void> release;
    release.start();
    QFuture<void> released = release.future();
    bool handlerEnded = false;
    auto onDelete = [&](Json) -> QCoro::Task<void> {
        co_await released;
        handlerEnded = true;
    };
    PosHeldOrdersModal *d = open(twentySix(), {}, onDelete);
    ASSERT_TRUE(d);
    d->table()->rows()[0]->findChild<QPushButton *>("heldDeleteButton")->click();
    d->reject();
    // Returns although the delete handler is still waiting, so the show call doesn't depend on
    // that handler once the dialog is closed.
    finish();
    // The dialog takes its menus with it: hold them by QPointer.
    std::vector<QPointer<QWidget>> gone;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<PosHeldOrdersModal *>(w)) gone.emplace_back(w);
    // Destroyed before the gate opens, so the code that follows the handler resumes without a
    // dialog. If it still used the widget, it would touch freed memory.
    for (const QPointer<QWidget> &w : gone) delete w.data();
    release.finish();
    // Also keeps handlerEnded and the future alive until the handler is done with them, as it
    // holds both by reference.
    EXPECT_TRUE(pollUntil([&] { return handlerEnded; }));
}

TEST_F(PosHeldOrdersDialogTest, TabWalksInReadingOrderAndEnterPresses) {
    PosHeldOrdersModal *d = open(twentySix());
    ASSERT_TRUE(d);
    // Widgets get keyboard focus only in the active window, and focusWidget() would otherwise give
    // nothing to send the keys to.
    QApplication::setActiveWindow(d);
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == d->toolbar()->searchField(); }));
    std::vector<QString> walk;
    // Nine steps cover the six sortable heads, both buttons of the first row and the first button
    // of the next. The Action head isn't a stop.
    for (int i = 0; i < 9; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walk.push_back(QApplication::focusWidget()->objectName());
    }
    EXPECT_EQ(walk, (std::vector<QString>{"sortHead_hold_id", "sortHead_customer", "sortHead_items", "sortHead_amount",
                                          "sortHead_note", "sortHead_created_at", "heldResumeButton", "heldDeleteButton",
                                          "heldResumeButton"}));
    // Enter on a head sorts by it; Enter on Resume resumes that row.
    d->findChild<HeldSortHead *>("sortHead_items")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(d->state().sortColumn(), "items");
    auto *resume = d->table()->rows()[0]->findChild<QPushButton *>("heldResumeButton");
    // Sorting and paging move rows about, so each row view keeps the index of its bill in
    // parsed(). The table's own row number would point to the wrong bill after a sort.
    const int source = d->table()->rows()[0]->property("sourceRow").toInt();
    // Copied before Enter is pressed, because resuming closes the dialog that owns the parsed
    // rows.
    const Json expected = d->parsed()[size_t(source)].raw;
    resume->setFocus();
    QTest::keyClick(resume, Qt::Key_Return);
    finish();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].second, expected);
}

TEST_F(PosHeldOrdersDialogTest, MenusOpenFromTheKeyboardAndEscClosesOnlyTheMenu) {
    EscCloseDialogs layer(new QWidget);
    PosHeldOrdersModal *d = open(twentySix());
    ASSERT_TRUE(d);
    QApplication::setActiveWindow(d);
    QPushButton *columns = d->toolbar()->searchColumnButton();
    columns->setFocus();
    QTest::keyClick(columns, Qt::Key_Return);
    QMenu *menu = d->toolbar()->searchColumnMenu();
    ASSERT_TRUE(pollUntil([&] { return menu->isVisible(); }));
    // An open menu has a route of its own above the dialog's, which lets Escape be answered by the
    // menu first.
    EXPECT_TRUE(navigator.routeOf(menu));
    QTest::keyClick(menu, Qt::Key_Down);  // the heading is skipped: Hold #
    QTest::keyClick(menu, Qt::Key_Return);
    // The choice is applied through the event loop, so it is waited for, not read straight after
    // the key.
    EXPECT_TRUE(pollUntil([&] { return d->state().searchColumn() == "hold_id"; }));
    EXPECT_FALSE(menu->isVisible());

    QPushButton *ops = d->toolbar()->operatorButton();
    ops->setFocus();
    // Space opens this menu just as Enter opened the other one.
    QTest::keyClick(ops, Qt::Key_Space);
    QMenu *opMenu = d->toolbar()->operatorMenu();
    ASSERT_TRUE(pollUntil([&] { return opMenu->isVisible(); }));
    QTest::keyClick(opMenu, Qt::Key_Escape);
    EXPECT_TRUE(pollUntil([&] { return !opMenu->isVisible(); }));
    // The route must go with the menu. If it stayed, the next Escape would be spent on a menu that
    // is no longer there.
    EXPECT_FALSE(navigator.routeOf(opMenu));
    EXPECT_TRUE(d->isVisible());
    // Leaving by Escape chooses nothing, so the operator is still the one set at the start.
    EXPECT_EQ(d->state().operatorKey(), "like");
}

} // namespace pos_held_orders_dialog_test

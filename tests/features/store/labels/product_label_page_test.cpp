// The label template list: its table rules on the table maker core, and the page driven
// through its real widgets over the local database and the mutation helper, with a fake
// designer in place of the real one (the real one is walked in the app's walk).
#include "core/utils/crash_log.h"
#include "core/widgets/table/table_maker_frame.h"
#include "data/local/catalog_repository.h"
#include "features/store/labels/product_label_page.h"
#include "features/sync/mutation_helper.h"
#include "features/sync/sync_app_fixture.h"
#include "support/crash_log_entries.h"
#include "support/shown_dialogs.h"
#include "support/table_maker_rows.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

namespace product_label_page_test {

using namespace table_maker;
using namespace sync_app_test;
using namespace product_label_detail;

namespace {

// Width and labels per row are taken as Json and not as numbers, so a test can choose the stored
// kind: 50.0, the integer 9 or a text such as "abc 12". Tests that play a new template erase the
// id afterwards.
Json templateRow(int64_t id, const std::string &name, Json width = 50.0, Json perRow = 1) {
    Json t = Json::object();
    t["id"] = id;
    t["name"] = name;
    t["unit"] = "mm";
    t["width"] = std::move(width);
    t["height"] = 25.0;
    t["labels_per_row"] = std::move(perRow);
    t["t_margin"] = 0.0;
    t["h_gap"] = 2.5;
    return t;
}

// Builds the table core without any widget, from the page's own config() and cellText, so the rule
// tests check the same settings the page uses. The other row rules keep their defaults.
std::unique_ptr<TableMaker<Json>> core(std::vector<Json> rows) {
    TableMakerRowRules<Json> rules;
    rules.cellText = cellText;
    auto t = std::make_unique<TableMaker<Json>>(config(), rules);
    t->setRecords(std::move(rows));
    return t;
}

// Reads the names from the whole filtered and sorted list, not from the current page, so paging
// can't hide a row from a comparison.
QStringList names(const TableMaker<Json> &t) {
    QStringList out;
    for (const Json *r : t.filtered()) out << cellText(*r, "Name");
    return out;
}

} // namespace

// ---- The table rules --------------------------------------------------------------

TEST(ProductLabelRules, ColumnsSearchDefaultsAndTexts) {
    auto t = core({});
    const TableMakerConfig &c = t->config();
    QStringList shown;
    for (const auto *col : t->shownColumns()) {
        shown << col->key + "=" + col->label;
        EXPECT_TRUE(col->orderable) << col->key.toStdString();
    }
    EXPECT_EQ(shown.join(','), "Name=Name,Unit=Unit,Width=Width,Height=Height,Labels_Per_Row=Labels / Row,"
                               "Margin=Top Margin,Gap=H Gap");
    // The first 110 is the action column, followed by the seven data columns in their shown order.
    // The sum is 910, the width the scale checks further down rest on.
    EXPECT_EQ(t->tableWidth(), 110 + 200 + 80 + 100 + 100 + 120 + 110 + 90);
    EXPECT_EQ(c.title, "Print Product Label");
    EXPECT_EQ(c.counterWords, " template(s) on this device");
    EXPECT_EQ(c.notice, kNotice);
    EXPECT_EQ(c.addLabel, "+ Add New Label");
    EXPECT_EQ(c.actionLabel, "Action");
    EXPECT_EQ(c.actionWidth, 110);
    EXPECT_FALSE(t->savesColumns());
    EXPECT_FALSE(c.highlightSearchColumn);
    EXPECT_EQ(t->pageSize(), 10);
    EXPECT_EQ(t->sortColumn(), "Name");
    EXPECT_EQ(t->sortDirection(), "A");
    EXPECT_EQ(t->operatorKey(), "like");
    EXPECT_EQ(t->searchHint(), "Search..");
    QStringList ops;
    for (const auto &o : c.operators) ops << o.label;
    EXPECT_EQ(ops.join('|'), "Like|Equals|Not Equals|Greater Than|Less Than|Greater Than Or Equal To|"
                             "Less Than Or Equal To");
    QStringList searched;
    // Each offered column is made the current one in turn, because searchColumnNumeric() answers
    // for the current column only. Name is the one that is searched as text.
    for (const auto &s : c.searchColumns) {
        searched << s.label;
        t->setSearchColumn(s.key);
        EXPECT_EQ(t->searchColumnNumeric(), s.key != "Name") << s.key.toStdString();
    }
    EXPECT_EQ(searched.join('|'), "Name|Width|Height|Labels / Row");
    // Unit is a table column but is not offered for searching. The core still accepts the key,
    // treats it as numeric and falls back to "Name" for the label.
    t->setSearchColumn("Unit");
    EXPECT_TRUE(t->searchColumnNumeric());
    EXPECT_EQ(t->searchColLabel(), "Name");

    // Numbers in their stored kind; what is missing reads as the column's default.
    const Json row = templateRow(1, "Shelf", 50.0, 1);
    // A stored 50.0 keeps its decimal and a stored integer 1 has none. "Image" is no column of
    // this table and reads as empty text.
    const std::pair<const char *, const char *> texts[] = {
        {"Name", "Shelf"}, {"Unit", "mm"}, {"Width", "50.0"}, {"Height", "25.0"},
        {"Labels_Per_Row", "1"}, {"Margin", "0.0"}, {"Gap", "2.5"}, {"Image", ""}};
    for (const auto &[key, want] : texts) EXPECT_EQ(cellText(row, key), want) << key;
    const Json bare = Json::object();
    const std::pair<const char *, const char *> defaults[] = {
        {"Name", ""}, {"Unit", "mm"}, {"Width", "0"}, {"Height", "0"}, {"Labels_Per_Row", "1"}, {"Margin", "0"},
        {"Gap", "0"}};
    for (const auto &[key, want] : defaults) EXPECT_EQ(cellText(bare, key), want) << key;
    EXPECT_EQ(confirmText("Shelf 50x25"), "Delete label template \"Shelf 50x25\"?");
}

// The query decides how a numeric column is searched. If it reads as a number, cells are compared
// by value and those that hold no number drop out, which is why "not_equals 50" lists neither "abc
// 12" nor "1,5". If it doesn't, the cell's text is searched for it.
TEST(ProductLabelRules, NumericColumnsReadAsWrittenAndFallBackToSubstring) {
    auto t = core({templateRow(1, "Fifty", 50.0), templateRow(2, "Nine", 9), templateRow(3, "Ten", 10.0),
                   templateRow(4, "Typed", "abc 12"), templateRow(5, "Comma", "1,5"),
                   templateRow(6, "Wide", 100.0, 3)});
    struct Case {
        const char *column;
        const char *op;
        const char *query;
        const char *want;  // names in sort order
    };
    // Blanks around the query, an exponent and a leading plus are all accepted: " 5e1 " finds
    // 50.0, and "+9.5" with less_than finds 9. A comma makes the query a text, so "1,5" finds the
    // cell written that way. On Name, "greater_than" is a substring search too, while equals and
    // not_equals compare the whole name, and case doesn't matter.
    const Case cases[] = {
        {"Width", "equals", "50", "Fifty"},
        {"Width", "equals", " 5e1 ", "Fifty"},
        {"Width", "like", "50", "Fifty"},
        {"Width", "not_equals", "50", "Nine|Ten|Wide"},
        {"Width", "greater_than_or_equal_to", "10", "Fifty|Ten|Wide"},
        {"Width", "less_than", "+9.5", "Nine"},
        // Not a number: a substring, whatever the operator; nothing is dropped for it.
        {"Width", "less_than", "abc", "Typed"},
        {"Width", "greater_than", "1,5", "Comma"},
        {"Width", "equals", "1,", "Comma"},
        {"Labels_Per_Row", "greater_than", "1", "Wide"},
        {"Name", "greater_than", "ty", "Fifty|Typed"},
        {"Name", "equals", "NINE", "Nine"},
        {"Name", "not_equals", "nine", "Comma|Fifty|Ten|Typed|Wide"},
    };
    // One table serves all the cases, so each case sets column, operator and text anew. The typed
    // text only takes effect with runSearch().
    for (const Case &c : cases) {
        t->setSearchColumn(c.column);
        t->setOperator(c.op);
        t->setFieldText(c.query);
        t->runSearch();
        EXPECT_EQ(names(*t).join('|'), c.want) << c.column << " " << c.op << " '" << c.query << "'";
    }
}

// Cells that read as numbers sort by value and come before other texts, in the name column too: 9
// stands before 10, where plain text order would put "10" first. An empty name comes before both.
TEST(ProductLabelRules, SortsNumbersAsNumbersThenTexts) {
    auto t = core({templateRow(1, "beta", 10.0), templateRow(2, "10", 9), templateRow(3, "Alpha", "wide"),
                   templateRow(4, "9", 100.0), templateRow(5, "", 9.5)});
    EXPECT_EQ(names(*t).join('|'), "|9|10|Alpha|beta");
    t->toggleSort("Name");
    EXPECT_EQ(names(*t).join('|'), "beta|Alpha|10|9|");
    // Choosing another column starts it ascending again, although Name was descending. By width
    // the order is 9, 9.5, 10, 100 and then the text "wide", which gives the names "10", "",
    // "beta", "9" and "Alpha".
    t->toggleSort("Width");
    EXPECT_EQ(names(*t).join('|'), "10||beta|9|Alpha");
    // A second toggle on the same column turns the order round completely, so the text "wide" now
    // comes first.
    t->toggleSort("Width");
    EXPECT_EQ(names(*t).join('|'), "Alpha|9|beta||10");
}

TEST(ProductLabelRules, PagingColumnChoiceAndScale) {
    std::vector<Json> rows;
    // The names run from "Label 11" to "Label 21". With two digits in each, text order and number
    // order are the same.
    for (int i = 1; i <= 11; ++i) rows.push_back(templateRow(i, "Label " + std::to_string(10 + i)));
    auto t = core(rows);
    // Eleven rows at ten a page leave one row for the second page.
    EXPECT_EQ(t->lastPage(), 2);
    t->nextPage();
    EXPECT_EQ(t->pageRows().size(), 1u);
    EXPECT_EQ(t->footer().showingText(), "Showing 11 to 11 of 11 entries");
    // Another search column or operator keeps the page; a new size or search goes to 1.
    t->setSearchColumn("Width");
    t->setOperator("equals");
    EXPECT_EQ(t->page(), 2);
    t->setPageSize(25);
    EXPECT_EQ(t->page(), 1);
    t->setPageSize(10);
    t->nextPage();
    // Even a search for nothing counts as a new search and goes back to page 1.
    t->setFieldText("");
    t->runSearch();
    EXPECT_EQ(t->page(), 1);

    auto none = core({});
    // With no rows the footer still counts one page, and its range starts at 0 instead of 1.
    const Footer f = none->footer();
    EXPECT_EQ(f.showingText(), "Showing 0 to 0 of 0 entries");
    EXPECT_EQ(f.pageText(), "Page 1 / 1");
    EXPECT_FALSE(f.previousEnabled);
    EXPECT_FALSE(f.nextEnabled);

    // The last tick stays; a new page starts with all seven.
    for (const auto &col : t->config().columns)
        if (col.key != "Gap") {
            // Six of the seven columns can be cleared, each answered with true, which leaves Gap
            // as the last one.
            EXPECT_TRUE(t->toggleColumn(col.key, false));
        }
    EXPECT_FALSE(t->toggleColumn("Gap", false));
    EXPECT_EQ(t->shownColumns().size(), 1u);
    // The choice belongs to one table object: a new one shows all seven columns again, in line
    // with savesColumns() being false.
    EXPECT_EQ(core({})->shownColumns().size(), 7u);

    // Cells only grow; a window narrower than the table scrolls it sideways.
    auto s = core({});
    // The table needs 910. At 600 the factor stays at 1 and the table scrolls, at 909.6 the
    // missing fraction of a pixel is tolerated, and 1820 / 910 doubles the cells.
    EXPECT_DOUBLE_EQ(s->scale(600).factor, 1);
    EXPECT_TRUE(s->scale(600).horizontalScroll);
    EXPECT_FALSE(s->scale(909.6).horizontalScroll);
    EXPECT_DOUBLE_EQ(s->scale(1820).factor, 2);
    EXPECT_FALSE(s->scale(1820).horizontalScroll);
}

// ---- The page through its widgets ------------------------------------------------

namespace {

// Drives a real page over the local database. Tests put rows in with putTemplate(), open the page
// with openPage(), click its widgets and then compare three places: what the page shows, what the
// table holds and what waits in the outbox. The designer is replaced by a function that notes each
// call and returns whatever answer holds at that moment.
class ProductLabelPageTest : public SyncAppFixture {
protected:
    void SetUp() override {
        SyncAppFixture::SetUp();
        // The window has to be on screen, because isVisible() is false for a child of a hidden
        // window and several tests ask for it.
        root->show();
    }
    void TearDown() override {
        // Closes a question that a failed test left open, before the base fixture takes down the
        // page behind it.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) d->reject();
        SyncAppFixture::TearDown();
    }

    // Writes straight into the local table, past the mutation helper, so nothing is queued and an
    // open page doesn't learn of it. Tests use this to tell whether the page has read its rows
    // again. A synced_at already in the row is kept.
    static void putTemplate(Json row, int64_t store = kStore) {
        row["store_id"] = store;
        if (!row.contains("synced_at")) row["synced_at"] = "2026-01-01T00:00:00.000";
        awaitOrFail(AppDatabase::instance().insert(ProductLabelPage::kTable, std::move(row)));
    }
    static std::optional<Json> stored(int64_t id) {
        Json r = awaitOrFail(
            AppDatabase::instance().queryFirst("SELECT * FROM label_templates WHERE id = ?", sqldb::args(id)));
        // A query without a match may come back as null or as an empty object. Both become
        // nullopt, so a test can write EXPECT_TRUE(stored(3)) to ask whether the row exists.
        if (r.is_null() || r.empty()) return std::nullopt;
        return r;
    }

    // The page with a designer that records what it was given and answers `answer`.
    ProductLabelPage *openPage(QSize size = {1200, 700}) {
        page_ = new ProductLabelPage(kStore, page);
        // answer is read when the designer is called, not when it is set up here, so a test may
        // change it between two clicks.
        page_->setDesigner([this](QPointer<QWidget> context, std::optional<Json> row)
                               -> QCoro::Task<std::optional<Json>> {
            designerCalls.push_back({context.data(), std::move(row)});
            co_return answer;
        });
        page_->resize(size);
        page_->show();
        // Returns only after the first read has ended. Tests can therefore look at rows at once
        // and count later loads from zero.
        EXPECT_TRUE(pollUntil([&] { return !page_->state().loading(); }));
        return page_;
    }
    QString label(const char *name) const {
        auto *l = page_->findChild<QLabel *>(name);
        // A label that isn't there gives a text no test expects, so the comparison fails with a
        // readable message instead of a null access.
        return l ? l->text() : QStringLiteral("<missing>");
    }
    QPushButton *rowButton(int row, const char *which) {
        return testing_support::rowActionButton(page_->frame(), row, which);
    }
    // Rows on the page follow the sort by name and not the order of insertion. The result is -1 if
    // the name isn't on the page now shown.
    int rowOf(const std::string &name) {
        for (int r = 0; r < page_->state().shownRowCount(); ++r)
            if (page_->state().shownCellText(r, "Name") == QString::fromStdString(name)) return r;
        return -1;
    }
    // Clicks the row's bin and waits for the question. The result is null when the row has no such
    // button or no question appears in time, so callers assert on it before use.
    QDialog *askDelete(int row) {
        QPushButton *b = rowButton(row, "Delete");
        if (!b) return nullptr;
        QTest::mouseClick(b, Qt::LeftButton);
        QDialog *ask = nullptr;
        pollUntil([&] { return (ask = testing_support::shownDialogNamed("confirmDeleteDialog")) != nullptr; });
        return ask;
    }

    // One call of the designer. context is kept only to be compared with the page, and row is
    // empty when a new template was asked for.
    struct Call {
        QWidget *context;
        std::optional<Json> row;
    };
    std::vector<Call> designerCalls;
    // Empty, as at the start of each test, means the designer was cancelled.
    std::optional<Json> answer;
    ProductLabelPage *page_ = nullptr;
};

} // namespace

// Eleven templates make a second page with a single row. The twelfth belongs to store 8 and must
// not be counted until the page is switched to that store.
TEST_F(ProductLabelPageTest, ListsTheStoresTemplatesUnderTheNoticeAndPagesThem) {
    for (int i = 1; i <= 11; ++i) putTemplate(templateRow(i, "Label " + std::to_string(10 + i), 50, 1));
    putTemplate(templateRow(50, "Other store"), 8);
    openPage();
    EXPECT_EQ(label("TableMakerTitle"), "Print Product Label");
    EXPECT_EQ(label("TableMakerStatus"), "11 template(s) on this device");
    auto *notice = page_->findChild<QLabel *>("TableMakerNotice");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(), kNotice);
    EXPECT_TRUE(notice->isVisible());
    // Both sides are widths inside the window, so the check holds at whatever size the page was
    // given.
    EXPECT_EQ(notice->width(), page_->width()) << "the band spans the page";
    EXPECT_EQ(label("TableMakerShowing"), "Showing 1 to 10 of 11 entries");
    EXPECT_EQ(label("TableMakerSearchCaption"), "Search In Name");
    EXPECT_EQ(page_->findChild<QLineEdit *>("TableMakerSearchField")->placeholderText(), "Search..");
    // The width column is REAL: a whole 50 reads 50.0; labels per row is INTEGER.
    EXPECT_EQ(page_->state().shownCellText(0, "Width"), "50.0");
    EXPECT_EQ(page_->state().shownCellText(0, "Labels_Per_Row"), "1");
    EXPECT_EQ(page_->state().shownCell(0, "Name").weight, CellContent::Weight::semiBold);
    EXPECT_EQ(page_->state().shownCell(0, "Unit").weight, CellContent::Weight::normal);
    QTest::mouseClick(page_->findChild<QWidget *>("TableMakerNext"), Qt::LeftButton);
    EXPECT_EQ(label("TableMakerShowing"), "Showing 11 to 11 of 11 entries");
    EXPECT_EQ(label("TableMakerPageText"), "Page 2 / 2");
    // The model holds only the rows of the current page, so the second page has one row and no
    // empty ones below it.
    EXPECT_EQ(page_->frame()->tableModel()->rowCount(), 1);
    ASSERT_TRUE(rowButton(0, "Edit"));
    EXPECT_EQ(rowButton(0, "Edit")->toolTip(), "Edit");
    EXPECT_EQ(rowButton(0, "Delete")->toolTip(), "Delete");
    EXPECT_TRUE(rowButton(0, "Delete")->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(rowButton(0, "Edit")->icon().isNull());

    // Another store id reads that store's templates.
    page_->setStoreId(8);
    // The old rows may still be there just after the switch. The wait asks for the count to fall
    // from 11 to 1 as well as for the read to end.
    ASSERT_TRUE(pollUntil([&] { return !page_->state().loading() && page_->state().recordCount() == 1; }));
    EXPECT_EQ(label("TableMakerShowing"), "Showing 1 to 1 of 1 entries");
}

TEST_F(ProductLabelPageTest, NoTemplatesAndNoMatchShowTheSameEmptyText) {
    openPage();
    auto *empty = page_->findChild<QLabel *>("TableMakerEmpty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), kEmptyText);
    EXPECT_EQ(label("TableMakerShowing"), "Showing 0 to 0 of 0 entries");
    EXPECT_EQ(label("TableMakerPageText"), "Page 1 / 1");

    putTemplate(templateRow(1, "Shelf"));
    // The row went in behind the page, so the page is told to read again before the empty text can
    // go away.
    awaitOrFail(page_->load());
    EXPECT_FALSE(empty->isVisible());
    // Typing alone changes nothing; Enter in the field runs the search.
    auto *field = page_->findChild<QLineEdit *>("TableMakerSearchField");
    field->setFocus();
    // Keys go in one at a time, as a user types them. "zzz" matches nothing, so the empty text
    // would appear here if typing alone started the search.
    QTest::keyClicks(field, "zzz");
    EXPECT_FALSE(empty->isVisible());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), kEmptyText);
    EXPECT_EQ(label("TableMakerShowing"), "Showing 0 to 0 of 0 entries");
}

TEST_F(ProductLabelPageTest, AFailedReadShowsItsTextAndLogsIt) {
    const QString before = crash_log::path();
    const QString log = QDir(env.dataDir()).filePath("crash.log");
    // The log is moved into this test's data folder before the page opens, since the failure is
    // logged during the first read. The former path is put back at the end.
    crash_log::setPath(log);
    // Without its table the first read must fail, and SQLite names the missing table in its
    // message. The tests for "label_templates" on the page and in the log rely on that.
    awaitOrFail(AppDatabase::instance().execute("DROP TABLE label_templates"));
    openPage();
    auto *error = page_->findChild<QLabel *>("TableMakerError");
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->text().contains("label_templates")) << error->text().toStdString();
    EXPECT_FALSE(page_->findChild<QWidget *>("TableMakerSpinner")->isVisible());
    const QStringList entries = testing_support::crashLogEntries(log);
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_TRUE(entries.last().contains("label_templates")) << entries.last().toStdString();
    crash_log::setPath(before);
}

TEST_F(ProductLabelPageTest, TheDesignersMapIsStoredAsItIsAndNothingIsWrittenWithoutOne) {
    // Offline, so the row keeps its local id while the page shows it.
    goOffline();
    openPage();
    // Cancelled: nothing written, nothing reloaded.
    QSignalSpy loads(page_->frame(), &TableMakerFrame::loadEnded);
    QTest::mouseClick(page_->findChild<QPushButton *>("TableMakerAdd"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return designerCalls.size() == 1; }));
    EXPECT_FALSE(designerCalls[0].row);
    EXPECT_EQ(designerCalls[0].context, page_);
    // Something that must not happen can't be polled for. These 50 ms give a wrong write or reload
    // the time to show itself before the checks.
    testing_support::spinFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(outboxRows().empty());
    EXPECT_TRUE(snacks.bars.empty());
    EXPECT_EQ(loads.count(), 0);

    // A map: sent unchanged as label.upsert, listed under its new local id.
    Json map = templateRow(0, "Shelf");
    // A new template has no id of its own. The save gives it a negative one, which marks it as
    // local until the server has answered.
    map.erase("id");
    map["l_margin"] = 1.0;
    map["v_gap"] = 0.0;
    // The document is nested as an object and not as text, and the comparison below shows that it
    // is queued in that form.
    map["fabric_json"] = Json{{"v", 2}, {"objects", Json::array()}};
    answer = map;
    QTest::mouseClick(page_->findChild<QPushButton *>("TableMakerAdd"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return page_->state().recordCount() == 1 && !page_->state().loading(); }));
    const std::vector<Json> sent = queuedPayloads("label.upsert");
    ASSERT_EQ(sent.size(), 1u);
    Json withoutId = sent[0];
    const int64_t id = withoutId["id"].get<int64_t>();
    EXPECT_LT(id, 0);
    // The id is the one thing the save adds. With it taken away, the queued payload must equal the
    // designer's map field for field.
    withoutId.erase("id");
    EXPECT_EQ(withoutId, map);
    EXPECT_EQ(snacks.bars.front().text, MutationHelper::kQueuedText);
    EXPECT_EQ(page_->state().shownCellText(0, "Name"), "Shelf");
    EXPECT_EQ(json_util::asInt(page_->state().records().front()["id"]), id);

    // Edit: the designer gets the whole stored row; its map replaces the row under its id.
    designerCalls.clear();
    // The calls were cleared just before, so the count of 1 checked later belongs to this edit
    // alone.
    ASSERT_TRUE(rowButton(0, "Edit"));
    Json edited = map;
    edited["id"] = id;
    edited["name"] = "Shelf big";
    edited["width"] = 60.0;
    answer = edited;
    QTest::mouseClick(rowButton(0, "Edit"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return page_->state().shownCellText(0, "Name") == "Shelf big"; }));
    ASSERT_EQ(designerCalls.size(), 1u);
    ASSERT_TRUE(designerCalls[0].row);
    EXPECT_EQ(json_util::asInt((*designerCalls[0].row)["id"]), id);
    // The designer needs the document to reopen a template, though no column of the list shows it.
    // Its presence proves that the row was passed on whole and not just its visible cells.
    EXPECT_TRUE(designerCalls[0].row->contains("fabric_json"));
    EXPECT_EQ(page_->state().recordCount(), 1);
    EXPECT_EQ(page_->state().shownCellText(0, "Width"), "60.0");
    // The edit is queued as a second change behind the first and doesn't replace it, so the queue
    // holds both in the order they were made.
    ASSERT_EQ(queuedPayloads("label.upsert").size(), 2u);
    EXPECT_EQ(queuedPayloads("label.upsert")[1], edited);
}

TEST_F(ProductLabelPageTest, ASaveTheStoreRefusesDoesNotReload) {
    putTemplate(templateRow(3, "Shelf"));
    openPage();
    // A template arrives behind the page's back; only a reload would show it.
    putTemplate(templateRow(4, "Arrived"));
    // The selection is cleared only after the page has loaded, so the first read still works and
    // the save is what gets refused.
    session->clearSelection();  // apply gives false at once
    Json map = templateRow(0, "New");
    map.erase("id");
    answer = map;
    QTest::mouseClick(page_->findChild<QPushButton *>("TableMakerAdd"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return designerCalls.size() == 1; }));
    testing_support::spinFor(std::chrono::milliseconds(50));
    // Two templates are in the table by now. A count that stays at 1 shows that the page did not
    // read again after the refusal.
    EXPECT_EQ(page_->state().recordCount(), 1);
    EXPECT_TRUE(outboxRows().empty());
}

TEST_F(ProductLabelPageTest, DeleteAsksAndReloadsEvenWhenRefused) {
    putTemplate(templateRow(3, "Shelf 50x25"));
    putTemplate(templateRow(4, "QR 38x25"));
    openPage();
    // "QR 38x25" sorts before "Shelf 50x25", so the template with id 3 is in row 1 although it was
    // put in first.
    ASSERT_EQ(rowOf("Shelf 50x25"), 1);

    // "Cancel" and Esc keep it.
    QDialog *ask = askDelete(1);
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->windowTitle(), "Are you sure?");
    EXPECT_EQ(ask->findChild<QLabel *>("confirmDeleteText")->text(), "Delete label template \"Shelf 50x25\"?");
    auto *yes = ask->findChild<QPushButton *>("confirmDelete");
    EXPECT_EQ(yes->text(), "Delete");
    EXPECT_EQ(ask->findChild<QPushButton *>("confirmCancel")->text(), "Cancel");
    QTest::mouseClick(ask->findChild<QPushButton *>("confirmCancel"), Qt::LeftButton);
    // The old question must be gone before the next one is asked, or askDelete() could find the
    // closing dialog and return that.
    ASSERT_TRUE(pollUntil([&] { return !testing_support::shownDialogNamed("confirmDeleteDialog"); }));
    ask = askDelete(1);
    ASSERT_TRUE(ask);
    QTest::keyClick(ask, Qt::Key_Escape);
    ASSERT_TRUE(pollUntil([&] { return !testing_support::shownDialogNamed("confirmDeleteDialog"); }));
    // Gives a deletion started by mistake time to run before the row and the queue are checked.
    testing_support::spinFor(std::chrono::milliseconds(30));
    EXPECT_TRUE(stored(3));
    EXPECT_TRUE(queuedPayloads("label.delete").empty());

    // "Delete": gone here, queued with its id only.
    ask = askDelete(1);
    ASSERT_TRUE(ask);
    QTest::mouseClick(ask->findChild<QPushButton *>("confirmDelete"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return page_->state().recordCount() == 1 && !page_->state().loading(); }));
    ASSERT_EQ(queuedPayloads("label.delete").size(), 1u);
    // The text is compared as a whole, so an additional field in the payload, such as the name,
    // would fail the test.
    EXPECT_EQ(queuedPayloads("label.delete").front().dump(), R"({"id":3})");
    EXPECT_FALSE(stored(3));

    // Refused by the store: the list reloads all the same.
    putTemplate(templateRow(5, "Arrived"));
    session->clearSelection();
    // The list hasn't read "Arrived" yet, so row 0 is still "QR 38x25" with id 4. That is the row
    // whose survival is checked at the end.
    ask = askDelete(0);
    ASSERT_TRUE(ask);
    QTest::mouseClick(ask->findChild<QPushButton *>("confirmDelete"), Qt::LeftButton);
    // One row was shown before. The count can only become 2 if the page read again and found
    // "Arrived" beside the template it failed to delete.
    ASSERT_TRUE(pollUntil([&] { return page_->state().recordCount() == 2 && !page_->state().loading(); }));
    EXPECT_EQ(queuedPayloads("label.delete").size(), 1u);
    EXPECT_TRUE(stored(4));
}

TEST_F(ProductLabelPageTest, PageViewKeepsTheLastTickAndANewPageShowsAllSeven) {
    putTemplate(templateRow(1, "Shelf"));
    openPage();
    auto *button = page_->findChild<QWidget *>("TableMakerPageView");
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(page_->frame()->pageViewMenuOpen());
    // The panel is looked up from root and not from page_, and its position is compared in root's
    // coordinates as well.
    auto *panel = root->findChild<QWidget *>("TableMakerPageViewPanel");
    ASSERT_TRUE(panel);
    EXPECT_GE(panel->width(), 200);
    // The panel's left edge lines up with the button's, and its top lies 4 pixels below the
    // button's bottom edge.
    const QPoint under = button->mapTo(root, QPoint(0, button->height()));
    EXPECT_EQ(panel->mapTo(root, QPoint(0, 0)), under + QPoint(0, 4));
    EXPECT_FALSE(root->findChild<QWidget *>("TableMakerPageViewTitle"));
    const auto boxes = panel->findChildren<QCheckBox *>();
    ASSERT_EQ(boxes.size(), 7);
    for (QCheckBox *b : boxes) {
        EXPECT_TRUE(b->isChecked());
        EXPECT_EQ(b->font().pixelSize(), 13);
    }
    // The boxes stand in column order, so the first six cover Name to Top Margin and index 6 is H
    // Gap. The click on that last one has to be turned down.
    for (int i = 0; i < 6; ++i) boxes[i]->click();
    boxes[6]->click();
    EXPECT_TRUE(boxes[6]->isChecked()) << "the last tick cannot be cleared";
    EXPECT_EQ(page_->frame()->tableModel()->columnCount(), 2);  // H Gap and the action column
    // Ticking Name again takes the model from two columns to three, since the action column is
    // counted too.
    boxes[0]->click();
    EXPECT_EQ(page_->frame()->tableModel()->columnCount(), 3);
    page_->frame()->closePageViewMenu();

    // The page is deleted while the database and the session stay, so a saved column choice would
    // show up in the next page. Eight columns are the seven of the table and the action column.
    delete page_;
    openPage();
    EXPECT_EQ(page_->frame()->tableModel()->columnCount(), 8);
}

TEST_F(ProductLabelPageTest, ANarrowWindowScrollsTheTableSideways) {
    putTemplate(templateRow(1, "Shelf"));
    // A page 700 wide is narrower than the 910 the columns need, so the cells keep factor 1 and
    // the rest is reached with the scroll bar.
    openPage({700, 500});
    QTableView *table = page_->frame()->table();
    ASSERT_TRUE(pollUntil([&] { return page_->frame()->currentScale().horizontalScroll; }));
    EXPECT_EQ(table->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_DOUBLE_EQ(page_->frame()->currentScale().factor, 1);
    EXPECT_GT(table->horizontalScrollBar()->maximum(), 0);

    // The same page is widened instead of opening a new one, to show that the scale follows a
    // resize. 1900 is a little over twice 910, well above the 1.5 asked for.
    page_->resize(1900, 700);
    ASSERT_TRUE(pollUntil([&] { return !page_->frame()->currentScale().horizontalScroll; }));
    EXPECT_EQ(table->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_GT(page_->frame()->currentScale().factor, 1.5);
}

TEST_F(ProductLabelPageTest, TabReachesTheAddButtonAndEachRowsButtonsAndEnterPressesThem) {
    putTemplate(templateRow(1, "Shelf"));
    putTemplate(templateRow(2, "QR"));
    openPage();
    root->activateWindow();
    // Focus only lands on a widget of the active window, so the walk can't begin before root has
    // become active.
    ASSERT_TRUE(pollUntil([&] { return QApplication::activeWindow() == root; }));
    page_->findChild<QWidget *>("TableMakerPageView")->setFocus(Qt::TabFocusReason);
    QStringList path;
    for (int i = 0; i < 16 && path.size() < 16; ++i) {
        // Each Tab goes to the widget that has the focus at that moment, so the path follows the
        // real focus order and the object names record every stop.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *at = QApplication::focusWidget();
        path << (at ? at->objectName() : QStringLiteral("<none>"));
    }
    const QString walked = path.join(',');
    // Only the first six stops are fixed by name and order. For the row buttons it is enough that
    // each kind is met at least twice, as there are two rows.
    EXPECT_TRUE(walked.startsWith("TableMakerPageSize,TableMakerAdd,TableMakerSearchIn,TableMakerOperator,"
                                  "TableMakerSearchField,TableMakerSearch"))
        << walked.toStdString();
    EXPECT_GE(path.count("RowEdit"), 2) << walked.toStdString();
    EXPECT_GE(path.count("RowDelete"), 2) << walked.toStdString();

    // Enter on a row's bin asks; Esc answers no.
    QPushButton *bin = rowButton(rowOf("Shelf"), "Delete");
    bin->setFocus(Qt::TabFocusReason);
    // The key is sent to the button itself. It must open the same question as a click does, naming
    // the template of that row.
    QTest::keyClick(bin, Qt::Key_Return);
    QDialog *ask = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (ask = testing_support::shownDialogNamed("confirmDeleteDialog")) != nullptr; }));
    EXPECT_EQ(ask->findChild<QLabel *>("confirmDeleteText")->text(), "Delete label template \"Shelf\"?");
    QTest::keyClick(ask, Qt::Key_Escape);
    ASSERT_TRUE(pollUntil([&] { return !testing_support::shownDialogNamed("confirmDeleteDialog"); }));
    testing_support::spinFor(std::chrono::milliseconds(30));
    EXPECT_TRUE(stored(1));

    // Enter on "+ Add New Label" opens the designer.
    auto *add = page_->findChild<QPushButton *>("TableMakerAdd");
    // The question was a window of its own and may have taken the activation with it, so root is
    // made active again before the focus is set.
    root->activateWindow();
    ASSERT_TRUE(pollUntil([&] { return QApplication::activeWindow() == root; }));
    add->setFocus(Qt::TabFocusReason);
    QTest::keyClick(add, Qt::Key_Return);
    // The designer is called from the page's event handling, so the test waits for the call.
    // answer is still empty here, which counts as a cancelled designer.
    ASSERT_TRUE(pollUntil([&] { return designerCalls.size() == 1; }));
}

} // namespace product_label_page_test

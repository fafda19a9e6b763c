// The units page: its table rules, the number reading and payloads a unit dialog shares,
// and the page driven through its real widgets over the local database and the mutation
// helper.
#include "core/widgets/table/table_maker_frame.h"
#include "data/local/catalog_repository.h"
#include "features/store/catalog/store_unit_dialog.h"
#include "features/store/catalog/store_units_page.h"
#include "features/store/catalog/unit_payload.h"
#include "catalog_page_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace store_units_page_test {

using namespace table_maker;
using namespace catalog_page_test;
using namespace store_units_detail;

namespace {

// Builds a row with the column names of the local table. The decimals are a Json value, so a test
// can also pass something other than a number. The count given here is just what the row stores;
// the page counts products itself.
Json unit(int64_t id, const std::string &symbol, const std::string &formal, Json decimals = 0, int64_t count = 0) {
    return Json{{"id", id}, {"name", symbol}, {"full_name", formal}, {"decimal_places", decimals}, {"product_count", count}};
}

// Joins the page's own column set-up and cell reader to a plain table core, so the rules can be
// tested with no widget and no database.
std::unique_ptr<TableMaker<Json>> core(std::vector<Json> rows) { return tableCore(config(), cellText, std::move(rows)); }

} // namespace

// ---- The table rules --------------------------------------------------------------

TEST(StoreUnitsRules, ColumnsSearchAndDefaults) {
    auto t = core({});
    const TableMakerConfig &c = t->config();
    QStringList shown;
    for (const auto *col : t->shownColumns()) shown << col->key;
    EXPECT_EQ(shown.join(','), "Symbol,Formal_Name,Decimal_Places,Product_Count");
    EXPECT_EQ(c.title, "Manage Product Unit");
    EXPECT_EQ(c.counterWords, " unit(s) on this device");
    EXPECT_EQ(c.addLabel, "+ Add New Unit");
    EXPECT_EQ(t->tableWidth(), 126 + 120 + 180 + 130 + 130);
    EXPECT_EQ(t->pageSize(), 10);
    EXPECT_EQ(t->sortColumn(), "Symbol");
    EXPECT_EQ(t->sortDirection(), "A");
    EXPECT_EQ(t->searchHint(), "Search Symbol..");
    // Each searchable column is selected in turn; the two number columns have to report themselves
    // as numeric and the others as text.
    for (const auto &s : c.searchColumns) {
        t->setSearchColumn(s.key);
        EXPECT_EQ(t->searchColumnNumeric(), s.key == "Decimal_Places" || s.key == "Product_Count") << s.key.toStdString();
    }
    // A key that no column has falls back to Symbol, so a stale choice cannot leave the search
    // without a column.
    t->setSearchColumn("Gone");
    EXPECT_EQ(t->searchColLabel(), "Symbol");
    // A row with no fields at all still gives text: "0" for the decimal places and an empty string
    // for the formal name. The dash that the page shows for an empty name is added later, when the
    // cell is drawn.
    Json bare = Json::object();
    EXPECT_EQ(cellText(bare, "Decimal_Places"), "0");
    EXPECT_EQ(cellText(bare, "Formal_Name"), "");
}

TEST(StoreUnitsRules, SearchAndSort) {
    // Sorted by symbol without regard to case, these rows stand as Box, KG, ltr, Pcs, pk; the
    // expected results below keep that order.
    auto t = core({unit(1, "KG", "Kilo Gram", 3), unit(2, "Pcs", "Piece", 0), unit(3, "ltr", "Litre", 2),
                   unit(4, "Box", "Box", 0, 12), unit(5, "pk", "Pack")});
    struct Case {
        const char *column;
        const char *op;
        const char *query;
        const char *want;  // symbols in sort order
    };
    // On a number column the query must read as a number, so "two" finds nothing, while 2 finds KG
    // with 3 and ltr with 2. On a text column less_than acts as a search for contained text: "k"
    // finds KG and pk but not Box, although Box sorts before it. Case is ignored, so "gram" finds
    // Kilo Gram.
    const Case cases[] = {
        {"Decimal_Places", "greater_than_or_equal_to", "2", "KG|ltr"},
        {"Decimal_Places", "greater_than_or_equal_to", "two", ""},
        {"Decimal_Places", "equals", "0", "Box|Pcs|pk"},
        {"Symbol", "less_than", "k", "KG|pk"},
        {"Formal_Name", "like", "gram", "KG"},
        {"Product_Count", "greater_than", "10", "Box"},
    };
    // One table serves all the cases and keeps its last search, so each case sets the column, the
    // operator and the text again before it runs.
    for (const Case &c : cases) {
        t->setSearchColumn(c.column);
        t->setOperator(c.op);
        t->setFieldText(c.query);
        t->runSearch();
        EXPECT_EQ(filteredNames(*t).join('|'), c.want) << c.column << " " << c.op << " " << c.query;
    }
}

// ---- What a unit dialog reads and sends ------------------------------------------

TEST(UnitPayload, DecimalPlacesReadAsAWholeNumber) {
    // Blanks around the number are dropped, and the rest must be a whole number in full or the
    // result is 0. So "2.5" gives 0 and not 2, "3 4" gives 0, and twenty nines, too large for 64
    // bits, give 0 as well. A sign is accepted, and "-2" stays negative.
    const std::pair<const char *, int64_t> cases[] = {
        {"3", 3},   {" 4 ", 4}, {"2.5", 0}, {"abc", 0}, {"", 0},  {"-2", -2},
        {"+1", 1},  {"007", 7}, {"1e2", 0}, {"3 4", 0}, {"0x10", 0}, {"99999999999999999999", 0}};
    for (const auto &[text, want] : cases) EXPECT_EQ(unit_payload::readWholeNumber(text), want) << text;
}

TEST(UnitPayload, AddAndEditInTheirOrder) {
    using unit_payload::UnitTexts;
    // With no row the texts are those of a new unit: an empty symbol, and "0" already filled in
    // for the decimal places.
    const UnitTexts start = unit_payload::textsOf(std::nullopt);
    EXPECT_EQ(start.symbol, "");
    EXPECT_EQ(start.decimalPlaces, "0");
    // The texts are trimmed and "2.5" becomes 0. The payloads are compared as dumped text, so the
    // order of the keys is tested along with the values.
    EXPECT_EQ(unit_payload::upsertPayload(std::nullopt, {" KG ", " Kilo Gram ", "2.5"}).dump(),
              R"({"name":"KG","full_name":"Kilo Gram","decimal_places":0,"product_count":0})");
    const Json row = unit(12, "KG", "Kilo Gram", 3, 9);
    EXPECT_EQ(unit_payload::textsOf(row).decimalPlaces, "3");
    EXPECT_EQ(unit_payload::textsOf(Json{{"id", 1}, {"name", "x"}}).decimalPlaces, "0");
    // An edit carries the row's id and leaves out product_count, although the row holds 9. That
    // way a saved edit cannot overwrite the count with an old number.
    EXPECT_EQ(unit_payload::upsertPayload(row, {"KG", "Kilo Gram", " 4 "}).dump(),
              R"({"id":12,"name":"KG","full_name":"Kilo Gram","decimal_places":4})");
    EXPECT_EQ(unit_payload::checkRecord(row, {"KG", "Kilo Gram", "3"}).dump(),
              R"({"id":12,"name":"KG","full_name":"Kilo Gram","decimal_places":3})");
    // An empty decimal field does not block saving, since it reads as 0. A formal name made of
    // blanks does.
    EXPECT_TRUE(unit_payload::savable({"KG", "Kilo", ""}));
    EXPECT_FALSE(unit_payload::savable({"KG", "  ", "1"}));
}

// ---- The page through its widgets ------------------------------------------------

namespace {

// Rows are put into the database first and the page is opened after them, as it reads them while
// loading. The helpers below work on page_, so they may be called once openPage has run and not
// before.
class StoreUnitsPageTest : public CatalogPageFixture {
protected:
    static void putUnit(Json row) { put("catalog_units", std::move(row)); }
    // This two-argument form hides the fixture's own putProduct, so a test that needs another
    // column has to call that one by its full name.
    static void putProduct(int64_t id, int64_t unitId) { CatalogPageFixture::putProduct(id, "unit_id", unitId); }

    StoreUnitsPage *openPage() {
        page_ = new StoreUnitsPage(kStore, page);
        page_->resize(1200, 700);
        page_->show();
        // An ASSERT cannot be used in a function that returns a value, so a page that fails to
        // load is reported here and the test carries on.
        EXPECT_TRUE(pollUntil([&] { return !page_->state().loading(); }));
        return page_;
    }
    // A missing label gives a readable text, so the comparison fails with a clear message instead
    // of crashing on a null pointer.
    QString label(const char *name) const {
        auto *l = page_->findChild<QLabel *>(name);
        return l ? l->text() : QStringLiteral("<missing>");
    }
    // Searches the rows as shown, after sorting, and compares the symbol with its exact case. A
    // result of -1 means the unit is not on the current page of the table.
    int rowOf(const char *symbol) const {
        for (int r = 0; r < page_->state().shownRowCount(); ++r)
            if (page_->state().shownCellText(r, "Symbol") == symbol) return r;
        return -1;
    }
    // The names are put together from "Row" and the argument, so "Edit" finds RowEdit. The result
    // is null when the row has no button cell, which is also what happens for the -1 from rowOf.
    QPushButton *rowButton(int row, const char *which) {
        const int action = page_->frame()->tableModel()->columnCount() - 1;
        QWidget *cell = page_->frame()->table()->indexWidget(page_->frame()->tableModel()->index(row, action));
        return cell ? cell->findChild<QPushButton *>(QString("Row") + which) : nullptr;
    }
    // The dialog opens after the click has returned, so this polls for it. On a timeout the result
    // is null, and the callers assert on it.
    UnitDialog *waitDialog() {
        UnitDialog *d = nullptr;
        pollUntil([&] { return (d = shownDialog<UnitDialog>()) != nullptr; });
        return d;
    }
    // Looks for a visible label with exactly this text, which proves that the user sees the
    // message and not just that the dialog holds it.
    bool errorShown(QDialog *d, const QString &text) const {
        for (auto *l : d->findChildren<QLabel *>())
            if (l->isVisible() && l->text() == text) return true;
        return false;
    }

    StoreUnitsPage *page_ = nullptr;
};

} // namespace

TEST_F(StoreUnitsPageTest, ListsTheStoresUnitsWithRecountedProducts) {
    // The stored count of 99 is wrong on purpose. The page has to show 2 for Pcs, which two
    // products use, and 0 for KG.
    putUnit(unit(1, "KG", "Kilo Gram", 3, 99));
    putUnit(unit(2, "Pcs", "Piece", 0, 99));
    // The formal name is null and the decimal places and the count are missing, so this row tests
    // the fallback texts.
    putUnit(Json{{"id", 3}, {"name", "Box"}, {"full_name", nullptr}});
    putProduct(10, 2);
    putProduct(11, 2);
    openPage();
    EXPECT_EQ(label("TableMakerTitle"), "Manage Product Unit");
    EXPECT_EQ(label("TableMakerStatus"), "3 unit(s) on this device");
    EXPECT_EQ(page_->findChild<QLineEdit *>("TableMakerSearchField")->placeholderText(), "Search Symbol..");
    const int pcs = rowOf("Pcs");
    ASSERT_GE(pcs, 0);
    EXPECT_EQ(page_->state().shownCellText(pcs, "Product_Count"), "2");
    EXPECT_EQ(page_->state().shownCellText(pcs, "Decimal_Places"), "0");
    EXPECT_EQ(page_->state().shownCellText(rowOf("KG"), "Product_Count"), "0");
    EXPECT_EQ(page_->state().shownCell(rowOf("Box"), "Formal_Name").text, "\u2014");
    EXPECT_EQ(page_->state().shownCell(rowOf("Box"), "Symbol").weight, CellContent::Weight::semiBold);
    ASSERT_TRUE(rowButton(0, "Edit"));
    // The row buttons must be reachable with the Tab key.
    EXPECT_TRUE(rowButton(0, "Delete")->focusPolicy() & Qt::TabFocus);
}

TEST_F(StoreUnitsPageTest, ANewUnitWalksItsFieldsAndATakenSymbolShowsUnderIt) {
    putUnit(unit(1, "KG", "Kilo Gram", 3));
    openPage();
    auto *add = page_->findChild<QPushButton *>("TableMakerAdd");
    ASSERT_TRUE(add);
    EXPECT_EQ(add->text(), "+ Add New Unit");
    QTest::mouseClick(add, Qt::LeftButton);
    UnitDialog *d = waitDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Add Product Unit");
    EXPECT_EQ(d->width(), CatalogItemDialog::kWidth);
    auto *symbol = d->findChild<QLineEdit *>("unitSymbol");
    auto *formal = d->findChild<QLineEdit *>("unitFormalName");
    auto *decimals = d->findChild<QLineEdit *>("unitDecimalPlaces");
    // Keys typed before the dialog has placed its focus could go astray, so the test waits for the
    // symbol field first.
    ASSERT_TRUE(pollUntil([&] { return symbol->hasFocus(); }));
    EXPECT_EQ(symbol->placeholderText(), "Eg: KG, M, Pcs");
    EXPECT_EQ(formal->placeholderText(), "Eg: Kilo Gram, Meter, piece");
    EXPECT_EQ(decimals->placeholderText(), "Eg: for KG 3, for Box 0");
    EXPECT_EQ(decimals->text(), "0");
    // The field has no validator, so "2.5" can be typed as it is; it is turned into a whole number
    // when the unit is saved.
    EXPECT_EQ(decimals->validator(), nullptr);
    QTest::keyClicks(symbol, "kg");
    QTest::keyClick(symbol, Qt::Key_Return);
    EXPECT_TRUE(formal->hasFocus());
    QTest::keyClicks(formal, "Kilogram");
    QTest::keyClick(formal, Qt::Key_Return);
    EXPECT_TRUE(decimals->hasFocus());
    // The field already holds "0", and without the selection the typed text would be added to it.
    decimals->selectAll();
    QTest::keyClicks(decimals, "2.5");
    QTest::keyClick(decimals, Qt::Key_Return);
    auto *save = d->findChild<QPushButton *>("dialogSave");
    EXPECT_TRUE(save->hasFocus());
    QTest::keyClick(save, Qt::Key_Return);
    // The stored symbol is KG and the typed one is kg: symbols that differ in case alone count as
    // the same.
    ASSERT_TRUE(pollUntil([&] { return errorShown(d, "A Unit with this Symbol already exists."); }));
    // The errors are keyed by the payload's field names, so the symbol's message stands under
    // "name".
    EXPECT_EQ(d->fieldErrors().value("name"), "A Unit with this Symbol already exists.");
    EXPECT_TRUE(queued("unit.upsert").empty());
    // Typing in the symbol removes its message; another symbol saves.
    symbol->setFocus();
    symbol->selectAll();
    QTest::keyClicks(symbol, "KGS");
    // Checked with no wait and before the next save, so it is the typing itself that clears the
    // message.
    EXPECT_FALSE(errorShown(d, "A Unit with this Symbol already exists."));
    QTest::mouseClick(save, Qt::LeftButton);
    // The mutation has to be queued and the page has to have read its rows again; either of them
    // may come last, so both are polled together.
    ASSERT_TRUE(pollUntil([&] { return queued("unit.upsert").size() == 1 && page_->state().recordCount() == 2; }));
    const Json sent = queued("unit.upsert").front();
    // A new unit may be sent without an id or with one that is not positive, but not with an id
    // that looks like one from the server.
    EXPECT_FALSE(sent.contains("id") && sent["id"].get<int64_t>() > 0);
    EXPECT_EQ(sent["name"], "KGS");
    // The field still holds the "2.5" from the first try, which is sent as 0.
    EXPECT_EQ(sent["decimal_places"], 0);
    EXPECT_EQ(sent["product_count"], 0);
}

TEST_F(StoreUnitsPageTest, AnEmptyFormalNameIsRefusedAndEscCancels) {
    openPage();
    QTest::mouseClick(page_->findChild<QPushButton *>("TableMakerAdd"), Qt::LeftButton);
    UnitDialog *d = waitDialog();
    ASSERT_TRUE(d);
    QTest::keyClicks(d->findChild<QLineEdit *>("unitSymbol"), "Box");
    QTest::mouseClick(d->findChild<QPushButton *>("dialogSave"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return errorShown(d, "Unit Formal Name is required."); }));
    // The symbol was filled in, so the formal name must be the one field with an error.
    EXPECT_EQ(d->fieldErrors().keys(), QStringList{"full_name"});
    QTest::keyClick(d->findChild<QLineEdit *>("unitSymbol"), Qt::Key_Escape);
    ASSERT_TRUE(pollUntil([&] { return !shownDialog<UnitDialog>(); }));
    // Nothing signals that a write did not happen, so a short wait gives a late one time to show
    // up in the queue.
    testing_support::spinFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(queued("unit.upsert").empty());
}

TEST_F(StoreUnitsPageTest, EditingKeepsItsIdSendsNoCountAndItsOwnSymbolPasses) {
    putUnit(unit(12, "KG", "Kilo Gram", 3, 0));
    openPage();
    QTest::mouseClick(rowButton(0, "Edit"), Qt::LeftButton);
    UnitDialog *d = waitDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Edit Product Unit");
    EXPECT_EQ(d->findChild<QLineEdit *>("unitSymbol")->text(), "KG");
    EXPECT_EQ(d->findChild<QLineEdit *>("unitDecimalPlaces")->text(), "3");
    // Saved with nothing changed: the check for a taken symbol has to skip the unit being edited,
    // or KG would clash with itself.
    QTest::mouseClick(d->findChild<QPushButton *>("dialogSave"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return queued("unit.upsert").size() == 1; }));
    EXPECT_EQ(queued("unit.upsert").front().dump(),
              R"({"id":12,"name":"KG","full_name":"Kilo Gram","decimal_places":3})");
}

TEST_F(StoreUnitsPageTest, AUnitInUseIsNotDeletedAndAnUnusedOneIsAfterYes) {
    putUnit(unit(3, "Used", "Used unit"));
    putUnit(unit(4, "Free", "Free unit"));
    // Products 1 to 3 all name unit 3, which gives the number in the refusal below.
    for (int i = 1; i <= 3; ++i) putProduct(i, 3);
    openPage();
    QTest::mouseClick(rowButton(rowOf("Used"), "Delete"), Qt::LeftButton);
    // The message is read straight after the click, so the refusal has to come from the click
    // itself and not from a later step.
    ASSERT_TRUE(snacks.last());
    EXPECT_EQ(snacks.last()->text, "Cannot delete \u2014 3 product(s) use this unit.");
    EXPECT_EQ(snacks.last()->colour, QColor::fromRgba(app_snack_bar::kWarning));
    EXPECT_FALSE(shownDialogNamed("confirmDeleteDialog"));

    QTest::mouseClick(rowButton(rowOf("Free"), "Delete"), Qt::LeftButton);
    QDialog *ask = nullptr;
    // The question opens a moment after the click, and the pointer is taken inside the poll so
    // that the steps below can use it.
    ASSERT_TRUE(pollUntil([&] { return (ask = shownDialogNamed("confirmDeleteDialog")) != nullptr; }));
    EXPECT_EQ(ask->findChild<QLabel *>("confirmDeleteText")->text(), "Delete unit \"Free\"?");
    QTest::mouseClick(ask->findChild<QPushButton *>("confirmDelete"), Qt::LeftButton);
    // Of the two units one must remain, which shows that the page dropped the deleted row and did
    // not just queue the request.
    ASSERT_TRUE(pollUntil([&] { return page_->state().recordCount() == 1; }));
    ASSERT_EQ(queued("unit.delete").size(), 1u);
    EXPECT_EQ(queued("unit.delete").front().dump(), R"({"id":4})");
}

// A unit a product sells in as its second unit is in use as well: it counts (once for a
// product that names it twice) and stays. The question on a free unit arrives on "Cancel",
// so an Enter typed at once deletes nothing.
TEST_F(StoreUnitsPageTest, ASecondUnitCountsAsUseAndTheQuestionArrivesOnCancel) {
    putUnit(unit(3, "Box", "Box of ten"));
    putUnit(unit(4, "Free", "Free unit"));
    // Product 1 sells in Free. Product 2 has Box as its second unit and gets Free as its first
    // from the update. Product 5 names Box twice. Box is therefore used by products 2 and 5, and
    // Free by products 1 and 2, so both counts are 2.
    putProduct(1, 4);
    CatalogPageFixture::putProduct(2, "secondary_unit_id", 3);
    awaitOrFail(AppDatabase::instance().execute("UPDATE catalog_products SET unit_id = 4 WHERE id = 2"));
    awaitOrFail(AppDatabase::instance().insert(
        "catalog_products", Json{{"id", 5}, {"store_id", kStore}, {"name", "P5"}, {"unit_id", 3},
                                 {"secondary_unit_id", 3}, {"synced_at", "2026-01-01T00:00:00.000"}}));
    openPage();
    EXPECT_EQ(page_->state().shownCellText(rowOf("Box"), "Product_Count"), "2");
    EXPECT_EQ(page_->state().shownCellText(rowOf("Free"), "Product_Count"), "2");
    QTest::mouseClick(rowButton(rowOf("Box"), "Delete"), Qt::LeftButton);
    ASSERT_TRUE(snacks.last());
    EXPECT_EQ(snacks.last()->text, "Cannot delete \u2014 2 product(s) use this unit.");
    EXPECT_FALSE(shownDialogNamed("confirmDeleteDialog"));

    // Without products 1 and 2 nothing uses Free any more, while product 5 still holds Box. The
    // rows are removed behind the page's back, so it is loaded again by hand before the click.
    awaitOrFail(AppDatabase::instance().execute("DELETE FROM catalog_products WHERE id IN (1, 2)"));
    awaitOrFail(page_->load());
    QTest::mouseClick(rowButton(rowOf("Free"), "Delete"), Qt::LeftButton);
    QDialog *ask = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (ask = shownDialogNamed("confirmDeleteDialog")) != nullptr; }));
    // The Enter below goes to whichever widget has the focus, so the test first waits until that
    // is the cancel button.
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == ask->findChild<QPushButton *>("confirmCancel"); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(pollUntil([&] { return !shownDialogNamed("confirmDeleteDialog"); }));
    EXPECT_TRUE(queued("unit.delete").empty());
    // Box and Free are both still listed.
    EXPECT_EQ(page_->state().recordCount(), 2);
}

} // namespace store_units_page_test

// The table maker's page state without a screen: matching, searching, paging, sorting,
// scaling and the saved column choice, with the options on which the pages differ.
#include "core/widgets/table/table_maker.h"
#include "core/widgets/table/table_maker_fixture.h"
#include "support/test_env.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace table_maker_test {

using namespace table_maker;
using table_maker_fixture::Product;

namespace {

// Commas go from cell and search before both are read, so "1,200" is 1200. A search that is still
// no number can match a numeric cell with like alone.
const MatchRules kProduct{NumberReading::commasRemoved, NonNumberMatch::likeOnly};
// Commas stay, so "1,000" is no number here and equals finds nothing, not even in a cell of 1000.
const MatchRules kBrand{NumberReading::asWritten, NonNumberMatch::likeOnly};
// A search that is no number is looked for as a substring, whatever the operator: "." is found in
// "50.0" with equals.
const MatchRules kLabel{NumberReading::asWritten, NonNumberMatch::substring};

// A list of n records for store 42, already refreshed. Saved columns are not read here; a test
// that wants them calls loadPageViewPrefs() itself.
std::shared_ptr<TableMaker<Product>> loaded(int n = 26) {
    auto s = table_maker_fixture::productState();
    s->setStoreId(42);
    s->setRecords(table_maker_fixture::products(n));
    s->refresh();
    return s;
}

// Rows are pointers into the records of their own list, so two lists can be compared by id but not
// by pointer.
std::vector<int64_t> ids(const std::vector<const Product *> &rows) {
    std::vector<int64_t> out;
    for (const Product *p : rows) out.push_back(p->id);
    return out;
}

// Setting the field only keeps the typed text; runSearch() is what applies it to the rows.
void search(TableMakerState &s, const QString &text) {
    s.setFieldText(text);
    s.runSearch();
}

} // namespace

TEST(TableMakerMatch, OneTableForTheProductBrandAndLabelRules) {
    struct Case {
        const char *what;
        MatchRules rules;
        QString cell, search, op;
        bool numeric, expected;
    };
    // The operator acts on values or on texts depending on the column and the search. "5" and
    // "5.0" are the same number, so not equals is false, while like compares the texts as written
    // and does not find "1,200" in "1200". On a text column the ordering operators have no order
    // to go by and look for a substring, ignoring case.
    const Case cases[] = {
        {"commas go before reading", kProduct, "1200.00", "1,200", op::equals, true, true},
        {"commas go from the cell too", kProduct, "1,200.00", "1200", op::equals, true, true},
        {"a search that is no number matches nothing with equals", kProduct, "12", "abc", op::equals, true, false},
        {"... nor with an ordering operator", kProduct, "12", "abc", op::lessThan, true, false},
        {"... and by substring with like", kProduct, "xAbx", "ab", op::like, true, true},
        {"like on numbers is a substring of the texts as written", kProduct, "1200", "1,200", op::like, true, false},
        {"greater than after the commas go", kProduct, "1000.50", "1,000", op::greaterThan, true, true},
        {"less than or equal", kProduct, "1000", "1,000", op::lessThanOrEqualTo, true, true},
        {"greater than or equal, false", kProduct, "999.99", "1000", op::greaterThanOrEqualTo, true, false},
        {"not equals on numbers", kProduct, "5", "5.0", op::notEquals, true, false},
        {"a missing price matches no search, like included", kProduct, "", "5", op::like, true, false},
        {"an empty search matches everything", kProduct, "anything", "", op::equals, true, true},
        {"text greater than is a case-free substring", kProduct, "Samsung Galaxy", "sam", op::greaterThan, false, true},
        {"text less than is too", kProduct, "xSAMx", "sam", op::lessThan, false, true},
        {"text equals ignores case", kProduct, "SAMSUNG", "samsung", op::equals, false, true},
        {"text equals is not a substring", kProduct, "Samsung", "sam", op::equals, false, false},
        {"text not equals", kProduct, "Samsung", "sam", op::notEquals, false, true},
        {"an unknown operator on text is a substring", kProduct, "Samsung", "SUN", "between", false, true},
        {"brand rules keep the comma: no number", kBrand, "1000", "1,000", op::equals, true, false},
        {"brand rules without a comma", kBrand, "1000", "1000", op::equals, true, true},
        {"brand rules: like still finds the substring", kBrand, "1,000", "1,0", op::like, true, true},
        {"brand rules: less than abc matches nothing", kBrand, "12", "abc", op::lessThan, true, false},
        {"label rules: a dot is no number, a substring for equals", kLabel, "50.0", ".", op::equals, true, true},
        {"label rules: and not found in 50", kLabel, "50", ".", op::equals, true, false},
        {"label rules: 50 equals a width stored as 50.0", kLabel, "50.0", "50", op::equals, true, true},
        {"label rules: 1,5 is no number, matched as a substring", kLabel, "21,55", "1,5", op::greaterThan, true, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(matchOp(c.cell, c.search, c.op, c.numeric, c.rules), c.expected) << c.what;
}

// The result is optional: an unreadable text gives no value, which differs from a 0 that was read.
TEST(TableMakerMatch, NumbersAreDecimalTextsOnly) {
    EXPECT_EQ(readNumber(" 12 ", NumberReading::asWritten), 12.0);
    EXPECT_EQ(readNumber("-4.5", NumberReading::asWritten), -4.5);
    EXPECT_EQ(readNumber("1e3", NumberReading::asWritten), 1000.0);
    EXPECT_EQ(readNumber(".5", NumberReading::asWritten), 0.5);
    EXPECT_EQ(readNumber("1,200", NumberReading::commasRemoved), 1200.0);
    // Refused are a comma left in place, texts without digits, the special values, a number too
    // large for a double (1e999), hexadecimal and trailing letters.
    for (const char *no : {"1,200", "", ".", "abc", "NaN", "Infinity", "1e999", "0x10", "12abc"})
        EXPECT_FALSE(readNumber(no, NumberReading::asWritten)) << no;
}

TEST(TableMakerSearch, AppliedTextOnlyOnSearchAndBlankRemovesTheFilter) {
    auto s = loaded();
    // Leaves page 1 first, so that the check below proves the search went back to it.
    s->nextPage();
    search(*s, "tea");
    EXPECT_EQ(s->filteredCount(), 3);
    EXPECT_EQ(s->page(), 1);

    // Typed but not applied: nothing changes.
    s->setFieldText("Honey");
    EXPECT_EQ(s->filteredCount(), 3);
    EXPECT_EQ(s->appliedSearch(), "tea");

    // One row a page turns the three matches into three pages, so there is a page 2 to come back
    // from.
    s->setPageSize(1);
    s->nextPage();
    // Blanks alone are applied as an empty text, which takes the filter away and brings all 26
    // rows back.
    search(*s, "   ");
    EXPECT_EQ(s->appliedSearch(), "");
    EXPECT_EQ(s->filteredCount(), 26);
    EXPECT_EQ(s->page(), 1);
}

TEST(TableMakerSearch, ANewColumnOrOperatorFiltersAtOnceAndKeepsThePageInRange) {
    auto s = loaded();
    s->setPageSize(10);
    search(*s, "a");
    // 24 matches by 10 make three pages, so page 2 exists and is not the last.
    ASSERT_EQ(s->filteredCount(), 24);
    s->nextPage();
    ASSERT_EQ(s->page(), 2);

    // Counted without the matcher, so the expected number does not depend on the code under test.
    int withA = 0;
    for (const Product &p : s->records()) withA += p.category.contains('a', Qt::CaseInsensitive);
    // Page 2 at ten rows a page needs more than ten matches; with fewer, the page would be brought
    // back and the checks for page 2 would fail for the wrong reason.
    ASSERT_GT(withA, 10);
    // Filters with the text already applied, no new search needed, and keeps the page while it
    // still exists.
    s->setSearchColumn("Category");
    EXPECT_EQ(s->filteredCount(), withA);
    EXPECT_EQ(s->page(), 2);

    // Text columns: the ordering operators are substrings too, equals matches none here.
    s->setOperator(op::greaterThan);
    EXPECT_EQ(s->filteredCount(), withA);
    EXPECT_EQ(s->page(), 2);
    s->setOperator(op::equals);
    // No category is exactly "a", so nothing is left and the only page is page 1.
    EXPECT_EQ(s->filteredCount(), 0);
    EXPECT_EQ(s->page(), 1) << "brought back to the last page, so the footer's first is never above its last";
    const Footer f = s->footer();
    EXPECT_LE(f.first, f.last);
}

TEST(TableMakerPaging, FooterNumbersAndPageButtons) {
    // An empty list still has one page, and its first entry is shown as 0, not 1.
    auto none = loaded(0);
    Footer f = none->footer();
    EXPECT_EQ(f.showingText(), "Showing 0 to 0 of 0 entries");
    EXPECT_EQ(f.pageText(), "Page 1 / 1");
    EXPECT_FALSE(f.previousEnabled);
    EXPECT_FALSE(f.nextEnabled);

    // The default size is 25, so 26 records are the fewest that need a second page, and that page
    // holds a single row.
    auto s = loaded(26);
    f = s->footer();
    EXPECT_EQ(f.showingText(), "Showing 1 to 25 of 26 entries");
    EXPECT_TRUE(f.nextEnabled);
    EXPECT_FALSE(f.previousEnabled);
    s->nextPage();
    f = s->footer();
    EXPECT_EQ(f.showingText(), "Showing 26 to 26 of 26 entries");
    EXPECT_EQ(f.pageText(), "Page 2 / 2");
    EXPECT_TRUE(f.previousEnabled);
    EXPECT_FALSE(f.nextEnabled);
    EXPECT_EQ(s->pageRows().size(), 1u);
    s->nextPage();
    EXPECT_EQ(s->page(), 2) << "no page after the last";

    s->toggleSort("Price");
    EXPECT_EQ(s->page(), 2) << "sorting keeps the page";
    s->setPageSize(25);
    EXPECT_EQ(s->page(), 1) << "choosing the current size goes to page 1";

    // The division is rounded up: 26 by 25 gives 2, while exact multiples such as 25 by 25 or 100
    // by 10 add no empty page at the end.
    EXPECT_EQ(lastPageFor(25, 25), 1);
    EXPECT_EQ(lastPageFor(26, 25), 2);
    EXPECT_EQ(lastPageFor(100, 10), 10);
}

TEST(TableMakerSort, ToggleFlipsTheSameColumnAndStartsAnotherAscending) {
    auto s = loaded();
    // The configured default sort, newest first. A is ascending and D descending.
    EXPECT_EQ(s->sortColumn(), "Created_At");
    EXPECT_EQ(s->sortDirection(), "D");
    s->toggleSort("Price");
    EXPECT_EQ(s->sortDirection(), "A");
    s->toggleSort("Price");
    EXPECT_EQ(s->sortDirection(), "D");
    s->toggleSort("Price");
    EXPECT_EQ(s->sortDirection(), "A");
    s->toggleSort("SKU");
    EXPECT_EQ(s->sortColumn(), "SKU");
    EXPECT_EQ(s->sortDirection(), "A");
    // Columns that cannot be sorted, and a key that is no column at all: the call leaves both the
    // sort column and its direction as they were.
    for (const char *fixed : {"Image", "Local_Name", "Unit", "Nope"}) {
        s->toggleSort(fixed);
        EXPECT_EQ(s->sortColumn(), "SKU") << fixed;
        EXPECT_EQ(s->sortDirection(), "A") << fixed;
    }

    TableMakerConfig odd = table_maker_fixture::productConfig();
    // Flipping only asks whether the direction is A: A becomes D and everything else, this "x"
    // included, becomes A.
    odd.defaultSortDirection = "x";
    TableMaker<Product> t(odd, table_maker_fixture::productRules());
    t.toggleSort("Created_At");
    EXPECT_EQ(t.sortDirection(), "A") << "anything but A becomes A";
}

TEST(TableMakerSort, DescendingReversesTheTieBreakToo) {
    auto s = loaded();
    // Products 1 and 16 share an update time; the id breaks the tie.
    const auto order = [&] {
        std::vector<int64_t> out;
        // filtered() already follows the new sort here, without a refresh() after toggleSort().
        for (int64_t id : ids(s->filtered()))
            if (id == 1 || id == 16) out.push_back(id);
        return out;
    };
    // The whole comparison is turned round, not just the time: descending puts id 16 before 1,
    // ascending 1 before 16.
    EXPECT_EQ(order(), (std::vector<int64_t>{16, 1}));
    s->toggleSort("Created_At");
    EXPECT_EQ(order(), (std::vector<int64_t>{1, 16}));

    // Another column starts ascending, which is why the rows without a price come first.
    s->toggleSort("Price");
    const auto rows = s->filtered();
    // Missing prices sort as 0, first.
    EXPECT_FALSE(rows.front()->price.has_value());
    // A missing price counts as 0 here, as it does in the sort, so each neighbouring pair can be
    // compared.
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LE(rows[i - 1]->price.value_or(0), rows[i]->price.value_or(0));
}

TEST(TableMakerSort, NumbersElseTextIsATotalStableOrder) {
    struct Row {
        QString name;
        int at;
    };
    TableMakerConfig c;
    c.columns = {{"Name", "Name", true, 200}};
    c.defaultSortColumn = "Name";
    // Numbers are ordered by value and come before all texts. Choosing number or text order pair
    // by pair would go in a circle: 9 < 10 as numbers, "10" < "1a" and "1a" < "9" as texts, and a
    // sort needs an order without circles.
    c.sortRule = SortRule::numbersElseText;
    c.match = kBrand;
    TableMakerRowRules<Row> rules;
    // The only rule given: search and sort both work from this text, and any other key reads as
    // empty.
    rules.cellText = [](const Row &r, const QString &key) { return key == "Name" ? r.name : QString(); };
    TableMaker<Row> t(c, rules);
    t.setRecords({{"Alpha", 0}, {"10", 1}, {"", 2}, {"9", 3}, {"apple", 4}, {"Apple", 5}, {"b", 6}, {"-1.5", 7}});
    const auto order = [&] {
        QStringList out;
        for (const Row *r : t.filtered()) out << r->name;
        return out.join('|');
    };
    // The empty text leads, then the numbers by value, so 9 comes before 10, then the texts
    // without regard to case.
    EXPECT_EQ(order(), "|-1.5|9|10|Alpha|apple|Apple|b");
    t.toggleSort("Name");
    // "apple" and "Apple" count as equal and were loaded in that order. Reading the ascending list
    // backwards would swap them, so descending has to be a stable sort of its own. The product
    // list differs: its id tie-break is reversed along with the key.
    EXPECT_EQ(order(), "b|apple|Apple|Alpha|10|9|-1.5|") << "equal keys keep their loaded order both ways";
}

// A sort after a narrow search orders the matches alone; the records it left out are
// ordered as well once a wider search shows them.
TEST(TableMakerSort, AWiderSearchAfterASortedNarrowOneIsOrderedWhole) {
    // One text column and one numeric one, since a sort reads them differently.
    for (const char *column : {"Product_Name", "Price"}) {
        SCOPED_TRACE(column);
        auto kept = loaded(60);
        search(*kept, "1");
        kept->toggleSort(column);
        // Sorts while the search is on, so only the matches are put in order at this point.
        kept->refresh();
        // The search has to leave some records out, or widening it would show nothing new and the
        // test would prove nothing.
        ASSERT_LT(kept->filteredCount(), 60);
        search(*kept, "");
        kept->refresh();
        // The measure: the same 60 records, sorted whole and never searched.
        auto fresh = loaded(60);
        fresh->toggleSort(column);
        fresh->refresh();
        EXPECT_EQ(ids(kept->filtered()), ids(fresh->filtered()));
        // Turning the direction must not bring back an order that covered only the earlier
        // matches.
        kept->toggleSort(column);
        fresh->toggleSort(column);
        kept->refresh();
        fresh->refresh();
        EXPECT_EQ(ids(kept->filtered()), ids(fresh->filtered())) << "the other way";
    }
}

TEST(TableMakerLayout, NaturalWidthAndScale) {
    auto s = loaded();
    // The action column's 168 and the default columns' 840. Showing every column adds 400 more.
    EXPECT_EQ(s->tableWidth(), 1008);
    for (const auto &c : s->config().columns) s->toggleColumn(c.key, true);
    EXPECT_EQ(s->tableWidth(), 1408);

    struct Case {
        Scaling scaling;
        double w, a, factor, table;
        bool scroll;
        // The two defaults mean that nothing may shrink and no width is held back, so the rows
        // that do not name them test the plain rules.
        double minScale = 1;
        // The part of w that does not shrink. With 400 of 1000 kept in 800, the rest gets (800 -
        // 400) / 600 = 2/3. In 600 it would get 1/3, is held at 0.5, and the table becomes 400 +
        // 300 = 700 and scrolls. With all 1000 kept nothing is left to shrink, and the factor
        // stays 1.
        double kept = 0;
    };
    // Clamped holds a / w between 0.62 and 1.35 but still gives the table the whole of a, and
    // never scrolls: 1000 in 500 gives 0.62, not 0.5. growOnly goes no lower than minScale and
    // scrolls when the table is then wider than a. A gap of 0.4 is let pass without scrolling, a
    // gap of 1 is not. A zero width on either side gives factor 1.
    const Case cases[] = {
        {Scaling::clamped, 1000, 500, 0.62, 500, false},  {Scaling::clamped, 1000, 2000, 1.35, 2000, false},
        {Scaling::clamped, 1000, 0, 1.0, 1000, false},    {Scaling::clamped, 1000, 900, 0.9, 900, false},
        {Scaling::clamped, 0, 900, 1.0, 900, false},      {Scaling::growOnly, 1000, 2000, 2.0, 2000, false},
        {Scaling::growOnly, 1000, 500, 1.0, 1000, true},  {Scaling::growOnly, 1000, 999.6, 1.0, 1000, false},
        {Scaling::growOnly, 1000, 0, 1.0, 1000, false},   {Scaling::growOnly, 1000, 999, 1.0, 1000, true},
        // Cells that may shrink fit the width down to their floor, then scroll at it.
        {Scaling::growOnly, 1000, 900, 0.9, 900, false, 0.8},
        {Scaling::growOnly, 1000, 800, 0.8, 800, false, 0.8},
        {Scaling::growOnly, 1000, 700, 0.8, 800, true, 0.8},
        {Scaling::growOnly, 1000, 2000, 2.0, 2000, false, 0.8},
        {Scaling::growOnly, 1000, 0, 1.0, 1000, false, 0.8},
        // Columns that keep their width leave the shrinking to the others.
        {Scaling::growOnly, 1000, 800, 2.0 / 3, 800, false, 0.5, 400},
        {Scaling::growOnly, 1000, 600, 0.5, 700, true, 0.5, 400},
        {Scaling::growOnly, 1000, 300, 1.0, 1000, true, 0.5, 1000},
    };
    for (const Case &c : cases) {
        const Scale got = scaleFor(c.scaling, c.w, c.a, c.minScale, c.kept);
        // Compared as doubles within rounding, since a factor such as 2/3 has no exact value.
        EXPECT_DOUBLE_EQ(got.factor, c.factor) << c.w << " in " << c.a;
        EXPECT_DOUBLE_EQ(got.tableWidth, c.table) << c.w << " in " << c.a;
        EXPECT_EQ(got.horizontalScroll, c.scroll) << c.w << " in " << c.a;
        // Kept columns never shrink; they grow with the others.
        const bool shrinking = c.scaling == Scaling::growOnly && c.a > 0 && c.a < c.w;
        EXPECT_DOUBLE_EQ(got.keptFactor, shrinking ? 1.0 : got.factor) << c.w << " in " << c.a;
    }

    // A page whose action column counts otherwise in the natural width.
    TableMakerConfig brand;
    brand.columns = {{"Image", "Image", false, 72}, {"Brand_Name", "Brand Name", true, 180}};
    brand.actionWidth = 110;
    // Replaces actionWidth in the sum, so the table is 126 + 72 + 180 = 378 wide, not 362.
    brand.actionWidthInTable = 126;
    // No row rules are needed, because the width comes from the configuration alone.
    TableMaker<Product> b(brand, {});
    EXPECT_EQ(b.tableWidth(), 126 + 72 + 180);
}

TEST(TableMakerLabels, SearchColumnLabelHintAndOperatorIcon) {
    auto s = loaded();
    EXPECT_EQ(s->searchColLabel(), "Product Name");
    s->setSearchColumn("Cost_Price");
    EXPECT_EQ(s->searchColLabel(), "Cost Price");
    EXPECT_TRUE(s->searchColumnNumeric());
    // The key of a column that no longer exists also counts as text, so the search does not try to
    // read numbers.
    s->setSearchColumn("Gone");
    EXPECT_EQ(s->searchColLabel(), "Product Name") << "an unknown key shows the default's label";
    EXPECT_FALSE(s->searchColumnNumeric());
    EXPECT_EQ(s->searchHint(), "Search..");

    // like, the operator at the start, has the star; an operator without an icon of its own gets
    // it too.
    EXPECT_EQ(s->currentOperatorIcon(), OperatorIcon::star);
    s->setOperator(op::lessThanOrEqualTo);
    EXPECT_EQ(s->currentOperatorIcon(), OperatorIcon::doubleChevronLeft);
    s->setOperator("between");
    EXPECT_EQ(s->currentOperatorIcon(), OperatorIcon::star);

    TableMakerConfig brand;
    brand.searchColumns = {{"Brand_Name", "Brand Name", "text"}, {"Description", "Description", "text"}};
    brand.defaultSearchColumn = "Brand_Name";
    // With this set the hint names the search column's label; without it, as in the product list,
    // it stays "Search..".
    brand.hintFollowsSearchColumn = true;
    brand.operators = symbolOperators();
    TableMaker<Product> b(brand, {});
    EXPECT_EQ(b.searchHint(), "Search Brand Name..");
    b.setSearchColumn("Description");
    EXPECT_EQ(b.searchHint(), "Search Description..");

    // Joined into one text, so the order of the operators is checked along with their names.
    QStringList keys, labels;
    for (const auto &o : standardOperators()) keys << o.key;
    EXPECT_EQ(keys.join(','), "like,equals,not_equals,greater_than,less_than,greater_than_or_equal_to,"
                              "less_than_or_equal_to");
    for (const auto &o : symbolOperators()) labels << o.label;
    EXPECT_EQ(labels.join(','), QString::fromUtf8("Like,Equals,Not Equals,Greater Than,Less Than,≥,≤"));
}

namespace {

// A preference store on which every call throws, to show that a page works without its saved
// choice.
class ThrowingPreferences : public platform::PreferenceStore {
public:
    // Marked as never returning, so the overrides that must give a value need no return after it.
    [[noreturn]] static void fail() { throw std::runtime_error("preferences unavailable"); }
    std::optional<std::string> getString(const std::string &) override { fail(); }
    std::optional<int64_t> getInt(const std::string &) override { fail(); }
    std::optional<bool> getBool(const std::string &) override { fail(); }
    std::optional<double> getDouble(const std::string &) override { fail(); }
    void setString(const std::string &, const std::string &) override { fail(); }
    void setInt(const std::string &, int64_t) override { fail(); }
    void setBool(const std::string &, bool) override { fail(); }
    void setDouble(const std::string &, double) override { fail(); }
    void remove(const std::string &) override { fail(); }
    bool contains(const std::string &) override { fail(); }
    std::optional<std::vector<std::string>> getStringList(const std::string &) override { fail(); }
    void setStringList(const std::string &, const std::vector<std::string> &) override { fail(); }
};

// The keys in column order. A saved key without a column is not among them.
QStringList shownKeys(const TableMakerState &s) {
    QStringList out;
    for (const TableMakerColumn *c : s.shownColumns()) out << c->key;
    return out;
}

const char *kDefaults = "Image,Product_ID,Product_Name,SKU,Category,Brand,Price,Stock,Status";

} // namespace

TEST(TableMakerPrefs, TheChoiceIsSavedPerStoreInTheOrderItWasMade) {
    testing_support::TestEnv env;
    // Read after the test environment is made, so the store used is the one in place for this
    // test.
    auto &prefs = platform::Registry::preferences();
    auto s = loaded();
    // The key ends in the store's id, which is what keeps the stores' choices apart.
    EXPECT_EQ(s->prefsKey(), "products_pageview_cols_42");
    s->loadPageViewPrefs();
    EXPECT_EQ(shownKeys(*s).join(','), kDefaults) << "no saved choice: the defaults";

    ASSERT_TRUE(s->toggleColumn("Created_At", true));
    ASSERT_TRUE(s->toggleColumn("Local_Name", true));
    ASSERT_TRUE(s->toggleColumn("Brand", false));
    s->savePageViewPrefs();
    // Saved in the order of ticking: Brand is taken out, Created_At and Local_Name go to the end.
    // The saved order does not move columns on the page, where Local_Name still stands after
    // Product_Name.
    const auto saved = prefs.getStringList("products_pageview_cols_42");
    ASSERT_TRUE(saved);
    QStringList savedKeys;
    for (const auto &k : *saved) savedKeys << QString::fromStdString(k);
    EXPECT_EQ(savedKeys.join(','),
              "Image,Product_ID,Product_Name,SKU,Category,Price,Stock,Status,Created_At,Local_Name");

    auto again = loaded();
    again->loadPageViewPrefs();
    EXPECT_EQ(shownKeys(*again).join(','),
              "Image,Product_ID,Product_Name,Local_Name,SKU,Category,Price,Stock,Status,Created_At")
        << "shown in column order";
    // Store 43 has a key of its own with nothing under it, so it shows the defaults whatever store
    // 42 saved.
    auto otherStore = table_maker_fixture::productState();
    otherStore->setStoreId(43);
    otherStore->loadPageViewPrefs();
    EXPECT_EQ(shownKeys(*otherStore).join(','), kDefaults);
}

TEST(TableMakerPrefs, UntickingEveryColumnSavesAnEmptyListThatCountsAsNone) {
    testing_support::TestEnv env;
    auto s = loaded();
    for (const auto &c : s->config().columns) s->toggleColumn(c.key, false);
    EXPECT_TRUE(s->shownColumns().empty());
    EXPECT_EQ(s->tableWidth(), 168) << "only the action column is left";
    s->refresh();
    // No columns is not the same as no records: the table stays and the empty text is not shown.
    EXPECT_EQ(s->shownBody(), TableMakerState::Body::table);
    s->savePageViewPrefs();
    // An empty list is really written, not left out. Loading treats it like a missing one, so a
    // page opened again shows the defaults and not a table without columns.
    EXPECT_EQ(platform::Registry::preferences().getStringList("products_pageview_cols_42"),
              std::vector<std::string>{});

    auto again = loaded();
    again->loadPageViewPrefs();
    EXPECT_EQ(shownKeys(*again).join(','), kDefaults);
}

TEST(TableMakerPrefs, AnUnknownSavedKeyIsKeptAndShowsNothing) {
    testing_support::TestEnv env;
    // One key twice and one that is no column: loading drops the repeat but keeps the unknown key.
    platform::Registry::preferences().setStringList("products_pageview_cols_42", {"Product_ID", "Gone", "Product_ID"});
    auto s = loaded();
    s->loadPageViewPrefs();
    EXPECT_EQ(QStringList(s->visibleCols().begin(), s->visibleCols().end()).join(','), "Product_ID,Gone");
    EXPECT_EQ(shownKeys(*s).join(','), "Product_ID");
    // The unknown key adds no width: just the action column's 168 and Product_ID's 90.
    EXPECT_EQ(s->tableWidth(), 168 + 90);
    s->toggleColumn("Stock", true);
    s->savePageViewPrefs();
    // The unknown key survives a save in its old place, and the new tick goes behind it.
    EXPECT_EQ(platform::Registry::preferences().getStringList("products_pageview_cols_42"),
              (std::vector<std::string>{"Product_ID", "Gone", "Stock"}));
}

TEST(TableMakerPrefs, AFailingStoreChangesNothingSeen) {
    testing_support::TestEnv env;
    // Put in after the environment is made, so that this store is the one the page finds.
    platform::Registry::setPreferences(std::make_shared<ThrowingPreferences>());
    auto s = loaded();
    // The error is swallowed inside, and the columns stay as they were before the call.
    EXPECT_NO_THROW(s->loadPageViewPrefs());
    EXPECT_EQ(shownKeys(*s).join(','), kDefaults);
    ASSERT_TRUE(s->toggleColumn("Unit", true));
    EXPECT_NO_THROW(s->savePageViewPrefs());
    EXPECT_TRUE(s->colVisible("Unit")) << "the choice lasts as long as the page";

    // A store that keeps no lists at all fails the same way.
    class NoLists : public ThrowingPreferences {
    public:
        std::optional<std::vector<std::string>> getStringList(const std::string &k) override {
            // Goes past the throwing override to the base class's own version, so the page meets
            // whatever a store without list support does. The other calls still throw.
            return PreferenceStore::getStringList(k);
        }
        void setStringList(const std::string &k, const std::vector<std::string> &v) override {
            PreferenceStore::setStringList(k, v);
        }
    };
    // Lists made from here on use this store. A new one is loaded so that the tick on Unit above
    // plays no part.
    platform::Registry::setPreferences(std::make_shared<NoLists>());
    auto t = loaded();
    EXPECT_NO_THROW(t->loadPageViewPrefs());
    EXPECT_EQ(shownKeys(*t).join(','), kDefaults);
    EXPECT_NO_THROW(t->savePageViewPrefs());
}

TEST(TableMakerPrefs, TheCompactChooserKeepsItsLastTickAndSavesNothing) {
    testing_support::TestEnv env;
    TableMakerConfig c;
    c.columns = {{"Name", "Name", true, 200}, {"Unit", "Unit", true, 80}, {"Width", "Width", true, 100}};
    c.pageView = PageViewStyle::compact;
    c.actionWidth = 110;
    TableMaker<Product> t(c, {});
    t.setStoreId(42);
    // The compact style alone turns saving off; a store id is set, so it is not for want of a key.
    EXPECT_FALSE(t.savesColumns());
    EXPECT_TRUE(t.toggleColumn("Name", false));
    EXPECT_TRUE(t.toggleColumn("Unit", false));
    // Returns false and changes nothing when the last shown column would go. The first two could,
    // since another was still ticked.
    EXPECT_FALSE(t.toggleColumn("Width", false)) << "the last tick stays";
    EXPECT_EQ(shownKeys(t).join(','), "Width");
    EXPECT_TRUE(t.toggleColumn("Name", true));
    // Name is ticked after Width but shown before it, as the configuration has it.
    EXPECT_EQ(shownKeys(t).join(','), "Name,Width");
    t.savePageViewPrefs();
    // Looks under the bare store id and under the full key, so a choice written under either would
    // be noticed.
    EXPECT_FALSE(platform::Registry::preferences().contains("42"));
    EXPECT_FALSE(platform::Registry::preferences().contains(t.prefsKey().toStdString()));
}

TEST(TableMakerLoad, AFailedLoadKeepsTheRecordsAndACompletedOneGoesToPageOne) {
    auto s = loaded();
    // Starts from page 2, so that page 1 after the completed load is a real change.
    s->nextPage();
    s->beginLoad();
    // shownBody() is checked after a refresh() each time, as refresh() is what settles which body
    // is shown.
    s->refresh();
    EXPECT_EQ(s->shownBody(), TableMakerState::Body::spinner);
    // Ends the loading with an error in place of the table, but the 26 records stay in the list.
    s->failLoad("disk gone");
    s->refresh();
    EXPECT_EQ(s->shownBody(), TableMakerState::Body::error);
    EXPECT_EQ(s->recordCount(), 26);
    EXPECT_EQ(s->errorText(), "disk gone");

    // A new attempt clears the old error at once, before its result is known.
    s->beginLoad();
    EXPECT_FALSE(s->errorText());
    // Completes the load: the spinner goes, the three records replace the 26, and the page is 1
    // again.
    s->setRecords(table_maker_fixture::products(3));
    s->refresh();
    EXPECT_EQ(s->shownBody(), TableMakerState::Body::table);
    EXPECT_EQ(s->page(), 1);

    // A page that shows no load errors shows the table, or its empty text.
    TableMakerConfig quiet = table_maker_fixture::productConfig();
    quiet.showLoadErrors = false;
    TableMaker<Product> q(quiet, table_maker_fixture::productRules());
    q.failLoad("disk gone");
    q.refresh();
    // Nothing was ever loaded into this list, so with the error kept quiet the empty text is what
    // remains.
    EXPECT_EQ(q.shownBody(), TableMakerState::Body::empty);
}

// A list keeps what a search and a sort read of each record between rebuilds; after
// every step its rows are those of a fresh list set the same way, and a new load forgets
// what the old records gave.
TEST(TableMakerState, AfterEveryStepTheRowsAreThoseOfAFreshListSetTheSameWay) {
    // One change to a list, kept as a function so it can be replayed on another list; what names
    // it when a check fails.
    struct Step {
        const char *what;
        std::function<void(TableMakerState &)> apply;
    };
    // The steps build on each other, so their order matters: the price search, for instance, needs
    // the numeric column chosen before it. They change text, column, operator, sort and page in
    // turn, and go back to earlier settings, where a value kept for too long would show.
    const std::vector<Step> steps{
        {"a search", [](TableMakerState &s) { search(s, "1"); }},
        {"a sort", [](TableMakerState &s) { s.toggleSort("Product_Name"); }},
        {"the other way", [](TableMakerState &s) { s.toggleSort("Product_Name"); }},
        {"a page on", [](TableMakerState &s) { s.nextPage(); }},
        {"a numeric column", [](TableMakerState &s) { s.setSearchColumn("Price"); }},
        {"a number", [](TableMakerState &s) { search(s, "50"); }},
        {"greater than", [](TableMakerState &s) { s.setOperator(op::greaterThan); }},
        {"a sort by price", [](TableMakerState &s) { s.toggleSort("Price"); }},
        {"back to the name", [](TableMakerState &s) { s.setSearchColumn("Product_Name"); }},
        {"like again", [](TableMakerState &s) { s.setOperator(op::like); }},
        {"no search", [](TableMakerState &s) { search(s, ""); }},
        {"a smaller page", [](TableMakerState &s) { s.setPageSize(10); }},
        {"a page on again", [](TableMakerState &s) { s.nextPage(); }},
    };
    auto kept = loaded(60);
    // The steps so far, in order, to bring a fresh list to the same settings.
    std::vector<std::function<void(TableMakerState &)>> done;
    for (const Step &step : steps) {
        step.apply(*kept);
        // Refreshed after every step, so this list carries over what it has read. The fresh one
        // gets all its steps first and a single refresh.
        kept->refresh();
        done.push_back(step.apply);
        auto fresh = loaded(60);
        for (const auto &apply : done) apply(*fresh);
        fresh->refresh();
        EXPECT_EQ(ids(kept->filtered()), ids(fresh->filtered())) << step.what;
        EXPECT_EQ(ids(kept->pageRows()), ids(fresh->pageRows())) << step.what;
        EXPECT_EQ(kept->shownFooter().showingText(), fresh->shownFooter().showingText()) << step.what;
    }
    // New records: the same settings read them afresh.
    std::vector<Product> fewer = table_maker_fixture::products(60);
    fewer.resize(7);
    // Raises every price by 1000 and fills in the missing ones, so a price left from the old
    // records would stand out below 1000.
    for (Product &p : fewer) p.price = p.price.value_or(0) + 1000;
    kept->setRecords(fewer);
    kept->refresh();
    // The last search was empty, so all seven new records match, though the list still has its
    // sort and page size.
    EXPECT_EQ(kept->filteredCount(), 7);
    // Each price has a value by now, as the loop above gave one to every record.
    for (const Product *p : kept->filtered()) EXPECT_GE(*p->price, 1000);
}

} // namespace table_maker_test

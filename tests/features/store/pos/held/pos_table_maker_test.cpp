// The list tables' state without widgets: the operator test, sorting, paging with its
// footer and title counts, the width rule, the date texts and the page model.
#include "features/store/pos/held/pos_table_maker.h"

#include <QAbstractItemModelTester>
#include <QString>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>

namespace pos_table_maker_test {

using namespace pos_held_table;

namespace {

// Rows given as the field texts of three columns: id (number), name (text), at (date-time).
struct Fields {
    // All three are texts because the state reads cells as strings; the sort kind given per column
    // decides how they are compared.
    QString id, name, at;
};

// The action column is passed apart from the data columns and has no sort kind. The last two
// arguments are the column searched at first and the column sorted at first, which starts out
// descending.
TableMakerState makeState() {
    return TableMakerState({{"id", "Hold #", true, 90}, {"name", "Customer / Phone", true, 180}, {"at", "Held At", true, 160}},
                           {"action", "Action", false, 130},
                           {{"id", SortKind::number}, {"name", SortKind::text}, {"at", SortKind::dateTime}},
                           "name", "at");
}

// The state never holds the rows: it gets a count and a lookup by row and key, and returns source
// row indexes in sorted order. An unknown key reads as an empty text.
std::vector<int> filter(const TableMakerState &s, const std::vector<Fields> &rows) {
    return s.filtered(int(rows.size()), [&](int r, const QString &key) {
        const Fields &f = rows[size_t(r)];
        return key == "id" ? f.id : key == "name" ? f.name : key == "at" ? f.at : QString();
    });
}

std::vector<Fields> numbered(int n) {
    std::vector<Fields> rows;
    // The day is i % 28 + 1, so it stays within 01 to 28 and is valid in every month: row 1 gives
    // 02, row 27 gives 28 and row 28 gives 01.
    for (int i = 1; i <= n; ++i)
        rows.push_back({QString::number(i), QStringLiteral("Guest %1").arg(i),
                        QStringLiteral("2025-03-%1T10:00:00").arg(i % 28 + 1, 2, 10, QChar('0'))});
    return rows;
}

// Sets TZ for one scope and puts it back.
class ZoneScope {
public:
    explicit ZoneScope(const char *zone) {
        // The value is copied into a string because the pointer from getenv may stop being valid
        // once setenv changes the variable.
        if (const char *old = std::getenv("TZ")) old_ = old;
        setenv("TZ", zone, 1);
        // The C library keeps its own zone data, so tzset has to follow each change of TZ.
        tzset();
    }
    // TZ belongs to the whole process. Without this, the last zone tried would leak into the tests
    // that run afterwards.
    ~ZoneScope() {
        if (old_) setenv("TZ", old_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    // Empty means TZ was not set at all, which is different from being set to an empty text; the
    // destructor unsets it in that case.
    std::optional<std::string> old_;
};

} // namespace

TEST(PosTableMakerMatch, OperatorsAgainstFieldTexts) {
    // Equals and Like compare texts, so 1250.5 does not equal 1250.50, while case and blanks
    // around the search are ignored. Like asks whether the field contains the search, not the
    // reverse: 112 contains 12, but 12 does not contain H-12. Greater and less need a number on
    // both sides; if either is missing, both are false.
    struct Case {
        const char *field, *search, *op;
        bool expected;
    } cases[] = {
        {"1250.50", "1250.5", "equals", false},
        {"1250.50", "1250.50", "equals", true},
        {"1250.50", "1250", "like", true},
        {"Anita Sharma", "  ANITA ", "like", true},
        {"Anita", "anita", "not_equals", false},
        {"Anita", "ravi", "not_equals", true},
        {"12", "H-12", "like", false},
        {"112", "12", "like", true},
        {"1250.50", "1000", "greater_than", true},
        {"1250.50", "2000", "less_than", true},
        {"1250.50", "abc", "greater_than", false},  // no number in the search
        {"1250.50", "abc", "less_than", false},
        {"Walk-in", "5", "greater_than", false},    // "-" alone is no number
        {"Walk-in", "5", "less_than", false},
        {"Ravi 98765", "5", "greater_than", true},  // the field's digits read as one number
        {"anything", "", "equals", true},           // an empty search matches every row
        {"anything", "   ", "less_than", true},
        {"ab", "a", "unknown", true},               // an unknown operator works as Like
        {"-5", "-10", "greater_than", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(match(c.field, c.search, c.op), c.expected) << c.field << " " << c.op << " " << c.search;
}

TEST(PosTableMakerMatch, NumbersInTexts) {
    // Currency sign, grouping comma and unit are dropped, and what is left must read as one
    // number: "₹1,250.50" becomes 1250.50.
    EXPECT_EQ(numberIn("₹1,250.50"), 1250.5);
    EXPECT_EQ(numberIn("-3.5 kg"), -3.5);
    EXPECT_EQ(numberIn(".5"), 0.5);
    // Digits alone are not enough. A second point, a minus after the digits or the dashes of a
    // date leave something that is no single number, and the result is empty rather than 0 or a
    // leading part.
    EXPECT_FALSE(numberIn("1.2.3"));
    EXPECT_FALSE(numberIn("5-"));
    EXPECT_FALSE(numberIn("Walk-in"));
    EXPECT_FALSE(numberIn(""));
    EXPECT_FALSE(numberIn("2025-03-08"));
}

TEST(PosTableMakerState, PagingFooterAndTitle) {
    TableMakerState s = makeState();
    // One row more than the default page size of 25, the smallest count that needs a second page.
    const auto rows = numbered(26);
    auto f = filter(s, rows);
    ASSERT_EQ(f.size(), 26u);
    EXPECT_EQ(s.pageRows(f).size(), 25u);
    EXPECT_EQ(s.footer(26).showingText(), "Showing 1 to 25 of 26 entries");
    EXPECT_EQ(s.footer(26).pageText(), "Page 1 / 2");
    EXPECT_FALSE(s.footer(26).canGoBack());
    EXPECT_TRUE(s.footer(26).canGoOn());
    // The title counts the rows on the current page against all matches, so on page 2 it reads
    // 1/26.
    EXPECT_EQ(s.title("Held Orders ", 26), "Held Orders (25/26)");

    // The state does not keep the number of matches, so the caller passes it in to stop the page
    // at the last one.
    s.nextPage(26);
    EXPECT_EQ(s.pageRows(f).size(), 1u);
    EXPECT_EQ(s.footer(26).showingText(), "Showing 26 to 26 of 26 entries");
    EXPECT_EQ(s.footer(26).pageText(), "Page 2 / 2");
    EXPECT_EQ(s.title("Held Orders ", 26), "Held Orders (1/26)");
    s.nextPage(26);  // past the end stays
    EXPECT_EQ(s.page(), 2);
    EXPECT_TRUE(s.footer(26).canGoBack());
    EXPECT_FALSE(s.footer(26).canGoOn());

    // Page size 10 on page 2 returns to page 1; so does every control but the page buttons.
    s.setPageSize(10);
    EXPECT_EQ(s.page(), 1);
    EXPECT_EQ(s.footer(26).pageText(), "Page 1 / 3");
    const std::vector<std::function<void(TableMakerState &)>> controls = {
        [](TableMakerState &t) { t.setSearchText("g"); },
        [](TableMakerState &t) { t.setSearchColumn("id"); },
        [](TableMakerState &t) { t.setOperator("equals"); },
        [](TableMakerState &t) { t.toggleSort("id"); },
        [](TableMakerState &t) { t.setPageSize(25); },
    };
    for (const auto &control : controls) {
        // Each control gets a fresh state moved to page 2. With a shared one the first control
        // would already have returned to page 1, and the others would pass without doing anything.
        TableMakerState t = makeState();
        // With 26 rows, size 10 gives three pages, so page 2 exists. It also makes the
        // setPageSize(25) control a real change.
        t.setPageSize(10);
        t.nextPage(26);
        ASSERT_EQ(t.page(), 2);
        control(t);
        EXPECT_EQ(t.page(), 1);
    }
}

TEST(PosTableMakerState, NoMatchCountsNothing) {
    TableMakerState s = makeState();
    s.setSearchText("nobody");
    const auto f = filter(s, numbered(26));
    EXPECT_TRUE(f.empty());
    EXPECT_TRUE(s.pageRows(f).empty());
    const Footer footer = s.footer(0);
    // With no rows the range starts at 0, not 1, and there is still one page, so the page text
    // never reads "1 / 0".
    EXPECT_EQ(footer.showingText(), "Showing 0 to 0 of 0 entries");
    EXPECT_EQ(footer.pageText(), "Page 1 / 1");
    EXPECT_FALSE(footer.canGoBack());
    EXPECT_FALSE(footer.canGoOn());
    EXPECT_EQ(s.title("Held Orders ", 0), "Held Orders (0/0)");
    EXPECT_EQ(s.lastPage(0), 1);
    // Exactly 25 rows fill one page; the 26th opens the next. A plain 25 / 25 + 1 would wrongly
    // give 2.
    EXPECT_EQ(s.lastPage(25), 1);
    EXPECT_EQ(s.lastPage(26), 2);
}

TEST(PosTableMakerState, SortsByKindAndToggles) {
    TableMakerState s = makeState();
    const std::vector<Fields> rows = {
        {"9", "bina", "2025-03-08T14:05:00"},
        {"10", "Asha", "x"},                       // unreadable: 1 January 1970
        {"100", "chetan", "2025-03-09T01:00:00"},
        {"2", "Dev", "2024-12-31T23:59:00"},
    };
    // At first: Held At descending, the unreadable date last.
    EXPECT_EQ(filter(s, rows), (std::vector<int>{2, 0, 3, 1}));
    EXPECT_EQ(s.sortDirection(), "D");
    // Another column sorts ascending, numbers as numbers (not 10 < 100 < 2 < 9).
    s.toggleSort("id");
    EXPECT_EQ(s.sortColumn(), "id");
    EXPECT_EQ(s.sortDirection(), "A");
    // The ids in this order are 2, 9, 10, 100.
    EXPECT_EQ(filter(s, rows), (std::vector<int>{3, 0, 1, 2}));
    s.toggleSort("id");
    EXPECT_EQ(s.sortDirection(), "D");
    EXPECT_EQ(filter(s, rows), (std::vector<int>{2, 1, 0, 3}));
    // Text ignores case.
    s.toggleSort("name");
    // A comparison by character code would put the capitals first: Asha, Dev, bina, chetan.
    EXPECT_EQ(filter(s, rows), (std::vector<int>{1, 0, 2, 3}));
    // A date with a zone sorts by its instant: 05:00+05:30 is before 00:00Z.
    const std::vector<Fields> zoned = {{"1", "a", "2025-03-08T00:00:00Z"}, {"2", "b", "2025-03-08T05:00:00+05:30"}};
    // A new state is needed because s is now sorted by name, and toggling "at" there would select
    // the column instead of reversing it.
    TableMakerState z = makeState();
    z.toggleSort("at");  // already the sort column: now ascending
    EXPECT_EQ(filter(z, zoned), (std::vector<int>{1, 0}));
}

TEST(PosTableMakerState, SearchesTheChosenColumnOnly) {
    TableMakerState s = makeState();
    std::vector<Fields> rows = {{"12", "Anita", "2025-03-08T14:05:00"}, {"112", "Ravi", "2025-03-08T14:05:00"},
                                {"21", "Mar", "2025-03-08T14:05:00"}};
    s.setSearchColumn("id");
    s.setSearchText("H-12");
    // The search is matched against the bare id, so a prefix that is not part of the field finds
    // nothing.
    EXPECT_TRUE(filter(s, rows).empty());
    s.setSearchText("12");
    EXPECT_EQ(filter(s, rows).size(), 2u);
    // The stored ISO text is searched, not the shown date.
    s.setSearchColumn("at");
    // One guest is named "Mar", so a search that strayed into another column would find that row;
    // the dates themselves hold "03".
    s.setSearchText("Mar");
    EXPECT_TRUE(filter(s, rows).empty());
    EXPECT_EQ(s.searchCaption(), "Search In Held At");
    // A row filter from the caller goes first.
    s.setSearchText("");
    // The empty search lets every row through, so the drop from 3 to 2 is the work of the row
    // filter alone.
    EXPECT_EQ(s.filtered(3, [&](int r, const QString &) { return rows[size_t(r)].id; }, [](int r) { return r != 1; }).size(),
              2u);
}

TEST(PosTableMakerWidth, StretchesOrScrolls) {
    // The first argument is the columns' minimum width, the second the room available. Spare room
    // is shared by scaling, here by about 1.29; with too little room the table keeps its minimum
    // and scrolls.
    const TableWidth wide = tableWidth(930, 1200);
    EXPECT_FALSE(wide.scrolls);
    EXPECT_DOUBLE_EQ(wide.width, 1200);
    EXPECT_DOUBLE_EQ(wide.scale, 1200.0 / 930.0);
    const TableWidth narrow = tableWidth(930, 800);
    EXPECT_TRUE(narrow.scrolls);
    EXPECT_DOUBLE_EQ(narrow.width, 930);
    EXPECT_DOUBLE_EQ(narrow.scale, 1);
    EXPECT_FALSE(tableWidth(930, 929.5).scrolls);  // within half a pixel it fits
    EXPECT_TRUE(tableWidth(930, 929.4).scrolls);
    // An unbounded width must not be stretched to, or the scale would be infinite as well.
    EXPECT_DOUBLE_EQ(tableWidth(930, std::numeric_limits<double>::infinity()).width, 930);
    // 90 + 180 + 160 for the data columns plus 130 for the action column.
    EXPECT_EQ(makeState().tableMinWidth(), 560);
}

TEST(PosTableMakerDates, ShownInEnglishAndZonesAsUtc) {
    EXPECT_EQ(dateTimeText("2025-03-08T14:05:00"), "08 Mar 2025, 02:05 PM");
    EXPECT_EQ(dateTimeText("2025-03-08 09:30:00"), "08 Mar 2025, 09:30 AM");
    // Text that cannot be read as a date shows a dash here, whereas sorting places it at 1 January
    // 1970.
    EXPECT_EQ(dateTimeText("x"), "—");
    EXPECT_EQ(dateTimeText(""), "—");
    // Repeating the checks under several zones shows that the machine's own zone does not shift
    // the text.
    for (const char *zone : {"UTC", "Asia/Kolkata", "America/New_York"}) {
        ZoneScope scope(zone);
        EXPECT_EQ(dateTimeText("2025-03-08T14:05:00Z"), "08 Mar 2025, 02:05 PM") << zone;
        // 19:35 less 5:30 is 14:05 UTC, and the fraction of a second is dropped. A text without a
        // zone is shown as written.
        EXPECT_EQ(dateTimeText("2025-03-08T19:35:00.250+05:30"), "08 Mar 2025, 02:05 PM") << zone;
        EXPECT_EQ(dateTimeText("2025-03-08T14:05:00"), "08 Mar 2025, 02:05 PM") << zone;
    }
}

TEST(PosTableMakerModel, PageModelPassesTheTester) {
    TableMakerPageModel model({{"id", "Hold #", true, 90}, {"name", "Customer", true, 180}, {"action", "Action", false, 130}},
                              [](int row, const QString &key, int role) -> QVariant {
                                  // The tester also asks for roles such as alignment, where a text
                                  // would be the wrong type, so everything but the display role
                                  // gets an empty value.
                                  if (role != Qt::DisplayRole) return {};
                                  return key + QString::number(row);
                              });
    // Attached before the first setPage, so that it watches the model's signals through each page
    // change; Fatal stops the run at the first broken rule.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 3);
    // A page is a list of source rows. Model row 1 stands for source row 7, and the callback gets
    // 7, which gives "name7" below.
    model.setPage({4, 7, 9});
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), "name7");
    // This role returns the source row itself, so a click on a shown row can be traced back to its
    // data after sorting and paging.
    EXPECT_EQ(model.data(model.index(2, 0), TableMakerPageModel::SourceRowRole).toInt(), 9);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Action");
    model.setPage({});
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace pos_table_maker_test

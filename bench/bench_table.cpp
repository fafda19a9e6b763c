// The list pages' in-memory table over 20,000 and 100,000 products: a new `like` search
// on the name, a sort click on the name and a page click, each to the page's rows, against
// the same filter, sort and page cut over names lower-cased once beforehand.
#include "core/widgets/table/table_maker.h"
#include "data/local/local_product.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// Times TableMaker against Floor on the same generated products and checks that both find the same
// number of rows. For each catalogue size, main calls benchSize, which loads one table, times its
// first rebuild, then runs kRounds rounds of a search, a sort click and a page click. Each timed
// table step is followed by a Floor rebuild given the matching text, direction and page, so the
// steps of a round must keep their order. The timings are only printed; the exit code depends on
// the row counts alone.
constexpr int kProducts = 20000;
constexpr int kRounds = 15;
constexpr int kPageSize = 25;
const QString kSearch = QStringLiteral("ma");
// Even rounds use this text and round 0 comes first, so it differs from the kSearch text already
// applied by the first rebuild.
const QString kOtherSearch = QStringLiteral("sa");

using Clock = std::chrono::steady_clock;

const char *kWords[] = {"Mango", "Basmati", "Masala", "Ginger", "Tea", "Coffee", "Sugar", "Salt", "Oil", "Ghee",
                        "Paneer", "Atta", "Dal", "Soap", "Shampoo", "Biscuit", "Namkeen", "Pickle", "Jam", "Honey"};

// The fixed seed makes repeated runs of one build work on the same products, so their timings can
// be compared.
std::vector<LocalProduct> catalog(int count) {
    std::mt19937_64 rng(20260301);
    std::vector<LocalProduct> out;
    out.reserve(size_t(count));
    for (int i = 1; i <= count; ++i) {
        LocalProduct p;
        p.id = i;
        p.storeId = 42;
        // There are 20 * 20 * 1000 = 400,000 possible names drawn at random, so equal names can
        // occur and the sort has ties to deal with.
        p.name = std::string(kWords[rng() % 20]) + " " + kWords[rng() % 20] + " " + std::to_string(rng() % 1000) + "g";
        p.sku = "42-" + std::to_string(i);
        p.stock = double(rng() % 500);
        p.published = true;
        p.price = double(rng() % 100000) / 100.0;
        // The day is 10 plus 0 to 17, so it runs from 10 to 27: always two digits and always a
        // real day of February.
        p.updatedAt = "2026-02-" + std::to_string(10 + rng() % 18) + "T10:00:00.000";
        out.push_back(std::move(p));
    }
    return out;
}

table_maker::TableMakerConfig config() {
    table_maker::TableMakerConfig c;
    c.columns = {{"Product_ID", "Product ID", true, 90}, {"Product_Name", "Product Name", true, 160}};
    c.searchColumns = {{"Product_Name", "Product Name", "text"}};
    c.defaultSearchColumn = "Product_Name";
    c.defaultSortColumn = "Product_Name";
    c.defaultSortDirection = "A";
    c.defaultPageSize = kPageSize;
    return c;
}

// Only the two configured columns are known; another key gives a null string rather than an error.
QString cellText(const LocalProduct &p, const QString &key) {
    if (key == QLatin1String("Product_Name")) return QString::fromStdString(p.name);
    if (key == QLatin1String("Product_ID")) return QString::number(p.id);
    return {};
}

// Takes a copy, so sorting leaves the caller's samples in order. The input must not be empty. With
// 15 rounds, index 7 is the true middle; an even count would give the upper of the two middle
// values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F> double timeMs(F &&f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The floor: names lower-cased once (they are the sort keys too); each rebuild filters,
// sorts the matches and cuts the page.
struct Floor {
    std::vector<QString> lowered;
    explicit Floor(const std::vector<LocalProduct> &products) {
        lowered.reserve(products.size());
        for (const auto &p : products) lowered.push_back(QString::fromStdString(p.name).toLower());
    }
    // Returns the number of rows on the page first and the number of all matches second, which is
    // the order that check in benchSize relies on.
    std::pair<size_t, size_t> rebuild(const QString &search, bool descending, int page) const {
        const QString needle = search.toLower();
        std::vector<int> hits;
        hits.reserve(lowered.size());
        for (int i = 0; i < int(lowered.size()); ++i)
            if (lowered[size_t(i)].contains(needle)) hits.push_back(i);
        // Descending swaps the operands instead of negating the result. Equal names then compare
        // false both ways, which the sort requires, and they keep catalogue order in both
        // directions.
        std::stable_sort(hits.begin(), hits.end(), [&](int a, int b) {
            return descending ? lowered[size_t(b)] < lowered[size_t(a)] : lowered[size_t(a)] < lowered[size_t(b)];
        });
        const auto [start, end] = table_maker::pageSlice(page, kPageSize, int(hits.size()));
        // Both offsets must lie within hits, since they are used directly as iterator positions.
        // Copying the slice makes the page cut part of the measured work.
        std::vector<int> rows(hits.begin() + start, hits.begin() + end);
        return {rows.size(), hits.size()};
    }
};

void report(const std::string &what, double ours, double floor) {
    std::printf("%s: ours %.2f ms, floor %.2f ms, ratio %.1f\n", what.c_str(), ours, floor, ours / floor);
}

bool benchSize(int count) {
    const std::vector<LocalProduct> products = catalog(count);
    const std::string rows = std::to_string(count) + " rows";

    table_maker::TableMakerRowRules<LocalProduct> rules;
    rules.cellText = cellText;
    // Lower-casing makes the table sort by the same text as Floor. Each column is compared as text
    // here, so an ID of 10 would sort before 9.
    rules.sortKey = [](const LocalProduct &p, const QString &key) {
        return table_maker::SortKey::ofText(cellText(p, key).toLower());
    };
    table_maker::TableMaker<LocalProduct> table(config(), rules);
    table.setRecords(products);
    // The first rebuild after a load makes the keys of the search and sort columns.
    const double first = timeMs([&] {
        table.setFieldText(kSearch);
        table.runSearch();
        table.refresh();
    });
    // Built outside the timing; the block below lower-cases the names again into made so that the
    // floor's figure also includes the cost of making keys. The rebuild itself reads floorKeys,
    // not made.
    const Floor floorKeys(products);
    std::vector<QString> made;
    const double making = timeMs([&] {
        made.reserve(products.size());
        for (const auto &p : products) made.push_back(QString::fromStdString(p.name).toLower());
        floorKeys.rebuild(kSearch, false, 1);
    });

    bool same = true;
    // Compares the page's row count and the total, not which rows were chosen or their order. A
    // difference is reported and remembered, but the remaining rounds still run.
    const auto check = [&](std::pair<size_t, size_t> floor) {
        if (size_t(table.shownRowCount()) != floor.first || size_t(table.shownFooter().total) != floor.second) {
            std::fprintf(stderr, "results differ at %d: ours %d of %d, floor %zu of %zu\n", count,
                         table.shownRowCount(), table.shownFooter().total, floor.first, floor.second);
            same = false;
        }
    };
    // A new search each round (two texts in turn), a header click, a page click.
    std::vector<double> searchOurs, searchFloor, sortOurs, sortFloor, pageOurs, pageFloor;
    for (int round = 0; round < kRounds; ++round) {
        const QString text = round % 2 ? kSearch : kOtherSearch;
        // Read before the sort click, because the floor needs the direction in force during the
        // search; after the toggle it is given the opposite one.
        const bool descending = table.sortDirection() == table_maker::TableMakerState::kDescending;
        std::pair<size_t, size_t> f;
        searchOurs.push_back(timeMs([&] {
            table.setFieldText(text);
            table.runSearch();
            table.refresh();
        }));
        searchFloor.push_back(timeMs([&] { f = floorKeys.rebuild(text, descending, 1); }));
        check(f);
        sortOurs.push_back(timeMs([&] {
            table.toggleSort(QStringLiteral("Product_Name"));
            table.refresh();
        }));
        // The page is read after the table's step, so the floor cuts whichever page the table is
        // on by then.
        sortFloor.push_back(timeMs([&] { f = floorKeys.rebuild(text, !descending, table.page()); }));
        check(f);
        pageOurs.push_back(timeMs([&] {
            table.nextPage();
            table.refresh();
        }));
        pageFloor.push_back(timeMs([&] { f = floorKeys.rebuild(text, !descending, table.page()); }));
        check(f);
    }
    // This pair is a single measurement, as the first rebuild happens once per load; the other
    // lines are medians over the rounds.
    report("table " + rows + ", first rebuild after a load (keys made)", first, making);
    report("table " + rows + ", a new search", median(searchOurs), median(searchFloor));
    report("table " + rows + ", a sort click", median(sortOurs), median(sortFloor));
    report("table " + rows + ", a page click", median(pageOurs), median(pageFloor));
    return same;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    bool same = true;
    // benchSize stands left of && so that the larger size still runs after the smaller one has
    // failed.
    for (int count : {kProducts, 100000}) same = benchSize(count) && same;
    return same ? 0 : 1;
}

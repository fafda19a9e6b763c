// The list pages' in-memory table: one rebuild (filter with a `like` search on the name,
// sort by name, cut the page) over 20,000 products, against the same work on names
// lower-cased once beforehand.
#include "core/widgets/table/table_maker.h"
#include "data/local/local_product.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int kProducts = 20000;
constexpr int kRounds = 15;
constexpr int kPageSize = 25;
const QString kSearch = QStringLiteral("ma");

using Clock = std::chrono::steady_clock;

const char *kWords[] = {"Mango", "Basmati", "Masala", "Ginger", "Tea", "Coffee", "Sugar", "Salt", "Oil", "Ghee",
                        "Paneer", "Atta", "Dal", "Soap", "Shampoo", "Biscuit", "Namkeen", "Pickle", "Jam", "Honey"};

std::vector<LocalProduct> catalog() {
    std::mt19937_64 rng(20260301);
    std::vector<LocalProduct> out;
    out.reserve(kProducts);
    for (int i = 1; i <= kProducts; ++i) {
        LocalProduct p;
        p.id = i;
        p.storeId = 42;
        p.name = std::string(kWords[rng() % 20]) + " " + kWords[rng() % 20] + " " + std::to_string(rng() % 1000) + "g";
        p.sku = "42-" + std::to_string(i);
        p.stock = double(rng() % 500);
        p.published = true;
        p.price = double(rng() % 100000) / 100.0;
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

QString cellText(const LocalProduct &p, const QString &key) {
    if (key == QLatin1String("Product_Name")) return QString::fromStdString(p.name);
    if (key == QLatin1String("Product_ID")) return QString::number(p.id);
    return {};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F> double timeMs(F &&f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const std::vector<LocalProduct> products = catalog();

    table_maker::TableMakerRowRules<LocalProduct> rules;
    rules.cellText = cellText;
    rules.sortKey = [](const LocalProduct &p, const QString &key) {
        return table_maker::SortKey::ofText(cellText(p, key).toLower());
    };
    table_maker::TableMaker<LocalProduct> table(config(), rules);
    table.setRecords(products);
    table.setFieldText(kSearch);
    table.runSearch();

    // The floor: names lower-cased once, then the same filter, sort and page.
    std::vector<QString> lowered;
    lowered.reserve(products.size());
    for (const auto &p : products) lowered.push_back(QString::fromStdString(p.name).toLower());
    const QString needle = kSearch.toLower();

    size_t oursRows = 0, floorRows = 0, oursMatches = 0, floorMatches = 0;
    std::vector<double> ours, floor;
    for (int round = 0; round < kRounds; ++round) {
        ours.push_back(timeMs([&] {
            table.refresh();
            oursRows = size_t(table.shownRowCount());
            oursMatches = size_t(table.shownFooter().total);
        }));
        floor.push_back(timeMs([&] {
            std::vector<int> hits;
            hits.reserve(products.size());
            for (int i = 0; i < int(lowered.size()); ++i)
                if (lowered[size_t(i)].contains(needle)) hits.push_back(i);
            std::stable_sort(hits.begin(), hits.end(),
                             [&](int a, int b) { return lowered[size_t(a)] < lowered[size_t(b)]; });
            floorMatches = hits.size();
            floorRows = std::min<size_t>(hits.size(), kPageSize);
        }));
    }
    if (oursRows != floorRows || oursMatches != floorMatches) {
        std::fprintf(stderr, "results differ: ours %zu of %zu, floor %zu of %zu\n", oursRows, oursMatches, floorRows,
                     floorMatches);
        return 1;
    }
    const double o = median(ours), f = median(floor);
    std::printf("table %d rows: ours %.2f ms, floor %.2f ms, ratio %.1f\n", kProducts, o, f, o / f);
    return 0;
}

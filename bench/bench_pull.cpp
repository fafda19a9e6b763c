// Applying pulled product pages: CatalogRepository::upsertEntity against a bare SQLite
// connection inserting the same rows with one prepared statement, one transaction per page.
#include "data/local/app_database.h"
#include "data/local/catalog_repository.h"
#include "data/local/product_photo_downloads.h"
#include "support/await.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Measures how fast pulled pages reach the catalog table, both when it is empty and when it
// already holds the same products. Pages are generated once in memory; an untimed first pull
// stores them, and the stored rows are read back to become the floor's input, so both sides write
// the same products to the same table. Each round then clears the table, pulls twice, clears it
// again and inserts twice through a second connection. The second run of each pair depends on the
// rows the first one left.
constexpr int64_t kStore = 42;
constexpr int kPages = 50;
// Sets the products in a page and also the rows in one floor transaction, which keeps the number
// of commits alike: 50 for 50,000 rows.
constexpr int kPageSize = 1000;
constexpr int kRounds = 3;

using Clock = std::chrono::steady_clock;
using testing_support::awaitOrFail;

// Rounds to cents by adding a half and cutting off: 21.456 becomes 2146.1, then 2146, then 21.46.
// This rounds to the nearest cent for values of zero or more, as the prices here are.
double round2(double v) { return static_cast<double>(static_cast<int64_t>(v * 100.0 + 0.5)) / 100.0; }

// Products as the fake marketplace sends them: snake-case keys named like the columns.
std::vector<std::vector<Json>> makePages() {
    const char *kinds[] = {"Basmati Rice", "Toor Dal", "Sunflower Oil", "Green Tea", "Sugar", "Atta", "Ghee"};
    const char *brands[] = {"Acme", "Sunrise", "Harvest", "Nirmal", "Kaveri"};
    const char *sizes[] = {"500g", "1kg", "5kg", "250ml", "1l"};
    // The fixed seed yields the same pages on each run as long as the order and number of draws
    // stay the same; an added draw changes the products after it.
    std::mt19937_64 rng(20260301);
    std::vector<std::vector<Json>> pages(kPages);
    int64_t id = 1000;
    for (int page = 0; page < kPages; ++page) {
        for (int n = 0; n < kPageSize; ++n) {
            // Raised before use, so ids run from 1001 to 51000 without a repeat across pages, and
            // no product overwrites another within one pull.
            ++id;
            // Prices run from 20.00 to 619.99.
            const double price = round2(20.0 + static_cast<double>(rng() % 60000) / 100.0);
            // The moduli are the lengths of the three name arrays, so a name added there needs its
            // modulus changed here. The picks also set the ids below: category 100 to 106, brand
            // 200 to 204, and unit 300 to 302, where size 4 gives unit 301.
            const size_t k = rng() % 7, b = rng() % 5, s = rng() % 5;
            Json p = Json::object();
            p["id"] = id;
            p["name"] = std::string(brands[b]) + " " + kinds[k] + " " + sizes[s];
            p["name_local"] = nullptr;
            p["sku"] = std::to_string(kStore) + "-" + std::to_string(id);
            // Always 13 digits: id 1001 gives 8901000001001.
            p["sku_custom"] = "890" + std::to_string(1000000000 + id);
            p["stock"] = static_cast<double>(rng() % 200);
            p["published"] = 1;
            p["product_type"] = "simple";
            p["category_id"] = 100 + static_cast<int64_t>(k);
            p["brand_id"] = 200 + static_cast<int64_t>(b);
            p["unit_id"] = 300 + static_cast<int64_t>(s % 3);
            p["tax_pack_id"] = 400;
            p["category_name"] = kinds[k];
            p["brand_name"] = brands[b];
            p["unit_name"] = "pcs";
            p["price"] = price;
            p["compare_at_price"] = round2(price * 1.1);
            p["cost_price"] = round2(price * 0.8);
            p["tax_rate"] = 5.0;
            p["image_url"] = nullptr;
            p["images"] = Json::array();
            p["tags"] = std::string("Grocery,") + kinds[k];
            p["description"] = std::string("<p>") + kinds[k] + " by " + brands[b] + ".</p>";
            p["hsn_sac"] = "1006";
            p["buyable"] = 1;
            p["self_pickup"] = 1;
            p["home_delivery"] = 1;
            p["cod"] = 1;
            p["delivery_type"] = 1;
            p["has_variants"] = 0;
            p["archived"] = 0;
            p["stock_alert"] = 5;
            p["tax_mode"] = 0;
            // A quarter of the products, 250 in a page, carry three more keys, so the objects in a
            // page don't all have the same key set.
            if (n % 4 == 0) {
                p["wholesale_price"] = round2(price * 0.9);
                p["wholesale_min_qty"] = 10;
                p["wholesale_unit_id"] = p["unit_id"];
            }
            p["updated_at"] = "2026-03-01T10:00:00.000";
            pages[page].push_back(std::move(p));
        }
    }
    return pages;
}

// The stored rows of every page, column by column, as our path wrote them.
std::vector<Json> storedRows(sqldb::Database &db) {
    // Selecting all columns gives the rows one common set of keys, nulls included, which rawInsert
    // needs since it takes its column list from the first row.
    return awaitOrFail(db.query("SELECT * FROM catalog_products WHERE store_id = ? ORDER BY id", sqldb::args(kStore)),
                       std::chrono::minutes(1));
}

// Parameter numbers start at 1. Whatever is neither null nor a number is taken as a string, so
// booleans, arrays and objects have no place here; rows read from SQLite as null, number or text
// fit.
void bind(sqlite3_stmt *st, int idx, const Json &v) {
    if (v.is_null()) sqlite3_bind_null(st, idx);
    else if (v.is_number_integer()) sqlite3_bind_int64(st, idx, v.get<int64_t>());
    else if (v.is_number_float()) sqlite3_bind_double(st, idx, v.get<double>());
    else {
        const auto &s = v.get_ref<const std::string &>();
        // SQLITE_TRANSIENT makes SQLite copy the text, so the value need not outlive this call.
        sqlite3_bind_text(st, idx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
}

// The same rows, one prepared INSERT OR REPLACE, one transaction per page.
void rawInsert(sqlite3 *db, const std::vector<Json> &rows) {
    // Needs at least one row, and the same keys in the same order in all of them, because values
    // are bound by position. Keys id and name give the columns "id", "name" and the marks ?, ?.
    std::string cols, marks;
    for (auto it = rows.front().begin(); it != rows.front().end(); ++it) {
        cols += (cols.empty() ? "\"" : ", \"") + it.key() + "\"";
        marks += marks.empty() ? "?" : ", ?";
    }
    const std::string sql = "INSERT OR REPLACE INTO catalog_products (" + cols + ") VALUES (" + marks + ")";
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    for (size_t start = 0; start < rows.size(); start += kPageSize) {
        // Takes the write lock at the start of the page, so a wait for the other connection
        // happens here and not at the first insert.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (size_t r = start; r < std::min(rows.size(), start + kPageSize); ++r) {
            int idx = 1;
            for (auto it = rows[r].begin(); it != rows[r].end(); ++it) bind(st, idx++, *it);
            if (sqlite3_step(st) != SQLITE_DONE) std::fprintf(stderr, "raw insert: %s\n", sqlite3_errmsg(db));
            // A stepped statement must be reset before it can be bound again. Old bindings survive
            // the reset, but the loop above replaces each of them.
            sqlite3_reset(st);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(st);
}

// Empties the table for all stores; main calls it outside the timed parts.
void clearProducts(sqlite3 *db) { sqlite3_exec(db, "DELETE FROM catalog_products", nullptr, nullptr, nullptr); }

double secondsOf(const std::function<void()> &fn) {
    const auto t0 = Clock::now();
    fn();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The cost ratio of a rate: the floor's rate over ours, so 1.0 is as fast as the floor.
void report(const char *what, double oursSeconds, double floorSeconds) {
    // Turns seconds into rates over all 50,000 rows: 2 s for ours is 25,000 rows/s, 1 s for the
    // floor is 50,000, and the ratio prints as 2.00, so higher means slower.
    const double rows = double(kPages) * kPageSize;
    const double ours = rows / oursSeconds, floor = rows / floorSeconds;
    std::printf("%s (%d pages of %d): ours %.0f rows/s, floor %.0f rows/s, ratio %.2f\n", what, kPages, kPageSize,
                ours, floor, floor / ours);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    testing_support::TestEnv env;
    env.openDatabase();
    auto &db = AppDatabase::instance();
    const auto pages = makePages();

    // The sync engine hands over each decoded page; the copy for the next round is made
    // before the clock starts.
    std::vector<std::vector<Json>> handed;
    // As the pull applies them: its photo round waits for its last page.
    auto pullAll = [&] {
        // Lives as long as the lambda's body, so the hold ends after the last page has been
        // applied, still within the timed part.
        product_photo_downloads::PullHold photos(kStore);
        for (auto &page : handed)
            awaitOrFail(CatalogRepository::upsertEntity("products", kStore, std::move(page)), std::chrono::minutes(5));
    };
    auto timedPull = [&] {
        // pullAll moves the pages out, so they must be filled in again before each pull; the
        // originals stay whole for the next round.
        handed = pages;
        return secondsOf(pullAll);
    };
    // Waits, for up to a minute, until the photo downloads are idle, so their work doesn't run
    // into the next measurement.
    const auto photosDone = [] {
        testing_support::pollUntil([] { return product_photo_downloads::idle(); }, std::chrono::minutes(1));
    };
    timedPull();  // warm up, and the rows the floor inserts
    photosDone();
    // Has to come after the first pull and before the rounds, which start by emptying the table.
    const std::vector<Json> rows = storedRows(db);

    sqlite3 *raw = nullptr;
    const std::string path = db.path().toStdString();
    // Opens the application's own database file, so the floor writes to the same table and indexes
    // as our path.
    sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // With two connections on one file, a lock held by the other is waited for up to 5 seconds
    // instead of failing at once.
    sqlite3_busy_timeout(raw, 5000);

    // Rounds alternate our path and the floor, so load from elsewhere hits both alike.
    std::vector<double> freshOurs, freshFloor, againOurs, againFloor;
    for (int round = 0; round < kRounds; ++round) {
        clearProducts(raw);
        freshOurs.push_back(timedPull());
        photosDone();
        // No clearing before this pull: it must find the 50,000 rows the one above has just
        // written.
        againOurs.push_back(timedPull());
        photosDone();
        clearProducts(raw);
        freshFloor.push_back(secondsOf([&] { rawInsert(raw, rows); }));
        // Meets the same ids again, so this run measures replacing rows where the one above
        // measured adding them.
        againFloor.push_back(secondsOf([&] { rawInsert(raw, rows); }));
    }
    report("apply product pages into an empty catalog", median(freshOurs), median(freshFloor));
    report("apply product pages over the same rows", median(againOurs), median(againFloor));
    sqlite3_close(raw);
    return 0;
}

// A big store in a temporary database: 100,000 products, 300 categories, 1,000 brands and
// 20,000 orders. Measured: the brand and category pages' reads with their product counts
// (and how long a sale's statement waits behind one), the product list's read with its
// peak memory, an orders full sync page by page and the Orders refresh over the stored
// orders. Each beside the bare SQLite C API doing the least the same result needs, in the
// calling thread.
#include "data/local/app_database.h"
#include "data/local/catalog_repository.h"
#include "data/local/synced_record_repository.h"
#include "bench_catalog_seed.h"
#include "bench_memory.h"
#include "support/await.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using bench_memory::residentBytes;
using bench_memory::PeakResident;

// Builds a large store through the application's own database layer, then times repository calls
// against plain SQLite statements that yield comparable results. The read benchmarks share the
// seeded catalog: the repository works through the database worker, the floor through a read-only
// connection to the same file. Order writes go to two files instead, so neither side finds the
// other's rows. The order of the steps matters: the catalog comes before the reads, and local
// sales are stored before the pulls that bring their keys back.
constexpr int64_t kStore = 7;
// The report labels spell out these sizes as plain text, so a changed constant needs its labels
// changed too.
constexpr int kProducts = 100000;
constexpr int kCategories = 300;
constexpr int kBrands = 1000;
constexpr int kUnits = 20;
constexpr int kOrders = 20000;
// 20,000 orders at 50 a page make 400 pages.
constexpr int kOrderPage = 50;
constexpr int kLocalSales = 200;

using Clock = std::chrono::steady_clock;
using testing_support::awaitOrFail;

// Wall-clock time of one call. `fn` has to await whatever it starts, or the work would go on after
// the clock has stopped.
double secondsOf(const std::function<void()> &fn) {
    const auto t0 = Clock::now();
    fn();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void report(const char *what, double ours, double floor, const char *unit) {
    // The ratio is printed as 0 when the floor is 0, which avoids a division by zero.
    std::printf("%s: ours %.3f %s, floor %.3f %s, ratio %.2f\n", what, ours, unit, floor, unit,
                floor > 0 ? ours / floor : 0.0);
    // Flushed at once, so that finished results are visible during a long run even when the output
    // goes to a pipe or a file.
    std::fflush(stdout);
}

void seedCatalog(sqldb::Database &db) {
    awaitOrFail(db.transaction([](sqldb::SqlExec &ex) {
                    const std::string now = "2026-03-01T10:00:00.000";
                    for (int c = 1; c <= kCategories; ++c)
                        ex.execute("INSERT INTO catalog_categories (id, store_id, name, synced_at) VALUES (?, ?, ?, ?)",
                                   sqldb::args(c, kStore, "Category " + std::to_string(c), now));
                    for (int b = 1; b <= kBrands; ++b)
                        ex.execute("INSERT INTO catalog_brands (id, store_id, name, synced_at) VALUES (?, ?, ?, ?)",
                                   sqldb::args(b, kStore, "Brand " + std::to_string(b), now));
                    for (int u = 1; u <= kUnits; ++u)
                        ex.execute("INSERT INTO catalog_units (id, store_id, name, synced_at) VALUES (?, ?, ?, ?)",
                                   sqldb::args(u, kStore, "u" + std::to_string(u), now));
                    for (int i = 1; i <= kProducts; ++i) {
                        // The remainders spread products evenly and keep the ids within the rows
                        // seeded above: product 100,000 gets category 101, brand 1 and unit 1. A
                        // brand ends up with 100 products, a unit with 5,000 and a category with
                        // 333 or 334.
                        const int c = 1 + i % kCategories, b = 1 + i % kBrands, u = 1 + i % kUnits;
                        bench_catalog_seed::insertProduct(ex, kStore, i, c, b, u, "2026-03-01T10:00:00.000", now);
                    }
                }),
                std::chrono::minutes(5));
}

// The page's read as its screen makes it: the recount, then the rows by name.
QCoro::Task<std::vector<Json>> readCounted(std::string table, QCoro::Task<void> (*recount)(int64_t)) {
    // The recount has to end before the rows are read, or they could carry old counts. `table` is
    // taken by value, so the coroutine owns the name across this wait.
    co_await recount(kStore);
    co_return co_await CatalogRepository::tableRows(std::move(table), kStore);
}

// The least such a page needs: one grouped count joined to the rows, every value stepped.
void rawCounted(sqlite3 *raw, const std::string &table, const std::string &column) {
    // Table and column names cannot be bound as parameters, so they are joined into the text; the
    // callers pass literals. The LEFT JOIN keeps rows that have no products, and IFNULL turns
    // their missing count into 0. Both uses of ?1 are filled by one bind.
    const std::string sql = "SELECT t.*, IFNULL(c.n, 0) AS counted FROM " + table +
                            " t LEFT JOIN (SELECT " + column + " AS k, COUNT(*) AS n FROM catalog_products WHERE "
                            "store_id = ?1 GROUP BY " + column + ") c ON c.k = t.id WHERE t.store_id = ?1 "
                            "ORDER BY t.name COLLATE NOCASE";
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(raw, sql.c_str(), -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, kStore);
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(st); ++c) (void)sqlite3_column_value(st, c);
    sqlite3_finalize(st);
}

void benchCountedPage(sqldb::Database &db, sqlite3 *raw, const char *label, const std::string &table,
                      const std::string &column, QCoro::Task<void> (*recount)(int64_t)) {
    // The first open writes every count; later ones find them right.
    const double first = secondsOf([&] { awaitOrFail(readCounted(table, recount), std::chrono::minutes(10)); });
    std::vector<double> again;
    for (int k = 0; k < 3; ++k)
        again.push_back(secondsOf([&] { awaitOrFail(readCounted(table, recount), std::chrono::minutes(10)); }));
    // Sorted so that index 1 is the median of the three runs.
    std::sort(again.begin(), again.end());
    std::vector<double> floors;
    for (int k = 0; k < 3; ++k) floors.push_back(secondsOf([&] { rawCounted(raw, table, column); }));
    std::sort(floors.begin(), floors.end());
    // Both lines use the same floor, the median of three raw reads, so the first open's extra cost
    // shows in its ratio.
    report((std::string(label) + ", first open, s").c_str(), first, floors[1], "s");
    report((std::string(label) + ", later opens, s").c_str(), again[1], floors[1], "s");

    // A sale's statement issued right behind the page's read waits for the worker.
    const double alone = secondsOf([&] { awaitOrFail(db.queryFirst("SELECT 1 AS one")); });
    // A QCoro::Task starts running when it is called, so the recount has been requested before the
    // query below is issued. Awaiting the read here would leave nothing to wait behind.
    auto read = readCounted(table, recount);
    const double behind = secondsOf([&] { awaitOrFail(db.queryFirst("SELECT 1 AS one"), std::chrono::minutes(10)); });
    // The read is finished before the function returns, so that it does not run into the next
    // measurement.
    awaitOrFail(std::move(read), std::chrono::minutes(10));
    report((std::string(label) + ", a sale's statement behind its read, ms").c_str(), behind * 1000.0,
           alone * 1000.0, "ms");
}

void benchProductList(sqlite3 *raw) {
    // Starts before the read and is stopped right after it, so the copy made further down does not
    // count towards the peak.
    PeakResident peak;
    std::vector<LocalProduct> products;
    const double ours = secondsOf([&] {
        products = awaitOrFail(CatalogRepository::products(kStore, true), std::chrono::minutes(5));
    });
    const size_t oursPeak = peak.stop();
    // A short or long list is reported, but does not stop the run.
    if (products.size() != size_t(kProducts)) std::fprintf(stderr, "read %zu products\n", products.size());
    // The catalog's own size: the records alone, as the list holds them.
    const size_t held = residentBytes();
    // Copying the vector allocates the records a second time; the growth in resident memory is
    // taken as their own size.
    std::vector<LocalProduct> copy = products;
    const size_t own = residentBytes() - held;
    // `clear` destroys the records but keeps the vector's buffer; `shrink_to_fit` asks for that to
    // be released as well. Both lists are dropped before the floor is timed.
    copy.clear();
    copy.shrink_to_fit();
    products.clear();
    products.shrink_to_fit();

    // Steps over every row and value without building records, so the gap to ours includes the
    // cost of turning rows into LocalProduct.
    const double floor = secondsOf([&] {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(raw, "SELECT * FROM catalog_products WHERE store_id = ? ORDER BY IFNULL(updated_at, '') "
                                "DESC, id DESC", -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, kStore);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c) (void)sqlite3_column_value(st, c);
        sqlite3_finalize(st);
    });
    report("List All Products read, 100,000 products, s", ours, floor, "s");

    // A sale's statement issued right behind the list's read waits for the worker.
    auto &db = AppDatabase::instance();
    const double alone = secondsOf([&] { awaitOrFail(db.queryFirst("SELECT 1 AS one")); });
    // Started but not awaited, as in `benchCountedPage`, so that the query is issued while the
    // list is still being read.
    auto read = CatalogRepository::products(kStore, true);
    const double behind = secondsOf([&] { awaitOrFail(db.queryFirst("SELECT 1 AS one"), std::chrono::minutes(5)); });
    awaitOrFail(std::move(read), std::chrono::minutes(5));
    report("List All Products read, a sale's statement behind it, ms", behind * 1000.0, alone * 1000.0, "ms");
    // Here the floor column holds the size of the records, so the ratio tells how many times that
    // size the peak reaches.
    report("List All Products read, peak memory beside the records it gives, MiB", double(oursPeak) / 1048576.0,
           double(own) / 1048576.0, "MiB");
}

// Pulled orders as the server lists them; every other one is a counter sale with its bill
// number as key. `round` changes the status, as a later pull would.
std::vector<std::vector<Json>> orderPages(int round) {
    std::vector<std::vector<Json>> pages;
    for (int start = 0; start < kOrders; start += kOrderPage) {
        std::vector<Json> page;
        // The minimum cuts the last page short if the order count is not a multiple of the page
        // size.
        for (int i = start; i < std::min(kOrders, start + kOrderPage); ++i) {
            // Ids run from 500000 to 519999 and are the same in every round, so a second round
            // meets the orders that the first one stored.
            const int64_t id = 500000 + i;
            Json o = Json::object();
            o["id"] = id;
            o["order_no"] = "ORD-" + std::to_string(id);
            o["status"] = round == 0 ? "placed" : "delivered";
            // Even orders carry a key and odd ones null. `seedLocalSales` relies on this when it
            // picks its keys.
            if (i % 2 == 0) {
                o["client_uuid"] = "B-" + std::to_string(i);
                o["pos_bill_id"] = "B-" + std::to_string(i);
                o["sale_channel"] = "pos";
            } else {
                o["client_uuid"] = nullptr;
            }
            o["customer_name"] = "Customer " + std::to_string(i % 977);
            o["customer_phone"] = "98" + std::to_string(10000000 + i);
            o["summary"] = Json{{"net_payable", 100.0 + i % 500}, {"tax", 5.0}, {"discount", 0.0}};
            o["payments"] = Json::array({Json{{"method", "CASH"}, {"amount", 100.0 + i % 500}}});
            o["items"] = Json::array();
            for (int l = 0; l < 3; ++l)
                o["items"].push_back(Json{{"product_id", 1 + (i * 3 + l) % kProducts},
                                          {"name", "Product " + std::to_string(1 + (i * 3 + l) % kProducts)},
                                          {"quantity", 1.0},
                                          {"price", 10.0 + l}});
            o["billing_address"] = Json{{"city", "Pune"}, {"pincode", "411001"}};
            // Round 0 is dated 2026-03-01 and round 1 2026-03-02, so the later pull is newer. The
            // fixed "0" before the day holds for rounds 0 to 8.
            o["updated_at"] = "2026-03-0" + std::to_string(1 + round) + "T10:00:00.000";
            page.push_back(std::move(o));
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

// Sales made on this till before the pull: negative ids, keys the pull brings back.
void seedLocalSales(sqldb::Database &db) {
    std::vector<Json> sales;
    for (int k = 0; k < kLocalSales; ++k) {
        // The step is 2 * (20000 / 2 / 200) = 100, so the sales use keys B-0, B-100 and so on up
        // to B-19900. These are all even, and so match keys that `orderPages` gives out; with 50
        // orders a page, every second page brings one back.
        const int i = k * 2 * (kOrders / 2 / kLocalSales);
        Json s = Json::object();
        // Ids run from -1000 down to -1199, apart from the positive ids of the pulled orders.
        s["id"] = -1000 - k;
        s["client_uuid"] = "B-" + std::to_string(i);
        s["pos_bill_id"] = "B-" + std::to_string(i);
        s["items"] = Json::array({Json{{"product_id", 1}, {"name", "Product 1"}, {"quantity", 2.0}}});
        s["summary"] = Json{{"net_payable", 20.0}};
        s["invoice_origin"] = "windows";
        sales.push_back(std::move(s));
    }
    SyncedRecordRepository records;
    // Awaited, so that the sales are stored before the first page is merged.
    awaitOrFail(records.upsert("orders", kStore, std::move(sales)));
}

// The floor of a pull of orders: each page's records written as text, one prepared
// INSERT OR REPLACE, one transaction per page.
double rawOrders(sqlite3 *raw, const std::vector<std::vector<Json>> &pages, std::vector<double> *perPage) {
    sqlite3_stmt *st = nullptr;
    // Prepared once, outside the timed part, and reused for every order.
    sqlite3_prepare_v2(raw, "INSERT OR REPLACE INTO synced_records (entity, id, store_id, payload, updated_at, "
                            "synced_at) VALUES ('orders', ?, ?, ?, ?, ?)", -1, &st, nullptr);
    const double total = secondsOf([&] {
        for (const auto &page : pages) {
            const auto t0 = Clock::now();
            // Takes the write lock at the start of the page rather than at its first insert.
            sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            for (const Json &o : page) {
                // Turning the order into text is part of the floor's time, as the payload column
                // needs it.
                const std::string text = o.dump();
                const std::string updated = o["updated_at"].get<std::string>();
                sqlite3_bind_int64(st, 1, o["id"].get<int64_t>());
                sqlite3_bind_int64(st, 2, kStore);
                // SQLite makes its own copy, because a binding outlives the step and `text` ends
                // with this pass of the loop. The literal bound below lives for the whole program,
                // so it needs none.
                sqlite3_bind_text(st, 3, text.data(), int(text.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 4, updated.data(), int(updated.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 5, "2026-03-01T10:00:00.000", -1, SQLITE_STATIC);
                sqlite3_step(st);
                // A stepped statement has to be reset before new values can be bound to it for the
                // next order.
                sqlite3_reset(st);
            }
            sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
            // Taken after the COMMIT, so a page's time includes making it durable. Callers that
            // want just the total pass null.
            if (perPage) perPage->push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        }
    });
    sqlite3_finalize(st);
    return total;
}

// Ours against `rawOrders`: each page is awaited before the next is handed over, so the page times
// do not overlap and can be compared with one another.
double oursOrders(const std::vector<std::vector<Json>> &pages, std::vector<double> *perPage) {
    SyncedRecordRepository records;
    return secondsOf([&] {
        for (const auto &page : pages) {
            const auto t0 = Clock::now();
            awaitOrFail(records.upsertOrdersMerging(kStore, page), std::chrono::minutes(5));
            if (perPage) perPage->push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        }
    });
}

// Divides by `count`, not by the number of values found, so the range should lie within `v`. A
// count of 0 gives 0.
double meanOf(const std::vector<double> &v, size_t from, size_t count) {
    double sum = 0;
    for (size_t i = from; i < from + count && i < v.size(); ++i) sum += v[i];
    return count ? sum / double(count) : 0;
}

void benchOrders(sqldb::Database &db, const QString &rawPath) {
    // Has to come before the first pull, which then meets sales that already hold some of its
    // keys.
    seedLocalSales(db);
    const auto first = orderPages(0);
    const auto again = orderPages(1);
    sqlite3 *raw = nullptr;
    sqlite3_open(rawPath.toUtf8().constData(), &raw);
    // In WAL mode with synchronous=FULL each COMMIT syncs the log, so the floor pays for
    // durability once per page.
    sqlite3_exec(raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);

    std::vector<double> oursPages, rawPages;
    const double ours = oursOrders(first, &oursPages);
    const double floor = rawOrders(raw, first, &rawPages);
    report("orders full sync, 20,000 orders in 400 pages, s", ours, floor, "s");
    // Compares pages 360 to 399 with pages 0 to 39, and so needs at least 40 pages.
    const size_t n = oursPages.size(), tail = 40;
    // The floor column holds our own early pages here. A ratio near 1 means that a page costs no
    // more once the table has filled up.
    report("orders full sync, a page among the last 40 beside one among the first 40, ms",
           meanOf(oursPages, n - tail, tail) * 1000.0, meanOf(oursPages, 0, tail) * 1000.0, "ms");
    // The same ids as before with a new status and date, so this run measures updating stored
    // orders rather than adding new ones.
    const double refresh = oursOrders(again, nullptr);
    const double refreshFloor = rawOrders(raw, again, nullptr);
    report("Orders refresh over 20,000 stored orders, s", refresh, refreshFloor, "s");
    sqlite3_close(raw);
    const auto stored = awaitOrFail(db.queryFirst("SELECT COUNT(*) AS c FROM synced_records WHERE entity = 'orders'"));
    // The pull has to take over the 200 local sales rather than add to them: the table should hold
    // 20,000 orders, while unmerged sales would make it 20,200.
    if (json_util::asInt(stored["c"]).value_or(0) != kOrders)
        std::fprintf(stderr, "stored %lld orders\n", static_cast<long long>(json_util::asInt(stored["c"]).value_or(0)));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    testing_support::TestEnv env(true);
    env.openDatabase();
    auto &db = AppDatabase::instance();
    seedCatalog(db);

    const QString path = QDir(env.dataDir()).filePath(QString::fromLatin1(AppDatabase::kFileName));
    sqlite3 *raw = nullptr;
    // Opened after the seeding and for reading alone, so the floor sees the committed catalog and
    // cannot change it.
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);

    benchCountedPage(db, raw, "Product Brands read with counts, 1,000 brands", "catalog_brands", "brand_id",
                     &CatalogRepository::recountBrandProductCounts);
    benchCountedPage(db, raw, "Product Category read with counts, 300 categories", "catalog_categories",
                     "category_id", &CatalogRepository::recountCategoryProductCounts);
    benchProductList(raw);
    sqlite3_close(raw);

    // The floor's orders go to a second file of the same schema.
    const QString rawPath = QDir(env.dataDir()).filePath("raw.db");
    {
        // Creates the second file through the application's own schema code, so the floor's
        // inserts find the same tables. It is closed again before `benchOrders` opens the file
        // directly.
        auto schema = awaitOrFail(sqldb::Database::open(rawPath, AppDatabase::kVersion, [](sqldb::SqlExec &ex, int) {
            AppDatabase::createSchema(ex);
        }, nullptr));
        schema->close();
    }
    benchOrders(db, rawPath);
    return 0;
}

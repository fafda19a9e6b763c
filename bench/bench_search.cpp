// Product search over a large local catalog: CatalogRepository::products against the
// same query run on a bare SQLite connection.
#include "data/local/app_database.h"
#include "data/local/catalog_repository.h"
#include "support/await.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Fills a catalog with repeatable random products, then times the same searches two ways: through
// the repository's coroutine, awaited to its end, and through a hand-written statement on a second
// connection to the same file. `main` wraps each way in a closure that returns a Timed, `measure`
// runs the closures in turns, and `report` prints the medians with their ratio. Seeding has to be
// finished before the first round. A healing pass started by one round is waited for before the
// next begins, so it does not slow the other side.
constexpr int64_t kStore = 42;
constexpr int kProducts = 100000;
constexpr int kRounds = 20;

using Clock = std::chrono::steady_clock;

const char *kWords[] = {"mango", "basmati", "masala", "ginger", "tea", "coffee", "sugar", "salt", "oil", "ghee",
                        "paneer", "atta", "dal", "soap", "shampoo", "biscuit", "namkeen", "pickle", "jam", "honey"};

// Fills the catalog from a fixed seed; returns a barcode that exists exactly once.
std::string seed(sqldb::Database &db) {
    // All the inserts share one transaction, so they are committed together rather than one by
    // one.
    auto job = db.transaction([](sqldb::SqlExec &ex) {
        std::mt19937_64 rng(20260301);
        std::string wanted;
        for (int i = 1; i <= kProducts; ++i) {
            const std::string name = std::string(kWords[rng() % 20]) + " " + kWords[rng() % 20] + " " +
                                     std::to_string(rng() % 1000) + "g";
            // The random part runs from 1000000000 to 9999999998, so it has ten digits and a
            // barcode is 13 characters long.
            const std::string barcode = "890" + std::to_string(1000000000ULL + rng() % 8999999999ULL);
            // The row picked is 50001. It has to be odd, because the insert below stores a barcode
            // for odd ids and null for even ones.
            if (i == kProducts / 2 + 1) wanted = barcode;
            const int64_t second = 1772000000 + int64_t(rng() % 300000);
            ex.execute("INSERT INTO catalog_products (id, store_id, name, sku, sku_custom, stock, published, price, "
                       "updated_at, synced_at) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?)",
                       sqldb::args(i, kStore, name, "42-" + std::to_string(i), i % 2 ? Json(barcode) : Json(nullptr),
                                   double(rng() % 500), double(rng() % 100000) / 100.0,
                                   "2026-02-" + std::to_string(10 + second % 18) + "T10:00:" +
                                       std::to_string(10 + second % 50) + ".000",
                                   "2026-03-01T10:00:00.000"));
        }
        return wanted;
    });
    // The future is passed as a parameter instead of being captured: a coroutine copies its
    // parameters into its own frame, while captures would stay in the lambda object.
    return testing_support::awaitOrFail(QCoro::Task<std::string>([](QFuture<std::string> f) -> QCoro::Task<std::string> {
        co_return co_await f;
    }(job)), std::chrono::minutes(5));
}

// The same statement that products() runs, stepped on a bare connection, every column read.
size_t rawSearch(sqlite3 *db, const std::string &term) {
    static const char *sql =
        "SELECT * FROM catalog_products WHERE store_id = ? AND IFNULL(archived, 0) = 0 AND (name LIKE ? OR "
        "name_local LIKE ? OR sku LIKE ? OR IFNULL(sku_custom, '') LIKE ? OR CAST(id AS TEXT) LIKE ?) "
        "ORDER BY IFNULL(updated_at, '') DESC, id DESC";
    sqlite3_stmt *st = nullptr;
    // Prepared anew on each call and finalized at the end, so the floor's time includes compiling
    // the statement.
    sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    const std::string pattern = "%" + term + "%";
    sqlite3_bind_int64(st, 1, kStore);
    // Parameters 2 to 6 are the five LIKE patterns, all the same text; parameter 1 is the store.
    for (int i = 2; i <= 6; ++i) sqlite3_bind_text(st, i, pattern.c_str(), -1, SQLITE_TRANSIENT);
    size_t rows = 0;
    // Being volatile, the sum must really be written, so the compiler cannot drop the column reads
    // as unused.
    volatile int64_t sink = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const int n = sqlite3_column_count(st);
        for (int c = 0; c < n; ++c) {
            // Reading a value by its stored type avoids a conversion inside SQLite; a NULL falls
            // to the default and adds nothing.
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: sink = sink + sqlite3_column_int64(st, c); break;
            case SQLITE_FLOAT: sink = sink + int64_t(sqlite3_column_double(st, c)); break;
            case SQLITE_TEXT: sink = sink + sqlite3_column_bytes(st, c) + (sqlite3_column_text(st, c) ? 1 : 0); break;
            default: break;
            }
        }
        ++rows;
    }
    sqlite3_finalize(st);
    return rows;
}

// One call returns the rows found and the milliseconds that count (a call may do
// untimed work after its measured part).
struct Timed {
    size_t rows;
    double ms;
};

// Takes a copy, so sorting leaves the caller's order alone. For an even count it gives the upper
// of the two middle values: with 20 rounds, index 10, the 11th smallest. The vector must not be
// empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Our path and the floor alternate round by round, so load from elsewhere on the
// machine hits both alike; each side reports its median.
struct Pair {
    double ours, floor;
    size_t oursRows, floorRows;
};
Pair measure(const std::function<Timed()> &ours, const std::function<Timed()> &floor) {
    // Braced initializers run left to right, so ours is called before the floor. Their row counts
    // are kept and their times dropped.
    Pair out{0, 0, ours().rows, floor().rows};  // warm the caches
    std::vector<double> o, f;
    for (int i = 0; i < kRounds; ++i) {
        o.push_back(ours().ms);
        f.push_back(floor().ms);
    }
    out.ours = median(o);
    out.floor = median(f);
    return out;
}

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void report(const char *what, double ours, double floor, size_t rows) {
    // A ratio above 1 means that ours is slower than the floor.
    std::printf("%s (%zu rows): ours %.3f ms, floor %.3f ms, ratio %.2f\n", what, rows, ours, floor, ours / floor);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    testing_support::TestEnv env;
    env.openDatabase();
    auto &db = AppDatabase::instance();
    const std::string barcode = seed(db);

    sqlite3 *raw = nullptr;
    const std::string path = db.path().toStdString();
    // Opened without the create flag, so the database file has to exist by now. The connection can
    // read but not write.
    sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);

    auto waitForHealing = [] {
        testing_support::pollUntil([] { return !CatalogRepository::isSkuHealRunning(kStore); },
                                   std::chrono::minutes(1));
    };
    // The list as the caller gets it. Healing runs only after a write reached the store;
    // a round may write first, read once untimed, and time a read until its healing
    // pass (if it starts one) has ended.
    enum class Round { ListOnly, AfterWrite, SecondRead };
    // Builds the closure for one measurement. It copies the term and the round, since it is called
    // after this function has returned; `waitForHealing` can be held by reference because it lives
    // in `main` for as long as the measurements do.
    auto ours = [&](std::string term, Round round) {
        return [=, &waitForHealing]() -> Timed {
            if (round != Round::ListOnly) {
                // Runs before the clock starts, in both AfterWrite and SecondRead rounds, and is
                // awaited so that the write is over when the read begins.
                testing_support::awaitOrFail(CatalogRepository::deductStock(1, kStore, 0), std::chrono::minutes(1));
            }
            if (round == Round::SecondRead) {
                // Takes up the healing that the write gave rise to, so that the timed read below
                // is the one after it.
                testing_support::awaitOrFail(CatalogRepository::products(kStore, false, term), std::chrono::minutes(1));
                waitForHealing();
            }
            const auto t0 = Clock::now();
            auto list = testing_support::awaitOrFail(CatalogRepository::products(kStore, false, term),
                                                     std::chrono::minutes(1));
            // For ListOnly this is the final figure: the time until the list arrived, without the
            // wait that follows.
            double ms = msSince(t0);
            waitForHealing();
            // Measured again from the same start, so the figure now covers the list and the
            // healing wait together.
            if (round != Round::ListOnly) ms = msSince(t0);
            return {list.size(), ms};
        };
    };
    auto floor = [raw](std::string term) {
        return [raw, term]() -> Timed {
            const auto t0 = Clock::now();
            const size_t rows = rawSearch(raw, term);
            return {rows, msSince(t0)};
        };
    };

    struct Measurement {
        const char *what;
        std::string term;
        // none
        Round round;
    } measurements[] = {{"search by name fragment", "mango bas", Round::ListOnly},
                        {"search by barcode", barcode, Round::ListOnly},
                        {"search by name fragment after a write, until its healing pass ends", "mango bas",
                         Round::AfterWrite},
                        {"second search by name fragment after healing, with its healing pass (goal: ratio 1.5)",
                         "mango bas", Round::SecondRead}};
    for (const auto &m : measurements) {
        const Pair p = measure(ours(m.term, m.round), floor(m.term));
        // Differing counts mean that the two sides did not answer the same query, which makes the
        // ratio meaningless. The run still goes on and exits with 0.
        if (p.oursRows != p.floorRows) std::fprintf(stderr, "%s: %zu rows vs %zu\n", m.what, p.oursRows, p.floorRows);
        report(m.what, p.ours, p.floor, p.oursRows);
    }
    sqlite3_close(raw);
    return 0;
}

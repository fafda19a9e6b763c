// Batch insert through the database worker, beside the bare SQLite C API doing the same
// work with prepared statements; point lookups through the worker, beside the same
// statements run on one connection in the calling thread, and what the hop to the worker
// and back costs a statement.
#include "data/local/app_database.h"
#include "support/await.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDir>
#include <chrono>
#include <cstdio>
#include <random>
#include <sqlite3.h>

using Clock = std::chrono::steady_clock;
using testing_support::awaitOrFail;

namespace {
// The report labels in main spell this count out, so change them together.
constexpr int kRows = 100000;

// Row numbers start at 0 and ids at 1. For i = 1234 the id is 1235, the sku "7-1235", the stock 34
// and the price 10 + 234 / 10 = 33.4.
Json productRow(int i) {
    Json r = Json::object();
    r["id"] = i + 1;
    r["store_id"] = 7;
    r["name"] = "Product " + std::to_string(i);
    r["sku"] = "7-" + std::to_string(i + 1);
    r["sku_custom"] = "890" + std::to_string(1000000 + i);
    r["stock"] = double(i % 50);
    r["published"] = 1;
    r["price"] = 10.0 + (i % 1000) / 10.0;
    r["updated_at"] = "2026-03-01T10:00:00.000";
    r["synced_at"] = "2026-03-01T10:00:00.000";
    return r;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Both figures are times, so a ratio of 2.00 means ours took twice as long as the floor.
void report(const char *what, double ours, double floor, const char *unit) {
    std::printf("%s: ours %.3f %s, floor %.3f %s, ratio %.2f\n", what, ours, unit, floor, unit, ours / floor);
}

// The fixed seed gives the same order on every run, and the three lookup passes share it. The
// remainder is 0 to 99999, so adding one keeps each id within the inserted rows; ids may repeat.
std::vector<int> lookupOrder() {
    std::vector<int> ids(kRows);
    std::mt19937 rng(42);
    for (int &id : ids) id = int(rng() % kRows) + 1;
    return ids;
}

// Each statement is awaited before the next is sent, so each one pays the full trip to the worker
// and back. The ids are taken by value, so the coroutine keeps its own copy across suspensions.
QCoro::Task<void> lookups(sqldb::Database &db, std::vector<int> ids) {
    for (int id : ids) {
        Json row = co_await db.queryFirst("SELECT * FROM catalog_products WHERE id = ?", sqldb::args(id));
        if (!row.is_object()) throw std::runtime_error("missing row");
    }
}

} // namespace

int main(int argc, char **argv) {
    // Must come before QApplication, which picks its platform plugin when constructed. A platform
    // already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing_support::TestEnv env(true);
    env.openDatabase();
    auto &db = AppDatabase::instance();

    // Built before the clock starts, so making the JSON is not timed, and both insert passes read
    // the same rows.
    std::vector<Json> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) rows.push_back(productRow(i));

    auto t0 = Clock::now();
    // The lambda refers to rows rather than copying them, so they must stay alive and unchanged
    // until the wait below ends.
    QFuture<void> inserted = db.transaction([&rows](sqldb::SqlExec &ex) {
        for (const Json &r : rows) ex.insert("catalog_products", r, sqldb::Conflict::Replace);
    });
    awaitOrFail(inserted, std::chrono::minutes(5));
    const double oursInsert = seconds(Clock::now() - t0);

    const auto ids = lookupOrder();
    t0 = Clock::now();
    awaitOrFail(lookups(db, ids), std::chrono::minutes(10));
    const double oursLookup = seconds(Clock::now() - t0);

    // The floor: a second file, the same schema, bare prepared statements.
    const QString rawPath = QDir(env.dataDir()).filePath("raw.db");
    {
        // Only the schema in the file is wanted: the result goes out of scope at the closing
        // brace, before the bare connection opens the same file.
        auto schema = awaitOrFail(sqldb::Database::open(rawPath, 29, [](sqldb::SqlExec &ex, int) {
            AppDatabase::createSchema(ex);
        }, nullptr));
    }
    sqlite3 *raw = nullptr;
    sqlite3_open(rawPath.toUtf8().constData(), &raw);
    t0 = Clock::now();
    // One transaction around all rows, as in the worker's pass. Without it SQLite would commit
    // each insert on its own, and the commits would dominate the time.
    sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(raw,
                       "INSERT OR REPLACE INTO catalog_products (id, store_id, name, sku, sku_custom, stock, published, "
                       "price, updated_at, synced_at) VALUES (?,?,?,?,?,?,?,?,?,?)",
                       -1, &ins, nullptr);
    for (const Json &r : rows) {
        sqlite3_bind_int64(ins, 1, r["id"].get<int64_t>());
        sqlite3_bind_int64(ins, 2, 7);
        const auto &name = r["name"].get_ref<const std::string &>();
        // SQLITE_TRANSIENT makes SQLite copy the text; the two timestamps below are literals that
        // outlive the statement, so SQLITE_STATIC spares that copy.
        sqlite3_bind_text(ins, 3, name.data(), int(name.size()), SQLITE_TRANSIENT);
        const auto &sku = r["sku"].get_ref<const std::string &>();
        sqlite3_bind_text(ins, 4, sku.data(), int(sku.size()), SQLITE_TRANSIENT);
        const auto &custom = r["sku_custom"].get_ref<const std::string &>();
        sqlite3_bind_text(ins, 5, custom.data(), int(custom.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(ins, 6, r["stock"].get<double>());
        sqlite3_bind_int64(ins, 7, 1);
        sqlite3_bind_double(ins, 8, r["price"].get<double>());
        sqlite3_bind_text(ins, 9, "2026-03-01T10:00:00.000", -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 10, "2026-03-01T10:00:00.000", -1, SQLITE_STATIC);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    // The commit counts towards the time, since the worker's transaction is timed to its end as
    // well.
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    const double rawInsert = seconds(Clock::now() - t0);

    // The floor of the lookups: the same statements and rows on one connection in the
    // calling thread, so only the hop to the worker and back differs.
    double sameLookup = 0;
    {
        // The block ends the executor's life before the handle it works on is closed.
        sqldb::SqlExec direct(raw);
        t0 = Clock::now();
        for (int id : ids) {
            Json row = direct.queryFirst("SELECT * FROM catalog_products WHERE id = ?", sqldb::args(id));
            if (!row.is_object()) throw std::runtime_error("missing row");
        }
        sameLookup = seconds(Clock::now() - t0);
    }

    t0 = Clock::now();
    sqlite3_stmt *sel = nullptr;
    sqlite3_prepare_v2(raw, "SELECT * FROM catalog_products WHERE id = ?", -1, &sel, nullptr);
    for (int id : ids) {
        sqlite3_bind_int64(sel, 1, id);
        if (sqlite3_step(sel) == SQLITE_ROW) {
            // Touches every column but builds no JSON row, so this floor leaves out the cost of
            // the conversion.
            for (int c = 0; c < sqlite3_column_count(sel); ++c) (void)sqlite3_column_value(sel, c);
        }
        // A statement that has returned a row must be reset before it accepts a new binding.
        sqlite3_reset(sel);
    }
    sqlite3_finalize(sel);
    const double rawLookup = seconds(Clock::now() - t0);
    sqlite3_close(raw);

    report("batch insert 100000 catalog_products rows", oursInsert, rawInsert, "s");
    report("100000 point lookups by id, beside the same statements in the calling thread", oursLookup, sameLookup, "s");
    report("100000 point lookups by id, beside bare prepared statements", oursLookup, rawLookup, "s");
    // With 3.0 s through the worker and 1.0 s directly, the hop is 2.0 / 100000 * 1e6 = 20 us
    // against 10 us for the statement. The ratio of 2.00 then compares the added cost alone, while
    // the whole lookup is 3.00 times slower.
    const double hopMicros = (oursLookup - sameLookup) / kRows * 1e6;
    report("the hop to the worker and back, per statement, beside the statement itself", hopMicros,
           sameLookup / kRows * 1e6, "us");
    return 0;
}

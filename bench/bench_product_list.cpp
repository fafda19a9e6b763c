// The product list of a big store: 100,000 products in a temporary database, read by the
// list's own frame and rules. Measured: the time until its first rows show and until all
// are in, each beside the bare SQLite C API ordering the same rows; the longest a sale's
// statement waits on the worker while the list is read, beside the statement alone; and
// the memory of the sale screen and the list holding the catalog together, beside the
// catalog's own records once. With BENCH_LIST_MILLION set: the list's read of 1,000,000
// products alone, its time and its peak memory beside the records it gives.
#include "core/widgets/table/table_maker_frame.h"
#include "data/api/api_client.h"
#include "data/local/app_database.h"
#include "data/local/catalog_repository.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/store/pos/sale/pos_sale_ports.h"
#include "features/store/pos/screen/pos_page.h"
#include "features/store/products/list/store_products_table.h"
#include "bench_former_record.h"
#include "bench_catalog_seed.h"
#include "bench_memory.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/pos_sale_fakes.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDir>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using bench_memory::residentBytes;
using bench_memory::PeakResident;

// Times and weighs three sections over one seeded database file. The main function fills it
// through AppDatabase, then opens a second, read-only SQLite connection to the same file for the
// floor, so both sides read identical rows. Our side runs coroutines that awaitOrFail waits for,
// and the times are taken here on the calling side, with queueing and resuming included. The seed
// has to be committed before the raw connection reads, and the memory section goes ahead of the
// timed ones so that their leftover heap doesn't blur its figures.
constexpr int64_t kStore = 7;
// benchOpen checks the list against this count, but the report labels spell out 100,000 as text,
// so a new value needs new labels too.
constexpr int kProducts = 100000;

using Clock = std::chrono::steady_clock;
using testing_support::awaitOrFail;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A floor of zero or less prints a ratio of 0.00 instead of dividing; ours 3 beside floor 2 prints
// 1.50. The flush lets finished lines appear during a long run even when the output is piped.
void report(const std::string &what, double ours, double floor, const char *unit) {
    std::printf("%s: ours %.3f %s, floor %.3f %s, ratio %.2f\n", what.c_str(), ours, unit, floor, unit,
                floor > 0 ? ours / floor : 0.0);
    std::fflush(stdout);
}

// Sorts its own copy and takes the upper middle: index 1 of 3 samples, index 10 of 20. No samples
// give 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// All rows go in as one transaction, so the wait is allowed 20 minutes for the million-row seed.
void seedCatalog(sqldb::Database &db, int count = kProducts) {
    awaitOrFail(db.transaction([count](sqldb::SqlExec &ex) {
                    const std::string now = "2026-03-01T10:00:00.000";
                    for (int i = 1; i <= count; ++i) {
                        // Spreads products over categories 1 to 300, brands 1 to 1000 and units 1
                        // to 20; product 300 gets category 1, brand 301, unit 1.
                        const int c = 1 + i % 300, b = 1 + i % 1000, u = 1 + i % 20;
                        char at[32];
                        // Product 100 gets 2026-03-17T10:01:40.000. Days stay within 1 to 28, so
                        // each date is valid. The stamps repeat after 25,200 products, which
                        // leaves ties for the order's second key, the id, to settle.
                        std::snprintf(at, sizeof at, "2026-03-%02dT10:%02d:%02d.000", 1 + i % 28, i / 60 % 60, i % 60);
                        bench_catalog_seed::insertProduct(ex, kStore, i, c, b, u, std::string(at), now);
                    }
                }),
                std::chrono::minutes(20));
}

// The bare engine: the list's order, every value of the first `limit` rows (all when 0).
double rawOrdered(sqlite3 *raw, int limit) {
    // The clock starts ahead of the prepare, so compiling the statement and sorting the rows count
    // towards the floor.
    const auto t0 = Clock::now();
    const std::string sql = std::string("SELECT * FROM catalog_products WHERE store_id = ? ORDER BY "
                                        "IFNULL(updated_at, '') DESC, id DESC") +
                            (limit ? " LIMIT " + std::to_string(limit) : std::string());
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(raw, sql.c_str(), -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, kStore);
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(st); ++c) (void)sqlite3_column_value(st, c);
    sqlite3_finalize(st);
    return since(t0);
}

// The list as its page builds it: the table maker frame with the product rules and the
// sliced read of the local catalog.
struct ListFrame {
    std::shared_ptr<table_maker::TableMaker<LocalProduct>> state;
    std::unique_ptr<TableMakerFrame> frame;

    ListFrame() {
        table_maker::TableMakerRowRules<LocalProduct> rules;
        rules.cellText = store_products_detail::cellText;
        rules.sortKey = store_products_detail::sortKey;
        state = std::make_shared<table_maker::TableMaker<LocalProduct>>(store_products_detail::config(), rules);
        state->setStoreId(kStore);
        frame = std::make_unique<TableMakerFrame>(state);
        // The frame hands in a sink and it is moved on into the repository's read; that is how
        // rows can reach the table before the whole read has returned.
        frame->setSlicedReader<LocalProduct>([](TableMakerFrame::FirstRecordsSink<LocalProduct> sink) {
            return CatalogRepository::products(kStore, true, {}, std::move(sink));
        });
        frame->resize(1280, 800);
        frame->show();
        // Lets the empty window finish showing before load() starts its clock.
        QCoreApplication::processEvents();
    }
    // Seconds until the first rows show and until all are in.
    std::pair<double, double> load() {
        // Stays empty until a rebuild finds the table as the shown body, so rebuilds that show
        // something else don't count. If that never happens, the total time stands in for it.
        std::optional<double> first;
        const auto t0 = Clock::now();
        auto shown = QObject::connect(frame.get(), &TableMakerFrame::rebuilt, frame.get(), [&] {
            if (!first && state->shownBody() == table_maker::TableMakerState::Body::table) first = since(t0);
        });
        awaitOrFail(frame->load(), std::chrono::minutes(5));
        const double all = since(t0);
        // The handler refers to locals of this call, so it must be gone before they are; a later
        // rebuild would otherwise write into a dead frame.
        QObject::disconnect(shown);
        return {first.value_or(all), all};
    }
};

// Each of the three rounds builds a new frame, so no list starts with rows left from the round
// before, and runs both floors right after it to meet similar machine load.
void benchOpen(sqlite3 *raw) {
    std::vector<double> firsts, alls, rawFirsts, rawAlls;
    for (int k = 0; k < 3; ++k) {
        ListFrame list;
        const auto [first, all] = list.load();
        // A wrong count is only printed; the round's times are still kept.
        if (list.state->recordCount() != kProducts)
            std::fprintf(stderr, "the list holds %d products\n", list.state->recordCount());
        firsts.push_back(first);
        alls.push_back(all);
        rawFirsts.push_back(rawOrdered(raw, 25));
        rawAlls.push_back(rawOrdered(raw, 0));
    }
    report("List All Products, first rows shown, 100,000 products, s", median(firsts), median(rawFirsts), "s");
    report("List All Products, all rows in, 100,000 products, s", median(alls), median(rawAlls), "s");
}

// Statements issued one after another for as long as the list is read: the longest wait.
QCoro::Task<double> longestWaitDuring(std::shared_ptr<bool> done) {
    auto &db = AppDatabase::instance();
    double longest = 0;
    // The flag is looked at between statements, so one that was held up by the end of the read
    // still counts. If the flag is set on entry the result is 0.
    while (!*done) {
        const auto t0 = Clock::now();
        // One statement is in flight at a time, and suspending here gives the reading coroutine
        // its chance to resume and set the flag.
        co_await db.queryFirst("SELECT 1 AS one");
        longest = std::max(longest, since(t0));
    }
    co_return longest;
}

// Holds its own share of the flag, so the flag outlives whichever of the two coroutines ends
// first.
QCoro::Task<void> readThenMark(std::shared_ptr<bool> done) {
    co_await CatalogRepository::products(kStore, true);
    *done = true;
}

// Compares the median of three worst waits with the median of 20 lone statements, so the ratio
// sets a worst case against a typical one.
void benchWorkerWait() {
    auto &db = AppDatabase::instance();
    std::vector<double> alone;
    for (int k = 0; k < 20; ++k) {
        const auto t0 = Clock::now();
        awaitOrFail(db.queryFirst("SELECT 1 AS one"));
        alone.push_back(since(t0));
    }
    std::vector<double> longest;
    for (int k = 0; k < 3; ++k) {
        // A new flag for each round; a reused one would already be true and end the probing at
        // once.
        auto done = std::make_shared<bool>(false);
        // A QCoro task starts running when called, so the read is under way before the first probe
        // is sent.
        auto read = readThenMark(done);
        longest.push_back(awaitOrFail(longestWaitDuring(done), std::chrono::minutes(5)));
        // Finishes this round's read before the next begins, so two reads never overlap.
        awaitOrFail(std::move(read), std::chrono::minutes(5));
    }
    report("List All Products read, longest wait of a sale's statement, ms", median(longest) * 1000.0,
           median(alone) * 1000.0, "ms");
}

// The sale screen's catalog as the application reads it.
struct StoreCatalog : PosCatalogReads {
    QCoro::Task<std::vector<LocalProduct>> products(int64_t storeId) override {
        co_return co_await CatalogRepository::products(storeId);
    }
    // Gives no rows for any table name, so the sale screen's memory figure has products but no
    // other rows from this port.
    QCoro::Task<std::vector<Json>> tableRows(std::string, int64_t) override { co_return std::vector<Json>{}; }
};

void benchTogether() {
    size_t own = 0, formerOwn = 0;
    {
        // Returns free heap pages to the system first. Otherwise the records could settle in pages
        // already counted as resident, and their size would come out too small.
        malloc_trim(0);
        const size_t before = residentBytes();
        std::vector<LocalProduct> records = awaitOrFail(CatalogRepository::products(kStore, true),
                                                        std::chrono::minutes(5));
        own = residentBytes() - before;
        // The same records in their former layout.
        const size_t beforeFormer = residentBytes();
        std::vector<FormerProduct> former;
        // One allocation of the final size keeps buffers discarded by a growing vector out of the
        // figure. The records stay alive meanwhile, so their memory can't be reused for the
        // copies.
        former.reserve(records.size());
        for (const LocalProduct &p : records) former.push_back(formerShape(p));
        formerOwn = residentBytes() - beforeFormer;
    }
    malloc_trim(0);
    FakeMarketplace server;
    ApiClient client{server.origin()};
    testing_support::PosSaleFakes fakes{client};
    fakes.settings->stored.soundOnScan = false;
    PosSalePorts ports = fakes.ports();
    ports.catalog = std::make_shared<StoreCatalog>();
    // Taken after the server, client and fakes exist, so they are left out. Both later figures
    // subtract this same value: if the sale screen takes 150 MiB and both take 260, the list added
    // 110.
    const size_t before = residentBytes();
    auto sale = std::make_unique<PosPage>(kStore, ports, nullptr);
    sale->resize(1280, 800);
    sale->show();
    if (!testing_support::pollUntil([&] { return !sale->controller()->loading(); }, std::chrono::minutes(5)))
        std::fprintf(stderr, "the sale screen did not load\n");
    const size_t saleOnly = residentBytes() - before;
    ListFrame list;
    list.load();
    QCoreApplication::processEvents();
    const size_t both = residentBytes() - before;
    // 1048576 bytes make one MiB, so 157286400 bytes print as 150.000.
    report("sale screen alone, 100,000 products, MiB", double(saleOnly) / 1048576.0, double(own) / 1048576.0, "MiB");
    report("sale screen and product list together, 100,000 products, MiB", double(both) / 1048576.0,
           double(own) / 1048576.0, "MiB");
    report("sale screen and product list together, 100,000 products, beside the records in their former layout, MiB",
           double(both) / 1048576.0, double(formerOwn) / 1048576.0, "MiB");
}

// Expects a store seeded with a million products, as main does ahead of this call.
void benchMillionRead(sqlite3 *raw) {
    constexpr int kMillion = 1000000;
    malloc_trim(0);
    PeakResident peak;
    const auto t0 = Clock::now();
    std::vector<LocalProduct> products =
        awaitOrFail(CatalogRepository::products(kStore, true), std::chrono::minutes(20));
    const double ours = since(t0);
    // Stopped before the copy below is made, which would otherwise raise the peak.
    const size_t oursPeak = peak.stop();
    if (products.size() != size_t(kMillion)) std::fprintf(stderr, "read %zu products\n", products.size());
    // The records alone: a second copy of them.
    const size_t held = residentBytes();
    // Copied while the originals are still held, so it needs memory of its own, and its growth
    // shows the records without the read's temporary buffers.
    std::vector<LocalProduct> copy = products;
    const size_t own = residentBytes() - held;
    copy = {};
    products = {};
    malloc_trim(0);
    report("List All Products read, 1,000,000 products, s", ours, rawOrdered(raw, 0), "s");
    report("List All Products read, 1,000,000 products, peak memory beside the records it gives, MiB",
           double(oursPeak) / 1048576.0, double(own) / 1048576.0, "MiB");
}

} // namespace

int main(int argc, char **argv) {
    // QApplication picks its platform plugin when constructed, so the default must be set before
    // it. A platform already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing_support::TestEnv env(true);
    env.openDatabase();
    // Being set is enough: an empty value or 0 also selects the million-row run.
    const bool million = qEnvironmentVariableIsSet("BENCH_LIST_MILLION");
    seedCatalog(AppDatabase::instance(), million ? 1000000 : kProducts);
    const QString path = QDir(env.dataDir()).filePath(QString::fromLatin1(AppDatabase::kFileName));
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);

    if (million) {
        // Returns without the other sections, whose labels and count check are written for 100,000
        // products.
        benchMillionRead(raw);
        sqlite3_close(raw);
        return 0;
    }
    benchTogether();
    benchOpen(raw);
    benchWorkerWait();
    sqlite3_close(raw);
    return 0;
}

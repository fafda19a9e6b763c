// Counter sales through the sale path (stock of each line, the sale record and the
// outbox row in one transaction, then the buyer), beside the bare SQLite C API writing
// the same rows with prepared statements, one transaction per sale as well. Then a
// barcode typed into the real scan field of a 100,000-product store until its line is
// in the cart, beside finding the same code in a plain array; and five-line sales placed
// through the till to their local commit, beside a bare transaction of the same rows.
#include "core/utils/time_text.h"
#include "data/local/app_database.h"
#include "data/local/catalog_repository.h"
#include "features/store/pos/pos_bill_id_service.h"
#include "features/store/pos/pos_product_search_bar.h"
#include "features/store/pos/pos_sale_controller.h"
#include "features/sync/mutation_helper.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/pos_create_fixture.h"
#include "support/pos_sale_fakes.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <sqlite3.h>

using Clock = std::chrono::steady_clock;
using testing_support::awaitOrFail;

namespace {

constexpr int kSales = 1000;
constexpr int kLines = 20;
constexpr int kProducts = 500;
constexpr int64_t kStore = 7;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void report(const char *what, double ours, double floor, const char *unit) {
    std::printf("%s: ours %.3f %s, floor %.3f %s, ratio %.2f\n", what, ours, unit, floor, unit, ours / floor);
}

// Fixed seed: the same sales every run; every fifth buyer comes back.
std::vector<Json> makeSales() {
    std::mt19937 rng(7);
    std::vector<Json> sales;
    sales.reserve(kSales);
    for (int s = 0; s < kSales; ++s) {
        std::vector<testing_support::PosLine> lines;
        for (int l = 0; l < kLines; ++l)
            lines.push_back({int64_t(rng() % kProducts) + 1, double(rng() % 3 + 1), 5.0 + rng() % 200, {}});
        const std::string phone = "98" + std::to_string(10000000 + (s % 5 == 0 ? 1 : s));
        sales.push_back(testing_support::posCreatePayload(std::to_string(kStore) + "-" + std::to_string(s + 1), lines,
                                                          testing_support::PosBuyer{s, "Buyer " + std::to_string(s), phone}));
    }
    return sales;
}

void seedProducts(sqldb::SqlExec &ex) {
    for (int i = 1; i <= kProducts; ++i) {
        Json p = Json::object();
        p["id"] = i;
        p["store_id"] = kStore;
        p["name"] = "Product " + std::to_string(i);
        p["stock"] = 1e9;
        p["synced_at"] = "2026-03-01T10:00:00.000";
        ex.insert("catalog_products", p, sqldb::Conflict::Replace);
    }
}

QCoro::Task<void> sellAll(const std::vector<Json> &sales) {
    for (const Json &sale : sales) co_await mutation_detail::persistPosLocal(kStore, "pos.create", sale);
}

struct RawStatements {
    sqlite3_stmt *stock = nullptr, *record = nullptr, *outbox = nullptr, *findBuyer = nullptr, *addBuyer = nullptr,
                 *updateBuyer = nullptr;
};

void prepare(sqlite3 *db, const char *sql, sqlite3_stmt **out) { sqlite3_prepare_v2(db, sql, -1, out, nullptr); }

void bindText(sqlite3_stmt *s, int i, const std::string &t) {
    sqlite3_bind_text(s, i, t.data(), int(t.size()), SQLITE_TRANSIENT);
}

// The same rows, written by hand: what the engine itself costs. A sale without a phone
// writes no buyer, as the sale path does.
double rawFloor(const QString &path, const std::vector<Json> &sales) {
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    RawStatements st;
    prepare(db, "UPDATE catalog_products SET stock = MAX(0, stock - ?) WHERE store_id = ? AND id = ?", &st.stock);
    prepare(db, "INSERT OR REPLACE INTO synced_records (entity, id, store_id, payload, updated_at, synced_at) "
                "VALUES ('orders', ?, ?, ?, ?, ?)", &st.record);
    prepare(db, "INSERT INTO sync_queue (entity, entity_id, direction, payload, status, created_at, updated_at) "
                "VALUES ('mutation', ?, 'pos.create', ?, 'pending', ?, ?)", &st.outbox);
    prepare(db, "SELECT id, orders_count, total_spent FROM local_customers WHERE store_id = ? AND phone = ? LIMIT 1",
            &st.findBuyer);
    prepare(db, "INSERT INTO local_customers (store_id, name, phone, orders_count, total_spent, updated_at) "
                "VALUES (?, ?, ?, 1, ?, ?)", &st.addBuyer);
    prepare(db, "UPDATE local_customers SET name = ?, orders_count = ?, total_spent = ? , updated_at = ? WHERE id = ?",
            &st.updateBuyer);

    const auto t0 = Clock::now();
    const std::string store = std::to_string(kStore);
    for (const Json &sale : sales) {
        const std::string now = time_text::nowLocalIso();
        const std::string key = sale["client_uuid"].get<std::string>();
        const double amount = sale["summary"]["net_payable"].get<double>();
        const std::string record = mutation_detail::saleRecord(sale, PosBillIdService::localStorageId(key), now).dump();
        const std::string payload = sale.dump();

        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (const Json &line : sale["items"]) {
            sqlite3_bind_double(st.stock, 1, line["qty"].get<double>());
            sqlite3_bind_int64(st.stock, 2, kStore);
            sqlite3_bind_int64(st.stock, 3, line["product_id"].get<int64_t>());
            sqlite3_step(st.stock);
            sqlite3_reset(st.stock);
        }
        sqlite3_bind_int64(st.record, 1, PosBillIdService::localStorageId(key));
        sqlite3_bind_int64(st.record, 2, kStore);
        bindText(st.record, 3, record);
        bindText(st.record, 4, now);
        bindText(st.record, 5, now);
        sqlite3_step(st.record);
        sqlite3_reset(st.record);
        bindText(st.outbox, 1, store);
        bindText(st.outbox, 2, payload);
        bindText(st.outbox, 3, now);
        bindText(st.outbox, 4, now);
        sqlite3_step(st.outbox);
        sqlite3_reset(st.outbox);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

        const std::string phone = sale["customer"].value("phone", std::string());
        if (phone.empty()) continue;
        const std::string name = sale["customer"]["name"].get<std::string>();
        sqlite3_bind_int64(st.findBuyer, 1, kStore);
        bindText(st.findBuyer, 2, phone);
        if (sqlite3_step(st.findBuyer) == SQLITE_ROW) {
            const int64_t id = sqlite3_column_int64(st.findBuyer, 0);
            const int64_t count = sqlite3_column_int64(st.findBuyer, 1);
            const double spent = sqlite3_column_double(st.findBuyer, 2);
            sqlite3_reset(st.findBuyer);
            bindText(st.updateBuyer, 1, name);
            sqlite3_bind_int64(st.updateBuyer, 2, count + 1);
            sqlite3_bind_double(st.updateBuyer, 3, spent + amount);
            bindText(st.updateBuyer, 4, now);
            sqlite3_bind_int64(st.updateBuyer, 5, id);
            sqlite3_step(st.updateBuyer);
            sqlite3_reset(st.updateBuyer);
        } else {
            sqlite3_reset(st.findBuyer);
            sqlite3_bind_int64(st.addBuyer, 1, kStore);
            bindText(st.addBuyer, 2, name);
            bindText(st.addBuyer, 3, phone);
            sqlite3_bind_double(st.addBuyer, 4, amount);
            bindText(st.addBuyer, 5, now);
            sqlite3_step(st.addBuyer);
            sqlite3_reset(st.addBuyer);
        }
    }
    const double elapsed = seconds(Clock::now() - t0);
    for (sqlite3_stmt *s : {st.stock, st.record, st.outbox, st.findBuyer, st.addBuyer, st.updateBuyer})
        sqlite3_finalize(s);
    sqlite3_close(db);
    return elapsed;
}

constexpr int kScanProducts = 100000;
constexpr int kScans = 400;
constexpr int kScansPerBill = 20;

std::string scanCode(int i) { return "89" + std::to_string(10000000000LL + int64_t(i) * 7919); }

std::vector<LocalProduct> scanCatalog() {
    std::vector<LocalProduct> products;
    products.reserve(kScanProducts);
    for (int i = 0; i < kScanProducts; ++i) {
        LocalProduct p;
        p.id = i + 1;
        p.storeId = kStore;
        p.name = "Item " + std::to_string(i + 1);
        p.sku = scanCode(i);
        p.stock = 1e6;
        p.published = true;
        p.price = 10.0 + i % 500;
        products.push_back(std::move(p));
    }
    return products;
}

constexpr int kPlacedSales = 300;
constexpr int kPlacedLines = 5;

// The sale path's store port, as the application's but without the server behind it:
// the local commit of the sale, and each payload kept for the floor.
struct LocalCommit : PosMutations {
    std::vector<Json> payloads;
    QCoro::Task<bool> apply(QWidget *, std::string op, std::shared_ptr<Json> payload, bool, bool) override {
        payloads.push_back(*payload);
        co_await mutation_detail::persistPosLocal(kStore, std::move(op), *payload);
        co_return true;
    }
};

QString rawPathBeside(const testing_support::TestEnv &env, const char *name) { return QDir(env.dataDir()).filePath(name); }

void seedRawDatabase(const QString &path) {
    auto schema = awaitOrFail(sqldb::Database::open(
        path, AppDatabase::kVersion,
        [](sqldb::SqlExec &ex, int) {
            AppDatabase::createSchema(ex);
            seedProducts(ex);
        },
        nullptr));
}

// Five-line walk-in cash sales placed as the till does (checks, bill number, local commit,
// shift note, reset, "Sale Completed" closed at once), beside the bare transaction of the
// rows each one wrote.
void benchPlacedSales(const testing_support::TestEnv &env) {
    FakeMarketplace server;
    ApiClient client{server.origin()};
    testing_support::PosSaleFakes fakes{client};
    std::vector<LocalProduct> catalog;
    for (int i = 1; i <= kProducts; ++i) {
        LocalProduct p;
        p.id = i;
        p.storeId = kStore;
        p.name = "Product " + std::to_string(i);
        p.sku = "P" + std::to_string(i);
        p.stock = 1e9;
        p.published = true;
        p.price = 5.0 + i % 200;
        catalog.push_back(std::move(p));
    }
    fakes.catalog->productList = catalog;
    fakes.settings->billCounter = 100000;  // clear of the first measurement's bills
    PosSalePorts ports = fakes.ports();
    auto commit = std::make_shared<LocalCommit>();
    ports.mutations = commit;
    PosSaleController controller(kStore, ports);
    awaitOrFail(controller.loadData());

    std::mt19937 rng(5);
    double ours = 0;
    for (int s = 0; s < kPlacedSales; ++s) {
        for (int l = 0; l < kPlacedLines; ++l) controller.addProductToCart(catalog[rng() % catalog.size()]);
        const auto t0 = Clock::now();
        awaitOrFail(controller.placeOrder());
        ours += seconds(Clock::now() - t0);
        if (!controller.bill().cart.empty()) {
            std::fprintf(stderr, "sale %d was not placed\n", s);
            std::exit(1);
        }
    }

    const QString rawPath = rawPathBeside(env, "raw-placed.db");
    seedRawDatabase(rawPath);
    const double floor = rawFloor(rawPath, commit->payloads);
    report("one placed sale of 5 lines, to its local commit", ours / kPlacedSales * 1000.0,
           floor / kPlacedSales * 1000.0, "ms");
}

double percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

// Each scan types the code into the field as a scanner does, then Enter; it ends when the
// product's line is in the cart model. A bill holds at most kScansPerBill lines, as at a
// real counter, so a fresh controller takes over between bills (not timed).
void benchScanToCart() {
    const std::vector<LocalProduct> catalog = scanCatalog();
    std::mt19937 rng(11);
    std::vector<int> picks(kScans);
    for (int &p : picks) p = int(rng() % kScanProducts);

    FakeMarketplace server;
    ApiClient client{server.origin()};
    testing_support::PosSaleFakes fakes{client};
    fakes.catalog->productList = catalog;
    auto steady = std::make_shared<testing_support::FakeSteadyClock>();
    platform::Registry::setSteadyClock(steady);

    std::vector<double> ours;
    ours.reserve(kScans);
    for (int start = 0; start < kScans; start += kScansPerBill) {
        PosSaleController controller(kStore, fakes.ports());
        awaitOrFail(controller.loadData(), std::chrono::minutes(2));
        QWidget window;
        window.resize(1280, 800);
        auto *bar = new PosProductSearchBar(&controller, &window);
        bar->resize(1240, 60);
        window.show();
        QLineEdit *field = bar->scanField();
        for (int n = start; n < std::min(kScans, start + kScansPerBill); ++n) {
            const int64_t id = picks[n] + 1;
            const QString code = QString::fromStdString(scanCode(picks[n]));
            field->setFocus();
            field->clear();
            steady->advanceMillis(5000);  // past the repeat-scan window
            const auto t0 = Clock::now();
            QTest::keyClicks(field, code);
            QTest::keyClick(field, Qt::Key_Return);
            const auto inCart = [&] {
                const auto &cart = controller.bill().cart;
                return std::any_of(cart.begin(), cart.end(), [&](const CartLine &l) { return l.product.id == id; });
            };
            while (!inCart()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            ours.push_back(seconds(Clock::now() - t0) * 1000.0);
        }
    }
    platform::Registry::setSteadyClock(nullptr);

    std::vector<double> floor;
    floor.reserve(kScans);
    volatile int64_t sink = 0;
    for (int n = 0; n < kScans; ++n) {
        const std::string code = scanCode(picks[n]);
        const auto t0 = Clock::now();
        const auto it = std::find_if(catalog.begin(), catalog.end(), [&](const LocalProduct &p) { return p.sku == code; });
        sink = sink + it->id;
        floor.push_back(seconds(Clock::now() - t0) * 1000.0);
    }

    report("scan to cart, 100000 products, p50", percentile(ours, 0.5), percentile(floor, 0.5), "ms");
    report("scan to cart, 100000 products, p99", percentile(ours, 0.99), percentile(floor, 0.99), "ms");
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("BENCH_SCAN_ONLY")) {  // the scan measurement alone
        benchScanToCart();
        return 0;
    }
    testing_support::TestEnv env(true);
    env.openDatabase();
    auto &db = AppDatabase::instance();
    awaitOrFail(db.run([](sqldb::SqlExec &ex) { seedProducts(ex); }));

    const std::vector<Json> sales = makeSales();
    auto t0 = Clock::now();
    awaitOrFail(sellAll(sales), std::chrono::minutes(10));
    const double ours = seconds(Clock::now() - t0);

    const QString rawPath = rawPathBeside(env, "raw.db");
    seedRawDatabase(rawPath);
    const double floor = rawFloor(rawPath, sales);

    report("1000 sales of 20 lines", ours, floor, "s");
    report("one sale of 20 lines", ours / kSales * 1000.0, floor / kSales * 1000.0, "ms");

    benchPlacedSales(env);
    benchScanToCart();
    return 0;
}

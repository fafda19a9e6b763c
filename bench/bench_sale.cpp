// Counter sales through the sale path (stock of each line, the sale record and the
// outbox row in one transaction, then the buyer), beside the bare SQLite C API writing
// the same rows with prepared statements, one transaction per sale as well; five-line
// sales placed through the till to their local commit, beside a bare transaction of the
// same rows, and what the screen does after that commit on its own line. Then the real
// sale page over a million products: barcodes typed into its scan field until their line
// is in the cart, beside the scan floor (the same keys into a plain field whose Enter
// finds the code in a hash map and appends a row to a plain table of as many lines),
// back to back and with a till's pause between scans, and on bills of 10 to 1,000 lines
// beside a bare hash-map find; each keystroke of typed texts until the suggestions are
// drawn (beside a walk of a plain array); the memory of the page's catalog beside the
// catalog's own; and the keyboard-first layout's item field against the same floor. Last,
// on 100,000 products, both layouts' scans against the scan floor and each other.
#include "core/utils/time_text.h"
#include "data/local/app_database.h"
#include "data/local/catalog_repository.h"
#include "features/store/pos/settings/pos_bill_id_service.h"
#include "features/store/pos/screen/pos_cart_table.h"
#include "features/store/pos/screen/pos_legacy_view.h"
#include "features/store/pos/screen/pos_page.h"
#include "features/store/pos/screen/pos_product_search_bar.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/sync/mutation_helper.h"
#include "bench_former_record.h"
#include "bench_memory.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/pos_create_fixture.h"
#include "support/pos_sale_fakes.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <map>
#include <random>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

using Clock = std::chrono::steady_clock;
using testing_support::awaitOrFail;

namespace {

using bench_memory::residentBytes;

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

// A statement that returns no rows, run once and made ready for its next binding.
void stepOnce(sqlite3_stmt *s) {
    sqlite3_step(s);
    sqlite3_reset(s);
}

// The same statements as a till's sale, straight on one connection: the sales [from, to),
// each after its pace when paces are given. Gives the time spent, pauses left out.
struct RawTill {
    sqlite3 *db = nullptr;
    RawStatements st;
    explicit RawTill(const QString &path) {
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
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
    }
    ~RawTill() {
        for (sqlite3_stmt *s : {st.stock, st.record, st.outbox, st.findBuyer, st.addBuyer, st.updateBuyer})
            sqlite3_finalize(s);
        sqlite3_close(db);
    }
    double sell(const std::vector<Json> &sales, size_t from, size_t to,
                const std::vector<Clock::duration> *paces = nullptr) {
        auto t0 = Clock::now();
        Clock::duration paused{};
        const std::string store = std::to_string(kStore);
        for (size_t at = from; at < to; ++at) {
            const Json &sale = sales[at];
            if (paces && at < paces->size()) {
                const auto p0 = Clock::now();
                std::this_thread::sleep_until(p0 + (*paces)[at]);
                paused += Clock::now() - p0;
            }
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
                stepOnce(st.stock);
            }
            sqlite3_bind_int64(st.record, 1, PosBillIdService::localStorageId(key));
            sqlite3_bind_int64(st.record, 2, kStore);
            bindText(st.record, 3, record);
            bindText(st.record, 4, now);
            bindText(st.record, 5, now);
            stepOnce(st.record);
            bindText(st.outbox, 1, store);
            bindText(st.outbox, 2, payload);
            bindText(st.outbox, 3, now);
            bindText(st.outbox, 4, now);
            stepOnce(st.outbox);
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
                stepOnce(st.updateBuyer);
            } else {
                sqlite3_reset(st.findBuyer);
                sqlite3_bind_int64(st.addBuyer, 1, kStore);
                bindText(st.addBuyer, 2, name);
                bindText(st.addBuyer, 3, phone);
                sqlite3_bind_double(st.addBuyer, 4, amount);
                bindText(st.addBuyer, 5, now);
                stepOnce(st.addBuyer);
            }
        }
        return seconds(Clock::now() - t0 - paused);
    }
};

// The same rows, written by hand: what the engine itself costs. A sale without a phone
// writes no buyer, as the sale path does. With `paces`, each sale waits that long after
// the one before (untimed), as a till's sales follow each other.
double rawFloor(const QString &path, const std::vector<Json> &sales,
                const std::vector<Clock::duration> *paces = nullptr) {
    return RawTill(path).sell(sales, 0, sales.size(), paces);
}

constexpr int kPlacedSales = 300;
constexpr int kPlacedLines = 5;

// The sale path's store port, as the application's but without the server behind it:
// the local commit of the sale, and each payload kept for the floor.
struct LocalCommit : PosMutations {
    std::vector<Json> payloads;
    Clock::time_point committed;  // when the last sale's transaction came back
    QCoro::Task<bool> apply(QWidget *, std::string op, std::shared_ptr<Json> payload, bool, bool) override {
        co_await mutation_detail::persistPosLocal(kStore, std::move(op), *payload);
        committed = Clock::now();
        payloads.push_back(*payload);  // the bench's own record, after the commit's time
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
// rows each one wrote, back to back and as far apart as the till's sales; then the till's
// own taking of a bill number, on a line of its own.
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

    // The floor: the same transactions as these sales, on files of their own, straight and
    // as far apart as the till's sales (a commit after a pause costs the disk more). The
    // till's sales and the floor's take turns, a block of each, so both see the same machine.
    const QString rawPath = rawPathBeside(env, "raw-placed.db");
    seedRawDatabase(rawPath);
    const QString pacedPath = rawPathBeside(env, "raw-placed-paced.db");
    seedRawDatabase(pacedPath);
    RawTill rawTill(rawPath), pacedTill(pacedPath);
    constexpr int kBlock = 25;

    std::mt19937 rng(5);
    double ours = 0, after = 0, floor = 0, paced = 0;
    std::vector<Clock::duration> paces{Clock::duration{}};  // from one sale's commit to the next one's start
    for (int s = 0; s < kPlacedSales; ++s) {
        for (int l = 0; l < kPlacedLines; ++l) controller.addProductToCart(catalog[rng() % catalog.size()]);
        const auto t0 = Clock::now();
        if (s > 0) paces.push_back(t0 - commit->committed);
        awaitOrFail(controller.placeOrder());
        // What follows the sale on its own, until the screen has nothing left to do.
        QCoreApplication::processEvents();
        const auto t1 = Clock::now();
        ours += seconds(commit->committed - t0);
        after += seconds(t1 - commit->committed);
        if (!controller.bill().cart.empty()) {
            std::fprintf(stderr, "sale %d was not placed\n", s);
            std::exit(1);
        }
        if ((s + 1) % kBlock == 0 || s + 1 == kPlacedSales) {
            const size_t from = size_t(s + 1 - ((s + 1) % kBlock == 0 ? kBlock : (s + 1) % kBlock));
            floor += rawTill.sell(commit->payloads, from, size_t(s + 1));
            paced += pacedTill.sell(commit->payloads, from, size_t(s + 1), &paces);
        }
    }

    // The till takes each number for good before its sale, in a transaction of its own and
    // the counter's file; the line above gets its numbers from a counter in memory.
    double taking = 0;
    for (int s = 0; s < kPlacedSales; ++s) {
        const auto b0 = Clock::now();
        awaitOrFail(PosBillIdService::nextBillId(kStore));
        taking += seconds(Clock::now() - b0);
    }

    report("one placed sale of 5 lines, to its local commit", ours / kPlacedSales * 1000.0,
           floor / kPlacedSales * 1000.0, "ms");
    report("one placed sale of 5 lines, to its local commit, beside the same transaction at the till's pace",
           ours / kPlacedSales * 1000.0, paced / kPlacedSales * 1000.0, "ms");
    report("the screen after that commit (reset, receipt, counters), beside the same transaction",
           after / kPlacedSales * 1000.0, floor / kPlacedSales * 1000.0, "ms");
    report("taking a bill number for good (its transaction and the counter's file), beside the same transaction",
           taking / kPlacedSales * 1000.0, floor / kPlacedSales * 1000.0, "ms");
}

double percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

// `what`'s median and 99th percentile, ours beside the floor's.
void reportPercentiles(const std::string &what, const std::vector<double> &ours, const std::vector<double> &floor) {
    report((what + ", p50").c_str(), percentile(ours, 0.5), percentile(floor, 0.5), "ms");
    report((what + ", p99").c_str(), percentile(ours, 0.99), percentile(floor, 0.99), "ms");
}

// ---- A million products on the real sale page ---------------------------------------------

constexpr int kMillion = 1000000;

// Invented names: a maker, a kind, a variant and a pack size.
const char *const kMakers[] = {"Velmora", "Kesarika", "Tarangi", "Nivasa", "Prakul", "Sundhara", "Ambrit", "Zorvik",
                               "Halvani", "Rupanjal", "Maitri", "Oshadi", "Chandrik", "Vrinda", "Lohana", "Pavika"};
const char *const kKinds[] = {"Basmati Rice", "Toor Dal", "Green Tea", "Masala Oats", "Mustard Oil", "Wheat Atta",
                              "Rock Salt", "Jaggery Cubes", "Cumin Seeds", "Poha", "Ghee", "Mango Pickle",
                              "Instant Noodles", "Bath Soap", "Tooth Paste", "Hair Oil", "Detergent Powder",
                              "Biscuits", "Coffee Powder", "Honey"};
const char *const kVariants[] = {"Classic", "Gold", "Premium", "Organic", "Lite", "Family Pack", "Royal", "Select",
                                 "Fresh", "Everyday", "Special", "Double"};
const char *const kSizes[] = {"100 g", "250 g", "500 g", "1 kg", "5 kg", "200 ml", "500 ml", "1 L", "Pack of 6"};

// Thirteen unique digits per product: 890, nine digits, an EAN check digit.
std::string millionCode(int i) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "890%09lld", (long long)((int64_t(i) * 7919 + 104729) % 1000000000));
    int sum = 0;
    for (int k = 0; k < 12; ++k) sum += (digits[k] - '0') * (k % 2 ? 3 : 1);
    return std::string(digits, 12) + char('0' + (10 - sum % 10) % 10);
}

std::string millionCustomCode(int i) { return i % 3 == 0 ? "SKU-" + std::to_string(i * 13 + 7) : std::string(); }

// Fixed seed: the same catalog every run.
std::vector<LocalProduct> millionCatalog(int count = kMillion) {
    std::mt19937 rng(74);
    std::vector<LocalProduct> products;
    products.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        LocalProduct p;
        p.id = i + 1;
        p.storeId = kStore;
        p.name = std::string(kMakers[rng() % std::size(kMakers)]) + " " + kKinds[rng() % std::size(kKinds)] + " " +
                 kVariants[rng() % std::size(kVariants)] + " " + kSizes[rng() % std::size(kSizes)];
        p.sku = millionCode(i);
        if (const std::string custom = millionCustomCode(i); !custom.empty()) p.skuCustom = custom;
        p.stock = double(rng() % 500);
        p.published = true;
        p.price = 10.0 + rng() % 2000;
        p.taxRate = (rng() % 4) * 6.0;
        p.unitName = "Pcs";
        products.push_back(std::move(p));
    }
    return products;
}

// The catalog port of the page: makes the million products when asked, once the gate is
// open, and hands them over without keeping a copy.
struct MillionCatalog : PosCatalogReads {
    testing_support::HeldGate gate;
    int count = kMillion;
    QCoro::Task<std::vector<LocalProduct>> products(int64_t) override {
        co_await gate.pass();
        std::vector<LocalProduct> made = millionCatalog(count);
        co_return made;
    }
    QCoro::Task<std::vector<Json>> tableRows(std::string, int64_t) override { co_return std::vector<Json>{}; }
};

struct MillionPage {
    FakeMarketplace server;
    ApiClient client{server.origin()};
    testing_support::PosSaleFakes fakes{client};
    std::shared_ptr<MillionCatalog> catalog = std::make_shared<MillionCatalog>();
    std::shared_ptr<testing_support::FakeSteadyClock> steady = std::make_shared<testing_support::FakeSteadyClock>();
    std::unique_ptr<PosPage> page;
    size_t catalogResident = 0;

    explicit MillionPage(int count = kMillion) {
        platform::Registry::setSteadyClock(steady);
        fakes.settings->stored.soundOnScan = false;
        catalog->count = count;
        PosSalePorts ports = fakes.ports();
        ports.catalog = catalog;
        page = std::make_unique<PosPage>(kStore, ports, nullptr);
        page->resize(1280, 800);
        page->show();
        QCoreApplication::processEvents();
        const size_t before = residentBytes();
        catalog->gate.open();
        if (!testing_support::pollUntil([&] { return (page->standardLayout() || page->legacyView()) &&
                                                     !page->controller()->loading(); },
                                        std::chrono::minutes(5))) {
            std::fprintf(stderr, "the million-product page did not load\n");
            std::exit(1);
        }
        QCoreApplication::processEvents();
        catalogResident = residentBytes() - before;
    }
    ~MillionPage() {
        page.reset();
        platform::Registry::setSteadyClock(nullptr);
    }
    PosSaleController &ctl() { return *page->controller(); }
    QLineEdit *field() { return page->searchBar()->scanField(); }

    // The bill holds exactly these products, one line each (set in one change).
    void setBill(const std::vector<int> &picks) {
        ctl().editBill([&](PosSaleModel &b) {
            b.cart.clear();
            for (int i : picks) {
                CartLine line;
                line.product = ctl().products()[size_t(i)];
                line.unitPrice = line.product.price.value_or(0);
                b.cart.push_back(std::move(line));
            }
        });
        settle();
    }
    // Pending layout and paint done, and the rows of removed lines deleted as the event
    // loop of the application would delete them.
    static void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Ten more turns of the event loop: what a change posts in turn has landed.
    static void settleFully() {
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }
    static void bringToFront(QWidget *window) {
        window->show();
        window->raise();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window)) {
            std::fprintf(stderr, "a window of the bench did not come to the front\n");
            std::exit(1);
        }
        settleFully();
    }
    void front() { bringToFront(page.get()); }
    // The pending layout and paint, and what they post in turn (a paint after a scroll).
    static void drainPaint() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    bool shows(int64_t id) {
        const auto &cart = ctl().bill().cart;
        if (cart.empty() || cart.back().product.id != id) return false;
        if (PosLegacyView *grid = page->legacyView()) return grid->rowCount() == int(cart.size());
        return page->cartTable()->rowCount() == int(cart.size());
    }
    // One scan: the code typed as a scanner types it, then Enter, until its line is in the
    // cart and its row in the table, the page's pending layout and paint done. The new
    // line is taken off again (not timed), so the bill keeps its length. Scans follow each
    // other at once, or after a pause such as a till has between two items.
    double scan(int product, int pauseMs = 0, bool keepLine = false) {
        const int64_t id = product + 1;
        const QString code = QString::fromStdString(millionCode(product));
        QLineEdit *f = field();
        f->setFocus();
        f->clear();
        QCoreApplication::processEvents();
        if (pauseMs > 0) QTest::qWait(pauseMs);
        steady->advanceMillis(5000);  // past the repeat-scan window
        const auto t0 = Clock::now();
        QTest::keyClicks(f, code);
        QTest::keyClick(f, Qt::Key_Return);
        while (!shows(id)) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        drainPaint();
        if (keepLine) settleFully();
        const double ms = seconds(Clock::now() - t0) * 1000.0;
        if (keepLine) return ms;
        ctl().editBill([](PosSaleModel &b) { b.removeLine(int(b.cart.size()) - 1); });
        settleFully();  // what the removal scrolls and paints lands here, not in the next scan
        return ms;
    }
    // The same scan into the keyboard-first layout's item field: the code key by key, as
    // a scanner types it, and its closing Enter.
    double legacyScan(int product, bool keepLine = false, int pauseMs = 0) {
        const int64_t id = product + 1;
        const QString code = QString::fromStdString(millionCode(product));
        QLineEdit *f = page->legacyView()->itemField();
        f->setFocus();
        f->clear();
        QCoreApplication::processEvents();
        if (pauseMs > 0) QTest::qWait(pauseMs);
        steady->advanceMillis(5000);  // past the repeat-scan window
        const auto t0 = Clock::now();
        for (QChar ch : code) QTest::keyClick(f, ch.toLatin1());
        QTest::keyClick(f, Qt::Key_Return);
        while (!shows(id)) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        drainPaint();
        if (keepLine) settleFully();
        const double ms = seconds(Clock::now() - t0) * 1000.0;
        if (keepLine) return ms;
        ctl().editBill([](PosSaleModel &b) { b.removeLine(int(b.cart.size()) - 1); });
        settleFully();  // what the removal scrolls and paints lands here, not in the next scan
        return ms;
    }
};

// The toolkit's own cost of a scan: the same keys into a plain field whose Enter finds
// the code in a hash map and appends one row to a plain table holding the bill's lines.
struct ScanFloor {
    QWidget window;
    QLineEdit *field = new QLineEdit(&window);
    QTableWidget *table = new QTableWidget(0, 4, &window);
    std::unordered_map<QString, int> byCode;
    const PosProductIndex &products;
    int found = -1;

    ScanFloor(const PosProductIndex &catalog, int count) : products(catalog) {
        byCode.reserve(size_t(count));
        for (int i = 0; i < count; ++i) byCode.emplace(QString::fromStdString(millionCode(i)), i);
        auto *column = new QVBoxLayout(&window);
        column->addWidget(field);
        column->addWidget(table, 1);
        QObject::connect(field, &QLineEdit::returnPressed, &window, [this] {
            const auto it = byCode.find(field->text());
            found = it == byCode.end() ? -1 : it->second;
            if (found >= 0) append(found);
            field->clear();
        });
        window.resize(1280, 800);
        window.show();
        QCoreApplication::processEvents();
    }
    void append(int i) {
        const LocalProduct &p = products[size_t(i)];
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(p.name)));
        table->setItem(row, 1, new QTableWidgetItem(QStringLiteral("1")));
        table->setItem(row, 2, new QTableWidgetItem(QString::number(p.price.value_or(0), 'f', 2)));
        table->setItem(row, 3, new QTableWidgetItem(QString::number(p.price.value_or(0), 'f', 2)));
        table->scrollToBottom();
    }
    // The floor's window in front, or out of the way of the page's.
    void front() { MillionPage::bringToFront(&window); }
    void back() {
        window.hide();
        MillionPage::settleFully();
    }
    void setLines(const std::vector<int> &picks) {
        table->setRowCount(0);
        for (int i : picks) append(i);
        QCoreApplication::processEvents();
    }
    double scan(int product, bool keepLine = false, int pauseMs = 0) {
        const QString code = QString::fromStdString(millionCode(product));
        field->setFocus();
        field->clear();
        QCoreApplication::processEvents();
        if (pauseMs > 0) QTest::qWait(pauseMs);
        const auto t0 = Clock::now();
        QTest::keyClicks(field, code);
        QTest::keyClick(field, Qt::Key_Return);
        QCoreApplication::processEvents();
        if (keepLine) MillionPage::settleFully();
        const double ms = seconds(Clock::now() - t0) * 1000.0;
        if (found != product) {
            std::fprintf(stderr, "the floor's scan found %d for %d\n", found, product);
            std::exit(1);
        }
        if (keepLine) return ms;
        table->removeRow(table->rowCount() - 1);
        MillionPage::settleFully();
        return ms;
    }
    std::vector<double> scans(const std::vector<int> &products) {
        std::vector<double> out;
        for (int p : products) out.push_back(scan(p));
        return out;
    }
};

std::vector<int> distinctPicks(std::mt19937 &rng, int count) {
    std::vector<int> picks;
    while (int(picks.size()) < count) {
        const int p = int(rng() % kMillion);
        if (std::find(picks.begin(), picks.end(), p) == picks.end()) picks.push_back(p);
    }
    return picks;
}

// `count` products drawn from `rng`, none of them among the first `lines` of `bill`.
std::vector<int> picksNotOn(std::mt19937 &rng, const std::vector<int> &bill, int count, int lines) {
    std::vector<int> out;
    while (int(out.size()) < count) {
        const int p = int(rng() % kMillion);
        if (std::find(bill.begin(), bill.begin() + lines, p) == bill.begin() + lines) out.push_back(p);
    }
    return out;
}

// A plain hash map from code to product: the least a scan can cost.
std::vector<double> hashFloor(const std::vector<int> &scans) {
    std::unordered_map<std::string, int> byCode;
    byCode.reserve(kMillion);
    for (int i = 0; i < kMillion; ++i) byCode.emplace(millionCode(i), i);
    std::vector<double> out;
    volatile int sink = 0;
    for (int p : scans) {
        const std::string code = millionCode(p);
        const auto t0 = Clock::now();
        sink = sink + byCode.find(code)->second;
        out.push_back(seconds(Clock::now() - t0) * 1000.0);
    }
    return out;
}

// The page switched to the keyboard-first layout.
void showLegacy(MillionPage &m) {
    awaitOrFail(m.ctl().setPosUiMode(QStringLiteral("legacy")));
    if (!testing_support::pollUntil([&] { return m.page->legacyView() != nullptr; })) {
        std::fprintf(stderr, "the keyboard-first layout did not show\n");
        std::exit(1);
    }
    MillionPage::settle();
}

// The page's scans and the floor's take turns, a block of each, every window in front for
// its own: a machine that speeds up or slows down meanwhile moves both alike. With a pause,
// the floor too rests that long before each scan.
struct Turns {
    std::vector<double> ours, floor;
};
Turns takeTurns(MillionPage &m, ScanFloor &plain, const std::vector<int> &scans,
                const std::function<double(int)> &ourScan, int pauseMs = 0) {
    constexpr size_t kBlock = 25;
    Turns out;
    for (size_t at = 0; at < scans.size(); at += kBlock) {
        const size_t end = std::min(scans.size(), at + kBlock);
        plain.front();
        for (size_t i = at; i < end; ++i) out.floor.push_back(plain.scan(scans[i], false, pauseMs));
        plain.back();
        m.front();
        for (size_t i = at; i < end; ++i) out.ours.push_back(ourScan(scans[i]));
    }
    return out;
}

void reportLegacyMillion(const std::vector<double> &legacy, const std::vector<double> &toolkit) {
    reportPercentiles("keyboard-first scan to cart, 1,000,000 products, 20-line bill", legacy, toolkit);
}

void benchMillion(bool standardOnly = false) {
    // The catalog's own size: the products alone, as the store's list holds them.
    size_t catalogOwn = 0;
    {
        const size_t before = residentBytes();
        std::vector<LocalProduct> own = millionCatalog();
        catalogOwn = residentBytes() - before;
    }
    malloc_trim(0);
    // The same catalog in the record's former layout.
    size_t formerOwn = 0;
    {
        const std::vector<LocalProduct> made = millionCatalog();
        const size_t before = residentBytes();
        std::vector<FormerProduct> former;
        former.reserve(made.size());
        for (const LocalProduct &p : made) former.push_back(formerShape(p));
        formerOwn = residentBytes() - before;
    }
    malloc_trim(0);

    MillionPage m;
    report("memory, 1,000,000 products", double(m.catalogResident) / 1048576.0, double(catalogOwn) / 1048576.0, "MiB");
    report("memory, 1,000,000 products, beside the records in their former layout", double(m.catalogResident) / 1048576.0,
           double(formerOwn) / 1048576.0, "MiB");

    std::mt19937 rng(17);
    const std::vector<int> bill = distinctPicks(rng, 1000);

    // Scan to cart on a 20-line bill.
    constexpr int kScans = 200;
    m.setBill(std::vector<int>(bill.begin(), bill.begin() + 20));
    const std::vector<int> scans = picksNotOn(rng, bill, kScans, 20);
    const std::vector<double> floor = hashFloor(scans);
    ScanFloor plain(m.ctl().products(), kMillion);
    plain.setLines(std::vector<int>(bill.begin(), bill.begin() + 20));
    const Turns backToBack = takeTurns(m, plain, scans, [&](int p) { return m.scan(p); });
    const std::vector<double> &ours = backToBack.ours;
    const std::vector<double> &toolkit = backToBack.floor;
    // Both as far apart as at a real till: a rested machine is slower at the next scan.
    const Turns rested = takeTurns(m, plain, scans, [&](int p) { return m.scan(p, 60); }, 60);
    const std::vector<double> &paced = rested.ours;
    const std::vector<double> &toolkitPaced = rested.floor;
    report("scan floor (plain field, plain table, hash map), 1,000,000 products, 20-line bill, p50",
           percentile(toolkit, 0.5), percentile(floor, 0.5), "ms");
    reportPercentiles("scan to cart, 1,000,000 products, 20-line bill", ours, toolkit);
    // The same with 60 ms between two scans: the page has rested, as at a real till.
    reportPercentiles("scan to cart, 60 ms after the last, 20-line bill", paced, toolkit);
    reportPercentiles("scan to cart, 60 ms after the last, beside the floor 60 ms after its last, 20-line bill",
                      paced, toolkitPaced);

    // The same scan on longer bills.
    std::map<int, double> p50;
    for (int lines : {10, 100, 1000}) {
        m.setBill(std::vector<int>(bill.begin(), bill.begin() + lines));
        const std::vector<int> more = picksNotOn(rng, bill, lines >= 1000 ? 40 : 100, lines);
        std::vector<double> times;
        for (int p : more) times.push_back(m.scan(p));
        const std::vector<double> f = hashFloor(std::vector<int>(more.begin(), more.begin() + 10));
        p50[lines] = percentile(times, 0.5);
        const std::string what = "scan with " + std::to_string(lines) + " lines on the bill, p50";
        report(what.c_str(), p50[lines], percentile(f, 0.5), "ms");
    }
    report("scan with 1,000 lines on the bill against 10 lines, p50", p50[1000], p50[10], "ms");
    if (standardOnly) return;
    m.setBill({});

    // Suggestions while typing: names, codes and custom codes as a cashier types them,
    // and texts that match nothing; each keystroke until the list under the field is
    // drawn. The floor walks a plain array of the lowered texts for the same eight.
    std::vector<std::string> texts;
    {
        std::mt19937 pick(29);
        for (int k = 0; k < 60; ++k) {
            const int i = int(pick() % kMillion);
            switch (k % 5) {
            case 0:
            case 1: texts.push_back(m.ctl().products()[size_t(i)].name); break;
            case 2: texts.push_back(millionCode(i).substr(0, 10)); break;
            case 3: texts.push_back(millionCustomCode(i - i % 3)); break;
            default: texts.push_back("qz" + std::to_string(pick() % 1000) + "x"); break;
            }
        }
    }
    std::vector<double> keys;
    QLineEdit *f = m.field();
    for (const std::string &t : texts) {
        f->setFocus();
        f->clear();
        QCoreApplication::processEvents();
        for (QChar ch : QString::fromStdString(t)) {
            const auto t0 = Clock::now();
            QTest::keyClick(f, ch.toLatin1());
            QCoreApplication::processEvents();
            keys.push_back(seconds(Clock::now() - t0) * 1000.0);
        }
    }
    f->clear();
    std::vector<std::string> lowered;
    lowered.reserve(kMillion);
    for (const LocalProduct &p : m.ctl().products()) {
        lowered.push_back(QString::fromStdString(p.name + '\x1f' + p.sku.value_or("") + '\x1f' + p.skuCustom.value_or(""))
                              .toLower()
                              .toStdString());
    }
    std::vector<double> walk;
    volatile size_t sink = 0;
    for (const std::string &t : texts) {
        const std::string q = QString::fromStdString(t).toLower().toStdString();
        for (size_t n = 1; n <= q.size(); ++n) {
            const std::string part = q.substr(0, n);
            const auto t0 = Clock::now();
            size_t found = 0;
            for (size_t i = 0; i < lowered.size() && found < 8; ++i) found += lowered[i].find(part) != std::string::npos;
            sink = sink + found;
            walk.push_back(seconds(Clock::now() - t0) * 1000.0);
        }
    }
    reportPercentiles("suggestions while typing, 1,000,000 products, per keystroke", keys, walk);

    // The keyboard-first layout on the same page and bill, taking turns with the floor.
    m.setBill(std::vector<int>(bill.begin(), bill.begin() + 20));
    showLegacy(m);
    const Turns legacy = takeTurns(m, plain, scans, [&](int p) { return m.legacyScan(p); });
    reportLegacyMillion(legacy.ours, legacy.floor);
}

// The keyboard-first section of the million-product run alone, on the same bill and
// scans.
void benchLegacyMillion() {
    MillionPage m;
    std::mt19937 rng(17);
    const std::vector<int> bill = distinctPicks(rng, 1000);
    const std::vector<int> scans = picksNotOn(rng, bill, 200, 20);
    ScanFloor plain(m.ctl().products(), kMillion);
    plain.setLines(std::vector<int>(bill.begin(), bill.begin() + 20));
    m.setBill(std::vector<int>(bill.begin(), bill.begin() + 20));
    showLegacy(m);
    const Turns legacy = takeTurns(m, plain, scans, [&](int p) { return m.legacyScan(p); });
    reportLegacyMillion(legacy.ours, legacy.floor);
}

// The bill of the 100,000-product sections: the products after the first, one line each.
const std::vector<int> kTenLines = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// The 100,000-product sections' page size and their 150 scans, the same in each.
constexpr int kEntryCount = 100000;
std::vector<int> entryScans() {
    std::mt19937 rng(23);
    std::vector<int> scans;
    while (scans.size() < 150) scans.push_back(int(rng() % kEntryCount));
    return scans;
}

// Up to `count` of `scans` for a bill that grows from kTenLines: each product once, none
// already on it.
std::vector<int> growingPicks(const std::vector<int> &scans, size_t count) {
    std::vector<int> out;
    for (int p : scans) {
        if (out.size() == count) break;
        if (p > 10 && std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    }
    return out;
}

// The keyboard-first item field on 100,000 products, beside the standard scan field of
// the same page in the same run.
void benchLegacyEntry() {
    MillionPage m(kEntryCount);
    const std::vector<int> scans = entryScans();
    m.setBill(kTenLines);
    ScanFloor plain(m.ctl().products(), kEntryCount);
    plain.setLines(kTenLines);
    const Turns standardTurns = takeTurns(m, plain, scans, [&](int p) { return m.scan(p); });
    showLegacy(m);
    const Turns legacyTurns = takeTurns(m, plain, scans, [&](int p) { return m.legacyScan(p); });
    const std::vector<double> &standard = standardTurns.ours;
    const std::vector<double> &legacy = legacyTurns.ours;
    const std::vector<double> &toolkit = standardTurns.floor;
    const std::vector<double> &legacyToolkit = legacyTurns.floor;
    // A bill that grows by every scan from 10 lines, a till's pause before each scan,
    // each scan until the screen has settled; beside the floor's table grown the same way.
    const std::vector<int> growing = growingPicks(scans, 60);
    m.setBill(kTenLines);
    std::vector<double> grown, toolkitGrown;
    for (int p : growing) grown.push_back(m.legacyScan(p, true, 60));
    m.page->hide();  // out of the floor's way: the page's focus lock would take the keys back
    MillionPage::settleFully();
    plain.front();
    plain.setLines(kTenLines);
    for (int p : growing) toolkitGrown.push_back(plain.scan(p, true, 60));
    reportPercentiles("scan to cart, 100,000 products, 10-line bill", standard, toolkit);
    reportPercentiles("keyboard-first scan to cart, 100,000 products, 10-line bill", legacy, legacyToolkit);
    report("keyboard-first scan against the standard layout's, 100,000 products, p99", percentile(legacy, 0.99),
           percentile(standard, 0.99), "ms");
    reportPercentiles("keyboard-first scan onto a growing bill, 60 ms after the last, settled, 100,000 products",
                      grown, toolkitGrown);
}

// The standard layout's scan alone on 100,000 products, as in the section above.
void benchStandardEntry() {
    MillionPage m(kEntryCount);
    const std::vector<int> scans = entryScans();
    m.setBill(kTenLines);
    std::vector<double> standard, paced;
    for (int p : scans) standard.push_back(m.scan(p));
    for (int p : scans) paced.push_back(m.scan(p, 60));
    std::vector<double> toolkit, toolkitPaced;
    {
        ScanFloor plain(m.ctl().products(), kEntryCount);
        plain.setLines(kTenLines);
        toolkit = plain.scans(scans);
        // The floor as far apart: a machine that rests between two scans is slower at the next.
        for (int p : scans) {
            QTest::qWait(60);
            toolkitPaced.push_back(plain.scan(p));
        }
    }
    reportPercentiles("scan to cart, 100,000 products, 10-line bill", standard, toolkit);
    reportPercentiles("scan to cart, 60 ms after the last, 100,000 products, 10-line bill", paced, toolkit);
    reportPercentiles("scan to cart, 60 ms after the last, beside the floor 60 ms after its last, 100,000 products",
                      paced, toolkitPaced);

    // A bill that grows by every scan from 10 lines, each scan until the screen has
    // settled, beside the floor's table growing the same way.
    const std::vector<int> growing = growingPicks(scans, scans.size());
    std::vector<double> grown, toolkitGrown;
    for (int p : growing) grown.push_back(m.scan(p, 0, true));
    {
        ScanFloor plain(m.ctl().products(), kEntryCount);
        plain.setLines(kTenLines);
        for (int p : growing) toolkitGrown.push_back(plain.scan(p, true));
    }
    reportPercentiles("scan onto a growing bill, settled, 100,000 products", grown, toolkitGrown);
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("BENCH_SCAN_ONLY")) {  // the million-product page alone
        benchMillion();
        return 0;
    }
    if (qEnvironmentVariableIsSet("BENCH_STANDARD_SCAN_ONLY")) {  // the standard layout's scans alone
        benchMillion(true);
        benchStandardEntry();
        return 0;
    }
    if (qEnvironmentVariableIsSet("BENCH_LEGACY_ONLY")) {  // the keyboard-first item field alone
        benchLegacyEntry();
        return 0;
    }
    if (qEnvironmentVariableIsSet("BENCH_LEGACY_MILLION_ONLY")) {  // its million-product section alone
        benchLegacyMillion();
        return 0;
    }
    testing_support::TestEnv env(true);
    env.openDatabase();
    auto &db = AppDatabase::instance();
    awaitOrFail(db.run([](sqldb::SqlExec &ex) { seedProducts(ex); }));
    if (qEnvironmentVariableIsSet("BENCH_PLACED_ONLY")) {  // the placed sales alone
        benchPlacedSales(env);
        return 0;
    }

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
    benchMillion();
    benchLegacyEntry();
    return 0;
}

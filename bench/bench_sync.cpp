// A full product pull (20,000 products in 400 pages) and the push of 1,000 queued sales
// against the fake marketplace on loopback, beside the bare HTTP exchanges of the same
// requests; the difference is the time spent outside the exchange (mapping, storing,
// bookkeeping). The push again beside the least a push must do around its sends: the
// rows read in one query and each row's done state committed on its own; and what one
// job's hop to the database worker and back costs.
#include "data/api/api_client.h"
#include "data/api/desktop_store_api.h"
#include "data/local/app_database.h"
#include "data/local/outbox_repository.h"
#include "data/sync/catalog_sync_service.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/test_env.h"

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;
using testing_support::awaitOrFail;

namespace {
constexpr int64_t kStore = 7;
constexpr int kProducts = 20000;
constexpr int kSales = 1000;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

Json product(int i) {
    Json p = Json::object();
    p["id"] = 100000 + i;
    p["name"] = "Product " + std::to_string(i);
    p["sku"] = "7-" + std::to_string(100000 + i);
    p["sku_custom"] = "890" + std::to_string(1000000 + i);
    p["stock"] = double(i % 40);
    p["published"] = true;
    p["price"] = 10.0 + (i % 500) / 4.0;
    p["unit_id"] = 1;
    p["unit_name"] = "pc";
    p["has_variants"] = false;
    p["updated_at"] = "2026-03-01T10:00:00.000Z";
    return p;
}

Json sale(int i) {
    Json s = Json::object();
    s["client_uuid"] = "7-" + std::to_string(i);
    s["pos_bill_id"] = "7-" + std::to_string(i);
    s["items"] = Json::array({Json{{"product_id", 100000 + i % 100}, {"qty", 1.0}, {"price", 25.0}}});
    s["summary"] = Json{{"net_payable", 25.0}};
    return s;
}

QCoro::Task<void> rawPulls(DesktopStoreApi *api, int pages) {
    for (int p = 1; p <= pages; ++p) {
        ApiResponse r = co_await api->syncPull(kStore, "products", p, "");
        if (!r.ok) throw std::runtime_error(r.message);
    }
}

// The floor of a push: the pending rows read in one job, each sent and then committed done
// in a job of its own, as a push must before it sends the next.
QCoro::Task<void> leanPush(DesktopStoreApi *api) {
    auto &db = AppDatabase::instance();
    auto read = db.run([](sqldb::SqlExec &ex) { return OutboxRepository::pendingForStoreIn(ex, kStore); });
    const std::vector<Json> rows = co_await read;
    for (const Json &row : rows) {
        const int64_t id = row["id"].get<int64_t>();
        ApiResponse r = co_await api->syncPush(kStore, row["direction"].get<std::string>(),
                                               json_util::parseLenient(row["payload"].get<std::string>()));
        if (!r.ok) throw std::runtime_error(r.message);
        auto done = db.transaction([id](sqldb::SqlExec &ex) { OutboxRepository::markDoneIn(ex, id, "2026-03-01T10:00:00.000"); });
        co_await done;
    }
}

QCoro::Task<void> emptyJobs(int count) {
    auto &db = AppDatabase::instance();
    for (int i = 0; i < count; ++i) {
        auto job = db.run([](sqldb::SqlExec &) { return 0; });
        co_await job;
    }
}

QCoro::Task<void> rawPushes(DesktopStoreApi *api, int count) {
    for (int i = 1; i <= count; ++i) {
        ApiResponse r = co_await api->syncPush(kStore, "pos.create", sale(kSales + i));
        if (!r.ok) throw std::runtime_error(r.message);
    }
}

// Rates: the cost ratio is the floor's rate over ours, so 1.0 is as fast as the floor.
void report(const char *what, double ours, double floor, const char *unit) {
    std::printf("%s: ours %.1f %s, floor %.1f %s, ratio %.2f\n", what, ours, unit, floor, unit, floor / ours);
}
} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing_support::TestEnv env(true);
    env.openDatabase();
    FakeMarketplace server;
    ApiClient client(server.origin());
    client.token = server.issueToken();
    DesktopStoreApi api(client);
    auto &items = server.store(kStore).entities["products"];
    for (int i = 0; i < kProducts; ++i) items.push_back(product(i));

    CatalogSyncService sync(api);
    auto t0 = Clock::now();
    awaitOrFail(sync.pullEntities({"products"}, nullptr, kStore), std::chrono::minutes(20));
    const double pull = seconds(Clock::now() - t0);
    t0 = Clock::now();
    awaitOrFail(rawPulls(&api, kProducts / 50), std::chrono::minutes(20));
    const double pullHttp = seconds(Clock::now() - t0);

    OutboxRepository outbox;
    auto &db = AppDatabase::instance();
    for (int i = 1; i <= kSales; ++i) awaitOrFail(outbox.enqueue("mutation", "pos.create", sale(i), kStore));
    t0 = Clock::now();
    awaitOrFail(sync.pushPending(kStore), std::chrono::minutes(20));
    const double push = seconds(Clock::now() - t0);
    t0 = Clock::now();
    awaitOrFail(rawPushes(&api, kSales), std::chrono::minutes(20));
    const double pushHttp = seconds(Clock::now() - t0);

    // Fresh rows for each side, alternating, so that load from elsewhere hits both alike;
    // the server forgets the sales before each run, as the time of a sale's create grows
    // with the sales it knows.
    std::vector<double> ours, lean;
    uint64_t oursJobs = 0, leanJobs = 0;
    int base = 10 * kSales;
    const auto timed = [&](const std::function<QCoro::Task<void>()> &push, uint64_t &jobs) {
        for (int i = 1; i <= kSales; ++i) awaitOrFail(outbox.enqueue("mutation", "pos.create", sale(base + i), kStore));
        base += kSales;
        server.store(kStore).entities["orders"].clear();
        server.store(kStore).pushes.clear();
        const uint64_t jobsBefore = db.jobsPosted();
        const auto start = Clock::now();
        awaitOrFail(push(), std::chrono::minutes(20));
        const double took = seconds(Clock::now() - start);
        jobs = db.jobsPosted() - jobsBefore;
        return took;
    };
    for (int round = 0; round < 3; ++round) {
        const auto oursPush = [&]() -> QCoro::Task<void> { co_await sync.pushPending(kStore); };
        const auto leanOne = [&] { return leanPush(&api); };
        if (round % 2) lean.push_back(timed(leanOne, leanJobs));
        ours.push_back(timed(oursPush, oursJobs));
        if (round % 2 == 0) lean.push_back(timed(leanOne, leanJobs));
    }
    std::sort(ours.begin(), ours.end());
    std::sort(lean.begin(), lean.end());

    constexpr int kJobs = 20000;
    t0 = Clock::now();
    awaitOrFail(emptyJobs(kJobs), std::chrono::minutes(5));
    const double hop = seconds(Clock::now() - t0) / kJobs;

    report("full pull of 20000 products (400 pages), records per second", kProducts / pull, kProducts / pullHttp,
           "rec/s");
    std::printf("full pull: share of time outside the HTTP exchange %.0f%%\n", 100.0 * (1.0 - pullHttp / pull));
    report("push of 1000 queued sales, records per second", kSales / push, kSales / pushHttp, "rec/s");
    std::printf("push: share of time outside the HTTP exchange %.0f%%\n", 100.0 * (1.0 - pushHttp / push));
    report("push of 1000 pending sales beside one read of the rows, the same sends and a done commit per row, "
           "records per second",
           kSales / ours[1], kSales / lean[1], "rec/s");
    std::printf("the same push, database worker jobs per sale: ours %.2f, floor %.2f, ratio %.2f\n",
                double(oursJobs) / kSales, double(leanJobs) / kSales, double(oursJobs) / double(leanJobs));
    std::printf("the hop of one job to the database worker and back: %.1f us\n", hop * 1e6);
    return 0;
}

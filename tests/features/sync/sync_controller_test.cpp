#include "core/utils/time_text.h"
#include "data/local/catalog_repository.h"
#include "data/sync/catalog_sync_service.h"
#include "features/sync/mutation_helper.h"
#include "sync_app_fixture.h"

#include <QSignalSpy>

namespace sync_controller_test {

using namespace sync_app_test;
using namespace std::chrono_literals;

namespace {

class SyncControllerTest : public SyncAppFixture {
protected:
    // Runs the task to its end in the background; the flag tells when it ended.
    std::shared_ptr<bool> start(QCoro::Task<void> task) {
        auto done = std::make_shared<bool>(false);
        [](QCoro::Task<void> t, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
            try {
                co_await std::move(t);
            } catch (...) {
            }
            *flag = true;
        }(std::move(task), done);
        return done;
    }

    void storeLastSync(int64_t epochSeconds) {
        awaitOrFail(AppDatabase::setMeta(CatalogRepository::lastSyncKey(kStore),
                                         time_text::localIso(epochSeconds * 1000000)));
    }
    void queueRows(int n, const std::string &op = "unit.upsert") {
        for (int i = 0; i < n; ++i) {
            Json unit = Json::object();
            unit["id"] = -(i + 1);
            unit["name"] = "u" + std::to_string(i);
            awaitOrFail(OutboxRepository().enqueue("mutation", op, unit, kStore));
        }
    }
    // The states the controller notified, in order.
    void record() {
        states.clear();
        QObject::connect(sync, &SyncController::changed, sync, [this] { states.push_back(sync->state()); });
    }
    // Whether a run started (syncing, step 0, the start message) at or after `from`.
    bool runStartedSince(size_t from) const {
        for (size_t i = from; i < states.size(); ++i)
            if (states[i].status == SyncStatus::syncing && states[i].progress == 0 &&
                states[i].message == "Syncing catalog\u2026")
                return true;
        return false;
    }

    std::vector<SyncState> states;
};

} // namespace

TEST_F(SyncControllerTest, StateRecord) {
    EXPECT_EQ(toString(SyncStatus::idle), "SyncStatus.idle");
    EXPECT_EQ(toString(SyncStatus::error), "SyncStatus.error");
    const SyncState initial;
    EXPECT_EQ(initial.status, SyncStatus::idle);
    EXPECT_EQ(initial.total, 0);
    EXPECT_FALSE(initial.message);

    const QDateTime t = QDateTime::fromSecsSinceEpoch(kStart);
    SyncState s = initial.copyWith({.status = SyncStatus::syncing, .progress = 7, .total = 20, .lastSyncAt = t,
                                    .pendingCount = 3, .error = "x"});
    EXPECT_DOUBLE_EQ(s.percentLeft(), 65.0);
    EXPECT_DOUBLE_EQ(s.percentComplete(), 35.0);
    // Absent values are kept; the clear flags win over a given value.
    const SyncState kept = s.copyWith({.message = "m"});
    EXPECT_EQ(kept.progress, 7);
    EXPECT_EQ(kept.lastSyncAt, t);
    EXPECT_EQ(kept.error, "x");
    const SyncState cleared = s.copyWith({.lastSyncAt = t, .clearLastSync = true, .error = "y", .clearError = true});
    EXPECT_FALSE(cleared.lastSyncAt);
    EXPECT_FALSE(cleared.error);

    struct Case {
        SyncState state;
        double percent;
    } cases[] = {
        {initial.copyWith({.status = SyncStatus::success, .lastSyncAt = t}), 100},  // nothing pending, synced
        {initial.copyWith({.pendingCount = 1}), 0},                                // no steps, something pending
        {initial, 100},                                                            // no steps, nothing pending
        {initial.copyWith({.progress = 30, .total = 20, .pendingCount = 1}), 100}, // clamped
        {initial.copyWith({.status = SyncStatus::syncing, .progress = 0, .total = 19, .lastSyncAt = t}), 0},
    };
    for (const auto &c : cases) EXPECT_DOUBLE_EQ(c.state.percentComplete(), c.percent);
}

TEST_F(SyncControllerTest, LoadLastSyncNeverSyncedAndSyncedAnHourAgo) {
    QSignalSpy spy(sync, &SyncController::changed);
    awaitOrFail(sync->loadLastSync(kStore));
    EXPECT_EQ(spy.count(), 1);
    SyncState s = sync->state();
    EXPECT_EQ(s.status, SyncStatus::idle);
    EXPECT_EQ(s.progress, 0);
    EXPECT_EQ(s.total, 0);
    EXPECT_EQ(s.pendingCount, 1);
    EXPECT_EQ(s.message, "Catalog not downloaded yet");
    EXPECT_FALSE(s.lastSyncAt);
    EXPECT_DOUBLE_EQ(s.percentComplete(), 0.0);
    EXPECT_TRUE(sync->isLastSyncStale());
    EXPECT_EQ(sync->loadedStoreId(), kStore);

    storeLastSync(kStart - 3600);
    queueRows(2);
    awaitOrFail(sync->loadLastSync(kStore));
    s = sync->state();
    EXPECT_EQ(s.pendingCount, 2);
    EXPECT_EQ(s.message, "Ready");
    EXPECT_EQ(s.progress, 1);
    EXPECT_EQ(s.total, 1);
    EXPECT_DOUBLE_EQ(s.percentComplete(), 100.0);
    ASSERT_TRUE(s.lastSyncAt);
    EXPECT_EQ(s.lastSyncAt->toSecsSinceEpoch(), kStart - 3600);
    EXPECT_FALSE(sync->isLastSyncStale());
}

TEST_F(SyncControllerTest, StaleAfterMoreThanSixHours) {
    awaitOrFail(sync->touchLastSync());
    EXPECT_EQ(sync->state().status, SyncStatus::success);
    setClockSeconds(kStart + 6 * 3600);
    EXPECT_FALSE(sync->isLastSyncStale());
    setClockSeconds(kStart + 6 * 3600 + 1);
    EXPECT_TRUE(sync->isLastSyncStale());
    // touchLastSync stored the time for the next start as well.
    awaitOrFail(sync->loadLastSync(kStore));
    EXPECT_EQ(sync->state().lastSyncAt->toSecsSinceEpoch(), kStart);
}

TEST_F(SyncControllerTest, GuardsReportNoStoreAndOfflineUnlessQuiet) {
    session->clearSelection();
    QSignalSpy spy(sync, &SyncController::changed);
    awaitOrFail(sync->syncEntities());
    EXPECT_EQ(spy.count(), 0);
    awaitOrFail(sync->syncAll());
    EXPECT_EQ(sync->state().status, SyncStatus::error);
    EXPECT_EQ(sync->state().error, "Select a store first");
    EXPECT_EQ(sync->state().message, "No store selected");

    awaitOrFail(sync->bootstrap());
    EXPECT_EQ(sync->state().message, "Select a store to sync");
    EXPECT_EQ(sync->state().pendingCount, 0);

    session->selectStore(kStore);
    goOffline();
    spy.clear();
    awaitOrFail(sync->syncEntities());
    EXPECT_EQ(spy.count(), 0);
    awaitOrFail(sync->syncAll());
    EXPECT_EQ(sync->state().status, SyncStatus::error);
    EXPECT_EQ(sync->state().error, "Internet required to sync.");
    EXPECT_EQ(sync->state().message, "Offline");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SyncControllerTest, FullSyncSucceedsAndRefreshesTheStores) {
    record();
    awaitOrFail(sync->syncAll(), 60s);
    const SyncState s = sync->state();
    EXPECT_EQ(s.status, SyncStatus::success);
    EXPECT_EQ(s.message, "Catalog synced");
    EXPECT_FALSE(s.error);
    EXPECT_GE(s.total, 19);
    EXPECT_EQ(s.progress, s.total);
    EXPECT_EQ(s.pendingCount, 0);
    ASSERT_TRUE(s.lastSyncAt);
    EXPECT_EQ(s.lastSyncAt->toSecsSinceEpoch(), kStart);
    EXPECT_EQ(pulls(), 19u);
    EXPECT_EQ(server.requestsTo("GET", "/api/desktop/stores").size(), 1u);

    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.front().status, SyncStatus::syncing);
    EXPECT_EQ(states.front().message, "Syncing catalog\u2026");
    EXPECT_EQ(states.front().total, 19);
    EXPECT_EQ(states.front().progress, 0);
    // The pull's own reports come through.
    EXPECT_TRUE(std::any_of(states.begin(), states.end(), [](const SyncState &st) { return st.message == "Starting sync\u2026"; }));
}

TEST_F(SyncControllerTest, RunFailingAfterThePullRecordedItsTimeKeepsThatTime) {
    // Without the outbox table the push and the catalog entities are skipped, the other
    // entities come through and record the time, and reading the pending count fails.
    awaitOrFail(AppDatabase::instance().execute("DROP TABLE sync_queue"));
    awaitOrFail(sync->syncAll(), 60s);
    const SyncState s = sync->state();
    EXPECT_EQ(s.status, SyncStatus::error);
    EXPECT_EQ(s.message, "Sync failed");
    EXPECT_EQ(s.progress, 0);
    EXPECT_EQ(s.total, 1);
    ASSERT_TRUE(s.error);
    EXPECT_NE(s.error->find("sync_queue"), std::string::npos) << *s.error;
    const auto stored = awaitOrFail(AppDatabase::getMeta(CatalogRepository::lastSyncKey(kStore)));
    ASSERT_TRUE(stored);
    ASSERT_TRUE(s.lastSyncAt);
    EXPECT_EQ(*s.lastSyncAt, time_text::parseLocal(*stored));
}

TEST_F(SyncControllerTest, FailedPullKeepsAnOlderKnownTime) {
    storeLastSync(kStart - 7200);
    awaitOrFail(sync->loadLastSync(kStore));
    server.script("GET", kPull, FakeMarketplace::fail(500, "Server down"));
    awaitOrFail(sync->syncAll(), 60s);
    EXPECT_EQ(sync->state().status, SyncStatus::error);
    EXPECT_EQ(sync->state().error, "categories: Server down");
    EXPECT_EQ(sync->state().lastSyncAt->toSecsSinceEpoch(), kStart - 7200);
}

TEST_F(SyncControllerTest, OrdersLightResetsTheOrdersCursorOnlyWhenAsked) {
    const std::string cursor = CatalogRepository::sinceKey(kStore, "orders");
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset);
        awaitOrFail(AppDatabase::setMeta(cursor, "2026-02-01T00:00:00.000Z"));
        server.clearRequests();
        awaitOrFail(sync->syncOrdersLight(reset), 30s);
        EXPECT_EQ(sync->state().message, "Orders updated");
        const auto sent = server.requestsTo("GET", kPull);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].queryValue("entity"), "orders");
        EXPECT_EQ(sent[0].queryValue("since").value_or(""), reset ? "" : "2026-02-01T00:00:00.000Z");
    }
}

TEST_F(SyncControllerTest, EnsureStoreSyncedRunsOnlyForAStaleStore) {
    struct Case {
        int64_t hoursAgo;
        bool runs;
    } cases[] = {{5, false}, {7, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hoursAgo);
        storeLastSync(kStart - c.hoursAgo * 3600);
        awaitOrFail(sync->loadLastSync(8));  // another store was loaded last
        server.clearRequests();
        awaitOrFail(sync->ensureStoreSynced(kStore), 60s);
        EXPECT_EQ(sync->loadedStoreId(), kStore);
        EXPECT_EQ(pulls() > 0, c.runs);
        EXPECT_EQ(sync->state().message, c.runs ? "Catalog synced" : "Ready");
    }
}

TEST_F(SyncControllerTest, RunningSyncTurnsAwaySecondRunUntilStuck) {
    // The first pull answers late, so the first run is still syncing.
    FakeMarketplace::Script slow = FakeMarketplace::ok(Json{{"items", Json::array()}, {"last_page", 1}});
    slow.delayMs = 400;
    server.scriptOnce("GET", kPull, slow);
    record();
    auto first = start(sync->syncAll());
    ASSERT_TRUE(pollUntil([&] { return pulls() == 1; }));
    EXPECT_EQ(sync->state().status, SyncStatus::syncing);

    setClockSeconds(kStart + 60);
    const size_t before = states.size();
    awaitOrFail(sync->syncAll(), 1s);  // turned away at once
    EXPECT_EQ(states.size(), before);

    setClockSeconds(kStart + 181);
    auto second = start(sync->syncAll());
    EXPECT_TRUE(pollUntil([&] { return runStartedSince(before); }));
    ASSERT_TRUE(pollUntil([&] { return *first && *second; }, 60s));
    EXPECT_EQ(sync->state().status, SyncStatus::success);
}

TEST_F(SyncControllerTest, StuckRunIsReplacedWithoutASecondPushAndLeavesTheNewStateAlone) {
    queueRows(3);
    server.store(kStore).pushDelayMs = 150;
    record();
    auto first = start(sync->syncAll());
    ASSERT_TRUE(pollUntil([&] { return server.store(kStore).pushesInFlight == 1; }));

    setClockSeconds(kStart + 181);
    const size_t replacedAt = states.size();
    auto second = start(sync->syncAll());
    EXPECT_TRUE(pollUntil([&] { return runStartedSince(replacedAt); }));
    ASSERT_TRUE(pollUntil([&] { return *first && *second; }, 60s));

    EXPECT_EQ(server.store(kStore).maxPushesInFlight, 1);
    EXPECT_EQ(pushesOf("unit.upsert"), 3);
    EXPECT_EQ(pendingRows(), 0);
    // Only the replacing run ended the state; the replaced one wrote nothing after it.
    int ends = 0;
    for (size_t i = replacedAt; i < states.size(); ++i)
        if (states[i].status != SyncStatus::syncing) ++ends;
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(states.back().status, SyncStatus::success);
    EXPECT_EQ(sync->state().status, SyncStatus::success);
}

// A sale the server refused for good: the run's end says so, a later load still does, and
// a refusal met by the push after a sale is told without waiting for a run.
TEST_F(SyncControllerTest, RefusedRowsAreCountedWithTheServersText) {
    Json bill = Json{{"client_uuid", "7-1"}, {"pos_bill_id", "7-1"}, {"items", Json::array()}};
    const int64_t row = awaitOrFail(OutboxRepository().enqueue("mutation", "pos.create", bill, kStore));
    server.scriptOnce("POST", kPush, FakeMarketplace::fail(200, "Bill 7-1 already exists"));
    awaitOrFail(sync->syncAll());
    EXPECT_EQ(sync->state().status, SyncStatus::success);
    EXPECT_EQ(sync->state().pendingCount, 0);
    EXPECT_EQ(sync->state().refusedCount, 1);
    EXPECT_EQ(sync->state().refusedMessage, "Bill 7-1 already exists");
    const Json kept = awaitOrFail(AppDatabase::instance().queryFirst("SELECT payload FROM sync_queue WHERE id = ?",
                                                                     sqldb::args(row)));
    EXPECT_EQ(Json::parse(kept["payload"].get<std::string>()), bill);

    awaitOrFail(sync->loadLastSync(kStore));
    EXPECT_EQ(sync->state().refusedCount, 1);
    EXPECT_EQ(sync->state().refusedMessage, "Bill 7-1 already exists");

    server.scriptOnce("POST", kPush, FakeMarketplace::fail(422, "Store is closed for billing"));
    ASSERT_TRUE(awaitOrFail(MutationHelper::apply(
        page, "pos.create", std::make_shared<Json>(Json{{"client_uuid", "7-2"}, {"items", Json::array()}}),
        {.showSnackBar = false})));
    EXPECT_TRUE(pollUntil([&] { return sync->state().refusedCount == 2; }));
    EXPECT_EQ(sync->state().refusedMessage, "Store is closed for billing");
    EXPECT_EQ(sync->state().pendingCount, 0);
}

// Sales queued while the marketplace cannot take them go out without anyone's action:
// when the network comes back, and then after a pause growing from 30 s to 15 minutes,
// which a push that goes through starts again. Meanwhile the bars count them.
// A row that stepped aside waits out its own pause, except when the network comes back:
// its failures may have been the network's absence, so it is tried at once.
TEST_F(SyncControllerTest, TheNetworkComingBackTriesRowsWaitingOutTheirPause) {
    sync->setRetryTimer([](std::chrono::milliseconds, std::function<void()>) {});
    storeLastSync(kStart);
    awaitOrFail(sync->loadLastSync(kStore));
    queueRows(1);
    CatalogSyncService service{DesktopStoreApi(auth->api())};
    server.script("POST", kPush, FakeMarketplace::fail(503, "Down for maintenance"));
    for (int i = 0; i < CatalogSyncService::kStepAsideAfter; ++i) awaitOrFail(service.pushPending(kStore));
    server.clearScripts();
    const size_t tries = server.requestsTo("POST", kPush).size();
    EXPECT_EQ(awaitOrFail(service.pushPending(kStore)).waiting, std::vector<std::string>{"Down for maintenance"});
    EXPECT_EQ(server.requestsTo("POST", kPush).size(), tries);
    ASSERT_EQ(pendingRows(), 1);

    monitor->goOffline();
    ASSERT_TRUE(pollUntil([&] { return !connectivity->isOnline(); }));
    monitor->goOnline();
    EXPECT_TRUE(pollUntil([&] { return pendingRows() == 0; }));
    EXPECT_EQ(server.requestsTo("POST", kPush).size(), tries + 1);
}

TEST_F(SyncControllerTest, WaitingRowsArePushedAgainWithoutAnyonesAction) {
    std::vector<std::chrono::milliseconds> delays;
    std::function<void()> fire;
    sync->setRetryTimer([&](std::chrono::milliseconds delay, std::function<void()> f) {
        delays.push_back(delay);
        fire = std::move(f);
    });
    QSignalSpy pushed(&PushEvents::instance(), &PushEvents::storePushed);
    const auto fireAndWait = [&] {
        const size_t before = delays.size();
        const qsizetype pushes = pushed.count();
        // As much time went by for the rows' own pauses.
        env.clock()->advanceMillis(delays.back().count());
        auto f = fire;
        f();
        return pollUntil([&] { return pushed.count() > pushes && (delays.size() > before || pendingRows() == 0); });
    };
    storeLastSync(kStart);
    awaitOrFail(sync->loadLastSync(kStore));
    monitor->goOffline();
    ASSERT_TRUE(pollUntil([&] { return !connectivity->isOnline(); }));
    for (const char *bill : {"7-1", "7-2"})
        ASSERT_TRUE(awaitOrFail(MutationHelper::apply(
            page, "pos.create", std::make_shared<Json>(Json{{"client_uuid", bill}, {"items", Json::array()}}),
            {.showSnackBar = false})));
    EXPECT_TRUE(pollUntil([&] { return sync->state().pendingCount == 2; })) << sync->state().pendingCount;
    EXPECT_TRUE(server.requestsTo("POST", kPush).empty());

    // The network is back, the marketplace is not.
    // The sales' own tries while offline may have ended already: wait for the one the
    // network's return starts, so no armed try is fired while it still runs.
    server.script("POST", kPush, FakeMarketplace::fail(503, "Down for maintenance"));
    const qsizetype offlineTries = pushed.count();
    monitor->goOnline();
    ASSERT_TRUE(pollUntil([&] { return pushed.count() > offlineTries; }));
    ASSERT_TRUE(pollUntil([&] { return !delays.empty() && delays.back() == 30s; }));
    // Each failed push doubles the pause up to 15 minutes. On a busy machine a try may
    // find another push still running (the pause stays) or meet a second failed push
    // (it doubles twice): the pause only grows, to its cap.
    std::chrono::milliseconds last = 30s;
    for (int i = 0; i < 20 && last < 900s; ++i) {
        ASSERT_TRUE(fireAndWait());
        EXPECT_GE(delays.back(), last);
        last = delays.back();
    }
    EXPECT_EQ(last, 900s);
    ASSERT_TRUE(fireAndWait());
    EXPECT_EQ(delays.back(), 900s);
    EXPECT_EQ(sync->state().pendingCount, 2);

    // The marketplace answers again: the next try sends both, once each.
    server.clearScripts();
    const size_t armed = delays.size();
    ASSERT_TRUE(fireAndWait());
    ASSERT_TRUE(pollUntil([&] { return sync->state().pendingCount == 0; }));
    EXPECT_EQ(delays.size(), armed);
    for (const char *bill : {"7-1", "7-2"}) {
        int applied = 0;
        for (const auto &p : server.store(kStore).pushes)
            if (p.op == "pos.create" && p.payload["client_uuid"] == bill) ++applied;
        EXPECT_EQ(applied, 1) << bill;
    }

    // A success started the pause again.
    server.script("POST", kPush, FakeMarketplace::fail(503, "Down for maintenance"));
    ASSERT_TRUE(awaitOrFail(MutationHelper::apply(
        page, "pos.create", std::make_shared<Json>(Json{{"client_uuid", "7-3"}, {"items", Json::array()}}),
        {.showSnackBar = false})));
    ASSERT_TRUE(pollUntil([&] { return delays.size() > armed; }));
    EXPECT_EQ(delays.back(), 30s);
    EXPECT_TRUE(pollUntil([&] { return sync->state().pendingCount == 1; }));
}

} // namespace sync_controller_test

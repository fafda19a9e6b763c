// The home gate's order of work: how long it waits for the restored session before the
// update checker starts, and what the signed-in host prepares (store session, sync,
// badges and shift) for one store, several stores and a sync that is already running.
// The gate runs as its own window against the root view's controllers, with a short
// stand-in for its bootstrap limit.
#include "corvana_windows_app.h"
#include "data/api/api_client.h"
#include "features/notifications/notification_badge_controller.h"
#include "features/session/auth_controller.h"
#include "features/session/store_session_controller.h"
#include "features/shell/auth_gate.h"
#include "features/shell/store_shell.h"
#include "features/sync/sync_controller.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/fake_network_monitor.h"
#include "support/fake_secret_store.h"
#include "support/fake_url_launcher.h"
#include "support/test_env.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

namespace auth_gate_test {

using testing_support::awaitOrFail;
using testing_support::pollUntil;

namespace {

// A secret store whose reads wait until the test opens it: the session restore, and so
// the whole bootstrap, lasts exactly as long as the test wants.
class HeldSecretStore : public testing_support::FakeSecretStore {
public:
    HeldSecretStore() { opener_.setSingleShot(true); }
    QCoro::Task<std::optional<std::string>> read(std::string key) override {
        ++heldReads;
        if (held_) co_await qCoro(&opener_, &QTimer::timeout);
        co_return co_await FakeSecretStore::read(std::move(key));
    }
    void hold() { held_ = true; }
    void open() {
        held_ = false;
        opener_.start(0);
    }
    int heldReads = 0;

private:
    bool held_ = false;
    QTimer opener_;
};

// The root view's controllers without its own gate, and one gate under test.
struct GateHarness {
    testing_support::TestEnv env;
    std::shared_ptr<HeldSecretStore> secrets = std::make_shared<HeldSecretStore>();
    std::shared_ptr<testing_support::FakeNetworkMonitor> monitor =
        std::make_shared<testing_support::FakeNetworkMonitor>();
    std::shared_ptr<testing_support::FakeUrlLauncher> launcher = std::make_shared<testing_support::FakeUrlLauncher>();
    FakeMarketplace server;
    std::unique_ptr<CorvanaWindowsApp> root;
    std::unique_ptr<AuthGate> gate;

    GateHarness() {
        env.openDatabase();
        platform::Registry::setSecretStore(secrets);
        platform::Registry::setNetworkMonitor(monitor);
        platform::Registry::setUrlLauncher(launcher);
        server.seedDemoCatalog(5);
        // Never shown: only its controllers are used, found by the gate's window.
        root = std::make_unique<CorvanaWindowsApp>(CorvanaWindowsApp::Options{server.origin()});
        delete root->findChild<AuthGate *>();
    }
    ~GateHarness() {
        pollUntil([this] { return root->sync()->state().status != SyncStatus::syncing; }, std::chrono::seconds(20));
        gate.reset();
        testing_support::spinFor(std::chrono::milliseconds(20));
    }
    void showGate(std::chrono::milliseconds bootstrapWait) {
        gate = std::make_unique<AuthGate>(nullptr, bootstrapWait);
        gate->resize(1280, 800);
        gate->show();
    }
    void showSignedOutGate() {
        showGate(AuthGate::kBootstrapWait);
        ASSERT_TRUE(pollUntil([this] { return gate->showing() == AuthGate::Showing::loggedOut; }));
        ASSERT_TRUE(pollUntil([this] { return gate->updaterStarted(); }));
    }
    // The next sign-in answers with only the account's first store.
    void scriptLoginWithOneStore() {
        ApiClient client(server.origin());
        client.token = server.issueToken();
        const ApiResponse me = awaitOrFail(client.get("/api/desktop/me", true));
        ASSERT_TRUE(me.ok);
        Json data = *me.data;
        data["stores"] = Json::array({data["stores"][0]});
        data["token"] = server.issueToken();
        server.scriptOnce("POST", "/api/desktop/login", FakeMarketplace::ok(data, "Logged in."));
    }
    // Signs in and waits for the signed-in host's last step: the first read of the badges.
    void signInAndWaitForBadges() {
        server.clearRequests();
        ASSERT_TRUE(awaitOrFail(root->auth()->login(FakeMarketplace::kDemoPhone, FakeMarketplace::kDemoPassword)));
        ASSERT_TRUE(pollUntil([this] { return gate->showing() == AuthGate::Showing::loggedIn; }));
        ASSERT_TRUE(pollUntil([this] { return !positions(kBadges).empty(); }, std::chrono::seconds(20)));
    }
    StoreShell *shell() const { return gate->findChild<StoreShell *>(); }

    // Positions in the request log: of the sync's pulls and of the badge reads.
    std::vector<size_t> positions(const std::string &path) const {
        std::vector<size_t> out;
        const auto log = server.requests();
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].method == "GET" && log[i].path == path) out.push_back(i);
        return out;
    }
    static std::string pullPath(int64_t store) {
        return "/api/desktop/stores/" + std::to_string(store) + "/sync/pull";
    }
    static constexpr const char *kBadges = "/api/desktop/notifications/badges";
};

TEST(AuthGateStartUp, UpdaterWaitsForTheBootstrapAtMostTheLimitAndTheSpinnerForTheWholeBootstrap) {
    // The limit stands in for 25 s of a 30 s bootstrap; an hour, for a bootstrap that ends in time.
    struct Case {
        const char *name;
        std::chrono::milliseconds limit;
        bool updaterWhileHeld;
    } cases[] = {
        {"bootstrap outlasts the limit", std::chrono::milliseconds(40), true},
        {"bootstrap ends within the limit", std::chrono::hours(1), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GateHarness h;
        h.secrets->hold();
        h.showGate(c.limit);
        QSignalSpy updater(h.gate.get(), &AuthGate::updaterStartedChanged);
        ASSERT_TRUE(pollUntil([&] { return h.secrets->heldReads > 0; }));
        // The short limit runs out on a busy machine too, only later: its signal is
        // waited for with a generous cap. A start that must not come is looked for briefly.
        if (c.updaterWhileHeld) EXPECT_TRUE(updater.count() > 0 || updater.wait(10000));
        else EXPECT_FALSE(updater.wait(300));
        EXPECT_EQ(h.gate->updaterStarted(), c.updaterWhileHeld);
        // Still restoring: only the spinner.
        EXPECT_FALSE(h.root->auth()->bootstrapped());
        EXPECT_EQ(h.gate->showing(), AuthGate::Showing::spinner);
        EXPECT_EQ(h.gate->host(), nullptr);

        h.secrets->open();
        ASSERT_TRUE(pollUntil([&] { return h.gate->showing() == AuthGate::Showing::loggedOut; }));
        ASSERT_TRUE(pollUntil([&] { return h.gate->updaterStarted(); }));
        EXPECT_EQ(updater.count(), 1);  // once per gate
        EXPECT_TRUE(pollUntil([&] { return !h.server.requestsTo("GET", "/api/desktop/app-version").empty(); }));
    }
}

TEST(AuthGateSignedIn, FullSyncOfASelectedStoreComesBeforeTheBadges) {
    struct Case {
        const char *name;
        bool oneStore;
        std::optional<int64_t> remembered;
        std::optional<int64_t> opened;  // none: the store list
    } cases[] = {
        {"one store", true, std::nullopt, 7},
        {"several stores, one remembered", false, 8, 8},
        {"several stores, none remembered", false, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GateHarness h;
        h.showSignedOutGate();
        if (c.oneStore) h.scriptLoginWithOneStore();
        if (c.remembered) platform::Registry::preferences().setInt(AuthController::kSelectedStoreKey, *c.remembered);
        h.signInAndWaitForBadges();
        const size_t firstBadges = h.positions(GateHarness::kBadges).front();
        ASSERT_NE(h.shell(), nullptr);
        if (!c.opened) {
            EXPECT_EQ(h.shell()->showing(), StoreShell::Showing::storeList);
            for (int64_t id : h.server.storeIds()) EXPECT_TRUE(h.positions(GateHarness::pullPath(id)).empty()) << id;
            EXPECT_EQ(h.root->sync()->state().status, SyncStatus::idle);
            continue;
        }
        EXPECT_EQ(h.shell()->showing(), StoreShell::Showing::storeBody);
        EXPECT_EQ(h.root->storeSession()->selectedStoreId(), c.opened);
        // The whole run ended before the badges were first read.
        EXPECT_EQ(h.root->sync()->state().status, SyncStatus::success);
        const auto pulls = h.positions(GateHarness::pullPath(*c.opened));
        ASSERT_FALSE(pulls.empty());
        EXPECT_LT(pulls.back(), firstBadges);
        EXPECT_TRUE(h.root->badges()->started());
    }
}

TEST(AuthGateSignedIn, ASyncAlreadyRunningIsNotStartedAgain) {
    GateHarness h;
    h.showSignedOutGate();
    int runs = 0;
    bool syncing = false;
    QObject::connect(h.root->sync(), &SyncController::changed, [&] {
        const bool now = h.root->sync()->state().status == SyncStatus::syncing;
        if (now && !syncing) ++runs;
        syncing = now;
    });
    // The first pull of the first sign-in answers late, so its run is still going when
    // the user signs out and in again.
    FakeMarketplace::Script late = FakeMarketplace::fail(503, "Busy");
    late.delayMs = 3000;
    h.server.scriptOnce("GET", GateHarness::pullPath(7), late);
    h.scriptLoginWithOneStore();
    ASSERT_TRUE(awaitOrFail(h.root->auth()->login(FakeMarketplace::kDemoPhone, FakeMarketplace::kDemoPassword)));
    ASSERT_TRUE(pollUntil([&] { return syncing; }));
    awaitOrFail(h.root->auth()->logout());
    ASSERT_TRUE(pollUntil([&] { return !h.root->storeSession()->bootstrapped(); }));
    ASSERT_TRUE(syncing);

    h.scriptLoginWithOneStore();
    h.signInAndWaitForBadges();
    // Straight on to the badges, with the first run still going.
    EXPECT_TRUE(syncing);
    EXPECT_TRUE(h.root->badges()->started());
    EXPECT_EQ(h.root->storeSession()->selectedStoreId(), 7);
    ASSERT_TRUE(pollUntil([&] { return !syncing; }, std::chrono::seconds(20)));
    EXPECT_EQ(runs, 1);
}

} // namespace

} // namespace auth_gate_test

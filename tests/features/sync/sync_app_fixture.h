/*
 * Gives each test a working sync stack and a view of both its ends: the outbox table on this side,
 * and the pushes and pulls the fake server recorded on the other. SetUp registers the fakes, opens
 * the database, builds the controllers on one another, then logs in and selects the store. Tests
 * act through page and sync, wait with awaitOrFail or pollUntil, and read the outcome through the
 * helpers. TearDown waits for a running sync and then deletes root, the parent of the controllers
 * and the page.
 */
#pragma once
// The app-wide controllers under a root widget, signed in to the fake marketplace with
// store 7 selected, a network the test switches and a snack-bar sink.
#include "core/network/connectivity_service.h"
#include "data/local/app_database.h"
#include "data/local/outbox_repository.h"
#include "features/session/auth_controller.h"
#include "features/session/store_session_controller.h"
#include "features/sync/sync_controller.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/fake_network_monitor.h"
#include "support/fake_secret_store.h"
#include "support/snack_sink.h"
#include "support/test_env.h"

#include <QPointer>
#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace sync_app_test {

using testing_support::awaitOrFail;
using testing_support::pollUntil;

constexpr int64_t kStore = 7;
// Both paths spell out store 7, so they have to change together with kStore.
inline const std::string kPull = "/api/desktop/stores/7/sync/pull";
inline const std::string kPush = "/api/desktop/stores/7/sync/push";

class SyncAppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Registry::setSecretStore(secrets);
        platform::Registry::setNetworkMonitor(monitor);
        env.openDatabase();
        root = new QWidget;
        root->resize(1280, 800);
        auth = new AuthController(server.origin(), root);
        session = new StoreSessionController(root);
        connectivity = new ConnectivityService(monitor, root);
        sync = new SyncController(auth, connectivity, session, root);
        page = new QWidget(root);
        ASSERT_TRUE(awaitOrFail(auth->login(FakeMarketplace::kDemoPhone, FakeMarketplace::kDemoPassword)));
        session->selectStore(kStore);
        // Drops the requests made by the login, so that a test can expect an empty log or exact
        // counts.
        server.clearRequests();
    }

    void TearDown() override {
        // Background pushes and syncs of the test end before its database goes.
        pollUntil([this] { return sync->state().status != SyncStatus::syncing; });
        delete root;
        // Lets the event loop run a little longer while the fakes still exist; the members are
        // destroyed only after TearDown returns.
        testing_support::spinFor(std::chrono::milliseconds(20));
    }

    void goOffline() { monitor->setSilently({platform::ConnectionKind::none}); }

    int64_t pendingRows() { return awaitOrFail(OutboxRepository().pendingCount()); }
    std::vector<Json> outboxRows() {
        return awaitOrFail(AppDatabase::instance().query("SELECT * FROM sync_queue ORDER BY id"));
    }
    // The payloads of the outbox rows of one operation, oldest first.
    std::vector<Json> queuedPayloads(const std::string &op) {
        std::vector<Json> out;
        // The direction column holds the operation's name, such as "pos.create".
        for (const Json &r : outboxRows())
            if (r["direction"] == op) out.push_back(Json::parse(r["payload"].get<std::string>()));
        return out;
    }
    int pushesOf(const std::string &op) const {
        int n = 0;
        for (const auto &p : server.store(kStore).pushes)
            if (p.op == op) ++n;
        return n;
    }
    size_t pulls() const { return server.requestsTo("GET", kPull).size(); }

    // Epoch seconds of the fake clock at the start of every test.
    static constexpr int64_t kStart = 1772359200;
    void setClockSeconds(int64_t s) { env.clock()->setSeconds(s); }

    // Declared first, so it is built before the other members and destroyed after them.
    testing_support::TestEnv env;
    std::shared_ptr<testing_support::FakeSecretStore> secrets = std::make_shared<testing_support::FakeSecretStore>();
    std::shared_ptr<testing_support::FakeNetworkMonitor> monitor =
        std::make_shared<testing_support::FakeNetworkMonitor>();
    mutable FakeMarketplace server;
    testing_support::SnackSink snacks;
    QWidget *root = nullptr;
    AuthController *auth = nullptr;
    StoreSessionController *session = nullptr;
    ConnectivityService *connectivity = nullptr;
    SyncController *sync = nullptr;
    // Becomes null by itself when root deletes the page.
    QPointer<QWidget> page;
};

} // namespace sync_app_test

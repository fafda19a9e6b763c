/*
 * Gives the sync tests a common base: builders for server-shaped JSON, a recorder for progress
 * steps, and a fixture that joins client, store API and sync service to one fake server. SetUp
 * opens the database and hands the client a token that the same server issued. A test can then
 * queue mutations through the outbox, run the sync, and compare the local queue row with what the
 * server received.
 */
#pragma once
// The sync engine against the fake marketplace on loopback, with a fresh database per test.
#include "data/api/api_client.h"
#include "data/api/desktop_store_api.h"
#include "data/local/app_database.h"
#include "data/local/outbox_repository.h"
#include "data/sync/catalog_sync_service.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace sync_test {

using testing_support::awaitOrFail;

constexpr int64_t kStore = 7;
inline const std::string kPull = "/api/desktop/stores/7/sync/pull";
inline const std::string kPush = "/api/desktop/stores/7/sync/push";

struct ProgressLog {
    std::vector<std::tuple<int, int, std::string>> steps;
    CatalogSyncService::Progress callback() {
        // The callback holds a bare pointer to this log, so the log must outlive the sync run that
        // reports to it.
        return [this](int done, int total, std::string text) { steps.emplace_back(done, total, std::move(text)); };
    }
    bool has(const std::string &text) const {
        for (auto &s : steps)
            if (std::get<2>(s) == text) return true;
        return false;
    }
    bool hasPrefix(const std::string &prefix) const {
        for (auto &s : steps)
            if (std::get<2>(s).rfind(prefix, 0) == 0) return true;
        return false;
    }
};

inline Json page(std::vector<Json> items, int lastPage, const std::string &serverTime) {
    Json data = Json::object();
    data["items"] = items;
    data["last_page"] = lastPage;
    data["server_time"] = serverTime;
    return data;
}

inline Json unit(int64_t id, const std::string &name) {
    Json u = Json::object();
    u["id"] = id;
    u["name"] = name;
    u["full_name"] = name + " full";
    return u;
}

inline Json sale(const std::string &bill) {
    Json p = Json::object();
    // Both ids carry the bill, but appliedSales() matches on client_uuid.
    p["client_uuid"] = bill;
    p["pos_bill_id"] = bill;
    p["items"] = Json::array();
    return p;
}

class SyncFixture : public ::testing::Test {
protected:
    void SetUp() override {
        env.openDatabase();
        client.token = server.issueToken();
    }

    int64_t queue(const std::string &op, Json payload, int64_t store = kStore) {
        OutboxRepository outbox;
        return awaitOrFail(outbox.enqueue("mutation", op, std::move(payload), store));
    }
    Json outboxRow(int64_t id) {
        return awaitOrFail(AppDatabase::instance().queryFirst("SELECT * FROM sync_queue WHERE id = ?", sqldb::args(id)));
    }
    std::vector<FakeMarketplace::Request> pushes() { return server.requestsTo("POST", kPush); }
    // How often the server accepted (and so applied) the sale with that key.
    int appliedSales(const std::string &bill) {
        // A result of 2 would mean that a resend with the same key was applied twice.
        int n = 0;
        for (auto &p : server.store(kStore).pushes)
            if (p.op == "pos.create" && json_util::get(p.payload, "client_uuid") == bill) ++n;
        return n;
    }

    // Members are built in this order and destroyed in reverse: client needs the server's origin,
    // api is given client, and sync is given api, so reordering them would use an object before it
    // exists.
    testing_support::TestEnv env;
    FakeMarketplace server;
    ApiClient client{server.origin()};
    DesktopStoreApi api{client};
    CatalogSyncService sync{api};
};

} // namespace sync_test

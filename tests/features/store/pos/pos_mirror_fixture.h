#pragma once
// A signed-in client against the fake marketplace and a fresh local database, for the
// held-order, estimate and floor mirrors.
#include "data/api/api_client.h"
#include "data/api/desktop_store_api.h"
#include "data/local/app_database.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pos_mirror_test {

using testing_support::awaitOrFail;

constexpr int64_t kStore = 7;

inline std::string storePath(const std::string &tail, int64_t store = kStore) {
    return DesktopStoreApi::storePath(store, tail);
}

class MirrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.openDatabase();
        client.token = server.issueToken();
    }

    sqldb::Rows rows(const std::string &sql, sqldb::Params params = {}) {
        return awaitOrFail(AppDatabase::instance().query(sql, std::move(params)));
    }
    Json row(const std::string &table, int64_t id) {
        return awaitOrFail(AppDatabase::instance().queryFirst("SELECT * FROM " + table + " WHERE id = ?",
                                                              sqldb::args(id)));
    }
    int64_t insert(const std::string &table, Json values) {
        return awaitOrFail(AppDatabase::instance().insert(table, std::move(values)));
    }
    // The request bodies of one route, as sent.
    std::vector<Json> bodies(const std::string &method, const std::string &path) {
        std::vector<Json> out;
        for (const auto &r : server.requestsTo(method, path)) out.push_back(r.json());
        return out;
    }
    static FakeMarketplace::Script dropped() {
        FakeMarketplace::Script s;
        s.dropConnection = true;
        return s;
    }
    // Every request of the route gets `reply` (the network's own retry of a dropped
    // request included) until `restore`.
    void always(const std::string &method, const std::string &path, FakeMarketplace::Script reply) {
        server.script(method, path, std::move(reply));
    }
    void restore(const std::string &method, const std::string &path) {
        server.script(method, path, FakeMarketplace::passThrough());
    }

    testing_support::TestEnv env;
    FakeMarketplace server;
    ApiClient client{server.origin()};
    DesktopStoreApi api{client};
};

} // namespace pos_mirror_test

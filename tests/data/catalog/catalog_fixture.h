#pragma once
// A fresh database per test, with helpers that write catalog rows directly.
#include "core/utils/time_text.h"
#include "data/local/app_database.h"
#include "data/local/catalog_repository.h"
#include "support/await.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace catalog_test {

using testing_support::awaitOrFail;

// Epoch seconds of the fake clock at the start of every test.
constexpr int64_t kNow = 1772359200;
constexpr int64_t kStore = 42;

class CatalogFixture : public ::testing::Test {
protected:
    void SetUp() override { env.openDatabase(); }
    void TearDown() override {
        // A healing run started by a list read must not outlive the test's database.
        testing_support::pollUntil([] {
            return !CatalogRepository::isSkuHealRunning(kStore) && !CatalogRepository::isSkuHealRunning(kStore + 1);
        });
    }

    static sqldb::Database &db() { return AppDatabase::instance(); }

    // A catalog_products row with the columns given; the required ones are filled in.
    // Written beside the repository, so it says so as every writer must.
    static void putProduct(Json row) {
        if (!row.contains("store_id")) row["store_id"] = kStore;
        if (!row.contains("synced_at")) row["synced_at"] = "2026-01-01T00:00:00.000";
        CatalogRepository::markProductsChanged(row["store_id"].get<int64_t>());
        awaitOrFail(db().insert("catalog_products", std::move(row)));
    }
    static void putRow(const std::string &table, Json row) {
        if (!row.contains("store_id")) row["store_id"] = kStore;
        if (!row.contains("synced_at")) row["synced_at"] = "2026-01-01T00:00:00.000";
        awaitOrFail(db().insert(table, std::move(row)));
    }
    static Json productRow(int64_t id) {
        return awaitOrFail(db().queryFirst("SELECT * FROM catalog_products WHERE id = ?", sqldb::args(id)));
    }
    static int64_t count(const std::string &sql) {
        Json r = awaitOrFail(db().queryFirst(sql));
        return r.begin()->get<int64_t>();
    }

    testing_support::TestEnv env;
};

inline std::vector<int64_t> idsOf(const std::vector<LocalProduct> &list) {
    std::vector<int64_t> ids;
    for (const auto &p : list) ids.push_back(p.id);
    return ids;
}

} // namespace catalog_test

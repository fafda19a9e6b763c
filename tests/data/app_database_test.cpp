#include "data/local/app_database.h"
#include "support/await.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using testing_support::awaitOrFail;

TEST(AppDatabaseSmoke, OpensAndRecordsVersion) {
    testing_support::TestEnv env;
    env.openDatabase();
    auto rows = awaitOrFail(AppDatabase::instance().query("PRAGMA user_version"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["user_version"].get<int>(), 29);
}

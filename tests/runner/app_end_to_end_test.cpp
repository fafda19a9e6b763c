// The whole application in-process, as a new user meets it: started against the fake
// marketplace seeded like the demo, signed in through the real login widgets, the first
// store opened from the store list, and its first sync stored locally.
#include "corvana_windows_app.h"
#include "data/local/app_database.h"
#include "data/local/catalog_repository.h"
#include "features/session/auth_controller.h"
#include "features/shell/auth_gate.h"
#include "features/shell/login_screen.h"
#include "features/shell/my_stores_page.h"
#include "features/shell/store_shell.h"
#include "features/sync/sync_controller.h"
#include "main.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/fake_network_monitor.h"
#include "support/fake_secret_store.h"
#include "support/fake_url_launcher.h"
#include "support/test_env.h"
#include "app_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace app_end_to_end_test {

using testing_support::awaitOrFail;
using testing_support::pollUntil;

namespace {

class AppEndToEnd : public app_test::AppFixture {};

TEST_F(AppEndToEnd, NewUserSignsInOpensTheFirstStoreAndGetsTheDemoCatalog) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    // Several stores and none remembered: the list, and no sync yet.
    EXPECT_TRUE(server.requestsTo("GET", "/api/desktop/stores/" + std::to_string(server.storeIds().front()) +
                                              "/sync/pull")
                    .empty());

    const int64_t first = openFirstListedStore(shell);
    ASSERT_NE(first, 0);
    EXPECT_EQ(shell->storeBody()->storeId(), first);

    const CatalogCounts counts = awaitOrFail(CatalogRepository::counts(first));
    const auto &entities = server.store(first).entities;
    EXPECT_EQ(counts.products, 300);
    EXPECT_EQ(counts.categories, static_cast<int64_t>(entities.at("categories").size()));
    EXPECT_EQ(counts.brands, static_cast<int64_t>(entities.at("brands").size()));
    EXPECT_GT(counts.categories, 0);
    EXPECT_GT(counts.brands, 0);
    // What the new user sees of it: the dashboard's counters after the first sync.
    const auto counter = [&](const char *name) {
        auto *label = shell->findChild<QLabel *>(name);
        return label ? label->text() : QString();
    };
    EXPECT_TRUE(pollUntil([&] { return counter("dashboardCountProducts") == "300"; }, std::chrono::seconds(10)))
        << counter("dashboardCountProducts").toStdString();
    EXPECT_EQ(counter("dashboardCountBrands"), QString::number(counts.brands));
}

} // namespace

} // namespace app_end_to_end_test

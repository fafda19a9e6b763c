// The whole application in-process, as a new user meets it: started against the fake
// marketplace seeded like the demo, signed in through the real login widgets, the first
// store opened from the store list, and its first sync stored locally.
#include "corvana_windows_app.h"
#include "data/local/app_database.h"
#include "data/local/catalog_repository.h"
#include "features/auth/auth_controller.h"
#include "features/auth/auth_gate.h"
#include "features/auth/login_screen.h"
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

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using testing_support::awaitOrFail;
using testing_support::pollUntil;

namespace {

class AppEndToEnd : public app_test::AppFixture {};

TEST_F(AppEndToEnd, NewUserSignsInOpensTheFirstStoreAndGetsTheDemoCatalog) {
    LoginScreen *login = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (login = view->findChild<LoginScreen *>()) && login->isVisible(); }));
    QTest::keyClicks(login->identifierField(), FakeMarketplace::kDemoPhone);
    QTest::keyClicks(login->passwordField(), FakeMarketplace::kDemoPassword);
    QTest::mouseClick(login->signInButton(), Qt::LeftButton);

    StoreShell *shell = nullptr;
    ASSERT_TRUE(pollUntil(
        [&] {
            shell = view->findChild<StoreShell *>();
            return shell && shell->showing() == StoreShell::Showing::storeList && shell->storeList() &&
                   !shell->storeList()->busy() && !shell->storeList()->shownStores().empty();
        },
        std::chrono::seconds(20)));
    // Several stores and none remembered: the list, and no sync yet.
    EXPECT_TRUE(server.requestsTo("GET", "/api/desktop/stores/" + std::to_string(server.storeIds().front()) +
                                              "/sync/pull")
                    .empty());

    const int64_t first = shell->storeList()->shownStores().front().id;
    auto *list = shell->storeList()->findChild<QListView *>();
    ASSERT_NE(list, nullptr);
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Return);

    ASSERT_TRUE(pollUntil([&] { return shell->showing() == StoreShell::Showing::storeBody; }));
    EXPECT_EQ(shell->storeBody()->storeId(), first);
    ASSERT_TRUE(pollUntil(
        [&] {
            const auto &s = root->sync()->state();
            return s.status == SyncStatus::success && s.lastSyncAt.has_value();
        },
        std::chrono::seconds(60)));

    const CatalogCounts counts = awaitOrFail(CatalogRepository::counts(first));
    const auto &entities = server.store(first).entities;
    EXPECT_EQ(counts.products, 300);
    EXPECT_EQ(counts.categories, static_cast<int64_t>(entities.at("categories").size()));
    EXPECT_EQ(counts.brands, static_cast<int64_t>(entities.at("brands").size()));
    EXPECT_GT(counts.categories, 0);
    EXPECT_GT(counts.brands, 0);
}

} // namespace

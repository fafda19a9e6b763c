// The platform services behind sign-in: the URL launcher of the registration page and the
// system's secret store of the token; and the demo server's registration page.
#include "data/api/api_client.h"
#include "platform/platform_services.h"
#include "platform/secret_store.h"
#include "platform/url_launcher.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/fake_url_launcher.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QUuid>
#include <gtest/gtest.h>

namespace sign_in_services_test {

using testing_support::awaitOrFail;

TEST(UrlLauncher, OpensOnlyWebPages) {
    struct Case {
        const char *url;
        bool opens;
    } cases[] = {
        {"http://127.0.0.1:8765/register?seller=1", true},
        {"https://www.zentora.example/StoreDashboard/7", true},
        {"HTTPS://Example.com/x", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"", false},
        {"   ", false},
        {"/register?seller=1", false},
        {"www.zentora.example/register", false},
        {"mailto:seller@zentora.example", false},
        {"https://", false},
        {"http:///etc/passwd", false},
        {"ftp://files.example/x", false},
        {"zentora-app://open", false},
    };
    testing_support::FakeUrlLauncher launcher;
    for (const auto &c : cases) EXPECT_EQ(launcher.openWebPage(c.url), c.opens) << c.url;
    // Refused addresses never reach the system.
    EXPECT_EQ(launcher.opened.size(), 3u);
    EXPECT_EQ(launcher.opened[0], "http://127.0.0.1:8765/register?seller=1");
    EXPECT_EQ(launcher.opened[2].rfind("https://", 0), 0u);

    // A valid address also gives false when the browser does not start, so callers cannot tell a
    // refusal from a failed start.
    launcher.browserStarts = false;
    EXPECT_FALSE(launcher.openWebPage("https://www.zentora.example/"));

    // Without a registered launcher nothing opens.
    platform::Registry::setUrlLauncher(nullptr);
    EXPECT_FALSE(platform::Registry::urlLauncher()->openWebPage("https://www.zentora.example/"));
}

TEST(SecretStore, UnregisteredStoreHoldsNothing) {
    platform::Registry::setSecretStore(nullptr);
    // The store is used without a null check although nullptr was registered, so the registry has
    // to return an object even then. Its calls still complete: write gives false and read an empty
    // value.
    auto store = platform::Registry::secretStore();
    EXPECT_FALSE(store->available());
    EXPECT_FALSE(awaitOrFail(store->write("k", "v")));
    EXPECT_FALSE(awaitOrFail(store->read("k")));
}

// The real system store. On a machine with a keyring the entry round-trips; without one
// (no D-Bus, no Secret Service) every call fails within the limit and nothing is written
// in the clear.
TEST(SecretStore, KeychainStoreRoundTripsOrIsUnavailable) {
    // A fresh name for each run keeps the entry apart from those of other runs, and ties a file
    // found under this name further down to this test.
    const QString service = "zentora-sellers-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const std::string secret = "secret-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    auto store = platform::makeKeychainSecretStore(service, std::chrono::milliseconds(3000));
    QElapsedTimer t;
    t.start();
    // The store's own limit of 3 seconds is shorter than the 10 seconds allowed here, so an
    // unreachable keyring should end as a false result, not as an await that ran out.
    const bool stored = awaitOrFail(store->write("bearer_token", secret), std::chrono::seconds(10));
    if (stored) {
        EXPECT_TRUE(store->available());
        EXPECT_EQ(awaitOrFail(store->read("bearer_token")), secret);
        EXPECT_TRUE(awaitOrFail(store->remove("bearer_token")));
        // A removed entry reads as empty while the store stays available: having no entry and
        // having no store are different answers.
        EXPECT_FALSE(awaitOrFail(store->read("bearer_token")));
        EXPECT_TRUE(store->available());
        return;
    }
    EXPECT_FALSE(store->available());
    EXPECT_LT(t.elapsed(), 9000);
    // Once unavailable, calls answer at once.
    t.restart();
    // 500 ms is far below the 3-second limit, so these two calls cannot be waiting for the system
    // again; the store has to remember that it failed.
    EXPECT_FALSE(awaitOrFail(store->read("bearer_token")));
    EXPECT_FALSE(awaitOrFail(store->remove("bearer_token")));
    EXPECT_LT(t.elapsed(), 500);
    // qtkeychain's plain-text fallback would write a settings file named after the service.
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            EXPECT_FALSE(path.contains(service)) << path.toStdString();
        }
    }
}

TEST(DemoMarketplace, ServesAPlainRegistrationPage) {
    FakeMarketplace market;
    ApiClient client(market.origin());
    const auto raw = awaitOrFail(client.fetchBytes(market.registerUrl()));
    EXPECT_EQ(raw.status, 200);
    EXPECT_TRUE(raw.body.startsWith("<!doctype html>"));
    EXPECT_TRUE(raw.body.contains("Create a seller account"));
    EXPECT_FALSE(raw.body.contains(FakeMarketplace::kDemoPassword));
}

TEST(DemoMarketplace, StoreListPagesAndSearches) {
    FakeMarketplace market;
    for (int64_t id = 100; id < 105; ++id)
        market.addStore(Json{{"id", id}, {"name", "Branch " + std::to_string(id)}});
    ApiClient client(market.origin());
    client.token = market.issueToken();

    // Two stores exist before the five added here, which makes 7. With 3 to a page there are 3
    // pages; the first two and store 100 fill page 1, so page 2 begins at 101.
    const auto page = awaitOrFail(client.get("/api/desktop/stores?page=2&take=3", true));
    ASSERT_TRUE(page.ok);
    EXPECT_EQ((*page.data)["items"].size(), 3u);
    EXPECT_EQ((*page.data)["items"][0]["id"], 101);
    EXPECT_EQ((*page.data)["last_page"], 3);
    EXPECT_EQ((*page.data)["total"], 7);
    EXPECT_FALSE(page.data->contains("data"));

    // The plus sign stands for a space and case is ignored, so this finds "Branch 103"; total then
    // counts the matches, not all 7 stores.
    const auto found = awaitOrFail(client.get("/api/desktop/stores?search=branch+103", true));
    ASSERT_EQ((*found.data)["items"].size(), 1u);
    EXPECT_EQ((*found.data)["total"], 1);

    client.token.reset();
    EXPECT_EQ(awaitOrFail(client.get("/api/desktop/stores", true)).statusCode, 401);
}

} // namespace sign_in_services_test

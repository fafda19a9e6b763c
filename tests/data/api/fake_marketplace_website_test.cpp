/*
 * Checks the page that the fake serves for website addresses once seedDemoWebsite has been called,
 * and that this catch-all leaves the other routes alone. The same address is fetched before and
 * after seeding, so the change from 404 to 200 comes from the seeding.
 */
#include "data/api/api_client.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"

#include <gtest/gtest.h>

namespace fake_marketplace_website_test {

using testing_support::awaitOrFail;

TEST(FakeMarketplaceWebsite, TheDemoAnswersWebsiteAddressesWithAPageNamingThem) {
    FakeMarketplace market;
    ApiClient client(market.origin());
    const std::string bargains = "/StoreDashboard/7/Bargains?page=1&take=10&search=Placed&col=Bargain_Status";

    // Only the demo serves website pages.
    EXPECT_EQ(awaitOrFail(client.fetchBytes(market.origin() + bargains)).status, 404);

    market.seedDemoWebsite();
    const auto page = awaitOrFail(client.fetchBytes(market.origin() + bargains));
    EXPECT_EQ(page.status, 200);
    // The page shows its own address as HTML text, so each & of the query must appear as &amp;.
    EXPECT_TRUE(page.body.contains("/StoreDashboard/7/Bargains?page=1&amp;take=10&amp;search=Placed"));
    EXPECT_TRUE(page.body.startsWith("<!doctype html>"));

    // Outside text is escaped, not markup.
    const auto odd = awaitOrFail(client.fetchBytes(market.origin() + "/7/%3Cscript%3E"));
    EXPECT_EQ(odd.status, 200);
    // The path is percent-decoded before it is shown: %3Cscript%3E becomes <script>, which must
    // then be escaped.
    EXPECT_FALSE(odd.body.contains("<script>"));
    EXPECT_TRUE(odd.body.contains("&lt;script&gt;"));

    // The API, the uploads and the downloads keep their own answers.
    EXPECT_EQ(awaitOrFail(client.fetchBytes(market.origin() + "/api/desktop/nothing-here")).status, 404);
    EXPECT_EQ(awaitOrFail(client.fetchBytes(market.origin() + "/uploads/missing.jpg")).status, 404);
    EXPECT_EQ(awaitOrFail(client.fetchBytes(market.origin() + "/downloads/missing.exe")).status, 404);
    // An unknown API route still answers with the JSON envelope, not with the page.
    EXPECT_EQ(awaitOrFail(client.get("/api/desktop/nothing-here")).message, "Not found.");
}

} // namespace fake_marketplace_website_test

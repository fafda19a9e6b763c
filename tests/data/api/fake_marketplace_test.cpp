/*
 * Runs the fake server and the client against each other over HTTP, so that other tests can rely
 * on what the fake answers. Each test makes its own FakeMarketplace and an ApiClient pointed at
 * its origin, so nothing carries over between tests. Besides sending requests, a test can reach
 * straight into the fake to issue a token, seed a catalog, script a reply or read what was pushed.
 * The signed-in routes need a token in client.token first, either from a login or from issueToken.
 */
#include "data/api/desktop_store_api.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"

#include <gtest/gtest.h>
#include <set>

namespace fake_marketplace_test {

using testing_support::awaitOrFail;

TEST(FakeMarketplace, AccountEndpointsWalkASession) {
    FakeMarketplace market;
    ApiClient client(market.origin());

    const auto boot = awaitOrFail(client.get("/api/desktop/bootstrap"));
    ASSERT_TRUE(boot.ok);
    EXPECT_EQ((*boot.data)["register_url"], market.registerUrl());

    // A wrong password is answered as a validation failure, 422 with the text among the field
    // errors, not as 401. The 401 is kept for a missing or ended session, as the end of this test
    // shows.
    Json wrong = {{"username", FakeMarketplace::kDemoPhone}, {"password", "nope"}, {"platform", "windows"}};
    const auto refused = awaitOrFail(client.post("/api/desktop/login", wrong));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.statusCode, 422);
    EXPECT_EQ(refused.firstError(), "These credentials do not match our records.");

    Json right = {{"username", FakeMarketplace::kDemoPhone}, {"password", FakeMarketplace::kDemoPassword},
                  {"platform", "windows"}};
    const auto login = awaitOrFail(client.post("/api/desktop/login", right));
    ASSERT_TRUE(login.ok);
    const Json &data = *login.data;
    ASSERT_TRUE(data["token"].is_string());
    EXPECT_EQ(data["user"]["id"], 5001);
    // The fatal check stands before the indexing: reading stores[0] from an empty list would not
    // be a clean test failure.
    ASSERT_EQ(data["stores"].size(), 2u);
    EXPECT_EQ(data["stores"][0]["id"], 7);
    // Login only returns the token. The caller has to put it into the client before the calls that
    // pass true for a signed-in request.
    client.token = data["token"].get<std::string>();

    const auto me = awaitOrFail(client.get("/api/desktop/me", true));
    ASSERT_TRUE(me.ok);
    EXPECT_EQ((*me.data)["user"]["phone"], FakeMarketplace::kDemoPhone);

    DesktopStoreApi api(client);
    // An empty search lists both stores; "wholesale" below narrows the same route to store 8.
    const auto all = awaitOrFail(api.myStores(""));
    ASSERT_TRUE(all.ok);
    EXPECT_EQ((*all.data)["items"].size(), 2u);
    EXPECT_FALSE(all.data->contains("data"));  // the flat shape only
    EXPECT_EQ((*all.data)["last_page"], 1);
    const auto found = awaitOrFail(api.myStores("wholesale"));
    ASSERT_EQ((*found.data)["items"].size(), 1u);
    EXPECT_EQ((*found.data)["items"][0]["id"], 8);

    // Nothing here clears client.token after the logout, so the two refusals come from the server
    // having ended the session. The second one shows that a store route checks the session as
    // well.
    EXPECT_TRUE(awaitOrFail(client.post("/api/desktop/logout", std::nullopt, true)).ok);
    EXPECT_EQ(awaitOrFail(client.get("/api/desktop/me", true)).statusCode, 401);
    EXPECT_EQ(awaitOrFail(api.dashboard(7)).statusCode, 401);
}

TEST(FakeMarketplace, StoreRoutesGuardTheStore) {
    FakeMarketplace market;
    ApiClient client(market.origin());
    // issueToken gives a valid session without the login round trip, which keeps this test about
    // the routes alone.
    client.token = market.issueToken();
    DesktopStoreApi api(client);
    EXPECT_TRUE(awaitOrFail(api.dashboard(7)).ok);
    // With a valid token, an unknown store and an unknown route both give 404, so neither can be
    // mistaken for a 401.
    EXPECT_EQ(awaitOrFail(api.dashboard(99)).statusCode, 404);
    EXPECT_EQ(awaitOrFail(client.get("/api/desktop/nowhere", true)).statusCode, 404);
}

TEST(FakeMarketplace, PushAssignsServerIdsAndStoresPhotos) {
    FakeMarketplace market;
    ApiClient client(market.origin());
    client.token = market.issueToken();
    DesktopStoreApi api(client);

    // A negative id marks a row made on this side that has no server id yet. The reply must carry
    // a new positive id in its place.
    const auto unit = awaitOrFail(api.syncPush(7, "unit.upsert", Json{{"id", -1717000000}, {"name", "Tray"}}));
    ASSERT_TRUE(unit.ok);
    const int64_t unitId = (*unit.data)["id"].get<int64_t>();
    EXPECT_GT(unitId, 0);
    EXPECT_EQ((*unit.data)["name"], "Tray");

    // A product brings its local id in client_local_id instead of id, and still gets a positive
    // server id.
    const auto product = awaitOrFail(
        api.syncPush(7, "product.upsert", Json{{"client_local_id", -1717000001}, {"name", "Tea"}, {"sku_custom", "8901"}}));
    ASSERT_TRUE(product.ok);
    const int64_t productId = (*product.data)["id"].get<int64_t>();
    EXPECT_GT(productId, 0);
    // The sku is built from the store and the new id: product 12 in store 7 would get "7-12".
    EXPECT_EQ((*product.data)["sku"], "7-" + std::to_string(productId));

    // A positive id counts as already known to the server and comes back unchanged, even though
    // this fake has not seen brand 42 before.
    const auto known = awaitOrFail(api.syncPush(7, "brand.upsert", Json{{"id", 42}, {"name", "Old"}}));
    EXPECT_EQ((*known.data)["id"], 42);

    // A sale is answered with order_id, not with id as the catalog rows are.
    const auto sale = awaitOrFail(api.syncPush(7, "pos.create", Json{{"client_uuid", "7-3"}, {"pos_bill_id", "7-3"}}));
    EXPECT_GT((*sale.data)["order_id"].get<int64_t>(), 0);

    // The length 9 is four raw bytes and the five letters of "photo". Bytes that are not plain
    // text show up any text conversion on the way through the upload.
    const QByteArray jpeg("\xff\xd8\xff\xe0photo", 9);
    Json image = {{"product_id", productId},
                  {"File", "data:image/jpeg;base64," + jpeg.toBase64().toStdString()},
                  {"image_number", 1}};
    const auto added = awaitOrFail(api.syncPush(7, "product.image.add", image));
    ASSERT_TRUE(added.ok);
    const std::string name = (*added.data)["image"].get<std::string>();
    EXPECT_EQ((*added.data)["image_url"], market.origin() + "/uploads/" + name);
    // Fetching the returned address proves that the data URL was decoded and stored: the body must
    // equal the raw bytes, not their base64 form.
    const auto bytes = awaitOrFail(client.fetchBytes((*added.data)["image_url"].get<std::string>()));
    EXPECT_EQ(bytes.status, 200);
    EXPECT_EQ(bytes.body, jpeg);

    // The log keeps one entry per push in order of arrival: unit, product, brand, sale, image.
    // Payloads stay as they were sent, so the first still has its negative id although the reply
    // gave another.
    const auto &pushes = market.store(7).pushes;
    ASSERT_EQ(pushes.size(), 5u);
    EXPECT_EQ(pushes[0].op, "unit.upsert");
    EXPECT_EQ(pushes[0].payload["id"], -1717000000);
    EXPECT_EQ(pushes[4].op, "product.image.add");

    // What was pushed comes back in a pull.
    const auto units = awaitOrFail(api.syncPull(7, "units", 1, ""));
    ASSERT_TRUE(units.ok);
    ASSERT_EQ((*units.data)["items"].size(), 1u);
    EXPECT_EQ((*units.data)["items"][0]["id"], unitId);
}

TEST(FakeMarketplace, DemoCatalogPullsInPagesAndSinceTheCursor) {
    FakeMarketplace market;
    market.seedDemoCatalog(120);
    ApiClient client(market.origin());
    client.token = market.issueToken();
    DesktopStoreApi api(client);

    std::set<std::string> barcodes;
    std::set<int64_t> ids;
    std::string cursor;
    int lastPage = 1;
    // lastPage starts at 1 so that the first page is always asked for; its reply then sets the
    // real bound. For 120 products that is 3.
    for (int page = 1; page <= lastPage; ++page) {
        const auto r = awaitOrFail(api.syncPull(7, "products", page, ""));
        ASSERT_TRUE(r.ok);
        lastPage = (*r.data)["last_page"].get<int>();
        for (const Json &p : (*r.data)["items"]) {
            // The sets reveal overlap between pages: a product served twice would leave fewer than
            // 120 entries.
            barcodes.insert(p["sku_custom"].get<std::string>());
            ids.insert(p["id"].get<int64_t>());
            EXPECT_EQ(p["sku_custom"].get<std::string>().size(), 13u);
            EXPECT_TRUE(p["price"].is_number_float());
        }
        cursor = (*r.data)["server_time"].get<std::string>();
        EXPECT_EQ((*r.data)["store"]["id"], 7);
    }
    EXPECT_EQ(lastPage, 3);
    EXPECT_EQ(ids.size(), 120u);
    EXPECT_EQ(barcodes.size(), 120u);

    // The cursor is the server_time of the last page. Nothing changed after it, so a pull from
    // there is empty.
    const auto since = awaitOrFail(api.syncPull(7, "products", 1, cursor));
    EXPECT_TRUE((*since.data)["items"].empty());

    const auto taxes = awaitOrFail(api.syncPull(8, "taxes", 1, ""));
    ASSERT_EQ((*taxes.data)["items"].size(), 5u);
    EXPECT_EQ((*taxes.data)["items"][3]["name"], "GST 18%");
    // The 18% tax is split into components, and the first holds half: 9.0.
    EXPECT_EQ((*taxes.data)["items"][3]["components"][0]["rate"], 9.0);

    // Ids are unique across stores: the local tables key rows by id alone.
    const auto other = awaitOrFail(api.syncPull(8, "products", 1, ""));
    for (const Json &p : (*other.data)["items"]) EXPECT_EQ(ids.count(p["id"].get<int64_t>()), 0u);
}

TEST(FakeMarketplace, ScriptsQueueAndASilentRouteBlocksNothing) {
    FakeMarketplace market;
    // One-time replies queue up per route and are used in the order they were added. Once both are
    // spent, the third request gets the ordinary answer.
    market.scriptOnce("GET", "/api/desktop/bootstrap", FakeMarketplace::fail(503, "first"));
    market.scriptOnce("GET", "/api/desktop/bootstrap", FakeMarketplace::fail(500, "second"));
    FakeMarketplace::Script silent;
    silent.neverAnswer = true;
    market.script("GET", "/api/desktop/me", silent);

    ApiClient client(market.origin());
    client.timeout = std::chrono::milliseconds(1000);
    // The future is kept without waiting, so this request is still open during the next three. If
    // the silent route held up the server, those would run into the timeout too.
    auto pending = client.get("/api/desktop/me");  // runs on while the others are answered
    EXPECT_EQ(awaitOrFail(client.get("/api/desktop/bootstrap")).message, "first");
    EXPECT_EQ(awaitOrFail(client.get("/api/desktop/bootstrap")).message, "second");
    EXPECT_TRUE(awaitOrFail(client.get("/api/desktop/bootstrap")).ok);
    // Status 0 means that no HTTP reply came before the 1000 ms ran out.
    EXPECT_EQ(awaitOrFail(std::move(pending)).statusCode, 0);

    // Routes can be added or replaced by other fixtures.
    market.handleStore("GET", "/pos/floor", [](FakeMarketplace::Store &s, const FakeMarketplace::Request &,
                                               const FakeMarketplace::Params &) {
        // Returning s.id shows which store the handler was given: the call for store 8 below must
        // read 8.
        return FakeMarketplace::ok(Json{{"store", s.id}});
    });
    client.token = market.issueToken();
    // The temporary api object lives until the end of this full statement, which includes the wait
    // for its reply.
    const auto floor = awaitOrFail(DesktopStoreApi(client).posFloorSnapshot(8));
    EXPECT_EQ((*floor.data)["store"], 8);
}

} // namespace fake_marketplace_test

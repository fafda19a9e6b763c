// The wholesale buyer store and the retail panel's customer country.
#include "features/store/pos/sale/pos_sale_fixture.h"

namespace pos_sale_channel_test {

using namespace pos_sale_testing;
using testing_support::awaitOrFail;

namespace {

class PosSaleChannelTest : public PosSaleFixture {
protected:
    QString lastBar() { return fakes.messages->bars.empty() ? QString() : fakes.messages->bars.back().text; }
    std::optional<Json> search(const char *q) {
        c().setBuyerStoreSearchController(q);
        awaitOrFail(c().searchBuyerStore());
        EXPECT_FALSE(c().buyerStoreSearching());
        return c().buyerStore();
    }
    void scriptHits(Json hits) {
        Json data = Json::object();
        data["data"] = std::move(hits);
        server.scriptOnce("GET", "/api/desktop/stores", FakeMarketplace::ok(data));
    }
};

TEST_F(PosSaleChannelTest, StoresAreFoundByNameIdOrUsername) {
    load();
    for (const char *q : {"wholesale mart", "8", "@demo-wholesale"}) {
        c().clearBuyerStore();
        const auto store = search(q);
        ASSERT_TRUE(store) << q;
        EXPECT_EQ((*store)["id"], 8) << q;
        EXPECT_EQ((*store)["name"], "Demo Wholesale Mart");
        EXPECT_EQ(lastBar(), "Buyer Store Selected: Demo Wholesale Mart");
    }
    const auto reqs = server.requestsTo("GET", "/api/desktop/stores");
    const auto pairs = reqs.back().queryPairs();
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0].first, "page");
    EXPECT_EQ(pairs[3], (std::pair<std::string, std::string>{"search", "@demo-wholesale"}));
}

TEST_F(PosSaleChannelTest, OnlyAStoreOfTheReplyBecomesTheBuyer) {
    load();
    EXPECT_FALSE(search("@shop21"));
    EXPECT_EQ(lastBar(), "Buyer store not found: @shop21");
    server.scriptOnce("GET", "/api/desktop/stores", FakeMarketplace::fail(500, "Server Error"));
    EXPECT_FALSE(search("1234"));
    EXPECT_EQ(lastBar(), "Buyer store search failed: Server Error");
    EXPECT_EQ(fakes.messages->bars.back().tone, PosSnackTone::red);
    c().setBuyerStoreSearchController("  ");
    awaitOrFail(c().searchBuyerStore());
    EXPECT_EQ(lastBar(), "Please enter Store ID or @username to search");

    // The text stays one search value.
    search("a&take=1#b");
    EXPECT_EQ(server.requestsTo("GET", "/api/desktop/stores").back().queryValue("search"), "a&take=1#b");
}

TEST_F(PosSaleChannelTest, HitNamesFallBack) {
    load();
    Json named = Json::object();
    named["id"] = 31;
    named["name"] = "Corner Shop";
    scriptHits(Json::array({named}));
    auto store = search("corner");
    ASSERT_TRUE(store);
    EXPECT_EQ((*store)["name"], "Corner Shop");
    EXPECT_EQ((*store)["username"], "");
    Json bare = Json::object();
    bare["id"] = 32;
    bare["Store_Slug"] = "@bare";
    scriptHits(Json::array({bare}));
    store = search("32");
    EXPECT_EQ((*store)["name"], "Store #32");
    EXPECT_EQ((*store)["username"], "@bare");
    scriptHits(Json::array({"not a map"}));
    c().clearBuyerStore();
    EXPECT_FALSE(search("x"));
}

TEST_F(PosSaleChannelTest, ClearEmptiesTheWholesaleFields) {
    load();
    search("8");
    c().setBuyerGstinController("23ABCDE1234F1Z5");
    c().setAutoImport(true);
    c().clearBuyerStore();
    EXPECT_FALSE(c().buyerStore());
    EXPECT_TRUE(c().buyerStoreSearchController().isEmpty());
    EXPECT_TRUE(c().buyerGstinController().isEmpty());
    EXPECT_FALSE(c().autoImport());
}

TEST_F(PosSaleChannelTest, CustomerCountrySetsDialingBillingCountryAndType) {
    load();
    c().chooseCustomerCountry(geo_constants::findCountry("US").label());
    EXPECT_EQ(c().dialingCode(), "1");
    EXPECT_EQ(c().dialingCodeLabel(), "United States (+1)");
    EXPECT_EQ(c().bill().billingCountry.code, "US");
    EXPECT_EQ(c().bill().saleType, 3);
    EXPECT_EQ(c().bill().billingAddress.countryCode, "IN");  // the record waits for a sync
    c().chooseCustomerCountry("Atlantis (+0)");
    EXPECT_EQ(c().dialingCode(), "91");
}

} // namespace

} // namespace pos_sale_channel_test

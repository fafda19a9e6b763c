// A product with options sold at the counter: the sale takes the quantity off the option
// it names and the product keeps the sum of its options; a sale made before the options
// reached the marketplace names the options' server ids once the variants push gave them.
#include "data/local/catalog_repository.h"
#include "data/local/product_variant_service.h"
#include "data/sync/catalog_sync_service.h"
#include "features/sync/mutation_helper.h"
#include "support/pos_create_fixture.h"
#include "sync_app_fixture.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sale_option_stock_test {

using namespace sync_app_test;
using testing_support::PosLine;
using testing_support::posCreatePayload;

namespace {

constexpr int64_t kShirt = 301;

class SaleOptionStockTest : public SyncAppFixture {
protected:
    void SetUp() override {
        SyncAppFixture::SetUp();
        Json p = Json::object();
        p["id"] = kShirt;
        p["store_id"] = kStore;
        p["name"] = "Shirt";
        p["stock"] = 0.0;
        p["has_variants"] = 1;
        p["synced_at"] = "2026-01-01T00:00:00.000";
        CatalogRepository::markProductsChanged(kStore);
        awaitOrFail(AppDatabase::instance().insert("catalog_products", p));
    }

    // Options Red_M, Red_L, Blue_M under local ids, with these stocks.
    std::vector<LocalProductOption> makeOptions(const std::vector<double> &stocks) {
        ProductVariantService variants;
        const std::vector<VariantAxis> axes = {{std::nullopt, "Colour", {"Red", "Blue"}},
                                               {std::nullopt, "Size", {"M", "L"}}};
        awaitOrFail(variants.saveAxesAndRebuild(axes, VariantProductDefaults::none(), {}, kShirt, "Shirt", kStore));
        auto options = awaitOrFail(variants.loadOptions(kShirt, kStore));
        for (size_t i = 0; i < options.size(); ++i) {
            options[i].stock = i < stocks.size() ? stocks[i] : 0.0;
            awaitOrFail(variants.updateOptionLocal(options[i]));
        }
        return awaitOrFail(variants.loadOptions(kShirt, kStore));
    }
    std::map<std::string, double> optionStocks() {
        std::map<std::string, double> out;
        for (const auto &o : awaitOrFail(ProductVariantService().loadOptions(kShirt, kStore))) out[o.name] = o.stock;
        return out;
    }
    double productStock() {
        return awaitOrFail(AppDatabase::instance().queryFirst("SELECT stock FROM catalog_products WHERE id = ?",
                                                              sqldb::args(kShirt)))["stock"]
            .get<double>();
    }
    static Json optionLine(int64_t optionId, const std::string &optionName, double qty) {
        Json line = posCreatePayload("x", {PosLine{kShirt, qty, 400.0, "Shirt (" + optionName + ")"}})["items"][0];
        line["option_id"] = optionId;
        line["option_name"] = optionName;
        return line;
    }
    bool sell(const std::string &bill, std::vector<Json> lines) {
        Json payload = posCreatePayload(bill, {});
        payload["items"] = Json(std::move(lines));
        return awaitOrFail(MutationHelper::apply(page, "pos.create", std::make_shared<Json>(std::move(payload)),
                                                 {.showSnackBar = false}));
    }
};

} // namespace

TEST_F(SaleOptionStockTest, TheSoldOptionLosesTheQuantityAndTheProductKeepsTheSumOfItsOptions) {
    const auto options = makeOptions({10, 5, 2, 0});
    ASSERT_EQ(options.size(), 4u);
    ASSERT_EQ(productStock(), 17.0);
    goOffline();

    struct Case {
        const char *name;
        std::vector<Json> lines;
        std::map<std::string, double> options;
        double product;
    };
    const std::vector<Case> cases = {
        {"one option", {optionLine(options[1].id, "Red_L", 2)}, {{"Red_M", 10}, {"Red_L", 3}, {"Blue_M", 2}, {"Blue_L", 0}}, 15},
        {"two options of one product on one bill",
         {optionLine(options[0].id, "Red_M", 4), optionLine(options[2].id, "Blue_M", 1)},
         {{"Red_M", 6}, {"Red_L", 3}, {"Blue_M", 1}, {"Blue_L", 0}},
         10},
        // An option never goes below 0, and the product follows what its options hold.
        {"more than the option holds", {optionLine(options[2].id, "Blue_M", 5)},
         {{"Red_M", 6}, {"Red_L", 3}, {"Blue_M", 0}, {"Blue_L", 0}}, 9},
    };
    int bill = 0;
    for (const Case &c : cases) {
        ASSERT_TRUE(sell("7-" + std::to_string(++bill), c.lines)) << c.name;
        EXPECT_EQ(optionStocks(), c.options) << c.name;
        EXPECT_EQ(productStock(), c.product) << c.name;
    }
}

TEST_F(SaleOptionStockTest, ALineWithoutAKnownOptionTakesTheProductsOwnStock) {
    const auto options = makeOptions({10, 5, 2, 0});
    goOffline();
    Json plain = optionLine(0, "Red_M", 1);
    plain.erase("option_id");
    plain.erase("option_name");
    ASSERT_TRUE(sell("7-1", {plain, optionLine(999999, "Gone", 2)}));
    EXPECT_EQ(optionStocks(), (std::map<std::string, double>{{"Red_M", 10}, {"Red_L", 5}, {"Blue_M", 2}, {"Blue_L", 0}}));
    EXPECT_EQ(productStock(), 14.0);
}

// Options made offline, then sold offline: once the variants push gives the options their
// server ids, the queued sale goes out naming them, and the stocks still agree.
TEST_F(SaleOptionStockTest, AnOfflineSaleOfANewOptionReachesTheMarketplaceUnderTheOptionsServerId) {
    goOffline();
    const auto options = makeOptions({10, 5, 2, 0});
    ASSERT_LT(options[1].id, 0);
    ProductVariantService variants;
    ASSERT_TRUE(awaitOrFail(MutationHelper::apply(
        page, "product.variants.sync",
        std::make_shared<Json>(awaitOrFail(variants.buildSyncPayload(true, kShirt, kStore))), {.showSnackBar = false})));
    ASSERT_TRUE(sell("7-1", {optionLine(options[1].id, "Red_L", 2)}));
    EXPECT_EQ(optionStocks()["Red_L"], 3.0);

    CatalogSyncService service{DesktopStoreApi(auth->api())};
    awaitOrFail(service.pushPending(kStore));
    ASSERT_EQ(pendingRows(), 0);

    const auto now = awaitOrFail(variants.loadOptions(kShirt, kStore));
    ASSERT_EQ(now.size(), 4u);
    int64_t redL = 0;
    for (const auto &o : now)
        if (o.name == "Red_L") redL = o.id;
    EXPECT_GT(redL, 0);
    const auto &orders = server.store(kStore).entities["orders"];
    ASSERT_EQ(orders.size(), 1u);
    ASSERT_EQ(orders[0]["items"].size(), 1u);
    EXPECT_EQ(orders[0]["items"][0]["option_id"], redL);
    EXPECT_EQ(orders[0]["items"][0]["product_id"], kShirt);
    // The push carried the stocks from before the sale; the sale is still off them here.
    EXPECT_EQ(optionStocks(), (std::map<std::string, double>{{"Red_M", 10}, {"Red_L", 3}, {"Blue_M", 2}, {"Blue_L", 0}}));
    EXPECT_EQ(productStock(), 15.0);
}

// The push replaced the options while the sale was still on the bill: the sale is stored
// under the option's server id, found by its name, and takes that option's stock.
TEST_F(SaleOptionStockTest, ASaleOfAnOptionThePushReplacedMeanwhileNamesItsServerId) {
    const auto before = makeOptions({10, 5, 2, 0});
    ProductVariantService variants;
    ASSERT_TRUE(awaitOrFail(MutationHelper::apply(
        page, "product.variants.sync",
        std::make_shared<Json>(awaitOrFail(variants.buildSyncPayload(true, kShirt, kStore))), {.showSnackBar = false})));
    ASSERT_TRUE(pollUntil([this] { return pendingRows() == 0; }));
    int64_t redL = 0;
    for (const auto &o : awaitOrFail(variants.loadOptions(kShirt, kStore)))
        if (o.name == "Red_L") redL = o.id;
    ASSERT_GT(redL, 0);

    goOffline();
    ASSERT_TRUE(sell("7-1", {optionLine(before[1].id, "Red_L", 2)}));
    EXPECT_EQ(optionStocks()["Red_L"], 3.0);
    EXPECT_EQ(productStock(), 15.0);
    const auto sales = queuedPayloads("pos.create");
    ASSERT_EQ(sales.size(), 1u);
    EXPECT_EQ(sales[0]["items"][0]["option_id"], redL);
}

} // namespace sale_option_stock_test

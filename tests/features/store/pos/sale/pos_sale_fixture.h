#pragma once
// A sale-screen controller of store 7 over scripted ports, a steady clock the test moves
// and the fake marketplace behind the session's client (for the dashboard).
#include "data/api/api_client.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "platform/platform_services.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/pos_sale_fakes.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace pos_sale_testing {

inline constexpr int64_t kStore = 7;

inline LocalProduct product(int64_t id, std::string name, std::optional<std::string> sku = std::nullopt,
                            std::optional<std::string> skuCustom = std::nullopt,
                            std::optional<double> price = std::nullopt) {
    LocalProduct p;
    p.id = id;
    p.storeId = kStore;
    p.name = std::move(name);
    p.stock = 12;
    p.published = true;
    p.sku = std::move(sku);
    p.skuCustom = std::move(skuCustom);
    p.price = price;
    return p;
}

inline Json row(int64_t id, const char *name) {
    Json r = Json::object();
    r["id"] = id;
    r["name"] = name;
    return r;
}

inline Json taxRow(int64_t id, const char *name, Json rate) {
    Json r = row(id, name);
    r["rate"] = std::move(rate);
    return r;
}

inline SellerStore sellerStore(int64_t id, bool wholesale, std::optional<std::string> state = std::nullopt,
                               std::optional<std::string> stateCode = std::nullopt) {
    SellerStore s;
    s.id = id;
    s.name = "Store " + std::to_string(id);
    s.supportsWholesale = wholesale;
    s.state = std::move(state);
    s.stateCode = std::move(stateCode);
    return s;
}

class PosSaleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Registry::setSteadyClock(steady);
        client.token = server.issueToken();
    }
    void TearDown() override {
        controller.reset();
        platform::Registry::setSteadyClock(nullptr);
    }

    PosSaleController &make(bool withQuickAdd = true) {
        controller = std::make_unique<PosSaleController>(kStore, fakes.ports(withQuickAdd));
        return *controller;
    }
    PosSaleController &c() { return controller ? *controller : make(); }
    void load() { testing_support::awaitOrFail(c().loadData()); }
    // Loads a catalog of these products.
    PosSaleController &loaded(std::vector<LocalProduct> products) {
        fakes.catalog->productList = std::move(products);
        load();
        return c();
    }
    const std::vector<CartLine> &cart() { return c().bill().cart; }

    testing_support::TestEnv env;
    FakeMarketplace server;
    ApiClient client{server.origin()};
    testing_support::PosSaleFakes fakes{client};
    std::shared_ptr<testing_support::FakeSteadyClock> steady = std::make_shared<testing_support::FakeSteadyClock>();
    std::unique_ptr<PosSaleController> controller;
};

} // namespace pos_sale_testing

// A placed sale over the local catalog: the screen takes the sold stock off its own
// products and reads nothing back for that write, while a write of another screen is
// still read.
#include "data/local/app_database.h"
#include "data/local/catalog_repository.h"
#include "features/session/auth_controller.h"
#include "features/store/pos/sale/pos_sale_fixture.h"
#include "features/store/pos/shift/cashier_shift_controller.h"
#include "features/sync/mutation_helper.h"

#include <functional>
#include <optional>

namespace pos_sale_stock_once_test {

using namespace pos_sale_testing;
using testing_support::awaitOrFail;
using testing_support::pollUntil;

namespace {

// The store step of the application without the server behind it: the sale committed
// locally, its payload written back as the application writes it back.
struct LocalStore : PosMutations {
    // Runs once the sale is committed, before the screen hears back: the store step goes on
    // a while after its commit, and a sync notice's catch-up can run meanwhile.
    std::function<void()> afterCommit;
    QCoro::Task<bool> apply(QWidget *, std::string op, std::shared_ptr<Json> payload, bool, bool) override {
        mutation_detail::StoredSale sale = co_await mutation_detail::persistPosLocal(kStore, std::move(op), *payload);
        *payload = std::move(sale.payload);
        if (afterCommit) afterCommit();
        co_return true;
    }
};

class PosSaleStockOnceTest : public PosSaleFixture {
protected:
    void SetUp() override {
        PosSaleFixture::SetUp();
        env.openDatabase();
        for (const auto &[id, stock] : {std::pair<int64_t, double>{1, 10}, {2, 2}, {3, 7}}) {
            Json p = Json::object();
            p["id"] = id;
            p["store_id"] = kStore;
            p["name"] = "Product " + std::to_string(id);
            p["sku"] = "890" + std::to_string(id);
            p["price"] = 20.0;
            p["stock"] = stock;
            p["synced_at"] = "2026-03-01T10:00:00.000";
            CatalogRepository::markProductsChanged(kStore);
            awaitOrFail(AppDatabase::instance().insert("catalog_products", p));
        }
        PosSalePorts ports = fakes.ports();
        ports.catalog = appPosSalePorts(auth, shift).catalog;
        ports.mutations = store;
        controller = std::make_unique<PosSaleController>(kStore, ports);
        load();
    }
    const LocalProduct *held(int64_t id) {
        for (const LocalProduct &p : c().products())
            if (p.id == id) return &p;
        return nullptr;
    }
    double shown(int64_t id) {
        const LocalProduct *p = held(id);
        EXPECT_TRUE(p) << "product " << id << " is not shown";
        return p ? p->stock : -1;
    }
    double stored(int64_t id) {
        return awaitOrFail(AppDatabase::instance().queryFirst("SELECT stock FROM catalog_products WHERE id = ?",
                                                              sqldb::args(id)))["stock"]
            .get<double>();
    }
    // Sells 3 of product 1 and 5 of product 2.
    void sell() {
        ASSERT_TRUE(held(1) && held(2));
        c().addProductToCart(*held(1));
        c().addProductToCart(*held(2));
        c().editBill([](PosSaleModel &b) {
            b.cart[0].qty = 3;
            b.cart[1].qty = 5;
            b.syncPaymentAmount();
        });
        awaitOrFail(c().placeOrder());
        ASSERT_TRUE(c().bill().cart.empty()) << "the sale was not placed";
    }
    // What the screen does on a scan or a sync notice, until it holds every noted write.
    void catchUp() {
        c().refreshChangedProducts();
        ASSERT_TRUE(pollUntil([&] { return !c().productsBehind(); }));
    }

    std::shared_ptr<LocalStore> store = std::make_shared<LocalStore>();
    AuthController auth{"http://127.0.0.1:9"};
    CashierShiftController shift{signInOf(auth), std::make_shared<PublishedStoreSelection>()};
};

} // namespace

TEST_F(PosSaleStockOnceTest, TheSoldStockIsTakenOffOnceAndALaterWriteIsStillRead) {
    sell();
    EXPECT_DOUBLE_EQ(stored(1), 7);
    EXPECT_DOUBLE_EQ(stored(2), 0);
    EXPECT_DOUBLE_EQ(shown(1), 7);
    EXPECT_DOUBLE_EQ(shown(2), 0) << "never below 0";
    EXPECT_FALSE(c().productsBehind()) << "the sale's own stock would be read back";

    // Another screen takes stock of a sold product and of another one.
    awaitOrFail(CatalogRepository::deductStock(1, kStore, 2));
    awaitOrFail(CatalogRepository::deductStock(3, kStore, 4));
    EXPECT_TRUE(c().productsBehind());
    catchUp();
    EXPECT_DOUBLE_EQ(shown(1), 5);
    EXPECT_DOUBLE_EQ(shown(2), 0);
    EXPECT_DOUBLE_EQ(shown(3), 3);
}

// A write the screen had not read yet when the sale was placed is read with the sale's.
TEST_F(PosSaleStockOnceTest, AWriteNotYetReadWhenTheSaleIsPlacedIsReadAfterIt) {
    awaitOrFail(CatalogRepository::deductStock(1, kStore, 4));
    sell();
    EXPECT_DOUBLE_EQ(stored(1), 3);
    EXPECT_TRUE(c().productsBehind());
    catchUp();
    EXPECT_DOUBLE_EQ(shown(1), 3);
    EXPECT_DOUBLE_EQ(shown(2), 0);
    EXPECT_DOUBLE_EQ(shown(3), 7);
}

// The screen read the sale's stock before it heard the sale was stored: it is not taken
// off a second time.
TEST_F(PosSaleStockOnceTest, ACatchUpBetweenTheCommitAndTheScreenTakesTheStockOffOnce) {
    store->afterCommit = [&] {
        ASSERT_TRUE(c().productsBehind()) << "the commit is noted";
        catchUp();
    };
    sell();
    EXPECT_DOUBLE_EQ(stored(1), 7);
    ASSERT_TRUE(pollUntil([&] { return !c().productsBehind(); }));
    EXPECT_DOUBLE_EQ(shown(1), 7);
    EXPECT_DOUBLE_EQ(shown(2), 0);
    EXPECT_DOUBLE_EQ(shown(3), 7);
}

} // namespace pos_sale_stock_once_test

// The sale screen's load, its background refresh and what happens when the screen
// goes away in the middle of either.
#include "features/session/auth_controller.h"
#include "features/store/pos/sale/pos_sale_fixture.h"
#include "features/store/pos/shift/cashier_shift_controller.h"
#include "features/store/pos/estimates/pos_estimate_service.h"
#include "core/utils/errors.h"
#include "data/local/app_database.h"

#include <QSignalSpy>

namespace pos_sale_load_test {

using namespace pos_sale_testing;
using testing_support::awaitOrFail;
using testing_support::HeldGate;
using testing_support::pollUntil;

namespace {

// The refresh reads this after the estimates, the held bills and the floor, so an empty request
// list for it proves that an earlier step ended the refresh.
const std::string kDashboard = "/api/desktop/stores/7/dashboard";

class PosSaleLoadTest : public PosSaleFixture {};

// The separate layout preference is compared exactly. "Legacy", "LEGACY " and an empty text match
// neither name, so the layout stored in the settings stays in force, as it does without a
// preference.
TEST_F(PosSaleLoadTest, LayoutPreferenceWinsOnlyWhenExactlyLegacyOrStandard) {
    struct Case {
        std::optional<std::string> preference;
        std::string stored;
        std::string expected;
    };
    const Case cases[] = {
        {"legacy", "standard", "legacy"},   {"standard", "legacy", "standard"}, {"Legacy", "standard", "standard"},
        {"", "legacy", "legacy"},           {std::nullopt, "legacy", "legacy"}, {"LEGACY ", "standard", "standard"},
    };
    for (const Case &k : cases) {
        fakes.settings->stored.posUiMode = k.stored;
        fakes.settings->layoutMode = k.preference;
        // A new controller for each case keeps the layout of the previous case from carrying over.
        make();
        load();
        EXPECT_EQ(c().settings().posUiMode, k.expected) << k.preference.value_or("<none>");
        EXPECT_EQ(c().scanFocusTargetsLegacy(), k.expected == "legacy");
    }
}

// The preview is the store id and the stored counter plus one, so 41 gives "7-42". Without a
// counter, or when the preferences cannot be read, it is "7-1"; the number previewed before the
// failure is not kept.
TEST_F(PosSaleLoadTest, NextBillPreviewFallsBackToTheFirstNumberOfTheStore) {
    load();
    EXPECT_EQ(c().nextBillIdPreview(), "7-1");

    fakes.settings->billCounter = 41;
    load();
    EXPECT_EQ(c().nextBillIdPreview(), "7-42");

    // An unreadable preference store: the layout keeps the settings' value too.
    fakes.settings->failPreferences = true;
    fakes.settings->stored.posUiMode = "legacy";
    load();
    EXPECT_EQ(c().nextBillIdPreview(), "7-1");
    EXPECT_EQ(c().settings().posUiMode, "legacy");
}

// Every source except the product list fails here, and the load still succeeds. Each step guards
// itself: the counts stay 0, the settings are the defaults, and wholesale and the state keep the
// controller's initial values.
TEST_F(PosSaleLoadTest, GuardedStepsKeepTheirFallbacks) {
    fakes.records->heldCount = std::nullopt;  // a count without a value
    fakes.records->failEstimates = "no such table";
    fakes.settings->failLoad = "database locked";
    fakes.records->failMeta = "database locked";
    fakes.session->failStores = true;
    fakes.catalog->productList = {product(1, "Tea")};
    load();
    EXPECT_FALSE(c().loading());
    EXPECT_FALSE(c().loadError());
    ASSERT_EQ(c().products().size(), 1u);
    EXPECT_EQ(c().heldCount(), 0);
    EXPECT_EQ(c().openEstimateCount(), 0);
    EXPECT_EQ(c().settings(), PosSettings{});
    EXPECT_TRUE(c().supportsWholesale());
    EXPECT_EQ(c().bill().storeState, "Madhya Pradesh");

    // Only the two counts are repaired. The settings, meta and store list still fail, yet both
    // counts arrive, so one step's failure does not hold back another.
    fakes.records->heldCount = 3;
    fakes.records->failEstimates.reset();
    fakes.records->estimateCount = 2;
    load();
    EXPECT_EQ(c().heldCount(), 3);
    EXPECT_EQ(c().openEstimateCount(), 2);
}

// The store list gives the first answer and the stored meta then refines it. business_mode
// outranks supports_wholesale, which counts only as the JSON value true. A readable meta that
// mentions neither switches wholesale off even if the list allowed it, as in "empty state kept",
// while unreadable meta leaves the list's answer. An empty state does not replace the list's
// state, but the state code beside it is still taken.
TEST_F(PosSaleLoadTest, StoreInformationDecidesWholesaleAndGeography) {
    struct Case {
        const char *name;
        bool listWholesale;
        std::optional<std::string> meta;
        bool wholesale;
        const char *state;
        const char *stateCode;
    };
    const Case cases[] = {
        {"both beats supports false", false, R"({"business_mode":"both","supports_wholesale":false})", true,
         "Karnataka", "KA"},
        {"retail alone", true, R"({"business_mode":"retail"})", false, "Karnataka", "KA"},
        {"supports true", false, R"({"supports_wholesale":true})", true, "Karnataka", "KA"},
        {"supports as text", false, R"({"supports_wholesale":"true"})", false, "Karnataka", "KA"},
        {"wholesale mode", false, R"({"business_mode":"wholesale"})", true, "Karnataka", "KA"},
        {"empty state kept", true, R"({"state":"","state_code":"GJ"})", false, "Karnataka", "GJ"},
        {"state replaced", true, R"({"state":"Gujarat","state_code":"GJ","supports_wholesale":true})", true,
         "Gujarat", "GJ"},
        {"unreadable keeps the list", true, "{not json", true, "Karnataka", "KA"},
        {"no meta", false, std::nullopt, false, "Karnataka", "KA"},
    };
    for (const Case &k : cases) {
        // Store 3 comes first in the list with other data, so taking the first entry instead of
        // looking up the store by id would fail.
        fakes.session->storeList = {sellerStore(3, true), sellerStore(kStore, k.listWholesale, "Karnataka", "KA")};
        fakes.records->meta.clear();
        if (k.meta) fakes.records->meta["store_info_7"] = *k.meta;
        make();
        // Choosing wholesale before the load shows that the load puts the channel back to retail
        // when the store turns out not to support wholesale.
        c().setSaleChannel("wholesale");
        load();
        EXPECT_EQ(c().supportsWholesale(), k.wholesale) << k.name;
        EXPECT_EQ(c().saleChannel(), k.wholesale ? "wholesale" : "retail") << k.name;
        EXPECT_EQ(c().bill().storeState, k.state) << k.name;
        EXPECT_EQ(c().bill().storeStateCode, k.stateCode) << k.name;
    }
}

// The only store in the list has another id, says no to wholesale and lies in Kerala. None of that
// may leak into this store, which keeps the initial wholesale permission and geography.
TEST_F(PosSaleLoadTest, AStoreMissingFromTheAccountKeepsTheInitialGeography) {
    fakes.session->storeList = {sellerStore(3, false, "Kerala", "KL")};
    load();
    EXPECT_TRUE(c().supportsWholesale());
    EXPECT_EQ(c().bill().storeState, "Madhya Pradesh");
    EXPECT_EQ(c().bill().storeStateCode, "MP");
    EXPECT_EQ(c().bill().storeCountryCode, "91");
}

// An empty cart has nothing to lose, so each load applies the defaults again. The cost becomes the
// text of an input field: 12.5 reads "12.50", but 0 reads "0" and not "0.00".
TEST_F(PosSaleLoadTest, EmptyCartTakesTheDefaultPackagingAndPayment) {
    fakes.settings->stored.defaultPackagingCost = 12.5;
    fakes.settings->stored.defaultPayment = "UPI";
    fakes.settings->stored.defaultSaleType = 2;
    fakes.settings->stored.defaultDeliveryType = 2;
    load();
    EXPECT_EQ(c().bill().packagingController, "12.50");
    EXPECT_EQ(c().bill().paymentSplits, (std::vector<PaymentSplit>{PaymentSplit{"UPI", 0, ""}}));
    EXPECT_EQ(c().bill().saleType, 2);
    EXPECT_EQ(c().bill().deliveryType, 2);

    fakes.settings->stored.defaultPackagingCost = 0;
    load();
    EXPECT_EQ(c().bill().packagingController, "0");
}

// Once the cart has a line, the packaging cost and payment splits belong to the cashier and
// survive the reload, even though the settings hold 12.5 and CARD. The sale type and delivery type
// are not protected this way: 3 and 2 both go back to 1.
TEST_F(PosSaleLoadTest, AReloadWithLinesKeepsTheBillButResetsTheTypes) {
    fakes.settings->stored.defaultPackagingCost = 12.5;
    auto &ctl = loaded({product(1, "Tea", "tea-1", std::nullopt, 100)});
    ctl.handleBarcodeOrQuickSubmit("tea-1");
    ctl.setPackagingController("30");
    ctl.editBill([](PosSaleModel &b) {
        b.paymentSplits = {PaymentSplit{"CASH", 60, ""}, PaymentSplit{"UPI", 70, ""}};
        b.saleType = 3;
        b.deliveryType = 2;
    });

    fakes.settings->stored.defaultPayment = "CARD";
    load();
    ASSERT_EQ(cart().size(), 1u);
    EXPECT_EQ(cart()[0].qty, 1);
    EXPECT_EQ(c().bill().packagingController, "30");
    EXPECT_EQ(c().bill().paymentSplits.size(), 2u);
    EXPECT_EQ(c().bill().saleType, 1);
    EXPECT_EQ(c().bill().deliveryType, 1);
}

// The load overwrites the billing state with the one from the settings but leaves the rest of the
// billing address alone. It then copies that whole address over the delivery address, so the
// delivery city changes from Goa to Pune.
TEST_F(PosSaleLoadTest, EveryLoadResetsTheBillingGeographyAndCopiesItToDelivery) {
    fakes.settings->stored.defaultState = "Karnataka";
    fakes.settings->stored.defaultStateCode = "KA";
    auto &ctl = make();
    ctl.editBill([](PosSaleModel &b) {
        b.billingAddress.city = "Pune";
        b.deliveryAddress.city = "Goa";
    });
    load();
    EXPECT_EQ(ctl.bill().billingAddress.stateCode, "KA");
    ASSERT_TRUE(ctl.bill().billingState);
    EXPECT_EQ(ctl.bill().billingState->code, "KA");
    EXPECT_EQ(ctl.bill().deliveryAddress, ctl.bill().billingAddress);
    EXPECT_EQ(ctl.bill().deliveryAddress.city, "Pune");
}

TEST_F(PosSaleLoadTest, FirstLoadShowsProgressUntilItAppliesOnceAndAsksForTheScanFocus) {
    // The gate stops the load inside the product read, which lets the test look at the screen
    // while the load is still under way.
    HeldGate gate;
    fakes.catalog->holdProducts = &gate;
    fakes.catalog->productList = {product(1, "Tea")};
    auto &ctl = make();
    // Both spies are attached before the load starts, so the change that shows the progress
    // indicator is counted too.
    QSignalSpy changes(&ctl, &PosSaleController::changed);
    QSignalSpy focus(&ctl, &PosSaleController::scanFocusRequested);
    EXPECT_TRUE(ctl.loading());

    auto task = ctl.loadData();
    // Waiting until the gate has one waiter proves that the load has reached the product read.
    // Opening the gate earlier would make the check of the loading state depend on timing.
    ASSERT_TRUE(pollUntil([&] { return gate.waiting() == 1; }));
    EXPECT_TRUE(ctl.loading());
    gate.open();
    awaitOrFail(std::move(task));

    EXPECT_FALSE(ctl.loading());
    EXPECT_EQ(changes.count(), 2);  // the progress indicator, then the data in one change
    EXPECT_EQ(focus.count(), 1);
    // The order matters: the products are read first, and a failure there ends the load before the
    // other lists are touched.
    EXPECT_EQ(fakes.catalog->reads, (std::vector<std::string>{"products", "catalog_units", "catalog_taxes",
                                                             "catalog_categories", "catalog_brands"}));
    // The background refresh has started.
    ASSERT_TRUE(pollUntil([&] { return !fakes.remote->calls.empty(); }));

    // A reload of a store with products leaves the screen as it is meanwhile.
    changes.clear();
    // The gate is removed so that the reload can run through. A single change is expected, because
    // a screen that already has products shows no progress indicator.
    fakes.catalog->holdProducts = nullptr;
    load();
    EXPECT_EQ(changes.count(), 1);
}

// With no products to fall back on, a failed catalog read ends the load at once: the held bills
// are not counted, no bill number is previewed and no background refresh starts. The reason is
// kept in loadError() for the retry view.
TEST_F(PosSaleLoadTest, AFailedFirstCatalogReadOffersRetryAndAppliesNothing) {
    fakes.catalog->failProducts = "AppDatabase.init() not called";
    fakes.records->heldCount = 4;
    auto &ctl = make();
    load();
    EXPECT_FALSE(ctl.loading());
    ASSERT_TRUE(ctl.loadError());
    EXPECT_EQ(*ctl.loadError(), "Could not load the store's catalog: AppDatabase.init() not called");
    EXPECT_EQ(ctl.heldCount(), 0);
    EXPECT_EQ(fakes.records->heldCounts, 0);
    EXPECT_EQ(ctl.nextBillIdPreview(), "");
    EXPECT_TRUE(fakes.remote->calls.empty());

    fakes.catalog->failProducts.reset();
    fakes.catalog->productList = {product(1, "Tea")};
    bool progressShown = false;
    // The flag records a passing state that the final state cannot show: at some change the
    // controller was loading with the old error already cleared, so the progress indicator
    // replaced the retry view.
    QObject::connect(&ctl, &PosSaleController::changed, [&] { progressShown |= ctl.loading() && !ctl.loadError(); });
    // retryLoad() gives the test nothing to await, so the end of the load is found by polling.
    ctl.retryLoad();
    ASSERT_TRUE(pollUntil([&] { return !ctl.loading(); }));
    EXPECT_TRUE(progressShown);
    EXPECT_FALSE(ctl.loadError());
    EXPECT_EQ(ctl.products().size(), 1u);
    EXPECT_EQ(ctl.heldCount(), 4);
}

// The fake now lists two products but the read fails, so a size of 1 proves the old list is still
// shown. The error goes to a red bar and not to loadError(), which would replace a working screen
// with the retry view.
TEST_F(PosSaleLoadTest, AFailedReloadKeepsTheScreenAndSaysSo) {
    auto &ctl = loaded({product(1, "Tea")});
    fakes.catalog->failProducts = "disk I/O error";
    fakes.catalog->productList = {product(1, "Tea"), product(2, "Coffee")};
    load();
    EXPECT_FALSE(ctl.loading());
    EXPECT_FALSE(ctl.loadError());
    EXPECT_EQ(ctl.products().size(), 1u);
    ASSERT_EQ(fakes.messages->bars.size(), 1u);
    EXPECT_EQ(fakes.messages->bars[0].text, "Could not load the store's catalog: disk I/O error");
    EXPECT_EQ(fakes.messages->bars[0].tone, PosSnackTone::red);
}

// The task outlives its controller. When the held read returns, the load must notice that the
// controller is gone and stop before the next catalog read, the counts, the refresh or a message.
TEST_F(PosSaleLoadTest, ClosingTheScreenDuringALoadTouchesNothing) {
    HeldGate gate;
    fakes.catalog->holdProducts = &gate;
    auto task = make().loadData();
    ASSERT_TRUE(pollUntil([&] { return gate.waiting() == 1; }));
    // The controller has to go while the load is held. Resetting it after the gate opens would let
    // the load finish normally and prove nothing.
    controller.reset();
    gate.open();
    awaitOrFail(std::move(task));
    EXPECT_EQ(fakes.catalog->reads, std::vector<std::string>{"products"});
    EXPECT_EQ(fakes.records->heldCounts, 0);
    EXPECT_TRUE(fakes.remote->calls.empty());
    EXPECT_TRUE(fakes.messages->bars.empty());
}

TEST_F(PosSaleLoadTest, StartInitialisesTheBeepsAndLoads) {
    fakes.catalog->productList = {product(1, "Tea")};
    auto &ctl = make();
    ctl.start();
    EXPECT_EQ(fakes.beeps->inits, 1);
    ASSERT_TRUE(pollUntil([&] { return !ctl.loading(); }));
    EXPECT_EQ(ctl.products().size(), 1u);
}

// ---- Refresh --------------------------------------------------------------------------

class PosSaleRefreshTest : public PosSaleFixture {
protected:
    // These tests follow the refresh past the remote steps to the dashboard request, so the fake
    // remote is online by default and each test switches on the failures it needs.
    void SetUp() override {
        PosSaleFixture::SetUp();
        fakes.remote->offline = false;
    }
};

// The store may come under "store", inside a further "data" object, or under "account". When both
// names are present "store" wins, which the account with id 99 would reveal if it were taken.
TEST_F(PosSaleRefreshTest, DashboardStoreIsStoredAndGivenToTheAccount) {
    Json store = Json::object();
    store["id"] = kStore;
    store["name"] = "Fresh Name";
    store["business_mode"] = "both";
    store["state"] = "Goa";
    Json wrapped = Json::object();
    wrapped["data"] = Json::object({{"store", store}});
    Json account = Json::object({{"account", store}});
    Json both = Json::object({{"store", store}, {"account", Json::object({{"id", 99}})}});

    for (const Json &data : {wrapped, account, both}) {
        fakes.records->metaWrites.clear();
        fakes.session->updates.clear();
        server.scriptOnce("GET", kDashboard, FakeMarketplace::ok(data));
        awaitOrFail(c().refreshPosRemote());
        ASSERT_EQ(fakes.records->metaWrites.size(), 1u) << data.dump();
        EXPECT_EQ(fakes.records->metaWrites[0].first, "store_info_7");
        // The whole store object is written, not just the fields this screen uses. Comparing it as
        // parsed JSON leaves the text formatting out of the check.
        EXPECT_EQ(Json::parse(fakes.records->metaWrites[0].second), store);
        ASSERT_EQ(fakes.session->updates.size(), 1u);
        EXPECT_EQ(fakes.session->updates[0].id, kStore);
        EXPECT_EQ(fakes.session->updates[0].name, "Fresh Name");
        // The page's own fields wait for the next load.
        EXPECT_EQ(c().bill().storeState, "Madhya Pradesh");
    }
    // Three refreshes, each with the same order of steps: estimates, held bills, then the floor.
    EXPECT_EQ(fakes.remote->calls, (std::vector<std::string>{"estimates", "held", "floor", "estimates", "held",
                                                            "floor", "estimates", "held", "floor"}));
}

// A dashboard error of 500 only means that no store is written. The recounts that follow still run
// and give 5 and 3.
TEST_F(PosSaleRefreshTest, RefreshRecountsHeldBillsAndEstimates) {
    server.scriptOnce("GET", kDashboard, FakeMarketplace::fail(500, "boom"));
    fakes.records->heldCount = 5;
    fakes.records->estimateCount = 3;
    awaitOrFail(c().refreshPosRemote());
    EXPECT_TRUE(fakes.records->metaWrites.empty());
    EXPECT_EQ(c().heldCount(), 5);
    EXPECT_EQ(c().openEstimateCount(), 3);

    // A count without a value keeps the held count.
    server.scriptOnce("GET", kDashboard, FakeMarketplace::ok(Json::object()));
    // The two counters are handled separately: the held count stays at 5 for want of a new value,
    // while the estimate count still moves from 3 to 1.
    fakes.records->heldCount = std::nullopt;
    fakes.records->estimateCount = 1;
    awaitOrFail(c().refreshPosRemote());
    EXPECT_EQ(c().heldCount(), 5);
    EXPECT_EQ(c().openEstimateCount(), 1);
}

// The records say 9 and the controller says 2 and 4, so any recount after a failed step would
// show. The remote steps depend on each other's success: a failed estimate sync keeps even the
// held bills from being asked for, and a failed floor keeps the dashboard from being asked for.
TEST_F(PosSaleRefreshTest, AFailingStepEndsItSilentlyWithTheCountersKept) {
    c().setHeldCount(2);
    c().setOpenEstimateCount(4);
    fakes.records->heldCount = 9;
    fakes.records->estimateCount = 9;

    fakes.remote->failEstimates = "Request timed out. Check internet / API URL.";
    awaitOrFail(c().refreshPosRemote());
    EXPECT_EQ(fakes.remote->calls, std::vector<std::string>{"estimates"});

    fakes.remote->failEstimates.reset();
    fakes.remote->failFloor = "server error";
    awaitOrFail(c().refreshPosRemote());

    EXPECT_TRUE(server.requestsTo("GET", kDashboard).empty());
    EXPECT_EQ(fakes.records->heldCounts, 0);
    EXPECT_EQ(c().heldCount(), 2);
    EXPECT_EQ(c().openEstimateCount(), 4);
    // A background refresh was not asked for by the cashier, so its failures put no message on the
    // screen.
    EXPECT_TRUE(fakes.messages->bars.empty());

    // A store object the account cannot read: the meta is written, the refresh ends there.
    fakes.remote->failFloor.reset();
    // The store object has no id. Writing the meta comes before handing the store to the account,
    // so one write is found but no account update, and the counters are not recounted.
    server.scriptOnce("GET", kDashboard, FakeMarketplace::ok(Json::object({{"store", Json::object({{"name", "x"}})}})));
    awaitOrFail(c().refreshPosRemote());
    EXPECT_EQ(fakes.records->metaWrites.size(), 1u);
    EXPECT_TRUE(fakes.session->updates.empty());
    EXPECT_EQ(c().heldCount(), 2);
}

// The same rule as for a load: after the held step the refresh finds its controller gone and ends.
// The dashboard is scripted with a valid store so that a refresh that wrongly went on would leave
// visible traces.
TEST_F(PosSaleRefreshTest, ClosingTheScreenDuringARefreshTouchesNothing) {
    HeldGate gate;
    fakes.remote->holdEstimates = &gate;
    server.script("GET", kDashboard, FakeMarketplace::ok(Json::object({{"store", Json::object({{"id", kStore}})}})));
    auto task = make().refreshPosRemote();
    ASSERT_TRUE(pollUntil([&] { return gate.waiting() == 1; }));
    controller.reset();
    gate.open();
    awaitOrFail(std::move(task));
    EXPECT_EQ(fakes.remote->calls, std::vector<std::string>{"estimates"});
    EXPECT_TRUE(server.requestsTo("GET", kDashboard).empty());
    EXPECT_TRUE(fakes.records->metaWrites.empty());
    EXPECT_TRUE(fakes.session->updates.empty());
    EXPECT_EQ(fakes.records->heldCounts, 0);
}

// ---- The real ports -------------------------------------------------------------------

TEST(PosSaleRealPortsTest, LoadsFromTheLocalDatabaseAndThePreferences) {
    // Declared first and so destroyed last, after the controllers that use the database and
    // preferences it sets up.
    testing_support::TestEnv env;
    env.openDatabase();
    // Two held orders belong to store 7 and one to store 8, so the expected count of 2 also proves
    // that the query filters by store.
    awaitOrFail(AppDatabase::instance().execute(
        "INSERT INTO held_orders (store_id, cart_json, created_at) VALUES (7, '[]', 'now'), (7, '[]', 'now'), "
        "(8, '[]', 'now')"));
    awaitOrFail(AppDatabase::setMeta("store_info_7", R"({"business_mode":"retail","state":"Goa","state_code":"GA"})"));
    // The key ends in the store id, so the layout choice is kept for each store separately.
    platform::Registry::preferences().setString("pos_ui_mode_7", "legacy");

    AuthController auth("http://127.0.0.1:9");
    CashierShiftController shift(signInOf(auth), std::make_shared<PublishedStoreSelection>());
    PosSaleController ctl(kStore, appPosSalePorts(auth, shift));
    awaitOrFail(ctl.loadData());

    EXPECT_FALSE(ctl.loadError());
    EXPECT_TRUE(ctl.products().empty());
    EXPECT_EQ(ctl.heldCount(), 2);
    EXPECT_EQ(ctl.openEstimateCount(), 0);
    EXPECT_EQ(ctl.nextBillIdPreview(), "7-1");
    EXPECT_EQ(ctl.settings().posUiMode, "legacy");
    // This test gives the account no stores, so the local meta alone supplies the retail mode and
    // the state code GA.
    EXPECT_FALSE(ctl.supportsWholesale());
    EXPECT_EQ(ctl.bill().storeStateCode, "GA");
}

// Runs a refresh through the real ports in both directions: an estimate that exists only locally
// must reach the server, and a held bill that exists only on the server must reach the local
// database. The counters are then taken from local records.
TEST(PosSaleRealPortsTest, RefreshSyncsTheMirrorsThenStoresTheDashboardStore) {
    testing_support::TestEnv env;
    env.openDatabase();
    FakeMarketplace server;
    AuthController auth(server.origin());
    // The token is set directly, so the requests are authorised without a sign-in adding its own
    // requests to the list checked below.
    auth.api().token = server.issueToken();
    CashierShiftController shift(signInOf(auth), std::make_shared<PublishedStoreSelection>());
    // An estimate saved offline, and a held bill already on the server.
    awaitOrFail(PosEstimateService::save(Json::array(), Json::object(), std::nullopt, std::nullopt, std::nullopt,
                                         kStore, Json::object()));
    Json held = Json::object();
    held["server_id"] = 501;
    held["client_ref"] = "held-501";
    held["customer_name"] = "Walk-in Customer";
    held["cart"] = Json::array();
    held["created_at"] = "2026-03-01T09:00:00.000";
    server.store(kStore).heldOrders.push_back(held);

    PosSaleController ctl(kStore, appPosSalePorts(auth, shift));
    awaitOrFail(ctl.refreshPosRemote());

    // One estimate on the server and one open estimate locally: the sync uploads the saved one and
    // does not count it a second time when the server's list comes back.
    EXPECT_EQ(server.store(kStore).estimates.size(), 1u);
    EXPECT_EQ(ctl.openEstimateCount(), 1);
    EXPECT_EQ(ctl.heldCount(), 1);
    // Only GET requests are compared, because uploading the estimate adds a request of another
    // kind.
    std::vector<std::string> gets;
    for (const auto &r : server.requests())
        if (r.method == "GET") gets.push_back(r.path);
    EXPECT_EQ(gets, (std::vector<std::string>{"/api/desktop/stores/7/pos/estimates", "/api/desktop/stores/7/pos/held-orders",
                                              "/api/desktop/stores/7/pos/floor", "/api/desktop/stores/7/dashboard"}));
    const auto meta = awaitOrFail(AppDatabase::getMeta("store_info_7"));
    ASSERT_TRUE(meta);
    EXPECT_EQ(Json::parse(*meta)["name"], "Demo Kirana Store");
    // The account began this test without stores, so the refresh adds a store it does not know yet
    // as well as updating known ones.
    ASSERT_EQ(auth.stores().size(), 1u);
    EXPECT_EQ(auth.stores()[0].id, kStore);
}

// The database is deliberately not opened. The real catalog port then fails in the first read, and
// its message must reach loadError() unchanged after the prefix.
TEST(PosSaleRealPortsTest, WithoutADatabaseTheFirstLoadOffersRetry) {
    testing_support::TestEnv env;
    AuthController auth("http://127.0.0.1:9");
    CashierShiftController shift(signInOf(auth), std::make_shared<PublishedStoreSelection>());
    PosSaleController ctl(kStore, appPosSalePorts(auth, shift));
    awaitOrFail(ctl.loadData());
    ASSERT_TRUE(ctl.loadError());
    EXPECT_EQ(*ctl.loadError(), "Could not load the store's catalog: AppDatabase.init() not called");
}

TEST(PosSaleControllerPortsTest, EveryPortButTheQuickAddFormIsRequired) {
    testing_support::TestEnv env;
    ApiClient client("http://127.0.0.1:9");
    testing_support::PosSaleFakes fakes(client);
    // Passing false leaves out the quick-add form, the one port the controller can be built
    // without.
    EXPECT_NO_THROW(PosSaleController(kStore, fakes.ports(false)));
    PosSalePorts ports = fakes.ports();
    // The ports are removed in the order beeps, records, but the message names records first: the
    // list follows the controller's own order. It also names every absent port at once instead of
    // stopping at the first.
    ports.beeps.reset();
    ports.records.reset();
    try {
        PosSaleController ctl(kStore, ports);
        ADD_FAILURE() << "no error";
    } catch (const ArgumentError &e) {
        EXPECT_STREQ(e.what(), "PosSaleController without ports: records, beeps");
    }
}

} // namespace

} // namespace pos_sale_load_test

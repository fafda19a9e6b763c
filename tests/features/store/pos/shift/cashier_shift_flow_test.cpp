// A cashier's shift end to end against the fake marketplace: open, sell through the
// outbox, watch the chip, close and hand the server's summary to the Z-report.
#include "features/store/pos/shift/cashier_shift_controller.h"

#include "core/utils/selected_store.h"
#include "data/api/api_client.h"
#include "data/api/desktop_store_api.h"
#include "data/sync/catalog_sync_service.h"
#include "features/session/auth_controller.h"
#include "features/session/store_session_controller.h"
#include "features/store/pos/shift/cashier_shift_fakes.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/fake_secret_store.h"
#include "support/test_env.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace cashier_shift_flow_test {

using namespace shift_testing;
using testing_support::awaitOrFail;

namespace {

// The push path scripted further down spells the same 7 out as text, so a change here has to be
// made there as well.
constexpr int64_t kStore = 7;

// Builds a pos.create payload in which the bill number serves as both the client id and the bill
// id. The net payable is the wallet part plus the splits: 25.5 + 10 + 4.5 with a wallet of 30
// gives 70.
Json sale(const std::string &bill, std::optional<int64_t> shiftId, std::vector<std::pair<std::string, double>> splits,
          double wallet = 0) {
    Json p = Json::object();
    p["client_uuid"] = bill;
    p["pos_bill_id"] = bill;
    // Without a shift the key is left out altogether instead of being sent as null.
    if (shiftId) p["cashier_shift_id"] = *shiftId;
    Json list = Json::array();
    double total = wallet;
    for (const auto &[method, amount] : splits) {
        list.push_back(Json{{"method", method}, {"amount", amount}});
        total += amount;
    }
    Json payment = Json::object();
    // A mixed bill takes the method of its first split, so CASH 40 plus card 60 is marked CASH.
    // The empty check also keeps splits[0] from being read on an empty list.
    payment["method"] = splits.empty() ? "CASH" : splits[0].first;
    payment["splits"] = list;
    payment["wallet_amount"] = wallet;
    payment["cc_amount"] = 0.0;
    p["payment"] = payment;
    p["payments"] = list;
    p["summary"] = Json{{"net_payable", total}};
    p["items"] = Json::array();
    return p;
}

// Joins the real controller, outbox and API client to a fake server, with scripted dialogs and a
// recording printer. Members are built in the order written and destroyed in reverse, so the
// server comes before the client that needs its origin, and the client before the outbox and
// controller that use it.
class CashierShiftFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.openDatabase();
        // The token is put straight into the client, so these tests start signed in without going
        // through a login.
        client.token = server.issueToken();
        selected_store::set(kStore);
    }
    // The selection lives outside the fixture, so it is cleared here to keep the next test from
    // inheriting it.
    void TearDown() override { selected_store::set(std::nullopt); }

    // The sale screen's path: queued in the outbox, then pushed.
    void sell(Json payload) {
        // Queueing is awaited before the push starts, so that push finds the sale in the outbox.
        // The payload is moved away here and must not be read afterwards.
        awaitOrFail(sync.enqueue("pos.create", std::move(payload), kStore));
        awaitOrFail(sync.pushPending(kStore));
    }

    testing_support::TestEnv env;
    FakeMarketplace server;
    ApiClient client{server.origin()};
    CatalogSyncService sync{DesktopStoreApi(client)};
    // Shared with the controller, so a test can queue answers after construction and still read
    // what was asked.
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::shared_ptr<RecordingZReport> zReport = std::make_shared<RecordingZReport>();
    CashierShiftController controller{std::make_shared<ClientSignIn>(client),
                                      std::make_shared<PublishedStoreSelection>(), prompts, zReport};
    // Serves just as the parent handed to the dialogs; the scripted ones ignore it, so it is not
    // shown.
    QWidget screen;
};

} // namespace

TEST_F(CashierShiftFlowTest, OpenSellCloseAndPrint) {
    awaitOrFail(controller.refresh());
    EXPECT_EQ(controller.statusChipLabel(), "Open shift");

    prompts->openingCash = {QStringLiteral("500")};
    ASSERT_TRUE(awaitOrFail(controller.ensureOpenShift(&screen)));
    const auto shiftId = controller.shiftId();
    // An empty id would make sale() leave the shift out, and the sales below would then belong to
    // no shift.
    ASSERT_TRUE(shiftId);
    EXPECT_EQ(controller.statusChipLabel(), "Shift open · 500");

    sell(sale("7-1", shiftId, {{"CASH", 100.0}}));
    // The local note and the server's own sum cover the same 100. After the refresh the chip reads
    // 500 + 100 = 600 and not 700, so the sale is not counted twice.
    controller.noteLocalCashSale(100);
    // A UPI sale adds to revenue but not to the drawer, so the expected cash stays at 600.
    sell(sale("7-2", shiftId, {{"UPI", 50.0}}));
    awaitOrFail(controller.refresh());
    EXPECT_EQ(controller.statusChipLabel(), "Shift open · 600");

    // Counted 590 against 600 expected gives the -10 shortage below. The spaces around the note
    // are there to show that it reaches the server trimmed.
    prompts->closeAnswers = {CloseShiftAnswer{QStringLiteral("590"), QStringLiteral("  drawer short  ")}};
    prompts->printAnswers = {true};
    awaitOrFail(controller.promptCloseShift(&screen, QStringLiteral("Demo Kirana Store")));

    // Stops the test here if no dialog was asked, since indexing an empty vector is undefined.
    ASSERT_EQ(prompts->closeModels.size(), 1u);
    EXPECT_DOUBLE_EQ(prompts->closeModels[0].expectedCash(), 600);
    EXPECT_FALSE(controller.hasOpenShift());
    EXPECT_EQ(controller.statusChipLabel(), "Open shift");

    ASSERT_EQ(zReport->calls.size(), 1u);
    EXPECT_EQ(zReport->calls[0].storeLabel, "Demo Kirana Store");
    Json report = zReport->calls[0].summary;
    EXPECT_EQ(report["cashier_name"], "Demo Seller");
    EXPECT_EQ(report["opening_cash"], 500.0);
    EXPECT_EQ(report["total_cash_sales"], 100.0);
    EXPECT_EQ(report["total_upi_sales"], 50.0);
    EXPECT_EQ(report["total_card_sales"], 0.0);
    EXPECT_EQ(report["orders_count"], 2);
    EXPECT_EQ(report["total_revenue"], 150.0);
    EXPECT_EQ(report["expected_cash"], 600.0);
    EXPECT_EQ(report["closing_cash_reported"], 590.0);
    EXPECT_EQ(report["cash_difference"], -10.0);
    EXPECT_EQ(report["variance_label"], "Shortage");
    EXPECT_EQ(report["open_floor_holds"], 0);
    // The times depend on the clock, so just their type is checked.
    for (const char *key : {"start_time", "end_time"}) EXPECT_TRUE(report[key].is_string()) << key;

    const auto &closed = server.store(kStore).closedShifts;
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(json_util::get(closed[0], "notes"), "drawer short");
}

// A cash sale still queued when the shift closes: the close sends it first, so the
// server's figures count it; what still cannot be sent is named in the dialog.
TEST_F(CashierShiftFlowTest, ClosingSendsTheShiftsQueuedSalesFirstAndNamesThoseStillUnsent) {
    prompts->openingCash = {QStringLiteral("500")};
    ASSERT_TRUE(awaitOrFail(controller.ensureOpenShift(&screen)));
    const auto first = controller.shiftId();
    // Queued without a push, unlike sell(), so the server does not know this sale until the close
    // sends it.
    awaitOrFail(sync.enqueue("pos.create", sale("7-1", first, {{"CASH", 100.0}}), kStore));
    controller.noteLocalCashSale(100);
    EXPECT_EQ(controller.statusChipLabel(), "Shift open · 600");

    // 600 matches just when the server has counted the queued 100 on top of the opening 500, which
    // is what the "Matched" label below proves.
    prompts->closeAnswers = {CloseShiftAnswer{QStringLiteral("600"), QString()}};
    prompts->printAnswers = {false};
    awaitOrFail(controller.promptCloseShift(&screen, QStringLiteral("Demo Kirana Store")));
    ASSERT_EQ(prompts->closeModels.size(), 1u);
    EXPECT_DOUBLE_EQ(prompts->closeModels[0].expectedCash(), 600);
    EXPECT_EQ(prompts->closeModels[0].unsentNote(), std::nullopt);
    ASSERT_EQ(server.store(kStore).closedShifts.size(), 1u);
    const Json report = server.store(kStore).closedShifts[0]["summary"];
    EXPECT_EQ(report["total_cash_sales"], 100.0);
    EXPECT_EQ(report["variance_label"], "Matched");

    // The next shift's sales cannot reach the server: the close says how many are waiting.
    prompts->openingCash = {QStringLiteral("500")};
    ASSERT_TRUE(awaitOrFail(controller.ensureOpenShift(&screen)));
    const auto second = controller.shiftId();
    // Makes the push fail, so the sales queued next are still waiting when the close dialog opens.
    server.script("POST", "/api/desktop/stores/7/sync/push", FakeMarketplace::fail(503, "Down"));
    awaitOrFail(sync.enqueue("pos.create", sale("7-2", second, {{"CASH", 50.0}}), kStore));
    awaitOrFail(sync.enqueue("pos.create", sale("7-3", second, {{"UPI", 20.0}}), kStore));
    awaitOrFail(sync.enqueue("pos.create", sale("7-0", first, {{"CASH", 5.0}}), kStore));  // not this shift's
    prompts->closeAnswers = {};  // cancelled: the shift stays open
    awaitOrFail(controller.promptCloseShift(&screen, QStringLiteral("Demo Kirana Store")));
    // The models pile up over both closes, so this shift's dialog is the second entry.
    ASSERT_EQ(prompts->closeModels.size(), 2u);
    // Three sales are waiting, but 7-0 carries the first shift's id, which leaves two for this
    // one.
    EXPECT_EQ(prompts->closeModels[1].unsentSales(), 2);
    EXPECT_EQ(prompts->closeModels[1].unsentNote(), "2 sales of this shift are not sent yet");
    EXPECT_TRUE(controller.hasOpenShift());
}

TEST_F(CashierShiftFlowTest, ServerSumsOnlyTheShiftsOwnSalesOnce) {
    // The amount is typed with a thousands comma and must be read as 1000, or the 1040 at the end
    // would not come out.
    prompts->openingCash = {QStringLiteral("1,000")};
    ASSERT_TRUE(awaitOrFail(controller.promptOpenShift(&screen)));
    const auto id = controller.shiftId();

    sell(sale("7-1", id, {{"CASH", 40.0}, {"card", 60.0}}));
    // The two Paytm splits differ in their surrounding spaces and must merge: 25.5 + 4.5 = 30.
    // With Custom 10 the other sales make 40, while the wallet's 30 is summed apart.
    sell(sale("7-2", id, {{" Paytm ", 25.5}, {"Custom", 10.0}, {"Paytm", 4.5}}, 30.0));
    sell(sale("7-3", std::nullopt, {{"CASH", 999.0}}));        // no shift
    sell(sale("7-4", *id + 1, {{"CASH", 999.0}}));             // another shift
    // A replayed push of the same sale counts once.
    awaitOrFail(DesktopStoreApi(client).syncPush(kStore, "pos.create", sale("7-1", id, {{"CASH", 40.0}, {"card", 60.0}})));

    awaitOrFail(controller.refresh());
    Json summary = *controller.summary();
    EXPECT_EQ(summary["total_cash_sales"], 40.0);
    EXPECT_EQ(summary["total_card_sales"], 60.0);
    EXPECT_EQ(summary["total_upi_sales"], 0.0);
    // Comparing whole arrays checks the order of the methods as well as their sums.
    EXPECT_EQ(summary["other_methods"], Json::parse(R"([{"method":"Paytm","amount":30.0},{"method":"Custom","amount":10.0}])"));
    EXPECT_EQ(summary["total_other_sales"], 40.0);
    EXPECT_EQ(summary["total_wallet_sales"], 30.0);
    // Bills 7-1 and 7-2 count; the replay, the sale without a shift and the other shift's sale do
    // not.
    EXPECT_EQ(summary["orders_count"], 2);
    // Opening 1000 plus the 40 cash split; the card, wallet and other parts stay out of the
    // drawer.
    EXPECT_EQ(summary["expected_cash"], 1040.0);
    EXPECT_EQ(controller.statusChipLabel(), "Shift open · 1040");
}

// The app's own session objects behind the two ports, re-bound as the root view does.
TEST_F(CashierShiftFlowTest, FollowsTheSignInAndTheSelectedStore) {
    platform::Registry::setSecretStore(std::make_shared<testing_support::FakeSecretStore>());
    AuthController auth(server.origin());
    StoreSessionController session;
    CashierShiftController shift(signInOf(auth), storeSelectionOf(session), prompts, zReport);
    // Captures the local objects by reference. The controller is the context object of both
    // connections, so Qt drops them when it is destroyed, which happens before the session objects
    // go.
    const auto rebind = [&] { shift.bind(signInOf(auth), storeSelectionOf(session)); };
    QObject::connect(&auth, &AuthController::changed, &shift, rebind);
    QObject::connect(&session, &StoreSessionController::changed, &shift, rebind);

    Json open = Json{{"id", 4242}, {"status", "OPEN"}, {"opening_cash", 250.0}};
    // The shift is open on the server before anyone signs in, so finding none at first comes from
    // the missing sign-in and not from missing data.
    server.store(kStore).openShift = open;
    session.selectStore(kStore);
    awaitOrFail(shift.refresh());
    EXPECT_FALSE(shift.hasOpenShift());  // not signed in yet
    // Signed out, a refresh must not even contact the server.
    EXPECT_TRUE(server.requests().empty());

    ASSERT_TRUE(awaitOrFail(auth.login(FakeMarketplace::kDemoPhone, FakeMarketplace::kDemoPassword)));
    awaitOrFail(shift.refresh());
    EXPECT_EQ(shift.shiftId(), 4242);
    EXPECT_EQ(shift.statusChipLabel(), "Shift open · 250");

    session.clearSelection();  // "Switch Store"
    // The sign-in is still valid here; losing the store alone is enough to drop the shift.
    awaitOrFail(shift.refresh());
    EXPECT_FALSE(shift.hasOpenShift());
}

} // namespace cashier_shift_flow_test

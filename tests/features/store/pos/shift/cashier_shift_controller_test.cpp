/*
 * Puts the shift controller through refreshing, opening, closing and re-binding, with a fake
 * marketplace server on one side and scripted prompts on the other. A test sets up the server's
 * shift or a single reply, awaits a controller task, then checks the controller's state, the
 * requests the server recorded, and the dialogs, messages and report calls the fakes recorded.
 * Server state, scripts and fakes live as long as the test, while the controller can be replaced
 * to play a restart. Replies that refuse and requests that get no reply are kept apart throughout,
 * because the controller treats them differently.
 */
#include "features/store/pos/shift/cashier_shift_controller.h"

#include "data/api/api_client.h"
#include "features/store/pos/shift/cashier_shift_fakes.h"
#include "platform/platform_services.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>

namespace cashier_shift_controller_test {

using namespace shift_testing;
using testing_support::awaitOrFail;
using testing_support::pollUntil;

namespace {

constexpr int64_t kStore = 7;
const std::string kCurrent = "/api/desktop/stores/7/pos/shifts/current";
const std::string kOpen = "/api/desktop/stores/7/pos/shifts/open";
std::string closePath(int64_t id) { return "/api/desktop/stores/7/pos/shifts/" + std::to_string(id) + "/close"; }

// A null status leaves the key out altogether, which is how a case describes a shift that carries
// no status.
Json shift(int64_t id, Json status, double opening) {
    Json s = Json::object();
    s["id"] = id;
    if (!status.is_null()) s["status"] = status;
    s["opening_cash"] = opening;
    return s;
}

// Reply of the current-shift request. With a null shiftValue the "shift" key is still sent, as
// null, and that is how the server says that no shift is open.
FakeMarketplace::Script current(Json shiftValue, Json summary = nullptr, int holds = 0) {
    Json data = Json::object();
    data["shift"] = shiftValue;
    data["summary"] = summary;
    data["open_floor_holds"] = holds;
    return FakeMarketplace::ok(data);
}

Json cashSummary(double cash) {
    Json s = Json::object();
    s["total_cash_sales"] = cash;
    return s;
}

// The connection breaks with no reply at all, unlike FakeMarketplace::fail, which is an answer
// that refuses.
FakeMarketplace::Script dropped() {
    FakeMarketplace::Script s;
    s.dropConnection = true;
    return s;
}

// Member order matters: the client takes its address from the server and the sign-in takes the
// client, so each is declared after what it needs and destroyed before it.
class CashierShiftTest : public ::testing::Test {
protected:
    void SetUp() override { client.token = server.issueToken(); }
    // The controller goes first, while the fakes, the client and the server are all still alive.
    void TearDown() override { controller.reset(); }

    // Replaces any controller made before, so references and signal spies on the old one must not
    // be used afterwards. The fakes are shared and carry on, counters included.
    CashierShiftController &make() {
        controller = std::make_unique<CashierShiftController>(auth, store, prompts, zReport);
        return *controller;
    }
    // Creates the controller on first use, so a test can change the fakes or the server before it
    // exists.
    CashierShiftController &c() { return controller ? *controller : make(); }
    void refresh() { awaitOrFail(c().refresh()); }
    // The reply is scripted for one request only, so a later refresh meets the server's own state
    // again.
    void refreshWith(FakeMarketplace::Script reply) {
        server.scriptOnce("GET", kCurrent, std::move(reply));
        refresh();
    }
    // A store with an open shift of the server's own.
    int64_t openOnServer(double opening) {
        // Writes straight into the server's state. The controller learns of this shift only when
        // it next asks for the current one.
        Json s = shift(server.nextServerId(), "OPEN", opening);
        server.store(kStore).openShift = s;
        return s["id"].get<int64_t>();
    }

    testing_support::TestEnv env;
    FakeMarketplace server;
    ApiClient client{server.origin()};
    std::shared_ptr<FakeSignIn> auth = std::make_shared<FakeSignIn>(client);
    std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>(kStore);
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::shared_ptr<RecordingZReport> zReport = std::make_shared<RecordingZReport>();
    std::unique_ptr<CashierShiftController> controller;
    std::unique_ptr<QWidget> screen = std::make_unique<QWidget>();
};

} // namespace

TEST_F(CashierShiftTest, StartsEmptyWithoutTalkingToAnyone) {
    // The spy is attached after construction, so it counts only what is emitted from then on.
    QSignalSpy spy(&make(), &CashierShiftController::changed);
    EXPECT_FALSE(c().hasOpenShift());
    EXPECT_EQ(c().shiftId(), std::nullopt);
    EXPECT_EQ(c().statusChipLabel(), "Open shift");
    EXPECT_EQ(c().openFloorHolds(), 0);
    EXPECT_EQ(c().localCashSales(), 0.0);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CashierShiftTest, ChipAndOpenStateFollowTheServersShift) {
    // The chip shows opening cash plus cash sales: 500 + 1200 gives 1700 without decimals, while
    // 500 + 1200.5 gives 1700.50. Status is compared without regard to case, and a shift with no
    // status does not count as open.
    struct Case {
        const char *name;
        Json shiftValue;
        Json summary;
        bool open;
        const char *chip;
    } cases[] = {
        {"whole", shift(3, "OPEN", 500), cashSummary(1200), true, "Shift open · 1700"},
        {"paise", shift(4, "OPEN", 500), cashSummary(1200.5), true, "Shift open · 1700.50"},
        {"lower case", shift(5, "open", 500), nullptr, true, "Shift open · 500"},
        {"no status", shift(6, nullptr, 500), cashSummary(10), false, "Open shift"},
        {"closed", shift(7, "CLOSED", 500), nullptr, false, "Open shift"},
        {"no shift", nullptr, nullptr, false, "Open shift"},
    };
    // All cases share one controller, and each shift has its own id. With a repeated id the larger
    // local figure would carry over, and "lower case" would show more than its 500.
    for (const auto &k : cases) {
        refreshWith(current(k.shiftValue, k.summary));
        EXPECT_EQ(c().hasOpenShift(), k.open) << k.name;
        EXPECT_EQ(c().statusChipLabel().toStdString(), k.chip) << k.name;
    }
}

TEST_F(CashierShiftTest, LocalCashSalesAddUpAndMeetTheServersFigure) {
    // The server starts at zero cash sales, so the three local sales of 100 make up the whole 300,
    // and the chip shows 500 + 300 = 800.
    refreshWith(current(shift(11, "OPEN", 500), cashSummary(0)));
    QSignalSpy spy(&c(), &CashierShiftController::changed);
    for (int i = 0; i < 3; ++i) c().noteLocalCashSale(100);
    EXPECT_EQ(spy.count(), 3);
    EXPECT_DOUBLE_EQ(c().cashSalesSoFar(), 300);
    EXPECT_EQ(c().statusChipLabel(), "Shift open · 800");

    // Nothing to note: no notification, no change.
    spy.clear();
    c().noteLocalCashSale(0);
    c().noteLocalCashSale(-5);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_DOUBLE_EQ(c().localCashSales(), 300);

    // The same shift: the server's figure wins only when larger.
    refreshWith(current(shift(11, "OPEN", 500), cashSummary(200)));
    // The local 300 beats the server's 200, which may not include the latest sales yet, so
    // expected cash stays at 500 + 300 = 800.
    EXPECT_DOUBLE_EQ(c().localCashSales(), 300);
    EXPECT_DOUBLE_EQ(c().expectedCashSoFar(), 800);
    refreshWith(current(shift(11, "OPEN", 500), cashSummary(450)));
    EXPECT_DOUBLE_EQ(c().localCashSales(), 450);

    // Another shift takes the server's figure, even a smaller one.
    refreshWith(current(shift(12, "OPEN", 100), cashSummary(20)));
    // Keeping the larger figure here would carry 450 from shift 11 into shift 12. The chip
    // confirms the change with 100 + 20 = 120.
    EXPECT_DOUBLE_EQ(c().localCashSales(), 20);
    EXPECT_EQ(c().statusChipLabel(), "Shift open · 120");

    // Paise are kept to two decimals.
    c().noteLocalCashSale(0.1);
    c().noteLocalCashSale(0.2);
    EXPECT_DOUBLE_EQ(c().localCashSales(), 20.3);

    // No open shift: nothing is noted.
    refreshWith(current(nullptr));
    // Cleared after the refresh, which emits notifications of its own.
    spy.clear();
    c().noteLocalCashSale(100);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_DOUBLE_EQ(c().localCashSales(), 0);
}

TEST_F(CashierShiftTest, RefreshWithoutStoreOrSignInClearsAndNotifiesOnce) {
    struct Case {
        const char *name;
        std::optional<int64_t> store;
        bool signedIn;
    } cases[] = {{"no store", std::nullopt, true}, {"store 0", 0, true}, {"signed out", kStore, false}};
    for (const auto &k : cases) {
        // The case before left the store or the sign-in unusable, and without both the refresh
        // below would never ask for the shift.
        store->id = kStore;
        auth->loggedIn = true;
        refreshWith(current(shift(3, "OPEN", 500), cashSummary(10), 2));
        // Makes sure there is something to clear; otherwise the checks below would pass on an
        // empty controller.
        ASSERT_TRUE(c().hasOpenShift());
        c().noteLocalCashSale(50);
        // Drops the request of the preparing refresh, so the empty list at the end speaks for the
        // second refresh alone.
        server.clearRequests();

        store->id = k.store;
        auth->loggedIn = k.signedIn;
        QSignalSpy spy(&c(), &CashierShiftController::changed);
        refresh();
        // One notification, against two for a refresh that goes to the server.
        EXPECT_EQ(spy.count(), 1) << k.name;
        EXPECT_FALSE(c().shift()) << k.name;
        EXPECT_FALSE(c().summary()) << k.name;
        EXPECT_EQ(c().openFloorHolds(), 0) << k.name;
        EXPECT_EQ(c().localCashSales(), 0.0) << k.name;
        EXPECT_TRUE(server.requests().empty()) << k.name;
    }
}

// A refusal is still an answer, so the shift, its summary and the local cash sales are dropped.
// The count of floor holds stays at the last value the server gave.
TEST_F(CashierShiftTest, RefuseClearsTheShiftButKeepsFloorHoldsAndNotifiesTwice) {
    refreshWith(current(shift(3, "OPEN", 500), cashSummary(10), 2));
    c().noteLocalCashSale(50);
    QSignalSpy spy(&c(), &CashierShiftController::changed);
    refreshWith(FakeMarketplace::fail(500, "Server error"));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(c().shift());
    EXPECT_FALSE(c().summary());
    EXPECT_EQ(c().localCashSales(), 0.0);
    EXPECT_EQ(c().openFloorHolds(), 2);
}

TEST_F(CashierShiftTest, NoReplyKeepsEveryField) {
    refreshWith(current(shift(3, "OPEN", 500), cashSummary(10), 2));
    c().noteLocalCashSale(50);
    // make_tuple copies the values, so the later refreshes cannot change this snapshot.
    const auto before = std::make_tuple(c().shift(), c().summary(), c().openFloorHolds(), c().localCashSales());

    QSignalSpy spy(&c(), &CashierShiftController::changed);
    // A script for one request would be used up by the first try, and the resend would then reach
    // the server's own state, which has no open shift.
    server.script("GET", kCurrent, dropped());  // every try: the network resends a dropped request once
    refresh();
    server.clearScripts();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(std::make_tuple(c().shift(), c().summary(), c().openFloorHolds(), c().localCashSales()), before);

    // The reply that stands for the time-out is no answer either: billing goes on.
    client.timeout = std::chrono::milliseconds(150);
    FakeMarketplace::Script silent;
    silent.neverAnswer = true;
    refreshWith(silent);
    EXPECT_TRUE(c().hasOpenShift());
    EXPECT_EQ(std::make_tuple(c().shift(), c().summary(), c().openFloorHolds(), c().localCashSales()), before);
}

// The remembered shift lives outside the controller. A new controller starts with no open shift
// and falls back on the memory only when its request gets no reply.
TEST_F(CashierShiftTest, RememberedShiftCarriesSalesThroughARestartWithoutNetwork) {
    const int64_t id = openOnServer(500);
    refresh();
    ASSERT_TRUE(c().hasOpenShift());
    make();  // the next run of the application
    EXPECT_FALSE(c().hasOpenShift());

    server.script("GET", kCurrent, dropped());
    // With no connection the remembered shift is enough: the call returns true and the cashier is
    // not asked to open another one.
    EXPECT_TRUE(awaitOrFail(c().ensureOpenShift(screen.get())));
    EXPECT_EQ(prompts->openAsked, 0);
    EXPECT_EQ(c().shiftId(), id);
    EXPECT_EQ(c().statusChipLabel(), "Shift open · 500");
    c().noteLocalCashSale(120);
    EXPECT_EQ(c().statusChipLabel(), "Shift open · 620");

    // The first answer of the server replaces what was remembered.
    server.clearScripts();
    // An answer of "no shift" has to wipe the memory as well. If it did not, the third controller
    // below would bring the ended shift back instead of asking.
    server.store(kStore).openShift.reset();
    refresh();
    EXPECT_FALSE(c().hasOpenShift());
    make();
    server.script("GET", kCurrent, dropped());
    EXPECT_FALSE(awaitOrFail(c().ensureOpenShift(screen.get())));
    EXPECT_EQ(prompts->openAsked, 1);
}

// The memory is kept per store: the shift remembered for store 7 must not turn up when store 8
// cannot be reached.
TEST_F(CashierShiftTest, RememberedShiftBelongsToItsStore) {
    openOnServer(500);
    refresh();
    ASSERT_TRUE(c().hasOpenShift());
    make();
    store->id = 8;
    server.script("GET", "/api/desktop/stores/8/pos/shifts/current", dropped());
    refresh();
    EXPECT_FALSE(c().hasOpenShift());
}

TEST_F(CashierShiftTest, EnsureOpenShiftWaitsAtMostTheLimitThenAsks) {
    // The reply takes 800 ms and the limit is 150 ms, so the dialog has to appear between the two.
    FakeMarketplace::Script late = current(shift(21, "OPEN", 300));
    late.delayMs = 800;
    server.scriptOnce("GET", kCurrent, late);
    c().setEnsureRefreshLimit(std::chrono::milliseconds(150));
    QElapsedTimer t;
    t.start();
    // Stays at -1 if the dialog never opens, which then fails the lower bound below.
    int askedAt = -1;
    prompts->whileOpen = [&] { askedAt = static_cast<int>(t.elapsed()); };
    EXPECT_FALSE(awaitOrFail(c().ensureOpenShift(screen.get())));  // cancelled
    EXPECT_EQ(prompts->openAsked, 1);
    EXPECT_GE(askedAt, 140);  // a coarse timer may fire a little early
    EXPECT_LT(askedAt, 800);
    // The refresh ran on and its late reply still lands.
    EXPECT_TRUE(pollUntil([&] { return c().hasOpenShift(); }, std::chrono::seconds(5)));
    EXPECT_EQ(c().shiftId(), 21);

    // Known to be open: no request, no dialog.
    server.clearRequests();
    EXPECT_TRUE(awaitOrFail(c().ensureOpenShift(screen.get())));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(prompts->openAsked, 1);
}

TEST_F(CashierShiftTest, EnsureOpenShiftFindsAShiftOrStopsWithTheScreen) {
    // The controller has not refreshed yet, so ensureOpenShift has to find the server's shift by
    // itself, and then no dialog is needed.
    openOnServer(200);
    EXPECT_TRUE(awaitOrFail(c().ensureOpenShift(screen.get())));
    EXPECT_EQ(prompts->openAsked, 0);

    server.store(kStore).openShift.reset();
    // The first half left a remembered shift behind. It is removed so that the new controller has
    // nothing to fall back on and would normally go on to the dialog.
    platform::Registry::preferences().remove(CashierShiftController::rememberedShiftKey(kStore));
    make();
    FakeMarketplace::Script late = current(nullptr);
    late.delayMs = 400;
    server.scriptOnce("GET", kCurrent, late);
    c().setEnsureRefreshLimit(std::chrono::milliseconds(50));
    auto task = c().ensureOpenShift(screen.get());
    // The screen is destroyed after the call and before its task is awaited. The task must notice
    // this after its wait and end with false, without opening a dialog over a widget that is gone.
    screen.reset();
    EXPECT_FALSE(awaitOrFail(std::move(task)));
    EXPECT_EQ(prompts->openAsked, 0);
}

// Commas and outer spaces are dropped before the amount is read, and text that is no number counts
// as 0 and is still sent. Bodies are compared as text, so the order of the keys and the form
// 1500.0 are fixed too.
TEST_F(CashierShiftTest, OpenPostsTheTypedAmount) {
    struct Case {
        const char *typed;
        const char *body;
    } cases[] = {{"1,500", R"({"opening_cash":1500.0,"source":"windows"})"},
                 {" 12.5 ", R"({"opening_cash":12.5,"source":"windows"})"},
                 {"abc", R"({"opening_cash":0.0,"source":"windows"})"}};
    for (const auto &k : cases) {
        // The case before opened a shift on the server, so both sides start afresh: the server
        // without a shift, the controller without state.
        server.store(kStore).openShift.reset();
        server.clearRequests();
        make();
        prompts->openingCash = {QString::fromUtf8(k.typed)};
        EXPECT_TRUE(awaitOrFail(c().promptOpenShift(screen.get()))) << k.typed;
        const auto posts = server.requestsTo("POST", kOpen);
        ASSERT_EQ(posts.size(), 1u) << k.typed;
        EXPECT_EQ(posts[0].body.toStdString(), k.body);
        EXPECT_TRUE(c().hasOpenShift());
        EXPECT_EQ(c().localCashSales(), 0.0);
    }
}

TEST_F(CashierShiftTest, OpenStopsOnCancelNegativeAmountNoStoreOrGoneScreen) {
    // The answers are used one per call: first a cancel, then a negative amount. Both end quietly,
    // with false and no message.
    prompts->openingCash = {std::nullopt, QStringLiteral("-5")};
    EXPECT_FALSE(awaitOrFail(c().promptOpenShift(screen.get())));
    EXPECT_FALSE(awaitOrFail(c().promptOpenShift(screen.get())));
    EXPECT_TRUE(prompts->messages.empty());

    store->id = std::nullopt;
    EXPECT_FALSE(awaitOrFail(c().promptOpenShift(screen.get())));
    // Still 2, so without a store the call stops before the dialog.
    EXPECT_EQ(prompts->openAsked, 2);

    store->id = kStore;
    prompts->openingCash = {QStringLiteral("100")};
    // The amount is valid, so only the loss of the screen during the dialog can explain that
    // nothing is posted.
    prompts->whileOpen = [&] { screen.reset(); };
    EXPECT_FALSE(awaitOrFail(c().promptOpenShift(screen.get())));
    EXPECT_TRUE(server.requestsTo("POST", kOpen).empty());
}

// The server's message is shown as it came. A blank one would leave an empty bar, so the
// controller's own text takes its place.
TEST_F(CashierShiftTest, OpenRefusedShowsTheMessageInRed) {
    struct Case {
        const char *message;
        const char *shown;
    } cases[] = {{"A shift is already open.", "A shift is already open."}, {"   ", "Could not open shift"}};
    for (const auto &k : cases) {
        prompts->messages.clear();
        server.scriptOnce("POST", kOpen, FakeMarketplace::fail(422, k.message));
        prompts->openingCash = {QStringLiteral("100")};
        EXPECT_FALSE(awaitOrFail(c().promptOpenShift(screen.get())));
        ASSERT_EQ(prompts->messages.size(), 1u);
        EXPECT_EQ(prompts->messages[0].text.toStdString(), k.shown);
        EXPECT_EQ(prompts->messages[0].colour, cashier_shift_colors::red());
        EXPECT_FALSE(c().hasOpenShift());
    }
}

// Without a reply nobody knows whether the server acted, so the call throws TransportError instead
// of showing a refusal, and the caller has to handle it.
TEST_F(CashierShiftTest, OpenAndCloseHandAFailureWithoutReplyToTheCaller) {
    server.script("POST", kOpen, dropped());
    prompts->openingCash = {QStringLiteral("100")};
    EXPECT_THROW(awaitOrFail(c().promptOpenShift(screen.get())), TransportError);

    // The controller has not been refreshed since this shift was set up; promptCloseShift looks it
    // up itself before it opens the dialog.
    const int64_t id = openOnServer(100);
    server.script("POST", closePath(id), dropped());
    prompts->closeAnswers = {CloseShiftAnswer{"100", ""}};
    EXPECT_THROW(awaitOrFail(c().promptCloseShift(screen.get(), "Demo Kirana Store")), TransportError);
    EXPECT_TRUE(prompts->messages.empty());
}

TEST_F(CashierShiftTest, CloseWithoutOpenShiftSaysSoForFourSeconds) {
    awaitOrFail(c().promptCloseShift(screen.get(), "Demo"));
    // Without a shift the count dialog is not opened at all, and the message carries no colour,
    // unlike the red of a refusal.
    EXPECT_EQ(prompts->closeAsked, 0);
    ASSERT_EQ(prompts->messages.size(), 1u);
    EXPECT_EQ(prompts->messages[0].text, "No open shift to close.");
    EXPECT_EQ(prompts->messages[0].duration, std::chrono::seconds(4));
    EXPECT_FALSE(prompts->messages[0].colour);
}

TEST_F(CashierShiftTest, CloseDialogGetsTheServersFiguresNotTheLocalOnes) {
    Json summary = cashSummary(300);
    summary["expected_cash"] = 790.0;
    // Scripted for every request, because closing asks for the current shift again after the
    // refresh below.
    server.script("GET", kCurrent, current(shift(31, "OPEN", 500), summary, 2));
    refresh();
    // Raises the local figure to 1300, which would make the expected cash 1800. The dialog must
    // still show the server's 790, which is not 500 + 300 either, so expected_cash is taken as
    // sent and not added up.
    c().noteLocalCashSale(1000);
    awaitOrFail(c().promptCloseShift(screen.get(), "Demo"));  // cancelled
    ASSERT_EQ(prompts->closeModels.size(), 1u);
    const auto &model = prompts->closeModels[0];
    EXPECT_DOUBLE_EQ(model.expectedCash(), 790);
    EXPECT_EQ(model.initialCountedText(), "790.00");
    EXPECT_EQ(model.openFloorHolds(), 2);
    EXPECT_TRUE(server.requestsTo("POST", closePath(31)).empty());
    EXPECT_EQ(prompts->printAsked, 0);
}

// The count is read like the opening cash, but a negative one is sent on instead of stopping the
// call. Notes are trimmed, and when nothing is left the key is missing from the body.
TEST_F(CashierShiftTest, CloseSendsCountAndTrimmedNotesThenOffersTheReport) {
    struct Case {
        const char *counted;
        const char *notes;
        const char *body;
        bool print;
    } cases[] = {
        {"1,234.5", "  short by 10 ", R"({"closing_cash_reported":1234.5,"notes":"short by 10"})", true},
        {"-20", "   ", R"({"closing_cash_reported":-20.0})", false},
        {"xyz", "", R"({"closing_cash_reported":0.0})", true},
    };
    for (const auto &k : cases) {
        const int64_t id = openOnServer(500);
        Json reportSummary = Json::object();
        reportSummary["cashier_name"] = "Asha";
        reportSummary["closing_cash_reported"] = 1234.5;
        Json data = Json::object();
        data["summary"] = reportSummary;
        server.scriptOnce("POST", closePath(id), FakeMarketplace::ok(data));
        prompts->closeAnswers = {CloseShiftAnswer{k.counted, k.notes}};
        prompts->printAnswers = {k.print};
        zReport->calls.clear();

        // The scripted close leaves the server's shift open; the refresh after it must see none.
        server.scriptOnce("GET", kCurrent, FakeMarketplace::passThrough());
        // The scripts are used in order: the look-up before the dialog sees the server's open
        // shift, the one after the close sees none. Swapped, the close would stop with "No open
        // shift to close."
        server.scriptOnce("GET", kCurrent, current(nullptr));
        awaitOrFail(c().promptCloseShift(screen.get(), "Demo Kirana Store"));
        server.store(kStore).openShift.reset();

        const auto posts = server.requestsTo("POST", closePath(id));
        // The path holds the id of this case's shift, so posts of earlier cases are not counted.
        ASSERT_EQ(posts.size(), 1u) << k.counted;
        EXPECT_EQ(posts[0].body.toStdString(), k.body);
        EXPECT_FALSE(c().hasOpenShift()) << k.counted;
        if (k.print) {
            ASSERT_EQ(zReport->calls.size(), 1u) << k.counted;
            EXPECT_EQ(zReport->calls[0].storeLabel, "Demo Kirana Store");
            // The report gets the summary from the close reply, not the one from the current-shift
            // request.
            EXPECT_EQ(zReport->calls[0].summary, reportSummary);
        } else {
            EXPECT_TRUE(zReport->calls.empty()) << k.counted;
        }
    }
}

// The summary handed to the report is an empty object, not null, so the printing code can count on
// an object.
TEST_F(CashierShiftTest, CloseReplyWithoutSummaryPrintsFromAnEmptyObject) {
    const int64_t id = openOnServer(500);
    server.scriptOnce("POST", closePath(id), FakeMarketplace::ok(Json::object({{"shift", nullptr}})));
    server.scriptOnce("GET", kCurrent, FakeMarketplace::passThrough());
    server.scriptOnce("GET", kCurrent, current(nullptr));
    prompts->closeAnswers = {CloseShiftAnswer{"500", ""}};
    prompts->printAnswers = {true};
    awaitOrFail(c().promptCloseShift(screen.get(), "Demo"));
    ASSERT_EQ(zReport->calls.size(), 1u);
    EXPECT_EQ(zReport->calls[0].summary, Json::object());
}

TEST_F(CashierShiftTest, CloseRefusedKeepsTheShiftAndShowsTheMessageInRed) {
    struct Case {
        const char *message;
        const char *shown;
    } cases[] = {{"Count does not add up.", "Count does not add up."}, {" ", "Could not close shift"}};
    // One shift serves both cases: a refused close leaves it open on the server and in the
    // controller, so the second attempt can follow at once.
    const int64_t id = openOnServer(500);
    for (const auto &k : cases) {
        prompts->messages.clear();
        server.scriptOnce("POST", closePath(id), FakeMarketplace::fail(422, k.message));
        prompts->closeAnswers = {CloseShiftAnswer{"500", ""}};
        awaitOrFail(c().promptCloseShift(screen.get(), "Demo"));
        ASSERT_EQ(prompts->messages.size(), 1u);
        EXPECT_EQ(prompts->messages[0].text.toStdString(), k.shown);
        EXPECT_EQ(prompts->messages[0].colour, cashier_shift_colors::red());
        EXPECT_TRUE(c().hasOpenShift());
        EXPECT_EQ(prompts->printAsked, 0);
    }
}

TEST_F(CashierShiftTest, CloseStopsWhenTheScreenGoesDuringTheDialog) {
    const int64_t id = openOnServer(500);
    prompts->closeAnswers = {CloseShiftAnswer{"500", ""}};
    // The dialog still returns a valid count, so it is the missing screen that keeps the close
    // from being posted. No message is shown either, as there is no screen left to show it on.
    prompts->whileOpen = [&] { screen.reset(); };
    awaitOrFail(c().promptCloseShift(screen.get(), "Demo"));
    EXPECT_TRUE(server.requestsTo("POST", closePath(id)).empty());
    EXPECT_TRUE(prompts->messages.empty());
}

// bind neither notifies nor asks the server, so the shift of store 7 stays visible until the next
// refresh. That refresh goes to store 8, which has no shift, and clears it.
TEST_F(CashierShiftTest, BindOnlyReplacesTheReferences) {
    openOnServer(500);
    refresh();
    QSignalSpy spy(&c(), &CashierShiftController::changed);
    server.clearRequests();
    auto other = std::make_shared<FakeStore>(8);
    c().bind(auth, other);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(c().hasOpenShift());
    EXPECT_TRUE(server.requests().empty());
    refresh();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/api/desktop/stores/8/pos/shifts/current");
    EXPECT_FALSE(c().hasOpenShift());
}

} // namespace cashier_shift_controller_test

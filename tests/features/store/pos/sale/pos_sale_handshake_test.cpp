// The sale screen's buyer approval: connectivity, the registered-customer check, the
// create request, and the wait dialog it opens, over the fake marketplace.
#include "core/network/connectivity_service.h"
#include "core/widgets/app_navigator.h"
#include "features/store/pos/sale/dialogs/pos_handshake_dialog.h"
#include "features/store/pos/sale/pos_sale_handshake.h"
#include "pos_sale_fixture.h"
#include "support/fake_network_monitor.h"

#include <QCoroSignal>
#include <QLabel>

namespace pos_sale_handshake_test {

using namespace pos_sale_testing;
using testing_support::awaitOrFail;

namespace {

// The store id is written into this path, so it has to agree with the store the fixture's
// controller sells for. creates() and the scripted replies match on this exact text.
constexpr const char *kCreatePath = "/api/desktop/stores/7/pos/cc-handshake";

// The defaults give a customer who passes the approval check. The two parameters vary the id and
// the registered flag separately, because either one alone can make the customer unacceptable.
PosCustomerData registeredCustomer(std::optional<int64_t> id = 5, bool registered = true) {
    PosCustomerData c;
    c.id = id;
    c.name = "Asha";
    c.phone = "9800000010";
    c.registered = registered;
    return c;
}

class PosSaleHandshakeTest : public PosSaleFixture {
protected:
    // Leaves a bill that needs approval: one line of 300, no full advance, an advance of "0" and
    // the rest on credit. So 300 - 0 = 300 becomes the credit amount that the later tests expect
    // in the request and in the dialog's label.
    void SetUp() override {
        PosSaleFixture::SetUp();
        auto &ctl = loaded({product(1, "Rice 5kg", "8901", std::nullopt, 300.0)});
        // The offline test hangs its ConnectivityService on this same widget, so the controller
        // must know the view before the handshake runs.
        ctl.setView(&view);
        ctl.addProductToCart(ctl.products().front());
        ctl.editBill([](PosSaleModel &b) {
            b.customer = registeredCustomer();
            b.fullAdvance = false;
            b.advanceController = "0";
            b.remainingOnCredit = true;
        });
    }
    // Drives the whole approval to its end and returns its outcome: the handshake id, or nullopt
    // when the sale may not go on. "7-12" is the bill number, which the request sends as
    // client_uuid.
    std::optional<int64_t> run() { return awaitOrFail(c().createAndWaitWalletHandshake("7-12")); }
    size_t creates() { return server.requestsTo("POST", kCreatePath).size(); }
    // Each dialog is recorded and closed at once with `result`.
    void closeDialogsWith(std::optional<int> result) {
        // The coroutine returns without suspending or showing the dialog, so the controller
        // receives `result` as if the dialog had just finished with that code. Installing the hook
        // again replaces the previous one, while the recorded vectors keep growing until a test
        // clears them.
        fakes.messages->onDialog = [this, result](QDialog *d, RouteOptions o) -> QCoro::Task<std::optional<int>> {
            dialogs.push_back(d);
            options.push_back(o);
            // The cast tells the wait dialog from a plain notice. Its fields are copied here
            // because the dialog itself may be gone by the time a test looks at them.
            if (auto *wait = qobject_cast<PosHandshakeWaitDialog *>(d)) waitFields.push_back(wait->fields());
            if (auto *t = d->findChild<QLabel *>("noticeText")) noticeTexts.push_back(t->text());
            co_return result;
        };
    }

    QWidget view;
    // A QPointer turns null when its dialog is deleted, but its entry stays, so the size still
    // tells how many dialogs were opened.
    std::vector<QPointer<QDialog>> dialogs;
    std::vector<RouteOptions> options;
    std::vector<PosHandshakeWaitDialog::Fields> waitFields;
    std::vector<QString> noticeTexts;
};

// The dialog closes with 1, the code an accepted handshake would give, and the result is still
// nullopt. This shows that the connection check ends the attempt before any request, whatever the
// notice returns.
TEST_F(PosSaleHandshakeTest, OfflineSaysNoInternetAndPostsNothing) {
    auto monitor = std::make_shared<testing_support::FakeNetworkMonitor>(
        platform::ConnectionReport{platform::ConnectionKind::none});
    // No pointer is kept because the view, as Qt parent, owns the service and deletes it.
    new ConnectivityService(monitor, &view);
    closeDialogsWith(1);
    EXPECT_EQ(run(), std::nullopt);
    EXPECT_EQ(creates(), 0u);
    EXPECT_EQ(fakes.beeps->errors, 1);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0]->windowTitle(), "No Internet");
    EXPECT_EQ(noticeTexts.at(0), "CC / Gift Wallet sales need internet so the buyer can receive the handshake push "
                                 "and confirm. Connect to the internet and try again.");
}

// Approval needs the registered flag and an id above zero. A missing customer, a missing id, 0, -3
// and an unregistered customer with id 5 are all refused, while id 1 is the smallest accepted one.
TEST_F(PosSaleHandshakeTest, OnlyARegisteredCustomerCanApprove) {
    const std::vector<std::optional<PosCustomerData>> refused = {
        std::nullopt, registeredCustomer(std::nullopt), registeredCustomer(0), registeredCustomer(-3),
        registeredCustomer(5, false)};
    for (const auto &customer : refused) {
        // The trace number names the failing case: -100 stands for no customer at all and -99 for
        // a customer without an id.
        SCOPED_TRACE(customer ? customer->id.value_or(-99) : -100);
        EXPECT_FALSE(pos_sale_handshake::isRegisteredCustomer(customer));
        closeDialogsWith(1);
        c().editBill([&](PosSaleModel &b) { b.customer = customer; });
        // Cleared in each round so that the size check below proves exactly one notice per refused
        // customer.
        noticeTexts.clear();
        EXPECT_EQ(run(), std::nullopt);
        ASSERT_EQ(noticeTexts.size(), 1u);
        EXPECT_EQ(noticeTexts[0], "CC / Gift Wallet needs a registered Zentora customer.\n\nAsk them to create an "
                                  "account in the Zentora app or website, then look up their mobile again.");
        EXPECT_EQ(dialogs.back()->windowTitle(), "User not found");
    }
    EXPECT_EQ(creates(), 0u);
    // The beep counter is not reset in the loop, so it must end at one error for each refused
    // customer, five in total.
    EXPECT_EQ(fakes.beeps->errors, static_cast<int>(refused.size()));
    EXPECT_TRUE(pos_sale_handshake::isRegisteredCustomer(registeredCustomer(1)));
}

// Unlike the other tests, this one lets the real wait dialog run: the hook settles the handshake
// on the fake server, shows the dialog and passes on the code it finishes with.
TEST_F(PosSaleHandshakeTest, TheServerAcceptsAndTheIdComesBack) {
    fakes.messages->onDialog = [this](QDialog *d, RouteOptions o) -> QCoro::Task<std::optional<int>> {
        options.push_back(o);
        auto *wait = qobject_cast<PosHandshakeWaitDialog *>(d);
        // Any other dialog means the approval went wrong. Returning nullopt then leaves run()
        // without an id, and the assertion on it fails.
        if (!wait) co_return std::nullopt;
        // Millisecond intervals let the dialog notice the answer well inside the five-second limit
        // below.
        wait->wait().setIntervals(std::chrono::milliseconds(10), std::chrono::milliseconds(5));
        // The handshake already exists on the server, since its id came with the create reply.
        // Settling it before the dialog is shown means the answer is waiting when the dialog asks.
        server.settleHandshake(kStore, wait->fields().handshakeId, 1);
        d->show();
        // With a timeout the awaited signal yields an optional, which is empty if the dialog has
        // not finished in five seconds. The test then fails for want of an id instead of hanging.
        const auto code = co_await qCoro(d, &QDialog::finished, std::chrono::seconds(5));
        co_return code;
    };
    ASSERT_DOUBLE_EQ(c().bill().ccAmount(), 300.0);
    const auto id = run();
    ASSERT_TRUE(id);
    EXPECT_TRUE(server.store(kStore).handshakes.count(*id));
    const auto sent = server.requestsTo("POST", kCreatePath);
    ASSERT_EQ(sent.size(), 1u);
    // Compared as text, so the key order counts and so does 300.0 staying a real number; a sent
    // 300 would fail.
    EXPECT_EQ(sent[0].body.toStdString(),
              R"({"buyer_user_id":5,"client_uuid":"7-12","cc_amount":300.0,"wallet_amount":0.0})");
    ASSERT_EQ(options.size(), 1u);
    // The wait must not be dismissed by accident: the arguments carry the Esc marker and a click
    // outside the dialog does not close it.
    EXPECT_TRUE(EscNoHide::isMarked(options[0].arguments));
    EXPECT_FALSE(options[0].barrierDismissible);
    EXPECT_TRUE(fakes.messages->bars.empty());
}

// Whatever goes wrong with the create request, the outcome is the same: no id, one red bar, one
// error beep and no wait dialog. Only the text depends on the reply.
TEST_F(PosSaleHandshakeTest, RefusedOrBrokenCreateRepliesEndWithoutAnId) {
    struct Case {
        FakeMarketplace::Script reply;
        const char *text;
    };
    FakeMarketplace::Script dropped;
    dropped.dropConnection = true;
    // A field error wins over the general message, so the 422 shows "Register first." and not
    // "Buyer not found.". An accepted reply must still hold a numeric id above zero: 0, a missing
    // id and the text "12" all fail, and so does id 12 with a validity of "ten". A dropped
    // connection brings no message, so the general text is used.
    const std::vector<Case> cases = {
        {FakeMarketplace::fail(422, "Buyer not found.", Json{{"buyer_user_id", Json::array({"Register first."})}}),
         "Register first."},
        {FakeMarketplace::fail(403, "Credit is off for this store."), "Credit is off for this store."},
        {FakeMarketplace::ok(Json{{"handshake_id", 0}}), "Invalid handshake response from server."},
        {FakeMarketplace::ok(Json{{"validity_minutes", 5}}), "Invalid handshake response from server."},
        {FakeMarketplace::ok(Json{{"handshake_id", "12"}}), "Invalid handshake response from server."},
        {FakeMarketplace::ok(Json{{"handshake_id", 12}, {"validity_minutes", "ten"}}),
         "Invalid handshake response from server."},
        {dropped, "Failed to create handshake."},
    };
    // The hook is installed although no dialog is expected: one that opened by mistake would be
    // recorded and break the emptiness check after the loop.
    closeDialogsWith(1);
    for (const auto &cs : cases) {
        SCOPED_TRACE(cs.text);
        server.script("POST", kCreatePath, cs.reply);
        fakes.messages->bars.clear();
        EXPECT_EQ(run(), std::nullopt);
        ASSERT_EQ(fakes.messages->bars.size(), 1u);
        EXPECT_EQ(fakes.messages->bars[0], (PosSnackBar{cs.text, PosSnackTone::red}));
    }
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(fakes.beeps->errors, static_cast<int>(cases.size()));
}

TEST_F(PosSaleHandshakeTest, ACreateWithoutAReplyInTimeEndsWithTheTimeOutText) {
    // Shop networks get 20 seconds; the test shortens the client's limit.
    EXPECT_EQ(ApiClient().timeout, std::chrono::seconds(20));
    // The limit of 150 ms lies well below the 600 ms delay of the late reply, so both cases run
    // into the client's own limit.
    client.timeout = std::chrono::milliseconds(150);
    struct Case {
        const char *name;
        FakeMarketplace::Script reply;
    };
    FakeMarketplace::Script silent;
    silent.neverAnswer = true;
    // This reply would open the wait dialog if it came in time, so the delay is the only reason
    // for the failure.
    FakeMarketplace::Script late = FakeMarketplace::ok(Json{{"handshake_id", 12}, {"has_push_device", true}});
    late.delayMs = 600;
    const std::vector<Case> cases = {{"never answers", silent}, {"answers after the limit", late}};
    closeDialogsWith(1);
    for (const auto &cs : cases) {
        SCOPED_TRACE(cs.name);
        server.script("POST", kCreatePath, cs.reply);
        // Clearing the requests lets creates() show that each attempt posts exactly once. A create
        // that ran out of time is not sent again, as the server may have made a handshake already.
        server.clearRequests();
        fakes.messages->bars.clear();
        fakes.beeps->errors = 0;
        EXPECT_EQ(run(), std::nullopt);
        EXPECT_EQ(creates(), 1u);
        EXPECT_EQ(fakes.beeps->errors, 1);
        EXPECT_EQ(fakes.messages->bars,
                  (std::vector<PosSnackBar>{{"Request timed out. Check internet / API URL.", PosSnackTone::red}}));
        EXPECT_TRUE(dialogs.empty());
        // The placing flag must be down again, or the screen would stay busy after the failure.
        EXPECT_FALSE(c().placing());
    }
}

// The wait dialog is told of a push device only when has_push_device is the JSON value true and
// otp_preferred is not set; the number 1 does not count. The validity falls back to 10 minutes
// when the reply has none, and an id of 12.0 is read as 12.
TEST_F(PosSaleHandshakeTest, TheReplyChoosesPushOrSmsAndADeclineSaysSo) {
    struct Case {
        Json data;
        int validity;
        bool hasPushDevice;
    };
    const std::vector<Case> cases = {
        {Json{{"handshake_id", 12}}, 10, false},
        {Json{{"handshake_id", 12}, {"validity_minutes", 15}, {"has_push_device", true}}, 15, true},
        {Json{{"handshake_id", 12.0}, {"otp_preferred", true}, {"has_push_device", true}}, 10, false},
        {Json{{"handshake_id", 12}, {"has_push_device", 1}}, 10, false},
    };
    // A result of 0 is a decline. It gives an orange bar, unlike the red one for a failed request,
    // because the buyer simply did not confirm.
    closeDialogsWith(0);
    for (const auto &cs : cases) {
        SCOPED_TRACE(cs.data.dump());
        server.script("POST", kCreatePath, FakeMarketplace::ok(cs.data));
        fakes.messages->bars.clear();
        EXPECT_EQ(run(), std::nullopt);
        ASSERT_FALSE(waitFields.empty());
        EXPECT_EQ(waitFields.back().handshakeId, 12);
        EXPECT_EQ(waitFields.back().validityMinutes, cs.validity);
        EXPECT_EQ(waitFields.back().hasPushDevice, cs.hasPushDevice);
        EXPECT_EQ(waitFields.back().amountLabel, "₹300.00");
        EXPECT_EQ(fakes.messages->bars,
                  (std::vector<PosSnackBar>{{"Handshake was not confirmed. Order was not placed.", PosSnackTone::orange}}));
    }
}

// No reply is scripted here, so the fake server builds its own from the buyer's record. With the
// validity reset and OTP preferred, the dialog must show the default 10 minutes and no push
// device.
TEST_F(PosSaleHandshakeTest, TheFakeServerCreatesPerBuyer) {
    FakeMarketplace::HandshakeBuyer sms;
    sms.otpPreferred = true;
    sms.validityMinutes.reset();
    // The key is the id that registeredCustomer() gives by default, so this record describes the
    // buyer already on the bill.
    server.store(kStore).handshakeBuyers[5] = sms;
    closeDialogsWith(0);
    EXPECT_EQ(run(), std::nullopt);
    ASSERT_EQ(waitFields.size(), 1u);
    EXPECT_FALSE(waitFields[0].hasPushDevice);
    EXPECT_EQ(waitFields[0].validityMinutes, 10);

    // The customer on the bill still looks registered, so the local check passes and it is the
    // server that refuses. Its message must reach the user.
    FakeMarketplace::HandshakeBuyer unregistered;
    unregistered.registered = false;
    server.store(kStore).handshakeBuyers[5] = unregistered;
    fakes.messages->bars.clear();
    EXPECT_EQ(run(), std::nullopt);
    EXPECT_EQ(fakes.messages->bars.at(0).text, "The buyer must be a registered customer.");
}

} // namespace

} // namespace pos_sale_handshake_test

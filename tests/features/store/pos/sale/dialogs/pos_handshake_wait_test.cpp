// The buyer-approval wait: the status decision, the poll and the realtime hints against
// the fake marketplace (intervals in milliseconds), and the SMS path.
#include "data/api/api_client.h"
#include "features/notifications/notification_badge_controller.h"
#include "features/session/auth_controller.h"
#include "features/store/pos/sale/dialogs/pos_handshake_wait.h"
#include "platform/platform_services.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/fake_secret_store.h"
#include "support/test_env.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace pos_handshake_wait_test {

using testing_support::awaitOrFail;
using testing_support::pollUntil;
using Outcome = pos_handshake::Outcome;

namespace {

// Checks the wait for a buyer's approval in three layers: the functions that turn a status reply
// into an outcome, the polling object against a fake marketplace, and the SMS quote and send
// calls. The fixture's start() puts handshake 41 on the fake server, then builds and starts the
// wait. Tests steer it through scripted replies or by emitting handshakeUpdates on the badge
// controller, and read back the status text, finished() and the closeRequested signal. An
// acceptance counts when a status reply brings it, not when an event does, while an event may
// reject or expire the wait by itself.
constexpr int64_t kStore = 7;

TEST(PosHandshakeStatus, TheCodeDecidesBeforeTheWords) {
    struct Case {
        const char *message;
        Json isConfirm;
        Outcome outcome;
        const char *text;  // nullptr: the status text is the message itself
    };
    const char *accepted = pos_handshake::kAcceptedText;
    const char *rejected = pos_handshake::kRejectedText;
    const char *expired = pos_handshake::kExpiredText;
    // Codes 1, 2 and 3 decide outright, whether sent as a number, as text with blanks around it or
    // as a fraction (1.9 counts as 1). With 0, 4, "x", null or true the words decide, in any
    // letter case: a rejection beats an expiry, and an acceptance word that is negated does not
    // count. One negated word does not cancel a later plain one, so "Not accepted yet, then
    // accepted" is accepted.
    const std::vector<Case> cases = {
        {"", 1, Outcome::accepted, accepted},
        {"", "1", Outcome::accepted, accepted},
        {"", " 1 ", Outcome::accepted, accepted},
        {"", 1.9, Outcome::accepted, accepted},
        {"Buyer accepted", 2, Outcome::rejected, rejected},  // a code of 2 is a rejection, whatever the words
        {"Confirmed", 3, Outcome::expired, expired},
        {"rejected", 1, Outcome::accepted, accepted},
        {"Handshake EXPIRED", nullptr, Outcome::expired, expired},
        {"Buyer rejected it", 0, Outcome::rejected, rejected},
        {"Rejected and expired", "x", Outcome::rejected, rejected},
        {"Buyer confirmed", nullptr, Outcome::accepted, accepted},
        {"ACCEPTED by buyer", 4, Outcome::accepted, accepted},
        {"not confirmed", nullptr, Outcome::waiting, nullptr},
        {"Unconfirmed", nullptr, Outcome::waiting, nullptr},
        {"Buyer has not accepted", 0, Outcome::waiting, nullptr},
        {"Not accepted yet, then accepted", 0, Outcome::accepted, accepted},
        {"Pending", true, Outcome::waiting, nullptr},  // true is no code
        {"", nullptr, Outcome::waiting, pos_handshake::kWaitingText},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.message) + " / " + c.isConfirm.dump());
        const auto d = pos_handshake::decideStatus(QString::fromUtf8(c.message), c.isConfirm);
        EXPECT_EQ(d.outcome, c.outcome);
        // A decided outcome replaces the message with its fixed text. An undecided message is
        // shown as it came, except that an empty one becomes the waiting text.
        EXPECT_EQ(d.statusText, QString::fromUtf8(c.text ? c.text : c.message));
    }
}

// A null mesg counts as absent and falls through to status_label, a number is turned into text,
// and a reply with neither gives an empty string.
TEST(PosHandshakeStatus, MessageOfAReplyOrEvent) {
    EXPECT_EQ(pos_handshake::statusMessage(Json{{"mesg", "A"}, {"status_label", "B"}}), "A");
    EXPECT_EQ(pos_handshake::statusMessage(Json{{"mesg", nullptr}, {"status_label", "B"}}), "B");
    EXPECT_EQ(pos_handshake::statusMessage(Json{{"status_label", 5}}), "5");
    EXPECT_EQ(pos_handshake::statusMessage(Json::object()), "");
}

class PosHandshakeWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Registry::setSecretStore(secrets);
        client.token = server.issueToken();
        auth = std::make_unique<AuthController>(server.origin());
        // The badge controller is built from *auth, so auth has to exist first.
        badges = std::make_unique<NotificationBadgeController>(*auth);
    }
    void TearDown() override {
        // Torn down in the reverse order of use: the wait was given a raw pointer to the badge
        // controller, which was built on auth.
        wait.reset();
        badges.reset();
        auth.reset();
        platform::Registry::setSecretStore(nullptr);
    }

    // A handshake on the server and a wait for it, polling every 20 ms, closing 5 ms
    // after the outcome.
    PosHandshakeWait &start(bool hasPushDevice = true, std::chrono::milliseconds poll = std::chrono::milliseconds(20)) {
        FakeMarketplace::Handshake h;
        h.id = 41;
        h.buyerUserId = 5;
        // The handshake must be on the server before start() is called, because the first poll
        // goes out at once.
        server.store(kStore).handshakes[h.id] = h;
        PosHandshakeWait::Config config;
        config.storeId = kStore;
        config.handshakeId = 41;
        config.hasPushDevice = hasPushDevice;
        config.pollInterval = poll;
        config.closeDelay = std::chrono::milliseconds(5);
        wait = std::make_unique<PosHandshakeWait>(config, DesktopStoreApi(client), badges.get());
        // The spy is attached before start() so that it sees a close however early it comes.
        closes = std::make_unique<QSignalSpy>(wait.get(), &PosHandshakeWait::closeRequested);
        wait->start();
        return *wait;
    }
    // The count rises when the server receives a request, which can be well before the wait has
    // read the reply. Tests that need the reply to have been handled therefore spin a little
    // longer.
    size_t statusRequests() { return server.requestsTo("GET", statusPath).size(); }

    testing_support::TestEnv env;
    std::shared_ptr<testing_support::FakeSecretStore> secrets = std::make_shared<testing_support::FakeSecretStore>();
    // Declared before the client, whose initializer asks the server for its origin.
    FakeMarketplace server;
    ApiClient client{server.origin()};
    std::unique_ptr<AuthController> auth;
    std::unique_ptr<NotificationBadgeController> badges;
    std::unique_ptr<PosHandshakeWait> wait;
    std::unique_ptr<QSignalSpy> closes;
    // Repeats store 7 and handshake 41 as text, so it has to change together with kStore and the
    // id used in start().
    const std::string statusPath = "/api/desktop/stores/7/pos/cc-handshake/41";
};

TEST_F(PosHandshakeWaitTest, PollsUntilTheServerAcceptsThenClosesOnce) {
    auto &w = start();
    // The second request shows that the poll repeats; the first alone would also come from
    // start().
    ASSERT_TRUE(pollUntil([&] { return statusRequests() >= 2; }));
    EXPECT_FALSE(w.finished());
    EXPECT_EQ(w.statusText(), "Waiting for buyer to confirm…");  // the fake's waiting text
    server.settleHandshake(kStore, 41, 1);
    // The accepting event arrives too: it only asks the server again.
    emit badges->handshakeUpdates(Json{{"handshake_id", 41}, {"is_confirm", 1}});
    ASSERT_TRUE(closes->wait(2000));
    // The signal's argument is true for an approval and false for a rejection or expiry. Taking
    // the entry also empties the spy, so the size check below would reveal a second close.
    EXPECT_EQ(closes->takeFirst().at(0).toBool(), true);
    EXPECT_EQ(w.statusText(), pos_handshake::kAcceptedText);
    EXPECT_FALSE(w.pollTimerActive());
    const size_t after = statusRequests();
    // Spans three poll intervals of 20 ms and many close delays of 5 ms, long enough for a timer
    // left running to show itself.
    testing_support::spinFor(std::chrono::milliseconds(60));
    EXPECT_EQ(closes->size(), 0);
    EXPECT_LE(statusRequests(), after + 1);  // at most one reply was still on its way
}

TEST_F(PosHandshakeWaitTest, AnAcceptingEventAloneDoesNotApprove) {
    // A long poll interval: only the first poll and what the event starts reach the server.
    auto &w = start(true, std::chrono::seconds(60));
    ASSERT_TRUE(pollUntil([&] { return statusRequests() == 1; }));
    // The event names our handshake by number, not at all, or by text. All three count as ours,
    // and each leads to exactly one extra status request, which the unsettled server answers with
    // a waiting status.
    for (const Json &event : {Json{{"handshake_id", 41}, {"is_confirm", 1}, {"mesg", "Accepted"}},
                              Json{{"mesg", "accepted"}}, Json{{"handshake_id", "41"}, {"is_confirm", 1}}}) {
        SCOPED_TRACE(event.dump());
        const size_t before = statusRequests();
        emit badges->handshakeUpdates(event);
        ASSERT_TRUE(pollUntil([&] { return statusRequests() == before + 1; }));
        // Gives the reply to that request time to be read before checking that nothing was
        // approved.
        testing_support::spinFor(std::chrono::milliseconds(20));
        EXPECT_FALSE(w.finished());
        EXPECT_EQ(closes->size(), 0);
    }
}

TEST_F(PosHandshakeWaitTest, EventsOfOtherHandshakesAreIgnoredOursMayRejectOrExpire) {
    auto &w = start(true, std::chrono::seconds(60));
    ASSERT_TRUE(pollUntil([&] { return statusRequests() == 1; }));
    // Code 2 would reject the wait if the id were not compared first.
    emit badges->handshakeUpdates(Json{{"handshake_id", 99}, {"is_confirm", 2}});
    // Words that decide nothing still replace the status text, without ending the wait.
    emit badges->handshakeUpdates(Json{{"handshake_id", 41}, {"mesg", "Buyer opened the request"}});
    EXPECT_FALSE(w.finished());
    EXPECT_EQ(w.statusText(), "Buyer opened the request");
    // The id 41.0 equals 41, and with no mesg the label decides. The result is checked right after
    // the emit, so the event must be handled synchronously.
    emit badges->handshakeUpdates(Json{{"handshake_id", 41.0}, {"status_label", "EXPIRED"}});
    EXPECT_TRUE(w.finished());
    EXPECT_EQ(w.statusText(), pos_handshake::kExpiredText);
    // The spy's wait() sees only signals emitted after it is entered. That works here because the
    // close follows the outcome by 5 ms.
    ASSERT_TRUE(closes->wait(2000));
    EXPECT_EQ(closes->takeFirst().at(0).toBool(), false);
    // Still just the first poll: none of the three events asked the server, unlike an accepting
    // one.
    EXPECT_EQ(statusRequests(), 1u);
}

TEST_F(PosHandshakeWaitTest, ARejectingStatusEndsTheWait) {
    // The message contains "accepted", but the code 2 decides. The reply is scripted before
    // start() so that the first poll already gets it.
    server.script("GET", statusPath,
                  FakeMarketplace::ok(Json{{"is_confirm", 2}, {"mesg", "Buyer accepted? No."}}));
    start();
    ASSERT_TRUE(closes->wait(2000));
    EXPECT_EQ(closes->takeFirst().at(0).toBool(), false);
    EXPECT_EQ(wait->statusText(), pos_handshake::kRejectedText);
}

TEST_F(PosHandshakeWaitTest, FailedPollsKeepTheLastStatus) {
    // The one-time reply is used up by a single poll, after which the standing 500 answers the
    // rest.
    server.scriptOnce("GET", statusPath, FakeMarketplace::ok(Json{{"mesg", "Buyer is looking"}}));
    server.script("GET", statusPath, FakeMarketplace::fail(500, "Server error"));
    auto &w = start();
    // Polls overlap on their short test interval: the good reply may be read after a
    // failed one. The failures that follow it leave it on screen.
    ASSERT_TRUE(pollUntil([&] { return w.statusText() == "Buyer is looking"; })) << w.statusText().toStdString();
    const size_t seen = statusRequests();
    // Three more requests leave room for failed replies to be read after the good one.
    ASSERT_TRUE(pollUntil([&] { return statusRequests() >= seen + 3; }));
    EXPECT_EQ(w.statusText(), "Buyer is looking");
    EXPECT_FALSE(w.finished());
}

TEST_F(PosHandshakeWaitTest, AfterDisposeLateRepliesChangeNothing) {
    FakeMarketplace::Script late = FakeMarketplace::ok(Json{{"is_confirm", 1}});
    late.delayMs = 40;
    server.script("GET", statusPath, late);
    // One poll only (the first, at once): with quicker ticks, requests the client sent
    // before the dispose could still reach the server after it on a busy machine.
    auto &w = start(true, std::chrono::seconds(60));
    // The request has to be at the server before the dispose, so that an accepting reply is really
    // on its way when the wait is given up.
    ASSERT_TRUE(pollUntil([&] { return statusRequests() >= 1; }));
    w.dispose();
    EXPECT_FALSE(w.pollTimerActive());
    const size_t sent = statusRequests();
    // Three times the reply's delay of 40 ms, so the reply has come in by the time of the checks.
    testing_support::spinFor(std::chrono::milliseconds(120));
    EXPECT_FALSE(w.finished());
    EXPECT_EQ(w.statusText(), pos_handshake::kWaitingText);
    EXPECT_EQ(closes->size(), 0);
    EXPECT_EQ(statusRequests(), sent);
}

TEST_F(PosHandshakeWaitTest, SmsPathQuoteSendAndErrors) {
    auto &store = server.store(kStore);
    auto &w = start(false, std::chrono::seconds(60));  // no push device: the quote loads at once
    ASSERT_TRUE(pollUntil([&] { return w.quote().has_value(); }));
    EXPECT_FALSE(w.loadingQuote());
    EXPECT_TRUE(w.canAfford());
    EXPECT_EQ(json_util::get(*w.quote(), "wallet_balance"), Json(10.0));

    awaitOrFail(w.confirmAndSendOtpSms());
    EXPECT_TRUE(w.otpSent());
    EXPECT_EQ(w.statusText(), pos_handshake::kOtpSentText);
    // The wallet went from 10.0 to 8.5, so one SMS costs 1.5 here. The balances set further down
    // rely on this: 1.0 is too little and 5.0 is enough.
    EXPECT_EQ(store.smsWalletBalance, 8.5);
    EXPECT_EQ(server.requestsTo("POST", statusPath + "/sms-send").back().json(), Json({{"confirm", 1}}));

    // A failing quote keeps the earlier one and shows its message.
    server.scriptOnce("GET", statusPath + "/sms-quote", FakeMarketplace::fail(503, "SMS service down"));
    awaitOrFail(w.loadSmsQuote());
    EXPECT_EQ(w.quoteError(), QString("SMS service down"));
    EXPECT_TRUE(w.quote().has_value());

    // An empty wallet: the quote says so and sending is refused without a request.
    store.smsWalletBalance = 1.0;
    // The balance was changed on the server alone, so the quote is loaded again to bring it to the
    // wait. This success also clears the error left by the failed quote.
    awaitOrFail(w.loadSmsQuote());
    EXPECT_FALSE(w.quoteError());
    EXPECT_FALSE(w.canAfford());
    const size_t sends = server.requestsTo("POST", statusPath + "/sms-send").size();
    awaitOrFail(w.confirmAndSendOtpSms());
    EXPECT_EQ(server.requestsTo("POST", statusPath + "/sms-send").size(), sends);

    // A refused send shows the server's text.
    store.smsWalletBalance = 5.0;
    // With 5.0 the send passes the check of the balance and reaches the server, where the scripted
    // refusal waits for it.
    awaitOrFail(w.loadSmsQuote());
    server.scriptOnce("POST", statusPath + "/sms-send", FakeMarketplace::fail(422, "SMS gateway refused"));
    awaitOrFail(w.confirmAndSendOtpSms());
    // A failed send reports through the same error text as a failed quote.
    EXPECT_EQ(w.quoteError(), QString("SMS gateway refused"));
    EXPECT_FALSE(w.sendingOtp());
}

TEST_F(PosHandshakeWaitTest, AQuoteThatCannotBeReachedSaysSo) {
    // A dropped connection brings no server text to show, so the message is a fixed prefix
    // followed by the transport's own words. Only the prefix is compared.
    server.script("GET", statusPath + "/sms-quote", [] {
        FakeMarketplace::Script s;
        s.dropConnection = true;
        return s;
    }());
    auto &w = start(false, std::chrono::seconds(60));
    ASSERT_TRUE(pollUntil([&] { return w.quoteError().has_value(); }));
    EXPECT_TRUE(w.quoteError()->startsWith("SMS quote failed: ")) << w.quoteError()->toStdString();
    EXPECT_FALSE(w.quote());
    EXPECT_FALSE(w.loadingQuote());
}

} // namespace

} // namespace pos_handshake_wait_test

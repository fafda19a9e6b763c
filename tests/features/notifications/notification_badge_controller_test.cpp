/*
 * Drives the badge controller, which keeps the notification and support counts, listens on a
 * realtime channel and opens website pages, against a fake marketplace. After a login, start()
 * reads the badges and the realtime configuration, and a usable configuration leads to a channel
 * client. Events are sorted by name: known groups trigger a delayed re-read of the badges, and
 * buyer approvals are also passed on as handshake payloads. Some tests let the real client talk to
 * the fake realtime server, while others swap in a recording factory to see what the controller
 * would have connected with.
 */
#include "features/notifications/notification_badge_controller.h"
#include "features/session/auth_controller.h"
#include "platform/platform_services.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/fake_marketplace/fake_realtime_server.h"
#include "support/fake_secret_store.h"
#include "support/fake_url_launcher.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QPointer>
#include <gtest/gtest.h>

namespace notification_badge_controller_test {

using platform::RealtimeOptions;
using testing_support::awaitOrFail;
using testing_support::pollUntil;
using testing_support::spinFor;
using Group = NotificationBadgeController::EventGroup;
using namespace std::chrono_literals;

namespace {

constexpr const char *kBadges = "/api/desktop/notifications/badges";
constexpr const char *kConfig = "/api/desktop/realtime/config";

// A client that connects nothing and remembers what it was given.
class RecordingClient : public platform::RealtimeClient {
public:
    explicit RecordingClient(RealtimeOptions o) : options_(std::move(o)) {}
    void setPrivateChannel(std::string name, platform::ChannelAuthorization a) override {
        channel = std::move(name);
        authorization = std::move(a);
    }
    void connectToServer() override { ++connects; }
    void subscribe() override {}
    QCoro::Task<void> disconnect() override {
        disconnected = true;
        co_return;
    }
    QCoro::Task<void> dispose() override {
        // Copies the flag, so disposed becomes true only if disconnect() ran first; a wrong
        // teardown order stays visible afterwards.
        disposed = disconnected;
        co_return;
    }
    const RealtimeOptions &options() const override { return options_; }

    RealtimeOptions options_;
    std::string channel;
    platform::ChannelAuthorization authorization;
    int connects = 0;
    bool disconnected = false;
    bool disposed = false;  // after a disconnect
};

// Ownership goes to the caller of create(), while made keeps QPointers. These turn null when a
// client is deleted, so tests can look at old entries without touching freed memory.
class RecordingClients : public platform::RealtimeClientFactory {
public:
    std::unique_ptr<platform::RealtimeClient> create(RealtimeOptions o, platform::RealtimeClient::ErrorHandler) override {
        auto c = std::make_unique<RecordingClient>(std::move(o));
        made.push_back(c.get());
        return c;
    }
    std::vector<QPointer<RecordingClient>> made;
};

class BadgeControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fakes are registered before either controller is built. The login below must
        // succeed, since start() on a signed-out session acts as a stop.
        platform::Registry::setSecretStore(secrets);
        platform::Registry::setUrlLauncher(launcher);
        auth = std::make_unique<AuthController>(market.origin());
        ASSERT_TRUE(awaitOrFail(auth->login(FakeMarketplace::kDemoPhone, FakeMarketplace::kDemoPassword)));
        badges = std::make_unique<NotificationBadgeController>(*auth);
        QObject::connect(badges.get(), &NotificationBadgeController::changed, [this] { ++notified; });
        QObject::connect(badges.get(), &NotificationBadgeController::handshakeUpdates,
                         [this](const Json &p) { payloads.push_back(p); });
    }
    void TearDown() override {
        // SetUp may have ended at the login check, leaving badges empty. Otherwise stop() is
        // awaited before the object goes, and the factory is cleared last so that the next test
        // does not inherit a recording one.
        if (badges) awaitOrFail(badges->stop());
        badges.reset();
        platform::Registry::setRealtimeClients(nullptr);
    }

    std::shared_ptr<RecordingClients> recordClients() {
        // Has to be called before start(), which is when the controller asks the factory for a
        // client.
        auto f = std::make_shared<RecordingClients>();
        platform::Registry::setRealtimeClients(f);
        return f;
    }
    // The fake's configuration with these keys replaced (null removes one).
    Json config(const Json &changes = Json::object(), const Json &broadcastChanges = Json::object()) {
        // Scripted replies are dropped first; otherwise this read could return what an earlier
        // serveConfig() installed, and changes would pile up from case to case. Scripts for other
        // paths go as well, so install those after calling config().
        market.clearScripts();
        Json data = awaitOrFail(auth->api().get(kConfig, true)).data.value();
        for (const auto &[k, v] : changes.items()) {
            if (v.is_null()) data.erase(k);
            else data[k] = v;
        }
        // Leave broadcastChanges empty when changes replaces broadcast with something that is not
        // an object, since keys cannot be set in it.
        for (const auto &[k, v] : broadcastChanges.items()) {
            if (v.is_null()) data["broadcast"].erase(k);
            else data["broadcast"][k] = v;
        }
        return data;
    }
    void serveConfig(const Json &data) { market.script("GET", kConfig, FakeMarketplace::ok(data)); }
    size_t gets(const std::string &path = kBadges) const { return market.requestsTo("GET", path).size(); }
    bool subscribed() { return market.realtime().isSubscribed(market.sellerChannel()); }
    // Started on the fake's channel, with the refresh of the connection notice done.
    void startOnChannel() {
        awaitOrFail(badges->start());
        // The first badge read comes from start(), the second from the notice that the connection
        // is up. After the short wait and the clearing, gets() counts from 0, so a test can expect
        // exactly 1 after its first event.
        ASSERT_TRUE(pollUntil([&] { return subscribed() && gets() >= 2; }, 5s));
        spinFor(50ms);
        market.clearRequests();
    }

    testing_support::TestEnv env{true};
    FakeMarketplace market;
    std::shared_ptr<testing_support::FakeSecretStore> secrets = std::make_shared<testing_support::FakeSecretStore>();
    std::shared_ptr<testing_support::FakeUrlLauncher> launcher = std::make_shared<testing_support::FakeUrlLauncher>();
    std::unique_ptr<AuthController> auth;
    std::unique_ptr<NotificationBadgeController> badges;
    int notified = 0;
    std::vector<Json> payloads;
};

} // namespace

// Labels are empty at 0, show the number up to 99 and become "99+" at 100. One successful read
// raises changed once, not once per count.
TEST_F(BadgeControllerTest, CountsAndLabelsFollowTheBadgeReply) {
    struct Case {
        int count;
        const char *label;
    } cases[] = {{0, ""}, {1, "1"}, {99, "99"}, {100, "99+"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        market.seller().notificationCount = c.count;
        market.seller().supportCount = c.count;
        const int before = notified;
        awaitOrFail(badges->refreshBadges());
        EXPECT_EQ(badges->notificationBadgeCount(), c.count);
        EXPECT_EQ(badges->notificationLabel(), c.label);
        EXPECT_EQ(badges->supportLabel(), c.label);
        EXPECT_EQ(notified, before + 1);
    }
    // A key missing from the reply counts as 0 and does not leave the old value of 100 standing.
    market.scriptOnce("GET", kBadges, FakeMarketplace::ok(Json{{"support_count", 3}}));
    awaitOrFail(badges->refreshBadges());
    EXPECT_EQ(badges->notificationBadgeCount(), 0);
    EXPECT_EQ(badges->supportBadgeCount(), 3);
    // Fractions are cut, so 7.9 gives 7, and null counts as 0. Text or a boolean, in contrast,
    // spoils the whole reply, as the next test shows.
    market.scriptOnce("GET", kBadges, FakeMarketplace::ok(Json{{"notification_count", 7.9}, {"support_count", nullptr}}));
    awaitOrFail(badges->refreshBadges());
    EXPECT_EQ(badges->notificationBadgeCount(), 7);
    EXPECT_EQ(badges->supportBadgeCount(), 0);
}

TEST_F(BadgeControllerTest, AFailedBadgeReadKeepsTheCounts) {
    market.seller().notificationCount = 4;
    market.seller().supportCount = 2;
    awaitOrFail(badges->refreshBadges());
    FakeMarketplace::Script dropped;
    dropped.dropConnection = true;
    // The second and third replies each hold one valid count beside one of the wrong type. Nothing
    // may be applied in part: 4 and 2 must both stay, and listeners hear nothing.
    const FakeMarketplace::Script replies[] = {
        FakeMarketplace::fail(500, "Server error."),
        FakeMarketplace::ok(Json{{"notification_count", "9"}, {"support_count", 1}}),
        FakeMarketplace::ok(Json{{"notification_count", 9}, {"support_count", true}}),
        dropped,
    };
    for (const auto &reply : replies) {
        market.script("GET", kBadges, reply);
        const int before = notified;
        awaitOrFail(badges->refreshBadges());
        EXPECT_EQ(badges->notificationBadgeCount(), 4);
        EXPECT_EQ(badges->supportBadgeCount(), 2);
        EXPECT_EQ(notified, before);
    }
}

// A name is matched by a fragment of it, so event classes with a namespace work too.
// "SupportHandshakeUpdate" fits two groups and goes to buyer approval, because that group is tried
// before support.
TEST_F(BadgeControllerTest, EventGroupsByNameInAnyCase) {
    const std::pair<const char *, Group> cases[] = {
        {"BellNotification", Group::notification},
        {"Illuminate\\Notifications\\Events\\BroadcastNotificationCreated", Group::notification},
        {"App\\Events\\PosCcGiftWallet", Group::buyerApproval},
        {"HANDSHAKEUPDATED", Group::buyerApproval},
        {"SupportHandshakeUpdate", Group::buyerApproval},  // the groups are tried in order
        {"NewSupportTicket", Group::support},
        {"chat.MESSAGE.sent", Group::support},
        {"OrderShipped", Group::none},
        {"", Group::none},
    };
    for (const auto &[name, group] : cases) EXPECT_EQ(NotificationBadgeController::eventGroup(name), group) << name;
}

// The data may be an object or the JSON text of one. An object under "message" is unwrapped;
// otherwise the outer object is the payload, provided mesg or handshake_id holds something other
// than null. A lone is_confirm is not enough, and unreadable text, arrays and null give no
// payload.
TEST_F(BadgeControllerTest, HandshakePayloadOfEventData) {
    const Json inner{{"handshake_id", 12}, {"is_confirm", 1}};
    const std::pair<Json, std::optional<Json>> cases[] = {
        {Json(Json{{"message", inner}}.dump()), inner},
        {Json{{"message", inner}, {"mesg", "x"}}, inner},
        {Json{{"mesg", "Approved"}, {"handshake_id", 3}}, Json{{"mesg", "Approved"}, {"handshake_id", 3}}},
        {Json{{"message", "text"}, {"handshake_id", 4}}, Json{{"message", "text"}, {"handshake_id", 4}}},
        {Json{{"mesg", nullptr}, {"handshake_id", nullptr}, {"is_confirm", 1}}, std::nullopt},
        {Json{{"status", "x"}}, std::nullopt},
        {Json(""), std::nullopt},
        {Json("not json"), std::nullopt},
        {Json("[1,2]"), std::nullopt},
        {Json::array({1}), std::nullopt},
        {Json(), std::nullopt},
    };
    for (const auto &[data, expected] : cases) EXPECT_EQ(NotificationBadgeController::handshakePayload(data), expected) << data.dump();
}

// `depth` objects nested under the key "message", as JSON text.
std::string nestedMessages(int depth) {
    // For depth 1 the result is {"message":{"handshake_id":12}}: the loop opens one brace per
    // level and append() closes them. Working on text avoids building a JSON value that deep.
    std::string text;
    for (int i = 0; i < depth; ++i) text += R"({"message":)";
    text += R"({"handshake_id":12})";
    text.append(size_t(depth), '}');
    return text;
}

TEST_F(BadgeControllerTest, DeepEventDataNeverReachesTheSaleScreen) {
    // As data text: unreadable, so no payload.
    EXPECT_EQ(NotificationBadgeController::handshakePayload(Json(nestedMessages(100000))), std::nullopt);
    // 200 levels are still readable. Just the outermost "message" is taken off, not the whole
    // chain, so the result equals 199 levels.
    EXPECT_EQ(NotificationBadgeController::handshakePayload(Json(nestedMessages(200))),
              json_util::decodeLimited(nestedMessages(199)));

    startOnChannel();
    const std::string channel = market.sellerChannel();
    // Frames are put together as text to control the nesting on the wire. The quoted form is the
    // longer one: a level takes 12 characters plus 2 escapes, so 60,000 levels make about 840,000
    // bytes, below the cap of 1,048,576.
    const std::string head = R"({"event":"HandshakeUpdate","channel":")" + channel + R"(","data":)";
    // The deep text inside the data, then the deep data itself: nothing reaches the
    // stream, the text still asks for a refresh, and the channel goes on.
    // (60,000 levels: deep, yet under the channel's 1 MiB message cap)
    ASSERT_EQ(market.realtime().sendRaw(head + Json(nestedMessages(60000)).dump() + "}"), 1);
    ASSERT_EQ(market.realtime().sendRaw(head + nestedMessages(60000) + "}"), 1);
    ASSERT_TRUE(pollUntil([&] { return gets() == 1; }, 5s));
    // An ordinary event afterwards shows that the channel still works. Finding only the 13 in
    // payloads shows that neither deep event produced one.
    market.sendSellerEvent("PosCcGiftWallet", Json{{"message", {{"handshake_id", 13}}}});
    ASSERT_TRUE(pollUntil([&] { return !payloads.empty(); }, 5s));
    EXPECT_EQ(payloads, (std::vector<Json>{Json{{"handshake_id", 13}}}));
    EXPECT_EQ(market.realtime().connections().size(), 1u);
    EXPECT_TRUE(subscribed());
}

// Each event restarts the debounce, which is why five events give one refresh. Four gaps of 20 ms
// put the first event about 80 ms before the fifth, so a timer running from the first event would
// fire too early for the lower bound, which allows only 30 ms.
TEST_F(BadgeControllerTest, FiveNotificationEventsGiveOneRefreshAfterTheDebounce) {
    startOnChannel();
    market.seller().notificationCount = 5;
    QElapsedTimer sinceFifth;
    for (int i = 0; i < 5; ++i) {
        if (i) spinFor(20ms);
        ASSERT_EQ(market.sendSellerEvent("BellNotification", Json{{"n", i}}), 1);
    }
    sinceFifth.start();
    ASSERT_TRUE(pollUntil([&] { return gets() == 1; }, 5s));
    // From the fifth event's send: the debounce, less the frame's trip to the client.
    EXPECT_GE(sinceFifth.elapsed(), NotificationBadgeController::kRefreshDebounceMs - 30);
    EXPECT_LT(sinceFifth.elapsed(), NotificationBadgeController::kRefreshDebounceMs + 400);
    ASSERT_TRUE(pollUntil([&] { return badges->notificationBadgeCount() == 5; }, 5s));
    spinFor(500ms);
    EXPECT_EQ(gets(), 1u);

    // Support and message names refresh too; other names do nothing.
    market.sendSellerEvent("chat.Message.Sent", Json::object());
    ASSERT_TRUE(pollUntil([&] { return gets() == 2; }, 5s));
    market.sendSellerEvent("OrderShipped", Json::object());
    spinFor(700ms);
    EXPECT_EQ(gets(), 2u);
}

// A buyer approval does two things in order: the payload goes out at once, while the badge read
// waits for the debounce. That is why no read has been made when the payload arrives.
TEST_F(BadgeControllerTest, BuyerApprovalEventsReachTheHandshakeStreamThenRefresh) {
    startOnChannel();
    // The data goes as the JSON text of the object, as the hosted service sends it.
    market.sendSellerEvent("PosCcGiftWallet", Json{{"message", {{"handshake_id", 12}, {"is_confirm", 1}}}});
    ASSERT_TRUE(pollUntil([&] { return !payloads.empty(); }, 5s));
    EXPECT_EQ(payloads, (std::vector<Json>{Json{{"handshake_id", 12}, {"is_confirm", 1}}}));
    EXPECT_EQ(gets(), 0u);
    ASSERT_TRUE(pollUntil([&] { return gets() == 1; }, 5s));

    // Belongs to the approval group by name but holds neither mesg nor handshake_id, so it
    // refreshes without adding a payload.
    market.sendSellerEvent("App\\Events\\HandshakeUpdate", Json{{"status", "pending"}});
    ASSERT_TRUE(pollUntil([&] { return gets() == 2; }, 5s));
    EXPECT_EQ(payloads.size(), 1u);
}

TEST_F(BadgeControllerTest, ConnectionOptionsFromTheConfiguration) {
    const std::string q = "?protocol=7&client=zentora-desktop&version=1.0.0";
    const std::string key = FakeMarketplace::kRealtimeKey;
    // The rows show which setting decides the address. wsPort beats wssPort even under TLS, as
    // 6001 over 443; with wsPort absent, a wssPort of 6002.9 is cut to 6002. The text "true" does
    // not turn TLS on, the boolean does. The driver must be exactly "reverb": null and "Reverb"
    // both lead to a Pusher host named after the cluster.
    const std::vector<std::pair<Json, std::string>> usable = {
        {Json{{"driver", "reverb"}, {"wsHost", nullptr}, {"wsPort", nullptr}, {"wssPort", nullptr}, {"forceTLS", nullptr}},
         "ws://127.0.0.1:8080/app/" + key + q},
        {Json{{"driver", "reverb"}, {"forceTLS", true}, {"wsPort", 6001}, {"wssPort", 443}}, "wss://127.0.0.1:6001/app/" + key + q},
        {Json{{"driver", "reverb"}, {"wsHost", nullptr}, {"wsConnectHost", "rt.local"}, {"wsPort", nullptr}, {"wssPort", 6002.9},
              {"forceTLS", "true"}},
         "ws://rt.local:6002/app/" + key + q},
        {Json{{"driver", nullptr}, {"wsHost", "ignored"}}, "wss://ws-mt1.pusher.com:443/app/" + key + q},
        {Json{{"driver", "Reverb"}, {"cluster", "ap2"}}, "wss://ws-ap2.pusher.com:443/app/" + key + q},
    };
    auto clients = recordClients();
    for (const auto &[changes, url] : usable) {
        SCOPED_TRACE(changes.dump());
        const Json data = config(Json::object(), changes);
        serveConfig(data);
        // A start() with a usable configuration builds a new client even when one is running,
        // hence one more entry per round.
        const size_t before = clients->made.size();
        awaitOrFail(badges->start());
        ASSERT_EQ(clients->made.size(), before + 1);
        RecordingClient *c = clients->made.back();
        ASSERT_TRUE(c);
        EXPECT_EQ(c->options().url().toString().toStdString(), url);
        EXPECT_EQ(c->connects, 1);
        EXPECT_EQ(c->channel, market.sellerChannel());
        EXPECT_EQ(c->authorization.endpoint, market.realtimeAuthUrl());
        using H = std::vector<std::pair<std::string, std::string>>;
        EXPECT_EQ(c->authorization.headers, (H{{"Authorization", "Bearer " + *auth->token()}, {"Accept", "application/json"}}));
        // The earlier client was torn down: disconnected, then disposed.
        if (before) {
            // An empty QPointer means that the old client is already deleted; if it still exists,
            // it must have gone through disconnect() before dispose().
            EXPECT_TRUE(!clients->made[before - 1] || clients->made[before - 1]->disposed);
        }
    }
}

// The checks are strict about type: enabled must be the boolean true, so 1 and "true" are refused,
// and so is a port given as the text "6001". The other rows spoil the channel, the auth endpoint,
// the broadcast object or the key.
TEST_F(BadgeControllerTest, AnUnusableConfigurationConnectsNothingButKeepsThePageAddresses) {
    const std::vector<std::pair<Json, Json>> unusable = {
        {Json{{"enabled", 1}}, Json::object()},
        {Json{{"enabled", "true"}}, Json::object()},
        {Json{{"channel", ""}}, Json::object()},
        {Json{{"auth_endpoint", nullptr}}, Json::object()},
        {Json{{"broadcast", "reverb"}}, Json::object()},
        {Json::object(), Json{{"key", ""}}},
        {Json::object(), Json{{"wsPort", "6001"}}},
    };
    auto clients = recordClients();
    for (const auto &[changes, broadcast] : unusable) {
        SCOPED_TRACE(changes.dump() + broadcast.dump());
        Json data = config(changes, broadcast);
        data["notifications_url"] = "https://www.zentora.example/n";
        // Page addresses are taken over even when the realtime part is refused, and a number is
        // turned into text, 42 into "42".
        data["support_url"] = 42;
        serveConfig(data);
        market.clearRequests();
        awaitOrFail(badges->start());
        EXPECT_TRUE(clients->made.empty());
        EXPECT_EQ(gets(), 1u);  // the badges are still read
        EXPECT_EQ(badges->notificationsPageUrl(), "https://www.zentora.example/n");
        EXPECT_EQ(badges->supportPageUrl(), "42");
    }
}

TEST_F(BadgeControllerTest, TheBearerTokenGoesOnlyToOurOwnServer) {
    const std::string origin = market.origin();
    const std::string port = std::to_string(market.port());
    const std::string otherPort = std::to_string(market.port() + 1);
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {origin + "/broadcasting/auth", origin + "/broadcasting/auth"},
        {"/broadcasting/auth", origin + "/broadcasting/auth"},
        {"https://127.0.0.1/broadcasting/auth", "https://127.0.0.1/broadcasting/auth"},
        {"https://127.0.0.1:9443/auth", "https://127.0.0.1:9443/auth"},
        {"http://127.0.0.1:" + otherPort + "/auth", std::nullopt},
        {"http://localhost:" + port + "/auth", std::nullopt},
        {"https://rt.elsewhere.example/auth", std::nullopt},
        {"ftp://127.0.0.1:" + port + "/auth", std::nullopt},
        {"ws://127.0.0.1:" + port + "/auth", std::nullopt},
        {"http://127.0.0.1:" + port + "@elsewhere.example/auth", std::nullopt},
    };
    auto clients = recordClients();
    for (const auto &[endpoint, sentTo] : cases) {
        SCOPED_TRACE(endpoint);
        serveConfig(config(Json{{"auth_endpoint", endpoint}}));
        // Each row has to begin without a client, because start() keeps a running one when it
        // refuses the new configuration.
        awaitOrFail(badges->stop());
        clients->made.clear();
        awaitOrFail(badges->start());
        if (sentTo) {
            ASSERT_EQ(clients->made.size(), 1u);
            EXPECT_EQ(clients->made[0]->authorization.endpoint, *sentTo);
        } else {
            EXPECT_TRUE(clients->made.empty());
        }
        EXPECT_EQ(badges->notificationBadgeCount(), 0);
    }
}

TEST_F(BadgeControllerTest, OnTheFakeChannelTheSubscriptionIsSignedAndAnEventRefreshes) {
    awaitOrFail(badges->start());
    ASSERT_TRUE(pollUntil([&] { return subscribed(); }, 5s));
    const auto &conn = market.realtime().connections().at(0);
    const auto auths = market.requestsTo("POST", "/api/desktop/broadcasting/auth");
    // One subscription takes one authorization call. Its body names the socket id that belongs to
    // this connection, so the call has to come after connecting.
    ASSERT_EQ(auths.size(), 1u);
    EXPECT_EQ(auths[0].header("Authorization"), "Bearer " + *auth->token());
    EXPECT_EQ(auths[0].header("Accept"), "application/json");
    EXPECT_EQ(auths[0].body.toStdString(), "socket_id=" + conn.socketId + "&channel_name=" + market.sellerChannel());
    const auto subscribes = market.realtime().framesWithEvent("pusher:subscribe", true);
    ASSERT_EQ(subscribes.size(), 1u);
    // The expected signature is computed by the fake for this socket and channel, independently of
    // the controller.
    EXPECT_EQ(subscribes[0].message["data"]["auth"], market.realtime().signature(conn.socketId, market.sellerChannel()));

    market.seller().notificationCount = 3;
    market.sendSellerEvent("BellNotification", Json::object());
    ASSERT_TRUE(pollUntil([&] { return badges->notificationBadgeCount() == 3; }, 5s));
    EXPECT_EQ(badges->notificationLabel(), "3");
}

TEST_F(BadgeControllerTest, ADroppedConnectionReconnectsTwoSecondsLaterUnlessStopped) {
    startOnChannel();
    FakeRealtimeServer &server = market.realtime();
    QElapsedTimer sinceDrop;
    server.dropConnections();
    // The timer starts just after the drop, so the measured time can fall slightly short of the
    // full delay; 50 ms are allowed for that.
    sinceDrop.start();
    ASSERT_TRUE(pollUntil([&] { return server.connections().size() == 2; }, 5s));
    EXPECT_GE(sinceDrop.elapsed(), NotificationBadgeController::kReconnectDelayMs - 50);
    EXPECT_LT(sinceDrop.elapsed(), NotificationBadgeController::kReconnectDelayMs + 1000);
    ASSERT_TRUE(pollUntil([&] { return subscribed() && gets() == 1; }, 5s));  // subscribed and read again

    // A stop within the two seconds prevents the reconnection.
    server.dropConnections();
    // Long enough for the drop to be noticed, yet well inside the two seconds, so stop() comes
    // while a reconnection is due.
    spinFor(300ms);
    awaitOrFail(badges->stop());
    EXPECT_FALSE(badges->realtimeClient());
    EXPECT_EQ(badges->notificationBadgeCount(), 0);
    // By the end of this wait some 2,300 ms have passed since the drop, so a reconnect timer that
    // survived stop() would have fired and raised the count above 2.
    spinFor(std::chrono::milliseconds(NotificationBadgeController::kReconnectDelayMs));
    EXPECT_EQ(server.connections().size(), 2u);
}

TEST_F(BadgeControllerTest, ASecondStartWithABadConfigurationKeepsTheClient) {
    startOnChannel();
    const platform::RealtimeClient *first = badges->realtimeClient();
    ASSERT_TRUE(first);
    // Both configurations are fetched before the first round, so the clearScripts() inside
    // config() cannot remove the script that a round has just installed.
    for (const Json &bad : {config(Json{{"enabled", false}}), config(Json::object(), Json{{"wsPort", "6001"}})}) {
        serveConfig(bad);
        awaitOrFail(badges->start());
        // The running client is given up only once a new configuration has proved usable, so the
        // same object stays subscribed.
        EXPECT_EQ(badges->realtimeClient(), first);
        EXPECT_TRUE(subscribed());
    }
    EXPECT_EQ(market.realtime().connections().size(), 1u);

    // With the fake's own usable configuration back, the client is replaced, and the old
    // connection must be closed so that events do not arrive twice.
    market.clearScripts();
    awaitOrFail(badges->start());
    EXPECT_NE(badges->realtimeClient(), first);
    ASSERT_TRUE(pollUntil([&] { return market.realtime().connections().size() == 2 && subscribed(); }, 5s));
    EXPECT_FALSE(market.realtime().connections()[0].open);
}

TEST_F(BadgeControllerTest, StopEndsEverythingAndAStopDuringTheConfigurationReadConnectsNothing) {
    market.seller().notificationCount = 6;
    // config() clears all scripts, so it has to run before scriptOnce() installs the slow reply.
    FakeMarketplace::Script slowConfig = FakeMarketplace::ok(config());
    slowConfig.delayMs = 300;
    market.scriptOnce("GET", kConfig, slowConfig);
    market.clearRequests();
    bool startDone = false;
    // The coroutine takes its pointers as parameters, which are copied into its frame. Captures
    // would live in the temporary lambda, which is gone by the time start() resumes.
    auto starting = [](NotificationBadgeController *b, bool *done) -> QCoro::Task<void> {
        co_await b->start();
        *done = true;
    }(badges.get(), &startDone);
    // The request has arrived but its reply is held for 300 ms, so stop() falls between asking for
    // the configuration and receiving it. The 6 seen next shows that the badges are read without
    // waiting for that reply.
    ASSERT_TRUE(pollUntil([&] { return gets(kConfig) == 1; }, 5s));
    EXPECT_EQ(badges->notificationBadgeCount(), 6);
    const int before = notified;
    awaitOrFail(badges->stop());
    EXPECT_EQ(badges->notificationBadgeCount(), 0);
    EXPECT_GT(notified, before);
    // start() still runs to its end once the reply is in; it must then notice the stop and build
    // no client.
    ASSERT_TRUE(pollUntil([&] { return startDone; }, 5s));
    spinFor(100ms);
    EXPECT_FALSE(badges->realtimeClient());
    EXPECT_TRUE(market.realtime().connections().empty());

    // Signed out, start is a stop: nothing is read.
    awaitOrFail(auth->logout(true));
    market.clearRequests();
    awaitOrFail(badges->start());
    EXPECT_FALSE(badges->started());
    EXPECT_EQ(gets(), 0u);
}

TEST_F(BadgeControllerTest, WebsitePagesOpenOnlyAsWebPagesAndRefreshEightSecondsLater) {
    // Matches the end of the path, because the base address changes during the test and gets()
    // looks for one exact path.
    auto badgeReads = [&] {
        size_t n = 0;
        for (const auto &r : market.requests()) n += r.path.ends_with("/notifications/badges") ? 1 : 0;
        return n;
    };
    // No configuration read yet: the base origin without its trailing slashes.
    const std::string origin = market.origin();
    auth->api().baseUrl = origin + "//";
    QElapsedTimer t;
    t.start();
    awaitOrFail(badges->openSupportOnWebsite());
    // The trailing slashes must go before the query is added, otherwise the address would contain
    // "///?open_support=1".
    EXPECT_EQ(launcher->opened, std::vector<std::string>{origin + "/?open_support=1"});
    auth->api().baseUrl = origin;

    // A notifications page from the server that is no web page opens nothing, like a
    // browser that failed: listeners hear of it and the refresh still comes.
    serveConfig(config(Json{{"enabled", false}, {"notifications_url", "file:///etc/passwd"}}));
    awaitOrFail(badges->start());
    EXPECT_EQ(badges->notificationsPageUrl(), "file:///etc/passwd");
    const int before = notified;
    awaitOrFail(badges->openNotificationsOnWebsite());
    // Still only the support page: the file address did not reach the launcher.
    EXPECT_EQ(launcher->opened.size(), 1u);
    EXPECT_EQ(notified, before + 1);
    // Removes the read made by start(), so that only the delayed refreshes are counted from here.
    market.clearRequests();

    ASSERT_TRUE(pollUntil([&] { return badgeReads() >= 1; }, 12s));
    EXPECT_GE(t.elapsed(), NotificationBadgeController::kWebsiteRefreshDelayMs - 50);
    // The two delays run separately: opening the second page neither cancels nor absorbs the
    // refresh due for the first.
    ASSERT_TRUE(pollUntil([&] { return badgeReads() == 2; }, 2s));  // one for each page
}

// Follows the bell count through 2, 3 and 4: the seeded value read by start(), one more that the
// fake adds after the subscription, and one more for the posted request. The last two steps appear
// without the test calling refreshBadges().
TEST_F(BadgeControllerTest, TheDemoMarketplaceRaisesTheBellCountAfterASubscribeAndOnRequest) {
    market.seedDemoNotifications(0);
    awaitOrFail(badges->start());
    EXPECT_EQ(badges->notificationBadgeCount(), 2);
    EXPECT_EQ(badges->supportBadgeCount(), 1);
    ASSERT_TRUE(pollUntil([&] { return badges->notificationBadgeCount() == 3; }, 8s));
    const ApiResponse sent = awaitOrFail(auth->api().post("/demo/notify"));
    EXPECT_TRUE(sent.ok);
    ASSERT_TRUE(pollUntil([&] { return badges->notificationBadgeCount() == 4; }, 5s));
    EXPECT_EQ(badges->notificationLabel(), "4");
}

} // namespace notification_badge_controller_test

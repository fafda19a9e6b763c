/*
 * Runs the realtime client against a fake marketplace and its WebSocket server, and checks the
 * connection address, the private channel's authorisation, pings, errors, reconnecting and the
 * limits on incoming messages. A fixture owns the server side and the client, and collects what
 * the client reports through its error handler and its signals. It subscribes whenever a
 * connection is established but never reconnects by itself: a test calls the function that came
 * with the last error. Everything arrives asynchronously, so tests poll for a result, and wait a
 * little longer where they must show that nothing more happens.
 */
#include "platform/realtime_client.h"
#include "support/await.h"
#include "support/debug_log.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/fake_marketplace/fake_realtime_server.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace realtime_client_test {

using platform::RealtimeClient;
using platform::RealtimeError;
using platform::RealtimeOptions;
using testing_support::awaitOrFail;
using testing_support::pollUntil;
using testing_support::spinFor;
using namespace std::chrono_literals;

namespace {

// `depth` objects nested in one another around a number, as JSON text.
std::string nestedObjects(int depth) {
    // Depth 2 gives {"a":{"a":1}}: five characters open a level and one closes it, so the reserved
    // seven a level are enough and the text grows without reallocating.
    std::string text;
    text.reserve(size_t(depth) * 7 + 1);
    for (int i = 0; i < depth; ++i) text += "{\"a\":";
    text += '1';
    text.append(size_t(depth), '}');
    return text;
}

// Depth 3 gives [[[]]]; the innermost array is empty.
std::string nestedArrays(int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); }

// A client of the fake marketplace's channel, with every error and event it reports.
struct ClientFixture {
    testing_support::TestEnv env{true};
    FakeMarketplace market;
    // The server belongs to the market, which therefore has to be declared before this reference
    // and outlive its use.
    FakeRealtimeServer &server = market.realtime();
    std::string token = market.issueToken();
    std::vector<RealtimeError> errors;
    // Replaced with each error, so a test that wants to call the same function twice, or after a
    // later error, takes a copy first.
    RealtimeClient::Reconnect lastReconnect;
    std::vector<std::pair<std::string, Json>> events;
    std::vector<std::string> refusals;
    int established = 0;
    int subscribedCount = 0;
    // Declared last and so destroyed first: the handler and the slots capture this fixture and
    // write into the fields above.
    std::unique_ptr<RealtimeClient> client;

    // With `create` false a test can first set up the server, or work out options from its port,
    // and then call make() itself.
    explicit ClientFixture(RealtimeOptions options = {}, bool create = true) {
        if (create) make(std::move(options));
    }

    RealtimeOptions options() const {
        return RealtimeOptions::hostForm("ws", server.host(), server.port(), server.appKey());
    }

    void make(RealtimeOptions o) {
        // No host means the fake server. Only the address is filled in, so timeouts a test has set
        // are kept; options that name a host are used unchanged.
        if (o.host.empty()) {
            const auto base = options();
            o.scheme = base.scheme;
            o.host = base.host;
            o.port = base.port;
            o.key = base.key;
        }
        // The handler only records. Reconnecting at once would hide how many errors one connection
        // reports and open connections the tests do not count.
        client = platform::makeWebSocketRealtimeClients()->create(o, [this](const RealtimeError &e, RealtimeClient::Reconnect r) {
            errors.push_back(e);
            lastReconnect = std::move(r);
        });
        client->setPrivateChannel(market.sellerChannel(), {market.realtimeAuthUrl(),
                                                           {{"Authorization", "Bearer " + token}, {"Accept", "application/json"}}});
        // This runs for every new connection, so after a reconnect the channel is subscribed again
        // and subscribedCount goes up by one without the test doing anything.
        QObject::connect(client.get(), &RealtimeClient::connectionEstablished, [this] {
            ++established;
            client->subscribe();
        });
        QObject::connect(client.get(), &RealtimeClient::subscribed, [this] { ++subscribedCount; });
        QObject::connect(client.get(), &RealtimeClient::subscriptionFailed,
                         [this](const QString &, const QString &why) { refusals.push_back(why.toStdString()); });
        QObject::connect(client.get(), &RealtimeClient::eventReceived, [this](const QString &name, const Json &data) {
            events.emplace_back(name.toStdString(), data);
        });
    }

    // Meant for the first connection: the count is never reset, so after a reconnect this would be
    // true at once. Tests that reconnect poll for the exact count instead.
    bool connectAndSubscribe() {
        client->connectToServer();
        return pollUntil([&] { return subscribedCount > 0; }, 5s);
    }
};

} // namespace

TEST(RealtimeOptions, AnnounceTheProtocolAndOurClientInTheUrl) {
    const std::string query = "?protocol=7&client=zentora-desktop&version=1.0.0";
    EXPECT_EQ(RealtimeOptions::hostForm("ws", "127.0.0.1", 8080, "abc").url().toString().toStdString(),
              "ws://127.0.0.1:8080/app/abc" + query);
    // The slash and the question mark of the key must be percent-encoded; left as they are, they
    // would split the path and begin the query too early.
    EXPECT_EQ(RealtimeOptions::hostForm("wss", "rt.example", 6001, "k/1?x").url().toString(QUrl::FullyEncoded).toStdString(),
              "wss://rt.example:6001/app/k%2F1%3Fx" + query);
    const RealtimeOptions cluster = RealtimeOptions::clusterForm("ap2", "abc");
    EXPECT_EQ(cluster.url().toString().toStdString(), "wss://ws-ap2.pusher.com:443/app/abc" + query);
}

TEST(RealtimeOptions, TheAnnouncedActivityTimeCountsBetweenASecondAndOurOwn) {
    struct Case {
        Json announced;
        std::chrono::milliseconds expected;
    };
    // Announced times are seconds and may have fractions: 1.25 becomes 1250 ms. Positive values
    // below one second are raised to it, even 0.0004, which is less than a millisecond. Values
    // above 120 are cut to 120 s, also those too large for a 64-bit count of milliseconds, such as
    // 1e300. Zero, negative numbers and anything that is not a number count as not announced and
    // give our own 120 s.
    const std::vector<Case> cases = {
        {30, 30s},        {0.5, 1s},          {0.0004, 1s},      {1.25, 1250ms},     {120, 120s},
        {121, 120s},      {1e16, 120s},       {1e300, 120s},     {0, 120s},          {-5, 120s},
        {"30", 120s},     {nullptr, 120s},    {true, 120s},      {Json::object(), 120s},
        {Json(uint64_t(18446744073709551615u)), 120s},
    };
    const RealtimeOptions ours;
    for (const Case &c : cases) EXPECT_EQ(ours.activityAfter(c.announced), c.expected) << c.announced.dump();
    // Our own limit below a second stays ours.
    RealtimeOptions quick;
    // The upper limit wins over the lower one: 0.0004 would be raised to a second, but our 200 ms
    // is shorter and stays.
    quick.activityTimeout = 200ms;
    EXPECT_EQ(quick.activityAfter(0.0004), 200ms);
    EXPECT_EQ(quick.activityAfter(120), 200ms);
}

TEST(RealtimeClient, SubscribesWithTheSignatureOfItsAuthorisationAndPassesChannelEventsOn) {
    ClientFixture f;
    ASSERT_TRUE(f.connectAndSubscribe());
    ASSERT_EQ(f.server.connections().size(), 1u);
    const auto &conn = f.server.connections()[0];
    EXPECT_EQ(conn.requestUrl.path().toStdString(), "/app/" + f.server.appKey());
    EXPECT_EQ(conn.requestUrl.query().toStdString(), "protocol=7&client=zentora-desktop&version=1.0.0");

    const auto auths = f.market.requestsTo("POST", "/api/desktop/broadcasting/auth");
    ASSERT_EQ(auths.size(), 1u);
    EXPECT_EQ(auths[0].header("Authorization"), "Bearer " + f.token);
    EXPECT_EQ(auths[0].header("Accept"), "application/json");
    EXPECT_EQ(auths[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // The socket id ties the authorisation to this one connection, so it has to be the id the
    // server gave out, not just any well-formed one.
    EXPECT_EQ(auths[0].body.toStdString(), "socket_id=" + conn.socketId + "&channel_name=private-seller.5001");

    const auto subscribes = f.server.framesWithEvent("pusher:subscribe", true);
    ASSERT_EQ(subscribes.size(), 1u);
    EXPECT_EQ(subscribes[0].message["data"]["channel"], f.market.sellerChannel());
    EXPECT_EQ(subscribes[0].message["data"]["auth"], f.server.signature(conn.socketId, f.market.sellerChannel()));

    // Data as a JSON text and as an object both arrive as sent; other channels stay out.
    const Json data{{"a", 1}};
    EXPECT_EQ(f.server.sendEvent(f.market.sellerChannel(), "BellNotification", data), 1);
    f.server.sendEvent(f.market.sellerChannel(), "Support", data, FakeRealtimeServer::DataForm::object);
    f.server.sendEvent("private-other", "Lost", data);
    ASSERT_TRUE(pollUntil([&] { return f.events.size() >= 2; }, 5s));
    // The event for the other channel was sent last, so two events may be in before it could
    // arrive. The extra wait gives it time to show up before the exact count is checked.
    spinFor(50ms);
    ASSERT_EQ(f.events.size(), 2u);
    EXPECT_EQ(f.events[0].first, "BellNotification");
    // The client does not parse data that came as a text: the first event carries the string
    // {"a":1}, the second an object.
    EXPECT_EQ(f.events[0].second, Json(data.dump()));
    EXPECT_EQ(f.events[1].first, "Support");
    EXPECT_EQ(f.events[1].second, data);
    EXPECT_TRUE(f.errors.empty());
}

TEST(RealtimeClient, RefusedAuthorisationIsReportedWithoutSubscribing) {
    ClientFixture f;
    struct Case {
        const char *name;
        FakeMarketplace::Script reply;
    } cases[] = {
        {"unauthorised", FakeMarketplace::fail(401, "Unauthenticated.")},
        {"no signature", FakeMarketplace::json(200, Json{{"status", true}})},
        {"not JSON", [] {
             FakeMarketplace::Script s;
             s.body = "<html>";
             s.contentType = "text/html";
             return s;
         }()},
    };
    // The fixture's automatic subscribe has to be over before replies are scripted, or it would
    // use up the first refusal meant for the explicit subscribe below.
    ASSERT_TRUE(f.connectAndSubscribe());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        f.refusals.clear();
        f.market.scriptOnce("POST", "/api/desktop/broadcasting/auth", c.reply);
        f.client->subscribe();
        ASSERT_TRUE(pollUntil([&] { return !f.refusals.empty(); }, 5s));
        // Only this case checks the wording, which must name the HTTP status; for the others it is
        // enough that a refusal is reported.
        if (std::string(c.name) == "unauthorised") {
            EXPECT_NE(f.refusals[0].find("HTTP 401"), std::string::npos) << f.refusals[0];
        }
    }
    // A redirect, also one to another host, is a refusal: the token goes nowhere else.
    FakeMarketplace elsewhere;
    // Both kinds matter: a client that follows a 307 repeats the POST with its body, while after a
    // 302 many switch to GET. The second marketplace must see neither.
    for (int status : {302, 307}) {
        SCOPED_TRACE(status);
        f.refusals.clear();
        f.market.scriptOnce("POST", "/api/desktop/broadcasting/auth",
                            FakeMarketplace::redirect(status, elsewhere.origin() + "/api/desktop/broadcasting/auth"));
        f.client->subscribe();
        ASSERT_TRUE(pollUntil([&] { return !f.refusals.empty(); }, 5s));
        EXPECT_NE(f.refusals[0].find("HTTP " + std::to_string(status)), std::string::npos) << f.refusals[0];
    }
    EXPECT_TRUE(elsewhere.requests().empty());
    // The first automatic subscribe went through; none of the refused ones reached the server.
    EXPECT_EQ(f.server.framesWithEvent("pusher:subscribe", true).size(), 1u);
    EXPECT_TRUE(f.errors.empty());
}

TEST(RealtimeClient, AnswersThePingsOfTheServerAndPingsAfterTheAnnouncedActivityTime) {
    ClientFixture f(RealtimeOptions{}, false);
    // Has to be set before the client connects, since the time is announced when a connection is
    // established.
    f.server.activityTimeout = 1;
    f.make({});
    ASSERT_TRUE(f.connectAndSubscribe());
    f.server.sendPing();
    ASSERT_TRUE(pollUntil([&] { return !f.server.framesWithEvent("pusher:pong", true).empty(); }, 5s));

    // After a second of silence the client pings; the server's pong keeps the connection.
    QElapsedTimer t;
    t.start();
    // The flag limits the search to frames the client sent; the ping the server has just sent
    // itself does not count.
    ASSERT_TRUE(pollUntil([&] { return !f.server.framesWithEvent("pusher:ping", true).empty(); }, 5s));
    // Slightly less than the announced 1000 ms, because the client's silence began with the
    // server's ping, a little before this timer was started.
    EXPECT_GE(t.elapsed(), 900);
    ASSERT_TRUE(pollUntil([&] { return f.server.framesWithEvent("pusher:ping", true).size() >= 2; }, 5s));
    EXPECT_TRUE(f.errors.empty());
    EXPECT_EQ(f.server.openConnectionCount(), 1);
}

TEST(RealtimeClient, AnUnansweredPingLosesTheConnectionAndReconnectOpensANewOne) {
    RealtimeOptions o;
    o.activityTimeout = 200ms;  // shorter than the server's announced time, so ours wins
    // Together with the 200 ms above, the loss is reported about half a second after the last
    // traffic, well within the five seconds polled for.
    o.pongTimeout = 300ms;
    ClientFixture f(o);
    f.server.answerPings = false;
    ASSERT_TRUE(f.connectAndSubscribe());
    ASSERT_TRUE(pollUntil([&] { return !f.errors.empty(); }, 5s));
    EXPECT_EQ(f.errors[0].kind, RealtimeError::Kind::pongTimeout);
    // Reporting is not enough: the client must also give up the dead connection, or the server
    // would hold two after the reconnect.
    ASSERT_TRUE(pollUntil([&] { return f.server.openConnectionCount() == 0; }, 5s));

    f.server.answerPings = true;
    auto reconnect = f.lastReconnect;
    reconnect();
    reconnect();  // a second call of the same function changes nothing
    ASSERT_TRUE(pollUntil([&] { return f.subscribedCount == 2; }, 5s));
    spinFor(100ms);
    // The server's list keeps closed connections too, so two means the lost one and a single new
    // one; the wait before gives a second attempt time to appear.
    EXPECT_EQ(f.server.connections().size(), 2u);
    EXPECT_EQ(f.established, 2);
}

TEST(RealtimeClient, ServerErrorsDropsAndClosesReachTheHandlerOncePerConnection) {
    ClientFixture f;
    ASSERT_TRUE(f.connectAndSubscribe());

    f.server.sendError(4200, "Generic reconnect immediately");
    ASSERT_TRUE(pollUntil([&] { return f.errors.size() == 1; }, 5s));
    EXPECT_EQ(f.errors[0].kind, RealtimeError::Kind::server);
    EXPECT_EQ(f.errors[0].code, 4200);
    EXPECT_EQ(f.errors[0].message, "Generic reconnect immediately");
    f.lastReconnect();
    ASSERT_TRUE(pollUntil([&] { return f.subscribedCount == 2; }, 5s));

    f.server.dropConnections();
    ASSERT_TRUE(pollUntil([&] { return f.errors.size() == 2; }, 5s));
    // A drop may show first as a socket error or as a close, so either kind is accepted, but not
    // both, which the wait below would reveal as a third error.
    EXPECT_TRUE(f.errors[1].kind == RealtimeError::Kind::closed || f.errors[1].kind == RealtimeError::Kind::socket);
    spinFor(100ms);
    EXPECT_EQ(f.errors.size(), 2u);  // the error and the close of one connection count once
    f.lastReconnect();
    ASSERT_TRUE(pollUntil([&] { return f.subscribedCount == 3; }, 5s));

    // A closing we asked for is no error, and a reconnect handed out before it does nothing.
    auto stale = f.lastReconnect;
    awaitOrFail(f.client->disconnect());
    ASSERT_TRUE(pollUntil([&] { return f.server.openConnectionCount() == 0; }, 5s));
    stale();
    spinFor(200ms);
    EXPECT_EQ(f.errors.size(), 2u);
    // The first connection and the two reconnects; the stale function has added none.
    EXPECT_EQ(f.server.connections().size(), 3u);
    awaitOrFail(f.client->dispose());
}

TEST(RealtimeClient, RefusedConnectionsReachTheHandler) {
    struct Case {
        const char *name;
        // A function and not a value, because the port to connect to is known only once the case's
        // own fixture is running.
        std::function<RealtimeOptions(const ClientFixture &)> options;
        std::optional<int> code;
    } cases[] = {
        {"wrong key", [](const ClientFixture &f) { return RealtimeOptions::hostForm("ws", f.server.host(), f.server.port(), "nope"); }, 4001},
        {"nobody listening", [](const ClientFixture &) { return RealtimeOptions::hostForm("ws", "127.0.0.1", 1, "k"); }, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClientFixture f(RealtimeOptions{}, false);
        f.make(c.options(f));
        f.client->connectToServer();
        ASSERT_TRUE(pollUntil([&] { return !f.errors.empty(); }, 5s));
        // Compares two yes-or-no answers: whether the error carries code 4001, and whether the
        // case expects it. With nobody listening both are no, whatever other code the error may or
        // may not have.
        EXPECT_EQ(f.errors[0].code.has_value() && *f.errors[0].code == 4001, c.code.has_value());
        EXPECT_EQ(f.established, 0);
    }
}

TEST(RealtimeClient, AWrongSignatureGetsAnErrorFromTheServer) {
    ClientFixture f;
    // Scripted before connecting, so that the automatic subscribe gets it. The reply has the right
    // form, so the client sends it on, and the rejection comes from the realtime server as an
    // error, not as a failed authorisation.
    f.market.scriptOnce("POST", "/api/desktop/broadcasting/auth",
                        FakeMarketplace::json(200, Json{{"auth", f.server.appKey() + ":0000"}}));
    f.client->connectToServer();
    ASSERT_TRUE(pollUntil([&] { return !f.errors.empty(); }, 5s));
    EXPECT_EQ(f.errors[0].kind, RealtimeError::Kind::server);
    EXPECT_EQ(f.errors[0].code, 4009);
    EXPECT_EQ(f.subscribedCount, 0);
    EXPECT_FALSE(f.server.isSubscribed(f.market.sellerChannel()));
}

namespace {

// `dataText` goes in without quotes and must itself be valid JSON: {"a":1} becomes an object,
// while a text has to be dumped first to get its quotes and escapes.
std::string channelMessage(const std::string &channel, const std::string &event, const std::string &dataText) {
    return R"({"event":")" + event + R"(","channel":")" + channel + R"(","data":)" + dataText + "}";
}

} // namespace

TEST(RealtimeClient, AMessageNestedTooDeepIsDroppedAndTheConnectionGoesOn) {
    ClientFixture f;
    ASSERT_TRUE(f.connectAndSubscribe());
    testing_support::DebugLog log;
    const std::string channel = f.market.sellerChannel();
    constexpr int kDeep = 100000;
    // Deep data, a deep message and the same depth again: dropped, logged once.
    ASSERT_EQ(f.server.sendRaw(channelMessage(channel, "BellNotification", nestedObjects(kDeep))), 1);
    ASSERT_EQ(f.server.sendRaw(nestedArrays(kDeep)), 1);
    ASSERT_EQ(f.server.sendRaw(channelMessage(channel, "Support", nestedObjects(kDeep))), 1);
    // A deep JSON text inside the data is only text here: it passes on as it arrived.
    const std::string deepText = nestedArrays(kDeep);
    // Dumping turns the brackets into the content of a JSON string, where they add no nesting.
    ASSERT_EQ(f.server.sendRaw(channelMessage(channel, "HandshakeUpdate", Json(deepText).dump())), 1);
    // At the limit a message still counts: the message itself is one level.
    ASSERT_EQ(f.server.sendRaw(channelMessage(channel, "Fits", nestedObjects(255))), 1);
    // Messages of one connection arrive in order, so once this last one is in, all those before it
    // have been either passed on or dropped.
    f.server.sendEvent(channel, "After", Json{{"a", 1}});
    ASSERT_TRUE(pollUntil([&] { return !f.events.empty() && f.events.back().first == "After"; }, 10s));

    ASSERT_EQ(f.events.size(), 3u);
    EXPECT_EQ(f.events[0].first, "HandshakeUpdate");
    EXPECT_EQ(f.events[0].second, Json(deepText));
    EXPECT_EQ(f.events[1].first, "Fits");
    EXPECT_TRUE(f.errors.empty());
    EXPECT_EQ(f.server.openConnectionCount(), 1);
    EXPECT_EQ(f.server.connections().size(), 1u);
    // Three messages were too deep, but the line is logged once, so a server that keeps sending
    // them cannot fill the log.
    EXPECT_EQ(log.count("nested deeper than 256"), 1u);
    // The connection still answers.
    f.server.sendPing();
    ASSERT_TRUE(pollUntil([&] { return !f.server.framesWithEvent("pusher:pong", true).empty(); }, 5s));
}

TEST(RealtimeClient, AMessageOrFrameOverOneMebibyteClosesTheConnection) {
    struct Case {
        const char *name;
        // Decides which limit is met: in small frames only the assembled message is too big, while
        // with 8 MiB allowed the 2 MiB text travels as one oversized frame.
        quint64 serverFrameSize;  // 0: the WebSocket's default frames (much smaller)
    } cases[] = {{"message in small frames", 0}, {"one big frame", 8u * 1024 * 1024}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClientFixture f(RealtimeOptions{}, false);
        f.server.outgoingFrameSize = c.serverFrameSize;
        f.make({});
        ASSERT_TRUE(f.connectAndSubscribe());
        const std::string channel = f.market.sellerChannel();
        // Just under the cap passes.
        const std::string fits(1000000, 'x');
        f.server.sendRaw(channelMessage(channel, "Fits", Json(fits).dump()));
        ASSERT_TRUE(pollUntil([&] { return f.events.size() == 1; }, 10s));
        EXPECT_TRUE(f.errors.empty());

        f.server.sendRaw(channelMessage(channel, "TooBig", Json(std::string(2 * 1024 * 1024, 'x')).dump()));
        ASSERT_TRUE(pollUntil([&] { return !f.errors.empty(); }, 10s));
        EXPECT_TRUE(f.errors[0].kind == RealtimeError::Kind::closed || f.errors[0].kind == RealtimeError::Kind::socket);
        ASSERT_TRUE(pollUntil([&] { return f.server.openConnectionCount() == 0; }, 5s));
        // Still only "Fits": nothing of the oversized message is passed on, not even a part.
        EXPECT_EQ(f.events.size(), 1u);
        // The reconnect rule applies as after any error.
        f.lastReconnect();
        ASSERT_TRUE(pollUntil([&] { return f.subscribedCount == 2; }, 5s));
    }
}

TEST(RealtimeClient, AnAbsurdActivityTimeDoesNotFloodTheServerWithPings) {
    struct Case {
        Json announced;
        // In 1.5 seconds a one-second interval allows one ping, and a second is tolerated for
        // timing. Taken literally, 0.0004 would mean a ping more than once a millisecond. Our own
        // 120 s allows none.
        size_t mostPings;
    } cases[] = {
        {0.0004, 2},  // read as at least a second
        {1e16, 0},    // above our own two minutes: ours
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.announced.dump());
        ClientFixture f(RealtimeOptions{}, false);
        f.server.activityTimeout = c.announced;
        f.make({});
        ASSERT_TRUE(f.connectAndSubscribe());
        spinFor(1500ms);
        EXPECT_LE(f.server.framesWithEvent("pusher:ping", true).size(), c.mostPings);
        EXPECT_TRUE(f.errors.empty());
    }
}

} // namespace realtime_client_test

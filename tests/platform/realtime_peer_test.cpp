// The fake realtime server checked by a real peer: pusher-js under node.
#include "support/await.h"
#include "support/build_paths.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/fake_marketplace/fake_realtime_server.h"
#include "support/test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace realtime_peer_test {

using testing_support::pollUntil;
using namespace std::chrono_literals;

namespace {

// The peer script and its node_modules are used from the source tree, not from the build
// directory.
QString supportDir() { return QDir(build_paths::sourceDir()).filePath(QStringLiteral("tests/support")); }

// The peer's output, one JSON object a line.
class Peer {
public:
    explicit Peer(const QString &node) : node_(node) {
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            // Output comes in pieces of any size, so an unfinished line stays in the buffer until
            // its newline arrives, and one piece may also complete several lines.
            buffer_ += process_.readAllStandardOutput();
            qsizetype nl;
            while ((nl = buffer_.indexOf('\n')) >= 0) {
                lines_.push_back(json_util::parseLenient(buffer_.left(nl).toStdString()));
                buffer_.remove(0, nl + 1);
            }
        });
    }
    // The process should be over before the members go: buffer_ and lines_ are destroyed before
    // process_, and its output handler writes to both. Closing the input gives the peer a chance
    // to leave by itself; after three seconds it is killed, and the last wait collects it.
    ~Peer() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(3000)) process_.kill();
        process_.waitForFinished(1000);
    }

    void start(const Json &options) {
        process_.setWorkingDirectory(supportDir());
        // Standard error goes straight to the test's own output, so messages from node are visible
        // and do not mix with the JSON lines read here.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(node_, {QDir(supportDir()).filePath("realtime_peer.js"), QString::fromStdString(options.dump())});
    }

    int count(const std::string &type) const {
        int n = 0;
        for (const auto &l : lines_) n += json_util::get(l, "type") == Json(type) ? 1 : 0;
        return n;
    }
    // Polling also ends when the process does, so a peer that fails early does not cost the full
    // 15 seconds; the count is therefore checked again afterwards. It covers all lines since the
    // start, so waiting for a second "subscribed" takes 2, not 1.
    bool waitFor(const std::string &type, int atLeast = 1) {
        return pollUntil([&] { return count(type) >= atLeast || process_.state() == QProcess::NotRunning; }, 15s) &&
               count(type) >= atLeast;
    }
    std::vector<Json> lines(const std::string &type) const {
        std::vector<Json> out;
        for (const auto &l : lines_)
            if (json_util::get(l, "type") == Json(type)) out.push_back(l);
        return out;
    }
    // Added to failed assertions, to show what the peer had reported up to then.
    std::string transcript() const {
        std::string out;
        for (const auto &l : lines_) out += l.dump() + "\n";
        return out;
    }

private:
    QString node_;
    QProcess process_;
    QByteArray buffer_;
    std::vector<Json> lines_;
};

} // namespace

TEST(FakeRealtimeServerPeer, PusherJsAuthorisesSubscribesGetsEventsPingsAndReconnects) {
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    // Without node the test is skipped, but node without the installed pusher-js is a failure, so
    // an incomplete setup does not pass unnoticed.
    if (node.isEmpty())
        GTEST_SKIP() << "node is not installed, so the fake realtime server is not checked against pusher-js "
                        "(scripts/install-deps installs node and the pinned pusher-js)";
    ASSERT_TRUE(QFileInfo::exists(QDir(supportDir()).filePath("node_modules/pusher-js/package.json")))
        << "pusher-js is missing in " << supportDir().toStdString() << "/node_modules: run scripts/install-deps";

    testing_support::TestEnv env(true);
    FakeMarketplace market;
    FakeRealtimeServer &server = market.realtime();
    const std::string token = market.issueToken();
    // Declared after the market, so the peer is stopped first and its server is still there until
    // then.
    Peer peer(node);
    // Both timeouts are milliseconds: the peer pings after one second of silence and waits three
    // for the answer.
    peer.start(Json{{"key", server.appKey()},
                    {"host", server.host()},
                    {"port", server.port()},
                    {"authEndpoint", market.realtimeAuthUrl()},
                    {"token", token},
                    {"channel", market.sellerChannel()},
                    {"activityTimeout", 1000},
                    {"pongTimeout", 3000}});

    // Authorised with the bearer token, subscribed with the server's own signature.
    ASSERT_TRUE(peer.waitFor("subscribed")) << peer.transcript();
    ASSERT_EQ(server.connections().size(), 1u);
    const std::string socketId = server.connections()[0].socketId;
    // Both sides must name the same socket, as the signature compared below is made from this id
    // and the channel.
    EXPECT_EQ(peer.lines("subscribed")[0]["socketId"], socketId);
    const auto auths = market.requestsTo("POST", "/api/desktop/broadcasting/auth");
    ASSERT_EQ(auths.size(), 1u);
    EXPECT_EQ(auths[0].header("Authorization"), "Bearer " + token);
    const auto subscribes = server.framesWithEvent("pusher:subscribe", true);
    ASSERT_EQ(subscribes.size(), 1u);
    EXPECT_EQ(subscribes[0].message["data"]["auth"], server.signature(socketId, market.sellerChannel()));
    EXPECT_EQ(server.connections()[0].requestUrl.path().toStdString(), "/app/" + server.appKey());
    // Only the protocol is compared; the client name and version in the query are those of
    // pusher-js, not ours.
    EXPECT_EQ(server.connections()[0].requestUrl.query().contains("protocol=7"), true);

    // An event on the seller's channel, its data decoded by the peer.
    EXPECT_EQ(market.sendSellerEvent("BellNotification", Json{{"count", 3}}), 1);
    ASSERT_TRUE(peer.waitFor("event")) << peer.transcript();
    EXPECT_EQ(peer.lines("event")[0]["name"], "BellNotification");
    EXPECT_EQ(peer.lines("event")[0]["data"], (Json{{"count", 3}}));

    // The server's ping is answered; the peer's own ping (after a second of silence) gets our pong.
    server.sendPing();
    ASSERT_TRUE(pollUntil([&] { return !server.framesWithEvent("pusher:pong", true).empty(); }, 10s)) << peer.transcript();
    ASSERT_TRUE(peer.waitFor("pong")) << peer.transcript();
    // The flag selects frames from the peer, so the ping the server sent above cannot satisfy
    // this.
    EXPECT_FALSE(server.framesWithEvent("pusher:ping", true).empty());
    EXPECT_EQ(server.openConnectionCount(), 1);

    // A dropped connection: the peer comes back and subscribes again.
    server.dropConnections();
    // The test does not ask for the reconnect: pusher-js does that itself, and a new socket id
    // means a new authorisation too.
    ASSERT_TRUE(peer.waitFor("subscribed", 2)) << peer.transcript();
    // The dropped connection stays in the list, so two means exactly one new connection.
    EXPECT_EQ(server.connections().size(), 2u);
    EXPECT_TRUE(server.isSubscribed(market.sellerChannel()));
    EXPECT_EQ(peer.count("subscription_error"), 0) << peer.transcript();
}

} // namespace realtime_peer_test

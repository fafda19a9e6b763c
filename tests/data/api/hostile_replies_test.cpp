// Replies a broken proxy or a hostile peer sends: the client answers each with an
// ordinary failed reply and the process goes on.
#include "data/api/api_client.h"
#include "data/api/desktop_store_api.h"
#include "data/local/app_database.h"
#include "data/local/outbox_repository.h"
#include "data/sync/catalog_sync_service.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_faults.h"
#include "support/test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

namespace hostile_replies_test {

using testing_support::awaitOrFail;

namespace {

// The fake with its /test/ fault routes.
struct FaultyMarketplace : FakeMarketplace {
    FaultyMarketplace() { fake_faults::install(*this); }
};

} // namespace

TEST(HostileReplies, RedirectsAreFailedRepliesAndNeverFollowed) {
    FaultyMarketplace market;
    FakeMarketplace elsewhere;  // another loopback port: another host to the client
    ApiClient client(market.origin());
    client.token = market.issueToken();

    struct Case {
        std::string method;
        int status;
        std::string to;
    };
    const std::vector<Case> cases = {
        {"POST", 302, "/api/desktop/bootstrap"},
        {"GET", 302, "/api/desktop/bootstrap"},
        {"POST", 302, elsewhere.origin() + "/api/desktop/me"},
        {"GET", 301, elsewhere.origin() + "/api/desktop/me"},
        {"GET", 303, "/api/desktop/bootstrap"},
        {"POST", 307, elsewhere.origin() + "/api/desktop/logout"},
        {"POST", 308, "/api/desktop/logout"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method + " " + std::to_string(c.status) + " to " + c.to);
        market.clearRequests();
        const std::string path = "/test/redirect?status=" + std::to_string(c.status) + "&to=" + c.to;
        const ApiResponse r = c.method == "GET" ? awaitOrFail(client.get(path, true))
                                                : awaitOrFail(client.post(path, Json{{"op", "pos.create"}}, true));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.statusCode, c.status);
        EXPECT_EQ(r.message, "Invalid server response (" + std::to_string(c.status) + ").");
        EXPECT_EQ(market.requests().size(), 1u);  // the redirect itself, nothing after it
    }
    // An envelope in a 3xx reply gives its own message, still not ok.
    FakeMarketplace::Script moved = FakeMarketplace::fail(302, "Moved to the new API.");
    moved.headers.emplace_back("Location", "/api/desktop/bootstrap");
    market.script("GET", "/api/desktop/me", moved);
    const ApiResponse env = awaitOrFail(client.get("/api/desktop/me", true));
    EXPECT_FALSE(env.ok);
    EXPECT_EQ(env.message, "Moved to the new API.");

    // A photo address that redirects is not followed either.
    market.clearRequests();
    const auto photo =
        awaitOrFail(client.fetchBytes(market.origin() + "/test/redirect?to=" + elsewhere.origin() + "/uploads/x.jpg"));
    EXPECT_EQ(photo.status, 302);
    EXPECT_EQ(market.requests().size(), 1u);

    // Neither the token nor anything else ever reached the other host.
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(HostileReplies, CookiesTheServerSetsAreNeverSentBack) {
    FaultyMarketplace market;
    ApiClient client(market.origin());
    EXPECT_TRUE(awaitOrFail(client.get("/test/cookie")).ok);
    EXPECT_TRUE(awaitOrFail(client.get("/test/cookie")).ok);
    EXPECT_TRUE(awaitOrFail(client.post("/api/desktop/login", Json::object())).statusCode > 0);
    const auto log = market.requests();
    ASSERT_EQ(log.size(), 3u);
    for (const auto &r : log) EXPECT_FALSE(r.header("Cookie").has_value()) << r.path;
}

TEST(HostileReplies, ADeeplyNestedBodyIsAnInvalidReplyAndTheProcessGoesOn) {
    FaultyMarketplace market;
    ApiClient client(market.origin());
    const ApiResponse deep = awaitOrFail(client.get("/test/deep?depth=100000"));
    EXPECT_FALSE(deep.ok);
    EXPECT_EQ(deep.statusCode, 200);
    EXPECT_EQ(deep.message, "Invalid server response (200).");
    EXPECT_FALSE(deep.data.has_value());
    // The same client goes on with ordinary replies.
    EXPECT_TRUE(awaitOrFail(client.get("/api/desktop/bootstrap")).ok);
}

TEST(HostileReplies, DepthLimitSitsAtTwoHundredFiftySixLevels) {
    // The envelope object is the first level; the data's arrays add the rest.
    const auto body = [](int arrays) {
        return QByteArray(R"({"status":true,"data":)") + QByteArray(arrays, '[') + QByteArray(arrays, ']') + "}";
    };
    const ApiResponse deepest = ApiResponse::parse(200, "application/json", body(255));
    EXPECT_TRUE(deepest.ok);
    ASSERT_TRUE(deepest.data.has_value());
    EXPECT_TRUE(deepest.data->contains("value"));
    const ApiResponse tooDeep = ApiResponse::parse(200, "application/json", body(256));
    EXPECT_FALSE(tooDeep.ok);
    EXPECT_EQ(tooDeep.message, "Invalid server response (200).");
    // Deep objects count the same as deep arrays.
    QByteArray objects = R"({"status":true,"data":)";
    for (int i = 0; i < 300; ++i) objects += R"({"a":)";
    objects += "1";
    for (int i = 0; i < 300; ++i) objects += "}";
    objects += "}";
    EXPECT_EQ(ApiResponse::parse(200, "application/json", objects).message, "Invalid server response (200).");
}

TEST(HostileReplies, AnOrdinaryLargePullPageStillParses) {
    FaultyMarketplace market;
    ApiClient client(market.origin());
    // The page is built and read on this one thread: on a busy machine that takes longer
    // than a real request's 20 s, which is not what this test is about.
    client.timeout = std::chrono::seconds(120);
    const ApiResponse page = awaitOrFail(client.get("/test/pull-page?items=20000"), std::chrono::seconds(150));
    ASSERT_TRUE(page.ok) << page.message;
    ASSERT_TRUE(page.data.has_value());
    ASSERT_EQ((*page.data)["items"].size(), 20000u);
    EXPECT_EQ((*page.data)["items"][19999]["name"], "Product 20000");
}

TEST(HostileReplies, APushAnsweredWithARedirectKeepsTheSalePending) {
    testing_support::TestEnv env;
    env.openDatabase();
    FaultyMarketplace market;
    FakeMarketplace elsewhere;
    ApiClient client(market.origin());
    client.token = market.issueToken();
    DesktopStoreApi api(client);
    CatalogSyncService sync(api);

    Json sale = Json::object();
    sale["client_uuid"] = "7-1";
    sale["pos_bill_id"] = "7-1";
    sale["items"] = Json::array();
    OutboxRepository outbox;
    const int64_t row = awaitOrFail(outbox.enqueue("mutation", "pos.create", sale, 7));
    const std::string push = "/api/desktop/stores/7/sync/push";
    for (const std::string &to : {std::string("/ok"), elsewhere.origin() + push}) {
        SCOPED_TRACE(to);
        market.scriptOnce("POST", push, FakeMarketplace::redirect(302, to));
        awaitOrFail(sync.pushPending(7));
        const Json stored =
            awaitOrFail(AppDatabase::instance().queryFirst("SELECT * FROM sync_queue WHERE id = ?", sqldb::args(row)));
        EXPECT_EQ(stored["status"], "pending");
        EXPECT_EQ(Json::parse(stored["payload"].get<std::string>()), sale);
    }
    EXPECT_TRUE(market.store(7).pushes.empty());
    EXPECT_TRUE(elsewhere.requests().empty());

    // Once the server answers properly the sale goes through, once.
    awaitOrFail(sync.pushPending(7));
    EXPECT_EQ(market.store(7).pushes.size(), 1u);
    EXPECT_EQ(awaitOrFail(outbox.pendingCount()), 0);
}

namespace {

// Answers every request with a 200 and a body that never ends, 64 KiB every 5 ms;
// `announce` gives the Content-Length it claims (none for a body ended by closing).
class EndlessServer {
public:
    explicit EndlessServer(QByteArray announce = {}) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this, announce] {
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, announce] {
                    s->readAll();
                    if (s->property("answered").toBool()) return;
                    s->setProperty("answered", true);
                    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
                    head += announce.isEmpty() ? QByteArray("Connection: close\r\n")
                                               : "Content-Length: " + announce + "\r\n";
                    s->write(head + "\r\n" + R"({"status":true,"data":{"pad":")");
                    auto *timer = new QTimer(s);
                    QObject::connect(timer, &QTimer::timeout, s, [this, s] {
                        s->write(QByteArray(64 * 1024, 'x'));
                        sent_ += 64 * 1024;
                    });
                    timer->start(5);
                });
            }
        });
    }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }
    qint64 sent() const { return sent_; }

private:
    QTcpServer server_;
    qint64 sent_ = 0;
};

} // namespace

TEST(HostileReplies, ABodyOverTheSizeCapIsReadNoFurther) {
    FaultyMarketplace market;
    ApiClient client(market.origin());
    client.maxReplyBytes = 1024 * 1024;
    const ApiResponse huge = awaitOrFail(client.get("/test/huge?bytes=" + std::to_string(2 * 1024 * 1024)));
    EXPECT_FALSE(huge.ok);
    EXPECT_EQ(huge.statusCode, 200);
    EXPECT_EQ(huge.message, "Invalid server response (200).");
    const ApiResponse fits = awaitOrFail(client.get("/test/huge?bytes=" + std::to_string(1024 * 1024)));
    EXPECT_TRUE(fits.ok);

    // A body that never ends, with no length or with a huge one announced, stops at the
    // cap long before the time limit.
    for (const QByteArray &announce : {QByteArray(), QByteArray("1099511627776")}) {
        SCOPED_TRACE(announce.toStdString());
        EndlessServer endless(announce);
        ApiClient far(endless.origin());
        far.maxReplyBytes = 1024 * 1024;
        far.timeout = std::chrono::seconds(10);
        QElapsedTimer t;
        t.start();
        const ApiResponse r = awaitOrFail(far.get("/api/desktop/me"));
        EXPECT_EQ(r.message, "Invalid server response (200).");
        EXPECT_EQ(r.statusCode, 200);
        EXPECT_LT(t.elapsed(), 5000);
        EXPECT_THROW(awaitOrFail(far.fetchBytes(endless.origin() + "/uploads/x.jpg")), TransportError);
    }
}

TEST(HostileReplies, DownloadsGoToTheFileAndOnlyAWholeBodyReplacesIt) {
    FaultyMarketplace market;
    FakeMarketplace elsewhere;
    ApiClient client(market.origin());
    client.maxReplyBytes = 1024 * 1024;  // the cap of replies held in memory
    testing_support::TestEnv env;
    const QString target = QDir(env.dataDir()).filePath("photos/p1.jpg");
    const auto contents = [&target] {
        QFile f(target);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    // Streamed to disk, a body larger than the in-memory cap arrives whole.
    const int64_t big = 3 * 1024 * 1024;
    EXPECT_EQ(awaitOrFail(client.download(market.origin() + "/test/huge?bytes=" + std::to_string(big),
                                          target)),
              200);
    EXPECT_EQ(contents().size(), big);
    EXPECT_TRUE(contents().endsWith(R"(xx"}})"));
    const QByteArray good = contents();

    // A missing photo, an empty one and a redirect (not followed) keep the file.
    FakeMarketplace::Script missing = FakeMarketplace::fail(404, "Not found.");
    market.script("GET", "/uploads/none.jpg", missing);
    FakeMarketplace::Script empty;
    empty.contentType = "image/jpeg";
    market.script("GET", "/uploads/empty.jpg", empty);
    EXPECT_EQ(awaitOrFail(client.download(market.origin() + "/uploads/none.jpg", target)), 404);
    EXPECT_EQ(awaitOrFail(client.download(market.origin() + "/uploads/empty.jpg", target)), 200);
    EXPECT_EQ(awaitOrFail(client.download(
                  market.origin() + "/test/redirect?to=" + elsewhere.origin() + "/uploads/x.jpg", target)),
              302);
    EXPECT_TRUE(elsewhere.requests().empty());
    EXPECT_EQ(contents(), good);

    // A body that never ends stops at the download cap; one that stalls at the time
    // limit. Neither leaves a part of itself behind.
    for (const QByteArray &announce : {QByteArray(), QByteArray("1099511627776")}) {
        SCOPED_TRACE(announce.toStdString());
        EndlessServer endless(announce);
        ApiClient far(endless.origin());
        far.maxDownloadBytes = 2 * 1024 * 1024;
        far.timeout = std::chrono::seconds(10);
        EXPECT_THROW(awaitOrFail(far.download(endless.origin() + "/uploads/x.jpg", target)), TransportError);
        EXPECT_EQ(contents(), good);
    }
    FakeMarketplace::Script stalls;
    stalls.neverAnswer = true;
    market.script("GET", "/uploads/slow.jpg", stalls);
    client.timeout = std::chrono::milliseconds(200);
    EXPECT_THROW(awaitOrFail(client.download(market.origin() + "/uploads/slow.jpg", target)), TransportError);
    EXPECT_EQ(contents(), good);

    // Only the web: never a local file or another scheme.
    for (const std::string bad : {"file:///etc/hostname", "data:text/plain,abc", "/uploads/p1.jpg"})
        EXPECT_THROW(awaitOrFail(client.download(bad, target)), TransportError) << bad;
    EXPECT_EQ(contents(), good);
}

TEST(HostileReplies, EnvelopeTellsTheServersOwnReplyFromAnyOther) {
    const struct {
        int status;
        const char *contentType;
        const char *body;
        bool envelope;
    } cases[] = {
        {200, "text/html", "<html>Sign in to the Wi-Fi</html>", false},
        {302, "text/html", "", false},
        {200, "application/json", "[1,2]", false},
        {200, "application/json", "\"ok\"", false},
        {422, "application/json", R"({"status":false,"message":"Invalid"})", true},
        {500, "application/json", "{}", true},
    };
    for (const auto &c : cases) EXPECT_EQ(ApiResponse::parse(c.status, c.contentType, c.body).envelope, c.envelope) << c.body;
    EXPECT_FALSE(ApiResponse::timedOut().envelope);
}

} // namespace hostile_replies_test

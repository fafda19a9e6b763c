/*
 * Sends real HTTP over loopback from an ApiClient to a FakeMarketplace, and checks both what the
 * server received and what the caller gets back. A test scripts a reply for a method and path,
 * awaits the client's task through awaitOrFail, then reads the ApiResponse or the server's request
 * log. Three outcomes are kept apart: a reply goes through the envelope rules, a time-out becomes
 * a failed ApiResponse with status code 0, and a connection that fails throws TransportError. A
 * small trickling server is used where a reply must be slow without falling silent.
 */
#include "data/api/api_client.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

namespace api_client_test {

using testing_support::awaitOrFail;

namespace {

// Takes the body as raw bytes, so a case can script a reply that is not valid JSON or whose status
// field contradicts its HTTP code.
FakeMarketplace::Script reply(int status, QByteArray body, QByteArray contentType = "application/json") {
    FakeMarketplace::Script s;
    s.status = status;
    s.body = std::move(body);
    s.contentType = std::move(contentType);
    return s;
}

// One scripted reply and the ApiResponse it must turn into. message and firstError part ways only
// when the envelope has an errors object: for the 422 with two phone errors, message is "The given
// data was invalid." while firstError is "Phone is taken."
struct EnvelopeCase {
    const char *name;
    int status;
    QByteArray contentType;
    QByteArray body;
    bool ok;
    std::string message;
    // No value demands that the response carry no data at all, which differs from "{}", an empty
    // object that the server did send.
    std::optional<std::string> data;  // compact JSON, or none
    std::string firstError;
};

} // namespace

// Success needs two things at once: a status field that is true or exactly "ok", and a good HTTP
// code. With 422 and status true, ok is false and the message falls back to "Request failed
// (422)", yet the data sent is still kept. A body that cannot be parsed as JSON, an empty one
// included, gives "Invalid server response" with the code instead.
TEST(ApiClient, EveryReplyIsReadThroughTheEnvelope) {
    // A success without a data key hands over the whole envelope, so {"status":true} is its own
    // data, and a list is wrapped as {"value":[1,2]} so that data stays an object. A failure
    // without data gives none. The rows at the end fix the decoding: a declared charset wins, JSON
    // without one is UTF-8, and plain text without one is Latin-1, where the byte e9 becomes the
    // UTF-8 pair c3 a9.
    const std::vector<EnvelopeCase> cases = {
        {"status true alone", 200, "application/json", R"({"status":true})", true, "OK", R"({"status":true})", "OK"},
        {"list data is wrapped", 200, "application/json", R"({"status":"ok","data":[1,2]})", true, "OK",
         R"({"value":[1,2]})", "OK"},
        {"status text must be exactly ok", 200, "application/json", R"({"status":"OK"})", false,
         "Request failed (200)", std::nullopt, "Request failed (200)"},
        {"good status, bad HTTP code", 422, "application/json", R"({"status":true,"data":{}})", false,
         "Request failed (422)", "{}", "Request failed (422)"},
        {"first of the first field's errors", 422, "application/json",
         R"({"status":false,"message":"The given data was invalid.","errors":{"phone":["Phone is taken.","Phone is short."],"name":["Name?"]}})",
         false, "The given data was invalid.", std::nullopt, "Phone is taken."},
        {"empty error list is shown as []", 422, "application/json",
         R"({"status":false,"message":"Bad","errors":{"phone":[],"name":["Name?"]}})", false, "Bad", std::nullopt,
         "[]"},
        {"errors as a list are dropped", 400, "application/json",
         R"({"status":false,"message":"Nope","errors":["a","b"]})", false, "Nope", std::nullopt, "Nope"},
        {"HTML error page", 500, "text/html", "<html><body>Server Error</body></html>", false,
         "Invalid server response (500).", std::nullopt, "Invalid server response (500)."},
        {"empty 204", 204, "", "", false, "Invalid server response (204).", std::nullopt,
         "Invalid server response (204)."},
        {"a body that is a list counts as {}", 200, "application/json", "[1,2]", false, "Request failed (200)",
         std::nullopt, "Request failed (200)"},
        {"numeric message", 200, "application/json", R"({"status":true,"message":42,"data":{"a":1}})", true, "42",
         R"({"a":1})", "42"},
        {"null data on failure gives none", 401, "application/json",
         R"({"status":false,"message":"Unauthenticated.","data":null})", false, "Unauthenticated.", std::nullopt,
         "Unauthenticated."},
        {"UTF-8 without charset for JSON", 200, "application/json", "{\"status\":true,\"message\":\"Caf\xc3\xa9\"}",
         true, "Caf\xc3\xa9", "{\"status\":true,\"message\":\"Caf\xc3\xa9\"}", "Caf\xc3\xa9"},
        {"declared Latin-1", 200, "application/json; charset=ISO-8859-1", "{\"status\":true,\"message\":\"Caf\xe9\"}",
         true, "Caf\xc3\xa9", "{\"status\":true,\"message\":\"Caf\xc3\xa9\"}", "Caf\xc3\xa9"},
        {"no charset and not JSON is Latin-1", 200, "text/plain", "{\"status\":true,\"message\":\"Caf\xe9\"}", true,
         "Caf\xc3\xa9", "{\"status\":true,\"message\":\"Caf\xc3\xa9\"}", "Caf\xc3\xa9"},
        {"malformed UTF-8 is not JSON", 200, "application/json", "{\"status\":true,\"message\":\"\xff\xfe\"}", false,
         "Invalid server response (200).", std::nullopt, "Invalid server response (200)."},
    };

    FakeMarketplace market;
    ApiClient client(market.origin());
    for (const auto &c : cases) {
        // The assertions are shared by the whole table, so this trace is what tells which row
        // failed.
        SCOPED_TRACE(c.name);
        // The rows all use one path, so each reply has to be scripted just before its own request.
        market.scriptOnce("GET", "/api/desktop/case", reply(c.status, c.body, c.contentType));
        const ApiResponse r = awaitOrFail(client.get("/api/desktop/case"));
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.statusCode, c.status);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.firstError(), c.firstError);
        if (c.data) {
            // ASSERT, because the next line dereferences the optional. A failure here leaves the
            // test, so the remaining rows do not run.
            ASSERT_TRUE(r.data.has_value());
            EXPECT_EQ(r.data->dump(), *c.data);
        } else {
            EXPECT_FALSE(r.data.has_value());
        }
    }
}

// Calls parse directly, without a server. An empty message counts as missing and becomes "OK" on
// success, a field's error may be a plain string as well as a list, and 2.0 must not be rewritten
// as 2.
TEST(ApiResponse, ParseKeepsEnvelopeKeyOrderAndErrorsObject) {
    const auto r = ApiResponse::parse(
        200, "application/json", R"({"status":true,"message":"","errors":{"z":"late","a":["early"]},"data":{"b":1,"a":2.0}})");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "OK");
    EXPECT_EQ(r.data->dump(), R"({"b":1,"a":2.0})");
    EXPECT_EQ(r.firstError(), "late");  // first in the server's order, not alphabetical
}

// Covers a slash on the base only, on both sides and on neither; each must give the same address.
TEST(ApiClient, JoinsBaseAndPathWithExactlyOneSlash) {
    ApiClient c("https://h/");
    EXPECT_EQ(c.uri("api/desktop/me").toString().toStdString(), "https://h/api/desktop/me");
    EXPECT_EQ(c.uri("/api/desktop/me").toString().toStdString(), "https://h/api/desktop/me");
    // uri() reads baseUrl at call time, so a change after construction takes effect at once.
    c.baseUrl = "https://h";
    EXPECT_EQ(c.uri("api/desktop/me").toString().toStdString(), "https://h/api/desktop/me");
    // A query the caller built passes unchanged.
    EXPECT_EQ(c.uri("/x?search=a+b&q=%26").toEncoded().toStdString(), "https://h/x?search=a+b&q=%26");

    // The same rule seen from the server: a doubled slash would show up in the target it logged.
    FakeMarketplace market;
    ApiClient client(market.origin() + "/");
    const auto r = awaitOrFail(client.get("api/desktop/bootstrap"));
    EXPECT_TRUE(r.ok);
    ASSERT_EQ(market.requests().size(), 1u);
    EXPECT_EQ(market.requests()[0].target, "/api/desktop/bootstrap");
}

// Four requests are sent first and then checked by their position in the log: auth with an empty
// token, a token without auth, both together, and a POST without auth. The replies are ignored,
// since only what was sent matters here.
TEST(ApiClient, SendsHeadersInOrderAndTheTokenOnlyWithAuth) {
    FakeMarketplace market;
    ApiClient client(market.origin());

    // Keeps the order of arrival and skips headers the network stack adds by itself, such as Host.
    // The comparison is case-sensitive, so the spelling of the names is checked too.
    auto ourHeaders = [](const FakeMarketplace::Request &r) {
        std::vector<std::string> names;
        for (const auto &[k, v] : r.headers)
            if (k == "Accept" || k == "X-Requested-With" || k == "Content-Type" || k == "Authorization")
                names.push_back(k);
        return names;
    };

    client.token = "";
    awaitOrFail(client.get("/api/desktop/me", true));
    client.token = "secret-1";
    awaitOrFail(client.get("/api/desktop/bootstrap", false));
    awaitOrFail(client.get("/api/desktop/me", true));
    Json body = {{"username", "9876543210"}};
    awaitOrFail(client.post("/api/desktop/login", body, false));

    const auto log = market.requests();
    // The checks below index the log, so a missing request must stop the test here.
    ASSERT_EQ(log.size(), 4u);
    // auth with an empty token: no Authorization at all.
    EXPECT_EQ(ourHeaders(log[0]), (std::vector<std::string>{"Accept", "X-Requested-With", "Content-Type"}));
    // a token without auth is not sent either.
    EXPECT_FALSE(log[1].header("Authorization").has_value());
    EXPECT_EQ(ourHeaders(log[2]),
              (std::vector<std::string>{"Accept", "X-Requested-With", "Content-Type", "Authorization"}));
    EXPECT_EQ(log[2].header("Authorization").value_or(""), "Bearer secret-1");
    EXPECT_EQ(log[2].header("Accept").value_or(""), "application/json");
    EXPECT_EQ(log[2].header("X-Requested-With").value_or(""), "XMLHttpRequest");
    EXPECT_EQ(log[2].header("Content-Type").value_or(""), "application/json");
    EXPECT_EQ(log[3].method, "POST");
    EXPECT_EQ(log[3].body.toStdString(), R"({"username":"9876543210"})");
    EXPECT_EQ(log[3].header("Content-Type").value_or(""), "application/json");
}

// std::nullopt means no body bytes at all, unlike an empty Json object, which is sent as "{}".
TEST(ApiClient, PostWithoutBodySendsNoBody) {
    FakeMarketplace market;
    ApiClient client(market.origin());
    client.token = market.issueToken();
    const auto r = awaitOrFail(client.post("/api/desktop/logout", std::nullopt, true));
    EXPECT_TRUE(r.ok);
    ASSERT_EQ(market.requests().size(), 1u);
    EXPECT_TRUE(market.requests()[0].body.isEmpty());
}

// A time-out does not throw: the caller gets an ordinary ApiResponse with ok false and status code
// 0, so it can show the message like any other failure.
TEST(ApiClient, AnUnansweredRequestTimesOutAsAFailedReply) {
    FakeMarketplace market;
    FakeMarketplace::Script silent;
    silent.neverAnswer = true;
    market.script("GET", "/api/desktop/me", silent);
    ApiClient client(market.origin());
    client.timeout = std::chrono::milliseconds(300);
    const ApiResponse r = awaitOrFail(client.get("/api/desktop/me"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.statusCode, 0);
    EXPECT_EQ(r.message, "Request timed out. Check internet / API URL.");
    EXPECT_FALSE(r.data.has_value());
    EXPECT_FALSE(r.errors.has_value());

    // The limit covers the whole exchange: a reply that comes in late is a time-out too.
    FakeMarketplace::Script late = FakeMarketplace::ok(Json::object());
    // 1500 ms is five times the 300 ms limit still in force, so the reply cannot win the race.
    late.delayMs = 1500;
    market.script("GET", "/api/desktop/bootstrap", late);
    EXPECT_EQ(awaitOrFail(client.get("/api/desktop/bootstrap")).statusCode, 0);

    // A delay within the limit is just a slow reply.
    client.timeout = std::chrono::milliseconds(5000);
    late.delayMs = 100;
    market.script("GET", "/api/desktop/bootstrap", late);
    EXPECT_TRUE(awaitOrFail(client.get("/api/desktop/bootstrap")).ok);
}

// Refused, dropped and malformed connections leave no reply to read, so they surface as exceptions
// from the awaited task, for get, post and fetchBytes alike.
TEST(ApiClient, TransportFailuresAreRaised) {
    quint16 closedPort = 0;
    {
        // Port 0 lets the system pick a free port. The probe closes at the end of this block,
        // which leaves a port number where nothing is listening, so a connection to it is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    ApiClient refused("http://127.0.0.1:" + std::to_string(closedPort));
    EXPECT_THROW(awaitOrFail(refused.get("/api/desktop/me")), TransportError);
    EXPECT_THROW(awaitOrFail(refused.fetchBytes("http://127.0.0.1:" + std::to_string(closedPort) + "/x.jpg")),
                 TransportError);

    FakeMarketplace market;
    FakeMarketplace::Script drop;
    drop.dropConnection = true;
    market.script("POST", "/api/desktop/login", drop);
    ApiClient client(market.origin());
    EXPECT_THROW(awaitOrFail(client.post("/api/desktop/login", Json::object())), TransportError);
    // At least one rather than exactly one: the test only needs proof that the request reached the
    // server before the drop, and does not forbid a repeat.
    EXPECT_GE(market.requestsTo("POST", "/api/desktop/login").size(), 1u);

    ApiClient malformed("not a url");
    EXPECT_THROW(awaitOrFail(malformed.get("/api/desktop/me")), TransportError);
}

// fetchBytes hands back the status and raw bytes without reading an envelope, and adds neither the
// token nor the API headers, even for an address on the client's own origin.
TEST(ApiClient, FetchBytesIsAPlainGet) {
    FakeMarketplace market;
    FakeMarketplace::Script photo;
    // The length is 4 escaped bytes plus the 10 of "jpeg-bytes". The j ends the last escape
    // because it is not a hex digit.
    photo.body = QByteArray("\xff\xd8\xff\xe0jpeg-bytes", 14);
    photo.contentType = "image/jpeg";
    market.script("GET", "/uploads/p1.jpg", photo);
    FakeMarketplace::Script missing = FakeMarketplace::fail(404, "Not found.");
    market.script("GET", "/uploads/none.jpg", missing);

    ApiClient client(market.origin());
    // Without a token set, the missing Authorization header checked below would prove nothing.
    client.token = "t";
    const auto got = awaitOrFail(client.fetchBytes(market.origin() + "/uploads/p1.jpg"));
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, photo.body);
    const auto log = market.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_FALSE(log[0].header("Authorization").has_value());
    EXPECT_FALSE(log[0].header("X-Requested-With").has_value());

    // An HTTP error is still a reply, so it comes back as a status and is not thrown.
    EXPECT_EQ(awaitOrFail(client.fetchBytes(market.origin() + "/uploads/none.jpg")).status, 404);

    // An address from outside never reaches a local file or another scheme.
    for (const std::string bad : {"file:///etc/hostname", "file:///dev/zero", "data:text/plain,abc", "ftp://h/x.jpg",
                                  "/uploads/p1.jpg"})
        EXPECT_THROW(awaitOrFail(client.fetchBytes(bad)), TransportError) << bad;
}


namespace {

// Answers every request with a status line and headers at once, then trickles a
// 40-byte JSON body out one byte every 25 ms: never idle, but slow as a whole.
class TricklingServer {
public:
    TricklingServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                    // readyRead can fire again while the rest of a request arrives. The mark on
                    // the socket keeps a second timer from mixing its bytes into the first reply,
                    // and limits each connection to one answer.
                    if (s->property("answered").toBool()) return;
                    s->setProperty("answered", true);
                    const QByteArray body = R"({"status":true,"data":{"pad":"xxxxxxx"}})";
                    // Content-Length announces all 40 bytes up front, so the client cannot treat
                    // the reply as complete before the last one arrives.
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                             QByteArray::number(body.size()) + "\r\n\r\n");
                    // The socket owns the timer, so the trickle ends with the connection and never
                    // writes to a deleted socket.
                    auto *timer = new QTimer(s);
                    // Shared, because a lambda's by-value captures are const; the pointer stays
                    // fixed while the count behind it grows.
                    auto sent = std::make_shared<int>(0);
                    QObject::connect(timer, &QTimer::timeout, s, [s, timer, sent, body] {
                        if (*sent >= body.size()) {
                            timer->stop();
                            return;
                        }
                        s->write(body.mid((*sent)++, 1));
                    });
                    timer->start(25);
                });
            }
        });
    }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }

private:
    QTcpServer server_;
};

} // namespace

// Bytes come 25 ms apart, far inside the 400 ms limit, so a timer that restarted on each byte
// would never fire. Only a limit on the total time can end this request.
TEST(ApiClient, TheLimitCoversTheWholeExchangeNotJustSilence) {
    TricklingServer server;
    ApiClient client(server.origin());
    client.timeout = std::chrono::milliseconds(400);
    QElapsedTimer t;
    t.start();
    const ApiResponse r = awaitOrFail(client.get("/api/desktop/me"));
    EXPECT_EQ(r.statusCode, 0);
    EXPECT_EQ(r.message, "Request timed out. Check internet / API URL.");
    // The bound sits between the 400 ms limit and the roughly 1000 ms of the body (40 bytes at 25
    // ms), so passing it shows that the client did not wait for the end.
    EXPECT_LT(t.elapsed(), 900);  // the whole body takes about 1 s

    // Given time, the same trickle is an ordinary reply.
    client.timeout = std::chrono::milliseconds(10000);
    const ApiResponse slow = awaitOrFail(client.get("/api/desktop/me"));
    EXPECT_TRUE(slow.ok);
    EXPECT_EQ(slow.statusCode, 200);
}

// A token with a control character (CR, LF, NUL or tab here) is left out whole, not cut or
// cleaned. The request itself still goes out, just without Authorization.
TEST(ApiClient, ATokenThatWouldBreakTheHeaderIsNotSent) {
    FakeMarketplace market;
    ApiClient client(market.origin());
    for (const std::string &bad : {std::string("abc\r\nX-Injected: 1"), std::string("abc\ndef"),
                                  std::string("abc\0def", 7), std::string("tab\there")}) {
        SCOPED_TRACE(bad);
        market.clearRequests();
        client.token = bad;
        // Checks the header list itself first, then what really arrived at the server.
        for (const auto &[k, v] : client.headers(true)) EXPECT_NE(k, "Authorization");
        awaitOrFail(client.get("/api/desktop/me", true));
        const auto log = market.requests();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_FALSE(log[0].header("Authorization").has_value());
        EXPECT_FALSE(log[0].header("X-Injected").has_value());
    }
}

// A started request must not depend on its ApiClient once it is waiting: anything it needs for the
// time-out reply has to be held by the task itself.
TEST(ApiClient, AClientMayGoWhileItsRequestIsInFlight) {
    FakeMarketplace market;
    FakeMarketplace::Script silent;
    silent.neverAnswer = true;
    market.script("GET", "/api/desktop/me", silent);
    auto client = std::make_unique<ApiClient>(market.origin());
    client->timeout = std::chrono::milliseconds(300);
    auto task = client->get("/api/desktop/me");
    // Gives the request time to get under way; 50 ms is well short of the 300 ms limit, so it is
    // still pending when the client is destroyed.
    testing_support::spinFor(std::chrono::milliseconds(50));
    client.reset();
    const ApiResponse r = awaitOrFail(std::move(task), std::chrono::seconds(5));
    EXPECT_EQ(r.statusCode, 0);
    EXPECT_EQ(r.message, "Request timed out. Check internet / API URL.");
}

} // namespace api_client_test

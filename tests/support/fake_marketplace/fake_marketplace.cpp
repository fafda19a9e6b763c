/*
 * Accepts loopback HTTP connections and turns each request into a scripted or routed reply. A
 * connection collects bytes until a whole request is there, logs it, has the marketplace decide
 * the reply, and sends that reply from the event loop, so a test can delay, hold, cut or drop it.
 * One-shot scripts go before standing scripts, then the routes in registration order, then the
 * website page, then a 404. Route handlers read and change the seller and store state that tests
 * also reach directly. The constructor must be listening before the origin or port means anything.
 */
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/fake_marketplace/fake_marketplace_invoice.h"

#include "data/api/form_encoding.h"
#include "support/fake_marketplace/fake_realtime_server.h"

#include <QDateTime>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

namespace {

std::string lower(std::string s) { return json_util::toLower(std::move(s)); }

// Empty segments are dropped, so "/a//b/" and "a/b" both give {"a", "b"}. Patterns and request
// paths both go through here, which makes leading, trailing and doubled slashes irrelevant to
// route matching.
std::vector<std::string> splitPath(const std::string &path) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) out.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// A status outside the list still gets a phrase, so the status line keeps all its parts.
const char *reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 422: return "Unprocessable Entity";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Builds the whole reply as one block, including the deliberately broken ones. Closing or keeping
// the connection afterwards is left to Connection::answer, which has to agree with the Connection
// header written here.
QByteArray responseBytes(const FakeMarketplace::Script &s) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(s.status) + " " + reasonPhrase(s.status) + "\r\n";
    // HTTP gives these statuses no body, so their type, length and body bytes are all left out,
    // even when the script set them.
    const bool noBody = s.status == 204 || s.status == 304 || (s.status >= 100 && s.status < 200);
    if (!s.contentType.isEmpty() && !noBody) out += "Content-Type: " + s.contentType + "\r\n";
    // The length is that of the full body even when less is sent: a 100-byte body with
    // cutAfterBytes 10 announces 100 and sends 10, which is how the client sees a truncated reply.
    const qint64 length = s.announcedLength >= 0 ? s.announcedLength : s.body.size();
    if (!noBody && !s.omitContentLength) out += "Content-Length: " + QByteArray::number(length) + "\r\n";
    for (const auto &[name, value] : s.headers) out += name + ": " + value + "\r\n";
    out += s.omitContentLength ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    if (noBody) return out;
    // Stalling wins when both limits are set; 0 is a valid limit and sends the headers alone.
    if (s.stallAfterBytes >= 0) out += s.body.left(s.stallAfterBytes);
    else if (s.cutAfterBytes >= 0) out += s.body.left(s.cutAfterBytes);
    else out += s.body;
    return out;
}

} // namespace

// One client connection: reads requests one at a time and answers them in order.
class FakeMarketplace::Connection : public QObject {
public:
    // The socket is the parent, so it owns this object: deleting the socket after a disconnect
    // also deletes the connection and cancels its timers.
    Connection(FakeMarketplace *owner, QTcpSocket *socket) : QObject(socket), owner_(owner), socket_(socket) {
        connect(socket, &QTcpSocket::readyRead, this, [this] {
            buffer_ += socket_->readAll();
            processNext();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    // Takes at most one request off the buffer. It runs when bytes arrive and again after a reply
    // went out, so requests sent back to back wait in buffer_ until their turn.
    void processNext() {
        if (busy_ || !socket_) return;
        const qsizetype headEnd = buffer_.indexOf("\r\n\r\n");
        // The head is still incomplete. Nothing has been removed from the buffer, so the next read
        // simply parses again from the start.
        if (headEnd < 0) return;
        const QList<QByteArray> lines = buffer_.left(headEnd).split('\n');
        Request req;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        if (first.size() < 2) {
            socket_->abort();
            return;
        }
        req.method = first[0].toStdString();
        req.target = first[1].toStdString();
        const size_t q = req.target.find('?');
        // Without a '?' the position is npos and substr gives the whole target.
        req.path = req.target.substr(0, q);
        if (q != std::string::npos) req.query = req.target.substr(q + 1);
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // The split was on '\n' alone; trimming removes the '\r' left at the end of each line.
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            req.headers.emplace_back(name.toStdString(), value.toStdString());
            if (name.toLower() == "content-length") contentLength = value.toLongLong();
        }
        // The 4 is the blank-line separator. "GET / HTTP/1.1" ends at 14, so without headers or
        // body the request takes 18 bytes.
        const qsizetype total = headEnd + 4 + contentLength;
        // The body has not fully arrived. The half-built request is thrown away and rebuilt on a
        // later read, so it is neither logged nor dispatched twice.
        if (buffer_.size() < total) return;
        req.body = buffer_.mid(headEnd + 4, contentLength);
        buffer_.remove(0, total);

        // Set before dispatching, so bytes that arrive while the reply is pending only fill the
        // buffer and replies keep the order of their requests.
        busy_ = true;
        // Logging comes before dispatch, so requests that are held, dropped or never answered
        // still show in the log.
        owner_->log_.push_back(req);
        Script reply;
        // An exception from a handler, such as the out_of_range of an unknown store, becomes a 500
        // reply instead of escaping into the event loop.
        try {
            reply = owner_->dispatch(req);
        } catch (const std::exception &e) {
            reply = FakeMarketplace::fail(500, std::string("Server error: ") + e.what());
        }
        answer(reply);
    }

    // Schedules the reply rather than writing it. With neverAnswer, busy_ stays true, so later
    // requests on this connection are not processed either.
    void answer(const Script &reply) {
        if (reply.neverAnswer) return;  // the connection stays open and silent
        QPointer<QTcpSocket> sock = socket_;
        // The one place where a reply goes out. It runs on a timer whose context is this
        // connection, so it cannot run once the connection is gone.
        auto finish = [this, sock, reply] {
            if (!sock) {
                if (reply.onAnswered) reply.onAnswered();
                return;
            }
            // Aborting discards the reply without writing a byte; onAnswered still runs, so a test
            // waiting on it goes on.
            if (reply.dropConnection) {
                sock->abort();
                if (reply.onAnswered) reply.onAnswered();
                return;
            }
            sock->write(responseBytes(reply));
            if (reply.onAnswered) reply.onAnswered();
            // A stalled body keeps the connection open and silent; a body without a
            // length ends with the connection.
            if (reply.stallAfterBytes >= 0) return;
            // disconnectFromHost sends the pending bytes before closing, where abort would lose
            // them. busy_ stays true because no further request is served here.
            if (reply.omitContentLength || reply.cutAfterBytes >= 0) {
                sock->disconnectFromHost();
                return;
            }
            // Only a complete reply reaches this point; the connection is free again and a request
            // already buffered is taken at once.
            busy_ = false;
            processNext();
        };
        // A held reply ignores delayMs. The test may call the release much later, hence the
        // guarded pointer, and the zero timer keeps the reply from being written inside the caller
        // of the release.
        if (reply.hold) {
            QPointer<Connection> self(this);
            reply.hold([self, finish] {
                if (self) QTimer::singleShot(0, self.data(), finish);
            });
            return;
        }
        // Never inside the read handler, and never blocking: a timer on this connection.
        QTimer::singleShot(std::max(0, reply.delayMs), this, finish);
    }

    // Not owned: the marketplace destroys its sockets, and with them the connections, before its
    // own state goes away.
    FakeMarketplace *owner_;
    QPointer<QTcpSocket> socket_;
    QByteArray buffer_;
    bool busy_ = false;
};

// ---------------------------------------------------------------------------------------

FakeMarketplace::Script FakeMarketplace::redirect(int status, const std::string &location) {
    Script s;
    s.status = status;
    s.contentType = "text/html";
    s.body = "<html><body>Moved</body></html>";
    s.headers.emplace_back("Location", QByteArray::fromStdString(location));
    return s;
}

// Gives the first match when a header was sent more than once.
std::optional<std::string> FakeMarketplace::Request::header(const std::string &name) const {
    const std::string wanted = lower(name);
    for (const auto &[k, v] : headers)
        if (lower(k) == wanted) return v;
    return std::nullopt;
}

Json FakeMarketplace::Request::json() const { return json_util::parseLenient(body.toStdString()); }

std::vector<std::pair<std::string, std::string>> FakeMarketplace::Request::queryPairs() const {
    return form_encoding::decode(query);
}

// Compares decoded keys and gives the first value of a repeated one.
std::optional<std::string> FakeMarketplace::Request::queryValue(const std::string &key) const {
    for (const auto &[k, v] : queryPairs())
        if (k == key) return v;
    return std::nullopt;
}

// Port 0 lets the system pick a free port, which port() then reports. A port that cannot be bound
// throws, so no half-working fixture is left behind.
FakeMarketplace::FakeMarketplace(quint16 port) : server_(std::make_unique<QTcpServer>()) {
    if (!server_->listen(QHostAddress::LocalHost, port))
        throw std::runtime_error("FakeMarketplace cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                                 server_->errorString().toStdString());
    // One signal may stand for several waiting clients, so the loop drains them all. Each
    // Connection belongs to its socket and needs no other owner.
    QObject::connect(server_.get(), &QTcpServer::newConnection, server_.get(), [this] {
        while (QTcpSocket *s = server_->nextPendingConnection()) new Connection(this, s);
    });

    Json user = Json::object();
    user["id"] = 5001;
    user["name"] = "Demo Seller";
    user["first_name"] = "Demo";
    user["last_name"] = "Seller";
    user["email"] = kDemoEmail;
    user["phone"] = kDemoPhone;
    user["dialing_code"] = "91";
    user["country_code"] = "IN";
    user["user_type"] = "seller";
    user["is_site_admin"] = false;
    seller_.user = user;
    seller_.phone = kDemoPhone;
    seller_.email = kDemoEmail;
    seller_.password = kDemoPassword;

    auto storeInfo = [](int64_t id, const char *name, const char *username, const char *mode, const char *city,
                        const char *address) {
        Json s = Json::object();
        s["id"] = id;
        s["name"] = name;
        s["name_local"] = nullptr;
        s["username"] = username;
        s["public_url"] = nullptr;
        s["role"] = "owner";
        s["city"] = city;
        s["address_line"] = address;
        s["business_mode"] = mode;
        // "both" differs from either single mode and so turns both flags on; "wholesale" leaves
        // supports_retail false.
        s["supports_wholesale"] = std::string(mode) != "retail";
        s["supports_retail"] = std::string(mode) != "wholesale";
        s["country"] = "India";
        s["country_code"] = "91";
        s["country_code_name"] = "IN";
        // The state a new store's sale screen bills in by default: a walk-in sale of
        // the demo is intra-state and asks nothing.
        s["state"] = "Madhya Pradesh";
        s["state_code"] = "MP";
        s["tax_id_number"] = "23AAPFU0939F1Z3";
        s["tax_id_label"] = "GSTIN";
        s["gstin"] = "23AAPFU0939F1Z3";
        s["phone"] = "9876543210";
        s["postal_code"] = "452001";
        return s;
    };
    addStore(storeInfo(7, "Demo Kirana Store", "demo-kirana", "both", "Indore", "12 MG Road, Camp"));
    addStore(storeInfo(8, "Demo Wholesale Mart", "demo-wholesale", "wholesale", "Indore", "Plot 4, Siyaganj"));

    // Order matters where two patterns fit the same path: dispatch takes the one registered first.
    registerAccountRoutes();
    registerStoreRoutes();
    registerSignupRoutes();
    registerQuirkRoutes();
    registerShiftRoutes();
    registerRealtimeRoutes();
    registerPosBillRoutes();
    registerFloorRoutes();
    registerBeautifyRoutes();  // inside the direct routes, which refuse what a store refuses
    registerDirectRoutes();
    registerUpdateRoutes();
    registerHandshakeRoutes();
    registerCustomerRoutes();
    fake_marketplace_invoice::registerRoutes(*this);
}

// server_ is declared first among the members and would be destroyed last, after the log and
// routes that connections reach through owner_. The sockets are therefore deleted here, while that
// state still exists.
FakeMarketplace::~FakeMarketplace() {
    // Sockets are children of the server's connections; closing the server first keeps
    // late timers from writing into a half-destroyed fixture.
    server_->close();
    const auto sockets = server_->findChildren<QTcpSocket *>();
    for (QTcpSocket *s : sockets) s->abort();
    for (QTcpSocket *s : sockets) delete s;
}

std::string FakeMarketplace::origin() const { return "http://127.0.0.1:" + std::to_string(port()); }
quint16 FakeMarketplace::port() const { return server_->serverPort(); }

std::vector<FakeMarketplace::Request> FakeMarketplace::requests() const { return log_; }

// The path is compared exactly as sent, still encoded and without its query.
std::vector<FakeMarketplace::Request> FakeMarketplace::requestsTo(const std::string &method,
                                                                  const std::string &path) const {
    std::vector<Request> out;
    for (const auto &r : log_)
        if (r.method == method && r.path == path) out.push_back(r);
    return out;
}

void FakeMarketplace::clearRequests() { log_.clear(); }

// The key is the exact raw path without its query; captures are not understood here. A second
// script for the same key replaces the first.
void FakeMarketplace::script(std::string method, std::string path, Script reply) {
    scripts_[method + " " + path] = std::move(reply);
}

void FakeMarketplace::scriptOnce(std::string method, std::string path, Script reply) {
    onceScripts_[method + " " + path].push_back(std::move(reply));
}

void FakeMarketplace::clearScripts() {
    scripts_.clear();
    onceScripts_.clear();
}

// A replacement keeps the earlier route's place in the order. Capture names count in the
// comparison, so "/a/{x}" and "/a/{y}" are two routes, of which the first registered answers.
void FakeMarketplace::handle(std::string method, std::string pattern, Handler handler) {
    Route r{std::move(method), splitPath(pattern), std::move(handler)};
    for (auto &existing : routes_) {
        if (existing.method == r.method && existing.segments == r.segments) {
            existing.handler = std::move(r.handler);
            return;
        }
    }
    routes_.push_back(std::move(r));
}

// Wraps the handler in the token and ownership checks. The token is checked first, so a request
// without a valid one gets 401 even for an unknown store.
void FakeMarketplace::handleStore(std::string method, std::string tail, StoreHandler handler) {
    handle(std::move(method), "/api/desktop/stores/{store}" + tail,
           [this, handler = std::move(handler)](const Request &req, const Params &params) -> Script {
               const auto token = bearer(req);
               if (!token || !tokenValid(*token)) return fail(401, "Unauthenticated.");
               const auto id = json_util::asIntLoose(Json(params.at("store")));
               const bool mine = id && std::find(seller_.storeIds.begin(), seller_.storeIds.end(), *id) !=
                                           seller_.storeIds.end();
               // An id that is not a number makes `mine` false, and the short circuit then keeps
               // the empty optional from being read.
               if (!mine || !hasStore(*id)) return fail(404, "Store not found.");
               return handler(stores_.at(*id), req, params);
           });
}

FakeMarketplace::Script FakeMarketplace::dispatch(const Request &request) {
    const std::string key = request.method + " " + request.path;
    bool dropAfterRoute = false;
    std::function<void(std::function<void()>)> holdRoute;  // a pass-through may still hold the route's reply
    // A queue that has run empty falls through to the standing script of the same key.
    if (auto it = onceScripts_.find(key); it != onceScripts_.end() && !it->second.empty()) {
        Script s = std::move(it->second.front());
        it->second.pop_front();
        if (!s.passThrough) return s;
        // Only the drop and the hold outlive a pass-through; the script's other fields, such as
        // its delay or onAnswered, are not carried over to the route's reply.
        dropAfterRoute = s.dropConnection;
        holdRoute = std::move(s.hold);
    } else if (auto it = scripts_.find(key); it != scripts_.end()) {
        if (!it->second.passThrough) return it->second;
        dropAfterRoute = it->second.dropConnection;
        // Copied, not moved as for a one-shot script, because the standing script has to hold
        // later requests too.
        holdRoute = it->second.hold;
    }
    const auto segments = splitPath(request.path);
    for (const auto &route : routes_) {
        if (route.method != request.method || route.segments.size() != segments.size()) continue;
        Params params;
        bool match = true;
        for (size_t i = 0; i < segments.size() && match; ++i) {
            const std::string &p = route.segments[i];
            // Captures match any segment: "/stores/{store}" against "/stores/7" sets store to "7".
            // Decoding comes after the split, so an encoded slash cannot add a segment.
            if (p.size() > 2 && p.front() == '{' && p.back() == '}')
                params[p.substr(1, p.size() - 2)] = form_encoding::decodeComponent(segments[i]);
            else
                match = p == segments[i];
        }
        if (!match) continue;
        Script reply = route.handler(request, params);
        // Applied after the handler ran, so the change it made to the state stands even if its
        // reply is dropped or held.
        if (dropAfterRoute) reply.dropConnection = true;
        if (holdRoute) reply.hold = std::move(holdRoute);
        return reply;
    }
    if (auto page = websitePage(request)) return *page;
    return fail(404, "Not found.");
}

FakeMarketplace::Script FakeMarketplace::json(int status, const Json &body) {
    Script s;
    s.status = status;
    s.body = QByteArray::fromStdString(body.dump());
    return s;
}

FakeMarketplace::Script FakeMarketplace::ok(const Json &data, const std::string &message) {
    Json env = Json::object();
    env["status"] = true;
    env["message"] = message.empty() ? "OK" : message;
    env["data"] = data;
    return json(200, env);
}

// The errors key is left out altogether when there are none, rather than sent as null.
FakeMarketplace::Script FakeMarketplace::fail(int status, const std::string &message, const Json &errors) {
    Json env = Json::object();
    env["status"] = false;
    env["message"] = message;
    if (!errors.is_null()) env["errors"] = errors;
    return json(status, env);
}

FakeMarketplace::Seller &FakeMarketplace::seller() { return seller_; }

FakeMarketplace::Store &FakeMarketplace::store(int64_t id) { return stores_.at(id); }

bool FakeMarketplace::hasStore(int64_t id) const { return stores_.count(id) > 0; }

std::vector<int64_t> FakeMarketplace::storeIds() const {
    std::vector<int64_t> out;
    for (const auto &[id, s] : stores_) out.push_back(id);
    return out;
}

// Adding a known id replaces its info but keeps its other data, and the seller does not list it
// twice. The returned reference stays valid as more stores are added, since map nodes do not move.
FakeMarketplace::Store &FakeMarketplace::addStore(Json info) {
    const auto id = json_util::asInt(json_util::get(info, "id"));
    if (!id) throw std::invalid_argument("store info needs a numeric id");
    Store &s = stores_[*id];
    s.id = *id;
    s.info = std::move(info);
    if (std::find(seller_.storeIds.begin(), seller_.storeIds.end(), *id) == seller_.storeIds.end())
        seller_.storeIds.push_back(*id);
    return s;
}

// Counts up before returning, so the first id given is 900001.
int64_t FakeMarketplace::nextServerId() { return ++nextId_; }

std::string FakeMarketplace::registerUrl() const { return origin() + "/register?seller=1"; }

std::optional<QByteArray> FakeMarketplace::upload(const std::string &name) const {
    auto it = uploads_.find(name);
    if (it == uploads_.end()) return std::nullopt;
    return it->second;
}

// Only extracts the text after "Bearer ", matched with exact case at the start; whether the token
// is valid is for the caller to check with tokenValid.
std::optional<std::string> FakeMarketplace::bearer(const Request &r) const {
    const auto h = r.header("Authorization");
    if (!h || h->rfind("Bearer ", 0) != 0) return std::nullopt;
    return h->substr(7);
}

std::string FakeMarketplace::nowText() const {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

// Replaces the whole item in place rather than merging fields, and overwrites any updated_at the
// caller gave. An item without a numeric id matches nothing and is appended each time; an unknown
// store throws.
void FakeMarketplace::putItem(int64_t storeId, const std::string &entity, Json item) {
    auto &items = store(storeId).entities[entity];
    item["updated_at"] = nowText();
    const auto id = json_util::asInt(json_util::get(item, "id"));
    for (auto &existing : items) {
        if (id && json_util::asInt(json_util::get(existing, "id")) == id) {
            existing = std::move(item);
            return;
        }
    }
    items.push_back(std::move(item));
}

#pragma once
// An in-memory marketplace server on loopback: the reply envelope, a seller account with
// its stores and per-store data, a request log, and scripted replies per route. Tests
// use it as a fixture; tools/demo_marketplace runs it standalone with a demo catalog.
//
// The HTTP side is a small HTTP/1.1 server of our own on QTcpServer: tests need the
// request exactly as it arrived (raw target, header order) and replies that are late,
// never come, or are a dropped connection.
#include "core/utils/json.h"

#include <QByteArray>
#include <QString>
#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QTcpServer;
class QTcpSocket;
class FakeRealtimeServer;

class FakeMarketplace {
public:
    explicit FakeMarketplace(quint16 port = 0);
    ~FakeMarketplace();
    FakeMarketplace(const FakeMarketplace &) = delete;
    FakeMarketplace &operator=(const FakeMarketplace &) = delete;

    std::string origin() const;  // "http://127.0.0.1:<port>"
    quint16 port() const;

    // ---- request log ----
    struct Request {
        std::string method, path, query;  // path and query as sent (still encoded)
        std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
        QByteArray body;
        std::string target;  // the request target as sent: path, then '?' and query when a '?' was sent

        std::optional<std::string> header(const std::string &name) const;  // case-insensitive
        Json json() const;                                                 // body as JSON; discarded when not JSON
        std::vector<std::pair<std::string, std::string>> queryPairs() const;  // decoded
        std::optional<std::string> queryValue(const std::string &key) const;
    };
    std::vector<Request> requests() const;
    std::vector<Request> requestsTo(const std::string &method, const std::string &path) const;
    void clearRequests();

    // ---- scripted replies (they win over the routes) ----
    struct Script {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        int delayMs = 0;
        bool neverAnswer = false;
        bool dropConnection = false;
        bool passThrough = false;  // let the route answer this one (`hold` still holds its reply)
        std::function<void()> onAnswered;  // after the reply went out (or the connection was dropped)
        // When set, the reply waits until the test calls the release it is handed (after
        // the request was logged); a release after the connection closed does nothing.
        std::function<void(std::function<void()> release)> hold;
        // No Content-Length: the body ends when the server closes the connection.
        bool omitContentLength = false;
        // Announce the whole body but send only this many bytes of it, then stay silent.
        int stallAfterBytes = -1;
        // Announce the whole body but send only this many bytes of it, then close the connection.
        int cutAfterBytes = -1;
        // The Content-Length announced in place of the body's own; -1 announces the body's.
        qint64 announcedLength = -1;
        std::vector<std::pair<QByteArray, QByteArray>> headers;  // extra reply headers, in order
    };
    static Script passThrough() {
        Script s;
        s.passThrough = true;
        return s;
    }
    // The route answers (its change is made), then the connection drops before the reply
    // goes out, as when a reply is lost on its way back. The network retries a request
    // whose connection dropped, so a reply that must stay lost is scripted for every
    // request of the route, not once.
    static Script appliedThenDropped() {
        Script s = passThrough();
        s.dropConnection = true;
        return s;
    }
    void script(std::string method, std::string path, Script reply);      // every request of that route
    void scriptOnce(std::string method, std::string path, Script reply);  // the next request only (queue)
    void clearScripts();

    // ---- routes ----
    // A pattern is a path whose segments may be captures, e.g. "/api/desktop/stores/{store}/dashboard".
    // A later registration of the same method and pattern replaces the earlier one.
    using Params = std::map<std::string, std::string>;
    using Handler = std::function<Script(const Request &, const Params &)>;
    void handle(std::string method, std::string pattern, Handler handler);

    struct Store;
    // A per-store route under "/api/desktop/stores/{store}" + tail: answers 401 without a valid
    // token and 404 for a store that is not the seller's; otherwise calls the handler.
    using StoreHandler = std::function<Script(Store &, const Request &, const Params &)>;
    void handleStore(std::string method, std::string tail, StoreHandler handler);

    // Replies in the envelope.
    static Script json(int status, const Json &body);
    static Script ok(const Json &data, const std::string &message = "");
    static Script fail(int status, const std::string &message, const Json &errors = nullptr);
    // A page that is no envelope at all, as a captive portal or a proxy sends it.
    static Script html(int status, const std::string &body = "<html><body>Sign in to the network</body></html>");
    // A redirect with a small HTML page, as web servers and proxies send it.
    static Script redirect(int status, const std::string &location);

    // ---- state ----
    struct Seller {
        Json user;  // the user object the account endpoints send
        std::string phone, email, password;
        std::vector<int64_t> storeIds;
        // What the badge endpoint reports.
        int notificationCount = 0;
        int supportCount = 0;
    };
    struct Push {
        std::string op;
        Json payload;
        Json replyData;
    };
    struct HandshakeBuyer {
        bool registered = true;
        bool otpPreferred = false;
        bool hasPushDevice = true;
        std::optional<int> validityMinutes = 10;  // none: the create reply leaves it out
        std::string dialingCode = "91";
        std::string phoneMasked = "98******10";
    };
    struct Handshake {
        int64_t id = 0;
        int64_t buyerUserId = 0;
        std::string clientUuid;
        double ccAmount = 0, walletAmount = 0;
        int isConfirm = 0;  // 0 waiting, 1 accepted, 2 rejected, 3 expired
        int smsSent = 0;
    };
    struct Store {
        int64_t id = 0;
        Json info;  // the store object of the account endpoints
        // The dashboard's `account` object (its `cover_image_url`, ...).
        Json account = Json::object();
        std::map<std::string, std::vector<Json>> entities;  // pull entity -> items
        std::vector<Push> pushes;
        // Catalog creates already made, by operation kind and create key (a product's
        // client_local_id, else the negative id the payload carries): a repeat of one
        // changes the item it made instead of making another.
        std::map<std::pair<std::string, int64_t>, int64_t> createdByKey;
        std::optional<Json> openShift;
        // Misbehaviour of the sync endpoints, for tests of a faulty server:
        // entity -> the last_page its pull pages claim, given the page asked for;
        std::map<std::string, std::function<Json(int page)>> pullLastPage;
        int pushDelayMs = 0;  // before each push reply of the route goes out
        std::vector<Json> closedShifts;  // oldest first, with their notes and close summary
        // Point-of-sale held bills and estimates as their lists serve them; the floor's
        // tables, each with its `seats`; the hold workspace ("list" or "floor").
        std::vector<Json> heldOrders;
        std::vector<Json> estimates;
        std::vector<Json> floorTables;
        std::string holdWorkspace = "list";
        // A table update with a seat count sets the seats itself and answers seat_stats.
        bool floorUpdateSetsSeats = true;
        // Held bills on a seat of the floor (the shift summary's open_floor_holds).
        int openFloorHolds() const;
        // Operation -> the message the push route refuses it with (422, the message also
        // as the first field error).
        std::map<std::string, std::string> refusedOps;
        // "product.description.beautify" answers with an empty html; or every such
        // request gets this reply instead (held, dropped, ...).
        bool beautifyAnswersEmpty = false;
        std::optional<Script> beautifyReply;
        // Push requests whose reply has not gone out yet, and the most there ever were.
        int pushesInFlight = 0;
        int maxPushesInFlight = 0;
        // Buyer approvals: how each buyer (by user id) meets a handshake (a buyer not
        // listed is registered, with a push device), the handshakes by id, and the wallet
        // that pays the one-time-password SMS.
        std::map<int64_t, HandshakeBuyer> handshakeBuyers;
        std::map<int64_t, Handshake> handshakes;
        double smsWalletBalance = 10.0;
        double smsCost = 1.5;
        std::string smsDriver = "dummy";
        // Marketplace customers the point-of-sale lookup finds by dialing code and phone
        // digits: name, phone, dialing_code, wallet and credit figures, `addresses` (each
        // with its id; the one with is_primary true is the default).
        std::vector<Json> customers;
    };

    Seller &seller();
    Store &store(int64_t id);  // throws std::out_of_range for an unknown store
    bool hasStore(int64_t id) const;
    std::vector<int64_t> storeIds() const;
    Store &addStore(Json info);  // `info` must carry a numeric id; the store joins the seller
    // A valid bearer token of the seller (as a sign-in would give).
    std::string issueToken();
    bool tokenValid(const std::string &token) const;
    void revokeAllTokens();
    int64_t nextServerId();
    std::string registerUrl() const;
    // Uploaded photo bytes by server file name.
    std::optional<QByteArray> upload(const std::string &name) const;
    // Serves the bytes at GET /uploads/<name> and returns that address.
    std::string putUpload(const std::string &name, QByteArray bytes);
    // Keeps the valid tokens in this file (as hashes, readable by the owner only), so a
    // restarted server still accepts them: loads it now, rewrites it on every change.
    void persistTokensTo(const QString &path);

    // Upserts an item into a store entity by `id`, stamping `updated_at`.
    void putItem(int64_t storeId, const std::string &entity, Json item);
    // The variants a sync's reply names, put on its product as a pull sends them
    // (has_variants, variant_axes, variant_options); a product upsert keeps them.
    void putProductVariants(int64_t storeId, const Json &reply);
    void keepProductVariants(int64_t storeId, Json &upsert);

    // The demo catalog: units, GST tax packs, a category tree, brands, and `productsPerStore`
    // products with EAN-13 barcodes in every store. Fixed seed, the same every run.
    void seedDemoCatalog(int productsPerStore = 300);
    // A few packages, returns, bargains, customers, offers and posts per store (part of
    // the demo catalog).
    void seedDemoRecords();
    // A cover picture on the first store's dashboard; the second store has none.
    void seedDemoCovers();
    // A restaurant floor for the first store: a few tables with seats, workspace "list".
    void seedDemoFloor();
    // The second store as a restaurant in the floor workspace: tables in two zones and
    // a few bills held on seats (after the catalog, whose products the bills hold).
    void seedDemoRestaurant();
    // Adds an active table with `seatCount` seats named "1".."n"; gives the table.
    Json addFloorTable(int64_t storeId, const std::string &name, const std::string &zone, int seatCount);

    static constexpr const char *kDemoPhone = "9876543210";
    static constexpr const char *kDemoPassword = "demo1234";
    static constexpr const char *kDemoEmail = "demo@zentora.example";

    // ---- realtime channel ----
    // The realtime server that the realtime configuration points at (driver "reverb" on
    // loopback); the auth endpoint signs only the seller's own channel for a valid token.
    FakeRealtimeServer &realtime();
    std::string sellerChannel() const;  // "private-seller.<user id>"
    std::string realtimeAuthUrl() const;
    // Sends an event on the seller's channel to every connection subscribed to it (its data
    // as a JSON text); returns how many connections got it.
    int sendSellerEvent(const std::string &event, const Json &data);
    // The demo's channel: the realtime server on `realtimePort`, some unread counts, a
    // notification event a few seconds after each subscription, and POST /demo/notify,
    // which raises the count and sends another.
    void seedDemoNotifications(quint16 realtimePort);
    static constexpr const char *kRealtimeKey = "zentora-fake-key";

    // ---- app updates ----
    // What GET /api/desktop/app-version announces; by default the build this program is.
    struct AppRelease {
        Json build;           // as the reply sends it: a number or a text
        Json version;         // a text, or null
        Json downloadPageUrl; // null: the origin's "/download-windows"
        Json downloadUrl;     // null or "": no direct download
    };
    AppRelease &appRelease();
    // Serves the bytes at GET /downloads/<name> and returns that address.
    std::string putDownload(const std::string &name, QByteArray bytes);
    // The demo's update offer: build 230 with an unsigned installer just over 1 MiB.
    void seedDemoUpdateOffer();

    // ---- website pages ----
    // The demo's website: a GET of any address outside /api/, /uploads/ and /downloads/ gets a small
    // HTML page naming the address, so pages the app opens in the browser show something.
    void seedDemoWebsite();
    // ---- buyer approvals ----
    // Sets the handshake's state (1 accepted, 2 rejected, 3 expired) as the buyer's app would.
    void settleHandshake(int64_t storeId, int64_t handshakeId, int isConfirm);
    // The buyer-approval event of that state on the seller's channel; gives how many
    // connections got it.
    int sendHandshakeEvent(int64_t storeId, int64_t handshakeId, int isConfirm);
    // The demo accepts every handshake this long after it was made, and announces it.
    void seedDemoHandshakes();
    static constexpr int kDemoHandshakeAcceptMs = 5000;

    // ---- point-of-sale customers ----
    // Adds a customer to the store's list; gives it with its id.
    Json addCustomer(int64_t storeId, Json customer);
    // Two customers in the first store: one with a gift-wallet balance, customer credit
    // and two saved addresses, one with an address in Karnataka.
    void seedDemoCustomers();

    // ---- orders ----
    // `perStore` orders in every store, point-of-sale and online, in every state the
    // orders page counts, with items, summaries, payments and delivery keys.
    void seedDemoOrders(int perStore = 40);
    // What GET /order-stats answers under data.orders: card key to count over the
    // store's orders ("all", "pos", "online", then one key per order state).
    static Json orderStatsOf(const std::vector<Json> &orders);

    // ---- description beautify ----
    // What "product.description.beautify" answers in data.html: the text tidied, each
    // paragraph in <p>.
    static std::string tidyDescription(const std::string &description);

private:
    struct Route {
        std::string method;
        std::vector<std::string> segments;
        Handler handler;
    };
    class Connection;
    friend class Connection;

    // Decides the reply of one request (logged first).
    Script dispatch(const Request &request);
    void registerAccountRoutes();
    void registerStoreRoutes();
    void registerSignupRoutes();
    void revokeToken(const std::string &token);
    void saveTokens() const;
    void registerQuirkRoutes();
    void registerShiftRoutes();
    void registerRealtimeRoutes();
    void registerUpdateRoutes();
    void raiseDemoNotification();
    void registerPosBillRoutes();
    void registerFloorRoutes();
    void registerDirectRoutes();
    void registerBeautifyRoutes();
    // The page a website address gets when the demo website is on; none otherwise.
    std::optional<Script> websitePage(const Request &request) const;
    void registerHandshakeRoutes();
    void registerCustomerRoutes();
    std::optional<std::string> bearer(const Request &r) const;
    Json storesPayload() const;
    std::string nowText() const;

    std::unique_ptr<QTcpServer> server_;
    std::vector<Request> log_;
    std::map<std::string, Script> scripts_;
    std::map<std::string, std::deque<Script>> onceScripts_;
    std::vector<Route> routes_;
    Seller seller_;
    std::map<int64_t, Store> stores_;
    std::vector<std::string> tokens_;  // SHA-256 of each valid token, hex
    std::map<std::string, QByteArray> uploads_;
    int64_t nextId_ = 900000;
    int64_t tokenCounter_ = 0;
    QString tokenFile_;
    std::unique_ptr<FakeRealtimeServer> realtime_;
    AppRelease appRelease_;
    std::map<std::string, QByteArray> downloads_;
    bool serveWebsitePages_ = false;
    bool demoHandshakes_ = false;
};

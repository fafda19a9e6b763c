// Notification badges and the realtime channel of the fake marketplace: the badge counts,
// the realtime configuration, the channel authorisation, and the demo's notifications.
#include "support/fake_marketplace/fake_marketplace.h"

#include "data/api/form_encoding.h"
#include "support/fake_marketplace/fake_realtime_server.h"

#include <QRandomGenerator>
#include <QTimer>

namespace {

// A fresh secret per server: nothing outside this process can sign for it.
std::string randomSecret() {
    // The bytes may start uninitialised because the next line fills all 24 of them. As hex they
    // make a secret of 48 characters.
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes.toHex().toStdString();
}

constexpr int kDemoNotificationDelayMs = 3000;

} // namespace

// Usable only after registerRealtimeRoutes has created the server; before that there is no object
// behind the pointer.
FakeRealtimeServer &FakeMarketplace::realtime() { return *realtime_; }

// A seller with id 42 gets "private-seller.42"; without a readable id the name ends in 0.
// Configuration, authorisation and sending all build the name here, so they agree on it.
std::string FakeMarketplace::sellerChannel() const {
    return "private-seller." + json_util::asText(json_util::get(seller_.user, "id")).value_or("0");
}

std::string FakeMarketplace::realtimeAuthUrl() const { return origin() + "/api/desktop/broadcasting/auth"; }

int FakeMarketplace::sendSellerEvent(const std::string &event, const Json &data) {
    return realtime_->sendEvent(sellerChannel(), event, data);
}

void FakeMarketplace::registerRealtimeRoutes() {
    // Created before the routes, whose handlers use it on each request. The secret stays with the
    // server, which does the signing itself.
    realtime_ = std::make_unique<FakeRealtimeServer>(kRealtimeKey, randomSecret());
    // Port 0 lets the system choose a free port, so several fakes can run side by side.
    realtime_->listen(0);

    auto authorised = [this](const Request &req) {
        const auto t = bearer(req);
        return t && tokenValid(*t);
    };

    handle("GET", "/api/desktop/notifications/badges", [this, authorised](const Request &req, const Params &) {
        if (!authorised(req)) return fail(401, "Unauthenticated.");
        Json data = Json::object();
        data["notification_count"] = seller_.notificationCount;
        data["support_count"] = seller_.supportCount;
        return ok(data);
    });

    handle("GET", "/api/desktop/realtime/config", [this, authorised](const Request &req, const Params &) {
        if (!authorised(req)) return fail(401, "Unauthenticated.");
        Json broadcast = Json::object();
        broadcast["driver"] = "reverb";
        broadcast["key"] = realtime_->appKey();
        broadcast["wsHost"] = realtime_->host();
        // Asked for on each request, so the answer follows a later change of port, such as the one
        // made when the demo is seeded. Both port fields name the same plain socket, which goes
        // with forceTLS being false.
        broadcast["wsPort"] = realtime_->port();
        broadcast["wssPort"] = realtime_->port();
        broadcast["forceTLS"] = false;
        Json data = Json::object();
        data["enabled"] = true;
        data["channel"] = sellerChannel();
        data["auth_endpoint"] = realtimeAuthUrl();
        data["broadcast"] = broadcast;
        data["notifications_url"] = origin() + "/?open_notifications=1";
        data["support_url"] = origin() + "/?open_support=1";
        return ok(data);
    });

    // The protocol's standard authorisation: a form body in, {"auth": ...} out, for the
    // seller's own channel only.
    handle("POST", "/api/desktop/broadcasting/auth", [this, authorised](const Request &req, const Params &) {
        if (!authorised(req)) return fail(401, "Unauthenticated.");
        std::string socketId, channel;
        // If a field is repeated, its last value counts.
        for (const auto &[k, v] : form_encoding::decode(req.body.toStdString())) {
            if (k == "socket_id") socketId = v;
            if (k == "channel_name") channel = v;
        }
        if (socketId.empty() || channel.empty()) return fail(422, "The socket_id and channel_name fields are required.");
        if (channel != sellerChannel()) return fail(403, "This channel is not yours.");
        // Sent as bare JSON rather than through ok(), because the client expects "auth" at the top
        // level.
        return json(200, Json{{"auth", realtime_->signature(socketId, channel)}});
    });
}

// The counter is raised first so that the event and the badge route report the same number. From
// the seeded 2, the first call gives a count of 3 and "Order #1003".
void FakeMarketplace::raiseDemoNotification() {
    ++seller_.notificationCount;
    Json data = Json::object();
    data["title"] = "New order received";
    data["body"] = "Order #" + std::to_string(1000 + seller_.notificationCount) + " is waiting for you.";
    data["count"] = seller_.notificationCount;
    sendSellerEvent("BellNotification", data);
}

// Needs registerRealtimeRoutes to have run, since it uses the server created there.
void FakeMarketplace::seedDemoNotifications(quint16 realtimePort) {
    realtime_->listen(realtimePort);
    seller_.notificationCount = 2;
    seller_.supportCount = 1;
    const std::string channel = sellerChannel();
    // The server is the context object of both the connection and the timer, so a pending
    // notification is dropped if the server is destroyed first. Each subscription to the seller's
    // channel starts its own timer, so a client that reconnects causes another notification.
    QObject::connect(realtime_.get(), &FakeRealtimeServer::subscribed, realtime_.get(), [this, channel](const QString &ch) {
        if (ch.toStdString() != channel) return;
        QTimer::singleShot(kDemoNotificationDelayMs, realtime_.get(), [this] { raiseDemoNotification(); });
    });
    handle("POST", "/demo/notify", [this](const Request &, const Params &) {
        raiseDemoNotification();
        Json data = Json::object();
        data["notification_count"] = seller_.notificationCount;
        return ok(data, "Notification sent.");
    });
}

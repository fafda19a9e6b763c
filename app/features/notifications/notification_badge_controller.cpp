/*
 * Keeps two badge counts in step with the server: they are read over HTTP, and a realtime channel
 * signals when to read them again. start() loads the counts and then connects; channel events
 * restart a debounce timer whose end triggers the next read, and buyer approval events also pass
 * their payload on. A connection error parks a reconnect callback until a second timer ends. The
 * work runs in coroutines, so after a wait the code checks that the object still exists, and where
 * it matters that it is still started and signed in. stop() ends the timers, drops the client and
 * zeroes the counts.
 */
#include "features/notifications/notification_badge_controller.h"

#include "core/utils/async.h"
#include "features/session/auth_controller.h"
#include "platform/platform_services.h"
#include "platform/url_launcher.h"

#include <QDebug>
#include <QUrl>
#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace {

constexpr const char *kBadgesPath = "/api/desktop/notifications/badges";
constexpr const char *kRealtimeConfigPath = "/api/desktop/realtime/config";

bool contains(const std::string &text, const char *part) { return text.find(part) != std::string::npos; }

// A count of the badge reply: missing or null is 0, anything but a number a failure.
int countOf(const Json &data, const char *key) {
    const Json &v = json_util::get(data, key);
    if (v.is_null()) return 0;
    if (!v.is_number()) throw std::invalid_argument(std::string(key) + " is not a number");
    const auto n = json_util::asInt(v);
    if (!n) throw std::invalid_argument(std::string(key) + " is out of range");
    // Clamped because the cast to int could otherwise change the value: 5000000000 becomes
    // 2147483647. A negative count stays negative, and badgeLabel gives it no label.
    return static_cast<int>(std::clamp<int64_t>(*n, INT32_MIN, INT32_MAX));
}

// A port of the configuration: a JSON number, integer part taken; anything else fails.
std::optional<int> portOf(const Json &broadcast, const char *key) {
    const Json &v = json_util::get(broadcast, key);
    if (v.is_null()) return std::nullopt;
    if (!v.is_number()) throw std::invalid_argument(std::string(key) + " is not a number");
    const auto n = json_util::asInt(v);
    // 0 and 65535 pass and 70000 throws. A null port has already returned none above, which lets
    // optionsFrom try its next source.
    if (!n || *n < 0 || *n > 65535) throw std::invalid_argument(std::string(key) + " is not a port");
    return static_cast<int>(*n);
}

// The fallback replaces a missing or non-text value only; an empty text comes back empty, so
// optionsFrom tests the host for that itself.
std::string textOr(const Json &obj, const char *key, std::string fallback) {
    const Json &v = json_util::get(obj, key);
    return v.is_string() ? v.get<std::string>() : std::move(fallback);
}

bool nonEmptyText(const Json &v) { return v.is_string() && !v.get<std::string>().empty(); }

// The connection options of the `broadcast` object; throws for a port that is not a number.
platform::RealtimeOptions optionsFrom(const Json &broadcast) {
    // Read without a check, so the caller must have made sure that `key` is a text, as
    // connectRealtime does through `usable`.
    const std::string key = broadcast["key"].get<std::string>();
    if (textOr(broadcast, "driver", "pusher") == "reverb") {
        const std::string scheme = json_util::get(broadcast, "forceTLS") == Json(true) ? "wss" : "ws";
        std::string host = textOr(broadcast, "wsHost", "");
        if (host.empty()) host = textOr(broadcast, "wsConnectHost", "");
        if (host.empty()) host = "127.0.0.1";
        // wssPort is read only when wsPort is missing or null, and 8080 is used when both are. A
        // malformed wsPort throws even if wssPort is good.
        std::optional<int> port = portOf(broadcast, "wsPort");
        if (!port) port = portOf(broadcast, "wssPort");
        return platform::RealtimeOptions::hostForm(scheme, host, port.value_or(8080), key);
    }
    return platform::RealtimeOptions::clusterForm(textOr(broadcast, "cluster", "mt1"), key);
}

} // namespace

void NotificationBadgeController::ClientDeleter::operator()(platform::RealtimeClient *c) const {
    // Never inside one of the client's own signals.
    if (c) c->deleteLater();
}

NotificationBadgeController::NotificationBadgeController(AuthController &auth, QObject *parent)
    : QObject(parent), authController_(&auth) {
    // Coarse timers may fire 5 % early; these delays are promises to the server and the user.
    refreshTimer_.setTimerType(Qt::PreciseTimer);
    reconnectTimer_.setTimerType(Qt::PreciseTimer);
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(kRefreshDebounceMs);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] { async::detached(refreshBadges()); });
    reconnectTimer_.setSingleShot(true);
    reconnectTimer_.setInterval(kReconnectDelayMs);
    connect(&reconnectTimer_, &QTimer::timeout, this, [this] {
        // Taken out and cleared before the call, so an error reported during the reconnect can
        // park a new callback without having it wiped afterwards.
        auto reconnect = std::move(pendingReconnect_);
        pendingReconnect_ = nullptr;
        if (started_ && reconnect) reconnect();
    });
}

NotificationBadgeController::~NotificationBadgeController() { dispose(); }

// Later requests use the new controller; a client already running keeps the authorization header
// it was given.
void NotificationBadgeController::setAuthController(AuthController &auth) { authController_ = &auth; }

bool NotificationBadgeController::signedIn() const { return authController_ && authController_->isLoggedIn(); }

std::string NotificationBadgeController::badgeLabel(int count) {
    if (count < 1) return "";
    if (count > 99) return "99+";
    return std::to_string(count);
}

NotificationBadgeController::EventGroup NotificationBadgeController::eventGroup(const std::string &eventName) {
    // Parts of the lower-cased name are matched, so a prefix before the event name does no harm.
    // The first match wins: a name holding both "bellnotification" and "message" is a
    // notification.
    const std::string name = json_util::toLower(eventName);
    if (contains(name, "handshakeupdate") || contains(name, "posccgiftwallet")) return EventGroup::buyerApproval;
    if (contains(name, "bellnotification") || contains(name, "broadcastnotificationcreated"))
        return EventGroup::notification;
    if (contains(name, "support") || contains(name, "message")) return EventGroup::support;
    return EventGroup::none;
}

// Finds the handshake object in either of two shapes. {"message": {"handshake_id": 7}} gives the
// inner object, while {"handshake_id": 7} is given whole. A `message` that is only text is not
// unwrapped, and the object then needs a non-null `mesg` or `handshake_id` to count.
std::optional<Json> NotificationBadgeController::handshakePayload(const Json &data) {
    // Text from the channel is read with the depth limit; the payload is moved out of it.
    Json decoded;
    if (data.is_string()) {
        const std::string &text = data.get_ref<const std::string &>();
        if (text.empty()) return std::nullopt;
        decoded = json_util::decodeLimited(text);
    }
    const Json &value = data.is_string() ? decoded : data;
    if (!value.is_object()) return std::nullopt;
    if (const Json &message = json_util::get(value, "message"); message.is_object()) {
        if (data.is_string()) return std::move(decoded["message"]);
        return message;
    }
    if (json_util::get(value, "mesg").is_null() && json_util::get(value, "handshake_id").is_null()) return std::nullopt;
    if (data.is_string()) return decoded;
    return value;
}

QCoro::Task<void> NotificationBadgeController::refreshBadges() {
    QPointer<NotificationBadgeController> self(this);
    if (!signedIn()) co_return;
    try {
        const ApiResponse reply = co_await authController_->api().get(kBadgesPath, true);
        // A reply that arrives after sign-out belongs to the old session.
        if (!self || !signedIn()) co_return;
        if (!reply.ok || !reply.data) co_return;
        // Both counts are read before either member changes, so a bad support_count leaves the
        // pair as it was.
        const int notifications = countOf(*reply.data, "notification_count");
        const int support = countOf(*reply.data, "support_count");
        const bool rose = notifications > notificationBadgeCount_;
        notificationBadgeCount_ = notifications;
        supportBadgeCount_ = support;
        emit changed();
        if (rose) qDebug().noquote() << QStringLiteral("[Badges] notifications → %1").arg(notifications);
    } catch (...) {
        // Offline, a time-out or a bad count: the badges keep what they show.
    }
}

QCoro::Task<void> NotificationBadgeController::start() {
    QPointer<NotificationBadgeController> self(this);
    if (!signedIn()) {
        co_await stop();
        co_return;
    }
    // Set before the first wait, so that a stop() during the refresh can clear it again;
    // connectRealtime then finds it false and leaves.
    started_ = true;
    co_await refreshBadges();
    if (!self) co_return;
    co_await connectRealtime();
}

QCoro::Task<void> NotificationBadgeController::stop() {
    QPointer<NotificationBadgeController> self(this);
    // Cleared before the first wait, so a connectRealtime still waiting for its reply finds
    // started_ false when it resumes and builds no client.
    started_ = false;
    refreshTimer_.stop();
    reconnectTimer_.stop();
    pendingReconnect_ = nullptr;
    // Invalidates the delayed refreshes armed by openPage: one armed at generation 4 now finds 5
    // and does nothing.
    ++websiteDelayGeneration_;
    co_await teardownClient();
    if (!self) co_return;
    notificationBadgeCount_ = 0;
    supportBadgeCount_ = 0;
    emit changed();
}

void NotificationBadgeController::dispose() {
    if (disposed_) return;
    // Makes the destructor's call a no-op after an explicit dispose(), and keeps onEvent from
    // passing on handshake payloads.
    disposed_ = true;
    async::detached(stop());
}

// Gives the absolute address for the channel's authorization, or none when the endpoint does not
// qualify. A relative endpoint is resolved against the API base. Accepted are the base's own
// scheme, host and port, or https on the same host at any port: with an http base on port 8000,
// https on that host passes and http on port 9000 does not. authController_ is used without a null
// test, so callers check signedIn() first.
std::optional<std::string> NotificationBadgeController::trustedAuthEndpoint(const std::string &endpoint) const {
    const QUrl base(QString::fromStdString(authController_->api().baseUrl), QUrl::StrictMode);
    const QUrl given(QString::fromStdString(endpoint), QUrl::StrictMode);
    if (!base.isValid() || !given.isValid() || base.host().isEmpty()) return std::nullopt;
    const QUrl url = base.resolved(given);
    // Fills in a port the URL leaves out, so https without a port and https with port 443 count as
    // the same origin.
    const auto defaultPort = [](const QUrl &u) { return u.scheme() == "https" ? 443 : u.scheme() == "http" ? 80 : -1; };
    const bool sameHost = url.host() == base.host();
    const bool sameOrigin = sameHost && url.scheme() == base.scheme() &&
                            url.port(defaultPort(url)) == base.port(defaultPort(base));
    if (!sameOrigin && !(sameHost && url.scheme() == "https")) return std::nullopt;
    return url.toString(QUrl::FullyEncoded).toStdString();
}

QCoro::Task<void> NotificationBadgeController::connectRealtime() {
    QPointer<NotificationBadgeController> self(this);
    // connecting_ lets one attempt run at a time; a second call returns at once, and the running
    // attempt goes on with the state it finds after its wait.
    if (!started_ || !signedIn() || connecting_) co_return;
    connecting_ = true;
    try {
        const ApiResponse reply = co_await authController_->api().get(kRealtimeConfigPath, true);
        if (!self) co_return;
        // Stopped or signed out while the configuration was on its way: nothing to connect.
        if (reply.ok && reply.data && started_ && signedIn()) {
            const Json &data = *reply.data;
            // Stored before the realtime settings are judged, since openPage uses both addresses
            // even when no channel can be opened.
            notificationsPageUrl_ = json_util::asText(json_util::get(data, "notifications_url"));
            supportPageUrl_ = json_util::asText(json_util::get(data, "support_url"));

            const Json &broadcast = json_util::get(data, "broadcast");
            const Json &channel = json_util::get(data, "channel");
            const Json &endpoint = json_util::get(data, "auth_endpoint");
            const bool usable = json_util::get(data, "enabled") == Json(true) && nonEmptyText(channel) &&
                                nonEmptyText(endpoint) && broadcast.is_object() &&
                                nonEmptyText(json_util::get(broadcast, "key"));
            // The bearer token goes to our own server only; elsewhere the channel stays unused.
            const auto authUrl = usable ? trustedAuthEndpoint(endpoint.get<std::string>()) : std::nullopt;
            if (authUrl) {
                // A port that is not a number ends the attempt here, before the running
                // client is touched.
                platform::RealtimeOptions options = optionsFrom(broadcast);
                co_await teardownClient();
                if (!self) co_return;
                // Checked again because teardownClient can wait, and a stop() or sign-out may have
                // come in between.
                if (started_ && signedIn()) {
                    // The callback holds the QPointer and not `this`: a client being torn down can
                    // outlive the controller and still report an error.
                    auto client = platform::Registry::realtimeClients()->create(
                        std::move(options), [self](const platform::RealtimeError &, platform::RealtimeClient::Reconnect r) {
                            if (self) self->onConnectionError(std::move(r));
                        });
                    if (!client) throw std::runtime_error("no realtime client");
                    client_.reset(client.release());
                    const std::string token = authController_->token().value_or("");
                    client_->setPrivateChannel(channel.get<std::string>(),
                                               {*authUrl, {{"Authorization", "Bearer " + token}, {"Accept", "application/json"}}});
                    // Both connections are kept for teardownClient to cut, and made before
                    // connectToServer() so that no early signal is missed.
                    eventSubscription_ = connect(client_.get(), &platform::RealtimeClient::eventReceived, this,
                                                 &NotificationBadgeController::onEvent);
                    platform::RealtimeClient *raw = client_.get();
                    // Runs each time the signal comes, so a reconnected client subscribes again
                    // and the refresh picks up changes missed while the channel was down.
                    connectionSubscription_ = connect(raw, &platform::RealtimeClient::connectionEstablished, this, [this, raw] {
                        emit changed();
                        raw->subscribe();
                        async::detached(refreshBadges());
                    });
                    client_->connectToServer();
                }
            }
        }
    } catch (...) {
        if (self) emit changed();
    }
    // Reached after a failure too; left true, it would block later attempts.
    if (self) connecting_ = false;
}

QCoro::Task<void> NotificationBadgeController::teardownClient() {
    QObject::disconnect(eventSubscription_);
    QObject::disconnect(connectionSubscription_);
    // Moved into the coroutine before the first wait, which frees client_ for a successor. No
    // member is used from here on, so the controller may be destroyed meanwhile; the client is
    // released when this local goes out of scope.
    auto client = std::move(client_);
    if (!client) co_return;
    try {
        co_await client->disconnect();
    } catch (...) {
    }
    // Tried even when disconnect() has thrown, so a failed close does not skip the client's own
    // cleanup.
    try {
        co_await client->dispose();
    } catch (...) {
    }
}

void NotificationBadgeController::onConnectionError(platform::RealtimeClient::Reconnect reconnect) {
    emit changed();
    if (!started_) return;
    // A further error within the delay replaces the callback and starts the delay anew, so a burst
    // of errors leads to one reconnect.
    pendingReconnect_ = std::move(reconnect);
    reconnectTimer_.start();
}

void NotificationBadgeController::onEvent(const QString &name, const Json &data) {
    switch (eventGroup(name.toStdString())) {
    case EventGroup::buyerApproval:
        if (auto payload = handshakePayload(data); payload && !disposed_) emit handshakeUpdates(*payload);
        scheduleRefresh();
        break;
    case EventGroup::notification:
    case EventGroup::support:
        scheduleRefresh();
        break;
    case EventGroup::none:
        break;
    }
}

// Starting a running QTimer restarts it, so a burst of events ends in one refresh,
// kRefreshDebounceMs after the last of them.
void NotificationBadgeController::scheduleRefresh() { refreshTimer_.start(); }

QCoro::Task<void> NotificationBadgeController::openPage(std::optional<std::string> configured, const char *fallbackSuffix) {
    std::string url;
    if (configured) {
        url = *configured;
    } else {
        // Trailing slashes are stripped from the base because the suffix brings its own.
        url = authController_ ? authController_->api().baseUrl : std::string();
        while (!url.empty() && url.back() == '/') url.pop_back();
        url += fallbackSuffix;
    }
    // Only http(s) addresses reach the browser; anything else opens nothing, like a
    // browser that failed.
    bool opened = false;
    try {
        opened = platform::Registry::urlLauncher()->openWebPage(url);
    } catch (...) {
    }
    if (!opened) emit changed();
    // The website changes the counts; read them soon after.
    const int generation = websiteDelayGeneration_;
    // With `this` as its context the shot is dropped if the controller is destroyed first.
    QTimer::singleShot(kWebsiteRefreshDelayMs, Qt::PreciseTimer, this, [this, generation] {
        if (generation == websiteDelayGeneration_) async::detached(refreshBadges());
    });
    co_return;
}

QCoro::Task<void> NotificationBadgeController::openNotificationsOnWebsite() {
    return openPage(notificationsPageUrl_, "/?open_notifications=1");
}

QCoro::Task<void> NotificationBadgeController::openSupportOnWebsite() { return openPage(supportPageUrl_, "/?open_support=1"); }

#pragma once
// The unread-notification and open-support counters of the top bar. The counts live on
// the server and are read over HTTP; the realtime channel only says when to read them
// again, and carries the buyer-approval events of the point-of-sale screen.
#include "core/utils/json.h"
#include "platform/realtime_client.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>

class AuthController;

class NotificationBadgeController : public QObject {
    Q_OBJECT
public:
    static constexpr int kRefreshDebounceMs = 350;
    static constexpr int kReconnectDelayMs = 2000;
    static constexpr int kWebsiteRefreshDelayMs = 8000;

    // The groups of realtime events, recognised by the lower-cased event name.
    enum class EventGroup { none, buyerApproval, notification, support };

    explicit NotificationBadgeController(AuthController &auth, QObject *parent = nullptr);
    // Disposes.
    ~NotificationBadgeController() override;

    // The root view binds the controller again when the auth controller changes.
    void setAuthController(AuthController &auth);

    // Signed in: reads the counts, then connects the realtime channel when the server's
    // configuration allows it. Signed out: the same as stop. Never throws.
    QCoro::Task<void> start();
    // Ends the channel, the timers and the counts (0). Never throws.
    QCoro::Task<void> stop();
    // Reads both counts; every failure leaves them as they were. Never throws.
    QCoro::Task<void> refreshBadges();

    int notificationBadgeCount() const { return notificationBadgeCount_; }
    int supportBadgeCount() const { return supportBadgeCount_; }
    std::string notificationLabel() const { return badgeLabel(notificationBadgeCount_); }
    std::string supportLabel() const { return badgeLabel(supportBadgeCount_); }
    const std::optional<std::string> &notificationsPageUrl() const { return notificationsPageUrl_; }
    const std::optional<std::string> &supportPageUrl() const { return supportPageUrl_; }
    bool started() const { return started_; }
    // The current realtime client, if any (for the shell's diagnostics and tests).
    const platform::RealtimeClient *realtimeClient() const { return client_.get(); }

    // Open the website page in the system browser and read the counts 8 s later.
    QCoro::Task<void> openNotificationsOnWebsite();
    QCoro::Task<void> openSupportOnWebsite();

    // Stops without waiting and closes the handshake stream; called by the destructor.
    void dispose();

    // "" below 1, "99+" above 99, else the count.
    static std::string badgeLabel(int count);
    static EventGroup eventGroup(const std::string &eventName);
    // The buyer-approval payload of an event's data (an object or a JSON text): the
    // `message` object when there is one, else the data when it holds a non-null `mesg`
    // or `handshake_id`; none otherwise.
    static std::optional<Json> handshakePayload(const Json &data);

signals:
    void changed();
    // Buyer-approval payloads (`handshake_id`, `mesg` or `status_label`, `is_confirm`).
    // They are hints only: over a plain ws connection anyone on the path can forge one, so
    // the sale screen must confirm an approval with GET /pos/cc-handshake/<id> before it
    // places the sale. A listener gets only the payloads that arrive while it listens.
    void handshakeUpdates(const Json &payload);

private:
    QCoro::Task<void> connectRealtime();
    QCoro::Task<void> teardownClient();
    QCoro::Task<void> openPage(std::optional<std::string> configured, const char *fallbackSuffix);
    void onConnectionError(platform::RealtimeClient::Reconnect reconnect);
    void onEvent(const QString &name, const Json &data);
    void scheduleRefresh();
    bool signedIn() const;
    // Whether the bearer token may be posted to this authorisation address: the base
    // origin itself, or https on its host. A relative address is resolved against the base.
    std::optional<std::string> trustedAuthEndpoint(const std::string &endpoint) const;

    struct ClientDeleter {
        void operator()(platform::RealtimeClient *c) const;
    };

    QPointer<AuthController> authController_;
    int notificationBadgeCount_ = 0;
    int supportBadgeCount_ = 0;
    std::optional<std::string> notificationsPageUrl_;
    std::optional<std::string> supportPageUrl_;
    bool started_ = false;
    bool connecting_ = false;
    bool disposed_ = false;
    QTimer refreshTimer_;
    QTimer reconnectTimer_;
    platform::RealtimeClient::Reconnect pendingReconnect_;
    // Bumped by stop: website delays started before it do not refresh after it.
    int websiteDelayGeneration_ = 0;
    std::unique_ptr<platform::RealtimeClient, ClientDeleter> client_;
    QMetaObject::Connection eventSubscription_;
    QMetaObject::Connection connectionSubscription_;
};

#pragma once
// The realtime channel client: the Pusher channel protocol (version 7) over WebSocket,
// with one private channel authorised through an HTTP endpoint.
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Where the client connects. Two forms: a server at a given host and port, or the hosted
// service's cluster (always "wss" on port 443).
struct RealtimeOptions {
    static constexpr const char *kClientName = "zentora-desktop";
    static constexpr const char *kClientVersion = "1.0.0";
    static constexpr int kProtocolVersion = 7;

    std::string scheme = "wss";  // "ws" or "wss"
    std::string host;
    int port = 443;
    std::string key;  // the application key
    // Our own limit on silence before we ping; the server's announced time wins when shorter.
    std::chrono::milliseconds activityTimeout{120000};
    // The shortest announced time we follow.
    static constexpr std::chrono::milliseconds kMinActivityTimeout{1000};
    // How long a ping waits for any answer before the connection counts as lost.
    std::chrono::milliseconds pongTimeout{30000};

    static RealtimeOptions hostForm(std::string scheme, std::string host, int port, std::string key);
    static RealtimeOptions clusterForm(const std::string &cluster, std::string key);
    // The hosted service's endpoint host of a cluster.
    static std::string clusterHost(const std::string &cluster);

    // ws[s]://<host>:<port>/app/<key>?protocol=7&client=<name>&version=<version>
    QUrl url() const;
    // The silence before a ping, given the server's announced `activity_timeout`: a finite
    // number of seconds, at least one, at most our own; anything else gives our own.
    std::chrono::milliseconds activityAfter(const nlohmann::ordered_json &announcedSeconds) const;
};

struct RealtimeError {
    enum class Kind {
        socket,       // the WebSocket failed (refused, reset, TLS)
        closed,       // the server closed the connection
        server,       // a pusher:error message
        protocol,     // a message we cannot read where one was required
        pongTimeout,  // our ping went unanswered
    };
    Kind kind = Kind::socket;
    std::optional<int> code;  // the server's error code or the close code, when it gave one
    std::string message;
};

// The standard private-channel authorisation: a form-encoded POST of socket_id and
// channel_name to `endpoint` with these extra headers, answered 200 {"auth": "..."}.
struct ChannelAuthorization {
    std::string endpoint;
    std::vector<std::pair<std::string, std::string>> headers;
};

class RealtimeClient : public QObject {
    Q_OBJECT
public:
    // Opens a fresh connection in place of the failed one. Calling it again, or after a
    // newer connection was opened, or after disconnect or dispose, does nothing.
    using Reconnect = std::function<void()>;
    // Called for every connection failure; the client itself never reconnects.
    using ErrorHandler = std::function<void(const RealtimeError &, Reconnect)>;

    using QObject::QObject;
    ~RealtimeClient() override = default;

    // The one private channel of this client.
    virtual void setPrivateChannel(std::string name, ChannelAuthorization authorization) = 0;
    // Starts connecting and returns at once; success arrives as connectionEstablished.
    virtual void connectToServer() = 0;
    // Authorises the channel and subscribes it on the current connection.
    virtual void subscribe() = 0;
    // Closes the connection; no error reaches the handler after this.
    virtual QCoro::Task<void> disconnect() = 0;
    // Releases the connection and everything pending; the client emits nothing more.
    virtual QCoro::Task<void> dispose() = 0;

    virtual const RealtimeOptions &options() const = 0;

signals:
    // One for every connection that the server accepted, reconnections included.
    void connectionEstablished(const QString &socketId);
    // Every event of the private channel; `data` as it arrived: an object or a JSON text.
    void eventReceived(const QString &name, const nlohmann::ordered_json &data);
    void subscribed(const QString &channel);
    // The authorisation or the subscription was refused.
    void subscriptionFailed(const QString &channel, const QString &message);
};

class RealtimeClientFactory {
public:
    virtual ~RealtimeClientFactory() = default;
    virtual std::unique_ptr<RealtimeClient> create(RealtimeOptions options, RealtimeClient::ErrorHandler onError) = 0;
};

// Our client of the protocol on QWebSocket.
std::shared_ptr<RealtimeClientFactory> makeWebSocketRealtimeClients();

} // namespace platform

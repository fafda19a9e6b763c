/*
 * Keeps a WebSocket connection to a server that speaks the Pusher protocol and passes one
 * channel's events on as Qt signals. connectToServer() opens the socket, the handshake message
 * brings the socket id, and only then can subscribe() work, after an HTTP request for a signature
 * where the channel needs one. An idle connection is tested with a ping. Each connection reports
 * at most one failure, together with a function that reconnects. A generation number, raised at
 * every opening, makes late answers and old reconnect functions harmless.
 */
#include "platform/realtime_client.h"

#include "platform/json_text.h"
#include "platform/no_cookie_jar.h"
#include "platform/platform_services.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <algorithm>
#include <cmath>

namespace platform {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::chrono::milliseconds kAuthLimit{20000};
constexpr std::chrono::milliseconds kCloseLimit{1000};
// Channel messages are small; anything larger is no message of ours.
constexpr qint64 kMaxIncomingBytes = 1024 * 1024;

// A socket may be dropped from inside one of its own signals, as when the error handler reconnects
// at once and open() replaces it. Deleting it there would destroy the sender in mid-signal, so
// deletion waits for the event loop.
struct SocketDeleter {
    void operator()(QWebSocket *s) const {
        if (s) s->deleteLater();
    }
};
using SocketPtr = std::unique_ptr<QWebSocket, SocketDeleter>;

// A message's data may be an object or a JSON text that encodes one.
Json decodedData(Json data) {
    if (!data.is_string()) return data;
    Json parsed = json_text::decode(data.get<std::string>());
    if (parsed.is_discarded()) return Json();
    return parsed;
}

// A missing key, a value that is no string and an object that is none all give an empty text,
// which the callers treat as absent.
std::string textOf(const Json &obj, const char *key) {
    if (!obj.is_object()) return {};
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// rfind() from position 0 tests the prefix alone, so "my-private-x" needs no authorisation.
bool needsAuthorization(const std::string &channel) {
    return channel.rfind("private-", 0) == 0 || channel.rfind("presence-", 0) == 0;
}

QByteArray formBody(const std::string &socketId, const std::string &channel) {
    // Percent-encoding every reserved byte is a valid form encoding of the value.
    return "socket_id=" + QUrl::toPercentEncoding(QString::fromStdString(socketId)) +
           "&channel_name=" + QUrl::toPercentEncoding(QString::fromStdString(channel));
}

class WebSocketRealtimeClient final : public RealtimeClient {
public:
    WebSocketRealtimeClient(RealtimeOptions options, ErrorHandler onError)
        : options_(std::move(options)), onError_(std::move(onError)) {
        activityTimer_.setSingleShot(true);
        pongTimer_.setSingleShot(true);
        connect(&activityTimer_, &QTimer::timeout, this, [this] { sendPing(); });
        connect(&pongTimer_, &QTimer::timeout, this, [this] {
            fail({RealtimeError::Kind::pongTimeout, std::nullopt, "The server did not answer our ping."});
        });
    }

    ~WebSocketRealtimeClient() override { release(); }

    const RealtimeOptions &options() const override { return options_; }

    void setPrivateChannel(std::string name, ChannelAuthorization authorization) override {
        channel_ = std::move(name);
        authorization_ = std::move(authorization);
    }

    // Clears closed_, so a client can connect again after disconnect(), but not after dispose().
    void connectToServer() override {
        if (disposed_) return;
        closed_ = false;
        open();
    }

    void subscribe() override {
        // The server ties a subscription to the socket id, so a call before connectionEstablished,
        // or without a channel name, does nothing and reports nothing.
        if (disposed_ || closed_ || !socket_ || socketId_.empty() || channel_.empty()) return;
        if (!needsAuthorization(channel_)) {
            sendSubscribe("");
            return;
        }
        authorise();
    }

    QCoro::Task<void> disconnect() override {
        closed_ = true;
        stopTimers();
        abortAuthorization();
        // The socket moves into this coroutine, which leaves the client free to open a new one
        // during the wait. No member may be used after the co_await, since the client may be gone
        // by then.
        SocketPtr socket = std::move(socket_);
        socketId_.clear();
        if (!socket) co_return;
        QObject::disconnect(socket.get(), nullptr, this, nullptr);
        if (socket->state() == QAbstractSocket::UnconnectedState) co_return;
        // The wait is set up before close(), so that a disconnected signal sent during close() is
        // not missed. It lasts at most kCloseLimit, after which the socket is aborted.
        auto gone = qCoro(socket.get(), &QWebSocket::disconnected, kCloseLimit);
        socket->close();
        if (socket->state() != QAbstractSocket::UnconnectedState) co_await std::move(gone);
        // The frame owns the socket, so it outlives the wait even when this client does not.
        if (socket->state() != QAbstractSocket::UnconnectedState) socket->abort();
    }

    QCoro::Task<void> dispose() override {
        disposed_ = true;
        release();
        co_return;
    }

private:
    void open() {
        // Raised before abortAuthorization(), because aborting a reply also raises its finished
        // signal. The handler then sees another generation and does not report a refusal for the
        // old connection.
        ++generation_;
        reported_ = false;
        deepReported_ = false;
        socketId_.clear();
        stopTimers();
        abortAuthorization();
        if (socket_) {
            // Our handlers go before abort(): reported_ is already cleared, so a disconnected
            // signal from the old socket would use up the new connection's single report.
            QObject::disconnect(socket_.get(), nullptr, this, nullptr);
            socket_->abort();
        }
        socket_.reset(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest));
        QWebSocket *s = socket_.get();
        // A larger message or frame closes the connection (code 1009) before it is held
        // whole; the close reaches the handler like any other.
        s->setMaxAllowedIncomingMessageSize(kMaxIncomingBytes);
        s->setMaxAllowedIncomingFrameSize(kMaxIncomingBytes);
        connect(s, &QWebSocket::textMessageReceived, this, [this](const QString &text) { onMessage(text); });
        // A broken connection can raise both error and disconnected. Whichever comes first is
        // reported, and fail() drops the other.
        connect(s, &QWebSocket::disconnected, this, [this, s] {
            const int code = static_cast<int>(s->closeCode());
            const QString reason = s->closeReason();
            fail({RealtimeError::Kind::closed, code, reason.isEmpty() ? "The connection was closed." : reason.toStdString()});
        });
        connect(s, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, s](QAbstractSocket::SocketError) {
            fail({RealtimeError::Kind::socket, std::nullopt, s->errorString().toStdString()});
        });
        s->open(options_.url());
    }

    void onMessage(const QString &text) {
        if (disposed_ || closed_) return;
        // Anything the server sends proves the connection alive.
        pongTimer_.stop();
        // The idle time is settled in the handshake, so before there is a socket id the timer is
        // left alone.
        if (!socketId_.empty()) activityTimer_.start(activityTimeout_);

        json_text::Outcome outcome = json_text::Outcome::ok;
        Json message = json_text::decode(text.toStdString(), &outcome);
        if (outcome == json_text::Outcome::tooDeep) {
            // A protocol error of that message alone: the connection goes on. Logged once
            // per connection, so a flood of them cannot fill the log.
            if (!deepReported_)
                qWarning("Realtime: dropped a message nested deeper than %d levels", json_text::kMaxDepth);
            deepReported_ = true;
            return;
        }
        if (!message.is_object()) return;
        const std::string event = textOf(message, "event");
        Json data;
        if (auto it = message.find("data"); it != message.end()) data = std::move(*it);

        if (event == "pusher:connection_established") {
            const Json info = decodedData(std::move(data));
            const std::string id = textOf(info, "socket_id");
            if (id.empty()) {
                fail({RealtimeError::Kind::protocol, std::nullopt, "The server sent no socket id."});
                return;
            }
            // The id and the timer are set before the signal goes out, so a slot may call
            // subscribe() directly.
            socketId_ = id;
            const auto announced = info.is_object() ? info.find("activity_timeout") : info.end();
            activityTimeout_ = options_.activityAfter(announced != info.end() ? *announced : Json());
            activityTimer_.start(activityTimeout_);
            emit connectionEstablished(QString::fromStdString(id));
        } else if (event == "pusher:ping") {
            send(Json{{"event", "pusher:pong"}, {"data", Json::object()}});
        } else if (event == "pusher:pong") {
            // The timers above were reset.
        } else if (event == "pusher:error") {
            const Json info = decodedData(std::move(data));
            // Only a whole JSON number becomes a code: 4001 does, while the text "4001" leaves it
            // unset.
            std::optional<int> code;
            if (info.is_object() && info.contains("code") && info["code"].is_number_integer())
                code = info["code"].get<int>();
            const std::string text = textOf(info, "message");
            fail({RealtimeError::Kind::server, code, text.empty() ? "The realtime server reported an error." : text});
        } else if (event == "pusher_internal:subscription_succeeded") {
            emit subscribed(QString::fromStdString(textOf(message, "channel")));
        } else if (event.rfind("pusher:", 0) == 0 || event.rfind("pusher_internal:", 0) == 0) {
            // Other protocol messages concern features we do not use.
        } else if (!event.empty() && textOf(message, "channel") == channel_) {
            // Only events of our own channel get here. The data goes on as it came: a JSON text
            // that encodes an object is still a text, unlike in the protocol messages above.
            emit eventReceived(QString::fromStdString(event), data);  // a reference: nothing is copied
        }
    }

    void authorise() {
        abortAuthorization();
        const QUrl endpoint(QString::fromStdString(authorization_.endpoint), QUrl::StrictMode);
        const QString scheme = endpoint.scheme();
        if (!endpoint.isValid() || (scheme != "http" && scheme != "https") || endpoint.host().isEmpty()) {
            refuse("The channel authorisation address is not a web address.");
            return;
        }
        QNetworkRequest request(endpoint);
        request.setTransferTimeout(static_cast<int>(kAuthLimit.count()));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        for (const auto &[name, value] : authorization_.headers)
            request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
        // The request carries the sign-in token: a redirect is a refusal, never followed
        // (it could take the token to another host), and no cookie is kept or sent.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!nam_) {
            nam_ = std::make_unique<QNetworkAccessManager>();
            nam_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
            nam_->setCookieJar(new platform::NoCookieJar);  // the manager takes it over
        }
        QNetworkReply *reply = nam_->post(request, formBody(socketId_, channel_));
        authReply_ = reply;
        // The signature is valid only for the socket id it was asked for. The handler compares
        // this number so that an answer that outlives its connection is dropped, not sent on the
        // next one.
        const int generation = generation_;
        connect(reply, &QNetworkReply::finished, this, [this, reply, generation] {
            reply->deleteLater();
            if (authReply_ == reply) authReply_ = nullptr;
            if (disposed_ || closed_ || generation != generation_) return;
            // Without an HTTP answer, as after a timeout, the attribute is missing and the status
            // is 0, so the network error text is given instead. A redirect such as 302 ends as a
            // refusal with its number.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray body = reply->readAll();
            if (status != 200) {
                refuse(status ? "The channel authorisation was refused (HTTP " + std::to_string(status) + ")."
                              : "The channel authorisation failed: " + reply->errorString().toStdString());
                return;
            }
            // With exceptions off, a body that is no JSON gives a discarded value, which textOf()
            // turns into an empty signature.
            const std::string auth = textOf(Json::parse(body.toStdString(), nullptr, false), "auth");
            if (auth.empty()) {
                refuse("The channel authorisation gave no signature.");
                return;
            }
            sendSubscribe(auth);
        });
    }

    void sendSubscribe(const std::string &auth) {
        Json data = Json::object();
        data["channel"] = channel_;
        if (!auth.empty()) data["auth"] = auth;
        send(Json{{"event", "pusher:subscribe"}, {"data", data}});
    }

    // A refusal concerns the channel, not the connection: it goes out as a signal, bypasses fail()
    // and leaves the socket open.
    void refuse(const std::string &why) {
        qWarning("Realtime channel %s: %s", channel_.c_str(), why.c_str());
        emit subscriptionFailed(QString::fromStdString(channel_), QString::fromStdString(why));
    }

    void sendPing() {
        // The pong timer runs only when a ping really went out. Any message that arrives before it
        // ends stops it, not just a pong.
        if (!send(Json{{"event", "pusher:ping"}, {"data", Json::object()}})) return;
        pongTimer_.start(options_.pongTimeout);
    }

    bool send(const Json &message) {
        if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return false;
        socket_->sendTextMessage(QString::fromStdString(message.dump()));
        return true;
    }

    // Reports one failure per connection, with the reconnect function of that connection.
    void fail(const RealtimeError &error) {
        // reported_ is cleared only in open(), so later failures of the same connection stay
        // silent. After disconnect() or dispose() nothing is reported at all.
        if (disposed_ || closed_ || reported_) return;
        reported_ = true;
        stopTimers();
        // After a missed pong the socket still counts as connected, so it is cut off here. The
        // other kinds leave it to the next open() or release().
        if (error.kind == RealtimeError::Kind::pongTimeout && socket_) {
            QObject::disconnect(socket_.get(), nullptr, this, nullptr);
            socket_->abort();
        }
        QPointer<WebSocketRealtimeClient> self(this);
        const int generation = generation_;
        // May be called at any later time, even after the client is gone, and works once at most.
        // A failure in generation 3 reopens as generation 4, so a second call finds 3 no longer
        // current and does nothing.
        Reconnect reconnect = [self, generation] {
            if (!self || self->disposed_ || self->closed_ || self->generation_ != generation) return;
            self->open();
        };
        if (onError_) onError_(error, std::move(reconnect));
    }

    void stopTimers() {
        activityTimer_.stop();
        pongTimer_.stop();
    }

    void abortAuthorization() {
        if (QNetworkReply *r = authReply_) {
            // Cleared before abort(), whose finished handler looks at this field.
            authReply_ = nullptr;
            r->abort();
        }
    }

    void release() {
        // Set first, so that the aborted authorisation request reports nothing. Running release()
        // twice, from dispose() and then the destructor, does no harm.
        closed_ = true;
        stopTimers();
        abortAuthorization();
        if (socket_) {
            QObject::disconnect(socket_.get(), nullptr, this, nullptr);
            socket_->abort();
            socket_.reset();
        }
    }

    RealtimeOptions options_;
    ErrorHandler onError_;
    std::string channel_;
    ChannelAuthorization authorization_;
    SocketPtr socket_;
    std::unique_ptr<QNetworkAccessManager> nam_;
    QPointer<QNetworkReply> authReply_;
    std::string socketId_;
    std::chrono::milliseconds activityTimeout_{120000};
    QTimer activityTimer_;
    QTimer pongTimer_;
    int generation_ = 0;
    bool reported_ = false;
    bool deepReported_ = false;
    // closed_ is undone by connectToServer(), while disposed_ is final.
    bool closed_ = false;
    bool disposed_ = false;
};

class WebSocketRealtimeClients final : public RealtimeClientFactory {
public:
    std::unique_ptr<RealtimeClient> create(RealtimeOptions options, RealtimeClient::ErrorHandler onError) override {
        return std::make_unique<WebSocketRealtimeClient>(std::move(options), std::move(onError));
    }
};

std::shared_ptr<RealtimeClientFactory> &realtimeClientsSlot() {
    static std::shared_ptr<RealtimeClientFactory> slot;
    return slot;
}

} // namespace

RealtimeOptions RealtimeOptions::hostForm(std::string scheme, std::string host, int port, std::string key) {
    RealtimeOptions o;
    o.scheme = std::move(scheme);
    o.host = std::move(host);
    o.port = port;
    o.key = std::move(key);
    return o;
}

RealtimeOptions RealtimeOptions::clusterForm(const std::string &cluster, std::string key) {
    // Cluster "eu" gives the host ws-eu.pusher.com, reached by TLS on port 443.
    return hostForm("wss", clusterHost(cluster), 443, std::move(key));
}

std::string RealtimeOptions::clusterHost(const std::string &cluster) { return "ws-" + cluster + ".pusher.com"; }

// The server may shorten our idle time but not lengthen it. With a limit of 120000 ms, an
// announced 30 gives 30000 and 300 gives 120000. The comparison before the rounding also keeps
// huge numbers out of the conversion to an integer.
std::chrono::milliseconds RealtimeOptions::activityAfter(const nlohmann::ordered_json &announcedSeconds) const {
    if (!announcedSeconds.is_number()) return activityTimeout;
    const double seconds = announcedSeconds.get<double>();
    // Not a time we could wait, or longer than ours: ours. Below a second: a second.
    if (!std::isfinite(seconds) || seconds <= 0) return activityTimeout;
    if (seconds * 1000 >= static_cast<double>(activityTimeout.count())) return activityTimeout;
    const auto ms = std::chrono::milliseconds(static_cast<int64_t>(std::llround(seconds * 1000)));
    // The inner min() keeps the lower bound from passing the upper one when our own limit is under
    // the minimum, as std::clamp() is undefined for crossed bounds.
    return std::clamp(ms, std::min(kMinActivityTimeout, activityTimeout), activityTimeout);
}

QUrl RealtimeOptions::url() const {
    QUrl u;
    u.setScheme(QString::fromStdString(scheme));
    u.setHost(QString::fromStdString(host));
    u.setPort(port);
    // A key is one path segment, whatever it holds.
    u.setPath("/app/" + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(key))), QUrl::TolerantMode);
    QUrlQuery q;
    q.addQueryItem("protocol", QString::number(kProtocolVersion));
    q.addQueryItem("client", kClientName);
    q.addQueryItem("version", kClientVersion);
    u.setQuery(q);
    return u;
}

std::shared_ptr<RealtimeClientFactory> makeWebSocketRealtimeClients() {
    return std::make_shared<WebSocketRealtimeClients>();
}

// The factory is made on first request and then shared. One set earlier is used instead, and
// clients already created are not affected by a later change.
std::shared_ptr<RealtimeClientFactory> Registry::realtimeClients() {
    if (!realtimeClientsSlot()) realtimeClientsSlot() = makeWebSocketRealtimeClients();
    return realtimeClientsSlot();
}

void Registry::setRealtimeClients(std::shared_ptr<RealtimeClientFactory> f) { realtimeClientsSlot() = std::move(f); }

} // namespace platform

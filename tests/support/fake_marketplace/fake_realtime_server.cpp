/*
 * Plays the server side of the channel protocol over WebSockets, from the handshake to dropped
 * connections. After listen, accept gives each new socket a Peer and a ConnectionInfo, then either
 * refuses it or greets it with a socket id. Later messages reach onText, which answers pings and
 * changes the channel set that sendEvent goes by. Messages pass through log in both directions, so
 * frames_ holds the conversation in order. Entries of peers_ and info_ share an index and are not
 * removed, so a connection keeps its number after it closes.
 */
#include "support/fake_marketplace/fake_realtime_server.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QMessageAuthenticationCode>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>
#include <stdexcept>

namespace {

// Presence channels need a signature just as private ones do.
bool isPrivate(const std::string &channel) {
    return channel.rfind("private-", 0) == 0 || channel.rfind("presence-", 0) == 0;
}

// Two nine-digit numbers joined by a dot. The upper bound is exclusive, so each lies between
// 100000000 and 999999998.
std::string freshSocketId() {
    auto *rng = QRandomGenerator::global();
    return std::to_string(rng->bounded(100000000, 999999999)) + "." + std::to_string(rng->bounded(100000000, 999999999));
}

} // namespace

struct FakeRealtimeServer::Peer {
    int index = 0;
    // Turns null by itself once the socket is deleted after a disconnect, which is why users of a
    // Peer test it first.
    QPointer<QWebSocket> socket;
};

std::string FakeRealtimeServer::Frame::event() const {
    return message.is_object() ? json_util::asText(json_util::get(message, "event")).value_or("") : "";
}

FakeRealtimeServer::FakeRealtimeServer(std::string appKey, std::string appSecret, QObject *parent)
    : QObject(parent), appKey_(std::move(appKey)), appSecret_(std::move(appSecret)) {}

FakeRealtimeServer::~FakeRealtimeServer() {
    if (server_) server_->close();
    for (auto &p : peers_)
        if (p->socket) {
            // Cut off first, so that abort cannot run the disconnected handler and emit signals
            // from a half-destroyed server.
            p->socket->disconnect(this);
            p->socket->abort();
            delete p->socket;
        }
}

void FakeRealtimeServer::listen(quint16 port) {
    if (server_) {
        // The old entries stay in info_ and peers_, so connection numbers go on counting after a
        // second listen.
        dropConnections();
        server_->close();
    }
    server_ = std::make_unique<QWebSocketServer>(QStringLiteral("fake-realtime"), QWebSocketServer::NonSecureMode);
    if (!server_->listen(QHostAddress::LocalHost, port))
        throw std::runtime_error("FakeRealtimeServer cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                                 server_->errorString().toStdString());
    connect(server_.get(), &QWebSocketServer::newConnection, this, &FakeRealtimeServer::accept);
}

quint16 FakeRealtimeServer::port() const { return server_ ? server_->serverPort() : 0; }

// The socket id is part of the signed text, so a signature made for one connection fails on
// another.
std::string FakeRealtimeServer::signature(const std::string &socketId, const std::string &channel) const {
    const QByteArray mac = QMessageAuthenticationCode::hash(QByteArray::fromStdString(socketId + ":" + channel),
                                                            QByteArray::fromStdString(appSecret_),
                                                            QCryptographicHash::Sha256);
    return appKey_ + ":" + mac.toHex().toStdString();
}

std::vector<FakeRealtimeServer::Frame> FakeRealtimeServer::framesWithEvent(const std::string &event,
                                                                           std::optional<bool> incoming) const {
    std::vector<Frame> out;
    // Without a direction both match. The result holds copies, so clearFrames does not affect it.
    for (const auto &f : frames_)
        if (f.event() == event && (!incoming || *incoming == f.incoming)) out.push_back(f);
    return out;
}

int FakeRealtimeServer::openConnectionCount() const {
    int n = 0;
    for (const auto &c : info_) n += c.open ? 1 : 0;
    return n;
}

bool FakeRealtimeServer::isSubscribed(const std::string &channel) const {
    for (const auto &c : info_)
        if (c.open && c.channels.count(channel)) return true;
    return false;
}

void FakeRealtimeServer::accept() {
    // One newConnection signal may stand for several waiting sockets, so the queue is emptied.
    while (QWebSocket *socket = server_->nextPendingConnection()) {
        // A pending socket starts as a child of the QWebSocketServer and would be deleted with it
        // when listen replaces the server.
        socket->setParent(this);
        if (outgoingFrameSize) socket->setOutgoingFrameSize(outgoingFrameSize);
        auto peer = std::make_unique<Peer>();
        // Read before info_ grows, so it is the position the new entry will get: with two
        // connections known, the third gets 2.
        peer->index = static_cast<int>(info_.size());
        peer->socket = socket;
        // The handlers keep this raw pointer. It stays valid when peers_ grows, because only the
        // unique_ptrs move and not the Peers.
        Peer *p = peer.get();
        peers_.push_back(std::move(peer));
        ConnectionInfo info;
        info.requestUrl = socket->requestUrl();
        info_.push_back(info);

        connect(socket, &QWebSocket::textMessageReceived, this, [this, p](const QString &text) { onText(p, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, p, socket] {
            info_[p->index].open = false;
            info_[p->index].channels.clear();
            // The socket is still emitting its signal here, so it is deleted later from the event
            // loop.
            socket->deleteLater();
            emit connectionClosed();
        });

        // The path names the app and the query the protocol version; both are checked as the
        // hosted service does, before the greeting.
        const QUrl url = socket->requestUrl();
        const std::string path = url.path().toStdString();
        const QString protocol = QUrlQuery(url).queryItemValue(QStringLiteral("protocol"));
        if (path != "/app/" + appKey_) {
            // For "/app/other" the text names "other". The refused connection keeps its entry in
            // info_, with an empty socket id.
            refuse(p, 4001, "App key " + path.substr(path.rfind('/') + 1) + " not in this cluster. Did you forget to specify the cluster?");
            continue;
        }
        if (protocol != QLatin1String("7")) {
            refuse(p, 4007, "Unsupported protocol version");
            continue;
        }
        // Stored before the greeting because onSubscribe checks signatures against it.
        info_[p->index].socketId = freshSocketId();
        Json data = Json::object();
        data["socket_id"] = info_[p->index].socketId;
        data["activity_timeout"] = activityTimeout;
        // The data is itself a JSON text inside the JSON message, so it is encoded twice.
        send(p, Json{{"event", "pusher:connection_established"}, {"data", data.dump()}});
        emit connectionOpened();
    }
}

void FakeRealtimeServer::onText(Peer *peer, const QString &text) {
    // Logged before it is handled, so a request comes ahead of its reply in frames_.
    log(peer, true, text);
    const Json message = json_util::decodeLimited(text.toStdString());
    const std::string event = json_util::asText(json_util::get(message, "event")).value_or("");
    Json data = json_util::get(message, "data");
    // Peers may send data as an object or as a JSON text; both end up as an object here.
    if (data.is_string()) data = json_util::decodeLimited(data.get<std::string>());

    if (event == "pusher:ping") {
        if (answerPings) send(peer, Json{{"event", "pusher:pong"}, {"data", Json::object()}});
    } else if (event == "pusher:subscribe") {
        onSubscribe(peer, data);
    } else if (event == "pusher:unsubscribe") {
        // No reply is sent, and a channel that was not subscribed changes nothing.
        info_[peer->index].channels.erase(json_util::asText(json_util::get(data, "channel")).value_or(""));
    }
}

void FakeRealtimeServer::onSubscribe(Peer *peer, const Json &data) {
    // This reference holds only while info_ does not grow, and accept is the one place that adds
    // to it.
    ConnectionInfo &info = info_[peer->index];
    const std::string channel = json_util::asText(json_util::get(data, "channel")).value_or("");
    if (channel.empty()) {
        send(peer, Json{{"event", "pusher:error"}, {"data", Json{{"code", nullptr}, {"message", "No channel given"}}}});
        return;
    }
    if (isPrivate(channel)) {
        const std::string auth = json_util::asText(json_util::get(data, "auth")).value_or("");
        if (auth != signature(info.socketId, channel)) {
            send(peer, Json{{"event", "pusher:error"},
                            {"data", Json{{"code", 4009}, {"message", "Invalid signature for channel " + channel}}}});
            return;
        }
    }
    // Added before the reply and the signal, so a slot on either already sees isSubscribed return
    // true. Subscribing again keeps one entry but is confirmed again.
    info.channels.insert(channel);
    send(peer, Json{{"event", "pusher_internal:subscription_succeeded"}, {"channel", channel}, {"data", "{}"}});
    emit subscribed(QString::fromStdString(channel), QString::fromStdString(info.socketId));
}

int FakeRealtimeServer::sendEvent(const std::string &channel, const std::string &event, const Json &data,
                                  DataForm form) {
    int sent = 0;
    for (auto &p : peers_) {
        if (!p->socket || !info_[p->index].open || !info_[p->index].channels.count(channel)) continue;
        // As text, the data {"a":1} travels as the string "{\"a\":1}"; as an object it is nested
        // directly.
        send(p.get(), Json{{"event", event}, {"channel", channel}, {"data", form == DataForm::text ? Json(data.dump()) : data}});
        ++sent;
    }
    return sent;
}

int FakeRealtimeServer::sendRaw(const std::string &text) {
    int sent = 0;
    const QString message = QString::fromStdString(text);
    for (auto &p : peers_) {
        if (!p->socket || !info_[p->index].open) continue;
        // Bypasses send because the text need not be JSON; logging it here keeps frames_ complete.
        log(p.get(), false, message);
        p->socket->sendTextMessage(message);
        ++sent;
    }
    return sent;
}

void FakeRealtimeServer::sendPing() {
    for (auto &p : peers_)
        if (p->socket && info_[p->index].open) send(p.get(), Json{{"event", "pusher:ping"}, {"data", Json::object()}});
}

void FakeRealtimeServer::sendError(int code, const std::string &message) {
    for (auto &p : peers_)
        if (p->socket && info_[p->index].open)
            send(p.get(), Json{{"event", "pusher:error"}, {"data", Json{{"code", code}, {"message", message}}}});
}

void FakeRealtimeServer::dropConnections() {
    // The disconnected handler marks the entry closed and leaves peers_ alone, so this loop's
    // iterators stay valid.
    for (auto &p : peers_)
        if (p->socket && info_[p->index].open) p->socket->abort();
}

void FakeRealtimeServer::send(Peer *peer, const Json &message) {
    // With the socket gone the message is neither sent nor logged.
    if (!peer->socket) return;
    const QString text = QString::fromStdString(message.dump());
    log(peer, false, text);
    peer->socket->sendTextMessage(text);
}

void FakeRealtimeServer::log(const Peer *peer, bool incoming, const QString &text) {
    Frame f;
    f.connection = peer->index;
    f.incoming = incoming;
    f.text = text.toStdString();
    // Frames are copied when a test reads them: a deep one must not be kept whole.
    f.message = json_util::decodeLimited(f.text);
    frames_.push_back(std::move(f));
    // Emitted after the frame is stored, so a slot finds it at the end of frames().
    emit frameLogged();
}

// The peer gets the reason twice: as an error event, which has to go before the close, and as the
// close code and reason. The cast is needed because the enum has no names for codes such as 4001.
void FakeRealtimeServer::refuse(Peer *peer, int code, const std::string &message) {
    send(peer, Json{{"event", "pusher:error"}, {"data", Json{{"code", code}, {"message", message}}}});
    if (peer->socket) peer->socket->close(static_cast<QWebSocketProtocol::CloseCode>(code), QString::fromStdString(message));
}

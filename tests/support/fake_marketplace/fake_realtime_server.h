#pragma once
// A realtime server of the Pusher channel protocol (version 7) on loopback: it greets each
// connection with a fresh socket id, checks every private subscription's signature against
// its app secret, answers pings, logs every frame both ways, and on request sends events,
// pings and errors or drops the connections.
#include "core/utils/json.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QWebSocket;
class QWebSocketServer;

class FakeRealtimeServer : public QObject {
    Q_OBJECT
public:
    FakeRealtimeServer(std::string appKey, std::string appSecret, QObject *parent = nullptr);
    ~FakeRealtimeServer() override;

    // Listens on 127.0.0.1; port 0 lets the system choose. Listening again drops the
    // connections of the earlier socket first. Throws when the port cannot be had.
    void listen(quint16 port = 0);
    quint16 port() const;
    std::string host() const { return "127.0.0.1"; }
    const std::string &appKey() const { return appKey_; }

    // What a subscription to `channel` from `socketId` must carry: "<key>:<hex HMAC-SHA256
    // of "<socketId>:<channel>" under the app secret>".
    std::string signature(const std::string &socketId, const std::string &channel) const;

    // Announced in every connection_established as it stands (a number of seconds, or
    // anything a hostile server might send).
    Json activityTimeout = 120;
    // The largest frame the server sends; a longer message goes in several frames. 0 keeps
    // the WebSocket's own default.
    quint64 outgoingFrameSize = 0;
    // Off: pings go unanswered (the peer should count the connection lost).
    bool answerPings = true;

    struct Frame {
        int connection = 0;     // index into connections()
        bool incoming = false;  // sent by the peer
        std::string text;
        Json message;  // the frame parsed; discarded when it was not JSON or nested too deep
        std::string event() const;
    };
    const std::vector<Frame> &frames() const { return frames_; }
    // Frames of one event name; `incoming` picks a direction when given.
    std::vector<Frame> framesWithEvent(const std::string &event, std::optional<bool> incoming = std::nullopt) const;
    void clearFrames() { frames_.clear(); }

    struct ConnectionInfo {
        QUrl requestUrl;  // as the peer asked for it
        std::string socketId;
        std::set<std::string> channels;  // subscribed now
        bool open = true;
    };
    // Every connection accepted since listen, in order; closed ones stay with open false.
    const std::vector<ConnectionInfo> &connections() const { return info_; }
    int openConnectionCount() const;
    // Subscribed on an open connection.
    bool isSubscribed(const std::string &channel) const;

    // ---- what tests make the server do ----
    enum class DataForm { text, object };
    // Sends the event to every open connection subscribed to the channel, its data as a
    // JSON text (as the hosted service does) or as the object itself; returns how many got it.
    int sendEvent(const std::string &channel, const std::string &event, const Json &data,
                  DataForm form = DataForm::text);
    // Sends the text as it stands to every open connection, subscribed or not; gives how
    // many got it. For messages no well-behaved server would send.
    int sendRaw(const std::string &text);
    void sendPing();  // to every open connection
    void sendError(int code, const std::string &message);
    // Aborts every open connection without a closing handshake.
    void dropConnections();

signals:
    void frameLogged();
    void connectionOpened();
    void connectionClosed();
    void subscribed(const QString &channel, const QString &socketId);

private:
    struct Peer;
    void accept();
    void onText(Peer *peer, const QString &text);
    void onSubscribe(Peer *peer, const Json &data);
    void send(Peer *peer, const Json &message);
    void log(const Peer *peer, bool incoming, const QString &text);
    void refuse(Peer *peer, int code, const std::string &message);

    std::string appKey_;
    std::string appSecret_;
    std::unique_ptr<QWebSocketServer> server_;
    std::vector<std::unique_ptr<Peer>> peers_;
    std::vector<ConnectionInfo> info_;
    std::vector<Frame> frames_;
};

#pragma once
// One streamed download of an installer: a plain GET without our headers, written chunk
// by chunk into "<target>.part", a new file of our own made without following links,
// aborted when no byte arrives for the stall limit or the body grows past the cap. Only a
// whole body (of the announced length, within the size bounds) is renamed to the target;
// anything else removes the part. It is the updater's download client: it owns its
// network manager and is closed with it.
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;

class InstallerDownload : public QObject {
    Q_OBJECT
public:
    struct Limits {
        std::chrono::milliseconds stall{60000};
        qint64 minBytes = 1;
        qint64 maxBytes = qint64(1024) * 1024 * 1024;
    };
    InstallerDownload(QUrl url, QString targetPath, Limits limits, QObject *parent = nullptr);
    ~InstallerDownload() override;

    // Sends the request; a part file that cannot be made ends it at once (finished is
    // emitted before start returns).
    void start();
    // Aborts without a result and removes an unfinished part; `finished` is not emitted
    // afterwards.
    void close();

    bool done() const { return done_; }
    // The failure's text, or none once the whole body is at the target.
    const std::optional<std::string> &error() const { return error_; }
    qint64 bytesReceived() const { return received_; }
    // The reply's announced length; 0 when it named none.
    qint64 contentLength() const { return contentLength_; }
    QString partPath() const { return targetPath_ + QStringLiteral(".part"); }

    static constexpr const char *kStalledText = "Download stalled";

signals:
    void progressed();
    void finished();

private:
    void onMetaData();
    void onReadyRead();
    void onFinished();
    bool statusAccepted();
    bool lengthAccepted();
    void fail(std::string text);
    void complete();
    void stopReply();

    QUrl url_;
    QString targetPath_;
    Limits limits_;
    std::unique_ptr<QNetworkAccessManager> nam_;
    QPointer<QNetworkReply> reply_;
    QFile file_;
    qint64 received_ = 0;
    qint64 contentLength_ = 0;
    bool done_ = false;
    bool closed_ = false;
    bool completed_ = false;
    std::optional<std::string> error_;
};

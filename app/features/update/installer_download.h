#pragma once
// One streamed download of an installer into a file: a plain GET without our headers,
// written chunk by chunk, aborted when no byte arrives for the stall limit. It is the
// updater's download client: it owns its network manager and is closed with it.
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
    InstallerDownload(QUrl url, QString targetPath, std::chrono::milliseconds stallLimit, QObject *parent = nullptr);
    ~InstallerDownload() override;

    // Sends the request; a file that cannot be written ends it at once (finished is
    // emitted before start returns).
    void start();
    // Aborts without a result; `finished` is not emitted afterwards.
    void close();

    bool done() const { return done_; }
    // The failure's text, or none once the whole body is in the file.
    const std::optional<std::string> &error() const { return error_; }
    qint64 bytesReceived() const { return received_; }
    // The reply's announced length; 0 when it named none.
    qint64 contentLength() const { return contentLength_; }

    static constexpr const char *kStalledText = "Download stalled";

signals:
    void progressed();
    void finished();

private:
    void onReadyRead();
    void onFinished();
    bool statusAccepted();
    void fail(std::string text);
    void complete();

    QUrl url_;
    QString targetPath_;
    std::chrono::milliseconds stallLimit_;
    std::unique_ptr<QNetworkAccessManager> nam_;
    QPointer<QNetworkReply> reply_;
    QFile file_;
    qint64 received_ = 0;
    qint64 contentLength_ = 0;
    bool done_ = false;
    bool closed_ = false;
    std::optional<std::string> error_;
};

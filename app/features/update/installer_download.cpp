/*
 * Runs one download as a chain of network signals, from the part file to the renamed target. start
 * creates the part and sends the request; the headers are judged first, then each chunk is checked
 * against the cap and written. When the reply ends, onFinished drains what is left and complete
 * checks the size, syncs and renames. Failures on the way go through fail, which removes the part.
 * Both endings set done_ before emitting finished, and the reply handlers return once it is set,
 * so there is a single outcome.
 */
#include "features/update/installer_download.h"

#include "platform/native_path.h"
#include "platform/private_files.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace files = platform::private_files;

InstallerDownload::InstallerDownload(QUrl url, QString targetPath, Limits limits, QObject *parent)
    : QObject(parent), url_(std::move(url)), targetPath_(std::move(targetPath)), limits_(limits),
      nam_(std::make_unique<QNetworkAccessManager>()) {}

InstallerDownload::~InstallerDownload() { close(); }

void InstallerDownload::start() {
    // A part left by an earlier run goes first; the new one is made only where nothing,
    // not even a link, has the name.
    const std::string part = platform::nativePath(partPath());
    // Must precede the exclusive creation, which would otherwise fail on a leftover part.
    files::removeName(part);
    std::string why;
    const int fd = files::createExclusive(part, &why);
    if (fd < 0 || !file_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
#if defined(_WIN32)
        // QFile owns the descriptor only after a successful open; when open fails it is still ours
        // to close.
        if (fd >= 0) _close(fd);
#else
        if (fd >= 0) ::close(fd);
#endif
        fail("Could not write the installer: " + (why.empty() ? file_.errorString().toStdString() : why));
        return;
    }
    QNetworkRequest request(url_);
    // Without bytes for this long the transfer is aborted, so a stalled server cannot
    // hold the updater in its downloading phase.
    request.setTransferTimeout(static_cast<int>(limits_.stall.count()));
    // Redirects only to as safe a scheme: https never turns into http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    reply_ = nam_->get(request);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &InstallerDownload::onMetaData);
    connect(reply_, &QNetworkReply::readyRead, this, &InstallerDownload::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &InstallerDownload::onFinished);
}

void InstallerDownload::close() {
    if (closed_) return;
    closed_ = true;
    done_ = true;
    stopReply();
    if (file_.isOpen()) file_.close();
    if (!completed_) files::removeName(platform::nativePath(partPath()));
}

// Disconnects before aborting, because abort emits finished at once and would lead back into
// onFinished. The reply is deleted later since this may run inside one of its own signals.
void InstallerDownload::stopReply() {
    if (!reply_) return;
    reply_->disconnect(this);
    reply_->abort();
    reply_->deleteLater();
}

bool InstallerDownload::statusAccepted() {
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return true;  // not known yet
    const int code = status.toInt();
    if (code >= 200 && code <= 299) return true;
    fail("HTTP " + std::to_string(code));
    return false;
}

// The announced length is taken once and kept. An unknown length stays 0 and passes here, so
// onReadyRead must also count the bytes that really arrive.
bool InstallerDownload::lengthAccepted() {
    if (contentLength_ == 0) {
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > 0) contentLength_ = length.toLongLong();
    }
    if (contentLength_ <= limits_.maxBytes) return true;
    fail("Installer too large (" + std::to_string(contentLength_) + " bytes)");
    return false;
}

void InstallerDownload::onMetaData() {
    if (done_ || !reply_) return;
    // Judged from the headers: a refused reply is not read at all.
    if (!statusAccepted()) return;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) lengthAccepted();
}

void InstallerDownload::onReadyRead() {
    if (done_ || !reply_ || !statusAccepted() || !lengthAccepted()) return;
    const QByteArray chunk = reply_->readAll();
    if (chunk.isEmpty()) return;
    // Compares with the room left, so the sum cannot overflow: with a cap of 100 and 90 received,
    // a chunk of 10 is written and one of 11 is refused before it reaches the file.
    if (chunk.size() > limits_.maxBytes - received_) {
        fail("Installer too large (more than " + std::to_string(limits_.maxBytes) + " bytes)");
        return;
    }
    if (file_.write(chunk) != chunk.size()) {
        fail("Could not write the installer: " + file_.errorString().toStdString());
        return;
    }
    received_ += chunk.size();
    emit progressed();
}

void InstallerDownload::onFinished() {
    if (done_ || !reply_) return;
    const QNetworkReply::NetworkError error = reply_->error();
    // Judged before the network error, so a 404 is reported as "HTTP 404" and not with Qt's own
    // error text.
    if (!statusAccepted()) return;
    if (error != QNetworkReply::NoError) {
        // Our own close never gets here, so a cancel is the transfer time-out.
        const bool stalled = error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError;
        fail(stalled ? kStalledText : reply_->errorString().toStdString());
        return;
    }
    // Picks up bytes still buffered in the reply. This can fail, or a progressed handler can close
    // the download, hence the second look at done_.
    onReadyRead();
    if (done_) return;
    complete();
}

// Keeps the first failure only. The signal comes last, when the error is set and the part is
// removed, so a listener sees the final state.
void InstallerDownload::fail(std::string text) {
    if (done_) return;
    error_ = std::move(text);
    done_ = true;
    stopReply();
    if (file_.isOpen()) file_.close();
    files::removeName(platform::nativePath(partPath()));
    emit finished();
}

void InstallerDownload::complete() {
    // With 1000 bytes announced and 990 received this gives "Download incomplete (990 of 1000
    // bytes)". Without an announced length only the minimum below can reveal a short body.
    if (contentLength_ > 0 && received_ != contentLength_) {
        fail("Download incomplete (" + std::to_string(received_) + " of " + std::to_string(contentLength_) + " bytes)");
        return;
    }
    if (received_ < limits_.minBytes) {
        fail("Installer too small (" + std::to_string(received_) + " bytes)");
        return;
    }
    // Flush empties QFile's own buffer first, so the sync covers the last bytes too. Both need the
    // open handle and so come before close.
    if (!file_.flush() || !files::syncDescriptor(file_.handle())) {
        fail("Could not write the installer: " + file_.errorString().toStdString());
        return;
    }
    // Closed before the rename, since Windows normally refuses to rename an open file.
    file_.close();
    std::string why;
    if (!files::replace(platform::nativePath(partPath()), platform::nativePath(targetPath_), &why)) {
        fail("Could not write the installer: " + why);
        return;
    }
    // Set only after the rename succeeded; from then on close no longer removes the part's name.
    completed_ = true;
    done_ = true;
    if (reply_) {
        reply_->disconnect(this);
        reply_->deleteLater();
    }
    emit finished();
}

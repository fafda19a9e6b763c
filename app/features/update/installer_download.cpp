#include "features/update/installer_download.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

InstallerDownload::InstallerDownload(QUrl url, QString targetPath, std::chrono::milliseconds stallLimit, QObject *parent)
    : QObject(parent), url_(std::move(url)), targetPath_(std::move(targetPath)), stallLimit_(stallLimit),
      nam_(std::make_unique<QNetworkAccessManager>()) {}

InstallerDownload::~InstallerDownload() { close(); }

void InstallerDownload::start() {
    file_.setFileName(targetPath_);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail("Could not write the installer: " + file_.errorString().toStdString());
        return;
    }
    QNetworkRequest request(url_);
    // Without bytes for this long the transfer is aborted, so a stalled server cannot
    // hold the updater in its downloading phase.
    request.setTransferTimeout(static_cast<int>(stallLimit_.count()));
    // Redirects only to as safe a scheme: https never turns into http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    reply_ = nam_->get(request);
    connect(reply_, &QNetworkReply::readyRead, this, &InstallerDownload::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &InstallerDownload::onFinished);
}

void InstallerDownload::close() {
    if (closed_) return;
    closed_ = true;
    done_ = true;
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
    if (file_.isOpen()) file_.close();
}

bool InstallerDownload::statusAccepted() {
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return true;  // not known yet
    const int code = status.toInt();
    if (code >= 200 && code <= 299) return true;
    fail("HTTP " + std::to_string(code));
    return false;
}

void InstallerDownload::onReadyRead() {
    if (done_ || !reply_ || !statusAccepted()) return;
    if (contentLength_ == 0) {
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > 0) contentLength_ = length.toLongLong();
    }
    const QByteArray chunk = reply_->readAll();
    if (chunk.isEmpty()) return;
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
    if (!statusAccepted()) return;
    if (error != QNetworkReply::NoError) {
        // Our own close never gets here, so a cancel is the transfer time-out.
        const bool stalled = error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError;
        fail(stalled ? kStalledText : reply_->errorString().toStdString());
        return;
    }
    onReadyRead();
    if (done_) return;
    complete();
}

void InstallerDownload::fail(std::string text) {
    if (done_) return;
    error_ = std::move(text);
    done_ = true;
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
    if (file_.isOpen()) file_.close();
    emit finished();
}

void InstallerDownload::complete() {
    if (!file_.flush()) {
        fail("Could not write the installer: " + file_.errorString().toStdString());
        return;
    }
    done_ = true;
    file_.close();
    if (reply_) {
        reply_->disconnect(this);
        reply_->deleteLater();
    }
    emit finished();
}

#include "data/api/api_client.h"

#include "platform/no_cookie_jar.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

namespace {

struct DeleteLater {
    void operator()(QNetworkReply *r) const {
        if (r) r->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, DeleteLater>;

// A reply whose status line arrived is read whatever its code (Qt reports 4xx and 5xx as
// errors too); failures of the connection itself (codes below 200) are transport failures,
// also when they cut a body short.
bool isTransportFailure(QNetworkReply::NetworkError e) {
    const int code = static_cast<int>(e);
    return code > 0 && code < 200;
}

std::string describe(QNetworkReply *reply) {
    return reply->errorString().toStdString();
}

// A token with a line break or another control character would end the header line and
// add headers of its own; such a token is not sent.
bool fitsInHeader(const std::string &token) {
    for (unsigned char c : token)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

std::shared_ptr<QNetworkAccessManager> makeManager() {
    auto nam = std::make_shared<QNetworkAccessManager>();
    // A followed redirect re-sends a POST as a GET without its body (the call then looks
    // successful) and may take the token to another host: a 3xx is the reply.
    nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    nam->setCookieJar(new platform::NoCookieJar);  // the manager takes it over
    return nam;
}

QNetworkRequest plainRequest(const QUrl &url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

// Stops a reply whose body is announced or grows past `limit` bytes, so that a huge
// body is never buffered whole.
struct SizeGuard {
    bool exceeded = false;
    int status = 0;
};

std::shared_ptr<SizeGuard> guardSize(QNetworkReply *reply, qint64 limit) {
    auto guard = std::make_shared<SizeGuard>();
    if (limit <= 0) return guard;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, guard, limit](qint64 got, qint64 total) {
        if (guard->exceeded || (got <= limit && total <= limit)) return;
        guard->exceeded = true;
        guard->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->abort();
    });
    return guard;
}

// Addresses come from the server: only the web is fetched, never a local file.
QUrl webAddress(const std::string &url) {
    const QUrl target(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = target.scheme();
    if (!target.isValid() || (scheme != "http" && scheme != "https") || target.host().isEmpty())
        throw TransportError("Invalid URL: " + url);
    return target;
}

} // namespace

ApiClient::ApiClient(std::string baseUrl_) : baseUrl(std::move(baseUrl_)), nam_(makeManager()) {}

ApiClient::~ApiClient() = default;

QUrl ApiClient::uri(const std::string &path) const {
    std::string base = baseUrl;
    if (!base.empty() && base.back() == '/') base.pop_back();
    std::string p = path;
    if (p.empty() || p.front() != '/') p.insert(p.begin(), '/');
    return QUrl(QString::fromStdString(base + p), QUrl::StrictMode);
}

std::vector<std::pair<QByteArray, QByteArray>> ApiClient::headers(bool auth) const {
    std::vector<std::pair<QByteArray, QByteArray>> h{
        {"Accept", "application/json"},
        {"X-Requested-With", "XMLHttpRequest"},
        {"Content-Type", "application/json"},
    };
    if (auth && token && !token->empty() && fitsInHeader(*token))
        h.emplace_back("Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(*token));
    return h;
}

QCoro::Task<ApiResponse> ApiClient::get(std::string path, bool auth) {
    return send("GET", std::move(path), std::nullopt, auth);
}

QCoro::Task<ApiResponse> ApiClient::post(std::string path, std::optional<Json> body, bool auth) {
    return send("POST", std::move(path), std::move(body), auth);
}

QCoro::Task<ApiResponse> ApiClient::send(QByteArray verb, std::string path, std::optional<Json> body, bool auth) {
    const QUrl url = uri(path);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw TransportError("Invalid URL: " + url.errorString().toStdString());
    QNetworkRequest request = plainRequest(url);
    for (const auto &[k, v] : headers(auth)) request.setRawHeader(k, v);

    const std::shared_ptr<QNetworkAccessManager> nam = nam_;
    ReplyPtr reply;
    if (verb == "GET") {
        reply.reset(nam->get(request));
    } else {
        const QByteArray bytes = body ? QByteArray::fromStdString(body->dump()) : QByteArray();
        reply.reset(nam->post(request, bytes));
    }
    const auto limit = timeout;
    const auto size = guardSize(reply.get(), maxReplyBytes);
    auto awaitable = qCoro(reply.get());
    const bool finished = co_await awaitable.waitForFinished(limit);
    if (size->exceeded) co_return ApiResponse::invalid(size->status);
    if (!finished) {
        reply->abort();
        co_return ApiResponse::timedOut();
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || isTransportFailure(reply->error())) throw TransportError(describe(reply.get()));
    co_return ApiResponse::parse(status.toInt(), reply->rawHeader("Content-Type"), reply->readAll());
}

QCoro::Task<ApiClient::RawReply> ApiClient::fetchBytes(std::string url) {
    const QUrl target = webAddress(url);
    const std::shared_ptr<QNetworkAccessManager> nam = nam_;
    ReplyPtr reply(nam->get(plainRequest(target)));
    const auto limit = timeout;
    const qint64 cap = maxReplyBytes;
    const auto size = guardSize(reply.get(), cap);
    auto awaitable = qCoro(reply.get());
    const bool finished = co_await awaitable.waitForFinished(limit);
    if (size->exceeded) throw TransportError("The reply is larger than " + std::to_string(cap) + " bytes.");
    if (!finished) {
        reply->abort();
        throw TransportError(ApiResponse::kTimeoutMessage);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || isTransportFailure(reply->error())) throw TransportError(describe(reply.get()));
    co_return RawReply{status.toInt(), reply->readAll()};
}

QCoro::Task<int> ApiClient::download(std::string url, QString target) {
    const QUrl address = webAddress(url);
    const std::shared_ptr<QNetworkAccessManager> nam = nam_;
    ReplyPtr reply(nam->get(plainRequest(address)));
    const auto limit = timeout;
    const qint64 cap = maxDownloadBytes;
    const auto size = guardSize(reply.get(), cap);

    // The body goes to a temporary file beside the target as it arrives; the rename
    // happens only once it is complete.
    QDir().mkpath(QFileInfo(target).absolutePath());
    auto file = std::make_shared<QSaveFile>(target);
    auto written = std::make_shared<qint64>(0);
    auto failedWrite = std::make_shared<bool>(false);
    const auto drain = [r = reply.get(), file, written, failedWrite] {
        const int code = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray chunk = r->readAll();
        if (code < 200 || code > 299 || chunk.isEmpty() || *failedWrite) return;
        if ((!file->isOpen() && !file->open(QIODevice::WriteOnly)) || file->write(chunk) != chunk.size()) {
            *failedWrite = true;
            return;
        }
        *written += chunk.size();
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), drain);

    auto awaitable = qCoro(reply.get());
    const bool finished = co_await awaitable.waitForFinished(limit);
    const auto discard = [&file] {
        if (file->isOpen()) file->cancelWriting();
    };
    if (size->exceeded) {
        discard();
        throw TransportError("The download is larger than " + std::to_string(cap) + " bytes.");
    }
    if (!finished) {
        reply->abort();
        discard();
        throw TransportError(ApiResponse::kTimeoutMessage);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || isTransportFailure(reply->error())) {
        discard();
        throw TransportError(describe(reply.get()));
    }
    drain();  // what arrived after the last readyRead
    const int code = status.toInt();
    if (*failedWrite) {
        discard();
        throw TransportError("Could not write " + target.toStdString() + ".");
    }
    if (code >= 200 && code <= 299 && *written > 0 && !file->commit())
        throw TransportError("Could not write " + target.toStdString() + ".");
    discard();
    co_return code;
}

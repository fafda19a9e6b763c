#include "data/api/api_client.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

struct DeleteLater {
    void operator()(QNetworkReply *r) const {
        if (r) r->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, DeleteLater>;

// HTTP-level errors (4xx, 5xx) still carry a reply to read; the rest are transport failures.
bool isTransportFailure(QNetworkReply::NetworkError e) {
    if (e == QNetworkReply::NoError) return false;
    const int code = static_cast<int>(e);
    const bool contentError = code >= 201 && code <= 299;
    const bool serverError = code >= 401 && code <= 499;
    return !(contentError || serverError);
}

std::string describe(QNetworkReply *reply) {
    return reply->errorString().toStdString();
}

} // namespace

ApiClient::ApiClient(std::string baseUrl_) : baseUrl(std::move(baseUrl_)), nam_(std::make_unique<QNetworkAccessManager>()) {}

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
    if (auth && token && !token->empty()) h.emplace_back("Authorization", QByteArray("Bearer ") + token->c_str());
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
    QNetworkRequest request(url);
    for (const auto &[k, v] : headers(auth)) request.setRawHeader(k, v);

    ReplyPtr reply;
    if (verb == "GET") {
        reply.reset(nam_->get(request));
    } else {
        const QByteArray bytes = body ? QByteArray::fromStdString(body->dump()) : QByteArray();
        reply.reset(nam_->post(request, bytes));
    }
    const auto limit = timeout;
    auto awaitable = qCoro(reply.get());
    const bool finished = co_await awaitable.waitForFinished(limit);
    if (!finished) {
        reply->abort();
        co_return ApiResponse::timedOut();
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || isTransportFailure(reply->error())) throw TransportError(describe(reply.get()));
    co_return ApiResponse::parse(status.toInt(), reply->rawHeader("Content-Type"), reply->readAll());
}

QCoro::Task<ApiClient::RawReply> ApiClient::fetchBytes(std::string url) {
    const QUrl target(QString::fromStdString(url), QUrl::StrictMode);
    if (!target.isValid() || target.scheme().isEmpty()) throw TransportError("Invalid URL: " + url);
    ReplyPtr reply(nam_->get(QNetworkRequest(target)));
    const auto limit = timeout;
    auto awaitable = qCoro(reply.get());
    const bool finished = co_await awaitable.waitForFinished(limit);
    if (!finished) {
        reply->abort();
        throw TransportError(ApiResponse::kTimeoutMessage);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || isTransportFailure(reply->error())) throw TransportError(describe(reply.get()));
    co_return RawReply{status.toInt(), reply->readAll()};
}

#pragma once
// The HTTP JSON client of the marketplace: GET and POST under one base origin, the
// bearer token, and one limit on the whole exchange. Requests are independent: no
// redirect is followed (a 3xx is an ordinary reply) and no cookie is kept.
#include "build_settings.h"
#include "core/utils/json.h"
#include "data/api/api_response.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class QNetworkAccessManager;

// Every failure of the exchange except the time-out: no network, refused connection,
// TLS failure, malformed URL, a connection dropped before the reply was complete.
class TransportError : public std::runtime_error {
    using runtime_error::runtime_error;
};

class ApiClient {
public:
    explicit ApiClient(std::string baseUrl = build_settings::kBaseOrigin);
    ~ApiClient();
    ApiClient(const ApiClient &) = delete;
    ApiClient &operator=(const ApiClient &) = delete;

    std::string baseUrl;
    std::optional<std::string> token;
    std::chrono::milliseconds timeout{20000};
    // A reply body announced or grown past this many bytes is read no further.
    static constexpr qint64 kDefaultMaxReplyBytes = qint64(64) * 1024 * 1024;
    qint64 maxReplyBytes = kDefaultMaxReplyBytes;
    // The same for a download: it goes to disk, not into memory, so it may be larger.
    static constexpr qint64 kDefaultMaxDownloadBytes = qint64(1024) * 1024 * 1024;
    qint64 maxDownloadBytes = kDefaultMaxDownloadBytes;

    QCoro::Task<ApiResponse> get(std::string path, bool auth = false);
    QCoro::Task<ApiResponse> post(std::string path, std::optional<Json> body = std::nullopt, bool auth = false);

    struct RawReply {
        int status = 0;
        QByteArray body;
    };
    // A plain GET of an absolute URL without our headers (photos). Throws TransportError,
    // also when the limit runs out or the body passes maxReplyBytes.
    QCoro::Task<RawReply> fetchBytes(std::string url);
    // A plain GET of an absolute URL (photos, installers) written to `target` as it
    // arrives, never held whole. Only a complete, non-empty 2xx body replaces `target`;
    // anything else leaves it as it was. Gives the HTTP status; throws TransportError on
    // transport failures, when the limit runs out or the body passes maxDownloadBytes.
    QCoro::Task<int> download(std::string url, QString target);

    // The request URL: base origin without one trailing '/', then the path with a leading '/'.
    QUrl uri(const std::string &path) const;
    // The request headers, in the order they are sent.
    std::vector<std::pair<QByteArray, QByteArray>> headers(bool auth) const;

private:
    QCoro::Task<ApiResponse> send(QByteArray verb, std::string path, std::optional<Json> body, bool auth);
    // Shared with every request in flight: the manager owns its replies, so it must outlive
    // them even when this client goes first.
    std::shared_ptr<QNetworkAccessManager> nam_;
};

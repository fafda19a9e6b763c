#pragma once
// Our requests are independent: whatever cookie a server (or a proxy) sets is dropped and
// never sent back, also not after sign-out. Give one to a network manager, which owns it.
#include <QNetworkCookie>
#include <QNetworkCookieJar>

namespace platform {

class NoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

} // namespace platform

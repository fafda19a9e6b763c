// The demo server that scripts/run starts: what it answers on loopback to anyone on the
// machine, a web page in the browser included.
#include "support/build_paths.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace demo_marketplace_test {

namespace {

// The status stays 0 when no HTTP response arrived, as the reply then has no status attribute to
// convert.
struct Answer {
    int status = 0;
    QByteArray location;
    QByteArray body;
};

Answer get(QNetworkAccessManager &nam, const QString &url) {
    QNetworkRequest request{QUrl(url)};
    // A redirect is handed back instead of followed, so the caller sees its 3xx status and
    // Location.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A stalled transfer is aborted after 10 s, which also emits finished and so ends the loop
    // below.
    request.setTransferTimeout(10000);
    QNetworkReply *reply = nam.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not signal again, and the loop would never quit.
    if (!reply->isFinished()) loop.exec();
    Answer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.location = reply->rawHeader("Location");
    a.body = reply->readAll();
    reply->deleteLater();
    return a;
}

// A port whose next one is free too (the demo's realtime channel takes it).
quint16 freePortPair() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Both listeners close when they go out of scope, so the returned port and its neighbour
        // are free for the demo to bind.
        QTcpServer first, second;
        if (!first.listen(QHostAddress::LocalHost, 0)) continue;
        const quint16 port = first.serverPort();
        // 65535 has no next port. The first listener is still open while the second tries port +
        // 1.
        if (port < 65535 && second.listen(QHostAddress::LocalHost, port + 1)) return port;
    }
    // No pair in 20 attempts; the caller treats 0 as failure.
    return 0;
}

} // namespace

TEST(DemoMarketplace, ServesNoFaultRoutes) {
    const quint16 port = freePortPair();
    ASSERT_NE(port, 0);
    QProcess demo;
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start(build_paths::demoMarketplace(), {QString::number(port)});
    ASSERT_TRUE(demo.waitForStarted(10000));
    // Output is gathered across reads, since the awaited word may arrive split between two chunks.
    QByteArray output;
    while (!output.contains("listening") && demo.waitForReadyRead(10000)) output += demo.readAll();
    ASSERT_TRUE(output.contains("listening")) << output.toStdString();

    QNetworkAccessManager nam;
    const QString origin = "http://127.0.0.1:" + QString::number(port);
    // Shows that the server answers at all, without which the checks for absent routes below would
    // mean little.
    EXPECT_EQ(get(nam, origin + "/api/desktop/bootstrap").status, 200);
    // An open redirect and a huge body for anyone who asks, the browser included: not here.
    for (const char *path : {"/test/redirect?to=https://elsewhere.example/", "/test/redirect?to=/&status=307"}) {
        const Answer a = get(nam, origin + path);
        EXPECT_TRUE(a.status < 300 || a.status > 399) << path << " " << a.status;
        EXPECT_TRUE(a.location.isEmpty()) << path;
    }
    for (const char *path : {"/test/huge?bytes=100000000", "/test/deep?depth=100000", "/test/pull-page?items=1000000",
                             "/test/cookie"}) {
        const Answer a = get(nam, origin + path);
        // The size bound catches a large answer; the next two checks catch a short one that still
        // holds nested arrays or opens as a success.
        EXPECT_LT(a.body.size(), 64 * 1024) << path;
        EXPECT_FALSE(a.body.contains("[[[[")) << path;
        EXPECT_FALSE(a.body.startsWith("{\"status\":true")) << path;
    }
    // Waited for after the kill, so the QProcess is not destroyed while its child still runs.
    demo.kill();
    demo.waitForFinished(5000);
}

} // namespace demo_marketplace_test

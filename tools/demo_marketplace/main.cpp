// Runs the fake marketplace on loopback with the demo seller, two stores and a catalog,
// so the app can be tried without the real marketplace.
#include "support/fake_marketplace/fake_marketplace.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    quint16 port = 8765;
    if (argc > 1) port = static_cast<quint16>(std::atoi(argv[1]));
    try {
        FakeMarketplace market(port);
        market.seedDemoCatalog(300);
        // The realtime channel listens next to the HTTP port.
        market.seedDemoNotifications(static_cast<quint16>(port + 1));
        market.seedDemoFloor();
        // Sign-ins outlive a restart of the server, so the app's stored session stays valid.
        market.persistTokensTo(QDir(QCoreApplication::applicationDirPath()).filePath("demo_marketplace_tokens.json"));
        std::printf("Demo marketplace listening on %s\n", market.origin().c_str());
        std::printf("Sign in with phone %s or e-mail %s and password %s\n", FakeMarketplace::kDemoPhone,
                    FakeMarketplace::kDemoEmail, FakeMarketplace::kDemoPassword);
        std::printf("Realtime channel on ws://127.0.0.1:%d; POST %s/demo/notify sends a notification\n", port + 1,
                    market.origin().c_str());
        std::fflush(stdout);
        return app.exec();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "demo_marketplace: %s\n", e.what());
        return 1;
    }
}

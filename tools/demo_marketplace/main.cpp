// Runs the fake marketplace on loopback with the demo seller, two stores and a catalog,
// so the app can be tried without the real marketplace.
//
//   demo_marketplace [port] [--offer-update] [--big-catalog]
//
// The version check announces the build the app is, so the app is up to date. With
// --offer-update it announces build 230 with an unsigned installer just over 1 MiB: the
// app downloads it, refuses to run it and opens the plain /download-windows page. With
// --big-catalog each store has 20,000 products, as a big store's list sees them.
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/fake_marketplace/fake_marketplace_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    quint16 port = 8765;
    bool offerUpdate = false;
    bool bigCatalog = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--offer-update") == 0) offerUpdate = true;
        else if (std::strcmp(argv[i], "--big-catalog") == 0) bigCatalog = true;
        else port = static_cast<quint16>(std::atoi(argv[i]));
    }
    try {
        FakeMarketplace market(port);
        market.seedDemoCatalog(bigCatalog ? 20000 : 300);
        market.seedDemoOrders(40);
        // The realtime channel listens next to the HTTP port.
        market.seedDemoNotifications(static_cast<quint16>(port + 1));
        market.seedDemoFloor();
        market.seedDemoRestaurant();
        market.seedDemoCovers();
        fake_settings::seedDemo(market);
        market.seedDemoHandshakes();
        market.seedDemoCustomers();
        if (offerUpdate) market.seedDemoUpdateOffer();
        // Website pages the app opens in the browser get a small page naming them.
        market.seedDemoWebsite();
        // Sign-ins outlive a restart of the server, so the app's stored session stays valid.
        market.persistTokensTo(QDir(QCoreApplication::applicationDirPath()).filePath("demo_marketplace_tokens.json"));
        std::printf("Demo marketplace listening on %s\n", market.origin().c_str());
        std::printf("Sign in with phone %s or e-mail %s and password %s\n", FakeMarketplace::kDemoPhone,
                    FakeMarketplace::kDemoEmail, FakeMarketplace::kDemoPassword);
        std::printf("Realtime channel on ws://127.0.0.1:%d; POST %s/demo/notify sends a notification\n", port + 1,
                    market.origin().c_str());
        std::printf("Restaurant floor: Demo Wholesale Mart works in the floor workspace (\"Floor\" on its point of sale)\n");
        std::printf("POS customers: mobile 9000000001 (gift wallet, credit, two addresses), 9000000002 (Karnataka)\n");
        if (offerUpdate)
            std::printf("Offering update build 230 (unsigned installer) at %s/downloads/Zentora-POS-Setup-230.exe\n",
                        market.origin().c_str());
        std::fflush(stdout);
        return app.exec();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "demo_marketplace: %s\n", e.what());
        return 1;
    }
}

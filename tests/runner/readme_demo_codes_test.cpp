// The README tells a new user which barcodes to scan in the demo: every code it names must
// be a product of the demo store it names, in the order it gives them.
#include "core/utils/json.h"
#include "support/build_paths.h"
#include "support/fake_marketplace/fake_marketplace.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace readme_demo_codes_test {

namespace {

TEST(ReadmeDemoCodes, EveryBarcodeTheReadmeNamesIsADemoKiranaProductInTheOrderGiven) {
    QFile readme(build_paths::readme());
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly)) << build_paths::readme().toStdString();
    const QString text = QString::fromUtf8(readme.readAll());
    // The codes of the demo sale: 13 digits starting with the demo's 890 prefix.
    QStringList codes;
    static const QRegularExpression ean(QStringLiteral("\\b890\\d{10}\\b"));
    for (auto it = ean.globalMatch(text); it.hasNext();) codes << it.next().captured(0);
    ASSERT_GE(codes.size(), 2) << "the README names no demo barcodes";
    ASSERT_TRUE(text.contains(QStringLiteral("\"Demo Kirana Store\"")));

    FakeMarketplace server;
    server.seedDemoCatalog(300);
    const FakeMarketplace::Store *kirana = nullptr;
    for (int64_t id : server.storeIds()) {
        if (json_util::asText(json_util::get(server.store(id).info, "name")).value_or("") == "Demo Kirana Store")
            kirana = &server.store(id);
    }
    ASSERT_NE(kirana, nullptr);
    const std::vector<Json> &products = kirana->entities.at("products");
    ASSERT_GE(products.size(), static_cast<size_t>(codes.size()));
    // "... is the store's first product, ... the second".
    for (int i = 0; i < codes.size(); ++i) {
        EXPECT_EQ(json_util::asText(json_util::get(products[static_cast<size_t>(i)], "sku_custom")).value_or(""),
                  codes[i].toStdString())
            << "README code " << i + 1;
    }
}

} // namespace

} // namespace readme_demo_codes_test

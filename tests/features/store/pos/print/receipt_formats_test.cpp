/*
 * Checks what the invoice needs before anything is drawn: the page format for a paper key, the
 * sets of sections, the folding of typographic characters and the loading of the two pictures. The
 * first three are plain calls that return a value. The pictures depend on an asset directory and
 * caches shared by the whole process, so their fixture sets and clears both around each test.
 */
#include "core/pdf/pdf_layout.h"
#include "features/store/pos/print/pos_receipt_helper.h"
#include "support/await.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

namespace receipt_formats_test {

using pos_receipt_detail::getPdfPageFormat;

TEST(ReceiptPageFormat, PaperKeysChooseTheFormat) {
    struct Case {
        const char *key;
        // Lengths are in points, 72 to the inch: 80 mm is 226.7717 and the roll margin of 5 mm is
        // 14.1732. The "58mm" key yields a width of 57 mm, 57 x 72 / 25.4 = 161.5748. "A4 58"
        // shows that 58 wins over A4, and unknown or empty keys get the 80 mm roll.
        double width, height, margin;
    } cases[] = {
        {" A4 ", 595.2756, 841.8898, 56.6929}, {"a4", 595.2756, 841.8898, 56.6929},
        {"58mm", 161.5748, pdf::kUnboundedHeight, 14.1732}, {"A4 58", 161.5748, pdf::kUnboundedHeight, 14.1732},
        {"80mm", 226.7717, pdf::kUnboundedHeight, 14.1732}, {"", 226.7717, pdf::kUnboundedHeight, 14.1732},
        {"Letter", 226.7717, pdf::kUnboundedHeight, 14.1732},
    };
    for (const auto &c : cases) {
        const pdf::PageFormat f = getPdfPageFormat(c.key);
        EXPECT_NEAR(f.width, c.width, 1e-4) << c.key;
        // A roll has no length to compare, so it is asked whether it is one.
        if (c.height == pdf::kUnboundedHeight) EXPECT_TRUE(f.isRoll()) << c.key;
        else EXPECT_NEAR(f.height, c.height, 1e-4) << c.key;
        for (double m : {f.marginLeft, f.marginTop, f.marginRight, f.marginBottom}) EXPECT_NEAR(m, c.margin, 1e-4) << c.key;
    }
}

TEST(ReceiptSections, DefaultAndCompactSets) {
    const ReceiptSections all = PosReceiptHelper::defaultSections(false);
    const ReceiptSections compact = PosReceiptHelper::defaultSections(true);
    // The order is part of the contract, since toJson writes the keys in the order of the entries.
    const std::vector<std::string> order = {"store_header", "store_qr", "billing_address", "shipping_address",
                                            "coordinates", "item_sku_hsn", "tax_details", "payment_details",
                                            "order_summary", "price_drop", "offer_coupon", "cashback_note",
                                            "view_order_qr", "download_app_qr", "created_by", "thank_you"};
    const std::set<std::string> offWhenCompact = {"store_qr", "offer_coupon", "cashback_note", "coordinates",
                                                 "view_order_qr", "download_app_qr", "order_summary"};
    // Asserted rather than expected, because the loop below indexes both lists up to 16.
    ASSERT_EQ(all.entries().size(), 16u);
    ASSERT_EQ(compact.entries().size(), 16u);
    int on = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(all.entries()[i].first, order[i]);
        EXPECT_TRUE(all.entries()[i].second);
        EXPECT_EQ(compact.entries()[i].first, order[i]);
        EXPECT_EQ(compact.entries()[i].second, !offWhenCompact.count(order[i])) << order[i];
        on += compact.entries()[i].second;
    }
    // Seven of the sixteen sections are off in the compact set.
    EXPECT_EQ(on, 9);
    EXPECT_TRUE(compact.toJson().dump().starts_with(R"({"store_header":true,"store_qr":false,)"));

    // A key missing from a map counts as on; set replaces in place.
    ReceiptSections s;
    EXPECT_TRUE(s.isOn("store_qr"));
    s.set("store_qr", false);
    s.set("store_qr", true);
    EXPECT_EQ(s.entries().size(), 1u);
    EXPECT_TRUE(s.isOn("store_qr"));
}

TEST(ReceiptText, TypographicCharactersFolded) {
    // Quotes and dashes become one plain character each, but the ellipsis becomes three, so the
    // text can grow. The case below adds the short dash and the no-break space.
    EXPECT_EQ(pos_receipt_detail::pdfSafeText(QString::fromUtf8("it’s — fine…")), "it's - fine...");
    EXPECT_EQ(pos_receipt_detail::pdfSafeText(QString::fromUtf8("“Diwali” ‘sale’ 10–20\u00a0%")),
              "\"Diwali\" 'sale' 10-20 %");
    EXPECT_EQ(pos_receipt_detail::pdfSafeText("plain"), "plain");
}

class ReceiptPictures : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory alone is not enough: a picture cached by an earlier test would be returned
        // without looking at the files.
        pos_receipt_detail::setAssetDirForTests(dir.path());
        pos_receipt_detail::clearPictureCachesForTests();
    }
    void TearDown() override {
        // Puts the built-in resources back for tests that run later in the same process.
        pos_receipt_detail::setAssetDirForTests(":/assets");
        pos_receipt_detail::clearPictureCachesForTests();
    }
    void put(const char *name, const QByteArray &bytes) {
        // The file is closed when put returns, so its bytes are on disk before a loader reads
        // them.
        QFile f(QDir(dir.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Loading is asynchronous; the helper waits for the result so that tests can compare it
    // directly.
    static std::optional<QByteArray> logo() { return testing_support::awaitOrFail(pos_receipt_detail::loadLogoBytes()); }
    static std::optional<QByteArray> namaste() {
        return testing_support::awaitOrFail(pos_receipt_detail::loadNamasteBytes());
    }
    QTemporaryDir dir;
};

TEST_F(ReceiptPictures, MissingOrEmptyIsNoneAndNotCached) {
    EXPECT_FALSE(logo());
    // An empty file counts as no picture. Neither miss is remembered, or the real bytes written
    // next would not be found.
    put("fc1.png", "");
    EXPECT_FALSE(logo());
    put("fc1.png", "LOGO");
    EXPECT_EQ(logo(), QByteArray("LOGO"));
    // Cached from now on: a later change of the file is not seen.
    put("fc1.png", "OTHER");
    EXPECT_EQ(logo(), QByteArray("LOGO"));
    // Each picture has its own cache.
    EXPECT_FALSE(namaste());
    put("namaste.png", "HANDS");
    EXPECT_EQ(namaste(), QByteArray("HANDS"));
}

TEST_F(ReceiptPictures, ShippedPicturesArePngs) {
    // Replaces the temporary directory from SetUp, whose cleared caches make sure that the shipped
    // files are really read.
    pos_receipt_detail::setAssetDirForTests(":/assets");
    for (const auto &png : {logo(), namaste()}) {
        ASSERT_TRUE(png);
        EXPECT_GT(pdf::layout::pngSize(*png).width, 0);
    }
}

} // namespace receipt_formats_test

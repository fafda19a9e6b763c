// The written invoice read back with poppler's readers and the QR codes decoded with zbar.
#include "receipt_fixtures.h"
#include "support/await.h"
#include "support/test_env.h"

#include "build_settings.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace receipt_pdf_test {

using namespace receipt_fixtures;

// Each test lays out a sale through the receipt helper, writes the bytes into the fixture's
// temporary folder and judges the file only by what the outside tools report about it.
class ReceiptPdf : public ::testing::Test {
protected:
    // A skip raised in SetUp also keeps the test body from running, so a machine without poppler
    // reports these tests as skipped and not as failed.
    void SetUp() override {
        for (const char *tool : {"pdffonts", "pdfinfo", "pdftotext", "pdftoppm"})
            if (!haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    // Returns the path of the written file, not its bytes, since the tools take a file name. The
    // header check is an EXPECT because an ASSERT cannot be used in a function that returns a
    // value.
    QString build(const ReceiptDocumentArgs &a, const QString &name, double scale = 1.0) {
        const QByteArray bytes = testing_support::awaitOrFail(PosReceiptHelper::buildPdfReceiptBytes(a, scale));
        EXPECT_TRUE(bytes.startsWith("%PDF-"));
        return writeFile(dir, name, bytes);
    }
    // With -layout, words that stand side by side stay on one text line, so a label and its amount
    // can be searched as one string. A failed run gives an empty text, which fails the searches
    // that follow.
    static QString text(const QString &pdf) { return runTool("pdftotext", {"-layout", pdf, "-"}).value_or(""); }
    // "Page size: 226.772 x 640.5 pts" as {width, height}.
    static std::pair<double, double> pageSize(const QString &pdf) {
        const QString info = runTool("pdfinfo", {pdf}).value_or("");
        const auto m = QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+) pts").match(info);
        // The newline in the pattern makes it mean exactly one page; without it "Pages: 12" would
        // match too.
        EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.toStdString();
        // If the pattern found nothing, both captures are empty and convert to 0, so the callers'
        // size checks fail.
        return {m.captured(1).toDouble(), m.captured(2).toDouble()};
    }
    testing_support::TestEnv env;
    QTemporaryDir dir;
};

TEST_F(ReceiptPdf, OnlyTheTwoBaseFontsUnembedded) {
    const QString pdf = build(sampleSale(), "sale.pdf");
    const QStringList lines = runTool("pdffonts", {pdf}).value_or("").split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();  // two heading lines, two fonts
    QStringList names;
    for (const QString &l : lines.mid(2)) {
        // Splitting at spaces turns the type "Type 1" into two columns: 0 is the name, 1 and 2 the
        // type, 3 the encoding and 4 the embedded flag.
        const QStringList cols = l.split(' ', Qt::SkipEmptyParts);
        names << cols[0];
        EXPECT_EQ(cols[1] + ' ' + cols[2], "Type 1");
        EXPECT_EQ(cols[4], "no") << "embedded: " << l.toStdString();
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{"Helvetica", "Helvetica-Bold"}));
}

TEST_F(ReceiptPdf, OnePageOfTheRightSize) {
    ReceiptDocumentArgs a = sampleSale();
    const auto [w80, h80] = pageSize(build(a, "80.pdf"));
    // 80 mm x 72 / 25.4 = 226.772 points.
    EXPECT_NEAR(w80, 226.772, 0.001);
    const pdf::Document laid = layout(a, 1.0, testing_support::awaitOrFail(pos_receipt_detail::loadLogoBytes()),
                                      testing_support::awaitOrFail(pos_receipt_detail::loadNamasteBytes()));
    const double content = laid.pages[0].all<pdf::FrameRect>()[0]->box.h;
    // The roll page is as tall as the frame around its content plus 24 points, so it grows with
    // the receipt.
    EXPECT_NEAR(h80, content + 24, 0.01);

    a.paperSize = "58mm";
    // 161.575 points are 57 mm (57 x 72 / 25.4), although the paper key says 58mm.
    EXPECT_NEAR(pageSize(build(a, "58.pdf")).first, 161.575, 0.001);

    a.paperSize = "A4";
    const auto [w4, h4] = pageSize(build(a, "a4.pdf"));
    EXPECT_NEAR(w4, 595.28, 0.01);
    EXPECT_NEAR(h4, 841.89, 0.01);
}

TEST_F(ReceiptPdf, TextsReadBack) {
    ReceiptDocumentArgs a = sampleSale();
    a.deliveryCharges = 40;
    a.netPayable = 1110;
    a.websiteOrderId = "W-9001";
    const QString t = text(build(a, "sale.pdf"));
    for (const char *want : {"Tax Invoice", "GSTIN : 23ABCDE1234F1Z5", "Sharma General Store", "+ 9826012345",
                             "Website Order ID : W-9001", "POS Bill ID : 42-118", "Status : Delivered",
                             "Cust Name : Anita Verma", "DELIVERY : 40.00", "NET PAYABLE : Rs 1,110.00",
                             "TOTAL SAVINGS : Rs 30.00", "Price Drop Savings : Rs 30.00", "GST: 18.0% (Rs",
                             "THANK YOU. VISIT US AGAIN", "Invoice Origin: Windows", "VIEW ORDER", "DOWNLOAD APP"})
        EXPECT_TRUE(t.contains(want)) << want;
    // indexOf gives -1 for a missing text, which would pass here; the loop above is what reports a
    // missing order ID.
    EXPECT_LT(t.indexOf("Website Order ID : "), t.indexOf("POS Bill ID : "));
}

// Texts go out in the fonts' single-byte encoding; what it cannot hold is drawn shaped
// (never as "?") and the rest stays text; typographic marks it can hold stay outside
// the footer. Nothing is embedded for the shaped part.
TEST_F(ReceiptPdf, CharactersOutsideTheEncodingAreDrawnNotQuestionMarks) {
    ReceiptDocumentArgs a = sampleSale();
    a.customerName = QString::fromUtf8("Ravi ₹ शर्मा");
    a.createdBy = QString::fromUtf8("Café — counter 2");
    a.footerNote = QString::fromUtf8("See you — soon…");
    const QString pdf = build(a, "chars.pdf");
    const QString t = text(pdf);
    EXPECT_TRUE(t.contains("Cust Name : Ravi")) << t.toStdString();
    EXPECT_FALSE(t.contains("Ravi ?")) << t.toStdString();
    EXPECT_TRUE(t.contains(QString::fromUtf8("Created By : Café — counter 2")));
    // In the footer the dash and the ellipsis become plain ASCII, unlike the dash in the Created
    // By line.
    EXPECT_TRUE(t.contains("See you - soon..."));
    EXPECT_EQ(runTool("pdffonts", {pdf}).value_or("").split('\n', Qt::SkipEmptyParts).size(), 4);
}

TEST_F(ReceiptPdf, MissingPicturesAreLeftOut) {
    QTemporaryDir empty;
    pos_receipt_detail::setAssetDirForTests(empty.path());
    // The caches are emptied after each change of folder, otherwise pictures loaded earlier would
    // still be drawn here, or their absence would carry over into later tests.
    pos_receipt_detail::clearPictureCachesForTests();
    const QString t = text(build(sampleSale(), "bare.pdf"));
    pos_receipt_detail::setAssetDirForTests(":/assets");
    pos_receipt_detail::clearPictureCachesForTests();
    EXPECT_TRUE(t.contains("Created By : Rahul (Cashier)"));
    EXPECT_TRUE(t.contains("THANK YOU. VISIT US AGAIN"));
}

TEST_F(ReceiptPdf, QrCodesDecodeToTheLinks) {
    if (!haveTool("zbarimg")) GTEST_SKIP() << "zbarimg is not installed";
    const QString base = QString::fromUtf8(build_settings::kBaseOrigin);
    ReceiptDocumentArgs a = sampleSale();
    // The ID holds characters with a meaning of their own in a link, so it must arrive encoded: &
    // as %26, = as %3D and # as %23.
    a.websiteOrderId = "5&x=1#a";
    for (const char *paper : {"80mm", "58mm", "a4"}) {
        a.paperSize = paper;
        const QString pdf = build(a, QString(paper) + ".pdf");
        // pdftoppm adds the extension itself, so it gets the bare name and zbarimg the name with
        // .png.
        const QString png = dir.filePath(QString(paper) + "-page");
        ASSERT_TRUE(runTool("pdftoppm", {"-png", "-r", "200", "-singlefile", pdf, png}));
        const auto decoded = runTool("zbarimg", {"-q", "--raw", png + ".png"});
        ASSERT_TRUE(decoded) << paper;
        QStringList got = decoded->split('\n', Qt::SkipEmptyParts);
        // The order in which the codes are found on the page does not matter, so both lists are
        // sorted before they are compared.
        got.sort();
        QStringList want{a.storeUrl, base + "/account/orders?search=5%26x%3D1%23a", base + "/download"};
        want.sort();
        EXPECT_EQ(got, want) << paper;
    }
}

} // namespace receipt_pdf_test

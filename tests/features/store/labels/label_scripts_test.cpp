// A label whose product name is Devanagari: the name prints shaped in the bold Devanagari
// face as Qt draws it (pdftoppm at 300 dpi against QPainter), the Latin texts stay
// embedded Noto Sans text, and its Code 128 and QR codes still decode with zbarimg.
#include "label_pdf_fixtures.h"

#include "features/store/pos/print/receipt_fixtures.h"
#include "support/await.h"
#include "support/script_ink.h"
#include "support/test_env.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace label_scripts_test {

using namespace label_fixtures;
using receipt_fixtures::haveTool;
using receipt_fixtures::runTool;
using testing_support::awaitOrFail;

namespace {

// Prepares the faces and a scratch folder, and skips the test where the tools or the shipped faces
// are absent. A skip in SetUp keeps the test body from running at all.
class LabelScripts : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *tool : {"pdftotext", "pdftoppm", "zbarimg"})
            if (!haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
        if (!QFileInfo::exists(shippedFontFolder() + "/NotoSans-Regular.ttf") ||
            !pdf::script_faces::available(pdf::ScriptFace::Devanagari, true))
            GTEST_SKIP() << "the faces were not copied into " << shippedFontFolder().toStdString();
        // The fonts are reached through static calls, so their state outlives a single test. They
        // are reset when another folder is set or nothing is loaded; otherwise what an earlier
        // test loaded is kept.
        if (LabelPdfFonts::folder() != shippedFontFolder() || !LabelPdfFonts::isLoaded()) {
            LabelPdfFonts::resetForTests();
            LabelPdfFonts::setFolder(shippedFontFolder());
        }
        // Awaited here because the test calls layout() directly, without a step of its own that
        // waits for the faces.
        awaitOrFail(LabelPdfFonts::ensureLoaded());
    }
    testing_support::TestEnv env;
    QTemporaryDir dir;
};

} // namespace

TEST_F(LabelScripts, DevanagariNamePrintsShapedAndTheCodesDecode) {
    LabelCanvasObject name = object("{product_name}", 1.5, 1.5, 47, 7);
    name.fontWeight = "bold";
    name.fontMm = 4;
    LabelCanvasObject bar = object("{barcode}", 1.5, 9.5, 30, 14);
    LabelCanvasObject qr = object("{qr}", 34, 9.5, 14, 14);
    // The QR code carries a text of its own while the barcode keeps its default source, so the two
    // decoded values differ and cannot be mistaken for each other.
    qr.createFrom = "CUSTOM_TEXT";
    qr.createFromText = "https://www.zentora.example/511/p/1979?from=label";
    LabelPrintInputs in = inputs(templateRow(std::vector{name, bar, qr}), 1, false, 50, 25);
    in.product.name = "तूर दाल 1 kg";

    // The same inputs are used twice: the laid-out pages tell which shaped pieces to expect and
    // where, and the generated bytes are what the tools read. The picture checks below compare one
    // with the other.
    const pdf::Document laid = layout(in, true);
    const LabelPdf pdf = awaitOrFail(LabelPdfRenderer::generateBytes(in, true));
    const QString path = receipt_fixtures::writeFile(dir, "label.pdf", pdf.bytes);
    if (const QString look = qEnvironmentVariable("LABEL_RENDER_DIR"); !look.isEmpty()) {
        QDir().mkpath(look);
        QFile f(look + "/devanagari_label.pdf");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdf.bytes);
    }

    // The name: " 1 kg" stays Noto Sans text, the Devanagari words are bold shaped outlines.
    const std::vector<script_ink::ShapedPiece> pieces = script_ink::shapedPieces(laid.pages.at(0));
    // The blank between the two Devanagari words splits them into two pieces, and the Latin
    // remainder of the name adds none.
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].text, QString::fromUtf8("तूर"));
    EXPECT_EQ(pieces[1].text, QString::fromUtf8("दाल"));
    for (const auto &p : pieces) {
        EXPECT_EQ(p.face, pdf::ScriptFace::Devanagari);
        EXPECT_TRUE(p.bold);
    }
    // A failed run becomes an empty text, which then fails the two contains checks.
    const QString text = runTool("pdftotext", {path, "-"}).value_or("");
    EXPECT_TRUE(text.contains("1 kg")) << text.toStdString();
    EXPECT_TRUE(text.contains("511-1979")) << text.toStdString();
    // The visible texts hold no '?', so one here would be a replaced character. The QR code's
    // address does hold one, so the check also fails if that address were printed as text.
    EXPECT_FALSE(text.contains('?')) << text.toStdString();

    const QString base = dir.filePath("label");
    ASSERT_TRUE(runTool("pdftoppm", {"-png", "-gray", "-r", "300", "-singlefile", path, base}));
    const QImage page(base + ".png");
    ASSERT_FALSE(page.isNull());
    for (const auto &p : pieces) {
        const script_ink::Comparison c = script_ink::comparePiece(page, p, 300);
        EXPECT_TRUE(c.ok()) << p.text.toStdString() << ": " << script_ink::describe(c).toStdString();
        // The counter-check: with the last argument false the same piece must not match, which
        // shows that the comparison above is strict enough to fail.
        EXPECT_FALSE(script_ink::comparePiece(page, p, 300, false).ok()) << p.text.toStdString();
    }

    // The codes, read from a 600 dpi picture of the label.
    ASSERT_TRUE(runTool("pdftoppm", {"-png", "-r", "600", "-singlefile", path, base + "600"}));
    QStringList symbols = runTool("zbarimg", {"-q", base + "600.png"}).value_or("").split('\n', Qt::SkipEmptyParts);
    // Sorted so that the order in which zbarimg reports the symbols does not matter; "CODE-128"
    // then comes before "QR-Code".
    symbols.sort();
    EXPECT_EQ(symbols, (QStringList{"CODE-128:511-1979", "QR-Code:https://www.zentora.example/511/p/1979?from=label"}));
}

} // namespace label_scripts_test

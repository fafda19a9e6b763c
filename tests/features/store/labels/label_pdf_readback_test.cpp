// Written label documents read back with poppler's readers, their codes decoded with zbar.
#include "label_pdf_fixtures.h"

#include "features/store/pos/print/receipt_fixtures.h"
#include "support/await.h"
#include "support/test_env.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace label_pdf_readback_test {

using namespace label_fixtures;
using receipt_fixtures::haveTool;
using receipt_fixtures::runTool;
using testing_support::awaitOrFail;

namespace {

// Each test makes a PDF with write() and then judges it by the output of separate command-line
// tools, so a check does not rely on the code that produced the document. The font folder behind
// useFolder() is shared by the whole process, which is why it is set before a test and again after
// it.
class LabelPdfReadBack : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves SetUp at once and the test body does not run, so a machine without
        // the tools reports skipped tests instead of failed ones.
        for (const char *tool : {"pdffonts", "pdfinfo", "pdftotext", "pdftoppm", "zbarimg"})
            if (!haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
        if (!QFileInfo::exists(shippedFontFolder() + "/NotoSans-Regular.ttf"))
            GTEST_SKIP() << "the label faces were not copied into " << shippedFontFolder().toStdString();
        useFolder(shippedFontFolder());
    }
    // The Helvetica test moves the process to an empty font folder. Switching back here keeps that
    // choice from leaking into the next test.
    void TearDown() override { useFolder(shippedFontFolder()); }
    static void useFolder(const QString &folder) {
        // Faces already loaded from the wanted folder are kept. Any other state is reset before
        // the new folder is set, so faces of the old folder do not stay in use.
        if (LabelPdfFonts::folder() == folder && LabelPdfFonts::isLoaded()) return;
        LabelPdfFonts::resetForTests();
        LabelPdfFonts::setFolder(folder);
    }
    QString write(const LabelPrintInputs &in, bool forPrint, const QString &name) {
        const LabelPdf pdf = awaitOrFail(LabelPdfRenderer::generateBytes(in, forPrint));
        // The check is an EXPECT because an ASSERT cannot be used in a function that returns a
        // value. After a bad header the file is still written and its path returned, but the test
        // counts as failed.
        EXPECT_TRUE(pdf.bytes.startsWith("%PDF-"));
        return receipt_fixtures::writeFile(dir, name, pdf.bytes);
    }
    // The last "-" sends the text to standard output. A run that fails gives an empty string, so
    // the contains() checks of the callers fail rather than pass unseen.
    static QString text(const QString &pdf) { return runTool("pdftotext", {"-layout", pdf, "-"}).value_or(""); }
    // Font name, type and embedded flag of every font pdffonts lists.
    static QStringList fonts(const QString &pdf) {
        QStringList out;
        const QStringList lines = runTool("pdffonts", {pdf}).value_or("").split('\n', Qt::SkipEmptyParts);
        // The optional first group drops the subset tag, six capitals and a plus. A type may hold
        // single spaces, so it ends at a run of two or more. A row "ABCDEF+NotoSans-Regular   CID
        // TrueType   Identity-H   yes yes yes   12  0" becomes "NotoSans-Regular CID TrueType
        // emb=yes".
        static const QRegularExpression row(
            "^(?:[A-Z]{6}\\+)?(\\S+)\\s+(.+?)\\s{2,}\\S+\\s+(yes|no)\\s+(?:yes|no)\\s+(?:yes|no)\\s+\\d+\\s+\\d+$");
        // The first two lines are the column titles and the dashes under them.
        for (const QString &l : lines.mid(2)) {
            const auto m = row.match(l.trimmed());
            // A row the pattern cannot read stays in the list as "unread: ...", so it breaks the
            // comparison in the test instead of hiding a font.
            out << (m.hasMatch() ? m.captured(1) + " " + m.captured(2) + " emb=" + m.captured(3) : "unread: " + l);
        }
        // Sorting makes the expected lists independent of the order in which the fonts appear in
        // the document.
        out.sort();
        return out;
    }
    // The page size pdfinfo reports, in points.
    static std::pair<double, double> pageSize(const QString &info) {
        static const QRegularExpression size("Page size:\\s+([0-9.]+) x ([0-9.]+) pts");
        const auto m = size.match(info);
        // Without a match the size is 0 by 0, which fails the caller's comparison and prints the
        // pdfinfo text beside it.
        return m.hasMatch() ? std::pair{m.captured(1).toDouble(), m.captured(2).toDouble()} : std::pair{0.0, 0.0};
    }
    testing_support::TestEnv env;
    // Each test gets its own folder, removed together with the fixture, so equal file names in two
    // tests do not meet.
    QTemporaryDir dir;
};

} // namespace

TEST_F(LabelPdfReadBack, SampleLabelInEmbeddedNotoSans) {
    for (bool forPrint : {false, true}) {
        SCOPED_TRACE(forPrint ? "print" : "preview");
        // The two passes write under different names because print.pdf is read again after the
        // loop.
        const QString pdf = write(inputs(templateRow()), forPrint, forPrint ? "print.pdf" : "preview.pdf");
        const QString t = text(pdf);
        EXPECT_TRUE(t.contains("Tawa Roti")) << t.toStdString();
        EXPECT_TRUE(t.contains(QString::fromUtf8("Selling price: ₹49.00"))) << t.toStdString();
        EXPECT_TRUE(t.contains("511-1979")) << t.toStdString();
        // The bold name, the regular price and caption; nothing else.
        EXPECT_EQ(fonts(pdf), (QStringList{"NotoSans-Bold,Bold CID TrueType emb=yes",
                                           "NotoSans-Regular CID TrueType emb=yes"}));
    }
    const QString info = runTool("pdfinfo", {dir.filePath("print.pdf")}).value_or("");
    // Points are millimetres × 72 / 25.4: a 50 mm width gives 141.73 and a 25 mm height gives
    // 70.87.
    EXPECT_NEAR(pageSize(info).first, 141.73, 0.01) << info.toStdString();
    EXPECT_NEAR(pageSize(info).second, 70.87, 0.01) << info.toStdString();
}

TEST_F(LabelPdfReadBack, BoldItalicTogetherUseTheBoldItalicFace) {
    // One object asks for bold and italic together, the other for italic alone. The exact font
    // list below then shows that the first gets a face of its own and that neither falls back to
    // the regular or the plain bold one.
    LabelCanvasObject both = object("{brand}", 1, 1, 45, 6);
    both.fontWeight = "bold";
    both.fontStyle = "italic";
    LabelCanvasObject italic = object("{store_name}", 1, 8, 45, 6);
    italic.fontStyle = "italic";
    const QString pdf = write(inputs(templateRow(std::vector{both, italic})), true, "faces.pdf");
    EXPECT_EQ(fonts(pdf), (QStringList{"NotoSans-BoldItalic,Bold CID TrueType emb=yes",
                                       "NotoSans-Italic,Italic CID TrueType emb=yes"}));
    const QString t = text(pdf);
    EXPECT_TRUE(t.contains("Demo Brand") && t.contains("Test Store")) << t.toStdString();
}

TEST_F(LabelPdfReadBack, WithoutTheFontFilesLabelsPrintInHelvetica) {
    QTemporaryDir empty;
    // The folder exists but holds no files, so no face can be loaded from it.
    useFolder(empty.path());
    const QString pdf = write(inputs(templateRow()), true, "helvetica.pdf");
    const QString t = text(pdf);
    EXPECT_TRUE(t.contains("Tawa Roti")) << t.toStdString();
    // The rupee sign Helvetica lacks is drawn in the shipped Noto Sans, never "?".
    EXPECT_TRUE(t.contains("Selling price:")) << t.toStdString();
    // The price is checked in two pieces around the rupee sign, since a drawn sign need not come
    // back as text.
    EXPECT_TRUE(t.contains("49.00")) << t.toStdString();
    EXPECT_FALSE(t.contains('?')) << t.toStdString();
    // The sign adds no third font to the list. Both Helvetica faces are standard PDF fonts and are
    // named in the file without being embedded.
    EXPECT_EQ(fonts(pdf), (QStringList{"Helvetica Type 1 emb=no", "Helvetica-Bold Type 1 emb=no"}));
    EXPECT_EQ(LabelPdfFonts::faces().regular.embedded, nullptr);
}

TEST_F(LabelPdfReadBack, A4SheetPage) {
    LabelTemplateTexts t;
    t.perRow = "3";
    t.lMargin = "5";
    t.tMargin = "8";
    t.hGap = "3";
    // Three labels of 50 mm with a left margin of 5 and two gaps of 3 take 5 + 150 + 6 = 161 mm of
    // the 210 mm width, so they fit in one row.
    const QString pdf = write(inputs(templateRow(std::nullopt, t), 3, true, 210, 297), true, "a4.pdf");
    const QString info = runTool("pdfinfo", {pdf}).value_or("");
    // A4 in points: 210 × 72 / 25.4 = 595.28 and 297 × 72 / 25.4 = 841.89.
    EXPECT_NEAR(pageSize(info).first, 595.28, 0.01) << info.toStdString();
    EXPECT_NEAR(pageSize(info).second, 841.89, 0.01) << info.toStdString();
    // The line break right after the 1 matters: without it a count such as 10 would match too.
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.toStdString();
    EXPECT_EQ(text(pdf).count("Tawa Roti"), 3);
}

TEST_F(LabelPdfReadBack, CodesDecodeOnEveryLabelOfASheet) {
    const std::string url = "https://www.zentora.example/511/p/1979?from=label";
    // The barcode covers 1.5 to 31.5 mm and the QR code 34.5 to 48.5 mm, so 3 mm stay blank
    // between them and both end inside the 50 mm label.
    LabelCanvasObject bar = object("{barcode}", 1.5, 1.5, 30, 12);
    LabelCanvasObject qr = object("{qr}", 34.5, 1.5, 14, 14);
    qr.createFrom = "CUSTOM_TEXT";
    qr.createFromText = url;
    LabelTemplateTexts t;
    t.perRow = "4";
    t.lMargin = "3";
    t.tMargin = "3";
    t.hGap = "3";
    // Four labels need 3 + 4 × 50 + 3 × 3 = 212 mm, which the 215 mm sheet holds in one row.
    const QString pdf = write(inputs(templateRow(std::vector{bar, qr}, t), 4, true, 215, 30), true, "sheet.pdf");
    // One picture per label, from the middle of the gap on its left to that on its right:
    // zbar reports equal barcodes of one picture as one symbol.
    constexpr double kDpi = 600, kLabelMm = 50, kGapMm = 3, kLeftMm = 3;
    // Converts millimetres to whole pixels at the resolution given to pdftoppm; kDpi and the "600"
    // below must stay equal. 53 mm become 1252 pixels.
    auto px = [&](double mm) { return QString::number(qRound(mm * kDpi / 25.4)); };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QString base = dir.filePath(QString("label%1").arg(i));
        // The strips start at 1.5, 54.5, 107.5 and 160.5 mm and are 53 mm wide, so each holds one
        // whole label with half a gap on both sides. With -singlefile the tool adds just ".png" to
        // the base name, without a page number.
        ASSERT_TRUE(runTool("pdftoppm", {"-r", "600", "-singlefile", "-x", px(kLeftMm - kGapMm / 2 + i * (kLabelMm + kGapMm)),
                                         "-y", "0", "-W", px(kLabelMm + kGapMm), "-H", px(30), "-png", pdf, base})
                        .has_value());
        const QString decoded = runTool("zbarimg", {"-q", base + ".png"}).value_or("");
        QStringList symbols = decoded.split('\n', Qt::SkipEmptyParts);
        // The order in which zbar reports the two codes does not matter after sorting. The exact
        // comparison also fails on a missing or an extra symbol.
        symbols.sort();
        EXPECT_EQ(symbols, (QStringList{"CODE-128:511-1979", QString::fromStdString("QR-Code:" + url)}))
            << decoded.toStdString();
    }
}

// Not run by ctest: writes the documents worth looking at into $LABEL_RENDER_DIR
// (--gtest_also_run_disabled_tests --gtest_filter='*RenderForLooking*').
TEST_F(LabelPdfReadBack, DISABLED_RenderForLooking) {
    // Without the variable the documents go to the fixture's temporary folder and disappear with
    // it.
    const QString out = qEnvironmentVariable("LABEL_RENDER_DIR", dir.path());
    QDir().mkpath(out);
    auto save = [&](const LabelPrintInputs &in, bool forPrint, const QString &name) {
        const LabelPdf pdf = awaitOrFail(LabelPdfRenderer::generateBytes(in, forPrint));
        QFile f(out + "/" + name);
        // On failure the ASSERT leaves this lambda, not the test, so the remaining documents are
        // still attempted.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdf.bytes);
    };
    save(inputs(templateRow()), false, "sample_preview.pdf");
    save(inputs(templateRow()), true, "sample_print.pdf");
    LabelTemplateTexts sheet;
    sheet.perRow = "3";
    sheet.lMargin = "5";
    sheet.tMargin = "8";
    sheet.hGap = "3";
    // The same sheet as in A4SheetPage, for looking at what that test measures.
    save(inputs(templateRow(std::nullopt, sheet), 3, true, 210, 297), true, "a4_sheet.pdf");
    LabelCanvasObject name = object("{product_name}", 1.5, 1.5, 30, 6);
    name.fontWeight = "bold";
    LabelCanvasObject price = object("{campare_at_price}", 1.5, 8, 30, 5);
    price.title = "MRP";
    price.borderMm = 0.3;
    price.borderStyle = "solid";
    LabelCanvasObject qr = object("{qr}", 33, 1.5, 16, 22);
    // Asks for the code's text as well, in a box 16 mm wide and 22 mm high, taller than the code
    // needs by itself if it is square.
    qr.showCodeText = true;
    save(inputs(templateRow(std::vector{name, price, qr})), true, "qr_label.pdf");
    // The same three objects as the print version, so the two files can be compared side by side.
    save(inputs(templateRow(std::vector{name, price, qr})), false, "qr_label_preview.pdf");
    LabelCanvasObject bar = object("{barcode}", 1.5, 1.5, 30, 12);
    LabelCanvasObject code = object("{qr}", 34.5, 1.5, 14, 14);
    code.createFrom = "CUSTOM_TEXT";
    code.createFromText = "https://www.zentora.example/511/p/1979?from=label";
    LabelTemplateTexts four;
    four.perRow = "4";
    four.lMargin = "3";
    four.tMargin = "3";
    four.hGap = "3";
    // The same layout as in CodesDecodeOnEveryLabelOfASheet, useful when a code there fails to
    // decode.
    save(inputs(templateRow(std::vector{bar, code}, four), 4, true, 215, 30), true, "codes_sheet.pdf");
}

} // namespace label_pdf_readback_test

// Names in the Indian scripts and Urdu on the point-of-sale documents: the invoice (80 mm
// and A4), the kitchen ticket and the end-of-shift report print them shaped, as Qt draws
// them (pdftoppm at 300 dpi against QPainter in the same face and size), embed no font,
// and keep every Latin text and figure readable by pdftotext.
#include "core/pdf/pdf_fonts.h"
#include "features/store/pos/print/pos_ticket_documents.h"

#include "receipt_fixtures.h"
#include "support/await.h"
#include "support/build_paths.h"
#include "support/script_ink.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace receipt_scripts_test {

using namespace receipt_fixtures;
using testing_support::awaitOrFail;

namespace {

constexpr double kDpi = 300;

// Names as Indian shops write them: Hindi, Gujarati, Tamil, Kannada, Bengali, Punjabi, Malayalam,
// Odia, Telugu and Urdu.
const char *const kNames[] = {"तूर दाल 1 kg", "ગોળ 500 g", "துவரம் பருப்பு", "ಬೆಲ್ಲ", "ঘি",
                              "ਦਾਲ",          "അരി",       "ଚାଉଳ",           "ఉప్పు", "تیل"};

QString name(int i) { return QString::fromUtf8(kNames[i]); }

// The words of a name that need a script face ("तूर", "दाल" of "तूर दाल 1 kg").
QStringList foreignWords(const QString &n) {
    QStringList out;
    for (const QString &w : n.split(' ', Qt::SkipEmptyParts))
        if (pdf::needsShaping(pdf::Font::Helvetica, nullptr, w)) out << w;
    return out;
}

QString squeezed(QString s) { return s.remove(QRegularExpression("\\s+")); }

class ScriptDocuments : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *tool : {"pdffonts", "pdftotext", "pdftoppm"})
            if (!haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
        if (!pdf::script_faces::available(pdf::ScriptFace::Devanagari, false))
            GTEST_SKIP() << "the script faces are missing from " << pdf::script_faces::folder().toStdString();
        env.clock()->setMillis(QDateTime(QDate(2026, 12, 17), QTime(18, 30)).toMSecsSinceEpoch());
    }

    // What one document must show: `laid` is its layout, `bytes` what was written.
    void check(const pdf::Document &laid, const QByteArray &bytes, const QString &label) {
        SCOPED_TRACE(label.toStdString());
        const QString pdfPath = writeFile(dir, label + ".pdf", bytes);
        const QString look = qEnvironmentVariable("RECEIPT_RENDER_DIR");
        if (!look.isEmpty()) saveTo(lookDir(look).filePath(label + ".pdf"), bytes);

        // Nothing embedded: the shaped names are outlines, the rest Helvetica.
        const QStringList fontLines = runTool("pdffonts", {pdfPath}).value_or("").split('\n', Qt::SkipEmptyParts);
        QStringList fonts;
        for (const QString &l : fontLines.mid(2)) fonts << l.split(' ', Qt::SkipEmptyParts).value(0);
        fonts.sort();
        EXPECT_EQ(fonts, (QStringList{"Helvetica", "Helvetica-Bold"}));
        EXPECT_FALSE(bytes.contains("FontFile"));

        // Every Latin text and figure as text.
        const QString text = squeezed(runTool("pdftotext", {"-raw", pdfPath, "-"}).value_or(""));
        for (const pdf::Page &page : laid.pages)
            for (const pdf::TextRun *r : page.textRuns())
                for (const pdf::TextPiece &p : pdf::pieceText(r->font, r->face, r->text, r->size).pieces) {
                    if (p.shaped || squeezed(p.text).isEmpty()) continue;
                    EXPECT_TRUE(text.contains(squeezed(p.text)))
                        << "\"" << p.text.toStdString() << "\" of \"" << r->text.toStdString() << "\"";
                }
        EXPECT_FALSE(text.contains('?')) << text.toStdString();

        // Every name's ink where Qt puts it, and not where unshaped drawing would.
        QString shapedTexts;
        for (int pi = 0; pi < int(laid.pages.size()); ++pi) {
            const QString prefix = dir.filePath(label + "-" + QString::number(pi + 1));
            const QString n = QString::number(pi + 1);
            ASSERT_TRUE(runTool("pdftoppm", {"-png", "-gray", "-r", "300", "-f", n, "-l", n, "-singlefile", pdfPath,
                                             prefix}));
            const QImage page(prefix + ".png");
            ASSERT_FALSE(page.isNull());
            if (!look.isEmpty()) page.save(lookDir(look).filePath(label + "-" + n + ".png"));
            for (const script_ink::ShapedPiece &p : script_ink::shapedPieces(laid.pages[size_t(pi)])) {
                shapedTexts += p.text + ' ';
                const script_ink::Comparison c = script_ink::comparePiece(page, p, kDpi);
                EXPECT_TRUE(c.ok()) << p.text.toStdString() << " in \"" << p.runText.toStdString() << "\": "
                                    << script_ink::describe(c).toStdString();
                const script_ink::Comparison unshaped = script_ink::comparePiece(page, p, kDpi, false);
                EXPECT_FALSE(unshaped.ok()) << p.text.toStdString() << " also matches unshaped drawing: "
                                            << script_ink::describe(unshaped).toStdString();
                ++pieces;
            }
        }
        for (int i = 0; i < 10; ++i)
            for (const QString &w : foreignWords(name(i)))
                EXPECT_TRUE(shapedTexts.contains(w)) << w.toStdString() << " is not printed shaped";
    }

    static void saveTo(const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QDir lookDir(const QString &path) {
        QDir().mkpath(path);
        return QDir(path);
    }

    testing_support::TestEnv env;
    QTemporaryDir dir;
    int pieces = 0;
};

ReceiptDocumentArgs indianSale(const QString &paper) {
    ReceiptDocumentArgs a = sampleSale();
    a.paperSize = paper;
    a.items.clear();
    a.taxableAmount = a.totalTax = 0;
    for (int i = 0; i < 10; ++i) {
        a.items.push_back(ReceiptLineItem::fromMap({{"name", kNames[i]},
                                                    {"sku", "42-" + std::to_string(2001 + i)},
                                                    {"qty", 1 + i % 3},
                                                    {"price", 40.0 + 15 * i},
                                                    {"tax_rate", 5.0},
                                                    {"tax_type", "inclusive"}}));
        a.taxableAmount += a.items.back().taxableAmount;
        a.totalTax += a.items.back().taxAmount;
    }
    a.customerName = name(9);
    a.billingName = name(0);
    a.shippingName = name(4);
    return a;
}

} // namespace

TEST_F(ScriptDocuments, InvoiceOnTheRollAndOnA4) {
    for (const char *paper : {"80mm", "A4"}) {
        const ReceiptDocumentArgs a = indianSale(paper);
        const pdf::Document laid =
            layout(a, 1.0, awaitOrFail(pos_receipt_detail::loadLogoBytes()), awaitOrFail(pos_receipt_detail::loadNamasteBytes()));
        check(laid, awaitOrFail(PosReceiptHelper::buildPdfReceiptBytes(a)), QString("invoice-") + paper);
    }
    EXPECT_GE(pieces, 20);
}

TEST_F(ScriptDocuments, KitchenTicket) {
    std::vector<Json> lines;
    for (int i = 0; i < 10; ++i) lines.push_back({{"name", kNames[i]}, {"qty", 1 + i % 2}});
    const QString customer = name(3);
    const pdf::Document laid = pos_ticket_detail::layoutKot(customer, lines, "80mm", "Table 4", name(5));
    check(laid, awaitOrFail(PosReceiptHelper::buildKotPdfBytes(customer, lines, "80mm", "Table 4", name(5))), "kot");
    EXPECT_GE(pieces, 10);
}

TEST_F(ScriptDocuments, EndOfShiftReport) {
    Json methods = Json::array();
    for (int i = 2; i < 10; ++i) methods.push_back({{"method", kNames[i]}, {"amount", 100.0 * i + 0.5}});
    const Json summary = {{"cashier_name", kNames[1]},  {"opening_cash", 500},         {"total_cash_sales", 4250.5},
                          {"other_methods", methods},   {"orders_count", 37},          {"total_revenue", 9810.5},
                          {"expected_cash", 4750.5},    {"closing_cash_reported", 4730.5}, {"cash_difference", -20}};
    const pdf::Document laid = pos_ticket_detail::layoutZReport("80mm", name(0), summary);
    check(laid, awaitOrFail(PosReceiptHelper::buildZReportPdfBytes("80mm", name(0), summary)), "zreport");
    EXPECT_GE(pieces, 10);
}

// A document whose texts all fit WinAnsi is written as before: Helvetica text only, no
// font embedded, no glyph drawn from outlines.
TEST_F(ScriptDocuments, LatinOnlyDocumentsDrawNoGlyphs) {
    const ReceiptDocumentArgs a = sampleSale();
    const pdf::Document laid = layout(a);
    for (const pdf::TextRun *r : laid.pages.at(0).textRuns())
        EXPECT_FALSE(pdf::needsShaping(r->font, r->face, r->text)) << r->text.toStdString();
    for (const QByteArray &bytes :
         {awaitOrFail(PosReceiptHelper::buildPdfReceiptBytes(a)),
          awaitOrFail(PosReceiptHelper::buildKotPdfBytes("Anita", {{{"name", "Masala Chai"}, {"qty", 2}}}, "80mm",
                                                         "Parcel", "Sharma Dhaba"))}) {
        EXPECT_FALSE(bytes.contains("/Subtype /Form"));
        EXPECT_FALSE(bytes.contains("FontFile"));
        const QString pdfPath = writeFile(dir, "latin.pdf", bytes);
        QStringList fonts;
        for (const QString &l : runTool("pdffonts", {pdfPath}).value_or("").split('\n', Qt::SkipEmptyParts).mid(2))
            fonts << l.split(' ', Qt::SkipEmptyParts).value(0);
        fonts.sort();
        EXPECT_EQ(fonts, (QStringList{"Helvetica", "Helvetica-Bold"}));
    }
    // The shaped ones draw their glyphs from forms.
    EXPECT_TRUE(awaitOrFail(PosReceiptHelper::buildPdfReceiptBytes(indianSale("80mm"))).contains("/Subtype /Form"));
}

// Wrapping, column fits and the totals' alignment measure the shaped width: no line of a
// name runs past its cell, and the amounts of the lines still end where they end in Latin.
TEST_F(ScriptDocuments, ShapedNamesFitTheirColumnsOnEveryPaper) {
    for (const char *paper : {"58mm", "80mm", "A4"}) {
        SCOPED_TRACE(paper);
        const pdf::Document laid = layout(indianSale(paper));
        const pdf::Page &page = laid.pages.at(0);
        const double right = page.all<pdf::FrameRect>().at(0)->box.right();
        for (const pdf::TextRun *r : page.textRuns()) {
            EXPECT_NEAR(r->box.w, pdf::textWidth(r->font, r->face, r->text, r->size), 1e-6) << r->text.toStdString();
            EXPECT_LE(r->box.right(), right + 1e-6) << r->text.toStdString();
        }
        // Shaped runs that share a line box with other runs do not overlap them.
        const auto all = page.textRuns();
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = i + 1; j < all.size(); ++j) {
                const pdf::Rect &a = all[i]->box, &b = all[j]->box;
                if (!pdf::needsShaping(all[i]->font, nullptr, all[i]->text) &&
                    !pdf::needsShaping(all[j]->font, nullptr, all[j]->text))
                    continue;
                const bool apart = a.right() <= b.x + 1e-6 || b.right() <= a.x + 1e-6 || a.bottom() <= b.y + 1e-6 ||
                                   b.bottom() <= a.y + 1e-6;
                EXPECT_TRUE(apart) << all[i]->text.toStdString() << " / " << all[j]->text.toStdString();
            }
    }
}

} // namespace receipt_scripts_test

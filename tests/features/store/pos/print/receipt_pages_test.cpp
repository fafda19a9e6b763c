// Long documents: an A4 invoice continues on further sheets with its item heading and a
// page count, roll documents are cut into roll pages the writer accepts, between lines,
// and a word wider than its column breaks between characters.
#include "core/pdf/pdf_writer.h"
#include "core/utils/money_format.h"
#include "receipt_fixtures.h"
#include "support/await.h"
#include "support/test_env.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <map>

namespace receipt_pages_test {

using namespace receipt_fixtures;
using testing_support::awaitOrFail;

namespace {

// The PDF page-size limit is 14,400 points; roll pages stay below it with room to spare.
constexpr double kRollPageLimit = 14000;

// Short enough for one line of the 57 mm roll's name column, so a reader sees it whole.
QString itemName(int i) { return QStringLiteral("Rice%1").arg(i, 4, 10, QLatin1Char('0')); }

// A sale of `lines` lines of 10.00 each, every section on.
ReceiptDocumentArgs saleOf(int lines, const QString &paper) {
    ReceiptDocumentArgs a = sampleSale();
    a.paperSize = paper;
    a.items.clear();
    for (int i = 1; i <= lines; ++i)
        a.items.push_back(ReceiptLineItem::fromMap(
            {{"name", itemName(i).toStdString()}, {"sku", "SKU-" + std::to_string(i)}, {"qty", 1}, {"price", 10.0}}));
    a.totalPrice = 10.0 * lines;
    a.totalDiscount = 0;
    a.taxableAmount = 10.0 * lines;
    a.totalTax = 0;
    a.packagingCost = 0;
    a.netPayable = 10.0 * lines;
    a.amountPaid = a.netPayable;
    a.balanceDue = 0;
    a.payments = {Json{{"method", "cash"}, {"amount", a.netPayable}}};
    return a;
}

// How often each text run occurs across the document's pages.
std::map<QString, int> runCounts(const pdf::Document &d) {
    std::map<QString, int> out;
    for (const pdf::Page &p : d.pages)
        for (const auto *r : p.textRuns()) ++out[r->text];
    return out;
}

int pagesHolding(const pdf::Document &d, const QString &text) {
    int n = 0;
    for (const pdf::Page &p : d.pages) {
        for (const auto *r : p.textRuns())
            if (r->text == text) {
                ++n;
                break;
            }
    }
    return n;
}

// Every run lies on its page, inside the given margins.
void expectRunsInside(const pdf::Document &d, double top, double bottom) {
    for (size_t i = 0; i < d.pages.size(); ++i) {
        const pdf::Page &p = d.pages[i];
        for (const auto *r : p.textRuns()) {
            EXPECT_GE(r->box.y, top - 1e-6) << "page " << i + 1 << ": " << r->text.toStdString();
            EXPECT_LE(r->box.bottom(), p.height - bottom + 1e-6) << "page " << i + 1 << ": " << r->text.toStdString();
        }
    }
}

QString pageText(const pdf::Page &p) {
    QString out;
    for (const auto *r : p.textRuns()) out += r->text + '\n';
    return out;
}

} // namespace

TEST(ReceiptPages, AnA4InvoiceKeepsEveryLineOnFurtherSheets) {
    testing_support::TestEnv env;
    // A sale that fits the sheet stays one page, without a page count.
    const pdf::Document one = layout(saleOf(10, "a4"));
    ASSERT_EQ(one.pages.size(), 1u);
    EXPECT_FALSE(pageText(one.pages[0]).contains("Page 1 of"));

    for (const int lines : {25, 60, 200}) {
        SCOPED_TRACE(lines);
        const ReceiptDocumentArgs a = saleOf(lines, "a4");
        const pdf::Document d = layout(a);
        ASSERT_GE(d.pages.size(), 2u);
        const int pages = int(d.pages.size());
        for (const pdf::Page &p : d.pages) {
            EXPECT_NEAR(p.width, 595.28, 0.01);
            EXPECT_NEAR(p.height, 841.89, 0.01);
        }
        // Nothing below the bottom margin but the page count, which sits inside it.
        expectRunsInside(d, 24, 0);
        for (int i = 0; i < pages; ++i) {
            const QString count = QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages);
            EXPECT_TRUE(pageText(d.pages[i]).contains(count)) << count.toStdString();
            for (const auto *r : d.pages[i].textRuns())
                if (!r->text.startsWith("Page ")) {
                    EXPECT_LE(r->box.bottom(), d.pages[i].height - 24 + 1e-6);
                }
        }
        const auto counts = runCounts(d);
        for (int i = 1; i <= lines; ++i) EXPECT_EQ(counts.count(itemName(i)) ? counts.at(itemName(i)) : 0, 1) << i;
        const QString net = "NET PAYABLE : " + MoneyFormat::rs(a.netPayable);
        EXPECT_EQ(counts.count(net) ? counts.at(net) : 0, 1);
        EXPECT_TRUE(pageText(d.pages.back()).contains(net));
        EXPECT_TRUE(pageText(d.pages.back()).contains("THANK YOU. VISIT US AGAIN"));
        // Every sheet that holds lines of the table starts them under the heading.
        int withItems = 0;
        for (const pdf::Page &p : d.pages) {
            const QString t = pageText(p);
            if (!t.contains("Rice")) continue;
            ++withItems;
            EXPECT_TRUE(t.contains("ITEM NAME"));
        }
        EXPECT_EQ(pagesHolding(d, "ITEM NAME"), withItems);
        // The lines stay in order.
        double lastPage = 0, lastY = -1;
        for (int i = 1; i <= lines; ++i) {
            for (size_t pi = 0; pi < d.pages.size(); ++pi)
                for (const auto *r : d.pages[pi].textRuns())
                    if (r->text == itemName(i)) {
                        EXPECT_TRUE(pi > lastPage || (pi == lastPage && r->box.y > lastY)) << i;
                        lastPage = double(pi);
                        lastY = r->box.y;
                    }
        }
    }
}

TEST(ReceiptPages, LongRollDocumentsBecomeRollPagesCutBetweenLines) {
    testing_support::TestEnv env;
    for (const QString paper : {"80mm", "58mm"}) {
        SCOPED_TRACE(paper.toStdString());
        const ReceiptDocumentArgs a = saleOf(600, paper);
        const pdf::Document d = layout(a);
        ASSERT_GE(d.pages.size(), 2u);
        double total = 0;
        for (const pdf::Page &p : d.pages) {
            EXPECT_LE(p.height, kRollPageLimit);
            EXPECT_EQ(p.width, d.pages[0].width);
            total += p.height;
            // No line of text is cut: each run lies wholly on its page.
            for (const auto *r : p.textRuns()) {
                EXPECT_GE(r->box.y, -1e-6) << r->text.toStdString();
                EXPECT_LE(r->box.bottom(), p.height + 1e-6) << r->text.toStdString();
            }
        }
        // The pages are the one long roll, cut: together as tall as its content.
        const pdf::Document shorter = layout(saleOf(10, paper));
        EXPECT_GT(total, 600 * 10.0);
        const auto counts = runCounts(d);
        for (int i = 1; i <= 600; ++i) EXPECT_EQ(counts.count(itemName(i)) ? counts.at(itemName(i)) : 0, 1) << i;
        EXPECT_EQ(counts.count("NET PAYABLE : Rs 6,000.00"), 1u);
        EXPECT_EQ(shorter.pages.size(), 1u);
        const QByteArray bytes = awaitOrFail(PosReceiptHelper::buildPdfReceiptBytes(a));
        EXPECT_TRUE(bytes.startsWith("%PDF-"));
    }
}

TEST(ReceiptPages, AWordWiderThanItsColumnBreaksBetweenCharacters) {
    testing_support::TestEnv env;
    ReceiptDocumentArgs a = saleOf(1, "80mm");
    const QString word(10000, QLatin1Char('W'));
    a.items[0].name = word;
    const pdf::Document d = layout(a);
    QString joined;
    double widest = 0;
    for (const pdf::Page &p : d.pages) {
        EXPECT_LE(p.height, kRollPageLimit);
        for (const auto *r : p.textRuns())
            if (!r->text.isEmpty() && r->text.count('W') == r->text.size() && r->font == pdf::Font::HelveticaBold &&
                r->size > 8) {
                joined += r->text;
                widest = std::max(widest, r->box.w);
            }
    }
    EXPECT_EQ(joined, word);
    EXPECT_LT(widest, d.pages[0].width / 2);
    EXPECT_TRUE(awaitOrFail(PosReceiptHelper::buildPdfReceiptBytes(a)).startsWith("%PDF-"));

    // The kitchen ticket: a long name and many lines.
    std::vector<Json> lines;
    for (int i = 1; i <= 600; ++i) lines.push_back(Json{{"name", "Paneer Tikka " + std::to_string(i)}, {"qty", 1}});
    lines.push_back(Json{{"name", word.toStdString()}, {"qty", 2}});
    const QByteArray kot = awaitOrFail(PosReceiptHelper::buildKotPdfBytes("Asha", lines, "80mm", "T1", "Store"));
    EXPECT_TRUE(kot.startsWith("%PDF-"));
}

TEST(ReceiptPages, AWriterFailureNamesItsStep) {
    pdf::Document d;
    pdf::Page tall;
    tall.width = 226;
    tall.height = 20000;
    pdf::TextRun t;
    t.text = "x";
    t.box = {10, 10, 5, 10};
    t.baseline = 18;
    tall.elements.emplace_back(t);
    d.pages.push_back(tall);
    try {
        pdf::writePdf(d);
        FAIL() << "a page of 20,000 points was written";
    } catch (const pdf::PdfError &e) {
        const QString what = QString::fromUtf8(e.what());
        EXPECT_TRUE(what.contains("setting the page size")) << e.what();
        EXPECT_TRUE(what.contains("14,400")) << e.what();
        EXPECT_FALSE(what.contains("PNG")) << e.what();
    }
}

// The written documents read back with poppler: every item name once and the net payable.
TEST(ReceiptPages, LongInvoicesReadBack) {
    for (const char *tool : {"pdftotext", "pdfinfo"})
        if (!haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    testing_support::TestEnv env;
    QTemporaryDir dir;
    struct Case {
        int lines;
        const char *paper;
    };
    for (const Case c : {Case{200, "a4"}, Case{1000, "80mm"}}) {
        SCOPED_TRACE(c.paper);
        const ReceiptDocumentArgs a = saleOf(c.lines, c.paper);
        const QString pdf = writeFile(dir, QString::fromLatin1(c.paper) + ".pdf",
                                      awaitOrFail(PosReceiptHelper::buildPdfReceiptBytes(a)));
        const QString info = runTool("pdfinfo", {pdf}).value_or("");
        const int pages = QRegularExpression("Pages:\\s+(\\d+)").match(info).captured(1).toInt();
        EXPECT_GE(pages, 2) << info.toStdString();
        const QString text = runTool("pdftotext", {pdf, "-"}).value_or("");
        for (int i = 1; i <= c.lines; ++i) EXPECT_EQ(text.count(itemName(i)), 1) << i;
        const QString net = "NET PAYABLE : " + MoneyFormat::rs(a.netPayable);
        EXPECT_EQ(text.count(net), 1) << net.toStdString();
        EXPECT_EQ(text.count("NET PAYABLE"), 1);
    }
}

} // namespace receipt_pages_test

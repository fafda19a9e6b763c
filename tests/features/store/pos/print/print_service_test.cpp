// The Qt print service: band rendering, refused jobs, the system print dialog's print
// to file, and a real CUPS PDF queue when this machine has one.
#include "features/store/pos/print/pos_receipt_print.h"
#include "platform/print_service.h"
#include "receipt_fixtures.h"
#include "support/await.h"
#include "support/test_env.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace print_service_test {

using namespace receipt_fixtures;
using testing_support::awaitOrFail;
using testing_support::pollUntil;

namespace {

// Builds real invoice PDFs and sends them through the Qt print service, then measures what comes
// out. The band test compares pixels in memory; the dialog and queue tests print to a file and
// read its page size back with pdfinfo. Printing through the dialog runs as a started task while
// the test itself finds the open dialog, fills it in and closes it, and only then waits for the
// result. Tests that need a tool or a queue of the machine skip themselves when it is absent.
QByteArray invoicePdf(const QString &paper) {
    ReceiptDocumentArgs a = sampleSale();
    a.paperSize = paper;
    return awaitOrFail(PosReceiptHelper::buildPdfReceiptBytes(a));
}

// "Page size: 226.77 x 612.3 pts" of pdfinfo, in points.
std::optional<QSizeF> pdfPageSize(const QString &path) {
    // An empty result covers both a failed run and output without a page size. The queue test uses
    // it to tell that a file is not readable yet.
    const auto info = runTool("pdfinfo", {path});
    if (!info) return std::nullopt;
    const auto m = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(*info);
    if (!m.hasMatch()) return std::nullopt;
    return QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
}

// Page 0 only. The size is returned by value, so the loaded document may go right after it.
QSizeF ownPageSize(const QByteArray &pdf) { return platform::print_detail::loadPdf(pdf)->pagePointSize(0); }

// The service does not hand out its dialog, so it is looked up among the application's top-level
// windows. Null means that none is visible yet, which lets callers poll.
QPrintDialog *shownPrintDialog() {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<QPrintDialog *>(w); d && d->isVisible()) return d;
    }
    return nullptr;
}

} // namespace

// Mean difference of coverage between two renders, looked at from a distance: text
// edges may sit a fraction of a pixel apart, a misplaced band does not.
double coarseDifference(const QImage &a, const QImage &b) {
    // At a quarter of the size each pixel blends about 4 x 4 originals, which evens out small
    // shifts of an edge. Both renders are brought to the size taken from a, which must be at least
    // 4 pixels each way.
    const QSize small(a.width() / 4, a.height() / 4);
    const QImage sa = a.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage sb = b.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum = 0;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x) sum += std::abs(qAlpha(sa.pixel(x, y)) - qAlpha(sb.pixel(x, y)));
    // The mean per pixel, on the alpha scale of 0 to 255.
    return sum / (small.width() * small.height());
}

TEST(PrintService, PagesRenderedInBandsMeetExactlyAndMatchAWholeRender) {
    testing_support::TestEnv env;
    auto doc = platform::print_detail::loadPdf(invoicePdf("80mm"));
    const QSizeF pt = doc->pagePointSize(0);
    // Two pixels per point, with fractions cut off.
    const QSize pixels(int(pt.width() * 2), int(pt.height() * 2));
    const auto render = [&](int bandRows, int *bands) {
        QImage out(pixels, QImage::Format_ARGB32);
        // Red marks rows that no band covers, so a gap shows up in the comparison below.
        out.fill(Qt::red);
        QPainter p(&out);
        // Copies each band with its alpha instead of blending it over the red; otherwise the red
        // would show through clear parts and the alpha checks would mean nothing.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        platform::print_detail::renderPageInBands(*doc, 0, pixels, bandRows, [&](const QImage &band, int top) {
            EXPECT_LE(band.height(), bandRows);
            EXPECT_EQ(band.width(), pixels.width());
            p.drawImage(0, top, band);
            ++*bands;
        });
        return out;
    };
    int many = 0, one = 0;
    const QImage banded = render(97, &many);
    const QImage single = render(pixels.height(), &one);
    // Rounded up, since the last band may be shorter: 1224 rows make 12 full bands of 97 and one
    // of 60, and (1224 + 96) / 97 gives 13.
    EXPECT_EQ(many, (pixels.height() + 96) / 97);
    EXPECT_EQ(one, 1);
    // Bands leave no seam: at most a rounding step apart from one render of the page.
    int worst = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const QRgb a = banded.pixel(x, y), b = single.pixel(x, y);
            worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                              std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    }
    EXPECT_LE(worst, 1);
    // Both renders above go through the band code, so a mistake they share would show only against
    // the document's own render of the page.
    EXPECT_LT(coarseDifference(banded, doc->render(0, pixels).convertToFormat(QImage::Format_ARGB32)), 12.0);
}

TEST(PrintService, RefusesWhatItCannotPrint) {
    testing_support::TestEnv env;
    auto service = platform::makeQtPrintService();
    // No such queue should exist, so a job for it has to end in an exception and not in a quiet
    // false.
    const platform::PrinterInfo missing{"Nowhere", "zentora_no_such_printer", false};
    EXPECT_THROW(awaitOrFail(service->directPrintPdf(missing, invoicePdf("80mm"), "Invoice_1", std::nullopt)),
                 std::runtime_error);
    EXPECT_THROW(awaitOrFail(service->directPrintPdf(missing, "not a pdf", "Invoice_1", std::nullopt)),
                 std::runtime_error);
    // A dialog without its window opens nothing.
    EXPECT_FALSE(awaitOrFail(service->printWithDialog(invoicePdf("80mm"), "Invoice_1",
                                                      receipt_print::printFormatForPaper("80mm"), nullptr)));
    // Without a registered service the registry offers no printers and prints nothing.
    platform::Registry::setPrintService(nullptr);
    // Even with nothing registered the registry returns an object that can be called. The other
    // tests make their own service, so clearing the registry does not touch them.
    EXPECT_TRUE(awaitOrFail(platform::Registry::printService()->listPrinters()).empty());
}

TEST(PrintService, SystemDialogPrintsToAPdfFileOrIsCancelled) {
    testing_support::TestEnv env;
    if (!haveTool("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    auto service = platform::makeQtPrintService();
    QWidget parent;
    parent.resize(800, 600);
    // The dialog needs a parent window; with a null one the service returns false, as the test
    // above shows.
    parent.show();
    QTemporaryDir dir;
    const QString out = dir.filePath("invoice.pdf");

    for (const QString &paper : {QString("80mm"), QString("a4")}) {
        // Without this the A4 round could measure the file left by the 80mm round.
        QFile::remove(out);
        const QByteArray pdf = invoicePdf(paper);
        // Started but not awaited: the task cannot finish until the dialog is closed, and the code
        // below is what closes it.
        QCoro::Task<bool> printing =
            service->printWithDialog(pdf, "Invoice_7-12", receipt_print::printFormatForPaper(paper), &parent);
        QPrintDialog *dialog = nullptr;
        ASSERT_TRUE(pollUntil([&] { return (dialog = shownPrintDialog()) != nullptr; }));
        // These are object names inside Qt's own dialog, not the application's, so both are
        // checked before use.
        auto *printers = dialog->findChild<QComboBox *>("printers");
        auto *file = dialog->findChild<QLineEdit *>("filename");
        ASSERT_TRUE(printers && file) << "the system dialog's printer list and file field";
        // findText gives -1 when the entry is missing, and selecting that would choose no printer.
        const int toFile = printers->findText("Print to File (PDF)");
        ASSERT_GE(toFile, 0);
        printers->setCurrentIndex(toFile);
        file->setText(out);
        // Accepting comes last, as it closes the dialog with the printer and file chosen by then.
        dialog->accept();
        EXPECT_TRUE(awaitOrFail(std::move(printing)));
        const auto size = pdfPageSize(out);
        ASSERT_TRUE(size) << "no PDF written to " << out.toStdString();
        // The paper the dialog was handed: the format's width; a roll as tall as the page.
        const QSizeF expected = paper == "a4" ? QSizeF(595.2756, 841.8898) : ownPageSize(pdf);
        EXPECT_NEAR(size->width(), expected.width(), 1.0) << paper.toStdString();
        EXPECT_NEAR(size->height(), expected.height(), 1.0) << paper.toStdString();
        EXPECT_TRUE(runTool("pdfinfo", {out})->contains("Invoice_7-12")) << "the job name is the document's title";
    }

    QCoro::Task<bool> cancelled =
        service->printWithDialog(invoicePdf("80mm"), "Invoice_7-12", receipt_print::printFormatForPaper("80mm"), &parent);
    QPrintDialog *dialog = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (dialog = shownPrintDialog()) != nullptr; }));
    dialog->reject();
    // Cancelling is a normal outcome: the result is false and nothing is thrown.
    EXPECT_FALSE(awaitOrFail(std::move(cancelled)));
}

TEST(PrintService, PrintsAnInvoiceToACupsPdfQueue) {
    testing_support::TestEnv env;
    if (!haveTool("lpstat")) GTEST_SKIP() << "no CUPS on this machine (lpstat not found)";
    if (!haveTool("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    const auto devices = runTool("lpstat", {"-v"});
    if (!devices) GTEST_SKIP() << "the CUPS scheduler is not running (lpstat -v failed)";
    QString queue;
    for (const QString &line : devices->split('\n')) {
        // Takes the queue name from a line such as "device for PDF: cups-pdf:/", here "PDF". The
        // first match wins.
        const auto m = QRegularExpression(R"(^device for (.+): cups-pdf:)").match(line);
        if (m.hasMatch()) {
            queue = m.captured(1);
            break;
        }
    }
    if (queue.isEmpty()) GTEST_SKIP() << "no CUPS PDF queue (printer-driver-cups-pdf) is set up";
    // lpstat and Qt may list different queues, and the service prints through Qt.
    if (QPrinterInfo::printerInfo(queue).isNull()) GTEST_SKIP() << "Qt does not list the CUPS queue " << queue.toStdString();

    // Where cups-pdf writes: its Out setting, ${HOME} being the printing user's home.
    QString outDir = "${HOME}/PDF";
    QFile conf("/etc/cups/cups-pdf.conf");
    if (conf.open(QIODevice::ReadOnly)) {
        for (const QString &line : QString::fromUtf8(conf.readAll()).split('\n')) {
            // Anchored to the start of the line, so an entry commented out with # is passed over
            // and the default stays. If several entries match, the last one counts.
            const auto m = QRegularExpression(R"(^\s*Out\s+(\S+))").match(line);
            if (m.hasMatch()) outDir = m.captured(1);
        }
    }
    const passwd *pw = getpwuid(getuid());
    // Done after reading the settings, because the configured path may hold the same placeholders
    // as the default. getpwuid may return null, hence the fallbacks.
    outDir.replace("${HOME}", pw ? QString::fromLocal8Bit(pw->pw_dir) : QDir::homePath());
    outDir.replace("${USER}", pw ? QString::fromLocal8Bit(pw->pw_name) : QString());

    // Process id and time make the name unique, so a file from an earlier run is not taken for
    // this one. It has only letters and digits, which a file name can carry unchanged.
    const QString job = QStringLiteral("zentoracups%1x%2").arg(getpid()).arg(QDateTime::currentMSecsSinceEpoch());
    const QByteArray pdf = invoicePdf("80mm");
    auto service = platform::makeQtPrintService();
    const auto printers = awaitOrFail(service->listPrinters());
    // The printer is taken from the service's own list, so listing is tested along with printing.
    const auto printer = receipt_print::findPrinter(printers, queue);
    ASSERT_TRUE(printer) << "the service lists the queue " << queue.toStdString();
    ASSERT_TRUE(awaitOrFail(service->directPrintPdf(*printer, pdf, job, receipt_print::printFormatForPaper("80mm")),
                            std::chrono::seconds(60)));

    // The file is there once the backend finished writing it: pdfinfo reads it whole.
    QString written;
    std::optional<QSizeF> size;
    // The result of the polling is not checked here; the two variables tell the outcomes apart. No
    // file found means a skip, while a file whose size cannot be read is a failure.
    pollUntil(
        [&] {
            for (const QFileInfo &f : QDir(outDir).entryInfoList({"*.pdf"}, QDir::Files)) {
                // The job name need only be part of the file name, which leaves room for anything
                // the backend adds to it.
                if (f.fileName().contains(job)) written = f.absoluteFilePath();
            }
            // The size is assigned inside the condition, so a half-written file yields none and
            // polling goes on.
            return !written.isEmpty() && (size = pdfPageSize(written));
        },
        std::chrono::seconds(60));
    if (written.isEmpty()) GTEST_SKIP() << "queue " << queue.toStdString() << " took the job but wrote nothing to "
                                        << outDir.toStdString() << " within 60 s";
    ASSERT_TRUE(size) << "unreadable output " << written.toStdString();
    // Removed before the comparisons, so the file is gone even when they fail.
    QFile::remove(written);
    const QSizeF own = ownPageSize(pdf);
    // 80 mm at 72 points per 25.4 mm is 226.77.
    EXPECT_NEAR(size->width(), 226.77, 1.5);
    EXPECT_NEAR(size->height(), own.height(), 1.5);
}

} // namespace print_service_test

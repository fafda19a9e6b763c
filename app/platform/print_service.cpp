#include "platform/print_service.h"

#include "platform/platform_services.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <stdexcept>

namespace platform {
namespace print_detail {

std::unique_ptr<QPdfDocument> loadPdf(const QByteArray &pdf) {
    auto doc = std::make_unique<QPdfDocument>();
    // The buffer is the document's child: it must live as long as the document reads it.
    auto *buffer = new QBuffer(doc.get());
    buffer->setData(pdf);
    buffer->open(QIODevice::ReadOnly);
    doc->load(buffer);
    if (doc->status() != QPdfDocument::Status::Ready || doc->pageCount() < 1)
        throw std::runtime_error("The document could not be read for printing");
    return doc;
}

void renderPageInBands(QPdfDocument &doc, int page, QSize pixelSize, int bandRows,
                       const std::function<void(const QImage &band, int top)> &draw) {
    bandRows = std::max(1, bandRows);
    for (int top = 0; top < pixelSize.height(); top += bandRows) {
        const int rows = std::min(bandRows, pixelSize.height() - top);
        QPdfDocumentRenderOptions options;
        options.setScaledSize(pixelSize);
        // Qt Pdf scales a clipped render by (right - left) / width, and QRect's right edge
        // is one short of left + width: a clip one pixel larger each way keeps the scale
        // of the whole page, so the bands meet exactly.
        options.setScaledClipRect(QRect(0, top, pixelSize.width() + 1, rows + 1));
        const QImage band = doc.render(page, QSize(pixelSize.width(), rows), options);
        if (band.isNull()) throw std::runtime_error("A page could not be rendered for printing");
        draw(band, top);
    }
}

} // namespace print_detail

namespace {

// Rows per rendered band: an 80 mm roll at 1200 dpi is under 20 MB a band.
constexpr int kBandRows = 1024;

// The paper of page `page`: the format's width and height, or on a roll the format's
// width and the page's own height (scaled with the width); no format: the page's size.
QSizeF paperOf(const QPdfDocument &doc, int page, const std::optional<PrintPageFormat> &format) {
    const QSizeF own = doc.pagePointSize(page);
    if (!format || !(format->width > 0)) return own;
    if (!format->isRoll()) return {format->width, format->height};
    const double height = own.width() > 0 ? own.height() * format->width / own.width() : own.height();
    return {format->width, height};
}

// Paper of `points` drawn edge to edge: the document carries its own margins, and the
// printer's minimum margins must not push it about.
QPageLayout paperLayout(QSizeF points, QMarginsF margins = {}) {
    QPageLayout layout(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch), QPageLayout::Portrait,
                       margins, QPageLayout::Point);
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

// Draws every page of every document on the paper at the printer's resolution: as
// built, shrunk only when the paper is smaller, centred across and from the top edge.
// `beforePage` gets the document and its page before each page starts.
using Docs = std::vector<std::unique_ptr<QPdfDocument>>;
bool paintPages(QPrinter &printer, const Docs &docs,
                const std::function<void(const QPdfDocument &doc, int page)> &beforePage) {
    QPainter painter;
    bool first = true;
    for (const auto &d : docs) {
        QPdfDocument &doc = *d;
        for (int page = 0; page < doc.pageCount(); ++page) {
            beforePage(doc, page);
            if (first) {
                first = false;
                if (!painter.begin(&printer)) return false;
            } else if (!printer.newPage()) {
                painter.end();
                return false;
            }
            const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
            const QSizeF own = doc.pagePointSize(page);
            if (own.isEmpty() || area.isEmpty()) continue;
            const double pointsToPixels = printer.resolution() / 72.0;
            const double scale = pointsToPixels * std::min({1.0, area.width() / (own.width() * pointsToPixels),
                                                            area.height() / (own.height() * pointsToPixels)});
            const QSize pixels(std::max(1, int(std::lround(own.width() * scale))),
                               std::max(1, int(std::lround(own.height() * scale))));
            // Device coordinates start at the paint rectangle's corner.
            const double left = (area.width() - pixels.width()) / 2.0;
            print_detail::renderPageInBands(doc, page, pixels, kBandRows, [&](const QImage &band, int top) {
                painter.drawImage(QPointF(left, top), band);
            });
        }
    }
    return first ? false : painter.end();
}

Docs loadAll(const std::vector<QByteArray> &parts) {
    if (parts.empty()) throw std::runtime_error("The document could not be read for printing");
    Docs docs;
    for (const QByteArray &part : parts) docs.push_back(print_detail::loadPdf(part));
    return docs;
}

// Resumes the awaiting print once the system dialog finished or was destroyed.
class DialogWait : public QObject {
    Q_OBJECT
public:
    bool done = false;
    int code = QDialog::Rejected;
    void finish(int result) {
        if (done) return;
        done = true;
        code = result;
        emit finished();
    }
signals:
    void finished();
};

class QtPrintService final : public PrintService {
public:
    QCoro::Task<std::vector<PrinterInfo>> listPrinters() override {
        std::vector<PrinterInfo> out;
        const QString defaultName = QPrinterInfo::defaultPrinterName();
        for (const QPrinterInfo &p : QPrinterInfo::availablePrinters()) {
            out.push_back({p.description(), p.printerName(), p.isDefault() || p.printerName() == defaultName});
        }
        co_return out;
    }

    QCoro::Task<bool> directPrintPdf(PrinterInfo printer, QByteArray pdf, QString jobName,
                                     std::optional<PrintPageFormat> format) override {
        std::vector<QByteArray> parts;
        parts.push_back(std::move(pdf));
        co_return co_await directPrintPdfParts(std::move(printer), std::move(parts), std::move(jobName), format);
    }

    QCoro::Task<bool> printWithDialog(QByteArray pdf, QString jobName, PrintPageFormat format,
                                      QPointer<QWidget> parent) override {
        std::vector<QByteArray> parts;
        parts.push_back(std::move(pdf));
        co_return co_await printPdfPartsWithDialog(std::move(parts), std::move(jobName), format, std::move(parent));
    }

    QCoro::Task<bool> directPrintPdfParts(PrinterInfo printer, std::vector<QByteArray> parts, QString jobName,
                                          std::optional<PrintPageFormat> format) override {
        const Docs docs = loadAll(parts);
        const QPrinterInfo info = QPrinterInfo::printerInfo(printer.url);
        if (info.isNull()) throw std::runtime_error(("Printer \"" + printer.displayName() + "\" is not available").toStdString());
        QPrinter qp(info, QPrinter::HighResolution);
        qp.setDocName(jobName.isEmpty() ? kDefaultJobName : jobName);
        qp.setFullPage(true);
        const auto setPaper = [&](const QPdfDocument &doc, int page) {
            qp.setPageLayout(paperLayout(paperOf(doc, page, format)));
        };
        co_return paintPages(qp, docs, setPaper);
    }

    QCoro::Task<bool> printPdfPartsWithDialog(std::vector<QByteArray> parts, QString jobName, PrintPageFormat format,
                                              QPointer<QWidget> parent) override {
        if (!parent) co_return false;
        const Docs docs = loadAll(parts);
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setDocName(jobName.isEmpty() ? kDefaultJobName : jobName);
        const QSizeF paper = paperOf(*docs.front(), 0, format);
        printer->setFullPage(true);
        printer->setPageLayout(paperLayout(
            paper, QMarginsF(format.marginLeft, format.marginTop, format.marginRight, format.marginBottom)));

        QPointer<QPrintDialog> dialog = new QPrintDialog(printer.get(), parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->setWindowModality(Qt::WindowModal);
        const auto waiting = std::make_shared<DialogWait>();
        DialogWait *wait = waiting.get();
        QObject::connect(dialog.data(), &QDialog::finished, wait, &DialogWait::finish);
        QObject::connect(dialog.data(), &QObject::destroyed, wait, [wait] { wait->finish(QDialog::Rejected); });
        dialog->open();
        if (!wait->done) co_await qCoro(wait, &DialogWait::finished);
        if (dialog) dialog->deleteLater();
        if (wait->code != QDialog::Accepted || !parent) co_return false;
        // A printer keeps the paper the dialog ended with. The dialog also puts its
        // default paper on a PDF file, which has none: the file keeps the invoice's page.
        if (printer->outputFormat() == QPrinter::PdfFormat) printer->setPageLayout(paperLayout(paper));
        co_return paintPages(*printer, docs, [](const QPdfDocument &, int) {});
    }

};

class NoPrinterPrintService final : public PrintService {
public:
    QCoro::Task<std::vector<PrinterInfo>> listPrinters() override { co_return std::vector<PrinterInfo>{}; }
    QCoro::Task<bool> directPrintPdf(PrinterInfo, QByteArray, QString, std::optional<PrintPageFormat>) override {
        co_return false;
    }
    QCoro::Task<bool> printWithDialog(QByteArray, QString, PrintPageFormat, QPointer<QWidget>) override {
        co_return false;
    }
    QCoro::Task<bool> directPrintPdfParts(PrinterInfo, std::vector<QByteArray>, QString,
                                          std::optional<PrintPageFormat>) override {
        co_return false;
    }
    QCoro::Task<bool> printPdfPartsWithDialog(std::vector<QByteArray>, QString, PrintPageFormat,
                                              QPointer<QWidget>) override {
        co_return false;
    }
};

std::shared_ptr<PrintService> &printServiceSlot() {
    static std::shared_ptr<PrintService> slot;
    return slot;
}

} // namespace

std::shared_ptr<PrintService> makeQtPrintService() { return std::make_shared<QtPrintService>(); }
std::shared_ptr<PrintService> makeNoPrinterPrintService() { return std::make_shared<NoPrinterPrintService>(); }

std::shared_ptr<PrintService> Registry::printService() {
    if (!printServiceSlot()) printServiceSlot() = makeNoPrinterPrintService();
    return printServiceSlot();
}

void Registry::setPrintService(std::shared_ptr<PrintService> s) { printServiceSlot() = std::move(s); }

} // namespace platform

#include "print_service.moc"

#pragma once
// The system's printers: listing them, printing finished PDF bytes straight to one, and
// printing through the system print dialog. Documents arrive finished; the service
// never lays them out again.
#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPdfDocument;

namespace platform {

struct PrinterInfo {
    QString name;  // shown to the user; empty when the system gives none
    QString url;   // the identifier the service prints to
    bool isDefault = false;

    // The name, or the URL when the system gave no name.
    QString displayName() const { return name.isEmpty() ? url : name; }
    friend bool operator==(const PrinterInfo &, const PrinterInfo &) = default;
};

// Paper size and margins in PDF points (72 to the inch).
struct PrintPageFormat {
    double width = 0;
    double height = 0;  // 0 or infinite on a roll: each page as tall as its content
    double marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;

    bool isRoll() const { return !(height > 0) || !std::isfinite(height); }
    friend bool operator==(const PrintPageFormat &, const PrintPageFormat &) = default;
};

// The job name a print gets when its caller gives none.
inline const QString kDefaultJobName = QStringLiteral("Document");

class PrintService {
public:
    virtual ~PrintService() = default;

    // The system's printers, in the system's order.
    virtual QCoro::Task<std::vector<PrinterInfo>> listPrinters() = 0;

    // Prints every page of `pdf` to `printer` as it is, without a dialog and without the
    // printer's own page settings: each page on paper of `format`'s width and height (a
    // roll: the page's own height), edge to edge. No format: each page at its own size.
    // True when the job went to the printer, false when the printer would not start it;
    // an unreadable document or an unknown printer throws.
    virtual QCoro::Task<bool> directPrintPdf(PrinterInfo printer, QByteArray pdf, QString jobName,
                                             std::optional<PrintPageFormat> format) = 0;

    // Opens the system print dialog over `parent`, set to the job name and `format`
    // with its margins, and prints to what the user chose (a printer or a PDF file).
    // False when the dialog was cancelled or `parent` went away first.
    virtual QCoro::Task<bool> printWithDialog(QByteArray pdf, QString jobName, PrintPageFormat format,
                                              QPointer<QWidget> parent) = 0;

    // As the two calls above, for a document made in several parts (each a PDF): the
    // pages of every part, in order, go out as one job. An unreadable part throws
    // before anything is printed.
    virtual QCoro::Task<bool> directPrintPdfParts(PrinterInfo printer, std::vector<QByteArray> parts, QString jobName,
                                                  std::optional<PrintPageFormat> format) = 0;
    virtual QCoro::Task<bool> printPdfPartsWithDialog(std::vector<QByteArray> parts, QString jobName,
                                                      PrintPageFormat format, QPointer<QWidget> parent) = 0;
};

// QPrinterInfo, QPrinter and QPrintDialog, with the pages rendered by Qt Pdf.
std::shared_ptr<PrintService> makeQtPrintService();
// Lists no printers; a print reports nothing printed.
std::shared_ptr<PrintService> makeNoPrinterPrintService();

namespace print_detail {

// The document read from bytes; throws when they are not a readable PDF.
std::unique_ptr<QPdfDocument> loadPdf(const QByteArray &pdf);

// Renders page `page` of `doc` scaled to `pixelSize`, top to bottom in bands of at most
// `bandRows` rows, so a tall receipt at printer resolution never needs one huge image.
// `draw` receives each band and the row it starts at.
void renderPageInBands(QPdfDocument &doc, int page, QSize pixelSize, int bandRows,
                       const std::function<void(const QImage &band, int top)> &draw);

} // namespace print_detail

} // namespace platform

#pragma once
// Product labels as PDF documents: the four faces labels print in, the sample product
// of a test print, and the renderer that turns a label template, a product and a
// quantity into pages of one row of labels each (texts, Code 128 barcodes, QR codes).
// The renderer lays every page out into a display list first (tests read it), then
// writes it with the PDF writer away from the UI thread.
#include "core/pdf/barcode.h"
#include "core/pdf/pdf_display_list.h"
#include "core/pdf/qr_code.h"
#include "core/utils/json.h"
#include "data/local/local_product.h"
#include "platform/print_service.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The only way labels reach a printer: a product's labels through the template, quantity
// and preview dialogs, or one test label of a template being designed. Both entries end
// when their last dialog has closed; nothing opens once `context` has gone.
class ProductLabelPrintHelper {
public:
    // The product a test print fills its label with; a new record at each call.
    static LocalProduct sampleProduct();

    // Reading the store's templates may throw (the database not open): that reaches the caller.
    static QCoro::Task<void> printForProduct(QPointer<QWidget> context, LocalProduct product, int64_t storeId,
                                             QString storeName);
    static QCoro::Task<void> printTestLabel(QPointer<QWidget> context, Json templateRow);

    // The printer to preselect: the saved one by its exact name, else the first whose
    // name holds a label printer's keyword (the keyword's rank first), else the first.
    static std::optional<platform::PrinterInfo> pickPreferredPrinter(const std::vector<platform::PrinterInfo> &printers,
                                                                     const std::optional<QString> &savedName);

    // The label print preferences, global to the installation. Each given value is
    // written on its own (blank names and keys are not); errors of the store are swallowed.
    struct PrintSettings {
        std::optional<QString> printerName;
        std::optional<QString> paperKey;
        std::optional<double> scale;  // bounded to 0.7..1.4
        std::optional<bool> direct;
    };
    static void saveLabelPrintSettings(const PrintSettings &settings);
    // Each reads one preference; absent or unreadable: none, none, 1.0 and true.
    static std::optional<QString> savedLabelPrinterName();
    static std::optional<QString> savedLabelPaper();
    static double savedLabelScale();  // bounded to 0.7..1.4
    static bool savedLabelDirect();

    static constexpr double kMinScale = 0.7;
    static constexpr double kMaxScale = 1.4;
};

// The Noto Sans faces of labels, read once per process from the copy shipped in the
// data folder (data/assets/fonts). Nothing is downloaded: a face whose file is missing
// or unusable is the PDF standard Helvetica for the rest of the run.
class LabelPdfFonts {
public:
    struct Face {
        pdf::Font base = pdf::Font::Helvetica;  // used when `embedded` is none
        pdf::FacePtr embedded;
    };
    struct Faces {
        Face regular, bold, italic, boldItalic;
    };

    // Completes when all four faces are held. Callers that do not wait only start the
    // load; every caller while a load is under way waits for that same load.
    static QCoro::Task<void> ensureLoaded();
    static bool isLoaded();
    // The faces held; Helvetica in a slot that is not loaded yet.
    static Faces faces();

    // Where the faces are read from; by default the program folder's data/assets/fonts.
    static void setFolder(const QString &folder);
    static QString folder();
    // How many loads this process started, and forgetting the faces: for tests only,
    // never while a load is under way.
    static int loadsStarted();
    static void resetForTests();
};

// What one generation of a label document is made from.
struct LabelPrintInputs {
    Json templateRow;  // a label_templates row, `fabric_json` a map or its JSON text
    LocalProduct product;
    std::string storeName;
    int quantity = 1;
    bool fillEachRow = true;
    double paperWidthMm = 50;
    double paperHeightMm = 25;
    double scale = 1.0;
};

struct LabelPdf {
    QByteArray bytes;
    pdf::PageFormat pageFormat;  // the page size in points, no margins
};

class LabelPdfRenderer {
public:
    // The most pages one document holds.
    static constexpr int kMaxPages = 200;

    explicit LabelPdfRenderer(LabelPrintInputs inputs);

    // Labels per row of the template, bounded; labels placed: the quantity, raised to
    // whole rows when each row is filled.
    int labelsPerRow() const;
    int64_t labelCount() const;
    // The inputs of the documents that together print every label asked for, in order,
    // each within kMaxPages: one part unless the labels need more pages than that.
    static std::vector<LabelPrintInputs> printParts(const LabelPrintInputs &inputs);

    // The layout document of the template row; built from the row's own columns, with
    // no objects, when `fabric_json` holds no readable document. Throws, with the text
    // the user is told, when the document is refused (too deep, too many objects).
    Json fabric() const;
    // The text a field token prints for the product.
    std::string tokenValue(const std::string &token) const;
    // The value a barcode or QR object encodes, by its `create_from`.
    std::string codeValue(const Json &object) const;
    // "Title: value", or "Title value" when the title already ends with ":", "：" or ";".
    static std::string joinTitleValue(const std::string &title, const std::string &value);
    // An opaque colour from "#RRGGBB" / "#RGB"; none is black, so is any other length.
    static pdf::Color pdfHex(const std::optional<std::string> &text);

    // Draws one object of a label whose top-left corner is at (labelX, labelY) points.
    // Throws on a number of the wrong kind and on a code value the encoders refuse.
    void pdfObject(pdf::Page &page, double labelX, double labelY, const Json &object,
                   const LabelPdfFonts::Faces &faces, double scale);

    // Every page of the preview or print document as a display list.
    pdf::Document layoutDocument(bool forPrint, const LabelPdfFonts::Faces &faces);
    // The page format of the last layout.
    const pdf::PageFormat &pageFormat() const { return pageFormat_; }

    // Waits for the faces, lays the document out and writes it on a worker thread.
    static QCoro::Task<LabelPdf> generateBytes(LabelPrintInputs inputs, bool forPrint);

private:
    std::string defaultCodeValue() const;
    // The product's local photo as PNG, or empty bytes when there is none to show.
    const QByteArray &productPicture();

    LabelPrintInputs in_;
    pdf::PageFormat pageFormat_;
    // One generation prints one product: each code and the photo are made once.
    std::map<QByteArray, pdf::Code128> bars_;
    std::map<QByteArray, pdf::QrMatrix> qrs_;
    std::optional<QByteArray> picture_;
};

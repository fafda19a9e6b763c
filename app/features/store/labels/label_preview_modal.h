#pragma once
// The last step of label printing: the printer (a label printer preselected), the paper,
// the scale, the pages that will print, and printing straight to the printer or through
// the system print dialog. Printer, paper and scale are remembered for the next print.
#include "core/utils/json.h"
#include "data/local/local_product.h"
#include "features/store/labels/product_label_print_helper.h"
#include "features/store/pos/print/pos_document_preview.h"
#include "platform/print_service.h"

#include <QCoroTask>
#include <QDialog>
#include <QIcon>
#include <QString>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace label_print {

namespace text {
inline const QString kPreviewTitle = QStringLiteral("Print Label");
inline const QString kTestTitle = QStringLiteral("Test Print Label");
inline const QString kClose = QStringLiteral("Close");
inline const QString kPrinter = QStringLiteral("Printer: ");
inline const QString kPrinterHint = QStringLiteral("Select label printer");
inline const QString kPaper = QStringLiteral("Paper: ");
inline const QString kScale = QStringLiteral("Scale: ");
inline const QString kScaleDown = QStringLiteral("Scale down");
inline const QString kScaleUp = QStringLiteral("Scale up");
inline const QString kTip =
    QStringLiteral("Tip: use Print Now (skips Windows dialog). Windows Print Setup always resets to driver default 80mm.");
inline const QString kChooseOnce = QStringLiteral("Choose printer + paper once — settings auto-save");
inline const QString kSaved = QStringLiteral("Saved: ");
inline const QString kWindows = QStringLiteral("Windows…");
inline const QString kPrintNow = QStringLiteral("Print Now");
inline const QString kTestPrintNow = QStringLiteral("Test Print Now");
inline const QString kPrinting = QStringLiteral("Printing...");
inline const QString kSelectPrinter = QStringLiteral("Select printer POS-L-58 (or your label printer), then Print Now");
inline const QString kDirectFailed =
    QStringLiteral("Direct print failed. Check printer is Ready, then try Print Now again.");
inline const QString kPrintFailed = QStringLiteral("Print failed: ");
} // namespace text

// The print icon in white, for dark fills.
QIcon whitePrintIcon(int size);

struct Paper {
    QString key;
    double widthMm;
    double heightMm;
    QString label;
};
// The seven papers offered, in order.
const std::vector<Paper> &paperTable();
const Paper *paperFor(const QString &key);
inline const QString kDefaultPaperKey = QStringLiteral("50x25");
// The first paper but A4 within 0.6 mm of the template's width and height each.
std::optional<QString> paperKeyMatchingTemplate(const Json &templateRow);
// The saved key when it is a paper's, else the template's paper, else 50x25.
QString initialPaperKey(const std::optional<QString> &saved, const Json &templateRow);
// The scale after a step, bounded and rounded to two decimals; none when it would not change.
std::optional<double> bumpedScale(double scale, double step);
// "100%".
QString scalePercent(double scale);
// "Printed 58×40 mm → LBL".
QString printedText(const Paper &paper, const QString &printerName);

// What the dialog is opened with; nothing of it changes while it is open.
struct LabelPreviewArgs {
    LocalProduct product;
    Json templateRow;
    QString storeName;
    int quantity = 1;
    bool fillEachRow = true;
    bool test = false;
};

class LabelPreviewModal : public DocumentPreviewModal {
    Q_OBJECT
public:
    explicit LabelPreviewModal(LabelPreviewArgs args, QWidget *parent = nullptr);
    ~LabelPreviewModal() override;

    static constexpr int kMaxWidth = 880;
    static constexpr int kMaxHeight = 720;

    const LabelPreviewArgs &args() const { return args_; }
    const QString &paperKey() const { return paperKey_; }
    double scale() const { return scale_; }
    bool direct() const { return direct_; }
    bool isBusy() const { return printing_; }
    bool printersLoading() const { return loading_; }
    const std::optional<platform::PrintPageFormat> &printPageFormat() const { return printPageFormat_; }
    // The job name: "label_test" for a test, else "label_" and the product's id.
    QString jobName() const;
    // The inputs of a generation on the current paper and scale.
    LabelPrintInputs inputs() const;

    // The controls, as the user works them.
    void choosePrinter(int index);
    void setPaperSize(const QString &key);
    void bumpScale(double step);
    // Starts a print: direct to the selected printer, or through the system dialog.
    void startPrint(bool direct);

private:
    QCoro::Task<void> loadPrintersAndSettings();
    QCoro::Task<void> handlePrint(bool direct);
    void preparePreview();
    void rebuild() override;
    void buildUi();

    LabelPreviewArgs args_;

    std::optional<platform::PrintPageFormat> printPageFormat_;
    QString paperKey_ = kDefaultPaperKey;
    double scale_ = 1.0;
    bool direct_ = true;

    QToolButton *scaleDown_ = nullptr;
    QToolButton *scaleUp_ = nullptr;
    QLabel *scaleText_ = nullptr;
    QStackedWidget *previewStack_ = nullptr;
    BusySpinner *previewSpinner_ = nullptr;
    QPushButton *windows_ = nullptr;
    QPushButton *printNow_ = nullptr;
};

} // namespace label_print

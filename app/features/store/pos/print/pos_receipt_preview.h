#pragma once
// The invoice print preview: the invoice as it will print, with the printer, paper,
// scale, sections and direct-print choices that later silent prints reuse; it prints
// straight to the chosen printer or through the system print dialog. And the
// "Invoice settings" dialog it opens for the sections.
#include "features/store/pos/print/pos_receipt_helper.h"
#include "features/store/pos/print/pos_document_preview.h"
#include "platform/print_service.h"

#include <QDialog>
#include <array>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
template <typename T> class PosDropdownButton;

namespace receipt_preview {

// The texts of both dialogs, for the screens and their tests.
namespace text {
inline const QString kTitle = QStringLiteral("Print Invoice");
inline const QString kEstimateTitle = QStringLiteral("Print Estimate Preview");
inline const QString kSettingsTip = QStringLiteral("Invoice Settings");
inline const QString kEstimateSettingsTip = QStringLiteral("Estimate print settings");
inline const QString kClose = QStringLiteral("Close");
inline const QString kPrinterLabel = QStringLiteral("Printer: ");
inline const QString kNoPrinters = QStringLiteral("No Printers Found");
inline const QString kPaperLabel = QStringLiteral("Format / Paper: ");
inline const QString kScaleLabel = QStringLiteral("Scale: ");
inline const QString kScaleDown = QStringLiteral("Scale down");
inline const QString kScaleUp = QStringLiteral("Scale up");
inline const QString kInvoiceSettings = QStringLiteral("Invoice Settings");
inline const QString kFastDirectPrint = QStringLiteral("Fast direct print");
inline const QString kRemember = QStringLiteral("Remember settings");
inline const QString kChoosePrinter = QStringLiteral("Choose printer once — next prints are instant");
inline const QString kSavedPrefix = QStringLiteral("Saved: ");
inline const QString kCancel = QStringLiteral("Cancel");
inline const QString kSystemDialog = QStringLiteral("Windows…");
inline const QString kPrinting = QStringLiteral("Printing...");
inline const QString kPrintNow = QStringLiteral("Print Now");
inline const QString kPrintEstimate = QStringLiteral("Print Estimate");
inline const QString kPrintWithDialog = QStringLiteral("Print…");
inline const QString kPrintEstimateWithDialog = QStringLiteral("Print Estimate…");
inline const QString kDialogCompleted = QStringLiteral("Print dialog completed");
inline const QString kPrintedTo = QStringLiteral("Printed to ");
inline const QString kPrintFailed = QStringLiteral("Print failed: ");

inline const QString kSectionsTitle = QStringLiteral("Invoice settings");
inline const QString kSectionsNote =
    QStringLiteral("The paper size chosen in the print dialog decides the layout. The invoice fills that width.");
inline const QString kSectionsHeading = QStringLiteral("Sections");
inline const QString kFull = QStringLiteral("Full");
inline const QString kCompact = QStringLiteral("Compact (paper saver)");
inline const QString kApply = QStringLiteral("Apply Settings");
} // namespace text

// The paper picker's entries, in order.
struct PaperChoice {
    QString key;
    QString label;
};
const std::array<PaperChoice, 3> &paperChoices();

// The sections dialog's rows in their fixed order.
struct SectionRow {
    const char *key;
    QString label;
    QString hint;
};
const std::array<SectionRow, 16> &sectionRows();

// True when none of the seven paper-saver sections is on.
bool isCompactActive(const ReceiptSections &sections);

// A printer picker entry: the name, a blank and "(Default)" for the system default.
QString printerEntryText(const platform::PrinterInfo &printer);
// The print job: "Estimate_" or "Invoice_" and the bill number.
QString jobName(bool isEstimate, const QString &billNo);

// What the preview dialog opens with.
struct ReceiptPreviewArgs {
    ReceiptDocumentArgs document;  // its paper and sections are the dialog's own
    int64_t storeId = 0;
    std::optional<QString> savedPrinterName;
    QString savedPaperSize;
    bool savedDirectPrint = true;
};

class ReceiptPreviewModal : public DocumentPreviewModal {
    Q_OBJECT
public:
    explicit ReceiptPreviewModal(ReceiptPreviewArgs args, QWidget *parent = nullptr);
    ~ReceiptPreviewModal() override;

    // The state, for tests and the screen's own rebuild.
    const QString &paperSize() const { return paperSize_; }
    bool directPrint() const { return directPrint_; }
    bool setAsDefault() const { return setAsDefault_; }
    bool isLoading() const { return loading_; }
    bool isPrinting() const { return printing_; }
    double scale() const { return scale_; }
    const ReceiptSections &sections() const { return sections_; }

private:
    QCoro::Task<void> loadPrintersAndSections();
    void bumpScale(double step);
    QCoro::Task<void> handlePrint(bool forceDialog);
    QCoro::Task<void> showSectionsDialog();
    // The document of the current state: a builder holding a copy of it.
    PdfPreviewPane::Builder generateBytes() const;
    void refreshPreview();
    void rebuild() override;
    // The saves made the moment a choice changes; nothing while "Remember settings" is off.
    void saveChoice(PrinterSettingsUpdate update);
    void buildUi();

    ReceiptPreviewArgs args_;

    // State.
    QString paperSize_;
    bool directPrint_ = true;
    bool setAsDefault_ = true;
    double scale_ = 1.0;
    ReceiptSections sections_;

    // Controls.
    QToolButton *settingsButton_ = nullptr;
    QLabel *noPrinters_ = nullptr;
    QPushButton *scaleDown_ = nullptr;
    QLabel *scaleText_ = nullptr;
    QPushButton *scaleUp_ = nullptr;
    QPushButton *invoiceSettings_ = nullptr;
    QCheckBox *fastDirect_ = nullptr;
    QCheckBox *remember_ = nullptr;
    QPushButton *systemDialog_ = nullptr;
    QPushButton *print_ = nullptr;
};

// "Invoice settings": switches the sections of `sections` in place, as they are
// clicked. "Apply Settings" closes it with applied() true; closing otherwise keeps the
// changes without asking for a fresh preview.
class ReceiptSectionsDialog : public QDialog {
    Q_OBJECT
public:
    ReceiptSectionsDialog(ReceiptSections *sections, QWidget *parent = nullptr);
    bool applied() const { return applied_; }

private:
    void setSection(const char *key, bool on);
    void setAll(bool compact);
    void refresh();

    ReceiptSections *sections_;
    bool applied_ = false;
    QPushButton *full_ = nullptr;
    QPushButton *compact_ = nullptr;
    std::vector<std::pair<const char *, QCheckBox *>> boxes_;
};

} // namespace receipt_preview

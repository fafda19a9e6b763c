#pragma once
// The print preview of the kitchen order ticket and of the end-of-shift report: the
// document on the paper picked here, a printer picker, and Print, which goes straight
// to the chosen printer or through the system print dialog. Nothing picked here is
// saved. One dialog serves both documents; TicketDocument holds what differs.
#include "core/utils/json.h"
#include "features/store/pos/print/pos_print_preview_pane.h"
#include "platform/print_service.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
template <typename T> class PosDropdownButton;

namespace ticket_preview {

namespace text {
inline const QString kKotTitlePrefix = QStringLiteral("Kitchen Ticket — ");
inline const QString kZReportTitle = QStringLiteral("Z-Report Preview");
inline const QString kPrinterHint = QStringLiteral("Printer");
inline const QString kClose = QStringLiteral("Close");
inline const QString kNoPrinter = QStringLiteral("No printer selected — Print opens system dialog");
inline const QString kReadyPrefix = QStringLiteral("Ready: ");
inline const QString kCancel = QStringLiteral("Cancel");
inline const QString kPrinting = QStringLiteral("Printing...");
inline const QString kPrintKot = QStringLiteral("Print KOT");
inline const QString kPrintZReport = QStringLiteral("Print Z-Report");
inline const QString kKotFailed = QStringLiteral("Could not print kitchen ticket");
inline const QString kZReportFailed = QStringLiteral("Could not print Z-report");
} // namespace text

// The paper picker's entries, in order.
const std::array<QString, 2> &paperKeys();

// One document the dialog previews and prints: its texts and its builder for a paper key.
struct TicketDocument {
    QString title;
    QString printLabel;
    QString jobName;
    QString failureText;
    std::function<QCoro::Task<QByteArray>(QString paperSize)> build;
};

// The kitchen ticket of a held bill, and the report of a closed shift.
TicketDocument kotDocument(QString customerName, std::vector<Json> lines, QString seatLabel, QString storeName);
TicketDocument zReportDocument(QString storeLabel, Json summary);
// "Z-Report-" and the summary's `shift_id` as text, or "shift" without one.
QString zReportJobName(const Json &summary);

class TicketPreviewModal : public QDialog {
    Q_OBJECT
public:
    TicketPreviewModal(TicketDocument document, std::optional<QString> savedPrinterName, QString savedPaperSize,
                       QWidget *parent = nullptr);
    ~TicketPreviewModal() override;

    const TicketDocument &document() const { return document_; }
    const std::vector<platform::PrinterInfo> &printers() const { return printers_; }
    const std::optional<platform::PrinterInfo> &selectedPrinter() const { return selectedPrinter_; }
    const QString &paperSize() const { return paperSize_; }
    bool isLoading() const { return loading_; }
    bool isPrinting() const { return printing_; }
    PdfPreviewPane *preview() const { return preview_; }

    void done(int result) override;

signals:
    // The printer list is in (or could not be read).
    void loadFinished();
    // A print ended with the dialog still open (nothing printed, or an error).
    void printFinished();

private:
    QCoro::Task<void> loadPrinters();
    QCoro::Task<void> handlePrint();
    void refreshPreview();
    void rebuild();
    void buildUi();

    TicketDocument document_;
    std::optional<QString> savedPrinterName_;
    bool closed_ = false;

    std::vector<platform::PrinterInfo> printers_;
    std::optional<platform::PrinterInfo> selectedPrinter_;
    QString paperSize_;
    bool loading_ = true;
    bool printing_ = false;

    QStackedWidget *printerStack_ = nullptr;
    BusySpinner *printerSpinner_ = nullptr;
    PosDropdownButton<int> *printerPicker_ = nullptr;
    PosDropdownButton<QString> *paperPicker_ = nullptr;
    QToolButton *closeButton_ = nullptr;
    PdfPreviewPane *preview_ = nullptr;
    QLabel *status_ = nullptr;
    QPushButton *cancel_ = nullptr;
    BusySpinner *printSpinner_ = nullptr;
    QPushButton *print_ = nullptr;
};

} // namespace ticket_preview

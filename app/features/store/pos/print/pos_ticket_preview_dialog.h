#pragma once
// The print preview of the kitchen order ticket and of the end-of-shift report: the
// document on the paper picked here, a printer picker, and Print, which goes straight
// to the chosen printer or through the system print dialog. Nothing picked here is
// saved. One dialog serves both documents; TicketDocument holds what differs.
#include "core/utils/json.h"
#include "features/store/pos/print/pos_document_preview.h"
#include "platform/print_service.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

class QPushButton;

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

// The preview core's loadFinished() comes once the printer list is in (or could not be
// read); nothing else is loaded.
class TicketPreviewModal : public DocumentPreviewModal {
    Q_OBJECT
public:
    TicketPreviewModal(TicketDocument document, std::optional<QString> savedPrinterName, QString savedPaperSize,
                       QWidget *parent = nullptr);
    ~TicketPreviewModal() override;

    const TicketDocument &document() const { return document_; }
    const QString &paperSize() const { return paperSize_; }
    bool isLoading() const { return loading_; }
    bool isPrinting() const { return printing_; }

private:
    QCoro::Task<void> loadPrinters();
    QCoro::Task<void> handlePrint();
    void refreshPreview();
    void rebuild() override;
    void buildUi();

    TicketDocument document_;
    std::optional<QString> savedPrinterName_;
    QString paperSize_;

    QPushButton *print_ = nullptr;
};

} // namespace ticket_preview

#pragma once
// What every document's print preview holds: the pages, the printers and the one chosen,
// the paper picker, the status line and the print actions, with the loading and printing
// states they follow. Each document's dialog lays them out and adds its own choices.
#include "features/store/pos/print/pos_print_preview_pane.h"
#include "platform/print_service.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDialog>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QColor;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
template <typename T> class PosDropdownButton;

class DocumentPreviewModal : public QDialog {
    Q_OBJECT
public:
    ~DocumentPreviewModal() override;

    const std::vector<platform::PrinterInfo> &printers() const { return printers_; }
    const std::optional<platform::PrinterInfo> &selectedPrinter() const { return selectedPrinter_; }
    PdfPreviewPane *preview() const { return preview_; }

    void done(int result) override;

signals:
    // The printers and saved choices are in (or could not be read).
    void loadFinished();
    // A print ended with the dialog still open (nothing printed, cancelled or failed).
    void printFinished();

protected:
    explicit DocumentPreviewModal(QWidget *parent);

    // Shows the state in the controls.
    virtual void rebuild() = 0;

    // The printer slot of `size` under `parent`: a page with the loading spinner named
    // `spinnerName` (at the left, or at the right after a stretch), then the picker named
    // `pickerName`. The stack lays out only its current page: the picker is as large as
    // the slot from the start, or it would keep the size it had while hidden.
    void buildPrinterSlot(QWidget *parent, QSize size, const QString &spinnerName, const QString &pickerName,
                          bool spinnerLeft);
    // The slot's pages as the state has it: the spinner while the list loads; once it is
    // in, the picker with `entry` of each printer and the chosen one shown, or the page
    // before the picker (when the dialog added one) while there is no printer.
    void showPrinters(const std::function<QString(const platform::PrinterInfo &)> &entry);
    // The action row: the status named `statusName` taking the room; the dialog adds its
    // buttons after it.
    QHBoxLayout *buildActionRow(const QString &statusName);
    // The status line: muted when `ready`, else in `warning` and bold.
    void setStatus(const QString &text, bool ready, const QColor &warning);
    // Prints `pdf` straight to `printer`, or through the system print dialog without one.
    QCoro::Task<bool> sendToPrinter(QByteArray pdf, QString job, platform::PrintPageFormat format,
                                    std::optional<platform::PrinterInfo> printer);
    // A print that did not close the dialog has ended.
    void endPrint();
    // The list could not be read: `what` is logged with the reason.
    void logLoadFailure(const char *what);

    std::vector<platform::PrinterInfo> printers_;
    std::optional<platform::PrinterInfo> selectedPrinter_;
    bool closed_ = false;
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
};

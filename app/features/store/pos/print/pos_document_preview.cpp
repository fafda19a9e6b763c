/*
 * Builds the controls that print preview dialogs share, shows the printer list in them and sends a
 * finished PDF to print. The builders create the widgets that later calls use without a null test,
 * so buildPrinterSlot must run before showPrinters and buildActionRow before setStatus. What the
 * printer slot shows follows from loading_, printers_ and selectedPrinter_, and the derived
 * dialog's rebuild() brings such state into the controls.
 */
#include "features/store/pos/print/pos_document_preview.h"

#include "core/theme/app_theme.h"
#include "core/utils/crash_log.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "platform/platform_services.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

DocumentPreviewModal::DocumentPreviewModal(QWidget *parent) : QDialog(parent) {}

DocumentPreviewModal::~DocumentPreviewModal() = default;

void DocumentPreviewModal::done(int result) {
    // Set before the base call, which hides the dialog and emits its finished signals, so code run
    // by those already sees it as closed.
    closed_ = true;
    QDialog::done(result);
}

void DocumentPreviewModal::buildPrinterSlot(QWidget *parent, QSize size, const QString &spinnerName,
                                            const QString &pickerName, bool spinnerLeft) {
    printerStack_ = new QStackedWidget(parent);
    printerStack_->setFixedSize(size);
    auto *loadingPage = new QWidget(printerStack_);
    auto *loadingRow = new QHBoxLayout(loadingPage);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    printerSpinner_ = new BusySpinner(18, loadingPage);
    printerSpinner_->setObjectName(spinnerName);
    if (spinnerLeft) {
        loadingRow->addWidget(printerSpinner_);
        loadingRow->addStretch(1);
    } else {
        loadingRow->addStretch(1);
        loadingRow->addWidget(printerSpinner_);
    }
    printerPicker_ = new PosDropdownButton<int>(printerStack_);
    printerPicker_->setObjectName(pickerName);
    printerPicker_->setFixedSize(size);
    // The loading page must be added first, because showPrinters selects it as index 0.
    printerStack_->addWidget(loadingPage);
    printerStack_->addWidget(printerPicker_);
}

void DocumentPreviewModal::showPrinters(const std::function<QString(const platform::PrinterInfo &)> &entry) {
    printerSpinner_->setRunning(loading_);
    if (loading_) {
        printerStack_->setCurrentIndex(0);
        return;
    }
    const int pickerPage = printerStack_->indexOf(printerPicker_);
    // With only the two built-in pages the picker has index 1 and is shown even when empty. With a
    // page inserted before it the picker has index 2, and page 1 is shown instead.
    if (printers_.empty() && pickerPage > 1) {
        printerStack_->setCurrentIndex(pickerPage - 1);
        return;
    }
    printerStack_->setCurrentIndex(pickerPage);
    std::vector<PosDropdownButton<int>::Item> items;
    std::optional<int> shown;
    for (size_t i = 0; i < printers_.size(); ++i) {
        // An item's value is the printer's index in printers_, so it holds only as long as that
        // list is unchanged.
        items.push_back({int(i), entry(printers_[i])});
        // The first equal printer wins; if the chosen one is no longer listed, the picker gets no
        // value.
        if (!shown && selectedPrinter_ && printers_[i] == *selectedPrinter_) shown = int(i);
    }
    printerPicker_->setItems(items);
    printerPicker_->setValue(shown);
}

QHBoxLayout *DocumentPreviewModal::buildActionRow(const QString &statusName) {
    using T = AppTheme;
    auto *row = new QHBoxLayout;
    row->setContentsMargins(T::Spacing::xl, T::Spacing::md, T::Spacing::xl, T::Spacing::md);
    row->setSpacing(T::Spacing::sm);
    status_ = new QLabel(this);
    // It may carry a printer's or the print system's own words.
    status_->setTextFormat(Qt::PlainText);
    status_->setObjectName(statusName);
    status_->setWordWrap(true);
    row->addWidget(status_, 1);
    return row;
}

void DocumentPreviewModal::setStatus(const QString &text, bool ready, const QColor &warning) {
    using T = AppTheme;
    status_->setText(text);
    status_->setStyleSheet(ready ? QStringLiteral("color: %1;").arg(T::hex(T::light().colors().onSurfaceMuted))
                                 : QStringLiteral("color: %1; font-weight: 600;").arg(T::hex(warning)));
}

QCoro::Task<bool> DocumentPreviewModal::sendToPrinter(QByteArray pdf, QString job, platform::PrintPageFormat format,
                                                      std::optional<platform::PrinterInfo> printer) {
    // The local shared pointer keeps the service alive until the awaited print has ended.
    const std::shared_ptr<platform::PrintService> service = platform::Registry::printService();
    if (printer) co_return co_await service->directPrintPdf(*printer, pdf, job, format);
    co_return co_await service->printWithDialog(pdf, job, format, QPointer<QWidget>(this));
}

void DocumentPreviewModal::endPrint() {
    // Lowered before rebuild() so that the controls are drawn as idle, and before the signal so
    // that its receivers see the print as over.
    printing_ = false;
    rebuild();
    emit printFinished();
}

// Call it only from within a catch block: the reason comes from the exception being handled at
// that moment.
void DocumentPreviewModal::logLoadFailure(const char *what) {
    qWarning().noquote() << what << QString::fromStdString(crash_log::describe(std::current_exception()));
}

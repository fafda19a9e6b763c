/*
 * Shows a kitchen ticket or shift report in a preview dialog and prints it. The two factory
 * functions pack the texts and a build function into a TicketDocument, so the dialog need not know
 * which kind it holds. The constructor creates the controls, starts the preview and then loads the
 * printers in the background. Later events change the members and call rebuild to bring the
 * controls in line. The coroutines may outlive the dialog, so after each wait they check that it
 * is still there and open before touching it.
 */
#include "features/store/pos/print/pos_ticket_preview_dialog.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/crash_log.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "features/store/pos/print/pos_receipt_helper.h"
#include "features/store/pos/print/pos_receipt_print.h"
#include "platform/platform_services.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ticket_preview {

using T = AppTheme;

// The same text is shown in the picker, kept as the paper choice and passed to the page format
// lookup, so a new entry must be a key that lookup knows.
const std::array<QString, 2> &paperKeys() {
    static const std::array<QString, 2> keys = {QStringLiteral("80mm"), QStringLiteral("58mm")};
    return keys;
}

// The build function holds its own copies and can run repeatedly: for the preview, again after a
// change of paper and once more for printing. Since the ticket is stamped during layout, the
// printed copy carries the time of printing, not that of the preview.
TicketDocument kotDocument(QString customerName, std::vector<Json> lines, QString seatLabel, QString storeName) {
    TicketDocument d;
    d.title = text::kKotTitlePrefix + seatLabel;
    d.printLabel = text::kPrintKot;
    d.jobName = QStringLiteral("KOT-") + seatLabel;
    d.failureText = text::kKotFailed;
    d.build = [customerName, lines, seatLabel, storeName](QString paper) {
        // Only the paper is moved, as it belongs to this call. The captured values are copied
        // because later calls need them again.
        return PosReceiptHelper::buildKotPdfBytes(customerName, lines, std::move(paper), seatLabel, storeName);
    };
    return d;
}

// A shift_id of 42 gives "Z-Report-42"; without one the name is "Z-Report-shift".
QString zReportJobName(const Json &summary) {
    const auto id = json_util::asText(json_util::get(summary, "shift_id"));
    return QStringLiteral("Z-Report-") + (id ? QString::fromStdString(*id) : QStringLiteral("shift"));
}

TicketDocument zReportDocument(QString storeLabel, Json summary) {
    TicketDocument d;
    d.title = text::kZReportTitle;
    d.printLabel = text::kPrintZReport;
    d.jobName = zReportJobName(summary);
    d.failureText = text::kZReportFailed;
    d.build = [storeLabel, summary](QString paper) {
        return PosReceiptHelper::buildZReportPdfBytes(std::move(paper), storeLabel, summary);
    };
    return d;
}

namespace {

// A narrow document: most of the window's height, about a roll's width plus the controls.
QSize dialogSize(const QWidget *host) {
    // A host of 1366 by 768 gives 819 by 691. A small one of 1000 by 600 is raised to the minimum
    // of 720 by 560, and without a host the result is 768 by 720.
    const QSize area = host ? host->size() : QSize(1280, 800);
    return {std::clamp(int(area.width() * 0.6), 720, 980), std::clamp(int(area.height() * 0.9), 560, 980)};
}

} // namespace

TicketPreviewModal::TicketPreviewModal(TicketDocument document, std::optional<QString> savedPrinterName,
                                       QString savedPaperSize, QWidget *parent)
    : DocumentPreviewModal(parent), document_(std::move(document)), savedPrinterName_(std::move(savedPrinterName)),
      paperSize_(std::move(savedPaperSize)) {
    setObjectName(QStringLiteral("ticketPreviewModal"));
    // Reads the member because the parameter has already been moved from.
    setWindowTitle(document_.title);
    // The order matters: rebuild and refreshPreview use widgets that buildUi creates. Loading the
    // printers comes last because it ends in a rebuild of its own, and it is detached so that the
    // dialog can appear before the list arrives.
    buildUi();
    resize(dialogSize(parent));
    rebuild();
    refreshPreview();
    async::detached(loadPrinters());
}

TicketPreviewModal::~TicketPreviewModal() = default;

void TicketPreviewModal::buildUi() {
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Top row: the title, then the pickers and the close button.
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("ticketPreviewTopRow"));
    auto *topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(T::Spacing::xl, T::Spacing::md, T::Spacing::md, T::Spacing::md);
    topRow->setSpacing(T::Spacing::sm);
    auto *icon = new QLabel(top);
    icon->setPixmap(print_dialog_parts::printIcon().pixmap(24, 24));
    auto *title = new QLabel(document_.title, top);
    // The title can contain a seat label, so plain text keeps Qt from reading characters in it as
    // markup.
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("ticketPreviewTitle"));
    T::setTextRole(title, T::TextRole::title);
    topRow->addWidget(icon);
    topRow->addWidget(title);
    topRow->addStretch(1);

    // Comes before the next lines because they use the printer picker and its stack.
    buildPrinterSlot(top, QSize(260, T::Size::control), QStringLiteral("printerLoadingSpinner"),
                     QStringLiteral("printerPicker"), false);
    printerPicker_->setHint(text::kPrinterHint);
    topRow->addWidget(printerStack_);

    paperPicker_ = new PosDropdownButton<QString>(top);
    paperPicker_->setObjectName(QStringLiteral("paperPicker"));
    paperPicker_->setFixedWidth(110);
    std::vector<PosDropdownButton<QString>::Item> papers;
    for (const QString &key : paperKeys()) papers.push_back({key, key});
    paperPicker_->setItems(papers);
    topRow->addWidget(paperPicker_);

    closeButton_ = print_dialog_parts::toolButton(print_dialog_parts::closeIcon(), text::kClose,
                                                  QStringLiteral("ticketPreviewCloseButton"), top);
    topRow->addWidget(closeButton_);
    root->addWidget(top);
    root->addWidget(print_dialog_parts::divider(this));

    preview_ = new PdfPreviewPane(this);
    root->addWidget(preview_, 1);
    root->addWidget(print_dialog_parts::divider(this));

    // Bottom row: the status, then the actions.
    QHBoxLayout *bottom = buildActionRow(QStringLiteral("ticketPreviewStatus"));
    cancel_ = new QPushButton(text::kCancel, this);
    cancel_->setObjectName(QStringLiteral("ticketPreviewCancelButton"));
    // Keeps Cancel from becoming the default button when it gets the focus, so Enter stays with
    // the print button.
    cancel_->setAutoDefault(false);
    T::setButtonKind(cancel_, T::ButtonKind::text);
    printSpinner_ = new BusySpinner(18, this);
    printSpinner_->setObjectName(QStringLiteral("printingSpinner"));
    print_ = new QPushButton(document_.printLabel, this);
    print_->setObjectName(QStringLiteral("ticketPrintButton"));
    print_->setMinimumWidth(150);
    print_->setDefault(true);
    T::setButtonKind(print_, T::ButtonKind::filled);
    bottom->addWidget(cancel_);
    bottom->addWidget(printSpinner_);
    bottom->addWidget(print_);
    root->addLayout(bottom);

    // Tab in reading order: the pickers, close, then the actions.
    const std::vector<QWidget *> order = {printerPicker_, paperPicker_, closeButton_, cancel_, print_};
    for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);

    connect(closeButton_, &QToolButton::clicked, this, &QDialog::reject);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(print_, &QPushButton::clicked, this, [this] { async::detached(handlePrint()); });
    // A missing or out-of-range index leaves the current printer selected. The preview is not
    // built again, as the document does not depend on the printer.
    printerPicker_->setOnChanged([this](std::optional<int> index) {
        if (!index || *index < 0 || *index >= int(printers_.size())) return;
        selectedPrinter_ = printers_[size_t(*index)];
        rebuild();
    });
    paperPicker_->setOnChanged([this](std::optional<QString> key) {
        // Choosing the current paper again returns early, which saves building the same PDF a
        // second time.
        if (!key || *key == paperSize_) return;
        paperSize_ = *key;
        rebuild();
        refreshPreview();
    });
}

// Writes the current state into the controls and nothing else, so it can be called after any
// change of printer, paper or printing state. The PDF is left to refreshPreview.
void TicketPreviewModal::rebuild() {
    const auto &c = T::light().colors();
    showPrinters([](const platform::PrinterInfo &printer) { return printer.displayName(); });
    // A saved "a4" stays in force although the picker offers only the rolls; the hint
    // then names it.
    paperPicker_->setHint(paperSize_);
    paperPicker_->setValue(paperSize_);

    // Having no printer only changes the status to a warning. The print button depends on
    // printing_ alone, so printing can still be started and sendToPrinter then receives an empty
    // choice.
    setStatus(selectedPrinter_ ? text::kReadyPrefix + selectedPrinter_->displayName() : text::kNoPrinter,
              selectedPrinter_.has_value(), c.warning);
    print_->setEnabled(!printing_);
    print_->setText(printing_ ? text::kPrinting : document_.printLabel);
    printSpinner_->setRunning(printing_);
}

void TicketPreviewModal::refreshPreview() {
    // A roll reads best at about its printed width; a sheet fills the pane.
    const bool roll = pos_receipt_detail::getPdfPageFormat(paperSize_).isRoll();
    preview_->setMaxPageWidth(roll ? 420 : 0);
    // Captures copies and not the dialog, so a build that runs later still uses the paper this
    // preview was asked for.
    preview_->rebuild([build = document_.build, paper = paperSize_] { return build(paper); });
}

QCoro::Task<void> TicketPreviewModal::loadPrinters() {
    // Taken before the wait, because the dialog can be deleted while the printers are being
    // listed.
    QPointer<TicketPreviewModal> self = this;
    try {
        std::vector<platform::PrinterInfo> printers = co_await platform::Registry::printService()->listPrinters();
        // The pointer is tested first: closed_ is a member and may be read only while the dialog
        // exists.
        if (!self || closed_) co_return;
        printers_ = std::move(printers);
        loading_ = false;
        // Needs the new list in place, since the saved printer counts only if it is listed.
        selectedPrinter_ = receipt_print::preselectPrinter(printers_, savedPrinterName_);
    } catch (...) {
        logLoadFailure("Ticket preview could not list printers:");
        if (!self || closed_) co_return;
        // A failed listing also ends the loading state. No printer is selected then, and the
        // dialog stays usable.
        loading_ = false;
    }
    rebuild();
    emit loadFinished();
}

// Builds the document afresh for the current paper, sends it and closes the dialog once it is
// printed. If it was not printed or something failed, the dialog stays open for another try.
QCoro::Task<void> TicketPreviewModal::handlePrint() {
    // Ignores a second start while one is running. The flag is set before the first wait, so two
    // runs cannot overlap.
    if (printing_) co_return;
    printing_ = true;
    rebuild();
    QPointer<TicketPreviewModal> self = this;
    // Holds a reference to self, which lives in the coroutine's frame, so the check works after
    // the dialog is gone.
    const auto open = [&self] { return self && !self->closed_; };
    try {
        // Copied once so that the document and the page format below agree even if the paper is
        // changed during the build. The printer is read only after the build, so a change made
        // meanwhile still counts.
        const QString paper = paperSize_;
        QCoro::Task<QByteArray> building = document_.build(paper);
        const QByteArray pdf = co_await std::move(building);
        if (!open()) co_return;
        const platform::PrintPageFormat format = receipt_print::printFormatForPaper(paper);
        // The way is decided now: the pickers stay usable while the document is built.
        const bool printed = co_await sendToPrinter(pdf, document_.jobName, format, selectedPrinter_);
        if (!open()) co_return;
        if (printed) {
            printing_ = false;
            accept();
            co_return;
        }
    } catch (...) {
        qWarning().noquote() << document_.failureText << ':'
                             << QString::fromStdString(crash_log::describe(std::current_exception()));
        // The notice appears over this dialog and is skipped if the dialog has closed; the log
        // entry above is written in both cases.
        if (open()) receipt_print::showNotice(QPointer<QWidget>(this), document_.failureText, receipt_print::errorColor(), 4000);
    }
    // Reached after a failure and after a send that reported nothing printed.
    if (!open()) co_return;
    endPrint();
}

} // namespace ticket_preview

namespace {

// Reads the saved printer and paper, then, while the caller's view is still there,
// shows the dialog until it closes. Nothing reaches the caller.
QCoro::Task<void> showTicketPreview(QPointer<QWidget> context, ticket_preview::TicketDocument document) {
    // Errors from the preferences or the dialog end here in the log, so callers need no handling
    // of their own.
    try {
        std::optional<QString> printer = co_await PosReceiptHelper::getSavedDefaultPrinter();
        QString paper = co_await PosReceiptHelper::getSavedPaperSize();
        // The view may have gone while the preferences were read, and its window is needed as the
        // dialog's parent.
        if (!context) co_return;
        // Held by a QPointer because the parent window can delete the dialog while it is shown;
        // deleteLater below is called only if it still exists.
        QPointer<ticket_preview::TicketPreviewModal> dialog =
            new ticket_preview::TicketPreviewModal(std::move(document), std::move(printer), std::move(paper),
                                                   context->window());
        co_await showAppDialog(dialog, RouteOptions{{}, false});
        if (dialog) dialog->deleteLater();
    } catch (...) {
        crash_log::logUncaught(crash_log::describe(std::current_exception()));
    }
}

} // namespace

QCoro::Task<void> PosReceiptHelper::printKot(QPointer<QWidget> context, QString customerName, std::vector<Json> lines,
                                            QString seatLabel, QString storeName) {
    // An order without lines opens no dialog at all.
    if (lines.empty()) co_return;
    co_await showTicketPreview(std::move(context), ticket_preview::kotDocument(std::move(customerName), std::move(lines),
                                                                              std::move(seatLabel), std::move(storeName)));
}

// There is no such check here: an empty summary still opens the report, with its amounts at 0.00.
QCoro::Task<void> PosReceiptHelper::printZReport(QPointer<QWidget> context, QString storeLabel, Json summary) {
    co_await showTicketPreview(std::move(context), ticket_preview::zReportDocument(std::move(storeLabel), std::move(summary)));
}

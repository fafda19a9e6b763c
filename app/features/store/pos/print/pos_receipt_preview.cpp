/*
 * Lets the user see an invoice or estimate as PDF pages, change printer, paper, scale and printed
 * sections, and send it to print. The modal's fields are the single state: a handler changes a
 * field, then calls rebuild() to push the fields into the widgets and, when the pages change,
 * refreshPreview() to build a new PDF. The constructor shows a first preview from the caller's
 * values, and a coroutine then loads the saved choices and the printer list over them. The
 * sections dialog writes straight into the modal's section map through a pointer. Coroutines that
 * use the modal after a wait must first check that it still exists and is not closed. With
 * "remember" on, single choices are saved through one process-wide queue, and printing saves the
 * whole set.
 */
#include "features/store/pos/print/pos_receipt_preview.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/crash_log.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "features/store/pos/print/pos_receipt_print.h"
#include "platform/platform_services.h"

#include <QCheckBox>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <deque>

namespace receipt_preview {

using T = AppTheme;

// The keys are what gets saved and handed to the PDF builder, so they must suit getPdfPageFormat:
// "58mm" is matched by its "58", "a4" by name, and "80mm" matches neither and so falls to the 80
// mm roll.
const std::array<PaperChoice, 3> &paperChoices() {
    static const std::array<PaperChoice, 3> choices = {{
        {QStringLiteral("80mm"), QStringLiteral("80mm Thermal (Standard)")},
        {QStringLiteral("58mm"), QStringLiteral("58mm Thermal (Compact)")},
        {QStringLiteral("a4"), QStringLiteral("A4 Full Invoice (Standard)")},
    }};
    return choices;
}

// One row for each key, in the same order as receipt_section::kAll. The sections dialog makes its
// checkboxes from this table alone, so a section without a row could not be switched there. The
// hints in brackets are fixed texts and do not depend on the bill shown.
const std::array<SectionRow, 16> &sectionRows() {
    namespace s = receipt_section;
    static const std::array<SectionRow, 16> rows = {{
        {s::kStoreHeader, QStringLiteral("Store header"), {}},
        {s::kStoreQr, QStringLiteral("Header store QR"), {}},
        {s::kBillingAddress, QStringLiteral("Billing address"), {}},
        {s::kShippingAddress, QStringLiteral("Shipping address"), {}},
        {s::kCoordinates, QStringLiteral("Coordinates line"), {}},
        {s::kItemSkuHsn, QStringLiteral("Item SKU / HSN"), {}},
        {s::kTaxDetails, QStringLiteral("Tax details"), {}},
        {s::kPaymentDetails, QStringLiteral("Payment details"), {}},
        {s::kOrderSummary, QStringLiteral("Order summary breakdown"), QStringLiteral("(Discount ₹0, hidden)")},
        {s::kPriceDrop, QStringLiteral("Price-drop savings"), {}},
        {s::kOfferCoupon, QStringLiteral("Offer / coupon"), QStringLiteral("(₹0, hidden) (Free items ₹0, hidden)")},
        {s::kCashbackNote, QStringLiteral("Cashback note"), QStringLiteral("(₹0, hidden)")},
        {s::kViewOrderQr, QStringLiteral("View-order QR"), {}},
        {s::kDownloadAppQr, QStringLiteral("Download-app QR"), {}},
        {s::kCreatedBy, QStringLiteral("Created by / Invoice from"), {}},
        {s::kThankYou, QStringLiteral("Thank-you line"), {}},
    }};
    return rows;
}

// Looks only at the keys that the compact default has off; the others may have either value. All
// sixteen off therefore counts as compact, while the compact set with a single one of its off keys
// switched on does not. A key missing from the map counts as on, so an empty map is not compact.
bool isCompactActive(const ReceiptSections &sections) {
    // The paper saver's set is the compact default's off keys.
    const ReceiptSections compact = PosReceiptHelper::defaultSections(true);
    for (const auto &[key, on] : compact.entries()) {
        if (!on && sections.isOn(key)) return false;
    }
    return true;
}

QString printerEntryText(const platform::PrinterInfo &printer) {
    return printer.displayName() + QLatin1Char(' ') + (printer.isDefault ? QStringLiteral("(Default)") : QString());
}

// Bill number 1042 gives "Invoice_1042", or "Estimate_1042" for an estimate.
QString jobName(bool isEstimate, const QString &billNo) {
    return (isEstimate ? QStringLiteral("Estimate_") : QStringLiteral("Invoice_")) + billNo;
}

namespace {

// Width of the whole right-hand panel, margins included; the printer slot takes this less the two
// side margins.
constexpr int kToolPanelWidth = 340;

QFrame *divider(QWidget *parent, Qt::Orientation orientation = Qt::Horizontal) {
    auto *line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFixedSize(orientation == Qt::Horizontal ? QSize(QWIDGETSIZE_MAX, 1) : QSize(1, QWIDGETSIZE_MAX));
    // setFixedSize has just set the minimum as well as the maximum length to QWIDGETSIZE_MAX.
    // Dropping the minimum to 0 lets the line shrink to its layout; otherwise it would force the
    // dialog to that enormous size. The one-pixel thickness stays fixed.
    if (orientation == Qt::Horizontal) line->setMinimumWidth(0);
    else line->setMinimumHeight(0);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(T::hex(T::light().colors().divider)));
    return line;
}

QLabel *fieldLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    // Keeps QLabel from guessing the format and reading a text with tags as rich text.
    label->setTextFormat(Qt::PlainText);
    T::setTextRole(label, T::TextRole::label);
    return label;
}

// A picker drawn as a field with its outline, as the panel's other controls are.
void outlined(PosDropdownCore *picker) {
    // Style sheet rules that select on a property are not evaluated again when the property
    // changes, so the unpolish and polish below are needed for the new value to show.
    picker->setProperty("flat", false);
    picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    picker->style()->unpolish(picker);
    picker->style()->polish(picker);
}

// The dialog's size on a window of `host`'s size: most of it, within sensible bounds.
QSize dialogSize(const QWidget *host) {
    const QSize area = host ? host->size() : QSize(1280, 800);
    // A 1280 x 800 window gives 1100 x 720. A 1024 x 640 one gives 880 wide, but its 576 is raised
    // to the minimum height of 600, so the dialog can come close to the size of a small window.
    return {std::clamp(int(area.width() * 0.86), 860, 1240), std::clamp(int(area.height() * 0.9), 600, 1000)};
}

} // namespace

// ---- ReceiptPreviewModal ------------------------------------------------------------

ReceiptPreviewModal::ReceiptPreviewModal(ReceiptPreviewArgs args, QWidget *parent)
    : DocumentPreviewModal(parent), args_(std::move(args)) {
    paperSize_ = args_.savedPaperSize;
    directPrint_ = args_.savedDirectPrint;
    // Every section counts as on until the saved choices arrive, and stays so if loading them
    // fails.
    sections_ = PosReceiptHelper::defaultSections(false);
    setObjectName(QStringLiteral("receiptPreviewModal"));
    setWindowTitle(args_.document.isEstimate ? text::kEstimateTitle : text::kTitle);
    buildUi();
    resize(dialogSize(parent));
    // Enter prints at once; the print button has the focus as well as being the default.
    print_->setFocus();
    // Both calls need the widgets that buildUi() made. They run before the load so that the dialog
    // shows a preview at once instead of waiting for the printer list.
    rebuild();
    refreshPreview();
    async::detached(loadPrintersAndSections());
}

ReceiptPreviewModal::~ReceiptPreviewModal() = default;

// Creates the widgets, sets the tab order and connects the handlers last, so filling the pickers
// here runs none of them. It sets no values from the state; the first rebuild() does that.
void ReceiptPreviewModal::buildUi() {
    const auto &c = T::light().colors();
    const bool estimate = args_.document.isEstimate;
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    settingsButton_ = print_dialog_parts::toolButton(print_dialog_parts::settingsIcon(),
                                                     estimate ? text::kEstimateSettingsTip : text::kSettingsTip,
                                                     QStringLiteral("previewSettingsButton"), this);
    closeButton_ = print_dialog_parts::toolButton(print_dialog_parts::closeIcon(), text::kClose,
                                                  QStringLiteral("previewCloseButton"), this);
    root->addWidget(print_dialog_parts::titleRow(estimate ? print_dialog_parts::estimateIcon()
                                                          : print_dialog_parts::printIcon(),
                                                 estimate ? text::kEstimateTitle : text::kTitle,
                                                 {settingsButton_, closeButton_}, this));
    root->addWidget(divider(this));

    // Body: the pages on the left, the choices on the right.
    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    preview_ = new PdfPreviewPane(this);
    body->addWidget(preview_, 1);
    body->addWidget(divider(this, Qt::Vertical));

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("previewToolPanel"));
    panel->setFixedWidth(kToolPanelWidth);
    auto *tools = new QVBoxLayout(panel);
    tools->setContentsMargins(T::Spacing::xl, T::Spacing::xl, T::Spacing::xl, T::Spacing::xl);
    tools->setSpacing(T::Spacing::sm);

    tools->addWidget(fieldLabel(text::kPrinterLabel, panel));
    buildPrinterSlot(panel, QSize(kToolPanelWidth - 2 * T::Spacing::xl, T::Size::control),
                     QStringLiteral("printerLoadingSpinner"), QStringLiteral("printerPicker"), true);
    outlined(printerPicker_);
    // Without a printer the slot says so, on the page before the picker.
    noPrinters_ = new QLabel(text::kNoPrinters, printerStack_);
    noPrinters_->setObjectName(QStringLiteral("noPrintersText"));
    noPrinters_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(T::hex(c.error)));
    printerStack_->insertWidget(1, noPrinters_);
    tools->addWidget(printerStack_);
    tools->addSpacing(T::Spacing::sm);

    tools->addWidget(fieldLabel(text::kPaperLabel, panel));
    paperPicker_ = new PosDropdownButton<QString>(panel);
    paperPicker_->setObjectName(QStringLiteral("paperPicker"));
    outlined(paperPicker_);
    std::vector<PosDropdownButton<QString>::Item> papers;
    // The picker's value is the paper key itself, so paperSize_ can be handed to it and taken from
    // it unchanged.
    for (const PaperChoice &p : paperChoices()) papers.push_back({p.key, p.label});
    paperPicker_->setItems(papers);
    tools->addWidget(paperPicker_);
    tools->addSpacing(T::Spacing::sm);

    tools->addWidget(fieldLabel(text::kScaleLabel, panel));
    auto *scaleRow = new QHBoxLayout;
    scaleRow->setSpacing(T::Spacing::sm);
    scaleDown_ = new QPushButton(QStringLiteral("−"), panel);
    scaleDown_->setObjectName(QStringLiteral("scaleDownButton"));
    scaleDown_->setToolTip(text::kScaleDown);
    scaleDown_->setAccessibleName(text::kScaleDown);
    scaleText_ = new QLabel(panel);
    scaleText_->setObjectName(QStringLiteral("scaleText"));
    scaleText_->setAlignment(Qt::AlignCenter);
    scaleText_->setMinimumWidth(56);
    T::setTextRole(scaleText_, T::TextRole::subtitle);
    scaleUp_ = new QPushButton(QStringLiteral("+"), panel);
    scaleUp_->setObjectName(QStringLiteral("scaleUpButton"));
    scaleUp_->setToolTip(text::kScaleUp);
    scaleUp_->setAccessibleName(text::kScaleUp);
    for (QPushButton *b : {scaleDown_, scaleUp_}) {
        b->setFixedSize(T::Size::control + 6, T::Size::control);
        // Buttons in a QDialog are auto-default, and one with the focus would take Enter for
        // itself. With that off, Enter still goes to the print button after a scale button was
        // clicked.
        b->setAutoDefault(false);
        b->setStyleSheet(QStringLiteral("font-size: 18px; padding: 0;"));
    }
    scaleRow->addWidget(scaleDown_);
    scaleRow->addWidget(scaleText_);
    scaleRow->addWidget(scaleUp_);
    scaleRow->addStretch();
    tools->addLayout(scaleRow);
    tools->addSpacing(T::Spacing::md);

    invoiceSettings_ = new QPushButton(print_dialog_parts::settingsIcon(), text::kInvoiceSettings, panel);
    invoiceSettings_->setObjectName(QStringLiteral("invoiceSettingsButton"));
    invoiceSettings_->setAutoDefault(false);
    tools->addWidget(invoiceSettings_);
    tools->addSpacing(T::Spacing::md);

    fastDirect_ = new QCheckBox(text::kFastDirectPrint, panel);
    fastDirect_->setObjectName(QStringLiteral("fastDirectPrintBox"));
    remember_ = new QCheckBox(text::kRemember, panel);
    remember_->setObjectName(QStringLiteral("rememberSettingsBox"));
    tools->addWidget(fastDirect_);
    tools->addWidget(remember_);
    tools->addStretch();
    body->addWidget(panel);
    root->addLayout(body, 1);
    root->addWidget(divider(this));

    // Bottom row: the status, then the actions.
    QHBoxLayout *bottom = buildActionRow(QStringLiteral("previewStatus"));
    cancel_ = new QPushButton(text::kCancel, this);
    cancel_->setObjectName(QStringLiteral("previewCancelButton"));
    T::setButtonKind(cancel_, T::ButtonKind::text);
    systemDialog_ = new QPushButton(text::kSystemDialog, this);
    systemDialog_->setObjectName(QStringLiteral("systemDialogButton"));
    T::setButtonKind(systemDialog_, T::ButtonKind::outlined);
    printSpinner_ = new BusySpinner(18, this);
    printSpinner_->setObjectName(QStringLiteral("printingSpinner"));
    print_ = new QPushButton(this);
    print_->setObjectName(QStringLiteral("printButton"));
    print_->setMinimumWidth(150);
    T::setButtonKind(print_, T::ButtonKind::filled);
    print_->setDefault(true);
    bottom->addWidget(cancel_);
    bottom->addWidget(systemDialog_);
    bottom->addWidget(printSpinner_);
    bottom->addWidget(print_);
    root->addLayout(bottom);

    // Tab in reading order: title row, the choices top to bottom, then the actions.
    const std::vector<QWidget *> order = {settingsButton_, closeButton_, printerPicker_, paperPicker_, scaleDown_,
                                          scaleUp_,        invoiceSettings_, fastDirect_, remember_, cancel_,
                                          systemDialog_,   print_};
    // setTabOrder links only one pair at a time, so the chain is built from each widget to the
    // next, in the order of the list.
    for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);

    connect(settingsButton_, &QToolButton::clicked, this, [this] { async::detached(showSectionsDialog()); });
    connect(invoiceSettings_, &QPushButton::clicked, this, [this] { async::detached(showSectionsDialog()); });
    connect(closeButton_, &QToolButton::clicked, this, &QDialog::reject);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(systemDialog_, &QPushButton::clicked, this, [this] { async::detached(handlePrint(true)); });
    connect(print_, &QPushButton::clicked, this, [this] {
        // Decided at the moment of the click: the print button goes straight to the printer only
        // with direct print on and a printer chosen. Otherwise it asks for the system dialog, as
        // its label from rebuild() says.
        async::detached(handlePrint(!(directPrint_ && selectedPrinter_)));
    });
    connect(scaleDown_, &QPushButton::clicked, this, [this] { bumpScale(-0.05); });
    connect(scaleUp_, &QPushButton::clicked, this, [this] { bumpScale(0.05); });
    printerPicker_->setOnChanged([this](std::optional<int> index) {
        // The printer picker reports a position in printers_, not a printer, so the position is
        // checked against the current list before it is used.
        if (!index || *index < 0 || *index >= int(printers_.size())) return;
        selectedPrinter_ = printers_[*index];
        rebuild();
        // Only the printer is named here; the other members stay none, so their preferences are
        // left as they are. The printer is saved by its display name.
        saveChoice({.printerName = selectedPrinter_->displayName()});
    });
    paperPicker_->setOnChanged([this](std::optional<QString> key) {
        // Choosing the paper already in use does nothing, which spares a PDF build and a save.
        if (!key || *key == paperSize_) return;
        paperSize_ = *key;
        rebuild();
        refreshPreview();
        saveChoice({.paperSize = paperSize_});
    });
    connect(fastDirect_, &QCheckBox::toggled, this, [this](bool on) {
        // Runs for the user's clicks, since rebuild() blocks the signal when it sets the box
        // itself. The pages do not depend on this choice, so no new preview is built.
        directPrint_ = on;
        rebuild();
        saveChoice({.directPrint = on});
    });
    connect(remember_, &QCheckBox::toggled, this, [this](bool on) {
        // Ticking the box saves nothing by itself. From then on each choice is saved as it is
        // made, and the next print saves the complete set.
        setAsDefault_ = on;
        rebuild();
    });
}

// Brings the widgets in line with the fields and builds no PDF, so it is cheap enough to call
// after any change. A change that affects the pages needs refreshPreview() as well.
void ReceiptPreviewModal::rebuild() {
    const auto &c = T::light().colors();
    const bool estimate = args_.document.isEstimate;

    showPrinters(printerEntryText);
    paperPicker_->setValue(paperSize_);

    // Rounded to the nearest whole number, so a scale of 1.05 reads "105%" even where the product
    // comes out a little below 105.
    const QString percent = QString::number(std::lround(scale_ * 100)) + QLatin1Char('%');
    scaleText_->setText(percent);
    scaleDown_->setEnabled(!printing_);
    scaleUp_->setEnabled(!printing_);
    {
        // Without the blockers a changed tick would emit toggled, whose handlers call rebuild()
        // again and may save a value the user did not choose. The extra scope ends the blocking
        // right after the two boxes are set.
        const QSignalBlocker a(fastDirect_), b(remember_);
        fastDirect_->setChecked(directPrint_);
        remember_->setChecked(setAsDefault_);
    }

    setStatus(selectedPrinter_ ? text::kSavedPrefix + selectedPrinter_->displayName() + QStringLiteral(" · ") +
                                     paperSize_ + QStringLiteral(" · ") + percent
                               : text::kChoosePrinter,
              selectedPrinter_.has_value(), c.error);

    systemDialog_->setEnabled(!printing_);
    print_->setEnabled(!printing_);
    printSpinner_->setRunning(printing_);
    if (printing_) {
        print_->setText(text::kPrinting);
    } else if (directPrint_ && selectedPrinter_) {
        print_->setText(estimate ? text::kPrintEstimate : text::kPrintNow);
    } else {
        print_->setText(estimate ? text::kPrintEstimateWithDialog : text::kPrintWithDialog);
    }
}

// Takes a snapshot: the caller's document with its paper and sections replaced by the current
// choices, plus the scale. Later changes in the dialog do not reach a build made from it, and it
// holds no pointer to the modal, so it may outlive it.
PdfPreviewPane::Builder ReceiptPreviewModal::generateBytes() const {
    ReceiptDocumentArgs doc = args_.document;
    doc.paperSize = paperSize_;
    doc.sections = sections_;
    const double scale = scale_;
    // The lambda is no coroutine itself. It passes the document by value into the coroutine, which
    // keeps its own copy, so the task does not depend on the lambda staying alive.
    return [doc = std::move(doc), scale]() { return PosReceiptHelper::buildPdfReceiptBytes(doc, scale); };
}

void ReceiptPreviewModal::refreshPreview() {
    // A roll reads best at about its printed width; a sheet fills the pane.
    const bool roll = pos_receipt_detail::getPdfPageFormat(paperSize_).isRoll();
    preview_->setMaxPageWidth(roll ? 420 : 0);
    preview_->rebuild(generateBytes());
}

namespace {

// The immediate saves run one after another: a store without a settings row gets it
// from the first, and a second save at the same moment would race it to the insert.
struct SaveQueue {
    // True while a drainSaves() run is working through the queue; it keeps a second run from
    // starting beside it.
    bool draining = false;
    // Store id and choices of each waiting save, oldest first. The id is kept with each entry
    // because dialogs for different stores share the queue.
    std::deque<std::pair<int64_t, PrinterSettingsUpdate>> pending;
};

SaveQueue &saveQueue() {
    // One queue for the whole process, so saves from two dialogs cannot overlap here and those
    // still waiting go on after their dialog has closed.
    static SaveQueue queue;
    return queue;
}

QCoro::Task<void> drainSaves() {
    SaveQueue &queue = saveQueue();
    // A QCoro task starts running as soon as it is called, so the flag is set before saveChoice()
    // gets control back, and a choice made during the first save only joins the queue.
    queue.draining = true;
    while (!queue.pending.empty()) {
        // The entry is moved out and removed before the wait, because new entries may be added to
        // the queue while the save is running.
        auto [storeId, update] = std::move(queue.pending.front());
        queue.pending.pop_front();
        try {
            co_await PosReceiptHelper::savePrinterSettings(storeId, std::move(update));
        } catch (...) {
            // Never fails; a save that did must not stall the ones behind it.
        }
    }
    // Nothing suspends between finding the queue empty and clearing the flag, so an entry cannot
    // slip in between and be left without a run to save it.
    queue.draining = false;
}

} // namespace

void ReceiptPreviewModal::saveChoice(PrinterSettingsUpdate update) {
    // With "remember" off a choice holds for this dialog only.
    if (!setAsDefault_) return;
    saveQueue().pending.emplace_back(args_.storeId, std::move(update));
    // A run already under way looks at the queue again after each save and picks up the new entry.
    if (!saveQueue().draining) async::detached(drainSaves());
}

// Gathers everything in local variables and applies it after the last wait. An exception on the
// way thus leaves sections, scale, paper and printers as they were, instead of half loaded.
QCoro::Task<void> ReceiptPreviewModal::loadPrintersAndSections() {
    QPointer<ReceiptPreviewModal> self = this;
    const ReceiptDocumentArgs &doc = args_.document;
    // Worked out before the first wait, while the modal and the document the reference points into
    // surely exist.
    const bool billing = doc.billingAddress && !doc.billingAddress->trimmed().isEmpty();
    const bool shipping = doc.shippingAddress && !doc.shippingAddress->trimmed().isEmpty();
    try {
        ReceiptSections sections = co_await PosReceiptHelper::getSavedSections();
        // An address that is filled in gets printed even if its section was saved as off; the user
        // can still switch it off in the sections dialog. A blank address leaves the saved value
        // alone.
        if (billing) sections.set(receipt_section::kBillingAddress, true);
        if (shipping) sections.set(receipt_section::kShippingAddress, true);
        const std::shared_ptr<platform::PrintService> service = platform::Registry::printService();
        std::vector<platform::PrinterInfo> printers = co_await service->listPrinters();
        const double scale = co_await PosReceiptHelper::getSavedInvoiceScale();
        const bool direct = co_await PosReceiptHelper::getSavedDirectPrint();
        const QString paper = co_await PosReceiptHelper::getSavedPaperSize();
        // The pointer is tested first because closed_ belongs to the modal and can only be read
        // while it exists. This check must stay after the last wait and before the first use of a
        // member.
        if (!self || closed_) co_return;

        sections_ = std::move(sections);
        printers_ = std::move(printers);
        loading_ = false;
        scale_ = receipt_print::clampScale(scale);
        // Direct print given as on by the caller stays on whatever is saved; given as off, it
        // takes the saved preference.
        directPrint_ = args_.savedDirectPrint ? true : direct;
        // The saved paper only fills a gap. A size from the caller, or one picked while the load
        // was running, is kept.
        if (paperSize_.isEmpty()) paperSize_ = paper;
        selectedPrinter_ = receipt_print::preselectPrinter(printers_, args_.savedPrinterName);
    } catch (...) {
        logLoadFailure("Print preview could not load printers:");
        if (!self || closed_) co_return;
        // Loading counts as finished after a failure too, so the code below still updates the
        // widgets, builds the preview and emits loadFinished.
        loading_ = false;
    }
    rebuild();
    refreshPreview();
    emit loadFinished();
}

void ReceiptPreviewModal::bumpScale(double step) {
    const double next = std::clamp(scale_ + step, receipt_print::kMinScale, receipt_print::kMaxScale);
    // At a limit the clamp gives back the current scale, so a further click neither rebuilds the
    // preview nor saves.
    if (std::abs(next - scale_) < 0.001) return;
    // Rounding to two decimals keeps repeated steps of 0.05 from piling up binary errors: 1.0 goes
    // to 1.05, then to 1.1.
    scale_ = std::round(next * 100) / 100;
    rebuild();
    refreshPreview();
    // The scale is no member of PrinterSettingsUpdate, so it has its own save call and does not
    // pass through the queue.
    if (setAsDefault_) async::detached(PosReceiptHelper::saveInvoiceScale(scale_));
}

// Saves the choices if asked to, builds the PDF anew from the current choices, then sends it to
// the printer or the system dialog. Success closes the modal; a print that did not happen or
// failed leaves it open for another try.
QCoro::Task<void> ReceiptPreviewModal::handlePrint(bool forceDialog) {
    // Set before the first wait, the flag turns away a second click or Enter while a print is
    // under way. The rebuild() that follows disables the buttons and shows the spinner.
    if (printing_) co_return;
    printing_ = true;
    rebuild();
    QPointer<ReceiptPreviewModal> self = this;
    // Tells whether the modal can still be used. It is asked after every wait, since the user may
    // close the dialog while a save, the build or the printing is running.
    const auto open = [&self] { return self && !self->closed_; };
    try {
        if (setAsDefault_) {
            PrinterSettingsUpdate update;
            // With no printer chosen the name stays none, so the printer saved earlier is kept and
            // not cleared.
            if (selectedPrinter_) update.printerName = selectedPrinter_->displayName();
            update.paperSize = paperSize_;
            update.directPrint = directPrint_;
            // Section choices are saved only here; the sections dialog changes them for this modal
            // without a save of its own.
            update.sections = sections_;
            co_await PosReceiptHelper::savePrinterSettings(args_.storeId, std::move(update));
            if (!open()) co_return;
            co_await PosReceiptHelper::saveInvoiceScale(scale_);
            if (!open()) co_return;
        }
        PdfPreviewPane::Builder build = generateBytes();
        QCoro::Task<QByteArray> building = build();
        const QByteArray pdf = co_await std::move(building);
        if (!open()) co_return;

        const platform::PrintPageFormat format = receipt_print::printFormatForPaper(paperSize_);
        const QString job = jobName(args_.document.isEstimate, args_.document.billNo);
        // The way is decided now: the pickers stay usable while the document is built.
        const std::optional<platform::PrinterInfo> printer = selectedPrinter_;
        // The system dialog is used when it was asked for, when there is no printer to send to, or
        // when direct print is off.
        const bool viaDialog = forceDialog || !printer || !directPrint_;
        const bool dialogMessage = forceDialog || !printer;
        // A named value: the compiler mishandles a temporary handed to a coroutine here.
        const std::optional<platform::PrinterInfo> direct = viaDialog ? std::nullopt : printer;
        const bool printed = co_await sendToPrinter(pdf, job, format, direct);
        if (!open()) co_return;
        if (printed) {
            // Taken before closing because the notice has to appear on the window behind; this
            // dialog is going away. The message uses the local copy of the printer, which is sure
            // to hold one whenever dialogMessage is false.
            const QPointer<QWidget> host = parentWidget();
            printing_ = false;
            accept();
            receipt_print::showNotice(host, dialogMessage ? text::kDialogCompleted
                                                          : text::kPrintedTo + printer->displayName(),
                                      receipt_print::successColor(), 2000);
            co_return;
        }
    } catch (...) {
        if (open()) {
            // Unlike the success notice this one is shown on the modal itself, which stays open.
            receipt_print::showNotice(QPointer<QWidget>(this),
                                      text::kPrintFailed +
                                          QString::fromStdString(crash_log::describe(std::current_exception())),
                                      receipt_print::errorColor(), 4000);
        }
    }
    if (!open()) co_return;
    // Reached after an error and also when sendToPrinter returned false without one; in both cases
    // the modal is still open and leaves its printing state.
    endPrint();
}

QCoro::Task<void> ReceiptPreviewModal::showSectionsDialog() {
    QPointer<ReceiptPreviewModal> self = this;
    // The dialog gets a pointer to sections_ and changes it as boxes are ticked. It is a child of
    // the modal and may be deleted with it during the wait, hence the guarded pointer.
    QPointer<ReceiptSectionsDialog> dialog = new ReceiptSectionsDialog(&sections_, this);
    co_await showAppDialog(dialog.data(), RouteOptions{{}, true});
    // Read before the dialog is handed over for deletion. The pages are built again only if the
    // user pressed Apply.
    const bool applied = dialog && dialog->applied();
    if (dialog) dialog->deleteLater();
    if (!self || closed_) co_return;
    rebuild();
    if (applied) refreshPreview();
}

// ---- ReceiptSectionsDialog ----------------------------------------------------------

namespace {

// One section: its checkbox and hint; a click anywhere on the row flips it.
class SectionRowWidget : public QWidget {
public:
    SectionRowWidget(QCheckBox *box, const QString &hint, QWidget *parent) : QWidget(parent), box_(box) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(T::Spacing::sm, 2, T::Spacing::sm, 2);
        row->setSpacing(T::Spacing::sm);
        // The box arrives without a parent; from here on the row owns it.
        box->setParent(this);
        row->addWidget(box);
        if (!hint.isEmpty()) {
            auto *h = new QLabel(hint, this);
            T::setTextRole(h, T::TextRole::caption);
            row->addWidget(h);
        }
        row->addStretch();
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(28);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Only a left button released inside the row counts, so dragging off the row cancels the
        // click, as with a button. click() goes through the checkbox's own signal and thus reaches
        // setSection(). A click on the box itself is handled by the box and does not arrive here,
        // so it is not flipped twice.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) box_->click();
    }

private:
    QCheckBox *box_;
};

} // namespace

// Works directly on the caller's section map, which it does not own and which must outlive the
// dialog. The boxes and the Full/Compact switch only mirror that map through refresh().
ReceiptSectionsDialog::ReceiptSectionsDialog(ReceiptSections *sections, QWidget *parent)
    : QDialog(parent), sections_(sections) {
    const auto &c = T::light().colors();
    setObjectName(QStringLiteral("receiptSectionsDialog"));
    setWindowTitle(text::kSectionsTitle);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    QToolButton *close = print_dialog_parts::toolButton(print_dialog_parts::closeIcon(), text::kClose,
                                                        QStringLiteral("sectionsCloseButton"), this);
    root->addWidget(
        print_dialog_parts::titleRow(print_dialog_parts::settingsIcon(), text::kSectionsTitle, {close}, this));
    root->addWidget(divider(this));

    auto *content = new QWidget(this);
    auto *form = new QVBoxLayout(content);
    form->setContentsMargins(T::Spacing::xl, T::Spacing::lg, T::Spacing::xl, T::Spacing::lg);
    form->setSpacing(T::Spacing::sm);
    auto *note = new QLabel(text::kSectionsNote, content);
    note->setWordWrap(true);
    T::setTextRole(note, T::TextRole::caption);
    form->addWidget(note);
    form->addSpacing(T::Spacing::sm);

    auto *headingRow = new QHBoxLayout;
    auto *heading = new QLabel(text::kSectionsHeading, content);
    T::setTextRole(heading, T::TextRole::subtitle);
    headingRow->addWidget(heading);
    headingRow->addStretch();
    // A two-part switch: the active half filled, the other outlined.
    full_ = new QPushButton(text::kFull, content);
    full_->setObjectName(QStringLiteral("sectionsFullButton"));
    compact_ = new QPushButton(text::kCompact, content);
    compact_->setObjectName(QStringLiteral("sectionsCompactButton"));
    for (QPushButton *b : {full_, compact_}) {
        b->setAutoDefault(false);
        // A click flips a checkable button by itself, even the half already active. The refresh()
        // at the end of setAll() then sets both halves from the map, so one stays filled.
        b->setCheckable(true);
        headingRow->addWidget(b);
    }
    headingRow->setSpacing(0);
    form->addLayout(headingRow);
    form->addSpacing(T::Spacing::xs);

    auto *list = new QFrame(content);
    list->setObjectName(QStringLiteral("sectionsList"));
    list->setStyleSheet(QStringLiteral("QFrame#sectionsList { border: 1px solid %1; border-radius: 8px; }")
                            .arg(T::hex(c.divider)));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(T::Spacing::xs, T::Spacing::xs, T::Spacing::xs, T::Spacing::xs);
    rows->setSpacing(0);
    for (const SectionRow &r : sectionRows()) {
        auto *box = new QCheckBox(r.label);
        box->setObjectName(QStringLiteral("section_") + QString::fromLatin1(r.key));
        rows->addWidget(new SectionRowWidget(box, r.hint, list));
        const char *key = r.key;
        // The captured key points to a constant of receipt_section and stays valid for as long as
        // the program runs.
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) { setSection(key, on); });
        boxes_.emplace_back(key, box);
    }
    auto *scroll = new QScrollArea(content);
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    form->addWidget(scroll, 1);
    root->addWidget(content, 1);
    root->addWidget(divider(this));

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(T::Spacing::xl, T::Spacing::md, T::Spacing::xl, T::Spacing::md);
    actions->addStretch();
    auto *apply = new QPushButton(text::kApply, this);
    apply->setObjectName(QStringLiteral("sectionsApplyButton"));
    T::setButtonKind(apply, T::ButtonKind::filled);
    apply->setDefault(true);
    actions->addWidget(apply);
    root->addLayout(actions);

    QWidget *previous = close;
    for (QWidget *w : std::initializer_list<QWidget *>{full_, compact_}) {
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
    for (const auto &[key, box] : boxes_) {
        QWidget::setTabOrder(previous, box);
        previous = box;
    }
    QWidget::setTabOrder(previous, apply);

    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    connect(full_, &QPushButton::clicked, this, [this] { setAll(false); });
    connect(compact_, &QPushButton::clicked, this, [this] { setAll(true); });
    connect(apply, &QPushButton::clicked, this, [this] {
        // Tells Apply from closing: the caller builds new pages only when this is set.
        applied_ = true;
        accept();
    });
    // Sets the boxes from the map for the first time. It must come after the loop above, since it
    // works through boxes_.
    refresh();
    apply->setFocus();
    // As tall as the sixteen rows need, within the window it opens over.
    const int room = parent ? parent->window()->height() - 2 * T::Spacing::lg : 760;
    // A scroll area's own size hint is capped, so it is swapped for the full height of the list,
    // plus 12 pixels to spare. The inner max keeps the upper bound from dropping below 420, which
    // std::clamp does not allow: with room for only 300 the height is 420.
    resize(540, std::clamp(sizeHint().height() + list->sizeHint().height() - scroll->sizeHint().height() + 12, 420,
                           std::max(420, room)));
}

void ReceiptSectionsDialog::setSection(const char *key, bool on) {
    sections_->set(key, on);
    // Needed even for a single box, because one section can move the switch between Full and
    // Compact.
    refresh();
}

void ReceiptSectionsDialog::setAll(bool compact) {
    const ReceiptSections set = PosReceiptHelper::defaultSections(compact);
    // Writes every key of the default set, so choices made box by box are overwritten. Keys
    // already in the map keep their place.
    for (const auto &[key, on] : set.entries()) sections_->set(key, on);
    refresh();
}

void ReceiptSectionsDialog::refresh() {
    for (const auto &[key, box] : boxes_) {
        // Without the blocker each box that changes would call setSection(), which calls refresh()
        // again in the middle of this loop.
        const QSignalBlocker block(box);
        box->setChecked(sections_->isOn(key));
    }
    const bool compact = isCompactActive(*sections_);
    const auto style = [](QPushButton *b, bool active, bool left) {
        b->setChecked(active);
        T::setButtonKind(b, active ? T::ButtonKind::filled : T::ButtonKind::outlined);
        b->setStyleSheet(left ? QStringLiteral("border-top-right-radius: 0; border-bottom-right-radius: 0;")
                              : QStringLiteral("border-top-left-radius: 0; border-bottom-left-radius: 0;"));
    };
    // Full stands for everything that is not compact, so a mixed choice, such as the compact set
    // with one of its off sections switched on, shows Full as active. The last argument picks the
    // side with square corners, so that the two halves meet as one control.
    style(full_, !compact, true);
    style(compact_, compact, false);
}

} // namespace receipt_preview

/*
 * Shows one product's labels as a PDF preview and prints them, either straight to the chosen
 * printer or through the print service's dialog. The constructor builds the widgets, shows a
 * waiting page and starts an asynchronous load, which fills in the saved printer, paper and scale
 * and then makes the first preview. After that a user's change updates its member, calls rebuild()
 * to copy the state into the widgets, regenerates the pages if they are affected, and saves that
 * one setting. Preview and print both take their data from inputs(), so they agree on paper, scale
 * and quantity. The coroutines can outlive the dialog, so they check a QPointer and closed_ before
 * touching members after a wait.
 */
#include "features/store/labels/label_preview_modal.h"
#include "features/store/labels/label_print_dialogs.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/crash_log.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/line_icons.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "features/store/pos/print/pos_print_preview_pane.h"
#include "platform/platform_services.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace label_print {

using T = AppTheme;
using Helper = ProductLabelPrintHelper;

namespace {

// The title bar and the Print Now button.
const QColor kDarkBlue = QColor::fromRgb(app_snack_bar::kInfo);
// The small print tip.
const QColor kTipBrown = QColor(0x6D, 0x4C, 0x41);
constexpr double kPointsPerMm = 72.0 / 25.4;
// Used both for the slot reserved in buildUi() and for shortening printer names in rebuild(), so
// the two stay in step.
constexpr int kPrinterPickerWidth = 280;

// Takes the inputs by value on purpose: the coroutine's frame then owns them while it waits,
// whereas a reference to the caller's object could dangle.
QCoro::Task<QByteArray> previewBytes(LabelPrintInputs in) {
    LabelPdf pdf = co_await LabelPdfRenderer::generateBytes(std::move(in), false);
    co_return pdf.bytes;
}

} // namespace

// Recolours the shared print icon. SourceIn keeps the alpha already in the pixmap and replaces its
// colour, so the white fill takes the icon's shape instead of covering the square. The painter is
// ended before the pixmap is handed to the icon.
QIcon whitePrintIcon(int size) {
    QPixmap pm = print_dialog_parts::printIcon().pixmap(size, size);
    QPainter p(&pm);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(pm.rect(), Qt::white);
    p.end();
    return QIcon(pm);
}

namespace {

// Rounds to whole millimetres, which is exact for the sizes in paperTable(); a paper of 37.5 mm
// would lose its fraction in the message.
QString mm(double v) { return QString::number(v, 'f', 0); }

QLabel *rowLabel(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    T::setTextRole(l, T::TextRole::label);
    return l;
}

QToolButton *stepButton(const QString &glyph, const QString &tip, const QString &name, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setText(glyph);
    b->setToolTip(tip);
    b->setObjectName(name);
    b->setFixedSize(T::Size::control, T::Size::control);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// The key is what gets saved and compared; the label is only shown. Renaming a key makes an
// earlier saved choice unknown, and initialPaperKey() then falls back to the template. The row
// order is also the order in the paper picker. The table is built on the first call and stays for
// the life of the program, so pointers into it remain valid.
const std::vector<Paper> &paperTable() {
    static const std::vector<Paper> papers = {
        {QStringLiteral("50x25"), 50, 25, QStringLiteral("50 × 25 mm")},
        {QStringLiteral("38x25"), 38, 25, QStringLiteral("38 × 25 mm")},
        {QStringLiteral("40x30"), 40, 30, QStringLiteral("40 × 30 mm")},
        {QStringLiteral("50x30"), 50, 30, QStringLiteral("50 × 30 mm")},
        {QStringLiteral("58x40"), 58, 40, QStringLiteral("58 × 40 mm (thermal)")},
        {QStringLiteral("80x50"), 80, 50, QStringLiteral("80 × 50 mm (thermal)")},
        {QStringLiteral("a4"), 210, 297, QStringLiteral("A4 sheet")},
    };
    return papers;
}

// Gives null for a key that is not in the table. inputs() and handlePrint() dereference the result
// directly, so paperKey_ must hold a table key at all times, and kDefaultPaperKey has to be one
// too.
const Paper *paperFor(const QString &key) {
    for (const Paper &p : paperTable())
        if (p.key == key) return &p;
    return nullptr;
}

std::optional<QString> paperKeyMatchingTemplate(const Json &templateRow) {
    const double w = json_util::asDouble(json_util::get(templateRow, "width")).value_or(0);
    const double h = json_util::asDouble(json_util::get(templateRow, "height")).value_or(0);
    for (const Paper &p : paperTable()) {
        // The sheet is left out of the match, so a 210 × 297 template gets no key here and
        // initialPaperKey() uses its default.
        if (p.key == QStringLiteral("a4")) continue;
        if (std::abs(p.widthMm - w) < 0.6 && std::abs(p.heightMm - h) < 0.6) return p.key;
    }
    return std::nullopt;
}

// The saved choice wins, then the template's own size, then the default. A saved key that the
// table no longer has is passed over rather than returned, because the result goes straight into
// paperKey_.
QString initialPaperKey(const std::optional<QString> &saved, const Json &templateRow) {
    if (saved && paperFor(*saved)) return *saved;
    return paperKeyMatchingTemplate(templateRow).value_or(kDefaultPaperKey);
}

std::optional<double> bumpedScale(double scale, double step) {
    const double next = std::clamp(scale + step, Helper::kMinScale, Helper::kMaxScale);
    if (std::abs(next - scale) < 0.001) return std::nullopt;
    return std::round(next * 100) / 100;
}

// Rounds instead of truncating: 1.15 * 100 comes out just under 115 in a double and would
// otherwise read 114%.
QString scalePercent(double scale) { return QString::number(std::lround(scale * 100)) + QStringLiteral("%"); }

QString printedText(const Paper &paper, const QString &printerName) {
    return QStringLiteral("Printed ") + mm(paper.widthMm) + QStringLiteral("×") + mm(paper.heightMm) +
           QStringLiteral(" mm → ") + printerName;
}

LabelPreviewModal::LabelPreviewModal(LabelPreviewArgs args, QWidget *parent)
    : DocumentPreviewModal(parent), args_(std::move(args)) {
    setObjectName(QStringLiteral("labelPreviewModal"));
    setWindowTitle(args_.test ? text::kTestTitle : text::kPreviewTitle);
    buildUi();
    setMaximumSize(kMaxWidth, kMaxHeight);
    // The dialog takes the host window's size less 40 pixels each way, up to its maximum: a 1000 ×
    // 700 window allows at most 960 × 660. Without a parent, 1280 × 800 stands in for the window.
    const QWidget *host = parent ? parent->window() : nullptr;
    const QSize area = host ? host->size() : QSize(1280, 800);
    resize(std::min(kMaxWidth, area.width() - 40), std::min(kMaxHeight, area.height() - 40));
    rebuild();
    // Started last because a QCoro task runs at once up to its first real wait, and if the printer
    // list is ready immediately it goes on to rebuild(), which needs the widgets in place.
    async::detached(loadPrintersAndSettings());
}

LabelPreviewModal::~LabelPreviewModal() = default;

// Product 42 gives "label_42"; a test print has the same name whatever the product.
QString LabelPreviewModal::jobName() const {
    return args_.test ? QStringLiteral("label_test") : QStringLiteral("label_") + QString::number(args_.product.id);
}

// Builds a fresh copy of the current choices, so a generation already running is not affected by
// later changes to paper or scale. Needs a paperKey_ that the table knows.
LabelPrintInputs LabelPreviewModal::inputs() const {
    const Paper &paper = *paperFor(paperKey_);
    LabelPrintInputs in;
    in.templateRow = args_.templateRow;
    in.product = args_.product;
    in.storeName = args_.storeName.toStdString();
    in.quantity = args_.quantity;
    in.fillEachRow = args_.fillEachRow;
    in.paperWidthMm = paper.widthMm;
    in.paperHeightMm = paper.heightMm;
    in.scale = scale_;
    return in;
}

// Creates each widget once and leaves the values that change later, such as paper, scale, status
// and enabled states, to rebuild(). The callbacks are connected at the end, so filling the pickers
// here cannot start a change or a save.
void LabelPreviewModal::buildUi() {
    const auto &c = T::light().colors();
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Title bar.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("labelPreviewTitleBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#labelPreviewTitleBar { background: %1; }"
                                      "#labelPreviewTitleBar QLabel { color: white; }"
                                      "#labelPreviewTitleBar QToolButton { border: none; border-radius: 6px; }"
                                      "#labelPreviewTitleBar QToolButton:hover { background: rgba(255,255,255,40); }")
                           .arg(kDarkBlue.name()));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(T::Spacing::lg, T::Spacing::sm, T::Spacing::sm, T::Spacing::sm);
    barRow->setSpacing(T::Spacing::sm);
    auto *icon = new QLabel(bar);
    icon->setPixmap(whitePrintIcon(22).pixmap(22, 22));
    auto *title = new QLabel(args_.test ? text::kTestTitle : text::kPreviewTitle, bar);
    title->setObjectName(QStringLiteral("labelPreviewTitle"));
    T::setTextRole(title, T::TextRole::title);
    closeButton_ = new QToolButton(bar);
    closeButton_->setObjectName(QStringLiteral("labelPreviewCloseButton"));
    closeButton_->setIcon(line_icons::icon(QStringLiteral("close"), Qt::white, 20));
    closeButton_->setToolTip(text::kClose);
    closeButton_->setFixedSize(32, 32);
    barRow->addWidget(icon);
    barRow->addWidget(title, 1);
    barRow->addWidget(closeButton_);
    root->addWidget(bar);

    // Settings band.
    auto *settings = new QWidget(this);
    auto *band = new QVBoxLayout(settings);
    band->setContentsMargins(T::Spacing::xl, T::Spacing::md, T::Spacing::xl, T::Spacing::md);
    band->setSpacing(T::Spacing::sm);
    // A template row without a name is shown as "Template".
    const auto name = json_util::asText(json_util::get(args_.templateRow, "name"));
    const QString templateName = name ? QString::fromStdString(*name) : QStringLiteral("Template");
    auto *summary = new QLabel(QString::fromStdString(args_.product.name) + QStringLiteral("  ·  ") + templateName +
                                   QStringLiteral("  ·  Qty ") + QString::number(args_.quantity),
                               settings);
    // Product and template names are data: as plain text, a name that looks like markup appears as
    // it was typed.
    summary->setTextFormat(Qt::PlainText);
    summary->setObjectName(QStringLiteral("labelPreviewSummary"));
    T::setTextRole(summary, T::TextRole::subtitle);
    summary->setWordWrap(true);
    band->addWidget(summary);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(T::Spacing::sm);
    controls->addWidget(rowLabel(text::kPrinter, settings));
    // The slot has the picker's width from the start: the list arrives later.
    buildPrinterSlot(settings, QSize(kPrinterPickerWidth, T::Size::control), QStringLiteral("labelPrinterSpinner"),
                     QStringLiteral("labelPrinterPicker"), true);
    // The picker and its stack come from the buildPrinterSlot() call above, so these lines cannot
    // move ahead of it.
    printerPicker_->setHint(text::kPrinterHint);
    controls->addWidget(printerStack_);
    controls->addSpacing(T::Spacing::md);

    controls->addWidget(rowLabel(text::kPaper, settings));
    paperPicker_ = new PosDropdownButton<QString>(settings);
    paperPicker_->setObjectName(QStringLiteral("labelPaperPicker"));
    paperPicker_->setFixedWidth(190);
    std::vector<PosDropdownButton<QString>::Item> papers;
    for (const Paper &p : paperTable()) papers.push_back({p.key, p.label});
    paperPicker_->setItems(papers);
    controls->addWidget(paperPicker_);
    controls->addSpacing(T::Spacing::md);

    controls->addWidget(rowLabel(text::kScale, settings));
    scaleDown_ = stepButton(QStringLiteral("−"), text::kScaleDown, QStringLiteral("labelScaleDown"), settings);
    scaleText_ = new QLabel(settings);
    scaleText_->setObjectName(QStringLiteral("labelScaleText"));
    scaleText_->setAlignment(Qt::AlignCenter);
    scaleText_->setMinimumWidth(48);
    scaleUp_ = stepButton(QStringLiteral("+"), text::kScaleUp, QStringLiteral("labelScaleUp"), settings);
    controls->addWidget(scaleDown_);
    controls->addWidget(scaleText_);
    controls->addWidget(scaleUp_);
    controls->addStretch(1);
    band->addLayout(controls);

    auto *tip = new QLabel(text::kTip, settings);
    tip->setObjectName(QStringLiteral("labelPrintTip"));
    tip->setWordWrap(true);
    tip->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(kTipBrown.name()));
    band->addWidget(tip);
    root->addWidget(settings);
    root->addWidget(print_dialog_parts::divider(this));

    // Preview area.
    // Until the printers and settings are in, a spinner stands where the pages go.
    previewStack_ = new QStackedWidget(this);
    auto *waiting = new QWidget(previewStack_);
    waiting->setObjectName(QStringLiteral("labelPreviewWaiting"));
    auto *waitingCol = new QVBoxLayout(waiting);
    previewSpinner_ = new BusySpinner(36, waiting);
    waitingCol->addStretch(1);
    waitingCol->addWidget(previewSpinner_, 0, Qt::AlignHCenter);
    waitingCol->addStretch(1);
    preview_ = new PdfPreviewPane(previewStack_);
    // About twice a label's printed size: readable, and a few labels in view at once.
    preview_->setMaxPageWidth(380);
    // The order of adding matters: the waiting page becomes index 0 and the preview index 1, and
    // rebuild() switches between them by number.
    previewStack_->addWidget(waiting);
    previewStack_->addWidget(preview_);
    root->addWidget(previewStack_, 1);
    root->addWidget(print_dialog_parts::divider(this));

    // Action bar.
    QHBoxLayout *actions = buildActionRow(QStringLiteral("labelPreviewStatus"));
    cancel_ = new QPushButton(text::kCancel, this);
    cancel_->setObjectName(QStringLiteral("labelPreviewCancelButton"));
    T::setButtonKind(cancel_, T::ButtonKind::outlined);
    windows_ = new QPushButton(line_icons::icon(QStringLiteral("open_in_new"), c.primary, 18), text::kWindows, this);
    windows_->setObjectName(QStringLiteral("labelWindowsPrintButton"));
    T::setButtonKind(windows_, T::ButtonKind::outlined);
    printSpinner_ = new BusySpinner(16, this);
    printSpinner_->setObjectName(QStringLiteral("labelPrintingSpinner"));
    printNow_ = new QPushButton(whitePrintIcon(18), args_.test ? text::kTestPrintNow : text::kPrintNow, this);
    printNow_->setObjectName(QStringLiteral("labelPrintNowButton"));
    T::setButtonKind(printNow_, T::ButtonKind::filled);
    printNow_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }"
                                            "QPushButton:disabled { background: %2; color: white; }")
                                 .arg(kDarkBlue.name(), kDarkBlue.lighter(150).name()));
    printNow_->setMinimumWidth(150);
    // Push buttons in a QDialog are auto-default, so a focused Cancel would take over the Enter
    // key. With that turned off here, Print Now remains the default.
    for (QPushButton *b : {cancel_, windows_}) b->setAutoDefault(false);
    printNow_->setDefault(true);
    actions->addWidget(cancel_);
    actions->addWidget(windows_);
    actions->addWidget(printSpinner_);
    actions->addWidget(printNow_);
    root->addLayout(actions);

    // Tab in reading order.
    const std::vector<QWidget *> order = {closeButton_, printerPicker_, paperPicker_, scaleDown_, scaleUp_,
                                          cancel_,      windows_,       printNow_};
    // Links each widget to the one before it, hence the start at 1. The widgets must all exist by
    // now.
    for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);

    connect(closeButton_, &QToolButton::clicked, this, &QDialog::reject);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(windows_, &QPushButton::clicked, this, [this] { startPrint(false); });
    connect(printNow_, &QPushButton::clicked, this, [this] { startPrint(true); });
    connect(scaleDown_, &QToolButton::clicked, this, [this] { bumpScale(-0.05); });
    connect(scaleUp_, &QToolButton::clicked, this, [this] { bumpScale(+0.05); });
    // The picker reports a position in printers_, not a name; an empty choice is ignored.
    printerPicker_->setOnChanged([this](std::optional<int> index) {
        if (index) choosePrinter(*index);
    });
    paperPicker_->setOnChanged([this](std::optional<QString> key) {
        if (key) setPaperSize(*key);
    });
}

// Copies the state members into the widgets, so it has to run after a change to any of them. It
// does not regenerate the pages: that is left to preparePreview(), which costs more and is not
// needed for a change of printer or of the printing state.
void LabelPreviewModal::rebuild() {
    const auto &c = T::light().colors();
    const QFontMetrics metrics(printerPicker_->font());
    showPrinters([&metrics](const platform::PrinterInfo &printer) {
        // Leaves 48 of the picker's 280 pixels free, so a name is cut with an ellipsis beyond 232
        // pixels, measured in the picker's own font.
        return metrics.elidedText(printer.displayName(), Qt::ElideRight, kPrinterPickerWidth - 48);
    });
    previewSpinner_->setRunning(loading_);
    previewStack_->setCurrentIndex(loading_ ? 0 : 1);
    paperPicker_->setValue(paperKey_);
    scaleText_->setText(scalePercent(scale_));
    scaleDown_->setEnabled(!printing_);
    scaleUp_->setEnabled(!printing_);

    const Paper *paper = paperFor(paperKey_);
    setStatus(selectedPrinter_ ? text::kSaved + selectedPrinter_->displayName() + QStringLiteral(" · ") +
                                     (paper ? paper->label : paperKey_) + QStringLiteral(" · ") + scalePercent(scale_)
                               : text::kChooseOnce,
              selectedPrinter_.has_value(), c.warning);
    cancel_->setEnabled(!printing_);
    windows_->setEnabled(!printing_);
    printNow_->setEnabled(!printing_);
    printNow_->setText(printing_ ? text::kPrinting : (args_.test ? text::kTestPrintNow : text::kPrintNow));
    printNow_->setIcon(printing_ ? QIcon() : whitePrintIcon(18));
    printSpinner_->setVisible(printing_);
    printSpinner_->setRunning(printing_);
}

// The inputs are captured by value at the time of the call, so the pages show the choices as they
// were then, even if the pane runs the function later.
void LabelPreviewModal::preparePreview() {
    // The pane shows only the newest generation: an older one finishing late is dropped.
    preview_->rebuild([in = inputs()] { return previewBytes(in); });
}

// Loads the printer list and the saved choices, then shows the first preview. The saved values go
// into locals first and the members are set together after the check below, so the dialog does not
// show a half-loaded state.
QCoro::Task<void> LabelPreviewModal::loadPrintersAndSettings() {
    QPointer<LabelPreviewModal> self = this;
    try {
        std::vector<platform::PrinterInfo> printers = co_await platform::Registry::printService()->listPrinters();
        const std::optional<QString> savedPrinter = Helper::savedLabelPrinterName();
        const std::optional<QString> savedPaper = Helper::savedLabelPaper();
        const double savedScale = Helper::savedLabelScale();
        const bool savedDirect = Helper::savedLabelDirect();
        // The dialog may have been closed or destroyed during the wait. self is tested first
        // because closed_ is itself a member and cannot be read once the object is gone.
        if (!self || closed_) co_return;
        printers_ = std::move(printers);
        // Reads printers_, so the list has to be moved into the member first.
        selectedPrinter_ = Helper::pickPreferredPrinter(printers_, savedPrinter);
        paperKey_ = initialPaperKey(savedPaper, args_.templateRow);
        scale_ = savedScale;
        direct_ = savedDirect;
        loading_ = false;
    } catch (...) {
        logLoadFailure("Label preview could not list printers:");
        if (!self || closed_) co_return;
        // A failed load ends the waiting state too, otherwise the spinner would run on. Paper and
        // scale keep their initial values, and the preview is still made below.
        loading_ = false;
    }
    rebuild();
    preparePreview();
    emit loadFinished();
}

// The printer is not part of inputs(), so the pages stay as they are and only the status line and
// picker are refreshed. Just the printer's name is passed for saving; the other three settings are
// left empty.
void LabelPreviewModal::choosePrinter(int index) {
    if (index < 0 || index >= int(printers_.size())) return;
    selectedPrinter_ = printers_[size_t(index)];
    rebuild();
    Helper::saveLabelPrintSettings({selectedPrinter_->displayName(), std::nullopt, std::nullopt, std::nullopt});
}

void LabelPreviewModal::setPaperSize(const QString &key) {
    // Refusing unknown keys keeps the lookup in inputs() valid. Choosing the current paper again
    // returns early, so nothing is regenerated or saved.
    if (!paperFor(key) || key == paperKey_) return;
    paperKey_ = key;
    rebuild();
    preparePreview();
    Helper::saveLabelPrintSettings({std::nullopt, key, std::nullopt, std::nullopt});
}

// Does nothing while printing, or when bumpedScale() finds the scale already at its limit, so
// holding at the limit causes no new preview and no save.
void LabelPreviewModal::bumpScale(double step) {
    if (printing_) return;
    const std::optional<double> next = bumpedScale(scale_, step);
    if (!next) return;
    scale_ = *next;
    rebuild();
    preparePreview();
    Helper::saveLabelPrintSettings({std::nullopt, std::nullopt, scale_, std::nullopt});
}

// A click handler cannot wait for a coroutine, so the task is left to run by itself; handlePrint()
// catches and reports failures in rendering and printing.
void LabelPreviewModal::startPrint(bool direct) { async::detached(handlePrint(direct)); }

// Copies the choices, renders the parts, saves the settings and sends the job. Success closes the
// dialog; a false result or an exception leaves it open and goes to endPrint(). The check of
// printing_ turns away a second click while a job is running.
QCoro::Task<void> LabelPreviewModal::handlePrint(bool direct) {
    if (printing_) co_return;
    if (!selectedPrinter_) {
        showAppSnackBar(this, text::kSelectPrinter.toStdString(), QColor::fromRgb(app_snack_bar::kWarning),
                        std::chrono::milliseconds(4000));
        co_return;
    }
    // Everything the job needs is taken now: the dialog may close while it runs.
    const Paper paper = *paperFor(paperKey_);
    const platform::PrinterInfo printer = *selectedPrinter_;
    const QString job = jobName();
    const ProductLabelPrintHelper::PrintSettings settings{printer.displayName(), paperKey_, scale_, direct_};
    QPointer<LabelPreviewModal> self = this;
    // To be asked again after each wait, before any member is used. It refers to self, which lives
    // in the same coroutine frame, so the reference holds for as long as the coroutine does.
    const auto open = [&self] { return self && !self->closed_; };
    // The screen beneath the print dialogs, for the message once they have closed.
    QPointer<QWidget> beneath = parentWidget();
    while (beneath && qobject_cast<QDialog *>(beneath.data())) beneath = beneath->parentWidget();
    // Set before the first wait, so a second click finds it already true, and shown at once by
    // rebuild().
    printing_ = true;
    rebuild();
    try {
        // Inside the try: a refused template throws here.
        const std::vector<LabelPrintInputs> partInputs = LabelPdfRenderer::printParts(inputs());
        // Every label asked for: past one document's pages the job is made of several.
        std::vector<QByteArray> parts;
        // The parts are rendered one after another, which keeps them in the order printParts()
        // gave. Each result is moved into the list, so the PDF data is not duplicated.
        for (const LabelPrintInputs &part : partInputs) {
            LabelPdf pdf = co_await LabelPdfRenderer::generateBytes(part, true);
            parts.push_back(std::move(pdf.bytes));
        }
        // In points, not millimetres: 50 × 25 mm becomes about 141.7 × 70.9.
        const platform::PrintPageFormat format{paper.widthMm * kPointsPerMm, paper.heightMm * kPointsPerMm, 0, 0, 0, 0};
        // Only this member depends on the dialog. If it has been closed while the parts were
        // rendered, the job still goes on with the local copies.
        if (open()) printPageFormat_ = format;
        // Saved before the job is sent, so the choices are kept even if printing then fails or is
        // called off.
        Helper::saveLabelPrintSettings(settings);
        // The local shared pointer keeps the service alive through the waits below.
        const std::shared_ptr<platform::PrintService> service = platform::Registry::printService();
        if (!direct) {
            const bool printed =
                co_await service->printPdfPartsWithDialog(std::move(parts), job, format, QPointer<QWidget>(self.data()));
            if (!open()) co_return;
            // A false result from the print dialog brings no message here, unlike the direct print
            // below; the dialog simply stays open for another try.
            if (printed) {
                printing_ = false;
                accept();
                co_return;
            }
        } else {
            const bool printed = co_await service->directPrintPdfParts(printer, std::move(parts), job, format);
            if (!open()) co_return;
            if (printed) {
                printing_ = false;
                accept();
                // Shown on the screen beneath, since accept() has just ended this dialog. The text
                // uses the copies of paper and printer taken at the start.
                showAppSnackBar(beneath.data(), printedText(paper, printer.displayName()).toStdString(),
                                QColor::fromRgb(app_snack_bar::kSuccess), std::chrono::milliseconds(2000));
                co_return;
            }
            showAppSnackBar(this, text::kDirectFailed.toStdString(), QColor::fromRgb(app_snack_bar::kError),
                            std::chrono::milliseconds(4000));
        }
    } catch (...) {
        // Described and logged before asking whether the dialog is open, so a failure after
        // closing still leaves a trace.
        const std::string why = crash_log::describe(std::current_exception());
        // The bar is gone in four seconds; the log keeps what went wrong with which job.
        crash_log::append("Label print " + job.toStdString() + " failed: " + why);
        if (open())
            showAppSnackBar(this, text::kPrintFailed.toStdString() + why, QColor::fromRgb(app_snack_bar::kError),
                            std::chrono::milliseconds(4000));
    }
    // Reached after a refused print or an exception, since a successful one has already returned.
    // The exception path may arrive here with the dialog gone.
    if (!open()) co_return;
    endPrint();
}

} // namespace label_print

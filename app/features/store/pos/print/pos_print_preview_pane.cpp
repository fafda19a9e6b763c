/*
 * Shows a PDF built on demand, scaled to the width of its pane, and supplies small widgets for the
 * print dialogs. A rebuild raises the overlay with the spinner and starts runBuild detached; when
 * the bytes arrive they are loaded into the document, or an error text takes the place of the
 * spinner. A generation counter decides which build may still touch the pane. The zoom is fitted
 * again after a load, a change of the maximum width and a resize of the viewport.
 */
#include "features/store/pos/print/pos_print_preview_pane.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/utils/crash_log.h"

#include <QBuffer>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QScreen>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

// ---- PdfPreviewPane ---------------------------------------------------------------

PdfPreviewPane::PdfPreviewPane(QWidget *parent)
    : QWidget(parent), view_(new QPdfView(this)), document_(new QPdfDocument(this)),
      spinner_(new BusySpinner(36)), errorLabel_(new QLabel), overlay_(new QWidget(this)) {
    const auto &c = AppTheme::light().colors();
    setObjectName(QStringLiteral("pdfPreviewPane"));
    view_->setObjectName(QStringLiteral("pdfPreviewView"));
    view_->setDocument(document_);
    view_->setPageMode(QPdfView::PageMode::MultiPage);
    // Custom mode is needed for the factor set in fitZoom to take effect; the fitting modes work
    // out their own scale.
    view_->setZoomMode(QPdfView::ZoomMode::Custom);
    view_->setPageSpacing(AppTheme::Spacing::lg);
    view_->setDocumentMargins(QMargins(AppTheme::Spacing::xl, AppTheme::Spacing::xl, AppTheme::Spacing::xl,
                                       AppTheme::Spacing::xl));
    // The pages are to be looked at; the dialog's controls keep the keyboard.
    view_->setFocusPolicy(Qt::NoFocus);
    view_->setFrameShape(QFrame::NoFrame);
    // The ground colour is set in both the palette and the style sheet, with the same shade, so
    // the two have to be changed together.
    QPalette pal = view_->palette();
    pal.setColor(QPalette::Dark, c.surfaceVariant.darker(106));
    pal.setColor(QPalette::Base, c.surfaceVariant.darker(106));
    view_->setPalette(pal);
    view_->setStyleSheet(QStringLiteral("QPdfView { background: %1; border: none; border-radius: 0; }")
                             .arg(AppTheme::hex(c.surfaceVariant.darker(106))));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    // The zoom follows the viewport's width, which settles after the pane's own resize.
    view_->viewport()->installEventFilter(this);

    // Spinner and error text float over the pages.
    auto *overlayLayout = new QVBoxLayout(overlay_);
    overlayLayout->setAlignment(Qt::AlignCenter);
    overlayLayout->addWidget(spinner_, 0, Qt::AlignHCenter);
    errorLabel_->setObjectName(QStringLiteral("pdfPreviewError"));
    // The error may hold text from an exception, which must not be read as markup.
    errorLabel_->setTextFormat(Qt::PlainText);
    errorLabel_->setWordWrap(true);
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; background: transparent;")
                                   .arg(AppTheme::hex(c.error)));
    errorLabel_->hide();
    overlayLayout->addWidget(errorLabel_);
    // The overlay covers the whole pane, so mouse and wheel input has to pass through it to reach
    // the pages.
    overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay_->hide();
}

PdfPreviewPane::~PdfPreviewPane() {
    // The view must let go of the document before the document goes.
    view_->setDocument(nullptr);
}

int PdfPreviewPane::pageCount() const { return document_->pageCount(); }

// Refits at once when pages are loaded; before that fitZoom returns early and the width is used at
// the first load.
void PdfPreviewPane::setMaxPageWidth(int pixels) {
    maxPageWidth_ = pixels;
    fitZoom();
}

// Only the newest generation may finish. The previous pages, bytes() and errorText() stay as they
// are until the new build ends.
void PdfPreviewPane::rebuild(Builder build) {
    const int generation = ++generation_;
    building_ = true;
    errorLabel_->hide();
    spinner_->setRunning(true);
    // The overlay is in no layout, so its size is set by hand here and in resizeEvent.
    overlay_->setGeometry(rect());
    overlay_->show();
    overlay_->raise();
    async::detached(runBuild(std::move(build), generation));
}

// The builder is taken by value so that it lives in this coroutine's frame: if it is a lambda
// coroutine, its captures must outlast its suspensions.
QCoro::Task<void> PdfPreviewPane::runBuild(Builder build, int generation) {
    QPointer<PdfPreviewPane> self = this;
    QByteArray bytes;
    QString error;
    // Covers both an exception from calling the builder and one that comes out of the awaited
    // task.
    try {
        QCoro::Task<QByteArray> task = build();
        bytes = co_await std::move(task);
    } catch (...) {
        error = QString::fromStdString(crash_log::describe(std::current_exception()));
    }
    // If build 3 ends after build 4 was started, it leaves here without touching the spinner or
    // emitting built(); build 4 does both when it ends.
    if (!self || generation != generation_) co_return;

    building_ = false;
    spinner_->setRunning(false);
    error_ = error;
    if (error.isEmpty()) {
        // The document reads from its buffer for as long as it shows the pages.
        QBuffer *previous = buffer_;
        // The new buffer is opened and loaded before the old one is deleted, so the document never
        // reads from a buffer that is gone.
        buffer_ = new QBuffer(document_);
        buffer_->setData(bytes);
        buffer_->open(QIODevice::ReadOnly);
        document_->load(buffer_);
        delete previous;
        // Bytes that are no readable PDF count as a failed build, even though the builder itself
        // did not throw.
        if (document_->status() != QPdfDocument::Status::Ready) error_ = QStringLiteral("The preview could not be read");
    }
    // Tests the member, not the local, because the load above may have added an error of its own.
    if (error_.isEmpty()) {
        bytes_ = bytes;
        overlay_->hide();
        fitZoom();
    } else {
        // The bytes are dropped along with the pages, so bytes() never returns an earlier document
        // beside an error.
        bytes_.clear();
        document_->close();
        errorLabel_->setText(QStringLiteral("Preview failed: ") + error_);
        errorLabel_->show();
    }
    // Emitted last, so receivers can read isBuilding(), bytes() and errorText() in their final
    // state.
    emit built();
}

// Scales by the first page's width alone; the other pages are drawn with the same factor. Does
// nothing until a document with a usable page size is loaded.
void PdfPreviewPane::fitZoom() {
    if (document_->pageCount() < 1) return;
    const QSizeF page = document_->pagePointSize(0);
    if (page.width() <= 0) return;
    const QMargins m = view_->documentMargins();
    // The width left for a page between the document margins. A positive maxPageWidth_ caps it,
    // and the floor of 120 pixels keeps the factor positive when the viewport is still tiny.
    int target = view_->viewport()->width() - m.left() - m.right();
    if (maxPageWidth_ > 0) target = std::min(target, maxPageWidth_);
    target = std::max(target, 120);
    const QScreen *screen = QGuiApplication::primaryScreen();
    // A point is 1/72 inch, so at 96 dots per inch one point takes 96 / 72 = 1.333 pixels.
    const double pixelsPerPoint = (screen ? screen->logicalDotsPerInch() : 96.0) / 72.0;
    // A page 300 points wide is 400 pixels at 96 dots per inch, so a target of 800 pixels gives a
    // factor of 2.
    view_->setZoomFactor(target / (page.width() * pixelsPerPoint));
}

void PdfPreviewPane::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    overlay_->setGeometry(rect());
}

bool PdfPreviewPane::eventFilter(QObject *watched, QEvent *event) {
    // Only watches: the event is passed on below, so the viewport still handles its own resize.
    if (watched == view_->viewport() && event->type() == QEvent::Resize) fitZoom();
    return QWidget::eventFilter(watched, event);
}

// ---- print_dialog_parts -------------------------------------------------------------

namespace print_dialog_parts {

QToolButton *toolButton(const QIcon &icon, const QString &toolTip, const QString &objectName, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setIcon(icon);
    b->setIconSize(QSize(AppTheme::Size::icon, AppTheme::Size::icon));
    b->setToolTip(toolTip);
    // The button shows only an icon, so the tooltip text also serves as its name for screen
    // readers.
    b->setAccessibleName(toolTip);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

// Lays out the icon and title at the left and the buttons at the right, in the order of the
// vector.
QWidget *titleRow(const QIcon &icon, const QString &title, const std::vector<QToolButton *> &buttons,
                  QWidget *parent) {
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("printDialogTitleRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(AppTheme::Spacing::xl, AppTheme::Spacing::md, AppTheme::Spacing::md,
                               AppTheme::Spacing::md);
    layout->setSpacing(AppTheme::Spacing::sm);
    auto *iconLabel = new QLabel(row);
    iconLabel->setPixmap(icon.pixmap(24, 24));
    layout->addWidget(iconLabel);
    auto *titleLabel = new QLabel(title, row);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setObjectName(QStringLiteral("printDialogTitle"));
    AppTheme::setTextRole(titleLabel, AppTheme::TextRole::title);
    layout->addWidget(titleLabel);
    layout->addStretch();
    for (QToolButton *b : buttons) {
        // The row takes over each button whatever its earlier parent was, so the buttons are
        // deleted with the row.
        b->setParent(row);
        layout->addWidget(b);
    }
    return row;
}

QIcon printIcon() { return QIcon(QStringLiteral(":/pos_print/icons/print.svg")); }
QIcon estimateIcon() { return QIcon(QStringLiteral(":/pos_print/icons/estimate.svg")); }
QIcon settingsIcon() { return QIcon(QStringLiteral(":/pos_print/icons/settings.svg")); }
QIcon closeIcon() { return QIcon(QStringLiteral(":/pos_print/icons/close.svg")); }

// The line is the frame's background at a fixed height of one pixel; the style sheet turns off the
// border.
QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(AppTheme::hex(AppTheme::light().colors().divider)));
    return line;
}

} // namespace print_dialog_parts

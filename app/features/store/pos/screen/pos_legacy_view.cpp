/*
 * Draws the keyboard-first sale page: a grid of editable lines over a blank entry row, a customer
 * block, panels handed in by the page and an action bar. State comes in through setInputs(), and
 * refresh() brings the widgets in line with it; edits leave through the callbacks in those inputs.
 * Text typed or scanned in the entry row ends in pickProduct(), which hands the product to the
 * page and asks for the focus back. A scan-focus lock shared by the key, mouse and focus handlers
 * keeps the keyboard in the item field until something releases it.
 */
#include "features/store/pos/screen/pos_legacy_view.h"
#include "core/utils/plain_text.h"

#include "core/theme/app_theme.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/focus_keys.h"
#include "core/widgets/line_icons.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "features/store/pos/screen/pos_sale_widgets.h"
#include "platform/platform_services.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

using pos_page::kLegacyDiscAmt;
using pos_page::kLegacyDiscPct;
using pos_page::kLegacyItem;
using pos_page::kLegacyPrice;
using pos_page::kLegacyQty;
using pos_page::kLegacyTax;
using pos_page::kLegacyUnit;

namespace {

// The grid's own colours: a dark header, white cells with dark blue text, and the
// selected cell in light yellow with an orange frame and brown text.
struct GridColors {
    QString slate = QStringLiteral("#334155");
    QString amber = QStringLiteral("#f59e0b");
    QString frame = QStringLiteral("#1f2937");
    QString cellBorder = QStringLiteral("#cbd5e1");
    QString cellText = QStringLiteral("#1e3a8a");
    QString selectedFill = QStringLiteral("#fff7d1");
    QString selectedBorder = QStringLiteral("#f97316");
    QString selectedText = QStringLiteral("#7c2d12");
    QString totalsFill = QStringLiteral("#f1f5f9");
};

// makeRow() puts the row and column on each cell control, and eventFilter() and syncRows() read
// them back to learn which cell a widget serves. The row's frame and its text cells carry neither,
// so a press there marks no cell.
const char *kRowProperty = "legacyRow";
const char *kColumnProperty = "legacyColumn";
// Holds an entry's place in the pool, which is also its place in itemSuggestions_.
const char *kSuggestionProperty = "legacySuggestion";

// The timers used when setTimers() has given none. The context object bounds each one: once it is
// destroyed the callback is not run, so a callback may use the view it was started for.
class QtLegacyTimers : public PosLegacyTimers {
public:
    void start(int ms, QObject *context, std::function<void()> fn) override {
        QTimer::singleShot(ms, context, std::move(fn));
    }
};

// One source shared by all views, read once in the constructor: setTimers() affects views made
// after it, not those already standing. While it is empty, each view makes its own Qt timers.
std::shared_ptr<PosLegacyTimers> &timerSource() {
    static std::shared_ptr<PosLegacyTimers> source;
    return source;
}

// The item text as it is matched: without surrounding blanks, in lower case.
QString lowerKey(const QString &text) { return text.trimmed().toLower(); }

// Column keys by position; none for the text-only columns.
const char *const kColumnKeys[10] = {nullptr, kLegacyItem, kLegacyQty, kLegacyUnit, kLegacyPrice,
                                     kLegacyDiscPct, kLegacyDiscAmt, nullptr, kLegacyTax, nullptr};
// Ten entries by column position, in step with kColumnKeys, kHeaderAlign and kColumnShares. The
// loops over the header, entry row and totals run over the same ten places, so a column added or
// moved must change in all of them.
const QStringList kHeaderTexts{QStringLiteral("S.N"),  QStringLiteral("Item"),    QStringLiteral("Qty"),
                               QStringLiteral("Unit"), QStringLiteral("Price"),   QStringLiteral("D%"),
                               QStringLiteral("Disc"), QStringLiteral("Taxable"), QStringLiteral("Tax"),
                               QStringLiteral("Amount")};
const Qt::Alignment kHeaderAlign[10] = {Qt::AlignCenter, Qt::AlignLeft | Qt::AlignVCenter,
                                        Qt::AlignRight | Qt::AlignVCenter, Qt::AlignCenter,
                                        Qt::AlignRight | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter,
                                        Qt::AlignRight | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter,
                                        Qt::AlignCenter, Qt::AlignRight | Qt::AlignVCenter};

// A grid cell's text. Its column's share gives its width and its row's height its
// height, so its size does not hang on its text: a new text is drawn, not measured for
// the layout too.
class LegacyCellLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize sizeHint() const override { return QSize(0, lineHeight()); }
    QSize minimumSizeHint() const override { return QSize(0, lineHeight()); }

private:
    int lineHeight() const {
        const QMargins m = contentsMargins();
        return fontMetrics().height() + m.top() + m.bottom() + 2 * margin();
    }
};

// Text cut with an ellipsis to the width it gets, never widening its column.
class LegacyElidedLabel : public LegacyCellLabel {
public:
    using LegacyCellLabel::LegacyCellLabel;

protected:
    // Calls QFrame's painting and not QLabel's, which would draw the uncut text as well. text()
    // keeps the whole string, so comparisons with a new text are not misled by the ellipsis.
    void paintEvent(QPaintEvent *event) override {
        QFrame::paintEvent(event);  // the style sheet's fill and border
        QPainter p(this);
        const QRect r = contentsRect();
        p.setPen(palette().color(foregroundRole()));
        p.setFont(font());
        p.drawText(r, static_cast<int>(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

// The rows' host: white, drawn whole by itself and fixed to its top as it grows, so a
// scroll to a new row moves the drawn rows instead of drawing every row again, and
// growing draws only the strip that came in. The style sheets make a scroll area's
// content see-through, and a see-through widget is drawn again whole on every scroll:
// it is marked opaque again after each polish of theirs.
class LegacyRowsHost : public QWidget {
public:
    LegacyRowsHost() {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_StaticContents);
    }

protected:
    bool event(QEvent *event) override {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
            setAttribute(Qt::WA_OpaquePaintEvent);
        return handled;
    }
    // An opaque widget gets no background from Qt, so the whole exposed area has to be filled
    // here, or old pixels would stay under the rows.
    void paintEvent(QPaintEvent *event) override { QPainter(this).fillRect(event->rect(), Qt::white); }
};

// The children are polished as well, because rules such as #legacyCell[focused="true"] QLineEdit
// depend on a property of their parent: polishing the cell alone would leave the editor's text in
// its old colour.
void repolish(QWidget *w) {
    w->style()->unpolish(w);
    w->style()->polish(w);
    for (QWidget *c : w->findChildren<QWidget *>()) {
        c->style()->unpolish(c);
        c->style()->polish(c);
    }
    w->update();
}

// A framed cell whose width comes from its column's share alone.
QFrame *cellBox(QWidget *parent, const QString &objectName) {
    auto *f = new QFrame(parent);
    f->setObjectName(objectName);
    f->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    f->setMinimumWidth(0);
    auto *l = new QHBoxLayout(f);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return f;
}

// Holds just for frames made by cellBox(), which gives each one a QHBoxLayout; the cast is not
// checked.
QHBoxLayout *cellLayout(QFrame *cell) { return static_cast<QHBoxLayout *>(cell->layout()); }

// Plain text is set so that a product name containing markup is shown as written. The width is
// ignored by the layout, which leaves the column's share to decide it.
QLabel *textCell(QWidget *parent, const QString &objectName, Qt::Alignment align, bool elide = false) {
    QLabel *l = elide ? new LegacyElidedLabel(parent) : new LegacyCellLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setObjectName(objectName);
    l->setAlignment(align);
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->setMinimumWidth(0);
    return l;
}

// The name given here is the editor's identity, built from its column, row and product. The field
// draws no frame of its own, since the cell around it carries the border and the focus colours.
QLineEdit *cellEditorField(QWidget *parent, const QString &name, const QString &hint = {}) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    e->setValidator(pos_sale_widgets::unsignedDecimalValidator(e));
    e->setPlaceholderText(hint);
    e->setFrame(false);
    e->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    e->setMinimumWidth(0);
    return e;
}

QString styleSheetFor(const GridColors &g) {
    const auto c = AppTheme::light().colors();
    // The first arg() call fills %1 to %9 and the second the places left, %10 to %12, so the
    // arguments must stay in the order of the numbers. %5, for one, is the cell border used by
    // texts, cells and suggestions alike.
    return QStringLiteral(
               "#legacyGrid { background: white; border: 1px solid %1; }"
               "#legacyHeader, #legacyHeadCell { background: %2; }"
               "#legacyHeadCell { color: white; font-size: 12px; font-weight: 700; padding: 0 4px; }"
               "#legacyHeadCell[focused=\"true\"] { background: %3; color: black; }"
               "#legacyRow, #legacyEntryRow { background: white; }"
               "#legacyText { color: %4; background: white; border: none; border-right: 1px solid %5;"
               " border-bottom: 1px solid %5; padding: 0 4px; font-size: 13px; }"
               "#legacyText[strong=\"true\"] { font-weight: 700; }"
               "#legacyCell { background: white; border: 1px solid %5; border-top: none; border-left: none; }"
               "#legacyCell[focused=\"true\"] { background: %6; border: 1px solid %7; }"
               "#legacyCell QLabel { color: %4; background: transparent; border: none; padding: 0 4px;"
               " font-size: 13px; }"
               "#legacyCell[focused=\"true\"] QLabel { color: %8; }"
               "#legacyCell QLineEdit { color: %4; background: transparent; border: none; padding: 0 4px;"
               " font-size: 13px; min-height: 0; }"
               "#legacyCell QLineEdit:focus { border: none; padding: 0 4px; }"
               "#legacyCell[focused=\"true\"] QLineEdit { color: %8; }"
               "#legacyCell QComboBox { color: %4; background: transparent; border: none; padding: 0 4px;"
               " font-size: 13px; min-height: 0; }"
               "#legacyCell QComboBox:focus { border: none; padding: 0 4px; background: transparent; }"
               "#legacyCell QComboBox::drop-down { width: 14px; }"
               "#legacyCell[focused=\"true\"] QComboBox { color: %8; }"
               "#legacyTaxAmount { font-size: 11px; font-weight: 700; }"
               "#legacyTotals { background: %9; border-top: 1px solid %1; }"
               "#legacyTotalCell { color: %4; background: transparent; padding: 0 4px; font-size: 13px;"
               " font-weight: 700; }"
               "#legacyTotalCell[net=\"true\"] { font-size: 16px; font-weight: 800; }"
               "#legacyCustomer { background: %10; border: 1px solid %11; border-radius: 8px; }"
               "#legacyCustomerHeader { background: transparent; }"
               "#legacyHint { color: %12; font-size: 11px; }"
               "#legacySuggestions { background: white; border: 1px solid %5; border-radius: 4px; }"
               "#legacySuggestionEntry { background: white; border: none; border-bottom: 1px solid #eef2f7; }"
               "#legacySuggestionEntry:hover, #legacySuggestionEntry[highlighted=\"true\"] { background: #dbeafe; }"
               "#legacySuggestionName { color: %4; font-size: 13px; background: transparent; }"
               "#legacySuggestionMeta { color: %12; font-size: 11px; background: transparent; }")
        .arg(g.frame, g.slate, g.amber, g.cellText, g.cellBorder, g.selectedFill, g.selectedBorder, g.selectedText,
             g.totalsFill)
        .arg(AppTheme::hex(c.surface), AppTheme::hex(c.outline), AppTheme::hex(c.onSurfaceMuted));
}

} // namespace

// The widgets of one grid line and what they last showed. The widgets belong to their Qt parents,
// not to this struct: destroying a Row leaves its frame on the screen, so syncRows() has to retire
// the frame itself.
struct PosLegacyView::Row {
    // Fixed for the row's life: the handlers made in makeRow() capture it, so a row can serve
    // other products but no other place.
    int index = 0;
    // Compared with the line at the same place to decide whether the row may stay. A changed
    // quantity or price keeps the row; another product does not.
    int64_t productId = 0;
    QFrame *frame = nullptr;
    QLabel *serial = nullptr;
    QLabel *name = nullptr;
    QLineEdit *qty = nullptr;
    QLineEdit *price = nullptr;
    QLineEdit *pct = nullptr;
    QLineEdit *amt = nullptr;
    PosDropdownButton<QString> *unit = nullptr;
    QLabel *unitText = nullptr;
    PosDropdownButton<qint64> *tax = nullptr;
    QLabel *taxAmount = nullptr;
    QLabel *taxable = nullptr;
    QLabel *total = nullptr;
    std::map<QString, QFrame *> cells;  // the wrapped cells by column key
    QStringList unitOptions;
    std::vector<pos_page::LegacyTaxOption> taxOptions;
    // Tells an empty tax list that was set from one not set yet. Without it a row with no taxes on
    // offer would look up to date from the start and would not get its "0%" choice.
    bool taxOptionsSet = false;
    std::optional<PosLegacyLineVm> shown;  // none: fill at the next refresh

    QLineEdit *editor(const QString &column) const {
        if (column == QLatin1String(kLegacyQty)) return qty;
        if (column == QLatin1String(kLegacyPrice)) return price;
        if (column == QLatin1String(kLegacyDiscPct)) return pct;
        if (column == QLatin1String(kLegacyDiscAmt)) return amt;
        return nullptr;
    }
    // The control of a wrapped cell that takes the focus.
    QWidget *focusTarget(const QString &column) const {
        // Null where the column has no control to focus, such as a unit dropdown that is hidden.
        // It asks isVisibleTo(frame) because the row itself may not be on the screen yet.
        if (QLineEdit *e = editor(column)) return e;
        if (column == QLatin1String(kLegacyUnit)) return unit->isVisibleTo(frame) ? unit : nullptr;
        if (column == QLatin1String(kLegacyTax)) return tax;
        return nullptr;
    }
};

// Keeps a scroll bar as it stands on the screen while a new row changes its range and
// the scroll to that row its place: drawn once, after both, instead of once for each.
// Held, it is not drawn and is opaque, so nothing behind it is drawn over it either.
class PosLegacyView::ScrollBarHold {
public:
    explicit ScrollBarHold(QScrollBar *bar) : bar_(bar) {}
    // Takes effect once until release(), so the bar's own opaque setting is not overwritten by the
    // held one when two refreshes come before the scroll.
    void hold() {
        if (held_ || !bar_) return;
        held_ = true;
        opaqueBefore_ = bar_->testAttribute(Qt::WA_OpaquePaintEvent);
        bar_->setAttribute(Qt::WA_OpaquePaintEvent);
        bar_->setUpdatesEnabled(false);
    }
    // Does nothing when not held, so the scroll can call it on each run. The flag is cleared
    // before the bar is checked, as the bar may be gone by then.
    void release() {
        if (!held_) return;
        held_ = false;
        if (!bar_) return;
        bar_->setAttribute(Qt::WA_OpaquePaintEvent, opaqueBefore_);
        bar_->setUpdatesEnabled(true);  // draws it anew
    }

private:
    QPointer<QScrollBar> bar_;
    bool held_ = false;
    bool opaqueBefore_ = false;
};

// ---- Construction ---------------------------------------------------------------------

void PosLegacyView::setTimers(std::shared_ptr<PosLegacyTimers> timers) { timerSource() = std::move(timers); }

// The children have to exist before the key handlers are set and before setInputs() fills them.
// That first setInputs() runs with constructed_ still false, so it asks for no focus; the
// constructor makes that request itself at the end.
PosLegacyView::PosLegacyView(PosLegacyViewInputs inputs, QWidget *parent)
    : QWidget(parent), inputs_(std::move(inputs)),
      timers_(timerSource() ? timerSource() : std::make_shared<QtLegacyTimers>()) {
    setObjectName(QStringLiteral("posLegacyView"));
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(styleSheetFor(GridColors{}));
    spareTimer_ = new QTimer(this);
    spareTimer_->setSingleShot(true);
    spareTimer_->setInterval(kSpareDelayMs);
    connect(spareTimer_, &QTimer::timeout, this, &PosLegacyView::makeSpare);
    build();
    focus_keys::setKeyHandler(this, [this](QKeyEvent *e) { return onViewKey(e); });
    focus_keys::setKeyHandler(phoneField_, [this](QKeyEvent *e) { return onPhoneKey(e); });
    focus_keys::setKeyHandler(itemField_, [this](QKeyEvent *e) { return onItemSearchKey(e); });
    // This listener stays for the life of the view and keeps the marks in step with the focus. The
    // lock has a second one, which comes and goes with it.
    itemFocusListener_ = connect(qApp, &QApplication::focusChanged, this, &PosLegacyView::onFocusChanged);
    setInputs(std::move(inputs_));
    constructed_ = true;
    // Set from the start, listening from the first schedule on.
    scanFocusLock_ = true;
    // Put off by one turn of the event loop, so the caller can place and show the view first;
    // focusStep() does nothing while the view is not visible.
    QTimer::singleShot(0, this, [this] { scheduleScanFocus(kScanFocusDelayMs); });
}

PosLegacyView::~PosLegacyView() {
    // Before the children go: deleting a focused one changes the application's focus.
    releaseScanFocusLock();
    disconnect(itemFocusListener_);
    cancelTypedPick();
    if (itemField_) focus_keys::clearKeyHandler(itemField_);
    // The cells' handlers hold this view: drop them before the children go.
    const auto clearKeys = [](const Row &r) {
        for (const char *c : {kLegacyQty, kLegacyPrice, kLegacyDiscPct, kLegacyDiscAmt})
            focus_keys::clearKeyHandler(r.editor(QLatin1String(c)));
    };
    for (auto &r : rows_) clearKeys(*r);
    // The spare row is not in rows_, yet its editors have the same handlers.
    if (spare_) clearKeys(*spare_);
    if (phoneField_) focus_keys::clearKeyHandler(phoneField_);
    focus_keys::clearKeyHandler(this);
}

// Lays out the page from top to bottom. The hosts for the mode bar, strip, address and the two
// cards start empty, and placePanel() fills them from the inputs. The mode bar is placed outside
// the Enter scope, which takes the content below it.
void PosLegacyView::build() {
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(AppTheme::Spacing::sm, AppTheme::Spacing::sm, AppTheme::Spacing::sm, AppTheme::Spacing::sm);
    root_->setSpacing(AppTheme::Spacing::sm);
    modeBarHost_ = new QVBoxLayout;
    modeBarHost_->setContentsMargins(0, 0, 0, 0);
    root_->addLayout(modeBarHost_);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("legacyContent"));
    scopeColumn_ = new QVBoxLayout(content);
    scopeColumn_->setContentsMargins(0, 0, 0, 0);
    scopeColumn_->setSpacing(AppTheme::Spacing::sm);
    stripHost_ = new QVBoxLayout;
    stripHost_->setContentsMargins(0, 0, 0, 0);
    scopeColumn_->addLayout(stripHost_);
    scopeColumn_->addWidget(buildCustomerBlock());
    scopeColumn_->addWidget(buildGrid(), 5);

    auto *panels = new QWidget(content);
    panels->setObjectName(QStringLiteral("legacyPanels"));
    // The height is ignored here and on the grid, so the 5 and 4 stretches alone divide what is
    // left: of 900px the grid gets 500 and the panels 400, whatever the cards would like to have.
    panels->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    auto *pl = new QHBoxLayout(panels);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(AppTheme::Spacing::sm);
    // Each panel scrolls inside its share, so the grid keeps its five ninths.
    const auto panelArea = [panels](const QString &name, QVBoxLayout *&host) {
        auto *area = new QScrollArea(panels);
        area->setObjectName(name);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setFocusPolicy(Qt::NoFocus);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        auto *inner = new QWidget;
        inner->setObjectName(name + QStringLiteral("Inner"));
        inner->setStyleSheet(QStringLiteral("#%1 { background: transparent; }").arg(inner->objectName()));
        host = new QVBoxLayout(inner);
        host->setContentsMargins(0, 0, 0, 0);
        area->setWidget(inner);
        return area;
    };
    pl->addWidget(panelArea(QStringLiteral("legacyPricePanel"), priceHost_), 5);
    pl->addWidget(panelArea(QStringLiteral("legacyPaymentPanel"), paymentHost_), 6);
    scopeColumn_->addWidget(panels, 4);
    scopeColumn_->addWidget(buildActionBar());

    scope_ = new EnterToNextScope(content, false, true, this);
    root_->addWidget(scope_, 1);
}

// Builds a header line that stays and a body that folds away under it. The fields hold no state of
// their own: each edit is written through the page's text controllers, and refreshCustomerBlock()
// reads it back.
QWidget *PosLegacyView::buildCustomerBlock() {
    const auto colors = AppTheme::light().colors();
    auto *block = new QFrame;
    block->setObjectName(QStringLiteral("legacyCustomer"));
    auto *col = new QVBoxLayout(block);
    col->setContentsMargins(AppTheme::Spacing::sm, AppTheme::Spacing::xs, AppTheme::Spacing::sm, AppTheme::Spacing::xs);
    col->setSpacing(AppTheme::Spacing::xs);

    customerHeader_ = new QWidget(block);
    customerHeader_->setObjectName(QStringLiteral("legacyCustomerHeader"));
    customerHeader_->setCursor(Qt::PointingHandCursor);
    // The labels pass their mouse presses up to this widget, so eventFilter() sees a click
    // anywhere on the line. The toggle button takes its own clicks, and one click does not fold
    // the block twice.
    customerHeader_->installEventFilter(this);
    auto *hl = new QHBoxLayout(customerHeader_);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(AppTheme::Spacing::sm);
    customerChevron_ = new QLabel(customerHeader_);
    customerChevron_->setObjectName(QStringLiteral("legacyCustomerChevron"));
    auto *word = pos_sale_widgets::label(QStringLiteral("Customer"), customerHeader_, 13, 700, colors.onSurface);
    customerSummary_ = new LegacyElidedLabel(customerHeader_);
    customerSummary_->setTextFormat(Qt::PlainText);
    customerSummary_->setObjectName(QStringLiteral("legacyCustomerSummary"));
    pos_sale_widgets::setLabelStyle(customerSummary_, 13, 500, colors.onSurface);
    customerSummary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    customerDate_ = pos_sale_widgets::label(QString(), customerHeader_, 12, 500, colors.onSurfaceMuted);
    customerDate_->setObjectName(QStringLiteral("legacyCustomerDate"));
    customerToggle_ = new QPushButton(customerHeader_);
    customerToggle_->setObjectName(QStringLiteral("legacyCustomerToggle"));
    AppTheme::setButtonKind(customerToggle_, AppTheme::ButtonKind::text);
    customerToggle_->setAutoDefault(false);
    connect(customerToggle_, &QPushButton::clicked, this, [this] { setCustomerExpanded(!customerExpanded_); });
    hl->addWidget(customerChevron_);
    hl->addWidget(word);
    hl->addWidget(customerSummary_, 1);
    hl->addWidget(customerDate_);
    hl->addWidget(customerToggle_);
    col->addWidget(customerHeader_);

    customerBody_ = new QWidget(block);
    customerBody_->setObjectName(QStringLiteral("legacyCustomerBody"));
    auto *body = new QVBoxLayout(customerBody_);
    body->setContentsMargins(0, 0, 0, AppTheme::Spacing::xs);
    body->setSpacing(AppTheme::Spacing::xs);
    auto *fields = new QHBoxLayout;
    fields->setSpacing(AppTheme::Spacing::sm);
    fields->addWidget(pos_sale_widgets::label(QStringLiteral("Name"), customerBody_, 13, 600, colors.onSurface));
    nameField_ = new QLineEdit(customerBody_);
    nameField_->setObjectName(QStringLiteral("legacyCustomerName"));
    nameField_->setPlaceholderText(QStringLiteral("Customer name"));
    nameField_->setProperty("dense", true);
    fields->addWidget(nameField_, 3);
    addCustomer_ = new QToolButton(customerBody_);
    addCustomer_->setObjectName(QStringLiteral("legacyAddCustomer"));
    addCustomer_->setIcon(pos_sale_widgets::icon(pos_sale_widgets::Icon::add, colors.primary, 18));
    addCustomer_->setToolTip(QStringLiteral("Add customer"));
    addCustomer_->setAutoRaise(true);
    connect(addCustomer_, &QToolButton::clicked, this, [this] {
        if (inputs_.onAddCustomer) inputs_.onAddCustomer();
    });
    fields->addWidget(addCustomer_);
    fields->addSpacing(AppTheme::Spacing::sm);
    fields->addWidget(pos_sale_widgets::label(QStringLiteral("Phone"), customerBody_, 13, 600, colors.onSurface));
    phoneField_ = new QLineEdit(customerBody_);
    phoneField_->setObjectName(QStringLiteral("legacyCustomerPhone"));
    phoneField_->setPlaceholderText(QStringLiteral("Search by phone"));
    phoneField_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    phoneField_->setProperty("dense", true);
    enter_to_next::setInputAction(phoneField_, enter_to_next::InputAction::search);
    fields->addWidget(phoneField_, 2);
    find_ = new QPushButton(QStringLiteral("Find"), customerBody_);
    find_->setObjectName(QStringLiteral("legacyFind"));
    find_->setAutoDefault(false);
    find_->setIcon(line_icons::icon(QStringLiteral("search"), colors.primary, 16));
    AppTheme::setButtonKind(find_, AppTheme::ButtonKind::outlined);
    // A child of the button without a layout, so refreshCustomerBlock() has to place it by hand
    // each time it is shown.
    findSpinner_ = new BusySpinner(14, find_);
    findSpinner_->setObjectName(QStringLiteral("legacyFindSpinner"));
    findSpinner_->hide();
    connect(find_, &QPushButton::clicked, this, [this] {
        if (!inputs_.customerLookupBusy && inputs_.onLookupCustomer) inputs_.onLookupCustomer();
    });
    fields->addWidget(find_);
    body->addLayout(fields);
    addressHost_ = new QVBoxLayout;
    addressHost_->setContentsMargins(0, 0, 0, 0);
    body->addLayout(addressHost_);
    col->addWidget(customerBody_);

    // textEdited comes from the user's typing and not from setText(), so writing the text back in
    // refreshCustomerBlock() does not call the page again. The refresh is still needed here to
    // bring the summary line up to date.
    connect(nameField_, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (inputs_.customerNameController.write) inputs_.customerNameController.write(t);
        if (inputs_.onCustomerEdited) inputs_.onCustomerEdited();
        refreshCustomerBlock();
    });
    connect(phoneField_, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (inputs_.phoneController.write) inputs_.phoneController.write(t);
        if (inputs_.onCustomerEdited) inputs_.onCustomerEdited();
        refreshCustomerBlock();
    });
    return block;
}

// The header, rows, entry row and totals are separate layouts that line up because they use the
// same column shares, no spacing and cells without a width of their own. A cell with a minimum
// width would push its row out of line.
QWidget *PosLegacyView::buildGrid() {
    auto *grid = new QFrame;
    grid->setObjectName(QStringLiteral("legacyGrid"));
    grid->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    auto *col = new QVBoxLayout(grid);
    col->setContentsMargins(1, 1, 1, 1);
    col->setSpacing(0);

    auto *header = new QFrame(grid);
    header->setObjectName(QStringLiteral("legacyHeader"));
    header->setFixedHeight(kRowHeight);
    headerLayout_ = new QHBoxLayout(header);
    headerLayout_->setContentsMargins(0, 0, 0, 0);
    headerLayout_->setSpacing(0);
    for (int i = 0; i < 10; ++i) {
        QLabel *h = textCell(header, QStringLiteral("legacyHeadCell"), kHeaderAlign[i], true);
        h->setText(kHeaderTexts[i]);
        h->setProperty("focused", false);
        // The share is the stretch factor, the one thing that sets a column's width.
        headerLayout_->addWidget(h, kColumnShares[i]);
        headers_.push_back(h);
    }
    col->addWidget(header);

    gridScroll_ = new QScrollArea(grid);
    gridScroll_->setObjectName(QStringLiteral("legacyGridScroll"));
    gridScroll_->setFrameShape(QFrame::NoFrame);
    gridScroll_->setWidgetResizable(true);
    gridScroll_->setFocusPolicy(Qt::NoFocus);
    gridScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *rowsHost = new LegacyRowsHost;
    rowsHost->setObjectName(QStringLiteral("legacyRows"));
    auto *rowsColumn = new QVBoxLayout(rowsHost);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(0);
    // The rows take their height at once: a new row lays out itself and the entry row
    // below it, not every row squeezed until the scroll area grows its content.
    rowsColumn->setSizeConstraint(QLayout::SetMinimumSize);
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    rowsColumn->addLayout(rowsLayout_);

    // The blank entry row directly under the lines.
    entryRow_ = new QFrame(rowsHost);
    entryRow_->setObjectName(QStringLiteral("legacyEntryRow"));
    entryRow_->setFixedHeight(kRowHeight);
    auto *el = new QHBoxLayout(entryRow_);
    el->setContentsMargins(0, 0, 0, 0);
    el->setSpacing(0);
    entrySerial_ = textCell(entryRow_, QStringLiteral("legacyText"), Qt::AlignCenter);
    el->addWidget(entrySerial_, kColumnShares[0]);
    itemCell_ = cellBox(entryRow_, QStringLiteral("legacyCell"));
    itemCell_->setProperty("focused", false);
    itemField_ = new QLineEdit(itemCell_);
    itemField_->setObjectName(QStringLiteral("legacyItemField"));
    itemField_->setPlaceholderText(QStringLiteral("Scan / SKU / name"));
    itemField_->setFrame(false);
    itemField_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    // The filter reports the field's focus-in, so that eventFilter() can mark the entry row.
    itemField_->installEventFilter(this);
    enter_to_next::setInputAction(itemField_, enter_to_next::InputAction::search);
    connect(itemField_, &QLineEdit::textEdited, this, &PosLegacyView::onItemFieldChanged);
    cellLayout(itemCell_)->addWidget(itemField_);
    el->addWidget(itemCell_, kColumnShares[1]);
    for (int i = 2; i < 10; ++i) el->addWidget(textCell(entryRow_, QStringLiteral("legacyText"), Qt::AlignCenter), kColumnShares[i]);
    rowsColumn->addWidget(entryRow_);
    // Stands in the scrolled content right under the entry row, so showing it moves the blank
    // space below and not the lines above. The stretch after it keeps everything at the top when
    // there are few lines.
    rowsColumn->addWidget(buildSuggestionPanel(rowsHost));
    rowsColumn->addStretch(1);
    gridScroll_->setWidget(rowsHost);
    col->addWidget(gridScroll_, 1);

    auto *totals = new QFrame(grid);
    totals->setObjectName(QStringLiteral("legacyTotals"));
    totals->setFixedHeight(kRowHeight);
    totalsLayout_ = new QHBoxLayout(totals);
    totalsLayout_->setContentsMargins(0, 0, 0, 0);
    totalsLayout_->setSpacing(0);
    // Indexed by column like the headers, but place 1 stays null because the "Totals" label covers
    // it; code that walks this list has to allow for that.
    totals_.assign(10, nullptr);
    for (int i = 0; i < 10; ++i) {
        if (i == 1) continue;  // "Totals" spans the first two columns
        const bool text = i == 0;
        QLabel *t = textCell(totals, QStringLiteral("legacyTotalCell"),
                             text ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
        t->setProperty("net", i == 9);
        if (text) t->setText(QStringLiteral("Totals"));
        // The label takes the shares of both columns it covers, so the stretches still add up to
        // the same sum as in the rows and the later columns stay in line.
        totalsLayout_->addWidget(t, i == 0 ? kColumnShares[0] + kColumnShares[1] : kColumnShares[i]);
        totals_[i] = t;
    }
    col->addWidget(totals);

    // The header and totals keep their columns over the rows while the rows' scroll bar shows.
    QScrollBar *bar = gridScroll_->verticalScrollBar();
    barHold_ = std::make_unique<ScrollBarHold>(bar);
    // A range above zero means the rows overflow and the bar takes its width from them. With a bar
    // 14px wide the header and totals get a right margin of 14, and 0 again when everything fits.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        const int inset = max > 0 ? bar->sizeHint().width() : 0;
        headerLayout_->setContentsMargins(0, 0, inset, 0);
        totalsLayout_->setContentsMargins(0, 0, inset, 0);
    });
    return grid;
}

QWidget *PosLegacyView::buildActionBar() {
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("legacyActionBar"));
    auto *hl = new QHBoxLayout(bar);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(AppTheme::Spacing::sm);
    // The callback is passed as a pointer to a member and looked up at each click. A copy of the
    // function taken here would go on calling the page's old one after setInputs() brought new
    // inputs.
    const auto button = [this, bar, hl](const QString &key, const QString &label, bool primary,
                                        std::function<void()> PosLegacyViewInputs::*callback) {
        auto *b = new QPushButton(label, bar);
        b->setObjectName(QStringLiteral("legacy_") + key);
        b->setAutoDefault(false);
        AppTheme::setButtonKind(b, primary ? AppTheme::ButtonKind::filled : AppTheme::ButtonKind::outlined);
        connect(b, &QPushButton::clicked, this, [this, callback, primary] {
            // While a sale is being placed the primary button reads "Saving…" and does nothing.
            if (primary && inputs_.placing) return;
            if (const auto &f = inputs_.*callback) f();
        });
        hl->addWidget(b);
        // refreshActionBar() and actionButton() find the buttons by these keys.
        actions_.emplace_back(key, b);
    };
    button(QStringLiteral("hold"), QStringLiteral("Hold (F4)"), false, &PosLegacyViewInputs::onHold);
    button(QStringLiteral("quickAdd"), QStringLiteral("Quick Add (F2)"), false, &PosLegacyViewInputs::onQuickAdd);
    button(QStringLiteral("settings"), QStringLiteral("Settings"), false, &PosLegacyViewInputs::onSettings);
    button(QStringLiteral("estimates"), QStringLiteral("Estimates"), false, &PosLegacyViewInputs::onEstimates);
    hl->addStretch(1);
    hint_ = new QLabel(QStringLiteral("Enter/↓ next · ↑ prev · Scan SKU in Item"), bar);
    hint_->setObjectName(QStringLiteral("legacyHint"));
    hl->addWidget(hint_);
    hl->addSpacing(AppTheme::Spacing::sm);
    button(QStringLiteral("estimate"), QStringLiteral("Estimate"), false, &PosLegacyViewInputs::onSaveEstimate);
    button(QStringLiteral("save"), QStringLiteral("Save (F10)"), true, &PosLegacyViewInputs::onSave);
    button(QStringLiteral("quit"), QStringLiteral("Quit"), false, &PosLegacyViewInputs::onQuit);
    return bar;
}

// ---- Inputs and refresh ---------------------------------------------------------------

void PosLegacyView::placePanel(QPointer<QWidget> &slot, QWidget *incoming, QVBoxLayout *host, int stretch) {
    // The same widget is left where it is, so an update does not disturb the focus or the text
    // inside a panel.
    if (slot == incoming) return;
    if (slot) {
        host->removeWidget(slot);
        // Hidden at once because the deletion waits for the event loop, and old and new would show
        // together until then. A replaced panel is deleted by this view, so the page must not hand
        // the same one in again.
        slot->hide();
        slot->deleteLater();
    }
    slot = incoming;
    if (incoming) {
        host->addWidget(incoming, stretch);
        incoming->show();
    }
}

// Takes the page's new state whole: no field of the old inputs survives, so the caller has to pass
// the complete set each time.
void PosLegacyView::setInputs(PosLegacyViewInputs inputs) {
    // Read before the inputs are replaced, or there would be nothing to compare the new generation
    // with.
    const int oldGeneration = inputs_.scanFocusGeneration;
    inputs_ = std::move(inputs);
    placePanel(modeBar_, inputs_.modeBar, modeBarHost_);
    placePanel(strip_, inputs_.saleDeliveryStrip, stripHost_);
    placePanel(address_, inputs_.addressSection, addressHost_);
    placePanel(price_, inputs_.priceDetailsCard, priceHost_, 1);
    placePanel(payment_, inputs_.paymentCard, paymentHost_, 1);
    refresh();
    // A new generation is the page's request for the focus. An update that arrives while the lock
    // is set asks again too, as the layout work it brings may have moved the focus.
    if (constructed_ && (inputs_.scanFocusGeneration != oldGeneration || scanFocusLock_)) {
        armScanFocusLock();
        scheduleScanFocus(kUpdateScanFocusDelayMs);
    }
}

// The same request as a new generation in setInputs(), without a refresh of the whole page.
// Storing the number first keeps the next setInputs() with it from counting as another request.
void PosLegacyView::setScanFocusGeneration(int generation) {
    if (generation == inputs_.scanFocusGeneration) return;
    inputs_.scanFocusGeneration = generation;
    armScanFocusLock();
    scheduleScanFocus(kUpdateScanFocusDelayMs);
}

// The rows come first, since the marks, the header and the scroll all look at them. The entry row
// shows the next number: with three lines it reads 4.
void PosLegacyView::refresh() {
    const int count = static_cast<int>(inputs_.lines.size());
    const bool countChanged = count != shownLineCount_;
    // A line more on a grid that already scrolls: its bar is drawn after the scroll alone.
    if (count > shownLineCount_ && gridScroll_->verticalScrollBar()->isVisible() && gridScroll_->isVisible())
        barHold_->hold();
    syncRows();
    shownLineCount_ = count;
    entrySerial_->setText(QString::number(count + 1));
    restyleCells();
    refreshHeader();
    refreshTotals();
    refreshCustomerBlock();
    refreshActionBar();
    if (countChanged) scrollCartToEnd();
    // Starting a running single-shot timer sets it back, so a quick run of refreshes keeps putting
    // the spare row off until there is a pause.
    if (!spare_) spareTimer_->start();
}

// A row is made ahead while the cashier is between two scans: the next scan then only
// fills and shows it, as it does the row of a line just taken off.
void PosLegacyView::makeSpare() {
    // Nothing is made for a hidden page. The next refresh starts the timer again, as there is
    // still no spare.
    if (spare_ || !isVisible()) return;
    const PosLegacyLineVm blank;
    // Made for the place right after the last line. syncRows() takes it for that place and no
    // other, because its index cannot change.
    spare_ = makeRow(rowCount(), blank);
    refreshRow(*spare_, blank, pos_page::legacyTaxOptions(inputs_.taxes));  // its tax choices
    // The blank line was drawn to get the choices ready but must not count as shown, so that the
    // first line put in the row is filled in full.
    spare_->shown.reset();
    rowsLayout_->addWidget(spare_->frame);
    spare_->frame->hide();  // said, or the layout shows it: it takes no room until a line fills it
}

// Many requests in one turn end in one refresh. The flag is cleared before the refresh, so a
// request made from inside it is queued and not lost.
void PosLegacyView::scheduleRefresh() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshQueued_ = false;
        refresh();
    });
}

// Marks the header of the focused column. Columns without a key, such as Taxable, are not marked.
// The comparison with the stored property leaves one or two headers to restyle at a focus step.
void PosLegacyView::refreshHeader() {
    for (int i = 0; i < 10; ++i) {
        const bool focused = kColumnKeys[i] && focusedCell_ == QLatin1String(kColumnKeys[i]);
        if (headers_[i]->property("focused").toBool() == focused) continue;
        headers_[i]->setProperty("focused", focused);
        repolish(headers_[i]);
    }
}

// The places are column positions: 2 is Qty, 6 Disc, 8 Tax and 9 Amount.
void PosLegacyView::refreshTotals() {
    totals_[2]->setText(pos_page::legacyAmountText(inputs_.totalQty));
    totals_[6]->setText(pos_page::legacyAmountText(inputs_.totalDiscounts));
    totals_[8]->setText(pos_page::legacyAmountText(inputs_.totalTaxes));
    // The page's net payable, with its charges: not the sum of the rows' amounts.
    totals_[9]->setText(pos_page::legacyAmountText(inputs_.netPayable));
}

// Blanks around both parts are dropped. No name with the phone 98765 gives "Walk-in Customer ·
// 98765"; a name without a phone gives the name alone, with no dot after it.
QString PosLegacyView::customerSummaryText(const QString &name, const QString &phone) {
    const QString n = name.trimmed();
    QString out = n.isEmpty() ? QStringLiteral("Walk-in Customer") : n;
    const QString p = phone.trimmed();
    if (!p.isEmpty()) out += QStringLiteral(" · ") + p;
    return out;
}

// The date is taken in the machine's local time zone, so the day turns at local midnight.
QString PosLegacyView::dateWithBillText(qint64 nowMillis, const QString &billLabel) {
    return QDateTime::fromMSecsSinceEpoch(nowMillis).toString(QStringLiteral("dd-MM-yyyy")) + QStringLiteral(" · ") +
           billLabel;
}

void PosLegacyView::setCustomerExpanded(bool expanded) {
    if (customerExpanded_ == expanded) return;
    customerExpanded_ = expanded;
    refreshCustomerBlock();
}

// Runs on each refresh, on each key in the two fields and when the block folds, so the costlier
// icon work is guarded by what was shown last. Without a reader from the page the name or phone
// counts as empty.
void PosLegacyView::refreshCustomerBlock() {
    const auto colors = AppTheme::light().colors();
    const QString name = inputs_.customerNameController.read ? inputs_.customerNameController.read() : QString();
    const QString phone = inputs_.phoneController.read ? inputs_.phoneController.read() : QString();
    pos_sale_widgets::refreshText(nameField_, name);
    pos_sale_widgets::refreshText(phoneField_, phone);
    if (const QString summary = customerSummaryText(name, phone); customerSummary_->text() != summary) {
        customerSummary_->setText(summary);
        customerSummary_->update();
    }
    customerDate_->setText(dateWithBillText(platform::Registry::clock().nowMillis(), inputs_.billLabel));
    // The icons are drawn again only when they change: each refresh of the bill comes here.
    if (shownChevronExpanded_ != customerExpanded_) {
        customerChevron_->setPixmap(
            line_icons::pixmap(customerExpanded_ ? QStringLiteral("chevron_down") : QStringLiteral("chevron_right"),
                               colors.onSurface, 16, devicePixelRatioF()));
        shownChevronExpanded_ = customerExpanded_;
    }
    customerToggle_->setText(customerExpanded_ ? QStringLiteral("Collapse") : QStringLiteral("Expand"));
    customerBody_->setVisible(customerExpanded_);
    // Shown just when the page has given a callback for it.
    addCustomer_->setVisible(static_cast<bool>(inputs_.onAddCustomer));

    const bool busy = inputs_.customerLookupBusy;
    find_->setEnabled(!busy);
    const bool changed = shownFindBusy_ != busy;
    shownFindBusy_ = busy;
    if (busy) {
        // The spinner stands where the icon was.
        if (changed) {
            // A clear picture as large as the icon keeps the button's width and its text in place
            // while the spinner runs.
            QPixmap blank(16, 16);
            blank.fill(Qt::transparent);
            find_->setIcon(QIcon(blank));
        }
        // Placed 10px from the left edge and centred in height: on a button 32px high a spinner of
        // 14px starts at 9. It is worked out again on each busy refresh, because the button's
        // height may have changed since.
        const QSize s = findSpinner_->sizeHint();
        findSpinner_->setGeometry(10, (find_->height() - s.height()) / 2, s.width(), s.height());
        findSpinner_->setRunning(true);
        findSpinner_->show();
    } else {
        if (changed) find_->setIcon(line_icons::icon(QStringLiteral("search"), colors.primary, 16));
        findSpinner_->setRunning(false);
        findSpinner_->hide();
    }
}

void PosLegacyView::refreshActionBar() {
    // A button shows while the page offers its callback. A key that is missing from this chain
    // leaves the callback null and hides its button, so a new button must be added here as well as
    // in buildActionBar().
    for (const auto &[key, b] : actions_) {
        std::function<void()> PosLegacyViewInputs::*callback = nullptr;
        if (key == QLatin1String("hold")) callback = &PosLegacyViewInputs::onHold;
        else if (key == QLatin1String("quickAdd")) callback = &PosLegacyViewInputs::onQuickAdd;
        else if (key == QLatin1String("settings")) callback = &PosLegacyViewInputs::onSettings;
        else if (key == QLatin1String("estimates")) callback = &PosLegacyViewInputs::onEstimates;
        else if (key == QLatin1String("estimate")) callback = &PosLegacyViewInputs::onSaveEstimate;
        else if (key == QLatin1String("save")) callback = &PosLegacyViewInputs::onSave;
        else if (key == QLatin1String("quit")) callback = &PosLegacyViewInputs::onQuit;
        b->setVisible(callback && static_cast<bool>(inputs_.*callback));
        if (key == QLatin1String("save"))
            b->setText(inputs_.placing ? QStringLiteral("Saving…") : QStringLiteral("Save (F10)"));
    }
}

// ---- Rows -----------------------------------------------------------------------------

std::unique_ptr<PosLegacyView::Row> PosLegacyView::makeRow(int index, const PosLegacyLineVm &line) {
    // Builds a row for one place and connects its cells. The frame is not in the rows' layout yet:
    // the caller adds it where it belongs and shows or hides it.
    auto row = std::make_unique<Row>();
    Row *r = row.get();
    r->index = index;
    r->productId = line.productId;
    // Made in its final parent: moving a row in would restyle every cell once more.
    r->frame = new QFrame(gridScroll_->widget());
    r->frame->setObjectName(QStringLiteral("legacyRow"));
    r->frame->setFixedHeight(kRowHeight);
    r->frame->installEventFilter(this);  // presses on its text cells
    auto *hl = new QHBoxLayout(r->frame);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(0);
    // Marks a control with its cell, for the focus handling in eventFilter() and the focus lookup
    // in syncRows().
    const auto tag = [index](QWidget *w, const QString &column) {
        w->setProperty(kRowProperty, index);
        w->setProperty(kColumnProperty, column);
    };
    const auto wrapped = [&](const char *column, int position) {
        QFrame *c = cellBox(r->frame, QStringLiteral("legacyCell"));
        c->setProperty("focused", false);
        // Kept by key so that restyleCells() can find the cell to mark without searching the row.
        r->cells[QLatin1String(column)] = c;
        hl->addWidget(c, kColumnShares[position]);
        return c;
    };
    const auto editor = [&](QFrame *cell, const char *column, const QString &hint = {}) {
        const QString key = QLatin1String(column);
        QLineEdit *e = cellEditorField(cell, pos_page::legacyEditorIdentity(key, index, line.productId), hint);
        tag(e, key);
        e->installEventFilter(this);
        cellLayout(cell)->addWidget(e);
        connect(e, &QLineEdit::textEdited, this, [this, index, key](const QString &t) { onCellText(index, key, t); });
        // Up and Down go to the same column of the next line through moveVertical(); when that
        // returns false the traversal takes its usual step.
        enter_to_next::bindArrowFieldTraversal(e, [this, index, key](int step) { return moveVertical(index, key, step); });
        return e;
    };

    r->serial = textCell(r->frame, QStringLiteral("legacyText"), Qt::AlignCenter);
    hl->addWidget(r->serial, kColumnShares[0]);
    r->name = textCell(r->frame, QStringLiteral("legacyText"), Qt::AlignLeft | Qt::AlignVCenter, true);
    hl->addWidget(r->name, kColumnShares[1]);
    r->qty = editor(wrapped(kLegacyQty, 2), kLegacyQty);

    QFrame *unitCell = wrapped(kLegacyUnit, 3);
    r->unit = new PosDropdownButton<QString>(unitCell);
    r->unit->setObjectName(QStringLiteral("legacy_%1_unit").arg(index));
    r->unit->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    r->unit->setMinimumWidth(0);
    tag(r->unit, QLatin1String(kLegacyUnit));
    r->unit->installEventFilter(this);
    r->unit->setOnChanged([this, index](std::optional<QString> name) {
        // Marked before the patch goes out, as the page may answer at once with new inputs that
        // redraw the row.
        markFocus(index, QLatin1String(kLegacyUnit));
        if (name && inputs_.onPatchLine) inputs_.onPatchLine(index, pos_page::legacyUnitPatch(*name));
    });
    r->unitText = textCell(unitCell, QStringLiteral("legacyUnitText"), Qt::AlignCenter);
    // The dropdown and the plain text share one cell; refreshUnitChoice() gets both on each
    // refresh.
    cellLayout(unitCell)->addWidget(r->unit);
    cellLayout(unitCell)->addWidget(r->unitText);

    r->price = editor(wrapped(kLegacyPrice, 4), kLegacyPrice);
    r->pct = editor(wrapped(kLegacyDiscPct, 5), kLegacyDiscPct, QStringLiteral("%"));
    r->amt = editor(wrapped(kLegacyDiscAmt, 6), kLegacyDiscAmt, QStringLiteral("₹"));
    r->taxable = textCell(r->frame, QStringLiteral("legacyText"), Qt::AlignRight | Qt::AlignVCenter);
    hl->addWidget(r->taxable, kColumnShares[7]);

    QFrame *taxCell = wrapped(kLegacyTax, 8);
    r->tax = new PosDropdownButton<qint64>(taxCell);
    r->tax->setObjectName(QStringLiteral("legacy_%1_tax").arg(index));
    r->tax->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    r->tax->setMinimumWidth(0);
    tag(r->tax, QLatin1String(kLegacyTax));
    r->tax->installEventFilter(this);
    r->tax->setOnChanged([this, index](std::optional<qint64> id) {
        markFocus(index, QLatin1String(kLegacyTax));
        if (!inputs_.onPatchLine) return;
        std::optional<int64_t> taxId;
        // The "0%" choice stands for no tax, so it leaves the id empty instead of sending kNoTax
        // to the page as if it were a real tax.
        if (id && *id != kNoTax) taxId = *id;
        inputs_.onPatchLine(index, pos_page::legacyTaxPatch(taxId, inputs_.taxes));
    });
    r->taxAmount = textCell(taxCell, QStringLiteral("legacyTaxAmount"), Qt::AlignRight | Qt::AlignVCenter);
    // The choice gets three fifths of the cell's width and the amount two fifths.
    cellLayout(taxCell)->addWidget(r->tax, 3);
    cellLayout(taxCell)->addWidget(r->taxAmount, 2);

    r->total = textCell(r->frame, QStringLiteral("legacyText"), Qt::AlignRight | Qt::AlignVCenter);
    r->total->setProperty("strong", true);
    hl->addWidget(r->total, kColumnShares[9]);

    // Texts are filled before the editors can have the focus.
    r->qty->setText(pos_page::quantityFieldText(line));
    r->price->setText(pos_page::unitPriceFieldText(line));
    r->pct->setText(pos_page::discountPercentFieldText(line));
    r->amt->setText(pos_page::discountAmountFieldText(line));
    return row;
}

// Turns the spare row over to a new line. Its place does not change, so the handlers with their
// captured index still fit; the product does, so the editors' names are built again from it.
void PosLegacyView::reuseRow(Row &r, const PosLegacyLineVm &line) {
    r.productId = line.productId;
    // Makes the refreshRow() that follows fill the name, the choices and the amounts too.
    r.shown.reset();
    for (const char *column : {kLegacyQty, kLegacyPrice, kLegacyDiscPct, kLegacyDiscAmt}) {
        const QString key = QLatin1String(column);
        r.editor(key)->setObjectName(pos_page::legacyEditorIdentity(key, r.index, line.productId));
    }
    // As a new row's: set whole, so no caret, selection or undo step of the last line stays.
    r.qty->setText(pos_page::quantityFieldText(line));
    r.price->setText(pos_page::unitPriceFieldText(line));
    r.pct->setText(pos_page::discountPercentFieldText(line));
    r.amt->setText(pos_page::discountAmountFieldText(line));
}

// Brings one row in line with its line. An unchanged line costs almost nothing, which matters
// because each change to the bill comes through here for all rows.
void PosLegacyView::refreshRow(Row &r, const PosLegacyLineVm &line,
                               const std::vector<pos_page::LegacyTaxOption> &taxOptions) {
    // A line without unit choices offers its own unit as the single one.
    const QStringList unitOptions = line.unitOptions.isEmpty() ? QStringList{line.unit} : line.unitOptions;
    if (r.shown == line) {
        // The same line: only a choice the bill may have refused is set back.
        pos_sale_widgets::refreshUnitChoice(r.unit, r.unitText, r.unitOptions, unitOptions, line.unit, line.unit);
        // A tax the page no longer offers, or a line without one, falls back to the "0%" choice.
        // The value is set even though the line is the same, since the user may have picked one
        // the bill did not take.
        bool known = false;
        for (const auto &o : taxOptions) known = known || (line.taxId && o.id == *line.taxId);
        r.tax->setValue(known ? *line.taxId : kNoTax);
        return;
    }
    r.shown = line;
    r.serial->setText(QString::number(r.index + 1));
    // Compared first, so that an unchanged name costs neither a new drawing nor a new tooltip.
    if (r.name->text() != line.name) {
        r.name->setText(line.name);
        r.name->setToolTip(plain_text::toolTip(line.name));
    }
    // A cell being typed in keeps its text; the others follow the line. The price too:
    // after a unit switch it shows the converted price, as Amount does.
    pos_sale_widgets::refreshText(r.qty, pos_page::quantityFieldText(line));
    pos_sale_widgets::refreshText(r.price, pos_page::unitPriceFieldText(line));
    pos_sale_widgets::refreshText(r.pct, pos_page::discountPercentFieldText(line));
    pos_sale_widgets::refreshText(r.amt, pos_page::discountAmountFieldText(line));

    pos_sale_widgets::refreshUnitChoice(r.unit, r.unitText, r.unitOptions, unitOptions, line.unit, line.unit);
    // Ids and labels are compared in order, so the list is built again when a tax is added,
    // renamed or moved, and otherwise stays as it is.
    const auto sameOptions = [&] {
        if (!r.taxOptionsSet || taxOptions.size() != r.taxOptions.size()) return false;
        for (size_t i = 0; i < taxOptions.size(); ++i)
            if (taxOptions[i].id != r.taxOptions[i].id || taxOptions[i].label != r.taxOptions[i].label) return false;
        return true;
    };
    if (!sameOptions()) {
        // The "0%" choice is put in front of the page's taxes, so setValue(kNoTax) has an item to
        // find.
        std::vector<PosDropdownItem<qint64>> items{{kNoTax, QStringLiteral("0%")}};
        for (const auto &o : taxOptions) items.push_back({o.id, o.label});
        r.tax->setItems(items);
        r.taxOptions = taxOptions;
        r.taxOptionsSet = true;
    }
    bool known = false;
    for (const auto &o : taxOptions) known = known || (line.taxId && o.id == *line.taxId);
    r.tax->setValue(known ? *line.taxId : kNoTax);
    r.taxAmount->setText(pos_page::legacyAmountText(line.taxAmount));
    r.taxable->setText(pos_page::legacyAmountText(line.taxableAmount));
    r.total->setText(pos_page::legacyAmountText(line.total));
}

// Matches the rows to the lines by place and product. Rows that still fit stay, the others are
// remade or retired, then all are filled, the focus is put back and the old frames go last. That
// order matters: hiding a focused cell first would let Qt pass the focus on to some other widget.
void PosLegacyView::syncRows() {
    const auto &lines = inputs_.lines;
    const int count = static_cast<int>(lines.size());
    QWidget *focus = QApplication::focusWidget();
    // Gives the column of the focused control if it is in this row, or an empty text. The caller
    // uses it to find the same column in the row that takes over.
    const auto focusedColumn = [focus](const Row &r) -> QString {
        if (!focus || !r.frame->isAncestorOf(focus)) return {};
        return focus->property(kColumnProperty).toString();
    };
    std::vector<QFrame *> retired;
    QWidget *refocus = nullptr;
    QString lostColumn;
    bool reused = false;
    QFrame *kept = nullptr;

    // Rows past the lines go; a row whose product changed is made anew in its place.
    // The last row to go stays, hidden, for the next line in its place: a line taken off
    // and another scanned is the common case, and a row costs far more to make and
    // style than to fill.
    while (rowCount() > count) {
        // With five rows and three lines, the row at place 4 is retired and the one at place 3
        // becomes the spare, which is just where the fourth line would go.
        std::unique_ptr<Row> last = std::move(rows_.back());
        rows_.pop_back();
        if (const QString c = focusedColumn(*last); !c.isEmpty()) lostColumn = c;
        if (rowCount() == count) {
            // An earlier spare was made for a place further down and cannot serve this one.
            if (spare_) retired.push_back(spare_->frame);
            // The row will come back for another line, so it must not keep the focus colours.
            if (markedCell_ && last->frame->isAncestorOf(markedCell_)) {
                markedCell_->setProperty("focused", false);
                repolish(markedCell_);
                markedCell_ = nullptr;
            }
            kept = last->frame;
            spare_ = std::move(last);
        } else {
            retired.push_back(last->frame);
        }
    }
    std::vector<std::pair<int, QString>> remadeFocus;
    for (int i = 0; i < count; ++i) {
        // Taking the first of three lines off leaves rows 0 and 1 with other products than their
        // lines, so both are remade. The row at place 2, just kept as the spare, is retired by the
        // first of them.
        if (i < rowCount() && rows_[i]->productId == lines[i].productId) continue;
        if (i == rowCount() && spare_ && spare_->index == i) {
            reuseRow(*spare_, lines[i]);
            rows_.push_back(std::move(spare_));
            rows_[i]->frame->show();
            reused = true;
            continue;
        }
        if (spare_) {
            // Made for another place: the rows after it would come before it.
            retired.push_back(spare_->frame);
            spare_.reset();
        }
        std::unique_ptr<Row> fresh = makeRow(i, lines[i]);
        if (i < rowCount()) {
            if (const QString c = focusedColumn(*rows_[i]); !c.isEmpty()) remadeFocus.emplace_back(i, c);
            // The new frame goes in at the old one's place and pushes it down by one; the old one
            // leaves the layout in the retired loop below.
            const int at = rowsLayout_->indexOf(rows_[i]->frame);
            retired.push_back(rows_[i]->frame);
            rowsLayout_->insertWidget(at, fresh->frame);
            rows_[i] = std::move(fresh);
        } else {
            rowsLayout_->addWidget(fresh->frame);
            rows_.push_back(std::move(fresh));
        }
        // Shown now, not at the next turn of the event loop: keys may follow at once.
        rows_[i]->frame->show();
    }
    // Rows whose line is unchanged keep their texts, unless the taxes they offer changed.
    if (shownTaxes_ != inputs_.taxes) {
        // The lines may be equal while their tax choices are not. Forgetting what was shown makes
        // refreshRow() compare the choices again.
        for (auto &r : rows_) r->shown.reset();
        shownTaxes_ = inputs_.taxes;
    }
    const std::vector<pos_page::LegacyTaxOption> taxOptions = pos_page::legacyTaxOptions(inputs_.taxes);
    for (int i = 0; i < count; ++i) refreshRow(*rows_[i], lines[i], taxOptions);

    // The focus stays with its row and column, now serving the line that stands there.
    for (const auto &[row, column] : remadeFocus) refocus = rows_[row]->focusTarget(column);
    // When the focused row is gone, the last remaining row takes the focus in the same column;
    // with no lines left it goes to the item field.
    if (!lostColumn.isEmpty()) refocus = count > 0 ? rows_[count - 1]->focusTarget(lostColumn) : itemField_;
    // The remaining row may have nothing to focus in that column, for example a unit shown as
    // plain text.
    if (!refocus && !lostColumn.isEmpty()) refocus = itemField_;
    if (refocus) refocus->setFocus(Qt::OtherFocusReason);
    // The kept row may have been retired in the loop above, so it is hidden here just when it is
    // still the spare.
    if (kept && spare_ && spare_->frame == kept) kept->hide();
    for (QFrame *f : retired) {
        rowsLayout_->removeWidget(f);
        // The key handlers hold this view and the frame lives on until the event loop deletes it,
        // so they are dropped now.
        for (QWidget *w : f->findChildren<QWidget *>()) focus_keys::clearKeyHandler(w);
        f->hide();
        f->deleteLater();
    }
    if (!retired.empty() || !remadeFocus.empty() || reused) {
        // Rows made later would otherwise come last in the Tab chain.
        QWidget *previous = nullptr;
        for (auto &r : rows_) {
            // Left to right as the columns stand, row after row, with the item field at the end.
            for (QWidget *w : std::initializer_list<QWidget *>{r->qty, r->unit, r->price, r->pct, r->amt, r->tax}) {
                if (previous) QWidget::setTabOrder(previous, w);
                previous = w;
            }
        }
        if (previous) QWidget::setTabOrder(previous, itemField_);
    }
}

// Moves the focus colours to the cell named by selectedRow_ and focusedCell_. The item cell also
// needs the real focus, because its column can stay named while another window or field has the
// keyboard.
void PosLegacyView::restyleCells() {
    const bool itemFocused = focusedCell_ == QLatin1String(kLegacyItem) && itemField_->hasFocus();
    if (itemCell_->property("focused").toBool() != itemFocused) {
        itemCell_->setProperty("focused", itemFocused);
        repolish(itemCell_);
    }
    // One data cell at most is marked, the selected row's focused column: it is found
    // directly instead of every cell being asked at each focus step.
    QFrame *target = nullptr;
    // The entry row is selected as rowCount(), one past the last line, and so finds no data cell
    // here.
    if (selectedRow_ && *selectedRow_ >= 0 && *selectedRow_ < rowCount()) {
        const auto &cells = rows_[size_t(*selectedRow_)]->cells;
        if (const auto it = cells.find(focusedCell_); it != cells.end()) target = it->second;
    }
    // Polishing is the costly part of a focus step: at most the old and the new cell go through
    // it.
    if (target == markedCell_) return;
    if (markedCell_) {
        markedCell_->setProperty("focused", false);
        repolish(markedCell_);
    }
    markedCell_ = target;
    if (target) {
        target->setProperty("focused", true);
        repolish(target);
    }
}

// Records the cell that has the focus and redraws the marks. The entry row goes by rowCount() with
// the item column, and is let through while the lock is set, since that is where the lock wants
// the focus.
void PosLegacyView::markFocus(int row, const QString &column) {
    // While the lock is set a cell sends the focus back and is not marked. Not from
    // inside the focus change that brought it here: the lock's listener answers at its
    // end, and this turn of the event loop catches a change it did not see.
    if (scanFocusLock_ && column != QLatin1String(kLegacyItem)) {
        QTimer::singleShot(0, this, [this] { reclaimScanFocus(); });
        return;
    }
    // The same cell is still restyled, as the item field may have gained or lost the real focus
    // since.
    if (selectedRow_ == row && focusedCell_ == column) {
        restyleCells();
        return;
    }
    selectedRow_ = row;
    focusedCell_ = column;
    restyleCells();
    refreshHeader();
}

void PosLegacyView::selectAllFocused(QLineEdit *editor) {
    // After the click that focused it has placed the caret: two turns of the event loop.
    const QPointer<QLineEdit> guard(editor);
    const auto select = [guard] {
        if (guard && guard->hasFocus()) guard->selectAll();
    };
    QTimer::singleShot(0, this, [this, select] {
        select();
        QTimer::singleShot(0, this, select);
    });
}

// Scrolls to the newest line once the layout has settled. Several requests in one turn share one
// scroll, and the held scroll bar is let go at its end.
void PosLegacyView::scrollCartToEnd() {
    if (scrollQueued_) return;
    scrollQueued_ = true;
    const QPointer<QScrollArea> guard(gridScroll_);
    QTimer::singleShot(0, this, [this, guard] {
        scrollQueued_ = false;
        if (!guard) return;
        // Releases the bar on each way out below, also when the view is hidden or already at its
        // end; otherwise the bar would stay frozen.
        const auto released = qScopeGuard([this] { barHold_->release(); });
        if (!guard->isVisible()) return;
        // Lays the rows out now, so that the bar's maximum already counts the new row.
        if (QWidget *w = guard->widget(); w && w->layout()) w->layout()->activate();
        QScrollBar *bar = guard->verticalScrollBar();
        if (bar->value() == bar->maximum()) return;
        // What the new row changed is drawn first: the scroll then moves the drawn rows
        // up and draws only the strip it uncovers, instead of every row again. The panels'
        // pending layouts go first, or they are drawn once as they stand and again after.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(window(), QEvent::UpdateRequest);
        bar->setValue(bar->maximum());
    });
}

// Returns whether the focus was moved here. From the second of two lines a step of +1 aims at
// place 2, which is no line, so it returns false.
bool PosLegacyView::moveVertical(int row, const QString &column, int step) {
    const int target = row + step;
    // Outside the lines the traversal moves on to the next or previous field.
    if (target < 0 || target >= rowCount()) return false;
    QLineEdit *e = rows_[target]->editor(column);
    if (!e) return false;
    e->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Named directly after the focus is set, so the marks are right even if no focus-in brought
    // them.
    markFocus(target, column);
    gridScroll_->ensureWidgetVisible(e, 0, 0);
    return true;
}

// Each keystroke goes to the page as a patch for its row. A text that gives no patch is left in
// the cell and reported to nobody.
void PosLegacyView::onCellText(int row, const QString &column, const QString &text) {
    const std::optional<PosLegacyLinePatch> patch = pos_page::legacyCellPatch(column, text);
    if (patch && inputs_.onPatchLine) inputs_.onPatchLine(row, *patch);
}

// Serves the customer header, the suggestions, the rows and the item field, told apart by the
// widget and its properties. Most events are passed on, so the widgets still handle them; true is
// returned just for presses and releases that are used up here.
bool PosLegacyView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == customerHeader_) {
        // Anywhere on the header line opens or closes the block.
        if (event->type() == QEvent::MouseButtonPress) return true;
        if (event->type() == QEvent::MouseButtonRelease) {
            setCustomerExpanded(!customerExpanded_);
            return true;
        }
        return false;
    }
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w) return false;
    if (const QVariant entry = w->property(kSuggestionProperty); entry.isValid() || (suggestionScroll_ && w == suggestionScroll_->viewport())) {
        // A press on the list keeps the keyboard in the item field; a tap on an entry picks it.
        if (event->type() == QEvent::MouseButtonPress) {
            // Set before the tap is done, so that a focus lost on the way comes back to the item
            // field.
            armScanFocusLock();
            pressedSuggestion_ = entry.isValid() ? entry.toInt() : -1;
            // A press on an entry is used up; one on the empty part of the list goes on to the
            // scroll area.
            return entry.isValid();
        }
        if (event->type() == QEvent::MouseButtonRelease && entry.isValid()) {
            const int at = entry.toInt();
            // A tap counts when the button is released over the entry where it was pressed, so
            // sliding off it picks nothing.
            const bool tapped = at == pressedSuggestion_ && w->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint());
            pressedSuggestion_ = -1;
            // The list may have become shorter between press and release, so the place is checked
            // against it again.
            if (tapped && at >= 0 && at < static_cast<int>(itemSuggestions_.size())) pickProduct(itemSuggestions_[size_t(at)]);
            return true;
        }
        return false;
    }
    // A press anywhere on a data row releases the lock, so a click into a cell keeps its
    // focus. A click gives the focus before the press arrives: its focus-in says so.
    if ((event->type() == QEvent::MouseButtonPress ||
         (event->type() == QEvent::FocusIn && static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason)) &&
        isRowWidget(w))
        releaseScanFocusLock();
    if (event->type() == QEvent::FocusOut) {
        // A cell left by the cashier shows the line again (0 typed as a quantity reads 1).
        if (qobject_cast<QLineEdit *>(w) && w != itemField_) {
            // The line itself has not changed, so refreshRow() would skip it while `shown` is set.
            // The refresh waits for the next turn, when the focus has left the cell and its text
            // may be replaced.
            for (auto &r : rows_) r->shown.reset();
            scheduleRefresh();
        }
        return false;
    }
    if (event->type() != QEvent::FocusIn && event->type() != QEvent::MouseButtonPress) return false;
    if (w == itemField_) {
        // The entry row stands one place after the last line, so with three lines it is marked as
        // row 3.
        if (event->type() == QEvent::FocusIn) markFocus(rowCount(), QLatin1String(kLegacyItem));
        return false;
    }
    // Widgets without the property, such as the row's frame, are no cells and leave the marks
    // alone.
    const QVariant row = w->property(kRowProperty);
    if (!row.isValid()) return false;
    markFocus(row.toInt(), w->property(kColumnProperty).toString());
    if (auto *e = qobject_cast<QLineEdit *>(w)) selectAllFocused(e);
    return false;
}

// ---- Keys -----------------------------------------------------------------------------

std::optional<int> PosLegacyView::focusedDataRow() const {
    // Asks where the focus really is, since selectedRow_ keeps its value after the focus has left
    // the grid. The spare row is not looked at.
    QWidget *focus = QApplication::focusWidget();
    if (!focus) return std::nullopt;
    for (const auto &r : rows_)
        if (r->frame->isAncestorOf(focus)) return r->index;
    return std::nullopt;
}

// The page's shortcuts. Returning true uses the key up; F2, F4 and the save keys are used up even
// when the page has given no callback for them.
bool PosLegacyView::onViewKey(QKeyEvent *event) {
    // Nothing under a modal dialog or an open list.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != window()) return false;
    if (QApplication::activePopupWidget()) return false;
    const int key = event->key();
    const bool save = key == Qt::Key_F10 || (key == Qt::Key_S && event->modifiers().testFlag(Qt::ControlModifier));
    const bool function = key == Qt::Key_F1 || key == Qt::Key_F2 || key == Qt::Key_F4 || save;
    if (function) {
        if (event->isAutoRepeat()) return true;  // a held key acts once
        if (key == Qt::Key_F1) {
            // F1 brings the keyboard back to the item field from anywhere on the page: at once,
            // and again through the timed steps in case something still takes the focus.
            scanFocusLock_ = true;
            reclaimScanFocus();
            scheduleScanFocus(kScanFocusDelayMs);
            gridScroll_->ensureWidgetVisible(itemField_, 0, 0);
        } else if (key == Qt::Key_F2) {
            if (inputs_.onQuickAdd) inputs_.onQuickAdd();
        } else if (key == Qt::Key_F4) {
            if (inputs_.onHold) inputs_.onHold();
        } else if (inputs_.onSave) {
            inputs_.onSave();
        }
        return true;
    }
    if (key == Qt::Key_Delete) {
        // Only from a cell of a data row: in the phone field or a panel Delete edits text,
        // even while a row is still selected.
        if (!focusedDataRow() || !selectedRow_ || *selectedRow_ >= rowCount()) return false;
        // A repeat is used up without effect, or a held Delete would take one line after another.
        if (!event->isAutoRepeat() && inputs_.onRemoveLine) inputs_.onRemoveLine(*selectedRow_);
        return true;
    }
    return false;
}

// Enter looks the customer up, once for a held key. All four arrows leave the field, so Left and
// Right do not move the caret here.
bool PosLegacyView::onPhoneKey(QKeyEvent *event) {
    if (focus_keys::isEnterKey(event)) {
        if (!event->isAutoRepeat() && inputs_.onLookupCustomer) inputs_.onLookupCustomer();
        return true;
    }
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Right: enter_to_next::moveFocus(phoneField_, +1); return true;
    case Qt::Key_Up:
    case Qt::Key_Left: enter_to_next::moveFocus(phoneField_, -1); return true;
    default: return false;
    }
}

// ---- Accessors ------------------------------------------------------------------------

QLineEdit *PosLegacyView::cellEditor(int row, const QString &column) const {
    return row >= 0 && row < rowCount() ? rows_[row]->editor(column) : nullptr;
}
QFrame *PosLegacyView::cellFrame(int row, const QString &column) const {
    if (row < 0 || row >= rowCount()) return nullptr;
    auto it = rows_[row]->cells.find(column);
    return it == rows_[row]->cells.end() ? nullptr : it->second;
}
PosDropdownButton<QString> *PosLegacyView::unitDropdown(int row) const {
    return row >= 0 && row < rowCount() ? rows_[row]->unit : nullptr;
}
QLabel *PosLegacyView::unitLabel(int row) const { return row >= 0 && row < rowCount() ? rows_[row]->unitText : nullptr; }
PosDropdownButton<qint64> *PosLegacyView::taxDropdown(int row) const {
    return row >= 0 && row < rowCount() ? rows_[row]->tax : nullptr;
}
// Gives the text cells by column. The editable columns and the unit have their own accessors and
// return null here, as does a row out of range.
QLabel *PosLegacyView::rowText(int row, int column) const {
    if (row < 0 || row >= rowCount()) return nullptr;
    const Row &r = *rows_[row];
    switch (column) {
    case 0: return r.serial;
    case 1: return r.name;
    case 7: return r.taxable;
    case 8: return r.taxAmount;
    case 9: return r.total;
    default: return nullptr;
    }
}
QWidget *PosLegacyView::rowWidget(int row) const { return row >= 0 && row < rowCount() ? rows_[row]->frame : nullptr; }
QStringList PosLegacyView::headerTexts() const {
    QStringList out;
    for (QLabel *h : headers_) out << h->text();
    return out;
}
QPushButton *PosLegacyView::actionButton(const QString &key) const {
    for (const auto &[k, b] : actions_)
        if (k == key) return b;
    return nullptr;
}

// ---- Item entry -----------------------------------------------------------------------

QWidget *PosLegacyView::buildSuggestionPanel(QWidget *parent) {
    // Nothing in the panel takes the focus, so the cashier can tap or scroll the list while the
    // keyboard stays in the item field.
    suggestionPanel_ = new QFrame(parent);
    suggestionPanel_->setObjectName(QStringLiteral("legacySuggestions"));
    suggestionPanel_->setFocusPolicy(Qt::NoFocus);
    auto *col = new QVBoxLayout(suggestionPanel_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    suggestionScroll_ = new QScrollArea(suggestionPanel_);
    suggestionScroll_->setObjectName(QStringLiteral("legacySuggestionScroll"));
    suggestionScroll_->setFrameShape(QFrame::NoFrame);
    suggestionScroll_->setWidgetResizable(true);
    suggestionScroll_->setFocusPolicy(Qt::NoFocus);
    suggestionScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    suggestionScroll_->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    suggestionScroll_->viewport()->installEventFilter(this);
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("legacySuggestionList"));
    inner->setStyleSheet(QStringLiteral("#legacySuggestionList { background: white; }"));
    suggestionLayout_ = new QVBoxLayout(inner);
    suggestionLayout_->setContentsMargins(0, 0, 0, 0);
    suggestionLayout_->setSpacing(0);
    // The stretch stays last and new entries are inserted before it, so a short list stands at the
    // top.
    suggestionLayout_->addStretch(1);
    suggestionScroll_->setWidget(inner);
    col->addWidget(suggestionScroll_);
    suggestionPanel_->hide();
    return suggestionPanel_;
}

QWidget *PosLegacyView::suggestionEntry(int index) const {
    settleSearch();
    if (index < 0 || index >= static_cast<int>(itemSuggestions_.size())) return nullptr;
    return suggestionPool_[size_t(index)].frame;
}

// A product without a code and without a price reads "SKU: -- · ₹0.00".
QString PosLegacyView::suggestionMetaText(const LocalProduct &product) {
    const QString sku = product.sku && !product.sku->empty() ? QString::fromStdString(*product.sku) : QStringLiteral("--");
    return QStringLiteral("SKU: ") + sku + QStringLiteral(" · ₹") + QString::number(product.price.value_or(0), 'f', 2);
}

// Draws the list from itemSuggestions_. Entries are made once and kept in a pool that grows to the
// longest list so far; those past the current count are hidden for later use.
void PosLegacyView::refreshSuggestions() {
    const int count = suggestionsShown_ ? static_cast<int>(itemSuggestions_.size()) : 0;
    while (static_cast<int>(suggestionPool_.size()) < count) {
        SuggestionEntry e;
        e.frame = new QFrame;
        e.frame->setObjectName(QStringLiteral("legacySuggestionEntry"));
        e.frame->setFocusPolicy(Qt::NoFocus);
        e.frame->setCursor(Qt::PointingHandCursor);
        e.frame->setAttribute(Qt::WA_Hover);
        // The pool's size before the push is the entry's place, which does not change afterwards.
        e.frame->setProperty(kSuggestionProperty, static_cast<int>(suggestionPool_.size()));
        e.frame->setProperty("highlighted", false);
        e.frame->installEventFilter(this);
        auto *v = new QVBoxLayout(e.frame);
        v->setContentsMargins(AppTheme::Spacing::sm, 3, AppTheme::Spacing::sm, 3);
        v->setSpacing(0);
        e.name = new LegacyElidedLabel(e.frame);
        e.name->setTextFormat(Qt::PlainText);
        e.name->setObjectName(QStringLiteral("legacySuggestionName"));
        e.meta = new QLabel(e.frame);
        e.meta->setTextFormat(Qt::PlainText);
        e.meta->setObjectName(QStringLiteral("legacySuggestionMeta"));
        for (QLabel *l : {e.name, e.meta}) {
            // The labels let the mouse through, so the press reaches the frame that carries the
            // entry's place.
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
            v->addWidget(l);
        }
        suggestionLayout_->insertWidget(suggestionLayout_->count() - 1, e.frame);
        suggestionPool_.push_back(e);
    }
    for (int i = 0; i < static_cast<int>(suggestionPool_.size()); ++i) {
        SuggestionEntry &e = suggestionPool_[size_t(i)];
        if (i >= count) {
            e.frame->hide();
            continue;
        }
        const LocalProduct &p = itemSuggestions_[size_t(i)];
        e.name->setText(QString::fromStdString(p.name));
        e.meta->setText(suggestionMetaText(p));
        const bool highlighted = i == suggestionIndex_;
        if (e.frame->property("highlighted").toBool() != highlighted) {
            e.frame->setProperty("highlighted", highlighted);
            repolish(e.frame);
        }
        e.frame->show();
    }
    if (count == 0) {
        suggestionPanel_->hide();
        return;
    }
    // As tall as its entries up to the cap; it scrolls beyond.
    int height = 0;
    // Three entries of 40px ask for 120. The cap covers the panel's borders as well, so they are
    // taken off it before the two are compared.
    for (int i = 0; i < count; ++i) height += suggestionPool_[size_t(i)].frame->sizeHint().height();
    const QMargins frame = suggestionPanel_->contentsMargins();
    const QMargins inner = suggestionPanel_->layout()->contentsMargins();
    const int chrome = frame.top() + frame.bottom() + inner.top() + inner.bottom();
    suggestionScroll_->setFixedHeight(std::min(height, kSuggestionListMaxHeight - chrome));
    suggestionPanel_->show();
    if (QWidget *current = suggestionEntry(suggestionIndex_)) suggestionScroll_->ensureWidgetVisible(current, 0, 0);
}

// Also drops a search that is still waiting, or the next reader would run it and open the list
// again.
void PosLegacyView::closeSuggestions() {
    searchPending_ = false;
    itemSuggestions_.clear();
    suggestionsShown_ = false;
    suggestionIndex_ = 0;
    refreshSuggestions();
}

void PosLegacyView::runItemSearch(const QString &text) {
    const QString key = lowerKey(text);
    if (key.isEmpty() || !inputs_.products) {
        closeSuggestions();
        return;
    }
    // Searched once the keys stop coming or something reads the list: a scanner's
    // digits would search the whole catalog for each one, and its Enter takes the code
    // without a list.
    searchPending_ = true;
    // Each key replaces the waiting text, so just the latest one is searched.
    pendingSearch_ = key;
    scheduleSuggestions();
}

// Runs the waiting search, if there is one. Everything that reads the list calls this first, so no
// reader sees results for an older text. The flag is cleared at the start, which makes further
// calls cheap until the next key.
void PosLegacyView::settleSearch() const {
    if (!searchPending_) return;
    searchPending_ = false;
    itemSuggestions_.clear();
    if (inputs_.products) {
        for (int at : inputs_.products->containing(pendingSearch_, kMaxSuggestions))
            itemSuggestions_.push_back((*inputs_.products)[size_t(at)]);
    }
    suggestionsShown_ = !itemSuggestions_.empty();
    suggestionIndex_ = 0;
}

const std::vector<LocalProduct> &PosLegacyView::itemSuggestions() const {
    settleSearch();
    return itemSuggestions_;
}

bool PosLegacyView::suggestionsShown() const {
    settleSearch();
    return suggestionsShown_;
}

int PosLegacyView::suggestionIndex() const {
    settleSearch();
    return suggestionIndex_;
}

// The list follows the suggestions once per turn of the event loop: a scanner's digits
// and its Enter come in one turn, and laying the list out under the entry row for each
// digit would lay the whole grid out again each time.
void PosLegacyView::scheduleSuggestions() {
    if (suggestionsQueued_) return;
    suggestionsQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            suggestionsQueued_ = false;
            settleSearch();
            refreshSuggestions();
        },
        Qt::QueuedConnection);
}

// Points into the page's product index, so the result must not be kept across new inputs:
// typedPick_ and pickProduct() take copies.
const LocalProduct *PosLegacyView::exactSkuMatch(const QString &key) const {
    if (key.isEmpty() || !inputs_.products) return nullptr;
    const int at = inputs_.products->exactCode(key);
    return at < 0 ? nullptr : &(*inputs_.products)[size_t(at)];
}

const LocalProduct *PosLegacyView::exactNameMatch(const QString &key) const {
    if (key.isEmpty() || !inputs_.products) return nullptr;
    // Every name equal to the key also contains it: only those are compared.
    const PosProductIndex &products = *inputs_.products;
    // The limit is the size of the whole catalog, so an equal name cannot be cut off behind names
    // that merely contain the key.
    for (int at : products.containing(key, static_cast<int>(products.size()))) {
        const LocalProduct &p = products[size_t(at)];
        if (QString::fromStdString(p.name).toLower() == key) return &p;
    }
    return nullptr;
}

// True when the same code comes again within the window, which is in milliseconds while the clock
// counts microseconds. A repeat does not move the stored time: the window runs from the last
// accepted scan, so a code scanned on and on is accepted again once it has passed.
bool PosLegacyView::isDuplicateScanBurst(const QString &key) {
    const int64_t now = platform::Registry::steadyClock().nowMicros();
    if (key == lastSkuSubmitText_ && lastSkuSubmitAt_ && now - *lastSkuSubmitAt_ < kDuplicateScanWindowMs * 1000)
        return true;
    lastSkuSubmitAt_ = now;
    lastSkuSubmitText_ = key;
    return false;
}

// Handles each edit of the item field by the user. A pick waiting for the shorter text is dropped
// before anything else, as the code has grown or changed.
void PosLegacyView::onItemFieldChanged(const QString &text) {
    unknownTextSelected_ = false;
    cancelTypedPick();
    runItemSearch(text);
    const QString key = lowerKey(text);
    const LocalProduct *match = exactSkuMatch(key);
    // Shorter codes are not taken on a pause, since they are easily the start of something else;
    // they still go in with Enter.
    if (!match || key.size() < kShortestTypedSku) return;
    // Taken once the keys pause: a code that begins a longer one is not the scan yet.
    typedPick_ = TypedPick{*match, key};
    // The timer carries the number it was started with. A later key raises the number, and the old
    // timer finds that it no longer fits.
    const int token = ++typedPickToken_;
    timers_->start(kTypedPickIdleMs, this, [this, token] {
        if (token == typedPickToken_) takeTypedPick();
    });
}

// Raising the number is what stops a timer that is already running, as the timers have no way to
// be cancelled.
void PosLegacyView::cancelTypedPick() {
    typedPick_.reset();
    ++typedPickToken_;
}

// Reached from the pause timer and from Enter. The pick is taken out before it is used, so
// whichever comes second finds nothing and the product goes on the bill once.
void PosLegacyView::takeTypedPick() {
    if (!typedPick_) return;
    TypedPick pick = std::move(*typedPick_);
    cancelTypedPick();
    if (isDuplicateScanBurst(pick.key)) {
        dropRepeat();
        return;
    }
    pickProduct(std::move(pick.product));
}

void PosLegacyView::dropRepeat() {
    unknownTextSelected_ = false;
    // clear() does not send textEdited, so the list has to be closed by hand.
    itemField_->clear();
    closeSuggestions();
}

// Takes the text in a fixed order: exact code, exact name, first suggestion. The check for a
// repeated scan applies to codes alone, so the same name can be entered twice in a row. An unknown
// text is reported to the page.
void PosLegacyView::submitItemField(const QString &text) {
    const QString key = lowerKey(text);
    if (key.isEmpty()) return;
    if (const LocalProduct *match = exactSkuMatch(key)) {
        if (isDuplicateScanBurst(key)) dropRepeat();
        else pickProduct(*match);
        return;
    }
    if (const LocalProduct *named = exactNameMatch(key)) {
        pickProduct(*named);
        return;
    }
    // The first suggestion, not the highlighted one.
    settleSearch();
    if (!itemSuggestions_.empty()) {
        pickProduct(itemSuggestions_.front());
        return;
    }
    // While a sale is being placed the code waits in the field for the next bill.
    if (inputs_.placing) return;
    if (inputs_.onItemNotFound) inputs_.onItemNotFound(text.trimmed());
    // The text stays selected so that the next scan types over it. The flag tells
    // reclaimScanFocus() to keep the selection instead of moving the caret to the end.
    unknownTextSelected_ = true;
    itemField_->selectAll();
}

// The product is taken by value, because the callback may replace the inputs and
// closeSuggestions() empties the list it may have come from.
void PosLegacyView::pickProduct(LocalProduct product) {
    // While a sale is being placed the bill takes nothing: the code waits in the field
    // for the next bill.
    if (inputs_.placing) return;
    // The page's callback may destroy this view, so nothing of it is touched afterwards until that
    // is ruled out.
    const QPointer<PosLegacyView> self(this);
    cancelTypedPick();
    // Locked before the page is told: if it answers at once with setInputs(), that call sees the
    // lock and asks for the focus as well.
    armScanFocusLock();
    const int linesBefore = static_cast<int>(inputs_.lines.size());
    if (inputs_.onAddProduct) inputs_.onAddProduct(product);
    if (!self) return;
    unknownTextSelected_ = false;
    itemField_->clear();
    closeSuggestions();
    selectedRow_ = linesBefore;
    focusedCell_ = QLatin1String(kLegacyItem);
    restyleCells();
    refreshHeader();
    // Sets the selected row to the entry row by the current count, and the schedule then repeats
    // the request while the page is being laid out.
    reclaimScanFocus();
    scheduleScanFocus(kScanFocusDelayMs);
    scrollCartToEnd();
}

// Enter has three meanings, tried in order: take the code just typed, take the highlighted
// suggestion, or submit the text. Up and Down move in an open list and leave the field when there
// is none.
bool PosLegacyView::onItemSearchKey(QKeyEvent *event) {
    const int key = event->key();
    const bool enter = focus_keys::isEnterKey(event);
    // A scanner's closing Enter takes the code it has just typed, once.
    if (enter && typedPick_) {
        takeTypedPick();
        return true;
    }
    if (enter || key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_Left || key == Qt::Key_Right ||
        key == Qt::Key_Escape)
        settleSearch();
    if (suggestionsShown_ && !itemSuggestions_.empty()) {
        const int last = static_cast<int>(itemSuggestions_.size()) - 1;
        switch (key) {
        case Qt::Key_Down:
        case Qt::Key_Up:
            // Stops at both ends: with five entries, Down on place 4 stays there and Up on place 0
            // too.
            suggestionIndex_ = std::clamp(suggestionIndex_ + (key == Qt::Key_Down ? 1 : -1), 0, last);
            refreshSuggestions();
            return true;
        case Qt::Key_Escape: closeSuggestions(); return true;
        default: break;
        }
        if (enter) {
            pickProduct(itemSuggestions_[size_t(std::clamp(suggestionIndex_, 0, last))]);
            return true;
        }
        // With the list open, Left and Right and ordinary keys go on to the field for editing.
        return false;
    }
    if (enter) {
        submitItemField(itemField_->text());
        return true;
    }
    switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Right:
        // Released before the focus moves, or the focus listener would fetch it straight back.
        releaseScanFocusLock();
        enter_to_next::moveFocus(itemField_, +1);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Left:
        releaseScanFocusLock();
        enter_to_next::moveFocus(itemField_, -1);
        return true;
    default: return false;
    }
}

// ---- Scan-focus lock ------------------------------------------------------------------

bool PosLegacyView::isRowWidget(const QWidget *w) const {
    for (const auto &r : rows_)
        if (r->frame == w || r->frame->isAncestorOf(w)) return true;
    return false;
}

// Decides whether the item field may take the keyboard. A refusal is not final: the lock stays
// set, and a later step or focus change tries again.
bool PosLegacyView::canTakeFocusNow() const {
    if (!isVisible() || !itemField_->isVisible() || !itemField_->isEnabled()) return false;
    // A dialog over the screen, an open list or another application in front keeps its focus.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
    return window()->isActiveWindow();
}

// Follows the application's focus in and out of the item field. Data cells are marked from their
// own focus-in events, so here they just cause a restyle.
void PosLegacyView::onFocusChanged(QWidget *old, QWidget *now) {
    if (!isVisible()) return;
    if (now == itemField_ && old != itemField_) {
        markFocus(rowCount(), QLatin1String(kLegacyItem));
    } else if (old == itemField_ && now != itemField_) {
        if (scanFocusLock_) {
            reclaimScanFocus();
        } else if (focusedCell_ == QLatin1String(kLegacyItem)) {
            // Cleared just when it still names the item column: the focus-in of the cell that was
            // entered may already have put its own column there.
            focusedCell_.clear();
            refreshHeader();
        }
    }
    restyleCells();
}

// Sets the lock and attaches its listener once, however often it is called; a second connection
// would answer each focus change twice.
void PosLegacyView::armScanFocusLock() {
    scanFocusLock_ = true;
    if (focusListenerAttached_) return;
    globalFocusListener_ = connect(qApp, &QApplication::focusChanged, this, [this] { onGlobalFocusChange(); });
    focusListenerAttached_ = true;
}

// From here on the focus may stay wherever the cashier puts it. Timed steps still to come find the
// lock off and do nothing.
void PosLegacyView::releaseScanFocusLock() {
    scanFocusLock_ = false;
    if (!focusListenerAttached_) return;
    disconnect(globalFocusListener_);
    focusListenerAttached_ = false;
}

void PosLegacyView::onGlobalFocusChange() {
    if (scanFocusLock_ && isVisible() && !itemField_->hasFocus()) reclaimScanFocus();
}

// Puts the keyboard back in the item field while the lock is set. The clearFocus() and setFocus()
// calls report focus changes that lead back here, and reclaiming_ ends that loop.
void PosLegacyView::reclaimScanFocus() {
    if (!isVisible() || !scanFocusLock_ || reclaiming_ || !canTakeFocusNow()) return;
    reclaiming_ = true;
    selectedRow_ = rowCount();
    focusedCell_ = QLatin1String(kLegacyItem);
    QWidget *holder = QApplication::focusWidget();
    if (holder && holder != itemField_) holder->clearFocus();
    // Each step of the schedule comes here: a field already as wanted is left alone, as
    // setting it again would draw it again.
    if (holder != itemField_) itemField_->setFocus(Qt::OtherFocusReason);
    const int end = static_cast<int>(itemField_->text().size());
    // An unknown text stays selected for the next scan to replace; any other text keeps its caret
    // at the end, so digits still coming are added in order.
    if (unknownTextSelected_) {
        if (itemField_->selectedText() != itemField_->text()) itemField_->selectAll();
    } else {
        if (itemField_->hasSelectedText()) itemField_->deselect();
        if (itemField_->cursorPosition() != end) itemField_->setCursorPosition(end);
    }
    reclaiming_ = false;
    restyleCells();
    refreshHeader();
}

// One step of the schedule. The marks are set first, even when the focus itself cannot be taken
// yet, as under an open dialog.
void PosLegacyView::focusStep() {
    if (!isVisible() || !scanFocusLock_) return;
    if (focusedCell_ != QLatin1String(kLegacyItem)) {
        selectedRow_ = rowCount();
        focusedCell_ = QLatin1String(kLegacyItem);
        restyleCells();
        refreshHeader();
    }
    reclaimScanFocus();
}

// Asks for the focus several times over a short while, since layouts, closing dialogs and new rows
// can take it away after the first try.
void PosLegacyView::scheduleScanFocus(int delayMs) {
    armScanFocusLock();
    // The requests of one turn (a pick, the update it brings, the page's request) share
    // their frames and steps; each keeps its own delay and release check.
    if (std::find(joiningFocusDelays_.begin(), joiningFocusDelays_.end(), delayMs) == joiningFocusDelays_.end())
        joiningFocusDelays_.push_back(delayMs);
    if (joiningFocusDelays_.size() > 1) return;
    // Two turns of the event loop (the frames that lay a rebuild out), then the timed
    // steps. Timers are never cancelled: each step looks at the lock when it fires.
    QTimer::singleShot(0, this, [this] {
        // Empties the shared list, so a request made from now on starts a schedule of its own.
        std::vector<int> delays = std::exchange(joiningFocusDelays_, {});
        focusStep();
        QTimer::singleShot(0, this, [this, delays = std::move(delays)] {
            focusStep();
            for (int ms : kFocusStepsMs) timers_->start(ms, this, [this] { focusStep(); });
            for (int delayMs : delays) {
                timers_->start(delayMs, this, [this] { focusStep(); });
                // The lock ends once the field has held the focus to this point. If something else
                // has it, the lock stays set and a later check or a press on a row releases it.
                timers_->start(delayMs + kReleaseCheckAfterMs, this, [this] {
                    if (isVisible() && itemField_->hasFocus()) releaseScanFocusLock();
                });
            }
        });
    });
}

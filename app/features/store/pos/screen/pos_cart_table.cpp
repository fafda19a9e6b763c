#include "features/store/pos/screen/pos_cart_table.h"
#include "core/utils/plain_text.h"

#include "core/theme/app_theme.h"
#include "core/utils/money_format.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "features/store/pos/bill/pos_line_rules.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/store/pos/screen/pos_sale_widgets.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <bit>
#include <optional>
#include <utility>

using SaleIcon = pos_sale_widgets::Icon;

namespace {

const QString kPrice = QStringLiteral("price");
const QString kQty = QStringLiteral("qty");
const QString kDiscPct = QStringLiteral("discPct");
const QString kDiscAmt = QStringLiteral("discAmt");

// Stretch units of the five shared columns (ratio x 10).
constexpr int kStretch[5] = {28, 38, 18, 22, 18};

// A cell of the grid: its width comes from the column alone, never from its content.
QFrame *cell(QWidget *parent, int column) {
    auto *f = new QFrame(parent);
    f->setObjectName(QStringLiteral("posCartCell"));
    f->setProperty("last", column == 5);
    if (column == 0) {
        f->setFixedWidth(PosCartTable::kSerialWidth);
    } else {
        f->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        f->setMinimumWidth(0);
    }
    return f;
}

void addCell(QHBoxLayout *row, QFrame *c, int column) { row->addWidget(c, column == 0 ? 0 : kStretch[column - 1]); }

QLineEdit *editor(QWidget *parent, int width, const QString &hint = {}) {
    auto *e = new QLineEdit(parent);
    e->setProperty("dense", true);
    e->setAlignment(Qt::AlignCenter);
    e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    e->setPlaceholderText(hint);
    e->setFixedHeight(AppTheme::Size::denseControl);
    if (width > 0) e->setFixedWidth(width);
    e->setProperty("posCartEditor", true);
    return e;
}

// A row's text: its look comes from the table's sheet by role, so a new row parses no
// style sheet of its own (a scan adds a row while the cashier waits).
template <typename L = QLabel> L *rowText(QWidget *parent, const char *role) {
    auto *l = new L(parent);
    l->setTextFormat(Qt::PlainText);
    l->setProperty("posCartText", QString::fromLatin1(role));
    l->ensurePolished();  // its font is known before the first fit of its text
    return l;
}

QToolButton *iconButton(QWidget *parent, SaleIcon which, const QColor &color, const QString &tip = {}) {
    auto *b = new QToolButton(parent);
    b->setIcon(pos_sale_widgets::icon(which, color, 16));
    b->setIconSize(QSize(16, 16));
    b->setFixedSize(26, 26);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    return b;
}

bool sameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }
bool sameBits(const std::optional<double> &a, const std::optional<double> &b) {
    return a.has_value() == b.has_value() && (!a || sameBits(*a, *b));
}

// What a row shows of its line: when none of it changed, the row stays as it is.
struct LineLook {
    int64_t id = 0;
    std::string name;
    std::optional<std::string> sku, productUnitName, secondaryUnitName;
    std::optional<int64_t> secondaryUnitId, taxId;
    int64_t productTaxMode = 0;
    std::optional<double> productTaxRate, taxRate;
    double qty = 0, unitPrice = 0, discountPercent = 0, discountAmount = 0;
    std::optional<int> taxModeOverride;
    QString unitName;

    explicit LineLook(const CartLine &l)
        : id(l.product.id), name(l.product.name), sku(l.product.sku), productUnitName(l.product.unitName),
          secondaryUnitName(l.product.secondaryUnitName), secondaryUnitId(l.product.secondaryUnitId), taxId(l.taxId),
          productTaxMode(l.product.taxMode), productTaxRate(l.product.taxRate), taxRate(l.taxRate), qty(l.qty),
          unitPrice(l.unitPrice), discountPercent(l.discountPercent), discountAmount(l.discountAmount),
          taxModeOverride(l.taxModeOverride), unitName(l.unitName) {}

    // Compared field by field without building a look: this runs for every row on every
    // notice.
    bool shows(const CartLine &l) const {
        return id == l.product.id && sameBits(qty, l.qty) && sameBits(unitPrice, l.unitPrice) &&
               sameBits(discountPercent, l.discountPercent) && sameBits(discountAmount, l.discountAmount) &&
               taxId == l.taxId && sameBits(taxRate, l.taxRate) && taxModeOverride == l.taxModeOverride &&
               unitName == l.unitName && name == l.product.name && sku == l.product.sku &&
               productTaxMode == l.product.taxMode && sameBits(productTaxRate, l.product.taxRate) &&
               productUnitName == l.product.unitName && secondaryUnitName == l.product.secondaryUnitName &&
               secondaryUnitId == l.product.secondaryUnitId;
    }
};

// The product's name on two lines at most, cut with an ellipsis; fitted again whenever
// the column's width changes, without the row being refreshed. Its height is the lines it
// takes, told to the layout only when that changes: a wrapping label would have every
// row's text laid out again whenever any row is added.
class NameLabel : public QLabel {
public:
    using QLabel::QLabel;
    void setName(const QString &name) {
        if (name == name_ && fittedWidth_ == width()) return;
        name_ = name;
        fit();
        setToolTip(plain_text::toolTip(name));
    }
    bool hasHeightForWidth() const override { return false; }
    QSize sizeHint() const override { return {QLabel::sizeHint().width(), textHeight_ + 2 * margin()}; }
    QSize minimumSizeHint() const override { return {0, textHeight_ + 2 * margin()}; }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QLabel::resizeEvent(e);
        if (width() != fittedWidth_) fit();
    }
    void changeEvent(QEvent *e) override {
        QLabel::changeEvent(e);
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) fit();
    }

private:
    void fit() {
        fittedWidth_ = width();
        const QFontMetrics fm(font());
        const int w = std::max(60, width() > 0 ? width() : 180);
        QString shown = name_;
        const auto height = [&](const QString &t) { return fm.boundingRect(QRect(0, 0, w, 10000), Qt::TextWordWrap, t).height(); };
        if (height(name_) > fm.lineSpacing() * 2)
            shown = fm.elidedText(name_, Qt::ElideRight, w * 2 - fm.averageCharWidth() * 4);
        setText(shown);
        const int h = std::min(height(shown), fm.lineSpacing() + fm.height());  // two lines at most
        if (h != textHeight_) {
            textHeight_ = h;
            updateGeometry();
        }
    }
    QString name_;
    int fittedWidth_ = -1;
    int textHeight_ = 0;
};

// A row of the bill: as tall as its contents at their least, whatever height the block
// around it has for a moment (a line gone, a block not yet shrunk), so no row is spread
// out and drawn again while the bill changes below it.
class CartRowFrame : public QFrame {
public:
    CartRowFrame() { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); }
    QSize sizeHint() const override { return {QFrame::sizeHint().width(), minimumSizeHint().height()}; }
};

} // namespace

struct PosCartTable::Row {
    int index = 0;
    QFrame *frame = nullptr;
    QLabel *serial = nullptr;
    QToolButton *remove = nullptr;
    NameLabel *name = nullptr;
    QLabel *sku = nullptr;
    QLabel *caption = nullptr;
    QLabel *subtotal = nullptr;
    QLineEdit *price = nullptr;
    QToolButton *minus = nullptr;
    QLineEdit *qty = nullptr;
    QToolButton *plus = nullptr;
    QLabel *unitBadge = nullptr;
    PosDropdownButton<QString> *unit = nullptr;
    QLineEdit *discPct = nullptr;
    QLineEdit *discAmt = nullptr;
    PosDropdownButton<qint64> *tax = nullptr;
    QLabel *taxAmount = nullptr;
    QLabel *total = nullptr;
    QString discountKey;  // row and product the discount fields were filled for
    QStringList unitOptions;
    std::vector<pos_page::TaxSlabOption> taxOptions;
    bool taxOptionsSet = false;
    std::optional<LineLook> shown;  // none: refresh at the next pass

    QLineEdit *editorFor(const QString &column) const {
        if (column == kPrice) return price;
        if (column == kQty) return qty;
        if (column == kDiscPct) return discPct;
        if (column == kDiscAmt) return discAmt;
        return nullptr;
    }
};

PosCartTable::PosCartTable(PosSaleController *controller, QWidget *parent) : QFrame(parent), controller_(controller) {
    setObjectName(QStringLiteral("posCartTable"));
    const auto colors = AppTheme::light().colors();
    setStyleSheet(QStringLiteral(
                      "#posCartTable { background: %1; border: 1px solid %2; border-radius: 12px; }"
                      "#posCartContent { background: %1; }"
                      "#posCartHeader { background: %3; border: none; border-bottom: 1px solid %2;"
                      " border-top-left-radius: 11px; border-top-right-radius: 11px; }"
                      "#posCartRow { background: %1; border: none; border-bottom: 1px solid %4; }"
                      "#posCartRow[odd=\"true\"] { background: %5; }"
                      "#posCartCell { background: transparent; border: none; border-right: 1px solid %4; }"
                      "#posCartCell[last=\"true\"] { border-right: none; }"
                      "#posCartUnitBadge { background: %3; color: %6; border: 1px solid %4; border-radius: 6px;"
                      " padding: 2px 6px; font-size: 12px; font-weight: 600; }"
                      // Narrow cells: "100.00" must fit a 50-point field.
                      "QLineEdit[posCartEditor=\"true\"] { padding: 2px 3px; }"
                      "QLineEdit[posCartEditor=\"true\"]:focus { padding: 1px 2px; }"
                      "QComboBox[posCartUnit=\"true\"] { padding: 3px 4px; }"
                      "QComboBox[posCartUnit=\"true\"]:focus { padding: 2px 3px; }"
                      "QComboBox[posCartUnit=\"true\"]::drop-down { width: 16px; }"
                      "QLabel[posCartText] { background: transparent; border: none; }"
                      "QLabel[posCartText=\"serial\"] { font-size: 13px; font-weight: 600; color: %6; }"
                      "QLabel[posCartText=\"name\"] { font-size: 14px; font-weight: 700; color: %7; }"
                      "QLabel[posCartText=\"sku\"] { font-size: 12px; font-weight: 400; color: %6; }"
                      "QLabel[posCartText=\"caption\"] { font-size: 11px; font-weight: 500; color: %6; }"
                      "QLabel[posCartText=\"subtotal\"] { font-size: 12px; font-weight: 600; color: %7; }"
                      "QLabel[posCartText=\"taxAmount\"] { font-size: 12px; font-weight: 500; color: %6; }"
                      "QLabel[posCartText=\"total\"] { font-size: 15px; font-weight: 700; color: %7; }")
                      .arg(AppTheme::hex(colors.surface), AppTheme::hex(colors.outline),
                           AppTheme::hex(colors.surfaceVariant), AppTheme::hex(colors.divider),
                           AppTheme::hex(QColor::fromRgba(0xFFF8FAFB)), AppTheme::hex(colors.onSurfaceMuted),
                           AppTheme::hex(colors.onSurface)));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("posCartScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    outer->addWidget(scroll_);
    // A new line grows the table and what holds its rows by one row: only the strip each
    // grows by is drawn, not every row again (see resizeEvent for the frame's edges).
    setAttribute(Qt::WA_StaticContents);
    scroll_->setAttribute(Qt::WA_StaticContents);
    scroll_->viewport()->setAttribute(Qt::WA_StaticContents);

    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("posCartContent"));
    content_->setAttribute(Qt::WA_StaticContents);
    content_->setMinimumWidth(kMinContentWidth);
    auto *col = new QVBoxLayout(content_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto *header = new QFrame(content_);
    header->setObjectName(QStringLiteral("posCartHeader"));
    auto *hl = new QHBoxLayout(header);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(0);
    const QStringList labels{QStringLiteral("S.N"),
                             QStringLiteral("Item"),
                             QStringLiteral("Pricing (Unit Price / Qty / Subtotal)"),
                             QStringLiteral("Discount (% / Amt)"),
                             QStringLiteral("Taxes (Slab / Amount)"),
                             QStringLiteral("Amount Payable")};
    for (int i = 0; i < labels.size(); ++i) {
        QFrame *c = cell(header, i);
        c->setFixedHeight(38);
        auto *l = new QHBoxLayout(c);
        l->setContentsMargins(AppTheme::Spacing::sm, 0, AppTheme::Spacing::sm, 0);
        auto *text = pos_sale_widgets::label(labels[i], c, 12, 700, colors.onSurface);
        text->setObjectName(QStringLiteral("posCartHeaderLabel"));
        const Qt::Alignment align = i == 0 ? Qt::AlignCenter : i == 5 ? Qt::AlignRight | Qt::AlignVCenter
                                                                       : Qt::AlignLeft | Qt::AlignVCenter;
        text->setAlignment(align);
        l->addWidget(text);
        headers_.push_back(text);
        addCell(hl, c, i);
    }
    col->addWidget(header);

    auto *rowsHost = new QWidget(content_);
    rowsHost->setAttribute(Qt::WA_StaticContents);
    rowsLayout_ = new QVBoxLayout(rowsHost);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    // The rows' host and each block take at least their rows' height at once: a block
    // squeezed into its old height for the moment before the scroll area grows would
    // lay out every row of a long bill twice at each scan.
    rowsLayout_->setSizeConstraint(QLayout::SetMinimumSize);
    // Any height the host has beyond its blocks' (a moment after a line went) stays below
    // them: the rows keep their places instead of being spread out and drawn again.
    rowsLayout_->addStretch(1);
    col->addWidget(rowsHost);

    placeholder_ = new QWidget(content_);
    placeholder_->setObjectName(QStringLiteral("posCartPlaceholder"));
    auto *pl = new QVBoxLayout(placeholder_);
    pl->setContentsMargins(AppTheme::Spacing::xl, 48, AppTheme::Spacing::xl, 48);
    pl->setSpacing(AppTheme::Spacing::sm);
    auto *icon = new QLabel(placeholder_);
    icon->setPixmap(pos_sale_widgets::icon(SaleIcon::cart, colors.outline, 56).pixmap(56, 56));
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *title = pos_sale_widgets::label(QStringLiteral("No items added yet"), placeholder_, 16, 700, colors.onSurface);
    title->setObjectName(QStringLiteral("posCartEmptyTitle"));
    title->setAlignment(Qt::AlignCenter);
    auto *hint = pos_sale_widgets::label(QStringLiteral("Scan barcode or type above to add products to this sale bill."),
                                         placeholder_, 13, 400, colors.onSurfaceMuted);
    hint->setObjectName(QStringLiteral("posCartEmptyHint"));
    hint->setAlignment(Qt::AlignCenter);
    pl->addWidget(icon);
    pl->addWidget(title);
    pl->addWidget(hint);
    col->addWidget(placeholder_);
    col->addStretch(1);
    scroll_->setWidget(content_);
    // Each change of the rows' height changes the table's.
    content_->installEventFilter(this);

    spareTimer_ = new QTimer(this);
    spareTimer_->setSingleShot(true);
    spareTimer_->setInterval(kSpareDelayMs);
    connect(spareTimer_, &QTimer::timeout, this, [this] {
        if (!spare_ && controller_ && !staleWhileHidden_) spare_ = buildRow(rowCount());
    });
    if (controller) connect(controller, &PosSaleController::changed, this, &PosCartTable::onBillChanged);
    refresh();
}

// Behind the other layout of a shown page the rows wait: they follow the bill when the
// table is shown again, instead of being made for nobody at every scan.
void PosCartTable::onBillChanged() {
    if (window()->isVisible() && !isVisible()) {
        staleWhileHidden_ = true;
        return;
    }
    refresh();
}

void PosCartTable::showEvent(QShowEvent *event) {
    QFrame::showEvent(event);
    if (!staleWhileHidden_) return;
    staleWhileHidden_ = false;
    refresh();
}

PosCartTable::~PosCartTable() {
    // An editor losing the focus as it is deleted tells its row: the rows must outlive
    // their widgets.
    for (auto &r : rows_) delete r->frame;
    rows_.clear();
    dropSpare();
}

QStringList PosCartTable::headerLabels() const {
    QStringList out;
    for (QLabel *l : headers_) out << l->text();
    return out;
}

QLineEdit *PosCartTable::cellEditor(int row, const QString &column) const {
    if (row < 0 || row >= rowCount()) return nullptr;
    return rows_[row]->editorFor(column);
}
QToolButton *PosCartTable::removeButton(int row) const { return row >= 0 && row < rowCount() ? rows_[row]->remove : nullptr; }
QToolButton *PosCartTable::minusButton(int row) const { return row >= 0 && row < rowCount() ? rows_[row]->minus : nullptr; }
QToolButton *PosCartTable::plusButton(int row) const { return row >= 0 && row < rowCount() ? rows_[row]->plus : nullptr; }
PosDropdownButton<QString> *PosCartTable::unitDropdown(int row) const {
    return row >= 0 && row < rowCount() ? rows_[row]->unit : nullptr;
}
QLabel *PosCartTable::unitBadge(int row) const { return row >= 0 && row < rowCount() ? rows_[row]->unitBadge : nullptr; }
PosDropdownButton<qint64> *PosCartTable::taxDropdown(int row) const {
    return row >= 0 && row < rowCount() ? rows_[row]->tax : nullptr;
}
QWidget *PosCartTable::firstFocusable() const { return rows_.empty() ? nullptr : rows_.front()->remove; }
QWidget *PosCartTable::lastFocusable() const { return rows_.empty() ? nullptr : rows_.back()->tax; }

void PosCartTable::setControlsAbove(QWidget *tabBefore, QWidget *fieldAbove) {
    tabBefore_ = tabBefore;
    fieldAbove_ = fieldAbove;
    if (!rows_.empty()) chainTabOrder(*rows_.front());
}

bool PosCartTable::focusFirstLine() {
    QLineEdit *e = cellEditor(0, QStringLiteral("qty"));
    if (!e) return false;
    e->setFocus(Qt::TabFocusReason);
    scroll_->ensureWidgetVisible(e);
    return true;
}

bool PosCartTable::moveVertical(int row, const QString &column, int step) {
    const int target = row + step;
    if (target < 0 && fieldAbove_ && fieldAbove_->isVisible()) {
        fieldAbove_->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (!controller_ || target < 0 || target >= static_cast<int>(controller_->bill().cart.size())) return false;
    QLineEdit *e = cellEditor(target, column);
    if (!e) return false;
    e->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    scroll_->ensureWidgetVisible(e);
    return true;
}

// Rows sit in blocks of a few dozen: showing a new row lays out its own block and the
// list of blocks, not every row of a long bill.
QVBoxLayout *PosCartTable::blockFor(int index) {
    const auto at = size_t(index / kRowsPerBlock);
    while (blocks_.size() <= at) {
        auto *block = new QWidget(rowsLayout_->parentWidget());
        block->setAttribute(Qt::WA_StaticContents);
        auto *l = new QVBoxLayout(block);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        l->setSizeConstraint(QLayout::SetMinimumSize);
        l->addStretch(1);  // the rows keep their own heights, as in the host above
        rowsLayout_->insertWidget(rowsLayout_->count() - 1, block);
        block->show();
        blocks_.push_back(l);
    }
    return blocks_[at];
}

void PosCartTable::scheduleRefresh() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshQueued_ = false;
        refresh();
    });
}

// A row is made ahead, hidden in its place, once the bill has stayed unchanged for a
// moment (the cashier between two scans): the next scan then only fills and shows it.
void PosCartTable::scheduleSpare() {
    if (!spare_) spareTimer_->start();
}

void PosCartTable::dropSpare() {
    if (!spare_) return;
    delete spare_->frame;
    spare_.reset();
}

// A row's parts are named by its line's position while it holds one; a spare row is not
// found by name.
void PosCartTable::nameParts(Row &r, bool holdsLine) {
    const std::pair<QWidget *, const char *> parts[] = {
        {r.serial, "serial"}, {r.remove, "remove"},   {r.subtotal, "subtotal"}, {r.price, "price"},
        {r.minus, "minus"},   {r.qty, "qty"},         {r.plus, "plus"},         {r.unit, "unit"},
        {r.discPct, "discPct"}, {r.discAmt, "discAmt"}, {r.tax, "tax"},         {r.total, "total"}};
    for (const auto &[w, part] : parts)
        w->setObjectName(holdsLine ? QStringLiteral("std_%1_%2").arg(r.index).arg(QLatin1String(part)) : QString());
}

PosCartTable::Row *PosCartTable::makeRow(int index, const std::vector<pos_page::TaxSlabOption> &taxOptions) {
    std::unique_ptr<Row> row = spare_ && spare_->index == index ? std::move(spare_) : buildRow(index);
    dropSpare();
    Row *r = row.get();
    nameParts(*r, true);
    rows_.push_back(std::move(row));
    // Filled before it is shown, its name fitted to the width of the names above: the row
    // is laid out once, at its final height, instead of again when its name wraps.
    if (index > 0) {
        const int width = rows_[index - 1]->name->width();
        if (r->name->width() != width) r->name->resize(width, r->name->height());
    }
    refreshRow(*r, taxOptions);
    // Shown now, not at the next turn of the event loop: keys may follow at once.
    r->frame->show();
    return r;
}

// The row of the last line, when that line goes, waits hidden for the next one: a scan
// after a removal fills it instead of making a row. It keeps nothing of its line that the
// next could show (an editor's undo steps among them).
void PosCartTable::keepAsSpare(std::unique_ptr<Row> row) {
    dropSpare();
    nameParts(*row, false);
    row->shown.reset();
    row->discountKey.clear();
    for (QLineEdit *e : {row->price, row->qty, row->discPct, row->discAmt}) e->setText(QString());
    spare_ = std::move(row);
}

std::unique_ptr<PosCartTable::Row> PosCartTable::buildRow(int index) {
    const auto colors = AppTheme::light().colors();
    auto row = std::make_unique<Row>();
    Row *r = row.get();
    r->index = index;
    r->frame = new CartRowFrame;
    r->frame->setObjectName(QStringLiteral("posCartRow"));
    r->frame->setProperty("odd", index % 2 == 1);
    // Never shown, so never a Tab stop: it stands first among the row's widgets in the
    // window's focus chain, where Qt's moves of the row's editors into the bill's Tab order
    // stop looking back. Without it each move walks back over every row's labels.
    auto *anchor = new QWidget(r->frame);
    anchor->setFocusPolicy(Qt::TabFocus);
    anchor->hide();
    auto *hl = new QHBoxLayout(r->frame);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(0);
    const int pad = AppTheme::Spacing::sm;

    // Serial number.
    QFrame *c0 = cell(r->frame, 0);
    auto *l0 = new QVBoxLayout(c0);
    l0->setContentsMargins(0, pad, 0, pad);
    r->serial = rowText(c0, "serial");
    r->serial->setText(QString::number(index + 1));
    r->serial->setAlignment(Qt::AlignCenter);
    l0->addWidget(r->serial);
    addCell(hl, c0, 0);

    // Item.
    QFrame *c1 = cell(r->frame, 1);
    auto *l1 = new QHBoxLayout(c1);
    l1->setContentsMargins(pad - 4, pad, pad, pad);
    l1->setSpacing(AppTheme::Spacing::xs);
    r->remove = iconButton(c1, SaleIcon::remove, colors.error, QStringLiteral("Remove"));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    r->name = rowText<NameLabel>(c1, "name");
    r->name->setWordWrap(true);
    r->name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    r->sku = rowText(c1, "sku");
    texts->addWidget(r->name);
    texts->addWidget(r->sku);
    texts->addStretch(1);
    l1->addWidget(r->remove, 0, Qt::AlignTop);
    l1->addLayout(texts, 1);
    addCell(hl, c1, 1);

    // Pricing: caption and subtotal over the editors.
    QFrame *c2 = cell(r->frame, 2);
    auto *l2 = new QVBoxLayout(c2);
    l2->setContentsMargins(pad, pad - 2, pad, pad);
    l2->setSpacing(3);
    auto *top = new QHBoxLayout;
    r->caption = rowText(c2, "caption");
    r->subtotal = rowText(c2, "subtotal");
    top->addWidget(r->caption);
    top->addStretch(1);
    top->addWidget(r->subtotal);
    auto *editors = new QHBoxLayout;
    editors->setSpacing(3);
    r->price = editor(c2, 74);
    r->price->setValidator(pos_sale_widgets::unsignedDecimalValidator(r->price));
    r->minus = iconButton(c2, SaleIcon::minus, colors.primary, QStringLiteral("One less"));
    r->qty = editor(c2, 38);
    r->plus = iconButton(c2, SaleIcon::plus, colors.primary, QStringLiteral("One more"));
    r->unitBadge = new QLabel(c2);
    r->unitBadge->setTextFormat(Qt::PlainText);
    r->unitBadge->setObjectName(QStringLiteral("posCartUnitBadge"));
    r->unit = new PosDropdownButton<QString>(c2);
    r->unit->setDense(true);
    r->unit->setFixedWidth(64);
    r->unit->setProperty("posCartUnit", true);
    editors->addWidget(r->price);
    editors->addWidget(r->minus);
    editors->addWidget(r->qty);
    editors->addWidget(r->plus);
    editors->addSpacing(2);
    editors->addWidget(r->unitBadge);
    editors->addWidget(r->unit);
    editors->addStretch(1);
    l2->addLayout(top);
    l2->addLayout(editors);
    addCell(hl, c2, 2);

    // Discount.
    QFrame *c3 = cell(r->frame, 3);
    auto *l3 = new QHBoxLayout(c3);
    l3->setContentsMargins(pad, pad, pad, pad);
    l3->setSpacing(AppTheme::Spacing::xs);
    r->discPct = editor(c3, 50, QStringLiteral("%"));
    r->discAmt = editor(c3, 0, QStringLiteral("₹"));
    r->discAmt->setMinimumWidth(48);
    l3->addWidget(r->discPct);
    l3->addWidget(r->discAmt, 1);
    addCell(hl, c3, 3);

    // Taxes.
    QFrame *c4 = cell(r->frame, 4);
    auto *l4 = new QVBoxLayout(c4);
    l4->setContentsMargins(pad, pad, pad, pad);
    l4->setSpacing(3);
    r->tax = new PosDropdownButton<qint64>(c4);
    r->tax->setDense(true);
    r->tax->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    r->taxAmount = rowText(c4, "taxAmount");
    l4->addWidget(r->tax);
    l4->addWidget(r->taxAmount);
    addCell(hl, c4, 4);

    // Amount payable.
    QFrame *c5 = cell(r->frame, 5);
    auto *l5 = new QVBoxLayout(c5);
    l5->setContentsMargins(pad, pad, AppTheme::Spacing::md, pad);
    r->total = rowText(c5, "total");
    r->total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l5->addWidget(r->total);
    addCell(hl, c5, 5);

    // Edits act on the line at this row's position; one the bill refuses (too large, or
    // while a sale is being placed) leaves the line as it was.
    auto edit = [this, index](auto fn) {
        if (controller_) controller_->editBill([&](PosSaleModel &m) { return fn(m, index); });
    };
    connect(r->remove, &QToolButton::clicked, this,
            [edit] { edit([](PosSaleModel &m, int i) { return m.removeLine(i); }); });
    connect(r->minus, &QToolButton::clicked, this,
            [edit] { edit([](PosSaleModel &m, int i) { return m.decrementLineQuantity(i); }); });
    connect(r->plus, &QToolButton::clicked, this,
            [edit] { edit([](PosSaleModel &m, int i) { return m.incrementLineQuantity(i); }); });
    connect(r->price, &QLineEdit::textEdited, this,
            [edit](const QString &t) { edit([&t](PosSaleModel &m, int i) { return m.setLineUnitPrice(i, t); }); });
    connect(r->qty, &QLineEdit::textEdited, this,
            [edit](const QString &t) { edit([&t](PosSaleModel &m, int i) { return m.setLineQuantity(i, t); }); });
    connect(r->discPct, &QLineEdit::textEdited, this,
            [edit](const QString &t) { edit([&t](PosSaleModel &m, int i) { m.setLineDiscountPercent(i, t); }); });
    connect(r->discAmt, &QLineEdit::textEdited, this,
            [edit](const QString &t) { edit([&t](PosSaleModel &m, int i) { m.setLineDiscountAmount(i, t); }); });
    r->unit->setOnChanged([this, edit](std::optional<QString> name) {
        if (!name || !controller_) return;
        const std::vector<Json> units = controller_->units();
        edit([&](PosSaleModel &m, int i) { return m.setLineUnit(i, *name, units); });
    });
    r->tax->setOnChanged([this, edit](std::optional<qint64> id) {
        if (!controller_) return;
        const std::vector<Json> taxes = controller_->taxes();
        std::optional<int64_t> slab;
        if (id && *id != kNoTaxSlab) slab = *id;
        edit([&](PosSaleModel &m, int i) { m.setLineTaxSlab(i, slab, taxes); });
    });

    for (const QString &column : pos_page::editableColumns()) {
        QLineEdit *e = r->editorFor(column);
        enter_to_next::bindArrowFieldTraversal(e, [this, index, column](int step) { return moveVertical(index, column, step); });
        // A field left by the cashier shows the line's value again ("" typed in the
        // quantity reads 1).
        class FocusOut : public QObject {
        public:
            FocusOut(PosCartTable *t, Row *r, QObject *p) : QObject(p), table_(t), row_(r) {}
            bool eventFilter(QObject *, QEvent *e) override {
                if (e->type() == QEvent::FocusOut) {
                    row_->shown.reset();
                    table_->scheduleRefresh();
                }
                return false;
            }
            PosCartTable *table_;
            Row *row_;
        };
        e->installEventFilter(new FocusOut(this, r, e));
    }

    r->frame->hide();  // until it holds a line
    QVBoxLayout *block = blockFor(index);
    block->insertWidget(block->count() - 1, r->frame);
    return row;
}

void PosCartTable::refreshRow(Row &r, const std::vector<pos_page::TaxSlabOption> &taxOptions) {
    const CartLine &line = controller_->bill().cart[r.index];
    const std::vector<Json> &units = controller_->units();
    r.shown.emplace(line);
    ++rowRefreshes_;

    r.name->setName(QString::fromStdString(line.product.name));
    const QString sku = line.product.sku && !line.product.sku->empty() ? QString::fromStdString(*line.product.sku)
                                                                         : QStringLiteral("--");
    r.sku->setText(QStringLiteral("SKU: ") + sku);

    r.caption->setText(pos_page::priceCaption(line));
    r.subtotal->setText(MoneyFormat::inr(line.gross()));
    pos_sale_widgets::refreshText(r.price, pos_page::unitPriceFieldText(line));
    pos_sale_widgets::refreshText(r.qty, pos_page::quantityFieldText(line));

    pos_sale_widgets::refreshUnitChoice(r.unit, r.unitBadge, r.unitOptions, pos_page::unitOptionsFor(line.product, units),
                                        line.unitName, line.unitName.toLower());

    // A discount field is filled afresh for a new line at this row; else only while
    // the cashier is not typing in it.
    const QString key = pos_page::discountFieldKey(r.index, line);
    if (key != r.discountKey) {
        r.discountKey = key;
        r.discPct->setText(pos_page::discountPercentFieldText(line));
        r.discAmt->setText(pos_page::discountAmountFieldText(line));
    } else {
        pos_sale_widgets::refreshText(r.discPct, pos_page::discountPercentFieldText(line));
        pos_sale_widgets::refreshText(r.discAmt, pos_page::discountAmountFieldText(line));
    }

    const auto sameOptions = [&] {
        if (!r.taxOptionsSet || taxOptions.size() != r.taxOptions.size()) return false;
        for (size_t i = 0; i < taxOptions.size(); ++i) {
            if (taxOptions[i].id != r.taxOptions[i].id || taxOptions[i].label != r.taxOptions[i].label) return false;
        }
        return true;
    };
    if (!sameOptions()) {
        std::vector<PosDropdownItem<qint64>> items;
        for (const auto &o : taxOptions) items.push_back({o.id.value_or(kNoTaxSlab), o.label});
        r.tax->setItems(items);
        r.taxOptions = taxOptions;
        r.taxOptionsSet = true;
    }
    r.tax->setValue(line.taxId.value_or(kNoTaxSlab));
    r.taxAmount->setText(QStringLiteral("+ ") + MoneyFormat::inr(line.taxAmount()));
    r.total->setText(MoneyFormat::inr(line.total()));
}

void PosCartTable::refresh() {
    if (!controller_) return;
    staleWhileHidden_ = false;
    const auto &cart = controller_->bill().cart;
    const int n = static_cast<int>(cart.size());
    // Rows of removed lines go; the lines behind them now sit in the rows above.
    while (rowCount() > n) {
        std::unique_ptr<Row> last = std::move(rows_.back());
        rows_.pop_back();
        QWidget *focus = QApplication::focusWidget();
        if (focus && last->frame->isAncestorOf(focus) && n > 0) {
            if (QLineEdit *e = rows_.back()->editorFor(focus->objectName().section(QLatin1Char('_'), 2))) {
                e->setFocus(Qt::OtherFocusReason);
            }
        }
        last->frame->hide();
        if (rowCount() == n) keepAsSpare(std::move(last));
        else last->frame->deleteLater();
    }
    if (spare_ && spare_->index != rowCount()) dropSpare();
    while (!blocks_.empty() && rowCount() + (spare_ ? 1 : 0) <= int(blocks_.size() - 1) * kRowsPerBlock) {
        QWidget *block = blocks_.back()->parentWidget();
        blocks_.pop_back();
        block->hide();
        block->deleteLater();
    }
    // New units or tax slabs (a load) may change every row; otherwise only the rows
    // whose line shows differently are refreshed. New rows are filled as they are made.
    const bool lookupsChanged = controller_->catalogRevision() != shownCatalogRevision_;
    shownCatalogRevision_ = controller_->catalogRevision();
    std::optional<std::vector<pos_page::TaxSlabOption>> taxOptions;
    const auto options = [&]() -> const std::vector<pos_page::TaxSlabOption> & {
        if (!taxOptions) taxOptions = pos_page::taxSlabOptions(controller_->taxes());
        return *taxOptions;
    };
    const int before = rowCount();
    while (rowCount() < n) chainTabOrder(*makeRow(rowCount(), options()));
    for (int i = 0; i < before; ++i) {
        Row &r = *rows_[size_t(i)];
        if (!lookupsChanged && r.shown && r.shown->shows(cart[r.index])) continue;
        refreshRow(r, options());
    }
    placeholder_->setVisible(n == 0);
    scheduleSpare();
    if (rowCount() != before) updateGeometry();
    if (rowCount() > before) emit rowAdded(rows_.back()->frame);
}

QSize PosCartTable::sizeHint() const {
    const QMargins frame = contentsMargins();
    const QMargins inner = layout() ? layout()->contentsMargins() : QMargins();
    // The rows at their least height, as the scroll area first lays out a grown bill: a
    // new row then leaves the rows above it alone.
    int height = content_->minimumSizeHint().height() + frame.top() + frame.bottom() + inner.top() + inner.bottom();
    if (QScrollBar *bar = scroll_->horizontalScrollBar(); bar && content_->minimumWidth() > scroll_->viewport()->width())
        height += bar->sizeHint().height();
    return {QFrame::sizeHint().width(), std::max(height, minimumHeight())};
}

QSize PosCartTable::minimumSizeHint() const { return {QFrame::minimumSizeHint().width(), sizeHint().height()}; }

void PosCartTable::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    // Static contents draw only what a resize uncovers; the rounded frame's edges move
    // with the size: a new width draws it whole, a new height its bottom edge.
    const QSize old = event->oldSize();
    if (!old.isValid() || old.width() != width()) {
        update();
    } else if (old.height() != height()) {
        constexpr int kBottomEdge = 14;  // the corner radius and the border
        update(QRect(0, std::min(old.height(), height()) - kBottomEdge, width(), kBottomEdge));
    }
}

bool PosCartTable::eventFilter(QObject *watched, QEvent *event) {
    if (watched == content_ && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QFrame::eventFilter(watched, event);
}

void PosCartTable::chainTabOrder(Row &r) {
    // Rows made later would otherwise come last in the window's Tab chain; each new row
    // goes after the one above it, the first after the controls above the table.
    QWidget *previous = r.index == 0 ? tabBefore_.data() : rows_[r.index - 1]->tax;
    if (!previous) return;
    for (QWidget *w : std::initializer_list<QWidget *>{r.remove, r.price, r.minus, r.qty, r.plus, r.unit, r.discPct,
                                                        r.discAmt, r.tax}) {
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

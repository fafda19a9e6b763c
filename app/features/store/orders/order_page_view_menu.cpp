/*
 * Builds and runs a check-list menu laid over a whole window. Menu makes a CheckRow for each entry
 * and places the panel by the anchor rectangle. A click on a row only reports its key through the
 * toggled callback; the check changes when the owner calls sync with the new state. Closing works
 * the same way: the menu calls closeRequested and leaves hiding or deleting itself to the owner.
 * Focus starts on the first row and Tab circles among the rows.
 */
#include "features/store/orders/order_page_view_menu.h"

#include "core/theme/app_theme.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace order_page_view {

namespace {

// Read once on first use and kept, so the menu has the light theme's colours for the life of the
// program.
const AppTheme::Colors &colors() {
    static const AppTheme::Colors c = AppTheme::light().colors();
    return c;
}

constexpr QRgb kCheckGreen = 0xFF2E7D32;

// Shared by sizeHint and paintEvent; measuring and drawing with different fonts would make labels
// too wide for their rows.
QFont rowFont(const QFont &base) {
    QFont f = base;
    f.setPixelSize(13);
    return f;
}

} // namespace

CheckRow::CheckRow(const QString &label, QWidget *parent) : QAbstractButton(parent) {
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(30);
}

void CheckRow::setShown(bool shown) {
    shown_ = shown;
    // The check is only painted, so the state is also given as text for screen readers.
    setAccessibleDescription(shown ? QStringLiteral("shown") : QStringLiteral("hidden"));
    update();
}

// The 48 px cover the 18 px of side insets and the 24 px kept for the check in paintEvent, with 6
// to spare: a 100 px label asks for 148 px.
QSize CheckRow::sizeHint() const { return {QFontMetrics(rowFont(font())).horizontalAdvance(text()) + 48, 30}; }

void CheckRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || hasFocus()) p.fillRect(rect(), colors().surfaceVariant);
    if (hasFocus()) {
        p.setPen(QPen(colors().primary, 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
    const QFont f = rowFont(font());
    p.setFont(f);
    p.setPen(colors().onSurface);
    const QRect box = rect().adjusted(10, 0, -8, 0);
    const QFontMetrics fm(f);
    // The 24 px are held back even when no check is drawn, so a label is cut at the same place in
    // both states. The check needs about 21 of them: an 8 px gap, 12 px of tick and half the pen's
    // width.
    const QString label = fm.elidedText(text(), Qt::ElideRight, box.width() - 24);
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, label);
    if (!shown_) return;
    const double x = box.left() + fm.horizontalAdvance(label) + 8;
    const double cy = rect().center().y();
    QPen pen(QColor::fromRgba(kCheckGreen), 2.2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    // y grows downwards: the stroke goes down to the middle point, then up to the right.
    const QPointF tick[3] = {{x + 1, cy + 0.5}, {x + 5, cy + 4.5}, {x + 12, cy - 4}};
    p.drawPolyline(tick, 3);
}

void CheckRow::keyPressEvent(QKeyEvent *event) {
    // Return and the keypad's Enter click here and stop, so the base class does not act on the
    // same press; other keys, Space included, are left to it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// The hover fill depends on underMouse, so the row is repainted when the pointer comes and again
// when it goes.
void CheckRow::enterEvent(QEnterEvent *event) {
    update();
    QAbstractButton::enterEvent(event);
}

void CheckRow::leaveEvent(QEvent *event) {
    update();
    QAbstractButton::leaveEvent(event);
}

Menu::Menu(QWidget *window, const QRect &anchor, const std::vector<Entry> &entries,
           std::function<void(const QString &key)> toggled, std::function<void()> closeRequested)
    : QWidget(window), closeRequested_(std::move(closeRequested)) {
    setObjectName(QStringLiteral("OrdersPageViewOverlay"));
    setGeometry(window->rect());
    // A child widget does not follow its parent's size by itself; the filter lets eventFilter do
    // that.
    window->installEventFilter(this);

    panel_ = new QFrame(this);
    panel_->setObjectName(QStringLiteral("OrdersPageViewPanel"));
    panel_->setAttribute(Qt::WA_StyledBackground, true);
    // The selector names the panel, which keeps its border and background from spreading to the
    // widgets inside.
    panel_->setStyleSheet(QStringLiteral("#OrdersPageViewPanel { background: %1; border: 1px solid %2; "
                                         "border-radius: 8px; }")
                              .arg(AppTheme::hex(colors().surface), AppTheme::hex(colors().divider)));
    auto *shadow = new QGraphicsDropShadowEffect(panel_);
    shadow->setBlurRadius(22);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 60));
    panel_->setGraphicsEffect(shadow);
    auto *column = new QVBoxLayout(panel_);
    // The 1 px margin keeps the title band off the panel's border, and the band's 7 px corners fit
    // inside the panel's 8 px ones.
    column->setContentsMargins(1, 1, 1, 6);
    column->setSpacing(0);

    auto *title = new QLabel(kTitle, panel_);
    title->setObjectName(QStringLiteral("OrdersPageViewTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setAttribute(Qt::WA_StyledBackground, true);
    title->setStyleSheet(QStringLiteral("#OrdersPageViewTitle { background: %1; color: %2; font-size: 14px; "
                                        "font-weight: 700; padding: 8px 14px; border-top-left-radius: 7px; "
                                        "border-top-right-radius: 7px; }")
                             .arg(AppTheme::hex(colors().surfaceVariant), AppTheme::hex(colors().onSurface)));
    column->addWidget(title);

    auto *scroll = new QScrollArea(panel_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto *list = new QWidget(scroll);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(6, 4, 6, 4);
    rows->setSpacing(0);
    for (const Entry &e : entries) {
        auto *row = new CheckRow(e.label, list);
        row->setObjectName(QStringLiteral("OrdersPageViewRow_") + e.key);
        row->setShown(e.shown);
        // The handler outlives the constructor, so it holds its own copy of the key instead of a
        // reference into the caller's entries.
        const QString key = e.key;
        QObject::connect(row, &QAbstractButton::clicked, row, [toggled, key] {
            if (toggled) toggled(key);
        });
        rows->addWidget(row);
        rows_.push_back({e.key, row});
    }
    scroll->setWidget(list);
    // Five rows of 30 px and the 8 px of margins need 158 px and fit; thirteen need 398, so the
    // area stops at 360 and scrolls.
    scroll->setFixedHeight(std::min(kListMax, list->sizeHint().height()));
    column->addWidget(scroll);

    // The 14 px include the panel's 1 px margin on each side. A list 180 px wide would give 194,
    // so the 220 minimum applies.
    panel_->setFixedWidth(std::max(220, list->sizeHint().width() + 14));
    // The size must be settled before the width is used for placing. In an 800 px window a 220 px
    // panel anchored at 700 moves to 580. The inner max keeps the upper bound from falling below
    // 0, which std::clamp does not allow.
    panel_->adjustSize();
    // Under the button, kept inside the window.
    const int x = std::clamp(anchor.left(), 0, std::max(0, window->width() - panel_->width()));
    panel_->move(x, anchor.bottom() + 3);
    // A child added to a window that is already visible stays hidden until shown; raise puts it
    // above its siblings.
    show();
    raise();
    if (!rows_.empty()) rows_.front().second->setFocus(Qt::PopupFocusReason);
}

// Called once per row without a test, so isShown must hold a function.
void Menu::sync(const std::function<bool(const QString &key)> &isShown) {
    for (auto &[key, row] : rows_) row->setShown(isShown(key));
}

bool Menu::eventFilter(QObject *watched, QEvent *event) {
    // Only the layer follows the window; the panel keeps the place worked out in the constructor.
    // The event is not consumed, so the window still handles its own resize.
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void Menu::mousePressEvent(QMouseEvent *event) {
    // Presses on the panel's bare parts arrive here too, hence the geometry test. The base class
    // is not called, so a press does not pass on to the window beneath.
    if (!panel_->geometry().contains(event->position().toPoint()) && closeRequested_) closeRequested_();
}

void Menu::keyPressEvent(QKeyEvent *event) {
    // The focus sits on a row; keys it leaves unhandled travel up through its parents to this
    // handler.
    if (event->key() == Qt::Key_Escape) {
        if (closeRequested_) closeRequested_();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Tab stays among the rows while the menu is open.
bool Menu::focusNextPrevChild(bool next) {
    if (rows_.empty()) return false;
    // If no row has the focus, the first one counts as current.
    int at = 0;
    for (int i = 0; i < int(rows_.size()); ++i)
        if (rows_[size_t(i)].second->hasFocus()) at = i;
    const int n = int(rows_.size());
    // Adding n - 1 steps back without going negative: with 4 rows, back from row 0 is (0 + 3) % 4
    // = 3, the last row.
    rows_[size_t((at + (next ? 1 : n - 1)) % n)].second->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace order_page_view

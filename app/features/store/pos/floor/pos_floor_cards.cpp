/*
 * Builds and paints the table cards and seat tiles of the floor. Each constructor reads its table
 * or seat once, takes colours and texts from pos_floor_model and lays out child labels and
 * buttons. paintEvent then draws the background through the shared paintTile, using the stored
 * colours and the flag that setFocused flips. Clicks leave as signals: the child buttons have
 * their own, and a press and release on the rest of the tile become a selection or a secondary
 * click.
 */
#include "features/store/pos/floor/pos_floor_cards.h"
#include "core/utils/plain_text.h"

#include "core/theme/app_theme.h"
#include "core/widgets/line_icons.h"
#include "features/store/pos/floor/floor_table_visual.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr double kInset = 3;  // room for the shadow around the tile

// One line that ends in "…" when it does not fit.
class CardTextLabel : public QLabel {
public:
    CardTextLabel(const QString &text, QWidget *parent) : QLabel(parent), full_(text) {
        setToolTip(plain_text::toolTip(text));
        // The ignored width lets the layout make the label narrower than its text; with the
        // default policy a long name would widen the whole card.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(0);
        QLabel::setText(text);
    }
    // Drops the text's width but keeps its height, so the line is never squeezed vertically.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QLabel::resizeEvent(event);
        // Cut from full_ every time, not from the text on show, so a label that shrank gets its
        // letters back when it widens.
        QLabel::setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }

private:
    QString full_;
};

// Plain text format keeps a name that contains markup from being rendered as rich text. The
// transparent background lets the painted tint show through.
QLabel *label(const QString &text, QWidget *parent, int px, int weight, const QColor &colour, const char *name) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: %2; color: %3; background: transparent;")
                         .arg(px)
                         .arg(weight)
                         .arg(AppTheme::hex(colour)));
    return l;
}

// Same look as label, for text of unknown length that must stay on one line; the full text remains
// in the tooltip.
QLabel *elided(const QString &text, QWidget *parent, int px, int weight, const QColor &colour, const char *name) {
    auto *l = new CardTextLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: %2; color: %3; background: transparent;")
                         .arg(px)
                         .arg(weight)
                         .arg(AppTheme::hex(colour)));
    return l;
}

// Wraps to at most `lines` lines.
void limitLines(QLabel *l, int lines) {
    l->setWordWrap(true);
    // The cap follows the font: with a line spacing of 18, two lines allow 2 * 18 + 2 = 38 pixels.
    // Text beyond that is cut off without an ellipsis.
    l->setMaximumHeight(l->fontMetrics().lineSpacing() * lines + 2);
}

QToolButton *smallIconButton(QWidget *parent, const QString &icon, const QString &tip, const QColor &colour,
                             const char *name, int size = 16) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(line_icons::icon(icon, colour, size));
    b->setIconSize(QSize(size, size));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    // Reachable with Tab, while a click leaves the keyboard focus where it was.
    b->setFocusPolicy(Qt::TabFocus);
    b->setFixedSize(24, 24);
    return b;
}

QLabel *chip(const QString &text, QWidget *parent, const QColor &fill, const QColor &ink, const char *name) {
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setObjectName(QString::fromLatin1(name));
    l->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 7px; padding: 1px 6px; "
                                    "font-size: 10px; font-weight: 700;")
                         .arg(AppTheme::hex(fill), AppTheme::hex(ink)));
    return l;
}

// Qt sends the release to the widget that took the press even when the pointer has left it, so
// this test lets the user cancel a click by dragging off.
bool inside(const QWidget *w, const QMouseEvent *e) { return w->rect().contains(e->position().toPoint()); }

} // namespace

namespace pos_floor_cards {

// Paints the shadow first and the tile over it. Focus replaces both the border colour and its
// width, so the status colour then remains in the tint and the texts. Without focus and restShadow
// the tile is flat.
void paintTile(QPainter &p, const QRectF &box, const QColor &tint, const QColor &border, double width, bool focused,
               double focusWidth, bool restShadow) {
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = 12;
    if (focused || restShadow) {
        const int layers = focused ? 4 : 2;
        const double lift = focused ? 2.0 : 1.0;
        p.setPen(Qt::NoPen);
        // From the widest layer to the narrowest, all faintly black, so the shade builds up
        // towards the tile. The focused outer layer, i = 4, reaches 4 * 0.5 = 2 pixels past each
        // side and 4 * 0.75 + 2 = 5 below, while its top edge lies 4 * 0.25 - 2 = -1, that is 1
        // pixel inside the box. The shadow therefore seems to fall downwards.
        for (int i = layers; i >= 1; --i) {
            p.setBrush(QColor(0, 0, 0, focused ? 10 : 8));
            p.drawRoundedRect(box.adjusted(-i * 0.5, -i * 0.25 + lift, i * 0.5, i * 0.75 + lift), radius + i, radius + i);
        }
    }
    const QColor ink = focused ? QColor::fromRgba(pos_floor_model::kDarkBlue) : border;
    const double w = focused ? focusWidth : width;
    p.setBrush(tint);
    p.setPen(QPen(ink, w));
    // A pen is centred on its path, so the box shrinks by half the width to keep the whole stroke
    // inside: 1.2 pixels a side for a width of 2.4.
    p.drawRoundedRect(box.adjusted(w / 2, w / 2, -w / 2, -w / 2), radius, radius);
}

} // namespace pos_floor_cards

// ---- a table's card --------------------------------------------------------------------

FloorTableCard::FloorTableCard(const FloorTableGroup &table, QWidget *parent)
    : QFrame(parent), tableId_(table.id), colour_(pos_floor_model::statusColour(table)),
      tint_(pos_floor_model::statusTint(table)) {
    setObjectName(QStringLiteral("floorTableCard"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    const auto c = AppTheme::light().colors();
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(12, 9, 8, 9);
    v->setSpacing(2);

    auto *top = new QHBoxLayout;
    top->setSpacing(4);
    name_ = elided(table.name, this, 14, 700, colour_, "floorCardName");
    // The name takes the spare width and is the part that shortens; the badge, count and edit
    // button keep their size.
    top->addWidget(name_, 1);
    badge_ = chip(QStringLiteral("Table"), this, QColor::fromRgba(pos_floor_model::kTableBill), Qt::white,
                  "floorCardBadge");
    // The badge always exists and is merely hidden, so badge_ can be used without a null check.
    badge_->setVisible(table.hasTableBill());
    top->addWidget(badge_);
    count_ = label(pos_floor_model::occupancyText(table), this, 12, 600, c.onSurfaceMuted, "floorCardCount");
    top->addWidget(count_);
    manage_ = smallIconButton(this, QStringLiteral("edit"), QStringLiteral("Edit / Delete"), c.onSurfaceMuted,
                              "floorCardManage");
    // The button takes its own clicks, so editing a table does not also select the card.
    connect(manage_, &QToolButton::clicked, this, &FloorTableCard::manageRequested);
    top->addWidget(manage_);
    v->addLayout(top);

    // A missing zone and an empty one are treated alike: no label and no blank row.
    const QString zone = table.zone.value_or(QString());
    if (!zone.isEmpty()) v->addWidget(elided(zone, this, 11, 500, c.onSurfaceMuted, "floorCardZone"));

    std::vector<bool> occupied;
    QStringList names;
    // Both lists are filled in one pass, so the same index means the same seat in each.
    for (const FloorSeatTile &s : table.seats) {
        occupied.push_back(s.isOccupied());
        names.push_back(s.name);
    }
    visual_ = new FloorTableVisual(std::move(occupied), std::move(names), colour_, this);
    // Opaque on the card's tint: a frame of the pulse repaints the drawing alone.
    visual_->setBackground(tint_);
    v->addWidget(visual_, 1);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(4);
    amount_ = label(pos_floor_model::amountText(table), this, 13, 700, c.onSurface, "floorCardAmount");
    bottom->addWidget(amount_);
    bottom->addStretch(1);
    bill_ = new QPushButton(QStringLiteral("Bill"), this);
    bill_->setObjectName(QStringLiteral("floorCardBill"));
    bill_->setFlat(true);
    bill_->setCursor(Qt::PointingHandCursor);
    bill_->setFocusPolicy(Qt::TabFocus);
    // In a dialog a push button is auto-default, and Enter could then open the bill; this turns
    // that off.
    bill_->setAutoDefault(false);
    bill_->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-size: 13px; font-weight: 700; border: none; "
                                        "background: transparent; padding: 0 4px; min-height: 0; }"
                                        "QPushButton:hover { text-decoration: underline; }"
                                        "QPushButton:focus { border: 2px solid %1; border-radius: 4px; }")
                             .arg(AppTheme::hex(c.primary)));
    // Hidden rather than left out when the table offers no bill; the amount stays at the left
    // either way because of the stretch.
    bill_->setVisible(pos_floor_model::offersTableBill(table));
    connect(bill_, &QPushButton::clicked, this, &FloorTableCard::billRequested);
    bottom->addWidget(bill_);
    v->addLayout(bottom);
}

// This is the floor's own highlight, kept apart from Qt's keyboard focus. An unchanged value
// returns early and costs no repaint.
void FloorTableCard::setFocused(bool on) {
    if (focused_ == on) return;
    focused_ = on;
    update();
}

void FloorTableCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    QColor border = colour_;
    border.setAlphaF(0.85f);
    // The box sits one pixel above centre, leaving 2 pixels above and 4 below for the falling
    // shadow: a 100 by 80 card is painted from (3, 2) to (97, 76).
    pos_floor_cards::paintTile(p, QRectF(rect()).adjusted(kInset, kInset - 1, -kInset, -kInset - 1), tint_, border, 1.4,
                               focused_, 2.4, true);
}

void FloorTableCard::mousePressEvent(QMouseEvent *event) {
    // The release after it comes here only when the press was taken.
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) event->accept();
    else QFrame::mousePressEvent(event);
}

// The click counts at the release: left selects the table, right asks for the secondary action. A
// release outside goes to the base class and emits nothing.
void FloorTableCard::mouseReleaseEvent(QMouseEvent *event) {
    if (!inside(this, event)) return QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) emit selected();
    else if (event->button() == Qt::RightButton) emit secondaryClicked();
    event->accept();
}

// ---- a seat's tile ---------------------------------------------------------------------

FloorSeatChip::FloorSeatChip(const FloorSeatTile &seat, bool offersActions, QWidget *parent)
    : QFrame(parent), seatId_(seat.id),
      colour_(QColor::fromRgba(seat.isOccupied() ? pos_floor_model::kSeatBusy : pos_floor_model::kFree)),
      tint_(QColor::fromRgba(seat.isOccupied() ? pos_floor_model::kSeatBusyTint : pos_floor_model::kSeatFreeTint)) {
    setObjectName(QStringLiteral("floorSeatChip"));
    setCursor(Qt::PointingHandCursor);
    const auto c = AppTheme::light().colors();
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(12, 10, 8, 10);
    v->setSpacing(4);

    auto *top = new QHBoxLayout;
    top->setSpacing(4);
    label_ = label(seat.label, this, 15, 700, colour_, "floorSeatLabel");
    limitLines(label_, 2);
    top->addWidget(label_, 1, Qt::AlignTop);
    // A free seat, or a floor that offers no actions, gets no button at all, so actions_ must be
    // checked before use.
    if (seat.isOccupied() && offersActions) {
        actions_ =
            smallIconButton(this, QStringLiteral("settings"), QStringLiteral("Actions"), colour_, "floorSeatActions", 18);
        connect(actions_, &QToolButton::clicked, this, &FloorSeatChip::actionsRequested);
        top->addWidget(actions_, 0, Qt::AlignTop);
    }
    v->addLayout(top);

    status_ = label(pos_floor_model::seatStatusText(seat), this, 12, 600, c.onSurfaceMuted, "floorSeatStatus");
    limitLines(status_, 3);
    v->addWidget(status_);
    // The stretch pushes customer and amount to the bottom edge, so they line up across tiles of
    // equal height whatever the status text needs.
    v->addStretch(1);
    // The model decides whether there is a customer or an amount to show; without one the label is
    // not created, so customer_ and amount_ need a null check too.
    if (const std::optional<QString> customer = pos_floor_model::seatCustomerText(seat)) {
        customer_ = elided(*customer, this, 12, 500, c.onSurface, "floorSeatCustomer");
        v->addWidget(customer_);
    }
    if (const std::optional<QString> amount = pos_floor_model::seatAmountText(seat)) {
        amount_ = label(*amount, this, 14, 700, c.onSurface, "floorSeatAmount");
        v->addWidget(amount_);
    }
}

// Works as on the table card: repaints when the value really changes.
void FloorSeatChip::setFocused(bool on) {
    if (focused_ == on) return;
    focused_ = on;
    update();
}

void FloorSeatChip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Unlike a table card, a seat has no shadow at rest, so a focused seat stands out by its
    // shadow as well as its thicker border.
    pos_floor_cards::paintTile(p, QRectF(rect()).adjusted(kInset, kInset - 1, -kInset, -kInset - 1), tint_, colour_, 1.0,
                               focused_, 2.2, false);
}

void FloorSeatChip::mousePressEvent(QMouseEvent *event) {
    // The release after it comes here only when the press was taken.
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) event->accept();
    else QFrame::mousePressEvent(event);
}

// Same release rule as the table card, with clicked as the signal for the left button. The actions
// button handles its own clicks, so they do not arrive here.
void FloorSeatChip::mouseReleaseEvent(QMouseEvent *event) {
    if (!inside(this, event)) return QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) emit clicked();
    else if (event->button() == Qt::RightButton) emit secondaryClicked();
    event->accept();
}

/*
 * Turns one order's ready-made OrderRowValues into the widgets of its table cells; no Json is read
 * here and no order is changed. Each cell builder gets a see-through frame and its column layout
 * from cellFrame, adds labels, a bordered box or a button to it, and returns the cell as a child
 * of the given parent. Object names are set on cells and on many inner widgets so they can be
 * found from outside. What a button does comes in as a callback. The widgets copy the values when
 * built and do not follow the row afterwards, so a changed order needs new cells.
 */
#include "features/store/orders/order_table_cells.h"

#include "core/theme/app_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace order_table_cells {

namespace {

using order_table::OrderRowValues;

// Opaque 0xAARRGGBB values; style sheets and drawings take them through hex().
constexpr QRgb kBlue = 0xFF1565C0;
constexpr QRgb kGreen = 0xFF2E7D32;
constexpr QRgb kNearBlack = 0xFF212121;
constexpr QRgb kGrey = 0xFF6B7280;
constexpr QRgb kBorder = 0xFFDDE3EA;

// Gives "#1565c0" for 0xFF1565C0. The alpha is dropped, so a half-transparent colour would come
// out solid.
QString hex(QRgb c) { return QColor::fromRgba(c).name(QColor::HexRgb); }

// The cell's frame: transparent over the row, content left and vertically centred,
// 8 px free at the right.
QWidget *cellFrame(QWidget *parent, QVBoxLayout **column) {
    auto *cell = new QWidget(parent);
    cell->setAttribute(Qt::WA_TranslucentBackground, true);
    auto *c = new QVBoxLayout(cell);
    c->setContentsMargins(4, 4, 8, 4);
    c->setSpacing(2);
    // Set on the layout itself, so the column is placed as one block instead of each widget being
    // aligned on its own.
    c->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    *column = c;
    // The layout belongs to the cell; the caller gets it only to add content and must not delete
    // it.
    return cell;
}

QLabel *label(const QString &text, int px, QRgb color, bool bold, QWidget *parent) {
    auto *l = new QLabel(parent);
    // Order data ends up in these labels, so the format is fixed: a name such as "<b>A</b>" shows
    // as typed instead of being read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    // Plain declarations without a selector, each closed by a semicolon. shippingCell and
    // creatorCell append more declarations to this text, which works only while it keeps that
    // form.
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; %3 background: transparent;")
                         .arg(hex(color))
                         .arg(px)
                         .arg(bold ? QStringLiteral("font-weight: 700;") : QString()));
    return l;
}

EnterPushButton *smallBlueButton(const QString &text, int height, QWidget *parent) {
    auto *b = new EnterPushButton(text, parent);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setCursor(Qt::PointingHandCursor);
    // In a QDialog an auto-default button could be pressed by an Enter meant for another field.
    b->setAutoDefault(false);
    b->setFixedHeight(height);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 4px; "
                                    "padding: 0 10px; font-size: 12px; font-weight: 600; }"
                                    "QPushButton:hover { background: #0D47A1; }"
                                    "QPushButton:focus { border: 2px solid #0B2E5C; }"
                                    "QPushButton:disabled { background: #BDBDBD; color: #F5F5F5; }")
                         .arg(hex(kBlue)));
    return b;
}

// A 24-unit outline drawing as a small picture.
QPixmap drawing(const char *inner, QRgb color, int size, qreal ratio) {
    // Both values go in through one arg() call, so a percent sign in the inner markup would not be
    // taken for a placeholder.
    const QString svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' "
                                       "stroke='%1' stroke-width='1.8' stroke-linecap='round' "
                                       "stroke-linejoin='round'>%2</svg>")
                            .arg(hex(color), QString::fromLatin1(inner));
    QSvgRenderer renderer(svg.toUtf8());
    // The picture holds size times ratio real pixels: 14 at a ratio of 2 gives 28 x 28. Once the
    // ratio is set the painter counts in logical units, so the target below stays 14 x 14.
    QPixmap pm(QSize(size, size) * ratio);
    pm.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it is cleared before the drawing goes on top.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    renderer.render(&p, QRectF(0, 0, size, size));
    return pm;
}

// Inner markup only, on the 24-unit grid; drawing() adds the svg element, the stroke and the
// colour.
constexpr const char *kLorry =
    R"(<path d="M2.5 6.5h11v9h-11z"/><path d="M13.5 9.5h4l3 3v3h-7"/><circle cx="6.5" cy="17.5" r="1.8"/>)"
    R"(<circle cx="17" cy="17.5" r="1.8"/>)";
constexpr const char *kWalker =
    R"(<circle cx="13" cy="4.5" r="1.8"/><path d="M12.5 8l-3 3.5 1 4.5-2 5"/><path d="M12.5 8l2.5 4 3 1"/>)"
    R"(<path d="M11 15.5l3.5 2 1 3.5"/><path d="M10 9.5l-3 1-1 3"/>)";

QFrame *borderedBox(QWidget *parent) {
    auto *box = new QFrame(parent);
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setObjectName(QStringLiteral("OrderCellBox"));
    // The selector by object name keeps the border on the box. Without it the labels inside would
    // take the border and background too.
    box->setStyleSheet(QStringLiteral("#OrderCellBox { background: white; border: 1px solid %1; border-radius: 6px; }")
                           .arg(hex(kBorder)));
    return box;
}

// A label at the left (small, grey) and its value at the right.
QWidget *detailLine(const QString &name, const QString &value, bool bold, bool free, QWidget *parent) {
    auto *line = new QWidget(parent);
    line->setAttribute(Qt::WA_TranslucentBackground, true);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(label(name, 11, kGrey, false, line));
    row->addStretch(1);
    // A free value is green and bold whatever the bold argument says.
    row->addWidget(label(value, 11, free ? kGreen : kNearBlack, bold || free, line));
    return line;
}

} // namespace

// Return and the keypad's Enter go through click(), so they raise the same clicked signal as the
// mouse. They are not passed on to the base class; other keys, Space among them, are.
void EnterPushButton::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (isEnabled()) click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

QWidget *orderIdCell(const OrderRowValues &row, std::function<void()> print, QWidget *parent) {
    QVBoxLayout *c = nullptr;
    QWidget *cell = cellFrame(parent, &c);
    cell->setObjectName(QStringLiteral("OrderIdCell"));
    const QRgb ink = order_table::statusInk(row.statusText);
    // The first line is kept even without a website id: a dash then takes its place.
    if (row.websiteOrderId) {
        auto *web = new QLabel(cell);
        // Rich text is needed because only the id takes the status colour, not the "Web #" before
        // it. That is why the id is escaped before it goes in.
        web->setTextFormat(Qt::RichText);
        web->setText(QStringLiteral("Web #<b style='color:%1'>%2</b>").arg(hex(ink), row.websiteOrderId->toHtmlEscaped()));
        web->setStyleSheet(QStringLiteral("font-size: 12px; color: %1; background: transparent;").arg(hex(kNearBlack)));
        web->setObjectName(QStringLiteral("OrderWebId"));
        c->addWidget(web);
    } else {
        c->addWidget(label(QStringLiteral("\u2014"), 12, kNearBlack, false, cell));
    }
    if (!row.localBillKey.isEmpty()) {
        QLabel *pos = label(QStringLiteral("POS #") + row.localBillKey, 11, kGrey, false, cell);
        pos->setObjectName(QStringLiteral("OrderBillKey"));
        c->addWidget(pos);
    }
    EnterPushButton *button = smallBlueButton(kPrintInvoice, 22, cell);
    button->setObjectName(QStringLiteral("OrderPrintInvoice"));
    // The button is also the context object, so the connection ends with it. The callback is moved
    // into the lambda and tested there, as calling an empty std::function would throw.
    QObject::connect(button, &QPushButton::clicked, button, [print = std::move(print)] {
        if (print) print();
    });
    c->addWidget(button, 0, Qt::AlignLeft);
    return cell;
}

QWidget *detailCell(const OrderRowValues &row, QWidget *parent) {
    QVBoxLayout *c = nullptr;
    QWidget *cell = cellFrame(parent, &c);
    cell->setObjectName(QStringLiteral("OrderDetailCell"));
    QFrame *box = borderedBox(cell);
    auto *lines = new QVBoxLayout(box);
    lines->setContentsMargins(6, 3, 6, 3);
    lines->setSpacing(0);
    QLabel *count = label(order_table::itemCountText(row.itemCount, row.weight), 11, kNearBlack, true, box);
    count->setObjectName(QStringLiteral("OrderItemCount"));
    lines->addWidget(count);
    lines->addWidget(detailLine(QStringLiteral("Subtotal"), order_table::money(row.subtotal), false, false, box));
    if (row.packaging > 0)
        lines->addWidget(detailLine(QStringLiteral("Packaging"), order_table::money(row.packaging), false, false, box));
    if (row.homeDelivery) {
        // Only a charge above zero is shown as money; zero or less reads "Free". A pickup has no
        // delivery line at all, even if the order carries a charge.
        const bool free = !(row.deliveryCharge > 0);
        QWidget *delivery = detailLine(QStringLiteral("Delivery"),
                                       free ? QStringLiteral("Free") : order_table::money(row.deliveryCharge), false,
                                       free, box);
        delivery->setObjectName(QStringLiteral("OrderDeliveryLine"));
        lines->addWidget(delivery);
    }
    // This is the order's own grand total, not a sum of the lines above, so the two can differ.
    lines->addWidget(detailLine(QStringLiteral("Total"), order_table::money(row.grandTotal), true, false, box));
    c->addWidget(box);
    return cell;
}

QWidget *shippingCell(const OrderRowValues &row, QWidget *parent) {
    QVBoxLayout *c = nullptr;
    QWidget *cell = cellFrame(parent, &c);
    cell->setObjectName(QStringLiteral("OrderShippingCell"));
    QFrame *box = borderedBox(cell);
    // Tight enough that "Home Delivery" shows whole in the column's natural 130 px.
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(4, 4, 4, 4);
    line->setSpacing(4);
    auto *icon = new QLabel(box);
    // Drawn at the cell's pixel ratio to stay sharp on scaled screens. The same flag picks the
    // picture and the text, so they agree.
    icon->setPixmap(drawing(row.homeDelivery ? kLorry : kWalker, kBlue, 14, cell->devicePixelRatioF()));
    icon->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    line->addWidget(icon);
    QLabel *text = label(row.homeDelivery ? QStringLiteral("Home Delivery") : QStringLiteral("Self Pickup"), 11,
                         kNearBlack, false, box);
    text->setObjectName(QStringLiteral("OrderShippingText"));
    // Appended rather than set, since a new style sheet would replace the colour and size that
    // label() gave.
    text->setStyleSheet(text->styleSheet() + QStringLiteral(" border: none;"));

    line->addWidget(text);
    c->addWidget(box, 0, Qt::AlignLeft | Qt::AlignVCenter);
    return cell;
}

QWidget *creatorCell(const OrderRowValues &row, QWidget *parent) {
    QVBoxLayout *c = nullptr;
    QWidget *cell = cellFrame(parent, &c);
    cell->setObjectName(QStringLiteral("OrderCreatorCell"));
    // creatorText is used only for a POS order; for other channels its content is ignored.
    QLabel *text = label(row.posChannel ? row.creatorText : QStringLiteral("Buyer"), 13, kNearBlack, false, cell);
    text->setObjectName(QStringLiteral("OrderCreatorText"));
    if (!row.posChannel) text->setStyleSheet(text->styleSheet() + QStringLiteral(" font-style: italic;"));
    c->addWidget(text);
    return cell;
}

QWidget *actionCell(const OrderRowValues &row, std::function<void()> action, QWidget *parent) {
    QVBoxLayout *c = nullptr;
    QWidget *cell = cellFrame(parent, &c);
    cell->setObjectName(QStringLiteral("OrderActionCell"));
    EnterPushButton *button = smallBlueButton(kAction, 30, cell);
    button->setObjectName(QStringLiteral("OrderAction"));
    // A disabled button sends no clicked signal, so the callback cannot run from here for a
    // created order.
    button->setEnabled(!row.created);
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] {
        if (action) action();
    });
    c->addWidget(button, 0, Qt::AlignLeft | Qt::AlignVCenter);
    return cell;
}

} // namespace order_table_cells

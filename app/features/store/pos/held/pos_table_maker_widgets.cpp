/*
 * Builds and paints the widgets shown around a TableMakerState: title bar, search toolbar, header
 * cells, striped rows, a scrolling table and a paging footer. User input leaves through the
 * owner's callbacks as a key, a size or a text, and the toolbar and footer hold no search or page
 * state of their own. The owner is expected to change the state and hand the result back through
 * the two sync() methods, HeldSortHead::setState() and TableMakerTable's setHeads() and setRows().
 * Column widths are settled in one place, TableMakerTable::relayout(), which measures the viewport
 * and gives heads and rows the same whole-pixel widths.
 */
#include "features/store/pos/held/pos_table_maker_widgets.h"
#include "core/utils/plain_text.h"

#include "core/theme/app_theme.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/line_icons.h"
#include "core/widgets/painted_icon.h"
#include "core/widgets/pickers/pos_dropdown.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>
#include <cmath>

namespace pos_held_table {

using T = AppTheme;

namespace colors {
// The same green draws the menu check marks, checkIcon() and the label of the searched column's
// header, so a change here shows in all three.
QColor searchGreen() { return QColor(0x1E, 0x84, 0x49); }
QColor headGrey() { return QColor(0x42, 0x49, 0x4F); }
QColor sortIdle() { return QColor(0xB0, 0xB7, 0xBD); }
QColor sortDescending() { return QColor(0xC0, 0x39, 0x2B); }
QColor sortAscending() { return QColor(0x1F, 0x6F, 0xC5); }
QColor starAmber() { return QColor(0xF3, 0x9C, 0x12); }
QColor rowShade() { return QColor(0xF6, 0xF8, 0xF9); }
QColor toolbarBand() { return QColor(0xF1, 0xF3, 0xF5); }
} // namespace colors

namespace {

// Round caps reach half the pen's width past each end point, so icon strokes must stay that far
// inside the square: at size 20 a pen of 0.12 is 2.4 wide and adds 1.2 at each end.
QPen linePen(const QColor &c, qreal width) { return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

const QColor kInk(0x37, 0x41, 0x4B);

// A menu that draws a green check mark after the label of its current entry (the
// action whose "current" property is true).
class CheckMenu : public QMenu {
public:
    using QMenu::QMenu;

protected:
    void paintEvent(QPaintEvent *event) override {
        // The base class paints the whole menu first; the check mark then goes on top. The painter
        // below is opened only after this returns, because two painters must not be active on one
        // widget.
        QMenu::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (QAction *a : actions()) {
            // An action without the property gives an invalid QVariant, which reads as false, so
            // it gets no mark.
            if (!a->property("current").toBool()) continue;
            const QRect r = actionGeometry(a);
            const QFontMetrics fm(font());
            // Only the part of the text before the tab is measured, as the rest is padding. With
            // an icon, a left edge at 0 and a label 60 wide, the mark starts at 16 + 24 + 60 + 10
            // = 110 and needs 14 more pixels, which the padding from fillMenus() makes room for.
            const int x = r.left() + 16 + (a->icon().isNull() ? 0 : 24) + fm.horizontalAdvance(a->text().section(u'\t', 0, 0)) + 10;
            const QRectF box(x, r.center().y() - 7, 14, 14);
            p.setPen(linePen(colors::searchGreen(), 2.2));
            p.drawPolyline(QPolygonF({QPointF(box.left() + 1, box.center().y()), QPointF(box.left() + 5, box.bottom() - 2),
                                      QPointF(box.right() - 1, box.top() + 2)}));
        }
    }
};

QPushButton *iconButton(const QIcon &icon, const QString &tip, const QString &name, QWidget *parent) {
    auto *b = new QPushButton(parent);
    b->setObjectName(name);
    b->setIcon(icon);
    b->setToolTip(tip);
    b->setFlat(true);
    b->setFixedSize(34, 30);
    // The sheet removes the native frame, so the focus background is what shows keyboard focus.
    // The right border is the divider between one button and its neighbour in the search box.
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; border-right: 1px solid %1; border-radius: 0;"
                                    " padding: 0; background: transparent; }"
                                    "QPushButton:focus { background: %2; }"
                                    "QPushButton::menu-indicator { image: none; width: 0; }")
                         .arg(T::hex(T::light().colors().outline), T::hex(T::light().colors().highlightRow)));
    return b;
}

} // namespace

// All points are fractions of the side s, so one drawing serves every size. A key that is none of
// the four compared here gets the star of Like, in line with match(), where an unknown operator
// works as Like. The lambda copies the key and so does not depend on the caller's string staying
// alive.
QIcon operatorIcon(const QString &key, int size) {
    return painted_icon::make(size, [key](QPainter &p, qreal s, QIcon::Mode) {
        const qreal m = s * 0.2;
        if (key == op::equals) {
            p.setPen(linePen(kInk, s * 0.11));
            p.drawLine(QPointF(m, s * 0.38), QPointF(s - m, s * 0.38));
            p.drawLine(QPointF(m, s * 0.62), QPointF(s - m, s * 0.62));
        } else if (key == op::notEquals) {
            p.setPen(linePen(kInk, s * 0.1));
            p.drawEllipse(QRectF(m, m, s - 2 * m, s - 2 * m));
            p.drawLine(QPointF(s * 0.3, s * 0.7), QPointF(s * 0.7, s * 0.3));
        } else if (key == op::greaterThan || key == op::lessThan) {
            p.setPen(linePen(kInk, s * 0.12));
            const bool right = key == op::greaterThan;
            // a is the x of the two open ends and b the x of the tip. At s = 20, Greater Than runs
            // (7.2, 4.4), (13.2, 10), (7.2, 15.6); Less Than has its ends at 12.8 and its tip at
            // 6.8.
            const qreal a = right ? s * 0.36 : s * 0.64, b = right ? s * 0.66 : s * 0.34;
            p.drawPolyline(QPolygonF({QPointF(a, s * 0.22), QPointF(b, s * 0.5), QPointF(a, s * 0.78)}));
        } else {
            QPainterPath star;
            // The centre sits 3% low because a five-pointed star reaches less far down than up. At
            // s = 100 the top point is at 53 - 46 = 7 and the two feet at about 53 + 37 = 90,
            // which leaves nearly equal space above and below.
            const QPointF c(s / 2, s / 2 + s * 0.03);
            // Ten corners, 36 degrees apart, alternate between the outer and the inner radius. The
            // first angle is -90 degrees, which is straight up since y grows downwards.
            for (int i = 0; i < 10; ++i) {
                const qreal r = (i % 2 == 0) ? s * 0.46 : s * 0.2;
                const qreal angle = -M_PI / 2 + i * M_PI / 5;
                const QPointF pt(c.x() + r * std::cos(angle), c.y() + r * std::sin(angle));
                // The first corner must open the path with moveTo(); a lineTo() there would draw a
                // line from the path's origin at (0, 0).
                i == 0 ? star.moveTo(pt) : star.lineTo(pt);
            }
            star.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(colors::starAmber());
            p.drawPath(star);
        }
    });
}

QIcon funnelIcon(int size) {
    return painted_icon::make(size, [](QPainter &p, qreal s, QIcon::Mode) {
        p.setPen(linePen(kInk, s * 0.09));
        // The corners go round the outline in order: the rim, the right shoulder, the stem with
        // its slanted end (0.82 against 0.72), the left shoulder. drawPolygon() closes the shape
        // back to the first corner.
        p.drawPolygon(QPolygonF({QPointF(s * 0.15, s * 0.2), QPointF(s * 0.85, s * 0.2), QPointF(s * 0.58, s * 0.52),
                                 QPointF(s * 0.58, s * 0.82), QPointF(s * 0.42, s * 0.72), QPointF(s * 0.42, s * 0.52)}));
    });
}

QIcon checkIcon(int size) {
    return painted_icon::make(size, [](QPainter &p, qreal s, QIcon::Mode) {
        p.setPen(linePen(colors::searchGreen(), s * 0.13));
        p.drawPolyline(QPolygonF({QPointF(s * 0.18, s * 0.52), QPointF(s * 0.42, s * 0.75), QPointF(s * 0.84, s * 0.28)}));
    });
}

QIcon searchIcon(int size) { return line_icons::icon(QStringLiteral("search"), QColor(0x7F, 0x8C, 0x8D), size); }

QIcon pauseIcon(int size) {
    return painted_icon::make(size, [](QPainter &p, qreal s, QIcon::Mode) {
        p.setPen(Qt::NoPen);
        p.setBrush(T::light().colors().primary);
        p.drawEllipse(QRectF(0, 0, s, s));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(s * 0.32, s * 0.27, s * 0.12, s * 0.46), 1, 1);
        p.drawRoundedRect(QRectF(s * 0.56, s * 0.27, s * 0.12, s * 0.46), 1, 1);
    });
}

// Drawn as the lid, a handle of three lines, the tapering bin and two ribs. The handle's feet at
// 0.4 and 0.6 share the lid's y of 0.26, so moving the lid means moving them too.
QIcon deleteIcon(int size) {
    return painted_icon::make(size, [](QPainter &p, qreal s, QIcon::Mode) {
        const QColor red = T::light().colors().error;
        p.setPen(linePen(red, s * 0.08));
        p.drawLine(QPointF(s * 0.18, s * 0.26), QPointF(s * 0.82, s * 0.26));
        p.drawLine(QPointF(s * 0.4, s * 0.26), QPointF(s * 0.42, s * 0.14));
        p.drawLine(QPointF(s * 0.42, s * 0.14), QPointF(s * 0.58, s * 0.14));
        p.drawLine(QPointF(s * 0.58, s * 0.14), QPointF(s * 0.6, s * 0.26));
        p.drawPolyline(QPolygonF({QPointF(s * 0.26, s * 0.3), QPointF(s * 0.31, s * 0.86), QPointF(s * 0.69, s * 0.86),
                                  QPointF(s * 0.74, s * 0.3)}));
        p.drawLine(QPointF(s * 0.43, s * 0.42), QPointF(s * 0.43, s * 0.74));
        p.drawLine(QPointF(s * 0.57, s * 0.42), QPointF(s * 0.57, s * 0.74));
    });
}

// ---- Cells and frame

QWidget *cellBox(QWidget *parent, QBoxLayout **layout, bool vertical) {
    // The new box is returned and its layout is handed out through the second argument, which is
    // written without a test and so must not be null. The layout belongs to the box.
    auto *w = new QWidget(parent);
    // The cast gives the conditional a common type; QVBoxLayout and QHBoxLayout pointers do not
    // convert to each other.
    QBoxLayout *l = vertical ? static_cast<QBoxLayout *>(new QVBoxLayout(w)) : new QHBoxLayout(w);
    l->setContentsMargins(10, 0, 8, 0);
    l->setSpacing(vertical ? 1 : 6);
    *layout = l;
    return w;
}

namespace {

// A cell's one line of text: cut with an ellipsis where its column ends, the whole text
// then in its tooltip.
class ElidedCellLabel : public QLabel {
public:
    using QLabel::QLabel;
    // A QLabel normally asks for at least the width of its text, which would keep a narrow column
    // from shrinking it. With a minimum of 0 the label can be cut to any width, and only the
    // height still comes from QLabel.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // Replaces QLabel's painting instead of adding to it: only the shortened text is drawn, while
    // text() keeps the whole of it for the tooltip.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        p.setPen(palette().color(foregroundRole()));
        p.drawText(area, int(alignment()), shown);
    }
    void resizeEvent(QResizeEvent *event) override {
        QLabel::resizeEvent(event);
        // Settled here because this is where the width becomes known. Text that fits clears the
        // tooltip, so a column that grows wide enough loses the one it had.
        setToolTip(fontMetrics().horizontalAdvance(text()) > contentsRect().width() ? plain_text::toolTip(text()) : QString());
    }
};

} // namespace

QLabel *cellLabel(const QString &text, QWidget *parent, int weight, QColor color) {
    auto *l = new ElidedCellLabel(text, parent);
    // Without this QLabel guesses the format, and a name that looks like markup would be measured
    // as rich text although paintEvent() draws its characters as they are.
    l->setTextFormat(Qt::PlainText);
    // Ignored takes the text's length out of the layout, so the cell's width comes from
    // applyWidths() and a long text cannot push its column out of line with the header.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont f = l->font();
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    // An invalid colour means no colour was asked for; the label then keeps the one it inherits.
    if (color.isValid()) l->setStyleSheet(QStringLiteral("color: %1;").arg(T::hex(color)));
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
}

QSize listDialogSize(const QWidget *window) {
    // A missing window counts as 1280 by 800, which gives a dialog of 1203 by 704; the fractions
    // are cut off, not rounded.
    const QSize area = window ? window->size() : QSize(1280, 800);
    return {int(area.width() * 0.94), int(area.height() * 0.88)};
}

// The returned struct holds plain pointers to widgets owned by the bar, and the bar belongs to the
// parent. The title has no text yet and the close button is connected to nothing: both are left to
// the caller.
ListTitleBar buildListTitleBar(const QIcon &icon, const QString &prefix, QWidget *parent) {
    ListTitleBar t;
    t.bar = new QWidget(parent);
    // The prefix goes into every object name given here, so two list dialogs can be told apart by
    // name.
    t.bar->setObjectName(prefix + QStringLiteral("TitleBar"));
    auto *barRow = new QHBoxLayout(t.bar);
    barRow->setContentsMargins(T::Spacing::lg, T::Spacing::md, T::Spacing::md, T::Spacing::md);
    barRow->setSpacing(T::Spacing::sm);
    auto *symbol = new QLabel(t.bar);
    symbol->setPixmap(icon.pixmap(24, 24));
    t.title = new QLabel(t.bar);
    t.title->setTextFormat(Qt::PlainText);
    t.title->setObjectName(prefix + QStringLiteral("Title"));
    T::setTextRole(t.title, T::TextRole::title);
    t.closeX = new QPushButton(t.bar);
    t.closeX->setObjectName(prefix + QStringLiteral("CloseX"));
    t.closeX->setIcon(line_icons::icon(QStringLiteral("close"), T::light().colors().onSurfaceMuted, 20));
    t.closeX->setToolTip(QStringLiteral("Close"));
    t.closeX->setFixedSize(34, 34);
    T::setButtonKind(t.closeX, T::ButtonKind::text);
    barRow->addWidget(symbol);
    barRow->addWidget(t.title);
    barRow->addStretch(1);
    barRow->addWidget(t.closeX);
    return t;
}

// ---- Toolbar

TableMakerToolbar *buildTableMakerToolbar(const TableMakerState &state, TableMakerToolbar::Actions actions,
                                          QWidget *parent) {
    return new TableMakerToolbar(state, std::move(actions), parent);
}

TableMakerToolbar::TableMakerToolbar(const TableMakerState &state, Actions actions, QWidget *parent)
    : QFrame(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("tableMakerToolbar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#tableMakerToolbar { background: %1; border-bottom: 1px solid %2; }")
                      .arg(T::hex(colors::toolbarBand()), T::hex(T::light().colors().divider)));
    auto *row = new QHBoxLayout(this);
    // Kept as a member because addGroup() inserts into this row later.
    row_ = row;
    row->setContentsMargins(T::Spacing::lg, T::Spacing::sm, T::Spacing::lg, T::Spacing::sm);
    row->setSpacing(T::Spacing::md);

    pageSize_ = new PosDropdownButton<int>(this);
    pageSize_->setObjectName(QStringLiteral("tableMakerPageSize"));
    pageSize_->setFixedWidth(84);
    std::vector<PosDropdownButton<int>::Item> sizes;
    for (int s : pageSizes()) sizes.push_back({s, QString::number(s)});
    pageSize_->setItems(sizes);
    // The button reports an optional, so an empty choice is dropped here, as is any choice when
    // the owner gave no callback.
    pageSize_->setOnChanged([this](std::optional<int> size) {
        if (size && actions_.pageSize) actions_.pageSize(*size);
    });
    // The search group is taller, with its caption above the box. Aligning at the bottom puts the
    // page size level with the box rather than with the caption.
    row->addWidget(pageSize_, 0, Qt::AlignBottom);
    // This stretch separates the left part from the search group, and addGroup() relies on it
    // coming straight after the page size and the added groups. Spare width is shared 1 to 2 with
    // the search group until that reaches its maximum of 420.
    row->addStretch(1);

    auto *group = new QWidget(this);
    group->setObjectName(QStringLiteral("tableMakerSearchGroup"));
    group->setMinimumWidth(260);
    group->setMaximumWidth(420);
    group->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *groupCol = new QVBoxLayout(group);
    groupCol->setContentsMargins(0, 0, 0, 0);
    groupCol->setSpacing(3);
    caption_ = new QLabel(group);
    caption_->setTextFormat(Qt::PlainText);
    caption_->setObjectName(QStringLiteral("tableMakerSearchCaption"));
    caption_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 600;")
                                .arg(T::hex(T::light().colors().onSurfaceMuted)));
    groupCol->addWidget(caption_);

    auto *box = new QFrame(group);
    box->setObjectName(QStringLiteral("tableMakerSearchBox"));
    box->setStyleSheet(QStringLiteral("#tableMakerSearchBox { background: white; border: 1px solid %1; border-radius: 6px; }")
                           .arg(T::hex(T::light().colors().outline)));
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(1, 1, 6, 1);
    boxRow->setSpacing(0);
    searchColumnButton_ = iconButton(funnelIcon(), QStringLiteral("Search in.."),
                                     QStringLiteral("tableMakerSearchColumnButton"), box);
    operatorButton_ = iconButton(operatorIcon(op::like), QStringLiteral("Select Operators .."),
                                 QStringLiteral("tableMakerOperatorButton"), box);
    // Each menu is a child of its button and is destroyed with it. It is not set as the button's
    // own menu; the click handler below opens it.
    searchColumnMenu_ = new CheckMenu(searchColumnButton_);
    searchColumnMenu_->setObjectName(QStringLiteral("tableMakerSearchColumnMenu"));
    operatorMenu_ = new CheckMenu(operatorButton_);
    operatorMenu_->setObjectName(QStringLiteral("tableMakerOperatorMenu"));
    trackAppMenu(searchColumnMenu_);
    trackAppMenu(operatorMenu_);
    // Opened with popup(), not a button menu's exec(): no event loop runs inside another.
    const auto opensMenu = [this](QPushButton *button, QMenu *menu) {
        // The menu is the connection's context object, so the connection ends with the menu and
        // the lambda cannot run on a deleted one.
        connect(button, &QPushButton::clicked, menu, [button, menu] {
            // The button's lower left corner in screen coordinates, so the menu opens directly
            // beneath it.
            menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        });
    };
    opensMenu(searchColumnButton_, searchColumnMenu_);
    opensMenu(operatorButton_, operatorMenu_);

    field_ = new QLineEdit(box);
    field_->setObjectName(QStringLiteral("tableMakerSearchField"));
    field_->setPlaceholderText(QStringLiteral("Search…"));
    field_->setFrame(false);
    field_->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0 8px; }"));
    field_->setMinimumHeight(30);
    // Sends the field's key presses through eventFilter() before the field sees them.
    field_->installEventFilter(this);
    // textEdited is emitted for the user's edits only, not for setText(). With textChanged, the
    // setText() in sync() would come back as a new search.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (actions_.searchText) actions_.searchText(text);
    });
    auto *glass = new QLabel(box);
    glass->setPixmap(searchIcon().pixmap(16, 16));
    boxRow->addWidget(searchColumnButton_);
    boxRow->addWidget(operatorButton_);
    boxRow->addWidget(field_, 1);
    boxRow->addWidget(glass);
    groupCol->addWidget(box);
    row->addWidget(group, 2);

    // The menus must be filled before the first sync(), which marks the current entry among the
    // actions it finds in them.
    fillMenus(state);
    sync(state);
}

bool TableMakerToolbar::eventFilter(QObject *watched, QEvent *event) {
    // The search filters as it is typed; Enter submits nothing, and must not reach a
    // button of the dialog either.
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Key_Return is the main key and Key_Enter the one on the keypad.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            // Returning true ends the delivery: the line edit does not see the key, so it emits no
            // returnPressed, and the event does not travel up to the dialog's default button.
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// Appends to both menus without clearing them, so a second call would double every entry. The
// constructor calls it once; later changes of state go through sync(), which only moves the mark.
void TableMakerToolbar::fillMenus(const TableMakerState &state) {
    // Built once: an entry is never deleted while its own trigger runs. The text after
    // the tab keeps room for the check mark the menu draws.
    const QString room = QStringLiteral("\t     ");
    QAction *heading = searchColumnMenu_->addAction(QStringLiteral("Search in .."));
    // A disabled entry cannot be triggered, which makes it a heading. sync() also tells headings
    // from choices by this.
    heading->setEnabled(false);
    for (const TableMakerColumn &c : state.columns()) {
        QAction *a = searchColumnMenu_->addAction(c.label + room);
        // The key that sync() compares with the state to find the current entry; the visible label
        // carries padding and would not match.
        a->setData(c.key);
        // The key is copied into the lambda because c refers to an element of the state's column
        // list, and the action may be triggered long after this loop.
        connect(a, &QAction::triggered, this, [this, key = c.key] {
            if (actions_.searchColumn) actions_.searchColumn(key);
        });
    }
    QAction *opHeading = operatorMenu_->addAction(QStringLiteral("Select Operators .."));
    opHeading->setEnabled(false);
    for (const TableMakerOperator &o : operators()) {
        QAction *a = operatorMenu_->addAction(operatorIcon(o.key), o.label + room);
        a->setData(o.key);
        connect(a, &QAction::triggered, this, [this, key = o.key] {
            if (actions_.chooseOperator) actions_.chooseOperator(key);
        });
    }
}

// Brings the controls in line with the state and is meant to run after each change to it. It calls
// none of the search callbacks itself.
void TableMakerToolbar::sync(const TableMakerState &state) {
    pageSize_->setValue(state.pageSize());
    caption_->setText(state.searchCaption());
    operatorButton_->setIcon(operatorIcon(state.operatorKey()));
    // setText() moves the cursor to the end even when the text is the same. Without the
    // comparison, typing in the middle of a word would throw the cursor to the end after each
    // letter.
    if (field_->text() != state.searchText()) field_->setText(state.searchText());
    // Every entry is written, not just the new one, so the previous mark goes away. The
    // isEnabled() test keeps the heading unmarked whatever the state holds.
    for (QAction *a : searchColumnMenu_->actions())
        a->setProperty("current", a->isEnabled() && a->data().toString() == state.searchColumn());
    for (QAction *a : operatorMenu_->actions())
        a->setProperty("current", a->isEnabled() && a->data().toString() == state.operatorKey());
    // Changing a dynamic property does not repaint a widget, so the menus are asked to draw their
    // marks again.
    searchColumnMenu_->update();
    operatorMenu_->update();
}

// The order follows the row from left to right: page size, the added groups in the order they
// came, then the two menu buttons and the field. It only returns the list; applying it as the tab
// order is up to the caller.
std::vector<QWidget *> TableMakerToolbar::tabChain() const {
    std::vector<QWidget *> chain = {pageSize_};
    chain.insert(chain.end(), groupFocus_.begin(), groupFocus_.end());
    for (QWidget *w : {static_cast<QWidget *>(searchColumnButton_), static_cast<QWidget *>(operatorButton_),
                       static_cast<QWidget *>(field_)})
        chain.push_back(w);
    return chain;
}

void TableMakerToolbar::addGroup(QWidget *group, QWidget *focus) {
    group->setParent(this);
    // After the page size and the groups before it, ahead of the stretch.
    row_->insertWidget(1 + int(groupFocus_.size()), group, 0, Qt::AlignBottom);
    // The length of this list is also the next insert position, so each group adds exactly one
    // entry, and only after its own insert. The page size is item 0; the first group goes in at 1,
    // the second at 2, and the stretch moves right each time.
    groupFocus_.push_back(focus);
}

// ---- Header cell

HeldSortHead::HeldSortHead(TableMakerColumn column, QWidget *parent) : QAbstractButton(parent), column_(std::move(column)) {
    setObjectName(QStringLiteral("sortHead_") + column_.key);
    setText(brokenLabel(column_.label));
    setFocusPolicy(column_.orderable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(column_.orderable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setEnabled(true);
    // Together with NoFocus this makes the head a mere label: the mouse passes through it and Tab
    // skips it, so it cannot be clicked into a sort.
    if (!column_.orderable) setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Breaks at the first space only: "Bill To Name" becomes "Bill" over "To Name", and a single word
// stays on one line. Trimming first keeps a leading space from producing an empty first line.
QString HeldSortHead::brokenLabel(const QString &label) {
    const QString t = label.trimmed();
    const int space = t.indexOf(u' ');
    if (space < 0) return t;
    return t.left(space) + u'\n' + t.mid(space + 1).trimmed();
}

// A direction is passed only for the column the table is sorted by, and none for the others. A
// column that cannot be sorted drops it, so it never shows a sort symbol.
void HeldSortHead::setState(bool searchColumn, std::optional<QString> sortDirection) {
    searchColumn_ = searchColumn;
    sortDirection_ = column_.orderable ? std::move(sortDirection) : std::nullopt;
    update();
}

QColor HeldSortHead::labelColor() const { return searchColumn_ ? colors::searchGreen() : colors::headGrey(); }

std::optional<QColor> HeldSortHead::sortSymbolColor() const {
    if (!column_.orderable) return std::nullopt;
    if (!sortDirection_) return colors::sortIdle();
    // Only "D" counts as descending; any other text takes the ascending colour.
    return *sortDirection_ == u"D" ? colors::sortDescending() : colors::sortAscending();
}

// Always tall enough for two lines, so heads with one and with two lines come out equally high.
// The width is the unscaled one; relayout() fixes the scaled width afterwards.
QSize HeldSortHead::sizeHint() const {
    const QFontMetrics fm(font());
    return {int(column_.width), fm.lineSpacing() * 2 + 14};
}

void HeldSortHead::keyPressEvent(QKeyEvent *event) {
    if (column_.orderable && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // QAbstractButton clicks on Space by itself. Enter is handled here and not passed on, so
        // it sorts the column instead of reaching the dialog's default button.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void HeldSortHead::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    f.setPixelSize(13);
    p.setFont(f);
    const int symbol = column_.orderable ? 14 : 0;
    // The right side keeps 8 for the margin, 14 for the symbol and 4 between symbol and text. In a
    // head 120 wide the text area ends at 94 and the symbol starts at 98; without a symbol the
    // text area ends at 108.
    const QRect textRect = rect().adjusted(10, 4, -(8 + symbol + 4), -4);
    p.setPen(labelColor());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, text());
    if (const auto c = sortSymbolColor()) {
        const qreal x = width() - 8 - symbol, cy = height() / 2.0;
        p.setPen(Qt::NoPen);
        p.setBrush(*c);
        // Both triangles are drawn in the same colour whatever the direction, so the colour alone
        // tells ascending from descending. Each is 10 wide and 6 high, with 4 pixels between their
        // bases.
        p.drawPolygon(QPolygonF({QPointF(x + 2, cy - 2), QPointF(x + symbol - 2, cy - 2), QPointF(x + symbol / 2.0, cy - 8)}));
        p.drawPolygon(QPolygonF({QPointF(x + 2, cy + 2), QPointF(x + symbol - 2, cy + 2), QPointF(x + symbol / 2.0, cy + 8)}));
    }
    if (hasFocus()) {
        p.setPen(QPen(T::light().colors().primary, 2));
        // The triangles leave a solid brush behind; without this reset the focus frame would be
        // filled with it and cover the label.
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 4, 4);
    }
}

// ---- Rows

TableMakerRowView::TableMakerRowView(bool shaded, QWidget *parent) : QWidget(parent), shaded_(shaded) {
    setObjectName(QStringLiteral("tableMakerRow"));
    // A plain QWidget subclass does not paint a style sheet's background by itself; without this
    // attribute the shading and the bottom line would be missing.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#tableMakerRow { background: %1; border-bottom: 1px solid %2; }")
                      .arg(T::hex(shaded ? colors::rowShade() : QColor(Qt::white)), T::hex(T::light().colors().divider)));
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 6, 0, 6);
    row_->setSpacing(0);
}

// Cells must be added in column order, since applyWidths() pairs the cell at index i with the
// width at index i. The row takes ownership of the cell.
void TableMakerRowView::addCell(QWidget *cell) {
    cell->setParent(this);
    cells_.push_back(cell);
    row_->addWidget(cell, 0, Qt::AlignVCenter);
}

void TableMakerRowView::applyWidths(const std::vector<int> &widths) {
    for (size_t i = 0; i < cells_.size() && i < widths.size(); ++i) {
        // The last cell may lose the width of a vertical scroll bar; it shrinks, the
        // others keep their column.
        if (i + 1 == cells_.size()) {
            cells_[i]->setMinimumWidth(0);
            cells_[i]->setMaximumWidth(widths[i]);
        } else {
            cells_[i]->setFixedWidth(widths[i]);
        }
        // The side margins are set again here so that cells built elsewhere line up too: 10 on the
        // left is also where HeldSortHead starts its text. Top and bottom margins stay as the cell
        // set them, and a cell without a layout is left alone.
        if (auto *l = cells_[i]->layout()) {
            QMargins m = l->contentsMargins();
            m.setRight(8);
            m.setLeft(10);
            l->setContentsMargins(m);
        }
    }
}

// ---- Table

TableMakerTable::TableMakerTable(std::vector<double> columnWidths, QWidget *parent)
    : QScrollArea(parent), widths_(std::move(columnWidths)) {
    setObjectName(QStringLiteral("tableMakerTable"));
    // Tab goes from button to button; the areas scroll the focused one into view.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width but never goes below its own minimum width, which
    // relayout() sets when the columns do not fit.
    setWidgetResizable(true);
    // Vertical scrolling is left to the inner area, body_, so the header row stays in place while
    // the rows move.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("tableMakerContent"));
    auto *col = new QVBoxLayout(content_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    headRow_ = new QWidget(content_);
    headRow_->setObjectName(QStringLiteral("tableMakerHeadRow"));
    headRow_->setAttribute(Qt::WA_StyledBackground);
    headRow_->setStyleSheet(QStringLiteral("#tableMakerHeadRow { background: %1; border-bottom: 1px solid %2; }")
                                .arg(T::hex(T::light().colors().surfaceVariant), T::hex(T::light().colors().outline)));
    headLayout_ = new QHBoxLayout(headRow_);
    headLayout_->setContentsMargins(0, 0, 0, 0);
    headLayout_->setSpacing(0);
    // Heads are inserted ahead of this stretch, which takes up the pixels lost when columnWidths()
    // rounds down.
    headLayout_->addStretch(1);
    col->addWidget(headRow_);
    body_ = new QScrollArea(content_);
    body_->setObjectName(QStringLiteral("tableMakerBody"));
    body_->setFrameShape(QFrame::NoFrame);
    body_->setFocusPolicy(Qt::NoFocus);
    body_->setWidgetResizable(true);
    // Sideways scrolling belongs to the outer area, which moves header and rows together; a bar
    // here would shift the rows away from their heads.
    body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bodyContent_ = new QWidget;
    bodyContent_->setObjectName(QStringLiteral("tableMakerBodyContent"));
    bodyContent_->setStyleSheet(QStringLiteral("#tableMakerBodyContent { background: white; }"));
    bodyLayout_ = new QVBoxLayout(bodyContent_);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    bodyLayout_->setSpacing(0);
    // Keeps a short page at the top; without it a few rows would spread over the whole height.
    bodyLayout_->addStretch(1);
    body_->setWidget(bodyContent_);
    col->addWidget(body_, 1);
    // The content was created without a parent; from here on the scroll area owns it.
    setWidget(content_);
    relayout();
}

double TableMakerTable::minWidth() const {
    double w = 0;
    for (double c : widths_) w += c;
    return w;
}

// Each width is rounded down, so together the columns never pass the scaled table. Widths of 100
// and 200 in a viewport of 400 scale by 4/3 to 133 and 266, one pixel short of 400.
std::vector<int> TableMakerTable::columnWidths() const {
    std::vector<int> out;
    for (double w : widths_) out.push_back(int(std::floor(w * width_.scale)));
    return out;
}

// Takes ownership of the new heads and disposes of the old, so the list must hold new widgets and
// not ones already shown. deleteLater() lets this be called from a head's own click, while that
// head is still running code.
void TableMakerTable::setHeads(std::vector<QWidget *> heads) {
    for (QWidget *h : heads_) h->deleteLater();
    heads_ = std::move(heads);
    for (size_t i = 0; i < heads_.size(); ++i) headLayout_->insertWidget(int(i), heads_[i]);
    relayout();
}

void TableMakerTable::setRows(std::vector<TableMakerRowView *> rows) {
    for (TableMakerRowView *r : rows_) {
        // Deletion waits for the event loop, and a hidden widget takes no room in a layout, so the
        // old rows do not push the new ones down in the meantime.
        r->hide();
        r->deleteLater();
    }
    rows_ = std::move(rows);
    // Inserting from index 0 puts the new rows ahead of the stretch and of any old row still
    // waiting to be deleted.
    for (size_t i = 0; i < rows_.size(); ++i) bodyLayout_->insertWidget(int(i), rows_[i]);
    // A new page starts at its first row rather than at the old scroll position.
    body_->verticalScrollBar()->setValue(0);
    relayout();
}

void TableMakerTable::resizeEvent(QResizeEvent *event) {
    QScrollArea::resizeEvent(event);
    relayout();
}

// Runs after new heads, new rows and each resize, since any of these can leave widths out of date.
// The horizontal bar takes height and not width, so switching it does not alter the width just
// measured, and a relayout caused by it comes to the same result.
void TableMakerTable::relayout() {
    const double w = minWidth();
    width_ = tableWidth(w, viewport()->width());
    const bool scrolls = width_.scrolls;
    setHorizontalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // When the columns do not fit, the content is held at their full width, rounded up so that no
    // part pixel is cut: a sum of 900.5 in a viewport of 800 gives 901 and scrolls. Otherwise 0
    // lets the content follow the viewport.
    content_->setMinimumWidth(scrolls ? int(std::ceil(w)) : 0);
    const std::vector<int> cols = columnWidths();
    for (size_t i = 0; i < heads_.size() && i < cols.size(); ++i) heads_[i]->setFixedWidth(cols[i]);
    for (TableMakerRowView *r : rows_) r->applyWidths(cols);
}

// ---- Footer

TableMakerFooter::TableMakerFooter(std::function<void()> back, std::function<void()> on, std::function<void()> close,
                                   QWidget *parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("tableMakerFooter"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#tableMakerFooter { border-top: 1px solid %1; }").arg(T::hex(T::light().colors().divider)));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(T::Spacing::lg, T::Spacing::sm, T::Spacing::lg, T::Spacing::sm);
    row->setSpacing(T::Spacing::sm);
    showing_ = new QLabel(this);
    showing_->setObjectName(QStringLiteral("tableMakerShowing"));
    showing_->setStyleSheet(QStringLiteral("color: %1;").arg(T::hex(T::light().colors().onSurfaceMuted)));
    row->addWidget(showing_);
    row->addStretch(1);
    back_ = new QPushButton(this);
    // The Less Than and Greater Than drawings serve as the back and forward arrows, so a change to
    // them in operatorIcon() shows here as well.
    back_->setIcon(operatorIcon(op::lessThan, 18));
    back_->setObjectName(QStringLiteral("tableMakerPreviousPage"));
    back_->setToolTip(QStringLiteral("Previous page"));
    back_->setFixedWidth(40);
    T::setButtonKind(back_, T::ButtonKind::outlined);
    page_ = new QLabel(this);
    page_->setObjectName(QStringLiteral("tableMakerPage"));
    // Keeps the two arrows from shifting as the page text changes, as long as it fits in 80
    // pixels.
    page_->setMinimumWidth(80);
    page_->setAlignment(Qt::AlignCenter);
    on_ = new QPushButton(this);
    on_->setIcon(operatorIcon(op::greaterThan, 18));
    on_->setObjectName(QStringLiteral("tableMakerNextPage"));
    on_->setToolTip(QStringLiteral("Next page"));
    on_->setFixedWidth(40);
    T::setButtonKind(on_, T::ButtonKind::outlined);
    close_ = new QPushButton(QStringLiteral("Close"), this);
    close_->setObjectName(QStringLiteral("tableMakerClose"));
    close_->setMinimumWidth(96);
    T::setButtonKind(close_, T::ButtonKind::tonal);
    row->addWidget(back_);
    row->addWidget(page_);
    row->addWidget(on_);
    row->addSpacing(T::Spacing::lg);
    row->addWidget(close_);
    // Each callback is moved into its lambda, so the connection owns it and nothing else here may
    // use it afterwards. An empty one makes the button do nothing. The footer does not turn the
    // page itself; it waits for sync() with the new numbers.
    connect(back_, &QPushButton::clicked, this, [back = std::move(back)] { if (back) back(); });
    connect(on_, &QPushButton::clicked, this, [on = std::move(on)] { if (on) on(); });
    connect(close_, &QPushButton::clicked, this, [close = std::move(close)] { if (close) close(); });
}

// With 26 rows at 25 a page, page 1 of 2 disables back and enables forward; on page 2 it is the
// other way round. A single page disables both.
void TableMakerFooter::sync(const Footer &footer) {
    showing_->setText(footer.showingText());
    page_->setText(footer.pageText());
    back_->setEnabled(footer.canGoBack());
    on_->setEnabled(footer.canGoOn());
}

// Left to right as laid out. A disabled arrow stays in the list, since Qt passes over disabled
// widgets when Tab is pressed.
std::vector<QWidget *> TableMakerFooter::tabChain() const { return {back_, on_, close_}; }

} // namespace pos_held_table

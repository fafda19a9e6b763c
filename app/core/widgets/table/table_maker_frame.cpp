/*
 * Builds a paged table widget around a shared state object: a title bar, a toolbar with search
 * controls, a body that shows a spinner, an error, the rows or an empty text, and a footer. User
 * input changes the state first; rebuild() then resets the model, which refreshes the state and
 * takes over its visible columns, and the labels, widths and body page are read again from the
 * result. Header, delegate and model share that state by reference, so a change to it shows fully
 * once rebuild() has run. When the columns need sideways scrolling, opaque bands keep the action
 * column at the right edge. Menus call back into the frame, which follows the same path.
 */
#include "core/widgets/table/table_maker_frame.h"
#include "core/utils/plain_text.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/busy_indicator.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "core/widgets/table/table_maker_icons.h"
#include "core/widgets/table/table_maker_menu.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

using table_maker::CellContent;
using table_maker::TableMakerColumn;
using table_maker::TableMakerState;

namespace {

// Shared height of the bordered groups and buttons; the controls inside a group take 4 px less,
// 30, which leaves room for its border and margins.
constexpr int kControlHeight = 34;
constexpr int kHeaderRowHeight = 42;
constexpr int kCellPadding = 4;  // left and right of a cell's content
constexpr int kRowPadding = 8;   // above and below a row's content
// Cap on the height of the column chooser's list; a longer list scrolls inside it.
constexpr int kPageViewListMax = 320;

// The colours are copied from the light theme on the first call and kept for the life of the
// process, so the returned reference stays valid but does not follow a later change of theme.
const AppTheme::Colors &colors() {
    static const AppTheme::Colors c = AppTheme::light().colors();
    return c;
}

// Rows with an odd index on the page: a very light blue-grey.
QColor oddRowTint() { return QColor::fromRgb(0xF3, 0xF7, 0xFA); }

// The frame has no border of its own: its palette fill is the line. One dimension is fixed at 1 px
// and the layout stretches the other.
QFrame *line(Qt::Orientation o, QWidget *parent) {
    auto *f = new QFrame(parent);
    f->setFrameShape(QFrame::NoFrame);
    f->setAutoFillBackground(true);
    QPalette pal = f->palette();
    pal.setColor(QPalette::Window, colors().divider);
    f->setPalette(pal);
    if (o == Qt::Horizontal) f->setFixedHeight(1);
    else f->setFixedWidth(1);
    return f;
}

// The button shows an icon without text, so the tip also serves as the accessible name. The object
// name is what style sheets and lookups go by.
QToolButton *toolButton(const QString &name, const QString &tip, const QIcon &icon, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setIcon(icon);
    b->setIconSize(QSize(18, 18));
    b->setFixedSize(kControlHeight - 4, kControlHeight - 4);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QFont::Weight weightOf(CellContent::Weight w) {
    switch (w) {
    case CellContent::Weight::normal: return QFont::Normal;
    case CellContent::Weight::semiBold: return QFont::DemiBold;
    case CellContent::Weight::bold: return QFont::Bold;
    case CellContent::Weight::extraBold: return QFont::ExtraBold;
    }
    // Reached for a value outside the enumerators, since the switch has no default.
    return QFont::Normal;
}

// Lays `text` out in at most `maxLines` lines of `width`, the last one elided.
QStringList wrapLines(const QString &text, const QFont &font, int width, int maxLines) {
    const QFontMetrics fm(font);
    // The short way also covers empty text and gives exactly one entry, so the caller's height sum
    // counts at least one line here.
    if (maxLines <= 1 || fm.horizontalAdvance(text) <= width) return {fm.elidedText(text, Qt::ElideRight, width)};
    QStringList out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    int consumed = 0;
    // The layout breaks all lines but the last. With maxLines 3 it yields at most two, and
    // whatever text is left goes into the third as one elided line.
    while (out.size() < maxLines - 1) {
        QTextLine l = layout.createLine();
        if (!l.isValid()) break;
        // A line has no extent until its width is set, so its start and length may be read only
        // after this.
        l.setLineWidth(width);
        out << text.mid(l.textStart(), l.textLength()).trimmed();
        // Offset in `text` just past the last line taken; the remainder below starts here.
        consumed = l.textStart() + l.textLength();
    }
    layout.endLayout();
    const QString rest = text.mid(consumed).trimmed();
    // Text that ended within the broken lines leaves no remainder, and the result then has fewer
    // than maxLines entries.
    if (!rest.isEmpty()) out << fm.elidedText(rest, Qt::ElideRight, width);
    return out;
}

// A header label in one line, or, when it does not fit and has several words, in two:
// as many words as fit on the first, the rest on the second, elided when still too long.
QStringList headLines(const QString &label, const QFontMetrics &fm, int width) {
    if (fm.horizontalAdvance(label) <= width) return {label};
    // Skipping empty parts keeps repeated spaces from counting as words.
    const QStringList words = label.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A single word has no place to break, so it is elided on one line.
    if (words.size() < 2) return {fm.elidedText(label, Qt::ElideRight, width)};
    int take = 1;
    // Stopping at words.size() - 1 keeps at least one word for the second line. For "Total Net
    // Amount", where "Total Net" fits, `take` goes from 1 to 2 and stops, giving "Total Net" over
    // "Amount".
    while (take < words.size() - 1 && fm.horizontalAdvance(words.mid(0, take + 1).join(QLatin1Char(' '))) <= width)
        ++take;
    const QString first = words.mid(0, take).join(QLatin1Char(' '));
    const QString rest = words.mid(take).join(QLatin1Char(' '));
    // The first line is elided too, because the loop starts with one word without measuring it and
    // that word alone may be too wide.
    return {fm.elidedText(first, Qt::ElideRight, width), fm.elidedText(rest, Qt::ElideRight, width)};
}

} // namespace

namespace table_maker::detail {

// The rows of the current page: one column per visible column and the action column last.
class TableMakerModel : public QAbstractTableModel {
public:
    // The state is borrowed, not owned; the frame shares its ownership.
    TableMakerModel(TableMakerState &state, QObject *parent) : QAbstractTableModel(parent), state_(state) {}

    // Recomputes what the page shows between the reset's two signals.
    void rebuild() {
        // Row and column counts both change in here, so the state must not be refreshed outside
        // the reset. The reset also makes the view drop its cell widgets, which is why the frame
        // calls ensureActionCells() afterwards.
        beginResetModel();
        state_.refresh();
        columns_ = state_.shownColumns();
        endResetModel();
    }
    // The pointers belong to the state's columns and the list is replaced by each rebuild(), so
    // keep neither across one.
    const std::vector<const TableMakerColumn *> &columns() const { return columns_; }
    // The action column sits one past the visible ones: with five visible columns its index is 5,
    // and it moves when a column is hidden.
    bool isActionColumn(int column) const { return column == int(columns_.size()); }
    // An empty key stands for the action column and for an index out of range.
    QString keyOf(int column) const {
        return column >= 0 && column < int(columns_.size()) ? columns_[size_t(column)]->key : QString();
    }
    CellContent cell(const QModelIndex &index) const {
        if (!index.isValid() || isActionColumn(index.column())) return {};
        // Cells are looked up by column key, not by position, so hiding a column does not shift
        // the contents of the others.
        return state_.shownCell(index.row(), keyOf(index.column()));
    }

    int rowCount(const QModelIndex &parent = {}) const override {
        // The table is flat: a valid parent has no children, as Qt expects of a table model.
        return parent.isValid() ? 0 : state_.shownRowCount();
    }
    int columnCount(const QModelIndex &parent = {}) const override {
        // The extra column is the action column, so one column remains even when no other is
        // visible.
        return parent.isValid() ? 0 : int(columns_.size()) + 1;
    }
    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
        if (isActionColumn(index.column())) return {};
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
            const CellContent c = cell(index);
            // A badge's text takes the place of the cell's plain text, as it does when the cell is
            // painted.
            QString text = c.badge ? c.badge->text : c.text;
            // The second line of text goes into the tool tip and the accessible text; the display
            // role leaves it out.
            if (role != Qt::DisplayRole && !c.subText.isEmpty()) text += QLatin1Char('\n') + c.subText;
            // An invalid value, rather than an empty string, tells the view that there is no tool
            // tip.
            if (role == Qt::ToolTipRole) return text.isEmpty() ? QVariant() : QVariant(plain_text::toolTip(text));
            return text;
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || section < 0) return {};
        // Row numbers count from 1 within the current page, not across all records.
        if (orientation == Qt::Vertical) return section < rowCount() ? QVariant(section + 1) : QVariant();
        if (section >= columnCount()) return {};
        return isActionColumn(section) ? state_.config().actionLabel : columns_[size_t(section)]->label;
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override {
        // Cells are enabled but neither selectable nor editable. Enabled is enough for a click and
        // for the keyboard's current cell, which the link handling relies on.
        return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    }

private:
    TableMakerState &state_;
    std::vector<const TableMakerColumn *> columns_;
};

// One body cell: the row's tint, its bottom line, and the content in the cell's width
// less 4 px on either side.
class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(TableMakerState &state, TableMakerModel &model, QObject *parent)
        : QStyledItemDelegate(parent), state_(state), model_(model) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const QRect r = option.rect;
        const std::optional<QColor> tint = state_.shownRowTint(index.row());
        // A tint from the state wins over the striping. Without one, rows 0, 2 and 4 get the plain
        // surface and rows 1 and 3 the odd-row tint.
        p->fillRect(r, tint ? *tint : (index.row() % 2 ? oddRowTint() : colors().surface));
        p->setPen(colors().divider);
        p->drawLine(r.bottomLeft(), r.bottomRight());
        // The action column stops after background and divider, since its content is a widget.
        // TableView::paintBand() uses this same path to draw the pinned column's background.
        if (model_.isActionColumn(index.column())) return;
        // A cell with a widget of the page's own shows only that.
        if (auto *view = qobject_cast<const QAbstractItemView *>(option.widget); view && view->indexWidget(index))
            return;

        const CellContent c = model_.cell(index);
        const QRect box = r.adjusted(kCellPadding, kRowPadding, -kCellPadding, -kRowPadding);
        // A column of 8 px or less has no room between its paddings. Leaving before save() keeps
        // the painter's save and restore in pairs.
        if (box.width() <= 0) return;
        p->save();
        // The clip spares the bottom pixel row, so content taller than the cell cannot paint over
        // the divider drawn above.
        p->setClipRect(r.adjusted(0, 0, 0, -1));
        p->setRenderHint(QPainter::Antialiasing);
        // One kind of content is drawn per cell: an image comes before a badge, and a badge before
        // text.
        if (!c.image.isNull()) {
            const QSize size = c.imageSize.isValid() ? c.imageSize : QSize(40, 40);
            // The extra 1 makes up for the centre of an even height rounding down. In a 40 px box
            // starting at 0 the centre is 19, and 19 - 20 + 1 puts a 40 px image at 0.
            const QRect target(box.left(), box.center().y() - size.height() / 2 + 1, size.width(), size.height());
            p->setOpacity(c.imageOpacity);
            p->drawPixmap(target, c.image);
            p->setOpacity(1);
        } else if (c.badge) {
            QFont f = option.font;
            f.setPixelSize(11);
            f.setWeight(QFont::Bold);
            const QFontMetrics fm(f);
            // The pill is 16 px wider than its text but no wider than the cell's box.
            const int w = std::min(box.width(), fm.horizontalAdvance(c.badge->text) + 16);
            // A height of 22 with corner radius 11 gives fully round ends.
            const QRect pill(box.left(), box.center().y() - 11, w, 22);
            p->setPen(Qt::NoPen);
            p->setBrush(c.badge->background);
            p->drawRoundedRect(pill, 11, 11);
            p->setFont(f);
            p->setPen(c.badge->foreground);
            // Text is cut only when the pill was capped. A 50 px text gets a 66 px pill and 58 px
            // of room, so it stays whole.
            p->drawText(pill, Qt::AlignCenter, fm.elidedText(c.badge->text, Qt::ElideRight, pill.width() - 8));
        } else {
            QFont f = option.font;
            f.setPixelSize(c.pixelSize);
            f.setWeight(weightOf(c.weight));
            f.setUnderline(false);
            const QFontMetrics fm(f);
            // At least one line is requested, whatever the cell's own limit says.
            const QStringList lines = wrapLines(c.text, f, box.width(), std::max(1, c.maxLines));
            QFont small = option.font;
            small.setPixelSize(11);
            const QFontMetrics sfm(small);
            // The sub text takes one line in the small font plus a 1 px gap; the same gap appears
            // where it is drawn below.
            const int textHeight = int(lines.size()) * fm.height() + (c.subText.isEmpty() ? 0 : sfm.height() + 1);
            // The block of lines is centred vertically: 30 px of text in a 40 px box starts 5 px
            // down. Text taller than the box starts at the top, so the first line stays readable
            // and the end is clipped.
            int y = box.top() + std::max(0, (box.height() - textHeight) / 2);
            p->setFont(f);
            p->setPen(c.color.value_or(colors().onSurface));
            for (const QString &l : lines) {
                p->drawText(QRect(box.left(), y, box.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, l);
                y += fm.height();
            }
            if (!c.subText.isEmpty()) {
                p->setFont(small);
                p->setPen(colors().onSurfaceMuted);
                p->drawText(QRect(box.left(), y + 1, box.width(), sfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                            sfm.elidedText(c.subText, Qt::ElideRight, box.width()));
            }
        }
        p->restore();
    }

private:
    TableMakerState &state_;
    TableMakerModel &model_;
};

// The header row: one sort head cell per visible column and "Action" last. A cell shows
// its label (12 px, extra bold; blue for the search column) and, on orderable columns,
// the sort arrow; the whole cell is the click target.
class SortHeadView : public QHeaderView {
public:
    SortHeadView(TableMakerState &state, TableMakerModel &model, QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent), state_(state), model_(model) {
        // Without clickable sections the header would not emit sectionClicked for the mouse, and
        // the frame's sorting hangs on that signal.
        setSectionsClickable(true);
        setHighlightSections(false);
        // Fixed sections cannot be dragged by the user; TableMakerFrame::layoutTable() sets the
        // widths.
        setSectionResizeMode(QHeaderView::Fixed);
        // Keeps the style's own minimum from widening a narrow column, which would break the sum
        // of widths computed in layoutTable().
        setMinimumSectionSize(1);
        // The last section must keep the width it is given, because the pinned bands take their
        // own width from it.
        setStretchLastSection(false);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setFixedHeight(kHeaderRowHeight);
        setMouseTracking(true);
        // From the keyboard: Tab to the header, arrows to a column, Enter or Space sorts.
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(QStringLiteral("Sort by column"));
    }

    bool orderable(int section) const {
        const auto &cols = model_.columns();
        // The bounds check lets callers pass any section: -1 for a point outside the sections and
        // the action column's index both give false.
        return section >= 0 && section < int(cols.size()) && cols[size_t(section)]->orderable;
    }
    // The last section drawn at `rect`, where it stays while the others scroll beneath it.
    void paintPinnedSection(QPainter *p, const QRect &rect) const {
        // Called with the band's painter, so `rect` is in the band's coordinates and not at the
        // section's scrolled position.
        if (count() > 0) paintSection(p, rect, count() - 1);
    }
    // The orderable column the keyboard is on; -1 when there is none.
    int focusedSection() const {
        // The remembered section counts only while it is still orderable. Before the first key
        // press, or after a column change has made it invalid, the first orderable section stands
        // in.
        if (orderable(focused_)) return focused_;
        for (int i = 0; i < count(); ++i)
            if (orderable(i)) return i;
        return -1;
    }

protected:
    void paintSection(QPainter *p, const QRect &rect, int section) const override {
        p->save();
        p->fillRect(rect, colors().surfaceVariant);
        p->setPen(colors().divider);
        p->drawLine(rect.bottomLeft(), rect.bottomRight());
        const auto &cols = model_.columns();
        // Any section past the visible columns is the action one. It has no key, so the column
        // lookups below must be skipped for it.
        const bool action = section >= int(cols.size());
        const QString key = action ? QString() : cols[size_t(section)]->key;
        const QString label = action ? state_.config().actionLabel : cols[size_t(section)]->label;
        const bool isOrderable = orderable(section);
        const bool highlighted = !action && state_.headerHighlighted(key);

        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(QFont::ExtraBold);
        const QFontMetrics fm(f);
        // Labels line up with the cells' text below; the sort icon stays small, so a
        // narrow column keeps as much of its label as it can.
        const int iconSize = 12;
        const int iconGap = 3;
        const QRect box = rect.adjusted(kCellPadding, 0, -kCellPadding, -1);
        // An orderable column gives up 15 px for the arrow and its gap. A 100 px section has a 92
        // px box and so 77 px for the label, or all 92 when it cannot be sorted.
        const int labelRoom = std::max(0, box.width() - (isOrderable ? iconSize + iconGap : 0));
        // A label too long for one line breaks between its words onto a second.
        const QStringList lines = headLines(label, fm, labelRoom);
        // The widest line decides where the arrow goes, so it clears both lines of a broken label.
        int textWidth = 0;
        for (const QString &l : lines) textWidth = std::max(textWidth, fm.horizontalAdvance(l));
        p->setFont(f);
        p->setPen(highlighted ? colors().secondary : colors().onSurface);
        p->setClipRect(rect);
        const int lineHeight = fm.height();
        // One or two lines are centred as a block in the header's height.
        int y = box.top() + (box.height() - lineHeight * int(lines.size())) / 2;
        for (const QString &l : lines) {
            p->drawText(QRect(box.left(), y, labelRoom, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, l);
            y += lineHeight;
        }
        if (hasFocus() && section == focusedSection()) {
            p->setClipping(false);
            p->setPen(QPen(colors().primary, 2));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(rect).adjusted(2, 4, -2, -5), 4, 4);
            p->setClipRect(rect);
        }
        if (isOrderable) {
            // A column that is orderable but not the current sort shows the two-way arrow in the
            // disabled colour; the current one shows its direction.
            QString icon = QStringLiteral("sort_both");
            QColor color = colors().disabled;
            if (key == state_.sortColumn()) {
                icon = state_.sortDirection() == TableMakerState::kDescending ? QStringLiteral("sort_down")
                                                                               : QStringLiteral("sort_up");
                color = highlighted ? colors().secondary : colors().onSurface;
            }
            const int x = box.left() + textWidth + iconGap;
            // The arrow is left out when it would cross the section's right edge; the label stays
            // and the column can still be clicked.
            if (x + iconSize <= rect.right())
                p->drawPixmap(x, box.center().y() - iconSize / 2 + 1,
                              table_maker_icons::pixmap(icon, color, iconSize, devicePixelRatioF()));
        }
        p->restore();
    }

    void mouseMoveEvent(QMouseEvent *event) override {
        setCursor(orderable(logicalIndexAt(event->position().toPoint())) ? Qt::PointingHandCursor
                                                                          : Qt::ArrowCursor);
        QHeaderView::mouseMoveEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override {
        const int at = focusedSection();
        // Walks in one direction to the next orderable section and passes over the others. At the
        // end of the row it finds none and the focus stays where it was.
        const auto step = [&](int direction) {
            for (int i = at + direction; i >= 0 && i < count(); i += direction)
                if (orderable(i)) {
                    focused_ = i;
                    viewport()->update();
                    return;
                }
        };
        switch (event->key()) {
        case Qt::Key_Left: step(-1); return;
        case Qt::Key_Right: step(1); return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (at >= 0) {
                focused_ = at;
                // The same signal a mouse click sends, so the frame handles both through
                // headerClicked().
                emit sectionClicked(at);
            }
            return;
        default: QHeaderView::keyPressEvent(event);
        }
    }
    void focusInEvent(QFocusEvent *event) override {
        QHeaderView::focusInEvent(event);
        // The focus ring is part of the painted section, so gaining or losing focus needs a
        // repaint.
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent *event) override {
        QHeaderView::focusOutEvent(event);
        viewport()->update();
    }

private:
    TableMakerState &state_;
    TableMakerModel &model_;
    // Logical section last reached by key; -1 until then. Read it through focusedSection(), since
    // it can outlive the column it named.
    int focused_ = -1;
};

// An opaque band over a view's right edge that draws what the pinned column shows there
// and keeps clicks from reaching the cells scrolled beneath it.
class PinnedBand : public QWidget {
public:
    PinnedBand(QWidget *parent, std::function<void(QPainter &, const QRect &)> paint)
        : QWidget(parent), paint_(std::move(paint)) {
        setObjectName(QStringLiteral("TableMakerPinnedBand"));
        // Without a cursor of its own the band would inherit the pointing hand that the header
        // sets while the mouse is over a sortable column.
        setCursor(Qt::ArrowCursor);
        // Hidden until TableView::setLastPinned() turns pinning on.
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The callback fills the whole band first; the divider is drawn afterwards so that it
        // stays on top.
        paint_(p, rect());
        // The edge the other columns slide under.
        p.setPen(colors().divider);
        p.drawLine(0, 0, 0, height());
    }
    // Qt passes an unaccepted mouse event on to the parent widget, here the viewport, which would
    // treat it as a click on the cell or section beneath.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }

private:
    std::function<void(QPainter &, const QRect &)> paint_;
};

// The table's view. While the table scrolls sideways its last column (the actions) stays
// at the right edge and the other columns scroll beneath it.
class TableView : public QTableView {
public:
    explicit TableView(QWidget *parent) : QTableView(parent) {
        // A child of the viewport, so it covers the scrolled cells and uses the viewport's
        // coordinates.
        band_ = new PinnedBand(viewport(), [this](QPainter &p, const QRect &r) { paintBand(p, r); });
    }
    // Plain callbacks for the frame, both optional: one runs after a resize, the other when Enter
    // is pressed in the table.
    std::function<void()> onResized;
    std::function<void()> onActivate;

    // Must be called before setLastPinned(), which uses the head band created here. The band is a
    // child of the header's viewport and lives as long as that does.
    void setHead(SortHeadView *head) {
        head_ = head;
        headBand_ = new PinnedBand(head->viewport(), [this](QPainter &p, const QRect &r) {
            if (head_) head_->paintPinnedSection(&p, r);
        });
    }
    // Placement runs even when `on` has not changed, because layoutTable() calls this after each
    // change of widths and the band must follow the action column's new width.
    void setLastPinned(bool on) {
        if (pinned_ != on) {
            pinned_ = on;
            band_->setVisible(on);
            headBand_->setVisible(on);
        }
        placeBands();
        updateEditorGeometries();
    }
    bool lastPinned() const { return pinned_; }
    // Where the pinned column begins in the viewport.
    int pinnedLeft() const { return viewport()->width() - pinnedWidth(); }

    QRect visualRect(const QModelIndex &index) const override {
        // The base class places cell widgets by this rectangle, so answering with the pinned
        // position is what keeps the action widgets at the right edge.
        if (!pinnedIndex(index)) return QTableView::visualRect(index);
        return QRect(pinnedLeft(), rowViewportPosition(index.row()), pinnedWidth(), rowHeight(index.row()));
    }
    QModelIndex indexAt(const QPoint &point) const override {
        // Over the pinned strip the base class would find whichever column is scrolled beneath, so
        // the action column is answered directly. Below the last row there is no index.
        if (pinned_ && model() && point.x() >= pinnedLeft()) {
            const int row = rowAt(point.y());
            return row < 0 ? QModelIndex() : model()->index(row, lastColumn());
        }
        return QTableView::indexAt(point);
    }
    // Sideways only as far as brings a cell out from under the pinned column; a pinned
    // cell is always in view sideways.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override {
        if (!pinned_ || !index.isValid()) return QTableView::scrollTo(index, hint);
        QScrollBar *sideways = horizontalScrollBar();
        // The base class is used for the vertical part alone. It takes the whole viewport as
        // visible, so its sideways move is undone and worked out again below.
        const int kept = sideways->value();
        QTableView::scrollTo(index, hint);
        sideways->setValue(kept);
        if (pinnedIndex(index)) return;
        const int left = columnViewportPosition(index.column());
        const int right = left + columnWidth(index.column());
        // Positions are pixels, matching the per-pixel scrolling. A cell starting at -30 moves the
        // bar back by 30. With the pinned column at 780, a cell from 700 to 860 moves it on by
        // min(700, 80) = 80; taking the smaller value keeps a very wide cell's left edge in view.
        if (left < 0) sideways->setValue(kept + left);
        else if (right > pinnedLeft()) sideways->setValue(kept + std::min(left, right - pinnedLeft()));
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QTableView::resizeEvent(event);
        // The callback sets new column widths, so it has to run before the bands are placed by
        // them.
        if (onResized) onResized();
        placeBands();
    }
    void scrollContentsBy(int dx, int dy) override {
        QTableView::scrollContentsBy(dx, dy);
        // The scroll moved every cell widget and both bands; the pinned ones go back.
        if (!pinned_) return;
        placeBands();
        // A vertical scroll moves the action widgets together with their rows, which is right. A
        // sideways one carries them out of the pinned strip, so they are placed again.
        if (dx != 0) updateEditorGeometries();
    }
    void updateEditorGeometries() override {
        // The base class moves the widgets to visualRect(); after that the bands and the stacking
        // order are brought into line.
        QTableView::updateEditorGeometries();
        placeBands();
        restack();
    }
    bool viewportEvent(QEvent *event) override {
        // A cell widget added later would lie over the band: it goes under it again.
        if (event->type() == QEvent::ChildAdded && pinned_ && !restackQueued_) {
            restackQueued_ = true;
            QMetaObject::invokeMethod(this, [this] { restack(); }, Qt::QueuedConnection);
        }
        return QTableView::viewportEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override {
        // Enter goes to the callback when one is set and does not reach the base class; other keys
        // keep their usual handling.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onActivate) {
            onActivate();
            return;
        }
        QTableView::keyPressEvent(event);
    }

private:
    // -1 without a model, which also makes pinnedWidth() 0.
    int lastColumn() const { return model() ? model()->columnCount() - 1 : -1; }
    int pinnedWidth() const { return lastColumn() < 0 ? 0 : columnWidth(lastColumn()); }
    bool pinnedIndex(const QModelIndex &index) const {
        return pinned_ && index.isValid() && index.column() == lastColumn();
    }
    // Does nothing while unpinned, so callers need not check. The head band is touched only while
    // the header exists, because it dies with the header's viewport.
    void placeBands() {
        if (!pinned_) return;
        band_->setGeometry(pinnedLeft(), 0, pinnedWidth(), viewport()->height());
        band_->update();
        if (head_) {
            headBand_->setGeometry(pinnedLeft(), 0, pinnedWidth(), head_->viewport()->height());
            headBand_->update();
        }
    }
    // The band over the scrolled cells, the pinned column's widgets over the band.
    void restack() {
        // Cleared before the early return; if it stayed set, viewportEvent() would never queue a
        // restack again.
        restackQueued_ = false;
        if (!pinned_ || !model()) return;
        // The order matters: raising the band covers all cell widgets, and raising the last
        // column's widgets afterwards brings just those back on top.
        band_->raise();
        const int last = lastColumn();
        for (int r = 0; r < model()->rowCount(); ++r)
            if (QWidget *w = indexWidget(model()->index(r, last))) w->raise();
    }
    // The rows' backgrounds under the pinned column, as the delegate paints its cells.
    void paintBand(QPainter &p, const QRect &r) {
        // Covers the space below the last row too, where no cell is painted and scrolled columns
        // could otherwise show through.
        p.fillRect(r, colors().surface);
        if (!model() || !itemDelegate()) return;
        const int last = lastColumn();
        // rowAt() gives -1 when no row lies at the top; the loop then starts at 0 and ends at once
        // for an empty model.
        int row = std::max(0, rowAt(0));
        for (; row >= 0 && row < model()->rowCount(); ++row) {
            const int y = rowViewportPosition(row);
            if (y >= r.height()) break;
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            // The band starts at the viewport's top, so row positions carry over unchanged, and a
            // partly scrolled first row has a negative y. Horizontally the cell fills the band
            // from 0.
            option.rect = QRect(0, y, r.width(), rowHeight(row));
            itemDelegate()->paint(&p, option, model()->index(row, last));
        }
    }

    PinnedBand *band_ = nullptr;
    PinnedBand *headBand_ = nullptr;
    QPointer<SortHeadView> head_;
    bool pinned_ = false;
    bool restackQueued_ = false;
};

// The column chooser: a transparent layer over the whole window (a click on it closes
// the menu) holding a raised panel under the Page View button.
class PageViewOverlay : public QWidget {
public:
    PageViewOverlay(QWidget *window, const TableMakerState &state, const QRect &button,
                    std::function<void(const QString &, bool)> toggled, std::function<void()> closeRequested)
        : QWidget(window), closeRequested_(std::move(closeRequested)) {
        setObjectName(QStringLiteral("TableMakerPageViewOverlay"));
        setGeometry(window->rect());
        // The overlay is not in any layout, so it watches the window for resizes to keep covering
        // it.
        window->installEventFilter(this);
        const bool titled = state.config().pageView == table_maker::PageViewStyle::titled;

        panel_ = new QFrame(this);
        panel_->setObjectName(QStringLiteral("TableMakerPageViewPanel"));
        panel_->setAttribute(Qt::WA_StyledBackground, true);
        panel_->setStyleSheet(QStringLiteral("#TableMakerPageViewPanel { background: %1; border: 1px solid %2; "
                                             "border-radius: 8px; }")
                                  .arg(AppTheme::hex(colors().surface), AppTheme::hex(colors().divider)));
        auto *shadow = new QGraphicsDropShadowEffect(panel_);
        shadow->setBlurRadius(22);
        shadow->setOffset(0, 4);
        shadow->setColor(QColor(0, 0, 0, 60));
        panel_->setGraphicsEffect(shadow);
        auto *column = new QVBoxLayout(panel_);
        column->setContentsMargins(0, titled ? 10 : 6, 0, 6);
        column->setSpacing(0);
        if (titled) {
            auto *title = new QLabel(TableMakerFrame::Texts::pageViewTitle, panel_);
            title->setObjectName(QStringLiteral("TableMakerPageViewTitle"));
            QFont f = title->font();
            f.setPixelSize(14);
            f.setWeight(QFont::Bold);
            title->setFont(f);
            title->setContentsMargins(14, 0, 14, 8);
            column->addWidget(title);
            column->addWidget(line(Qt::Horizontal, panel_));
        }
        auto *scroll = new QScrollArea(panel_);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        auto *list = new QWidget(scroll);
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(10, 4, 10, 4);
        rows->setSpacing(0);
        // Goes through all configured columns, not just the visible ones, so that a hidden column
        // can be ticked again.
        for (const TableMakerColumn &c : state.config().columns) {
            auto *box = new QCheckBox(c.label, list);
            box->setObjectName(QStringLiteral("TableMakerPageViewRow_") + c.key);
            QFont f = box->font();
            f.setPixelSize(13);
            box->setFont(f);
            box->setMinimumHeight(28);
            // Set before the signal is connected, so filling the list does not report a toggle.
            box->setChecked(state.colVisible(c.key));
            const QString key = c.key;
            QObject::connect(box, &QCheckBox::toggled, box, [toggled, key](bool on) { toggled(key, on); });
            rows->addWidget(box);
            boxes_.push_back({key, box});
        }
        scroll->setWidget(list);
        // The list is as tall as its rows need, up to 320 px.
        const int listHeight = std::min(kPageViewListMax, list->sizeHint().height());
        scroll->setFixedHeight(listHeight);
        column->addWidget(scroll);

        const int width = titled ? 220 : std::max(200, list->sizeHint().width() + 8);
        panel_->setFixedWidth(width);
        panel_->adjustSize();
        const int gap = titled ? 2 : 4;
        // QRect::bottom() is the last row inside the button, so the 1 steps just past it. A 30 px
        // button at y 100 has its bottom at 129, and with a gap of 4 the panel starts at 134.
        panel_->move(button.left(), button.bottom() + 1 + gap);
        show();
        raise();
        // Focus on the first tick lets Tab, Space and Escape work at once without a click.
        if (!boxes_.empty()) boxes_.front().second->setFocus(Qt::PopupFocusReason);
    }

    // The ticks follow the state (a tick the state refused comes back).
    void sync(const TableMakerState &state) {
        for (auto &[key, box] : boxes_) {
            // Setting a tick here would otherwise call the toggle callback and change the state
            // again from its own update.
            const QSignalBlocker block(box);
            box->setChecked(state.colVisible(key));
        }
    }
    QFrame *panel() const { return panel_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Only the overlay follows the window's new size; the panel keeps the position it was
        // given when opened.
        if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(watched, event);
    }
    void mousePressEvent(QMouseEvent *event) override {
        // Both positions are in the overlay's coordinates. The check is needed because a press in
        // the panel that no child accepts also arrives here.
        if (!panel_->geometry().contains(event->position().toPoint())) requestClose();
    }
    void keyPressEvent(QKeyEvent *event) override {
        // Reaches the overlay from a focused tick box because a key the box does not use is passed
        // up to its parents.
        if (event->key() == Qt::Key_Escape) {
            requestClose();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    // Tab stays among the ticks while the menu is open.
    bool focusNextPrevChild(bool next) override {
        // Qt hands Tab up the parent chain until a widget deals with it, so this override decides
        // for the tick boxes inside.
        if (boxes_.empty()) return false;
        int at = 0;
        for (int i = 0; i < int(boxes_.size()); ++i)
            if (boxes_[size_t(i)].second->hasFocus()) at = i;
        const int n = int(boxes_.size());
        // Wraps at both ends: with three boxes, going back from 0 gives (0 + 2) % 3 = 2. Returning
        // true tells Qt that the focus has been dealt with.
        boxes_[size_t((at + (next ? 1 : n - 1)) % n)].second->setFocus(next ? Qt::TabFocusReason
                                                                               : Qt::BacktabFocusReason);
        return true;
    }

private:
    void requestClose() {
        // Called through a copy, so the function object survives the call even if the callback
        // does away with this overlay.
        if (auto close = closeRequested_) close();
    }

    QFrame *panel_ = nullptr;
    std::vector<std::pair<QString, QCheckBox *>> boxes_;
    std::function<void()> closeRequested_;
};

} // namespace table_maker::detail

using namespace table_maker::detail;

// The state must not be null: the build functions read its configuration at once. They also create
// the widgets that the tab order and the final rebuild() use, so those two steps come last.
TableMakerFrame::TableMakerFrame(std::shared_ptr<TableMakerState> state, QWidget *parent)
    : QWidget(parent), state_(std::move(state)) {
    setObjectName(QStringLiteral("TableMakerFrame"));
    // A QWidget subclass needs this attribute for its style sheet background to be painted.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#TableMakerFrame { background: %1; }").arg(AppTheme::hex(colors().surface)));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    if (!state_->config().notice.isEmpty()) column->addWidget(buildNotice());
    column->addWidget(line(Qt::Horizontal, this));
    column->addWidget(buildToolbar());
    column->addWidget(line(Qt::Horizontal, this));
    column->addWidget(buildBody(), 1);
    column->addWidget(line(Qt::Horizontal, this));
    column->addWidget(buildFooter());
    // Sets the keyboard path explicitly, from the toolbar through the header row to the table. The
    // Add button exists only when it has a label, so the chain is joined around it.
    setTabOrder(pageViewButton_, pageSize_);
    QWidget *afterSize = pageSize_;
    if (add_) {
        setTabOrder(pageSize_, add_);
        afterSize = add_;
    }
    setTabOrder(afterSize, searchIn_);
    setTabOrder(searchIn_, operator_);
    setTabOrder(operator_, field_);
    setTabOrder(field_, search_);
    setTabOrder(search_, header_);
    setTabOrder(header_, table_);
    rebuild();
}

TableMakerFrame::~TableMakerFrame() {
    // The overlay is a child of the window, not of this frame, and would stay behind without this.
    // If the window has already deleted it, the guarded pointer is null and nothing happens.
    delete pageView_.data();
    if (menu_) menu_->close();
}

QWidget *TableMakerFrame::buildHeader() {
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("TableMakerHeader"));
    // Kept so that setHeaderExtra() can add a widget below the title row.
    headerColumn_ = new QVBoxLayout(bar);
    headerColumn_->setContentsMargins(AppTheme::Spacing::lg, AppTheme::Spacing::md, AppTheme::Spacing::md,
                                      AppTheme::Spacing::md);
    headerColumn_->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppTheme::Spacing::md);
    headerColumn_->addLayout(row);
    auto *title = new QLabel(state_->config().title, bar);
    title->setObjectName(QStringLiteral("TableMakerTitle"));
    AppTheme::setTextRole(title, AppTheme::TextRole::title);
    QFont tf = title->font();
    tf.setPixelSize(20);
    tf.setWeight(QFont::Bold);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    row->addWidget(title);
    status_ = new QLabel(bar);
    // Plain text keeps characters that look like markup in a status message from being
    // interpreted.
    status_->setTextFormat(Qt::PlainText);
    status_->setObjectName(QStringLiteral("TableMakerStatus"));
    AppTheme::setTextRole(status_, AppTheme::TextRole::label);
    row->addWidget(status_, 0, Qt::AlignVCenter);
    status_->setVisible(state_->config().showHeaderStatus);
    row->addStretch(1);
    reload_ = toolButton(QStringLiteral("TableMakerReload"), Texts::reloadTip,
                         table_maker_icons::icon(QStringLiteral("reload"), colors().primary, 20), bar);
    reload_->setIconSize(QSize(20, 20));
    // The action is looked up at the click, so one set later by setReloadAction() takes effect;
    // without one the frame's own loader runs.
    connect(reload_, &QToolButton::clicked, this, [this] {
        if (auto action = reloadAction_) action();
        else this->reload();
    });
    row->addWidget(reload_);
    return bar;
}

QWidget *TableMakerFrame::buildNotice() {
    auto *band = new QLabel(state_->config().notice, this);
    band->setObjectName(QStringLiteral("TableMakerNotice"));
    band->setWordWrap(true);
    band->setTextFormat(Qt::PlainText);
    band->setAttribute(Qt::WA_StyledBackground, true);
    band->setContentsMargins(AppTheme::Spacing::lg, AppTheme::Spacing::sm, AppTheme::Spacing::lg, AppTheme::Spacing::sm);
    band->setStyleSheet(QStringLiteral("#TableMakerNotice { background: #FFF8E1; color: #5D4037; font-size: 12px; "
                                       "border-top: 1px solid #FFE082; }"));
    return band;
}

QWidget *TableMakerFrame::buildToolbar() {
    const auto &cfg = state_->config();
    auto *band = new QWidget(this);
    band->setObjectName(QStringLiteral("TableMakerToolbar"));
    band->setAttribute(Qt::WA_StyledBackground, true);
    const QString bordered = QStringLiteral("background: %1; border: 1px solid %2; border-radius: 8px;")
                                 .arg(AppTheme::hex(colors().surface), AppTheme::hex(colors().outline));
    // The search bar's blue border depends on a "focused" property, not on :focus, because the
    // focus lies in the line edit inside the bar. eventFilter() keeps that property up to date.
    band->setStyleSheet(
        QStringLiteral("#TableMakerToolbar { background: %1; }"
                       "#TableMakerViewGroup, #TableMakerSearchBar { %2 }"
                       "#TableMakerSearchBar[focused=\"true\"] { border: 2px solid %3; }"
                       "#TableMakerSearchField { border: none; background: transparent; padding: 0 6px; }"
                       "#TableMakerSearchField:focus { border: none; padding: 0 6px; }")
            .arg(AppTheme::hex(colors().surfaceVariant), bordered, AppTheme::hex(colors().primary)));
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(AppTheme::Spacing::lg, AppTheme::Spacing::sm + 2, AppTheme::Spacing::lg,
                            AppTheme::Spacing::sm + 2);
    row->setSpacing(AppTheme::Spacing::md);

    // Page View and the page size.
    auto *group = new QFrame(band);
    group->setObjectName(QStringLiteral("TableMakerViewGroup"));
    group->setFixedHeight(kControlHeight);
    auto *g = new QHBoxLayout(group);
    g->setContentsMargins(2, 1, 4, 1);
    g->setSpacing(4);
    pageViewButton_ = toolButton(QStringLiteral("TableMakerPageView"), Texts::pageViewTip,
                                 table_maker_icons::icon(QStringLiteral("page_view"), colors().primary), group);
    connect(pageViewButton_, &QToolButton::clicked, this, [this] { openPageViewMenu(); });
    g->addWidget(pageViewButton_);
    g->addWidget(line(Qt::Vertical, group));
    auto *listIcon = new QLabel(group);
    listIcon->setPixmap(table_maker_icons::pixmap(QStringLiteral("list"), colors().onSurfaceMuted, 18,
                                                  devicePixelRatioF()));
    listIcon->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    g->addWidget(listIcon);
    pageSize_ = new PosDropdownCore(PosDropdownCore::Look::bare, group);
    pageSize_->setObjectName(QStringLiteral("TableMakerPageSize"));
    pageSize_->setAccessibleName(QStringLiteral("Rows per page"));
    pageSize_->setDense(true);
    std::vector<PosDropdownCore::Entry> sizes;
    // Entries follow the order of pageSizes(). The chosen index and the one shown by
    // updateToolbar() both refer to that order.
    for (int n : table_maker::pageSizes()) sizes.push_back({QString::number(n), {}, QString::number(n)});
    pageSize_->setEntries(sizes);
    pageSize_->setFixedHeight(kControlHeight - 4);
    pageSize_->setMinimumWidth(74);
    pageSize_->setOnChosen([this](int index) {
        const auto &all = table_maker::pageSizes();
        // An index outside the list leaves the page size as it is.
        if (index < 0 || index >= int(all.size())) return;
        state_->setPageSize(all[size_t(index)]);
        rebuild();
    });
    g->addWidget(pageSize_);
    // Bottom alignment lines this group up with the search bar, whose group is taller because of
    // the caption above it.
    row->addWidget(group, 0, Qt::AlignBottom);

    // Without a label there is no button and add_ stays unset, which the constructor checks before
    // it sets the tab order.
    if (!cfg.addLabel.isEmpty()) {
        add_ = new QPushButton(table_maker_icons::icon(QStringLiteral("add"), colors().onPrimary), cfg.addLabel, band);
        add_->setObjectName(QStringLiteral("TableMakerAdd"));
        AppTheme::setButtonKind(add_, AppTheme::ButtonKind::filled);
        add_->setFixedHeight(kControlHeight);
        add_->setIconSize(QSize(18, 18));
        add_->setCursor(Qt::PointingHandCursor);
        connect(add_, &QPushButton::clicked, this, [this] {
            if (auto action = addAction_) action();
        });
        row->addWidget(add_, 0, Qt::AlignBottom);
    }
    row->addStretch(1);

    // The search group.
    auto *searchGroup = new QWidget(band);
    searchGroup->setObjectName(QStringLiteral("TableMakerSearchGroup"));
    searchGroup->setMinimumWidth(280);
    searchGroup->setMaximumWidth(420);
    searchGroup->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *sg = new QVBoxLayout(searchGroup);
    sg->setContentsMargins(0, 0, 0, 0);
    sg->setSpacing(3);
    searchCaption_ = new QLabel(searchGroup);
    searchCaption_->setTextFormat(Qt::PlainText);
    searchCaption_->setObjectName(QStringLiteral("TableMakerSearchCaption"));
    AppTheme::setTextRole(searchCaption_, AppTheme::TextRole::caption);
    sg->addWidget(searchCaption_);
    auto *bar = new QFrame(searchGroup);
    bar->setObjectName(QStringLiteral("TableMakerSearchBar"));
    bar->setFixedHeight(kControlHeight);
    auto *b = new QHBoxLayout(bar);
    searchBar_ = b;
    b->setContentsMargins(2, 1, 2, 1);
    b->setSpacing(2);
    searchIn_ = toolButton(QStringLiteral("TableMakerSearchIn"), Texts::searchInTip,
                           table_maker_icons::icon(QStringLiteral("funnel"), colors().primary), bar);
    connect(searchIn_, &QToolButton::clicked, this, [this] { openSearchInMenu(); });
    b->addWidget(searchIn_);
    b->addWidget(line(Qt::Vertical, bar));
    // Starts without an icon; updateToolbar() supplies the one for the current operator.
    operator_ = toolButton(QStringLiteral("TableMakerOperator"), Texts::operatorTip, {}, bar);
    connect(operator_, &QToolButton::clicked, this, [this] { openOperatorMenu(); });
    b->addWidget(operator_);
    b->addWidget(line(Qt::Vertical, bar));
    field_ = new QLineEdit(bar);
    field_->setObjectName(QStringLiteral("TableMakerSearchField"));
    field_->setAccessibleName(Texts::searchTip);
    field_->setFrame(false);
    field_->setFixedHeight(kControlHeight - 4);
    // Focus changes of the field are watched here to redraw the border of the bar around it.
    field_->installEventFilter(this);
    // textEdited reports typing but not text set by code. Typing just stores the text; the search
    // runs on Enter or on the button.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString &t) { state_->setFieldText(t); });
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        state_->setFieldText(field_->text());
        state_->runSearch();
        rebuild();
    });
    b->addWidget(field_, 1);
    b->addWidget(line(Qt::Vertical, bar));
    search_ = toolButton(QStringLiteral("TableMakerSearch"), Texts::searchTip,
                         table_maker_icons::icon(QStringLiteral("search"), colors().primary), bar);
    connect(search_, &QToolButton::clicked, this, [this] {
        // The field's text is handed over once more before the search, so the state works on
        // exactly what is shown.
        state_->setFieldText(field_->text());
        state_->runSearch();
        rebuild();
    });
    b->addWidget(search_);
    sg->addWidget(bar);
    row->addWidget(searchGroup, 0, Qt::AlignBottom);
    return band;
}

QWidget *TableMakerFrame::buildBody() {
    // The order in which pages are added is fixed: spinner 0, error 1, table 2, empty 3. rebuild()
    // switches by these numbers.
    body_ = new QStackedWidget(this);
    body_->setObjectName(QStringLiteral("TableMakerBody"));

    auto *spinnerPage = new QWidget(body_);
    auto *sp = new QVBoxLayout(spinnerPage);
    spinner_ = new BusySpinner(36, spinnerPage);
    spinner_->setObjectName(QStringLiteral("TableMakerSpinner"));
    sp->addWidget(spinner_, 0, Qt::AlignCenter);
    body_->addWidget(spinnerPage);

    // With a Retry button the text and the button share one page; without, the text is the page.
    const bool retry = !state_->config().retryLabel.isEmpty();
    QWidget *errorPage = retry ? new QWidget(body_) : nullptr;
    error_ = new QLabel(retry ? errorPage : body_);
    error_->setTextFormat(Qt::PlainText);
    error_->setObjectName(QStringLiteral("TableMakerError"));
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    error_->setContentsMargins(AppTheme::Spacing::xl, 0, AppTheme::Spacing::xl, 0);
    error_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(AppTheme::hex(colors().error)));
    if (retry) {
        errorPage->setObjectName(QStringLiteral("TableMakerErrorPage"));
        auto *ep = new QVBoxLayout(errorPage);
        ep->addStretch(1);
        ep->addWidget(error_);
        retry_ = new QPushButton(state_->config().retryLabel, errorPage);
        retry_->setObjectName(QStringLiteral("TableMakerRetry"));
        AppTheme::setButtonKind(retry_, AppTheme::ButtonKind::filled);
        retry_->setFixedHeight(kControlHeight);
        retry_->setMinimumWidth(96);
        retry_->setCursor(Qt::PointingHandCursor);
        connect(retry_, &QPushButton::clicked, this, [this] {
            if (auto action = reloadAction_) action();
            else reload();
        });
        ep->addSpacing(AppTheme::Spacing::md);
        ep->addWidget(retry_, 0, Qt::AlignHCenter);
        ep->addStretch(1);
    }
    // Either form adds exactly one page, so the table keeps index 2 with or without the Retry
    // button.
    body_->addWidget(retry ? errorPage : static_cast<QWidget *>(error_));

    // Comes before the header and the delegate, as both take a reference to it.
    model_ = new TableMakerModel(*state_, this);
    table_ = new TableView(body_);
    table_->setObjectName(QStringLiteral("TableMakerTable"));
    table_->setStyleSheet(QStringLiteral("#TableMakerTable { border: none; border-radius: 0; background: %1; }")
                              .arg(AppTheme::hex(colors().surface)));
    header_ = new SortHeadView(*state_, *model_, table_);
    header_->setObjectName(QStringLiteral("TableMakerHeaderRow"));
    table_->setHorizontalHeader(header_);
    // Creates the head band, so it has to precede the first layoutTable(), which turns pinning on
    // or off.
    table_->setHead(header_);
    table_->setModel(model_);
    // The view does not take ownership of a delegate, so the table is made its parent to have it
    // deleted.
    table_->setItemDelegate(new CellDelegate(*state_, *model_, table_));
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(state_->config().rowHeight);
    // Lets a small configured row height stand instead of being raised to the style's minimum.
    table_->verticalHeader()->setMinimumSectionSize(1);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab then leaves the table for the next control instead of going from cell to cell; the arrow
    // keys still move the current cell.
    table_->setTabKeyNavigation(false);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // TableView::scrollTo() adds pixel distances to the scroll bar's value, which is right only in
    // per-pixel mode.
    table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Off at first; layoutTable() turns it on when the columns do not fit.
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setFrameShape(QFrame::NoFrame);
    table_->onResized = [this] {
        layoutTable();
        // Rows a taller body brings into view get their actions as scrolled-in ones do.
        ensureActionCells();
    };
    // Enter on the current cell takes the same path as a click, so links can be followed from the
    // keyboard.
    table_->onActivate = [this] {
        const QModelIndex i = table_->currentIndex();
        if (i.isValid()) cellClicked(i.row(), i.column());
    };
    connect(header_, &QHeaderView::sectionClicked, this, [this](int section) { headerClicked(section); });
    connect(table_, &QTableView::clicked, this, [this](const QModelIndex &i) { cellClicked(i.row(), i.column()); });
    // Action widgets are made only for rows in view, so each scroll has to supply those for the
    // rows it uncovers.
    connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { ensureActionCells(); });
    body_->addWidget(table_);

    empty_ = new QLabel(body_);
    empty_->setTextFormat(Qt::PlainText);
    empty_->setObjectName(QStringLiteral("TableMakerEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(AppTheme::hex(colors().onSurfaceMuted)));
    body_->addWidget(empty_);
    return body_;
}

QWidget *TableMakerFrame::buildFooter() {
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("TableMakerFooter"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(AppTheme::Spacing::lg, AppTheme::Spacing::sm, AppTheme::Spacing::lg, AppTheme::Spacing::sm);
    row->setSpacing(AppTheme::Spacing::sm);
    showing_ = new QLabel(bar);
    showing_->setObjectName(QStringLiteral("TableMakerShowing"));
    AppTheme::setTextRole(showing_, AppTheme::TextRole::label);
    row->addWidget(showing_);
    row->addStretch(1);
    previous_ = toolButton(QStringLiteral("TableMakerPrevious"), QStringLiteral("Previous page"),
                           table_maker_icons::icon(QStringLiteral("previous"), colors().primary), bar);
    // The state picks the page; rebuild() then sets the texts and which of the two arrows is
    // enabled.
    connect(previous_, &QToolButton::clicked, this, [this] {
        state_->previousPage();
        rebuild();
    });
    row->addWidget(previous_);
    pageText_ = new QLabel(bar);
    pageText_->setObjectName(QStringLiteral("TableMakerPageText"));
    AppTheme::setTextRole(pageText_, AppTheme::TextRole::label);
    row->addWidget(pageText_);
    next_ = toolButton(QStringLiteral("TableMakerNext"), QStringLiteral("Next page"),
                       table_maker_icons::icon(QStringLiteral("next"), colors().primary), bar);
    connect(next_, &QToolButton::clicked, this, [this] {
        state_->nextPage();
        rebuild();
    });
    row->addWidget(next_);
    return bar;
}

void TableMakerFrame::start() {
    // Runs once control is back in the event loop, so the caller can still finish its setup after
    // start(). With the frame as context, the call is dropped if the frame is destroyed first.
    // Preferences come before the first redraw so that the stored columns are shown while loading.
    QTimer::singleShot(0, this, [this] {
        state_->loadPageViewPrefs();
        rebuild();
        reload();
    });
}

QCoro::Task<void> TableMakerFrame::load() {
    // Without a loader the task simply finishes. With one, this function does not itself call
    // beginLoad() or endLoad(), so the state's loading marks do not come from here.
    if (!loader_) co_return;
    auto run = loader_();
    co_await std::move(run);
}

// Returns without a task, so code that has to wait for the result should await load() instead.
void TableMakerFrame::reload() { async::detached(load()); }

void TableMakerFrame::beginLoad() {
    // The state is switched before the redraw, so that the redraw shows the loading state.
    state_->beginLoad();
    rebuild();
}

void TableMakerFrame::endLoad() {
    // Redraws before the signal, so its receivers find the widgets already up to date.
    rebuild();
    emit loadEnded();
}

void TableMakerFrame::showArriving(bool first) {
    // After the first records only the count moves: the rows shown stay as they are.
    if (first) rebuild();
    else updateHeaderStatus();
}

void TableMakerFrame::setAddAction(std::function<void()> action) { addAction_ = std::move(action); }

void TableMakerFrame::setReloadAction(const QString &tip, std::function<void()> action) {
    // Replaces the frame's own reload for both the reload button and the Retry button.
    reloadAction_ = std::move(action);
    reload_->setToolTip(tip);
    reload_->setAccessibleName(tip);
}

void TableMakerFrame::setHeaderExtra(QWidget *extra) {
    // The header bar becomes the parent and so owns the widget from here on.
    extra->setParent(headerColumn_->parentWidget());
    headerColumn_->addWidget(extra);
}

void TableMakerFrame::insertSearchBarWidget(QWidget *widget) {
    widget->setParent(searchBar_->parentWidget());
    // Placed directly before the search button. Its position is looked up each time, so a second
    // widget lands to the right of the first.
    searchBar_->insertWidget(searchBar_->indexOf(search_), widget);
}

void TableMakerFrame::setSyncMessage(std::optional<QString> message) {
    // An unchanged message does nothing. An empty optional removes the message and lets the record
    // count show again.
    if (message == syncMessage_) return;
    syncMessage_ = std::move(message);
    updateHeaderStatus();
}

void TableMakerFrame::setEmptyText(const QString &text) {
    // Kept as well as shown, because rebuild() writes it into the label each time.
    emptyText_ = text;
    empty_->setText(emptyText_);
}

void TableMakerFrame::updateHeaderStatus() {
    // A sync message comes first, then the progress of arriving records, then the plain count. In
    // the last form counterWords is joined directly to the number, so any space has to be part of
    // it.
    if (syncMessage_) status_->setText(*syncMessage_);
    else if (const auto &a = state_->arriving())
        status_->setText(Texts::arriving.arg(a->read).arg(a->expected).arg(state_->config().counterWords));
    else status_->setText(QString::number(state_->recordCount()) + state_->config().counterWords);
}

void TableMakerFrame::updateToolbar() {
    const TableMakerState &s = *state_;
    searchCaption_->setText(Texts::searchInPrefix + s.searchColLabel());
    field_->setPlaceholderText(s.searchHint());
    operator_->setIcon(table_maker_icons::operatorIcon(s.currentOperatorIcon(), colors().primary));
    const auto &sizes = table_maker::pageSizes();
    const auto at = std::find(sizes.begin(), sizes.end(), s.pageSize());
    // A page size that is not among the offered ones gives -1 instead of pointing at a wrong
    // entry.
    pageSize_->setShownIndex(at == sizes.end() ? -1 : int(at - sizes.begin()));
}

void TableMakerFrame::rebuild() {
    // Has to come first: it refreshes the state, and the footer, body and column values read below
    // are results of that refresh.
    model_->rebuild();
    updateHeaderStatus();
    updateToolbar();
    const table_maker::Footer &f = state_->shownFooter();
    showing_->setText(f.showingText());
    pageText_->setText(f.pageText());
    previous_->setEnabled(f.previousEnabled);
    next_->setEnabled(f.nextEnabled);
    error_->setText(state_->errorText().value_or(QString()));
    empty_->setText(emptyText_);
    using Body = TableMakerState::Body;
    const Body body = state_->shownBody();
    // The spinner runs only while its page is the one shown.
    spinner_->setRunning(body == Body::spinner);
    switch (body) {
    case Body::spinner: body_->setCurrentIndex(0); break;
    case Body::error: body_->setCurrentIndex(1); break;
    case Body::table: body_->setCurrentIndex(2); break;
    case Body::empty: body_->setCurrentIndex(3); break;
    }
    // The sort arrow and the highlighted label can change while the columns stay the same, so the
    // header is repainted explicitly.
    header_->viewport()->update();
    layoutTable();
    // The model reset dropped the action widgets, and the visible rows can be found only once the
    // page and layout are set.
    ensureActionCells();
    // Keeps an open column chooser in step with changes that came from elsewhere.
    if (pageView_) pageView_->sync(*state_);
    emit rebuilt();
}

void TableMakerFrame::layoutTable() {
    const auto &cols = model_->columns();
    // The viewport's width, not the table's, is the room that the columns really have.
    const double available = table_->viewport()->width();
    scale_ = state_->scale(available);
    const bool grow = state_->config().scaling == table_maker::Scaling::growOnly;
    // Sideways scrolling needs both the grow-only scaling and a scale that reports an overflow;
    // otherwise the bar stays off and the action column is not pinned.
    const bool sideways = grow && scale_.horizontalScroll;
    const Qt::ScrollBarPolicy policy = sideways ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    // A change of policy can resize the viewport and bring control back here through onResized, so
    // an unchanged policy is left alone.
    if (table_->horizontalScrollBarPolicy() != policy) table_->setHorizontalScrollBarPolicy(policy);
    // Edges rounded from the running sum, so the widths add up to the scaled table.
    double edge = 0;
    int placed = 0;
    // Three columns scaled to 33.4 end at 33.4, 66.8 and 100.2, rounded to 33, 67 and 100, so the
    // widths are 33, 34 and 33. Rounding each width alone would give 99 and leave a gap.
    const auto place = [&](int section, double natural, bool keepsWidth) {
        edge += scale_.of(natural, keepsWidth);
        const int right = int(std::lround(edge));
        // A section gets at least 1 px, even when two neighbouring edges round to the same pixel.
        header_->resizeSection(section, std::max(1, right - placed));
        placed = right;
    };
    for (int i = 0; i < int(cols.size()); ++i) place(i, cols[size_t(i)]->width, cols[size_t(i)]->keepsWidth);
    place(int(cols.size()), state_->config().actionWidth, state_->config().actionKeepsWidth);
    // Comes after the widths, because the bands take their size from the last column.
    table_->setLastPinned(sideways);
}

void TableMakerFrame::ensureActionCells() {
    if (state_->shownBody() != TableMakerState::Body::table) return;
    const int rows = model_->rowCount();
    if (rows == 0) return;
    const int actionColumn = int(model_->columns().size());
    int first = table_->rowAt(0);
    int last = table_->rowAt(table_->viewport()->height() - 1);
    if (first < 0) first = 0;
    // No row at the viewport's bottom means that the rows end above it, so the range runs to the
    // last row.
    if (last < 0) last = rows - 1;
    for (int r = first; r <= last && r < rows; ++r) {
        const QModelIndex i = model_->index(r, actionColumn);
        // A row that already has its widget keeps it, which makes repeated calls from scrolling
        // and resizing cheap.
        if (table_->indexWidget(i)) continue;
        // The state may return no widget, and the cell then stays empty; such a row is asked for
        // again on the next call. The view owns the widgets it is given.
        if (QWidget *cell = state_->makeShownActionCell(r, table_->viewport())) table_->setIndexWidget(i, cell);
    }
}

void TableMakerFrame::headerClicked(int section) {
    // The header emits clicks for all its sections, the action column included, so the ones that
    // cannot be sorted are filtered out here.
    if (!header_->orderable(section)) return;
    state_->toggleSort(model_->keyOf(section));
    rebuild();
}

void TableMakerFrame::cellClicked(int row, int column) {
    // Negative values come from an invalid index. The action column has widgets of its own and no
    // cell content to activate.
    if (row < 0 || column < 0 || model_->isActionColumn(column)) return;
    const QModelIndex i = model_->index(row, column);
    if (!model_->cell(i).link) return;
    state_->activateShownCell(row, model_->keyOf(column));
}

void TableMakerFrame::openSearchInMenu() {
    if (menu_) menu_->close();
    const auto &cols = state_->config().searchColumns;
    std::vector<TableMakerChoiceMenu::Entry> entries;
    // Stays -1 when no entry matches the state's search column, so no entry is passed as the
    // current one.
    int current = -1;
    for (int i = 0; i < int(cols.size()); ++i) {
        entries.push_back({cols[size_t(i)].label});
        if (cols[size_t(i)].key == state_->searchColumn()) current = i;
    }
    // The menu's callback may run after the frame is gone, so it checks a guarded pointer. It also
    // holds its own copy of the columns, which keeps the index matched to the labels shown.
    QPointer<TableMakerFrame> self(this);
    auto *menu = new TableMakerChoiceMenu(searchIn_, Texts::searchInCaption, std::move(entries), current,
                                          [self, cols](int index) {
                                              if (!self) return;
                                              self->state_->setSearchColumn(cols[size_t(index)].key);
                                              self->rebuild();
                                          });
    menu->setObjectName(QStringLiteral("TableMakerSearchInMenu"));
    menu_ = menu;
    menu->popup();
}

void TableMakerFrame::openOperatorMenu() {
    if (menu_) menu_->close();
    const auto &cfg = state_->config();
    const auto &ops = cfg.operators;
    std::vector<TableMakerChoiceMenu::Entry> entries;
    int current = -1;
    for (int i = 0; i < int(ops.size()); ++i) {
        const auto &o = ops[size_t(i)];
        // With plain icons the "like" operator gets a star and the others get bars; otherwise each
        // shows its own icon. This affects the menu alone, as the toolbar button takes its icon
        // from the state.
        const table_maker::OperatorIcon shown =
            cfg.plainOperatorMenuIcons
                ? (o.key == table_maker::op::like ? table_maker::OperatorIcon::star : table_maker::OperatorIcon::bars)
                : o.icon;
        entries.push_back({o.label, table_maker_icons::operatorIcon(shown, colors().onSurface)});
        if (o.key == state_->operatorKey()) current = i;
    }
    QPointer<TableMakerFrame> self(this);
    auto *menu = new TableMakerChoiceMenu(operator_, Texts::operatorCaption, std::move(entries), current,
                                          [self, ops](int index) {
                                              if (!self) return;
                                              self->state_->setOperator(ops[size_t(index)].key);
                                              self->rebuild();
                                          });
    menu->setObjectName(QStringLiteral("TableMakerOperatorMenu"));
    menu_ = menu;
    menu->popup();
}

void TableMakerFrame::openPageViewMenu() {
    closePageViewMenu();
    QWidget *w = window();
    // The panel is placed under the button, so nothing opens while the button is hidden or has no
    // width yet.
    if (!w || !pageViewButton_->isVisible() || pageViewButton_->width() <= 0) return;
    // Mapped to the window's coordinates, because the overlay covers the window and places its
    // panel in them.
    const QRect button(pageViewButton_->mapTo(w, QPoint(0, 0)), pageViewButton_->size());
    QPointer<TableMakerFrame> self(this);
    pageView_ = new PageViewOverlay(
        w, *state_, button,
        [self](const QString &key, bool on) {
            if (self) self->togglePageViewColumn(key, on);
        },
        [self] {
            if (self) self->closePageViewMenu();
        });
}

void TableMakerFrame::closePageViewMenu() {
    if (!pageView_) return;
    PageViewOverlay *overlay = pageView_;
    // The pointer is cleared first, so the menu already counts as closed while the rest runs.
    // Deletion is deferred because this can be called from one of the overlay's own event
    // handlers.
    pageView_.clear();
    overlay->hide();
    overlay->deleteLater();
    // Gives the keyboard focus back to the button that opened the menu.
    if (pageViewButton_->isVisible()) pageViewButton_->setFocus(Qt::PopupFocusReason);
}

bool TableMakerFrame::pageViewMenuOpen() const { return pageView_ && pageView_->isVisible(); }

void TableMakerFrame::togglePageViewColumn(const QString &key, bool visible) {
    // The state can refuse a change; then nothing is redrawn or saved.
    if (state_->toggleColumn(key, visible)) {
        rebuild();
        state_->savePageViewPrefs();
    }
    // Needed above all after a refusal: the box has already flipped on the click, and this sets it
    // back to what the state holds.
    if (pageView_) pageView_->sync(*state_);
}

QAbstractItemModel *TableMakerFrame::tableModel() const { return model_; }

QTableView *TableMakerFrame::table() const { return table_; }

bool TableMakerFrame::eventFilter(QObject *watched, QEvent *event) {
    if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        if (QWidget *bar = field_->parentWidget()) {
            bar->setProperty("focused", event->type() == QEvent::FocusIn);
            // A selector on a dynamic property is not evaluated again when the property changes,
            // so the style has to be taken off and applied anew.
            bar->style()->unpolish(bar);
            bar->style()->polish(bar);
        }
    }
    // The event is only observed, so the field still handles its own focus change.
    return QWidget::eventFilter(watched, event);
}

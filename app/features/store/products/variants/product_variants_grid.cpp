/*
 * Shows a product's variant options as an editable table, one row per option. The values live in
 * ProductVariantsModel: the table model reads and writes a cell's text there under a key made of
 * option id and field, and the column table says which field a column stands for. The delegate
 * paints the cells and commits each keystroke of an editor through setData, while the view handles
 * keys, focus and height and reports presses of button cells as cellActivated. Signals of the
 * variants model repaint single columns; a changed list of options needs reload() and then
 * fitRows().
 */
#include "features/store/products/variants/product_variants_grid.h"

#include "core/theme/app_theme.h"
#include "core/utils/async.h"
#include "core/widgets/line_icons.h"
#include "features/store/products/rules/product_thumbs.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace grid = product_variants_grid;
namespace pv = product_variants;
using Field = product_variants::Field;

namespace product_variants_grid {

namespace {

// Indexed directly by column number, so the rows must stand in the order of the column enum. Each
// row gives title, width, field, unit, hint and tooltip. A column without a field has no key.
// Texts are empty rather than null because data() and paint() dereference the tooltip and the hint
// to see whether there is one.
const ColumnSpec kColumns[columnCount] = {
    {"Option", 150, std::nullopt, "", "", ""},
    {"Image", 76, std::nullopt, "", "", "Image"},
    {"Description", 104, Field::desc, "", "", "Description"},
    {"Highlights", 100, Field::high, "", "", "Highlights"},
    {"Specifications", 120, Field::spec, "", "", "Specifications"},
    {"Selling Price", 112, Field::price, "", "", ""},
    {"Compare at", 104, Field::compare, "", "", ""},
    {"Packaging", 100, Field::pack, "", "", ""},
    {"Cost / item", 100, Field::cost, "", "", ""},
    {"Weight", 100, Field::weight, "kg", "", ""},
    {"Length", 100, Field::length, "cm", "", ""},
    {"Width", 100, Field::width, "cm", "", ""},
    {"Height", 100, Field::height, "cm", "", ""},
    {"SKU", 150, Field::sku, "", "", ""},
    {"MFG", 124, Field::mfg, "", "YYYY-MM-DD", ""},
    {"EXP", 124, Field::exp, "", "YYYY-MM-DD", ""},
    {"Batch", 112, Field::batch, "", "", ""},
    {"Stock", 96, Field::stock, "", "", ""},
    {"Alert", 96, Field::alert, "", "", ""},
    {"Action", 88, std::nullopt, "", "", ""},
};

} // namespace

// A number out of range gives the nearest column, so -1 gives "Option" and the array is not read
// past its ends.
const ColumnSpec &column(int c) { return kColumns[std::clamp(c, 0, columnCount - 1)]; }

// Relies on the enum order: the columns from price to alert are all editable. data() and setData()
// dereference the field of such a column without a test, so a column added within this range needs
// a field.
bool isEditable(int c) { return c >= price && c <= alert; }

bool isAction(int c) { return c == image || c == description || c == highlights || c == specifications || c == action; }

// The widths above add up to 2156 pixels.
int contentWidth() {
    int sum = 0;
    for (const auto &c : kColumns) sum += c.width;
    return sum;
}

} // namespace product_variants_grid

namespace {

QString qtext(const std::string &s) { return QString::fromStdString(s); }

constexpr int kBoxHeight = 34;
constexpr int kIconButton = 34;

// The box an editable cell is drawn in and edited in.
QRect boxOf(const QRect &cell) {
    const int top = cell.top() + (cell.height() - kBoxHeight) / 2;
    // Five pixels stay free on either side: a cell 112 wide gives a box 102 wide.
    return QRect(cell.left() + 5, top, cell.width() - 10, kBoxHeight);
}

QRect centred(const QRect &cell, int side) {
    return QRect(cell.left() + (cell.width() - side) / 2, cell.top() + (cell.height() - side) / 2, side, side);
}

// A cell editor: the dense field with the column's unit after the number.
class CellEdit : public QLineEdit {
public:
    CellEdit(const QString &suffix, QWidget *parent) : QLineEdit(parent), suffix_(suffix) {
        setProperty("dense", true);
        setObjectName(QStringLiteral("variantCellEditor"));
        // The right margin keeps the typed text from running under the unit that paintEvent draws.
        if (!suffix_.isEmpty()) setTextMargins(0, 0, fontMetrics().horizontalAdvance(suffix_) + 6, 0);
    }

protected:
    void paintEvent(QPaintEvent *e) override {
        // The unit is painted over the finished field and is not part of text(), so it does not
        // reach the model with the number.
        QLineEdit::paintEvent(e);
        if (suffix_.isEmpty()) return;
        QPainter p(this);
        p.setPen(AppTheme::light().colors().onSurfaceMuted);
        p.drawText(rect().adjusted(0, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter, suffix_);
    }

private:
    QString suffix_;
};

} // namespace

// --- Table model -------------------------------------------------------------------------

VariantOptionsTableModel::VariantOptionsTableModel(ProductVariantsModel *variants, QPointer<AuthController> auth,
                                                   QObject *parent)
    : QAbstractTableModel(parent), variants_(variants),
      thumbs_(std::make_shared<store_products_detail::ProductThumbs>(grid::kThumbSize, 6)) {
    // The hook is stored inside the thumbs themselves: a shared pointer captured in it would form
    // a cycle and keep them alive for good. The model is held by a QPointer because a fetch can
    // end after it is gone.
    std::weak_ptr<store_products_detail::ProductThumbs> weak = thumbs_;
    QPointer<VariantOptionsTableModel> self = this;
    thumbs_->fetch = [auth, weak, self](const QString &url) {
        auto repaint = [self] {
            // Several rows may show the same address, so the whole image column is announced. With
            // no rows left there is no valid index to announce.
            if (self && self->rowCount() > 0)
                emit self->dataChanged(self->index(0, grid::image), self->index(self->rowCount() - 1, grid::image));
        };
        async::detached(store_products_detail::fetchThumb(auth, weak, url, std::move(repaint)));
    };
    // Holds the saving state last shown, against which savingChanged() compares.
    saving_ = variants_ && variants_->saving();
    connect(variants, &ProductVariantsModel::optionChanged, this, &VariantOptionsTableModel::optionChanged);
    connect(variants, &ProductVariantsModel::changed, this, &VariantOptionsTableModel::savingChanged);
}

VariantOptionsTableModel::~VariantOptionsTableModel() = default;

int VariantOptionsTableModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid() || !variants_) return 0;
    return static_cast<int>(variants_->options().size());
}

int VariantOptionsTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : grid::columnCount;
}

// Gives 0 for a row out of range or when there is no variants model.
int64_t VariantOptionsTableModel::optionIdAt(int row) const {
    if (!variants_ || row < 0 || row >= rowCount()) return 0;
    return variants_->options()[static_cast<size_t>(row)].id;
}

QVariant VariantOptionsTableModel::data(const QModelIndex &index, int role) const {
    // A role that a column does not serve gives an invalid value here and below, which the
    // delegate reads as false, a null picture or an empty text.
    if (!index.isValid() || !variants_ || index.row() >= rowCount()) return {};
    const LocalProductOption &o = variants_->options()[static_cast<size_t>(index.row())];
    const grid::ColumnSpec &spec = grid::column(index.column());
    switch (role) {
    case grid::OptionIdRole: return QVariant::fromValue<qlonglong>(o.id);
    case grid::SavingRole: return saving_;
    case grid::KeyRole:
        return spec.field ? QVariant(qtext(pv::fieldKey(o.id, *spec.field))) : QVariant();
    case grid::HasTextRole:
        // Numeric columns have no such state. The delegate asks for it in the three text columns
        // to choose between the "edit" and "add" icons.
        return spec.field && !pv::isNumeric(*spec.field) ? QVariant(variants_->hasText(o.id, *spec.field)) : QVariant();
    case Qt::ToolTipRole:
        return *spec.tooltip ? QVariant(QString::fromLatin1(spec.tooltip)) : QVariant();
    default: break;
    }
    if (index.column() == grid::image && (role == grid::ThumbRole || role == grid::ThumbIconRole)) {
        // Trimmed so that an address made of blanks counts as none, both for the lookup and for
        // the choice of icon.
        const QString url = qtext(o.remoteImageUrl.value_or("")).trimmed();
        // This lookup can start a fetch, so painting a row is what loads its photo; the repaint
        // hook then brings the view back here.
        const QPixmap picture = thumbs_->picture(qtext(o.localImagePath.value_or("")), url);
        if (role == grid::ThumbRole) return picture.isNull() ? QVariant() : QVariant(picture);
        // A photo that cannot be shown: the plain picture; none at all: add one.
        return url.isEmpty() ? QStringLiteral("add_photo") : QStringLiteral("image");
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    if (index.column() == grid::option) return qtext(pv::displayName(o.name));
    if (index.column() == grid::action) return QStringLiteral("Save");
    if (!grid::isEditable(index.column())) return {};
    // A key without an entry gives a null pointer and shows as an empty cell.
    const std::string *text = variants_->fieldText(pv::fieldKey(o.id, *spec.field));
    return text ? qtext(*text) : QString();
}

bool VariantOptionsTableModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    // An invalid index has column -1 and fails isEditable, so its row is not used as a subscript.
    if (role != Qt::EditRole || !variants_ || !grid::isEditable(index.column()) || index.row() >= rowCount())
        return false;
    const LocalProductOption &o = variants_->options()[static_cast<size_t>(index.row())];
    const std::string key = pv::fieldKey(o.id, *grid::column(index.column()).field);
    const std::string text = value.toString().toStdString();
    const std::string *current = variants_->fieldText(key);
    // The delegate commits at each keystroke and the view again when the editor closes. The
    // repeated text stops here, so it does not count as another edit. A key without an entry goes
    // through even when the text is empty.
    if (current && *current == text) return true;
    variants_->typeInCell(key, text);
    return true;
}

Qt::ItemFlags VariantOptionsTableModel::flags(const QModelIndex &index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Button cells are enabled like the others, so they can become the current cell and be reached
    // and pressed by keyboard.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (grid::isEditable(index.column())) f |= Qt::ItemIsEditable;
    return f;
}

QVariant VariantOptionsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= grid::columnCount) return {};
    if (role == Qt::DisplayRole) return QString::fromLatin1(grid::column(section).title);
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

// The number of rows is read live from the variants model, and this reset is what tells the view
// that options were added, removed or reordered. A reset closes an open editor and drops the
// current cell, so changes of a text or picture go through optionChanged() instead.
void VariantOptionsTableModel::reload() {
    beginResetModel();
    saving_ = variants_ && variants_->saving();
    endResetModel();
}

void VariantOptionsTableModel::optionChanged(int64_t optionId) {
    // The signal names an option, not a row, so the row is searched for; an unknown id changes
    // nothing. The announced range needs the columns from image to specifications to stay side by
    // side.
    for (int row = 0; row < rowCount(); ++row) {
        if (optionIdAt(row) != optionId) continue;
        // The picture and the three text buttons follow; the typed cell shows itself.
        emit dataChanged(index(row, grid::image), index(row, grid::specifications));
    }
}

void VariantOptionsTableModel::savingChanged() {
    const bool saving = variants_ && variants_->saving();
    // The variants model's changed() says nothing about what changed, so the action column is
    // repainted only when the saving state has flipped. Without rows the state is just remembered,
    // as there is no index to announce.
    if (saving == saving_ || rowCount() == 0) {
        saving_ = saving;
        return;
    }
    saving_ = saving;
    emit dataChanged(index(0, grid::action), index(rowCount() - 1, grid::action));
}

// --- Delegate ----------------------------------------------------------------------------

QWidget *VariantOptionsDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const {
    // A null editor keeps the cell closed to editing, whichever trigger the view acted on.
    if (!grid::isEditable(index.column())) return nullptr;
    const grid::ColumnSpec &spec = grid::column(index.column());
    auto *edit = new CellEdit(QString::fromLatin1(spec.suffix), parent);
    edit->setPlaceholderText(QString::fromLatin1(spec.hint));
    // Affects on-screen keyboards only; other characters can still be typed.
    if (spec.field && pv::isNumeric(*spec.field)) edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Every keystroke reaches the model at once: typing marks the option as edited, and a
    // button pressed next sees what was typed.
    QPointer<CellEdit> guard = edit;
    // textEdited fires for the user's typing and not for setText, so filling the editor in
    // setEditorData writes nothing back.
    connect(edit, &QLineEdit::textEdited, this, [this, guard] {
        // commitData is a non-const signal and createEditor is const, hence the cast.
        if (guard) emit const_cast<VariantOptionsDelegate *>(this)->commitData(guard);
    });
    return edit;
}

void VariantOptionsDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const {
    auto *edit = qobject_cast<QLineEdit *>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    // Setting the same text again would move the cursor to the end and clear the undo history,
    // which would disturb typing in the middle of a value.
    if (edit && edit->text() != text) edit->setText(text);
}

void VariantOptionsDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const {
    if (auto *edit = qobject_cast<QLineEdit *>(editor)) model->setData(index, edit->text(), Qt::EditRole);
}

void VariantOptionsDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                  const QModelIndex &) const {
    // The same box that paint() draws, so the editor opens exactly over the painted field.
    editor->setGeometry(boxOf(option.rect));
}

QSize VariantOptionsDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const {
    return {grid::column(index.column()).width, grid::kRowHeight};
}

void VariantOptionsDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto c = AppTheme::light().colors();
    const QRect cell = option.rect;
    const int col = index.column();
    const bool focus = option.state & QStyle::State_HasFocus;
    // The view passes the same painter on to the next cells, so pen, brush, font and hints are put
    // back at the end. Each branch below paints one kind of cell and leaves in ring the rectangle
    // for the focus frame.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->fillRect(cell, index.row() % 2 ? QColor::fromRgb(0xF8, 0xFA, 0xFB) : c.surface);
    p->setPen(c.divider);
    p->drawLine(cell.bottomLeft(), cell.bottomRight());

    QRect ring;
    if (col == grid::option) {
        QFont f = option.font;
        f.setWeight(QFont::DemiBold);
        p->setFont(f);
        p->setPen(c.onSurface);
        const QRect text = cell.adjusted(12, 0, -6, 0);
        // Shortened by the metrics of the bold font that draws it; those in option belong to the
        // normal weight and could let a long name overrun.
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(f).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        ring = cell.adjusted(2, 2, -2, -2);
    } else if (col == grid::image) {
        const QRect box = centred(cell, grid::kThumbSize);
        const QPixmap picture = index.data(grid::ThumbRole).value<QPixmap>();
        QPainterPath clip;
        // The path is filled and outlined but not set as the painter's clip: the pictures come
        // from the thumbs already rounded with the same radius of 6.
        clip.addRoundedRect(QRectF(box), 6, 6);
        if (!picture.isNull()) {
            p->drawPixmap(box, picture);
        } else {
            p->fillPath(clip, c.surfaceVariant);
            const QString icon = index.data(grid::ThumbIconRole).toString();
            // Asked for at the pixel ratio of the paint device, so the icon stays sharp on dense
            // screens.
            p->drawPixmap(centred(box, 24), line_icons::pixmap(icon, c.onSurfaceMuted, 24, p->device()->devicePixelRatioF()));
        }
        p->setPen(QPen(c.outline, 1));
        p->setBrush(Qt::NoBrush);
        p->drawPath(clip);
        ring = box.adjusted(-3, -3, 3, 3);
    } else if (col == grid::description || col == grid::highlights || col == grid::specifications) {
        const QRect button = centred(cell, kIconButton);
        const bool has = index.data(grid::HasTextRole).toBool();
        p->setPen(Qt::NoPen);
        // An option with text gets the accent colours and the "edit" icon, one without gets muted
        // colours and "add".
        p->setBrush(has ? c.primaryContainer : c.surfaceVariant);
        p->drawEllipse(button);
        const QColor ink = has ? c.primary : c.onSurfaceMuted;
        p->drawPixmap(centred(button, 18), line_icons::pixmap(has ? QStringLiteral("edit") : QStringLiteral("add"), ink,
                                                               18, p->device()->devicePixelRatioF()));
        ring = button.adjusted(-2, -2, 2, 2);
    } else if (col == grid::action) {
        const bool saving = index.data(grid::SavingRole).toBool();
        QFont f = option.font;
        f.setWeight(QFont::DemiBold);
        p->setFont(f);
        // An empty rectangle at the centre, grown by 30 and 16 each way, gives a button of 60 by
        // 32.
        const QRect button = centred(cell, 0).adjusted(-30, -16, 30, 16);
        // Saving changes only the look, with no hover fill and muted ink. The cell stays enabled,
        // and a press still emits cellActivated.
        if (!saving && (option.state & QStyle::State_MouseOver)) {
            p->setPen(Qt::NoPen);
            p->setBrush(c.primaryContainer);
            p->drawRoundedRect(button, AppTheme::Radius::sm, AppTheme::Radius::sm);
        }
        p->setPen(saving ? c.disabled : c.primary);
        p->drawText(button, Qt::AlignCenter, index.data().toString());
        ring = button.adjusted(-1, -1, 1, 1);
    } else {
        const QRect box = boxOf(cell);
        const grid::ColumnSpec &spec = grid::column(col);
        p->setPen(QPen(c.outline, 1));
        p->setBrush(c.surface);
        // The half pixel inset puts the pen of width 1 on pixel centres, so the outline is sharp
        // and stays inside the box.
        p->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), AppTheme::Radius::sm, AppTheme::Radius::sm);
        const QString suffix = QString::fromLatin1(spec.suffix);
        // Uses the same gap of 6 as the editor's margin. In a column 100 wide the box is 90 and a
        // plain value gets 72 of it; a unit takes its own width and the gap off that.
        const int suffixWidth = suffix.isEmpty() ? 0 : option.fontMetrics.horizontalAdvance(suffix) + 6;
        QRect text = box.adjusted(9, 0, -9 - suffixWidth, 0);
        const QString value = index.data().toString();
        p->setFont(option.font);
        // The hint shows only for an empty value in a column that has one; the open editor shows
        // it as its placeholder.
        if (value.isEmpty() && *spec.hint) {
            p->setPen(c.onSurfaceMuted);
            p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(spec.hint));
        } else {
            p->setPen(c.onSurface);
            p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                        option.fontMetrics.elidedText(value, Qt::ElideRight, text.width()));
        }
        if (!suffix.isEmpty()) {
            p->setPen(c.onSurfaceMuted);
            p->drawText(box.adjusted(0, 0, -9, 0), Qt::AlignRight | Qt::AlignVCenter, suffix);
        }
        ring = box;
    }
    if (focus) {
        p->setPen(QPen(c.primary, 2));
        p->setBrush(Qt::NoBrush);
        // A pen of 2 reaches one pixel to either side of its line, so the inset of one keeps the
        // frame within ring. It is drawn last to lie over the cell's content.
        p->drawRoundedRect(QRectF(ring).adjusted(1, 1, -1, -1), AppTheme::Radius::sm, AppTheme::Radius::sm);
    }
    p->restore();
}

// --- View --------------------------------------------------------------------------------

VariantOptionsGrid::VariantOptionsGrid(QWidget *parent) : QTableView(parent) {
    setObjectName(QStringLiteral("variantOptionsGrid"));
    setItemDelegate(new VariantOptionsDelegate(this));
    // The current cell alone drives keys, editing and the focus frame, so nothing is ever shown as
    // selected.
    setSelectionMode(QAbstractItemView::NoSelection);
    // CurrentChanged opens the editor as soon as a cell becomes current, so a click or Tab lets
    // the user type at once. The other triggers open it again after it was closed on the same
    // cell.
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setShowGrid(false);
    setWordWrap(false);
    setMouseTracking(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Being always there, the bar has a fixed share in the height that fitRows() works out.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(grid::kRowHeight);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The mouse's way to the signal that keyPressEvent emits for keys; clicks on the option name
    // and the fields are left out.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && grid::isAction(index.column())) emit cellActivated(index.row(), index.column());
    });
}

// Needs the model to be set first, as the header has no columns to size before that. The height
// follows the number of rows at the time of the call, so it has to be called again when that
// number changes.
void VariantOptionsGrid::fitRows() {
    for (int c = 0; c < grid::columnCount; ++c) setColumnWidth(c, grid::column(c).width);
    // Beyond kVisibleRows the grid stops growing and scrolls; without rows only the header, the
    // scroll bar and the frame remain.
    const int rows = std::min(model() ? model()->rowCount() : 0, grid::kVisibleRows);
    const int header = horizontalHeader()->sizeHint().height();
    const int bar = horizontalScrollBar()->sizeHint().height();
    setFixedHeight(header + rows * grid::kRowHeight + bar + 2 * frameWidth());
}

void VariantOptionsGrid::keyPressEvent(QKeyEvent *event) {
    const QModelIndex current = currentIndex();
    const bool press = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (press && event->modifiers() == Qt::NoModifier && current.isValid()) {
        // The event is not passed on after a press, so the base class does not act on the same key
        // a second time.
        if (grid::isAction(current.column())) {
            emit cellActivated(current.row(), current.column());
            event->accept();
            return;
        }
        // Space is left to the base class in an editable cell, where it is a character to type and
        // not a press.
        if (grid::isEditable(current.column()) && event->key() != Qt::Key_Space) {
            edit(current);
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

bool VariantOptionsGrid::focusNextPrevChild(bool next) {
    // Tab walks the cells and leaves the grid after its last cell (Shift+Tab before its first).
    const QModelIndex current = currentIndex();
    if (model() && current.isValid()) {
        const bool last = current.row() == model()->rowCount() - 1 && current.column() == grid::columnCount - 1;
        const bool first = current.row() == 0 && current.column() == 0;
        // QWidget's version is called on purpose: the table's own would wrap from the last cell to
        // the first and hold the focus. With 3 rows, Tab leaves from row 2, column 19, and
        // Shift+Tab from row 0, column 0.
        if ((next && last) || (!next && first)) return QWidget::focusNextPrevChild(next);
    }
    return QTableView::focusNextPrevChild(next);
}

void VariantOptionsGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
    // The base class goes first: it scrolls the grid to the cell and opens its editor, so
    // visualRect below gives the place after that scroll.
    QTableView::currentChanged(current, previous);
    if (!current.isValid()) return;
    // Scrolling inside the grid does not help when the grid itself lies outside the visible part
    // of the page, so the nearest scroll area around it is moved as well. Without one, nothing
    // more happens.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        auto *page = qobject_cast<QScrollArea *>(w);
        if (!page || !page->widget()) continue;
        const QRect cell = visualRect(current);
        // mapTo needs an ancestor of the viewport, which the page's widget is because the walk
        // goes up from the grid.
        const QPoint centre = viewport()->mapTo(page->widget(), cell.center());
        // The margins are half the cell and 8 more, so the whole cell comes into view and not just
        // its centre: a cell 112 wide asks for 64 pixels on either side.
        page->ensureVisible(centre.x(), centre.y(), cell.width() / 2 + 8, cell.height() / 2 + 8);
        return;
    }
}

/*
 * Arranges layout items as equal tiles in rows, deriving the column count and tile size from the
 * available width. Measuring and placing share layoutTiles(), so the height reported for a width
 * matches the arrangement made at that width. Empty items, such as hidden widgets, take no cell.
 */
#include "core/widgets/tile_flow_layout.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

TileFlowLayout::TileFlowLayout(int maxTileWidth, int height, double aspectRatio, int spacing, QWidget *parent)
    : QLayout(parent), maxTileWidth_(std::max(1, maxTileWidth)), height_(height),
      aspectRatio_(aspectRatio > 0 ? aspectRatio : 1.0), gap_(std::max(0, spacing)) {}

// The layout owns its items and deletes them here; the widgets they wrap belong to their parent
// widget.
TileFlowLayout::~TileFlowLayout() {
    while (QLayoutItem *item = takeAt(0)) delete item;
}

int TileFlowLayout::columnsFor(int width, int maxTileWidth, int spacing) {
    if (width <= 0) return 1;
    // A width of 500 with tiles of 200 and a gap of 10 gives 500 / 210 = 2.38, rounded up to 3
    // columns.
    return std::max(1, static_cast<int>(std::ceil(double(width) / double(maxTileWidth + spacing))));
}

QSize TileFlowLayout::tileSizeFor(int width) const {
    const int cols = columnsFor(width, maxTileWidth_, gap_);
    // Expects the width without margins. For 500 and 3 columns the gaps take 20, leaving 160 per
    // tile; an aspect ratio of 1.6 then gives a height of 100.
    const int w = std::max(1, (width - gap_ * (cols - 1)) / cols);
    const int h = height_ > 0 ? height_ : std::max(1, static_cast<int>(std::lround(w / aspectRatio_)));
    return QSize(w, h);
}

void TileFlowLayout::addItem(QLayoutItem *item) { items_.append(item); }
int TileFlowLayout::count() const { return static_cast<int>(items_.size()); }
QLayoutItem *TileFlowLayout::itemAt(int index) const { return index >= 0 && index < items_.size() ? items_[index] : nullptr; }
QLayoutItem *TileFlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}
Qt::Orientations TileFlowLayout::expandingDirections() const { return Qt::Horizontal; }

int TileFlowLayout::heightForWidth(int width) const { return layoutTiles(QRect(0, 0, width, 0), false); }

QSize TileFlowLayout::minimumSize() const {
    const QMargins m = contentsMargins();
    return QSize(std::min(maxTileWidth_, 120) + m.left() + m.right(), m.top() + m.bottom());
}

QSize TileFlowLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    // Asks for at most four tiles in a row at full width; further tiles wrap and add to the
    // height.
    const int cols = std::max(1, std::min(count(), 4));
    const int w = cols * maxTileWidth_ + (cols - 1) * gap_ + m.left() + m.right();
    return QSize(w, heightForWidth(w));
}

void TileFlowLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    layoutTiles(rect, true);
}

int TileFlowLayout::layoutTiles(const QRect &rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const QMargins m = contentsMargins();
    int shown = 0;
    for (QLayoutItem *item : items_)
        if (!item->isEmpty()) ++shown;
    // Leaving early keeps the formula below from subtracting a gap for zero rows, and an empty
    // layout takes just its margins.
    if (shown == 0) return m.top() + m.bottom();
    const int cols = columnsFor(area.width(), maxTileWidth_, gap_);
    const QSize tile = tileSizeFor(area.width());
    int index = 0;
    for (QLayoutItem *item : items_) {
        if (item->isEmpty()) continue;
        const int row = index / cols, col = index % cols;
        if (apply) item->setGeometry(QRect(area.x() + col * (tile.width() + gap_), area.y() + row * (tile.height() + gap_),
                                           tile.width(), tile.height()));
        ++index;
    }
    // Rounds up: 7 tiles in 3 columns make (7 + 2) / 3 = 3 rows. At height 100 and gap 10 that is
    // 320 plus margins.
    const int rows = (shown + cols - 1) / cols;
    return rows * tile.height() + (rows - 1) * gap_ + m.top() + m.bottom();
}

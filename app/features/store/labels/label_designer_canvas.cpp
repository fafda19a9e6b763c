/*
 * Shows the label being designed and turns mouse and toolbar input into changes of a
 * LabelTemplateDraft. LabelCanvasView paints the label and follows the pointer, leaving snapping,
 * resizing and clamping to the label_canvas geometry functions; LabelDesignerCanvas surrounds it
 * with the toolbar, the scroll area and the status line. Both work on the same draft through a
 * plain pointer, so it has to outlive them, and both report a change through hooks_.changed. The
 * draft holds the state: rebuild copies it into the controls and has the view measured and painted
 * again.
 */
#include "features/store/labels/label_designer_canvas.h"

#include "core/theme/app_theme.h"
#include "core/utils/json.h"
#include "core/widgets/pickers/pos_dropdown.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace label_canvas {

using T = AppTheme;
using label_template_designer::detail::hexToColor;

namespace {

// The zoom slider works in thousandths.
constexpr int kZoomSteps = 1000;
constexpr int kGridPickerWidth = 88;

// QFont::setPixelSize needs a size above zero, so a small scale falls back to the floor: with a
// floor of 7, 4.6 gives 7 and 8.6 gives 9.
int pixels(double v, int floor) { return std::max(floor, int(std::lround(v))); }

// A pixel column or row for a 1 px line at `at`, inside 0..extent - 1.
double lineCell(double at, double extent) { return std::clamp(std::floor(at), 0.0, std::max(0.0, extent - 1)); }

// The text broken into lines of `width`, at most `maxLines`; the last one cut with an
// ellipsis when more would follow.
QStringList wrapLines(const QString &text, const QFont &font, double width, int maxLines) {
    QString t = text;
    // QTextLayout breaks a line at a line separator, not at a newline character.
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFontMetricsF metrics(font);
    width = std::max(1.0, width);
    QTextLayout layout(t, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList out;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        const bool last = int(out.size()) == maxLines - 1;
        // True when text is left after this line, which on the last allowed line calls for the
        // ellipsis.
        const bool more = line.textStart() + line.textLength() < t.size();
        if (last && more) {
            // Takes all the remaining text, not just this line's part, so that elidedText sees it
            // is too long and cuts it. Separators become spaces because the result is a single
            // line.
            QString rest = t.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            out << metrics.elidedText(rest.trimmed(), Qt::ElideRight, width);
            break;
        }
        QString piece = t.mid(line.textStart(), line.textLength());
        // The separator belongs to the line it ends and must not be drawn with it.
        piece.remove(QChar::LineSeparator);
        out << piece.trimmed();
        if (last) break;
    }
    layout.endLayout();
    return out;
}

// Any value other than "center" and "right" counts as left.
Qt::Alignment alignmentOf(const std::string &align) {
    if (align == "center") return Qt::AlignHCenter;
    if (align == "right") return Qt::AlignRight;
    return Qt::AlignLeft;
}

// Identifies the pointer of a drag: the press stores this number, and moves and the release are
// compared with it. It is 0 when the event names no device.
int64_t pointerOf(const QMouseEvent *e) { return e->pointingDevice() ? e->pointingDevice()->systemId() : 0; }

} // namespace

// ---- painting ----

namespace paint {

// statusLine speaks of red guides, so that text and this colour belong together.
QColor guideColor() { return QColor(0xFF, 0x2D, 0x6F); }

void drawDashedLine(QPainter &p, QPointF from, QPointF to, const QColor &color) {
    // The longer travel decides the direction, as the lines passed in run along one axis. The
    // dashes are filled rectangles one pixel thick, which avoids a pen's placement around its
    // path.
    const bool vertical = std::abs(to.x() - from.x()) < std::abs(to.y() - from.y());
    const double length = vertical ? std::abs(to.y() - from.y()) : std::abs(to.x() - from.x());
    const double sign = (vertical ? to.y() - from.y() : to.x() - from.x()) < 0 ? -1 : 1;
    for (const auto &[a, b] : dashSpans(length)) {
        if (vertical) {
            const double y0 = from.y() + sign * a, y1 = from.y() + sign * b;
            // With a negative sign the dash runs backwards, so its ends are put in order to keep
            // the height positive.
            p.fillRect(QRectF(from.x(), std::min(y0, y1), 1, std::abs(y1 - y0)), color);
        } else {
            const double x0 = from.x() + sign * a, x1 = from.x() + sign * b;
            p.fillRect(QRectF(std::min(x0, x1), from.y(), std::abs(x1 - x0), 1), color);
        }
    }
}

void paintGrid(QPainter &p, QSizeF box, double pxPerMm, double gridMm) {
    // Also keeps the loops below finite, since a step of zero would never reach the far edge.
    if (!gridDrawn(pxPerMm, gridMm)) return;
    QColor line = T::light().colors().secondary;
    line.setAlphaF(0.18);
    const double step = gridMm * pxPerMm;
    // The half pixel of tolerance keeps the line on the far edge when i * step comes out slightly
    // too large. lineCell then brings it inside: on a 250 px box the line at 250 is drawn in
    // column 249.
    for (int i = 0; i * step <= box.width() + 0.5; ++i)
        p.fillRect(QRectF(lineCell(i * step, box.width()), 0, 1, box.height()), line);
    for (int i = 0; i * step <= box.height() + 0.5; ++i)
        p.fillRect(QRectF(0, lineCell(i * step, box.height()), box.width(), 1), line);
}

void paintGuides(QPainter &p, QSizeF box, double pxPerMm, const std::vector<LabelGuide> &guides) {
    if (pxPerMm <= 0) return;
    for (const LabelGuide &g : guides) {
        if (g.axis == "v") {
            // A guide on the label's right edge would fall just outside the box; lineCell moves it
            // to the last column.
            const double x = lineCell(g.at * pxPerMm, box.width());
            drawDashedLine(p, {x, 0}, {x, box.height()}, guideColor());
        } else {
            const double y = lineCell(g.at * pxPerMm, box.height());
            drawDashedLine(p, {0, y}, {box.width(), y}, guideColor());
        }
    }
}

// Draws in the label box's coordinates, so the painter must already be moved to the box's corner.
// The steps are background, border, then the content clipped to the object; save and restore keep
// the clip, pen and font from reaching the next object.
void paintObject(QPainter &p, const LabelCanvasObject &o, double scale, bool selected, const QFont &baseFont) {
    const auto c = T::light().colors();
    const QRectF r(o.x * scale, o.y * scale, o.w * scale, o.h * scale);
    p.save();
    // Selection wins over the fill of codes and images. An unselected text object gets no fill, so
    // what lies under it shows through.
    if (selected) {
        p.fillRect(r, c.highlightRow);
    } else if (o.isCode() || o.isImage()) {
        p.fillRect(r, c.surfaceVariant);
    }
    // Every border is drawn solid here, whatever style prints.
    double bw = 1;
    QColor bc = c.divider;
    if (selected) {
        bw = 2;
        bc = c.secondary;
    } else if (o.borderStyle != "none" && o.borderMm > 0) {
        // At 10 px per mm a 1 mm border is drawn 4 px wide; thin ones stay at 1 px so that they
        // remain visible.
        bw = std::max(1.0, o.borderMm * scale * 0.4);
        bc = hexToColor(o.borderColor, Qt::black);
    }
    p.setPen(QPen(bc, bw, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so moving the path in by half the width keeps the whole border
    // inside the object.
    p.drawRect(r.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2));
    p.setClipRect(r, Qt::IntersectClip);
    const QRectF content = r.adjusted(bw + 2, bw, -bw - 2, -bw);

    if (o.isCode()) {
        QFont valueFont = baseFont;
        valueFont.setPixelSize(pixels(o.fontMm * scale * 0.55, 7));
        const double valueHeight = o.showCodeText ? valueFont.pixelSize() : 0;
        const double gap = o.showCodeText ? o.codeTextPaddingMm * scale : 0;
        // What the value line and its gap leave over: a content height of 50 with a gap of 5 and
        // an 11 px value gives a block of 34. Without the value the block takes the whole height.
        const QRectF block(content.left(), content.top(), content.width(),
                           std::max(0.0, content.height() - gap - valueHeight));
        p.fillRect(block, c.disabledFill);
        QFont mark = baseFont;
        mark.setBold(true);
        mark.setPixelSize(pixels(o.h * scale * 0.28, 9));
        const bool qr = o.token == "{qr}";
        // The spacing spreads the bars of the pattern; the two letters of the QR mark keep their
        // normal distance.
        mark.setLetterSpacing(QFont::AbsoluteSpacing, qr ? 0 : 1);
        p.setFont(mark);
        p.setPen(c.onSurfaceMuted);
        // No code is encoded here: a QR object shows the letters and any other code shows the same
        // bar pattern, whatever its value.
        p.drawText(block, Qt::AlignCenter, qr ? QStringLiteral("QR") : QStringLiteral("|||| ||||"));
        if (o.showCodeText) {
            p.setFont(valueFont);
            p.setPen(c.onSurface);
            // When the object is too low for block and value, the block shrinks to nothing and the
            // clip cuts what still sticks out.
            const QRectF line(content.left(), block.bottom() + gap, content.width(), valueHeight);
            p.drawText(line, Qt::AlignCenter,
                       QFontMetricsF(valueFont).elidedText(QStringLiteral("VALUE"), Qt::ElideRight, line.width()));
        }
        p.restore();
        return;
    }

    QString text;
    // Free text shows its own words, or "Text" while it is empty. Other objects, images included,
    // show their title, or the token when the title is blank.
    if (o.token == "text") {
        text = o.customText.empty() ? QStringLiteral("Text") : QString::fromStdString(o.customText);
    } else {
        text = QString::fromStdString(json_util::trim(o.title).empty() ? o.token : o.title);
    }
    QFont font = baseFont;
    font.setPixelSize(pixels(o.fontMm * scale * 0.7, 8));
    font.setBold(o.fontWeight == "bold");
    font.setItalic(o.fontStyle == "italic");
    const QStringList lines = wrapLines(text, font, content.width(), 3);
    const double lineHeight = font.pixelSize() * 1.1;
    // Centres the lines as one group: three lines of a 10 px font are 33 px high and start 16.5 px
    // above the middle. Lines that do not fit are cut evenly at top and bottom.
    const double top = content.center().y() - lineHeight * double(lines.size()) / 2;
    p.setFont(font);
    p.setPen(hexToColor(o.color, c.onSurface));
    for (int i = 0; i < lines.size(); ++i) {
        const QRectF line(content.left(), top + i * lineHeight, content.width(), lineHeight);
        p.drawText(line, alignmentOf(o.align) | Qt::AlignVCenter, lines[i]);
    }
    p.restore();
}

void paintHandles(QPainter &p, const QRectF &rect) {
    const auto c = T::light().colors();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(c.secondary, 2));
    p.setBrush(c.surface);
    for (const char *dir : handleNames()) {
        const QPointF at = handleCentre(rect, dir);
        // The same square as LabelCanvasView::handleRect, so a handle is hit where it is seen; the
        // inset keeps the 2 px pen inside it.
        const QRectF square(at.x() - kHandlePx / 2, at.y() - kHandlePx / 2, kHandlePx, kHandlePx);
        p.drawRoundedRect(square.adjusted(1, 1, -1, -1), 2.5, 2.5);
    }
    p.restore();
}

} // namespace paint

// ---- the drawing area's content ----

LabelCanvasView::LabelCanvasView(LabelTemplateDraft *draft, CanvasHooks hooks, QWidget *parent)
    : QWidget(parent), draft_(draft), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("labelCanvasView"));
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, moves arrive only while a button is held and the cursor would not change
    // over objects and handles.
    setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent has to fill the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSizeF LabelCanvasView::boxSize() const {
    const double s = pxPerMm(*draft_);
    return {draft_->labelW() * s, draft_->labelH() * s};
}

QSize LabelCanvasView::sizeHint() const {
    const QSizeF b = boxSize();
    // Rounded up so that a part pixel is not cut off. A 50 × 25 mm label at zoom 1 is 250 × 125 px
    // and asks for 306 × 181.
    return {int(std::ceil(b.width())) + 2 * kBoxMarginPx, int(std::ceil(b.height())) + 2 * kBoxMarginPx};
}

QSize LabelCanvasView::minimumSizeHint() const { return sizeHint(); }

QRectF LabelCanvasView::boxRect() const {
    const QSizeF b = boxSize();
    // Centres the label in a larger view and never goes below the margin. Whole pixels keep the
    // label's edges sharp: a 250 px box in a 400 px view starts at 75.
    const double x = std::max<double>(kBoxMarginPx, std::floor((width() - b.width()) / 2));
    const double y = std::max<double>(kBoxMarginPx, std::floor((height() - b.height()) / 2));
    return {QPointF(x, y), b};
}

// In widget coordinates, for comparing with the pointer; paintObject works from the box's corner
// instead.
QRectF LabelCanvasView::objectRect(const LabelCanvasObject &o) const {
    const double s = pxPerMm(*draft_);
    return QRectF(o.x * s, o.y * s, o.w * s, o.h * s).translated(boxRect().topLeft());
}

QRectF LabelCanvasView::handleRect(const LabelCanvasObject &o, const std::string &dir) const {
    const QPointF at = handleCentre(objectRect(o), dir);
    return {at.x() - kHandlePx / 2, at.y() - kHandlePx / 2, kHandlePx, kHandlePx};
}

void LabelCanvasView::refresh() {
    updateGeometry();
    // The scroll area may shrink its widget down to this size and scrolls beyond it, so it has to
    // follow each change of zoom or label size.
    setMinimumSize(sizeHint());
    update();
}

// Only the selected object has handles. They reach half their side beyond the object, so a
// position just outside it can still hit one.
std::optional<std::string> LabelCanvasView::handleAt(QPointF pos) const {
    const LabelCanvasObject *o = draft_->selected();
    if (!o) return std::nullopt;
    for (const char *dir : handleNames())
        if (handleRect(*o, dir).contains(pos)) return std::string(dir);
    return std::nullopt;
}

const LabelCanvasObject *LabelCanvasView::objectAt(QPointF pos) const {
    // From the back, because paintEvent draws in list order and the last object lies on top.
    for (auto it = draft_->objects.rbegin(); it != draft_->objects.rend(); ++it)
        if (objectRect(*it).contains(pos)) return &*it;
    return nullptr;
}

// Keeps the painted grid between paints, as a drag repaints often while the grid stays the same.
// It is drawn again when size, scale or step differs; anything else that came to affect the grid's
// look would have to join this test.
const QImage &LabelCanvasView::gridLayer(QSize size, double scale, double step) {
    if (grid_.isNull() || size != gridSize_ || scale != gridScale_ || step != gridStep_) {
        // At least one pixel, since a painter cannot work on an empty image.
        grid_ = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        grid_.fill(Qt::transparent);
        QPainter p(&grid_);
        paint::paintGrid(p, QSizeF(size), scale, step);
        gridSize_ = size;
        gridScale_ = scale;
        gridStep_ = step;
    }
    return grid_;
}

// Paints from back to front: surroundings, shadow, label, grid, objects, handles, guides. The
// handles come after all objects so that an object on top of the selected one does not cover them.
void LabelCanvasView::paintEvent(QPaintEvent *) {
    const auto c = T::light().colors();
    QPainter p(this);
    p.fillRect(rect(), c.disabledFill);
    const QRectF box = boxRect();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    // The shadow is six rounded rectangles, the widest first, with alpha rising from 4 to 14. They
    // overlap, so it darkens towards the label, and it sits 3 px lower.
    for (int i = 6; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 4 + 2 * (6 - i)));
        p.drawRoundedRect(box.adjusted(-i, -i + 3, i, i + 3), i + 1, i + 1);
    }
    // Off again so that the one pixel lines below stay sharp.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(box, c.surface);
    p.setPen(c.outline);
    p.setBrush(Qt::NoBrush);
    // A one pixel outline reaches one pixel past its rectangle at the right and bottom, so this
    // places it just around the label and covers none of it.
    p.drawRect(box.adjusted(-1, -1, 0, 0));

    const double s = pxPerMm(*draft_);
    // From here on the origin is the label's corner, as the paint functions expect.
    p.translate(box.topLeft());
    if (gridActive(*draft_)) p.drawImage(0, 0, gridLayer(box.size().toSize(), s, draft_->gridMm));
    p.setRenderHint(QPainter::TextAntialiasing, true);
    for (const LabelCanvasObject &o : draft_->objects)
        paint::paintObject(p, o, s, draft_->selectedId && o.id == *draft_->selectedId, font());
    if (const LabelCanvasObject *o = draft_->selected())
        paint::paintHandles(p, QRectF(o->x * s, o->y * s, o->w * s, o->h * s));
    if (!draft_->guides.empty()) paint::paintGuides(p, box.size(), s, draft_->guides);
}

void LabelCanvasView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPointF pos = event->position();
    tapPending_ = false;
    // Handles are asked before objects, because they overlap the selected object and its
    // neighbours and would otherwise be hard to grab.
    std::optional<std::string> dir = handleAt(pos);
    const LabelCanvasObject *target = dir ? draft_->selected() : objectAt(pos);
    if (!target) {
        // A press on the bare label only prepares a tap; the selection is cleared on release. A
        // press outside the label does nothing.
        tapPending_ = boxRect().contains(pos);
        return;
    }
    if (hooks_.focusDesigner) hooks_.focusDesigner();
    setCursor(dir ? handleCursor(*dir) : Qt::SizeAllCursor);
    // Screen positions are used because the view itself can shift while a drag changes the layout,
    // which must not count as pointer travel.
    beginObjectPointer(*draft_, target->id, pointerOf(event), event->globalPosition(), dir.value_or(""));
    if (hooks_.changed) hooks_.changed();
}

void LabelCanvasView::mouseMoveEvent(QMouseEvent *event) {
    const QPointF pos = event->position();
    // During a drag the hover part below is skipped, so the cursor chosen at the press stays even
    // when the pointer leaves the object.
    if (draft_->drag.dragId) {
        if ((event->buttons() & Qt::LeftButton) &&
            updateObjectDrag(*draft_, pointerOf(event), event->globalPosition(), pxPerMm(*draft_)) && hooks_.changed)
            hooks_.changed();
        return;
    }
    if (const std::optional<std::string> dir = handleAt(pos)) {
        setCursor(handleCursor(*dir));
    } else if (objectAt(pos)) {
        setCursor(Qt::SizeAllCursor);
    } else {
        unsetCursor();
    }
}

void LabelCanvasView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // A tap needs both the press and the release on the label.
    const bool tap = tapPending_ && boxRect().contains(event->position());
    tapPending_ = false;
    if (draft_->drag.dragId) {
        // Another pointer's release leaves the running drag alone.
        if (!endObjectDrag(*draft_, pointerOf(event))) return;
        finishedPointer();
        if (hooks_.changed) hooks_.changed();
        return;
    }
    if (tap && deselectCanvas(*draft_)) {
        if (hooks_.focusDesigner) hooks_.focusDesigner();
        if (hooks_.changed) hooks_.changed();
    }
}

// Ends a drag whose release may not arrive. The object stays where it had got to, rounded and
// clamped as on a release, and does not return to its start. Without a drag only the pending tap
// is dropped.
void LabelCanvasView::cancelDrag() {
    tapPending_ = false;
    if (!draft_->drag.dragId) return;
    endObjectDrag(*draft_, std::nullopt);
    finishedPointer();
    if (hooks_.changed) hooks_.changed();
}

// The timer is bound to this view, so nothing runs if the view is destroyed first.
void LabelCanvasView::finishedPointer() {
    // On the next turn, so that the release cannot also count as a tap on the label.
    QTimer::singleShot(0, this, [this] { draft_->drag.pointerOnObject = false; });
}

void LabelCanvasView::hideEvent(QHideEvent *event) {
    cancelDrag();
    QWidget::hideEvent(event);
}

bool LabelCanvasView::event(QEvent *event) {
    // The window losing the pointer (another window on top) cancels the drag.
    if (event->type() == QEvent::WindowDeactivate) cancelDrag();
    return QWidget::event(event);
}

// ---- the column ----

LabelDesignerCanvas::LabelDesignerCanvas(LabelTemplateDraft *draft, CanvasHooks hooks, QWidget *parent)
    : QWidget(parent), draft_(draft), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("labelDesignerCanvas"));
    setFocusPolicy(Qt::NoFocus);
    const auto changed = [this] {
        if (hooks_.changed) hooks_.changed();
    };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("labelCanvasToolbar"));
    auto *row = new QHBoxLayout(toolbar);
    row->setContentsMargins(T::Spacing::md, T::Spacing::sm, T::Spacing::md, T::Spacing::sm);
    row->setSpacing(T::Spacing::sm);
    delete_ = new QPushButton(QStringLiteral("Delete"), toolbar);
    delete_->setObjectName(QStringLiteral("labelCanvasDelete"));
    T::setButtonKind(delete_, T::ButtonKind::outlined);
    zoomText_ = new QLabel(toolbar);
    zoomText_->setObjectName(QStringLiteral("labelCanvasZoomText"));
    // Room for the text at the largest zoom, so the slider does not change its width as the number
    // grows.
    zoomText_->setMinimumWidth(QFontMetrics(zoomText_->font()).horizontalAdvance(QStringLiteral("Zoom 250%")) + 4);
    zoom_ = new QSlider(Qt::Horizontal, toolbar);
    zoom_->setObjectName(QStringLiteral("labelCanvasZoom"));
    // From 600 to 2500 for zooms of 0.6 to 2.5.
    zoom_->setRange(int(kMinZoom * kZoomSteps), int(kMaxZoom * kZoomSteps));
    fit_ = new QPushButton(QStringLiteral("Fit"), toolbar);
    fit_->setObjectName(QStringLiteral("labelCanvasFit"));
    T::setButtonKind(fit_, T::ButtonKind::text);
    snap_ = new QCheckBox(QStringLiteral("Snap"), toolbar);
    snap_->setObjectName(QStringLiteral("labelCanvasSnap"));
    auto *gridText = new QLabel(QStringLiteral("Grid"), toolbar);
    grid_ = new PosDropdownButton<double>(toolbar);
    grid_->setObjectName(QStringLiteral("labelCanvasGrid"));
    grid_->setFixedWidth(kGridPickerWidth);
    // Off is stored as a step of 0, which gridActive treats as no grid.
    grid_->setItems({{0.0, QStringLiteral("Off")}, {0.5, QStringLiteral("0.5 mm")}, {1.0, QStringLiteral("1 mm")}});
    // The canvas column takes no keyboard focus: its keys are the designer's.
    for (QWidget *w : std::initializer_list<QWidget *>{delete_, zoom_, fit_, snap_, grid_}) w->setFocusPolicy(Qt::NoFocus);
    // In a dialog, Enter would otherwise press one of these buttons.
    for (QPushButton *b : {delete_, fit_}) b->setAutoDefault(false);
    row->addWidget(delete_);
    row->addSpacing(T::Spacing::sm);
    row->addWidget(zoomText_);
    row->addWidget(zoom_, 1);
    row->addWidget(fit_);
    row->addSpacing(T::Spacing::sm);
    row->addWidget(snap_);
    row->addSpacing(T::Spacing::sm);
    row->addWidget(gridText);
    row->addWidget(grid_);
    column->addWidget(toolbar);

    area_ = new QScrollArea(this);
    area_->setObjectName(QStringLiteral("labelCanvasArea"));
    area_->setFocusPolicy(Qt::NoFocus);
    area_->setFrameShape(QFrame::NoFrame);
    // Lets the view fill the area when the label is small, which gives boxRect the space to centre
    // it; scrolling starts when the view's minimum size is larger.
    area_->setWidgetResizable(true);
    view_ = new LabelCanvasView(draft_, hooks_, area_);
    area_->setWidget(view_);
    // Wheel events are caught at the viewport, before the area scrolls.
    area_->viewport()->installEventFilter(this);
    column->addWidget(area_, 1);

    status_ = new QLabel(this);
    // The line contains an object's title, which must not be read as markup.
    status_->setTextFormat(Qt::PlainText);
    status_->setObjectName(QStringLiteral("labelCanvasStatus"));
    T::setTextRole(status_, T::TextRole::caption);
    status_->setContentsMargins(T::Spacing::md, T::Spacing::xs, T::Spacing::md, T::Spacing::sm);
    // A long title then cannot force the whole column to become wider.
    status_->setMinimumWidth(1);
    column->addWidget(status_);

    connect(delete_, &QPushButton::clicked, this, [this, changed] {
        draft_->deleteSelected();
        changed();
    });
    connect(zoom_, &QSlider::valueChanged, this, [this, changed](int v) {
        draft_->zoom = double(v) / kZoomSteps;
        changed();
    });
    connect(fit_, &QPushButton::clicked, this, [this, changed] {
        // Returns to zoom 1, which is 5 px per mm, whatever the size of the area.
        draft_->zoom = 1.0;
        changed();
    });
    connect(snap_, &QCheckBox::toggled, this, [this, changed](bool on) {
        draft_->snap = on;
        changed();
    });
    grid_->setOnChanged([this, changed](std::optional<double> v) {
        draft_->gridMm = v.value_or(1.0);
        changed();
    });
    // Comes last because it uses all the widgets made above.
    rebuild();
}

// To be called after a change to the draft, wherever it came from, since the controls do not watch
// the draft themselves.
void LabelDesignerCanvas::rebuild() {
    delete_->setEnabled(draft_->selected() != nullptr);
    zoomText_->setText(QStringLiteral("Zoom ") + QString::number(std::lround(draft_->zoom * 100)) + QStringLiteral("%"));
    {
        // Without the blocker, setting the slider would run its handler, which writes the zoom
        // rounded to thousandths back to the draft and reports another change from inside this
        // update.
        const QSignalBlocker block(zoom_);
        zoom_->setValue(int(std::lround(draft_->zoom * kZoomSteps)));
    }
    {
        // Blocked for the same reason: toggled would report a change that nobody made.
        const QSignalBlocker block(snap_);
        snap_->setChecked(draft_->snap);
    }
    grid_->setValue(draft_->gridMm);
    view_->refresh();
    status_->setText(statusLine(*draft_));
}

bool LabelDesignerCanvas::eventFilter(QObject *watched, QEvent *event) {
    // The label stays under the pointer while it drags.
    if (watched == area_->viewport() && event->type() == QEvent::Wheel && draft_->drag.dragId) return true;
    return QWidget::eventFilter(watched, event);
}

} // namespace label_canvas

/*
 * Works out where label objects go while they are dragged, resized or moved by keys, and what the
 * canvas writes and draws about it, as free functions on a LabelTemplateDraft. A drag is
 * beginObjectPointer, then updateObjectDrag for the moves, then endObjectDrag, with the state
 * between them kept in d.drag. Each move is computed from the box and pointer position stored at
 * the press, so rounding does not add up from one move to the next. Moves pass through
 * snapPosition and resizes through resizedBox, and both are then clamped to the label.
 */
#include "features/store/labels/label_canvas_geometry.h"

#include <algorithm>
#include <cmath>

namespace label_canvas {
namespace {

bool has(const std::string &dir, char side) { return dir.find(side) != std::string::npos; }

// Points into d.objects, so the result must not be kept across a change of that list. Null without
// an id, or when no object has it.
LabelCanvasObject *objectById(LabelTemplateDraft &d, const std::optional<std::string> &id) {
    if (!id) return nullptr;
    for (LabelCanvasObject &o : d.objects)
        if (o.id == *id) return &o;
    return nullptr;
}

bool isQr(const LabelCanvasObject &o) { return o.token == "{qr}"; }

// One axis of snapPosition: the position `p` of an object of size `s` against the
// targets; the target found, if any.
std::optional<double> snapAxis(double &p, double s, const std::vector<double> &targets) {
    const std::array<double, 3> offsets = {0, s / 2, s};
    std::optional<double> bestTarget;
    double bestOffset = 0;
    double bestDistance = kSnapDistanceMm;
    bool found = false;
    for (const double target : targets) {
        for (const double offset : offsets) {
            const double distance = std::abs(p + offset - target);
            // At most the limit, and strictly better than the pair held.
            if (distance <= kSnapDistanceMm && (!found || distance < bestDistance)) {
                found = true;
                bestDistance = distance;
                bestTarget = target;
                bestOffset = offset;
            }
        }
    }
    // A 10 mm wide object at 19.7 on a 50 mm label has its centre at 24.7, 0.3 from the label's
    // centre, so p becomes 25 - 5 = 20.
    if (bestTarget) p = *bestTarget - bestOffset;
    return bestTarget;
}

} // namespace

double pxPerMm(const LabelTemplateDraft &d) { return d.zoom * kPxPerMmAtZoom1; }

bool gridActive(const LabelTemplateDraft &d) { return d.snap && d.gridMm > 0; }

double snapMm(const LabelTemplateDraft &d, double value) {
    if (!gridActive(d)) return value;
    return std::round(value / d.gridMm) * d.gridMm;
}

SnappedPosition snapPosition(const LabelTemplateDraft &d, const LabelCanvasObject &object, double x, double y) {
    SnappedPosition out{x, y, {}};
    if (!d.snap) return out;
    if (d.gridMm > 0) {
        // The targets are tried from the rounded position and may pull the object off the grid:
        // with a 0.5 mm grid and a 25.5 mm label, a 10 mm object at 7.5 goes to 7.75 to be
        // centred.
        out.x = snapMm(d, x);
        out.y = snapMm(d, y);
    }
    const double W = d.labelW(), H = d.labelH();
    std::vector<double> xs = {0, W / 2, W};
    std::vector<double> ys = {0, H / 2, H};
    for (const LabelCanvasObject &o : d.objects) {
        // Its own edges would otherwise be the nearest targets and hold it in place.
        if (o.id == object.id) continue;
        xs.insert(xs.end(), {o.x, o.x + o.w / 2, o.x + o.w});
        ys.insert(ys.end(), {o.y, o.y + o.h / 2, o.y + o.h});
    }
    if (const std::optional<double> at = snapAxis(out.x, object.w, xs)) out.guides.push_back({*at, "v"});
    if (const std::optional<double> at = snapAxis(out.y, object.h, ys)) out.guides.push_back({*at, "h"});
    return out;
}

LabelBox resizedBox(const LabelTemplateDraft &d, const LabelBox &start, const std::string &dir, double dx, double dy,
                    bool square) {
    LabelBox b = start;
    if (has(dir, 'e')) b.w = start.w + dx;
    if (has(dir, 's')) b.h = start.h + dy;
    // The right edge stays put: dx = -2 widens the box by 2 and moves x by -2.
    if (has(dir, 'w')) {
        b.w = start.w - dx;
        b.x = start.x + dx;
    }
    if (has(dir, 'n')) {
        b.h = start.h - dy;
        b.y = start.y + dy;
    }
    if (square) {
        // A 10 mm square at x = 20 pulled from "nw" by (-3, -1) gets side 13 and x = 20 + 10 - 13
        // = 17, so its right edge stays at 30.
        const double side = std::max(b.w, b.h);
        if (has(dir, 'w')) b.x = start.x + start.w - side;
        if (has(dir, 'n')) b.y = start.y + start.h - side;
        b.w = b.h = side;
    }
    if (gridActive(d)) {
        b.w = snapMm(d, b.w);
        b.h = snapMm(d, b.h);
        if (square) b.w = b.h = std::max(b.w, b.h);
    }
    // A side can be zero or negative here, after a handle was pulled past the opposite edge;
    // clampObjectBox raises it to the minimum.
    return b;
}

double clampX(const LabelTemplateDraft &d, const LabelCanvasObject &o, double x) {
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow;
    // an object wider than the label lands at 0.
    return std::clamp(x, 0.0, std::max(d.labelW() - o.w, 0.0));
}

double clampY(const LabelTemplateDraft &d, const LabelCanvasObject &o, double y) {
    return std::clamp(y, 0.0, std::max(d.labelH() - o.h, 0.0));
}

void clampObjectBox(const LabelTemplateDraft &d, LabelCanvasObject &o) {
    // The label is never below 8 mm, so the bounds never cross.
    o.w = std::clamp(o.w, kMinSideMm, d.labelW());
    o.h = std::clamp(o.h, kMinSideMm, d.labelH());
    // The place comes after the sides, because its upper bound depends on them.
    o.x = clampX(d, o, o.x);
    o.y = clampY(d, o, o.y);
}

// ---- the pointer ----

void beginObjectPointer(LabelTemplateDraft &d, const std::string &objectId, int64_t pointer, QPointF position,
                        const std::string &resizeDir) {
    d.drag.pointerOnObject = true;
    d.drag.dragMoved = false;
    d.selectedId = objectId;
    d.drag.dragId = objectId;
    d.drag.dragPointer = pointer;
    d.drag.dragStart = position;
    const LabelCanvasObject *o = objectById(d, objectId);
    // A copy, so that the changes made during the drag do not move its starting point.
    d.drag.startBox = o ? LabelBox{o->x, o->y, o->w, o->h} : LabelBox{};
    d.drag.resizeDir = resizeDir;
    d.guides.clear();
}

bool updateObjectDrag(LabelTemplateDraft &d, int64_t pointer, QPointF position, double scale) {
    LabelDragState &s = d.drag;
    // Ignores a move without a recorded press, one from another pointer, and a scale that could
    // not be divided by.
    if (!s.dragPointer || *s.dragPointer != pointer || !s.dragStart || scale <= 0) return false;
    LabelCanvasObject *o = objectById(d, s.dragId);
    if (!o) return false;
    double dx = position.x() - s.dragStart->x();
    double dy = position.y() - s.dragStart->y();
    if (!s.dragMoved) {
        // Once passed, the threshold no longer applies, so the object can be dragged back to its
        // start. The travel is not shortened by it: after 20 px at 5 px per mm the object has
        // moved 4 mm.
        if (std::abs(dx) + std::abs(dy) < kDragThresholdPx) return false;
        s.dragMoved = true;
    }
    dx /= scale;
    dy /= scale;
    const LabelBox &start = s.startBox;
    if (s.resizeDir.empty()) {
        const SnappedPosition p = snapPosition(d, *o, start.x + dx, start.y + dy);
        // Clamped after the snap, since a target can put the object outside, such as its start
        // edge on the label's far edge.
        o->x = clampX(d, *o, p.x);
        o->y = clampY(d, *o, p.y);
        d.guides = p.guides;
        return true;
    }
    const LabelBox b = resizedBox(d, start, s.resizeDir, dx, dy, isQr(*o));
    o->x = b.x;
    o->y = b.y;
    o->w = b.w;
    o->h = b.h;
    clampObjectBox(d, *o);
    d.guides.clear();
    return true;
}

bool endObjectDrag(LabelTemplateDraft &d, std::optional<int64_t> pointer) {
    LabelDragState &s = d.drag;
    if (s.dragPointer && pointer && *pointer != *s.dragPointer) return false;
    LabelCanvasObject *o = objectById(d, s.dragId);
    // A press that never became a drag leaves the object as it was, even off the grid.
    if (s.dragMoved && o) {
        if (!s.resizeDir.empty()) {
            o->w = snapMm(d, o->w);
            o->h = snapMm(d, o->h);
            if (isQr(*o)) o->w = o->h = std::max(o->w, o->h);
            clampObjectBox(d, *o);
        } else {
            // The grid is applied once more on release, also to a place taken from a guide, and
            // the clamp comes last.
            o->x = clampX(d, *o, snapMm(d, o->x));
            o->y = clampY(d, *o, snapMm(d, o->y));
        }
    }
    // The empty dragId is what tells the canvas that no drag is running.
    s.dragId.reset();
    s.dragPointer.reset();
    s.dragStart.reset();
    s.dragMoved = false;
    s.resizeDir.clear();
    d.guides.clear();
    return true;
}

bool deselectCanvas(LabelTemplateDraft &d) {
    if (d.drag.pointerOnObject || d.drag.dragId) return false;
    d.selectedId.reset();
    d.guides.clear();
    return true;
}

// ---- the keys ----

double arrowStep(const LabelTemplateDraft &d, bool shift) {
    if (shift) return std::max(d.gridMm, 1.0);
    return gridActive(d) ? d.gridMm : 0.5;
}

bool designerKey(LabelTemplateDraft &d, DesignerKey key, bool shift) {
    LabelCanvasObject *o = d.selected();
    if (!o) return false;
    const double step = arrowStep(d, shift);
    switch (key) {
    case DesignerKey::escape: d.selectedId.reset(); return true;
    case DesignerKey::erase: d.deleteSelected(); return true;
    // Arrows add the step without rounding: 2.3 with a 0.5 mm grid goes to 2.8.
    case DesignerKey::left: o->x = clampX(d, *o, o->x - step); return true;
    case DesignerKey::right: o->x = clampX(d, *o, o->x + step); return true;
    case DesignerKey::up: o->y = clampY(d, *o, o->y - step); return true;
    case DesignerKey::down: o->y = clampY(d, *o, o->y + step); return true;
    case DesignerKey::other: return false;
    }
    return false;
}

// ---- what is drawn ----

QString gridText(double gridMm) {
    QString t = QString::number(gridMm, 'g', 15);
    // Turns "1" into "1.0"; a number in exponent form is left alone.
    if (!t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e'))) t += QStringLiteral(".0");
    return t;
}

QString statusLine(const LabelTemplateDraft &d) {
    QString s = QStringLiteral("Label ") + QString::number(d.labelW(), 'f', 1) + QStringLiteral(" × ") +
                QString::number(d.labelH(), 'f', 1) + QStringLiteral(" mm • ") + QString::number(d.objects.size()) +
                QStringLiteral(" object(s)");
    if (const LabelCanvasObject *o = d.selected())
        s += QStringLiteral(" • Selected: ") + QString::fromStdString(o->title);
    if (gridActive(d)) s += QStringLiteral(" • Grid ") + gridText(d.gridMm) + QStringLiteral(" mm");
    if (d.snap) s += QStringLiteral(" • Red guides while dragging");
    return s;
}

bool gridDrawn(double pxPerMm, double gridMm) {
    // At zoom 0.6 a millimetre is 3 px, so a 0.5 mm grid (1.5 px) is left out and a 1 mm grid is
    // drawn.
    return pxPerMm > 0 && gridMm > 0 && gridMm * pxPerMm >= kMinGridSpacingPx;
}

std::vector<std::pair<double, double>> dashSpans(double length) {
    std::vector<std::pair<double, double>> out;
    // A length of 16 gives 0-4, 7-11 and 14-16.
    for (double from = 0; from < length; from += kDashPeriodPx) out.emplace_back(from, std::min(from + kDashPx, length));
    return out;
}

const std::array<const char *, 8> &handleNames() {
    // The order matters where handles overlap on a small object: the canvas takes the first one
    // hit.
    static const std::array<const char *, 8> names = {"nw", "n", "ne", "e", "se", "s", "sw", "w"};
    return names;
}

QPointF handleCentre(const QRectF &r, const std::string &dir) {
    // An edge handle names one axis only and sits at the middle of the other.
    const double x = has(dir, 'w') ? r.left() : has(dir, 'e') ? r.right() : r.center().x();
    const double y = has(dir, 'n') ? r.top() : has(dir, 's') ? r.bottom() : r.center().y();
    return {x, y};
}

Qt::CursorShape handleCursor(const std::string &dir) {
    if (dir == "nw" || dir == "se") return Qt::SizeFDiagCursor;
    if (dir == "ne" || dir == "sw") return Qt::SizeBDiagCursor;
    if (dir == "n" || dir == "s") return Qt::SizeVerCursor;
    return Qt::SizeHorCursor;
}

} // namespace label_canvas

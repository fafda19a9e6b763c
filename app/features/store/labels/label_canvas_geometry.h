#pragma once
// The label designer's canvas without its widgets: snapping to the grid and to the edges
// and centres of the label and the other objects, resizing by a handle, keeping objects
// inside the label, the pointer's press-drag-release on an object, the keys, the status
// line and what the grid and the guides draw. Millimetres throughout, pixels only where
// the pointer is concerned.
#include "features/store/labels/label_template_designer.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <Qt>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace label_canvas {

using label_template_designer::LabelTemplateDraft;

inline constexpr double kPxPerMmAtZoom1 = 5;
inline constexpr double kMinZoom = 0.6;
inline constexpr double kMaxZoom = 2.5;
// How far the pointer travels (|dx| + |dy|, pixels) before a press becomes a drag.
inline constexpr double kDragThresholdPx = 3;
// The farthest an edge or centre is pulled onto a target.
inline constexpr double kSnapDistanceMm = 0.45;
// The smallest side a resize leaves.
inline constexpr double kMinSideMm = 3;
// The free space around the label box in the drawing area, and a resize handle's side.
inline constexpr int kBoxMarginPx = 28;
inline constexpr double kHandlePx = 12;
// A guide's dash and the distance from one dash's start to the next.
inline constexpr double kDashPx = 4;
inline constexpr double kDashPeriodPx = 7;
// The grid is left out below this line spacing.
inline constexpr double kMinGridSpacingPx = 2;

// What the canvas and the panel ask of the designer around them.
struct CanvasHooks {
    std::function<void()> changed;        // the draft changed: show it everywhere
    std::function<void()> focusDesigner;  // the designer's keys should reach it now
};

double pxPerMm(const LabelTemplateDraft &d);
// The grid is in use (snapping and drawing) while snapping is on and the step is above 0.
bool gridActive(const LabelTemplateDraft &d);

// The nearest multiple of the grid (a half goes away from zero) while the grid is in
// use; else the value itself.
double snapMm(const LabelTemplateDraft &d, double value);

struct SnappedPosition {
    double x = 0;
    double y = 0;
    std::vector<LabelGuide> guides;  // the x axis's ("v") first, then the y axis's ("h")
};
// Where a move of `object` to (x, y) lands: the grid first, then per axis the pair of
// target (label edges and centre, then every other object's edges and centre) and anchor
// (the object's start edge, centre, end edge) closest within kSnapDistanceMm; the earlier
// pair wins a tie. Snapping off: the position itself, no guides.
SnappedPosition snapPosition(const LabelTemplateDraft &d, const LabelCanvasObject &object, double x, double y);

// The box a resize from `dir` gives for a pointer travel of (dx, dy) mm, before the box
// is kept inside the label: a QR code (`square`) takes the larger side and keeps the
// corner or edge opposite the handle; the grid rounds the sides while it is in use.
LabelBox resizedBox(const LabelTemplateDraft &d, const LabelBox &start, const std::string &dir, double dx, double dy,
                    bool square);

// Keeps an object inside the label: sides 3 mm..the label's, then the place.
void clampObjectBox(const LabelTemplateDraft &d, LabelCanvasObject &object);
// x within 0..max(label width - w, 0); y likewise.
double clampX(const LabelTemplateDraft &d, const LabelCanvasObject &object, double x);
double clampY(const LabelTemplateDraft &d, const LabelCanvasObject &object, double y);

// ---- the pointer ----

// A press on the object (or, with `resizeDir`, on one of its handles) selects it and
// starts a drag at `position` (screen pixels); the guides go.
void beginObjectPointer(LabelTemplateDraft &d, const std::string &objectId, int64_t pointer, QPointF position,
                        const std::string &resizeDir = {});
// A move of the pressed pointer at `scale` pixels per millimetre. True when it changed
// the object or the guides (a move within the threshold changes nothing).
bool updateObjectDrag(LabelTemplateDraft &d, int64_t pointer, QPointF position, double scale);
// The release or cancellation of `pointer` (none: whichever): a drag that moved is
// snapped to the grid and kept inside the label; the drag state and guides are cleared.
// False when another pointer was recorded. `pointerOnObject` stays on until the caller
// clears it on the next turn.
bool endObjectDrag(LabelTemplateDraft &d, std::optional<int64_t> pointer);
// A tap on the empty label clears the selection and the guides; ignored while an object
// holds the pointer. True when it did.
bool deselectCanvas(LabelTemplateDraft &d);

// ---- the keys ----

enum class DesignerKey { escape, erase, left, right, up, down, other };
// The step of an arrow key: with Shift the larger of the grid and 1 mm; else the grid
// while it is in use, else 0.5 mm.
double arrowStep(const LabelTemplateDraft &d, bool shift);
// A key pressed on the designer: Esc clears a selection, Delete/Backspace deletes the
// selected object, an arrow moves it by a step within the label. True when handled;
// nothing is handled without a selection.
bool designerKey(LabelTemplateDraft &d, DesignerKey key, bool shift);

// ---- what is drawn ----

// "Label 50.0 × 25.0 mm • 3 object(s) • Selected: Barcode • Grid 1.0 mm • Red guides while dragging".
QString statusLine(const LabelTemplateDraft &d);
// The grid step as the status line writes it: the shortest decimal form, at least one decimal.
QString gridText(double gridMm);
// Whether a grid of that step is drawn at that scale (spacing of 2 px or more).
bool gridDrawn(double pxPerMm, double gridMm);
// The dashes of a guide of `length` pixels, as (from, to) along the line: a 4 px dash
// every 7 px, the last one cut at the end.
std::vector<std::pair<double, double>> dashSpans(double length);

// The eight resize handles by name, corners and edge midpoints clockwise from the top left.
const std::array<const char *, 8> &handleNames();
// A handle's centre on an object drawn in `rect`.
QPointF handleCentre(const QRectF &rect, const std::string &dir);
// The resize cursor of a handle.
Qt::CursorShape handleCursor(const std::string &dir);

} // namespace label_canvas

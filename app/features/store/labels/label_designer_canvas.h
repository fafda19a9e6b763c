#pragma once
// The middle column of the label designer: a toolbar (Delete, zoom, Fit, Snap, Grid), the
// drawing area with the label at its zoom, and a status line. The label is one painted
// widget: the grid, the objects with their placeholders, the selected object's resize
// handles and the guides of a drag. It edits the designer's draft in place and reports
// every change, so the dialog can refresh the rest.
#include "features/store/labels/label_canvas_geometry.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPainter;
class QPushButton;
class QScrollArea;
class QSlider;
template <typename T> class PosDropdownButton;

namespace label_canvas {

// Drawing the label's layers, each on a painter whose origin is the label's top-left corner.
namespace paint {
// The guides' pink-red.
QColor guideColor();
// A 1 px line from `from` to `to` (vertical or horizontal) in dashes of dashSpans.
void drawDashedLine(QPainter &p, QPointF from, QPointF to, const QColor &color);
// 1 px lines at every grid step across a label box of `box` pixels; nothing below 2 px spacing.
void paintGrid(QPainter &p, QSizeF box, double pxPerMm, double gridMm);
void paintGuides(QPainter &p, QSizeF box, double pxPerMm, const std::vector<LabelGuide> &guides);
// One object as the designer shows it (a placeholder for codes).
void paintObject(QPainter &p, const LabelCanvasObject &o, double pxPerMm, bool selected, const QFont &baseFont);
// The eight handles around an object drawn in `rect`.
void paintHandles(QPainter &p, const QRectF &rect);
} // namespace paint

// The drawing area's content: the grey ground with the label box centred in it.
class LabelCanvasView : public QWidget {
    Q_OBJECT
public:
    LabelCanvasView(LabelTemplateDraft *draft, CanvasHooks hooks, QWidget *parent = nullptr);

    // The label box, an object and a handle in this widget's coordinates.
    QRectF boxRect() const;
    QRectF objectRect(const LabelCanvasObject &o) const;
    QRectF handleRect(const LabelCanvasObject &o, const std::string &dir) const;
    // Follows the draft's size and zoom.
    void refresh();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private:
    QSizeF boxSize() const;
    // The handle of the selected object under `pos`, else none.
    std::optional<std::string> handleAt(QPointF pos) const;
    // The topmost object under `pos`, else null.
    const LabelCanvasObject *objectAt(QPointF pos) const;
    void cancelDrag();
    void finishedPointer();
    const QImage &gridLayer(QSize size, double pxPerMm, double gridMm);

    LabelTemplateDraft *draft_;
    CanvasHooks hooks_;
    bool tapPending_ = false;
    // The grid drawn once per size, scale and step.
    QImage grid_;
    QSize gridSize_;
    double gridScale_ = 0;
    double gridStep_ = 0;
};

class LabelDesignerCanvas : public QWidget {
    Q_OBJECT
public:
    LabelDesignerCanvas(LabelTemplateDraft *draft, CanvasHooks hooks, QWidget *parent = nullptr);

    // Shows the draft: toolbar state, the label at its zoom, the status line.
    void rebuild();

    LabelCanvasView *view() const { return view_; }
    QScrollArea *area() const { return area_; }
    QLabel *status() const { return status_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LabelTemplateDraft *draft_;
    CanvasHooks hooks_;
    QPushButton *delete_ = nullptr;
    QLabel *zoomText_ = nullptr;
    QSlider *zoom_ = nullptr;
    QPushButton *fit_ = nullptr;
    QCheckBox *snap_ = nullptr;
    PosDropdownButton<double> *grid_ = nullptr;
    QScrollArea *area_ = nullptr;
    LabelCanvasView *view_ = nullptr;
    QLabel *status_ = nullptr;
};

} // namespace label_canvas

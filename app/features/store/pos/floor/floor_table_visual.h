#pragma once
// The small picture of one table in the floor's cards: a round wooden table seen from
// above with a chair per seat. A free seat is an empty green chair; an occupied one is a
// person in the table's status colour that bobs and glows with a slow pulse. It takes no
// input and knows nothing of bills: one flag and one name per seat, and the colour.
//
// QPainter has no blur: the shadow and the glow are sprites blurred once and cached by
// size and colour, never made per frame.
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

class QPainter;
class QVariantAnimation;

namespace floor_table_visual {

// One way of the pulse (0 to 1, or 1 to 0), linear, without end.
inline constexpr int kPulseMs = 1400;
inline constexpr double kShadowSigma = 3.0;
inline constexpr double kGlowSigma = 4.0;
inline constexpr int kIconSize = 28;
inline constexpr QRgb kFreeGreen = 0xFF43A047;

// The box the widget draws into: its own, less a few pixels at the top and bottom, so
// that the chairs on the ring, which reach just past the box, are not cut off.
QRectF drawingBox(QSizeF widget);
// The chair unit: 0.13 × the shorter side of the box.
double chairUnit(QSizeF box);
// The table ellipse's box: centred, 0.42 × W by 0.38 × H.
QRectF tableRect(QSizeF box);
// Seat 0 at the top, the others clockwise on screen.
double seatAngle(int index, int count);
QPointF seatPoint(QSizeF box, int index, int count);
// The seat's name cut to two characters, else its 1-based position.
QString seatLabel(const QStringList &labels, int index);
// Where an occupied seat's figure stands at a pulse: 1.1 above its point at 0, 1.1 below at 1.
QPointF figurePoint(QPointF seat, double pulse);
double glowAlpha(double pulse);
// The label's pixel size for a wanted size: 7..12.
double labelPixelSize(double size);

// A filled ellipse of `size` logical pixels in `colour`, blurred with `sigma`, on a
// transparent image with room for the blur around it; the ellipse's centre is the
// image's centre. Cached by size, colour, sigma and pixel ratio.
QImage blurredEllipse(QSizeF size, QColor colour, double sigma, qreal devicePixelRatio);

// One frame of the drawing. The flag and label lists are shared by every frame of one
// build of the card, so repainting compares them by identity.
struct Painter {
    std::shared_ptr<const std::vector<bool>> occupied;
    std::shared_ptr<const QStringList> labels;
    QColor occupiedColor;
    double pulse = 0;
    // Off: the same shapes without shadow and glow (what the drawing costs without blur).
    bool effects = true;

    void paint(QPainter &painter, QSizeF size) const;
    bool shouldRepaint(const Painter &old) const;

    // The steps of paint: the table (shadow, top, rim, ring), a free chair, and a person
    // (the glow, then the figure).
    void paintTable(QPainter &p, QSizeF size) const;
    void drawEmptyChair(QPainter &p, QPointF centre, const QString &label, double u, double angle) const;
    void drawPerson(QPainter &p, QPointF centre, const QString &label, double u) const;
    void drawGlow(QPainter &p, QPointF centre, double u) const;
    void drawFigure(QPainter &p, QPointF centre, const QString &label, double u) const;
};

void drawLabel(QPainter &p, QPointF centre, const QString &text, const QColor &colour, double size);

} // namespace floor_table_visual

class FloorTableVisual : public QWidget {
    Q_OBJECT
public:
    FloorTableVisual(std::vector<bool> occupied, QStringList labels, QColor occupiedColor, QWidget *parent = nullptr);
    ~FloorTableVisual() override;

    const std::vector<bool> &occupied() const { return *occupied_; }
    const QStringList &labels() const { return *labels_; }
    QColor occupiedColor() const { return colour_; }
    // The pulse's current value, 0..1.
    double pulse() const;
    QVariantAnimation *pulseAnimation() const { return pulse_; }
    // The painter of the frame at `pulse`.
    floor_table_visual::Painter painterAt(double pulse) const;
    // The card's colour under the drawing: the widget then paints every pixel itself.
    void setBackground(const QColor &colour);
    // One frame as the widget paints it: the table and free chairs from a picture made
    // once per size, the figures from pictures of their own, moved by the pulse.
    void paintFrame(QPainter &p, QSize size, double pulse);
    // How often those pictures were made.
    int layerBuilds() const { return layerBuilds_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onPulse();
    void buildLayers(QSize size, qreal devicePixelRatio);

    struct Layers {
        QSize size;
        qreal dpr = 0;
        QPixmap still;
        std::vector<std::pair<int, QPixmap>> figures;  // seat index, figure
        QImage glow;
        double unit = 0;
    };

    std::shared_ptr<const std::vector<bool>> occupied_;
    std::shared_ptr<const QStringList> labels_;
    QColor colour_;
    bool anyOccupied_ = false;
    QVariantAnimation *pulse_ = nullptr;
    floor_table_visual::Painter shown_;
    QPixmap icon_;  // a table without seats
    QColor background_;
    Layers layers_;
    int layerBuilds_ = 0;
};

/*
 * Draws a round table with its seats from plain geometry: every position and size derives from the
 * box handed in, and every length of a chair or figure from one unit. The widget paints in two
 * stages. Whatever stays the same between frames is rendered into pixmaps and a glow sprite when
 * the size, pixel ratio or background changes, and each tick of the pulse then only places those
 * pictures again at a new height and glow opacity. The painter struct can also draw a whole frame
 * directly, so both routes must agree on the same geometry functions. A table without seats shows
 * a single icon instead.
 */
#include "features/store/pos/floor/floor_table_visual.h"

#include "core/widgets/line_icons.h"

#include <QCache>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace floor_table_visual {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Decoration: wood, skin, hair and eyes.
const QColor kWoodLight(0xC9, 0xA2, 0x72);
const QColor kWoodDark(0x8D, 0x63, 0x3E);
const QColor kWoodRim(0x6B, 0x46, 0x28);
const QColor kWoodMid(0xA6, 0x7C, 0x52);
const QColor kSkin(0xF1, 0xC2, 0x8E);
const QColor kHair(0x4E, 0x34, 0x2E);
const QColor kEyes(0x2B, 0x1A, 0x12);
const QColor kIconGrey(0x9E, 0x9E, 0x9E);

// Replaces the colour's own alpha rather than multiplying it.
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// One pass of a Gaussian kernel along rows (horizontal) or columns of an 8-bit mask.
void blurPass(const QImage &src, QImage &dst, const std::vector<float> &kernel, bool horizontal) {
    // `dst` must be a different image from `src`, since each result reads neighbours that would
    // otherwise already be overwritten.
    const int w = src.width(), h = src.height();
    const int r = static_cast<int>(kernel.size() / 2);
    for (int y = 0; y < h; ++y) {
        uchar *out = dst.scanLine(y);
        for (int x = 0; x < w; ++x) {
            float sum = 0;
            for (int k = -r; k <= r; ++k) {
                const int sx = horizontal ? x + k : x;
                const int sy = horizontal ? y : y + k;
                // Pixels beyond the edge count as zero and the weights are not rescaled, so
                // anything near the border fades. The mask therefore needs an empty margin as wide
                // as the kernel's reach.
                if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
                sum += kernel[size_t(k + r)] * src.constScanLine(sy)[sx];
            }
            out[x] = static_cast<uchar>(std::clamp(std::lround(sum), 0L, 255L));
        }
    }
}

// A two-dimensional Gaussian is separable, so one pass along the rows and one down the columns
// give the full blur at a cost that grows with the radius, not its square. The kernel stops at
// three sigma: sigma 3 gives r = 9 and 19 weights.
QImage gaussianBlurred(const QImage &mask, double sigma) {
    if (sigma <= 0) return mask;
    const int r = static_cast<int>(std::ceil(sigma * 3));
    std::vector<float> kernel(size_t(2 * r + 1));
    float total = 0;
    for (int i = -r; i <= r; ++i) {
        const float v = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
        kernel[size_t(i + r)] = v;
        total += v;
    }
    // Dividing by the sum makes the weights add up to 1, so the inside of a large shape keeps its
    // full coverage despite the cut-off tails.
    for (float &v : kernel) v /= total;
    // Neither image needs clearing, because a pass writes every pixel of its target.
    QImage across(mask.size(), QImage::Format_Alpha8);
    QImage out(mask.size(), QImage::Format_Alpha8);
    blurPass(mask, across, kernel, true);
    blurPass(across, out, kernel, false);
    return out;
}

// Draws `sprite` (from blurredEllipse) with its centre on `centre`.
void drawSprite(QPainter &p, const QImage &sprite, QPointF centre) {
    // The sprite's size is in device pixels; dividing by its ratio gives the logical size the
    // painter works in.
    const QSizeF logical = QSizeF(sprite.size()) / sprite.devicePixelRatio();
    p.drawImage(QRectF(centre - QPointF(logical.width() / 2, logical.height() / 2), logical), sprite);
}

qreal ratioOf(const QPainter &p) { return p.device() ? p.device()->devicePixelRatioF() : 1.0; }

} // namespace

QRectF drawingBox(QSizeF widget) {
    // A widget 120 high gives a pad of ceil(3.6) + 2 = 6 and a box 108 high. For a widget only a
    // few pixels high the two pads exceed the height, and the box is held at zero instead of going
    // negative.
    const double pad = std::ceil(0.03 * widget.height()) + 2;
    return QRectF(0, pad, widget.width(), std::max(0.0, widget.height() - 2 * pad));
}

double chairUnit(QSizeF box) { return 0.13 * std::min(box.width(), box.height()); }

QRectF tableRect(QSizeF box) {
    const double w = 0.42 * box.width(), h = 0.38 * box.height();
    return QRectF(box.width() / 2 - w / 2, box.height() / 2 - h / 2, w, h);
}

// Screen y grows downwards, so a growing angle runs clockwise: four seats stand at -90, 0, 90 and
// 180 degrees, which is top, right, bottom, left. Without seats the angle is that of the top,
// which avoids a division by zero.
double seatAngle(int index, int count) { return count > 0 ? index * 2 * kPi / count - kPi / 2 : -kPi / 2; }

// The ring is an ellipse with its own radius for each axis, so in a wide box the seats have equal
// steps of angle but not equal distances.
QPointF seatPoint(QSizeF box, int index, int count) {
    const double a = seatAngle(index, count);
    return QPointF(box.width() / 2 + 0.38 * box.width() * std::cos(a), box.height() / 2 + 0.40 * box.height() * std::sin(a));
}

// Only an index outside the list falls back to the position; an empty name within the list stays
// empty.
QString seatLabel(const QStringList &labels, int index) {
    const QString label = index >= 0 && index < labels.size() ? labels[index] : QString::number(index + 1);
    return label.size() > 2 ? label.left(2) : label;
}

QPointF figurePoint(QPointF seat, double pulse) { return QPointF(seat.x(), seat.y() + (pulse - 0.5) * 2.2); }

// Runs from 0.18 at pulse 0 to 0.30 at pulse 1.
double glowAlpha(double pulse) { return 0.18 + 0.12 * pulse; }

double labelPixelSize(double size) { return std::clamp(size, 7.0, 12.0); }

QImage blurredEllipse(QSizeF size, QColor colour, double sigma, qreal dpr) {
    // One cache serves every table on screen, so tables of the same size and colour share their
    // sprites. QCache does no locking of its own.
    static QCache<QString, QImage> cache(8 * 1024);  // in KiB
    // Rounding applies to the key only: widths 40.0 and 40.1 both become 40, and the second
    // request gets the sprite drawn for the first. This keeps tiny layout differences from filling
    // the cache.
    const auto quarter = [](double v) { return std::round(v * 4) / 4; };
    const QString key = QStringLiteral("%1x%2|%3|%4|%5")
                            .arg(quarter(size.width()))
                            .arg(quarter(size.height()))
                            .arg(colour.rgba(), 0, 16)
                            .arg(sigma)
                            .arg(dpr);
    // Returned as an implicitly shared copy, because a later insert may evict the cached object.
    if (const QImage *hit = cache.object(key)) return *hit;

    // Matches the kernel's reach of three sigma, plus one pixel for the antialiased edge: sigma 4
    // leaves 13 logical pixels on each side.
    const double margin = std::ceil(sigma * 3) + 1;
    const QSize device(static_cast<int>(std::ceil((size.width() + 2 * margin) * dpr)),
                       static_cast<int>(std::ceil((size.height() + 2 * margin) * dpr)));
    QImage mask(device.expandedTo(QSize(1, 1)), QImage::Format_Alpha8);
    // A new QImage holds undefined pixels, and the blur would spread them.
    mask.fill(0);
    {
        // The scope ends the painter before the mask is read.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const QPointF centre(device.width() / 2.0, device.height() / 2.0);
        // The mask has a pixel ratio of 1, so the radii are scaled to device pixels here, as is
        // sigma below.
        p.drawEllipse(centre, size.width() * dpr / 2, size.height() * dpr / 2);
    }
    const QImage blurred = gaussianBlurred(mask, sigma * dpr);
    QImage sprite(blurred.size(), QImage::Format_ARGB32_Premultiplied);
    const int alpha = colour.alpha();
    for (int y = 0; y < sprite.height(); ++y) {
        const uchar *a = blurred.constScanLine(y);
        auto *out = reinterpret_cast<QRgb *>(sprite.scanLine(y));
        for (int x = 0; x < sprite.width(); ++x) {
            // The format is premultiplied, so each channel is scaled by the final alpha and may
            // not exceed it. With the shadow's alpha of 31, a coverage of 128 gives 128 * 31 / 255
            // = 15.
            const int m = a[x] * alpha / 255;
            out[x] = qRgba(colour.red() * m / 255, colour.green() * m / 255, colour.blue() * m / 255, m);
        }
    }
    sprite.setDevicePixelRatio(dpr);
    // The cache owns the copy and may delete it at once if it costs more than the whole limit, so
    // the local sprite is returned and not the inserted pointer. The cost is at least 1 so that
    // tiny sprites count too.
    cache.insert(key, new QImage(sprite), std::max<qsizetype>(1, sprite.sizeInBytes() / 1024));
    return sprite;
}

// Leaves its font and pen set on the painter; a caller that draws on must set its own pen.
void drawLabel(QPainter &p, QPointF centre, const QString &text, const QColor &colour, double size) {
    QFont font = p.font();
    // With a unit of 14, a chair's label asks for 9.8 and gets 10 pixels, while a badge's asks for
    // 6.3 and is raised to 7.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(labelPixelSize(size)))));
    font.setWeight(QFont::ExtraBold);
    p.setFont(font);
    const QFontMetricsF fm(font);
    const double w = fm.horizontalAdvance(text);
    const double h = fm.height();
    p.setPen(colour);
    p.drawText(QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h), Qt::AlignCenter | Qt::TextSingleLine, text);
}

// Draws the whole frame without stored pictures, relative to the box's top left corner; the caller
// places the box. Without a flag list nothing is drawn, and without names the seats show their
// positions.
void Painter::paint(QPainter &p, QSizeF size) const {
    if (!occupied) return;
    p.save();
    paintTable(p, size);
    const double u = chairUnit(size);
    const int n = static_cast<int>(occupied->size());
    const QStringList noLabels;
    const QStringList &names = labels ? *labels : noLabels;
    for (int i = 0; i < n; ++i) {
        const double a = seatAngle(i, n);
        const QPointF at = seatPoint(size, i, n);
        const QString label = seatLabel(names, i);
        if ((*occupied)[size_t(i)]) drawPerson(p, figurePoint(at, pulse), label, u);
        else drawEmptyChair(p, at, label, u, a);
    }
    p.restore();
}

void Painter::paintTable(QPainter &p, QSizeF size) const {
    // These hints stay on the painter, and the chairs and figures drawn after the table rely on
    // them.
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal dpr = ratioOf(p);
    const QRectF t = tableRect(size);

    if (effects) drawSprite(p, blurredEllipse(t.size(), QColor(0, 0, 0, 31), kShadowSigma, dpr), t.center() + QPointF(1.5, 2.0));
    QLinearGradient wood(t.topLeft(), t.bottomRight());
    wood.setColorAt(0, kWoodLight);
    wood.setColorAt(1, kWoodDark);
    p.setPen(Qt::NoPen);
    p.setBrush(wood);
    p.drawEllipse(t);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kWoodRim, 1.6));
    p.drawEllipse(t);
    // Taken from the shorter side and applied equally all round, so the inner ring cannot turn
    // inside out on a flat table.
    const double inset = 0.18 * std::min(t.width(), t.height());
    p.setPen(QPen(withAlpha(kWoodMid, 0.55), 1.0));
    p.drawEllipse(t.adjusted(inset, inset, -inset, -inset));
}

void Painter::drawEmptyChair(QPainter &p, QPointF centre, const QString &label, double u, double angle) const {
    const QColor green = QColor::fromRgba(kFreeGreen);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(green, 0.18));
    p.drawEllipse(centre, 0.85 * u, 0.85 * u);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(green, 0.85), 2.0));
    p.drawEllipse(centre, 0.85 * u, 0.85 * u);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(green, 0.35));
    // The dot marks the chair's outer side, away from the table. It ends at 0.55 + 0.22 = 0.77
    // units, inside the disc's 0.85.
    p.drawEllipse(centre + QPointF(std::cos(angle), std::sin(angle)) * 0.55 * u, 0.22 * u, 0.22 * u);
    drawLabel(p, centre, label, withAlpha(green, 0.90), 0.7 * u);
}

void Painter::drawPerson(QPainter &p, QPointF c, const QString &label, double u) const {
    if (effects) drawGlow(p, c, u);
    drawFigure(p, c, label, u);
}

void Painter::drawGlow(QPainter &p, QPointF c, double u) const {
    // The colour's alpha and the pulse go into the painter's opacity, not into the sprite. The
    // colour is part of the cache key, so a changing alpha would blur a new sprite for each frame.
    QColor solid = occupiedColor;
    solid.setAlpha(255);
    const qreal before = p.opacity();
    p.setOpacity(before * glowAlpha(pulse) * occupiedColor.alphaF());
    drawSprite(p, blurredEllipse(QSizeF(2.3 * u, 2.3 * u), solid, kGlowSigma, ratioOf(p)), c);
    p.setOpacity(before);
}

// Nothing here depends on the pulse, which is what lets the widget keep the figure as a finished
// picture. The parts are painted from back to front: body, head, hair, eyes, badge.
void Painter::drawFigure(QPainter &p, QPointF c, const QString &label, double u) const {
    const double x = c.x(), y = c.y();
    p.setPen(Qt::NoPen);
    p.setBrush(occupiedColor);
    const QSizeF body(1.15 * u, 0.95 * u);
    p.drawRoundedRect(QRectF(QPointF(x - body.width() / 2, y + 0.35 * u - body.height() / 2), body), 0.35 * u, 0.35 * u);
    p.setBrush(kSkin);
    p.drawEllipse(QPointF(x, y - 0.35 * u), 0.42 * u, 0.42 * u);
    p.setBrush(kHair);
    const double r = 0.42 * u;
    // Qt counts pie angles in sixteenths of a degree, anticlockwise from three o'clock, so this is
    // the upper half of the circle.
    p.drawPie(QRectF(x - r, y - 0.42 * u - r, 2 * r, 2 * r), 0, 180 * 16);
    p.setBrush(kEyes);
    p.drawEllipse(QPointF(x - 0.14 * u, y - 0.38 * u), 0.07 * u, 0.07 * u);
    p.drawEllipse(QPointF(x + 0.14 * u, y - 0.38 * u), 0.07 * u, 0.07 * u);
    const QPointF badge(x + 0.55 * u, y - 0.55 * u);
    p.setBrush(Qt::white);
    p.drawEllipse(badge, 0.32 * u, 0.32 * u);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(occupiedColor, 1.0));
    p.drawEllipse(badge, 0.32 * u, 0.32 * u);
    drawLabel(p, badge, label, occupiedColor, 0.45 * u);
}

bool Painter::shouldRepaint(const Painter &old) const {
    if (std::isnan(pulse) || std::isnan(old.pulse) || pulse != old.pulse) return true;
    // The lists are compared as pointers: equal contents in a separate list count as a change.
    return !(occupiedColor == old.occupiedColor && occupied == old.occupied && labels == old.labels);
}

} // namespace floor_table_visual

using floor_table_visual::Painter;

namespace {
// Half the side of a figure's picture: the figure reaches 0.9 chair units from its centre.
double figureReach(double u) { return 0.95 * u + 2; }
} // namespace

// The lists become shared and constant, so each painter made later points to them without copying.
FloorTableVisual::FloorTableVisual(std::vector<bool> occupied, QStringList labels, QColor occupiedColor, QWidget *parent)
    : QWidget(parent),
      occupied_(std::make_shared<const std::vector<bool>>(std::move(occupied))),
      labels_(std::make_shared<const QStringList>(std::move(labels))),
      colour_(occupiedColor) {
    setObjectName(QStringLiteral("floorTableVisual"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    anyOccupied_ = std::find(occupied_->begin(), occupied_->end(), true) != occupied_->end();
    pulse_ = new QVariantAnimation(this);
    pulse_->setStartValue(0.0);
    // One loop goes up to 1 and back to 0, hence twice the length of a single way: 2800 ms.
    pulse_->setKeyValueAt(0.5, 1.0);
    pulse_->setEndValue(0.0);
    pulse_->setDuration(2 * floor_table_visual::kPulseMs);
    pulse_->setLoopCount(-1);
    // Set before the animation starts, since each tick compares against it.
    shown_ = painterAt(0);
    connect(pulse_, &QVariantAnimation::valueChanged, this, &FloorTableVisual::onPulse);
    pulse_->start();
}

// Stopped while the members still exist; the animation itself is a child and is deleted later by
// the base class.
FloorTableVisual::~FloorTableVisual() { pulse_->stop(); }

void FloorTableVisual::setBackground(const QColor &colour) {
    background_ = colour;
    // Tells Qt not to clear the area beneath, which holds only if the colour hides it completely.
    // A translucent or invalid colour leaves the clearing to Qt.
    setAttribute(Qt::WA_OpaquePaintEvent, colour.isValid() && colour.alpha() == 255);
    // The background is part of the still picture. Empty layers match no real size, so the next
    // frame rebuilds them.
    layers_ = Layers{};
    update();
}

double FloorTableVisual::pulse() const {
    const QVariant v = pulse_->currentValue();
    return v.isValid() ? std::clamp(v.toDouble(), 0.0, 1.0) : 0.0;
}

// Hands on the same list pointers each time, so two frames of one widget differ only in the pulse
// unless the colour differs.
Painter FloorTableVisual::painterAt(double pulse) const {
    Painter p;
    p.occupied = occupied_;
    p.labels = labels_;
    p.occupiedColor = colour_;
    p.pulse = pulse;
    return p;
}

void FloorTableVisual::onPulse() {
    // Free chairs do not move: only a figure needs the next frame. The whole drawing is
    // repainted: one blit of its still picture costs less than clipping it to the figures.
    if (anyOccupied_ && isVisible() && painterAt(pulse()).shouldRepaint(shown_)) update();
}

// What does not move, drawn once per size: the table with its free chairs, and each
// occupied seat's figure on a picture of its own.
void FloorTableVisual::buildLayers(QSize size, qreal dpr) {
    ++layerBuilds_;
    layers_ = Layers{};
    layers_.size = size;
    layers_.dpr = dpr;
    const QRectF box = floor_table_visual::drawingBox(QSizeF(size));
    const double u = floor_table_visual::chairUnit(box.size());
    // The pulse given here has no effect, as only steps that ignore it are drawn into the layers.
    const Painter painter = painterAt(0);
    const int n = static_cast<int>(occupied_->size());

    layers_.still = QPixmap((QSizeF(size) * dpr).toSize().expandedTo(QSize(1, 1)));
    layers_.still.setDevicePixelRatio(dpr);
    // Filling comes first because a new pixmap's content is undefined.
    layers_.still.fill(background_.isValid() ? background_ : QColor(Qt::transparent));
    {
        QPainter p(&layers_.still);
        // The painter's shapes are relative to the box, while the picture covers the whole widget.
        p.translate(box.topLeft());
        painter.paintTable(p, box.size());
        for (int i = 0; i < n; ++i)
            if (!(*occupied_)[size_t(i)])
                painter.drawEmptyChair(p, floor_table_visual::seatPoint(box.size(), i, n),
                                       floor_table_visual::seatLabel(*labels_, i), u, floor_table_visual::seatAngle(i, n));
    }
    const double reach = figureReach(u);
    const QSize side = (QSizeF(2 * reach, 2 * reach) * dpr).toSize().expandedTo(QSize(1, 1));
    for (int i = 0; i < n; ++i) {
        if (!(*occupied_)[size_t(i)]) continue;
        QPixmap figure(side);
        figure.setDevicePixelRatio(dpr);
        figure.fill(Qt::transparent);
        QPainter p(&figure);
        // Each figure has a painter of its own, which has not been through the table step that
        // sets these hints.
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The figure's centre lies at (reach, reach); the frame subtracts the same reach to put it
        // back on its seat. The badge extends furthest, 0.55 + 0.32 = 0.87 units plus half its
        // outline, so it fits.
        painter.drawFigure(p, QPointF(reach, reach), floor_table_visual::seatLabel(*labels_, i), u);
        // Painting has to end before the pixmap is copied into the list.
        p.end();
        layers_.figures.push_back({i, figure});
    }
    QColor solid = colour_;
    solid.setAlpha(255);
    // One opaque glow serves all the figures, since they share colour and size.
    layers_.glow = floor_table_visual::blurredEllipse(QSizeF(2.3 * u, 2.3 * u), solid, floor_table_visual::kGlowSigma, dpr);
    layers_.unit = u;
}

void FloorTableVisual::paintFrame(QPainter &p, QSize size, double pulse) {
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Also catches a move to a screen with another pixel ratio, where the size in logical pixels
    // may stay the same.
    if (layers_.size != size || layers_.dpr != dpr) buildLayers(size, dpr);
    p.drawPixmap(QPointF(0, 0), layers_.still);
    if (layers_.figures.empty()) return;
    p.save();
    const QRectF box = floor_table_visual::drawingBox(QSizeF(size));
    const int n = static_cast<int>(occupied_->size());
    const double reach = figureReach(layers_.unit);
    const QSizeF glow = QSizeF(layers_.glow.size()) / layers_.glow.devicePixelRatio();
    // The table colour's own alpha is applied here because the glow sprite was made opaque.
    const double glowOpacity = floor_table_visual::glowAlpha(pulse) * colour_.alphaF();
    // Each picture at its own size on whole device pixels: a plain blit, not a resampling.
    const auto onPixels = [dpr](QPointF at) { return QPointF(std::round(at.x() * dpr) / dpr, std::round(at.y() * dpr) / dpr); };
    for (const auto &[index, figure] : layers_.figures) {
        const QPointF at = floor_table_visual::figurePoint(
            box.topLeft() + floor_table_visual::seatPoint(box.size(), index, n), pulse);
        // The glow goes beneath its figure, and the opacity returns to 1 before the figure, which
        // would otherwise be drawn almost transparent.
        p.setOpacity(glowOpacity);
        p.drawImage(onPixels(at - QPointF(glow.width() / 2, glow.height() / 2)), layers_.glow);
        p.setOpacity(1.0);
        p.drawPixmap(onPixels(at - QPointF(reach, reach)), figure);
    }
    p.restore();
}

void FloorTableVisual::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (occupied_->empty()) {
        if (background_.isValid()) p.fillRect(rect(), background_);
        // Fetched at the first paint and kept; it is drawn at its fixed logical size whatever its
        // pixel count.
        if (icon_.isNull())
            icon_ = line_icons::pixmap(QStringLiteral("table_restaurant"), floor_table_visual::kIconGrey,
                                       floor_table_visual::kIconSize, devicePixelRatioF());
        const QSizeF s(floor_table_visual::kIconSize, floor_table_visual::kIconSize);
        p.drawPixmap(QRectF(QPointF(width() / 2.0 - s.width() / 2, height() / 2.0 - s.height() / 2), s), icon_,
                     QRectF(icon_.rect()));
        return;
    }
    // Records the frame on screen, against which the next tick decides whether to repaint.
    shown_ = painterAt(pulse());
    paintFrame(p, size(), shown_.pulse);
}

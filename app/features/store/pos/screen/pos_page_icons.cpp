/*
 * Paints the small icons of the sale page at any pixel size. An icon is first looked up in the
 * application's shared line icons and, when it has no name there, is drawn by a paint callback
 * whose coordinates are fractions of the side length, so the shape scales with the size. The
 * pixmap and label helpers build on that same icon, and a separate helper mixes a colour with
 * white. Nothing is cached here and no state is shared between calls.
 */
#include "features/store/pos/screen/pos_page_icons.h"

#include "core/widgets/line_icons.h"
#include "core/widgets/painted_icon.h"

#include <QLabel>
#include <QPainterPath>

namespace pos_page_icons {

namespace {
// The glyphs the application's own icon set already draws come from there.
const char *sharedName(Icon which) {
    // A null result is the signal to paint the glyph by hand, so a glyph moved into the shared set
    // needs a case here and can then lose its drawing below.
    switch (which) {
    case Icon::store: return "storefront";
    case Icon::receipt: return "receipt";
    case Icon::qr: return "qr";
    default: return nullptr;
    }
}
} // namespace

// The callback holds copies of the glyph and colour, so it does not depend on the caller's
// arguments staying alive. Its mode argument is unnamed and unused: a disabled button gets no
// different drawing from here.
QIcon icon(Icon which, const QColor &color, int size) {
    if (const char *name = sharedName(which)) return line_icons::icon(QString::fromLatin1(name), color, size);
    return painted_icon::make(size, [which, color](QPainter &p, qreal s, QIcon::Mode) {
        // The stroke grows with the icon, so a side of 22 gives a pen 2 wide and a side of 11
        // gives 1. Round caps and joins keep the open line ends soft at small sizes.
        QPen pen(color, s / 11.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        switch (which) {
        case Icon::location: {
            QPainterPath pin;
            pin.moveTo(s * 0.5, s * 0.9);
            pin.cubicTo(s * 0.3, s * 0.65, s * 0.2, s * 0.5, s * 0.2, s * 0.38);
            // The arc starts at the left of its circle, at (0.2, 0.38), exactly where the first
            // curve ends, and sweeps clockwise over the top to (0.8, 0.38), where the next curve
            // begins. If these points stopped matching, arcTo would join them with a straight
            // line.
            pin.arcTo(QRectF(s * 0.2, s * 0.08, s * 0.6, s * 0.6), 180, -180);
            pin.cubicTo(s * 0.8, s * 0.5, s * 0.7, s * 0.65, s * 0.5, s * 0.9);
            p.drawPath(pin);
            p.drawEllipse(QPointF(s * 0.5, s * 0.38), s * 0.1, s * 0.1);
            break;
        }
        case Icon::truck:
            p.drawRect(QRectF(s * 0.08, s * 0.28, s * 0.52, s * 0.4));
            p.drawPolyline(QPolygonF({QPointF(s * 0.6, s * 0.4), QPointF(s * 0.78, s * 0.4), QPointF(s * 0.92, s * 0.55),
                                      QPointF(s * 0.92, s * 0.68), QPointF(s * 0.6, s * 0.68)}));
            p.drawEllipse(QPointF(s * 0.28, s * 0.76), s * 0.08, s * 0.08);
            p.drawEllipse(QPointF(s * 0.74, s * 0.76), s * 0.08, s * 0.08);
            break;
        case Icon::info:
            p.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
            p.drawLine(QPointF(s * 0.5, s * 0.46), QPointF(s * 0.5, s * 0.7));
            // The brush is switched on just for the dot. Set any earlier, it would fill the outer
            // circle as well and hide the stroke.
            p.setBrush(color);
            p.drawEllipse(QPointF(s * 0.5, s * 0.32), s * 0.03, s * 0.03);
            break;
        case Icon::warning: {
            QPainterPath tri;
            tri.moveTo(s * 0.5, s * 0.12);
            tri.lineTo(s * 0.92, s * 0.86);
            tri.lineTo(s * 0.08, s * 0.86);
            tri.closeSubpath();
            p.drawPath(tri);
            p.drawLine(QPointF(s * 0.5, s * 0.4), QPointF(s * 0.5, s * 0.6));
            p.setBrush(color);
            p.drawEllipse(QPointF(s * 0.5, s * 0.72), s * 0.03, s * 0.03);
            break;
        }
        case Icon::pause:
            p.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
            p.drawLine(QPointF(s * 0.42, s * 0.35), QPointF(s * 0.42, s * 0.65));
            p.drawLine(QPointF(s * 0.58, s * 0.35), QPointF(s * 0.58, s * 0.65));
            break;
        case Icon::split:
            p.drawLine(QPointF(s * 0.5, s * 0.9), QPointF(s * 0.5, s * 0.55));
            p.drawLine(QPointF(s * 0.5, s * 0.55), QPointF(s * 0.2, s * 0.2));
            p.drawLine(QPointF(s * 0.5, s * 0.55), QPointF(s * 0.8, s * 0.2));
            p.drawPolyline(QPolygonF({QPointF(s * 0.2, s * 0.42), QPointF(s * 0.2, s * 0.2), QPointF(s * 0.42, s * 0.2)}));
            p.drawPolyline(QPolygonF({QPointF(s * 0.58, s * 0.2), QPointF(s * 0.8, s * 0.2), QPointF(s * 0.8, s * 0.42)}));
            break;
        case Icon::phone:
            p.drawRoundedRect(QRectF(s * 0.3, s * 0.1, s * 0.4, s * 0.8), s * 0.08, s * 0.08);
            p.drawLine(QPointF(s * 0.45, s * 0.78), QPointF(s * 0.55, s * 0.78));
            break;
        case Icon::globe:
            p.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
            p.drawEllipse(QRectF(s * 0.32, s * 0.1, s * 0.36, s * 0.8));
            p.drawLine(QPointF(s * 0.1, s * 0.5), QPointF(s * 0.9, s * 0.5));
            break;
        case Icon::verified:
            // The disc is filled first and the tick is drawn over it with a white pen. The fill
            // brush can stay set, because a polyline is never filled.
            p.setBrush(color);
            p.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
            p.setPen(QPen(Qt::white, s / 9.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({QPointF(s * 0.3, s * 0.52), QPointF(s * 0.45, s * 0.66), QPointF(s * 0.72, s * 0.36)}));
            break;
        case Icon::chevronUp:
            p.drawPolyline(QPolygonF({QPointF(s * 0.25, s * 0.62), QPointF(s * 0.5, s * 0.37), QPointF(s * 0.75, s * 0.62)}));
            break;
        case Icon::chevronDown:
            p.drawPolyline(QPolygonF({QPointF(s * 0.25, s * 0.38), QPointF(s * 0.5, s * 0.63), QPointF(s * 0.75, s * 0.38)}));
            break;
        // Shared glyphs return before the painter is built, so they do not get here. A new enum
        // value with neither a shared name nor a case would give a blank icon.
        default: break;  // the shared glyphs above
        }
    });
}

QPixmap pixmap(Icon which, const QColor &color, int size) { return icon(which, color, size).pixmap(size, size); }

QLabel *iconLabel(QWidget *parent, Icon which, const QColor &color, int size) {
    auto *l = new QLabel(parent);
    l->setPixmap(pixmap(which, color, size));
    l->setFixedSize(size, size);
    return l;
}

// Mixes each channel with white in whole numbers: alpha 255 returns the colour itself and alpha 0
// gives white. A red of 55 at alpha 51 becomes 255 - 200 * 51 / 255 = 215. The result is opaque,
// as the colour's own alpha is not read.
QColor flatTint(const QColor &c, int alpha) {
    return QColor(255 - (255 - c.red()) * alpha / 255, 255 - (255 - c.green()) * alpha / 255,
                  255 - (255 - c.blue()) * alpha / 255);
}

} // namespace pos_page_icons

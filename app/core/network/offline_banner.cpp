/*
 * Lays out an icon and one line of white text side by side on a strip that paints its own
 * background. The icon is drawn from arcs and lines instead of being loaded, at the pixel ratio
 * the widget has when it is built.
 */
#include "core/network/offline_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

OfflineBanner::OfflineBanner(QWidget *parent) : QWidget(parent) {
    setObjectName("offlineBanner");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);

    auto *icon = new QLabel(this);
    icon->setObjectName("offlineBannerIcon");
    icon->setFixedSize(18, 18);
    icon->setPixmap(wifiOffIcon(18, devicePixelRatioF()));
    layout->addWidget(icon);

    auto *text = new QLabel(QString::fromUtf8(kText), this);
    text->setObjectName("offlineBannerText");
    QFont f = text->font();
    f.setPixelSize(13);
    text->setFont(f);
    QPalette p = text->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    text->setPalette(p);
    layout->addWidget(text, 1);
}

void OfflineBanner::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(kBackground));
}

QPixmap OfflineBanner::wifiOffIcon(int size, qreal dpr) {
    QPixmap pm(QSize(size, size) * dpr);
    // From here on coordinates are logical: at size 18 and ratio 2 the bitmap is 36 pixels wide,
    // yet drawing still runs from 0 to 18.
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPen pen(Qt::white, s * 0.11, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const QPointF c(s / 2, s * 0.86);
    // Three arcs over a dot, struck through from top left to bottom right.
    for (qreal r : {s * 0.70, s * 0.47, s * 0.24}) {
        QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock, so
        // this spans 45 to 135 degrees, centred on the top.
        p.drawArc(box, 45 * 16, 90 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(c, s * 0.08, s * 0.08);
    p.setPen(pen);
    p.drawLine(QPointF(s * 0.14, s * 0.10), QPointF(s * 0.86, s * 0.90));
    return pm;
}

#pragma once
// Icons drawn in code, sharp at 1x and 2x: `paint(painter, size, mode)` draws one picture
// of `size` logical pixels for the normal mode, and for the disabled one when asked.
#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace painted_icon {

template <typename Paint> QIcon make(int size, Paint paint, bool withDisabled = false) {
    QIcon icon;
    for (qreal dpr : {1.0, 2.0}) {
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
            if (mode == QIcon::Disabled && !withDisabled) continue;
            QPixmap pm(QSize(size, size) * dpr);
            pm.setDevicePixelRatio(dpr);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            paint(p, qreal(size), mode);
            p.end();
            icon.addPixmap(pm, mode);
        }
    }
    return icon;
}

} // namespace painted_icon

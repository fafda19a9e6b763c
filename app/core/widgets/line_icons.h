#pragma once
// The application's line icons: 24-unit outline drawings recoloured on demand, sharp at
// 1x and 2x. Names are the ones listed in line_icons.cpp ("home", "storefront", ...).
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace line_icons {

// True when an icon of that name exists.
bool has(const QString &name);
// The icon in `color` at `size` logical pixels; an unknown name gives an empty icon.
QIcon icon(const QString &name, const QColor &color, int size = 20);
QPixmap pixmap(const QString &name, const QColor &color, int size = 20, qreal devicePixelRatio = 1.0);

} // namespace line_icons

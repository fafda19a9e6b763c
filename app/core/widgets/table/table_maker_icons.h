#pragma once
// The icons of the table maker's toolbar, menus, headers and footer: 24-unit drawings
// recoloured on demand, sharp at 1x and 2x.
#include "core/widgets/table/table_maker.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace table_maker_icons {

// "page_view", "list", "add", "funnel", "search", "reload", "previous", "next",
// "sort_up", "sort_down", "sort_both", "check", "calendar"; an unknown name gives an empty icon.
QIcon icon(const QString &name, const QColor &color, int size = 18);
QPixmap pixmap(const QString &name, const QColor &color, int size = 18, qreal devicePixelRatio = 1.0);
// An operator's icon; the star is drawn filled in amber, the others in `color`.
QIcon operatorIcon(table_maker::OperatorIcon which, const QColor &color, int size = 18);
QPixmap operatorPixmap(table_maker::OperatorIcon which, const QColor &color, int size = 18, qreal dpr = 1.0);

} // namespace table_maker_icons

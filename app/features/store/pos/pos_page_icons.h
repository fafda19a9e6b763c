#pragma once
// The painted icons of the sale page's frame and sections that the application's line
// icons do not have.
#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace pos_page_icons {

enum class Icon { location, truck, info, warning, pause, split, phone, globe, verified, store, chevronUp, chevronDown,
                  receipt, qr };
QIcon icon(Icon which, const QColor &color, int size = 18);
QPixmap pixmap(Icon which, const QColor &color, int size = 18);

} // namespace pos_page_icons

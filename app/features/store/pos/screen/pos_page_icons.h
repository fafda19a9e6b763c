#pragma once
// The painted icons of the sale page's frame and sections that the application's line
// icons do not have.
#include <QColor>
#include <QIcon>
#include <QPixmap>

class QLabel;
class QWidget;

namespace pos_page_icons {

enum class Icon { location, truck, info, warning, pause, split, phone, globe, verified, store, chevronUp, chevronDown,
                  receipt, qr };
QIcon icon(Icon which, const QColor &color, int size = 18);
QPixmap pixmap(Icon which, const QColor &color, int size = 18);
// A fixed-size label showing the icon.
QLabel *iconLabel(QWidget *parent, Icon which, const QColor &color, int size = 16);
// The colour at `alpha` of 255 flattened on white, so nested tints do not darken twice.
QColor flatTint(const QColor &c, int alpha);

} // namespace pos_page_icons

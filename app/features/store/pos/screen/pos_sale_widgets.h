#pragma once
// Small pieces the sale screen's widgets share: their painted icons, the money input
// with its "₹ " prefix, the number validators and the in-place text refresh.
#include <QIcon>
#include <QLineEdit>
#include <QString>

class QLabel;
class QValidator;

namespace pos_sale_widgets {

enum class Icon { remove, minus, plus, scan, add, cart, tick, ring };
QIcon icon(Icon which, const QColor &color, int size = 18);

// Digits and one decimal point: amounts that cannot be negative.
QValidator *unsignedDecimalValidator(QObject *parent);
// The same with a leading sign: the round-off.
QValidator *signedDecimalValidator(QObject *parent);

// A right-aligned amount field with "₹ " drawn inside its left edge.
QLineEdit *prefixedMoneyField(QWidget *parent, const QString &objectName, bool dense = true);

// Replaces the field's text unless the cashier is typing in it; true when replaced.
bool refreshText(QLineEdit *field, const QString &text);

QLabel *label(const QString &text, QWidget *parent, int pixelSize = 13, int weight = 400,
              const QColor &color = QColor());
void setLabelStyle(QLabel *label, int pixelSize, int weight, const QColor &color = QColor());

} // namespace pos_sale_widgets

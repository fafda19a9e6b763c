#pragma once
// Small pieces the sale screen's widgets share: their painted icons, the money input
// with its "₹ " prefix, the number validators and the in-place text refresh.
#include <QIcon>
#include <QLineEdit>
#include <QString>
#include <QStringList>

#include "core/widgets/pickers/pos_dropdown.h"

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

// A line's unit: a drop-down from two options up, else `plainText` in `plain`. The
// drop-down's items are set again only when the options differ from `shown`, which keeps
// what it holds; `current` is chosen when offered, else the first option.
void refreshUnitChoice(PosDropdownButton<QString> *dropdown, QLabel *plain, QStringList &shown,
                       const QStringList &options, const QString &current, const QString &plainText);

QLabel *label(const QString &text, QWidget *parent, int pixelSize = 13, int weight = 400,
              const QColor &color = QColor());
void setLabelStyle(QLabel *label, int pixelSize, int weight, const QColor &color = QColor());

// A widget's own style sheet, set only when it differs: Qt polishes the widget and all
// it holds again on every call, and the sale screen refreshes at every keystroke.
void setOwnStyleSheet(QWidget *widget, const QString &css);
// True, once, when `key` differs from what `widget` last showed under `slot`: a refresh
// draws an icon again only when it changes.
bool showsNew(QWidget *widget, const char *slot, const QString &key);

} // namespace pos_sale_widgets

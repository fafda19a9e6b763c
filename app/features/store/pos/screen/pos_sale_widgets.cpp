/*
 * Builds and refreshes the small controls of the sale screen: icons painted as vectors, number
 * validators, the money field with its rupee label, and labels styled through a CSS string. The
 * refresh helpers compare what a widget shows with what it should show and skip the work when
 * nothing differs, so they can run at every keystroke. They keep no state of their own: what was
 * last shown lives in the widget or in a list the caller passes in.
 */
#include "features/store/pos/screen/pos_sale_widgets.h"

#include "core/theme/app_theme.h"
#include "core/widgets/painted_icon.h"

#include <QEvent>
#include <QLabel>
#include <QPainterPath>
#include <QRegularExpressionValidator>

namespace pos_sale_widgets {

QIcon icon(Icon which, const QColor &color, int size) {
    // The lambda holds copies of the icon kind and the colour, so it can still paint after this
    // call has returned. Every coordinate is a fraction of `s`, so one drawing serves all sizes:
    // at 22 the pen is 22 / 11 = 2 wide.
    return painted_icon::make(size, [which, color](QPainter &p, qreal s, QIcon::Mode) {
        QPen pen(color, s / 11.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const qreal m = s * 0.2;
        switch (which) {
        case Icon::remove: {
            p.drawLine(QPointF(s * 0.22, s * 0.28), QPointF(s * 0.78, s * 0.28));
            p.drawLine(QPointF(s * 0.4, s * 0.28), QPointF(s * 0.42, s * 0.17));
            p.drawLine(QPointF(s * 0.42, s * 0.17), QPointF(s * 0.58, s * 0.17));
            p.drawLine(QPointF(s * 0.58, s * 0.17), QPointF(s * 0.6, s * 0.28));
            QPainterPath bin;
            bin.moveTo(s * 0.29, s * 0.34);
            bin.lineTo(s * 0.33, s * 0.84);
            bin.lineTo(s * 0.67, s * 0.84);
            bin.lineTo(s * 0.71, s * 0.34);
            p.drawPath(bin);
            p.drawLine(QPointF(s * 0.45, s * 0.44), QPointF(s * 0.46, s * 0.74));
            p.drawLine(QPointF(s * 0.55, s * 0.44), QPointF(s * 0.54, s * 0.74));
            break;
        }
        case Icon::minus: p.drawLine(QPointF(m, s / 2), QPointF(s - m, s / 2)); break;
        case Icon::plus:
        case Icon::add:
            p.drawLine(QPointF(m, s / 2), QPointF(s - m, s / 2));
            p.drawLine(QPointF(s / 2, m), QPointF(s / 2, s - m));
            break;
        case Icon::scan: {
            // The corner brackets sit at 12 % and 88 % of the side, with arms c - a = 16 % long.
            // The far arms therefore start at b - c + a = 0.88 - 0.28 + 0.12 = 0.72.
            const qreal a = s * 0.12, b = s * 0.88, c = s * 0.28;
            p.drawPolyline(QPolygonF({QPointF(a, c), QPointF(a, a), QPointF(c, a)}));
            p.drawPolyline(QPolygonF({QPointF(b - c + a, a), QPointF(b, a), QPointF(b, c)}));
            p.drawPolyline(QPolygonF({QPointF(a, b - c + a), QPointF(a, b), QPointF(c, b)}));
            p.drawPolyline(QPolygonF({QPointF(b - c + a, b), QPointF(b, b), QPointF(b, b - c + a)}));
            QPen bar = pen;
            for (qreal x : {0.32, 0.42, 0.5, 0.6, 0.68}) {
                // Comparing with == is exact because `x` comes from the same literals. Change a
                // thick bar's position in the list and it must change here too, or the bar gets
                // the thin width.
                bar.setWidthF(x == 0.42 || x == 0.6 ? s / 8.0 : s / 16.0);
                p.setPen(bar);
                p.drawLine(QPointF(s * x, s * 0.34), QPointF(s * x, s * 0.66));
            }
            break;
        }
        case Icon::cart: {
            QPainterPath cart;
            cart.moveTo(s * 0.08, s * 0.16);
            cart.lineTo(s * 0.22, s * 0.16);
            cart.lineTo(s * 0.34, s * 0.64);
            cart.lineTo(s * 0.8, s * 0.64);
            cart.lineTo(s * 0.9, s * 0.3);
            cart.lineTo(s * 0.26, s * 0.3);
            p.drawPath(cart);
            // The brush is set only after the outline is drawn, so the wheels are solid and the
            // cart itself stays unfilled.
            p.setBrush(color);
            p.drawEllipse(QPointF(s * 0.38, s * 0.8), s * 0.06, s * 0.06);
            p.drawEllipse(QPointF(s * 0.76, s * 0.8), s * 0.06, s * 0.06);
            break;
        }
        case Icon::tick:
            p.drawPolyline(QPolygonF({QPointF(s * 0.2, s * 0.52), QPointF(s * 0.42, s * 0.74), QPointF(s * 0.82, s * 0.28)}));
            break;
        case Icon::ring: {
            QColor faint = color;
            faint.setAlpha(70);
            p.setPen(QPen(faint, s / 9.0));
            p.drawEllipse(QRectF(m, m, s - 2 * m, s - 2 * m));
            p.setPen(QPen(color, s / 9.0, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree from three o'clock, anticlockwise
            // when positive: this arc starts at the top and runs 110 degrees clockwise over the
            // faint full circle.
            p.drawArc(QRectF(m, m, s - 2 * m, s - 2 * m), 90 * 16, -110 * 16);
            break;
        }
        }
    });
}

QValidator *unsignedDecimalValidator(QObject *parent) {
    // An empty text, "5." and a lone "." match as well, so whoever reads the field must still
    // handle text that is not a number.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]*[.]?[0-9]*$")), parent);
}

QValidator *signedDecimalValidator(QObject *parent) {
    // A sign on its own also matches, and so does an empty text.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[-+]?[0-9]*[.]?[0-9]*$")), parent);
}

QLineEdit *prefixedMoneyField(QWidget *parent, const QString &objectName, bool dense) {
    auto *field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (dense) field->setProperty("dense", true);
    auto *prefix = new QLabel(QStringLiteral("₹ "), field);
    prefix->setObjectName(QStringLiteral("moneyPrefix"));
    prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
    setLabelStyle(prefix, 13, 500, AppTheme::light().colors().onSurfaceMuted);
    prefix->move(dense ? 8 : 11, 0);
    prefix->setFixedHeight(28);
    // Reserves room on the left for the prefix, which is a child label and takes no space in the
    // field's own text layout.
    field->setTextMargins(12, 0, 0, 0);
    // The prefix follows the field's height.
    class Keeper : public QObject {
    public:
        Keeper(QLabel *l, QObject *p) : QObject(p), label_(l) {}
        bool eventFilter(QObject *o, QEvent *e) override {
            // The label is in no layout, so its height is copied at each resize to keep the sign
            // vertically centred. Returning false lets the field handle the event as well.
            if (e->type() == QEvent::Resize) label_->setFixedHeight(static_cast<QWidget *>(o)->height());
            return false;
        }
        QLabel *label_;
    };
    // The field owns both the filter and the label, so they are deleted together with it.
    field->installEventFilter(new Keeper(prefix, field));
    return field;
}

bool refreshText(QLineEdit *field, const QString &text) {
    // A focused field is left alone, so a refresh cannot overwrite half-typed input. Equal text is
    // skipped because setText would still move the cursor to the end and clear the undo history.
    if (!field || field->hasFocus() || field->text() == text) return false;
    field->setText(text);
    return true;
}

void refreshUnitChoice(PosDropdownButton<QString> *dropdown, QLabel *plain, QStringList &shown,
                       const QStringList &options, const QString &current, const QString &plainText) {
    const bool choice = options.size() >= 2;
    dropdown->setVisible(choice);
    plain->setVisible(!choice);
    if (!choice) {
        // Forgetting the items makes the next switch back to a drop-down fill it again, even when
        // the same options return.
        shown.clear();
        plain->setText(plainText);
        return;
    }
    if (options != shown) {
        std::vector<PosDropdownItem<QString>> items;
        for (const QString &o : options) items.push_back({o, o});
        dropdown->setItems(items);
        shown = options;
    }
    // front() is valid because at least two options exist here. With the options "pcs" and "box"
    // and a current unit of "kg", the drop-down shows "pcs".
    dropdown->setValue(options.contains(current) ? current : options.front());
}

void setLabelStyle(QLabel *label, int pixelSize, int weight, const QColor &color) {
    QString css = QStringLiteral("background: transparent; border: none; font-size: %1px; font-weight: %2;")
                      .arg(pixelSize)
                      .arg(weight);
    // An invalid colour, which is the default, leaves `color` out of the style, so this sheet does
    // not override the label's colour.
    if (color.isValid()) css += QStringLiteral(" color: %1;").arg(AppTheme::hex(color));
    setOwnStyleSheet(label, css);
}

void setOwnStyleSheet(QWidget *widget, const QString &css) {
    if (widget->styleSheet() != css) widget->setStyleSheet(css);
}

bool showsNew(QWidget *widget, const char *slot, const QString &key) {
    // The key is kept as a dynamic property of the widget. A property never set is invalid, so the
    // first call returns true even for an empty key.
    const QVariant shown = widget->property(slot);
    if (shown.isValid() && shown.toString() == key) return false;
    widget->setProperty(slot, key);
    return true;
}

QLabel *label(const QString &text, QWidget *parent, int pixelSize, int weight, const QColor &color) {
    auto *l = new QLabel(text, parent);
    // Qt's automatic format would render a text that looks like markup as rich text; here it is
    // shown literally.
    l->setTextFormat(Qt::PlainText);
    setLabelStyle(l, pixelSize, weight, color);
    return l;
}

} // namespace pos_sale_widgets

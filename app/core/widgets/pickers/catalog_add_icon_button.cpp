/*
 * A tool button that runs one callback, reached either by the clicked signal or by Alt+Enter
 * through a key handler. Its icon is painted in code at two pixel densities.
 */
#include "core/widgets/pickers/catalog_add_icon_button.h"

#include "core/theme/app_theme.h"
#include "core/widgets/focus_keys.h"

#include <QKeyEvent>
#include <QPainter>

CatalogAddIconButton::CatalogAddIconButton(const QString &label, std::function<void()> onPressed, QColor color,
                                           QWidget *parent)
    : QToolButton(parent), onPressed_(std::move(onPressed)) {
    // The object name is fixed here from the first label; setLabel() leaves it alone, so lookups
    // by name survive a change of label.
    setObjectName(QStringLiteral("catalog_add_") + label);
    if (!color.isValid()) color = AppTheme::light().colors().secondary;
    setIcon(plusCircleIcon(color, AppTheme::Size::icon + 4));
    setIconSize(QSize(AppTheme::Size::icon + 4, AppTheme::Size::icon + 4));
    setAutoRaise(true);
    // As tall as the field it stands beside.
    setFixedSize(AppTheme::Size::control, AppTheme::Size::control);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setLabel(label);
    connect(this, &QToolButton::clicked, this, [this] {
        if (onPressed_) onPressed_();
    });
    focus_keys::setKeyHandler(this, [this](QKeyEvent *e) { return onKey(e); });
}

void CatalogAddIconButton::setLabel(const QString &label) {
    label_ = label;
    setToolTip(label + QStringLiteral(" (Alt+Enter)"));
    setAccessibleName(label);
}

// Returns true only for a key it has acted on. The callback is run directly, so Alt+Enter does not
// emit clicked().
bool CatalogAddIconButton::onKey(QKeyEvent *event) {
    // The main Enter key only; keypad Enter does not count.
    if (event->key() != Qt::Key_Return || !(event->modifiers() & Qt::AltModifier)) return false;
    if (onPressed_) onPressed_();
    return true;
}

QIcon CatalogAddIconButton::plusCircleIcon(const QColor &color, int size) {
    QIcon icon;
    for (qreal dpr : {1.0, 2.0}) {
        QPixmap pm(QSize(size, size) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // All measures are fractions of the size, so the picture scales as a whole: at size 20 the
        // circle spans 2.4 to 17.6 and the pen is 1.7 wide.
        const qreal s = size;
        QPen pen(color, s * 0.085, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.drawEllipse(QRectF(s * 0.12, s * 0.12, s * 0.76, s * 0.76));
        p.drawLine(QPointF(s * 0.5, s * 0.32), QPointF(s * 0.5, s * 0.68));
        p.drawLine(QPointF(s * 0.32, s * 0.5), QPointF(s * 0.68, s * 0.5));
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

/*
 * Turns small SVG fragments into pixmaps and icons in a requested colour. A name or an operator
 * value selects a fragment in one shared table, render() wraps it in an SVG document carrying the
 * colours, and Qt's SVG renderer paints that onto a transparent pixmap. The icon functions run the
 * matching pixmap function at two pixel ratios and collect the results in one QIcon. Nothing
 * rendered is cached here, so a caller that repaints often pays for parsing and drawing again.
 */
#include "core/widgets/table/table_maker_icons.h"

#include "core/theme/app_theme.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// Inner markup on a 24 x 24 grid: "@" is the stroke colour, "%" the fill colour.
const QHash<QString, QString> &shapes() {
    // Built on the first call and kept for the life of the program, so the returned reference and
    // the iterators taken from it stay valid.
    static const QHash<QString, QString> table = {
        {"page_view", R"(<rect x="3.5" y="4.5" width="17" height="15" rx="2"/><path d="M9.2 4.5v15M14.8 4.5v15"/>)"},
        {"list", R"(<path d="M9 7h11M9 12h11M9 17h11"/><circle cx="4.8" cy="7" r="0.9"/><circle cx="4.8" cy="12" r="0.9"/><circle cx="4.8" cy="17" r="0.9"/>)"},
        {"add", R"(<path d="M12 5v14M5 12h14"/>)"},
        {"funnel", R"(<path d="M3.5 5h17l-6.5 7.8v5.7l-4 2v-7.7z"/>)"},
        {"search", R"(<circle cx="10.5" cy="10.5" r="6"/><path d="M15 15l5 5"/>)"},
        {"reload", R"(<path d="M19.5 12a7.5 7.5 0 1 1-2.2-5.3"/><path d="M19.5 4v4.5H15"/>)"},
        {"previous", R"(<path d="M14.5 6l-6 6 6 6"/>)"},
        {"next", R"(<path d="M9.5 6l6 6-6 6"/>)"},
        {"sort_up", R"(<path d="M12 19V5M6.5 10.5L12 5l5.5 5.5"/>)"},
        {"sort_down", R"(<path d="M12 5v14M6.5 13.5L12 19l5.5-5.5"/>)"},
        {"sort_both", R"(<path d="M8 19V5M4.5 8.5L8 5l3.5 3.5"/><path d="M16 5v14M12.5 15.5L16 19l3.5-3.5"/>)"},
        {"check", R"(<path d="M5 12.5l4.5 4.5L19 7.5"/>)"},
        {"calendar", R"(<rect x="4" y="5.5" width="16" height="14.5" rx="2"/><path d="M4 10h16M8.5 3.5v4M15.5 3.5v4"/>)"},
        // Operators.
        {"op_star", R"(<path fill="%" d="M12 3.2l2.7 5.6 6.1.8-4.5 4.2 1.1 6.1L12 17l-5.4 2.9 1.1-6.1-4.5-4.2 6.1-.8z"/>)"},
        {"op_bars", R"(<path d="M6 9.5h12M6 14.5h12"/>)"},
        {"op_barred_circle", R"(<circle cx="12" cy="12" r="7.5"/><path d="M6.7 17.3L17.3 6.7"/>)"},
        {"op_chevron_right", R"(<path d="M9.5 6l6 6-6 6"/>)"},
        {"op_chevron_left", R"(<path d="M14.5 6l-6 6 6 6"/>)"},
        {"op_double_right", R"(<path d="M6 6l6 6-6 6M12.5 6l6 6-6 6"/>)"},
        {"op_double_left", R"(<path d="M18 6l-6 6 6 6M11.5 6l-6 6 6 6"/>)"},
    };
    return table;
}

QString operatorShape(table_maker::OperatorIcon which) {
    using I = table_maker::OperatorIcon;
    // There is no default label, so compilers can warn when a new enumerator has no case here.
    switch (which) {
    case I::star: return QStringLiteral("op_star");
    case I::bars: return QStringLiteral("op_bars");
    case I::barredCircle: return QStringLiteral("op_barred_circle");
    case I::chevronRight: return QStringLiteral("op_chevron_right");
    case I::chevronLeft: return QStringLiteral("op_chevron_left");
    case I::doubleChevronRight: return QStringLiteral("op_double_right");
    case I::doubleChevronLeft: return QStringLiteral("op_double_left");
    }
    // Reached only by a value outside the enumerators. It gets the star's shape but the caller's
    // colour, because operatorPixmap() picks amber by comparing with the star itself.
    return QStringLiteral("op_star");
}

QPixmap render(const QString &name, const QColor &stroke, const QColor &fill, int size, qreal dpr) {
    // The pixmap holds device pixels: size 18 at ratio 2.0 gives 36 x 36. With the ratio set on
    // it, the painter below still works in logical units, hence the 18 x 18 target rectangle.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    // A new pixmap's content is undefined, so it is cleared before an unknown name returns it
    // blank or the drawing is laid over it.
    pm.fill(Qt::transparent);
    const auto it = shapes().constFind(name);
    if (it == shapes().constEnd()) return pm;
    QString inner = *it;
    // Shapes without the placeholder are left as they are and inherit fill="none" from the svg
    // element.
    inner.replace(QLatin1Char('%'), fill.name(QColor::HexRgb));
    // HexRgb drops the alpha channel, so the stroke's alpha travels separately as stroke-opacity.
    const QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" "
                                       "stroke=\"%1\" stroke-opacity=\"%2\" stroke-width=\"1.9\" stroke-linecap=\"round\" "
                                       "stroke-linejoin=\"round\">%3</svg>")
                            .arg(stroke.name(QColor::HexRgb))
                            .arg(stroke.alphaF())
                            .arg(inner);
    QSvgRenderer renderer(svg.toUtf8());
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, size, size));
    return pm;
}

QIcon both(const std::function<QPixmap(qreal)> &make) {
    QIcon out;
    for (qreal dpr : {1.0, 2.0}) out.addPixmap(make(dpr));
    return out;
}

} // namespace

namespace table_maker_icons {

QPixmap pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio) {
    return render(name, color, color, size, devicePixelRatio);
}

QIcon icon(const QString &name, const QColor &color, int size) {
    // Without this test an unknown name would yield an icon holding blank pixmaps, and isNull()
    // would no longer tell callers that there is nothing to draw.
    if (!shapes().contains(name)) return {};
    return both([&](qreal dpr) { return pixmap(name, color, size, dpr); });
}

QPixmap operatorPixmap(table_maker::OperatorIcon which, const QColor &color, int size, qreal dpr) {
    // The star ignores the caller's colour and takes the theme's warning colour for both outline
    // and fill.
    if (which == table_maker::OperatorIcon::star) {
        const QColor amber = AppTheme::light().colors().warning;
        return render(operatorShape(which), amber, amber, size, dpr);
    }
    return render(operatorShape(which), color, color, size, dpr);
}

QIcon operatorIcon(table_maker::OperatorIcon which, const QColor &color, int size) {
    return both([&](qreal dpr) { return operatorPixmap(which, color, size, dpr); });
}

} // namespace table_maker_icons

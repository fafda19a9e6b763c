/*
 * Turns a table of SVG fragments into pixmaps and icons of a requested colour and size. A name is
 * looked up in the table, its fragment is wrapped in an svg element that carries the colour and
 * line style, and Qt's SVG renderer draws the result onto a transparent pixmap. The icon function
 * repeats this for two pixel densities. The table is the only shared state and does not change
 * once built; finished pixmaps are not cached, so each request parses and draws again.
 */
#include "core/widgets/line_icons.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// The inner markup of each icon on a 24 x 24 grid, drawn with the stroke colour "@".
const QHash<QString, QString> &shapes() {
    // Built on the first call and kept until the program ends, so references and iterators into it
    // stay valid. QHash inserts the pairs in order and a later insert replaces an earlier one, so
    // a name listed more than once keeps its last drawing. The fragments set no stroke or fill
    // themselves and inherit both from the svg element that pixmap() puts around them; a colour
    // written into a fragment would no longer follow the caller's. Coordinates must stay within 0
    // to 24, with some room for half the line width, or the drawing is cut off.
    static const QHash<QString, QString> table = {
        {"home", R"(<path d="M3.5 11L12 4l8.5 7"/><path d="M5.5 9.5V20h13V9.5"/><path d="M10 20v-5.5h4V20"/>)"},
        {"dashboard", R"(<rect x="3.5" y="3.5" width="7" height="8.5" rx="1.2"/><rect x="13.5" y="3.5" width="7" height="5" rx="1.2"/><rect x="13.5" y="11.5" width="7" height="9" rx="1.2"/><rect x="3.5" y="15" width="7" height="5.5" rx="1.2"/>)"},
        {"people", R"(<circle cx="9" cy="8" r="3.2"/><path d="M3 19.5c0-3.3 2.7-5.5 6-5.5s6 2.2 6 5.5"/><circle cx="17" cy="9" r="2.5"/><path d="M16.5 14c2.6 0 4.5 1.8 4.5 4.5"/>)"},
        {"person", R"(<circle cx="12" cy="8" r="3.6"/><path d="M5 20c0-3.9 3.1-6 7-6s7 2.1 7 6"/>)"},
        {"bank", R"(<path d="M3 9.5L12 4l9 5.5z"/><path d="M5.5 10.5v7M10 10.5v7M14 10.5v7M18.5 10.5v7"/><path d="M3.5 20.5h17"/>)"},
        {"settings", R"(<circle cx="12" cy="12" r="3"/><circle cx="12" cy="12" r="6.4"/><path d="M12 2.6v3M12 18.4v3M2.6 12h3M18.4 12h3M5.4 5.4l2.1 2.1M16.5 16.5l2.1 2.1M5.4 18.6l2.1-2.1M16.5 7.5l2.1-2.1"/>)"},
        {"wallet", R"(<rect x="3" y="6.5" width="18" height="13" rx="2.2"/><path d="M16 11.5h5v4h-5a2 2 0 0 1 0-4z"/><path d="M5.5 6.5L15 3.8l1.2 2.7"/>)"},
        {"clock", R"(<circle cx="12" cy="12" r="8.5"/><path d="M12 7.5V12l3 2"/>)"},
        {"inventory", R"(<path d="M3.5 7.5L12 3.5l8.5 4v9L12 20.5l-8.5-4z"/><path d="M3.5 7.5L12 11.5l8.5-4"/><path d="M12 11.5v9"/>)"},
        {"receipt", R"(<path d="M6 3h12v18l-2-1.3-2 1.3-2-1.3-2 1.3-2-1.3L6 21z"/><path d="M9 8h6M9 11.5h6M9 15h4"/>)"},
        {"point_of_sale", R"(<rect x="4" y="13" width="16" height="7.5" rx="1.5"/><path d="M7 13V9h10v4"/><rect x="8" y="3.5" width="8" height="3.5" rx="0.8"/><path d="M12 7v2M8 16.8h2M14 16.8h2"/>)"},
        {"megaphone", R"(<path d="M4 10v4h3l8 4.5v-13L7 10z"/><path d="M18 9.5c1 .7 1.5 1.6 1.5 2.5s-.5 1.8-1.5 2.5"/><path d="M7.5 14.5l1.2 5h2.3l-1-4.5"/>)"},
        {"badge", R"(<rect x="4" y="6" width="16" height="14" rx="2"/><path d="M10 3.5h4V8h-4z"/><circle cx="9.5" cy="12.5" r="2"/><path d="M6.5 17.2c.6-1.5 1.7-2.2 3-2.2s2.4.7 3 2.2M14.5 11.5h3M14.5 15h3"/>)"},
        {"storefront", R"(<path d="M4.5 10.5V20h15v-9.5"/><path d="M3 9l1.8-5h14.4L21 9a3 3 0 0 1-6 0 3 3 0 0 1-6 0 3 3 0 0 1-6 0z"/><path d="M10 20v-5h4v5"/>)"},
        {"qr", R"(<rect x="4" y="4" width="6" height="6" rx="0.8"/><rect x="14" y="4" width="6" height="6" rx="0.8"/><rect x="4" y="14" width="6" height="6" rx="0.8"/><path d="M14 14h2.5v2.5H14zM18 18h2v2h-2zM18.5 14H20M14 19.8h1.5"/>)"},
        {"copy", R"(<rect x="8.5" y="8.5" width="11" height="12" rx="1.8"/><path d="M15.5 8.5V5.3a1.8 1.8 0 0 0-1.8-1.8H6.3a1.8 1.8 0 0 0-1.8 1.8v8.4a1.8 1.8 0 0 0 1.8 1.8h2.2"/>)"},
        {"download", R"(<path d="M12 4v11"/><path d="M7.5 10.5L12 15l4.5-4.5"/><path d="M4.5 17v2.5h15V17"/>)"},
        {"print", R"(<path d="M7 8V3.5h10V8"/><rect x="3.5" y="8" width="17" height="8.5" rx="1.8"/><path d="M7 14h10v6.5H7z"/><path d="M17 11h.5"/>)"},
        {"swap", R"(<path d="M7 4.5L3.5 8 7 11.5"/><path d="M3.5 8H17"/><path d="M17 12.5l3.5 3.5-3.5 3.5"/><path d="M20.5 16H7"/>)"},
        {"bolt", R"(<path d="M13 3L5 13.5h6L10 21l8-10.5h-6z"/>)"},
        {"rocket", R"(<path d="M12 2.8c3.2 2.2 4.6 6 4 10.7l-1.8 2.9H9.8L8 13.5C7.4 8.8 8.8 5 12 2.8z"/><circle cx="12" cy="9.3" r="1.7"/><path d="M8.2 12.2L5 14.8v4l3.8-2.4M15.8 12.2l3.2 2.6v4l-3.8-2.4M10.6 18.8L12 21.2l1.4-2.4"/>)"},
        {"menu", R"(<path d="M4 7h16M4 12h16M4 17h16"/>)"},
        {"menu_open", R"(<path d="M4 7h11M4 12h8M4 17h11"/><path d="M20 8.5L16.5 12l3.5 3.5"/>)"},
        {"open_in_new", R"(<path d="M13.5 4.5h6v6"/><path d="M19.5 4.5L11 13"/><path d="M17 14v5.5H4.5V7H10"/>)"},
        {"chevron_right", R"(<path d="M9.5 6l6 6-6 6"/>)"},
        {"chevron_down", R"(<path d="M6 9.5l6 6 6-6"/>)"},
        {"search", R"(<circle cx="10.5" cy="10.5" r="6"/><path d="M15 15l5 5"/>)"},
        {"close", R"(<path d="M6.5 6.5l11 11M17.5 6.5l-11 11"/>)"},
        {"refresh", R"(<path d="M19.5 12a7.5 7.5 0 1 1-2.2-5.3"/><path d="M19.5 4v4.5H15"/>)"},
        {"add", R"(<path d="M12 5v14M5 12h14"/>)"},
        {"sync", R"(<path d="M19 9.5A7.5 7.5 0 0 0 5.6 7.8"/><path d="M5 4v4h4"/><path d="M5 14.5a7.5 7.5 0 0 0 13.4 1.7"/><path d="M19 20v-4h-4"/>)"},
        {"lightbulb", R"(<path d="M9 17.5h6M10 20.5h4"/><path d="M8.5 14.5A6 6 0 1 1 15.5 14.5c-.6.5-1 1.2-1 2v1h-5v-1c0-.8-.4-1.5-1-2z"/>)"},
        {"info", R"(<circle cx="12" cy="12" r="8.5"/><path d="M12 11v5.5"/><path d="M12 7.6v.1"/>)"},
        {"add_circle", R"(<circle cx="12" cy="12" r="8.5"/><path d="M12 8v8M8 12h8"/>)"},
        {"edit", R"(<path d="M4.5 19.5l1-4.2L15.8 5a1.8 1.8 0 0 1 2.5 0l.7.7a1.8 1.8 0 0 1 0 2.5L8.7 18.5z"/><path d="M13.8 7l3.2 3.2"/>)"},
        {"image", R"(<rect x="3.5" y="4.5" width="17" height="15" rx="2"/><circle cx="9" cy="9.5" r="1.6"/><path d="M3.5 17l5-5 4 4 2.5-2.5 5.5 5"/>)"},
        {"add_photo", R"(<path d="M13.5 4.5h-8a2 2 0 0 0-2 2v11a2 2 0 0 0 2 2h11a2 2 0 0 0 2-2v-7"/><path d="M3.5 16l4.5-4.5 3.5 3.5 2-2 4.5 4.5"/><path d="M18.5 2.5v6M15.5 5.5h6"/>)"},
        {"grid_view", R"(<rect x="4" y="4" width="6.5" height="6.5" rx="1.2"/><rect x="13.5" y="4" width="6.5" height="6.5" rx="1.2"/><rect x="4" y="13.5" width="6.5" height="6.5" rx="1.2"/><rect x="13.5" y="13.5" width="6.5" height="6.5" rx="1.2"/>)"},
        {"delete", R"(<path d="M4.5 7h15"/><path d="M9.5 7V4.5h5V7"/><path d="M6.5 7l1 13h9l1-13"/><path d="M10.5 11v5.5M13.5 11v5.5"/>)"},
        {"add_box", R"(<rect x="4" y="4" width="16" height="16" rx="2.5"/><path d="M12 8v8M8 12h8"/>)"},
        {"category", R"(<path d="M12 3.5l4.5 7.5h-9z"/><circle cx="7.5" cy="16.5" r="3.5"/><rect x="13.5" y="13" width="7" height="7" rx="0.8"/>)"},
        {"tag", R"(<path d="M3.5 12.2V4.5a1 1 0 0 1 1-1h7.7l8.3 8.3-8.7 8.7z"/><circle cx="8" cy="8" r="1.6"/>)"},
        {"ruler", R"(<path d="M3 15.5L15.5 3 21 8.5 8.5 21z"/><path d="M7 11.5l2 2M10 8.5l2 2M13 5.5l2 2"/>)"},
        {"percent", R"(<path d="M18.5 5.5l-13 13"/><circle cx="7.5" cy="7.5" r="2.5"/><circle cx="16.5" cy="16.5" r="2.5"/>)"},
        {"open_in_browser", R"(<rect x="3.5" y="4" width="17" height="16" rx="2"/><path d="M3.5 8h17"/><path d="M12 18v-6.5M9 14l3-3 3 3"/>)"},
        {"cloud_upload", R"(<path d="M7 18.5a4.5 4.5 0 0 1-.5-9 6 6 0 0 1 11.5 1.5 3.8 3.8 0 0 1-.5 7.5z"/><path d="M12 16v-5M9.8 13l2.2-2.2 2.2 2.2"/>)"},
        {"cloud_off", R"(<path d="M9 6.2A6 6 0 0 1 18 11a3.8 3.8 0 0 1 2 5.5M16.5 18.5H7a4.5 4.5 0 0 1-1.3-8.8"/><path d="M3.5 3.5l17 17"/>)"},
        {"edit", R"(<path d="M4 20h4L19 9a2.1 2.1 0 0 0-4-4L4 16z"/><path d="M13.5 6.5l4 4"/>)"},
        {"delete", R"(<path d="M4.5 7h15"/><path d="M9.5 7V4.5h5V7"/><path d="M6.5 7l1 13h9l1-13"/><path d="M10 11v5.5M14 11v5.5"/>)"},
        {"wifi", R"(<path d="M3 9.5a13 13 0 0 1 18 0M6 13a8.5 8.5 0 0 1 12 0M9 16.5a4 4 0 0 1 6 0"/><circle cx="12" cy="19.5" r="0.6"/>)"},
        {"edit", R"(<path d="M4 20l1-4.5L15.8 4.7a1.8 1.8 0 0 1 2.5 0l1 1a1.8 1.8 0 0 1 0 2.5L8.5 19z"/><path d="M13.8 6.7l3.5 3.5"/><path d="M4 20h16"/>)"},
        {"delete", R"(<path d="M4 6.5h16"/><path d="M9 6.5V4h6v2.5"/><path d="M6 6.5l1 13.5h10l1-13.5"/><path d="M10 10.5v6M14 10.5v6"/>)"},
        {"table_restaurant", R"(<ellipse cx="12" cy="9" rx="8.5" ry="3.5"/><path d="M12 12.5V20M8 20h8M5.5 11.5l-1.5 8.5M18.5 11.5l1.5 8.5"/>)"},
        {"arrow_back", R"(<path d="M19.5 12H5"/><path d="M11 6l-6 6 6 6"/>)"},
        {"crop", R"(<path d="M6.5 2.5v15h15"/><path d="M2.5 6.5h15v15"/>)"},
        {"add_photo", R"(<path d="M13.5 4.5h-4L8 7H4.8A1.8 1.8 0 0 0 3 8.8v9.4A1.8 1.8 0 0 0 4.8 20h12.4a1.8 1.8 0 0 0 1.8-1.8V12.5"/><circle cx="11" cy="13.5" r="3.2"/><path d="M18.5 3v6M15.5 6h6"/>)"},
        {"broken_image", R"(<path d="M20.5 11V6.5a2 2 0 0 0-2-2h-13a2 2 0 0 0-2 2V13l3-2.5 3 2.5 3-2.5 3 2.5z"/><path d="M3.5 16.5v1a2 2 0 0 0 2 2h13a2 2 0 0 0 2-2V14l-2.5 2-3-2.5-3 2.5-3-2.5z"/>)"},
        {"sparkle", R"(<path d="M10 3.5l1.6 4.9 4.9 1.6-4.9 1.6L10 16.5l-1.6-4.9L3.5 10l4.9-1.6z"/><path d="M18 14l.8 2.2 2.2.8-2.2.8L18 20l-.8-2.2-2.2-.8 2.2-.8z"/>)"},
        {"cart", R"(<path d="M3 4h2.5l2.2 10.5h10.1l2.2-7.5H6.6"/><circle cx="9.5" cy="18.8" r="1.5"/><circle cx="16.5" cy="18.8" r="1.5"/>)"},
        {"cancel", R"(<circle cx="12" cy="12" r="8.5"/><path d="M8.8 8.8l6.4 6.4M15.2 8.8l-6.4 6.4"/>)"},
        {"check", R"(<path d="M5 12.5l4.5 4.5L19 7.5"/>)"},
        {"save", R"(<path d="M5 4.5h11.5l3 3v12H5z"/><path d="M8 4.5v5h7.5v-5"/><path d="M8 19.5v-6h8.5v6"/>)"},
    };
    return table;
}

} // namespace

namespace line_icons {

// The match is exact and case-sensitive: "home" is found, "Home" is not.
bool has(const QString &name) { return shapes().contains(name); }

// `size` is in logical pixels and the ratio decides how many device pixels stand behind them. As
// with any QPixmap, the application object must exist before this is called.
QPixmap pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio) {
    // A size of 20 at a ratio of 2 allocates 40 x 40 device pixels. Setting the ratio on the
    // pixmap lets the painter go on working in logical units from 0 to 20.
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    // A new QPixmap has undefined contents, so it is cleared before drawing; this also makes the
    // background see-through.
    pm.fill(Qt::transparent);
    const auto it = shapes().constFind(name);
    // An unknown name gives a fully transparent pixmap of the requested size, not a null one, so a
    // caller that needs to tell the difference has to ask has() first.
    if (it == shapes().constEnd()) return pm;
    // The colour is split in two because HexRgb drops the alpha: a half-transparent red becomes
    // stroke "#ff0000" with an opacity of about 0.5. The line width is in grid units and scales
    // with the icon, so 1.8 on the 24-unit grid is 1.5 logical pixels at size 20. The round caps
    // also matter for the drawings: a stroke only 0.1 long, as in "info", shows up as a dot. Each
    // arg() fills the lowest placeholder left, so the order of the calls must match the numbers.
    const QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" "
                                       "stroke=\"%1\" stroke-opacity=\"%2\" stroke-width=\"1.8\" stroke-linecap=\"round\" "
                                       "stroke-linejoin=\"round\">%3</svg>")
                            .arg(color.name(QColor::HexRgb))
                            .arg(color.alphaF())
                            .arg(*it);
    // The conversion to bytes selects the constructor that parses SVG content; the one taking a
    // QString would treat the text as a file name.
    QSvgRenderer renderer(svg.toUtf8());
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The target is given in logical pixels, since the pixmap's ratio already scales the painter.
    // It is square like the view box, so the drawing is not distorted.
    renderer.render(&p, QRectF(0, 0, size, size));
    return pm;
}

// Only the normal mode gets pixmaps; the look of a disabled icon is left to Qt, which derives it
// from these.
QIcon icon(const QString &name, const QColor &color, int size) {
    QIcon out;
    // Without this check an unknown name would yield an icon holding two transparent pixmaps, for
    // which isNull() is false. Returning early keeps it null, so callers can test for it.
    if (!has(name)) return out;
    // At size 20 this adds a 20 x 20 and a 40 x 40 pixel version, and QIcon picks the one that
    // suits the screen.
    for (qreal dpr : {1.0, 2.0}) out.addPixmap(pixmap(name, color, size, dpr));
    return out;
}

} // namespace line_icons

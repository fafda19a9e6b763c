/*
 * Sets up a table page over plain product records held in memory. productConfig() lays out
 * columns, search choices and defaults, products() generates predictable rows, and productRules()
 * turns a row into search text, a sort key, a drawn cell, a tint and buttons. productState() joins
 * config and rules into a fresh state, while the rows reach the page separately, through whatever
 * reader the caller sets. Column keys are plain strings that tie these parts together, so a key in
 * the config needs the same spelling in cellText, sortKey and cellContent.
 */
#pragma once
// A fixture list page in the product list's configuration: its 13 columns, 11 search
// columns, cell texts and sort rules, over plain product records (invented names).
#include "core/theme/app_theme.h"
#include "core/widgets/table/table_maker.h"
#include "core/widgets/table/table_maker_frame.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QWidget>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace table_maker_fixture {

using namespace table_maker;

// Missing prices are nullopt and not 0, so a cell can tell "no price" from a price of 0.00.
// published and archived are separate flags; where both matter, as in the Status badge, archived
// is tested first.
struct Product {
    int64_t id = 0;
    QString name;
    QString nameLocal;
    QString sku;
    QString skuCustom;
    QString category;
    QString brand;
    QString unit;
    std::optional<double> price;
    std::optional<double> costPrice;
    double stock = 0;
    bool published = false;
    bool archived = false;
    QString updatedAt;
};

inline TableMakerConfig productConfig() {
    TableMakerConfig c;
    c.title = QStringLiteral("List All Products");
    c.counterWords = QStringLiteral(" product(s) on this device");
    // Each entry is key, header label, whether the header sorts, natural width, and whether it
    // shows by default. The nine default columns add up to 840, and with the 168 of the action
    // column to 1008; all thirteen make 1240 + 168 = 1408. The frame test checks its scale against
    // these sums, so a changed width changes them too.
    c.columns = {
        {"Image", "Image", false, 56, true},
        {"Product_ID", "Product ID", true, 90, true},
        {"Product_Name", "Product Name", true, 160, true},
        {"Local_Name", "Local Name", false, 110, false},
        {"SKU", "SKU", true, 110, true},
        {"Category", "Category", true, 100, true},
        {"Brand", "Brand", true, 90, true},
        {"Price", "Price", true, 80, true},
        {"Cost_Price", "Cost Price", true, 90, false},
        {"Stock", "Stock", true, 70, true},
        {"Unit", "Unit", false, 70, false},
        {"Status", "Status", true, 84, true},
        {"Created_At", "Created / Updated", true, 130, false},
    };
    c.actionWidth = 168;
    // The order here is the order of the "Search in" menu: SKU is entry 3 counted from 0, which
    // the frame test clicks by index. Image and Created_At are columns but cannot be searched.
    c.searchColumns = {
        {"Product_Name", "Product Name", "text"}, {"Local_Name", "Local Name", "text"},
        {"Product_ID", "Product ID", "number"},   {"SKU", "SKU", "text"},
        {"Category", "Category", "text"},         {"Brand", "Brand", "text"},
        {"Price", "Price", "number"},             {"Cost_Price", "Cost Price", "number"},
        {"Stock", "Stock", "number"},             {"Unit", "Unit", "text"},
        {"Status", "Status", "text"},
    };
    c.defaultSearchColumn = QStringLiteral("Product_Name");
    c.searchHint = QStringLiteral("Search..");
    // The same number reading that sortKey passes to readNumber, so searching and sorting take a
    // cell's text for the same number.
    c.match = {NumberReading::commasRemoved, NonNumberMatch::likeOnly};
    c.sortRule = SortRule::perColumn;
    c.defaultPageSize = 25;
    c.defaultSortColumn = QStringLiteral("Created_At");
    c.defaultSortDirection = QStringLiteral("D");
    c.scaling = Scaling::clamped;
    c.pageView = PageViewStyle::titled;
    // The store id follows this prefix in the saved key: store 42 keeps its columns under
    // products_pageview_cols_42.
    c.prefsKeyPrefix = QStringLiteral("products_pageview_cols_");
    c.addLabel = QStringLiteral("Add");
    return c;
}

// Two decimals without a currency sign, as search and sort read this text; cellContent puts the
// sign in front. A missing value gives an empty string.
inline QString money(const std::optional<double> &v) { return v ? QString::number(*v, 'f', 2) : QString(); }

// Keeps a decimal part on whole numbers: 3 becomes "3.0", while 2.5 stays "2.5" and an exponent
// form such as "1e+20" is left as it is.
inline QString stockText(double stock) {
    QString s = QString::number(stock, 'g', 15);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) s += QStringLiteral(".0");
    return s;
}

// Joins both codes so a search on SKU finds either one: product 4 gives "42-4 / 8900007000004".
// Codes that match after trimming appear once, and if one is blank the other stands alone.
inline QString skuText(const Product &p) {
    const QString s = p.sku.trimmed();
    const QString c = p.skuCustom.trimmed();
    if (!s.isEmpty() && !c.isEmpty() && s != c) return s + QStringLiteral(" / ") + c;
    return s.isEmpty() ? c : s;
}

// The plain text of a cell, which sortKey also builds on. It can differ from what is drawn: an
// archived product reads "Draft" here, since its published flag is false, while its badge says
// "Archived". Image and unknown keys give an empty string.
inline QString cellText(const Product &p, const QString &key) {
    if (key == "Product_ID") return QString::number(p.id);
    if (key == "Product_Name") return p.name;
    if (key == "Local_Name") return p.nameLocal;
    if (key == "SKU") return skuText(p);
    if (key == "Category") return p.category;
    if (key == "Brand") return p.brand;
    if (key == "Unit") return p.unit;
    if (key == "Price") return money(p.price);
    if (key == "Cost_Price") return money(p.costPrice);
    if (key == "Stock") return stockText(p.stock);
    if (key == "Status") return p.published ? QStringLiteral("Published") : QStringLiteral("Draft");
    if (key == "Created_At") return p.updatedAt;
    return {};
}

// Numeric columns sort by value, so 9 comes before 10, and a text that does not read as a number,
// such as a missing price, counts as 0. Other texts are lowercased so that case does not affect
// their order.
inline SortKey sortKey(const Product &p, const QString &key) {
    if (key == "Product_ID") return SortKey::ofNumber(double(p.id));
    if (key == "Price" || key == "Cost_Price" || key == "Stock")
        return SortKey::ofNumber(readNumber(cellText(p, key), NumberReading::commasRemoved).value_or(0));
    // The timestamps have a fixed width with the year first, so text order is time order. The id
    // goes along because stamps repeat: products 1 and 16 both fall on day 11.
    if (key == "Created_At") return SortKey::ofText(p.updatedAt, p.id);
    return SortKey::ofText(cellText(p, key).toLower());
}

// Drawn at 80 x 80 pixels with a ratio of 2, so the painter works in 40 x 40 units, the size
// cellContent gives the image. The half-unit inset keeps the outline inside the pixmap.
inline QPixmap placeholderThumb() {
    const auto c = AppTheme::light().colors();
    QPixmap pm(80, 80);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(c.divider);
    p.setBrush(c.surfaceVariant);
    p.drawRoundedRect(QRectF(0.5, 0.5, 39, 39), 6, 6);
    p.setPen(QPen(c.onSurfaceMuted, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(13, 14, 14, 12));
    p.drawLine(QPointF(13, 18), QPointF(27, 18));
    return pm;
}

// Decides how a cell looks, where cellText only gives its words. Empty optional texts become a
// dash, so a blank value is visibly blank on purpose.
inline CellContent cellContent(const Product &p, const QString &key) {
    const auto c = AppTheme::light().colors();
    CellContent out;
    const auto dash = [](const QString &s) { return s.isEmpty() ? QStringLiteral("\u2014") : s; };
    if (key == "Image") {
        out.image = placeholderThumb();
        out.imageSize = QSize(40, 40);
        out.imageOpacity = p.archived ? 0.55 : 1.0;
    } else if (key == "Product_ID") {
        out.text = QString::number(p.id);
        out.weight = CellContent::Weight::bold;
    } else if (key == "Product_Name") {
        out.text = p.name;
        out.weight = CellContent::Weight::extraBold;
        out.color = QColor::fromRgb(0x28, 0x2E, 0x7A);
        out.maxLines = 2;
        out.link = true;
    } else if (key == "Local_Name") {
        out.text = dash(p.nameLocal);
        out.color = c.onSurfaceMuted;
        out.maxLines = 2;
    } else if (key == "SKU") {
        // The two codes go on separate lines here, unlike the joined text of skuText. The second
        // line appears only when the custom code is present and differs from the SKU.
        out.text = dash(p.sku.trimmed());
        out.weight = CellContent::Weight::extraBold;
        const QString custom = p.skuCustom.trimmed();
        if (!custom.isEmpty() && custom != p.sku.trimmed()) out.subText = QStringLiteral("Scan: ") + custom;
    } else if (key == "Price" || key == "Cost_Price") {
        const auto v = key == "Price" ? p.price : p.costPrice;
        out.text = v ? QStringLiteral("\u20B9") + money(v) : QStringLiteral("\u2014");
        if (key == "Price") out.weight = CellContent::Weight::bold;
    } else if (key == "Stock") {
        out.text = stockText(p.stock);
        out.weight = CellContent::Weight::bold;
        // Zero counts as out of stock too, so every sixth generated product has a red figure.
        if (p.stock <= 0) out.color = c.error;
    } else if (key == "Status") {
        // Archived has to be tested first: products() leaves published false on archived rows, and
        // they would otherwise show as drafts.
        if (p.archived) out.badge = CellBadge{"Archived", c.onSurfaceMuted, c.surfaceVariant};
        else if (p.published) out.badge = CellBadge{"Published", c.success, QColor::fromRgb(0xE3, 0xF4, 0xE8)};
        else out.badge = CellBadge{"Draft", c.warning, QColor::fromRgb(0xFC, 0xF0, 0xD9)};
    } else if (key == "Category" || key == "Brand" || key == "Unit") {
        out.text = dash(cellText(p, key));
    } else {
        out.text = cellText(p, key);
    }
    return out;
}

// Edit, Label and Delete (Restore when archived), as the product list's row shows them.
inline QWidget *actionCell(const Product &p, int, QWidget *parent) {
    const auto c = AppTheme::light().colors();
    auto *cell = new QWidget(parent);
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(3);
    // The colour is filled into each style before it gets here, and the finished style then
    // replaces the %1 of the outer sheet. The object name comes from the label, for example
    // RowEdit, so a test can find the button by name.
    const auto button = [&](const QString &text, int width, const QString &style) {
        auto *b = new QPushButton(text, cell);
        b->setObjectName(QStringLiteral("Row") + text);
        b->setFixedSize(width, 28);
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 0; min-height: 0; border-radius: 6px; font-size: 11px; "
                                        "font-weight: 700; %1 }")
                             .arg(style));
        row->addWidget(b);
    };
    button("Edit", 40, QStringLiteral("background: %1; color: white; border: none;").arg(AppTheme::hex(c.secondary)));
    button("Label", 44, QStringLiteral("background: white; color: %1; border: 1px solid %1;").arg(AppTheme::hex(c.primary)));
    if (p.archived)
        button("Restore", 54, QStringLiteral("background: %1; color: white; border: none;").arg(AppTheme::hex(c.success)));
    else
        button("Delete", 54, QStringLiteral("background: %1; color: white; border: none;").arg(AppTheme::hex(c.error)));
    row->addStretch(1);
    return cell;
}

inline TableMakerRowRules<Product> productRules() {
    TableMakerRowRules<Product> r;
    r.cellText = cellText;
    r.sortKey = sortKey;
    r.cellContent = cellContent;
    r.rowTint = [](const Product &p) -> std::optional<QColor> {
        if (p.archived) return QColor::fromRgb(0xEC, 0xEE, 0xF0);
        return std::nullopt;
    };
    r.actionCell = actionCell;
    return r;
}

// `n` products (ids 1..n) with invented names; every fifth archived, every seventh a draft.
inline std::vector<Product> products(int n = 26) {
    static const char *names[] = {"Golden Harvest Basmati Rice 5kg", "Sunmill Whole Wheat Atta", "Pepperleaf Green Tea",
                                  "Riverbend Cold Pressed Groundnut Oil 1L", "Kesar Valley Mango Pickle",
                                  "Hillcrest Honey", "Tarang Masala Chai Mix", "Bluecrest Bathing Soap",
                                  "Nimbus Herbal Shampoo 180ml", "Crunchy Bite Salted Peanuts"};
    static const char *categories[] = {"Grocery", "Staples", "Beverages", "Oils", "Pickles", "Personal Care"};
    static const char *brands[] = {"Sunmill", "Riverbend", "Kesar Valley", "Hillcrest", "Nimbus"};
    std::vector<Product> out;
    for (int i = 1; i <= n; ++i) {
        // All values derive from i alone, so expected counts can be worked out by hand and stay
        // the same on each run.
        Product p;
        p.id = i;
        // The ten names repeat after product 10, and the later ones get a number: 11 is "Golden
        // Harvest Basmati Rice 5kg Pack 11". Among 26 products, a search for "pack" therefore
        // finds ids 11 to 26, sixteen rows.
        p.name = QString::fromLatin1(names[(i - 1) % 10]) + (i > 10 ? QStringLiteral(" Pack %1").arg(i) : QString());
        p.nameLocal = i % 3 == 0 ? QStringLiteral("Local %1").arg(i) : QString();
        p.sku = QStringLiteral("42-%1").arg(i);
        p.skuCustom = i % 4 == 0 ? QStringLiteral("89000070%1").arg(i, 5, 10, QLatin1Char('0')) : QString();
        p.category = QString::fromLatin1(categories[i % 6]);
        p.brand = QString::fromLatin1(brands[i % 5]);
        p.unit = QStringLiteral("Pcs");
        // Every ninth product has no price, and then no cost price either. Product 2 costs 75.25,
        // with a cost price of 60.2.
        p.price = i % 9 == 0 ? std::nullopt : std::optional<double>(i * 37.5 + 0.25);
        p.costPrice = p.price ? std::optional<double>(*p.price * 0.8) : std::nullopt;
        p.stock = i % 6 == 0 ? 0 : i * 3;
        p.archived = i % 5 == 0;
        p.published = !p.archived && i % 7 != 0;
        // Days run from 10 to 24, so the date is valid for any i. Among 26 products only number 14
        // reaches day 24, which puts it first under the newest-first default sort.
        p.updatedAt = QStringLiteral("2026-02-%1T10:00:00.000").arg(10 + i % 15, 2, 10, QLatin1Char('0'));
        out.push_back(p);
    }
    return out;
}

// Each call makes a separate state, so a test can build a second one to stand for a newly opened
// page.
inline std::shared_ptr<TableMaker<Product>> productState() {
    return std::make_shared<TableMaker<Product>>(productConfig(), productRules());
}

} // namespace table_maker_fixture

/*
 * Describes the product list's table and turns one LocalProduct into what each column shows,
 * searches by and sorts by. config() names the column keys, and cellText, sortKey and cellContent
 * each pick their branch by comparing against those same strings, so a key renamed in one of them
 * falls through to the default of the others. cellText is the base: search reads it, sortKey
 * builds most of its keys from it, and cellContent adds dashes, rupee signs, colours and badges on
 * top. The functions hold no state; pictures come from the thumbs object the caller passes in.
 */
#include "features/store/products/list/store_products_table.h"

#include "core/theme/app_theme.h"
#include "features/session/auth_controller.h"
#include "features/store/catalog/catalog_item_image.h"

#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

using namespace table_maker;
namespace img = catalog_item_image;

namespace store_products_detail {

namespace {

// A missing value and a stored empty string both come out as an empty QString. The length is
// passed along, so the conversion does not rely on a terminating zero.
QString text(const OptionalText &v) {
    const std::string_view t = v.view();
    return v ? QString::fromUtf8(t.data(), qsizetype(t.size())) : QString();
}
QString trimmed(const OptionalText &v) { return text(v).trimmed(); }
// Only a truly empty text becomes the dash. Spaces count as text unless the caller trimmed first,
// as the SKU cell does and the Local Name cell does not.
QString orDash(const QString &s) { return s.isEmpty() ? kDash : s; }

bool is(const QString &key, const char *name) { return key == QLatin1String(name); }

} // namespace

TableMakerConfig config() {
    TableMakerConfig c;
    c.title = QStringLiteral("List All Products");
    c.counterWords = QStringLiteral(" product(s) on this device");
    c.showLoadErrors = true;
    // Takes the width before the orderable flag, while the struct is filled with orderable before
    // width; keep the two orders in mind when adding a column.
    const auto col = [](const char *key, const char *label, double width, bool orderable, bool visible) {
        return TableMakerColumn{QString::fromLatin1(key), QString::fromLatin1(label), orderable, width, visible};
    };
    // Image is not orderable, as it has no text to sort by. Local Name, Cost Price, Unit and
    // Created / Updated start hidden, so the default sort below runs on a column the user does not
    // see at first.
    c.columns = {
        col("Image", "Image", 56, false, true),
        col("Product_ID", "Product ID", 90, true, true),
        col("Product_Name", "Product Name", 160, true, true),
        col("Local_Name", "Local Name", 110, false, false),
        col("SKU", "SKU", 110, true, true),
        col("Category", "Category", 100, true, true),
        col("Brand", "Brand", 90, true, true),
        col("Price", "Price", 80, true, true),
        col("Cost_Price", "Cost Price", 90, true, false),
        col("Stock", "Stock", 70, true, true),
        col("Unit", "Unit", 70, false, false),
        col("Status", "Status", 84, true, true),
        col("Created_At", "Created / Updated", 130, true, false),
    };
    c.actionLabel = QStringLiteral("Action");
    c.actionWidth = 168;
    c.rowHeight = 60;
    const auto search = [](const char *key, const char *label, const char *type) {
        return TableMakerSearchColumn{QString::fromLatin1(key), QString::fromLatin1(label), QString::fromLatin1(type)};
    };
    // Each key here has a branch in cellText; a key without one would search an empty text in
    // every row. Image and Created_At are left out.
    c.searchColumns = {
        search("Product_Name", "Product Name", "text"), search("Local_Name", "Local Name", "text"),
        search("Product_ID", "Product ID", "number"),   search("SKU", "SKU", "text"),
        search("Category", "Category", "text"),         search("Brand", "Brand", "text"),
        search("Price", "Price", "number"),             search("Cost_Price", "Cost Price", "number"),
        search("Stock", "Stock", "number"),             search("Unit", "Unit", "text"),
        search("Status", "Status", "text"),
    };
    c.defaultSearchColumn = QStringLiteral("Product_Name");
    c.searchHint = QStringLiteral("Search..");
    // The same number reading is passed to readNumber in sortKey; change both together, or a
    // column would search and sort by different numbers.
    c.match = {NumberReading::commasRemoved, NonNumberMatch::likeOnly};
    c.sortRule = SortRule::perColumn;
    c.defaultPageSize = 25;
    c.defaultSortColumn = QStringLiteral("Created_At");
    c.defaultSortDirection = QStringLiteral("D");
    c.scaling = Scaling::clamped;
    c.pageView = PageViewStyle::titled;
    c.prefsKeyPrefix = kPrefsPrefix;
    c.addLabel = QStringLiteral("Add");
    c.operators = standardOperators();
    return c;
}

QString moneyText(double amount) {
    // Negative zero compares equal to 0, so this assignment replaces it with plain zero and drops
    // the sign.
    if (amount == 0) amount = 0;  // no "-0.00"
    return QString::number(amount, 'f', 2);
}

QString stockText(double stock) {
    // Infinity and NaN leave here, because the steps below would add ".0" to their names.
    if (!std::isfinite(stock)) return QString::number(stock);
    if (stock == 0) stock = 0;
    // The 'f' format keeps very large numbers free of an exponent. 12 gives "12" and then "12.0"
    // below, while 2.5 already has its point and stays "2.5".
    QString s = QString::number(stock, 'f', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.'))) s += QStringLiteral(".0");
    return s;
}

QString skuText(const LocalProduct &p) {
    const QString s = trimmed(p.sku);
    const QString c = trimmed(p.skuCustom);
    // Both texts are trimmed before the comparison, so " A1" and "A1" count as one SKU and show
    // once. With only one of them set the last line returns that one, and with neither it returns
    // the empty text.
    if (!s.isEmpty() && !c.isEmpty() && s != c) return s + QStringLiteral(" / ") + c;
    return s.isEmpty() ? c : s;
}

// A missing price gives the empty text and not "0.00", so search can tell an unpriced product from
// a free one. Image has no branch and ends in the empty text.
QString cellText(const LocalProduct &p, const QString &key) {
    if (is(key, "Product_ID")) return QString::number(p.id);
    if (is(key, "Product_Name")) return QString::fromStdString(p.name);
    if (is(key, "Local_Name")) return text(p.nameLocal);
    if (is(key, "SKU")) return skuText(p);
    if (is(key, "Category")) return text(p.categoryName);
    if (is(key, "Brand")) return text(p.brandName);
    if (is(key, "Unit")) return text(p.unitName);
    if (is(key, "Price")) return p.price ? moneyText(*p.price) : QString();
    if (is(key, "Cost_Price")) return p.costPrice ? moneyText(*p.costPrice) : QString();
    if (is(key, "Stock")) return stockText(p.stock);
    // Archiving clears the published flag, so an archived product reads "Draft".
    if (is(key, "Status")) return p.published ? QStringLiteral("Published") : QStringLiteral("Draft");
    if (is(key, "Created_At")) return text(p.updatedAt);
    return {};
}

SortKey sortKey(const LocalProduct &p, const QString &key) {
    // A double holds whole numbers exactly up to 2^53, so ids below that keep their exact order.
    if (is(key, "Product_ID")) return SortKey::ofNumber(double(p.id));
    // The number is read back from the text of cellText, so prices sort by their two decimals:
    // 10.001 and 10.004 both read "10.00" and tie. A missing price has no number to read and sorts
    // as 0, level with a price of 0.00.
    if (is(key, "Price") || is(key, "Cost_Price") || is(key, "Stock"))
        return SortKey::ofNumber(readNumber(cellText(p, key), NumberReading::commasRemoved).value_or(0));
    // As stored, code unit by code unit; equal times by id.
    if (is(key, "Created_At")) return SortKey::ofText(text(p.updatedAt), p.id);
    // Lower-casing both sides makes the order ignore case. A missing value is the empty text and
    // comes before the others when ascending.
    return SortKey::ofText(cellText(p, key).toLower());
}

Json archivePayload(int64_t id, bool archived) {
    Json p = Json::object();
    p["id"] = id;
    p["archived"] = archived ? 1 : 0;
    return p;
}

Json deletePayload(int64_t id) {
    Json p = Json::object();
    p["id"] = id;
    return p;
}

QColor archivedRowTint() { return QColor::fromRgb(0xEE, 0xEF, 0xF1); }

CellContent cellContent(const LocalProduct &p, const QString &key, ProductThumbs &thumbs) {
    const auto c = AppTheme::light().colors();
    CellContent cell;
    using W = CellContent::Weight;
    // The picture is asked for in this branch alone, so drawing the text columns does no thumbnail
    // work. An archived product's picture is drawn at 55% opacity.
    if (is(key, "Image")) {
        cell.image = thumbs.thumb(p);
        cell.imageSize = QSize(ProductThumbs::kSize, ProductThumbs::kSize);
        cell.imageOpacity = p.archived ? 0.55 : 1.0;
        return cell;
    }
    if (is(key, "Product_ID")) {
        cell.text = QString::number(p.id);
        cell.weight = W::bold;
    } else if (is(key, "Product_Name")) {
        cell.text = QString::fromStdString(p.name);
        cell.weight = W::extraBold;
        cell.color = QColor::fromRgb(0x28, 0x2A, 0x8C);
        cell.maxLines = 2;
        cell.link = true;
    } else if (is(key, "Local_Name")) {
        cell.text = orDash(text(p.nameLocal));
        cell.color = c.onSurfaceMuted;
        cell.maxLines = 2;
    } else if (is(key, "SKU")) {
        // skuText joins the two SKUs for search, while the cell stacks them: "A1" over "Scan: B2".
        // With only the custom one set, the cell shows the dash over "Scan: B2".
        const QString s = trimmed(p.sku);
        const QString custom = trimmed(p.skuCustom);
        cell.text = orDash(s);
        cell.weight = W::extraBold;
        if (!custom.isEmpty() && custom != s) cell.subText = QStringLiteral("Scan: ") + custom;
    } else if (is(key, "Category") || is(key, "Brand") || is(key, "Unit")) {
        cell.text = orDash(cellText(p, key));
    } else if (is(key, "Price")) {
        // A missing price shows the dash, while a price of 0 shows the rupee sign with "0.00".
        cell.text = p.price ? kRupee + moneyText(*p.price) : kDash;
        cell.weight = W::bold;
    } else if (is(key, "Cost_Price")) {
        cell.text = p.costPrice ? kRupee + moneyText(*p.costPrice) : kDash;
    } else if (is(key, "Stock")) {
        cell.text = stockText(p.stock);
        cell.weight = W::bold;
        // Zero and negative stock both turn red.
        if (p.stock <= 0) cell.color = c.error;
    } else if (is(key, "Status")) {
        // Archived is tested first, since its published flag is cleared and it would otherwise get
        // the Draft badge. Search and sort still read "Draft" for such a row, as cellText does not
        // look at the archived flag.
        if (p.archived)
            cell.badge = CellBadge{QStringLiteral("Archived"), QColor::fromRgb(0x5F, 0x63, 0x68),
                                   QColor::fromRgb(0xDD, 0xDF, 0xE3)};
        else if (p.published)
            cell.badge = CellBadge{QStringLiteral("Published"), QColor::fromRgb(0x1B, 0x7A, 0x3A),
                                   QColor::fromRgb(0xE3, 0xF4, 0xE8)};
        else
            cell.badge = CellBadge{QStringLiteral("Draft"), QColor::fromRgb(0x9A, 0x5B, 0x00),
                                   QColor::fromRgb(0xFF, 0xF1, 0xD6)};
    } else if (is(key, "Created_At")) {
        // Despite the key, the time shown is updatedAt, the same field that cellText and sortKey
        // use. An empty one stays blank and gets no dash.
        cell.text = text(p.updatedAt);
        cell.pixelSize = 12;
        cell.color = c.onSurfaceMuted;
    } else {
        cell.text = cellText(p, key);
    }
    return cell;
}

} // namespace store_products_detail

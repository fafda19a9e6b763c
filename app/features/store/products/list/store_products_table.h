#pragma once
// The product list's table: its columns and search columns on the table maker core, the
// texts that search and sort read, the sort keys and what each body cell shows.
#include "core/utils/json.h"
#include "core/widgets/table/table_maker.h"
#include "data/local/local_product.h"
#include "features/store/products/rules/product_thumbs.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace store_products_detail {

inline const QString kPrefsPrefix = QStringLiteral("products_pageview_cols_");
inline const QString kDash = QStringLiteral("\u2014");
inline const QString kRupee = QStringLiteral("\u20B9");
inline const QString kEmptyNoSync = QStringLiteral("No catalog yet. Click Sync All in the top bar.");
inline const QString kEmptyNoMatch = QStringLiteral("No matching records found");

// The page's configuration of the table maker core.
table_maker::TableMakerConfig config();

// Two decimals, no grouping: 1250 reads "1250.00".
QString moneyText(double amount);
// The shortest decimal form that reads back as the same number, whole numbers with one
// decimal (12 reads "12.0"), never an exponent.
QString stockText(double stock);
// The trimmed system SKU and custom SKU as one text: "A1 / B2" when both are set and
// differ, else whichever is set.
QString skuText(const LocalProduct &p);

// The text search and sort read for a column key; the empty text for a missing value or
// an unknown key.
QString cellText(const LocalProduct &p, const QString &key);
// What a product sorts by for an orderable column, ascending.
table_maker::SortKey sortKey(const LocalProduct &p, const QString &key);

// The changes the row actions send: {"id":5,"archived":1} (0 restores) and {"id":5}.
Json archivePayload(int64_t id, bool archived);
Json deletePayload(int64_t id);

// The light grey of an archived product's row.
QColor archivedRowTint();

// What a body cell shows; `thumbs` gives the picture of the Image column.
table_maker::CellContent cellContent(const LocalProduct &p, const QString &key, ProductThumbs &thumbs);

} // namespace store_products_detail

#pragma once
// The product list's table: its columns and search columns on the table maker core, the
// texts that search and sort read, the sort keys, what each body cell shows, and the
// thumbnails the rows share.
#include "core/utils/json.h"
#include "core/widgets/table_maker.h"
#include "data/local/local_product.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QColor>
#include <QPixmap>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class AuthController;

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

// The Image column's pictures, shared by every row of the page: a local file is read
// once per path (its existence checked at every build of the row), a web address is
// fetched once, and whatever cannot be read or decoded shows the placeholder.
class ProductThumbs {
public:
    static constexpr int kSize = 40;
    static constexpr int kRadius = 5;

    explicit ProductThumbs(int size = kSize, int radius = kRadius) : size_(size), radius_(radius) {}

    // Starts the fetch of a web address; the answer comes back through fetched().
    std::function<void(const QString &url)> fetch;

    QPixmap thumb(const LocalProduct &p);
    // The picture of the local file when it exists and decodes, else the fetched picture
    // of the address (its fetch started once, only for a web address); else a null pixmap.
    QPixmap picture(const QString &localPath, const QString &url);
    // The bytes of a fetch (empty when it failed).
    void fetched(const QString &url, const QByteArray &bytes);
    bool pending(const QString &url) const;
    static QPixmap placeholder();

private:
    int size_;
    int radius_;
    std::map<QString, QPixmap> files_;
    std::map<QString, std::optional<QPixmap>> urls_;
};

// Fetches a web address's picture into `thumbs` (an empty answer when it fails), then
// runs `repaint` while the thumbs live.
QCoro::Task<void> fetchThumb(QPointer<AuthController> auth, std::weak_ptr<ProductThumbs> thumbs, QString url,
                             std::function<void()> repaint);

// What a body cell shows; `thumbs` gives the picture of the Image column.
table_maker::CellContent cellContent(const LocalProduct &p, const QString &key, ProductThumbs &thumbs);

} // namespace store_products_detail

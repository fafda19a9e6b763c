#pragma once
// The products' thumbnails, shared by every row of the product list and of the variants
// grid: a local file read once per path, a web address fetched once, else a placeholder.
#include "data/local/local_product.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class AuthController;

namespace store_products_detail {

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

} // namespace store_products_detail

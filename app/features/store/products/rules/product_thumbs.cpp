/*
 * Finds a product's picture in two caches, one by local path and one by web address, with the
 * local file tried first. A first lookup of a web address leaves a pending entry and calls the
 * fetch hook; fetchThumb later passes the bytes to fetched(), which fills that entry, and the
 * repaint that follows asks for the picture again and finds it. Failures are kept as null pixmaps,
 * so a bad file or address is not tried again at each paint.
 */
#include "features/store/products/rules/product_thumbs.h"

#include "core/theme/app_theme.h"
#include "features/session/auth_controller.h"
#include "features/store/catalog/catalog_item_image.h"

#include <QFileInfo>
#include <QPainter>

namespace img = catalog_item_image;

namespace store_products_detail {

namespace {

QString optionalText(const std::optional<std::string> &v) { return v ? QString::fromStdString(*v) : QString(); }

} // namespace

QPixmap ProductThumbs::thumb(const LocalProduct &p) {
    const QPixmap shown = picture(optionalText(p.localImagePath), optionalText(p.imageUrl).trimmed());
    return shown.isNull() ? placeholder() : shown;
}

QPixmap ProductThumbs::picture(const QString &path, const QString &url) {
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        auto it = files_.find(path);
        // A file that does not decode is stored as a null pixmap; the lookup then falls through to
        // the address below.
        if (it == files_.end()) {
            const QPixmap picture(path);
            it = files_.emplace(path, picture.isNull() ? QPixmap() : img::coverRounded(picture, {size_, size_}, radius_))
                     .first;
        }
        if (!it->second.isNull()) return it->second;
    }
    if (!url.isEmpty()) {
        auto it = urls_.find(url);
        if (it == urls_.end()) {
            // Only web addresses are fetched: a file: or other address never reads anything.
            if (img::isWebAddress(url) && fetch) {
                // The pending mark goes in before the call, so a lookup made while the fetch runs
                // finds an entry and starts no second one.
                urls_.emplace(url, std::nullopt);
                fetch(url);
            } else {
                urls_.emplace(url, QPixmap());
            }
            it = urls_.find(url);
        }
        // An entry has no value while its fetch runs, holds a null pixmap after a failure and a
        // picture after a success; only the last is returned.
        if (it != urls_.end() && it->second && !it->second->isNull()) return *it->second;
    }
    return {};
}

void ProductThumbs::fetched(const QString &url, const QByteArray &bytes) {
    QPixmap picture;
    if (!bytes.isEmpty()) picture.loadFromData(bytes);
    // Assigned rather than emplaced: the pending entry already exists, and emplace would leave it
    // as it is.
    urls_[url] = picture.isNull() ? QPixmap() : img::coverRounded(picture, {size_, size_}, radius_);
}

bool ProductThumbs::pending(const QString &url) const {
    const auto it = urls_.find(url);
    return it != urls_.end() && !it->second;
}

QPixmap ProductThumbs::placeholder() {
    static const QPixmap shared = [] {
        const auto c = AppTheme::light().colors();
        const qreal ratio = 2;
        // With a ratio of 2 the 40 logical pixels become 80 device pixels, while the drawing below
        // keeps its coordinates in the 40 by 40 space.
        QPixmap out(int(kSize * ratio), int(kSize * ratio));
        out.setDevicePixelRatio(ratio);
        out.fill(Qt::transparent);
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgb(0xEC, 0xEE, 0xF1));
        p.drawRoundedRect(QRectF(0, 0, kSize, kSize), kRadius, kRadius);
        // An outlined box: its body, its lid line and the tape down the middle.
        QPen pen(c.onSurfaceMuted, 1.5);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF body(11, 13, 18, 15);
        p.drawRoundedRect(body, 2, 2);
        p.drawLine(QPointF(body.left(), body.top() + 4.5), QPointF(body.right(), body.top() + 4.5));
        p.drawLine(QPointF(body.center().x(), body.top()), QPointF(body.center().x(), body.top() + 4.5));
        p.drawLine(QPointF(body.center().x() - 3, body.top() + 9), QPointF(body.center().x() + 3, body.top() + 9));
        return out;
    }();
    return shared;
}

QCoro::Task<void> fetchThumb(QPointer<AuthController> auth, std::weak_ptr<ProductThumbs> thumbs, QString url,
                             std::function<void()> repaint) {
    QByteArray bytes;
    try {
        if (auth && img::isWebAddress(url)) {
            const ApiClient::RawReply reply = co_await auth->api().fetchBytes(url.toStdString());
            if (reply.status >= 200 && reply.status < 300) bytes = reply.body;
        }
    } catch (...) {
        // No picture: the placeholder stays.
    }
    // Locked only after the wait, so a running fetch does not keep the thumbs alive; when they are
    // gone the answer is dropped and nothing repaints.
    auto held = thumbs.lock();
    if (!held) co_return;
    // Called with empty bytes after a failure too, which ends the pending state of the address.
    held->fetched(url, bytes);
    if (repaint) repaint();
}

} // namespace store_products_detail

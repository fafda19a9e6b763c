/*
 * Stores picked image files and paints the pictures shown for items. keepImage drives the storing
 * half: persistBrandImage copies the pick under the app data folder, then brandImageDataUri reads
 * that copy back, so the bytes sent are the bytes kept. File failures come back as empty
 * optionals, which lets keepImage fall back to the image the row already had. coverRounded and
 * placeholder paint into transparent pixmaps of exactly the requested size. No state is held
 * between calls.
 */
#include "features/store/catalog/catalog_item_image.h"

#include "core/theme/app_theme.h"
#include "platform/platform_services.h"

#include <QDir>
#include <QPen>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace catalog_item_image {

QString extensionOf(const QString &path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Index 0 is a name such as ".hidden", whose only dot is not an extension; "a.tar.gz" gives
    // ".gz".
    if (dot <= 0) return {};
    return name.mid(dot);
}

QString mediaTypeOf(const QString &path) {
    const QString ext = extensionOf(path).toLower();
    if (ext == QLatin1String(".png")) return QStringLiteral("image/png");
    if (ext == QLatin1String(".gif")) return QStringLiteral("image/gif");
    if (ext == QLatin1String(".webp")) return QStringLiteral("image/webp");
    // The fallback also covers copies that persistBrandImage named ".jpg" because the pick had no
    // extension.
    return QStringLiteral("image/jpeg");
}

std::optional<QString> persistBrandImage(const QString &picked, int64_t storeId, const QString &folder,
                                         const QString &prefix) {
    // A throw from the folder or clock lookup ends as none too, so keepImage sees one kind of
    // failure.
    try {
        const QString dir =
            QDir(platform::Registry::folders().appDataDir()).filePath(folder + QLatin1Char('/') + QString::number(storeId));
        if (!QDir().mkpath(dir) || !QFileInfo(dir).isDir()) return std::nullopt;
        QString ext = extensionOf(picked);
        if (ext.isEmpty()) ext = QStringLiteral(".jpg");
        const QString target =
            QDir(dir).filePath(prefix + QString::number(platform::Registry::clock().nowMillis()) + ext);
        // QFile::copy does not overwrite: if a file with this prefix, millisecond and extension
        // exists already, the result is none and that file stays untouched.
        if (!QFile::copy(picked, target)) return std::nullopt;
        return target;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<QString> brandImageDataUri(const QString &path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll can return the bytes read before an error, so the error state is checked to keep a
    // truncated image from being encoded.
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return QStringLiteral("data:") + mediaTypeOf(path) + QStringLiteral(";base64,") +
           QString::fromLatin1(bytes.toBase64());
}

KeptImage keepImage(const std::optional<Json> &row, const std::optional<QString> &picked, int64_t storeId,
                    const QString &folder, const QString &prefix) {
    KeptImage k;
    if (picked && !picked->isEmpty()) {
        if (auto copy = persistBrandImage(*picked, storeId, folder, prefix)) {
            k.path = *copy;
            k.dataUri = brandImageDataUri(*copy);
            return k;
        }
        // No return here: the code goes on to the row's own image, and the flag lets the caller
        // tell the user.
        k.copyFailed = true;
    }
    const QString own =
        row ? QString::fromStdString(json_util::asText(json_util::get(*row, "local_image_path")).value_or("")) : QString();
    if (!own.isEmpty()) {
        k.path = own;
        // The path is kept even when its file is gone; only the data URI is none then.
        k.dataUri = brandImageDataUri(own);
    }
    return k;
}

bool isWebAddress(const QString &url) {
    const QUrl u(url.trimmed());
    const QString scheme = u.scheme().toLower();
    return u.isValid() && !u.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QPixmap coverRounded(const QPixmap &picture, QSize size, int radius) {
    QPixmap out(size);
    out.fill(Qt::transparent);
    if (picture.isNull()) return out;
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    p.setClipPath(clip);
    // Expanding scales until both sides cover the box, and the negative offset centres the
    // surplus. A 400x200 picture in a 160x160 box becomes 320x160, drawn at x = (160 - 320) / 2 =
    // -80, so the clip cuts 80 pixels off each side.
    const QPixmap scaled = picture.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    p.drawPixmap((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2, scaled);
    return out;
}

QPixmap placeholder(QSize size, int glyph, bool boxed, int radius) {
    const auto c = AppTheme::light().colors();
    QPixmap out(size);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    if (boxed) {
        p.setPen(QPen(c.outline, 1));
        p.setBrush(c.surfaceVariant);
        // The half-pixel inset centres the 1-pixel border on pixel centres, so it is not cut at
        // the pixmap's edge.
        p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), radius, radius);
    }
    // A framed picture with a sun and a hill, in the muted text colour.
    const double g = glyph;
    // The margins are shares of the glyph: 0.1 + 0.8 + 0.1 across and 0.16 + 0.68 + 0.16 down. A
    // glyph of 50 in a 160 box gives a 40x34 frame at (60, 63).
    const QRectF frame((size.width() - g) / 2 + g * 0.1, (size.height() - g) / 2 + g * 0.16, g * 0.8, g * 0.68);
    // The line thins with the glyph but stops at 1.2, reached below a glyph of about 17.
    QPen pen(c.onSurfaceMuted, std::max(1.2, g / 14));
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, g * 0.08, g * 0.08);
    p.setBrush(c.onSurfaceMuted);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(frame.left() + frame.width() * 0.3, frame.top() + frame.height() * 0.32), g * 0.07, g * 0.07);
    QPainterPath hill;
    hill.moveTo(frame.left() + frame.width() * 0.08, frame.bottom() - frame.height() * 0.1);
    hill.lineTo(frame.left() + frame.width() * 0.4, frame.top() + frame.height() * 0.5);
    hill.lineTo(frame.left() + frame.width() * 0.6, frame.top() + frame.height() * 0.7);
    hill.lineTo(frame.left() + frame.width() * 0.75, frame.top() + frame.height() * 0.55);
    hill.lineTo(frame.right() - frame.width() * 0.08, frame.bottom() - frame.height() * 0.1);
    hill.closeSubpath();
    p.drawPath(hill);
    return out;
}

} // namespace catalog_item_image

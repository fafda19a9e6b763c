#pragma once
// The image of a brand or category: a picked file is kept as a copy in the per-user data
// folder and sent to the marketplace as a data URI; the list and the dialog draw it from
// that copy, else from its web address, else as a placeholder.
#include "core/utils/json.h"

#include <QByteArray>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <cstdint>
#include <optional>

namespace catalog_item_image {

// The folders and file prefixes of the brands and the categories pages.
inline const QString kBrandFolder = QStringLiteral("brand_images");
inline const QString kBrandPrefix = QStringLiteral("brand_");
inline const QString kCategoryFolder = QStringLiteral("category_images");
inline const QString kCategoryPrefix = QStringLiteral("cat_");

// Copies `picked` to <data>/<folder>/<store id>/<prefix><epoch ms of the registered
// clock><extension>, the extension as the file name has it (".jpg" when it has none).
// The path of the copy; none when the folder or the copy fails.
std::optional<QString> persistBrandImage(const QString &picked, int64_t storeId, const QString &folder,
                                         const QString &prefix);

// "data:<type>;base64,<bytes>" of the file; none when it is missing or unreadable.
std::optional<QString> brandImageDataUri(const QString &path);

// The image a save keeps. A picked file is copied first; when that copy fails the row's
// own local image stays, so a failed copy never loses the image the item had.
struct KeptImage {
    std::optional<QString> path;
    std::optional<QString> dataUri;
    bool copyFailed = false;
};
KeptImage keepImage(const std::optional<Json> &row, const std::optional<QString> &picked, int64_t storeId,
                    const QString &folder, const QString &prefix);

// The extension from the last dot of the file name, the dot included; empty when the
// name has no dot or starts with its only one.
QString extensionOf(const QString &path);
// The media type of the data URI for a path's extension.
QString mediaTypeOf(const QString &path);

// Only these addresses are fetched.
bool isWebAddress(const QString &url);

// The picture cropped to cover `size`, its corners rounded by `radius`.
QPixmap coverRounded(const QPixmap &picture, QSize size, int radius);
// A grey picture glyph of `glyph` pixels centred in `size`; with `boxed`, on a light
// grey box with a grey border (both rounded by `radius`).
QPixmap placeholder(QSize size, int glyph, bool boxed, int radius);

} // namespace catalog_item_image

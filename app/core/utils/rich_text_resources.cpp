#include "core/utils/rich_text_resources.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTextDocument>
#include <QUrl>

namespace rich_text_resources {
namespace {

// As PNG bytes: the image handler reads an answer as a picture only when it is a QImage
// (sizes) or bytes (both sizes and painting); for anything else it opens the named file.
QByteArray blank() {
    static const QByteArray bytes = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    }();
    return bytes;
}

} // namespace

QVariant serve(const QUrl &url) {
    if (url.scheme().compare(QLatin1String("qrc"), Qt::CaseInsensitive) == 0) {
        QFile resource(QLatin1Char(':') + url.path());
        if (resource.open(QIODevice::ReadOnly)) return resource.readAll();
    }
    // Qt falls back on reading the named file when the answer holds no picture.
    return blank();
}

void install() { QTextDocument::setDefaultResourceProvider(&serve); }

} // namespace rich_text_resources

#include "core/utils/rich_text_resources.h"

#include <QFile>
#include <QImage>
#include <QTextDocument>
#include <QUrl>

namespace rich_text_resources {
namespace {

QImage blank() {
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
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

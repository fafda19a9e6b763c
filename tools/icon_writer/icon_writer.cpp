// icon_writer <picture.png> <icon.ico>: a Windows icon file of six 32-bit images stored as
// PNG, 256 to 16 pixels square, scaled from one square picture. Qt's own ICO writer stores
// bitmaps, which is why this exists.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSaveFile>
#include <QString>

#include <array>
#include <cstdint>
#include <cstdio>

namespace {

constexpr std::array<int, 6> kSizes{256, 128, 64, 48, 32, 16};
constexpr int kDirectorySize = 6;
constexpr int kEntrySize = 16;

void appendWord(QByteArray &out, std::uint16_t value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>(value >> 8));
}

void appendDword(QByteArray &out, std::uint32_t value) {
    appendWord(out, static_cast<std::uint16_t>(value & 0xFFFF));
    appendWord(out, static_cast<std::uint16_t>(value >> 16));
}

int fail(const char *file, const char *reason) {
    std::fprintf(stderr, "%s: %s\n", file, reason);
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: icon_writer <picture.png> <icon.ico>\n");
        return 2;
    }
    const QImage picture(QString::fromLocal8Bit(argv[1]));
    if (picture.isNull()) return fail(argv[1], "not a readable picture");
    if (picture.width() != picture.height()) return fail(argv[1], "the picture is not square");

    // ARGB32 makes every image a PNG with an alpha channel, 8 bits a channel.
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    QList<QByteArray> images;
    for (const int size : kSizes) {
        const QImage scaled = source.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_ARGB32);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!scaled.save(&buffer, "PNG")) return fail(argv[1], "a PNG image could not be written");
        images.append(png);
    }

    QByteArray icon;
    appendWord(icon, 0);  // reserved
    appendWord(icon, 1);  // an icon, not a cursor
    appendWord(icon, static_cast<std::uint16_t>(images.size()));
    std::uint32_t offset = kDirectorySize + kEntrySize * static_cast<std::uint32_t>(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const int size = kSizes[static_cast<std::size_t>(i)];
        icon.append(static_cast<char>(size >= 256 ? 0 : size));  // 0 stands for 256
        icon.append(static_cast<char>(size >= 256 ? 0 : size));
        icon.append('\0');  // no palette
        icon.append('\0');  // reserved
        appendWord(icon, 1);   // colour planes
        appendWord(icon, 32);  // bits per pixel
        appendDword(icon, static_cast<std::uint32_t>(images[i].size()));
        appendDword(icon, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const QByteArray &png : images) icon.append(png);

    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(icon) != icon.size() || !out.commit())
        return fail(argv[2], "the icon file could not be written");
    return 0;
}

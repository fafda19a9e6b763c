// The icon writer, run as the build runs it, and its icon file read back.
#include "support/build_paths.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace icon_writer_test {

namespace {

struct IconEntry {
    int width = 0;   // the byte as stored: 0 stands for 256
    int height = 0;
    int planes = 0;
    int bitCount = 0;
    QByteArray image;
};

// Starts at the last byte, the most significant one: the bytes 00 01 give 1, then 1 * 256 + 0 =
// 256. The cast to unsigned keeps a byte from 80 upwards from being sign-extended over the higher
// bits. The caller checks the range, and length is at most 4.
std::uint32_t readLittle(const QByteArray &bytes, qsizetype at, int length) {
    std::uint32_t value = 0;
    for (int i = length - 1; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes.at(at + i));
    return value;
}

// PNG stores its numbers with the most significant byte first, so 00 00 01 00 is 256 here.
std::uint32_t readBig(const QByteArray &bytes, qsizetype at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes.at(at + i));
    return value;
}

// Parses an icon file's directory; empty on anything malformed.
std::vector<IconEntry> parseIcon(const QByteArray &bytes) {
    // The size is tested first, because at() needs a valid position. An icon file begins with 0,
    // then the type 1, then the number of images.
    if (bytes.size() < 6 || readLittle(bytes, 0, 2) != 0 || readLittle(bytes, 2, 2) != 1) return {};
    const auto count = static_cast<qsizetype>(readLittle(bytes, 4, 2));
    // Each image has a directory entry of 16 bytes after the 6 of the header; with six images the
    // directory ends at 6 + 96 = 102.
    if (bytes.size() < 6 + 16 * count) return {};
    std::vector<IconEntry> entries;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype at = 6 + 16 * i;
        const qsizetype size = readLittle(bytes, at + 8, 4);
        const qsizetype offset = readLittle(bytes, at + 12, 4);
        // An image may not overlap the directory nor run past the end of the file. One bad entry
        // rejects the whole file.
        if (offset < 6 + 16 * count || offset + size > bytes.size()) return {};
        entries.push_back({static_cast<std::uint8_t>(bytes.at(at)), static_cast<std::uint8_t>(bytes.at(at + 1)),
                           static_cast<int>(readLittle(bytes, at + 4, 2)), static_cast<int>(readLittle(bytes, at + 6, 2)),
                           bytes.mid(offset, size)});
    }
    return entries;
}

// Returns -1 for a writer that does not start, crashes or takes longer than 30 seconds, which
// keeps these apart from its own codes 0 and 1. On a timeout `errors` is left untouched.
int runWriter(const QStringList &arguments, QString *errors = nullptr) {
    QProcess writer;
    writer.start(build_paths::iconWriter(), arguments);
    if (!writer.waitForFinished(30000)) return -1;
    if (errors) *errors = QString::fromUtf8(writer.readAllStandardError());
    return writer.exitStatus() == QProcess::NormalExit ? writer.exitCode() : -1;
}

} // namespace

TEST(IconWriter, SixPngImagesFromTheProgramsPicture) {
    QTemporaryDir folder;
    const QString icon = folder.filePath(QStringLiteral("app_icon.ico"));
    ASSERT_EQ(runWriter({build_paths::appIcon(), icon}), 0);
    QFile file(icon);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::vector<IconEntry> entries = parseIcon(file.readAll());
    ASSERT_EQ(entries.size(), 6u);

    // The order is part of the expectation: the largest image comes first in the directory.
    const int sizes[] = {256, 128, 64, 48, 32, 16};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const IconEntry &e = entries[i];
        const int size = sizes[i];
        SCOPED_TRACE(size);
        // A single byte reaches 255 at most, which is why the largest size is stored as 0.
        EXPECT_EQ(e.width, size == 256 ? 0 : size);
        EXPECT_EQ(e.height, size == 256 ? 0 : size);
        EXPECT_EQ(e.planes, 1);
        EXPECT_EQ(e.bitCount, 32);
        ASSERT_TRUE(e.image.startsWith("\x89PNG\r\n\x1a\n"));
        // IHDR: width, height, 8 bits a channel, colour type 6 (RGBA).
        ASSERT_GE(e.image.size(), 26);
        // The 8 bytes of signature and 4 of chunk length come before the name at 12. Width follows
        // at 16, height at 20, depth at 24 and colour type at 25, hence the minimum of 26 bytes
        // above.
        EXPECT_EQ(e.image.mid(12, 4), "IHDR");
        EXPECT_EQ(readBig(e.image, 16), static_cast<std::uint32_t>(size));
        EXPECT_EQ(readBig(e.image, 20), static_cast<std::uint32_t>(size));
        EXPECT_EQ(e.image.at(24), 8);
        EXPECT_EQ(e.image.at(25), 6);
        // Decoding proves that the pixel data is usable too, which the header fields alone do not
        // show.
        const QImage decoded = QImage::fromData(e.image, "PNG");
        EXPECT_EQ(decoded.size(), QSize(size, size));
        EXPECT_TRUE(decoded.hasAlphaChannel());
    }
}

TEST(IconWriter, RefusesWhatIsNotASquarePicture) {
    QTemporaryDir folder;
    const QString wide = folder.filePath(QStringLiteral("wide.png"));
    QImage picture(64, 32, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(wide));
    const QString notAPicture = folder.filePath(QStringLiteral("notes.png"));
    {
        QFile f(notAPicture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    // One input for each kind of refusal: a readable picture of 64 by 32, a file that is no
    // picture, and a path where nothing exists.
    for (const QString &input : {wide, notAPicture, folder.filePath(QStringLiteral("missing.png"))}) {
        SCOPED_TRACE(input.toStdString());
        const QString icon = folder.filePath(QStringLiteral("out.ico"));
        QString errors;
        EXPECT_EQ(runWriter({input, icon}, &errors), 1);
        EXPECT_TRUE(errors.startsWith(input + QStringLiteral(": "))) << errors.toStdString();
        // All rounds use the same output name, so a file left by an earlier refusal would be
        // noticed as well.
        EXPECT_FALSE(QFile::exists(icon));
    }
}

} // namespace icon_writer_test

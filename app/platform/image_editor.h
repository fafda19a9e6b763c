#pragma once
// The interactive image editor screen. Opened on an image file, it hands back the edited
// picture as JPEG bytes when the user finishes, or calls onClosed when the user leaves
// without finishing. The caller shows the screen in a page of its own.
#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace platform {

class ImageEditor {
public:
    struct Callbacks {
        std::function<void(const QByteArray &jpeg)> onFinished;
        std::function<void()> onClosed;
    };

    virtual ~ImageEditor() = default;
    // The editor screen on the image at `path`, a child of `parent` to fill it.
    virtual QWidget *createEditor(const QString &path, Callbacks callbacks, QWidget *parent) = 0;
};

// Our own editor on QImage: the photo upright, turns by a quarter either way, a crop
// frame moved and resized with the mouse (or the arrow keys), reset, "Done", "Cancel".
std::shared_ptr<ImageEditor> makeQtImageEditor();

// The edits, on the full picture; pure, so the screen and tests share them.
namespace image_edit {

struct Edit {
    int quarterTurns = 0;              // clockwise; any integer, taken modulo 4
    QRectF crop = QRectF(0, 0, 1, 1);  // fractions of the turned picture
};

// The picture as it is meant to be seen (its orientation tag applied); null when the file
// does not decode, with the reader's reason in `error`.
QImage loadUpright(const QString &path, QString *error = nullptr);
// Turns, then crops, the full picture once.
QImage apply(const QImage &upright, const Edit &edit);
// JPEG bytes; transparent parts become white.
QByteArray encodeJpeg(const QImage &image, int quality = 92);
// The same part of the picture after a quarter turn (+1 clockwise, -1 the other way).
QRectF turnCrop(const QRectF &crop, int direction);

} // namespace image_edit

} // namespace platform

#pragma once
// Product photos edited before they are stored: the image editor opens on a photo as a
// full-window page, and each finished edit is written as a new JPEG file in the
// temporary folder for the caller to add to a product.
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace product_image_editor {

// Under the system's temporary folder; the files are never deleted here.
inline const QString kEditsFolder = QStringLiteral("product_image_edits");

// Edits the photo at `path` in the image editor, shown over the window of `context`.
// The path of the stored edit ("edit_<epoch ms>.jpg"), or none when no file is at `path`
// or the user left the editor without finishing. A folder or file that cannot be written
// fails the task.
QCoro::Task<std::optional<QString>> openProductImageEditor(QWidget *context, QString path);

// Edits the photos one after the other, each in its own editor page; the stored edits in
// the order of `paths`, without the photos left unfinished. Stops when the screen of
// `context` is no longer shown.
QCoro::Task<QStringList> editPickedImagePaths(QWidget *context, QStringList paths);

} // namespace product_image_editor

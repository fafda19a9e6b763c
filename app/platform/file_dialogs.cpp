/*
 * Asks the user for image paths or a save path through Qt's file dialogs without blocking: a
 * request opens a dialog, suspends its coroutine until the dialog finishes, and turns the answer
 * into paths. Choosing one image and choosing several share a helper, while saving sets up a
 * dialog of its own. fileDialogs() returns the registered implementation, or creates the Qt one on
 * first use and keeps it.
 */
#include "platform/file_dialogs.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace platform {

namespace {

std::shared_ptr<FileDialogs> &registeredDialogs() {
    static std::shared_ptr<FileDialogs> dialogs;
    return dialogs;
}

// The image files chosen in one open dialog (`mode`: one file or several).
QCoro::Task<QStringList> chooseImages(QWidget *parent, QFileDialog::FileMode mode) {
    // The dialog is a child of the parent's window and can be destroyed with it during the wait;
    // the QPointer then reads null.
    QPointer<QFileDialog> dialog = new QFileDialog(parent ? parent->window() : nullptr,
                                                   mode == QFileDialog::ExistingFiles ? QStringLiteral("Choose images")
                                                                                      : QStringLiteral("Choose an image"));
    // Closing must not delete the dialog, because selectedFiles() is read from it afterwards.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFileMode(mode);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters({QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"),
                            QStringLiteral("All files (*)")});
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    dialog->setWindowModality(Qt::ApplicationModal);
    // Opened and awaited: the event loop never nests.
    dialog->open();
    const int code = co_await qCoro(dialog.data(), &QDialog::finished);
    QStringList paths;
    if (dialog && code == QDialog::Accepted) paths = dialog->selectedFiles();
    // Deferred, since the coroutine may be resuming from inside the dialog's own finished signal.
    if (dialog) dialog->deleteLater();
    co_return paths;
}

class QtFileDialogs final : public FileDialogs {
public:
    QCoro::Task<std::optional<QString>> openImage(QWidget *parent) override {
        // ExistingFile mode yields at most one path, so the first is the whole answer.
        const QStringList chosen = co_await chooseImages(parent, QFileDialog::ExistingFile);
        co_return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen.constFirst());
    }

    QCoro::Task<QStringList> openImages(QWidget *parent) override {
        co_return co_await chooseImages(parent, QFileDialog::ExistingFiles);
    }

    QCoro::Task<std::optional<QString>> saveFile(QWidget *parent, SaveFileRequest request) override {
        QPointer<QFileDialog> dialog = new QFileDialog(parent ? parent->window() : nullptr, request.title);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        // Asks before an existing file is replaced (the option is off by default).
        dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
        // With filterName "PNG image" and extension "png" the filter reads "PNG image (*.png)",
        // and the default suffix turns a typed "cover" into "cover.png".
        dialog->setNameFilter(QStringLiteral("%1 (*.%2)").arg(request.filterName, request.extension));
        dialog->setDefaultSuffix(request.extension);
        dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
        // Selected after the directory is set, so that a bare suggested name lands in the pictures
        // folder.
        dialog->selectFile(request.suggestedName);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->open();
        const int code = co_await qCoro(dialog.data(), &QDialog::finished);
        std::optional<QString> path;
        if (dialog && code == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            path = dialog->selectedFiles().constFirst();
        if (dialog) dialog->deleteLater();
        co_return path;
    }
};

} // namespace

std::shared_ptr<FileDialogs> fileDialogs() {
    if (!registeredDialogs()) registeredDialogs() = makeQtFileDialogs();
    return registeredDialogs();
}

void setFileDialogs(std::shared_ptr<FileDialogs> dialogs) { registeredDialogs() = std::move(dialogs); }

std::shared_ptr<FileDialogs> makeQtFileDialogs() { return std::make_shared<QtFileDialogs>(); }

} // namespace platform

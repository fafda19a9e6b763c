#pragma once
// The platform's open-file and save-file dialogs. The host uses Qt's; tests register a
// fake that answers with a path or with nothing.
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QWidget;

namespace platform {

// What a save-file dialog offers: its title, the file name it suggests and the one kind
// of file it saves (a name shown in the filter and the extension, without the dot).
struct SaveFileRequest {
    QString title;
    QString suggestedName;
    QString filterName;
    QString extension;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // One image file chosen by the user; none when the dialog was closed without a choice.
    virtual QCoro::Task<std::optional<QString>> openImage(QWidget *parent) = 0;
    // Image files chosen by the user, one or several at once; empty when the dialog was
    // closed without a choice.
    virtual QCoro::Task<QStringList> openImages(QWidget *parent) = 0;
    // The path the user chose to save to, the user having confirmed the replacement of an
    // existing file; none when the dialog was closed without a choice.
    virtual QCoro::Task<std::optional<QString>> saveFile(QWidget *parent, SaveFileRequest request) = 0;
};

// The registered dialogs, else Qt's own.
std::shared_ptr<FileDialogs> fileDialogs();
void setFileDialogs(std::shared_ptr<FileDialogs> dialogs);
std::shared_ptr<FileDialogs> makeQtFileDialogs();

} // namespace platform

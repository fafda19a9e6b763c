#pragma once
// The platform's open-file dialog. The host uses Qt's; tests register a fake that answers
// with a path or with nothing.
#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace platform {

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // One image file chosen by the user; none when the dialog was closed without a choice.
    virtual QCoro::Task<std::optional<QString>> openImage(QWidget *parent) = 0;
};

// The registered dialogs, else Qt's own.
std::shared_ptr<FileDialogs> fileDialogs();
void setFileDialogs(std::shared_ptr<FileDialogs> dialogs);
std::shared_ptr<FileDialogs> makeQtFileDialogs();

} // namespace platform

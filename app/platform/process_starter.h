#pragma once
// Starting another program and ending this one: the updater runs the downloaded
// installer, then leaves so the installer can replace the application's files.
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    // Starts the program as a process of its own, never through a shell, and does not
    // wait for it. None when it started, else why not.
    virtual std::optional<std::string> startDetached(const QString &program, const QStringList &arguments) = 0;
    // Ends the application with the exit code once control returns to the event loop.
    virtual void exitApplication(int code) = 0;
};

std::shared_ptr<ProcessStarter> makeQtProcessStarter();

} // namespace platform

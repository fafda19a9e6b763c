/*
 * Starts a program detached through QProcess and ends this application through QCoreApplication,
 * both behind the ProcessStarter interface, with one shared starter kept for the registry.
 */
#include "platform/process_starter.h"

#include "platform/platform_services.h"

#include <QCoreApplication>
#include <QProcess>

namespace platform {
namespace {

class QtProcessStarter final : public ProcessStarter {
public:
    std::optional<std::string> startDetached(const QString &program, const QStringList &arguments) override {
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        qint64 pid = 0;
        if (process.startDetached(&pid)) return std::nullopt;
        const QString why = process.errorString();
        return "Could not start the installer" + (why.isEmpty() ? std::string() : ": " + why.toStdString());
    }
    void exitApplication(int code) override { QCoreApplication::exit(code); }
};

std::shared_ptr<ProcessStarter> &processStarterSlot() {
    static std::shared_ptr<ProcessStarter> slot;
    return slot;
}

} // namespace

std::shared_ptr<ProcessStarter> makeQtProcessStarter() { return std::make_shared<QtProcessStarter>(); }

// Makes the Qt starter on the first request unless one was set before. Setting a null pointer
// therefore brings the Qt starter back on the next call.
std::shared_ptr<ProcessStarter> Registry::processStarter() {
    if (!processStarterSlot()) processStarterSlot() = makeQtProcessStarter();
    return processStarterSlot();
}

void Registry::setProcessStarter(std::shared_ptr<ProcessStarter> s) { processStarterSlot() = std::move(s); }

} // namespace platform

/*
 * Gives the running program's name, version and build number, taken from QCoreApplication or else
 * from the build settings, through one shared object that the registry makes on first use or has
 * set from outside.
 */
#include "platform/program_version.h"

#include "build_settings.h"
#include "platform/platform_services.h"

#include <QCoreApplication>

namespace platform {
namespace {

std::string trimmed(const std::string &s) { return QString::fromStdString(s).trimmed().toStdString(); }

class QtProgramVersion final : public ProgramVersion {
public:
    std::optional<ProgramInfo> current() override {
        QString name = QCoreApplication::applicationName();
        QString version = QCoreApplication::applicationVersion();
        if (name.isEmpty()) name = QString::fromUtf8(build_settings::kProductName);
        // A version of blanks alone counts as missing, while a name is replaced only when it is
        // quite empty.
        if (version.trimmed().isEmpty()) version = QString::fromUtf8(build_settings::kVersion);
        return split(name.toStdString(), version.toStdString());
    }
};

std::shared_ptr<ProgramVersion> &programVersionSlot() {
    static std::shared_ptr<ProgramVersion> slot;
    return slot;
}

} // namespace

ProgramInfo ProgramVersion::split(const std::string &name, const std::string &versionText) {
    ProgramInfo info;
    info.name = name;
    // The first '+' divides: "1.0.0+229+x" gives "1.0.0" and "229+x". Without one, plus is npos
    // and substr(0, npos) takes the whole text.
    const size_t plus = versionText.find('+');
    info.version = trimmed(versionText.substr(0, plus));
    if (plus != std::string::npos) info.buildNumber = trimmed(versionText.substr(plus + 1));
    return info;
}

std::shared_ptr<ProgramVersion> makeQtProgramVersion() { return std::make_shared<QtProgramVersion>(); }

std::shared_ptr<ProgramVersion> Registry::programVersion() {
    if (!programVersionSlot()) programVersionSlot() = makeQtProgramVersion();
    return programVersionSlot();
}

void Registry::setProgramVersion(std::shared_ptr<ProgramVersion> v) { programVersionSlot() = std::move(v); }

} // namespace platform

#pragma once
// The running program's name, version name and build number, as the host's version
// resource gives them ("1.0.0" and "229" for the version "1.0.0+229").
#include <memory>
#include <optional>
#include <string>

namespace platform {

struct ProgramInfo {
    std::string name;
    std::string version;      // "1.0.0"
    std::string buildNumber;  // "229"; empty when the version has no build part
};

class ProgramVersion {
public:
    virtual ~ProgramVersion() = default;
    // None when the version cannot be read.
    virtual std::optional<ProgramInfo> current() = 0;

    // "1.0.0+229" -> "1.0.0" and "229", both trimmed; a text without '+' has no build.
    static ProgramInfo split(const std::string &name, const std::string &versionText);
};

// The application version the host set (QCoreApplication), else the build's own.
std::shared_ptr<ProgramVersion> makeQtProgramVersion();

} // namespace platform

#pragma once
// Fakes of the updater's platform services: a verifier with a scripted answer, a process
// starter that records instead of starting, and a program version the test sets.
#include "platform/installer_verifier.h"
#include "platform/platform_services.h"
#include "platform/process_starter.h"
#include "platform/program_version.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class FakeInstallerVerifier : public platform::InstallerVerifier {
public:
    platform::SignatureCheck answer{true, "Zentora Technologies", ""};
    std::vector<QString> checked;

    QCoro::Task<platform::SignatureCheck> verify(QString path) override {
        checked.push_back(path);
        co_return platform::SignatureCheck(answer);  // a copy: co_return moves from lvalues
    }
};

class FakeProcessStarter : public platform::ProcessStarter {
public:
    struct Start {
        QString program;
        QStringList arguments;
    };
    std::vector<Start> started;
    std::vector<int> exits;
    // What the start answers; none is a started process.
    std::optional<std::string> startError;

    std::optional<std::string> startDetached(const QString &program, const QStringList &arguments) override {
        if (startError) return startError;
        started.push_back({program, arguments});
        return std::nullopt;
    }
    void exitApplication(int code) override { exits.push_back(code); }
};

class FakeProgramVersion : public platform::ProgramVersion {
public:
    // None: the version cannot be read.
    std::optional<platform::ProgramInfo> info = platform::ProgramInfo{"Zentora - Sellers App", "1.0.0", "229"};
    std::optional<platform::ProgramInfo> current() override { return info; }
};

// Registers the three fakes for a test's lifetime.
struct UpdateFakes {
    std::shared_ptr<FakeInstallerVerifier> verifier = std::make_shared<FakeInstallerVerifier>();
    std::shared_ptr<FakeProcessStarter> starter = std::make_shared<FakeProcessStarter>();
    std::shared_ptr<FakeProgramVersion> version = std::make_shared<FakeProgramVersion>();

    UpdateFakes() {
        platform::Registry::setInstallerVerifier(verifier);
        platform::Registry::setProcessStarter(starter);
        platform::Registry::setProgramVersion(version);
    }
    ~UpdateFakes() {
        platform::Registry::setInstallerVerifier(nullptr);
        platform::Registry::setProcessStarter(nullptr);
        platform::Registry::setProgramVersion(nullptr);
    }
    UpdateFakes(const UpdateFakes &) = delete;
    UpdateFakes &operator=(const UpdateFakes &) = delete;
};

} // namespace testing_support

#pragma once
// Fakes of the updater's platform services: a verifier with a scripted answer, a process
// starter that records instead of starting, and a program version the test sets.
#include "platform/installer_verifier.h"
#include "platform/platform_services.h"
#include "platform/process_starter.h"
#include "platform/program_version.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class FakeInstallerVerifier : public platform::InstallerVerifier {
public:
    // The answer for every file, unless `judge` decides by the file.
    platform::SignatureCheck answer{true, "Zentora Technologies", "", 230};
    std::function<platform::SignatureCheck(const QString &path)> judge;
    // Runs after each check: what someone else might do to the file in between.
    std::function<void(const QString &path)> afterCheck;
    std::vector<QString> checked;

    QCoro::Task<platform::SignatureCheck> verify(QString path) override {
        checked.push_back(path);
        platform::SignatureCheck check = judge ? judge(path) : answer;
        if (afterCheck) afterCheck(path);
        co_return check;
    }
};

class FakeProcessStarter : public platform::ProcessStarter {
public:
    struct Start {
        QString program;
        QStringList arguments;
        QByteArray bytes;  // what the program file held when it was started
    };
    std::vector<Start> started;
    std::vector<int> exits;
    // What the start answers; none is a started process.
    std::optional<std::string> startError;

    std::optional<std::string> startDetached(const QString &program, const QStringList &arguments) override {
        if (startError) return startError;
        QFile file(program);
        started.push_back({program, arguments, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()});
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

#pragma once
// The app-wide controllers of the sync fixture (signed in, store 7 selected) plus the
// cashier shift, a recording URL launcher and a captured debug log, for the pages that
// the store shell composes.
#include "features/store/pos/cashier_shift_controller.h"
#include "features/sync/sync_app_fixture.h"
#include "support/fake_url_launcher.h"

#include <QtGlobal>
#include <mutex>
#include <string>
#include <vector>

namespace shell_test {

using namespace sync_app_test;

// The debug log lines written while it lives.
class DebugLog {
public:
    DebugLog() {
        current() = this;
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &msg) {
            if (current()) current()->lines.push_back(msg.toStdString());
        });
    }
    ~DebugLog() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    bool contains(const std::string &text) const {
        for (const auto &l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;

private:
    static DebugLog *&current() {
        static DebugLog *log = nullptr;
        return log;
    }
    QtMessageHandler previous_ = nullptr;
};

class ShellFixture : public SyncAppFixture {
protected:
    void SetUp() override {
        SyncAppFixture::SetUp();
        platform::Registry::setUrlLauncher(launcher);
        shift = new CashierShiftController(signInOf(*auth), storeSelectionOf(*session), nullptr, nullptr, root);
        server.clearRequests();
    }

    std::shared_ptr<testing_support::FakeUrlLauncher> launcher = std::make_shared<testing_support::FakeUrlLauncher>();
    CashierShiftController *shift = nullptr;
};

} // namespace shell_test

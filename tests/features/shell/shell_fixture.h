#pragma once
// The app-wide controllers of the sync fixture (signed in, store 7 selected) plus the
// cashier shift, a recording URL launcher and a captured debug log, for the pages that
// the store shell composes.
#include "features/store/pos/shift/cashier_shift_controller.h"
#include "features/sync/sync_app_fixture.h"
#include "support/debug_log.h"
#include "support/fake_url_launcher.h"

namespace shell_test {

using namespace sync_app_test;

using testing_support::DebugLog;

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

/*
 * Lets tests act on the two shell bars while real controllers work against a fake server. SetUp
 * registers the platform fakes, builds the controllers under one root widget, adds the bars and
 * signs in; TearDown deletes the root and everything under it. Tests change the server, the
 * network monitor or a controller, then read the bars back by widget object name. The two access
 * structs bypass the controllers and hand a bar a sync state directly.
 */
#pragma once
// The app-wide controllers under a root window, signed in to the fake marketplace, with
// the top bar and the status bar on it, and the updater's platform fakes.
#include "core/network/connectivity_service.h"
#include "features/notifications/notification_badge_controller.h"
#include "features/session/auth_controller.h"
#include "features/session/store_session_controller.h"
#include "features/shell/app_status_bar.h"
#include "features/shell/shell_parts.h"
#include "features/shell/sync_app_bar.h"
#include "features/store/pos/shift/cashier_shift_controller.h"
#include "features/sync/sync_controller.h"
#include "features/update/app_update_controller.h"
#include "features/update/update_fakes.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/fake_network_monitor.h"
#include "support/fake_secret_store.h"
#include "support/fake_url_launcher.h"
#include "support/snack_sink.h"
#include "support/test_env.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

// Puts a bar into states its controllers cannot be driven to on demand.
struct SyncAppBarTestAccess {
    // The overrides must be set before rebuildSync, which redraws the bar from them. Nothing here
    // clears them, so they are replaced only by another call.
    static void show(SyncAppBar &bar, const SyncState &state, bool stale) {
        bar.stateOverride_ = state;
        bar.staleOverride_ = stale;
        bar.rebuildSync();
    }
};
struct AppStatusBarTestAccess {
    static void show(AppStatusBar &bar, const SyncState &state) {
        bar.stateOverride_ = state;
        bar.rebuildSync();
    }
};

namespace app_bars_test {

// The first store of the demo account, which tests select and whose server data they change.
constexpr int64_t kStore = 7;

// Counts other than progress and total keep their defaults. The bars derive the percentage: 3 of 8
// shows as 38%.
inline SyncState syncingAt(int progress, int total) {
    SyncState s;
    s.status = SyncStatus::syncing;
    s.progress = progress;
    s.total = total;
    return s;
}

class AppBarsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The fakes go in before the controllers exist, so a controller that asks the registry
        // while being built already gets the fake.
        platform::Registry::setSecretStore(secrets);
        platform::Registry::setNetworkMonitor(monitor);
        platform::Registry::setUrlLauncher(launcher);
        root = new QWidget;
        auth = new AuthController(server.origin(), root);
        session = new StoreSessionController(root);
        connectivity = new ConnectivityService(monitor, root);
        // Takes three of the controllers above, so those have to be built first.
        sync = new SyncController(auth, connectivity, session, root);
        badges = new NotificationBadgeController(*auth, root);
        updater = new AppUpdateController(*auth, root);
        shift = new CashierShiftController(signInOf(*auth), storeSelectionOf(*session), nullptr, nullptr, root);
        auto *column = new QVBoxLayout(root);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The bars are given only the root, so they are created after the controllers that hang
        // under it.
        topBar = new SyncAppBar(root);
        column->addWidget(topBar);
        column->addStretch(1);
        statusBar = new AppStatusBar(root);
        column->addWidget(statusBar);
        // Signing in comes last, so the bars live through the change from signed out to signed in,
        // as they would in the app.
        ASSERT_TRUE(testing_support::awaitOrFail(auth->login(FakeMarketplace::kDemoPhone, FakeMarketplace::kDemoPassword)));
        showAt(1280);
    }
    void TearDown() override {
        // Deletes the controllers and bars with their parent. The short spin then lets queued
        // events run while the server and the fakes, which are members, still exist.
        delete root;
        testing_support::spinFor(std::chrono::milliseconds(10));
        platform::Registry::setSecretStore(nullptr);
    }

    void showAt(int width, int height = 800) {
        root->resize(width, height);
        root->show();
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
        QCoreApplication::processEvents();
    }

    template <typename T = QWidget> T *child(const char *name) const {
        return root->findChild<T *>(QString::fromLatin1(name));
    }
    QString text(const char *name) const {
        // ElidedLabel may draw a shortened text, so its full text is compared. An unknown name
        // gives a marker text, which makes the comparison fail readably instead of crashing.
        if (auto *e = child<ElidedLabel>(name)) return e->fullText();
        if (auto *l = child<QLabel>(name)) return l->text();
        return QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
    }
    bool shown(const char *name) const {
        auto *w = child(name);
        // Asks whether the widget would show if the root did. An unknown name counts as not shown.
        return w && w->isVisibleTo(root);
    }

    testing_support::TestEnv env;
    testing_support::UpdateFakes fakes;
    std::shared_ptr<testing_support::FakeSecretStore> secrets = std::make_shared<testing_support::FakeSecretStore>();
    std::shared_ptr<testing_support::FakeNetworkMonitor> monitor =
        std::make_shared<testing_support::FakeNetworkMonitor>();
    std::shared_ptr<testing_support::FakeUrlLauncher> launcher = std::make_shared<testing_support::FakeUrlLauncher>();
    FakeMarketplace server;
    testing_support::SnackSink snacks;
    // Plain pointers without ownership: root is the parent of the others and frees them in
    // TearDown.
    QWidget *root = nullptr;
    AuthController *auth = nullptr;
    StoreSessionController *session = nullptr;
    ConnectivityService *connectivity = nullptr;
    SyncController *sync = nullptr;
    NotificationBadgeController *badges = nullptr;
    AppUpdateController *updater = nullptr;
    CashierShiftController *shift = nullptr;
    SyncAppBar *topBar = nullptr;
    AppStatusBar *statusBar = nullptr;
};

} // namespace app_bars_test

#pragma once
// The application started in-process, offscreen, against a fake marketplace seeded like
// the demo, with fake secrets, network and browser.
#include "corvana_windows_app.h"
#include "data/local/app_database.h"
#include "features/sync/sync_controller.h"
#include "main.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/fake_network_monitor.h"
#include "support/fake_secret_store.h"
#include "support/fake_url_launcher.h"
#include "support/test_env.h"

#include <QDir>
#include <gtest/gtest.h>

namespace app_test {

using testing_support::awaitOrFail;
using testing_support::pollUntil;

class AppFixture : public ::testing::Test {
protected:
    virtual void seed() { server.seedDemoCatalog(300); }
    void SetUp() override {
        platform::Registry::setSecretStore(secrets);
        platform::Registry::setNetworkMonitor(monitor);
        platform::Registry::setUrlLauncher(launcher);
        seed();
        view = new QWidget;
        view->resize(1280, 800);
        view->show();
        app_main::StartupOptions options;
        options.view = view;
        options.baseOrigin = server.origin();
        options.crashLogPath = QDir(env.dataDir()).filePath("crash.log");
        awaitOrFail(app_main::startUp(options));
        root = view->findChild<CorvanaWindowsApp *>();
        ASSERT_NE(root, nullptr);
    }
    void TearDown() override {
        if (root && root->sync()) pollUntil([this] { return root->sync()->state().status != SyncStatus::syncing; });
        delete view;
        testing_support::spinFor(std::chrono::milliseconds(20));
    }

    testing_support::TestEnv env;
    std::shared_ptr<testing_support::FakeSecretStore> secrets = std::make_shared<testing_support::FakeSecretStore>();
    std::shared_ptr<testing_support::FakeNetworkMonitor> monitor =
        std::make_shared<testing_support::FakeNetworkMonitor>();
    std::shared_ptr<testing_support::FakeUrlLauncher> launcher = std::make_shared<testing_support::FakeUrlLauncher>();
    FakeMarketplace server;
    QWidget *view = nullptr;
    CorvanaWindowsApp *root = nullptr;
};

} // namespace app_test

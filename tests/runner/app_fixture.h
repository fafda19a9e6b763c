#pragma once
// The application started in-process, offscreen, against a fake marketplace seeded like
// the demo, with fake secrets, network and browser.
#include "corvana_windows_app.h"
#include "data/local/app_database.h"
#include "engine/qt_engine.h"
#include "features/shell/login_screen.h"
#include "features/shell/my_stores_page.h"
#include "features/shell/store_shell.h"
#include "features/shell/store_sidebar.h"
#include "features/sync/sync_controller.h"
#include "main.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/fake_network_monitor.h"
#include "support/fake_secret_store.h"
#include "support/fake_url_launcher.h"
#include "support/test_env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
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
        app_main::StartupOptions options;
        options.view = openAppView();
        options.baseOrigin = server.origin();
        options.crashLogPath = QDir(env.dataDir()).filePath("crash.log");
        awaitOrFail(app_main::startUp(options));
        root = view->findChild<CorvanaWindowsApp *>();
        ASSERT_NE(root, nullptr);
    }
    // Shows the window and gives the widget the application fills: the host engine's own
    // view, filling the window as in the host program; `view` is the window.
    virtual QWidget *openAppView() {
        view = new QWidget;
        view->resize(1280, 800);
        QWidget *appView = engine::qt::makeView(1280, 800);
        auto *fill = new QVBoxLayout(view);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(appView);
        view->show();
        appView->setFocus();
        return appView;
    }
    void TearDown() override {
        if (root && root->sync()) pollUntil([this] { return root->sync()->state().status != SyncStatus::syncing; });
        delete view;
        testing_support::spinFor(std::chrono::milliseconds(20));
    }

    // Types the demo login into the real sign-in widgets; the shell once it shows the
    // store list, or null.
    StoreShell *signInWithTheDemoLogin() {
        LoginScreen *login = nullptr;
        if (!pollUntil([&] { return (login = view->findChild<LoginScreen *>()) && login->isVisible(); })) return nullptr;
        QTest::keyClicks(login->identifierField(), FakeMarketplace::kDemoPhone);
        QTest::keyClicks(login->passwordField(), FakeMarketplace::kDemoPassword);
        QTest::mouseClick(login->signInButton(), Qt::LeftButton);
        StoreShell *shell = nullptr;
        const bool listed = pollUntil(
            [&] {
                shell = view->findChild<StoreShell *>();
                return shell && shell->showing() == StoreShell::Showing::storeList && shell->storeList() &&
                       !shell->storeList()->busy() && !shell->storeList()->shownStores().empty();
            },
            std::chrono::seconds(20));
        return listed ? shell : nullptr;
    }
    // Chooses the first store of the list with the keyboard and waits for its first sync
    // to finish; gives the store's id, or 0.
    int64_t openFirstListedStore(StoreShell *shell) { return openListedStore(shell, 0); }
    // The same for the store in that row of the list.
    int64_t openListedStore(StoreShell *shell, int row) {
        const auto &shown = shell->storeList()->shownStores();
        if (row < 0 || static_cast<size_t>(row) >= shown.size()) return 0;
        const int64_t first = shown[static_cast<size_t>(row)].id;
        auto *list = shell->storeList()->findChild<QListView *>();
        if (!list) return 0;
        list->setFocus();
        list->setCurrentIndex(list->model()->index(row, 0));
        QTest::keyClick(list, Qt::Key_Return);
        if (!pollUntil([&] { return shell->showing() == StoreShell::Showing::storeBody; })) return 0;
        if (!pollUntil(
                [&] {
                    const auto &s = root->sync()->state();
                    return s.status == SyncStatus::success && s.lastSyncAt.has_value();
                },
                std::chrono::seconds(60)))
            return 0;
        return first;
    }

    // The offscreen platform hands the activation back to no window when a dialog closes
    // (a desktop's window manager gives it to the window below): the walk gives it back,
    // so the keyboard focus returns to the widget of the window that held it.
    bool giveBackActivation() {
        if (QApplication::activeWindow()) return true;
        view->activateWindow();
        return QTest::qWaitForWindowActive(view);
    }

    // Clicks an entry of the store's sidebar as a person would: the menu expanded and
    // the entry's group opened first. False when a control could not be found.
    bool clickSidebarEntry(StoreShell *shell, const QString &group, const QString &entry) {
        StoreSidebar *bar = shell->storeBody()->sidebar();
        const auto click = [](QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); };
        if (!bar->isExpanded()) {
            auto *toggle = bar->findChild<QWidget *>(QStringLiteral("sidebarToggle"));
            if (!toggle) return false;
            click(toggle);
            if (!pollUntil([&] { return bar->isExpanded(); })) return false;
        }
        if (!bar->isGroupOpen(group)) {
            auto *header = bar->findChild<QWidget *>(QStringLiteral("sidebarGroup:") + group);
            if (!header) return false;
            click(header);
            if (!bar->isGroupOpen(group)) return false;
        }
        QAbstractButton *button = nullptr;
        if (!pollUntil([&] {
                button = bar->findChild<QAbstractButton *>(QStringLiteral("sidebar:") + group + QLatin1Char('/') + entry);
                return button && button->isVisible();
            }))
            return false;
        click(button);
        return true;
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

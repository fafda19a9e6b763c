#pragma once
// Walks over the restaurant floor on the demo: the second store (a restaurant in the floor
// workspace, with bills on some seats) and its point of sale as a new user reaches it.
#include "app_fixture.h"
#include "features/shell/store_sidebar.h"
#include "features/store/pos/floor/pos_floor_dialog.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/store/pos/screen/pos_page.h"
#include "features/store/pos/settings/pos_settings_service.h"

#include <QAbstractButton>
#include <QTest>

namespace app_test {

class FloorWalkFixture : public AppFixture {
protected:
    void seed() override {
        server.seedDemoCatalog(300);
        server.seedDemoRestaurant();
    }
    PosPage *loadedPosPage(StoreShell *shell) const {
        auto *page = qobject_cast<PosPage *>(shell->storeBody()->router()->page());
        return page && page->controller() && !page->controller()->loading() && page->standardLayout() &&
                       page->standardLayout()->isVisible()
                   ? page
                   : nullptr;
    }
    bool openEntry(StoreShell *shell, const QString &name) {
        auto *entry = shell->storeBody()->sidebar()->findChild<QAbstractButton *>(QStringLiteral("sidebar:") + name);
        if (!entry) return false;
        QTest::mouseClick(entry, Qt::LeftButton);
        return true;
    }
    PosFloorDialog *shownFloor(PosPage *page) const {
        for (auto *floor : page->findChildren<PosFloorDialog *>())
            if (floor->isVisible() && !floor->loading()) return floor;
        return nullptr;
    }
    // The store's point of sale in the floor workspace, or null. The first visit learns
    // the workspace from the marketplace and follows it.
    PosPage *openFloorSalePage(StoreShell *shell, int64_t storeId) {
        if (!openEntry(shell, QStringLiteral("Create POS"))) return nullptr;
        PosPage *page = nullptr;
        pollUntil([&] { return (page = loadedPosPage(shell)) && page->controller()->settings().holdWorkspace == "floor"; },
                  std::chrono::seconds(20));
        if (page && awaitOrFail(PosSettingsService::instance().load(storeId)).holdWorkspace != "floor") return nullptr;
        return page;
    }
};

} // namespace app_test

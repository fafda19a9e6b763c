#pragma once
// The sale screen of a walk: opened from the sidebar's "Create POS" and taken once its
// first load is done and its standard layout shows.
#include "app_fixture.h"
#include "features/store/pos/screen/pos_page.h"
#include "features/store/pos/sale/pos_sale_controller.h"

namespace app_test {

inline PosPage *shownPosPage(StoreShell *shell) {
    auto *page = qobject_cast<PosPage *>(shell->storeBody()->router()->page());
    return page && page->controller() && !page->controller()->loading() && page->standardLayout() &&
                   page->standardLayout()->isVisible()
               ? page
               : nullptr;
}

// Clicks "Create POS"; the screen once shown, or null.
inline PosPage *openPosScreen(StoreShell *shell) {
    auto *entry = shell->storeBody()->sidebar()->findChild<QAbstractButton *>(QStringLiteral("sidebar:Create POS"));
    if (!entry) return nullptr;
    QTest::mouseClick(entry, Qt::LeftButton);
    PosPage *page = nullptr;
    pollUntil([&] { return (page = shownPosPage(shell)) != nullptr; }, std::chrono::seconds(20));
    return page;
}

} // namespace app_test

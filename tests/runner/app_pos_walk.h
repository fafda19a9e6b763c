#pragma once
// The sale screen of a walk: opened from the sidebar's "Create POS" and taken once its
// first load is done and its standard layout shows.
#include "app_fixture.h"
#include "features/store/pos/screen/pos_page.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/store/pos/sale/dialogs/pos_sale_place_dialogs.h"
#include "features/store/pos/shift/cashier_shift_dialogs.h"
#include "support/shown_dialogs.h"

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

// F8 from `from` on a store without an open shift: the shift opened with 500 in the
// prompt, then "New Sale" on the completed sale. False when a dialog did not come.
inline bool sellThroughTheShiftPrompt(QWidget *from) {
    QTest::keyClick(from, Qt::Key_F8);
    auto *openShift = testing_support::waitForDialog<OpenShiftDialog>();
    if (!openShift) return false;
    QTest::keyClicks(openShift->amountField(), "500");
    QTest::mouseClick(openShift->findChild<QPushButton *>(QStringLiteral("openShiftConfirm")), Qt::LeftButton);
    auto *completed = testing_support::waitForDialog<PosSaleCompletedDialog>();
    if (!completed) return false;
    QTest::mouseClick(completed->newSaleButton(), Qt::LeftButton);
    return true;
}

} // namespace app_test

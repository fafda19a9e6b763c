// The sale screen inside the store shell, by keys: its function keys work with the focus
// on the top bar, and a switch of store or layout never drops the bill on screen unasked.
#include "app_pos_walk.h"
#include "../core/widgets/render_util.h"
#include "features/shell/sync_app_bar.h"
#include "features/store/pos/screen/pos_legacy_view.h"
#include "features/store/pos/screen/pos_page_frame.h"
#include "features/store/pos/screen/pos_product_search_bar.h"
#include "features/store/pos/screen/pos_cart_table.h"
#include "support/shown_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace app_pos_screen_keys_test {

using namespace app_test;
using testing_support::shownDialog;

namespace {

class AppPosScreenKeys : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view));
        shell = signInWithTheDemoLogin();
        ASSERT_NE(shell, nullptr);
        storeId = openFirstListedStore(shell);
        ASSERT_NE(storeId, 0);
        page = openPosScreen(shell);
        ASSERT_NE(page, nullptr);
        ctl = page->controller();
    }
    QLineEdit *scan() { return page->searchBar()->scanField(); }
    void scanCode(size_t index) {
        const Json &product = server.store(storeId).entities.at("products").at(index);
        scan()->setFocus();
        QTest::keyClicks(scan(), QString::fromStdString(json_util::asText(json_util::get(product, "sku_custom")).value_or("")));
        QTest::keyClick(scan(), Qt::Key_Return);
    }
    QAbstractButton *switchStoreButton() {
        return shell->appBar()->findChild<QAbstractButton *>(QStringLiteral("syncAppBarSwitchStore"));
    }
    // The focus on the top bar's switch-store button, as Tab leaves it.
    void focusTheTopBar() {
        ASSERT_TRUE(pollUntil([&] { return !page->searchBar()->scanFocus()->listening(); }, std::chrono::seconds(5)));
        switchStoreButton()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(switchStoreButton()->hasFocus());
    }
    QDialog *dropBillDialog() {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == "posDropBillDialog" && w->isVisible()) return static_cast<QDialog *>(w);
        return nullptr;
    }

    StoreShell *shell = nullptr;
    int64_t storeId = 0;
    PosPage *page = nullptr;
    PosSaleController *ctl = nullptr;
};

TEST_F(AppPosScreenKeys, TheFunctionKeysWorkWithTheFocusOnTheTopBar) {
    scanCode(0);
    scanCode(1);
    ASSERT_TRUE(pollUntil([&] { return ctl->bill().cart.size() == 2; }));

    // F1 brings the focus back to the scan field.
    focusTheTopBar();
    QTest::keyClick(switchStoreButton(), Qt::Key_F1);
    EXPECT_TRUE(scan()->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");

    // F9 empties the cart; F8 then has nothing to place and the key goes on.
    focusTheTopBar();
    QTest::keyClick(switchStoreButton(), Qt::Key_F9);
    EXPECT_TRUE(ctl->bill().cart.empty());
    EXPECT_EQ(root->storeSession()->section(), StoreNavSection::pos);

    // F8 with a line places the sale: the shift is asked for first.
    scanCode(2);
    ASSERT_TRUE(pollUntil([&] { return ctl->bill().cart.size() == 1; }));
    focusTheTopBar();
    ASSERT_TRUE(sellThroughTheShiftPrompt(switchStoreButton()));
    ASSERT_TRUE(pollUntil([&] { return ctl->bill().cart.empty() && !shownDialog<PosSaleCompletedDialog>(); }));

    // The keyboard-first layout's keys too: F1 there takes the focus to its item field.
    ASSERT_TRUE(giveBackActivation());
    QTest::mouseClick(page->modeBar()->legacyChip(), Qt::LeftButton);
    PosLegacyView *legacy = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (legacy = page->legacyView()) && legacy->itemField()->hasFocus(); }));
    ASSERT_TRUE(pollUntil([&] { return !legacy->scanFocusLocked(); }, std::chrono::seconds(5)));
    switchStoreButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(switchStoreButton()->hasFocus());
    QTest::keyClick(switchStoreButton(), Qt::Key_F1);
    EXPECT_TRUE(pollUntil([&] { return legacy->itemField()->hasFocus(); }));
}

TEST_F(AppPosScreenKeys, ASwitchOfStoreAsksFirstAndASwitchOfLayoutKeepsTheBill) {
    scanCode(0);
    scanCode(1);
    ASSERT_TRUE(pollUntil([&] { return ctl->bill().cart.size() == 2; }));

    // The layout: the same two lines in the grid, and back.
    QTest::mouseClick(page->modeBar()->legacyChip(), Qt::LeftButton);
    PosLegacyView *legacy = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (legacy = page->legacyView()) && legacy->isVisible(); }));
    EXPECT_EQ(legacy->rowCount(), 2);
    QTest::mouseClick(page->legacyView()->findChild<PosUiModeBar *>()->standardChip(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return !page->legacyView() && page->standardLayout()->isVisible(); }));
    EXPECT_EQ(page->cartTable()->rowCount(), 2);
    EXPECT_EQ(ctl->bill().cart.size(), 2u);

    // The store: the cashier is asked; "Keep Billing" (where Enter lands) keeps the bill.
    QTest::mouseClick(switchStoreButton(), Qt::LeftButton);
    QDialog *ask = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (ask = dropBillDialog()) != nullptr; }));
    auto *text = ask->findChild<QLabel *>(QStringLiteral("posDropBillText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "The bill on screen has 2 lines. Switching store clears it; hold it first (F4) to keep it.");
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        view->resize(size);
        ASSERT_TRUE(pollUntil([&] { return view->size() == size; }));
        QApplication::processEvents();
        EXPECT_TRUE(view->grab().save(QDir(render_util::renderDir()).filePath(
            QStringLiteral("pos-switch-store-question-%1.png").arg(size.width()))));
        EXPECT_TRUE(ask->grab().save(QDir(render_util::renderDir()).filePath(
            QStringLiteral("pos-switch-store-dialog-%1.png").arg(size.width()))));
    }
    auto *keep = ask->findChild<QPushButton *>(QStringLiteral("posDropBillKeep"));
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(ask->focusWidget(), keep);
    QTest::keyClick(keep, Qt::Key_Return);
    ASSERT_TRUE(pollUntil([&] { return !dropBillDialog(); }));
    EXPECT_EQ(shell->showing(), StoreShell::Showing::storeBody);
    EXPECT_EQ(shownPosPage(shell), page);
    EXPECT_EQ(ctl->bill().cart.size(), 2u);

    // The sidebar's "Switch Store" asks too; "Switch Store" there goes to the store list.
    ASSERT_TRUE(giveBackActivation());
    auto *sidebarSwitch = shell->storeBody()->sidebar()->findChild<QAbstractButton *>(QStringLiteral("sidebar:Switch Store"));
    ASSERT_NE(sidebarSwitch, nullptr);
    QTest::mouseClick(sidebarSwitch, Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return (ask = dropBillDialog()) != nullptr; }));
    QTest::mouseClick(ask->findChild<QPushButton *>(QStringLiteral("posDropBillSwitch")), Qt::LeftButton);
    EXPECT_TRUE(pollUntil([&] { return shell->showing() == StoreShell::Showing::storeList; }));
}

// Every way out of the sale screen asks first while the bill holds lines: staying keeps the
// bill on the same screen, leaving drops it; an empty bill leaves unasked.
TEST_F(AppPosScreenKeys, LeavingTheSaleScreenWithABillAsksFirst) {
    scanCode(0);
    ASSERT_TRUE(pollUntil([&] { return ctl->bill().cart.size() == 1; }));
    QDialog *ask = nullptr;
    const auto stayed = [&](const char *how) {
        SCOPED_TRACE(how);
        ASSERT_TRUE(pollUntil([&] { return (ask = dropBillDialog()) != nullptr; }, std::chrono::seconds(3)));
        EXPECT_EQ(root->storeSession()->section(), StoreNavSection::pos);
        QTest::keyClick(ask->focusWidget() ? ask->focusWidget() : ask, Qt::Key_Escape);
        ASSERT_TRUE(pollUntil([&] { return !dropBillDialog(); }));
        EXPECT_EQ(root->storeSession()->section(), StoreNavSection::pos);
        EXPECT_EQ(shownPosPage(shell), page);
        EXPECT_EQ(ctl->bill().cart.size(), 1u);
        ASSERT_TRUE(giveBackActivation());
    };

    // Alt+Left from the scan field: the question, worded for leaving; "Keep Billing" stays.
    QTest::keyClick(scan(), Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(pollUntil([&] { return (ask = dropBillDialog()) != nullptr; }, std::chrono::seconds(3)));
    EXPECT_EQ(root->storeSession()->section(), StoreNavSection::pos);
    EXPECT_EQ(ask->windowTitle(), "Leave the sale screen?");
    EXPECT_EQ(ask->findChild<QLabel *>(QStringLiteral("posDropBillText"))->text(),
              "The bill on screen has 1 line. Leaving the sale screen clears it; hold it first (F4) to keep it.");
    auto *leave = ask->findChild<QPushButton *>(QStringLiteral("posDropBillSwitch"));
    ASSERT_NE(leave, nullptr);
    EXPECT_EQ(leave->text(), "Leave");
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        view->resize(size);
        ASSERT_TRUE(pollUntil([&] { return view->size() == size; }));
        EXPECT_FALSE(render_util::saveComposite(view, {ask}, QStringLiteral("pos-leave-question-%1").arg(size.width()))
                         .isEmpty());
    }
    QTest::mouseClick(ask->findChild<QPushButton *>(QStringLiteral("posDropBillKeep")), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return !dropBillDialog(); }));
    EXPECT_EQ(shownPosPage(shell), page);
    EXPECT_EQ(ctl->bill().cart.size(), 1u);
    ASSERT_TRUE(giveBackActivation());

    // Browser Back, Esc at the window, the top bar's back button and the sidebar's "Home".
    QTest::keyClick(scan(), Qt::Key_Back);
    stayed("Back");
    switchStoreButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(switchStoreButton(), Qt::Key_Escape);  // no field takes it: it reaches the window
    stayed("Esc");
    auto *back = shell->appBar()->findChild<QAbstractButton *>(QStringLiteral("syncAppBarBack"));
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    stayed("top bar back");
    auto *home = shell->storeBody()->sidebar()->findChild<QAbstractButton *>(QStringLiteral("sidebar:Home"));
    ASSERT_NE(home, nullptr);
    QTest::mouseClick(home, Qt::LeftButton);
    stayed("sidebar");

    // The sidebar's "Home" again, and "Leave": the screen goes, with its bill.
    QTest::mouseClick(home, Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return (ask = dropBillDialog()) != nullptr; }, std::chrono::seconds(3)));
    QTest::mouseClick(ask->findChild<QPushButton *>(QStringLiteral("posDropBillSwitch")), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return root->storeSession()->section() == StoreNavSection::home; }));
    EXPECT_TRUE(pollUntil([&] { return !qobject_cast<PosPage *>(shell->storeBody()->router()->page()); }));

    // An empty bill: Alt+Left leaves at once, unasked.
    ASSERT_TRUE(giveBackActivation());
    page = openPosScreen(shell);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->controller()->bill().cart.empty());
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : view, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(dropBillDialog(), nullptr);
    EXPECT_EQ(root->storeSession()->section(), StoreNavSection::home);

    // The keyboard-first layout's "Quit" asks as well.
    ASSERT_TRUE(giveBackActivation());
    page = openPosScreen(shell);
    ASSERT_NE(page, nullptr);
    ctl = page->controller();
    scanCode(1);
    ASSERT_TRUE(pollUntil([&] { return ctl->bill().cart.size() == 1; }));
    QTest::mouseClick(page->modeBar()->legacyChip(), Qt::LeftButton);
    QAbstractButton *quit = nullptr;
    ASSERT_TRUE(pollUntil([&] {
        return page->legacyView() && (quit = page->legacyView()->findChild<QAbstractButton *>(QStringLiteral("legacy_quit"))) &&
               quit->isVisible();
    }));
    QTest::mouseClick(quit, Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return (ask = dropBillDialog()) != nullptr; }, std::chrono::seconds(3)));
    EXPECT_EQ(root->storeSession()->section(), StoreNavSection::pos);
    QTest::mouseClick(ask->findChild<QPushButton *>(QStringLiteral("posDropBillKeep")), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return !dropBillDialog(); }));
    EXPECT_EQ(ctl->bill().cart.size(), 1u);
    ASSERT_TRUE(giveBackActivation());
    QTest::mouseClick(quit, Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return (ask = dropBillDialog()) != nullptr; }, std::chrono::seconds(3)));
    QTest::mouseClick(ask->findChild<QPushButton *>(QStringLiteral("posDropBillSwitch")), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return root->storeSession()->section() == StoreNavSection::home; }));
}

// The window's own close (title bar, Alt+F4) with lines on the bill asks as leaving does:
// "Keep Billing" keeps the window and the bill, "Leave" closes it; an empty bill closes unasked.
TEST_F(AppPosScreenKeys, ClosingTheWindowWithABillAsksFirst) {
    scanCode(0);
    ASSERT_TRUE(pollUntil([&] { return ctl->bill().cart.size() == 1; }));
    QDialog *ask = nullptr;

    view->windowHandle()->close();  // as the window manager closes it
    ASSERT_TRUE(pollUntil([&] { return (ask = dropBillDialog()) != nullptr; }, std::chrono::seconds(3)));
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(ask->windowTitle(), "Leave the sale screen?");
    EXPECT_EQ(ask->findChild<QLabel *>(QStringLiteral("posDropBillText"))->text(),
              "The bill on screen has 1 line. Leaving the sale screen clears it; hold it first (F4) to keep it.");
    EXPECT_EQ(ask->findChild<QPushButton *>(QStringLiteral("posDropBillSwitch"))->text(), "Leave");
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        view->resize(size);
        ASSERT_TRUE(pollUntil([&] { return view->size() == size; }));
        EXPECT_FALSE(render_util::saveComposite(view, {ask}, QStringLiteral("pos-close-window-question-%1").arg(size.width()))
                         .isEmpty());
    }
    // A second close while asked is the window system's to refuse: one question only.
    view->windowHandle()->close();
    QApplication::processEvents();
    int questions = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "posDropBillDialog" && w->isVisible()) ++questions;
    EXPECT_EQ(questions, 1);
    QTest::mouseClick(ask->findChild<QPushButton *>(QStringLiteral("posDropBillKeep")), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return !dropBillDialog(); }));
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(shownPosPage(shell), page);
    EXPECT_EQ(ctl->bill().cart.size(), 1u);

    // "Leave": the window closes.
    ASSERT_TRUE(giveBackActivation());
    view->windowHandle()->close();
    ASSERT_TRUE(pollUntil([&] { return (ask = dropBillDialog()) != nullptr; }, std::chrono::seconds(3)));
    QTest::mouseClick(ask->findChild<QPushButton *>(QStringLiteral("posDropBillSwitch")), Qt::LeftButton);
    EXPECT_TRUE(pollUntil([&] { return !view->isVisible(); }));
    EXPECT_EQ(dropBillDialog(), nullptr);

    // An empty bill: the window closes at once.
    view->show();
    ASSERT_TRUE(giveBackActivation());
    ctl->clearCart();
    ASSERT_TRUE(ctl->bill().cart.empty());
    view->windowHandle()->close();
    QApplication::processEvents();
    EXPECT_EQ(dropBillDialog(), nullptr);
    EXPECT_FALSE(view->isVisible());
}

} // namespace

} // namespace app_pos_screen_keys_test

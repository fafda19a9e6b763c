// A product with options sold on the demo through the real widgets: its main code scanned,
// the chooser asks which option, the keys pick one and the bill sells that option; the
// option's stock and the product's (the sum of its options) agree afterwards, and the
// marketplace gets the option on the order line. Esc in the chooser adds nothing.
#include "app_pos_walk.h"
#include "../core/widgets/render_util.h"
#include "data/local/product_variant_service.h"
#include "features/store/pos/screen/pos_cart_table.h"
#include "features/store/pos/screen/pos_legacy_view.h"
#include "features/store/pos/screen/pos_page.h"
#include "features/store/pos/screen/pos_page_frame.h"
#include "features/store/pos/screen/pos_product_search_bar.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "support/shown_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <string>

namespace app_sale_options_walk_test {

using namespace app_test;

namespace {

// The demo product sold as a bar or a pack of four.
struct DemoOptionProduct {
    // Stays 0 when no product with options was found, which the tests refuse with ASSERT_GT before
    // they use the rest.
    int64_t id = 0;
    std::string name;
    // The product's sku_custom as a QString, because it is typed key by key into the scan and item
    // fields; the lookup in the controller's products takes it in lower case.
    QString code;
    // The product's own price, kept only to show that the bill line was priced by the option and
    // not by the product.
    double price = 0;
};

class AppSaleOptionsWalk : public AppFixture {
protected:
    // Reads the fake server's own records and not the local database, and takes the first product
    // flagged has_variants. A missing field becomes 0 or an empty text instead of throwing, so the
    // caller's assertions report it.
    DemoOptionProduct optionProduct(int64_t storeId) {
        for (const Json &p : server.store(storeId).entities.at("products")) {
            if (!json_util::isYes(json_util::get(p, "has_variants"))) continue;
            return {json_util::asInt(json_util::get(p, "id")).value_or(0),
                    json_util::asText(json_util::get(p, "name")).value_or(""),
                    QString::fromStdString(json_util::asText(json_util::get(p, "sku_custom")).value_or("")),
                    json_util::asDouble(json_util::get(p, "price")).value_or(0)};
        }
        return {};
    }
    // The chooser once shown with its rows.
    static QDialog *waitForChooser() {
        QDialog *chooser = nullptr;
        pollUntil([&] {
            // Cleared on each pass, so that a dialog found earlier and closed since is not handed
            // back.
            chooser = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->objectName() == QStringLiteral("posOptionChooser")) chooser = qobject_cast<QDialog *>(w);
            // Being visible is not enough: the tests send their next keys to
            // QApplication::focusWidget(), so the focus must already be inside the chooser or Down
            // and Enter would land in the scan field.
            return chooser && chooser->findChild<QTableWidget *>() && QApplication::focusWidget() &&
                   chooser->isAncestorOf(QApplication::focusWidget());
        });
        return chooser;
    }
    // The statement must select a column named stock and take the id as its one parameter. A
    // missing row or value gives -1, so that it cannot pass for a stock of zero.
    static double stockOf(const char *sql, int64_t id) {
        const Json row = awaitOrFail(AppDatabase::instance().queryFirst(sql, sqldb::args(id)));
        return json_util::asDouble(json_util::get(row, "stock")).value_or(-1);
    }

};

} // namespace

// Follows one pack through the whole sale: the stocks are noted first, then come the scan, the
// choice by keys, the payment, and the same stocks read again locally before the pushed order is
// looked at.
TEST_F(AppSaleOptionsWalk, TheScannedMainCodeAsksWhichOptionAndTheSaleTakesThatOptionsStock) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);
    const DemoOptionProduct product = optionProduct(storeId);
    ASSERT_GT(product.id, 0) << "the demo holds a product with options";
    EXPECT_EQ(product.name, "Kaveri Gold Glycerine Soap 75 g");  // as the README names it
    // Loaded once, before the sale, and not read again: the stocks in this list remain the
    // "before" figures that every later stock check counts from.
    const auto options = awaitOrFail(ProductVariantService().loadOptions(product.id, storeId));
    ASSERT_EQ(options.size(), 2u);
    ASSERT_EQ(options[1].name, "Pack of 4");
    const double packStock = options[1].stock;
    // The starting point has to agree already, or the sums after the sale would prove nothing.
    // With 20 singles and 5 packs, for example, the product must show 25.
    ASSERT_EQ(stockOf("SELECT stock FROM catalog_products WHERE id = ?", product.id), options[0].stock + packStock);

    PosPage *page = openPosScreen(shell);
    ASSERT_NE(page, nullptr);
    PosSaleController *ctl = page->controller();
    QLineEdit *scan = page->searchBar()->scanField();
    scan->setFocus();
    QTest::keyClicks(scan, product.code);
    QTest::keyClick(scan, Qt::Key_Return);

    // A QPointer turns null when the dialog is deleted, so the chooser can be checked after it
    // closes without touching freed memory.
    QPointer<QDialog> chooser = waitForChooser();
    ASSERT_NE(chooser, nullptr);
    auto *rows = chooser->findChild<QTableWidget *>();
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(rows->item(0, 0)->text(), "Single");
    EXPECT_EQ(rows->item(1, 0)->text(), "Pack of 4");
    EXPECT_EQ(rows->currentRow(), 0);
    // Three selected cells with row 0 current are what whole-row selection gives in a table of
    // three columns: the first option is ready for Enter without any arrow key.
    EXPECT_EQ(rows->selectedItems().size(), 3);
    EXPECT_TRUE(ctl->bill().cart.empty()) << "nothing is on the bill before the choice";
    ASSERT_TRUE(pollUntil([&] { return page->graphicsEffect() == nullptr; }));
    render_util::saveComposite(view, {chooser}, QStringLiteral("pos-option-chooser-1280"));

    // Sent to whatever holds the focus and not to the table directly, so the test also proves that
    // the chooser opened with its keys ready. Down moves the choice from row 0 to row 1, the pack.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(rows->currentRow(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The bill and the table that draws it are both waited for, since the choice is taken up only
    // after the key event.
    ASSERT_TRUE(pollUntil([&] { return ctl->bill().cart.size() == 1 && page->cartTable()->rowCount() == 1; }));
    // A reference into the live cart, so it is read only here, before the sale is completed and
    // the bill changes.
    const CartLine &line = ctl->bill().cart.front();
    EXPECT_EQ(line.product.id, product.id);
    EXPECT_EQ(line.optionId, options[1].id);
    // The line keeps the product's id and carries the option in optionId; only the name shown is
    // extended, with the option in brackets.
    EXPECT_EQ(line.product.name, product.name + " (Pack of 4)");
    EXPECT_DOUBLE_EQ(line.unitPrice, options[1].price.value());
    // Without this the price check above could pass by chance, if the pack and the product cost
    // the same.
    EXPECT_NE(line.unitPrice, product.price);
    // Qt reports a focus widget only while one of the application's windows is active, so the
    // activation has to come back before the focus in the scan field can be waited for.
    ASSERT_TRUE(giveBackActivation());
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == scan; })) << "the scan field has the focus again";
    render_util::saveComposite(view, {}, QStringLiteral("pos-option-line-1280"));

    ASSERT_TRUE(sellThroughTheShiftPrompt(scan));
    // One pack sold takes 1 from the pack's stock and not 4 from the singles. From 20 singles and
    // 5 packs the rows become 20 and 4, and the product's sum goes from 25 to 24.
    EXPECT_EQ(stockOf("SELECT stock FROM catalog_product_options WHERE id = ?", options[1].id), packStock - 1);
    EXPECT_EQ(stockOf("SELECT stock FROM catalog_product_options WHERE id = ?", options[0].id), options[0].stock);
    EXPECT_EQ(stockOf("SELECT stock FROM catalog_products WHERE id = ?", product.id), options[0].stock + packStock - 1);
    // The screen's own copy of the product shows the same stock.
    ASSERT_TRUE(pollUntil([&] {
        const int at = ctl->products().exactCode(product.code.toLower());
        // A code that is not found gives a negative index, which must be ruled out before the cast
        // to size_t would turn it into a huge one.
        return at >= 0 && ctl->products()[size_t(at)].stock == options[0].stock + packStock - 1;
    }));

    // The local stock is already right by now, but the order travels in a later push, so it is
    // waited for. The square brackets also work while the store has no orders entry yet, where
    // at() would throw.
    ASSERT_TRUE(pollUntil([&] { return server.store(storeId).entities["orders"].size() == 1; }, std::chrono::seconds(20)));
    const Json &order = server.store(storeId).entities["orders"].front();
    ASSERT_EQ(order["items"].size(), 1u);
    EXPECT_EQ(order["items"][0]["product_id"], product.id);
    // The option reaches the marketplace in its own fields beside the unchanged product id, so the
    // receiver does not have to read it out of the product's name.
    EXPECT_EQ(order["items"][0]["option_id"], options[1].id);
    EXPECT_EQ(order["items"][0]["option_name"], "Pack of 4");
}

// Both layouts ask; Esc leaves the bill as it was and the item field takes the focus.
TEST_F(AppSaleOptionsWalk, EscInTheChooserPutsNothingOnTheBillInEitherLayout) {
    // The wide screen of a counter, for the pictures.
    view->resize(1920, 1080);
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);
    const DemoOptionProduct product = optionProduct(storeId);
    ASSERT_GT(product.id, 0);
    PosPage *page = openPosScreen(shell);
    ASSERT_NE(page, nullptr);
    PosSaleController *ctl = page->controller();

    QLineEdit *scan = page->searchBar()->scanField();
    scan->setFocus();
    QTest::keyClicks(scan, product.code);
    QTest::keyClick(scan, Qt::Key_Return);
    QPointer<QDialog> chooser = waitForChooser();
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(pollUntil([&] { return page->graphicsEffect() == nullptr; }));
    render_util::saveComposite(view, {chooser}, QStringLiteral("pos-option-chooser-1920"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Closing may hide the dialog or delete it, and either counts: a deleted one leaves the
    // QPointer null, which is tested first.
    ASSERT_TRUE(pollUntil([&] { return !chooser || !chooser->isVisible(); }));
    ASSERT_TRUE(giveBackActivation());
    // The scan is over: its code leaves the field for the next one.
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == scan && scan->text().isEmpty(); }))
        << scan->text().toStdString();
    EXPECT_TRUE(ctl->bill().cart.empty());

    // The layout changes inside the same page, so ctl and its bill carry over, and the checks
    // below look at the same cart as before.
    QTest::mouseClick(page->modeBar()->legacyChip(), Qt::LeftButton);
    PosLegacyView *grid = nullptr;
    // The pointer is fetched again on each pass, and the field must have the focus before typing
    // starts, or the switch could still move it away in the middle of the code.
    ASSERT_TRUE(pollUntil([&] { return (grid = page->legacyView()) && grid->isVisible() && grid->itemField()->hasFocus(); }));
    QTest::keyClicks(grid->itemField(), product.code);
    QTest::keyClick(grid->itemField(), Qt::Key_Return);
    // The first chooser is gone by now, so the only one this can find belongs to the scan in the
    // grid.
    chooser = waitForChooser();
    ASSERT_NE(chooser, nullptr);
    render_util::saveComposite(view, {chooser}, QStringLiteral("pos-option-chooser-legacy-1920"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(pollUntil([&] { return !chooser || !chooser->isVisible(); }));
    ASSERT_TRUE(giveBackActivation());
    ASSERT_TRUE(pollUntil([&] { return grid->itemField()->hasFocus(); }));
    EXPECT_TRUE(ctl->bill().cart.empty());
    EXPECT_EQ(grid->rowCount(), 0);

    // Found by its name this time; a click on the first row sells it in this layout too.
    QTest::keyClicks(grid->itemField(), QString::fromStdString(product.name));
    QTest::keyClick(grid->itemField(), Qt::Key_Return);
    chooser = waitForChooser();
    ASSERT_NE(chooser, nullptr);
    auto *rows = chooser->findChild<QTableWidget *>();
    // Item rectangles are in the coordinates of the table's viewport, so the click has to go to
    // the viewport; sent to the table itself it would be off by the headers.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(rows->item(0, 0)).center());
    ASSERT_TRUE(pollUntil([&] { return ctl->bill().cart.size() == 1 && grid->rowCount() == 1; }));
    EXPECT_EQ(ctl->bill().cart.front().product.name, product.name + " (Single)");
    ASSERT_TRUE(giveBackActivation());
    EXPECT_TRUE(pollUntil([&] { return grid->itemField()->hasFocus(); }));
}

// Two scans of the product, the second before the chooser of the first shows: one chooser
// at a time, the second asked once the first is answered, and both choices on the bill.
TEST_F(AppSaleOptionsWalk, ASecondScanWhileTheChooserIsOpenIsAskedNext) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);
    const DemoOptionProduct product = optionProduct(storeId);
    ASSERT_GT(product.id, 0);
    PosPage *page = openPosScreen(shell);
    ASSERT_NE(page, nullptr);
    PosSaleController *ctl = page->controller();
    QLineEdit *scan = page->searchBar()->scanField();
    scan->setFocus();
    QTest::keyClicks(scan, product.code);
    QTest::keyClick(scan, Qt::Key_Return);
    // The second, by its name, is typed over the first before the options are read.
    QTest::keyClick(scan, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(scan, QString::fromStdString(product.name));
    QTest::keyClick(scan, Qt::Key_Return);

    // Counts the visible windows by object name, where waitForChooser would stop at one and hide
    // the fact that a second is open.
    const auto choosersShown = [] {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == QStringLiteral("posOptionChooser")) ++n;
        return n;
    };
    QPointer<QDialog> first = waitForChooser();
    ASSERT_NE(first, nullptr);
    // A second chooser that wrongly opens beside the first may need a moment to show. Waiting for
    // a condition cannot prove that nothing comes, so a fixed time is spent before counting.
    testing_support::spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(choosersShown(), 1);
    EXPECT_TRUE(ctl->bill().cart.empty());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    QPointer<QDialog> second;
    ASSERT_TRUE(pollUntil([&] {
        second = waitForChooser();
        // The first chooser may still be on the screen just after Enter, and waitForChooser would
        // return it again; only a different dialog counts as the second question.
        return second && second != first;
    })) << "the second scan is asked next";
    EXPECT_EQ(choosersShown(), 1);
    // The first answer is on the bill while the second question is still open, so the choices are
    // taken one by one and not held back until both are made.
    ASSERT_EQ(ctl->bill().cart.size(), 1u);
    EXPECT_EQ(ctl->bill().cart[0].product.name, product.name + " (Pack of 4)");
    ASSERT_TRUE(pollUntil([&] { return page->graphicsEffect() == nullptr; }));
    // Resizing happens with the chooser open, and each size is waited for before its picture. The
    // width ends up in the name, as in pos-option-chooser-second-1280.
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        view->resize(size);
        ASSERT_TRUE(pollUntil([&] { return view->size() == size; }));
        render_util::saveComposite(view, {second}, QStringLiteral("pos-option-chooser-second-%1").arg(size.width()));
    }
    // Enter without an arrow key takes row 0, so this line is the Single. The bill keeps the order
    // of the scans: the pack at index 0, the single at index 1.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(pollUntil([&] { return ctl->bill().cart.size() == 2 && page->cartTable()->rowCount() == 2; }));
    EXPECT_EQ(ctl->bill().cart[1].product.name, product.name + " (Single)");
    EXPECT_EQ(choosersShown(), 0);
}

} // namespace app_sale_options_walk_test

// A product that is not in the catalog yet, added from the sale screen as a new user does
// it on the demo: "Create POS", F2, the form's name, quantity and price, "Add to bill";
// the line is on the bill; F8 with the shift prompt sells it. The marketplace gets the
// product once, before the sale, and the sale's line names the product's server id.
#include "app_pos_walk.h"
#include "../core/widgets/render_util.h"
#include "features/store/products/quick_add/product_quick_add_page.h"
#include "support/shown_dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace app_quick_add_end_to_end_test {

using namespace app_test;

namespace {


class AppQuickAddEndToEnd : public AppFixture {
protected:
    static QDialog *quickAddDialog() {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w);
                d && d->isVisible() && d->objectName() == QLatin1String("quickAddDialog"))
                return d;
        return nullptr;
    }
    static QWidget *focused() { return QApplication::focusWidget(); }
    // F2 from the screen; the form once its lookups are in.
    ProductQuickAddPage *pressF2(PosPage *page) {
        // The key goes where the keyboard is: somewhere on the sale screen.
        if (!giveBackActivation() || !pollUntil([&] { return focused() && page->isAncestorOf(focused()); }))
            return nullptr;
        QTest::keyClick(focused(), Qt::Key_F2);
        QDialog *d = nullptr;
        if (!pollUntil([&] { return (d = quickAddDialog()) != nullptr; })) return nullptr;
        auto *form = d->findChild<ProductQuickAddPage *>();
        if (!form || !pollUntil([&] { return form->lookupsLoaded(); })) return nullptr;
        return form;
    }
};

} // namespace

TEST_F(AppQuickAddEndToEnd, AQuickAddedProductIsSoldAndReachesTheMarketplaceBeforeTheSale) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);
    PosPage *page = openPosScreen(shell);
    ASSERT_NE(page, nullptr);
    PosSaleController *ctl = page->controller();
    ASSERT_TRUE(ctl->hasQuickAddForm());

    // Esc keeps the form open with what was typed: only its own buttons close it.
    ProductQuickAddPage *form = pressF2(page);
    ASSERT_NE(form, nullptr);
    QPointer<QDialog> dialog(quickAddDialog());
    ASSERT_TRUE(pollUntil([&] { return focused() && focused()->objectName() == "quickAddName"; }));
    QLineEdit *nameField = qobject_cast<QLineEdit *>(focused());
    ASSERT_NE(nameField, nullptr);
    QTest::keyClicks(nameField, "Fresh Paneer 200g");
    QTest::keyClick(nameField, Qt::Key_Escape);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(quickAddDialog(), dialog.data());
    EXPECT_EQ(nameField->text(), "Fresh Paneer 200g");
    EXPECT_TRUE(ctl->bill().cart.empty());

    const auto typeInto = [&](const char *name, const char *text) {
        auto *field = form->findChild<QLineEdit *>(QString::fromLatin1(name));
        ASSERT_NE(field, nullptr);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    };
    typeInto("quickAddQuantity", "2");
    typeInto("quickAddPrice", "50");
    // Enter moves on from a field; on "Add to bill" it saves.
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_NE(focused(), nullptr);
    EXPECT_NE(focused()->objectName(), "quickAddPrice");
    render_util::saveComposite(view, {quickAddDialog()}, QStringLiteral("i55-walk-pos-quick-add-1280"));
    form->titleSaveButton()->setFocus();
    QTest::keyClick(form->titleSaveButton(), Qt::Key_Return);
    ASSERT_TRUE(pollUntil([&] { return !quickAddDialog() && ctl->bill().cart.size() == 1; }));
    ASSERT_TRUE(giveBackActivation());
    const CartLine &line = ctl->bill().cart.front();
    EXPECT_EQ(line.product.name, "Fresh Paneer 200g");
    EXPECT_EQ(line.qty, 2);
    EXPECT_EQ(line.unitPrice, 50);
    const int64_t localId = line.product.id;
    EXPECT_LT(localId, 0);

    // F8 on a store without an open shift: the prompt, then the sale.
    ASSERT_TRUE(sellThroughTheShiftPrompt(focused() ? focused() : page));

    const auto &pushes = server.store(storeId).pushes;
    ASSERT_TRUE(pollUntil(
        [&] {
            return std::any_of(pushes.begin(), pushes.end(), [](const auto &p) { return p.op == "pos.create"; });
        },
        std::chrono::seconds(30)));
    ASSERT_TRUE(pollUntil([&] { return root->sync()->state().status != SyncStatus::syncing; }));
    int products = 0;
    int64_t serverId = 0;
    size_t productAt = pushes.size(), saleAt = pushes.size();
    for (size_t i = 0; i < pushes.size(); ++i) {
        const auto &p = pushes[i];
        if (p.op == "product.upsert" &&
            json_util::asText(json_util::get(p.payload, "name")).value_or("") == "Fresh Paneer 200g") {
            ++products;
            productAt = std::min(productAt, i);
            serverId = json_util::asIntLoose(json_util::get(p.replyData, "id")).value_or(0);
            EXPECT_EQ(json_util::get(p.payload, "source"), "pos_quick_add");
        }
        if (p.op == "pos.create") saleAt = std::min(saleAt, i);
    }
    EXPECT_EQ(products, 1);
    EXPECT_LT(productAt, saleAt);
    ASSERT_GT(serverId, 0);
    const Json items = json_util::get(pushes[saleAt].payload, "items");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(json_util::asIntLoose(json_util::get(items[0], "product_id")), serverId);
}

} // namespace app_quick_add_end_to_end_test

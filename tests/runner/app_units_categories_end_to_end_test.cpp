// The owner keeps the catalog's units and categories on the demo, through the real
// widgets: the demo login, the first store, "Product Unit" in the sidebar, "+ Add New
// Unit" with its three fields; then "Product Category", a top-level category from the
// root row's menu and a child through that category's own menu. After the push the
// marketplace holds all three, the child under its parent's server id.
#include "app_fixture.h"
#include "support/shown_dialogs.h"
#include "../core/widgets/render_util.h"
#include "core/widgets/table/table_maker_frame.h"
#include "features/store/catalog/store_categories_page.h"
#include "features/store/catalog/store_category_dialog.h"
#include "features/store/catalog/store_unit_dialog.h"
#include "features/store/catalog/store_units_page.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace app_units_categories_end_to_end_test {

using namespace app_test;
using testing_support::shownDialog;

namespace {

class AppUnitsCategoriesEndToEnd : public AppFixture {};

std::optional<Json> named(const std::vector<Json> &items, const std::string &name) {
    for (const Json &item : items)
        if (item["name"] == name) return item;
    return std::nullopt;
}

} // namespace

TEST_F(AppUnitsCategoriesEndToEnd, AUnitATopLevelCategoryAndItsChildReachTheMarketplace) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);

    // The unit, by keyboard through the dialog's fields.
    ASSERT_TRUE(clickSidebarEntry(shell, QStringLiteral("Products"), QStringLiteral("Product Unit")));
    StoreUnitsPage *units = nullptr;
    ASSERT_TRUE(pollUntil([&] {
        units = qobject_cast<StoreUnitsPage *>(shell->storeBody()->router()->page());
        return units && !units->state().loading() && units->state().recordCount() == 8;
    }));
    auto *addUnit = units->findChild<QPushButton *>(QStringLiteral("TableMakerAdd"));
    ASSERT_NE(addUnit, nullptr);
    QTest::mouseClick(addUnit, Qt::LeftButton);
    UnitDialog *unitDialog = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (unitDialog = shownDialog<UnitDialog>()) != nullptr; }));
    auto *symbol = unitDialog->findChild<QLineEdit *>(QStringLiteral("unitSymbol"));
    ASSERT_TRUE(pollUntil([&] { return symbol->hasFocus(); }));
    QTest::keyClicks(symbol, "tray");
    QTest::keyClick(symbol, Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), "Tray");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // decimals stay "0"
    ASSERT_EQ(QApplication::focusWidget()->objectName(), "dialogSave");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(pollUntil([&] { return !shownDialog<UnitDialog>() && units->state().recordCount() == 9; }));

    // The top-level category from the root row's menu.
    ASSERT_TRUE(clickSidebarEntry(shell, QStringLiteral("Products"), QStringLiteral("Product Category")));
    StoreCategoriesPage *categories = nullptr;
    ASSERT_TRUE(pollUntil([&] {
        categories = qobject_cast<StoreCategoriesPage *>(shell->storeBody()->router()->page());
        return categories && !categories->loading() && categories->rowWidget(0);
    }));
    const size_t before = categories->rows().size();
    const auto addThrough = [&](int64_t rowId, const char *name) {
        QMenu *menu = categories->openMenu(rowId);
        ASSERT_NE(menu, nullptr);
        QAction *add = menu->findChild<QAction *>(QStringLiteral("categoryMenu:add"));
        ASSERT_NE(add, nullptr);
        menu->close();
        add->trigger();
        CategoryDialog *dialog = nullptr;
        ASSERT_TRUE(pollUntil([&] { return (dialog = shownDialog<CategoryDialog>()) != nullptr; }));
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("categoryName"));
        ASSERT_TRUE(pollUntil([&] { return field->hasFocus(); }));
        QTest::keyClicks(field, name);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("dialogSave")), Qt::LeftButton);
        ASSERT_TRUE(pollUntil([&] { return !shownDialog<CategoryDialog>() && !categories->loading(); }));
    };
    addThrough(0, "Dry Fruits");
    ASSERT_TRUE(pollUntil([&] { return categories->rows().size() == before + 1; }));
    const auto idOf = [&](const char *name) -> int64_t {
        const auto row = named(categories->rows(), name);
        return row ? (*row)["id"].get<int64_t>() : 0;
    };
    ASSERT_NE(idOf("Dry Fruits"), 0);
    // Its line is drawn once the page has no load running (a person opens the menu of a
    // line they see).
    ASSERT_TRUE(pollUntil([&] { return !categories->loading() && categories->rowWidget(idOf("Dry Fruits")); }));

    // Its child through its own menu: the parent shows open after the reload.
    addThrough(idOf("Dry Fruits"), "Cashews");
    ASSERT_TRUE(pollUntil([&] { return categories->rows().size() == before + 2; }));
    ASSERT_TRUE(pollUntil([&] { return categories->rowWidget(idOf("Cashews")) != nullptr; }));
    EXPECT_TRUE(categories->expandedIds().count(idOf("Dry Fruits")));
    render_util::saveComposite(view, {}, QStringLiteral("i62-categories-walk-1280"));

    // Pushed: the marketplace holds all three, the child under its parent's server id.
    const auto &entities = server.store(storeId).entities;
    ASSERT_TRUE(pollUntil(
        [&] {
            const auto parent = named(entities.at("categories"), "Dry Fruits");
            const auto child = named(entities.at("categories"), "Cashews");
            return named(entities.at("units"), "tray") && parent && child;
        },
        std::chrono::seconds(20)));
    const Json unit = *named(entities.at("units"), "tray");
    EXPECT_EQ(unit["full_name"], "Tray");
    EXPECT_EQ(unit["decimal_places"], 0);
    const Json parent = *named(entities.at("categories"), "Dry Fruits");
    const Json child = *named(entities.at("categories"), "Cashews");
    const int64_t parentServerId = parent["id"].get<int64_t>();
    EXPECT_GT(parentServerId, 0);
    EXPECT_TRUE(parent["parent_id"].is_null());
    EXPECT_EQ(child["parent_id"], parentServerId);

    // A full sync brings them back under the server's ids, the tree unchanged.
    awaitOrFail(root->sync()->syncAll(), std::chrono::seconds(60));
    ASSERT_TRUE(pollUntil([&] { return !categories->loading() && idOf("Dry Fruits") == parentServerId; }));
    const auto local = named(categories->rows(), "Cashews");
    ASSERT_TRUE(local);
    EXPECT_EQ((*local)["parent_id"], parentServerId);
}

} // namespace app_units_categories_end_to_end_test

// A new product as a new user adds it on the demo, through the real widgets: the demo
// login, the first store, "Add a Product" in the sidebar, a name typed, "Save & Next",
// chip 8 and "Finish"; the shell shows the product list and the marketplace holds the
// product once.
#include "../core/widgets/render_util.h"
#include "app_fixture.h"
#include "features/shell/store_sidebar.h"
#include "features/store/products/product_edit_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace app_test;

namespace {

class AppProductEditorEndToEnd : public AppFixture {
protected:
    // The store's products at the marketplace and on this computer named `name`.
    int serverProductsNamed(int64_t storeId, const std::string &name) {
        int n = 0;
        for (const Json &p : server.store(storeId).entities.at("products"))
            if (json_util::asText(json_util::get(p, "name")).value_or("") == name) ++n;
        return n;
    }
    int64_t localProductsNamed(const std::string &name) {
        const Json row = awaitOrFail(AppDatabase::instance().queryFirst(
            "SELECT COUNT(*) AS c FROM catalog_products WHERE name = ?", sqldb::args(name)));
        return row["c"].get<int64_t>();
    }
};

TEST_F(AppProductEditorEndToEnd, ANewProductFromTheSidebarThroughFinishReachesTheMarketplaceOnce) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);
    const size_t before = server.store(storeId).entities.at("products").size();

    StoreSidebar *sidebar = shell->storeBody()->sidebar();
    auto *group = sidebar->findChild<QAbstractButton *>(QStringLiteral("sidebarGroup:Products"));
    ASSERT_NE(group, nullptr);
    QTest::mouseClick(group, Qt::LeftButton);
    // A collapsed sidebar widens on the first click; then the group opens its entries.
    ASSERT_TRUE(pollUntil([&] { return sidebar->findChild<QWidget *>(QStringLiteral("sidebarGroupEntries:Products")); }));
    auto *entries = sidebar->findChild<QWidget *>(QStringLiteral("sidebarGroupEntries:Products"));
    if (!entries->isVisible()) {
        group = sidebar->findChild<QAbstractButton *>(QStringLiteral("sidebarGroup:Products"));
        ASSERT_NE(group, nullptr);
        QTest::mouseClick(group, Qt::LeftButton);
    }
    QAbstractButton *entry = nullptr;
    ASSERT_TRUE(pollUntil([&] {
        entry = sidebar->findChild<QAbstractButton *>(QStringLiteral("sidebar:Products/Add a Product"));
        return entry && entry->isVisible();
    }));
    QTest::mouseClick(entry, Qt::LeftButton);
    ProductEditPage *editor = nullptr;
    ASSERT_TRUE(pollUntil([&] {
        editor = qobject_cast<ProductEditPage *>(shell->storeBody()->router()->page());
        return editor && editor->openingLoadsDone() && editor->graphicsEffect() == nullptr;
    }));
    EXPECT_EQ(editor->titleLabel()->text(), "Add a Product");
    // The demo store's units and categories are the editor's lists.
    EXPECT_FALSE(editor->form().units.empty());
    EXPECT_FALSE(editor->leafCategories().empty());
    EXPECT_TRUE(editor->form().unitId.has_value());

    // The name field has the focus: type the name where the keyboard is.
    QLineEdit *name = editor->findChild<QLineEdit *>(QStringLiteral("productName"));
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == name; }));
    const std::string productName = "Kashmiri Kahwa 100 g";
    QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(productName));
    render_util::saveComposite(view, {}, QStringLiteral("i49e-editor-step1-1280"));

    QTest::mouseClick(editor->forwardButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return editor->step() == 1 && !editor->saving(); }));
    QTest::mouseClick(editor->chip(7), Qt::LeftButton);
    EXPECT_EQ(editor->forwardButton()->text(), "Finish");
    QTest::mouseClick(editor->forwardButton(), Qt::LeftButton);

    ASSERT_TRUE(pollUntil([&] { return shell->storeBody()->router()->section() == StoreNavSection::products; },
                          std::chrono::seconds(10)));
    // Both saves of the editor reach the one product.
    ASSERT_TRUE(pollUntil(
        [&] {
            const Json row = awaitOrFail(AppDatabase::instance().queryFirst(
                "SELECT COUNT(*) AS c FROM sync_queue WHERE status = 'pending'"));
            return row["c"].get<int64_t>() == 0;
        },
        std::chrono::seconds(20)));
    EXPECT_EQ(serverProductsNamed(storeId, productName), 1);
    EXPECT_EQ(server.store(storeId).entities.at("products").size(), before + 1);
    EXPECT_EQ(localProductsNamed(productName), 1);
    int upserts = 0;
    for (const auto &p : server.store(storeId).pushes)
        if (p.op == "product.upsert") ++upserts;
    EXPECT_EQ(upserts, 2);
}

} // namespace

// A product with sizes as a new user adds it on the demo, through the real widgets: the
// demo login, the first store, "Add a Product", a name, "Save & Next", chip 5, the
// variants switch, Size "S, M", "Generate options", the two stocks typed in the grid and
// "Save & Next". The marketplace gets the product and then one variants sync with both
// options, whose server ids the options on this computer then carry.
#include "../core/widgets/render_util.h"
#include "app_fixture.h"
#include "data/local/product_variant_service.h"
#include "features/store/products/editor/product_edit_page.h"
#include "features/store/products/variants/product_variants_grid.h"
#include "features/store/products/variants/product_variants_step.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace app_product_variants_end_to_end_test {

using namespace app_test;
namespace grid = product_variants_grid;

namespace {

class AppProductVariantsEndToEnd : public AppFixture {
protected:
    int64_t pendingRows() {
        const Json row = awaitOrFail(
            AppDatabase::instance().queryFirst("SELECT COUNT(*) AS c FROM sync_queue WHERE status = 'pending'"));
        return row["c"].get<int64_t>();
    }
};

TEST_F(AppProductVariantsEndToEnd, SizesTypedOnStepFiveReachTheMarketplaceAndComeBackWithServerIds) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);

    ASSERT_TRUE(clickSidebarEntry(shell, QStringLiteral("Products"), QStringLiteral("Add a Product")));
    ProductEditPage *editor = nullptr;
    ASSERT_TRUE(pollUntil([&] {
        editor = qobject_cast<ProductEditPage *>(shell->storeBody()->router()->page());
        return editor && editor->openingLoadsDone() && editor->graphicsEffect() == nullptr;
    }));
    QLineEdit *name = editor->findChild<QLineEdit *>(QStringLiteral("productName"));
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == name; }));
    const std::string productName = "Handloom Cotton Kurta";
    QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(productName));
    QTest::mouseClick(editor->forwardButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return editor->step() == 1 && !editor->saving(); }));
    // As a person takes a moment: the product reaches the marketplace before step 5 is saved.
    ASSERT_TRUE(pollUntil([&] { return pendingRows() == 0; }, std::chrono::seconds(20)));

    QTest::mouseClick(editor->chip(4), Qt::LeftButton);
    ProductVariantsStep *variants = nullptr;
    ASSERT_TRUE(pollUntil([&] {
        variants = editor->stepBodyWidget()->findChild<ProductVariantsStep *>();
        return variants && variants->variantsSwitch()->isVisible();
    }));
    QTest::mouseClick(variants->variantsSwitch(), Qt::LeftButton);
    QLineEdit *axisName = nullptr;
    QLineEdit *axisValues = nullptr;
    ASSERT_TRUE(pollUntil([&] {
        axisName = variants->findChild<QLineEdit *>(product_variants_step::axisName("variantAxisName", 0));
        axisValues = variants->findChild<QLineEdit *>(product_variants_step::axisName("variantAxisValues", 0));
        return axisValues && axisValues->isVisible() && axisValues->isEnabled();
    }));
    EXPECT_EQ(axisName->text(), "Size");
    QTest::mouseClick(axisValues, Qt::LeftButton);
    QTest::keyClicks(axisValues, "S, M");
    QTest::mouseClick(variants->rebuildButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return variants->countLabel()->text() == "2 Variants/Options" && !variants->model().saving(); }));
    EXPECT_EQ(variants->rebuildButton()->text(), "Rebuild options");

    // The two stocks typed where a user types them: in the grid's Stock cells.
    VariantOptionsGrid *options = variants->grid();
    ASSERT_TRUE(pollUntil([&] { return options->isVisible(); }));
    const char *stocks[] = {"3", "4"};
    for (int row = 0; row < 2; ++row) {
        options->scrollTo(options->model()->index(row, grid::stock));
        QTest::mouseClick(options->viewport(), Qt::LeftButton, {}, options->cellRect(row, grid::stock).center());
        // The cell's own editor, opened inside the grid.
        QLineEdit *cell = nullptr;
        ASSERT_TRUE(pollUntil([&] {
            cell = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            return cell && cell->parentWidget() == options->viewport() &&
                   options->currentIndex() == options->model()->index(row, grid::stock);
        }));
        QTest::keyClicks(cell, stocks[row]);
    }
    render_util::saveComposite(view, {}, QStringLiteral("product_variants_walk_1280"));
    for (int row = 0; row < 2; ++row) {
        const std::string *typed = variants->model().fieldText(
            product_variants::fieldKey(variants->gridModel()->optionIdAt(row), product_variants::Field::stock));
        ASSERT_NE(typed, nullptr);
        EXPECT_EQ(*typed, stocks[row]);
    }

    QTest::mouseClick(editor->forwardButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return editor->step() == 5 && !editor->saving(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(pollUntil([&] { return pendingRows() == 0; }, std::chrono::seconds(20)));

    // The product first, then one sync of its variants under the product's server id.
    const auto &pushes = server.store(storeId).pushes;
    std::vector<std::string> ops;
    for (const auto &p : pushes)
        if (p.op == "product.upsert" || p.op == "product.variants.sync") ops.push_back(p.op);
    EXPECT_EQ(ops, (std::vector<std::string>{"product.upsert", "product.upsert", "product.variants.sync"}));
    const FakeMarketplace::Push *sync = nullptr;
    for (const auto &p : pushes)
        if (p.op == "product.variants.sync") sync = &p;
    ASSERT_NE(sync, nullptr);
    int64_t productId = 0;
    for (const Json &p : server.store(storeId).entities.at("products"))
        if (json_util::asText(json_util::get(p, "name")).value_or("") == productName)
            productId = json_util::asInt(json_util::get(p, "id")).value_or(0);
    ASSERT_GT(productId, 0);
    const auto pushed = [&] {
        std::string out;
        for (const auto &p : pushes)
            out += p.op + " " + p.payload.dump() + " -> " + p.replyData.dump() + "\n";
        return out;
    };
    EXPECT_EQ(sync->payload["product_id"], productId) << pushed();
    EXPECT_EQ(sync->payload["has_variants"], true);
    ASSERT_EQ(sync->payload["options"].size(), 2u);
    EXPECT_EQ(sync->payload["options"][0]["name"], "S");
    EXPECT_EQ(sync->payload["options"][0]["stock"], 3.0);
    EXPECT_EQ(sync->payload["options"][1]["stock"], 4.0);

    const auto local = awaitOrFail(ProductVariantService().loadOptions(productId, storeId));
    ASSERT_EQ(local.size(), 2u);
    for (size_t i = 0; i < local.size(); ++i) {
        EXPECT_EQ(local[i].id, sync->replyData["options"][i]["id"]) << local[i].name;
        EXPECT_GT(local[i].id, 0);
    }
    EXPECT_EQ(local[0].name, "S");
    EXPECT_EQ(local[1].stock, 4.0);
    const Json product = awaitOrFail(AppDatabase::instance().queryFirst(
        "SELECT stock, has_variants FROM catalog_products WHERE id = ?", sqldb::args(productId)));
    EXPECT_EQ(product["stock"], 7.0);
    EXPECT_EQ(product["has_variants"], 1);

    // A full sync afterwards brings the same options back from the marketplace.
    awaitOrFail(root->sync()->syncAll(), std::chrono::seconds(60));
    const auto pulled = awaitOrFail(ProductVariantService().loadOptions(productId, storeId));
    ASSERT_EQ(pulled.size(), 2u);
    EXPECT_EQ(pulled[0].id, local[0].id);
    EXPECT_EQ(pulled[1].stock, 4.0);
}

} // namespace

} // namespace app_product_variants_end_to_end_test

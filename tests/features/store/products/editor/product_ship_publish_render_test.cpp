// Offscreen renders of the stock, shipping, extra settings and publish steps, written into
// the temp render folder to look at: the stock step, shipping with home delivery and a
// fixed price, every card of the extra settings, the checklist and the published panel;
// at both window sizes and once narrower than the two columns need.
#include "../../../../core/widgets/render_util.h"
#include "core/theme/app_theme.h"
#include "features/store/products/rules/shipping_rules.h"
#include "product_catalog_dialogs_fixture.h"

#include <QFile>

namespace product_ship_publish_render_test {

using namespace product_edit_test;
using namespace std::chrono_literals;

namespace {

QString tag(const QSize &s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }

class ProductShipPublishRenderTest : public CatalogDialogsFixture {
protected:
    void SetUp() override {
        AppTheme::light().apply(qApp);
        CatalogDialogsFixture::SetUp();
        seedCatalog();
    }
    void save(int step, const QString &name) {
        clickChip(step);
        editor->rebuild();
        testing_support::spinFor(250ms);
        const QString path = render_util::saveComposite(root, {}, name);
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    }
};

} // namespace

TEST_F(ProductShipPublishRenderTest, StepsFiveToEight) {
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080), QSize(860, 900)}) {
        root->resize(size);
        ASSERT_TRUE(openEditor());
        editor->resize(size);
        ProductEditForm &f = editor->form();
        f.nameText = "Masala Tea";
        save(4, QStringLiteral("stock_step_") + tag(size));

        shipping_rules::setHomeDelivery(f, true);
        shipping_rules::chooseDeliveryType(f, shipping_rules::kFixedDelivery);
        shipping_rules::setCodWithAdvance(f, true);
        f.weightText = "0.5";
        save(5, QStringLiteral("ship_step_fixed_") + tag(size));

        f.addToCollections = f.addRelatedProducts = f.addBulkDiscounts = true;
        f.productStatus = 1;
        save(6, QStringLiteral("settings_step_all_cards_") + tag(size));

        f.heightText = "0";
        save(7, QStringLiteral("publish_step_checklist_") + tag(size));
        f.published = true;
        save(7, QStringLiteral("publish_step_published_") + tag(size));
        delete editor.data();
    }
}

} // namespace product_ship_publish_render_test

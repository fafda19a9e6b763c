// Offscreen renders of the pricing step, written into the temp render folder to look at:
// without a secondary unit, with one and the assortment, "Add Tax" over packs and over
// none, and a wholesale listing; at both window sizes (two columns) and once narrower
// than the two columns need (stacked).
#include "../../../../core/widgets/render_util.h"
#include "core/theme/app_theme.h"
#include "data/local/app_database.h"
#include "features/store/products/rules/pricing_rules.h"
#include "features/store/products/editor/product_price_step.h"
#include "product_catalog_dialogs_fixture.h"

#include <QFile>
#include <QScrollArea>

namespace product_price_step_render_test {

using namespace product_edit_test;
using namespace std::chrono_literals;
namespace price = product_price_step;

namespace {

QString tag(const QSize &s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }

class ProductPriceStepRenderTest : public CatalogDialogsFixture {
protected:
    void SetUp() override {
        AppTheme::light().apply(qApp);
        CatalogDialogsFixture::SetUp();
        seedCatalog();
        putRow("catalog_taxes", {{"id", 51}, {"name", "GST 18"}, {"rate", 18}});
    }
    bool openAt(const QSize &size) {
        root->resize(size);
        if (!openEditor()) return false;
        editor->resize(size);
        clickChip(3);
        testing_support::spinFor(200ms);
        return editor->step() == 3;
    }
    void save(const QString &name) {
        editor->rebuild();
        testing_support::spinFor(250ms);
        const QString path = render_util::saveComposite(root, {}, name);
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    }
    // The two-column block as laid out now.
    bool twoColumns() const {
        auto *block = editor->stepBodyWidget()->findChild<price::SideBySide *>(QStringLiteral("priceColumns"));
        return block && block->wide();
    }
    void closeEditor() { delete editor.data(); }
};

} // namespace

TEST_F(ProductPriceStepRenderTest, TheStepInItsStates) {
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080), QSize(860, 900)}) {
        ASSERT_TRUE(openAt(size));
        EXPECT_EQ(twoColumns(), size.width() >= 1000) << tag(size).toStdString();
        ProductEditForm &f = editor->form();
        pricing_rules::pickPrimaryUnit(f, 30);  // sold by the KG, the Box as its pack
        f.priceText = "100";
        f.costPriceText = "80";
        save(QStringLiteral("price_step_plain_") + tag(size));

        pricing_rules::pickSecondaryUnit(f, 31);
        f.primaryConvText = "12";
        pricing_rules::setAssortment(f, true);
        pricing_rules::chooseTaxPack(f, 51);
        save(QStringLiteral("price_step_secondary_tax_") + tag(size));

        pricing_rules::pickSecondaryUnit(f, std::nullopt);
        pricing_rules::removeTaxPack(f);
        pricing_rules::chooseListingType(f, "both");
        f.wholesalePriceText = "90";
        save(QStringLiteral("price_step_wholesale_") + tag(size));
        // The listing type tiles, further down.
        QWidget *both = editor->stepBodyWidget()->findChild<QWidget *>(price::listingTileName(QStringLiteral("both")));
        auto *body = editor->findChild<QScrollArea *>(QStringLiteral("productEditBody"));
        ASSERT_TRUE(both && body);
        body->ensureWidgetVisible(both, 0, 160);
        testing_support::spinFor(100ms);
        render_util::saveComposite(root, {}, QStringLiteral("price_step_listing_") + tag(size));
        closeEditor();
    }
    // "Add Tax" with no packs synced.
    awaitOrFail(db().execute("DELETE FROM catalog_taxes"));
    ASSERT_TRUE(openAt(QSize(1280, 800)));
    pricing_rules::chooseAddTax(editor->form());
    save(QStringLiteral("price_step_no_packs_1280x800"));
}

} // namespace product_price_step_render_test

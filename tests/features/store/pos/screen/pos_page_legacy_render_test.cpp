// The sale page in its keyboard-first layout at both window sizes, written into the temp
// folder for a person to look at: three lines with the item field's suggestions open,
// and the customer block open.
#include "core/widgets/render_util.h"
#include "features/store/pos/screen/pos_legacy_view.h"
#include "features/store/pos/screen/pos_page_fixture.h"

#include <QDir>

namespace pos_page_legacy_render_test {

using namespace pos_sale_testing;

namespace {

// Each test opens the page once per window size, brings it into the state to be pictured and saves
// a grab of it. The checks cover only that the state was reached and the file was written; how it
// looks is left to the viewer. Timers are advanced by hand before a grab, so no picture depends on
// real time.
class PosPageLegacyRenderTest : public PosPageFixture {
protected:
    void SetUp() override {
        PosPageFixture::SetUp();
        env.openDatabase();
        fakes.session->storeList = {sellerStore(kStore, true, "Madhya Pradesh", "MP")};
        fakes.catalog->tables["catalog_taxes"] = {taxRow(1, "GST 5%", 5), taxRow(2, "GST 18%", 18)};
    }
    // Settings and products are set afresh for every size, so nothing the previous page stored
    // carries over into the next picture.
    void openWithLines(QSize size) {
        fakes.settings->stored = PosSettings{};
        fakes.settings->layoutMode = "legacy";
        fakes.catalog->productList = {
            product(1, "Whole Wheat Atta 5kg", "8901725121112", std::nullopt, 265),
            product(2, "Iodised Salt 1kg", "8904043901015", std::nullopt, 28),
            product(3, "Sunflower Oil 1L", "8906007280013", std::nullopt, 155),
            product(4, "Basmati Rice 1kg", "8901030865278", std::nullopt, 120),
            product(5, "Toor Dal 1kg", "8901063092016", std::nullopt, 189),
        };
        for (LocalProduct &p : fakes.catalog->productList) {
            // Product 2 gets the 18% tax and the others the 5% one, matching the two tax rows from
            // SetUp, so the lines show both rates.
            p.taxPackId = p.id == 2 ? 2 : 1;
            p.taxRate = p.id == 2 ? 18 : 5;
            p.taxMode = 1;
            p.unitName = "Pcs";
        }
        open(size);
        for (int i = 0; i < 3; ++i) ctl().addProductToCart(ctl().products()[size_t(i)]);
        timers->advance(1000);
    }
    void save(const QString &name, QSize size) {
        // Work due at once runs first, or the grab could show the state before the last change. A
        // name of "legacy-customer" at 1280 wide becomes "i44-legacy-customer-1280.png".
        timers->advance(0);
        const QString file = QStringLiteral("i44-%1-%2.png").arg(name).arg(size.width());
        EXPECT_TRUE(page->grab().save(QDir(render_util::renderDir()).filePath(file)));
    }
};

const QSize kSizes[] = {QSize(1280, 800), QSize(1920, 1080)};

TEST_F(PosPageLegacyRenderTest, ThreeLinesWithSuggestionsOpen) {
    for (const QSize size : kSizes) {
        openWithLines(size);
        PosLegacyView *view = page->legacyView();
        ASSERT_NE(view, nullptr);
        // Three of the five product names contain "1kg", so the list has several entries to show.
        QTest::keyClicks(view->itemField(), "1kg");
        timers->advance(0);
        ASSERT_TRUE(view->suggestionsShown());
        QTest::keyClick(view->itemField(), Qt::Key_Down);
        save(QStringLiteral("legacy-suggestions"), size);
        page.reset();
    }
}

TEST_F(PosPageLegacyRenderTest, CustomerBlockOpen) {
    for (const QSize size : kSizes) {
        openWithLines(size);
        PosLegacyView *view = page->legacyView();
        ASSERT_NE(view, nullptr);
        ctl().setCustomerNameController(QStringLiteral("Asha Verma"));
        ctl().setPhoneController(QStringLiteral("9876543210"));
        view->setCustomerExpanded(true);
        save(QStringLiteral("legacy-customer"), size);
        page.reset();
    }
}

} // namespace

} // namespace pos_page_legacy_render_test

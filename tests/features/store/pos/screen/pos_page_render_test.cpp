// The sale page at both window sizes, written into the temp folder for a person to look
// at: an empty bill, a retail bill with a found customer and the address editor open,
// and a wholesale bill with a buyer store. Each also as the whole scrolling column.
#include "core/widgets/render_util.h"
#include "features/store/pos/screen/pos_page_fixture.h"
#include "features/store/pos/screen/pos_scan_focus.h"

#include <QDir>
#include <QScrollArea>

namespace pos_page_render_test {

using namespace pos_sale_testing;

namespace {

// Pictures the sale page through one round per window size: the fakes are seeded, the page is
// opened, the controller brings the bill into the wanted state, two images are saved and the page
// is dropped. The store, tax slabs and server customer outlive a page, while settings and products
// are seeded anew. Apart from a few setup checks the tests assert that the files could be written;
// no pixels are compared, so a wrong look is found by eye.
class PosPageRenderTest : public PosPageFixture {
protected:
    void SetUp() override {
        PosPageFixture::SetUp();
        env.openDatabase();
        fakes.session->storeList = {sellerStore(kStore, true, "Madhya Pradesh", "MP")};
        fakes.catalog->tables["catalog_taxes"] = {taxRow(1, "GST 5%", 5), taxRow(2, "GST 18%", 18)};
    }
    // The fakes hand their lists over on each load: seeded again for every page.
    void seedCatalog() {
        fakes.settings->stored = PosSettings{};
        fakes.catalog->productList = {
            product(1, "Whole Wheat Atta 5kg", "8901725121112", std::nullopt, 265),
            product(2, "Iodised Salt 1kg", "8904043901015", std::nullopt, 28),
            product(3, "Sunflower Oil 1L", "8906007280013", std::nullopt, 155),
        };
        for (LocalProduct &p : fakes.catalog->productList) {
            // Product 2 names slab 2 at 18%, the other two slab 1 at 5%. The rate is stored beside
            // the slab id, so both must agree with the catalog_taxes rows that SetUp writes.
            p.taxPackId = p.id == 2 ? 2 : 1;
            p.taxRate = p.id == 2 ? 18 : 5;
            // With the tax inside the price, 265 at 5% is about 252.38 plus 12.62 of tax.
            p.taxMode = 1;  // prices include the tax
        }
    }
    void fill() {
        // Nothing in this loop moves the clock, so the salt's code comes twice at the same
        // instant.
        for (const char *code : {"8901725121112", "8904043901015", "8906007280013", "8904043901015"})
            ctl().handleBarcodeOrQuickSubmit(code);
        // Past the repeat window for the second salt.
        steady->advanceMillis(1000);
        ctl().handleBarcodeOrQuickSubmit("8904043901015");
    }
    // The first picture is what the window shows; the second grabs the scroll area's inner widget,
    // so it also holds what is scrolled out of sight. The retail bill at the small size gives
    // i31-retail-1280.png and i31-retail-1280-full.png.
    void save(const QString &name, QSize size) {
        settle();
        const QString dir = render_util::renderDir();
        const QString base = QStringLiteral("i31-%1-%2").arg(name).arg(size.width());
        EXPECT_TRUE(page->grab().save(QDir(dir).filePath(base + QStringLiteral(".png"))));
        QWidget *column = page->scrollArea()->widget();
        EXPECT_TRUE(column->grab().save(QDir(dir).filePath(base + QStringLiteral("-full.png"))));
    }
};

// The widths must differ: file names carry the width alone, and two sizes of one width would
// overwrite each other.
const QSize kSizes[] = {QSize(1280, 800), QSize(1920, 1080)};

TEST_F(PosPageRenderTest, EmptyBill) {
    for (const QSize size : kSizes) {
        seedCatalog();
        open(size);
        save(QStringLiteral("empty"), size);
        page.reset();
    }
}

// The customer header reached by Tab shows its focus mark.
TEST_F(PosPageRenderTest, TheCustomerHeaderWithTheKeyboardFocus) {
    for (const QSize size : kSizes) {
        seedCatalog();
        open(size);
        fill();
        // Submitting codes asks for the focus to return to the scan field. Until those requests
        // run out, one could take the focus back from the header before the picture.
        ASSERT_TRUE(testing_support::pollUntil([&] { return !page->searchBar()->scanFocus()->listening(); }));
        page->saleChannelSection()->header()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(page->saleChannelSection()->header()->hasFocus());
        save(QStringLiteral("customer-header-focus"), size);
        page.reset();
    }
}

TEST_F(PosPageRenderTest, RetailBillWithAFoundCustomerAndTheAddressEditorOpen) {
    Json address = {{"id", 7},
                    {"name", "Asha Verma"},
                    {"phone", "9876543210"},
                    {"is_primary", true},
                    {"line_one", "5 Lake View, Shyamla Hills"},
                    {"line_two", "Near Upper Lake"},
                    {"city", "Bhopal"},
                    {"state", "Madhya Pradesh"},
                    {"state_code", "MP"},
                    {"zip_code", "462013"},
                    {"country", "India"},
                    {"country_code", "IN"}};
    // Added once, outside the loop: both pages look up the same customer.
    server.addCustomer(kStore, Json{{"name", "Asha Verma"},
                                    {"phone", "9876543210"},
                                    {"dialing_code", "91"},
                                    {"wallet_balance", 250.0},
                                    {"addresses", Json::array({address})}});
    for (const QSize size : kSizes) {
        seedCatalog();
        open(size);
        fill();
        ctl().setPhoneController(QStringLiteral("9876543210"));
        // The lookup works from the phone set above and has to finish before the editor opens, or
        // the picture could miss the customer.
        testing_support::awaitOrFail(ctl().lookupCustomerLive());
        ctl().setCustomerSectionExpanded(true);
        ctl().editAddress();
        save(QStringLiteral("retail"), size);
        page.reset();
    }
}

TEST_F(PosPageRenderTest, WholesaleBillWithABuyerStore) {
    for (const QSize size : kSizes) {
        seedCatalog();
        open(size);
        fill();
        ctl().setCustomerSectionExpanded(true);
        ctl().setSaleChannel(QStringLiteral("wholesale"));
        ctl().setBuyerStoreSearchController(QStringLiteral("@cornermart"));
        // The buyer is set directly, so no store search runs; the search text above only fills the
        // field.
        ctl().setBuyerStore(Json{{"id", 1042}, {"name", "Corner Mart"}, {"username", "@cornermart"}, {"city", "Indore"}});
        ctl().setBuyerGstinController(QStringLiteral("23ABCDE1234F1Z5"));
        ctl().setDeliveryType(2);
        ctl().setDeliveryChargesController(QStringLiteral("40"));
        save(QStringLiteral("wholesale"), size);
        page.reset();
    }
}

} // namespace

} // namespace pos_page_render_test

// Products written while the sale screen is open (a sync's pull, a save elsewhere in the
// app) are found by the next scan: only they are read, the screen is not reloaded and
// the bill stays as it is. The unit and tax slab rows such a product names come too.
#include "features/store/pos/screen/pos_page_fixture.h"

#include "core/widgets/pickers/pos_dropdown.h"

#include <QLineEdit>
#include <QTest>
#include <algorithm>

namespace pos_page_lookup_refresh_test {

using namespace pos_sale_testing;

namespace {

class PosPageLookupRefresh : public PosPageFixture {
protected:
    // Types a code into the scan field as a scanner does, Enter included.
    void scan(const QString &code) {
        steady->advanceMillis(1000);
        QLineEdit *field = page->searchBar()->scanField();
        field->setFocus();
        QTest::keyClicks(field, code);
        QTest::keyClick(field, Qt::Key_Return);
    }
    int productReads() const {
        return int(std::count(fakes.catalog->reads.begin(), fakes.catalog->reads.end(), "products"));
    }
    bool lastBarIs(const QString &text) {
        return !fakes.messages->bars.empty() && fakes.messages->bars.back().text == text;
    }
};

} // namespace

TEST_F(PosPageLookupRefresh, AProductPulledOrEditedWhileTheScreenIsOpenIsFoundByTheNextScan) {
    fakes.catalog->productList = {product(1, "Rice 5kg", "8901", std::nullopt, 300.0)};
    open();
    scan("8901");
    ASSERT_TRUE(testing_support::pollUntil([&] { return ctl().bill().cart.size() == 1; }));

    // Pulled after the screen was loaded, with the tax slab it names.
    fakes.catalog->tables["catalog_taxes"] = {taxRow(3, "GST 5%", 5)};
    LocalProduct paneer = product(5, "Paneer 200g", std::nullopt, std::string("8900007000015"), 90.0);
    paneer.taxPackId = 3;
    paneer.taxRate = 5;
    paneer.taxMode = 1;
    fakes.catalog->write(paneer);
    scan("8900007000015");
    ASSERT_TRUE(testing_support::pollUntil([&] { return ctl().bill().cart.size() == 2; }))
        << (fakes.messages->bars.empty() ? "" : fakes.messages->bars.back().text.toStdString());
    EXPECT_EQ(ctl().bill().cart[1].product.id, 5);
    EXPECT_EQ(ctl().bill().cart[1].unitPrice, 90);
    EXPECT_EQ(ctl().bill().cart[0].product.id, 1);
    EXPECT_EQ(ctl().bill().cart[0].qty, 1);
    EXPECT_EQ(page->cartTable()->rowCount(), 2);
    EXPECT_EQ(productReads(), 1) << "the screen reloaded its catalog";
    ASSERT_TRUE(testing_support::pollUntil([&] { return page->cartTable()->taxDropdown(1)->currentText() == "GST 5% (5%)"; }))
        << page->cartTable()->taxDropdown(1)->currentText().toStdString();

    // Edited elsewhere: the new name and code find it, once; the old code no longer.
    LocalProduct renamed = product(5, "Malai Paneer 200g", std::nullopt, std::string("8900007000099"), 95.0);
    fakes.catalog->write(renamed);
    QLineEdit *field = page->searchBar()->scanField();
    field->setFocus();
    QTest::keyClicks(field, "malai");
    ASSERT_TRUE(testing_support::pollUntil([&] { return ctl().suggestions().size() == 1; }));
    EXPECT_EQ(ctl().suggestions()[0].name, "Malai Paneer 200g");
    field->clear();
    ctl().onSearchChanged(QString());
    QTest::keyClicks(field, "paneer");
    QApplication::processEvents();
    EXPECT_EQ(ctl().suggestions().size(), 1u) << "the old version is still suggested";
    field->clear();
    ctl().onSearchChanged(QString());
    scan("8900007000015");
    ASSERT_TRUE(testing_support::pollUntil([&] { return lastBarIs("Item not found: \"8900007000015\""); }));
    field->clear();
    scan("8900007000099");
    ASSERT_TRUE(testing_support::pollUntil([&] { return ctl().bill().cart[1].qty == 2; }));
    EXPECT_EQ(ctl().bill().cart.size(), 2u);

    // Archived elsewhere: no longer sold by a scan; its line on the bill stays.
    LocalProduct archived = product(1, "Rice 5kg", "8901", std::nullopt, 300.0);
    archived.archived = true;
    fakes.catalog->write(archived);
    scan("8901");
    ASSERT_TRUE(testing_support::pollUntil([&] { return lastBarIs("Item not found: \"8901\""); }));
    EXPECT_EQ(ctl().bill().cart[0].qty, 1);
    EXPECT_EQ(productReads(), 1);
}

TEST_F(PosPageLookupRefresh, ScansMadeWhileTheWrittenProductsAreReadLandInTheirOrder) {
    fakes.catalog->productList = {product(1, "Rice 5kg", "8901", std::nullopt, 300.0)};
    open();
    testing_support::HeldGate gate;
    fakes.catalog->holdWrites = &gate;
    fakes.catalog->write(product(5, "Paneer 200g", "8905", std::nullopt, 90.0));
    scan("8905");
    scan("8901");
    settle();
    EXPECT_TRUE(ctl().bill().cart.empty()) << "a scan went ahead of the lookups";
    EXPECT_EQ(fakes.catalog->writeReads, 1);
    gate.open();
    ASSERT_TRUE(testing_support::pollUntil([&] { return ctl().bill().cart.size() == 2; }));
    EXPECT_EQ(ctl().bill().cart[0].product.id, 5);
    EXPECT_EQ(ctl().bill().cart[1].product.id, 1);
    EXPECT_TRUE(page->searchBar()->scanField()->text().isEmpty());
}

} // namespace pos_page_lookup_refresh_test

// The README's first sale on a marketplace seeded as the demo is: "Demo Kirana Store",
// "Create POS", the store's first barcode and Enter, F8, the opening cash: "Sale
// Completed" names the bill the README says it names.
#include "app_pos_walk.h"
#include "features/store/pos/screen/pos_product_search_bar.h"
#include "support/build_paths.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace app_readme_first_sale_walk_test {

using namespace app_test;

namespace {

class AppReadmeFirstSale : public AppFixture {
protected:
    // What the demo server seeds that reaches the first store's bill numbers.
    void seed() override {
        server.seedDemoCatalog(300);
        server.seedDemoOrders(40);
        server.seedDemoFloor();
        server.seedDemoRestaurant();
    }
};

} // namespace

TEST_F(AppReadmeFirstSale, SaleCompletedShowsTheBillTheReadmeNames) {
    QFile readme(build_paths::readme());
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly)) << build_paths::readme().toStdString();
    const QString text = QString::fromUtf8(readme.readAll());
    static const QRegularExpression said(QStringLiteral("\"Sale Completed\" shows \"(Bill #[^\"]+)\""));
    const QRegularExpressionMatch named = said.match(text);
    ASSERT_TRUE(named.hasMatch()) << "the README names no bill of its first sale";

    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);
    ASSERT_EQ(json_util::asText(json_util::get(server.store(storeId).info, "name")).value_or(""), "Demo Kirana Store");
    PosPage *page = openPosScreen(shell);
    ASSERT_NE(page, nullptr);
    PosSaleController *ctl = page->controller();

    const Json &first = server.store(storeId).entities.at("products").front();
    QLineEdit *scan = page->searchBar()->scanField();
    scan->setFocus();
    QTest::keyClicks(scan, QString::fromStdString(json_util::asText(json_util::get(first, "sku_custom")).value_or("")));
    QTest::keyClick(scan, Qt::Key_Return);
    ASSERT_TRUE(pollUntil([&] { return ctl->bill().cart.size() == 1; }));

    QTest::keyClick(scan, Qt::Key_F8);
    auto *openShift = testing_support::waitForDialog<OpenShiftDialog>();
    ASSERT_NE(openShift, nullptr);
    QTest::keyClicks(openShift->amountField(), "500");
    QTest::mouseClick(openShift->findChild<QPushButton *>(QStringLiteral("openShiftConfirm")), Qt::LeftButton);
    auto *completed = testing_support::waitForDialog<PosSaleCompletedDialog>();
    ASSERT_NE(completed, nullptr);
    auto *bill = completed->findChild<QLabel *>(QStringLiteral("saleCompletedBill"));
    ASSERT_NE(bill, nullptr);
    EXPECT_EQ(bill->text(), named.captured(1));
    QTest::mouseClick(completed->newSaleButton(), Qt::LeftButton);
}

} // namespace app_readme_first_sale_walk_test

// A new product published as a new user does it on the demo, through the real widgets: a
// name, a price on the pricing step, the last step's chip and "Publish"; the shell shows
// the product list and the marketplace holds the product published.
#include "product_editor_walk.h"
#include "features/store/products/editor/product_price_step.h"
#include "features/store/products/editor/product_publish_step.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace app_product_publish_end_to_end_test {

using namespace app_test;

namespace {

class AppProductPublishEndToEnd : public ProductEditorWalk {};

TEST_F(AppProductPublishEndToEnd, ANewProductPublishedFromTheLastStepReachesTheMarketplacePublished) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);
    ProductEditPage *editor = openNewProduct(shell);
    ASSERT_NE(editor, nullptr);
    QLineEdit *name = editor->findChild<QLineEdit *>(QStringLiteral("productName"));
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == name; }));
    const std::string productName = "Assam Tea Leaf 500 g";
    QTest::keyClicks(name, QString::fromStdString(productName));

    QTest::mouseClick(editor->chip(3), Qt::LeftButton);
    auto *price = editor->stepBodyWidget()->findChild<QLineEdit *>(QString::fromLatin1(product_price_step::kPriceField));
    ASSERT_NE(price, nullptr);
    price->setFocus();
    QTest::keyClicks(price, "240");

    QTest::mouseClick(editor->chip(7), Qt::LeftButton);
    auto *publish = editor->stepBodyWidget()->findChild<QPushButton *>(QString::fromLatin1(product_publish_step::kPublishButton));
    ASSERT_NE(publish, nullptr);
    ASSERT_TRUE(publish->isEnabled());
    // Tab reaches the button; Space presses it.
    publish->setFocus(Qt::TabFocusReason);
    QTest::keyClick(publish, Qt::Key_Space);

    ASSERT_TRUE(pollUntil([&] { return shell->storeBody()->router()->section() == StoreNavSection::products; },
                          std::chrono::seconds(10)));
    ASSERT_TRUE(outboxSent());
    const Json product = serverItemNamed(storeId, "products", productName);
    ASSERT_FALSE(product.is_null());
    EXPECT_EQ(product["published"], 1);
    EXPECT_EQ(product["price"].get<double>(), 240.0);
}

} // namespace

} // namespace app_product_publish_end_to_end_test

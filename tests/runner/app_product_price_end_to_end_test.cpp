// The pricing step as a new user fills it on the demo, through the real widgets: a name,
// the step's chip, the unit typed into its picker, price and cost, a tax pack, "Save &
// Next"; the marketplace holds the product with them. The demo's wholesale store offers
// two listing types, its store selling both three.
#include "../core/widgets/render_util.h"
#include "product_editor_walk.h"
#include "core/widgets/pickers/popup_list.h"
#include "core/widgets/pickers/searchable_id_picker.h"
#include "features/store/products/editor/product_price_step.h"
#include "support/scroll_into_view.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

namespace app_product_price_end_to_end_test {

using namespace app_test;
namespace price = product_price_step;

namespace {

// Adds to the base walk what the pricing step needs: reading the listing tiles, typing, and naming
// the focused widget. The helpers keep no state, so both tests pass in the editor they opened.
class AppProductPriceEndToEnd : public ProductEditorWalk {
protected:
    // Collects the labels of the visible radio buttons named "listingType_..." in the order Qt
    // finds them, so the comparisons in the tests check order as well as wording. A doubled
    // ampersand is how Qt escapes a literal one in button text: "Retail && Wholesale" is returned
    // as "Retail & Wholesale".
    static std::vector<QString> listingTiles(ProductEditPage *editor) {
        std::vector<QString> out;
        for (auto *r : editor->stepBodyWidget()->findChildren<QRadioButton *>())
            if (r->objectName().startsWith(QStringLiteral("listingType_")) && r->isVisible()) out.push_back(QString(r->text()).replace(QStringLiteral("&&"), QStringLiteral("&")));  // as drawn
        return out;
    }
    // Types into the focused field of the window, as the keyboard does.
    static void typeHere(const QString &text) { QTest::keyClicks(QApplication::focusWidget(), text); }
    // Builds a path from the focused widget up to its topmost parent, each as class#objectName
    // joined by " < ", for the failure message of the Enter loop. Without any focus it gives
    // "nothing".
    static QString focusedName() {
        QWidget *w = QApplication::focusWidget();
        if (!w) return QStringLiteral("nothing");
        QString chain;
        for (QWidget *p = w; p; p = p->parentWidget())
            chain += QString::fromLatin1(p->metaObject()->className()) + QLatin1Char('#') + p->objectName() +
                     (p->parentWidget() ? QStringLiteral(" < ") : QString());
        return chain;
    }
};

TEST_F(AppProductPriceEndToEnd, UnitPriceCostAndATaxPackReachTheMarketplace) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_EQ(storeId, 7);
    ProductEditPage *editor = openNewProduct(shell);
    ASSERT_NE(editor, nullptr);
    // The unit and the tax pack are read from the marketplace, so the later checks compare with
    // its own ids instead of fixed numbers.
    const Json kg = serverItemNamed(storeId, "units", "kg");
    const Json gst18 = serverItemNamed(storeId, "taxes", "GST 18%");
    ASSERT_FALSE(kg.is_null());
    ASSERT_FALSE(gst18.is_null());

    QLineEdit *name = editor->findChild<QLineEdit *>(QStringLiteral("productName"));
    // typeHere sends keys to whichever widget has the focus, so the name must hold it before
    // typing starts.
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == name; }));
    const std::string productName = "Basmati Rice Loose";
    typeHere(QString::fromStdString(productName));

    // Chips and steps both count from 0 here: chip 3 opens step 3.
    QTest::mouseClick(editor->chip(3), Qt::LeftButton);
    ASSERT_EQ(editor->step(), 3);
    EXPECT_EQ(listingTiles(editor), (std::vector<QString>{"Retail only", "Wholesale only", "Retail & Wholesale"}));
    // The step opens on the selling price; the primary unit is chosen by typing "kg", then Tab.
    ASSERT_TRUE(pollUntil([&] {
        return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == QString::fromLatin1(price::kPriceField);
    }));
    auto *primary = editor->stepBodyWidget()->findChild<SearchableIdPicker *>(QString::fromLatin1(price::kPrimaryUnitPicker));
    ASSERT_NE(primary, nullptr);
    primary->field()->setFocus();
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == primary->field(); }));
    // Selected first so that "kg" replaces any text already in the picker instead of being added
    // to it.
    primary->field()->selectAll();
    typeHere(QStringLiteral("kg"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(pollUntil([&] { return editor->form().unitId == kg["id"].get<int64_t>(); }));
    auto *perUnit = editor->stepBodyWidget()->findChild<QLabel *>(QString::fromLatin1(price::kPerUnitLabel));
    ASSERT_TRUE(pollUntil([&] {
        // Looked up again on each try, so the check does not hold on to a label the step may have
        // replaced after the unit changed.
        perUnit = editor->stepBodyWidget()->findChild<QLabel *>(QString::fromLatin1(price::kPerUnitLabel));
        return perUnit && perUnit->text() == "According to per 1 kg";
    }));

    auto *priceField = editor->stepBodyWidget()->findChild<QLineEdit *>(QString::fromLatin1(price::kPriceField));
    ASSERT_NE(priceField, nullptr);
    priceField->setFocus();
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == priceField; }));
    typeHere(QStringLiteral("100"));
    // Enter through compare-at and discount to the cost.
    for (const char *next : {price::kCompareAtField, price::kDiscountField, price::kCostField}) {
        // Return goes to the focused field, so each round waits for the next field before pressing
        // again; otherwise a second Return could land on the same one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(pollUntil([&] {
            return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == QString::fromLatin1(next);
        })) << next << ": the focus is on " << focusedName().toStdString();
    }
    typeHere(QStringLiteral("80"));
    ASSERT_TRUE(pollUntil([&] {
        auto *margin = editor->stepBodyWidget()->findChild<QLabel *>(QString::fromLatin1(price::kMarginLabel));
        // The margin is a share of the price, not of the cost: (100 - 80) / 100 = 20%, where a
        // markup on cost would be 25%.
        return margin && margin->isVisible() && margin->text() == "Projected margin:20.00%";
    }));

    QTest::mouseClick(editor->stepBodyWidget()->findChild<QAbstractButton *>(QString::fromLatin1(price::kAddTaxChip)),
                      Qt::LeftButton);
    QWidget *tile = nullptr;
    ASSERT_TRUE(pollUntil([&] {
        // The tile's name is built from the pack's server id, so the right pack is found whatever
        // its place in the list.
        tile = editor->stepBodyWidget()->findChild<QWidget *>(price::taxTileName(gst18["id"].get<int64_t>()));
        return tile && tile->isVisible();
    }));
    EXPECT_EQ(tile->findChild<QLabel *>(QStringLiteral("taxPackLabel"))->text(), "GST 18% (18%)");
    testing_support::scrollIntoView(tile);
    QTest::mouseClick(tile, Qt::LeftButton);
    // Checked without polling: the click must have set the pack in the form by the time it
    // returns.
    ASSERT_EQ(editor->form().taxPackId, gst18["id"].get<int64_t>());
    render_util::saveComposite(view, {}, QStringLiteral("walk-price-step"));

    QTest::mouseClick(editor->forwardButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return editor->step() == 4 && !editor->saving(); }, std::chrono::seconds(10)));
    // The save is local first; the marketplace can be read for the product only once the outbox
    // has been sent.
    ASSERT_TRUE(outboxSent());
    const Json product = serverItemNamed(storeId, "products", productName);
    ASSERT_FALSE(product.is_null());
    EXPECT_EQ(product["unit_id"], kg["id"]);
    EXPECT_EQ(product["unit_name"], "kg");
    // get<double>() also accepts a JSON integer, so the type is checked separately: a price sent
    // as 100 instead of 100.0 would pass the next line.
    EXPECT_TRUE(product["price"].is_number_float());
    EXPECT_EQ(product["price"].get<double>(), 100.0);
    EXPECT_EQ(product["cost_price"].get<double>(), 80.0);
    EXPECT_EQ(product["tax_mode"], 1);
    EXPECT_EQ(product["tax_pack_id"], gst18["id"]);
    EXPECT_EQ(product["tax_rate"].get<double>(), 18.0);
}

// Nothing is typed or saved here: the test looks only at what the step shows and what the new form
// holds by default.
TEST_F(AppProductPriceEndToEnd, TheWholesaleStoreOffersTwoListingTypes) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    ASSERT_EQ(openListedStore(shell, 1), 8);
    ProductEditPage *editor = openNewProduct(shell);
    ASSERT_NE(editor, nullptr);
    QTest::mouseClick(editor->chip(3), Qt::LeftButton);
    // listingTiles skips hidden buttons, so this holds whether "Retail only" is absent or merely
    // hidden.
    EXPECT_EQ(listingTiles(editor), (std::vector<QString>{"Wholesale only", "Retail & Wholesale"}));
    // A new product of a store without retail lists wholesale, with its terms.
    EXPECT_EQ(editor->form().listingType, "wholesale");
    auto *wholesale = editor->stepBodyWidget()->findChild<QLineEdit *>(QString::fromLatin1(price::kWholesalePriceField));
    ASSERT_NE(wholesale, nullptr);
    // findChild returns hidden widgets too, so finding the field does not yet prove that the user
    // sees it.
    EXPECT_TRUE(wholesale->isVisible());
}

} // namespace

} // namespace app_product_price_end_to_end_test

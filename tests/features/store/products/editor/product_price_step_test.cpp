// Step 4 of the product editor through its widgets, against a real database and the
// fake marketplace: the cards a store and a product show, the unit pickers with the
// conversion and the assortment, the margin as it is typed, the tax chips and tiles, the
// listing tiles, and what "Save & Next" refuses or sends.
#include "core/widgets/pickers/catalog_add_icon_button.h"
#include "core/widgets/input_decoration.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "core/widgets/pickers/popup_list.h"
#include "core/widgets/pickers/searchable_id_picker.h"
#include "data/local/app_database.h"
#include "features/store/products/editor/product_price_step.h"
#include "product_catalog_dialogs_fixture.h"

#include <QCheckBox>
#include <QRadioButton>

namespace product_price_step_test {

using namespace product_edit_test;
namespace price = product_price_step;

namespace {

class ProductPriceStepTest : public CatalogDialogsFixture {
protected:
    void SetUp() override {
        CatalogDialogsFixture::SetUp();
        seedCatalog();
    }
    // The editor on step 4 with its lists loaded.
    // A new product takes the first unit by name (Box); these cases sell it by the KG,
    // picked as a person picks it.
    bool openOnPrice(std::optional<LocalProduct> product = std::nullopt) {
        const bool fresh = !product;
        if (!openEditor(std::move(product))) return false;
        // The draft save of "Save & Next" needs a name.
        if (editor->form().nameText.empty()) editor->form().nameText = "Masala Tea";
        clickChip(3);
        if (editor->step() != 3 || !find(price::kPriceField)) return false;
        if (!fresh) return true;
        if (editor->form().unitId != 31) return false;
        pickUnit(price::kPrimaryUnitPicker, QStringLiteral("KG"), &ProductEditForm::unitId, 30);
        return !::testing::Test::HasFatalFailure() && noListOpen();
    }
    template <typename W = QWidget> W *find(const QString &name) const {
        return editor ? editor->stepBodyWidget()->findChild<W *>(name) : nullptr;
    }
    template <typename W = QWidget> W *find(const char *name) const { return find<W>(QString::fromLatin1(name)); }
    QLineEdit *edit(const char *name) const { return find<QLineEdit>(name); }
    bool shown(const QString &name) const {
        QWidget *w = find(name);
        return w && w->isVisibleTo(editor);
    }
    bool cardShown(const char *title) const { return shown(price::cardName(QString::fromUtf8(title))); }
    QString labelText(const char *name) const {
        auto *l = find<QLabel>(name);
        return l && l->isVisibleTo(editor) ? l->text() : QString();
    }
    // Replaces a field's text the way a user types it.
    void typeInto(const char *name, const QString &text) {
        QLineEdit *e = edit(name);
        ASSERT_NE(e, nullptr) << name;
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);
    }
    // Types into a unit picker and leaves it with Tab; waits for the pick to land.
    void pickUnit(const char *picker, const QString &typed, std::optional<int64_t> ProductEditForm::*field,
                  std::optional<int64_t> expected) {
        auto *p = find<SearchableIdPicker>(picker);
        ASSERT_NE(p, nullptr) << picker;
        p->field()->setFocus();
        p->field()->selectAll();
        QTest::keyClick(p->field(), Qt::Key_Backspace);
        QTest::keyClicks(p->field(), typed);
        const QPointer<SearchableIdPicker> before(p);
        QTest::keyClick(p->field(), Qt::Key_Tab);
        // A pick shows the step again: the next control is read off the new one.
        ASSERT_TRUE(pollUntil([&] { return editor->form().*field == expected && find<SearchableIdPicker>(picker) != before; }))
            << picker;
    }
    void click(const QString &name) {
        auto *b = find<QAbstractButton>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        clickShown(b);
    }
    void click(const char *name) { click(QString::fromLatin1(name)); }
    // A button's text as it is drawn: "&&" shows as "&", a lone "&" marks the next letter.
    static QString drawnText(const QString &text) {
        QString out;
        for (int i = 0; i < text.size(); ++i) {
            if (text[i] != u'&') out += text[i];
            else if (i + 1 < text.size() && text[i + 1] == u'&') out += text[++i];
        }
        return out;
    }
    std::vector<QString> listingTiles() const {
        std::vector<QString> out;
        for (auto *r : editor->stepBodyWidget()->findChildren<QRadioButton *>())
            if (r->objectName().startsWith(QStringLiteral("listingType_"))) out.push_back(drawnText(r->text()));
        return out;
    }
    std::vector<QString> dropdownTexts(const char *name) const {
        std::vector<QString> out;
        if (auto *d = dynamic_cast<PosDropdownButtonFormField<int64_t> *>(find(name)))
            for (const auto &item : d->button()->items()) out.push_back(item.text);
        return out;
    }
    QString dropdownShown(const char *name) const {
        auto *d = dynamic_cast<PosDropdownButtonFormField<int64_t> *>(find(name));
        return d ? d->button()->currentText() : QString();
    }
    // "Save & Next" on a valid step moves on; a refusal leaves the step with its message.
    bool saveAndNext() {
        clickForward();
        return pollUntil([&] { return !editor->saving() && (editor->step() == 4 || snacks.last()); });
    }
    std::string lastSnack() const { return snacks.last() ? snacks.last()->text : std::string(); }
};

} // namespace

TEST_F(ProductPriceStepTest, AStoreSellingBothShowsItsCardsAndTheUnitInTheTexts) {
    ASSERT_TRUE(openOnPrice());
    ASSERT_EQ(editor->form().unitId, 30);
    for (const char *title : {"Product Units", "Product Pricing", "Tax Settings", "Listing Type"})
        EXPECT_TRUE(cardShown(title)) << title;
    EXPECT_FALSE(cardShown("Wholesale Pricing (B2B)"));  // a "retail" product
    EXPECT_EQ(labelText(price::kPerUnitLabel), "According to per 1 KG");
    EXPECT_FALSE(shown(price::kSecondaryConvField));
    EXPECT_FALSE(shown(price::kAssortmentBox));
    EXPECT_EQ(dropdownTexts(price::kMinUnitDropdown), std::vector<QString>{"KG"});
    EXPECT_EQ(listingTiles(), (std::vector<QString>{"Retail only", "Wholesale only", "Retail & Wholesale"}));
    // The picker lists units by symbol and formal name and shows the chosen one.
    auto *primary = find<SearchableIdPicker>(price::kPrimaryUnitPicker);
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->field()->text(), "KG (Kilo Gram)");
    EXPECT_EQ(primary->field()->placeholderText(), QString::fromUtf8("Type symbol or name\u2026"));
    auto *manage = find<CatalogAddIconButton>(QString::fromLatin1(price::kPrimaryUnitPicker) + QStringLiteral("Manage"));
    ASSERT_NE(manage, nullptr);
    EXPECT_EQ(manage->label(), "Manage Product Unit");

    // "Retail & Wholesale": the wholesale card, its unit texts, an unset MOQ unit filled.
    editor->form().wholesaleUnitId.reset();
    click(price::listingTileName(QStringLiteral("both")));
    EXPECT_EQ(editor->form().listingType, "both");
    EXPECT_EQ(editor->form().wholesaleUnitId, 30);
    ASSERT_TRUE(cardShown("Wholesale Pricing (B2B)"));
    EXPECT_EQ(edit(price::kWholesalePriceField)->placeholderText(), "Per KG");
    typeInto(price::kWholesaleMoqField, QString());
    ASSERT_TRUE(pollUntil([&] { return textUnder(edit(price::kWholesalePackagingField)) == "Per MOQ 1 KG"; }));
    typeInto(price::kWholesaleMoqField, QStringLiteral("6"));
    ASSERT_TRUE(pollUntil([&] { return textUnder(edit(price::kWholesalePackagingField)) == "Per MOQ 6 KG"; }));

    // A wholesale price equal to the price is refused, the typed values kept.
    typeInto(price::kPriceField, QStringLiteral("100"));
    typeInto(price::kWholesalePriceField, QStringLiteral("100"));
    ASSERT_TRUE(saveAndNext());
    EXPECT_EQ(lastSnack(), "Wholesale price must be less than selling price");
    EXPECT_EQ(editor->step(), 3);
    EXPECT_EQ(edit(price::kWholesalePriceField)->text(), "100");
    EXPECT_TRUE(outboxRows().empty());
}

TEST_F(ProductPriceStepTest, ListingCardsFollowWhatTheStoreSells) {
    struct Case {
        const char *storeInfo;
        std::vector<QString> tiles;
    };
    const Case cases[] = {
        {R"({"business_mode":"wholesale"})", {"Wholesale only", "Retail & Wholesale"}},
        {R"({"business_mode":"retail","supports_wholesale":false})", {}},
    };
    for (const Case &c : cases) {
        awaitOrFail(AppDatabase::setMeta("store_info_7", c.storeInfo));
        ASSERT_TRUE(openOnPrice()) << c.storeInfo;
        EXPECT_EQ(listingTiles(), c.tiles) << c.storeInfo;
        EXPECT_EQ(cardShown("Listing Type"), !c.tiles.empty());
        // Wholesale only: a "retail" product opens as "wholesale", with its card.
        EXPECT_EQ(cardShown("Wholesale Pricing (B2B)"), !c.tiles.empty()) << c.storeInfo;
        delete editor.data();
    }
}

TEST_F(ProductPriceStepTest, SecondaryUnitConversionAndAssortmentThroughThePickers) {
    ASSERT_TRUE(openOnPrice());
    typeInto(price::kPriceField, QStringLiteral("50"));
    pickUnit(price::kSecondaryUnitPicker, QStringLiteral("Box"), &ProductEditForm::secondaryUnitId, 31);
    ASSERT_TRUE(pollUntil([&] { return shown(price::kSecondaryConvField); }));
    auto labelOf = [&](const char *name) {
        auto *d = qobject_cast<DecoratedField *>(find(QString::fromLatin1(name) + QStringLiteral("Field")));
        return d ? d->decoration().labelText : QString();
    };
    EXPECT_EQ(labelOf(price::kSecondaryConvField), "Box");
    EXPECT_EQ(labelOf(price::kPrimaryConvField), "KG");
    EXPECT_EQ(dropdownTexts(price::kMaxUnitDropdown), (std::vector<QString>{"KG", "Box"}));

    // Ticking the assortment makes the secondary side 1; 1 = 1.5 is refused.
    typeInto(price::kSecondaryConvField, QStringLiteral("5"));
    click(price::kAssortmentBox);
    EXPECT_TRUE(editor->form().secUnitIsAssortment);
    EXPECT_EQ(edit(price::kSecondaryConvField)->text(), "1");
    typeInto(price::kPrimaryConvField, QStringLiteral("1.5"));
    ASSERT_TRUE(saveAndNext());
    EXPECT_EQ(lastSnack(), "Assortment needs 1 secondary = N pieces (N \u2265 2 whole)");
    EXPECT_EQ(edit(price::kPrimaryConvField)->text(), "1.5");

    // Without it, the counts go out signed: 3 = 1 as 3.0, then 1 = 12 as -12.0.
    click(price::kAssortmentBox);
    typeInto(price::kSecondaryConvField, QStringLiteral("3"));
    typeInto(price::kPrimaryConvField, QStringLiteral("1"));
    ASSERT_TRUE(saveAndNext());
    ASSERT_TRUE(settledOn(4)) << lastSnack();
    clickChip(3);
    typeInto(price::kSecondaryConvField, QStringLiteral("1"));
    typeInto(price::kPrimaryConvField, QStringLiteral("12"));
    ASSERT_TRUE(saveAndNext());
    ASSERT_TRUE(settledOn(4)) << lastSnack();
    const auto upserts = queued("product.upsert");
    ASSERT_EQ(upserts.size(), 2u);
    EXPECT_TRUE(upserts[0]["unit_conv_rate"].is_number_float());
    EXPECT_EQ(upserts[0]["unit_conv_rate"].get<double>(), 3.0);
    EXPECT_EQ(upserts[1]["unit_conv_rate"].get<double>(), -12.0);
    EXPECT_EQ(upserts[1]["secondary_unit_id"], 31);
    EXPECT_EQ(upserts[1]["sec_unit_is_assortment"], 0);

    // The secondary set to the primary: not a buyable choice, and refused on leaving.
    clickChip(3);
    pickUnit(price::kSecondaryUnitPicker, QStringLiteral("KG"), &ProductEditForm::secondaryUnitId, 30);
    ASSERT_TRUE(pollUntil([&] { return dropdownTexts(price::kMinUnitDropdown) == std::vector<QString>{"KG"}; }));
    ASSERT_TRUE(saveAndNext());
    EXPECT_EQ(lastSnack(), "Primary and secondary units cannot be the same");
    EXPECT_EQ(editor->step(), 3);
}

TEST_F(ProductPriceStepTest, AStoredMinUnitOutsideTheChoicesShowsTheFirstAndStays) {
    ASSERT_TRUE(openOnPrice(storedProduct({{"id", 900}, {"price", 10.0}, {"unit_id", 30}, {"min_buyable_qty_unit", 31}})));
    EXPECT_EQ(dropdownShown(price::kMinUnitDropdown), "KG");
    EXPECT_EQ(editor->form().minQtyUnitId, 31);
    // Picking the primary again re-points it; clearing a secondary points both back.
    pickUnit(price::kSecondaryUnitPicker, QStringLiteral("Box"), &ProductEditForm::secondaryUnitId, 31);
    EXPECT_EQ(editor->form().minQtyUnitId, 31);
    ASSERT_TRUE(pollUntil([&] { return dropdownShown(price::kMinUnitDropdown) == "Box"; }));
    editor->form().maxQtyUnitId = 31;
    auto *secondary = find<SearchableIdPicker>(price::kSecondaryUnitPicker);
    ASSERT_NE(secondary, nullptr);
    secondary->field()->setFocus();
    secondary->field()->selectAll();
    QTest::keyClick(secondary->field(), Qt::Key_Backspace);
    const QPointer<SearchableIdPicker> before(secondary);
    QTest::keyClick(secondary->field(), Qt::Key_Tab);
    ASSERT_TRUE(pollUntil([&] {
        return !editor->form().secondaryUnitId && find<SearchableIdPicker>(price::kSecondaryUnitPicker) != before;
    }));
    EXPECT_EQ(editor->form().minQtyUnitId, 30);
    EXPECT_EQ(editor->form().maxQtyUnitId, 30);
    EXPECT_FALSE(shown(price::kSecondaryConvField));
}

TEST_F(ProductPriceStepTest, MarginFollowsThePriceAndCostAsTyped) {
    ASSERT_TRUE(openOnPrice());
    EXPECT_EQ(labelText(price::kMarginLabel), "");
    typeInto(price::kPriceField, QStringLiteral("100"));
    EXPECT_EQ(labelText(price::kMarginLabel), "");  // no cost yet
    typeInto(price::kCostField, QStringLiteral("80"));
    ASSERT_TRUE(pollUntil([&] { return labelText(price::kMarginLabel) == "Projected margin:20.00%"; }));
    typeInto(price::kCostField, QStringLiteral("120"));
    ASSERT_TRUE(pollUntil([&] { return labelText(price::kMarginLabel) == "Projected margin:-20.00%"; }));
    typeInto(price::kPriceField, QStringLiteral("0"));
    ASSERT_TRUE(pollUntil([&] { return labelText(price::kMarginLabel).isEmpty(); }));
    // The field being typed in keeps the keyboard.
    EXPECT_EQ(QApplication::focusWidget(), edit(price::kPriceField));
    // Enter walks price, compare-at, discount, cost.
    const char *order[] = {price::kPriceField, price::kCompareAtField, price::kDiscountField, price::kCostField};
    for (int i = 0; i + 1 < 4; ++i) {
        QTest::keyClick(edit(order[i]), Qt::Key_Return);
        EXPECT_TRUE(pollUntil([&] { return QApplication::focusWidget() == edit(order[i + 1]); })) << order[i + 1];
    }
}

TEST_F(ProductPriceStepTest, TaxChipsTilesAndTheirChecks) {
    putRow("catalog_taxes", {{"id", 51}, {"name", "GST 18"}, {"rate", 18}});
    ASSERT_TRUE(openOnPrice());
    typeInto(price::kPriceField, QStringLiteral("100"));
    EXPECT_FALSE(find(price::taxTileName(50)));
    click(price::kAddTaxChip);
    EXPECT_EQ(editor->form().taxMode, 1);
    auto *tile = find(price::taxTileName(51));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->findChild<QLabel *>(QStringLiteral("taxPackLabel"))->text(), "GST 18 (18%)");
    EXPECT_FALSE(find(price::kTaxRemove));

    // Mode 1 without a pack is refused; the step keeps its values.
    ASSERT_TRUE(saveAndNext());
    EXPECT_EQ(lastSnack(), "Select a tax pack, or choose No Tax");
    EXPECT_EQ(editor->step(), 3);
    EXPECT_EQ(edit(price::kPriceField)->text(), "100");

    // Space on a tile picks it: blue, "Applied on this product", a red "Remove".
    tile->setFocus();
    QTest::keyClick(tile, Qt::Key_Space);
    EXPECT_EQ(editor->form().taxPackId, 51);
    tile = find(price::taxTileName(51));
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->findChild<QLabel *>(QStringLiteral("taxApplied")));
    EXPECT_TRUE(find(price::kTaxRemove));
    EXPECT_FALSE(find(price::taxTileName(50))->findChild<QLabel *>(QStringLiteral("taxApplied")));

    click(price::kExcludeTaxesBox);
    EXPECT_EQ(editor->form().taxMode, 2);
    click(price::kTaxRemove);
    EXPECT_EQ(editor->form().taxPackId, std::nullopt);
    EXPECT_EQ(editor->form().taxMode, 2);
    click(price::kExcludeTaxesBox);
    EXPECT_EQ(editor->form().taxMode, 1);
    clickShown(find(price::taxTileName(50)));
    EXPECT_EQ(editor->form().taxPackId, 50);
    ASSERT_TRUE(saveAndNext());
    ASSERT_TRUE(settledOn(4)) << lastSnack();
    const Json sent = queued("product.upsert").back();
    EXPECT_EQ(sent["tax_mode"], 1);
    EXPECT_EQ(sent["tax_pack_id"], 50);
    EXPECT_EQ(sent["tax_rate"].get<double>(), 5.0);

    // "No Tax" drops the pack and the tiles.
    clickChip(3);
    click(price::kNoTaxChip);
    EXPECT_EQ(editor->form().taxMode, 0);
    EXPECT_EQ(editor->form().taxPackId, std::nullopt);
    EXPECT_FALSE(find(price::taxTileName(50)));
    EXPECT_FALSE(find(price::kExcludeTaxesBox));
}

TEST_F(ProductPriceStepTest, AddTaxWithoutPacksShowsTheNote) {
    awaitOrFail(db().execute("DELETE FROM catalog_taxes"));
    ASSERT_TRUE(openOnPrice());
    EXPECT_FALSE(find(price::kNoPacksNote));
    click(price::kAddTaxChip);
    EXPECT_EQ(labelText(price::kNoPacksNote),
              "No tax packs synced yet. Sync catalog or manage packs on the website.");
    EXPECT_TRUE(shown(QString::fromLatin1(price::kExcludeTaxesBox)));
}

} // namespace product_price_step_test

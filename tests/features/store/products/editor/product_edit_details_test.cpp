// Step 1 of the product editor against a real database and the fake marketplace: its
// fields and their keys, the product type's custom mode, the pickers, and the add-brand
// and add-category dialogs with their checks, writes and selection.
#include "core/widgets/pickers/catalog_add_icon_button.h"
#include "core/widgets/pickers/category_parent_picker.h"
#include "core/widgets/pickers/popup_list.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "core/widgets/pickers/searchable_id_picker.h"
#include "features/store/catalog/category_leaf_picker.h"
#include "features/store/products/editor/product_edit_details_step.h"
#include "features/store/products/editor/product_edit_dialog.h"
#include "product_catalog_dialogs_fixture.h"

#include <QAbstractItemView>

namespace product_edit_details_test {

using namespace product_edit_test;
using namespace std::chrono_literals;
namespace details = product_edit_details;
namespace named = product_named_add;

namespace {

// The helpers look widgets up by object name on each call instead of keeping them, because the
// step is rebuilt after the lookups load or an add succeeds. A pointer kept across a rebuild would
// be stale.
class ProductEditDetailsTest : public CatalogDialogsFixture {
protected:
    // The editor after its opening loads, its rebuilt step shown and laid out.
    bool open(std::optional<LocalProduct> product = std::nullopt) {
        // When opening fails there may be no editor to look into, so the polling is not started.
        if (!openEditor(std::move(product))) return false;
        // Before the layout has run, the fields can all sit at the same height. Waiting until the
        // tags lie below the name therefore proves that positions can be compared, which the
        // layout checks rely on.
        return pollUntil([this] {
            QLineEdit *name = edit("productName");
            QLineEdit *tags = edit(details::kTagsField);
            return name && tags && name->isVisible() &&
                   tags->mapTo(editor, QPoint(0, 0)).y() > name->mapTo(editor, QPoint(0, 0)).y();
        });
    }
    // Null is returned when the editor has gone as well as when the name is not found, so polls
    // may call this while an editor closes. Only the step's body is searched, not the editor's own
    // buttons.
    template <typename W = QWidget> W *find(const char *name) const {
        return editor ? editor->stepBodyWidget()->findChild<W *>(QString::fromLatin1(name)) : nullptr;
    }
    QLineEdit *edit(const char *name) const { return find<QLineEdit>(name); }
    // findChild cannot match a class template by type, so the widget is found by name first. The
    // cast gives null if the widget is missing or of another type.
    PosDropdownButtonFormField<QString> *typeDropdown() const {
        return dynamic_cast<PosDropdownButtonFormField<QString> *>(find(details::kTypeDropdown));
    }
    // The label includes the word "Add": "Add Brand" looks up "catalog_add_Add Brand". The
    // temporary string lives until the call returns, and the name has been copied into a QString
    // by then.
    CatalogAddIconButton *addButton(const char *label) const {
        return find<CatalogAddIconButton>((std::string("catalog_add_") + label).c_str());
    }
    SearchableIdPicker *brandPicker() const { return find<SearchableIdPicker>(details::kBrandPicker); }
    CategoryLeafPicker *categoryPicker() const { return find<CategoryLeafPicker>(details::kCategoryPicker); }

    // The button must exist, as it is clicked without a check. The dialog may not appear in time,
    // so callers check the result for null before using it.
    NamedItemAddDialog *pressAdd(const char *label) {
        QTest::mouseClick(addButton(label), Qt::LeftButton);
        return waitForDialog<NamedItemAddDialog>();
    }
    // Types into the dialog's parent picker and takes the lit line with Enter.
    static void chooseParent(NamedItemAddDialog *d, const QString &name) {
        // Selecting all first makes the name replace the current choice. Otherwise it would be
        // typed into the text already there, and the filter would look for the wrong words.
        QLineEdit *field = d->parentPicker()->field();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, name);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Presses "Add" and waits until the check answered: an error shown, or the dialog gone.
    static bool addAndWait(NamedItemAddDialog *d) {
        // A successful add can destroy the dialog during the poll, so the guard is tested before
        // `d` is touched. Changing that order would read a deleted object. True covers both
        // outcomes, so the caller must still check for the error or the new id.
        QPointer<QDialog> guard(d);
        QTest::mouseClick(d->addButton(), Qt::LeftButton);
        return pollUntil([&] { return !guard || !guard->isVisible() || (d->addButton()->isEnabled() && !d->fieldErrors().isEmpty()); });
    }
    static QString nameError(NamedItemAddDialog *d) { return textUnder(d->nameField()); }
    // The error is read from the decoration because the line under this picker also carries its
    // help text, which would be mistaken for a message.
    static QString parentError(NamedItemAddDialog *d) { return d->parentPicker()->decorated()->decoration().errorText; }
    bool leafHas(int64_t id) const {
        for (const Json &row : editor->leafCategories())
            if (row["id"] == id) return true;
        return false;
    }
};

} // namespace

// These rules work on a bare form, so they need no editor, window or database.
TEST(ProductEditDetailsRules, TypeShownAndChosenAndTheSkuHelp) {
    ProductEditForm form;
    // A form on which nothing has been set counts as NEW.
    EXPECT_EQ(details::shownProductType(form), "NEW");
    form.productType = "Used";
    EXPECT_EQ(details::shownProductType(form), "Used");
    form.productType = "refurbished";  // no fixed type: shown as NEW, left as it is
    EXPECT_EQ(details::shownProductType(form), "NEW");
    EXPECT_EQ(form.productType, "refurbished");

    // Old text is put in first, so that the empty field after the switch to custom mode proves a
    // clearing and not just a default.
    form.customTypeText = "Vintage";
    details::chooseProductType(form, QStringLiteral("__CUSTOM__"));
    EXPECT_TRUE(form.customProductType);
    EXPECT_EQ(form.productType, "__CUSTOM__");
    EXPECT_EQ(form.customTypeText, "");  // custom mode starts empty
    EXPECT_EQ(details::shownProductType(form), "__CUSTOM__");
    form.customTypeText = "Open Box Plus";
    details::chooseProductType(form, QStringLiteral("Box Opened"));
    EXPECT_FALSE(form.customProductType);
    EXPECT_EQ(form.customTypeText, "Open Box Plus");  // kept, not sent
    EXPECT_EQ(form.buildPayload()["product_type"], "Box Opened");
    // Choosing nothing falls back to NEW, so the required type is never left blank this way.
    details::chooseProductType(form, std::nullopt);
    EXPECT_EQ(form.productType, "NEW");

    EXPECT_EQ(details::skuHelp(std::string("12-55")), "System SKU: 12-55");
    // An empty SKU and a missing one get the same help, since in both cases there is no number to
    // show yet.
    EXPECT_EQ(details::skuHelp(std::string()), "Leave blank to auto-generate after save");
    EXPECT_EQ(details::skuHelp(std::nullopt), "Leave blank to auto-generate after save");

    form.brands = {Json{{"id", 40}, {"name", "Acme"}}};
    // A brand id that is not in the list is not shown. This affects the display alone: the id
    // stays in the form and is still sent, as the stored-product test below checks.
    form.brandId = 99;
    EXPECT_EQ(details::shownBrand(form), std::nullopt);
    form.brandId = 40;
    EXPECT_EQ(details::shownBrand(form), 40);
    form.categories = {Json{{"id", 5}, {"name", "Snacks"}}};
    form.categoryId = 6;
    EXPECT_EQ(details::shownCategory(form, {}), std::nullopt);
    // Category 6 is shown as soon as the second list has it, though the form's own categories
    // still hold only 5. That argument is how the leaves reach the rule.
    EXPECT_EQ(details::shownCategory(form, {Json{{"id", 6}, {"name", "Chips"}}}), 6);
}

// One product goes all the way through: the stored values are checked on screen, the empty fields
// are filled in, and the queued payload must hold both the typed and the untouched values.
TEST_F(ProductEditDetailsTest, StepOneShowsTheFieldsOfTheFormAndWritesThemIntoThePayload) {
    seedCatalog();
    const LocalProduct stored = storedProduct({{"id", 910}, {"name", "Masala Tea"}, {"sku", "7-910"}, {"category_id", 6},
                                               {"brand_id", 40}, {"product_type", "Used"}});
    ASSERT_TRUE(open(stored));
    auto *intro = find<QLabel>("productDetailsIntro");
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro->text(), "Product name and type are required. Category, brand, and SKU are optional but help "
                             "customers find your item.");
    struct Field {
        const char *name;
        const char *label;
        const char *hint;
    };
    const Field fields[] = {
        {"productName", "Enter Product Name In English", "Enter Product Name"},
        {details::kNameLocalField, "Enter Product Name In Your Local Language", "Optional"},
        {details::kTagsField, "Product Tags (#tags)", "e.g. #straightfit, #mensjeans"},
        {details::kSkuField, "SKU/CODE/BARCODE/QR/ART.NO", "Optional \u2014 auto-generated if blank"},
        {details::kHsnField, "HSN/SAC Code", "Optional"},
        {details::kMfgDateField, "Manufacturing Date (Optional)", "YYYY-MM-DD"},
        {details::kExpDateField, "Expiry Date (Optional)", "YYYY-MM-DD"},
        {details::kBatchField, "Batch Number (Optional)", "Optional"},
    };
    // Starting at -1 lets the first field pass even when it sits at the very top, at y = 0.
    int lastTop = -1;
    for (const Field &f : fields) {
        QLineEdit *e = edit(f.name);
        ASSERT_NE(e, nullptr) << f.name;
        // Only the start is compared, because a required field's label goes on with markup for its
        // star.
        EXPECT_TRUE(labelOf(e).startsWith(QString::fromUtf8(f.label))) << f.name;
        EXPECT_EQ(e->placeholderText(), QString::fromUtf8(f.hint)) << f.name;
        // One column, top to bottom, in the given order.
        const int top = e->mapTo(editor, QPoint(0, 0)).y();
        EXPECT_GT(top, lastTop) << f.name;
        lastTop = top;
    }
    // The required marks, the tags' prefix, the SKU help.
    EXPECT_TRUE(labelOf(edit("productName")).contains(QStringLiteral(" *</span>")));
    EXPECT_TRUE(typeDropdown()->decorated()->decoration().labelText.contains(QStringLiteral("Product Type Tag")));
    EXPECT_TRUE(typeDropdown()->decorated()->decoration().labelText.contains(QStringLiteral(" *</span>")));
    auto *prefix = edit(details::kTagsField)->findChild<QLabel *>(QStringLiteral("fieldPrefix"));
    ASSERT_NE(prefix, nullptr);
    EXPECT_EQ(prefix->text(), "# ");
    // The stored SKU appears as help under the field, while text typed into the field goes out
    // under a separate key, sku_custom.
    EXPECT_EQ(textUnder(edit(details::kSkuField)), "System SKU: 7-910");

    // The drop-down's entries in order, the stored type shown; the custom field hidden.
    std::vector<QString> entries;
    // The order matters beyond looks: the keyboard tests press End to reach "+ Add Custom", so
    // that entry has to stay last.
    for (const auto &item : typeDropdown()->button()->items()) entries.push_back(item.text);
    EXPECT_EQ(entries, (std::vector<QString>{"NEW", "BRAND NEW", "Refurbished", "Certified Refurbished", "Used",
                                             "Box Opened", "+ Add Custom"}));
    EXPECT_EQ(typeDropdown()->value(), "Used");
    // The custom field exists even for a fixed type and is merely hidden. Asking relative to the
    // editor gives the field's own state, whether or not the window is showing.
    EXPECT_FALSE(edit(details::kCustomTypeField)->isVisibleTo(editor));

    // The right column: the pickers show the stored choices (step 1 was rebuilt once the
    // lookups had loaded), each beside its add button.
    EXPECT_EQ(categoryPicker()->field()->text(), "Chips");
    EXPECT_EQ(brandPicker()->field()->text(), "Acme");
    // A greater x than the name field's places the category picker in the right column.
    EXPECT_GT(categoryPicker()->mapTo(editor, QPoint(0, 0)).x(), edit("productName")->mapTo(editor, QPoint(0, 0)).x());
    EXPECT_EQ(addButton("Add Category")->toolTip(), "Add Category (Alt+Enter)");
    EXPECT_EQ(addButton("Add Brand")->toolTip(), "Add Brand (Alt+Enter)");
    // Each add button sits level with its picker's field once the layouts have run.
    for (auto [picker, label] : {std::pair<QWidget *, const char *>{brandPicker()->field(), "Add Brand"},
                                 std::pair<QWidget *, const char *>{categoryPicker()->field(), "Add Category"}}) {
        // The pair's names are copied into the lambda by explicit captures, because a lambda could
        // not capture structured bindings directly before C++20.
        EXPECT_TRUE(pollUntil([&, picker = picker, label = label] {
            // Centres are compared, not tops, as the field and the button may differ in height. A
            // field at y = 100 and 40 high has its centre at 120, a button at 105 and 32 high at
            // 121: one pixel apart, within the two allowed.
            const int field = picker->mapTo(editor, QPoint(0, 0)).y() + picker->height() / 2;
            QWidget *b = addButton(label);
            return std::abs(field - (b->mapTo(editor, QPoint(0, 0)).y() + b->height() / 2)) <= 2;
        })) << label;
    }
    auto *note = find<QLabel>("productHomepageNote");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QString::fromUtf8("Assigned automatically from the product name when you sync with the "
                                              "website \u2014 same as web Step 1."));

    // Typed texts reach their keys.
    struct Typed {
        const char *name;
        const char *text;
        const char *key;
    };
    // All seven texts differ, so a value that ended up under another field's key would be noticed.
    const Typed typed[] = {{details::kNameLocalField, "Chai", "name_local"},  {details::kTagsField, "#tea", "tags"},
                           {details::kSkuField, "8901234", "sku_custom"},     {details::kHsnField, "0902", "hsn_sac"},
                           {details::kMfgDateField, "2026-01-02", "mfg_date"}, {details::kExpDateField, "2027-01-02", "exp_date"},
                           {details::kBatchField, "B-7", "batch_no_custom"}};
    // The keys add to what a field holds. The stored product has no values for these seven, so
    // each payload value must equal the typed text exactly.
    for (const Typed &t : typed) QTest::keyClicks(edit(t.name), QString::fromUtf8(t.text));
    clickForward();
    ASSERT_TRUE(settledOn(1));
    const auto upserts = queued("product.upsert");
    // The count is asserted before the first entry is read, and it also shows that one press
    // forward queues one write.
    ASSERT_EQ(upserts.size(), 1u);
    for (const Typed &t : typed) EXPECT_EQ(upserts[0][t.key], t.text) << t.key;
    // These three were not touched in the editor, so they prove that stored choices survive a
    // save.
    EXPECT_EQ(upserts[0]["product_type"], "Used");
    EXPECT_EQ(upserts[0]["category_id"], 6);
    EXPECT_EQ(upserts[0]["brand_id"], 40);
}

TEST_F(ProductEditDetailsTest, AddCustomFromTheMenuOpensTheCustomFieldAndAFixedTypeIsSentAgain) {
    ASSERT_TRUE(open());
    typeName("Masala Tea");
    // The text is set behind the editor's back, as if left from an earlier custom choice. Entering
    // custom mode has to clear it in both the field and the form.
    editor->form().customTypeText = "Left over";
    auto *combo = typeDropdown()->button();
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Return);  // opens the menu
    ASSERT_TRUE(pollUntil([&] { return combo->view()->isVisible(); }));
    QTest::keyClick(combo->view(), Qt::Key_End);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    ASSERT_TRUE(pollUntil([&] { return editor->form().customProductType; }));
    EXPECT_EQ(typeDropdown()->value(), "__CUSTOM__");
    EXPECT_EQ(combo->currentText(), "+ Add Custom");
    QLineEdit *custom = edit(details::kCustomTypeField);
    ASSERT_TRUE(custom->isVisible());
    EXPECT_EQ(custom->text(), "");
    EXPECT_EQ(editor->form().customTypeText, "");
    EXPECT_EQ(custom->placeholderText(), "Enter Product Type");
    // The focus is polled for, since it need not have moved yet when the form already reports
    // custom mode.
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == custom; }));

    // Custom mode with no text stops "Save & Next".
    clickForward();
    // The message is there right after the click, with no wait. The refused press must not queue
    // anything either, which the single upsert at the end confirms.
    EXPECT_EQ(snacks.last()->text, "Product type is required");
    QTest::keyClicks(custom, "Open Box Plus");
    EXPECT_EQ(editor->form().customTypeText, "Open Box Plus");

    // A letter picks a fixed type again; that one is sent.
    combo->setFocus();
    // "Used" is the only entry that starts with U, so one letter on the closed drop-down is enough
    // to choose it.
    QTest::keyClick(combo, Qt::Key_U);
    EXPECT_FALSE(editor->form().customProductType);
    EXPECT_EQ(typeDropdown()->value(), "Used");
    EXPECT_FALSE(custom->isVisible());
    clickForward();
    ASSERT_TRUE(settledOn(1));
    ASSERT_EQ(queued("product.upsert").size(), 1u);
    EXPECT_EQ(queued("product.upsert")[0]["product_type"], "Used");
}

// Two stored values have no match in the lists: "refurbished" in lower case is not the fixed type
// "Refurbished", and no brand has the id 99. A save must send both unchanged.
TEST_F(ProductEditDetailsTest, AStoredCustomTypeOpensInCustomModeAndAnUnknownBrandIsStillSent) {
    seedCatalog();
    const LocalProduct stored =
        storedProduct({{"id", 911}, {"name", "Old Phone"}, {"product_type", "refurbished"}, {"brand_id", 99}});
    ASSERT_TRUE(open(stored));
    // The rule alone shows an unknown type as NEW. The opened editor avoids that by switching the
    // form to custom mode and moving the stored type into the custom text.
    EXPECT_EQ(typeDropdown()->value(), "__CUSTOM__");
    EXPECT_TRUE(edit(details::kCustomTypeField)->isVisible());
    EXPECT_EQ(edit(details::kCustomTypeField)->text(), "refurbished");
    // Brand 99 is no brand of the store: the picker is empty, the id stays in the form.
    EXPECT_EQ(brandPicker()->field()->text(), "");
    EXPECT_EQ(brandPicker()->value(), std::nullopt);
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    // The queued row alone is not enough: the save must have finished too, or the test could end
    // while the editor is still busy with it.
    ASSERT_TRUE(pollUntil([this] { return !queued("product.upsert").empty() && !editor->saving(); }));
    // If the empty picker were written back to the form, an ordinary save would silently take the
    // brand off the product.
    EXPECT_EQ(queued("product.upsert")[0]["brand_id"], 99);
    EXPECT_EQ(queued("product.upsert")[0]["product_type"], "refurbished");
}

TEST_F(ProductEditDetailsTest, AddBrandChecksTheNameThenSelectsTheNewBrandAtOnce) {
    seedCatalog();
    ASSERT_TRUE(open());
    NamedItemAddDialog *d = pressAdd("Add Brand");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Add Brand");
    EXPECT_EQ(d->width(), NamedItemAddDialog::kWidth);
    EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("amberNote"))->text().toStdString(), named::kBrandNote);
    EXPECT_EQ(labelOf(d->nameField()), "Name *");
    // The same dialog class serves brands and categories. Without a parent to choose it has no
    // picker, so code that uses parentPicker() must allow for null.
    EXPECT_EQ(d->parentPicker(), nullptr);
    EXPECT_EQ(d->addButton()->text(), "Add");
    EXPECT_EQ(d->findChild<QPushButton *>(QStringLiteral("dialogCancel"))->text(), "Cancel");
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == d->nameField(); }));

    ASSERT_TRUE(addAndWait(d));
    EXPECT_EQ(nameError(d), "Brand name is required.");
    // The spaces and the lower case are deliberate: the check trims the name and ignores case, so
    // " acme " still collides with the stored "Acme".
    QTest::keyClicks(d->nameField(), " acme ");
    EXPECT_EQ(nameError(d), "");  // typing removes the message at once
    ASSERT_TRUE(addAndWait(d));
    EXPECT_EQ(nameError(d), "A Brand with this name already exists.");
    // None of the refused attempts may leave a trace in the outbox.
    EXPECT_TRUE(outboxRows().empty());

    retype(d->nameField(), QStringLiteral(" Nilgiri "));
    QPointer<QDialog> guard(d);
    ASSERT_TRUE(addAndWait(d));
    // addAndWait returns when the dialog has gone, but the id reaches the form only after the
    // write. Reading it without this second wait could find it empty.
    ASSERT_TRUE(pollUntil([&] { return editor->form().brandId.has_value(); }));
    const int64_t id = *editor->form().brandId;
    // A brand made here has a negative local id until the server assigns one, so it can be chosen
    // before any sync.
    EXPECT_LT(id, 0);
    const auto sent = queued("brand.upsert");
    ASSERT_EQ(sent.size(), 1u);
    // Comparing the whole text also catches surplus fields, not just wrong values. The name went
    // in as " Nilgiri " and is sent without its spaces.
    EXPECT_EQ(sent[0].dump(), Json({{"name", "Nilgiri"}, {"id", id}}).dump());
    EXPECT_TRUE(snackShown("Saved. Syncing in background\u2026"));
    // The picker shows it at once; the brand goes with the product.
    ASSERT_TRUE(pollUntil([&] { return brandPicker() && brandPicker()->field()->text() == "Nilgiri"; }));
    EXPECT_EQ(brandPicker()->value(), id);
    typeName("Masala Tea");
    clickForward();
    ASSERT_TRUE(settledOn(1));
    // The product carries the brand's name, so it does not depend on the local id alone.
    EXPECT_EQ(queued("product.upsert").at(0)["brand_name"], "Nilgiri");
}

TEST_F(ProductEditDetailsTest, ABrandPushedMeanwhileStaysChosenUnderItsServerId) {
    seedCatalog();
    ASSERT_TRUE(open());
    NamedItemAddDialog *d = pressAdd("Add Brand");
    ASSERT_NE(d, nullptr);
    QTest::keyClicks(d->nameField(), "Nilgiri");
    ASSERT_TRUE(addAndWait(d));
    ASSERT_TRUE(pollUntil([&] { return editor->form().brandId.has_value(); }));
    // The choice starts out under the local id, which is what makes the change to the server's id
    // below worth checking.
    EXPECT_LT(*editor->form().brandId, 0);
    // The background push gives the brand its server id; the next reload of the lists
    // (any add or the unit modal does one) keeps the choice.
    ASSERT_TRUE(pollUntil([this] { return pendingRows() == 0; }));
    ASSERT_EQ(server.store(kStore).entities["brands"].size(), 1u);
    // The expected id is read from the fake marketplace itself, so the test does not assume how it
    // numbers brands.
    const int64_t serverId = server.store(kStore).entities["brands"][0]["id"].get<int64_t>();
    // After the push the reloaded list holds the brand under its new id. Unless the form's id is
    // carried over, the old negative one matches nothing and the picker goes blank, as it does for
    // brand 99 above.
    awaitOrFail(editor->reloadLookups());
    EXPECT_EQ(editor->form().brandId, serverId);
    ASSERT_TRUE(pollUntil([&] { return brandPicker() && brandPicker()->field()->text() == "Nilgiri"; }));
    typeName("Masala Tea");
    clickForward();
    ASSERT_TRUE(settledOn(1));
    EXPECT_EQ(queued("product.upsert").at(0)["brand_id"], serverId);
}

TEST_F(ProductEditDetailsTest, AddCategoryChecksNameAndParentAndSelectsTheNewLeaf) {
    seedCatalog();
    // Snacks has products of its own now; Tea is a top-level leaf.
    awaitOrFail(db().execute("UPDATE catalog_categories SET product_count = 3 WHERE id = 5"));
    // The product count is raised before the editor opens, so its opening loads already see it.
    ASSERT_TRUE(open());
    NamedItemAddDialog *d = pressAdd("Add Category");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Add Category");
    EXPECT_EQ(d->findChild<QLabel *>(QStringLiteral("amberNote"))->text().toStdString(), named::kCategoryNote);
    ASSERT_NE(d->parentPicker(), nullptr);
    EXPECT_EQ(d->parentPicker()->decorated()->decoration().labelText, "Parent Category");
    EXPECT_EQ(textUnder(d->parentPicker()->field()),
              QString::fromUtf8("None = Top Level \u00b7 type to filter \u00b7 pick parent for Child"));
    EXPECT_EQ(d->parentPicker()->field()->text(), category_parent_picker::kTopLevelLabel);

    ASSERT_TRUE(addAndWait(d));
    EXPECT_EQ(nameError(d), "Category name is required.");
    // No parent is chosen yet, so "tea" is compared with the top level, where it meets "Tea" in
    // spite of the case.
    QTest::keyClicks(d->nameField(), "tea");
    ASSERT_TRUE(addAndWait(d));
    EXPECT_EQ(nameError(d), "A category with this name already exists.");  // among the top level
    chooseParent(d, QStringLiteral("Snacks"));
    // "Nuts" is a free name, so the parent is the only thing left to refuse. The name's earlier
    // message must be gone as well.
    retype(d->nameField(), QStringLiteral("Nuts"));
    ASSERT_TRUE(addAndWait(d));
    EXPECT_EQ(parentError(d),
              "Sorry, you can't add a category under Snacks because this category already has products.");
    EXPECT_EQ(nameError(d), "");
    chooseParent(d, QStringLiteral("Tea"));
    EXPECT_EQ(parentError(d), "");  // choosing removes it
    // Here the name clashes with the chosen parent itself and not with one of its children. That
    // is refused too, again regardless of case.
    retype(d->nameField(), QStringLiteral("TEA"));
    ASSERT_TRUE(addAndWait(d));
    EXPECT_EQ(nameError(d), "A category with this name already exists.");  // the parent's own name
    // A parent that went meanwhile.
    awaitOrFail(db().execute("DELETE FROM catalog_categories WHERE id = 7"));
    retype(d->nameField(), QStringLiteral("Green Tea"));
    ASSERT_TRUE(addAndWait(d));
    // Tea was still chosen in the picker when its row was deleted. The refusal shows that the
    // check looks at the current data when "Add" is pressed, not at the list the dialog opened
    // with.
    EXPECT_EQ(parentError(d), "Invalid parent category.");
    EXPECT_TRUE(outboxRows().empty());

    // Under Chips (a leaf without products): the new child is chosen and is a leaf.
    chooseParent(d, QStringLiteral("Chips"));
    retype(d->nameField(), QStringLiteral("Masala Chips"));
    ASSERT_TRUE(addAndWait(d));
    // As with brands, the id arrives after the dialog has closed, so it needs a wait of its own.
    ASSERT_TRUE(pollUntil([&] { return editor->form().categoryId.has_value(); }));
    const int64_t child = *editor->form().categoryId;
    EXPECT_LT(child, 0);
    ASSERT_EQ(queued("category.upsert").size(), 1u);
    EXPECT_EQ(queued("category.upsert")[0].dump(), Json({{"name", "Masala Chips"}, {"parent_id", 6}, {"id", child}}).dump());
    // The new child changes two entries: "Masala Chips" becomes a leaf, and Chips stops being one
    // because it now has a child. Were the leaves not reloaded, the picker could not show the new
    // category.
    EXPECT_TRUE(leafHas(child));
    EXPECT_FALSE(leafHas(6));
    ASSERT_TRUE(pollUntil([&] { return categoryPicker() && categoryPicker()->field()->text() == "Masala Chips"; }));

    // At the top level the parent is sent as null.
    d = pressAdd("Add Category");
    ASSERT_NE(d, nullptr);
    QTest::keyClicks(d->nameField(), "Herbs");
    ASSERT_TRUE(addAndWait(d));
    // The dialog closes before its write is queued, so the second entry is waited for before it is
    // read.
    ASSERT_TRUE(pollUntil([&] { return queued("category.upsert").size() == 2u; }));
    EXPECT_TRUE(queued("category.upsert")[1]["parent_id"].is_null());
    // (The first one has its server id by now, so the new one may take the same local id.)
    const int64_t herbs = queued("category.upsert")[1]["id"].get<int64_t>();
    // The form still holds the first new category, so waiting for just any id would pass at once.
    // It has to be the id that was queued for Herbs.
    ASSERT_TRUE(pollUntil([&] { return editor->form().categoryId == herbs; }));
    ASSERT_TRUE(pollUntil([&] { return categoryPicker() && categoryPicker()->field()->text() == "Herbs"; }));
    EXPECT_TRUE(leafHas(*editor->form().categoryId));
}

TEST_F(ProductEditDetailsTest, CancelOrEscWritesNothingAndTheNextDialogStillOpens) {
    seedCatalog();
    const LocalProduct stored = storedProduct({{"id", 912}, {"brand_id", 40}, {"category_id", 7}});
    ASSERT_TRUE(open(stored));
    for (int round = 0; round < 3; ++round) {
        // Round 0 leaves the brand dialog by its Cancel button, round 1 by Esc, and round 2 leaves
        // the category dialog by Esc.
        NamedItemAddDialog *d = pressAdd(round == 2 ? "Add Category" : "Add Brand");
        ASSERT_NE(d, nullptr) << round;
        QPointer<QDialog> guard(d);
        QTest::keyClicks(d->nameField(), "Tarang");
        if (round == 0) {
            QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("dialogCancel")), Qt::LeftButton);
        } else {
            QTest::keyClick(d->nameField(), Qt::Key_Escape);
        }
        // Each round waits until the dialog is destroyed, not just hidden, so that the next wait
        // for a dialog cannot find the old one.
        ASSERT_TRUE(pollUntil([&] { return !guard; })) << round;
    }
    EXPECT_TRUE(outboxRows().empty());
    // A typed name that was given up must not disturb the choices made before, and the store keeps
    // its single seeded brand.
    EXPECT_EQ(editor->form().brandId, 40);
    EXPECT_EQ(editor->form().categoryId, 7);
    EXPECT_EQ(rowsOf("catalog_brands").size(), 1u);
}

TEST_F(ProductEditDetailsTest, EscOnAnAddDialogOverTheEditorsDialogClosesOnlyTheAddDialog) {
    seedCatalog();
    const LocalProduct stored = storedProduct({{"id", 913}, {"name", "Masala Tea"}});
    // The editor's dialog is checked for being visible, so its parent window must be on screen
    // before it opens.
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    // The result is kept and not awaited, because the editor's dialog stays open until the end of
    // the test.
    auto running = ProductEditDialog::edit(page, kStore, stored);
    ProductEditDialog *host = nullptr;
    // The dialog may be created some time after the call, so it is looked up again on each try
    // until it exists and is showing.
    ASSERT_TRUE(pollUntil([&] { return (host = root->findChild<ProductEditDialog *>()) && host->isVisible(); }));
    // The fixture's own opening is bypassed here. Pointing `editor` at the dialog's page is what
    // lets pressAdd and the other helpers work on it.
    editor = host->page();
    ASSERT_TRUE(pollUntil([this] { return editor->openingLoadsDone(); }));
    NamedItemAddDialog *d = pressAdd("Add Brand");
    ASSERT_NE(d, nullptr);
    QPointer<QDialog> guard(d);
    QTest::keyClick(d->nameField(), Qt::Key_Escape);
    ASSERT_TRUE(pollUntil([&] { return !guard; }));
    // An Esc that also reached the editor's dialog might close it a moment later. Without this
    // pause the next check could pass too early.
    testing_support::spinFor(50ms);
    EXPECT_TRUE(host->isVisible());
    // And the next one still opens over it.
    d = pressAdd("Add Brand");
    ASSERT_NE(d, nullptr);
    QTest::keyClicks(d->nameField(), "Sagar");
    ASSERT_TRUE(addAndWait(d));
    ASSERT_TRUE(pollUntil([&] { return editor->form().brandId.has_value(); }));
    EXPECT_TRUE(host->isVisible());
    // The test closes the editor's dialog itself, so it does not stay open over the page when the
    // test ends.
    host->reject();
}

TEST_F(ProductEditDetailsTest, AnEditorClosedWhileTheBrandIsWrittenIsLeftAlone) {
    seedCatalog();
    ASSERT_TRUE(open());
    NamedItemAddDialog *d = pressAdd("Add Brand");
    ASSERT_NE(d, nullptr);
    QPointer<QDialog> guard(d);
    QTest::keyClicks(d->nameField(), "Sagar");
    // The button is clicked directly because addAndWait would run on until the dialog had gone,
    // and the database has to be held before that.
    QTest::mouseClick(d->addButton(), Qt::LeftButton);
    // The check runs before the hold; the write waits behind it. The flow lets the
    // dialog go only once it has resumed, right before it starts the write.
    holdDatabase();
    // The dialog's end is the signal that the flow has reached its write, which is now stuck
    // behind the hold. Deleting the editor any earlier would test a different moment.
    ASSERT_TRUE(pollUntil([&] { return !guard; }));
    delete editor.data();
    // The flow now resumes with its editor gone. It has to notice that before it reloads the lists
    // or stores the id, or it would use a destroyed object.
    releaseDatabase();
    // The write stands and is queued; no editor is touched (no reload, no id).
    ASSERT_TRUE(pollUntil([&] { return rowsOf("catalog_brands").size() == 2u; }));
    // One brand was seeded, so two rows mean that Sagar was written. The queued entry shows that
    // it will also be sent, though nobody is left to choose it.
    ASSERT_TRUE(pollUntil([&] { return queued("brand.upsert").size() == 1u; }));
}

TEST_F(ProductEditDetailsTest, TheKeyboardWalksTheStepAndTheDialogs) {
    seedCatalog();
    ASSERT_TRUE(open());
    const auto focused = [] { return QApplication::focusWidget(); };
    // Enter moves down the left column, then on to the right column.
    const char *walk[] = {"productName", details::kNameLocalField, details::kTagsField};
    ASSERT_TRUE(pollUntil([&] { return focused() == edit("productName"); }));
    // The loop starts at 1 because the first field already has the focus. Each step is checked
    // without a wait, so Enter must move the focus at once.
    for (size_t i = 1; i < std::size(walk); ++i) {
        QTest::keyClick(focused(), Qt::Key_Return);
        EXPECT_EQ(focused(), edit(walk[i])) << walk[i];
    }
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(focused(), typeDropdown()->button());
    const char *lower[] = {details::kSkuField, details::kHsnField, details::kMfgDateField, details::kExpDateField,
                           details::kBatchField};
    // Enter on the type drop-down opens its menu instead of moving on, so the walk is taken up
    // again at the SKU field.
    edit(lower[0])->setFocus();
    for (size_t i = 1; i < std::size(lower); ++i) {
        QTest::keyClick(focused(), Qt::Key_Return);
        EXPECT_EQ(focused(), edit(lower[i])) << lower[i];
    }
    // The batch number is the last field on the left, and from there Enter crosses over to the
    // category picker.
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(focused(), categoryPicker()->field());

    // Alt+Enter on the focused "Add Brand" opens its dialog once.
    addButton("Add Brand")->setFocus();
    QTest::keyClick(addButton("Add Brand"), Qt::Key_Return, Qt::AltModifier);
    auto *d = waitForDialog<NamedItemAddDialog>();
    ASSERT_NE(d, nullptr);
    // One key press must not be handled twice, which would stack a second dialog on the first.
    EXPECT_EQ(shownDialogCount<NamedItemAddDialog>(), 1);
    ASSERT_TRUE(pollUntil([&] { return focused() == d->nameField(); }));
    QTest::keyClicks(d->nameField(), "Tarang");
    // Enter in the name field only moves on to "Add", and the second Enter is the one that
    // submits. With a single press the dialog would still be open.
    QTest::keyClick(d->nameField(), Qt::Key_Return);
    EXPECT_EQ(focused(), d->addButton());
    QPointer<QDialog> guard(d);
    QTest::keyClick(d->addButton(), Qt::Key_Return);
    ASSERT_TRUE(pollUntil([&] { return editor->form().brandId.has_value(); }));
    // The dialog may be destroyed by now or merely hidden, and both count as closed. The guard is
    // tested first so that a deleted dialog is not asked.
    EXPECT_FALSE(guard && guard->isVisible());
    EXPECT_EQ(queued("brand.upsert").size(), 1u);
    // The focus is back on the add button of the rebuilt step
    // (The window's own focus: offscreen, nothing activates the window again.)
    ASSERT_TRUE(pollUntil([&] { return editor->window()->focusWidget() == addButton("Add Brand"); }));

    // The category dialog: name, parent, then "Add".
    addButton("Add Category")->setFocus();
    QTest::keyClick(addButton("Add Category"), Qt::Key_Return, Qt::AltModifier);
    d = waitForDialog<NamedItemAddDialog>();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(pollUntil([&] { return focused() == d->nameField(); }));
    QTest::keyClicks(d->nameField(), "Herbs");
    QTest::keyClick(d->nameField(), Qt::Key_Return);
    // With a parent picker present, Enter stops there before it reaches "Add", unlike in the brand
    // dialog above.
    EXPECT_EQ(focused(), d->parentPicker()->field());
    QTest::keyClick(focused(), Qt::Key_Return);  // takes the lit line: the top level
    EXPECT_EQ(focused(), d->addButton());
    QTest::keyClick(focused(), Qt::Key_Escape);
    ASSERT_TRUE(pollUntil([] { return !shownDialog<NamedItemAddDialog>(); }));
    // Esc on the "Add" button must cancel and not submit, even though the name was filled in and
    // would have been valid.
    EXPECT_TRUE(queued("category.upsert").empty());
}

} // namespace product_edit_details_test

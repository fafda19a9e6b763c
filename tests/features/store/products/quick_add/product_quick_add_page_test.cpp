// The quick-add form from the catalog over a real database: the checks under the fields,
// the unit it starts on, the save with its label question and the move to the product
// list, the label of the right product after a push moved it, and the add dialogs that
// create a unit, brand or category and choose it.
#include "core/widgets/pickers/catalog_add_icon_button.h"
#include "core/widgets/render_util.h"
#include "core/widgets/pickers/category_parent_picker.h"
#include "core/widgets/pickers/popup_list.h"
#include "core/widgets/pickers/searchable_id_picker.h"
#include "features/store/catalog/category_leaf_picker.h"
#include "data/local/product_image_service.h"
#include "product_quick_add_fixture.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_image_editor.h"
#include "support/settle.h"

#include <QBuffer>
#include <algorithm>
#include <QDir>
#include <QImage>
#include <QToolButton>

namespace product_quick_add_page_test {

using namespace quick_add_test;

namespace {

class ProductQuickAddPageTest : public QuickAddFixture {
protected:
    static QDialog *labelQuestion() { return dialogNamed("quickAddLabelQuestion"); }
    static QPushButton *button(QWidget *in, const QString &text) {
        for (auto *b : in->findChildren<QPushButton *>())
            if (b->text() == text) return b;
        return nullptr;
    }
    void fillMinimum(const QString &name) {
        type("quickAddName", name);
        type("quickAddPrice", QStringLiteral("40"));
    }
};

} // namespace

TEST_F(ProductQuickAddPageTest, FieldChecksShowUnderTheirFieldsAndKeepWhatWasTyped) {
    seedCatalog();
    ASSERT_NE(openCatalogForm(), nullptr);
    // The first input holds the focus; no units named pcs/piece: the first by name.
    EXPECT_TRUE(pollUntil([&] { return QApplication::focusWidget() == edit("quickAddName"); }));
    EXPECT_EQ(form->form().unitId, 31);
    EXPECT_EQ(form->findChild<QLabel *>(QStringLiteral("quickAddPerUnit"))->text(), "Per 1 box");

    type("quickAddQuantity", QStringLiteral("0"));
    type("quickAddPrice", QStringLiteral("abc"));
    type("quickAddCompareAt", QStringLiteral("99"));
    clickSave();
    EXPECT_EQ(textUnder(edit("quickAddName")), qa::text::kNameRequired);
    EXPECT_EQ(textUnder(edit("quickAddQuantity")), qa::text::kQuantityInvalid);
    EXPECT_EQ(textUnder(edit("quickAddPrice")), qa::text::kPriceInvalid);
    EXPECT_EQ(edit("quickAddCompareAt")->text(), "99");
    EXPECT_EQ(edit("quickAddPrice")->text(), "abc");
    EXPECT_FALSE(form->saving());

    // Margin line as the price and cost are typed.
    auto *margin = form->findChild<QLabel *>(QStringLiteral("quickAddMargin"));
    type("quickAddPrice", QStringLiteral("200"));
    EXPECT_FALSE(margin->isVisible());
    type("quickAddCost", QStringLiteral("150"));
    EXPECT_TRUE(margin->isVisible());
    EXPECT_EQ(margin->text(), "Projected margin: 25.00%");

    // A parent category refuses the save with its message; nothing is stored.
    type("quickAddName", QStringLiteral("Tea Dust"));
    type("quickAddQuantity", QStringLiteral("1"));
    EXPECT_EQ(textUnder(edit("quickAddName")), QString());
    // Picked the way the picker hands it over (parents are not offered in its list).
    form->findChild<CategoryLeafPicker *>(QStringLiteral("quickAddCategory"))->setValue(5);
    const_cast<qa::Form &>(form->form()).categoryId = 5;
    clickSave();
    EXPECT_TRUE(snackShown(qa::text::kParentCategory));
    EXPECT_TRUE(queued("product.upsert").empty());
    EXPECT_FALSE(form->saving());
}

TEST_F(ProductQuickAddPageTest, AStoreWithoutUnitsShowsPcsAndAsksForAUnit) {
    ASSERT_NE(openCatalogForm(), nullptr);
    EXPECT_FALSE(form->form().unitId.has_value());
    EXPECT_EQ(form->findChild<QLabel *>(QStringLiteral("quickAddPerUnit"))->text(), "Per 1 pcs");
    fillMinimum(QStringLiteral("Tea"));
    clickSave();
    EXPECT_TRUE(snackShown(qa::text::kNoUnit));
    EXPECT_TRUE(productRows().empty());
}

TEST_F(ProductQuickAddPageTest, TheTaxDropDownShowsOnlyWithATaxMode) {
    seedCatalog();
    ASSERT_NE(openCatalogForm(), nullptr);
    auto *pack = form->findChild<QWidget *>(QStringLiteral("quickAddTaxPack"));
    EXPECT_FALSE(pack->isVisible());
    QTest::mouseClick(taxMode("quickAddTaxInclusive"), Qt::LeftButton);
    EXPECT_EQ(form->form().taxMode, 1);
    EXPECT_TRUE(pack->isVisible());
    QTest::mouseClick(taxMode("quickAddTaxNone"), Qt::LeftButton);
    EXPECT_EQ(form->form().taxMode, 0);
    EXPECT_FALSE(pack->isVisible());
}

// Saved through the one write path, then "Print Label?" with Yes focused and no other
// way out; after either answer the shell shows the product list.
TEST_F(ProductQuickAddPageTest, CatalogSaveQueuesAsksForALabelAndOpensTheProductList) {
    seedCatalog();
    goOffline();
    ProductQuickAddPage::setLabelPrint(nullptr);  // the real flow: no templates in this store
    for (const char *answer : {"Yes", "No"}) {
        session->openSection(StoreNavSection::productQuickAdd);
        ASSERT_NE(openCatalogForm(), nullptr);
        fillMinimum(QStringLiteral("Tea ") + QLatin1String(answer));
        snacks.clear();
        clickSave();
        QDialog *question = labelQuestion();
        ASSERT_NE(question, nullptr) << answer;
        EXPECT_EQ(question->windowTitle(), qa::text::kLabelTitle);
        EXPECT_NE(question->findChild<QLabel *>(QStringLiteral("quickAddLabelText")), nullptr);
        EXPECT_TRUE(pollUntil([&] { return QApplication::focusWidget() == button(question, "Yes"); }));
        EXPECT_FALSE(form->saving());
        // Esc does not answer it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        testing_support::settle();
        EXPECT_TRUE(question->isVisible());
        EXPECT_EQ(session->section(), StoreNavSection::productQuickAdd);

        QTest::mouseClick(button(question, QLatin1String(answer)), Qt::LeftButton);
        EXPECT_TRUE(pollUntil([&] { return session->section() == StoreNavSection::products; })) << answer;
        EXPECT_EQ(snackShown(QStringLiteral("No label templates yet. Create one under Print Product Label first.")),
                  std::string(answer) == "Yes");
        delete form;
    }
    const std::vector<Json> rows = queued("product.upsert");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["source"], "catalog_quick_add");
    EXPECT_EQ(rows[0]["published"], 0);
    EXPECT_EQ(rows[0]["unit_name"], "Box");
    EXPECT_LT(rows[0]["id"].get<int64_t>(), 0);
}

// Two products "Milk": the new one is moved by a push before "Yes". The label is the new
// product's, under its server id, not the other Milk's.
TEST_F(ProductQuickAddPageTest, TheLabelIsPrintedForTheSavedProductAfterAPushMovedIt) {
    seedCatalog();
    goOffline();
    putRow("catalog_products", {{"id", 500}, {"name", "Milk"}, {"sku", "OLD-MILK"}, {"price", 30.0}});
    ASSERT_NE(openCatalogForm(), nullptr);
    fillMinimum(QStringLiteral("Milk"));
    clickSave();
    QDialog *question = labelQuestion();
    ASSERT_NE(question, nullptr);
    const Json saved = queued("product.upsert").at(0);
    const int64_t localId = saved["id"].get<int64_t>();
    ASSERT_LT(localId, 0);
    const auto moved = awaitOrFail(CatalogRepository::remapProductAfterSync(localId, 777, std::string("SRV-777"),
                                                                            std::nullopt, kStore));
    ASSERT_TRUE(moved.has_value());

    QTest::mouseClick(button(question, "Yes"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return labels.size() == 1; }));
    EXPECT_EQ(labels[0].id, 777);
    EXPECT_EQ(labels[0].price, 40.0);
    EXPECT_TRUE(pollUntil([&] { return session->section() == StoreNavSection::products; }));
}

TEST_F(ProductQuickAddPageTest, AddUnitWritesTheRowAndChoosesIt) {
    seedCatalog();
    goOffline();
    ASSERT_NE(openCatalogForm(), nullptr);
    auto *dialog = pressAdd<UnitEditDialog>("quickAddAddUnit");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Add Product Unit");
    retype(dialog->symbolField(), QStringLiteral("Ltr"));
    retype(dialog->formalNameField(), QStringLiteral("Litre"));
    retype(dialog->decimalsField(), QStringLiteral("2"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return form->form().unitName == "ltr"; }));
    const std::vector<Json> rows = queued("unit.upsert");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["name"], "Ltr");
    EXPECT_EQ(rows[0]["full_name"], "Litre");
    EXPECT_EQ(rows[0]["decimal_places"], 2);
    EXPECT_EQ(rows[0]["product_count"], 0);
    EXPECT_EQ(form->form().unitId, rows[0]["id"].get<int64_t>());
    EXPECT_EQ(form->findChild<SearchableIdPicker *>(QStringLiteral("quickAddUnit"))->value(), form->form().unitId);
    EXPECT_EQ(form->findChild<QLabel *>(QStringLiteral("quickAddPerUnit"))->text(), "Per 1 ltr");

    // Esc closes the next one and writes nothing.
    auto *brand = pressAdd<NamedItemAddDialog>("quickAddAddBrand");
    ASSERT_NE(brand, nullptr);
    QTest::keyClicks(brand->nameField(), QStringLiteral("Zed"));
    QTest::keyClick(brand->nameField(), Qt::Key_Escape);
    EXPECT_TRUE(closed(brand));
    EXPECT_TRUE(queued("brand.upsert").empty());
    EXPECT_FALSE(form->form().brandId.has_value());
}

// A reload that cannot read the lookups leaves the rows just made out: they go into the
// lists as they were written, with their names, and the pickers show them.
TEST_F(ProductQuickAddPageTest, ARowMadeWhileTheReloadFailsGoesInWithItsName) {
    seedCatalog();
    goOffline();
    ASSERT_NE(openCatalogForm(), nullptr);
    // The reload reads the tax packs last: without their table it fails after the writes.
    awaitOrFail(db().execute("ALTER TABLE catalog_taxes RENAME TO catalog_taxes_away"));

    auto *brand = pressAdd<NamedItemAddDialog>("quickAddAddBrand");
    ASSERT_NE(brand, nullptr);
    QTest::keyClicks(brand->nameField(), QStringLiteral("Nova"));
    QTest::mouseClick(brand->addButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return form->form().brandId.has_value(); }));
    const Json *brandRow = nullptr;
    for (const Json &r : form->lookups().brands)
        if (json_util::asIntLoose(r["id"]) == form->form().brandId) brandRow = &r;
    ASSERT_NE(brandRow, nullptr);
    EXPECT_EQ((*brandRow)["name"], "Nova");
    EXPECT_EQ(form->findChild<SearchableIdPicker *>(QStringLiteral("quickAddBrand"))->field()->text(), "Nova");

    auto *unit = pressAdd<UnitEditDialog>("quickAddAddUnit");
    ASSERT_NE(unit, nullptr);
    retype(unit->symbolField(), QStringLiteral("Ltr"));
    retype(unit->formalNameField(), QStringLiteral("Litre"));
    retype(unit->decimalsField(), QStringLiteral("2"));
    QTest::mouseClick(unit->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return form->form().unitName == "ltr"; }));
    const Json *unitRow = nullptr;
    for (const Json &r : form->lookups().units)
        if (json_util::asIntLoose(r["id"]) == form->form().unitId) unitRow = &r;
    ASSERT_NE(unitRow, nullptr);
    EXPECT_EQ((*unitRow)["name"], "Ltr");
    EXPECT_EQ((*unitRow)["full_name"], "Litre");
    EXPECT_EQ((*unitRow)["decimal_places"], 2);
    EXPECT_EQ(form->findChild<QLabel *>(QStringLiteral("quickAddPerUnit"))->text(), "Per 1 ltr");

    auto *category = pressAdd<NamedItemAddDialog>("quickAddAddCategory");
    ASSERT_NE(category, nullptr);
    QTest::keyClicks(category->nameField(), QStringLiteral("Herbal"));
    QTest::mouseClick(category->addButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return form->form().categoryId.has_value(); }));
    for (const auto *list : {&form->lookups().categories, &form->lookups().leafCategories}) {
        const auto it = std::find_if(list->begin(), list->end(), [&](const Json &r) {
            return json_util::asIntLoose(r["id"]) == form->form().categoryId;
        });
        ASSERT_NE(it, list->end());
        EXPECT_EQ((*it)["name"], "Herbal");
    }
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        root->resize(size);
        form->resize(size);
        render_util::saveComposite(root, {}, QStringLiteral("office-quick-add-made-rows-%1").arg(size.width()));
    }
    awaitOrFail(db().execute("ALTER TABLE catalog_taxes_away RENAME TO catalog_taxes"));
}

// A child made under the chosen leaf is chosen, and the reload finds the old choice no
// longer a leaf.
TEST_F(ProductQuickAddPageTest, AChildCategoryMadeUnderTheChosenLeafIsChosen) {
    seedCatalog();
    goOffline();
    ASSERT_NE(openCatalogForm(), nullptr);
    auto *picker = form->findChild<CategoryLeafPicker *>(QStringLiteral("quickAddCategory"));
    picker->field()->setFocus();
    QTest::keyClicks(picker->field(), QStringLiteral("Tea"));
    QTest::keyClick(picker->field(), Qt::Key_Return);
    ASSERT_TRUE(pollUntil([&] { return form->form().categoryId == 7; }));

    auto *dialog = pressAdd<NamedItemAddDialog>("quickAddAddCategory");
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->nameField(), QStringLiteral("Green Tea"));
    QLineEdit *parent = dialog->parentPicker()->field();
    parent->setFocus();
    parent->selectAll();
    QTest::keyClicks(parent, QStringLiteral("Tea"));
    QTest::keyClick(parent, Qt::Key_Return);
    QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return queued("category.upsert").size() == 1u; }));
    const Json row = queued("category.upsert").at(0);
    EXPECT_EQ(row["parent_id"], 7);
    ASSERT_TRUE(pollUntil([&] { return form->form().categoryId == row["id"].get<int64_t>(); }));
    std::vector<Json> leaves = form->lookups().leafCategories;
    EXPECT_TRUE(std::any_of(leaves.begin(), leaves.end(), [&](const Json &r) { return r["id"] == row["id"]; }));
    EXPECT_FALSE(std::any_of(leaves.begin(), leaves.end(), [&](const Json &r) { return r["id"] == 7; }));

    // Another reload with a parent chosen (as a stale choice would be) clears it.
    const_cast<qa::Form &>(form->form()).categoryId = 7;
    awaitOrFail(form->loadLookups());
    EXPECT_FALSE(form->form().categoryId.has_value());
}

// The form goes while the brand's write waits for the database: the write stands, the
// form is not touched.
TEST_F(ProductQuickAddPageTest, AFormClosedDuringADialogWriteAppliesNothing) {
    seedCatalog();
    goOffline();
    ASSERT_NE(openCatalogForm(), nullptr);
    auto *dialog = pressAdd<NamedItemAddDialog>("quickAddAddBrand");
    ASSERT_NE(dialog, nullptr);
    QPointer<QDialog> guard(dialog);
    QTest::keyClicks(dialog->nameField(), QStringLiteral("Nova"));
    QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
    holdDatabase();
    ASSERT_TRUE(pollUntil([&] { return !guard; }));
    delete form.data();
    releaseDatabase();
    ASSERT_TRUE(pollUntil([&] { return queued("brand.upsert").size() == 1u; }));
    testing_support::settle();  // the write's answer reaches the gone form's task, which touches nothing
}

// Two photos picked, the second left unfinished in the editor: only the first is kept.
// The catalog save copies it under the product's id.
TEST_F(ProductQuickAddPageTest, PickedPhotosWaitForTheSaveAndAreAttachedToTheProduct) {
    seedCatalog();
    goOffline();
    const QString dir = QDir(env.dataDir()).filePath(QStringLiteral("picked"));
    QDir().mkpath(dir);
    QStringList picked;
    for (const char *name : {"a.png", "b.png"}) {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        picked << QDir(dir).filePath(QString::fromLatin1(name));
        ASSERT_TRUE(image.save(picked.back()));
    }
    testing_support::FileDialogsScope dialogs;
    dialogs.fake->imagesAnswers.push_back(picked);
    auto editorFake = std::make_shared<testing_support::FakeImageEditor>();
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        image.save(&buffer, "JPG");
    }
    editorFake->answers = {jpeg, std::nullopt};
    testing_support::ScopedImageEditor editorScope(editorFake);

    ASSERT_NE(openCatalogForm(), nullptr);
    QTest::mouseClick(form->findChild<QToolButton *>(QStringLiteral("quickAddPhotoAdd")), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return form->pendingImages().size() == 1 && editorFake->opened.size() == 2; }));
    testing_support::settle();  // the second photo's editing has ended
    EXPECT_EQ(form->pendingImages().size(), 1);
    EXPECT_EQ(editorFake->opened.size(), 2);
    EXPECT_FALSE(picked.contains(form->pendingImages().front()));  // the editor's copy

    fillMinimum(QStringLiteral("Photo Tea"));
    clickSave();
    QDialog *question = labelQuestion();
    ASSERT_NE(question, nullptr);
    const int64_t id = queued("product.upsert").at(0)["id"].get<int64_t>();
    const auto photos = awaitOrFail(ProductImageService().loadForProduct(id, kStore));
    ASSERT_EQ(photos.size(), 1u);
    EXPECT_TRUE(photos[0].pending);
    QTest::mouseClick(button(question, "No"), Qt::LeftButton);
    EXPECT_TRUE(pollUntil([&] { return session->section() == StoreNavSection::products; }));
}

} // namespace product_quick_add_page_test

namespace product_quick_add_page_test {

TEST_F(ProductQuickAddPageTest, TheProjectedMarginLineLeavesTheCardsWhereTheyAre) {
    seedCatalog();
    ASSERT_NE(openCatalogForm(), nullptr);
    auto *margin = form->findChild<QLabel *>(QStringLiteral("quickAddMargin"));
    auto *taxCard = form->findChild<QWidget *>(QStringLiteral("quickAddTaxCard"));
    ASSERT_NE(margin, nullptr);
    ASSERT_NE(taxCard, nullptr);
    testing_support::settle();
    const int before = taxCard->mapTo(form, QPoint(0, 0)).y();
    EXPECT_FALSE(margin->isVisible());
    type("quickAddPrice", QStringLiteral("100"));
    type("quickAddCost", QStringLiteral("80"));
    testing_support::settle();
    EXPECT_TRUE(margin->isVisible());
    EXPECT_FALSE(margin->text().isEmpty());
    EXPECT_EQ(taxCard->mapTo(form, QPoint(0, 0)).y(), before);
    type("quickAddCost", QString());
    type("quickAddPrice", QString());
    testing_support::settle();
    EXPECT_EQ(taxCard->mapTo(form, QPoint(0, 0)).y(), before);
}

} // namespace product_quick_add_page_test

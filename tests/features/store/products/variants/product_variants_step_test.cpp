// The variants step on step 5 of the product editor, through its widgets: the switch and
// the stock fields, the axis rows, the option grid with its cells, the image cell, the
// text dialogs, the saving flag, and the product's stock that the editor sends later.
#include "core/widgets/app_navigator.h"
#include "features/store/products/variants/product_variants_grid.h"
#include "features/store/products/variants/product_variants_step.h"
#include "../editor/product_edit_fixture.h"
#include "support/fake_file_dialogs.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolButton>

namespace product_variants_step_test {

using namespace product_edit_test;
namespace grid = product_variants_grid;
namespace step = product_variants_step;
namespace pv = product_variants;
using Field = product_variants::Field;

namespace {

// Drives the real editor with mouse and keys and reads the results from the step's model, the form
// and the database. openStep has to succeed first, since the other helpers work on the step it
// finds.
class VariantsStepTest : public ProductEditFixture {
protected:
    // The editor on step 5 for a stored product, once the step has read its variants.
    ProductVariantsStep *openStep(Json product = {{"id", 601}, {"name", "Tee"}, {"stock", 5.0}, {"stock_alert", 2.0}}) {
        if (!openEditor(storedProduct(std::move(product)))) return nullptr;
        clickChip(rules::kStockStep);
        ProductVariantsStep *shown = nullptr;
        // Waits for the widget and for its first read, because the axis rows cannot be typed in
        // before the stored variants are known.
        pollUntil([&] {
            shown = editor->stepBodyWidget()->findChild<ProductVariantsStep *>();
            return shown != nullptr && shown->model().loaded();
        });
        variantsStep = shown;
        return shown;
    }
    // Looked up by object name on each call, since the rows may be made anew and a kept pointer
    // could go stale.
    QLineEdit *field(const QString &name) const { return variantsStep->findChild<QLineEdit *>(name); }
    QLineEdit *axisField(const char *part, int i) const { return field(step::axisName(part, i)); }
    void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    // Switch on, type the axes, "Generate options" and wait for the rows.
    void generate(const std::vector<std::pair<QString, QString>> &axes, size_t rows) {
        // The switch is only clicked when it is off; a click on one that is on would turn the
        // variants off again.
        if (!variantsStep->variantsSwitch()->isChecked()) click(variantsStep->variantsSwitch());
        for (size_t i = 0; i < axes.size(); ++i) {
            if (!axisField("variantAxisName", int(i))) click(variantsStep->addAxisButton());
            QLineEdit *name = axisField("variantAxisName", int(i));
            ASSERT_NE(name, nullptr);
            // The name is replaced, as a new row may come with one such as "Size". The values are
            // typed without selecting first, so this helper expects their field to be empty.
            name->selectAll();
            QTest::keyClicks(name, axes[i].first);
            QTest::keyClicks(axisField("variantAxisValues", int(i)), axes[i].second);
        }
        click(variantsStep->rebuildButton());
        // The row count alone is not enough: when it already matches, only the saving flag tells
        // that the rebuild is over.
        ASSERT_TRUE(pollUntil([&] { return variantsStep->model().options().size() == rows && !variantsStep->model().saving(); }));
    }
    // Clicks a grid cell (its editor opens) and types into whatever has the focus.
    void typeInCell(int row, int column, const QString &text) {
        VariantOptionsGrid *g = variantsStep->grid();
        // The grid is wider than its viewport, and a click outside the viewport would not reach
        // the cell, so it is scrolled into view first.
        g->scrollTo(g->model()->index(row, column));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->cellRect(row, column).center());
        // The focus may still be in the editor of the previous cell for a moment. Checking the
        // current index too keeps the text from going into the wrong cell.
        ASSERT_TRUE(pollUntil([&] {
            auto *focus = QApplication::focusWidget();
            return qobject_cast<QLineEdit *>(focus) && focus->parentWidget() == g->viewport() &&
                   g->currentIndex() == g->model()->index(row, column);
        }));
        auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        // Replaces the seeded text: typing 3 into a cell showing "0" must give "3", not "03".
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    std::string cellText(int row, Field f) const {
        // The option comes from the grid row but the text from the model, so this checks that the
        // typing has arrived there and not just in the editor.
        const int64_t id = variantsStep->gridModel()->optionIdAt(row);
        const std::string *t = variantsStep->model().fieldText(pv::fieldKey(id, f));
        return t ? *t : "<none>";
    }
    // A dialog that was closed but not yet deleted is still a top-level widget, hence the check
    // for visibility.
    QDialog *openDialog() const {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == step::kDialogName && w->isVisible()) return qobject_cast<QDialog *>(w);
        return nullptr;
    }

    // Becomes null by itself when the editor destroys the step, for example on moving to another
    // one.
    QPointer<ProductVariantsStep> variantsStep;
    // Stands in for the system's file dialogs, which a test could not operate.
    testing_support::FileDialogsScope files;
};

} // namespace

TEST_F(VariantsStepTest, WithoutVariantsTheStepEditsTheProductsStockAndTheSwitchShowsTheAxes) {
    ASSERT_TRUE(openStep());
    EXPECT_TRUE(editor->variantsStepShown());
    auto *title = variantsStep->findChild<QLabel *>(QStringLiteral("productEditStepTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QString::fromUtf8("Step 5 \u2014 Stock & Variants"));
    EXPECT_FALSE(variantsStep->variantsSwitch()->isChecked());
    ASSERT_TRUE(pollUntil([&] { return variantsStep->stockField()->isVisible(); }));
    EXPECT_EQ(variantsStep->stockField()->text(), "5.0");
    EXPECT_EQ(variantsStep->stockAlertField()->placeholderText(), "0 = off");
    variantsStep->stockField()->selectAll();
    QTest::keyClicks(variantsStep->stockField(), "12");
    // The form has the text as soon as it is typed, without a save or a change of focus.
    EXPECT_EQ(editor->form().stockText, "12");
    EXPECT_FALSE(variantsStep->addAxisButton()->isVisible());

    // The switch swaps the two ways to give a stock: the product's own fields disappear and the
    // axes take their place.
    click(variantsStep->variantsSwitch());
    EXPECT_TRUE(editor->form().hasVariants);
    EXPECT_FALSE(variantsStep->stockField()->isVisible());
    ASSERT_NE(axisField("variantAxisName", 0), nullptr);
    EXPECT_EQ(axisField("variantAxisName", 0)->text(), "Size");
    EXPECT_EQ(axisField("variantAxisValues", 0)->placeholderText(), "S, M, L");
    EXPECT_EQ(variantsStep->rebuildButton()->text(), "Generate options");
    EXPECT_EQ(variantsStep->countLabel()->text(), "0 Variants/Options");
    // Without options there is no grid, only the count of 0 and the button to generate them.
    EXPECT_FALSE(variantsStep->grid()->isVisible());

    // Switched off again: nothing stored changes until the save.
    click(variantsStep->variantsSwitch());
    EXPECT_FALSE(editor->form().hasVariants);
    EXPECT_TRUE(variantsStep->stockField()->isVisible());
    EXPECT_TRUE(outboxRows().size() == 0u);
}

TEST_F(VariantsStepTest, TheGridShowsItsTwentyColumnsAndTabWalksTheCells) {
    ASSERT_TRUE(openStep());
    // Watches the model for the rest of the test and aborts on a wrong row signal. It is made
    // before the options so that it sees them being inserted.
    QAbstractItemModelTester tester(variantsStep->gridModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    generate({{"Size", "S, M"}, {"Color", "Red"}}, 2);
    // The focus is back on the button after the rebuild.
    EXPECT_EQ(QApplication::focusWidget(), variantsStep->rebuildButton())
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none") << " "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
    EXPECT_EQ(variantsStep->countLabel()->text(), "2 Variants/Options");
    EXPECT_EQ(variantsStep->rebuildButton()->text(), "Rebuild options");
    VariantOptionsGrid *g = variantsStep->grid();
    ASSERT_TRUE(g->isVisible());
    const QStringList titles = {"Option", "Image",  "Description", "Highlights", "Specifications", "Selling Price",
                                "Compare at", "Packaging", "Cost / item", "Weight", "Length", "Width",
                                "Height", "SKU", "MFG", "EXP", "Batch", "Stock", "Alert", "Action"};
    ASSERT_EQ(g->model()->columnCount(), titles.size());
    int width = 0;
    for (int c = 0; c < titles.size(); ++c) {
        EXPECT_EQ(g->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), titles[c]);
        width += g->columnWidth(c);
    }
    // Far wider than the page, which is why the horizontal scroll bar is kept on and checked next.
    EXPECT_GE(width, 1600);
    EXPECT_EQ(g->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(g->horizontalScrollBar()->isVisible());
    EXPECT_EQ(g->model()->index(0, grid::option).data().toString(), "S / Red");
    EXPECT_EQ(g->model()->index(1, grid::option).data().toString(), "M / Red");
    EXPECT_EQ(g->model()->index(0, grid::description).data(Qt::ToolTipRole).toString(), "Description");

    // A number typed in a cell marks its row; Tab goes on to the next cell's editor.
    typeInCell(0, grid::stock, "3");
    EXPECT_EQ(cellText(0, Field::stock), "3");
    EXPECT_TRUE(variantsStep->model().editedOptionIds().count(variantsStep->gridModel()->optionIdAt(0)));
    // The key goes to the open cell editor, not to the grid, as it would for a user.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(pollUntil([&] { return g->currentIndex().column() == grid::alert; }));
    auto *alert = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(alert, nullptr);
    QTest::keyClicks(alert, "1");
    EXPECT_EQ(cellText(0, Field::alert), "1");  // the editor opens with its text selected
    // Text cells mark nothing.
    typeInCell(1, grid::sku, "TEE-M");
    EXPECT_EQ(cellText(1, Field::sku), "TEE-M");
    EXPECT_FALSE(variantsStep->model().editedOptionIds().count(variantsStep->gridModel()->optionIdAt(1)));
    // A Tab off the last cell leaves the grid.
    g->setCurrentIndex(g->model()->index(1, grid::action));
    g->setFocus();
    QTest::keyClick(g, Qt::Key_Tab);
    // Both the grid and the widgets inside it are ruled out, as an open cell editor would be a
    // child of the grid.
    EXPECT_FALSE(g->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == g);
}

TEST_F(VariantsStepTest, WhileARebuildRunsItsButtonsAreOff) {
    ASSERT_TRUE(openStep());
    generate({{"Size", "S, M"}}, 2);
    // With the database held the rebuild cannot finish, so the state while it runs can be looked
    // at without a race.
    holdDatabase();
    click(variantsStep->rebuildButton());
    ASSERT_TRUE(variantsStep->model().saving());
    EXPECT_FALSE(variantsStep->variantsSwitch()->isEnabled());
    EXPECT_FALSE(variantsStep->addAxisButton()->isEnabled());
    EXPECT_FALSE(variantsStep->rebuildButton()->isEnabled());
    auto *remove = variantsStep->findChild<QToolButton *>(step::axisName("variantAxisRemove", 0));
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->isEnabled());
    // The grid draws its row button from this role, so the action cells have to report the saving
    // as well as the real buttons.
    EXPECT_TRUE(variantsStep->gridModel()->index(0, grid::action).data(grid::SavingRole).toBool());
    snacks.clear();
    // Had the row save gone through, it would have left a snack; the check for no texts at the end
    // relies on that.
    variantsStep->activateCell(0, grid::action);  // the row's "Save" does nothing meanwhile
    // The cells stay open for typing.
    typeInCell(0, grid::price, "99");
    releaseDatabase();
    ASSERT_TRUE(pollUntil([&] { return !variantsStep->model().saving(); }));
    EXPECT_TRUE(variantsStep->rebuildButton()->isEnabled());
    EXPECT_TRUE(variantsStep->addAxisButton()->isEnabled());
    EXPECT_TRUE(snacks.texts().empty());
}

TEST_F(VariantsStepTest, TheProductKeepsTheSumOfItsOptionStocksThroughTheLaterSaves) {
    // Offline, the queued rows stay in the outbox and can be counted at the end.
    goOffline();
    ASSERT_TRUE(openStep({{"id", 602}, {"name", "Tee"}, {"stock", 5.0}}));
    generate({{"Size", "S, M"}}, 2);
    typeInCell(0, grid::stock, "3");
    typeInCell(1, grid::stock, "4");
    // Moving on from step 5 saves the variants, and the form must take over the sum 3 + 4 in place
    // of the 5 it was opened with.
    clickForward();
    ASSERT_TRUE(settledOn(rules::kStockStep + 1));
    EXPECT_EQ(editor->form().stockText, "7.0");
    // The step after this one sends the product again. With the old 5 still in the form, that
    // later save would overwrite the sum.
    clickForward();
    ASSERT_TRUE(settledOn(rules::kStockStep + 2));
    const auto upserts = queued("product.upsert");
    ASSERT_EQ(upserts.size(), 2u);
    EXPECT_EQ(upserts.back()["stock"], 7.0);
    const Json row = awaitOrFail(db().queryFirst("SELECT stock FROM catalog_products WHERE id = 602"));
    EXPECT_EQ(row["stock"], 7.0);
    // The second step forward sends the product but no variants, so there is still just one sync.
    EXPECT_EQ(queued("product.variants.sync").size(), 1u);
}

TEST_F(VariantsStepTest, TheAxesWaitForTheStoredVariantsAndWhatIsTypedAfterIsKept) {
    ASSERT_TRUE(openEditor(storedProduct({{"id", 603}, {"name", "Tee"}, {"stock", 5.0}})));
    // The step's read of the stored variants waits behind a busy database.
    holdDatabase();
    clickChip(rules::kStockStep);
    ASSERT_TRUE(pollUntil([&] { return (variantsStep = editor->stepBodyWidget()->findChild<ProductVariantsStep *>()); }));
    click(variantsStep->variantsSwitch());
    QLineEdit *values = axisField("variantAxisValues", 0);
    ASSERT_NE(values, nullptr);
    const bool typable = values->isEnabled();
    EXPECT_FALSE(typable);
    EXPECT_FALSE(variantsStep->addAxisButton()->isEnabled());
    EXPECT_FALSE(variantsStep->rebuildButton()->isEnabled());
    // Qt drops key presses sent to a disabled field, so nothing should be typed here. The
    // expectation after the read covers the other case, in which the field did accept them.
    QTest::keyClicks(values, "S, M");
    const uint64_t before = variantsStep->model().textsGeneration();
    releaseDatabase();
    // A new generation means that the read has ended and the texts have been seeded from it.
    ASSERT_TRUE(pollUntil([&] { return variantsStep->model().textsGeneration() != before; }));
    // Looked up again because the rows may have been made anew when the read came in.
    values = axisField("variantAxisValues", 0);
    ASSERT_NE(values, nullptr);
    if (typable) EXPECT_EQ(values->text(), "S, M") << "what was typed while the read ran is gone";
    EXPECT_TRUE(values->isEnabled());
    EXPECT_TRUE(variantsStep->addAxisButton()->isEnabled());

    generate({{"Size", "S, M"}}, 2);
    // Exactly one "S, M": text left over from the typing during the read would stand in front of
    // it.
    EXPECT_EQ(*variantsStep->model().axisValuesText(0), "S, M");
}

TEST_F(VariantsStepTest, TheImageCellTakesOnePickedPhoto) {
    ASSERT_TRUE(openStep());
    generate({{"Size", "S, M"}}, 2);
    QImage photo(64, 40, QImage::Format_RGB32);
    photo.fill(QColor(200, 40, 40));
    const QString picked = QDir(env.dataDir()).filePath("red tee.png");
    ASSERT_TRUE(photo.save(picked));
    const QModelIndex image = variantsStep->gridModel()->index(0, grid::image);
    EXPECT_EQ(image.data(grid::ThumbIconRole).toString(), "add_photo");
    EXPECT_TRUE(image.data(grid::ThumbRole).isNull());

    // Nothing chosen, then a file that is gone: the cell stays as it was.
    files.fake->answers = {std::nullopt, QDir(env.dataDir()).filePath("gone.png"), picked};
    for (int pick = 1; pick <= 2; ++pick) {
        click(variantsStep->grid()->viewport());  // focus the grid first
        variantsStep->activateCell(0, grid::image);
        // The fake counts its requests, so this waits until the dialog for this pick has really
        // been asked for.
        ASSERT_TRUE(pollUntil([&] { return files.fake->requests == pick; }));
    }
    // Taking in a picture may go on after the dialog has closed; a late result would show up in
    // this time.
    testing_support::spinFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(variantsStep->model().options()[0].localImagePath.has_value());

    // The third pick uses a real click, so the way from the mouse to the dialog is covered too.
    QTest::mouseClick(variantsStep->grid()->viewport(), Qt::LeftButton, {},
                      variantsStep->grid()->cellRect(0, grid::image).center());
    ASSERT_TRUE(pollUntil([&] { return variantsStep->model().options()[0].localImagePath.has_value(); }));
    const QString stored = QString::fromStdString(*variantsStep->model().options()[0].localImagePath);
    // The option points to a file in a folder for product 601, not to the "red tee.png" that was
    // picked.
    EXPECT_TRUE(stored.contains(QStringLiteral("variant_images/7/601/")));
    EXPECT_TRUE(QFileInfo::exists(stored));
    EXPECT_FALSE(image.data(grid::ThumbRole).isNull());
    // The picture is stored with its option straight away, without a row save, and nothing is
    // queued for it.
    const auto rows = awaitOrFail(ProductVariantService().loadOptions(601, kStore));
    EXPECT_EQ(rows[0].localImagePath, std::optional<std::string>(stored.toStdString()));
    EXPECT_TRUE(outboxRows().empty());
}

TEST_F(VariantsStepTest, TheTextDialogsEditTheirCellAndCancelChangesNothing) {
    ASSERT_TRUE(openStep());
    generate({{"Size", "S, M"}, {"Color", "Red"}}, 2);
    const QModelIndex desc = variantsStep->gridModel()->index(0, grid::description);
    EXPECT_FALSE(desc.data(grid::HasTextRole).toBool());

    // The dialog may open a little later than this call, so it is polled for and not fetched at
    // once.
    variantsStep->activateCell(0, grid::description);
    QDialog *dialog = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (dialog = openDialog()) != nullptr; }));
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Description \u2014 S / Red"));
    EXPECT_EQ(dialog->width(), 480);
    auto *text = dialog->findChild<QPlainTextEdit *>(step::kDialogFieldName);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), "");
    QTest::keyClicks(text, "Soft cotton tee");
    // Only the save button writes the text back to the cell, and from then on the icon's role
    // reports a text.
    click(dialog->findChild<QPushButton *>(step::kDialogSaveName));
    ASSERT_TRUE(pollUntil([&] { return cellText(0, Field::desc) == "Soft cotton tee"; }));
    EXPECT_TRUE(desc.data(grid::HasTextRole).toBool());
    // A dialog text does not count as typing in the row, the same rule as for the other text
    // cells.
    EXPECT_TRUE(variantsStep->model().editedOptionIds().empty());

    variantsStep->activateCell(1, grid::specifications);
    ASSERT_TRUE(pollUntil([&] { return (dialog = openDialog()) != nullptr; }));
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Specifications \u2014 M / Red"));
    text = dialog->findChild<QPlainTextEdit *>(step::kDialogFieldName);
    QTest::keyClicks(text, "Not kept");
    click(dialog->findChild<QPushButton *>(step::kDialogCancelName));
    ASSERT_TRUE(pollUntil([&] { return openDialog() == nullptr; }));
    // Gives a wrongly accepted text time to arrive before the cell is read.
    testing_support::spinFor(std::chrono::milliseconds(20));
    EXPECT_EQ(cellText(1, Field::spec), "");
}

TEST_F(VariantsStepTest, WhatWasTypedIsSavedWhenTheProductMovedToItsServerIdMeanwhile) {
    goOffline();
    // Opened by its local id; the push moves it while step 5 is shown.
    ASSERT_TRUE(openStep({{"id", -601}, {"name", "Tee"}, {"stock", 5.0}}));
    generate({{"Size", "S, M"}}, 2);
    // The step is still open with -601 when the product becomes 7601, and the typing below happens
    // after that.
    ASSERT_TRUE(awaitOrFail(CatalogRepository::remapProductAfterSync(-601, 7601, std::nullopt, std::nullopt, kStore)));
    typeInCell(0, grid::stock, "3");
    typeInCell(1, grid::stock, "4");
    clickForward();
    ASSERT_TRUE(settledOn(rules::kStockStep + 1));
    // The form must follow to the new id, or the later steps would go on saving under one that is
    // no longer there.
    EXPECT_EQ(editor->form().productId, std::optional<int64_t>(7601));
    const auto rows = awaitOrFail(ProductVariantService().loadOptions(7601, kStore));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].stock, 3.0);
    EXPECT_EQ(rows[1].stock, 4.0);
    const auto synced = queued("product.variants.sync");
    ASSERT_EQ(synced.size(), 1u);
    // The payload carries the new id as well, since the server knows nothing of the local one.
    EXPECT_EQ(synced[0]["product_id"], 7601);
    EXPECT_EQ(editor->form().stockText, "7.0");
}

} // namespace product_variants_step_test

// Offscreen pictures of the units and categories pages for a person to look at: the demo
// store's units with the dialog and a refusal, its category tree opened, searched and with
// a row's menu, and both category dialogs, at 1280x800 and 1920x1080 (written under the
// temp folder's zentora_renders).
#include "../../../core/widgets/render_util.h"
#include "core/widgets/pickers/category_parent_picker.h"
#include "core/widgets/pickers/popup_list.h"
#include "core/widgets/table/table_maker_frame.h"
#include "features/store/catalog/store_categories_page.h"
#include "features/store/catalog/store_category_dialog.h"
#include "features/store/catalog/store_unit_dialog.h"
#include "features/store/catalog/store_units_page.h"
#include "catalog_page_fixture.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace store_units_categories_render_test {

using namespace catalog_page_test;

namespace {

// The two tests run once for each window size, and the width goes into each picture's name, so the
// second run does not overwrite the pictures of the first.
class UnitsCategoriesRender : public CatalogPageFixture, public ::testing::WithParamInterface<QSize> {
protected:
    // The base set-up comes first because the root and the page that the tests build on belong to
    // that fixture. The layout returned by renderRoot is kept in fill_, and each test puts its own
    // page into it.
    void SetUp() override {
        CatalogPageFixture::SetUp();
        fill_ = renderRoot(GetParam());
    }
    // For "units-list" at 1280x800 this gives "i62-units-list-1280". The height is left out, so
    // two sizes of the same width would share a file name.
    QString name(const char *what) const {
        return QStringLiteral("i62-%1-%2").arg(QLatin1String(what)).arg(GetParam().width());
    }

    QVBoxLayout *fill_ = nullptr;
};

} // namespace

TEST_P(UnitsCategoriesRender, TheUnitsPageItsDialogAndARefusal) {
    auto *units = new StoreUnitsPage(kStore, page);
    fill_->addWidget(units);
    // The demo store has eight units. Waiting for the count as well as for the end of loading
    // keeps an empty table out of the first picture.
    ASSERT_TRUE(pollUntil([&] { return !units->state().loading() && units->state().recordCount() == 8; }));
    testing_support::spinFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(render_util::saveComposite(root, {}, name("units-list")).isEmpty());

    QTest::mouseClick(units->findChild<QPushButton *>("TableMakerAdd"), Qt::LeftButton);
    UnitDialog *d = centred<UnitDialog>();
    ASSERT_TRUE(d);
    render_util::saveComposite(root, {d}, name("units-dialog-empty"));
    // The formal name stays blank, and that alone is enough for the save to be refused, so an
    // error is sure to appear under a field.
    QTest::keyClicks(d->findChild<QLineEdit *>("unitSymbol"), "KG");
    QTest::mouseClick(d->findChild<QPushButton *>("dialogSave"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return !d->fieldErrors().isEmpty(); }));
    testing_support::spinFor(std::chrono::milliseconds(60));
    render_util::saveComposite(root, {d}, name("units-dialog-error"));
    d->reject();
    // The old dialog has to be gone before the test goes on, since a later step looks for a plain
    // QDialog and a unit dialog would match that too.
    ASSERT_TRUE(pollUntil([&] { return !shownDialog<UnitDialog>(); }));

    int used = -1;
    // The loop stops at the first unit with a product count other than "0". If there is none, used
    // stays -1 and the assertion ends the test before the row is used as an index.
    for (int r = 0; r < units->state().shownRowCount() && used < 0; ++r)
        if (units->state().shownCellText(r, "Product_Count") != "0") used = r;
    ASSERT_GE(used, 0);
    // The row's buttons sit in the last column as a real widget laid over the cell, so they are
    // reached through indexWidget and not through the model's data.
    const int action = units->frame()->tableModel()->columnCount() - 1;
    QWidget *cell = units->frame()->table()->indexWidget(units->frame()->tableModel()->index(used, action));
    ASSERT_TRUE(cell);
    QTest::mouseClick(cell->findChild<QPushButton *>("RowDelete"), Qt::LeftButton);
    // A unit in use brings up a message and no dialog, so there is nothing to look up here; the
    // fixed wait gives the message time to be drawn.
    testing_support::spinFor(std::chrono::milliseconds(350));
    render_util::saveComposite(root, {}, name("units-refusal"));

    // The question on a unit no product uses, with the focus on "Cancel".
    int unused = -1;
    for (int r = 0; r < units->state().shownRowCount() && unused < 0; ++r)
        if (units->state().shownCellText(r, "Product_Count") == "0") unused = r;
    ASSERT_GE(unused, 0);
    // The cell widget belongs to one row, so it is fetched again for the unused unit. The column
    // number from above still holds.
    cell = units->frame()->table()->indexWidget(units->frame()->tableModel()->index(unused, action));
    ASSERT_TRUE(cell);
    QTest::mouseClick(cell->findChild<QPushButton *>("RowDelete"), Qt::LeftButton);
    QDialog *ask = centred<QDialog>();
    ASSERT_TRUE(ask);
    // The focus shows once the window is active, which a long run may not give it.
    pollUntil([&] { return QApplication::focusWidget() == ask->findChild<QPushButton *>("confirmCancel"); },
              std::chrono::milliseconds(500));
    render_util::saveComposite(root, {ask}, name("units-delete-question"));
    ask->reject();
}

TEST_P(UnitsCategoriesRender, TheCategoryTreeASearchAMenuAndBothDialogs) {
    auto *categories = new StoreCategoriesPage(kStore, page);
    fill_->addWidget(categories);
    ASSERT_TRUE(pollUntil([&] { return !categories->loading() && categories->rows().size() > 10; }));
    render_util::saveComposite(root, {}, name("categories-closed"));
    // Two branches open, the keyboard on a child.
    const auto idNamed = [&](const char *n) -> int64_t {
        for (const Json &r : categories->rows())
            if (r["name"] == n) return r["id"].get<int64_t>();
        return 0;
    };
    categories->toggle(idNamed("Grocery"));
    categories->toggle(idNamed("Personal Care"));
    // The row is looked up after its branch was opened. If it has no widget the picture is still
    // taken, just without the focus mark.
    if (QWidget *spices = categories->rowWidget(idNamed("Spices"))) spices->setFocus();
    testing_support::spinFor(std::chrono::milliseconds(60));
    render_util::saveComposite(root, {}, name("categories-open"));

    // openMenu hands back the menu without blocking, so the test can photograph it while it is
    // open and close it afterwards.
    QMenu *menu = categories->openMenu(idNamed("Beverages"));
    ASSERT_TRUE(menu);
    testing_support::spinFor(std::chrono::milliseconds(60));
    render_util::saveComposite(root, {menu}, name("categories-menu"));
    menu->close();

    auto *field = categories->findChild<QLineEdit *>("categoriesSearch");
    field->setFocus();
    QTest::keyClicks(field, "oil");
    render_util::saveComposite(root, {}, name("categories-search"));
    // Emptying the search brings back the whole tree, so the steps below do not depend on a row
    // matching "oil".
    field->clear();

    // The add dialog under Beverages, its parent list open.
    categories->openMenu(idNamed("Beverages"))->findChild<QAction *>("categoryMenu:add")->trigger();
    CategoryDialog *add = centred<CategoryDialog>();
    ASSERT_TRUE(add);
    QTest::keyClicks(add->findChild<QLineEdit *>("categoryName"), "Juices");
    render_util::saveComposite(root, {add}, name("categories-dialog-add"));
    // Giving the field the focus is what opens the parent list. The list is a widget of its own,
    // so it is passed to the picture as a second layer after the dialog.
    add->parentPicker()->field()->setFocus();
    testing_support::spinFor(std::chrono::milliseconds(60));
    render_util::saveComposite(root, {add, static_cast<QWidget *>(add->parentPicker()->list())},
                               name("categories-dialog-picker"));
    add->reject();
    ASSERT_TRUE(pollUntil([&] { return !shownDialog<CategoryDialog>(); }));

    // The edit dialog of a leaf with a picture, and a taken name.
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(QColor(0x2E7D32));
    QPainter p(&picture);
    p.setBrush(QColor(0xFFB300));
    p.setPen(Qt::NoPen);
    // A circle of radius 70 around the middle of the 320x200 picture: it spans 90 to 230 across
    // and 30 to 170 down, so it is easy to see whether the preview crops or stretches it.
    p.drawEllipse(QPoint(160, 100), 70, 70);
    // The painter has to let go of the image before the image is saved.
    p.end();
    const QString picked = QDir(env.dataDir()).filePath("Tea.png");
    picture.save(picked);
    // The answer for the file chooser is queued before the image button is clicked, because the
    // click is what asks for it.
    files.fake->answers.push_back(picked);
    // Tea & Coffee is a child of Beverages, a branch not opened so far, so it is opened before the
    // child's menu is asked for.
    categories->toggle(idNamed("Beverages"));
    categories->openMenu(idNamed("Tea & Coffee"))->findChild<QAction *>("categoryMenu:edit")->trigger();
    CategoryDialog *edit = centred<CategoryDialog>();
    ASSERT_TRUE(edit);
    QTest::mouseClick(edit->findChild<QPushButton *>("categoryImageButton"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return edit->pickedPath().has_value(); }));
    auto *n = edit->findChild<QLineEdit *>("categoryName");
    // With the text selected, the typed name replaces the old one instead of being added to it.
    // The new name belongs to another category, so the save ends in a field error.
    n->selectAll();
    QTest::keyClicks(n, "Soft Drinks");
    QTest::mouseClick(edit->findChild<QPushButton *>("dialogSave"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return !edit->fieldErrors().isEmpty(); }));
    testing_support::spinFor(std::chrono::milliseconds(60));
    render_util::saveComposite(root, {edit}, name("categories-dialog-edit-error"));
}

// The suffix is the width alone, "1280" or "1920". GoogleTest needs unique suffixes of letters,
// digits and underscores, so a third size with one of these widths would need another naming rule.
INSTANTIATE_TEST_SUITE_P(Sizes, UnitsCategoriesRender, ::testing::Values(QSize(1280, 800), QSize(1920, 1080)),
                         [](const auto &info) { return std::to_string(info.param.width()); });

} // namespace store_units_categories_render_test

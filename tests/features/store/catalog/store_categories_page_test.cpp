// The categories page through its real widgets over the local database and the mutation
// helper: the tree browsed and searched, the menus and the delete guards, the dialog with
// its parent picker and image, and a failed read.
#include "core/widgets/pickers/category_parent_picker.h"
#include "data/local/catalog_repository.h"
#include "features/store/catalog/catalog_item_image.h"
#include "features/store/catalog/catalog_page_flows.h"
#include "features/store/catalog/store_categories_page.h"
#include "features/store/catalog/store_category_dialog.h"
#include "catalog_page_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

// Readable texts in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace store_categories_page_test {

using namespace catalog_page_test;

namespace img = catalog_item_image;

namespace {

// Builds one category row as the table holds it. No parent becomes a JSON null, not 0, and
// siblings left at the default sort order of 0 come out in name order.
Json cat(int64_t id, std::optional<int64_t> parent, const std::string &name, int sortOrder = 0) {
    return Json{{"id", id},
                {"store_id", kStore},
                {"name", name},
                {"parent_id", parent ? Json(*parent) : Json(nullptr)},
                {"sort_order", sortOrder},
                {"synced_at", "2026-01-01T00:00:00.000"}};
}

// The tests write rows into the local table, open the page, act through its menus and dialogs,
// then compare three things: the lines shown, the queued mutations and the stored row. Most
// helpers read page_, so the page has to exist before they are called.
class StoreCategoriesPageTest : public CatalogPageFixture {
protected:
    static void put(Json row) { CatalogPageFixture::put("catalog_categories", std::move(row)); }
    static void putProduct(int64_t id, int64_t categoryId) {
        CatalogPageFixture::putProduct(id, "category_id", categoryId);
    }
    // Food > Fruit > Mango, Food > Veg; Drinks > Tea (2 products).
    static void putGrocery() {
        put(cat(1, std::nullopt, "Food", 1));
        put(cat(2, 1, "Fruit", 1));
        Json veg = cat(3, 1, "Veg", 2);
        veg["name_local"] = "Sabzi";
        put(veg);
        put(cat(4, 2, "Mango"));
        put(cat(5, std::nullopt, "Drinks", 2));
        put(cat(6, 5, "Tea"));
        putProduct(100, 6);
        putProduct(101, 6);
    }
    static std::optional<Json> row(int64_t id) { return rowOf("catalog_categories", id); }

    // Rows must be put in first, since the page reads them as it opens. Row 0 is the root line,
    // which is there even for an empty store, so the wait ends in that case too. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    StoreCategoriesPage *openPage() {
        page_ = new StoreCategoriesPage(kStore, page);
        page_->resize(1100, 700);
        page_->show();
        EXPECT_TRUE(pollUntil([&] { return !page_->loading() && page_->rowWidget(0); }));
        return page_;
    }
    // A label that isn't there gives "<missing>", so the comparison fails with a readable text
    // instead of a crash on null.
    QString label(const char *name) const {
        auto *l = page_->findChild<QLabel *>(name);
        return l ? l->text() : QStringLiteral("<missing>");
    }
    // "name glyph" per shown line, the root first.
    QStringList shown() const {
        QStringList out;
        // The glyph is a minus for an open line, a plus for a closed branch and a middle dot for a
        // leaf.
        for (const auto &v : page_->shownRows()) out << v.name + " " + v.glyph();
        return out;
    }
    QString cellOf(int64_t id, const char *child) const {
        QWidget *r = page_->rowWidget(id);
        auto *l = r ? r->findChild<QLabel *>(child) : nullptr;
        return l ? l->text() : QStringLiteral("<missing>");
    }
    // Clicks a third of the way across the row at half its height. The tree may be rebuilt while
    // the events run, so a row pointer taken earlier must be fetched again by id.
    void click(int64_t id) {
        QWidget *r = page_->rowWidget(id);
        ASSERT_TRUE(r) << id;
        QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(r->width() / 3, r->height() / 2));
        QApplication::processEvents();
    }
    // Opens the menu only to read it and closes it without choosing, so nothing on the page is
    // changed.
    QStringList menuLabels(int64_t id) {
        QStringList out;
        QMenu *m = page_->openMenu(id);
        if (!m) return {"<no menu>"};
        for (QAction *a : m->actions()) out << a->text();
        m->close();
        QApplication::processEvents();
        return out;
    }
    // Finds the action by object name, such as "categoryMenu:delete", and triggers it once the
    // menu is closed, so that no popup is open when a dialog comes up. A failed ASSERT ends only
    // this helper; the calling test runs on.
    void choose(int64_t id, const char *value) {
        QMenu *m = page_->openMenu(id);
        ASSERT_TRUE(m);
        QAction *a = m->findChild<QAction *>(QString("categoryMenu:") + value);
        ASSERT_TRUE(a) << value;
        m->close();
        a->trigger();
    }
    // Gives null when no dialog appears in time, so each caller checks the result before using it.
    CategoryDialog *waitDialog() {
        CategoryDialog *d = nullptr;
        pollUntil([&] { return (d = shownDialog<CategoryDialog>()) != nullptr; });
        return d;
    }
    // Only clicks. The save itself goes on afterwards, so the tests poll for its effect, be it a
    // queued row or a field error.
    static void save(QDialog *d) { QTest::mouseClick(d->findChild<QPushButton *>("dialogSave"), Qt::LeftButton); }
    // The payload as the page built it: without the id the local save adds to a new row.
    static std::string sentWithoutNewId(Json p) {
        // Only a negative id is dropped; an edit's positive id stays in the text. The result is
        // compared as a dumped string, so the order of the fields counts as well as their values.
        if (p.contains("id") && p["id"].get<int64_t>() < 0) p.erase("id");
        return p.dump();
    }
    // Null until openPage runs; the failed read test sets it by itself.
    StoreCategoriesPage *page_ = nullptr;
};

} // namespace

TEST_F(StoreCategoriesPageTest, AnEmptyStoreShowsTheRootRowAndTheFirstCategoryGoesOnTop) {
    openPage();
    EXPECT_EQ(label("categoriesTitle"), "Manage Product Category");
    EXPECT_EQ(label("categoriesStatus"), "0 categories on this device");
    EXPECT_EQ(shown(), QStringList{"Categories \u2212"});
    EXPECT_EQ(label("categoriesEmpty"), "No categories yet. Add a top level category to begin.");
    EXPECT_TRUE(page_->findChild<QLabel *>("categoriesEmpty")->isVisible());
    EXPECT_EQ(page_->findChild<QLineEdit *>("categoriesSearch")->placeholderText(), "Search categories\u2026");
    EXPECT_EQ(page_->findChild<QLineEdit *>("categoriesSearch")->width(), StoreCategoriesPage::kSearchWidth);
    // The root row: no counters, only the top-level entry in its menu.
    EXPECT_FALSE(page_->rowWidget(0)->findChild<QLabel *>("categoryChilds"));
    EXPECT_EQ(menuLabels(0), QStringList{"Add a new top level category"});

    choose(0, "add");
    CategoryDialog *d = waitDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Add Product Category");
    EXPECT_EQ(d->parentPicker()->field()->text(), "None (Top Level)");
    auto *name = d->findChild<QLineEdit *>("categoryName");
    // The dialog moves the focus to the name field by itself; this checks that and holds the
    // typing back until then.
    ASSERT_TRUE(pollUntil([&] { return name->hasFocus(); }));
    QTest::keyClicks(name, "Grocery");
    save(d);
    // rows() holds categories only, without the root line: one row here, but two lines shown
    // below.
    ASSERT_TRUE(pollUntil([&] { return !page_->loading() && page_->rows().size() == 1; }));
    EXPECT_EQ(label("categoriesStatus"), "1 category on this device");
    EXPECT_EQ(shown(), (QStringList{"Categories \u2212", "Grocery \u00b7"}));
    EXPECT_FALSE(page_->findChild<QLabel *>("categoriesEmpty"));
    ASSERT_EQ(queued("category.upsert").size(), 1u);
    // A new top level category sends a null parent and a product_count of 0. An edit's payload has
    // no product_count, as the picker test below shows.
    EXPECT_EQ(sentWithoutNewId(queued("category.upsert").front()),
              R"({"name":"Grocery","name_local":null,"parent_id":null,"sort_order":0,"product_count":0})");
}

TEST_F(StoreCategoriesPageTest, BranchesOpenByTapAndSpaceAndTheSearchKeepsAncestors) {
    putGrocery();
    openPage();
    EXPECT_EQ(label("categoriesStatus"), "6 categories on this device");
    // Only the root starts open, so the four categories further down are not listed yet.
    EXPECT_EQ(shown(), (QStringList{"Categories \u2212", "Food +", "Drinks +"}));
    // Counts direct children only: Fruit and Veg make 2, and Mango under Fruit is not added.
    EXPECT_EQ(cellOf(1, "categoryChilds"), "2");
    EXPECT_EQ(page_->rowWidget(1)->findChild<QLabel *>("categoryChilds")->toolTip(), "Childs");
    EXPECT_EQ(page_->rowWidget(1)->findChild<QLabel *>("categoryProducts")->toolTip(), "Products");
    click(1);
    EXPECT_EQ(shown(), (QStringList{"Categories \u2212", "Food \u2212", "Fruit +", "Veg \u00b7", "Drinks +"}));
    // The keyboard: Space on a focused row, Tab on to its menu.
    QWidget *fruit = page_->rowWidget(2);
    // Space opens the branch and rebuilds the rows, so this pointer is not used after the key
    // press; the focus check asks for row 2 again.
    fruit->setFocus();
    QTest::keyClick(fruit, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_TRUE(page_->shownRows()[2].expanded);
    EXPECT_EQ(shown().mid(2, 2), (QStringList{"Fruit \u2212", "Mango \u00b7"}));
    QWidget *focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused, page_->rowWidget(2)) << "the rebuilt row keeps the focus";
    QTest::keyClick(focused, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "categoryMenu");
    EXPECT_EQ(QApplication::focusWidget()->toolTip(), "Options");
    // A leaf does nothing when tapped.
    click(4);
    // The set holds the root as 0, then Food and Fruit. Mango's id 4 is absent because tapping a
    // leaf adds nothing.
    EXPECT_EQ(page_->expandedIds(), (std::set<int64_t>{0, 1, 2}));
    // Tea's products: green; Drinks has none: blue.
    click(5);
    EXPECT_EQ(cellOf(6, "categoryProducts"), "2");
    // Closes Drinks again, as the search for "drink" below needs it out of the open set.
    click(5);

    auto *field = page_->findChild<QLineEdit *>("categoriesSearch");
    field->setFocus();
    QTest::keyClicks(field, "mango");
    // Only Mango matches. Food and Fruit stay as the path to it, while its relative Veg and the
    // Drinks branch go.
    EXPECT_EQ(shown(), (QStringList{"Categories \u2212", "Food \u2212", "Fruit \u2212", "Mango \u00b7"}));
    field->clear();
    // Spaces around the text and its case are ignored, and the local name is searched too: "Sabzi"
    // is stored on Veg alone.
    QTest::keyClicks(field, " SABZI ");
    EXPECT_EQ(shown(), (QStringList{"Categories \u2212", "Food \u2212", "Veg \u00b7"}));
    field->clear();
    QTest::keyClicks(field, "drink");
    // Drinks matches but Tea does not, so no child is listed and the line keeps its plus.
    EXPECT_EQ(shown(), (QStringList{"Categories \u2212", "Drinks +"}));
    // Tapped during the search, Drinks stays closed; the stored set opens it.
    click(5);
    EXPECT_EQ(shown(), (QStringList{"Categories \u2212", "Drinks +"}));
    field->clear();
    // With the search gone the stored set decides again: Food and Fruit were open all along, and
    // Drinks was added by the tap made during the search.
    EXPECT_EQ(shown(), (QStringList{"Categories \u2212", "Food \u2212", "Fruit \u2212", "Mango \u00b7", "Veg \u00b7",
                                    "Drinks \u2212", "Tea \u00b7"}));
    // A reload keeps the search and the open branches.
    QTest::keyClicks(field, "tea");
    QTest::mouseClick(page_->findChild<QToolButton *>("categoriesReload"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return !page_->loading(); }));
    EXPECT_EQ(shown(), (QStringList{"Categories \u2212", "Drinks \u2212", "Tea \u00b7"}));
    // The searches and the reload left the set as the taps made it: the three from before, plus
    // Drinks.
    EXPECT_EQ(page_->expandedIds(), (std::set<int64_t>{0, 1, 2, 5}));
}

TEST_F(StoreCategoriesPageTest, MenusAndDeleteGuards) {
    putGrocery();
    put(cat(7, 6, "Green Tea"));  // Tea has products and a child
    openPage();
    // Food has to be open before Fruit can be clicked, hence the order. Together the three clicks
    // bring every category but Green Tea into view.
    click(1);
    click(2);
    click(5);
    // Food has children but no products, so it may take another child. Tea has products, so its
    // menu lacks the add entry even though a child already sits under it.
    EXPECT_EQ(menuLabels(1), (QStringList{"Add a new category into: Food", "Edit", "Delete"}));
    EXPECT_EQ(menuLabels(6), (QStringList{"Edit", "Delete"}));

    // Tea fails both guards, with two products and one child, and the products text is the one
    // expected: that check answers first. Food is refused for Fruit and Veg, Fruit for Mango
    // alone.
    const struct {
        int64_t id;
        const char *text;
    } refusals[] = {
        {6, "Cannot delete \u2014 2 product(s) use this category."},
        {1, "Cannot delete \u2014 2 child categories exist."},
        {2, "Cannot delete \u2014 1 child category exist."},
    };
    for (const auto &r : refusals) {
        choose(r.id, "delete");
        // The text is part of the condition because the bar from the round before may still be the
        // last one.
        ASSERT_TRUE(pollUntil([&] { return snacks.last() && snacks.last()->text == r.text; })) << r.text;
        EXPECT_EQ(snacks.last()->colour, QColor::fromRgba(app_snack_bar::kWarning));
        // The refusal comes in place of the question, so the user is never asked to confirm a
        // delete that cannot happen.
        EXPECT_FALSE(shownDialogNamed("confirmDeleteDialog"));
    }
    EXPECT_TRUE(queued("category.delete").empty());

    choose(4, "delete");
    QDialog *ask = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (ask = shownDialogNamed("confirmDeleteDialog")) != nullptr; }));
    EXPECT_EQ(ask->findChild<QLabel *>("confirmDeleteText")->text(), "Delete category \"Mango\"?");
    QTest::mouseClick(ask->findChild<QPushButton *>("confirmDelete"), Qt::LeftButton);
    // Seven rows were stored, counting Green Tea; six are left once Mango is gone.
    ASSERT_TRUE(pollUntil([&] { return page_->rows().size() == 6 && !page_->loading(); }));
    ASSERT_EQ(queued("category.delete").size(), 1u);
    EXPECT_EQ(queued("category.delete").front().dump(), R"({"id":4})");
    EXPECT_FALSE(row(4));
    // Fruit lost its only child.
    EXPECT_EQ(cellOf(2, "categoryChilds"), "0");
    EXPECT_EQ(page_->shownRows()[2].glyph(), "\u00b7");
}

TEST_F(StoreCategoriesPageTest, AChildUnderACollapsedParentOpensItAfterTheReload) {
    putGrocery();
    openPage();
    // Fixes the starting point: Drinks is closed, so its opening later can only come from the
    // save.
    EXPECT_EQ(page_->expandedIds().count(5), 0u);
    choose(5, "add");
    CategoryDialog *d = waitDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->parentPicker()->field()->text(), "Drinks");
    EXPECT_EQ(d->parentPicker()->decorated()->decoration().helperText,
              "None = Top Level \u00b7 type to filter \u00b7 pick parent for Child");
    auto *name = d->findChild<QLineEdit *>("categoryName");
    ASSERT_TRUE(pollUntil([&] { return name->hasFocus(); }));
    QTest::keyClicks(name, "Coffee");
    // Return in the name field moves on to the local name and does not save the dialog.
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(d->findChild<QLineEdit *>("categoryNameLocal")->hasFocus());
    save(d);
    // The save opens the parent, then reads the rows again: the tree shows once that read ends.
    ASSERT_TRUE(pollUntil([&] { return page_->rows().size() == 7 && !page_->loading() && shown().size() == 5; }))
        << shown().join(QStringLiteral(", ")).toStdString();
    ASSERT_EQ(queued("category.upsert").size(), 1u);
    EXPECT_EQ(sentWithoutNewId(queued("category.upsert").front()),
              R"({"name":"Coffee","name_local":null,"parent_id":5,"sort_order":0,"product_count":0})");
    EXPECT_EQ(page_->expandedIds().count(5), 1u);
    // Coffee and Tea both have sort order 0, so the name puts Coffee first.
    EXPECT_EQ(shown(), (QStringList{"Categories \u2212", "Food +", "Drinks \u2212", "Coffee \u00b7", "Tea \u00b7"}));

    // A parent made offline (a negative id) opens the same way.
    goOffline();
    put(cat(-9, std::nullopt, "Offline Made", 9));
    // The row was written straight to the table, behind the page's back, so the page has to read
    // again before its menu can be opened.
    awaitOrFail(page_->load());
    choose(-9, "add");
    ASSERT_TRUE((d = waitDialog()));
    QTest::keyClicks(d->findChild<QLineEdit *>("categoryName"), "Child");
    save(d);
    // Seven rows plus the offline parent and its child make 9; the five lines from before plus
    // these two make 7.
    ASSERT_TRUE(pollUntil([&] { return page_->rows().size() == 9 && !page_->loading() && shown().size() == 7; }))
        << shown().join(QStringLiteral(", ")).toStdString();
    // The child is queued with the parent's negative id just as it stands.
    EXPECT_EQ(queued("category.upsert").back()["parent_id"], -9);
    EXPECT_EQ(page_->expandedIds().count(-9), 1u);
    EXPECT_EQ(shown().mid(5), (QStringList{"Offline Made \u2212", "Child \u00b7"}));
}

TEST_F(StoreCategoriesPageTest, ThePickerOfAnEditLeavesOutTheCategoryAndItsSubtree) {
    putGrocery();
    Json kept = cat(8, std::nullopt, "Zero Parent", 3);
    // A stored parent of 0 also means the top level, but it is a different value from null and
    // must survive an edit.
    kept["parent_id"] = 0;
    put(kept);
    openPage();
    choose(1, "edit");
    CategoryDialog *d = waitDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Edit Product Category");
    EXPECT_EQ(d->findChild<QLineEdit *>("categoryName")->text(), "Food");
    QStringList offered;
    // The labels carry a prefix that shows the depth in the tree; it is taken off so that bare
    // names are compared.
    for (const auto &o : d->parentPicker()->options()) offered << category_tree::removePrefix(o.label);
    EXPECT_EQ(offered.value(0), "None (Top Level)");
    // Offering any of these would let Food be moved under itself or its own descendant, which
    // would close the tree into a loop.
    for (const char *gone : {"Food", "Fruit", "Veg", "Mango"}) EXPECT_FALSE(offered.contains(gone)) << gone;
    EXPECT_TRUE(offered.contains("Drinks"));
    d->reject();
    // Without this wait, the next waitDialog could pick up the dialog that is still closing.
    ASSERT_TRUE(pollUntil([&] { return !shownDialog<CategoryDialog>(); }));

    // An edit that keeps a stored 0 sends 0, with the row's sort order.
    choose(8, "edit");
    ASSERT_TRUE((d = waitDialog()));
    save(d);
    ASSERT_TRUE(pollUntil([&] { return queued("category.upsert").size() == 1; }));
    EXPECT_EQ(queued("category.upsert").front().dump(),
              R"({"id":8,"name":"Zero Parent","name_local":null,"parent_id":0,"sort_order":3})");
}

TEST_F(StoreCategoriesPageTest, AParentWithProductsIsRefusedUnderThePicker) {
    put(cat(1, std::nullopt, "Food"));
    putProduct(100, 1);
    openPage();
    // Food's own menu has no add entry because of its product, so the test takes the other way in:
    // the top level button, with Food then picked as the parent.
    EXPECT_EQ(menuLabels(1), (QStringList{"Edit", "Delete"}));
    QTest::mouseClick(page_->findChild<QPushButton *>("categoriesAddTop"), Qt::LeftButton);
    CategoryDialog *d = waitDialog();
    ASSERT_TRUE(d);
    QTest::keyClicks(d->findChild<QLineEdit *>("categoryName"), "Snacks");
    QLineEdit *parentField = d->parentPicker()->field();
    parentField->setFocus();
    // The field already holds the text of the current choice; selecting it makes the typed name
    // replace it. Return then takes the match.
    parentField->selectAll();
    QTest::keyClicks(parentField, "Food");
    QTest::keyClick(parentField, Qt::Key_Return);
    ASSERT_EQ(d->parentId(), std::optional<int64_t>(1));
    save(d);
    const QString refused = "Sorry, you can't add a category under Food because this category already has products.";
    // The refusal comes on saving, not on picking: the line above shows that the picker accepted
    // Food. The dialog stays open with the text under the picker, and nothing is queued.
    ASSERT_TRUE(pollUntil([&] { return d->fieldErrors().value("parent_id") == refused; }));
    EXPECT_EQ(d->parentPicker()->decorated()->decoration().errorText, refused);
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(queued("category.upsert").empty());
    // Back to the top level: the message goes and the save passes.
    parentField->setFocus();
    parentField->selectAll();
    // An emptied field confirmed with Return means no parent.
    QTest::keyClick(parentField, Qt::Key_Backspace);
    QTest::keyClick(parentField, Qt::Key_Return);
    EXPECT_EQ(d->parentId(), std::nullopt);
    // Changing the parent is enough to clear the error; no second save is needed for that.
    EXPECT_TRUE(d->fieldErrors().isEmpty());
    save(d);
    ASSERT_TRUE(pollUntil([&] { return queued("category.upsert").size() == 1; }));
    EXPECT_EQ(queued("category.upsert").front()["parent_id"], nullptr);
}

TEST_F(StoreCategoriesPageTest, APickedImageIsKeptAsACopyAndAFailedCopyKeepsTheEarlierOne) {
    // The clock is set because the copy is named after its milliseconds, which makes the path
    // below predictable. The file's extension keeps its case, so .PNG stays .PNG.
    env.clock()->setMillis(1772359200000);
    put(cat(1, std::nullopt, "Food"));
    openPage();
    files.fake->answers.push_back(writePicture(dataPath("picked/Food.PNG"), Qt::red));
    choose(1, "edit");
    CategoryDialog *d = waitDialog();
    ASSERT_TRUE(d);
    auto *button = d->findChild<QPushButton *>("categoryImageButton");
    EXPECT_EQ(button->text(), "Add Image");
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return d->pickedPath().has_value(); }));
    EXPECT_EQ(button->text(), "Change Image");
    save(d);
    ASSERT_TRUE(pollUntil([&] { return queued("category.upsert").size() == 1 && !page_->loading(); }));
    const QString copy = dataPath("category_images/7/cat_1772359200000.PNG");
    EXPECT_TRUE(QFileInfo(copy).isFile());
    Json sent = queued("category.upsert").front();
    EXPECT_EQ(sent["local_image_path"], copy.toStdString());
    // Both the path and the data URI come from the copy, not from the file the user picked, so the
    // category does not depend on that file staying where it was.
    EXPECT_EQ(sent["Category_Image"], img::brandImageDataUri(copy)->toStdString());
    EXPECT_EQ(row(1).value()["local_image_path"], copy.toStdString());

    // The copy fails now (a file stands where the store's folder goes): the copy made
    // before stays the category's image and is sent again.
    QDir(dataPath("category_images/7")).removeRecursively();
    // The folder has to be removed first, as a file cannot be created under the name of an
    // existing folder.
    QFile blocker(dataPath("category_images/7"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString older = writePicture(dataPath("older/cat_1.png"), Qt::green);
    awaitOrFail(AppDatabase::instance().execute("UPDATE catalog_categories SET local_image_path = ? WHERE id = 1",
                                                sqldb::args(older.toStdString())));
    // The older path was set by SQL, so the page must read it before the edit dialog is opened on
    // that row.
    awaitOrFail(page_->load());
    files.fake->answers.push_back(writePicture(dataPath("picked/new.png"), Qt::blue));
    choose(1, "edit");
    ASSERT_TRUE((d = waitDialog()));
    QTest::mouseClick(d->findChild<QPushButton *>("categoryImageButton"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return d->pickedPath().has_value(); }));
    save(d);
    ASSERT_TRUE(pollUntil([&] { return queued("category.upsert").size() == 2; }));
    sent = queued("category.upsert").back();
    EXPECT_EQ(sent["local_image_path"], older.toStdString());
    EXPECT_EQ(sent["Category_Image"], img::brandImageDataUri(older)->toStdString());
    // The save goes through all the same; the user is told separately that the new picture could
    // not be copied and the earlier one was kept.
    ASSERT_TRUE(pollUntil([&] {
        return snacks.last() && snacks.last()->text == catalog_page_flows::kCopyFailedKept.toStdString();
    }));
    EXPECT_EQ(row(1).value()["local_image_path"], older.toStdString());
}

TEST_F(StoreCategoriesPageTest, AFailedReadShowsItsTextInPlaceOfTheSpinner) {
    // Dropped before the page is made, so that its very first read fails. openPage is not used
    // here because it expects a root row to appear.
    awaitOrFail(AppDatabase::instance().execute("DROP TABLE catalog_categories"));
    page_ = new StoreCategoriesPage(kStore, page);
    page_->show();
    ASSERT_TRUE(pollUntil([&] { return !page_->loading(); }));
    auto *error = page_->findChild<QLabel *>("categoriesError");
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());
    // Only the opening words are fixed; whatever follows them is printed if the check fails.
    EXPECT_TRUE(error->text().startsWith(StoreCategoriesPage::Texts::readFailed)) << error->text().toStdString();
    EXPECT_FALSE(page_->findChild<QWidget *>("categoriesSpinner")->isVisible());
}

// Online, each save is pushed at once and the marketplace gives the category its own id:
// the tree follows the move, so the open branch stays open and a child added through the
// moved row's menu goes under the server's id.
TEST_F(StoreCategoriesPageTest, ThePushMovesANewCategoryAndTheTreeFollows) {
    openPage();
    choose(0, "add");
    CategoryDialog *d = waitDialog();
    ASSERT_TRUE(d);
    QTest::keyClicks(d->findChild<QLineEdit *>("categoryName"), "Dry Fruits");
    save(d);
    // Reads the page's rows anew on each call, so it sees an id change. A name not found gives 0,
    // so a test for more than 0 rules out both a missing row and one that still has its negative
    // local id.
    const auto idOf = [&](const char *name) -> int64_t {
        for (const Json &r : page_->rows())
            if (r["name"] == name) return r["id"].get<int64_t>();
        return 0;
    };
    // Both conditions are needed: the queue is empty and the page itself already shows the new id.
    // The limit is a long one because the push has to run to its end.
    ASSERT_TRUE(pollUntil([&] { return pendingRows() == 0 && idOf("Dry Fruits") > 0; }, std::chrono::seconds(20)));
    // Taken only after the move; an id read earlier would be the local one, which no longer names
    // a row.
    const int64_t parent = idOf("Dry Fruits");
    ASSERT_TRUE(page_->rowWidget(parent));

    choose(parent, "add");
    ASSERT_TRUE((d = waitDialog()));
    QTest::keyClicks(d->findChild<QLineEdit *>("categoryName"), "Cashews");
    save(d);
    ASSERT_TRUE(pollUntil([&] { return pendingRows() == 0 && idOf("Cashews") > 0; }, std::chrono::seconds(20)));
    EXPECT_EQ(queued("category.upsert").back()["parent_id"], parent);
    EXPECT_TRUE(page_->expandedIds().count(parent));
    // The row's data can be there before its widget is, so the widget gets a wait of its own.
    EXPECT_TRUE(pollUntil([&] { return page_->rowWidget(idOf("Cashews")) != nullptr; }));
}

} // namespace store_categories_page_test

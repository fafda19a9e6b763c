// Offscreen renders of step 1 and its dialogs at both window sizes, written into the temp
// render folder to look at: the step with a fixed and a custom type, the add-brand and
// add-category dialogs showing an error, the unit modal empty and listed, the unit dialog.
#include "../../../../core/widgets/render_util.h"
#include "core/theme/app_theme.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "features/store/products/editor/product_edit_details_step.h"
#include "product_catalog_dialogs_fixture.h"

#include "core/widgets/pickers/category_parent_picker.h"

#include <QAbstractItemView>
#include <QFile>

namespace product_edit_details_render_test {

using namespace product_edit_test;
using namespace std::chrono_literals;
namespace units = product_unit_dialogs;

namespace {

// Every test below goes through both sizes in one run, so a pass must close its dialogs and clear
// whatever rows would change what the second pass shows.
const QSize kSizes[] = {{1280, 800}, {1920, 1080}};

// 1280 by 800 becomes "1280x800". The tag ends each picture's name, which keeps the two passes
// from writing to the same file.
QString tag(const QSize &s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }

class ProductEditDetailsRenderTest : public CatalogDialogsFixture {
protected:
    // The theme is applied before the base set-up runs, so whatever that creates is styled from
    // the start. The tests rely on the seeded rows by id: brand 40 and categories 5 and 6.
    void SetUp() override {
        AppTheme::light().apply(qApp);
        CatalogDialogsFixture::SetUp();
        seedCatalog();
    }
    // The window has its size before the editor opens in it, and the editor is then given the same
    // size explicitly. On false the editor was not opened and must not be used.
    bool openAt(const QSize &size, std::optional<LocalProduct> product = std::nullopt) {
        root->resize(size);
        if (!openEditor(std::move(product))) return false;
        editor->resize(size);
        testing_support::spinFor(200ms);  // layouts and the first focus settle
        return true;
    }
    // Over the middle of the window, as the desktop places it (the offscreen screen is
    // smaller than the window and would push it aside).
    void save(const QString &name, const QList<QWidget *> &overlays = {}) {
        // The wait comes before the placing, because the offsets below use each overlay's size and
        // a pending layout could still change it. A dialog 480 wide over the 1280 window lands at
        // x = (1280 - 480) / 2 = 400.
        testing_support::spinFor(250ms);
        for (QWidget *d : overlays)
            d->move(root->mapToGlobal(QPoint((root->width() - d->width()) / 2, (root->height() - d->height()) / 2)));
        // Only the file's existence is checked here. How the picture looks is judged by whoever
        // opens it.
        const QString path = render_util::saveComposite(root, overlays, name);
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    }
    // Every child of `w` lies inside it: nothing is cut off at its edges (what scrolls
    // inside a scroll area may lie beyond it).
    static void expectInside(QWidget *w) {
        // The walk starts at the parent, so a scroll area itself is still checked while its
        // viewport and contents are excused. It stops at `w`, so scroll areas further out excuse
        // nothing.
        const auto scrolled = [w](QWidget *c) {
            for (QWidget *p = c->parentWidget(); p && p != w; p = p->parentWidget())
                if (qobject_cast<QAbstractScrollArea *>(p)) return true;
            return false;
        };
        for (QWidget *child : w->findChildren<QWidget *>()) {
            // isVisibleTo asks whether the child would show along with `w`, which leaves out
            // deliberately hidden fields. Child windows are skipped because they have a screen
            // position of their own.
            if (!child->isVisibleTo(w) || child->isWindow() || scrolled(child)) continue;
            // The rectangle is brought into the coordinates of `w`, however deeply the child is
            // nested. A child 100 wide at x = 450 covers 450 to 549 and fails in a dialog 500
            // wide, which ends at 499.
            const QRect r(child->mapTo(w, QPoint(0, 0)), child->size());
            EXPECT_TRUE(w->rect().contains(r)) << child->objectName().toStdString() << " of "
                                                << w->objectName().toStdString();
        }
    }
};

} // namespace

TEST_F(ProductEditDetailsRenderTest, StepOneWithAFixedAndACustomType) {
    int64_t id = 920;
    for (const QSize &size : kSizes) {
        ++id;
        // The first pass stores product 921 with SKU 7-921, the second 922 with 7-922, so the
        // passes do not share a product.
        const LocalProduct stored = storedProduct({{"id", id}, {"name", "Masala Tea 250 g"}, {"sku", "7-" + std::to_string(id)},
                                                   {"category_id", 6}, {"brand_id", 40}, {"tags", "tea, chai"}});
        ASSERT_TRUE(openAt(size, stored));
        save(QStringLiteral("product_details_fixed_") + tag(size));
        // The drop-down is a class template, which cannot carry Qt's own type information, so it
        // is looked up by name as a plain widget and then cast.
        auto *type = dynamic_cast<PosDropdownButtonFormField<QString> *>(editor->stepBodyWidget()->findChild<QWidget *>(
            QString::fromLatin1(product_edit_details::kTypeDropdown)));
        ASSERT_NE(type, nullptr);
        type->button()->setFocus();
        QTest::keyClick(type->button(), Qt::Key_Return);
        // The next keys go to the menu's list, so it has to be showing first. End then lands on
        // the last entry, the one that turns on custom mode.
        ASSERT_TRUE(pollUntil([&] { return type->button()->view()->isVisible(); }));
        QTest::keyClick(type->button()->view(), Qt::Key_End);
        QTest::keyClick(type->button()->view(), Qt::Key_Return);
        ASSERT_TRUE(pollUntil([&] { return editor->form().customProductType; }));
        auto *custom = editor->stepBodyWidget()->findChild<QLineEdit *>(
            QString::fromLatin1(product_edit_details::kCustomTypeField));
        ASSERT_NE(custom, nullptr);
        QTest::keyClicks(custom, "Open Box Plus");
        save(QStringLiteral("product_details_custom_") + tag(size));
        // Deleting the editor also clears the guarded pointer to it, so the next size opens a
        // fresh one.
        delete editor.data();
    }
}

TEST_F(ProductEditDetailsRenderTest, TheAddDialogsWithAnError) {
    // Products directly in Snacks make it a forbidden parent, which is what brings up the error in
    // the category dialog further down.
    awaitOrFail(db().execute("UPDATE catalog_categories SET product_count = 3 WHERE id = 5"));
    for (const QSize &size : kSizes) {
        ASSERT_TRUE(openAt(size));
        // The flow is started without the step's add button and runs alongside the test. Its
        // `done` flag tells when it has ended.
        auto brand = start(product_named_add::quickAddNamed(editor.data(), CatalogLookup::brands, "Add Brand"));
        auto *d = waitForDialog<NamedItemAddDialog>();
        ASSERT_NE(d, nullptr);
        // The seeded brand is "Acme". The check ignores case, so this name is refused as a
        // duplicate.
        QTest::keyClicks(d->nameField(), "acme");
        QTest::mouseClick(d->addButton(), Qt::LeftButton);
        // The check has answered once there is an error and the button is enabled again. The short
        // wait after it lets the added error line be laid out before the edges are measured.
        ASSERT_TRUE(pollUntil([&] { return !d->fieldErrors().isEmpty() && d->addButton()->isEnabled(); }));
        testing_support::spinFor(100ms);
        expectInside(d);
        save(QStringLiteral("product_details_add_brand_error_") + tag(size), {d});
        d->reject();
        // Both dialogs are of the same class, so the brand flow must be over before the next one
        // starts. Otherwise the wait below could pick up the old dialog.
        ASSERT_TRUE(pollUntil([&] { return brand->done; }));

        auto category = start(product_named_add::quickAddNamed(editor.data(), CatalogLookup::categories, "Add Category"));
        d = waitForDialog<NamedItemAddDialog>();
        ASSERT_NE(d, nullptr);
        QTest::keyClicks(d->nameField(), "Nuts");
        QLineEdit *parent = d->parentPicker()->field();
        parent->setFocus();
        // Selecting everything makes the typed name replace the text the picker already shows
        // instead of being added to it.
        parent->selectAll();
        QTest::keyClicks(parent, "Snacks");
        QTest::keyClick(parent, Qt::Key_Return);
        QTest::mouseClick(d->addButton(), Qt::LeftButton);
        ASSERT_TRUE(pollUntil([&] { return !d->fieldErrors().isEmpty() && d->addButton()->isEnabled(); }));
        testing_support::spinFor(100ms);
        expectInside(d);
        save(QStringLiteral("product_details_add_category_error_") + tag(size), {d});
        d->reject();
        ASSERT_TRUE(pollUntil([&] { return category->done; }));
        delete editor.data();
    }
}

TEST_F(ProductEditDetailsRenderTest, TheUnitModalEmptyAndListedAndTheUnitDialog) {
    for (const QSize &size : kSizes) {
        // The first picture needs a list without units, and the second pass would otherwise still
        // find the eleven rows the first one added.
        awaitOrFail(db().execute("DELETE FROM catalog_units"));
        ASSERT_TRUE(openAt(size));
        // A detached flow leaves nothing to wait on, so its end is seen below by the modal no
        // longer being shown.
        async::detached(units::openManageUnitsModal(editor.data(), [](std::optional<int64_t>) {}));
        auto *modal = waitForDialog<ManageUnitsDialog>();
        ASSERT_NE(modal, nullptr);
        ASSERT_TRUE(pollUntil([&] { return !modal->loading(); }));
        expectInside(modal);
        save(QStringLiteral("product_units_modal_empty_") + tag(size), {modal});
        modal->reject();
        ASSERT_TRUE(pollUntil([] { return !shownDialog<ManageUnitsDialog>(); }));
        delete editor.data();

        // The rows vary what a line has to show: three decimals, no decimals given, no full name.
        // The eight after them run through 0 to 3 decimals twice and lengthen the list.
        putRow("catalog_units", {{"id", 30}, {"name", "KG"}, {"full_name", "Kilo Gram"}, {"decimal_places", 3}});
        putRow("catalog_units", {{"id", 31}, {"name", "Box"}, {"full_name", "Box"}});
        putRow("catalog_units", {{"id", 32}, {"name", "dozen"}});
        for (int i = 0; i < 8; ++i)
            putRow("catalog_units", {{"id", 40 + i}, {"name", "U" + std::to_string(i)}, {"full_name", "Unit number " + std::to_string(i)},
                                     {"decimal_places", i % 4}});
        // Rice uses unit 30, so the list has one unit in use among unused ones.
        putRow("catalog_products", {{"id", 801}, {"name", "Rice"}, {"unit_id", 30}});
        ASSERT_TRUE(openAt(size));
        async::detached(units::openManageUnitsModal(editor.data(), [](std::optional<int64_t>) {}));
        modal = waitForDialog<ManageUnitsDialog>();
        ASSERT_NE(modal, nullptr);
        ASSERT_TRUE(pollUntil([&] { return !modal->loading(); }));
        expectInside(modal);
        save(QStringLiteral("product_units_modal_listed_") + tag(size), {modal});

        QTest::mouseClick(modal->addButton(), Qt::LeftButton);
        auto *d = waitForDialog<UnitEditDialog>();
        ASSERT_NE(d, nullptr);
        // "kg" differs from the stored "KG" only in case, and the wait below needs that to be
        // refused with an error.
        QTest::keyClicks(d->symbolField(), "kg");
        QTest::mouseClick(d->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(pollUntil([&] { return !d->fieldErrors().isEmpty() && d->saveButton()->isEnabled(); }));
        testing_support::spinFor(100ms);
        expectInside(d);
        save(QStringLiteral("product_units_dialog_error_") + tag(size), {modal, d});
        // The unit dialog was opened from the modal, so it is closed first and the modal only once
        // it has gone.
        d->reject();
        ASSERT_TRUE(pollUntil([] { return !shownDialog<UnitEditDialog>(); }));
        modal->reject();
        ASSERT_TRUE(pollUntil([] { return !shownDialog<ManageUnitsDialog>(); }));
        delete editor.data();
        // Rice goes too, so the next pass does not empty the units while a product still refers to
        // one.
        awaitOrFail(db().execute("DELETE FROM catalog_products"));
    }
}

} // namespace product_edit_details_render_test

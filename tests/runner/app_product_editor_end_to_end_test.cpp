// A new product as a new user adds it on the demo, through the real widgets: the demo
// login, the first store, "Add a Product" in the sidebar, a name typed, "Save & Next",
// chip 8 and "Finish"; the shell shows the product list and the marketplace holds the
// product once.
#include "../core/widgets/render_util.h"
#include "app_fixture.h"
#include "core/widgets/unsaved_changes.h"
#include "core/widgets/pickers/catalog_add_icon_button.h"
#include "core/widgets/pickers/category_parent_picker.h"
#include "features/shell/store_sidebar.h"
#include "features/store/products/editor/product_edit_details_step.h"
#include "features/store/products/editor/product_edit_page.h"
#include "features/store/products/editor/product_named_add_dialog.h"
#include "support/settle.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace app_product_editor_end_to_end_test {

using namespace app_test;

namespace {

// Drives the product editor through its widgets and then compares three places: the editor's form,
// the fake marketplace's entities and pushes, and the local database. Saving goes through a queue,
// so the tests wait for that queue to have no pending rows before they look at the marketplace.
// The helpers give null or a JSON null when something does not come, and the tests assert on that
// before going on.
class AppProductEditorEndToEnd : public AppFixture {
protected:
    // "Add a Product" from the sidebar; the editor once its lists have loaded.
    ProductEditPage *openNewProduct(StoreShell *shell) {
        StoreSidebar *sidebar = shell->storeBody()->sidebar();
        auto *group = sidebar->findChild<QAbstractButton *>(QStringLiteral("sidebarGroup:Products"));
        if (!group) return nullptr;
        QTest::mouseClick(group, Qt::LeftButton);
        // A collapsed sidebar widens on the first click; then the group opens its entries.
        if (!pollUntil([&] { return sidebar->findChild<QWidget *>(QStringLiteral("sidebarGroupEntries:Products")); }))
            return nullptr;
        // The entries can exist and still be hidden, which is the case after a first click that
        // only widened the sidebar. The second click is made only then, so a group already open is
        // not clicked again.
        if (!sidebar->findChild<QWidget *>(QStringLiteral("sidebarGroupEntries:Products"))->isVisible()) {
            // Looked up afresh and not taken from before the click, because the sidebar has
            // changed since.
            group = sidebar->findChild<QAbstractButton *>(QStringLiteral("sidebarGroup:Products"));
            if (!group) return nullptr;
            QTest::mouseClick(group, Qt::LeftButton);
        }
        QAbstractButton *entry = nullptr;
        if (!pollUntil([&] {
                // Searched anew on each poll, as the entry may appear late; it must also be
                // visible to be clicked as a user would.
                entry = sidebar->findChild<QAbstractButton *>(QStringLiteral("sidebar:Products/Add a Product"));
                return entry && entry->isVisible();
            }))
            return nullptr;
        QTest::mouseClick(entry, Qt::LeftButton);
        ProductEditPage *editor = nullptr;
        // The editor's lists are read behind whatever the first sync left on the
        // database worker: a loaded machine may take a while.
        const bool ready = pollUntil(
            [&] {
                editor = qobject_cast<ProductEditPage *>(shell->storeBody()->router()->page());
                // The form can be used once the lists are loaded and the fade-in effect is gone.
                // The cast gives null while the router still shows another page, so that is tested
                // first.
                return editor && editor->openingLoadsDone() && editor->graphicsEffect() == nullptr;
            },
            std::chrono::seconds(30));
        if (!ready) {
            // The poll leaves the last page it saw in editor, so the message can tell which of the
            // three stages was not passed. The null returned then stops the test at the caller's
            // assert.
            ADD_FAILURE() << "the editor did not reach its form: "
                          << (!editor                           ? "not shown"
                              : !editor->openingLoadsDone()     ? "its lists still loading"
                                                                : "still fading in");
            return nullptr;
        }
        return editor;
    }
    // Finds the add dialog for brands and categories alike, so a test must have closed one before
    // it waits for the next.
    static NamedItemAddDialog *shownAddDialog() {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<NamedItemAddDialog *>(w); d && d->isVisible()) return d;
        return nullptr;
    }
    // The add button of step 1 labelled `label`, pressed with Alt+Enter as the keyboard does.
    NamedItemAddDialog *pressAdd(ProductEditPage *editor, const QString &label) {
        auto *button = editor->findChild<CatalogAddIconButton *>(QStringLiteral("catalog_add_") + label);
        if (!button) return nullptr;
        // The key is sent to the button itself, with the focus put there first as it would be for
        // a keyboard user.
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return, Qt::AltModifier);
        NamedItemAddDialog *d = nullptr;
        // The result of the poll is not needed: d stays null when no dialog came, and callers
        // assert on that.
        pollUntil([&] { return (d = shownAddDialog()) != nullptr; });
        return d;
    }
    Json serverItemNamed(int64_t storeId, const char *entity, const std::string &name) {
        for (const Json &item : server.store(storeId).entities.at(entity))
            if (json_util::asText(json_util::get(item, "name")).value_or("") == name) return item;
        // Becomes a JSON null, which callers test with is_null() before reading a field. When
        // several items share the name, the first one is returned.
        return nullptr;
    }

    // The store's products at the marketplace and on this computer named `name`.
    int serverProductsNamed(int64_t storeId, const std::string &name) {
        int n = 0;
        // Counts every match instead of stopping at the first, so a product pushed twice as two
        // items shows up as 2.
        for (const Json &p : server.store(storeId).entities.at("products"))
            if (json_util::asText(json_util::get(p, "name")).value_or("") == name) ++n;
        return n;
    }
    int64_t localProductsNamed(const std::string &name) {
        // Counted by name alone over the whole local table. COUNT gives one row even without a
        // match, so the field can be read directly.
        const Json row = awaitOrFail(AppDatabase::instance().queryFirst(
            "SELECT COUNT(*) AS c FROM catalog_products WHERE name = ?", sqldb::args(name)));
        return row["c"].get<int64_t>();
    }
};

TEST_F(AppProductEditorEndToEnd, ANewProductFromTheSidebarThroughFinishReachesTheMarketplaceOnce) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);
    // Taken before the editor opens, so the total at the end also catches an extra product under
    // some other name.
    const size_t before = server.store(storeId).entities.at("products").size();

    ProductEditPage *editor = openNewProduct(shell);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->titleLabel()->text(), "Add a Product");
    // The demo store's units and categories are the editor's lists.
    EXPECT_FALSE(editor->form().units.empty());
    EXPECT_FALSE(editor->leafCategories().empty());
    // A unit is already chosen before the user touches the form; the test never picks one.
    EXPECT_TRUE(editor->form().unitId.has_value());

    // The name field has the focus: type the name where the keyboard is.
    QLineEdit *name = editor->findChild<QLineEdit *>(QStringLiteral("productName"));
    ASSERT_NE(name, nullptr);
    // The test does not set the focus itself. If the editor did not put it on the name field, the
    // wait fails here and no text goes to the wrong widget.
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == name; }));
    const std::string productName = "Kashmiri Kahwa 100 g";
    QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(productName));
    render_util::saveComposite(view, {}, QStringLiteral("i49e-editor-step1-1280"));

    QTest::mouseClick(editor->forwardButton(), Qt::LeftButton);
    // Steps count from 0, so step 1 is the second one. The wait also covers the save, which has to
    // end before the next click.
    ASSERT_TRUE(pollUntil([&] { return editor->step() == 1 && !editor->saving(); }));
    // Chips count from 0 as well: chip 7 is the eighth and last step, where the forward button
    // reads "Finish".
    QTest::mouseClick(editor->chip(7), Qt::LeftButton);
    EXPECT_EQ(editor->forwardButton()->text(), "Finish");
    QTest::mouseClick(editor->forwardButton(), Qt::LeftButton);

    ASSERT_TRUE(pollUntil([&] { return shell->storeBody()->router()->section() == StoreNavSection::products; },
                          std::chrono::seconds(10)));
    // Both saves of the editor reach the one product.
    ASSERT_TRUE(pollUntil(
        [&] {
            // The product list can show before the pushes are through. No pending row left in the
            // queue means the marketplace can be checked.
            const Json row = awaitOrFail(AppDatabase::instance().queryFirst(
                "SELECT COUNT(*) AS c FROM sync_queue WHERE status = 'pending'"));
            return row["c"].get<int64_t>() == 0;
        },
        std::chrono::seconds(20)));
    // The name must occur once there, the total must grow by exactly one, and the local table must
    // hold one row. A second save that made a new product instead of updating the first would give
    // 2 in these counts.
    EXPECT_EQ(serverProductsNamed(storeId, productName), 1);
    EXPECT_EQ(server.store(storeId).entities.at("products").size(), before + 1);
    EXPECT_EQ(localProductsNamed(productName), 1);
    int upserts = 0;
    for (const auto &p : server.store(storeId).pushes)
        if (p.op == "product.upsert") ++upserts;
    // One push comes from "Save & Next" and one from "Finish". Two upserts with one product show
    // that the second updated what the first created.
    EXPECT_EQ(upserts, 2);
}

} // namespace

namespace {

TEST_F(AppProductEditorEndToEnd, ABrandAndAChildCategoryAddedFromStepOneReachTheMarketplaceWithTheProduct) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);
    ProductEditPage *editor = openNewProduct(shell);
    ASSERT_NE(editor, nullptr);
    // The parent is taken from the marketplace's own data, so its id is the expected value both
    // for the picker and for the saved category.
    const Json beverages = serverItemNamed(storeId, "categories", "Beverages");
    ASSERT_FALSE(beverages.is_null());

    QLineEdit *name = editor->findChild<QLineEdit *>(QStringLiteral("productName"));
    ASSERT_NE(name, nullptr);
    // The name is typed before the add dialogs open, so the product saved later also shows that a
    // typed value outlives both dialogs.
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == name; }));
    const std::string productName = "Nilgiri Herbal Tea 100 g";
    QTest::keyClicks(name, QString::fromStdString(productName));

    // "Add Brand": a name, Enter to "Add", Enter.
    NamedItemAddDialog *d = pressAdd(editor, QStringLiteral("Add Brand"));
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == d->nameField(); }));
    QTest::keyClicks(d->nameField(), "Nilgiri Estate");
    QTest::keyClick(d->nameField(), Qt::Key_Return);
    // Checked without a poll: Enter in the name field has to move the focus at once and must not
    // add the brand yet. Only the second Enter, on the button, adds it.
    ASSERT_EQ(QApplication::focusWidget(), d->addButton());
    QTest::keyClick(d->addButton(), Qt::Key_Return);
    // The dialog's result reaches the form after the key press has returned, hence the wait.
    ASSERT_TRUE(pollUntil([&] { return editor->form().brandId.has_value(); }));
    auto *brand = editor->findChild<QWidget *>(QString::fromLatin1(product_edit_details::kBrandPicker));
    ASSERT_NE(brand, nullptr);
    // The form holding an id is not enough; the picker must also show the new brand's name to the
    // user.
    ASSERT_TRUE(pollUntil([&] {
        auto *field = editor->findChild<QLineEdit *>(QStringLiteral("searchable_id_picker"));
        return field && field->text() == "Nilgiri Estate";
    }));

    // "Add Category": a name, the parent typed and taken with Enter, then "Add".
    d = pressAdd(editor, QStringLiteral("Add Category"));
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == d->nameField(); }));
    QTest::keyClicks(d->nameField(), "Herbal Tea");
    QTest::keyClick(d->nameField(), Qt::Key_Return);
    // With a parent to choose, Enter in the name field goes to the parent picker first and not
    // straight to "Add".
    ASSERT_EQ(QApplication::focusWidget(), d->parentPicker()->field());
    // The field may already show a choice; selecting it makes the typed name replace it.
    d->parentPicker()->field()->selectAll();
    QTest::keyClicks(d->parentPicker()->field(), "Beverages");
    QTest::keyClick(d->parentPicker()->field(), Qt::Key_Return);
    // Compares the id and not the text, so a field that merely shows "Beverages" without having
    // taken it would fail.
    ASSERT_EQ(d->parentPicker()->value(), beverages["id"].get<int64_t>());
    // The pick moves the focus on once the picker's list has closed.
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == d->addButton(); }));
    render_util::saveComposite(view, {d}, QStringLiteral("i50-walk-add-category"));
    QTest::keyClick(d->addButton(), Qt::Key_Return);
    ASSERT_TRUE(pollUntil([&] { return editor->form().categoryId.has_value(); }));
    // The leaf picker shows the new category, so it counts as one that a product can be put in.
    ASSERT_TRUE(pollUntil([&] {
        auto *field = editor->findChild<QLineEdit *>(QStringLiteral("category_leaf_picker"));
        return field && field->text() == "Herbal Tea";
    }));
    render_util::saveComposite(view, {}, QStringLiteral("i50-walk-step1"));

    QTest::mouseClick(editor->forwardButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return editor->step() == 1 && !editor->saving(); }));
    ASSERT_TRUE(pollUntil(
        [&] {
            // The brand, the category and the product are pushed separately; only with no row
            // pending can all three be expected on the marketplace.
            const Json row = awaitOrFail(AppDatabase::instance().queryFirst(
                "SELECT COUNT(*) AS c FROM sync_queue WHERE status = 'pending'"));
            return row["c"].get<int64_t>() == 0;
        },
        std::chrono::seconds(20)));

    const Json serverBrand = serverItemNamed(storeId, "brands", "Nilgiri Estate");
    const Json serverCategory = serverItemNamed(storeId, "categories", "Herbal Tea");
    ASSERT_FALSE(serverBrand.is_null());
    ASSERT_FALSE(serverCategory.is_null());
    // The marketplace's ids have to be positive for both new items before they are compared with
    // what the product refers to.
    EXPECT_GT(serverBrand["id"].get<int64_t>(), 0);
    EXPECT_GT(serverCategory["id"].get<int64_t>(), 0);
    EXPECT_EQ(serverCategory["parent_id"], beverages["id"]);
    EXPECT_EQ(serverProductsNamed(storeId, productName), 1);
    const Json product = serverItemNamed(storeId, "products", productName);
    ASSERT_FALSE(product.is_null());
    // The brand and the category were added before the product was saved. Its references must
    // match the ids the marketplace holds for them, whatever ids the form had when they were
    // picked.
    EXPECT_EQ(product["brand_id"], serverBrand["id"]);
    EXPECT_EQ(product["category_id"], serverCategory["id"]);
    EXPECT_EQ(product["brand_name"], "Nilgiri Estate");
    EXPECT_EQ(product["category_name"], "Herbal Tea");
}

// A brand added from step one keeps its name through every later save: after the push
// moved it to its server id, "Save" sends the brand with its name each time, the picker
// still shows it, and after a sync the product list names it.
TEST_F(AppProductEditorEndToEnd, EverySaveAfterTheBrandsPushSendsTheBrandsName) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);
    ProductEditPage *editor = openNewProduct(shell);
    ASSERT_NE(editor, nullptr);
    QLineEdit *name = editor->findChild<QLineEdit *>(QStringLiteral("productName"));
    ASSERT_NE(name, nullptr);
    const std::string productName = "Kodai Honey 250 g";
    name->setFocus();
    QTest::keyClicks(name, QString::fromStdString(productName));
    NamedItemAddDialog *d = pressAdd(editor, QStringLiteral("Add Brand"));
    ASSERT_NE(d, nullptr);
    QTest::keyClicks(d->nameField(), "Kodai Hills");
    QTest::mouseClick(d->addButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return editor->form().brandId.has_value(); }));

    // Waits for two things, because an empty queue alone could also mean that a running save has
    // not queued its push yet. It returns the result instead of asserting, so the caller's message
    // can name the save that got stuck.
    const auto drained = [&] {
        return pollUntil(
            [&] {
                const Json row = awaitOrFail(AppDatabase::instance().queryFirst(
                    "SELECT COUNT(*) AS c FROM sync_queue WHERE status = 'pending'"));
                return row["c"].get<int64_t>() == 0 && !editor->saving();
            },
            std::chrono::seconds(20));
    };
    // Three saves, each once the one before has reached the marketplace.
    for (int save = 0; save < 3; ++save) {
        // Nothing is edited between the rounds, yet each click has to send an upsert of its own,
        // as the count of 3 below requires.
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(drained()) << "save " << save;
    }
    std::vector<Json> sent;
    // Kept in the order of the pushes, so index 0 is the first save and index 2 the last.
    for (const auto &p : server.store(storeId).pushes)
        if (p.op == "product.upsert") sent.push_back(p.payload);
    ASSERT_EQ(sent.size(), 3u);
    const Json serverBrand = serverItemNamed(storeId, "brands", "Kodai Hills");
    ASSERT_FALSE(serverBrand.is_null());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i]["brand_name"], "Kodai Hills") << "save " << i;
        // The first save may go out before the brand has its server id, so only its name is
        // checked. For the second and third the brand has been pushed, and they must carry the
        // server's id.
        if (i > 0) EXPECT_EQ(sent[i]["brand_id"], serverBrand["id"]) << "save " << i;
    }
    // The open form has to follow the change of id; with the old one, a further save would refer
    // to a brand the marketplace does not know by that id.
    EXPECT_EQ(editor->form().brandId, json_util::asInt(serverBrand["id"]));
    ASSERT_TRUE(pollUntil([&] {
        auto *field = editor->findChild<QLineEdit *>(QStringLiteral("searchable_id_picker"));
        return field && field->text() == "Kodai Hills";
    }));
    render_util::saveComposite(view, {}, QStringLiteral("office-editor-brand-kept-1280"));
    view->resize(1920, 1080);
    QApplication::processEvents();
    render_util::saveComposite(view, {}, QStringLiteral("office-editor-brand-kept-1920"));
    view->resize(1280, 800);
    QApplication::processEvents();

    // A full sync brings the marketplace's data back to this computer, so the checks after it show
    // that the name also survives the way back and not only the push.
    awaitOrFail(root->sync()->syncAll(), std::chrono::seconds(60));
    EXPECT_EQ(serverItemNamed(storeId, "products", productName)["brand_name"], "Kodai Hills");
    // Id and name are read from the same local row, as the name could be right while the id still
    // pointed elsewhere.
    const Json local = awaitOrFail(AppDatabase::instance().queryFirst(
        "SELECT brand_id, brand_name FROM catalog_products WHERE name = ?", sqldb::args(productName)));
    EXPECT_EQ(local["brand_name"], "Kodai Hills");
    EXPECT_EQ(local["brand_id"], serverBrand["id"]);
}

TEST_F(AppProductEditorEndToEnd, SaveAndNextOpensTheNextStepAtItsTopWithTheFocusOnItsFirstField) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    ASSERT_NE(openFirstListedStore(shell), 0);
    ProductEditPage *editor = openNewProduct(shell);
    ASSERT_NE(editor, nullptr);
    QLineEdit *name = editor->findChild<QLineEdit *>(QStringLiteral("productName"));
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == name; }));
    QTest::keyClicks(name, "Kashmiri Kahwa 100 g");
    auto *body = editor->findChild<QScrollArea *>(QStringLiteral("productEditBody"));
    ASSERT_NE(body, nullptr);
    QScrollBar *bar = body->verticalScrollBar();

    // Step 6 read to its end, then Save & Next: step 7 shows from its top.
    QTest::mouseClick(editor->chip(5), Qt::LeftButton);
    // A step that fits the window has a maximum of 0, and starting at the top would then prove
    // nothing. The wait makes sure there is something to scroll.
    ASSERT_TRUE(pollUntil([&] { return editor->step() == 5 && bar->maximum() > 0; }));
    bar->setValue(bar->maximum());
    QTest::mouseClick(editor->forwardButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return editor->step() == 6 && !editor->saving(); }, std::chrono::seconds(10)));
    // Searched inside the body of the current step, so the field must belong to step 7, which is
    // index 6.
    auto *first = editor->stepBodyWidget()->findChild<QWidget *>(QStringLiteral("settingsHideOnOutOfStock"));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == first; }));
    // Gives a late scroll, such as one following the focus, time to happen; reading the bar at
    // once could see 0 too early.
    testing_support::spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(bar->value(), 0);
    render_util::saveComposite(view, {}, QStringLiteral("editor-step7-after-save-next-1280"));

    // The same from the chips at the larger window.
    view->resize(1920, 1080);
    // Step 4 is scrolled to its end first, so that a position carried over to step 7 would be
    // noticed.
    QTest::mouseClick(editor->chip(3), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return editor->step() == 3 && bar->maximum() > 0; }));
    bar->setValue(bar->maximum());
    QTest::mouseClick(editor->chip(6), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return editor->step() == 6; }));
    // Looked up again because the editor has been on another step since, and the pointer from
    // before is not relied on.
    first = editor->stepBodyWidget()->findChild<QWidget *>(QStringLiteral("settingsHideOnOutOfStock"));
    ASSERT_TRUE(pollUntil([&] { return first && QApplication::focusWidget() == first; }));
    testing_support::spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(bar->value(), 0);
    render_util::saveComposite(view, {}, QStringLiteral("editor-step7-from-chip-1920"));
}

} // namespace


namespace {

// A combo box shows its list in a separate popup window, reached through the window of its view.
// Null stands for a closed list as well as for a missing combo, so the same call can wait for
// opening and for closing.
QWidget *shownPopupOf(QComboBox *combo) {
    QWidget *popup = combo && combo->view() ? combo->view()->window() : nullptr;
    return popup && popup->isVisible() ? popup : nullptr;
}

} // namespace

TEST_F(AppProductEditorEndToEnd, EscClosesOneLayerAndLeavingWithTypedValuesAsksFirst) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    ASSERT_NE(openFirstListedStore(shell), 0);
    ProductEditPage *editor = openNewProduct(shell);
    ASSERT_NE(editor, nullptr);
    auto *name = editor->findChild<QLineEdit *>(QStringLiteral("productName"));
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == name; }));
    QTest::keyClicks(name, "Masala Chai");

    // The open drop-down takes the first Esc; the editor stays with what was typed.
    auto *typeField = editor->findChild<QWidget *>(QString::fromLatin1(product_edit_details::kTypeDropdown));
    ASSERT_NE(typeField, nullptr);
    auto *combo = typeField->findChild<QComboBox *>();
    ASSERT_NE(combo, nullptr);
    combo->setFocus(Qt::TabFocusReason);
    QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_TRUE(pollUntil([&] { return shownPopupOf(combo) != nullptr; }));
    // Sent to the widget with the focus, which is where a real key press would go while the list
    // is open, and not to the combo directly.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(pollUntil([&] { return shownPopupOf(combo) == nullptr; }));
    testing_support::settle();  // a section change the key started would have rebuilt the shell by now
    EXPECT_EQ(shell->storeBody()->router()->section(), StoreNavSection::productAdd);
    // An assert and not an expect, because the checks after it still use the editor and its name
    // field.
    ASSERT_EQ(shell->storeBody()->router()->page(), editor);
    EXPECT_EQ(name->text(), "Masala Chai");
    // Without unsaved changes there would be no reason to ask, so the second half of the test
    // depends on this.
    ASSERT_TRUE(editor->hasUnsavedChanges());

    // The next Esc would leave the editor: it asks first, and the question is a layer too.
    const auto question = [] {
        QDialog *found = nullptr;
        // The dialog must be visible and also hold the focus, since the next Esc is sent to the
        // focused widget and would otherwise go to the editor behind it.
        pollUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QDialog *>(w);
                    d && d->isVisible() && d->objectName() == QLatin1String(unsaved_changes::kDialogName))
                    found = d;
            return found && found->isAncestorOf(QApplication::focusWidget());
        });
        // A guarded pointer becomes null when the dialog is deleted, so the test can still ask
        // about it after it has closed.
        return QPointer<QDialog>(found);
    };
    combo->setFocus(Qt::TabFocusReason);  // the keyboard on the drop-down, not in a text field
    QTest::keyClick(combo, Qt::Key_Escape);
    QPointer<QDialog> ask = question();
    ASSERT_TRUE(ask);
    render_util::saveComposite(view, {ask.data()}, QStringLiteral("leave-unsaved-1280"));
    // Esc on the question closes only the question and counts as staying.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The dialog may be deleted or merely hidden on closing; either one ends the wait.
    ASSERT_TRUE(pollUntil([&] { return !ask || !ask->isVisible(); }));
    // The window comes back to the front as a window manager brings it (offscreen has
    // none); the keyboard is back on the drop-down.
    view->activateWindow();
    ASSERT_TRUE(pollUntil([&] { return QApplication::activeWindow() == view; }));
    ASSERT_TRUE(pollUntil([&] { return QApplication::focusWidget() == combo; }));
    // The same page object is still there, so the editor was neither left nor rebuilt.
    EXPECT_EQ(shell->storeBody()->router()->page(), editor);

    view->resize(1920, 1080);
    testing_support::spinFor(std::chrono::milliseconds(50));
    // Having stayed once does not settle the matter: the changes are still unsaved, so the next
    // Esc has to ask again.
    QTest::keyClick(combo, Qt::Key_Escape);
    ask = question();
    ASSERT_TRUE(ask);
    render_util::saveComposite(view, {ask.data()}, QStringLiteral("leave-unsaved-1920"));
    QTest::mouseClick(ask->findChild<QPushButton *>(QString::fromLatin1(unsaved_changes::kLeaveName)), Qt::LeftButton);
    // Any section but the editor's will do. The editor's pointers are not used after this, as its
    // page may be gone.
    ASSERT_TRUE(pollUntil([&] { return shell->storeBody()->router()->section() != StoreNavSection::productAdd; }));
}

} // namespace app_product_editor_end_to_end_test

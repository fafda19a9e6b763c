// Renders both category pickers open in a dialog over the demo store's category tree, into
// the temp folder: a cheap check that they draw, and PNGs for a person to look at.
#include "core/theme/app_theme.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/pickers/catalog_add_icon_button.h"
#include "core/widgets/pickers/category_parent_picker.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/esc_close_dialogs.h"
#include "core/widgets/input_decoration.h"
#include "core/widgets/pickers/popup_list.h"
#include "data/local/catalog_repository.h"
#include "features/store/catalog/category_leaf_picker.h"
#include "core/widgets/render_util.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/test_env.h"

#include <QDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace category_pickers_render_test {

using T = AppTheme;
using testing_support::awaitOrFail;

namespace {

// The demo store's categories, as the local catalog gives them after a pull.
std::vector<Json> demoCategories() {
    // The rows go the way of a real pull: from the server's entities into the local table and back
    // out, so the pickers get the columns the local catalog stores. The database must be open
    // before this is called.
    FakeMarketplace market;
    market.seedDemoCatalog(0);
    // Seeding comes first, because front() needs at least one store to exist.
    const int64_t storeId = market.storeIds().front();
    const std::vector<Json> pulled = market.store(storeId).entities["categories"];
    awaitOrFail(CatalogRepository::upsertEntity("categories", storeId, pulled));
    return awaitOrFail(CatalogRepository::tableRows("catalog_categories", storeId));
}

// Takes the first row whose name matches exactly, case included. With no match the result is
// empty, and the picker it is passed to starts without a value.
std::optional<int64_t> idNamed(const std::vector<Json> &rows, const std::string &name) {
    for (const Json &r : rows) {
        if (r.value("name", std::string()) == name) return r["id"].get<int64_t>();
    }
    return std::nullopt;
}

// A fixed backdrop for the pictures: its lines are plain text and are not counted from the
// categories. The page is returned without a parent, so the caller has to place it in a window.
QWidget *categoriesPage() {
    auto *root = new QWidget;
    QVBoxLayout *outer = render_util::pageWithAppBar(root, QStringLiteral("Demo Store · Categories"));
    auto *body = new QWidget(root);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(T::Spacing::xl, T::Spacing::xl, T::Spacing::xl, T::Spacing::xl);
    auto *card = new QFrame(body);
    T::setCard(card);
    auto *cardCol = new QVBoxLayout(card);
    cardCol->setContentsMargins(T::Spacing::xl, T::Spacing::lg, T::Spacing::xl, T::Spacing::lg);
    for (const char *line : {"Grocery · 4 sub-categories", "Beverages · 2 sub-categories", "Personal Care · 3 sub-categories",
                             "Household · 2 sub-categories", "Snacks · 2 sub-categories", "Dairy · 1 sub-category"}) {
        auto *l = new QLabel(QString::fromUtf8(line), card);
        T::setTextRole(l, T::TextRole::body);
        cardCol->addWidget(l);
    }
    col->addWidget(card);
    col->addStretch();
    // The stretch factor gives the body all the height that the bar above leaves.
    outer->addWidget(body, 1);
    return root;
}

// Builds a form dialog with a heading, whatever `fill` adds, and two buttons at the bottom. `fill`
// runs before this returns, so callers can capture their own variables by reference and use a
// picker pointer set inside it straight afterwards.
QDialog *dialogWith(QWidget *parent, const QString &title, const std::function<void(QWidget *, QVBoxLayout *)> &fill) {
    auto *dialog = new QDialog(parent);
    auto *content = new QWidget;
    auto *form = new QVBoxLayout(content);
    form->setContentsMargins(T::Spacing::xl, T::Spacing::xl, T::Spacing::xl, T::Spacing::lg);
    form->setSpacing(T::Spacing::lg);
    auto *heading = new QLabel(title, content);
    T::setTextRole(heading, T::TextRole::title);
    form->addWidget(heading);
    fill(content, form);
    form->addStretch();
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    // Both callbacks are empty, so pressing the buttons does nothing; the test closes the dialog
    // through the navigator instead.
    auto buttons = enter_to_next::dialogSaveCancelActions([] {}, [] {}, {}, content);
    actions->addWidget(buttons[0]);
    actions->addWidget(buttons[1]);
    form->addLayout(actions);
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new EnterToNextScope(content, false, false));
    // The size is set here because show() reads it to work out the position.
    dialog->resize(520, 420);
    return dialog;
}

struct Shown {
    QDialog *dialog;
    // Ends when the dialog is popped. It is kept beside the dialog so that the test can draw first
    // and wait for the end later.
    QCoro::Task<std::optional<int>> task;
};

Shown show(NavigatorState &navigator, QMainWindow &window, QDialog *dialog) {
    const QSize size = window.size();
    // Centred across, but with a third of the free height above. In a 1280x800 window a 520x420
    // dialog lands at (1280 - 520) / 2 = 380 and (800 - 420) / 3 = 126.
    dialog->move(window.mapToGlobal(QPoint((size.width() - dialog->width()) / 2, (size.height() - dialog->height()) / 3)));
    // The task is not awaited here, since it ends only when the dialog closes and the pictures
    // need it open.
    auto task = navigator.showDialog(dialog, RouteOptions{{}, false});
    QApplication::setActiveWindow(dialog);
    // The dialog must be the active window before a picker in it can take the keyboard focus,
    // which is what opens the list.
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
    return {dialog, std::move(task)};
}

} // namespace

TEST(CategoryPickersRender, BothPickersOpenOverTheDemoTree) {
    // The theme goes on before any widget is built, as layouts and font heights depend on it.
    T::light().apply(qApp);
    testing_support::TestEnv env;
    env.openDatabase();
    const std::vector<Json> categories = demoCategories();
    // Guards the pictures: with an almost empty tree they would still be saved but show nothing
    // useful.
    ASSERT_GT(categories.size(), 10u);

    for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        // Part of each picture's name, so the second size does not overwrite the files of the
        // first.
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        QMainWindow window;
        NavigatorState navigator(&AppNavigator::key);
        window.setCentralWidget(new EscCloseDialogs(categoriesPage()));
        window.resize(size);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QStringList written;

        // The category dialog: a new category under Beverages.
        CategoryParentPicker *parentPicker = nullptr;
        QDialog *addCategory = dialogWith(&window, QStringLiteral("Add Category"), [&](QWidget *content, QVBoxLayout *form) {
            auto *name = new QLineEdit(QStringLiteral("Herbal Tea"), content);
            form->addWidget(new DecoratedField(name, InputDecoration{QStringLiteral("Category name *"), {}, {}, {}}, content));
            parentPicker = new CategoryParentPicker(content);
            parentPicker->setLabelText(QStringLiteral("Parent Category"));
            parentPicker->setHelperText(QStringLiteral("None = Top Level · type to filter · pick parent for Child"));
            parentPicker->setCategories(categories);
            parentPicker->setValue(idNamed(categories, "Beverages"));
            form->addWidget(parentPicker);
        });
        Shown parent = show(navigator, window, addCategory);
        // Focusing opens the list, and list() is read only after that and after the pending events
        // have run.
        parentPicker->field()->setFocus();
        QApplication::processEvents();
        written << render_util::saveComposite(&window, {addCategory, parentPicker->list()},
                                              QStringLiteral("category_parent_picker_open_") + tag);
        // Emptying the field lifts the filter that the current name puts on the list, so this
        // picture shows the whole tree.
        parentPicker->field()->selectAll();
        QTest::keyClick(parentPicker->field(), Qt::Key_Backspace);
        QApplication::processEvents();
        written << render_util::saveComposite(&window, {addCategory, parentPicker->list()},
                                              QStringLiteral("category_parent_picker_all_") + tag);
        // Arrowed down: the keyboard's line is outlined, Beverages stays marked.
        for (int i = 0; i < 3; ++i) QTest::keyClick(parentPicker->field(), Qt::Key_Down);
        QApplication::processEvents();
        written << render_util::saveComposite(&window, {addCategory, parentPicker->list()},
                                              QStringLiteral("category_parent_picker_keys_") + tag);
        // The pop has to come first: the task ends only once the dialog is closed, so awaiting it
        // earlier would never succeed.
        navigator.pop();
        awaitOrFail(std::move(parent.task));

        // The product's category: a leaf only, beside its "Add Category" button.
        CategoryLeafPicker *leafPicker = nullptr;
        QDialog *details = dialogWith(&window, QStringLiteral("Quick add product"), [&](QWidget *content, QVBoxLayout *form) {
            auto *name = new QLineEdit(QStringLiteral("Kaveri Gold Turmeric Powder 200 g"), content);
            form->addWidget(new DecoratedField(name, InputDecoration{QStringLiteral("Name *"), {}, {}, {}}, content));
            auto *row = new QHBoxLayout;
            row->setSpacing(T::Spacing::xs);
            leafPicker = new CategoryLeafPicker(content);
            leafPicker->setLabelText(QStringLiteral("Category"));
            leafPicker->setHintText(QStringLiteral("Final sub-category only…"));
            leafPicker->setHelperText(QStringLiteral("Tree view · only last-level (sub) categories can be selected"));
            leafPicker->setCategories(categories);
            leafPicker->setValue(idNamed(categories, "Spices"));
            // The field takes the spare width and the button beside it keeps its own.
            row->addWidget(leafPicker, 1);
            // Beside the field, below the label.
            auto *buttonColumn = new QVBoxLayout;
            // Moves the button down by the height of one label line and the gap under it, so that
            // it stands level with the field and not with the label.
            buttonColumn->addSpacing(QFontMetrics(T::light().font(T::TextRole::label)).height() + T::Spacing::xs);
            buttonColumn->addWidget(new CatalogAddIconButton(QStringLiteral("Add Category"), [] {}, QColor(), content));
            buttonColumn->addStretch();
            row->addLayout(buttonColumn);
            form->addLayout(row);
        });
        Shown leaf = show(navigator, window, details);
        leafPicker->field()->setFocus();
        QApplication::processEvents();
        written << render_util::saveComposite(&window, {details, leafPicker->list()},
                                              QStringLiteral("category_leaf_picker_current_") + tag);
        leafPicker->field()->selectAll();
        // Clearing lights the None line, and each Down then goes to the next line that can be
        // picked. Two presses reach the second leaf, passing over the parents on the way.
        QTest::keyClick(leafPicker->field(), Qt::Key_Backspace);
        QTest::keyClick(leafPicker->field(), Qt::Key_Down);
        QTest::keyClick(leafPicker->field(), Qt::Key_Down);
        QApplication::processEvents();
        written << render_util::saveComposite(&window, {details, leafPicker->list()},
                                              QStringLiteral("category_leaf_picker_tree_") + tag);
        // The field is still empty from the step before, so "oil" is the whole query and the
        // picture shows the matching leaves under their parents.
        QTest::keyClicks(leafPicker->field(), QStringLiteral("oil"));
        QApplication::processEvents();
        written << render_util::saveComposite(&window, {details, leafPicker->list()},
                                              QStringLiteral("category_leaf_picker_typed_") + tag);
        // Closes the list and drops the unfinished "oil" before the dialog itself is popped.
        QTest::keyClick(leafPicker->field(), Qt::Key_Escape);
        navigator.pop();
        awaitOrFail(std::move(leaf.task));
        // Both dialogs are children of the window. Deleting them takes them out of its child list,
        // so its destructor will not delete them again; both tasks have ended by now. The picker
        // pointers are dangling from here on.
        delete addCategory;
        delete details;
        // Proves only that the files were written; how they look is left to the person who opens
        // them.
        for (const QString &path : written) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
}

} // namespace category_pickers_render_test

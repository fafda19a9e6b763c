// Renders the shared input controls in a dialog over a page, closed and open, into the
// temp folder: a cheap check that they draw, and PNGs for a person to look at.
#include "core/theme/app_theme.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/pickers/catalog_add_icon_button.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/esc_close_dialogs.h"
#include "core/widgets/pickers/pos_dropdown.h"
#include "core/widgets/pickers/popup_list.h"
#include "core/widgets/responsive_page_body.h"
#include "core/widgets/pickers/searchable_id_picker.h"
#include "render_util.h"
#include "support/await.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace controls_render_test {

using T = AppTheme;

namespace {

// Puts a field under a label and leaves the rest of the decoration empty.
QWidget *labelled(const QString &label, QWidget *field, QWidget *parent) {
    return new DecoratedField(field, InputDecoration{label, {}, {}, {}}, parent);
}

// The page behind the dialog: an app bar and a long form in the page body.
QWidget *page() {
    // Has no parent yet; the caller places it in a window.
    auto *root = new QWidget;
    QVBoxLayout *outer = render_util::pageWithAppBar(root, QStringLiteral("Demo Store · New Product"));

    auto *card = new QFrame;
    T::setCard(card);
    auto *form = new QVBoxLayout(card);
    form->setContentsMargins(T::Spacing::xl, T::Spacing::xl, T::Spacing::xl, T::Spacing::xl);
    form->setSpacing(T::Spacing::lg);
    auto *h = new QLabel(QStringLiteral("Basic details"), card);
    T::setTextRole(h, T::TextRole::headline);
    form->addWidget(h);
    auto *row = new QHBoxLayout;
    row->setSpacing(T::Spacing::lg);
    auto *name = new QLineEdit(QStringLiteral("Table Butter 100 g"), card);
    // The stretch factors 2 and 1 share the row's width, so 900 px would split into about 600 for
    // the name and 300 for the price.
    row->addWidget(labelled(QStringLiteral("Product name *"), name, card), 2);
    auto *price = new QLineEdit(QStringLiteral("56.00"), card);
    row->addWidget(labelled(QStringLiteral("Price *"), price, card), 1);
    form->addLayout(row);
    auto *desc = new QPlainTextEdit(QStringLiteral("Pasteurised butter, salted."), card);
    // A text edit would otherwise grow and compete with the stretch below for the free height.
    desc->setFixedHeight(110);
    form->addWidget(labelled(QStringLiteral("Description"), desc, card));
    form->addStretch();
    // Both flags are off: the page does not take the first focus and does not walk with the arrow
    // keys.
    auto *body = new ResponsivePageBody(new EnterToNextScope(card, false, false), QMargins(24, 24, 24, 24), 1200);
    outer->addWidget(body, 1);
    return root;
}

// Handles to the controls the test drives. They are plain pointers to widgets inside the dialog,
// so none may be used after the dialog is deleted.
struct DemoDialog {
    QDialog *dialog;
    PosDropdownButtonFormField<QString> *type;
    PosDropdownButton<QString> *method;
    SearchableIdPicker *brand;
    SearchableIdPicker *unit;
};

DemoDialog demoDialog(QWidget *parent) {
    // The pointers start out unset; all five are filled before the return.
    DemoDialog d;
    d.dialog = new QDialog(parent);
    d.dialog->setObjectName(QStringLiteral("demoDialog"));
    auto *content = new QWidget;
    auto *form = new QVBoxLayout(content);
    form->setContentsMargins(T::Spacing::xl, T::Spacing::xl, T::Spacing::xl, T::Spacing::lg);
    form->setSpacing(T::Spacing::lg);
    auto *title = new QLabel(QStringLiteral("Quick add product"), content);
    T::setTextRole(title, T::TextRole::title);
    form->addWidget(title);

    auto *name = new QLineEdit(QStringLiteral("Table Butter"), content);
    form->addWidget(labelled(QStringLiteral("Name *"), name, content));

    d.type = new PosDropdownButtonFormField<QString>(InputDecoration{QStringLiteral("Product type"), QStringLiteral("Choose a type"), {}, {}},
                                                     content);
    // Pairs of the stored value and the text shown for it, which is why the value set next is
    // "simple" and not "Simple product".
    d.type->setItems({{"simple", "Simple product"}, {"variable", "With variants"}, {"service", "Service"}});
    d.type->setValue(QStringLiteral("simple"));
    form->addWidget(d.type);

    const std::vector<Json> units = {Json{{"id", 1}, {"name", "KG"}, {"full_name", "Kilo Gram"}},
                                     Json{{"id", 2}, {"name", "PCS"}, {"full_name", "Pieces"}},
                                     Json{{"id", 3}, {"name", "LTR"}, {"full_name", "Litre"}},
                                     Json{{"id", 4}, {"name", "GM"}, {"full_name", "Gram"}}};
    d.unit = new SearchableIdPicker(content);
    d.unit->setLabelText(QStringLiteral("Unit *"));
    d.unit->setHintText(QStringLiteral("Type symbol or name…"));
    d.unit->setItems(units);
    // 2 is an id from the list above, that of PCS.
    d.unit->setValue(2);

    const std::vector<Json> brands = {Json{{"id", 10}, {"name", "Dairyfield"}}, Json{{"id", 11}, {"name", "Bakewell"}},
                                      Json{{"id", 12}, {"name", "Green Meadow"}}, Json{{"id", 13}, {"name", "Northstar"}}};
    d.brand = new SearchableIdPicker(content);
    d.brand->setLabelText(QStringLiteral("Brand"));
    d.brand->setHintText(QStringLiteral("Type to search…"));
    d.brand->setAllowClear(true);
    // No value is set for the brand, so its field starts empty, and the picture taken for an empty
    // query depends on that.
    d.brand->setItems(brands);
    auto *pickers = new QHBoxLayout;
    pickers->setSpacing(T::Spacing::md);
    pickers->addWidget(d.unit, 1);
    auto *brandRow = new QHBoxLayout;
    brandRow->setSpacing(T::Spacing::xs);
    brandRow->addWidget(d.brand, 1);
    auto *add = new CatalogAddIconButton(QStringLiteral("Add Brand"), [] {}, QColor(), content);
    // Bottom alignment keeps the button at its own height, level with the lower edge of the picker
    // instead of centred beside it.
    brandRow->addWidget(add, 0, Qt::AlignBottom);
    pickers->addLayout(brandRow, 1);
    form->addLayout(pickers);

    auto *payRow = new QHBoxLayout;
    auto *payLabel = new QLabel(QStringLiteral("Opening stock paid by"), content);
    payRow->addWidget(payLabel);
    d.method = new PosDropdownButton<QString>(content);
    d.method->setItems({{"Cash", "Cash"}, {"Card", "Card"}, {"Cheque", "Cheque"}});
    d.method->setValue(QStringLiteral("Cash"));
    payRow->addWidget(d.method);
    payRow->addStretch();
    form->addLayout(payRow);

    form->addStretch();
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    // The handlers go in as cancel, then save, but the buttons come back as save, then cancel.
    // Both handlers do nothing because the test presses neither button.
    auto buttons = enter_to_next::dialogSaveCancelActions([] {}, [] {}, {QStringLiteral("Add")}, content);
    actions->addWidget(buttons[0]);
    actions->addWidget(buttons[1]);
    form->addLayout(actions);
    auto *outer = new QVBoxLayout(d.dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new EnterToNextScope(content, false, false));
    // The test centres the dialog with the same 560 and 470, so a change of size has to be made in
    // both places.
    d.dialog->resize(560, 470);
    return d;
}

// The offscreen screen is 800x600, so Qt pushes combo popups back inside it; place them
// where a full-size screen shows them.
void placeUnder(QComboBox *combo) {
    // The view sits inside a separate top-level container, and it is that container which has to
    // move. Call this after showPopup(), which chooses a position of its own.
    QWidget *popup = combo->view()->window();
    popup->move(combo->mapToGlobal(QPoint(0, combo->height())));
}

} // namespace

TEST(ControlsRender, DialogWithEveryControlClosedAndOpen) {
    AppTheme::light().apply(qApp);
    for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        QMainWindow window;
        NavigatorState navigator(&AppNavigator::key);
        window.setCentralWidget(new EscCloseDialogs(page()));
        window.resize(size);
        window.show();
        DemoDialog d = demoDialog(&window);
        // Centres the dialog over the window: at 1280 x 800 its corner is at (360, 165), at 1920 x
        // 1080 at (680, 305).
        d.dialog->move(window.mapToGlobal(QPoint((size.width() - 560) / 2, (size.height() - 470) / 2)));
        // The result is kept and awaited at the end of the pass, because it completes after the
        // dialog has been popped.
        auto shown = navigator.showDialog(d.dialog, RouteOptions{{}, false});
        QApplication::setActiveWindow(d.dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(d.dialog));
        // Drops the focus so that the closed picture shows the controls at rest. void() gives the
        // other branch the same type when nothing has the focus.
        d.dialog->focusWidget() ? d.dialog->focusWidget()->clearFocus() : void();
        QApplication::processEvents();

        QStringList written;
        // The dialog and the popups are windows of their own and would be missing from a grab of
        // the main window, so they are listed to be painted over it.
        written << render_util::saveComposite(&window, {d.dialog}, QStringLiteral("controls_closed_") + tag);

        d.type->button()->setFocus();
        d.type->button()->showPopup();
        placeUnder(d.type->button());
        QApplication::processEvents();
        written << render_util::saveComposite(&window, {d.dialog, d.type->button()->view()->window()},
                                              QStringLiteral("controls_dropdown_open_") + tag);
        // Closed again before the next picture, which should show another control's list.
        d.type->button()->hidePopup();

        d.brand->field()->setFocus();  // an empty query: the blank row leads
        QApplication::processEvents();
        written << render_util::saveComposite(&window, {d.dialog, d.brand->list()},
                                              QStringLiteral("controls_picker_blank_row_") + tag);
        // Dairyfield, Bakewell, Green Meadow and Northstar all contain an "a", so a search inside
        // the names keeps the four of them. Down then moves on into the list.
        QTest::keyClicks(d.brand->field(), QStringLiteral("a"));
        QTest::keyClick(d.brand->field(), Qt::Key_Down);
        QApplication::processEvents();
        written << render_util::saveComposite(&window, {d.dialog, d.brand->list()},
                                              QStringLiteral("controls_picker_matches_") + tag);
        // The keys are added to the "a" already typed. The query becomes "azz", which is in none
        // of the names.
        QTest::keyClicks(d.brand->field(), QStringLiteral("zz"));
        QApplication::processEvents();
        written << render_util::saveComposite(&window, {d.dialog, d.brand->list()},
                                              QStringLiteral("controls_picker_no_matches_") + tag);
        // Meant for the picker's list; the dialog has to stay open, as the steps below go on using
        // it.
        QTest::keyClick(d.brand->field(), Qt::Key_Escape);

        // This dropdown is itself the combo box, while the form field above is reached through its
        // button().
        d.method->setFocus();
        d.method->showPopup();
        placeUnder(d.method);
        QApplication::processEvents();
        written << render_util::saveComposite(&window, {d.dialog, d.method->view()->window()},
                                              QStringLiteral("controls_bare_dropdown_open_") + tag);
        d.method->hidePopup();
        for (const QString &path : written) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        // The order matters: pop() ends the route, the wait lets the result complete, and the
        // dialog is deleted after that.
        navigator.pop();
        testing_support::awaitOrFail(std::move(shown));
        // The window is the dialog's parent. Deleting a child takes it off the parent's list, so
        // the window does not delete it a second time.
        delete d.dialog;
    }
}

} // namespace controls_render_test

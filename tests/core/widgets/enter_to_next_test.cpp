/*
 * Drives forms by keyboard and checks where the focus ends up: Enter walks from field to field and
 * finally presses a button, arrow keys follow the order on screen, and fields or buttons with
 * their own use for a key keep it. Forms are generally wrapped in an EnterToNextScope, whose two
 * flags turn on the first focus and the arrow keys. That first focus arrives two event-loop turns
 * after the show, so a test that relies on it polls before it sends a key. Keys mostly go through
 * a helper that delivers them to the window's focused widget; the last test uses QTest, which
 * sends the shortcut override as well.
 */
#include "core/widgets/pickers/catalog_add_icon_button.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/focus_keys.h"
#include "support/await.h"

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <functional>

namespace enter_to_next_test {

using testing_support::pollUntil;

namespace {

// Asks the window for its own focus widget, not the application, so the answer does not depend on
// which window is active.
QWidget *focusOf(QWidget *w) { return w->window()->focusWidget(); }

// Sends one press and one release directly, without a shortcut override before them. With
// autoRepeat set, both are marked as coming from a held key.
void key(QWidget *window, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier, bool autoRepeat = false) {
    QWidget *target = window->focusWidget() ? window->focusWidget() : window;
    // Enter carries the "\r" that a real press has; other keys carry no text, so this helper
    // cannot type letters.
    QKeyEvent press(QEvent::KeyPress, k, mods, k == Qt::Key_Return || k == Qt::Key_Enter ? QStringLiteral("\r") : QString(),
                    autoRepeat);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods, QString(), autoRepeat);
    // The target is looked up again because the press may have moved the focus, and a real release
    // goes to the widget that has it by then.
    QApplication::sendEvent(window->focusWidget() ? window->focusWidget() : window, &release);
}

QLineEdit *edit(QWidget *parent, const QString &name) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// A unit edit dialog as the catalog screens build it: two fields and the standard actions.
struct EditDialog {
    QDialog dialog;
    QLineEdit *name;
    QLineEdit *symbol;
    // Stays null unless the dialog is built with notes.
    QPlainTextEdit *notes = nullptr;
    QPushButton *save;
    QPushButton *cancel;
    // Counted by handlers that hold `this`, so the object has to stay where it was built; the
    // QDialog member already rules out copying.
    int saved = 0;
    int cancelled = 0;

    explicit EditDialog(bool withNotes = false, bool autofocus = true) {
        auto *content = new QWidget;
        auto *form = new QVBoxLayout(content);
        name = edit(content, "name");
        symbol = edit(content, "symbol");
        form->addWidget(name);
        form->addWidget(symbol);
        if (withNotes) {
            notes = new QPlainTextEdit(content);
            form->addWidget(notes);
        }
        auto *row = new QHBoxLayout;
        // Cancel handler first, save handler second, but save comes back as button 0. The empty
        // options leave the labels at "Save Now" and "Cancel".
        auto buttons = enter_to_next::dialogSaveCancelActions([this] { ++cancelled; }, [this] { ++saved; }, {}, content);
        save = buttons[0];
        cancel = buttons[1];
        row->addStretch();
        row->addWidget(save);
        row->addWidget(cancel);
        form->addLayout(row);
        auto *outer = new QVBoxLayout(&dialog);
        outer->addWidget(new EnterToNextScope(content, autofocus, false));
        dialog.resize(400, 300);
        // Shown in the constructor, so the first focus is already on its way when a test gets the
        // object.
        dialog.show();
    }
};

} // namespace

TEST(EnterToNext, EnterWalksTheFieldsToSaveAndPressesIt) {
    EditDialog d;
    ASSERT_TRUE(pollUntil([&] { return focusOf(&d.dialog) == d.name; }));  // first field, two turns later
    EXPECT_EQ(d.save->text(), QStringLiteral("Save Now"));
    EXPECT_EQ(d.cancel->text(), QStringLiteral("Cancel"));
    key(&d.dialog, Qt::Key_Return);
    EXPECT_EQ(focusOf(&d.dialog), d.symbol);
    key(&d.dialog, Qt::Key_Enter, Qt::KeypadModifier);  // keypad Enter counts as Enter
    EXPECT_EQ(focusOf(&d.dialog), d.save);
    // Arriving at Save moves the focus and nothing more; it takes one further Enter to press it.
    EXPECT_EQ(d.saved, 0);
    key(&d.dialog, Qt::Key_Return);
    EXPECT_EQ(d.saved, 1);
    EXPECT_EQ(d.cancelled, 0);
    // From the last stop the focus wraps to the first.
    d.cancel->setFocus();
    key(&d.dialog, Qt::Key_Tab);  // Tab stays Qt's own
    // Puts the focus back on the last stop, wherever Tab took it, so that the direct call below
    // starts from there.
    d.cancel->setFocus();
    enter_to_next::focusNextField(d.cancel);
    EXPECT_EQ(focusOf(&d.dialog), d.name);
}

TEST(EnterToNext, EnterWalksOnInsideAContainerThatTakesFocusItself) {
    // A form inside a widget that can hold the focus itself, as a host's view or a
    // scroll area can: the focused field, not the container around it, is where the
    // walk goes on from.
    QWidget window;
    auto *container = new QWidget(&window);
    container->setFocusPolicy(Qt::StrongFocus);
    (new QVBoxLayout(&window))->addWidget(container);
    auto *content = new QWidget;
    auto *form = new QVBoxLayout(content);
    QLineEdit *identifier = edit(content, "identifier");
    QLineEdit *password = edit(content, "password");
    auto *signIn = new QPushButton(QStringLiteral("Sign in"), content);
    int pressed = 0;
    QObject::connect(signIn, &QPushButton::clicked, [&] { ++pressed; });
    form->addWidget(identifier);
    form->addWidget(password);
    form->addWidget(signIn);
    (new QVBoxLayout(container))->addWidget(new EnterToNextScope(content, true, false));
    window.resize(400, 300);
    window.show();
    // The container has the focus before the scope's first focus comes. That does not count as
    // someone being at work in a field, so the identifier must still receive it.
    container->setFocus();
    ASSERT_TRUE(pollUntil([&] { return focusOf(&window) == identifier; }));
    key(&window, Qt::Key_Return);
    EXPECT_EQ(focusOf(&window), password);
    key(&window, Qt::Key_Return);
    EXPECT_EQ(focusOf(&window), signIn);
    key(&window, Qt::Key_Return);
    EXPECT_EQ(pressed, 1);
}

TEST(EnterToNext, ModifiersAndFieldsThatTakeEnterKeepTheFocus) {
    EditDialog d(true);
    // No turn of the event loop runs between the show and the keys below, so the pending first
    // focus cannot disturb them.
    d.name->setFocus();
    key(&d.dialog, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(focusOf(&d.dialog), d.name);
    key(&d.dialog, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(focusOf(&d.dialog), d.name);

    // Held Enter moves on with every repeat.
    key(&d.dialog, Qt::Key_Return, Qt::NoModifier, true);
    // Two repeats make two steps: name to symbol, then symbol to notes.
    key(&d.dialog, Qt::Key_Return, Qt::NoModifier, true);
    EXPECT_EQ(focusOf(&d.dialog), d.notes);
    // The multi-line field inserts a line break.
    d.notes->setPlainText(QStringLiteral("a"));
    // setPlainText() leaves the caret at the start; at the end, Enter has to turn "a" into "a\n".
    d.notes->moveCursor(QTextCursor::End);
    key(&d.dialog, Qt::Key_Return);
    EXPECT_EQ(focusOf(&d.dialog), d.notes);
    EXPECT_EQ(d.notes->toPlainText(), QStringLiteral("a\n"));

    // A field whose action is done or search gets Enter: its submit handler runs.
    for (auto action : {enter_to_next::InputAction::done, enter_to_next::InputAction::search}) {
        enter_to_next::setInputAction(d.symbol, action);
        // returnPressed shows that the line edit itself got the key and the scope did not take it
        // for a step.
        QSignalSpy submitted(d.symbol, &QLineEdit::returnPressed);
        d.symbol->setFocus();
        key(&d.dialog, Qt::Key_Return);
        EXPECT_EQ(focusOf(&d.dialog), d.symbol);
        EXPECT_EQ(submitted.count(), 1);
        EXPECT_EQ(d.saved, 0);  // no default button behind it
    }
    // With the action set back to next, the same Enter steps again. The symbol field still has the
    // focus from the loop, so it goes on to the notes.
    enter_to_next::setInputAction(d.symbol, enter_to_next::InputAction::next);
    key(&d.dialog, Qt::Key_Return);
    EXPECT_EQ(focusOf(&d.dialog), d.notes);
}

TEST(EnterToNext, FirstFocusGoesToTheFirstTextFieldElseTheFirstStop) {
    {
        QDialog dialog;
        auto *content = new QWidget;
        auto *l = new QVBoxLayout(content);
        // The button stands ahead of the field in the layout, so taking the first stop would land
        // on it; the text field has to win.
        auto *toolbar = new QPushButton(QStringLiteral("Scan"), content);
        l->addWidget(toolbar);
        auto *field = edit(content, "first");
        l->addWidget(field);
        (new QVBoxLayout(&dialog))->addWidget(new EnterToNextScope(content, true, false));
        dialog.show();
        EXPECT_TRUE(pollUntil([&] { return dialog.focusWidget() == field; }));
    }
    {
        QDialog dialog;
        auto *content = new QWidget;
        auto *l = new QHBoxLayout(content);
        // Created first but laid out on the right, so landing on "No" shows that position decides
        // and not creation order.
        auto *yes = new QPushButton(QStringLiteral("Yes"), content);
        auto *no = new QPushButton(QStringLiteral("No"), content);
        l->addWidget(no);
        l->addWidget(yes);
        (new QVBoxLayout(&dialog))->addWidget(new EnterToNextScope(content, true, false));
        dialog.show();
        EXPECT_TRUE(pollUntil([&] { return dialog.focusWidget() == no; }));  // leftmost
    }
}

TEST(EnterToNext, TheFirstFocusLeavesAUserWhoActedBeforeItCameWhereTheyAre) {
    // The first field takes the focus two turns after the show; a person (or a scanner)
    // may be at work in the dialog before then.
    struct Case {
        const char *what;
        // Runs on a fresh dialog straight after its show, before the event loop has turned. Both
        // actions leave the focus on the symbol field.
        std::function<void(EditDialog &)> act;
    };
    const Case cases[] = {
        {"typed and Enter", [](EditDialog &d) {
             d.name->setFocus();
             QTest::keyClicks(d.name, "Ltr");
             key(&d.dialog, Qt::Key_Return);
         }},
        {"clicked the second field", [](EditDialog &d) { QTest::mouseClick(d.symbol, Qt::LeftButton); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EditDialog d;
        c.act(d);
        // Makes sure the action itself worked; without this, the check after the wait could not
        // tell who moved the focus.
        ASSERT_EQ(focusOf(&d.dialog), d.symbol);
        // Three turns of the event loop: the first focus has had its two.
        bool turned = false;
        // A zero timer fires on a later turn, so three nested ones outlast the two turns of the
        // first focus. If that still grabbed the focus, it would be on the name field by now.
        QTimer::singleShot(0, [&] { QTimer::singleShot(0, [&] { QTimer::singleShot(0, [&] { turned = true; }); }); });
        ASSERT_TRUE(pollUntil([&] { return turned; }));
        EXPECT_EQ(focusOf(&d.dialog), d.symbol);
    }
}

TEST(EnterToNext, AutofocusedYesIsPressedByEnter) {
    QDialog dialog;
    int yes = 0;
    int no = 0;
    // The options are the save label, the cancel label and a flag that gives the save button the
    // first focus. There is no scope in this dialog, so the focus comes from the button's own
    // setup.
    auto buttons = enter_to_next::dialogSaveCancelActions([&] { ++no; }, [&] { ++yes; },
                                                         {QStringLiteral("Yes"), QStringLiteral("No"), true}, &dialog);
    auto *row = new QHBoxLayout(&dialog);
    row->addWidget(buttons[0]);
    row->addWidget(buttons[1]);
    dialog.show();
    ASSERT_TRUE(pollUntil([&] { return dialog.focusWidget() == buttons[0]; }));
    key(&dialog, Qt::Key_Return);
    EXPECT_EQ(yes, 1);
    EXPECT_EQ(no, 0);
}

TEST(EnterToNext, ArrowTraversalUsesReadingOrderAndSparesMultiLineFields) {
    QWidget window;
    auto *content = new QWidget;
    auto *grid = new QGridLayout(content);
    // Built out of reading order on purpose: traversal follows the screen, not creation.
    auto *qty2 = edit(content, "qty2");
    auto *price2 = edit(content, "price2");
    auto *qty1 = edit(content, "qty1");
    auto *price1 = edit(content, "price1");
    auto *note = new QPlainTextEdit(content);
    grid->addWidget(qty1, 0, 0);
    grid->addWidget(price1, 0, 1);
    grid->addWidget(qty2, 1, 0);
    grid->addWidget(price2, 1, 1);
    grid->addWidget(note, 2, 0, 1, 2);
    (new QVBoxLayout(&window))->addWidget(new EnterToNextScope(content, false, true));
    window.resize(500, 300);
    window.show();
    QApplication::processEvents();
    // Rows from top to bottom, left to right within a row, with the note that spans both columns
    // last.
    EXPECT_EQ(enter_to_next::traversalOrder(&window), (std::vector<QWidget *>{qty1, price1, qty2, price2, note}));

    qty2->setText(QStringLiteral("12"));
    qty2->setFocus();
    // With the caret at 1 of "12", Left would have room to move it to 0. The unchanged position
    // therefore shows that the key went to the traversal.
    qty2->setCursorPosition(1);
    key(&window, Qt::Key_Left);  // moves the focus, not the caret
    // One step back in reading order, from the start of the second row to the end of the first.
    EXPECT_EQ(window.focusWidget(), price1);
    EXPECT_EQ(qty2->cursorPosition(), 1);
    key(&window, Qt::Key_Down);
    // Down is one step forward in the same order, not a move to the cell below: from price1 it
    // reaches qty2, although price2 lies underneath.
    EXPECT_EQ(window.focusWidget(), qty2);
    key(&window, Qt::Key_Right);
    key(&window, Qt::Key_Right);
    // Two steps, by way of price2.
    EXPECT_EQ(window.focusWidget(), note);
    note->setPlainText(QStringLiteral("one\ntwo"));
    // The caret is on the second line, so Up still has a line to go to inside the note.
    note->moveCursor(QTextCursor::End);
    key(&window, Qt::Key_Up);  // stays in the multi-line field
    EXPECT_EQ(window.focusWidget(), note);
    key(&window, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(window.focusWidget(), note);
}

// Enter can come in the same turn of the event loop that changed a form's layout (a pick
// that rebuilds the step, a key sent right after): the order is read from the form as it
// is about to be drawn, not from the places the layouts have not applied yet.
TEST(EnterToNext, EnterRightAfterALayoutChangeFollowsTheNewLayout) {
    QWidget window;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    auto *price = edit(content, "price");
    auto *cost = edit(content, "cost");
    auto *bargain = new QCheckBox(QStringLiteral("Allow bargaining"), content);
    bargain->setObjectName(QStringLiteral("bargain"));
    // The casts give the list one element type, as the pointers are of two different classes.
    for (QWidget *w : {static_cast<QWidget *>(price), static_cast<QWidget *>(cost), static_cast<QWidget *>(bargain)})
        column->addWidget(w);
    (new QVBoxLayout(&window))->addWidget(new EnterToNextScope(content, false, false));
    window.resize(400, 300);
    window.show();
    QApplication::processEvents();

    // The box moves up between the two fields; no event has run since.
    column->removeWidget(bargain);
    // The order is now price, bargain, cost, but the widgets still have their old places, with the
    // box at the bottom. Read from those, Enter on price would go to cost.
    column->insertWidget(1, bargain);
    price->setFocus();
    // Sends the keys without processing events in between; doing so would apply the layout and
    // make the check pass for the wrong reason.
    for (QWidget *expected : {static_cast<QWidget *>(bargain), static_cast<QWidget *>(cost)}) {
        key(&window, Qt::Key_Return);
        EXPECT_EQ(window.focusWidget(), expected) << "expected " << expected->objectName().toStdString() << ", on "
                                                  << window.focusWidget()->objectName().toStdString();
    }
}

TEST(EnterToNext, ExplicitOrderComesFirstInAPlainScope) {
    QWidget window;
    auto *content = new QWidget;
    auto *l = new QVBoxLayout(content);
    auto *a = edit(content, "a");
    auto *b = edit(content, "b");
    auto *c = edit(content, "c");
    l->addWidget(a);
    l->addWidget(b);
    l->addWidget(c);
    enter_to_next::setTraversalOrder(c, 1);
    // c has number 1, b has 2 and a has none, so a comes after the numbered ones although it is at
    // the top.
    enter_to_next::setTraversalOrder(b, 2);
    auto *outside = edit(&window, "outside");
    auto *wl = new QVBoxLayout(&window);
    wl->addWidget(outside);
    wl->addWidget(new EnterToNextScope(content, false, false));
    window.show();
    QApplication::processEvents();
    // The numbers count inside their scope: the unnumbered field outside, placed above it, still
    // comes ahead of c.
    EXPECT_EQ(enter_to_next::traversalOrder(&window), (std::vector<QWidget *>{outside, c, b, a}));
}

TEST(EnterToNext, BoundArrowKeysAskTheFieldFirst) {
    QWidget window;
    auto *l = new QHBoxLayout(&window);
    auto *a = edit(&window, "a");
    auto *b = edit(&window, "b");
    l->addWidget(a);
    l->addWidget(b);
    window.show();
    bool takeVertical = true;
    std::vector<int> asked;
    // Bound to a single field, with no scope around it. The handler gets 1 for Down and -1 for Up,
    // and its answer decides: true means the field has used the key, false lets the focus move on.
    enter_to_next::bindArrowFieldTraversal(a, [&](int dir) {
        asked.push_back(dir);
        return takeVertical;
    });
    a->setFocus();
    key(&window, Qt::Key_Down);
    key(&window, Qt::Key_Up);
    EXPECT_EQ(window.focusWidget(), a);
    EXPECT_EQ(asked, (std::vector<int>{1, -1}));
    // The handler captured this variable by reference, so its answer changes without binding
    // again.
    takeVertical = false;
    key(&window, Qt::Key_Down);
    EXPECT_EQ(window.focusWidget(), b);
    a->setFocus();
    key(&window, Qt::Key_Right);
    EXPECT_EQ(window.focusWidget(), b);
    a->setFocus();
    key(&window, Qt::Key_Left);  // wraps to the last field
    EXPECT_EQ(window.focusWidget(), b);
    // Binding again replaces the handler.
    enter_to_next::bindArrowFieldTraversal(a);
    // Emptied so that the check below speaks for the new binding alone; the old handler would add
    // an entry.
    asked.clear();
    a->setFocus();
    key(&window, Qt::Key_Down);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(window.focusWidget(), b);
}

TEST(CatalogAddIconButton, AltEnterOnTheFocusedButtonActsOncePerPress) {
    QWidget window;
    int pressed = 0;
    auto *button = new CatalogAddIconButton(QStringLiteral("Add Brand"), [&] { ++pressed; }, QColor(), &window);
    (new QHBoxLayout(&window))->addWidget(button);
    window.show();
    EXPECT_EQ(button->toolTip(), QStringLiteral("Add Brand (Alt+Enter)"));
    EXPECT_EQ(button->objectName(), QStringLiteral("catalog_add_Add Brand"));
    button->setFocus();
    // The main Enter key with Alt presses the button, which is also what its tooltip announces.
    key(&window, Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(pressed, 1);
    key(&window, Qt::Key_Return, Qt::AltModifier, true);
    key(&window, Qt::Key_Return, Qt::AltModifier, true);
    // Repeats from a held key count as presses as well: one press and two repeats make 3.
    EXPECT_EQ(pressed, 3);
    key(&window, Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier);
    // Alt with the keypad's Enter does nothing here, so the count stays at 3.
    EXPECT_EQ(pressed, 3);
    key(&window, Qt::Key_Return);  // plain Enter presses it as any focused button
    EXPECT_EQ(pressed, 4);
    button->setLabel(QStringLiteral("Add Unit"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Add Unit (Alt+Enter)"));
    // A new label changes the tooltip, while the object name keeps the first label, so a lookup by
    // that name goes on working.
    EXPECT_EQ(button->objectName(), QStringLiteral("catalog_add_Add Brand"));
}

// A brand dialog as the catalog screens build it, with keys sent the way the platform
// sends them (shortcut override first): Enter with a modifier neither moves the focus nor
// presses the focused button; Alt + main Enter is the add button's own key.
TEST(EnterToNext, ModifiedEnterInADialogOnlyPressesTheAddButtonWithAlt) {
    struct Case {
        const char *focus;  // "field", "save" or "add"
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        // How often the save and add handlers must have run after the one key click.
        int saved, added;
    } cases[] = {
        {"field", Qt::Key_Return, Qt::ShiftModifier, 0, 0},
        {"field", Qt::Key_Return, Qt::ControlModifier, 0, 0},
        {"field", Qt::Key_Return, Qt::AltModifier, 0, 0},
        {"field", Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier, 0, 0},
        {"save", Qt::Key_Return, Qt::ShiftModifier, 0, 0},
        {"save", Qt::Key_Return, Qt::ControlModifier, 0, 0},
        {"save", Qt::Key_Return, Qt::AltModifier, 0, 0},
        {"save", Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier, 0, 0},
        {"add", Qt::Key_Return, Qt::AltModifier, 0, 1},
        {"add", Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier, 0, 0},
        {"add", Qt::Key_Return, Qt::ShiftModifier, 0, 0},
        {"add", Qt::Key_Return, Qt::NoModifier, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.focus) + " key " + std::to_string(c.key) + " mods " +
                     std::to_string(c.mods.toInt()));
        // A new dialog for each case, so the counters and the focus do not carry over from the one
        // before.
        QDialog dialog;
        int saved = 0;
        int added = 0;
        auto *content = new QWidget;
        auto *form = new QVBoxLayout(content);
        auto *pickerRow = new QHBoxLayout;
        auto *brand = edit(content, "brand");
        auto *add = new CatalogAddIconButton(QStringLiteral("Add Brand"), [&] { ++added; }, QColor(), content);
        pickerRow->addWidget(brand);
        pickerRow->addWidget(add);
        form->addLayout(pickerRow);
        auto buttons = enter_to_next::dialogSaveCancelActions([] {}, [&] { ++saved; }, {}, content);
        form->addWidget(buttons[0]);
        form->addWidget(buttons[1]);
        (new QVBoxLayout(&dialog))->addWidget(new EnterToNextScope(content, true, false));
        dialog.show();
        // Waits for the first focus to arrive, as it could otherwise come after the setFocus()
        // below and move the key's target.
        ASSERT_TRUE(pollUntil([&] { return dialog.focusWidget() == brand; }));
        // Turned into std::string because comparing two C strings with == would compare their
        // addresses.
        QWidget *focus = std::string(c.focus) == "field" ? static_cast<QWidget *>(brand)
                         : std::string(c.focus) == "save" ? static_cast<QWidget *>(buttons[0])
                                                          : static_cast<QWidget *>(add);
        focus->setFocus();
        QTest::keyClick(focus, c.key, c.mods);
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(added, c.added);
        // Holds for all the cases, including the two that press the add button: no Enter here may
        // move the focus or close the dialog.
        EXPECT_EQ(dialog.focusWidget(), focus);
        EXPECT_TRUE(dialog.isVisible());
    }
}

} // namespace enter_to_next_test

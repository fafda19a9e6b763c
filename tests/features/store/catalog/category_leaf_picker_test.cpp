/*
 * Checks the category picker on two levels. The first tests call its free functions on a small
 * JSON tree and compare the lines, search texts and matches they return. The later ones put the
 * widget in a dialog through PickerFixture: they focus the field, type or click, then read the
 * reported values in `changes` and the text left in the field. Typed text is taken some time after
 * the focus leaves, so tests wait before they count reports. The last test builds its own window
 * to measure where the list opens.
 */
#include "core/widgets/app_navigator.h"
#include "core/widgets/pickers/picker_dialog.h"
#include "core/widgets/pickers/popup_list.h"
#include "features/store/catalog/category_leaf_picker.h"
#include "support/await.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace category_leaf_picker_test {

using namespace category_leaf_picker;
using testing_support::awaitOrFail;
using testing_support::pollUntil;

namespace {

// A at the top; B and D under A; C under B.
std::vector<Json> tree() {
    // The rows are uneven on purpose of the checks below: D comes before B, so only sort_order can
    // put B first; ids and parent ids come as 1 and as 1.0; " B " carries blanks that the labels
    // must lose; C has no sort_order at all.
    return {Json{{"id", 1}, {"name", "A"}, {"parent_id", nullptr}, {"sort_order", 0}},
            Json{{"id", 4}, {"name", "D"}, {"name_local", "Tulsi"}, {"parent_id", 1}, {"sort_order", 2}},
            Json{{"id", 2}, {"name", " B "}, {"parent_id", 1.0}, {"sort_order", 1}},
            Json{{"id", 3.0}, {"name", "C"}, {"parent_id", 2}}};
}

QStringList labels(const std::vector<CatLeafOpt> &opts) {
    QStringList out;
    for (const CatLeafOpt &o : opts) out << o.label;
    return out;
}

// The callback captures `value` by reference, so it may run only while the constructor does.
// Without an argument the picker starts with no category chosen.
struct PickerFixture : picker_test::PickerDialog<CategoryLeafPicker> {
    explicit PickerFixture(std::optional<int64_t> value = std::nullopt)
        : PickerDialog([&](CategoryLeafPicker *p) {
              p->setLabelText(QStringLiteral("Category"));
              p->setHintText(QStringLiteral("Final sub-category only…"));
              p->setHelperText(QStringLiteral("Tree view · only last-level (sub) categories can be selected"));
              p->setCategories(tree());
              p->setValue(value);
          }) {}

    // Can be null while no list has been made, so a test that polls for the list checks the
    // pointer first.
    PopupList *list() const { return picker->list(); }
    // Tab away, then past the 200 ms after which the typed text is taken or undone.
    void leaveAndWait() {
        // Tab moves the focus at once, but the list closes later, which is why the focus is
        // checked directly and the closing is polled. The short spin after it lets late work run,
        // so that a second report would show in `changes`.
        key(Qt::Key_Tab);
        EXPECT_EQ(dialog->focusWidget(), after);
        EXPECT_TRUE(pollUntil([&] { return !picker->isOpen(); }));
        testing_support::spinFor(std::chrono::milliseconds(30));
    }
    // An empty result means the None line is lit, not that nothing is. The highlight must be a
    // valid index into filtered(), since it is used unchecked.
    std::optional<int64_t> highlightedId() const { return picker->filtered()[picker->highlighted()].id; }
};

} // namespace

TEST(CategoryLeafPickerLogic, TheTreeListsLeavesAsPickableAndParentsAsNot) {
    const auto rows = treeOptions(tree(), QString());
    // The marks give the depth: B is one level down and gets "├ ", C two levels down gets "│  ├ ".
    // D is the last child of A and still gets "├ ", as there is no separate closing mark.
    EXPECT_EQ(labels(rows), (QStringList{"— None —", "A", "├ B", "│  ├ C", "├ D"}));
    std::vector<bool> selectable;
    for (const auto &r : rows) selectable.push_back(r.selectable);
    // A and B have children and cannot be picked; C, D and the None line can.
    EXPECT_EQ(selectable, (std::vector<bool>{true, false, false, true, true}));
    // The search text is lower case and has no marks or dashes. A local name is appended after a
    // space, so D with "Tulsi" gives "d tulsi".
    EXPECT_EQ(rows[0].search, QStringLiteral("none"));
    EXPECT_EQ(rows[4].search, QStringLiteral("d tulsi"));
    // A none label passed in is shown exactly as given, blanks included; an empty one gives "—
    // None —".
    EXPECT_EQ(treeOptions(tree(), QStringLiteral(" No category "))[0].label, QStringLiteral(" No category "));

    // A blank name hides its subtree; a row whose parent is missing is never reached.
    std::vector<Json> odd = tree();
    odd.push_back(Json{{"id", 5}, {"name", "   "}, {"parent_id", 1}});
    odd.push_back(Json{{"id", 6}, {"name", "Under blank"}, {"parent_id", 5}});
    odd.push_back(Json{{"id", 7}, {"name", "Orphan"}, {"parent_id", 99}});
    // Has no parent, so it would stand at the top level if an id of 0 counted; the unchanged
    // labels show that it is left out.
    odd.push_back(Json{{"id", 0}, {"name", "Zero"}});
    EXPECT_EQ(labels(treeOptions(odd, QString())), labels(rows));

    // Gives the trimmed name without tree marks, for parents as well as leaves. The id 3 finds C
    // although its row stores 3.0.
    EXPECT_EQ(labelFor(tree(), QString(), 3), QStringLiteral("C"));
    EXPECT_EQ(labelFor(tree(), QString(), 2), QStringLiteral("B"));
    EXPECT_EQ(labelFor(odd, QString(), 7), QStringLiteral("Orphan"));  // not in the tree, still a row
    // An id with no row and no id at all both give an empty text, which is what the field then
    // shows.
    EXPECT_EQ(labelFor(tree(), QString(), 99), QString());
    EXPECT_EQ(labelFor(tree(), QString(), std::nullopt), QString());
}

TEST(CategoryLeafPickerLogic, FilterShowsMatchesUnderTheirParents) {
    struct Case {
        const char *text;
        QStringList expected;
    };
    // The None line heads each result, even when nothing matches. A query that itself means None,
    // such as an empty one, does not filter but brings back the whole tree.
    const QStringList all{"— None —", "A", "├ B", "│  ├ C", "├ D"};
    const std::vector<Case> cases = {
        {"c", {"— None —", "A", "├ B", "│  ├ C"}},
        {" C ", {"— None —", "A", "├ B", "│  ├ C"}},
        {"tulsi", {"— None —", "A", "├ D"}},  // the local name
        {"├ d", {"— None —", "A", "├ D"}},   // the label with its marks
        {"zz", {"— None —"}},
        {"none", all},
        {"", all},
        {"— None —", all},
    };
    // A match keeps its ancestors: "c" finds only C, yet A and B stay so that its place in the
    // tree can be read, while D goes.
    for (const Case &c : cases) {
        EXPECT_EQ(labels(filter(tree(), QString(), QString::fromUtf8(c.text))), c.expected) << c.text;
    }
}

TEST(CategoryLeafPickerLogic, NoneQueriesAndTheCommitMatch) {
    // Blanks, case and the kind of dashes around the word make no difference.
    for (const char *q : {"", "  ", "none", "NONE", "-- none --", "— None —"}) {
        EXPECT_TRUE(isNoneQuery(QString::fromUtf8(q), QString())) << q;
    }
    // The start of the word is not enough, so typing "no" still searches.
    EXPECT_FALSE(isNoneQuery(QStringLiteral("no"), QString()));
    EXPECT_TRUE(isNoneQuery(QStringLiteral("no category"), QStringLiteral(" No Category ")));

    // Committing needs the whole name, the whole search text or the whole label with its marks,
    // after trimming and ignoring case. "D TULSI" passes because it equals the search text "d
    // tulsi".
    EXPECT_EQ(commitMatch(tree(), QString(), QStringLiteral(" c "))->id, 3);
    EXPECT_EQ(commitMatch(tree(), QString(), QStringLiteral("D TULSI"))->id, 4);
    EXPECT_EQ(commitMatch(tree(), QString(), QStringLiteral("├ d"))->id, 4);
    EXPECT_FALSE(commitMatch(tree(), QString(), QStringLiteral("b")).has_value());  // a parent
    // "tul" is enough for the filter to show D, but not to choose it.
    EXPECT_FALSE(commitMatch(tree(), QString(), QStringLiteral("tul")).has_value());
}

TEST(CategoryLeafPicker, ALeafNamedExactlyIsTakenWhenTheFocusLeaves) {
    for (const QString &typed : {QStringLiteral("c"), QStringLiteral("C"), QStringLiteral(" d ")}) {
        // A new fixture for each spelling, so `changes` starts empty and the count of one belongs
        // to this spelling alone.
        PickerFixture f;
        f.focusField();
        f.clearAndType(typed);
        EXPECT_TRUE(f.picker->isOpen());
        f.leaveAndWait();
        ASSERT_EQ(f.changes.size(), 1u) << typed.toStdString();
        EXPECT_EQ(f.changes[0], typed.trimmed().toLower() == QLatin1String("c") ? 3 : 4);
        // The field shows the stored name, not what was typed: " d " becomes "D". Upper-casing
        // works as the expected value only because both names are single capitals.
        EXPECT_EQ(f.field()->text(), typed.trimmed().toUpper());
    }
}

TEST(CategoryLeafPicker, AParentOrAPartOfANameIsUndoneAndReportsNothing) {
    // "B" and "a" name parents exactly, and "tul" is only part of D's local name; none of them can
    // be committed, so D, the value at the start, comes back.
    for (const QString &typed : {QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("tul")}) {
        PickerFixture f(4);
        EXPECT_EQ(f.field()->text(), QStringLiteral("D"));
        f.focusField();
        f.clearAndType(typed);
        f.leaveAndWait();
        EXPECT_TRUE(f.changes.empty()) << typed.toStdString();
        EXPECT_EQ(f.field()->text(), QStringLiteral("D"));
    }
}

TEST(CategoryLeafPicker, ClearingTheFieldAndLeavingReportsNone) {
    PickerFixture f(3);
    f.focusField();
    f.clearAndType(QString());
    f.leaveAndWait();
    ASSERT_EQ(f.changes.size(), 1u);
    // One report holding an empty value means None was chosen; an empty `changes` would mean
    // nothing was reported.
    EXPECT_EQ(f.changes[0], std::nullopt);
    EXPECT_EQ(f.field()->text(), QString());
}

TEST(CategoryLeafPicker, EscRestoresTheNameAndKeepsTheFocus) {
    PickerFixture f(3);
    f.focusField();
    // "d" names a leaf in full and would be taken if the focus left, so getting "C" back shows
    // that Esc drops even a valid entry.
    f.clearAndType(QStringLiteral("d"));
    ASSERT_TRUE(f.picker->isOpen());
    f.key(Qt::Key_Escape);
    EXPECT_FALSE(f.picker->isOpen());
    EXPECT_EQ(f.field()->text(), QStringLiteral("C"));
    EXPECT_TRUE(f.field()->hasFocus());
    // The one Esc closes the list only and does not reach the dialog.
    EXPECT_TRUE(f.dialog->isVisible());
    EXPECT_TRUE(f.changes.empty());
}

TEST(CategoryLeafPicker, ArrowsWrapOverThePickableLinesOnly) {
    PickerFixture f;
    f.focusField();  // an empty field: the whole tree, the None line lit
    // The lines are None, A, B, C, D at indexes 0 to 4, of which 0, 3 and 4 can be lit.
    ASSERT_EQ(f.picker->filtered().size(), 5u);
    EXPECT_EQ(f.picker->highlighted(), 0);
    f.key(Qt::Key_Up);
    EXPECT_EQ(f.highlightedId(), 4);  // from None to the last leaf
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.highlightedId(), std::nullopt);  // from the last leaf to None
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.highlightedId(), 3);  // A and B are passed over
    // This 3 is a line index while the 3 above is an id; C happens to have both. The picker and
    // its list must agree on the line.
    EXPECT_EQ(f.list()->highlighted(), 3);

    // A held key moves one line only.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(f.field(), &repeat);
    // Had the repeated key counted, the light would have moved on to D, id 4.
    EXPECT_EQ(f.highlightedId(), 3);
    EXPECT_EQ(f.dialog->focusWidget(), f.field());

    f.key(Qt::Key_Return);
    ASSERT_EQ(f.changes.size(), 1u);
    EXPECT_EQ(f.changes[0], 3);
    // Return moves the focus on at once, without the delay that applies when the field is left by
    // Tab.
    EXPECT_EQ(f.dialog->focusWidget(), f.after);
}

TEST(CategoryLeafPicker, EnterAfterTypingTakesTheFirstMatchingLeaf) {
    // The None line leads the list, but a typed query lights the first leaf it matches.
    PickerFixture f(3);
    f.focusField();
    f.clearAndType(QStringLiteral("d"));
    // Lit by position, the first line would be None and the second a parent; the light goes to D
    // at index 2, so Return picks what was searched for.
    EXPECT_EQ(labels(f.picker->filtered()), (QStringList{"— None —", "A", "├ D"}));
    EXPECT_EQ(f.highlightedId(), 4);
    f.key(Qt::Key_Return);
    ASSERT_EQ(f.changes.size(), 1u);
    EXPECT_EQ(f.changes[0], 4);
    // A query that matches nothing leaves only the None line; clearing lights it too.
    f.focusField();
    f.clearAndType(QStringLiteral("zz"));
    EXPECT_EQ(f.highlightedId(), std::nullopt);
    f.clearAndType(QString());
    EXPECT_EQ(f.highlightedId(), std::nullopt);
}

TEST(CategoryLeafPicker, FocusOpensTheListFilteredByTheCurrentLeaf) {
    PickerFixture f(3);
    f.focusField();
    ASSERT_TRUE(f.picker->isOpen());
    // The name already in the field serves as the query on focus: "C" keeps its own branch and
    // hides D. The current leaf is lit rather than None.
    EXPECT_EQ(labels(f.picker->filtered()), (QStringList{"— None —", "A", "├ B", "│  ├ C"}));
    EXPECT_EQ(f.highlightedId(), 3);
    // Parents are grey, tagged and take no pointer; the list is monospaced and short.
    const auto &rows = f.list()->rows();
    EXPECT_EQ(rows[1].tag, QStringLiteral("parent"));
    EXPECT_FALSE(rows[1].selectable);
    EXPECT_TRUE(rows[1].muted);
    EXPECT_FALSE(rows[1].icon.isNull());
    // Grey does not mean unpickable: the None line is muted like a parent but can be chosen.
    EXPECT_TRUE(rows[0].muted);
    EXPECT_TRUE(rows[3].tag.isEmpty());
    EXPECT_FALSE(rows[3].muted);
    EXPECT_LE(f.list()->panelGlobalRect().height(), CategoryLeafPicker::kListMaxHeight);
}

TEST(CategoryLeafPicker, ClickingIntoTheFieldFromAnotherOneOpensTheListAndKeepsTheTyping) {
    PickerFixture f(3);
    // Moves the focus away first, because a click into a field that already has it would not test
    // gaining focus by mouse.
    f.after->setFocus();
    ASSERT_FALSE(f.field()->hasFocus());
    // The list the dialog's first focus opened closes once the focus has gone.
    ASSERT_TRUE(pollUntil([&] { return !f.picker->isOpen(); }));
    QTest::mouseClick(f.field(), Qt::LeftButton);
    EXPECT_TRUE(pollUntil([&] { return f.list() && f.list()->isVisible(); }));
    EXPECT_TRUE(f.field()->hasFocus());
    f.clearAndType(QStringLiteral("tul"));
    // Opening the list by click must not put "C" back over the new text.
    EXPECT_EQ(f.field()->text(), QStringLiteral("tul"));
    EXPECT_TRUE(f.list()->isVisible());
    EXPECT_EQ(labels(f.picker->filtered()), (QStringList{"— None —", "A", "├ D"})) << labels(f.picker->filtered()).join('|').toStdString();
}

TEST(CategoryLeafPicker, AClickOnALeafReportsItOnceAndMovesOn) {
    PickerFixture f;
    f.focusField();
    PopupList *list = f.list();
    ASSERT_TRUE(list->isVisible());
    // A parent line takes no pointer.
    QWidget *rows = list->childAt(list->mapFromGlobal(list->rowCenterGlobal(1)));
    ASSERT_NE(rows, nullptr);
    QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, rows->mapFromGlobal(list->rowCenterGlobal(1)));
    EXPECT_TRUE(f.changes.empty());
    QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, rows->mapFromGlobal(list->rowCenterGlobal(4)));
    ASSERT_EQ(f.changes.size(), 1u);
    EXPECT_EQ(f.changes[0], 4);
    EXPECT_EQ(f.field()->text(), QStringLiteral("D"));
    EXPECT_EQ(f.dialog->focusWidget(), f.after);
    // The focus left because of the pick: the delayed commit reports nothing more.
    testing_support::spinFor(std::chrono::milliseconds(CategoryLeafPicker::kSelectingMs + 40));
    EXPECT_EQ(f.changes.size(), 1u);

    // Back with Shift+Tab the list stays closed; a click into the field opens it.
    f.key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(f.dialog->focusWidget(), f.field());
    EXPECT_FALSE(f.picker->isOpen());
    QTest::mouseClick(f.field(), Qt::LeftButton);
    EXPECT_TRUE(pollUntil([&] { return f.picker->isOpen(); }));
}

TEST(CategoryLeafPicker, ATapOutsideTakesTheTypedLeafAndTheTreeButtonToggles) {
    PickerFixture f;
    f.focusField();
    f.clearAndType(QStringLiteral("c"));
    QTest::mouseClick(f.after, Qt::LeftButton);  // swallowed by the list's layer
    EXPECT_FALSE(f.picker->isOpen());
    EXPECT_FALSE(f.field()->hasFocus());
    // The leaf is reported at once here, unlike on Tab. The wait past kCommitDelayMs then shows
    // that the delayed commit does not report it a second time.
    ASSERT_EQ(f.changes.size(), 1u);
    EXPECT_EQ(f.changes[0], 3);
    testing_support::spinFor(std::chrono::milliseconds(CategoryLeafPicker::kCommitDelayMs + 40));
    EXPECT_EQ(f.changes.size(), 1u);

    // The button works from outside the field: the first trigger brings the focus and opens the
    // list, the next closes it.
    f.picker->treeButton()->trigger();
    EXPECT_TRUE(f.field()->hasFocus());
    EXPECT_TRUE(f.picker->isOpen());
    f.picker->treeButton()->trigger();
    EXPECT_FALSE(f.picker->isOpen());
}

TEST(CategoryLeafPicker, ANewValueShowsUnlessTheUserIsTyping) {
    PickerFixture f(3);
    f.after->setFocus();  // the dialog gave the picker the focus; leave it first
    // Lets the commit started by leaving the field run out, so that it cannot interfere with the
    // values set next.
    testing_support::spinFor(std::chrono::milliseconds(CategoryLeafPicker::kCommitDelayMs + 40));
    f.picker->setValue(99);  // gone from the list
    EXPECT_EQ(f.field()->text(), QString());
    f.picker->setValue(4);
    EXPECT_EQ(f.field()->text(), QStringLiteral("D"));
    f.focusField();
    f.clearAndType(QStringLiteral("xy"));
    f.picker->setValue(3);
    f.picker->setCategories(tree());
    // Neither a new value nor new categories may overwrite text being typed; "C" would stand here
    // if they did.
    EXPECT_EQ(f.field()->text(), QStringLiteral("xy"));
}

} // namespace category_leaf_picker_test

namespace category_leaf_picker_test {

// The editor's category field low in the window: the list never runs past its bottom.
TEST(CategoryLeafPicker, TheListStaysInsideTheWindow) {
    QMainWindow window;
    NavigatorState navigator(&AppNavigator::key);
    auto *central = new QWidget;
    auto *column = new QVBoxLayout(central);
    // The stretch takes the free height and pushes the picker to the bottom, leaving little room
    // below it.
    column->addStretch(1);
    auto *picker = new CategoryLeafPicker(central);
    std::vector<Json> many;
    // Thirty top-level leaves make the list long enough to reach its greatest height, which is
    // checked below.
    for (int i = 1; i <= 30; ++i)
        many.push_back(Json{{"id", i}, {"name", "Leaf " + std::to_string(i)}, {"parent_id", nullptr}});
    picker->setCategories(many);
    column->addWidget(picker);
    auto *after = new QLineEdit(central);
    column->addWidget(after);
    window.setCentralWidget(central);
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    // In global coordinates like panelGlobalRect(), and read only after the window is on screen,
    // when its position is known.
    const QRect windowRect(window.mapToGlobal(QPoint(0, 0)), window.size());
    picker->field()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(pollUntil([&] { return picker->list() && picker->list()->isVisible(); }));
    QRect panel = picker->list()->panelGlobalRect();
    EXPECT_TRUE(windowRect.contains(panel)) << panel.y() << "+" << panel.height() << " in " << windowRect.y() << "+"
                                            << windowRect.height();
    // There is more room above: it opens there, as tall as it may be.
    EXPECT_LT(panel.bottom(), picker->field()->mapToGlobal(QPoint(0, 0)).y());
    EXPECT_EQ(panel.height(), CategoryLeafPicker::kListMaxHeight);

    // High in the window it opens below the field, as before.
    column->removeItem(column->itemAt(0));
    // With the stretch now last, the picker moves to the top of the column.
    column->addStretch(1);
    // One pixel more makes this a real resize, which lays the column out again.
    window.resize(900, 601);
    picker->field()->clearFocus();
    // The list closes some time after the focus goes. Focusing again too early could let the next
    // poll pass on the old list, still in its old place.
    ASSERT_TRUE(pollUntil([&] { return !picker->isOpen(); }));
    picker->field()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(pollUntil([&] { return picker->list()->isVisible(); }));
    panel = picker->list()->panelGlobalRect();
    EXPECT_EQ(panel.top(), picker->field()->mapToGlobal(QPoint(0, picker->field()->height())).y() + PopupList::kGap);
    // The rectangle is worked out afresh, since the earlier one has the old height.
    EXPECT_TRUE(QRect(window.mapToGlobal(QPoint(0, 0)), window.size()).contains(panel));
}

} // namespace category_leaf_picker_test

/*
 * Checks a text field that picks a numeric id from a filtered list, first through its plain
 * functions for labels, filtering and matching, then as a widget in a real dialog. Typing narrows
 * the list; Enter or a press on a row picks at once, while leaving the field starts a timer that
 * commits or undoes the typed text. The fixture records each reported id and sets it back on the
 * picker, so the field's text after a pick is the label of the new value. Tests that leave the
 * field must wait for that timer before they look at the results.
 */
#include "core/widgets/app_navigator.h"
#include "core/widgets/enter_to_next.h"
#include "core/widgets/esc_close_dialogs.h"
#include "core/widgets/pickers/popup_list.h"
#include "core/widgets/pickers/searchable_id_picker.h"
#include "support/await.h"

#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace searchable_id_picker_test {

using namespace searchable_id_picker;
using testing_support::awaitOrFail;
using testing_support::pollUntil;

namespace {

// The second row is untidy on purpose: its id is a floating-point number and its name has spaces
// around it, yet it has to come out as id 2 and "PCS (Pieces)".
std::vector<Json> units() {
    return {Json{{"id", 1}, {"name", "KG"}, {"full_name", "Kilo Gram"}},
            Json{{"id", 2.0}, {"name", " PCS "}, {"full_name", "Pieces"}}};
}

QStringList labels(const std::vector<IdOpt> &opts) {
    QStringList out;
    for (const IdOpt &o : opts) out << o.label;
    return out;
}

// A unit picker in an edit dialog of the main window, as the catalog screens use it.
struct PickerFixture {
    QMainWindow window;
    NavigatorState navigator{&AppNavigator::key};
    EscCloseDialogs *layer;
    QDialog *dialog;
    SearchableIdPicker *picker;
    // The next focus stop after the picker; focus arriving here shows that the picker was left.
    QLineEdit *after;
    std::vector<std::optional<int64_t>> changes;
    // Keeps the task of the open dialog so that a test can await its result; empty until the
    // constructor has built the dialog.
    std::optional<QCoro::Task<std::optional<int>>> shown;

    explicit PickerFixture(bool allowClear = false, std::optional<int64_t> value = std::nullopt) {
        layer = new EscCloseDialogs(new QWidget);
        window.setCentralWidget(layer);
        window.resize(1000, 700);
        window.show();
        dialog = new QDialog(&window);
        auto *content = new QWidget;
        auto *form = new QVBoxLayout(content);
        picker = new SearchableIdPicker(content);
        picker->setLabelText(QStringLiteral("Unit *"));
        picker->setHintText(QStringLiteral("Type symbol or name…"));
        picker->setAllowClear(allowClear);
        picker->setItems(units());
        picker->setValue(value);
        picker->setOnChanged([this](std::optional<int64_t> id) {
            changes.push_back(id);
            picker->setValue(id);  // the screen rebuilds the picker with the new value
        });
        after = new QLineEdit(content);
        after->setObjectName(QStringLiteral("after"));
        form->addWidget(picker);
        form->addWidget(after);
        (new QVBoxLayout(dialog))->addWidget(new EnterToNextScope(content, false, false));
        dialog->resize(420, 300);
        shown.emplace(navigator.showDialog(dialog, RouteOptions{{}, false}));
        QApplication::setActiveWindow(dialog);
        // hasFocus() is true only in the active window, so the focus checks depend on this wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
    }
    // The dialog goes first, while `changes` and the window are still alive; the picker's callback
    // holds a pointer to this fixture.
    ~PickerFixture() { delete dialog; }

    QLineEdit *field() const { return picker->field(); }
    PopupList *list() const { return picker->list(); }
    void focusField() {
        field()->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(field()->hasFocus());
    }
    void type(const QString &text) { QTest::keyClicks(field(), text); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Sends the key to the widget that holds the dialog's focus, so a key pressed after the
        // focus has moved reaches the new widget and not the picker.
        QWidget *target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        QTest::keyClick(target, k, mods);
    }
    // Leaves by Tab, as a user would, and returns once the typed text has been either taken or
    // undone.
    void leaveAndWait() {
        key(Qt::Key_Tab);
        EXPECT_EQ(dialog->focusWidget(), after);
        // The typed text is committed 200 ms after the focus left.
        waitForTheCommit();
        EXPECT_FALSE(picker->isOpen());
    }
    // Until the commit that a focus leaving starts has run (or was never started).
    void waitForTheCommit() {
        auto *timer = picker->findChild<QTimer *>(QStringLiteral("pickerCommitTimer"));
        // An ASSERT in a helper ends only the helper; the calling test runs on with the failure
        // recorded.
        ASSERT_NE(timer, nullptr);
        // An idle timer covers both cases, the commit that has run and the one that was not
        // started, so this also works after a pick.
        EXPECT_TRUE(pollUntil([&] { return !timer->isActive(); }));
    }
    // The list pointer can be null, which counts as not shown.
    bool listShown() const { return picker->list() && picker->list()->isVisible(); }
};

} // namespace

TEST(SearchableIdPickerLogic, OptionsLabelsAndFilter) {
    const auto opts = allOptions(units(), false, QString());
    EXPECT_EQ(labels(opts), (QStringList{"KG (Kilo Gram)", "PCS (Pieces)"}));
    EXPECT_EQ(opts[1].id, 2);
    // The search text is the name and the full name in lower case, joined by a space; filter finds
    // "gram" inside it.
    EXPECT_EQ(opts[0].searchKey, QStringLiteral("kg kilo gram"));
    EXPECT_EQ(labels(filter(opts, QStringLiteral("gram"), QString())), QStringList{"KG (Kilo Gram)"});
    EXPECT_EQ(labelFor(opts, 2), QStringLiteral("PCS (Pieces)"));
    // An id without a row and no id at all both give an empty label instead of an error.
    EXPECT_EQ(labelFor(opts, 9), QString());
    EXPECT_EQ(labelFor(opts, std::nullopt), QString());

    // Rows without a numeric id or a name are not offered; a name alone is its label.
    const std::vector<Json> odd = {Json{{"name", "NoId"}},         Json{{"id", "7"}, {"name", "TextId"}},
                                   Json{{"id", true}, {"name", "B"}}, Json{{"id", 3}, {"name", "  "}},
                                   Json{{"id", 4}, {"name", "Box"}},  Json{{"id", 5}, {"name", "Box"}}};
    // Of the six rows four drop out: no id, an id given as text, an id given as a boolean, and a
    // name of spaces. The two named Box remain, and allowing a clear puts the blank option in
    // front, which makes three.
    const auto oddOpts = allOptions(odd, true, QString());
    EXPECT_EQ(labels(oddOpts), (QStringList{"", "Box", "Box"}));
    EXPECT_EQ(oddOpts[0].searchKey, QStringLiteral("none"));
    EXPECT_EQ(exactMatch(oddOpts, QStringLiteral("box"))->id, 4);  // the first of two

    // An exact match accepts the name alone, the whole search text or the full label, ignoring
    // case and outer spaces.
    EXPECT_EQ(exactMatch(opts, QStringLiteral("kg"))->id, 1);
    EXPECT_EQ(exactMatch(opts, QStringLiteral(" KG kilo gram "))->id, 1);
    EXPECT_EQ(exactMatch(opts, QStringLiteral("pcs (pieces)"))->id, 2);
    // Part of a name is not enough: "k" would pass the filter for KG, but it must not choose KG on
    // leaving the field.
    EXPECT_FALSE(exactMatch(opts, QStringLiteral("k")).has_value());

    for (const char *q : {"", "  ", "none", "NONE", "-- none --", "no brand"}) {
        EXPECT_TRUE(isNoneQuery(QString::fromUtf8(q), QString())) << q;
    }
    EXPECT_FALSE(isNoneQuery(QStringLiteral("nothing"), QString()));
    // The second argument adds a word of the caller's own, compared without case or outer spaces,
    // so " Nothing " accepts "nothing".
    EXPECT_TRUE(isNoneQuery(QStringLiteral("nothing"), QStringLiteral(" Nothing ")));
}

TEST(SearchableIdPicker, TypedTextNamingARowIsTakenWhenTheFocusLeaves) {
    for (const QString &typed : {QStringLiteral("kg"), QStringLiteral("kg kilo gram")}) {
        // A new fixture for each text, so that the single expected change belongs to this text
        // alone.
        PickerFixture f;
        f.focusField();
        f.type(typed);
        EXPECT_TRUE(f.listShown());
        f.leaveAndWait();
        ASSERT_EQ(f.changes.size(), 1u) << typed.toStdString();
        EXPECT_EQ(f.changes[0], 1);
        // The typed text gives way to the full label, because the callback set id 1 back on the
        // picker.
        EXPECT_EQ(f.field()->text(), QStringLiteral("KG (Kilo Gram)"));
    }
}

TEST(SearchableIdPicker, TextMatchingNothingShowsNoMatchesAndIsUndone) {
    PickerFixture f(false, 2);
    EXPECT_EQ(f.field()->text(), QStringLiteral("PCS (Pieces)"));
    f.focusField();
    // With the old label selected, the first typed character replaces it instead of being added to
    // it.
    f.field()->selectAll();
    f.type(QStringLiteral("zz"));
    ASSERT_TRUE(f.listShown());
    // The list stays open without rows, so that it can show its message.
    EXPECT_TRUE(f.list()->rows().empty());
    EXPECT_EQ(f.picker->list()->emptyText(), QStringLiteral("No matches"));
    f.leaveAndWait();
    EXPECT_TRUE(f.changes.empty());
    // The value is still 2, so its label comes back and nothing is reported.
    EXPECT_EQ(f.field()->text(), QStringLiteral("PCS (Pieces)"));
}

// Runs eight combinations, two settings by four texts, each starting from id 1. Where clearing is
// not allowed, the same words count as text without a match and the old label returns.
TEST(SearchableIdPicker, NoChoiceWordsClearOnlyWhenClearingIsAllowed) {
    for (bool allowClear : {true, false}) {
        for (const QString &word : {QStringLiteral("none"), QStringLiteral("-- none --"), QStringLiteral("no brand"), QString()}) {
            PickerFixture f(allowClear, 1);
            f.focusField();
            f.field()->selectAll();
            if (word.isEmpty()) {
                // Typing an empty string would send no key at all, so the selected label is
                // deleted instead.
                f.key(Qt::Key_Backspace);
            } else {
                f.type(word);
            }
            f.leaveAndWait();
            if (allowClear) {
                ASSERT_EQ(f.changes.size(), 1u) << word.toStdString();
                // One entry that holds no id is a reported clear; an empty `changes` would mean
                // that nothing was reported.
                EXPECT_EQ(f.changes[0], std::nullopt);
                EXPECT_EQ(f.field()->text(), QString());
            } else {
                EXPECT_TRUE(f.changes.empty()) << word.toStdString();
                EXPECT_EQ(f.field()->text(), QStringLiteral("KG (Kilo Gram)"));
            }
        }
    }
}

TEST(SearchableIdPicker, TheBlankRowLeadsAnEmptyQueryOnly) {
    PickerFixture f(true);
    f.focusField();  // gaining the focus opens the list
    ASSERT_TRUE(f.listShown());
    // The blank row and the two units.
    ASSERT_EQ(f.list()->rows().size(), 3u);
    EXPECT_TRUE(f.list()->rows()[0].muted);
    EXPECT_EQ(f.list()->rows()[0].text, QStringLiteral(" "));
    EXPECT_EQ(f.picker->highlighted(), 0);  // value none: the blank row
    f.type(QStringLiteral("k"));
    // Only "kg kilo gram" contains a k; the blank row is gone as soon as there is a query.
    ASSERT_EQ(f.list()->rows().size(), 1u);
    EXPECT_EQ(f.list()->rows()[0].text, QStringLiteral("KG (Kilo Gram)"));
}

TEST(SearchableIdPicker, ArrowsWrapAndEnterPicksAndMovesOn) {
    PickerFixture f(false, 2);
    // Opening for an empty text lists every row, the current choice highlighted.
    f.after->setFocus();
    // Empties the text without touching the value, which stays 2; that is why the second row is
    // highlighted below.
    f.field()->setText(QString());
    f.focusField();
    ASSERT_TRUE(f.picker->isOpen());
    ASSERT_EQ(f.picker->filtered().size(), 2u);
    EXPECT_EQ(f.picker->highlighted(), 1);
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.picker->highlighted(), 0);  // from the last to the first
    f.key(Qt::Key_Up);
    EXPECT_EQ(f.picker->highlighted(), 1);  // from the first to the last
    f.key(Qt::Key_Up);
    EXPECT_EQ(f.list()->highlighted(), 0);
    // Row 0 is highlighted after the three arrow keys (1 to 0, 0 to 1, 1 to 0), so Enter picks id
    // 1.
    f.key(Qt::Key_Return);
    ASSERT_EQ(f.changes.size(), 1u);
    EXPECT_EQ(f.changes[0], 1);
    EXPECT_EQ(f.field()->text(), QStringLiteral("KG (Kilo Gram)"));
    EXPECT_EQ(f.dialog->focusWidget(), f.after);
    EXPECT_FALSE(f.listShown());
    // Back with Shift+Tab: the list stays closed; a click into the field opens it.
    f.key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(f.dialog->focusWidget(), f.field());
    EXPECT_FALSE(f.picker->isOpen());
    QTest::mouseClick(f.field(), Qt::LeftButton);
    EXPECT_TRUE(pollUntil([&] { return f.picker->isOpen(); }));
    f.waitForTheCommit();
    // The pick moved the focus away as well; had that started a commit of its own, a second change
    // would appear here.
    EXPECT_EQ(f.changes.size(), 1u);  // no stale commit after the pick
}

TEST(SearchableIdPicker, EscClosesOnlyTheListThenTheDialog) {
    PickerFixture f(false, 2);
    f.focusField();
    f.field()->selectAll();
    f.type(QStringLiteral("k"));
    ASSERT_TRUE(f.picker->isOpen());
    f.key(Qt::Key_Escape);
    EXPECT_FALSE(f.picker->isOpen());
    // Closing the list also drops the typed "k" and brings back the label of the current value.
    EXPECT_EQ(f.field()->text(), QStringLiteral("PCS (Pieces)"));
    EXPECT_TRUE(f.dialog->isVisible());
    f.key(Qt::Key_Escape);
    EXPECT_FALSE(f.dialog->isVisible());
    // Awaiting consumes the task, hence the move; closing by Esc gives the dialog no result.
    EXPECT_EQ(awaitOrFail(std::move(*f.shown)), std::nullopt);
    EXPECT_TRUE(f.changes.empty());
}

TEST(SearchableIdPicker, AClickOutsideTheListIsSwallowedAndTakesTheFocus) {
    PickerFixture f;
    f.focusField();
    ASSERT_TRUE(f.listShown());
    int afterPressed = 0;
    class PressCounter : public QObject {
    public:
        int *count;
        explicit PressCounter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::MouseButtonPress) ++*count;
            // False lets the event go on to its target, so counting does not alter what the click
            // does.
            return false;
        }
    } counter(&afterPressed);
    f.after->installEventFilter(&counter);
    QTest::mouseClick(f.field(), Qt::LeftButton);  // the field itself counts as outside
    EXPECT_FALSE(f.listShown());
    EXPECT_FALSE(f.field()->hasFocus());
    // Only this press is aimed at the counted widget, so a count of one shows that it got through.
    QTest::mouseClick(f.after, Qt::LeftButton);  // the list is closed: clicks pass again
    EXPECT_EQ(afterPressed, 1);
}

TEST(SearchableIdPicker, ClickingIntoTheFieldFromAnotherOneOpensTheListAndKeepsTheTyping) {
    for (const bool allowClear : {false, true}) {
        SCOPED_TRACE(allowClear);
        PickerFixture f(allowClear, 1);
        f.after->setFocus();
        ASSERT_FALSE(f.field()->hasFocus());
        ASSERT_TRUE(pollUntil([&] { return !f.picker->isOpen(); }));
        // The press that gives the field the focus opens the list; it is not a click outside it.
        QTest::mouseClick(f.field(), Qt::LeftButton);
        EXPECT_TRUE(pollUntil([&] { return f.listShown(); }));
        EXPECT_TRUE(f.field()->hasFocus());
        f.field()->selectAll();
        f.type(QStringLiteral("pc"));
        EXPECT_EQ(f.field()->text(), QStringLiteral("pc"));
        EXPECT_TRUE(f.listShown());
        // "pc" occurs in "pcs pieces" only, so Enter has a single row to pick, id 2.
        ASSERT_EQ(f.picker->filtered().size(), 1u);
        f.key(Qt::Key_Return);
        ASSERT_EQ(f.changes.size(), 1u);
        EXPECT_EQ(f.changes[0], 2);
        // With the list open, a click on the field still closes it.
        f.key(Qt::Key_Backtab, Qt::ShiftModifier);
        // Shift+Tab brought the focus back with the list closed, so this click opens it; the
        // second click below then closes it.
        QTest::mouseClick(f.field(), Qt::LeftButton);
        EXPECT_TRUE(pollUntil([&] { return f.listShown(); }));
        // Past the pick's guard, during which a click outside is ignored.
        ASSERT_TRUE(pollUntil([&] { return !f.picker->selecting(); }));
        QTest::mouseClick(f.field(), Qt::LeftButton);
        EXPECT_FALSE(f.listShown());
    }
}

TEST(SearchableIdPicker, APressOnARowChoosesItOnce) {
    PickerFixture f;
    f.focusField();
    ASSERT_TRUE(f.listShown());
    PopupList *list = f.picker->list();
    const QRect panel = list->panelGlobalRect();
    const QRect fieldRect(f.field()->mapToGlobal(QPoint(0, 0)), f.field()->size());
    EXPECT_EQ(panel.left(), fieldRect.left());
    // QRect::bottom() is the last row of pixels inside the field, so the 1 leads to the first row
    // below it. A field with top 100 and height 30 has bottom 129, and the panel starts at 130
    // plus the gap.
    EXPECT_EQ(panel.top(), fieldRect.bottom() + 1 + PopupList::kGap);
    EXPECT_EQ(panel.width(), fieldRect.width());
    // childAt wants the list's own coordinates, and the click wants those of the child it found,
    // so the global row centre is converted twice.
    QWidget *rows = list->childAt(list->mapFromGlobal(list->rowCenterGlobal(1)));
    ASSERT_NE(rows, nullptr);
    QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, rows->mapFromGlobal(list->rowCenterGlobal(1)));
    // Press and release together must yield one report, and the focus moves on just as after
    // Enter.
    ASSERT_EQ(f.changes.size(), 1u);
    EXPECT_EQ(f.changes[0], 2);
    EXPECT_EQ(f.dialog->focusWidget(), f.after);
}

TEST(SearchableIdPicker, AValueSetFromOutsideShowsUnlessTheUserIsTyping) {
    PickerFixture f(false, 1);
    f.after->setFocus();
    // The focus is elsewhere, so the new value's label replaces the text at once.
    f.picker->setValue(2);
    EXPECT_EQ(f.field()->text(), QStringLiteral("PCS (Pieces)"));
    f.focusField();
    f.field()->selectAll();
    f.type(QStringLiteral("pi"));
    f.picker->setValue(1);
    f.picker->setItems(units());
    // Neither the new value nor the fresh items may overwrite a half-typed query.
    EXPECT_EQ(f.field()->text(), QStringLiteral("pi"));
}

} // namespace searchable_id_picker_test

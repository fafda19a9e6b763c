#include "core/widgets/pickers/category_parent_picker.h"
#include "core/widgets/pickers/picker_dialog.h"
#include "core/widgets/pickers/popup_list.h"
#include "support/await.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace category_parent_picker_test {

using namespace category_parent_picker;
using testing_support::awaitOrFail;
using testing_support::pollUntil;

namespace {

// A (top level), B under A, C under B.
std::vector<Json> tree() {
    // Ids come both as 2 and as 2.0 and must match as one number, or C would lose its parent B. C
    // has no sort_order at all, which must be accepted too.
    return {Json{{"id", 1}, {"name", "A"}, {"parent_id", nullptr}, {"sort_order", 0}},
            Json{{"id", 2.0}, {"name", "B"}, {"parent_id", 1}, {"sort_order", 0}},
            Json{{"id", 3}, {"name", "C"}, {"parent_id", 2.0}}};
}

QStringList labels(const std::vector<CatOpt> &opts) {
    QStringList out;
    for (const CatOpt &o : opts) out << o.label;
    return out;
}

// The value and the excluded id are optional, with nullopt meaning none. A width of 0 leaves the
// field at its natural size.
struct PickerFixture : picker_test::PickerDialog<CategoryParentPicker> {
    explicit PickerFixture(std::optional<int64_t> value = std::nullopt, std::optional<int64_t> excludeId = std::nullopt,
                           int fieldWidth = 0)
        : PickerDialog([&](CategoryParentPicker *p) {
              p->setLabelText(QStringLiteral("Parent Category"));
              p->setHelperText(QStringLiteral("None = Top Level · type to filter · pick parent for Child"));
              p->setCategories(tree());
              p->setExcludeId(excludeId);
              p->setValue(value);
              if (fieldWidth > 0) p->setFixedWidth(fieldWidth);
          }) {}
};

} // namespace

TEST(CategoryParentPickerLogic, TheEditedCategoryAndItsSubtreeAreNeverOffered) {
    EXPECT_EQ(labels(buildOptions(tree(), std::nullopt)),
              (QStringList{"None (Top Level)", "A", "├ B", "│  ├ C"}));
    // Excluding B removes C with it, since a category moved under its own descendant would form a
    // loop. Excluding A leaves just the top level line.
    EXPECT_EQ(labels(buildOptions(tree(), 2)), (QStringList{"None (Top Level)", "A"}));
    EXPECT_EQ(labels(buildOptions(tree(), 1)), QStringList{"None (Top Level)"});

    // The label of a value; what is not offered reads as top level.
    const auto all = buildOptions(tree(), std::nullopt);
    const auto editingB = buildOptions(tree(), 2);
    EXPECT_EQ(labelFor(all, 3), QStringLiteral("│  ├ C"));
    EXPECT_EQ(labelFor(all, 0), kTopLevelLabel);
    EXPECT_EQ(labelFor(all, std::nullopt), kTopLevelLabel);
    EXPECT_EQ(labelFor(editingB, 2), kTopLevelLabel);  // the edited category itself
    EXPECT_EQ(labelFor(editingB, 3), kTopLevelLabel);  // one of its descendants
    EXPECT_EQ(labelFor(all, 99), kTopLevelLabel);
}

TEST(CategoryParentPickerLogic, RowsAreOrderedAndNamedAsGiven) {
    const std::vector<Json> rows = {
        Json{{"id", 10}, {"name", "zeta"}, {"sort_order", 1}},
        Json{{"id", 11}, {"name", "Beta"}, {"sort_order", 1}},
        Json{{"id", 12}, {"name", "  "}, {"parent_id", 11}},     // a blank name: only its marks
        Json{{"id", 13}, {"name", " Top Shelf"}, {"sort_order", 0}},  // not trimmed
        Json{{"id", 14}, {"name", "Laptops"}, {"name_local", "Sanganak"}, {"parent_id", 0}},
        Json{{"id", 15}, {"name", "Orphan"}, {"parent_id", 404}},  // its parent is missing
        Json{{"id", 0}, {"name", "Zero"}},
        Json{{"name", "No id"}},
    };
    const auto opts = buildOptions(rows, std::nullopt);
    // Five of the eight rows remain: the orphan, the row with id 0 and the row without an id are
    // dropped. A missing sort_order counts as 0, which puts Laptops ahead of Beta, and a parent_id
    // of 0 means top level. Beta precedes zeta by name, as both have sort_order 1. The blank name
    // keeps its two spaces after the mark.
    EXPECT_EQ(labels(opts), (QStringList{"None (Top Level)", " Top Shelf", "Laptops", "Beta", "├   ", "zeta"}));
    // The local name can be searched but is not part of the label.
    EXPECT_EQ(opts[2].search, QStringLiteral("laptops sanganak"));

    // "top": the first line by its search key, and every name containing it.
    EXPECT_EQ(labels(optionsFor(opts, QStringLiteral(" TOP "))),
              (QStringList{"None (Top Level)", " Top Shelf", "Laptops"}));
    EXPECT_EQ(labels(optionsFor(opts, QStringLiteral("sanga"))), QStringList{"Laptops"});
    // The top level label has to count as no filter, because the field holds that text when no
    // parent is set and the list must still open in full.
    for (const char *all : {"", "none", "None (Top Level)"}) {
        EXPECT_EQ(optionsFor(opts, QString::fromUtf8(all)).size(), opts.size()) << all;
    }
    EXPECT_TRUE(optionsFor(opts, QStringLiteral("xyz")).empty());
    // Enter on an empty field takes the first line; on a text, the first match.
    EXPECT_EQ(labels(submitCandidates(opts, QString())), QStringList{"None (Top Level)"});
    EXPECT_EQ(submitCandidates(opts, QStringLiteral("beta")).front().id, 11);
}

TEST(CategoryParentPicker, EnterOnAnEmptyFieldReportsTopLevelAndMovesOn) {
    PickerFixture f(1);
    EXPECT_EQ(f.field()->text(), QStringLiteral("A"));
    f.focusField();
    f.clearAndType(QString());
    ASSERT_TRUE(f.picker->isOpen());
    EXPECT_EQ(f.picker->filtered().size(), 4u);
    f.key(Qt::Key_Return);
    ASSERT_EQ(f.changes.size(), 1u);
    // Top level is reported as nullopt, not as id 0.
    EXPECT_EQ(f.changes[0], std::nullopt);
    EXPECT_EQ(f.field()->text(), kTopLevelLabel);
    EXPECT_EQ(f.dialog->focusWidget(), f.after);
    EXPECT_FALSE(f.picker->list()->isVisible());
}

TEST(CategoryParentPicker, APickShowsTheTreeMarksAndIsReportedOnce) {
    PickerFixture f;
    EXPECT_EQ(f.field()->text(), kTopLevelLabel);
    f.focusField();
    ASSERT_TRUE(f.picker->isOpen());
    // Value none: the first line is the one marked.
    EXPECT_EQ(f.picker->highlighted(), 0);
    PopupList *list = f.picker->list();
    EXPECT_EQ(list->marked(), 0);
    EXPECT_TRUE(list->rows()[0].muted);
    EXPECT_FALSE(list->rows()[2].muted);
    QWidget *rows = list->childAt(list->mapFromGlobal(list->rowCenterGlobal(2)));
    ASSERT_NE(rows, nullptr);
    QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, rows->mapFromGlobal(list->rowCenterGlobal(2)));
    ASSERT_EQ(f.changes.size(), 1u);
    EXPECT_EQ(f.changes[0], 2);
    EXPECT_EQ(f.field()->text(), QStringLiteral("├ B"));
    EXPECT_EQ(f.dialog->focusWidget(), f.after);
}

TEST(CategoryParentPicker, LeavingAfterAPartOfANameKeepsTheTextAndReportsNothing) {
    PickerFixture f(1);
    f.focusField();
    f.clearAndType(QStringLiteral("b"));
    // The letter b occurs in B alone. Enter would take this single match; Tab must not, so the
    // typed text stays while the value is still 1.
    ASSERT_EQ(f.picker->filtered().size(), 1u);
    f.key(Qt::Key_Tab);
    EXPECT_EQ(f.dialog->focusWidget(), f.after);
    EXPECT_FALSE(f.picker->isOpen());
    EXPECT_EQ(f.field()->text(), QStringLiteral("b"));
    EXPECT_TRUE(f.changes.empty());
    EXPECT_EQ(f.picker->value(), 1);
}

TEST(CategoryParentPicker, ArrowsMoveTheLineEnterTakesWhileTheCurrentValueStaysMarked) {
    PickerFixture f(1);
    f.focusField();
    PopupList *list = f.picker->list();
    ASSERT_TRUE(list && list->isVisible());
    // The field shows "A": the list opens filtered by it, A marked and under the keyboard.
    EXPECT_EQ(f.picker->filtered()[f.picker->highlighted()].id, 1);
    EXPECT_EQ(f.picker->filtered()[size_t(list->marked().value_or(-1))].id, 1);
    f.clearAndType(QString());
    // Typing puts the keyboard on the first match; the mark stays on the current value.
    EXPECT_EQ(f.picker->highlighted(), 0);
    // With the filter cleared, A is back at position 1, behind the top level line.
    EXPECT_EQ(list->marked(), 1);
    f.key(Qt::Key_Up);  // wraps to the last line
    EXPECT_EQ(f.picker->highlighted(), 3);
    EXPECT_EQ(list->highlighted(), 3);
    EXPECT_EQ(list->marked(), 1);
    // Down wraps as well: from 3 to 0, then to 1.
    f.key(Qt::Key_Down);
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.picker->highlighted(), 1);
    f.clearAndType(QStringLiteral("c"));
    EXPECT_EQ(list->marked(), -1) << "A is filtered out: nothing is marked";
    f.clearAndType(QString());
    // Clearing the text has put the highlight back at 0, so one step reaches A.
    f.key(Qt::Key_Down);
    f.key(Qt::Key_Enter, Qt::KeypadModifier);
    // A was already the value, yet picking it again is still reported.
    ASSERT_EQ(f.changes.size(), 1u);
    EXPECT_EQ(f.changes[0], 1);
    EXPECT_EQ(f.field()->text(), QStringLiteral("A"));
    EXPECT_EQ(f.dialog->focusWidget(), f.after);

    // Reopened for the new value, the marked line follows it.
    f.focusField();
    // The three steps lead from 0 to 3, which is C. The mark stays at 1 until Enter makes C the
    // value.
    f.clearAndType(QString());
    f.key(Qt::Key_Down);
    f.key(Qt::Key_Down);
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.picker->highlighted(), 3);
    EXPECT_EQ(list->marked(), 1);
    f.key(Qt::Key_Return);
    EXPECT_EQ(f.changes.back(), 3);
    f.focusField();
    f.clearAndType(QString());
    EXPECT_EQ(list->marked(), 3);
}

TEST(CategoryParentPicker, EscHidesTheListThenEnterTakesTheFirstMatch) {
    PickerFixture f;
    f.focusField();
    f.clearAndType(QStringLiteral("c"));
    ASSERT_TRUE(f.picker->isOpen());
    // The open list uses up this Esc, so the dialog around it stays open.
    f.key(Qt::Key_Escape);
    EXPECT_FALSE(f.picker->isOpen());
    EXPECT_TRUE(f.dialog->isVisible());
    // The typed "c" still counts with the list hidden, so Enter reports C, whose id is 3.
    f.key(Qt::Key_Return);
    ASSERT_EQ(f.changes.size(), 1u);
    EXPECT_EQ(f.changes[0], 3);
    EXPECT_EQ(f.field()->text(), QStringLiteral("│  ├ C"));
    EXPECT_EQ(f.dialog->focusWidget(), f.after);
}

TEST(CategoryParentPicker, ValueZeroOrExcludedShowsTopLevelAndMarksTheCurrentLine) {
    // Three ways to have no line to show: an id of 0, the excluded category itself, and C, which
    // goes with the excluded B.
    for (auto [value, exclude] : {std::pair<std::optional<int64_t>, std::optional<int64_t>>{0, std::nullopt},
                                  {2, 2}, {3, 2}}) {
        PickerFixture f(value, exclude);
        EXPECT_EQ(f.field()->text(), kTopLevelLabel);
    }
    PickerFixture f(2);
    f.focusField();
    // The field shows "├ B": the list is filtered by it and B is marked.
    ASSERT_FALSE(f.picker->filtered().empty());
    // The text in the field includes the tree mark, and filtering by it must still find B.
    EXPECT_EQ(f.picker->filtered()[f.picker->highlighted()].id, 2);
}

TEST(CategoryParentPicker, TheListIsAtLeast280WideAndAnErrorReplacesTheHelper) {
    // A field 200 wide is narrower than the list's minimum, so the minimum decides the panel's
    // width while its left edge stays level with the field.
    PickerFixture f(std::nullopt, std::nullopt, 200);
    f.focusField();
    ASSERT_TRUE(f.picker->list()->isVisible());
    const QRect panel = f.picker->list()->panelGlobalRect();
    EXPECT_EQ(panel.width(), CategoryParentPicker::kListMinWidth);
    EXPECT_EQ(panel.left(), f.field()->mapToGlobal(QPoint(0, 0)).x());
    EXPECT_LE(panel.height(), CategoryParentPicker::kListMaxHeight);

    // The helper and the error share this one label, so the pointer stays good through both
    // changes, and clearing the error with nullopt brings the helper text back.
    auto *below = f.picker->decorated()->findChild<QLabel *>(QStringLiteral("fieldHelper"));
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(below->text(), QStringLiteral("None = Top Level · type to filter · pick parent for Child"));
    f.picker->setErrorText(QStringLiteral("Invalid parent category."));
    EXPECT_EQ(below->text(), QStringLiteral("Invalid parent category."));
    f.picker->setErrorText(std::nullopt);
    EXPECT_EQ(below->text(), QStringLiteral("None = Top Level · type to filter · pick parent for Child"));
    EXPECT_EQ(f.field()->placeholderText(), QStringLiteral("Type to filter categories…"));
}

} // namespace category_parent_picker_test

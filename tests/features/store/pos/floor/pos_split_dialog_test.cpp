// "Split lines to seat" by mouse and by keys: a click on a line's box or anywhere on its
// row ticks or unticks it, as Space does.
#include "core/theme/app_theme.h"
#include "features/store/pos/floor/hooks/pos_split_dialog.h"
#include "support/cart_lines.h"

#include <QApplication>
#include <QListWidget>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <gtest/gtest.h>

namespace pos_split_dialog_test {

using testing_support::cartLine;

namespace {

LocalProduct product(int64_t id, std::string name) {
    LocalProduct p;
    p.id = id;
    p.name = std::move(name);
    return p;
}

FloorSeatTile seat(int64_t id, QString label) {
    FloorSeatTile s;
    s.id = id;
    s.label = std::move(label);
    return s;
}

class PosSplitDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppTheme::light().apply(qApp);
        dialog = std::make_unique<PosSplitDialog>(
            std::vector<FloorSeatTile>{seat(21, "T2-1"), seat(22, "T2-2")},
            std::vector<CartLine>{cartLine(product(1, "Tea"), 2, 20), cartLine(product(2, "Samosa"), 1, 40),
                                  cartLine(product(3, "Cake"), 1, 150)});
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }
    QListWidget *list() { return dialog->lineList(); }
    QWidget *viewport() { return list()->viewport(); }
    // Where the item view draws the line's check box.
    QPoint boxOf(int row) {
        QStyleOptionViewItem option;
        option.initFrom(list());
        option.rect = list()->visualItemRect(list()->item(row));
        option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = list()->item(row)->text();
        const QRect box = list()->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list());
        return box.center();
    }
    QPoint textOf(int row) {
        const QRect r = list()->visualItemRect(list()->item(row));
        return QPoint(r.left() + r.width() / 2, r.center().y());
    }
    Qt::CheckState state(int row) { return list()->item(row)->checkState(); }

    std::unique_ptr<PosSplitDialog> dialog;
};

TEST_F(PosSplitDialogTest, AClickOnALinesBoxOrRowTicksIt) {
    ASSERT_EQ(dialog->tickedPositions(), (std::vector<int64_t>{0}));

    // The second line's box.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, boxOf(1));
    EXPECT_EQ(state(1), Qt::Checked);
    // The third line's row, away from the box.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, textOf(2));
    EXPECT_EQ(state(2), Qt::Checked);
    EXPECT_EQ(dialog->tickedPositions(), (std::vector<int64_t>{0, 1, 2}));
    // A second click on each unticks it.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, boxOf(1));
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, textOf(0));
    EXPECT_EQ(dialog->tickedPositions(), (std::vector<int64_t>{2}));
    EXPECT_EQ(list()->currentRow(), 0);

    // Space still ticks the current line, once.
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Space);
    EXPECT_EQ(dialog->tickedPositions(), (std::vector<int64_t>{0, 2}));
}

} // namespace

} // namespace pos_split_dialog_test

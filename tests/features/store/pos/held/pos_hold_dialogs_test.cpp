// The hold questions through their real widgets: what each button answers, then
// pictures of each over a sale-screen stand-in at 1280x800 and 1920x1080 (in the
// render folder, for looking at them).
#include "core/theme/app_theme.h"
#include "features/store/pos/held/pos_hold_dialogs.h"
#include "../../../../core/widgets/render_util.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace pos_hold_dialogs_test {

using pos_hold_rules::SeatChoice;

namespace {

// Entry order matters to the test below: entry 3 is the seat it clicks, and entry 2 is the one it
// offers on its own. Adding or moving entries shifts both, along with the list rows counted there.
std::vector<SeatChoice> sampleEntries() {
    return {
        {true, QStringLiteral("T1"), 11, true, 1, QStringLiteral("T1")},
        {true, QStringLiteral("Garden 2"), 21, true, 2, QStringLiteral("Garden 2")},
        {false, QStringLiteral("T1 · A"), 11, false, std::nullopt, std::nullopt},
        {false, QStringLiteral("T1 · B"), 12, false, std::nullopt, std::nullopt},
        {false, QStringLiteral("Garden 2 · Window"), 21, false, std::nullopt, std::nullopt},
        {false, QStringLiteral("T3 · C"), 33, false, std::nullopt, std::nullopt},
        {false, QStringLiteral("T4 · D"), 44, false, std::nullopt, std::nullopt},
    };
}

class PosHoldDialogsTest : public ::testing::Test {
protected:
    // Applied before each test body, so the dialogs are built with the light theme already in
    // place.
    void SetUp() override { AppTheme::light().apply(qApp); }

    // The dialog shown over a window of that size, centred, then saved as one picture.
    void render(QDialog *d, QSize size, const QString &name) {
        // The window lives on this call's stack and becomes the dialog's parent for the picture,
        // so the two must be parted again before the method returns.
        QWidget window;
        auto *page = new QLabel(QStringLiteral("Sale screen"), &window);
        page->setAlignment(Qt::AlignCenter);
        page->setStyleSheet(QStringLiteral("background: #F4F6F7; color: #5D6D7E; font-size: 28px;"));
        page->resize(size);
        window.resize(size);
        window.show();
        // Qt::Dialog keeps the dialog a top-level window; setParent without flags would embed it
        // in the page. Reparenting also hides a widget, so show() has to follow.
        d->setParent(&window, Qt::Dialog);
        d->show();
        // Pending show and layout events run first, so the width and height used for centring are
        // the settled ones.
        QApplication::processEvents();
        const QPoint centre = window.mapToGlobal(QPoint(size.width() / 2, size.height() / 2));
        // At 1280x800 the centre is 640,400 within the window, so a 400x200 dialog gets its top
        // left corner at 440,300.
        d->move(centre - QPoint(d->width() / 2, d->height() / 2));
        render_util::saveComposite(&window, {d}, name);
        d->hide();
        // Without this the window's destructor would delete the dialog, which the caller holds on
        // its own stack.
        d->setParent(nullptr);
    }
};

} // namespace

TEST_F(PosHoldDialogsTest, EachButtonGivesItsAnswer) {
    PosHoldOrderDialog hold;
    EXPECT_EQ(hold.windowTitle(), "Hold order");
    EXPECT_EQ(hold.findChild<QLabel *>(QStringLiteral("holdOrderText"))->text(),
              "No table/seat assigned.\n\nParcel = counter / takeaway (KOT without floor seat).\n"
              "Floor seat = dine-in hold on a table.");
    EXPECT_EQ(hold.cancelButton()->text(), "Cancel");
    EXPECT_EQ(hold.parcelButton()->text(), "Hold as Parcel");
    EXPECT_EQ(hold.pickSeatButton()->text(), "Pick floor seat");
    // A finished dialog is hidden, so it is shown again before each click. Cancel comes last on
    // purpose: Rejected is also the result of a dialog nobody has answered, so clicking it first
    // would prove nothing.
    hold.show();
    QTest::mouseClick(hold.pickSeatButton(), Qt::LeftButton);
    EXPECT_EQ(hold.result(), PosHoldOrderDialog::kPickSeat);
    hold.show();
    QTest::mouseClick(hold.parcelButton(), Qt::LeftButton);
    EXPECT_EQ(hold.result(), PosHoldOrderDialog::kParcel);
    hold.show();
    QTest::mouseClick(hold.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(hold.result(), QDialog::Rejected);

    PosPrintKotDialog kot(QStringLiteral("Send kitchen ticket for T1?"));
    EXPECT_EQ(kot.windowTitle(), "Print KOT?");
    EXPECT_EQ(kot.noButton()->text(), "No");
    EXPECT_EQ(kot.yesButton()->text(), "Yes");
    kot.show();
    QTest::mouseClick(kot.yesButton(), Qt::LeftButton);
    EXPECT_EQ(kot.result(), PosPrintKotDialog::kYes);
    kot.show();
    QTest::mouseClick(kot.noButton(), Qt::LeftButton);
    EXPECT_EQ(kot.result(), PosPrintKotDialog::kNo);

    // Tables under their heading, a divider, then the seats; a click on a row chooses it.
    PosAssignSeatDialog seats(sampleEntries());
    EXPECT_EQ(seats.windowTitle(), "Assign & hold");
    QListWidget *list = seats.list();
    EXPECT_EQ(list->size(), QSize(420, 380));
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    // Seven entries give ten rows: heading 0, tables 1 and 2, an empty divider 3, heading 4, seats
    // 5 to 9. Seat rows therefore sit three above their entry index, and row 6 is entry 3.
    EXPECT_EQ(texts, (QStringList{"Empty tables", "T1\nWhole table · hold now", "Garden 2\nWhole table · hold now", "",
                                  "Empty seats", "T1 · A\nThis seat · hold now", "T1 · B\nThis seat · hold now",
                                  "Garden 2 · Window\nThis seat · hold now", "T3 · C\nThis seat · hold now",
                                  "T4 · D\nThis seat · hold now"}));
    seats.show();
    QApplication::processEvents();
    QListWidgetItem *row = list->item(6);  // T1 · B
    // Item views take mouse events on their viewport, and visualItemRect answers in viewport
    // coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
    EXPECT_EQ(seats.choiceFor(seats.result()), sampleEntries()[3]);
    // A cancelled dialog and one without a result both map to no choice.
    EXPECT_EQ(seats.choiceFor(QDialog::Rejected), std::nullopt);
    EXPECT_EQ(seats.choiceFor(std::nullopt), std::nullopt);
    // A heading is no choice.
    seats.show();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    // Still being visible shows that the heading click did not finish the dialog.
    EXPECT_TRUE(seats.isVisible());
    QTest::mouseClick(seats.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(seats.result(), QDialog::Rejected);

    // Only seats: no table heading.
    PosAssignSeatDialog onlySeats({sampleEntries()[2]});
    // One heading and one seat, so the divider is left out as well.
    EXPECT_EQ(onlySeats.list()->count(), 2);
    EXPECT_EQ(onlySeats.list()->item(0)->text(), "Empty seats");
}

TEST_F(PosHoldDialogsTest, RendersAtBothScreenSizes) {
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        // The width keeps the two sets of pictures apart, as in i46-hold-order-1280 and
        // i46-hold-order-1920.
        const QString suffix = QStringLiteral("-%1").arg(size.width());
        PosHoldOrderDialog hold;
        render(&hold, size, QStringLiteral("i46-hold-order") + suffix);
        PosPrintKotDialog kot(QStringLiteral("Send kitchen ticket for Parcel (counter)?"));
        render(&kot, size, QStringLiteral("i46-print-kot") + suffix);
        PosAssignSeatDialog seats(sampleEntries());
        render(&seats, size, QStringLiteral("i46-assign-seat") + suffix);
    }
    SUCCEED();
}

} // namespace pos_hold_dialogs_test

// The restaurant floor as a new user meets it on the demo, through the real widgets: the
// demo login, the second store (a restaurant in the floor workspace), its point of sale,
// "Floor", a table "T9" added with 2 seats, edited to 3 and deleted, then Esc. Each change
// reaches the marketplace and shows on the floor after its refresh.
#include "floor_walk_fixture.h"
#include "../core/widgets/render_util.h"
#include "features/shell/store_sidebar.h"
#include "features/store/pos/floor/pos_floor_cards.h"
#include "features/store/pos/floor/pos_floor_dialog.h"
#include "features/store/pos/floor/pos_floor_prompts.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/store/pos/screen/pos_page.h"
#include "features/store/pos/screen/pos_page_frame.h"
#include "features/store/pos/settings/pos_settings_service.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace app_floor_end_to_end_test {

using namespace app_test;

namespace {

// Matches by type and visibility alone. When two forms share a class, the caller has to tell them
// apart, as the edit step does by window title.
template <typename D> D *shownDialog() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<D *>(w); d && d->isVisible()) return d;
    return nullptr;
}

// Returns null after ten seconds without a match; the test asserts on the pointer before touching
// the dialog.
template <typename D> D *waitForDialog() {
    D *found = nullptr;
    pollUntil([&] { return (found = shownDialog<D>()) != nullptr; }, std::chrono::seconds(10));
    return found;
}

// The helpers read the same table from two sides, the marketplace's records and the open floor
// dialog, so the test can await a change first where it is stored and then where it is shown.
class AppFloorEndToEnd : public FloorWalkFixture {
protected:
    // The marketplace's active table of that name with its active seats, or none.
    std::optional<int> seatsOnTheMarketplace(int64_t storeId, const std::string &name) {
        for (const Json &t : server.store(storeId).floorTables) {
            // A table marked inactive counts as absent, so a deletion is recognised whether the
            // record is removed or only switched off.
            if (t["name"] != name || json_util::isNo(json_util::get(t, "is_active"))) continue;
            int n = 0;
            // Inactive seats are left out too: four seat records with one switched off give 3.
            for (const Json &s : t["seats"])
                if (!json_util::isNo(json_util::get(s, "is_active"))) ++n;
            return n;
        }
        return std::nullopt;
    }
    // No value means no such table, which differs from a table with 0 seats; the deletion step
    // waits for the former.
    std::optional<size_t> seatsOnTheFloor(PosFloorDialog *floor, const QString &name) {
        for (const FloorTableGroup &t : floor->tables())
            if (t.name == name) return t.seats.size();
        return std::nullopt;
    }
    // Compares the name label's tooltip, not its text. The test looks the card up again after each
    // refresh instead of keeping the old pointer.
    FloorTableCard *cardOf(PosFloorDialog *floor, const QString &name) {
        for (FloorTableCard *card : floor->cards())
            if (card->nameLabel()->toolTip() == name) return card;
        return nullptr;
    }
    // A fatal check in here leaves only this helper: the failure is recorded, but the test goes on
    // to its next step, whose own checks must then stop it.
    void chooseOption(const QString &text) {
        auto *menu = waitForDialog<FloorChoiceDialog>();
        ASSERT_NE(menu, nullptr);
        for (QPushButton *b : menu->optionButtons())
            if (b->text() == text) {
                QTest::mouseClick(b, Qt::LeftButton);
                // Leaving right after the click keeps the loop away from the buttons of a menu
                // that the click may have closed.
                return;
            }
        FAIL() << "no option " << text.toStdString();
    }
};

} // namespace

TEST_F(AppFloorEndToEnd, ATableIsAddedEditedAndDeletedOnTheFloor) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    // Rows count from 0, so 1 is the second store. The workspace check below stops the test early
    // if the seeding puts another kind of store there.
    const int64_t storeId = openListedStore(shell, 1);
    ASSERT_NE(storeId, 0);
    ASSERT_EQ(server.store(storeId).holdWorkspace, "floor");

    PosPage *page = openFloorSalePage(shell, storeId);
    ASSERT_NE(page, nullptr);
    QPushButton *floorButton = page->salesDeliveryRow()->heldButton();
    ASSERT_TRUE(pollUntil([&] { return floorButton->isVisible(); }));
    EXPECT_TRUE(floorButton->text().startsWith(QStringLiteral("Floor"))) << floorButton->text().toStdString();

    QTest::mouseClick(floorButton, Qt::LeftButton);
    PosFloorDialog *floor = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (floor = shownFloor(page)) != nullptr; }, std::chrono::seconds(10)));
    EXPECT_TRUE(PosFloorDialog::isOpen);
    // The marketplace's list is counted whole, inactive tables included, so this holds only while
    // the floor shows a card for every seeded table.
    EXPECT_EQ(floor->cards().size(), server.store(storeId).floorTables.size());
    EXPECT_TRUE(floor->titleLabel()->text().startsWith(QStringLiteral("Floor (")));
    EXPECT_EQ(floor->size(), page->currentView()->size());  // over the whole screen
    render_util::saveComposite(view, {}, QStringLiteral("i56-walk-floor-1280"));

    // Add "T9" with two seats.
    QTest::mouseClick(floor->addTableButton(), Qt::LeftButton);
    auto *add = waitForDialog<FloorTableFormDialog>();
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->windowTitle(), "Add table");
    // The form is expected to put the focus in the name field by itself, without a click.
    ASSERT_TRUE(pollUntil([&] { return add->nameField()->hasFocus(); }));
    QTest::keyClicks(add->nameField(), "T9");
    // Selecting first makes the typed digit replace what is there; with a 4 in the field, plain
    // typing could leave 42.
    add->seatsField()->selectAll();
    QTest::keyClicks(add->seatsField(), "2");
    render_util::saveComposite(view, {add}, QStringLiteral("i56-walk-add-table-1280"));
    QTest::mouseClick(add->submitButton(), Qt::LeftButton);
    // While the table is missing, the empty optional compares unequal to 2, so the poll simply
    // continues until the table and both seats exist.
    ASSERT_TRUE(pollUntil([&] { return seatsOnTheMarketplace(storeId, "T9") == 2; }));
    // Waiting for loading to end as well means the card looked up next comes from a finished
    // refresh.
    ASSERT_TRUE(pollUntil([&] { return !floor->loading() && seatsOnTheFloor(floor, "T9") == 2u; }));

    // Edit it to three seats.
    FloorTableCard *card = cardOf(floor, QStringLiteral("T9"));
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card->manageButton(), Qt::LeftButton);
    chooseOption(QStringLiteral("Edit table"));
    FloorTableFormDialog *edit = nullptr;
    // Adding and editing use the same dialog class, so the title is part of the condition; a form
    // still open from adding would not match.
    ASSERT_TRUE(pollUntil([&] { return (edit = shownDialog<FloorTableFormDialog>()) && edit->windowTitle() == "Edit table"; }));
    // The form must start from the saved values, which shows that the edit was opened for the
    // right table.
    EXPECT_EQ(edit->nameField()->text(), "T9");
    EXPECT_EQ(edit->seatsField()->text(), "2");
    edit->seatsField()->selectAll();
    QTest::keyClicks(edit->seatsField(), "3");
    QTest::mouseClick(edit->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return seatsOnTheMarketplace(storeId, "T9") == 3; }));
    ASSERT_TRUE(pollUntil([&] { return !floor->loading() && seatsOnTheFloor(floor, "T9") == 3u; }));

    // Delete it.
    card = cardOf(floor, QStringLiteral("T9"));
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card->manageButton(), Qt::LeftButton);
    chooseOption(QStringLiteral("Delete table"));
    auto *confirm = waitForDialog<FloorConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->windowTitle(), "Delete table?");
    QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return !seatsOnTheMarketplace(storeId, "T9").has_value(); }));
    ASSERT_TRUE(pollUntil([&] { return !floor->loading() && !seatsOnTheFloor(floor, "T9").has_value(); }));

    // Esc closes the floor, and only the floor: the sale screen stays.
    const QPointer<PosFloorDialog> closing(floor);
    // Esc goes to whichever widget holds the focus, as from a real keyboard, and to the floor
    // itself when none does.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : floor, Qt::Key_Escape);
    // A QPointer turns null once its object is destroyed, so this waits for the deletion and not
    // just for hiding, without touching a dead dialog.
    ASSERT_TRUE(pollUntil([&] { return closing.isNull(); }));
    EXPECT_FALSE(page->controller()->floorOverlayOpen());
    EXPECT_FALSE(PosFloorDialog::isOpen);
    // The same page object as before, so closing the floor did not navigate away or rebuild the
    // sale screen.
    EXPECT_EQ(shell->storeBody()->router()->page(), page);
    EXPECT_TRUE(page->standardLayout()->isEnabled());
}

} // namespace app_floor_end_to_end_test

// A restaurant's bills on the floor as a new user works them on the demo, through the
// real widgets: the second store (the floor workspace), "Floor", an empty seat of T2, a
// barcode, F4, "No"; a second seat held the same way; the first merged into it; the
// second resumed (its "Split" offered and cancelled), F8 and "Sale Completed". The
// marketplace is left with no bill on either seat.
#include "floor_walk_fixture.h"
#include "../core/widgets/render_util.h"
#include "features/shell/store_sidebar.h"
#include "features/store/pos/floor/hooks/pos_split_dialog.h"
#include "features/store/pos/floor/pos_floor_cards.h"
#include "features/store/pos/floor/pos_floor_dialog.h"
#include "features/store/pos/floor/pos_floor_prompts.h"
#include "features/store/pos/held/pos_hold_dialogs.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/store/pos/sale/dialogs/pos_sale_place_dialogs.h"
#include "features/store/pos/screen/pos_page.h"
#include "features/store/pos/screen/pos_page_frame.h"
#include "features/store/pos/screen/pos_product_search_bar.h"
#include "features/store/pos/settings/pos_settings_service.h"
#include "features/store/pos/shift/cashier_shift_dialogs.h"
#include "support/shown_dialogs.h"
#include "core/utils/money_format.h"

#include <QAbstractButton>
#include <QPointer>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace app_floor_seats_walk_test {

using namespace app_test;
using testing_support::shownDialog;
using testing_support::waitForDialog;

namespace {

class AppFloorSeatsWalk : public FloorWalkFixture {
protected:
    PosFloorDialog *openFloor(PosPage *page) {
        QTest::mouseClick(page->salesDeliveryRow()->heldButton(), Qt::LeftButton);
        PosFloorDialog *floor = nullptr;
        pollUntil([&] { return (floor = shownFloor(page)) != nullptr; }, std::chrono::seconds(10));
        return floor;
    }
    // The table's detail with its seats.
    bool showTable(PosFloorDialog *floor, const QString &name) {
        for (FloorTableCard *card : floor->cards())
            if (card->nameLabel()->toolTip() == name) {
                QTest::mouseClick(card, Qt::LeftButton);
                return pollUntil([&] { return floor->selected() && floor->selected()->name == name && !floor->seatChips().empty(); });
            }
        return false;
    }
    FloorSeatChip *chipOf(PosFloorDialog *floor, int64_t seatId) {
        for (FloorSeatChip *chip : floor->seatChips())
            if (chip->seatId() == seatId) return chip;
        return nullptr;
    }
    void scanProduct(PosPage *page, const Json &product) {
        QLineEdit *scan = page->searchBar()->scanField();
        scan->setFocus();
        QTest::keyClicks(scan, QString::fromStdString(json_util::asText(json_util::get(product, "sku_custom")).value()));
        QTest::keyClick(scan, Qt::Key_Return);
    }
    QWidget *keyTarget(PosPage *page) const {
        return QApplication::focusWidget() ? QApplication::focusWidget() : page->searchBar()->scanField();
    }
    // F4 on a seat: held without a seat question; "No" to the kitchen ticket.
    void holdWithF4(PosPage *page) {
        // A composite render or a closed dialog can leave the offscreen platform with no
        // active window.
        ASSERT_TRUE(giveBackActivation());
        // Time passes at the table: a hold is known to the marketplace by the moment it
        // was made, and the test's clock stands still.
        env.clock()->advanceMillis(60000);
        page->searchBar()->scanField()->setFocus();
        QTest::keyClick(page->searchBar()->scanField(), Qt::Key_F4);
        auto *kot = waitForDialog<PosPrintKotDialog>();
        ASSERT_NE(kot, nullptr);
        QTest::mouseClick(kot->noButton(), Qt::LeftButton);
        ASSERT_TRUE(pollUntil([&] { return page->controller()->bill().cart.empty() && !shownDialog<PosPrintKotDialog>(); }));
    }
    void chooseOption(const QString &startsWith) {
        FloorChoiceDialog *menu = nullptr;
        ASSERT_TRUE(pollUntil([&] {
            menu = shownDialog<FloorChoiceDialog>();
            if (!menu) return false;
            for (QPushButton *b : menu->optionButtons())
                if (b->text().startsWith(startsWith)) return true;
            return false;
        })) << startsWith.toStdString();
        for (QPushButton *b : menu->optionButtons())
            if (b->text().startsWith(startsWith)) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
    }
    std::vector<const Json *> billsOn(int64_t storeId, int64_t seatId) {
        std::vector<const Json *> out;
        for (const Json &b : server.store(storeId).heldOrders)
            if (json_util::asInt(json_util::get(b, "floor_seat_id")) == seatId) out.push_back(&b);
        return out;
    }
    void render(const QList<QWidget *> &overlays, const QString &name) {
        render_util::saveComposite(view, overlays, name + QStringLiteral("-1280"));
        view->resize(1920, 1080);
        QApplication::processEvents();
        render_util::saveComposite(view, overlays, name + QStringLiteral("-1920"));
        view->resize(1280, 800);
        QApplication::processEvents();
    }
};

} // namespace

// The demo's restaurant on its first visit: the screen follows the floor workspace its
// load's pull brings, without a second visit.
TEST_F(AppFloorSeatsWalk, TheFirstVisitShowsTheFloorOfTheStoresWorkspace) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openListedStore(shell, 1);
    ASSERT_NE(storeId, 0);
    ASSERT_TRUE(openEntry(shell, QStringLiteral("Create POS")));
    PosPage *page = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (page = loadedPosPage(shell)) != nullptr; }, std::chrono::seconds(20)));
    QPointer<PosPage> first(page);
    const size_t bills = server.store(storeId).heldOrders.size();
    const QString floor = QStringLiteral("Floor (%1)").arg(bills);
    QPushButton *held = page->salesDeliveryRow()->heldButton();
    ASSERT_TRUE(pollUntil([&] { return held->isVisible() && held->text() == floor; }, std::chrono::seconds(20)))
        << held->text().toStdString();
    EXPECT_EQ(page->modeBar()->heldButton()->text(), floor);
    EXPECT_EQ(loadedPosPage(shell), first.data());
    render({}, QStringLiteral("floor-first-visit"));

    // Its place stays while the count changes, so a click aimed at it lands.
    for (QPushButton *button : {held, page->modeBar()->heldButton()}) {
        const QRect at(button->mapTo(view, QPoint()), button->size());
        for (const int count : {0, 12, static_cast<int>(bills)}) {
            page->controller()->setHeldCount(count);
            QApplication::processEvents();
            EXPECT_EQ(QRect(button->mapTo(view, QPoint()), button->size()), at) << count;
        }
    }
}

TEST_F(AppFloorSeatsWalk, TwoSeatsAreHeldMergedResumedAndPaid) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openListedStore(shell, 1);
    ASSERT_NE(storeId, 0);
    PosPage *page = openFloorSalePage(shell, storeId);
    ASSERT_NE(page, nullptr);
    PosSaleController *ctl = page->controller();
    ASSERT_TRUE(pollUntil([&] { return page->salesDeliveryRow()->heldButton()->isVisible(); }));

    const Json &t2 = server.store(storeId).floorTables.at(1);
    ASSERT_EQ(t2["name"], "T2");
    const int64_t first = t2["seats"][0]["id"].get<int64_t>(), second = t2["seats"][1]["id"].get<int64_t>();
    const std::vector<Json> products = server.store(storeId).entities.at("products");

    // The first seat: opened from the floor, one item, held.
    PosFloorDialog *floor = openFloor(page);
    ASSERT_NE(floor, nullptr);
    ASSERT_TRUE(showTable(floor, "T2"));
    QPointer<PosFloorDialog> closing(floor);
    QTest::mouseClick(chipOf(floor, first), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return closing.isNull() && ctl->floorChip().floorSeatId == first; }));
    EXPECT_EQ(page->modeBar()->floorBadge()->text(), "Seat T2-1");
    scanProduct(page, products.at(20));
    ASSERT_TRUE(pollUntil([&] { return ctl->bill().cart.size() == 1; }));
    render({}, QStringLiteral("floor-seat-chip"));
    holdWithF4(page);
    ASSERT_TRUE(pollUntil([&] { return billsOn(storeId, first).size() == 1; }));

    // The second seat the same way; the floor over the screen while it is open.
    floor = openFloor(page);
    ASSERT_NE(floor, nullptr);
    ASSERT_TRUE(showTable(floor, "T2"));
    closing = floor;
    QTest::mouseClick(chipOf(floor, second), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return closing.isNull() && ctl->floorChip().floorSeatId == second; }));
    scanProduct(page, products.at(21));
    ASSERT_TRUE(pollUntil([&] { return ctl->bill().cart.size() == 1; }));
    floor = openFloor(page);
    ASSERT_NE(floor, nullptr);
    ASSERT_TRUE(showTable(floor, "T2"));
    render({}, QStringLiteral("floor-over-open-seat"));
    closing = floor;
    floor->closeFloor();
    ASSERT_TRUE(pollUntil([&] { return closing.isNull(); }));
    holdWithF4(page);
    ASSERT_TRUE(pollUntil([&] { return billsOn(storeId, second).size() == 1; }));

    // The first seat's bill merged into the second's.
    floor = openFloor(page);
    ASSERT_NE(floor, nullptr);
    ASSERT_TRUE(showTable(floor, "T2"));
    FloorSeatChip *firstChip = chipOf(floor, first);
    ASSERT_NE(firstChip, nullptr);
    ASSERT_NE(firstChip->actionsButton(), nullptr);
    QTest::mouseClick(firstChip->actionsButton(), Qt::LeftButton);
    chooseOption(QStringLiteral("Merge into another seat"));
    chooseOption(QStringLiteral("T2-2"));
    auto *confirm = waitForDialog<FloorConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return billsOn(storeId, first).empty(); }, std::chrono::seconds(10)));
    ASSERT_EQ(billsOn(storeId, second).size(), 1u);
    const Json &merged = *billsOn(storeId, second)[0];
    EXPECT_EQ(json_util::get(json_util::get(merged, "payload"), "cart").size(), 2u);
    // Its note as the app writes one: the merged total, both lines and the seat it is on.
    const double net = json_util::asDouble(json_util::get(merged, "net_payable")).value_or(0);
    EXPECT_EQ(json_util::asText(json_util::get(merged, "note")).value_or(""),
              (MoneyFormat::inr(net) + QStringLiteral(" (2 items) · T2-2")).toStdString());

    // Resumed from the refreshed floor: both items on the screen.
    ASSERT_TRUE(pollUntil([&] {
        FloorSeatChip *chip = !floor->loading() && floor->selected() ? chipOf(floor, second) : nullptr;
        return chip && chip->statusText()->text() != "Empty" && chipOf(floor, first) &&
               chipOf(floor, first)->statusText()->text() == "Empty";
    }));
    closing = floor;
    QTest::mouseClick(chipOf(floor, second), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return closing.isNull() && ctl->bill().cart.size() == 2; }));
    EXPECT_EQ(ctl->floorChip().floorSeatId, second);

    // "Split" is offered with two lines; its dialog is looked at and cancelled.
    QPushButton *split = page->modeBar()->splitButton();
    ASSERT_TRUE(pollUntil([&] { return split->isVisible(); }));
    QTest::mouseClick(split, Qt::LeftButton);
    auto *splitDialog = waitForDialog<PosSplitDialog>();
    ASSERT_NE(splitDialog, nullptr);
    EXPECT_EQ(splitDialog->windowTitle(), "Split lines to seat");
    EXPECT_EQ(splitDialog->lineList()->count(), 2);
    render({splitDialog}, QStringLiteral("floor-split-dialog"));
    QTest::keyClick(splitDialog, Qt::Key_Escape);
    ASSERT_TRUE(pollUntil([&] { return !shownDialog<PosSplitDialog>(); }));
    EXPECT_EQ(ctl->bill().cart.size(), 2u);

    // Paid.
    QLineEdit *scan = page->searchBar()->scanField();
    scan->setFocus();
    QTest::keyClick(scan, Qt::Key_F8);
    PosSaleCompletedDialog *completed = nullptr;
    bool shiftOpened = false;
    ASSERT_TRUE(pollUntil([&] {
        if (auto *open = shownDialog<OpenShiftDialog>(); open && !shiftOpened) {
            shiftOpened = true;
            QTest::keyClicks(open->amountField(), "500");
            if (auto *ok = open->findChild<QPushButton *>(QStringLiteral("openShiftConfirm")))
                QTest::mouseClick(ok, Qt::LeftButton);
        }
        return (completed = shownDialog<PosSaleCompletedDialog>()) != nullptr;
    }, std::chrono::seconds(20)));
    EXPECT_EQ(completed->windowTitle(), "Sale Completed");
    QTest::mouseClick(completed->newSaleButton(), Qt::LeftButton);

    ASSERT_TRUE(pollUntil([&] { return billsOn(storeId, first).empty() && billsOn(storeId, second).empty(); },
                          std::chrono::seconds(10)));
    EXPECT_EQ(ctl->floorChip(), PosFloorChip{});
}

} // namespace app_floor_seats_walk_test

// Renders of the floor for a person to look at (in the temp folder's zentora_renders):
// an empty floor, a grid of free, busy and table-bill tables, a table's detail, the
// menus and pickers, the offline banner and the table dialogs, at 1280x800 and 1920x1080.
#include "core/theme/app_theme.h"
#include "core/widgets/render_util.h"
#include "features/store/pos/floor/floor_table_visual.h"
#include "features/store/pos/floor/pos_floor_cards.h"
#include "features/store/pos/floor/pos_floor_dialog.h"
#include "features/store/pos/floor/pos_floor_prompts.h"
#include "features/store/pos/floor/pos_floor_sync.h"
#include "features/store/pos/pos_mirror_fixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

namespace pos_floor_render_test {

using namespace pos_mirror_test;
using testing_support::pollUntil;

namespace {

// Each test opens the floor once per size. Only the width reaches the picture's name ("-1280" or
// "-1920"), so two sizes of equal width would overwrite each other's files.
const QSize kSizes[] = {QSize(1280, 800), QSize(1920, 1080)};

QString suffix(QSize s) { return QStringLiteral("-%1").arg(s.width()); }

// Stands in for the seat handlers that return nothing: it finishes at once, so a render never
// waits on one.
QCoro::Task<void> nothing(FloorSeatTile) { co_return; }

class PosFloorRenderTest : public MirrorTest {
protected:
    void SetUp() override {
        MirrorTest::SetUp();
        AppTheme::light().apply(qApp);
    }
    // A test may have dropped the floor already, and resetting an empty pointer does nothing.
    void TearDown() override { overlay.reset(); }

    // A restaurant: free, busy and whole-table tables, one without seats.
    void seedRestaurant() {
        // Hands back the server's record of the new table, because a bill needs the ids of its
        // seats.
        const auto table = [this](const char *name, const char *zone, int seats) {
            return server.addFloorTable(kStore, name, zone, seats);
        };
        // Puts a bill straight into the server's held orders and ties it to the table by the
        // seat's id. The seat argument counts from 0, so it must be below the table's number of
        // seats.
        const auto bill = [this](const Json &t, size_t seat, double net, const char *customer, bool whole = false) {
            server.store(kStore).heldOrders.push_back(Json{{"server_id", server.nextServerId()},
                                                           {"floor_seat_id", t["seats"][seat]["id"]},
                                                           {"net_payable", net},
                                                           {"item_count", 3},
                                                           {"customer_name", customer},
                                                           {"covers_entire_table", whole}});
        };
        // T1 comes first and its seat 0 holds a bill: the detail, seat-action and merge renders
        // below all use table 0 and its first seat.
        const Json t1 = table("T1", "Indoor", 4);
        bill(t1, 0, 480.0, "Asha Verma");
        bill(t1, 2, 1325.5, "Ravi");
        table("T2", "Indoor", 4);
        const Json t3 = table("T3", "Indoor", 6);
        bill(t3, 0, 2450.0, "Walk-in Customer", true);
        table("T4", "Indoor", 2);
        const Json family = table("Family corner", "Indoor", 8);
        bill(family, 5, 999.0, "Meera Krishnamurthy");
        table("P1", "Patio", 4);
        table("P2", "Patio", 0);
        const Json b1 = table("B1", "Bar", 3);
        bill(b1, 1, 120.0, "Sam");
        // The seat counts run 3, 4, 2, 3, 4, 2 for G1 to G6, since i % 3 + 2 gives 1 + 2, 2 + 2, 0
        // + 2 and then repeats.
        for (int i = 1; i <= 6; ++i) table(("G" + std::to_string(i)).c_str(), "Garden", i % 3 + 2);
    }

    // Builds a fresh set for each floor, since open() moves it into the dialog. Transfer and merge
    // answer false, so neither is reported as done.
    PosFloorDialog::Inputs inputs() {
        PosFloorDialog::Inputs in;
        in.storeId = kStore;
        in.api.emplace(client);
        in.onClose = [] {};
        in.onOpenSeat = &nothing;
        in.onResumeSeat = &nothing;
        in.onClearSeat = &nothing;
        in.onTableBill = [](FloorTableGroup) -> QCoro::Task<void> { co_return; };
        in.onTransferSeat = [](FloorSeatTile, FloorSeatTile) -> QCoro::Task<bool> { co_return false; };
        in.onMergeSeat = [](FloorSeatTile, FloorSeatTile) -> QCoro::Task<bool> { co_return false; };
        // Each dialog is drawn over the floor, then dismissed.
        in.showDialog = [this](QDialog *d) -> QCoro::Task<std::optional<int>> {
            d->show();
            (void)QTest::qWaitForWindowExposed(d);
            // Centres the dialog across and leaves a third of the spare height above it: a 400x300
            // dialog over a 1280x800 floor lands at (440, 166).
            d->move(overlay->mapToGlobal(QPoint((overlay->width() - d->width()) / 2, (overlay->height() - d->height()) / 3)));
            // The name is read when the dialog appears, so a test must set nextName before it
            // calls the floor method that shows one.
            render_util::saveComposite(overlay.get(), {d}, nextName);
            d->hide();
            shown.push_back(nextName);
            // No value means no choice was made, so the floor's method gets nothing to act on and
            // the seeded tables stay as they are for the next picture.
            co_return std::nullopt;
        };
        return in;
    }
    // Returns a plain pointer that the fixture still owns: it dangles once overlay is reset or
    // open() is called again.
    PosFloorDialog *open(QSize size, PosFloorDialog::Inputs in) {
        overlay = std::make_unique<PosFloorDialog>(std::move(in));
        overlay->resize(size);
        overlay->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(overlay.get()));
        // The grid can only be drawn from loaded tables, so a grab before this point could catch
        // the loading state.
        EXPECT_TRUE(pollUntil([this] { return !overlay->loading(); }));
        // Every figure mid-bob, the same in every render.
        for (QVariantAnimation *a : overlay->findChildren<QVariantAnimation *>()) {
            // Paused first, so that later passes of the event loop can't move the figure on from
            // the chosen moment.
            a->pause();
            a->setCurrentTime(floor_table_visual::kPulseMs / 2);
        }
        QApplication::processEvents();
        return overlay.get();
    }
    // Grabs the floor widget alone. Dialogs are windows of their own and are pictured by the
    // showDialog handler instead.
    QString save(const QString &name) {
        const QString path = QDir(render_util::renderDir()).filePath(name + QStringLiteral(".png"));
        EXPECT_TRUE(overlay->grab().save(path));
        return path;
    }

    std::unique_ptr<PosFloorDialog> overlay;
    QString nextName;
    // Names of the dialogs drawn so far. It isn't cleared between sizes, so the closing count
    // covers both.
    std::vector<QString> shown;
};

} // namespace

TEST_F(PosFloorRenderTest, EmptyFloor) {
    for (QSize size : kSizes) {
        open(size, inputs());
        EXPECT_TRUE(overlay->emptyAddTableButton()->isVisible());
        save(QStringLiteral("i56-floor-empty") + suffix(size));
    }
}

TEST_F(PosFloorRenderTest, GridDetailMenusAndDialogs) {
    seedRestaurant();
    for (QSize size : kSizes) {
        PosFloorDialog *floor = open(size, inputs());
        const QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        // Given to the floor directly, so the result doesn't depend on which window holds the
        // keyboard focus.
        floor->handleKey(&right, floor);
        QApplication::processEvents();
        save(QStringLiteral("i56-floor-grid") + suffix(size));
        // Two cards close up, to look at the drawing itself.
        for (int i : {0, 2}) {
            const QPixmap card = floor->cards()[size_t(i)]->grab();
            // Enlarged three times after the grab, so the picture magnifies the card's real pixels
            // instead of laying it out larger.
            card.scaled(card.size() * 3, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                .save(QDir(render_util::renderDir()).filePath(QStringLiteral("i56-floor-card%1-x3").arg(i) + suffix(size) +
                                                              QStringLiteral(".png")));
        }

        nextName = QStringLiteral("i56-floor-table-menu") + suffix(size);
        awaitOrFail(floor->tableManageMenu(floor->tables()[0]));
        nextName = QStringLiteral("i56-floor-add-table") + suffix(size);
        awaitOrFail(floor->addTable());
        nextName = QStringLiteral("i56-floor-edit-table") + suffix(size);
        awaitOrFail(floor->editTable(floor->tables()[0]));
        nextName = QStringLiteral("i56-floor-delete-table") + suffix(size);
        // The dialog is dismissed without an answer, so the table stays and index 2 below is still
        // the whole-table bill.
        awaitOrFail(floor->deleteTable(floor->tables()[1]));

        floor->selectTable(2);  // the whole-table bill
        QApplication::processEvents();
        save(QStringLiteral("i56-floor-detail-table-bill") + suffix(size));
        floor->selectTable(0);
        QApplication::processEvents();
        save(QStringLiteral("i56-floor-detail") + suffix(size));
        nextName = QStringLiteral("i56-floor-seat-actions") + suffix(size);
        // Needs the selection made above, because selected() supplies the seat.
        awaitOrFail(floor->onSeatActions(floor->selected()->seats[0]));
        nextName = QStringLiteral("i56-floor-seat-picker") + suffix(size);
        awaitOrFail(floor->pickSeat(QStringLiteral("Merge T1-1 into"), pos_floor_model::mergeCandidates(
                                                                            floor->tables(), floor->selected()->seats[0])));
        overlay.reset();
    }
    // Six dialogs for each of the two sizes: table menu, add, edit, delete, seat actions and seat
    // picker.
    EXPECT_EQ(shown.size(), 12u);
}

TEST_F(PosFloorRenderTest, OfflineBanner) {
    seedRestaurant();
    // Fills the local tables while the server still answers. The order matters: once the request
    // is dropped, this pull would throw.
    awaitOrFail(PosFloorSync::pullFromServer(api, kStore));
    always("GET", storePath("/pos/floor"), dropped());
    for (QSize size : kSizes) {
        open(size, inputs());
        EXPECT_TRUE(overlay->offlineBanner()->isVisible());
        save(QStringLiteral("i56-floor-offline") + suffix(size));
        overlay.reset();
    }
}

} // namespace pos_floor_render_test

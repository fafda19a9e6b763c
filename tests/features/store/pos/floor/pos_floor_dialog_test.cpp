// The floor overlay through its real widgets, against the fake marketplace and a real
// local database: the cards and seat tiles, the offline floor, the keys, the seat
// actions' menus and pickers, and the table management's requests. Dialogs are
// answered by a script, except where the Esc keys need the real ones.
#include "core/theme/app_theme.h"
#include "core/utils/crash_log.h"
#include "core/widgets/app_navigator.h"
#include "features/store/pos/floor/floor_table_visual.h"
#include "features/store/pos/floor/pos_floor_cards.h"
#include "features/store/pos/floor/pos_floor_dialog.h"
#include "features/store/pos/floor/pos_floor_prompts.h"
#include "features/store/pos/floor/pos_floor_sync.h"
#include "features/store/pos/pos_mirror_fixture.h"
#include "support/crash_log_entries.h"
#include "support/snack_sink.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <deque>

namespace pos_floor_dialog_test {

using namespace pos_mirror_test;
using testing_support::pollUntil;

namespace {

// The store's three floor endpoints are named once, since the tests use the same path both to
// script a reply and to read back what was sent.
const std::string kFloor = storePath("/pos/floor");
const std::string kCreate = storePath("/pos/floor/tables");
const std::string kSeed = storePath("/pos/floor/seats/seed");

// `showDialog` has to return a task, so this wraps an answer already known in one. `nullopt`
// stands for a dialog closed without an answer.
QCoro::Task<std::optional<int>> answered(std::optional<int> answer) { co_return answer; }

using Step = std::function<std::optional<int>(QDialog *)>;

// Chooses the option of that text in a choice dialog.
Step choose(const QString &text) {
    // The text is captured by value because the step runs later, when the floor asks. The answer
    // is `kFirstOption` plus the button's index, so the third button gives `kFirstOption + 2`.
    // Another kind of dialog, or a text that is not offered, counts as a dismissal.
    return [text](QDialog *d) -> std::optional<int> {
        auto *choice = qobject_cast<FloorChoiceDialog *>(d);
        if (!choice) return std::nullopt;
        const auto &buttons = choice->optionButtons();
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i]->text() == text) return FloorChoiceDialog::kFirstOption + static_cast<int>(i);
        return std::nullopt;
    };
}

Step confirm() {
    // Accepts a confirmation and nothing else. If the floor asks with another dialog, the step
    // dismisses it, so a flow out of order stops instead of going on by accident.
    return [](QDialog *d) -> std::optional<int> {
        return qobject_cast<FloorConfirmDialog *>(d) ? std::optional<int>(QDialog::Accepted) : std::nullopt;
    };
}

// Fills the table form and submits it; a null text leaves that field as it is.
Step form(QString name, QString zone, QString seats) {
    // Null and empty differ here: `QString()` keeps what the form was filled with, while `""`
    // clears the field. The edit tests use the first to change the seats alone.
    return [=](QDialog *d) -> std::optional<int> {
        auto *f = qobject_cast<FloorTableFormDialog *>(d);
        if (!f) return std::nullopt;
        if (!name.isNull()) f->nameField()->setText(name);
        if (!zone.isNull()) f->zoneField()->setText(zone);
        if (!seats.isNull()) f->seatsField()->setText(seats);
        return QDialog::Accepted;
    };
}

class PosFloorDialogTest : public MirrorTest {
protected:
    // The overlay's callbacks write into members declared after it, which would be destroyed
    // before it. Resetting it here ends it while they still exist. The sweep then deletes any
    // dialog left among the top-level widgets, so the next test does not find it.
    void TearDown() override {
        overlay.reset();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(w)) delete w;
    }

    // Each callback records what it was asked and does nothing else: the fake server's bills stay
    // as they were after a transfer, merge or clear. A test may change single fields of the result
    // before passing it to `open`.
    PosFloorDialog::Inputs inputs() {
        PosFloorDialog::Inputs in;
        in.storeId = kStore;
        in.api.emplace(client);
        in.onClose = [this] { ++closes; };
        in.onOpenSeat = [this](FloorSeatTile s) { return record("open " + s.label); };
        in.onResumeSeat = [this](FloorSeatTile s) { return record("resume " + s.label); };
        in.onClearSeat = [this](FloorSeatTile s) { return record("clear " + s.label); };
        in.onTransferSeat = [this](FloorSeatTile a, FloorSeatTile b) { return recordMove("transfer " + a.label + " " + b.label); };
        in.onMergeSeat = [this](FloorSeatTile a, FloorSeatTile b) { return recordMove("merge " + a.label + " " + b.label); };
        in.onTableBill = [this](FloorTableGroup t) { return record("table bill " + t.name); };
        // Stands in for showing a dialog. The title is logged for every dialog but the options
        // only for a choice dialog, so `asked` and `offered` do not share indexes: a menu, a
        // picker and a confirmation make three titles and two option lists.
        in.showDialog = [this](QDialog *d) {
            asked.push_back(d->windowTitle());
            if (auto *choice = qobject_cast<FloorChoiceDialog *>(d)) {
                std::vector<QString> texts;
                for (QPushButton *b : choice->optionButtons()) texts.push_back(b->text());
                offered.push_back(texts);
            }
            Step step;
            // A step is used up by the dialog it meets, whether it fits or not. With the script
            // empty, `step` stays an empty function and the dialog is answered as dismissed, which
            // is how the tests play Cancel.
            if (!script.empty()) {
                step = script.front();
                script.pop_front();
            }
            return answered(step ? step(d) : std::nullopt);
        };
        return in;
    }
    QCoro::Task<void> record(QString what) {
        actions.push_back(what);
        co_return;
    }
    // The `true` is the result handed back to the floor, so the transfers and merges in these
    // tests all count as done.
    QCoro::Task<bool> recordMove(QString what) {
        actions.push_back(what);
        co_return true;
    }

    PosFloorDialog *open(PosFloorDialog::Inputs in, QSize size = QSize(1000, 700)) {
        // The new overlay is built before the assignment drops an old one, so a test that opens
        // twice resets `overlay` first to avoid having two at once. The size is set before showing
        // because the arrow keys' step depends on the width. The wait ends when loading ends, also
        // when it failed, so tests of a broken floor can use it too.
        overlay = std::make_unique<PosFloorDialog>(std::move(in));
        overlay->resize(size);
        overlay->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(overlay.get()));
        EXPECT_TRUE(pollUntil([this] { return !overlay->loading(); }));
        return overlay.get();
    }
    PosFloorDialog *open() { return open(inputs()); }
    void settle() {
        // Waits out a refresh that an action has started. It returns at once if nothing is
        // loading.
        EXPECT_TRUE(pollUntil([this] { return !overlay->loading(); }));
    }
    void run(QCoro::Task<void> task) { awaitOrFail(std::move(task)); }
    bool key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Hands the event straight to the overlay, so the result does not depend on which widget
        // has the focus. The returned bool tells whether the floor took the key.
        QKeyEvent press(QEvent::KeyPress, k, mods);
        return overlay->handleKey(&press, overlay.get());
    }
    FloorTableGroup tableNamed(const QString &name) {
        // Returns a copy of the table as last loaded. Look it up again after a refresh, as an
        // older copy keeps its old seats. An unknown name fails the test but returns an empty
        // group, so the test runs on.
        for (const FloorTableGroup &t : overlay->tables())
            if (t.name == name) return t;
        ADD_FAILURE() << "no table " << name.toStdString();
        return {};
    }
    // A bill held on the server on that seat of the fake's table.
    void billOn(const Json &table, size_t seat, double net, bool wholeTable = false) {
        // `seat` counts from zero, so `billOn(t, 1, …)` makes the second seat busy. This changes
        // the server alone: an overlay already open shows the bill after its next refresh.
        server.store(kStore).heldOrders.push_back(Json{{"server_id", server.nextServerId()},
                                                       {"floor_seat_id", table["seats"][seat]["id"]},
                                                       {"net_payable", net},
                                                       {"item_count", 2},
                                                       {"customer_name", "Ravi"},
                                                       {"covers_entire_table", wholeTable}});
    }
    void nameSeats(const Json &table, const QString &prefix) {
        // The caller's `table` is a copy, so the names are written into the server's own entry,
        // found by id. Prefix "S" gives S1, S2 and so on.
        for (Json &t : server.store(kStore).floorTables)
            if (t["id"] == table["id"])
                for (size_t i = 0; i < t["seats"].size(); ++i)
                    t["seats"][i]["name"] = (prefix + QString::number(i + 1)).toStdString();
    }
    // Bodies of the POSTs to that path since the last `clearRequests`, as the tests clear before
    // counting.
    std::vector<Json> requests(const std::string &path) { return bodies("POST", path); }

    std::unique_ptr<PosFloorDialog> overlay;
    int closes = 0;
    std::vector<QString> actions;
    std::vector<QString> asked;
    std::vector<std::vector<QString>> offered;
    // Answers for the coming dialogs, taken from the front. Steps that were not used stay for the
    // next dialog, so tests assign a new script before each action.
    std::deque<Step> script;
    testing_support::SnackSink snacks;
};

} // namespace

TEST_F(PosFloorDialogTest, TheGridShowsEveryTableWithItsStatus) {
    const Json busy = server.addFloorTable(kStore, "T1", "Indoor", 4);
    server.addFloorTable(kStore, "T2", "", 2);
    const Json whole = server.addFloorTable(kStore, "T3", "Patio", 3);
    server.addFloorTable(kStore, "T4", "", 0);
    billOn(busy, 1, 240.0);
    // A bill for the whole table makes all three seats of T3 count as occupied. With the one busy
    // seat of T1 that is 4, out of 4 + 2 + 3 + 0 = 9 seats, the numbers in the title below.
    billOn(whole, 0, 990.0, true);
    PosFloorDialog *floor = open();

    EXPECT_EQ(floor->titleLabel()->text(), "Floor (4/9 occupied)");
    EXPECT_TRUE(floor->addTableButton()->isEnabled());
    ASSERT_EQ(floor->cards().size(), 4u);
    const auto card = [&](size_t i) { return floor->cards()[i]; };
    // The colour follows the occupancy: card 0 has one seat of four busy, card 1 is free and card
    // 2 is taken by a table bill.
    EXPECT_EQ(card(0)->statusColour(), QColor(0xF9, 0xA8, 0x25));
    EXPECT_EQ(card(0)->amountLabel()->text(), QStringLiteral("₹240.00"));
    EXPECT_EQ(card(0)->countLabel()->text(), "1/4");
    EXPECT_FALSE(card(0)->billLink()->isVisible());
    EXPECT_EQ(card(1)->statusColour(), QColor(0x43, 0xA0, 0x47));
    EXPECT_EQ(card(1)->amountLabel()->text(), "Empty");
    EXPECT_TRUE(card(1)->billLink()->isVisible());
    EXPECT_EQ(card(1)->billLink()->text(), "Bill");
    EXPECT_EQ(card(2)->statusColour(), QColor(0xEF, 0x6C, 0x00));
    EXPECT_TRUE(card(2)->badge()->isVisible());
    EXPECT_EQ(card(2)->amountLabel()->text(), QStringLiteral("₹990.00"));
    // A table without seats is not called "Empty": it shows a dash and offers no bill, as there is
    // no seat to put one on.
    EXPECT_EQ(card(3)->amountLabel()->text(), QStringLiteral("—"));
    EXPECT_FALSE(card(3)->billLink()->isVisible());
    EXPECT_TRUE(card(3)->visual()->occupied().empty());
    EXPECT_TRUE(card(0)->focused());  // the table focus starts on the first card
    EXPECT_EQ(card(0)->visual()->occupied(), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(card(0)->visual()->labels(), (QStringList{"1", "2", "3", "4"}));

    // "Bill" opens a table bill and closes the floor.
    QTest::mouseClick(card(1)->billLink(), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return closes == 1; }));
    EXPECT_EQ(actions, (std::vector<QString>{"table bill T2"}));
}

TEST_F(PosFloorDialogTest, TheDetailShowsTheOpenTableBillOnEverySeat) {
    const Json t = server.addFloorTable(kStore, "T", "", 3);
    PosFloorDialog::Inputs in = inputs();
    // No bill is held on the server in this test. The occupancy comes from this id alone, which is
    // why the first seat has no amount to show but a dash.
    in.activeTableBillTableId = t["id"].get<int64_t>();
    PosFloorDialog *floor = open(std::move(in));
    QTest::mouseClick(floor->cards()[0], Qt::LeftButton);
    ASSERT_EQ(floor->seatChips().size(), 3u);
    EXPECT_EQ(floor->titleLabel()->text(), "T");
    EXPECT_TRUE(floor->backButton()->isVisible());
    EXPECT_EQ(floor->seatChips()[0]->statusText()->text(), "Table bill");
    EXPECT_EQ(floor->seatChips()[0]->amountText()->text(), QStringLiteral("—"));
    EXPECT_EQ(floor->seatChips()[1]->statusText()->text(), "Occupied with T-1");
    EXPECT_EQ(floor->seatChips()[2]->statusText()->text(), "Occupied with T-1");
    // The mirroring seats have no amount label at all, so the bill is not shown as if it were owed
    // once per seat.
    EXPECT_EQ(floor->seatChips()[1]->amountText(), nullptr);
    EXPECT_FALSE(floor->detailTableBillButton()->isVisible());

    // A click on a seat resumes it (the bill is the table's) and closes.
    QTest::mouseClick(floor->seatChips()[2], Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return closes == 1; }));
    // The callback gets the seat that was clicked, T-3, not the seat T-1 that carries the bill.
    EXPECT_EQ(actions, (std::vector<QString>{"resume T-3"}));
    EXPECT_EQ(floor->seatFocus(), 2);
}

TEST_F(PosFloorDialogTest, WithoutTheNetworkTheLocalFloorShowsUnderABanner) {
    server.addFloorTable(kStore, "T1", "", 2);
    server.addFloorTable(kStore, "T2", "", 4);
    // The pull has to come before the connection is cut: it fills the local database that the
    // overlay falls back on below.
    awaitOrFail(PosFloorSync::pullFromServer(api, kStore));
    always("GET", kFloor, dropped());

    PosFloorDialog *floor = open();
    // Being offline is a notice and not an error, so the cards stay usable under the banner. The
    // next test has the opposite case, an error without a banner.
    EXPECT_FALSE(floor->error().has_value());
    ASSERT_TRUE(floor->offlineNotice().has_value());
    EXPECT_TRUE(floor->offlineBanner()->isVisible());
    EXPECT_TRUE(floor->offlineBanner()->findChild<QLabel *>(QStringLiteral("floorOfflineText"))->text().contains(
        *floor->offlineNotice()));
    ASSERT_EQ(floor->cards().size(), 2u);
    EXPECT_EQ(floor->currentBody(), floor->gridPage());

    // Back online, the banner goes with the next refresh.
    restore("GET", kFloor);
    QTest::mouseClick(floor->refreshButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(floor->offlineBanner()->isVisible());
    EXPECT_EQ(floor->cards().size(), 2u);
}

TEST_F(PosFloorDialogTest, AFloorThatCannotBeReadShowsOnlyTheFailure) {
    server.addFloorTable(kStore, "T1", "", 2);
    // The server still answers, but with the local database closed the floor cannot be loaded, so
    // this is a failure and not the offline case.
    AppDatabase::close();
    PosFloorDialog *floor = open();
    ASSERT_TRUE(floor->error().has_value());
    EXPECT_EQ(*floor->error(), "AppDatabase.init() not called");
    EXPECT_EQ(floor->currentBody()->findChild<QLabel *>(QStringLiteral("floorError")), floor->errorLabel());
    EXPECT_EQ(floor->errorLabel()->text(), *floor->error());
    EXPECT_FALSE(floor->offlineBanner()->isVisible());
    // The buttons stay enabled after the failure, so the user can try again or leave.
    EXPECT_TRUE(floor->addTableButton()->isEnabled());
    EXPECT_TRUE(floor->refreshButton()->isEnabled());
    EXPECT_TRUE(floor->closeButton()->isEnabled());
}

TEST_F(PosFloorDialogTest, KeysMoveAndOpenAndStepBack) {
    // T6 alone gets three seats, so the wrap to seat index 2 further down also shows that the
    // focused table was the one opened. Ten tables leave room for Down, from 0 to 4, and Right, to
    // 5.
    for (int i = 1; i <= 10; ++i) server.addFloorTable(kStore, "T" + std::to_string(i), "", i == 6 ? 3 : 2);
    PosFloorDialog *floor = open();  // 1000 wide: four columns by the estimate
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_EQ(floor->tableFocus(), 4);
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_EQ(floor->tableFocus(), 5);
    EXPECT_TRUE(floor->cards()[5]->focused());
    EXPECT_FALSE(floor->cards()[0]->focused());
    // A key the floor has no use for is reported as not taken.
    EXPECT_FALSE(key(Qt::Key_A));

    EXPECT_TRUE(key(Qt::Key_Return));
    ASSERT_TRUE(floor->selected().has_value());
    EXPECT_EQ(floor->selected()->name, "T6");
    EXPECT_EQ(floor->seatFocus(), 0);
    EXPECT_TRUE(key(Qt::Key_Left));  // wraps to the last seat
    EXPECT_EQ(floor->seatFocus(), 2);
    EXPECT_TRUE(floor->seatChips()[2]->focused());
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_EQ(floor->seatFocus(), 0);

    EXPECT_TRUE(key(Qt::Key_Escape));  // back to the grid, focus kept
    EXPECT_FALSE(floor->selected().has_value());
    EXPECT_EQ(floor->tableFocus(), 5);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(key(Qt::Key_Left, Qt::AltModifier));  // on the grid it closes
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(key(Qt::Key_Escape));  // once closing, asked only once
    EXPECT_EQ(closes, 1);

    // A wide window moves by eight.
    overlay.reset();
    // The first overlay has already counted one close, and the new one starts afresh. Ten more
    // tables make twenty, enough for a step of eight to stay inside the list.
    closes = 0;
    for (int i = 11; i <= 20; ++i) server.addFloorTable(kStore, "T" + std::to_string(i), "", 1);
    floor = open(inputs(), QSize(3000, 700));
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_EQ(floor->tableFocus(), 8);
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_EQ(floor->tableFocus(), 0);
}

TEST_F(PosFloorDialogTest, EnterOnASeatOpensOrResumesItAndCloses) {
    const Json t = server.addFloorTable(kStore, "T1", "", 2);
    billOn(t, 1, 120.0);
    PosFloorDialog *floor = open();
    // The first key opens the detail of T1 with the focus on seat 0, the second acts on that seat.
    // T1-1 is free, so it is opened rather than resumed; the bill is on T1-2.
    EXPECT_TRUE(key(Qt::Key_Enter, Qt::KeypadModifier));
    EXPECT_TRUE(key(Qt::Key_Return));
    ASSERT_TRUE(pollUntil([&] { return closes == 1; }));
    EXPECT_EQ(actions, (std::vector<QString>{"open T1-1"}));
    // The tile of a busy seat names its customer and amount.
    EXPECT_EQ(floor->seatChips()[1]->customerText()->text(), "Ravi");
    EXPECT_EQ(floor->seatChips()[1]->amountText()->text(), QStringLiteral("₹120.00"));
    // The menu of seat actions belongs to a bill, so a free seat has no button for it.
    EXPECT_NE(floor->seatChips()[1]->actionsButton(), nullptr);
    EXPECT_EQ(floor->seatChips()[0]->actionsButton(), nullptr);
}

TEST_F(PosFloorDialogTest, AFloorWithoutTablesOffersOnlyAddTable) {
    PosFloorDialog *floor = open();
    EXPECT_EQ(floor->titleLabel()->text(), "Floor (0/0 occupied)");
    EXPECT_TRUE(floor->emptyAddTableButton()->isVisible());
    EXPECT_TRUE(floor->cards().empty());
    // With no cards there is nothing to move to or open. The keys must be refused and the focus
    // stay at 0, instead of reaching into an empty list.
    for (int k : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down})
        EXPECT_FALSE(key(k)) << k;
    EXPECT_EQ(floor->tableFocus(), 0);
}

TEST_F(PosFloorDialogTest, EscUnderAConfirmationClosesOnlyTheConfirmation) {
    // The real dialogs are shown through the navigator, so one has to exist before the floor asks
    // anything.
    NavigatorState navigator{&AppNavigator::key};
    server.addFloorTable(kStore, "T1", "", 2);
    PosFloorDialog::Inputs in = inputs();
    in.showDialog = nullptr;  // the real dialogs, on the navigator
    PosFloorDialog *floor = open(std::move(in));
    // From the detail, an Esc that reached the floor would step back to the grid. Starting here
    // makes such a leak visible in `selected()`.
    floor->selectTable(0);
    bool done = false;
    // The floor and the table are passed as parameters because a coroutine keeps its own copies of
    // those. Captures would live in the lambda object, a temporary gone after this statement while
    // the task still waits for the dialog. The task is not awaited here, as the test must press
    // the key in the meantime, and `done` tells when it has ended.
    auto task = [](PosFloorDialog *f, FloorTableGroup t, bool *out) -> QCoro::Task<void> {
        co_await f->deleteTable(std::move(t));
        *out = true;
    }(floor, floor->tables()[0], &done);
    FloorConfirmDialog *confirmation = nullptr;
    ASSERT_TRUE(pollUntil([&] {
        confirmation = qobject_cast<FloorConfirmDialog *>(QApplication::activeModalWidget());
        return confirmation && confirmation->isVisible();
    }));
    EXPECT_EQ(confirmation->windowTitle(), "Delete table?");
    EXPECT_EQ(confirmation->textLabel()->text(),
              "Remove \"T1\" and its seats from the floor?\nActive bills must be cleared first.");
    // The key goes where the desktop sends it: the dialog on top.
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus && confirmation->isAncestorOf(focus) ? focus : confirmation, Qt::Key_Escape);
    ASSERT_TRUE(pollUntil([&] { return done; }));
    EXPECT_TRUE(floor->selected().has_value());  // still in the detail
    EXPECT_EQ(closes, 0);
    // The dismissed confirmation must also mean that no delete was sent.
    EXPECT_TRUE(requests(storePath("/pos/floor/tables/" + std::to_string(floor->tables()[0].id) + "/deactivate")).empty());
}

TEST_F(PosFloorDialogTest, AMirrorsActionsAreItsBillingSeatsWithTheRightCandidates) {
    const Json t = server.addFloorTable(kStore, "T", "", 3);
    const Json u = server.addFloorTable(kStore, "U", "", 2);
    billOn(t, 0, 700.0, true);  // T-2 and T-3 mirror it
    billOn(u, 0, 250.0);
    PosFloorDialog *floor = open();
    const FloorTableGroup table = tableNamed("T");
    ASSERT_TRUE(table.seats[1].isTableBillMirror);

    // One step per dialog, in the order they come: the seat's menu, the picker of the target seat,
    // the confirmation.
    script = {choose("Merge into another seat…"), choose(QStringLiteral("U-1 · ₹250.00")), confirm()};
    // The menu is asked for on T-2, a mirror, yet everything that follows names T-1, the seat that
    // holds the bill.
    run(floor->onSeatActions(table.seats[1]));
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], "T-1");  // the billing seat's label
    EXPECT_EQ(offered[0], (std::vector<QString>{"Resume bill", "Transfer to empty seat…", "Merge into another seat…",
                                                "Clear bill"}));
    EXPECT_EQ(asked[1], "Merge T-1 into");
    EXPECT_EQ(offered[1], (std::vector<QString>{QStringLiteral("U-1 · ₹250.00")}));  // no mirror, not itself
    EXPECT_EQ(asked[2], "Merge bills?");
    EXPECT_EQ(actions, (std::vector<QString>{"merge T-1 U-1"}));
    settle();

    asked.clear();
    offered.clear();
    // The merge before was only recorded, so U-1 still has its bill and can be transferred.
    script = {choose("Transfer to empty seat…"), choose("U-2")};
    run(floor->onSeatActions(tableNamed("U").seats[0]));
    EXPECT_EQ(asked[1], "Transfer U-1 to");
    EXPECT_EQ(offered[1], (std::vector<QString>{"U-2"}));  // every free seat of every table
    EXPECT_EQ(actions.back(), "transfer U-1 U-2");
    settle();

    // With no free seat anywhere, nothing to pick.
    billOn(u, 1, 10.0);
    // The refresh makes the floor see the new bill. Now both seats of U are busy and all three of
    // T belong to its table bill, so no seat is free.
    run(floor->refresh());
    script = {choose("Transfer to empty seat…")};
    asked.clear();
    run(floor->onSeatActions(tableNamed("U").seats[0]));
    // Only the menu was shown: the floor says why instead of opening an empty picker.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(snacks.texts().back(), "No empty seat available for transfer.");

    // Clearing asks first; the floor stays open and refreshes.
    script = {choose("Clear bill"), confirm()};
    asked.clear();
    run(floor->onSeatActions(tableNamed("U").seats[1]));
    EXPECT_EQ(asked, (std::vector<QString>{"U-2", "Clear seat bill?"}));
    EXPECT_EQ(actions.back(), "clear U-2");
    EXPECT_EQ(closes, 0);
}

TEST_F(PosFloorDialogTest, AddTableSendsTheNameAndSeedsTheSeats) {
    PosFloorDialog *floor = open();
    struct Case {
        QString seats;
        std::optional<int> seeded;
    };
    // Zero makes a table without seats, so no seeding is requested; 80 is cut to the limit of 50;
    // a blank field means 4.
    const Case cases[] = {{"0", std::nullopt}, {"80", 50}, {"", 4}};
    int made = 0;
    for (const Case &c : cases) {
        // Clearing per case lets each one expect exactly one create and at most one seed request.
        server.clearRequests();
        script = {form(QStringLiteral("T%1").arg(++made), "Patio", c.seats)};
        run(floor->addTable());
        ASSERT_EQ(requests(kCreate).size(), 1u);
        EXPECT_EQ(requests(kCreate)[0], (Json{{"name", "T" + std::to_string(made)}, {"zone", "Patio"}}));
        const std::vector<Json> seeds = requests(kSeed);
        if (!c.seeded) {
            EXPECT_TRUE(seeds.empty()) << c.seats.toStdString();
        } else {
            ASSERT_EQ(seeds.size(), 1u) << c.seats.toStdString();
            EXPECT_EQ(seeds[0]["seat_count"], *c.seeded);
        }
    }
    settle();
    ASSERT_EQ(floor->tables().size(), 3u);
    EXPECT_TRUE(floor->tables()[0].seats.empty());
    EXPECT_EQ(floor->tables()[1].seats.size(), 50u);
    EXPECT_EQ(floor->tables()[2].seats.size(), 4u);
    EXPECT_EQ(asked[0], "Add table");

    // A blank name, or Cancel, sends nothing; no zone is sent when blank.
    server.clearRequests();
    script = {form("   ", "", "4")};
    run(floor->addTable());
    // An empty script dismisses the form, which is the Cancel case. Nothing was cleared in
    // between, so the check below covers the blank name as well.
    script = {};
    run(floor->addTable());
    EXPECT_TRUE(requests(kCreate).empty());
    script = {form(" T9 ", " ", "2")};
    run(floor->addTable());
    // Name and zone are trimmed: " T9 " is sent as "T9", and a zone of spaces counts as blank, so
    // its key is left out.
    EXPECT_EQ(requests(kCreate).at(0), (Json{{"name", "T9"}}));
}

TEST_F(PosFloorDialogTest, AddTableSaysWhyItFailed) {
    PosFloorDialog *floor = open();
    // A refusal without a message gets the floor's own text. The next one brings a message, which
    // is shown as it is.
    server.scriptOnce("POST", kCreate, FakeMarketplace::json(422, Json{{"status", false}}));
    script = {form("T1", "", "4")};
    run(floor->addTable());
    EXPECT_EQ(snacks.texts().back(), "Could not create table");
    EXPECT_NE(snacks.last()->colour, AppTheme::light().colors().error);  // the one failure not in red

    server.scriptOnce("POST", kCreate, FakeMarketplace::fail(422, "Table name already used."));
    script = {form("T1", "", "4")};
    run(floor->addTable());
    EXPECT_EQ(snacks.texts().back(), "Table name already used.");

    // A dropped connection ends the step with its text instead of the program.
    const QString logPath = QDir(env.dataDir()).filePath(QStringLiteral("crash.log"));
    crash_log::setPath(logPath);
    always("POST", kCreate, dropped());
    script = {form("T1", "", "4")};
    run(floor->addTable());
    EXPECT_EQ(snacks.texts().back(), "Could not create table");
    EXPECT_TRUE(requests(kSeed).empty());
    const QStringList entries = testing_support::crashLogEntries(logPath);
    // The path is reset before the assertions, because a failing ASSERT leaves the test at once
    // and would keep the log pointed at this test's folder.
    crash_log::setPath({});
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_TRUE(entries.last().startsWith(QStringLiteral("Floor: Add table: "))) << entries.last().toStdString();
}

TEST_F(PosFloorDialogTest, EditTableAsksForOneToFiftySeats) {
    server.store(kStore).floorUpdateSetsSeats = true;
    const Json t = server.addFloorTable(kStore, "T1", "Indoor", 4);
    const std::string update = storePath("/pos/floor/tables/" + std::to_string(t["id"].get<int64_t>()) + "/update");
    PosFloorDialog *floor = open();
    struct Case {
        QString seats;
        int asked;
    };
    // A blank field keeps the current count, so that case must run first, while T1 still has its 4
    // seats. 75 is cut to 50. Zero becomes 1, unlike in Add table, where it means no seats.
    for (const Case &c : {Case{"", 4}, Case{"75", 50}, Case{"0", 1}}) {
        server.clearRequests();
        script = {form(QString(), QString(), c.seats)};
        // The table is looked up anew in each round, since the case before has changed its seats.
        run(floor->editTable(tableNamed("T1")));
        ASSERT_EQ(requests(update).size(), 1u);
        EXPECT_EQ(requests(update)[0], (Json{{"name", "T1"}, {"zone", "Indoor"}, {"seat_count", c.asked}}))
            << c.seats.toStdString();
        // The server set the seats itself (seat_stats): nothing more is asked of it.
        EXPECT_TRUE(requests(kSeed).empty());
        settle();
        EXPECT_EQ(tableNamed("T1").seats.size(), size_t(c.asked));
    }
    EXPECT_EQ(asked.back(), "Edit table");

    // The form starts with the table as it is, and says what may be removed.
    billOn(t, 0, 50.0);
    run(floor->refresh());
    std::vector<QString> seen;
    // This step only reads the form and then dismisses it, so nothing is sent. Capturing `seen` by
    // reference is fine because `run` finishes while it is in scope.
    script = {[&](QDialog *d) -> std::optional<int> {
        auto *f = qobject_cast<FloorTableFormDialog *>(d);
        seen = {f->nameField()->text(), f->zoneField()->text(), f->seatsField()->text()};
        for (QLabel *l : f->findChildren<QLabel *>()) seen.push_back(l->text());
        return std::nullopt;
    }};
    run(floor->editTable(tableNamed("T1")));
    ASSERT_GE(seen.size(), 3u);
    // The first three texts are the fields. The labels follow in no order the test relies on, so
    // the hint is searched for. The count is "1" from the last case above.
    EXPECT_EQ(std::vector<QString>(seen.begin(), seen.begin() + 3), (std::vector<QString>{"T1", "Indoor", "1"}));
    EXPECT_NE(std::find(seen.begin(), seen.end(), QStringLiteral("Occupied seats cannot be removed (1 busy).")), seen.end());

    // Refused: the reply's message, in red, and no refresh of the seats.
    server.scriptOnce("POST", update, FakeMarketplace::json(422, Json{{"status", false}}));
    script = {form("T1", "", "2")};
    run(floor->editTable(tableNamed("T1")));
    EXPECT_EQ(snacks.texts().back(), "Could not update table");
    EXPECT_EQ(snacks.last()->colour, AppTheme::light().colors().error);
}

TEST_F(PosFloorDialogTest, WithoutSeatStatsTheFloorAdjustsTheSeatsItself) {
    // Now the fake leaves the seats alone on an update, so the floor has to remove or seed them
    // with requests of its own.
    server.store(kStore).floorUpdateSetsSeats = false;
    const Json six = server.addFloorTable(kStore, "A", "", 6);
    const Json ten = server.addFloorTable(kStore, "B", "", 10);
    nameSeats(six, "S");
    nameSeats(ten, "S");
    PosFloorDialog *floor = open();
    // Turns the deactivate requests into seat names, in the order they were sent. The slash after
    // the id matters: without it, seat 5 would also match a request for seat 55.
    const auto deactivated = [&] {
        std::vector<std::string> names;
        for (const FakeMarketplace::Request &r : server.requests()) {
            if (r.path.find("/pos/floor/seats/") == std::string::npos || r.path.find("/deactivate") == std::string::npos)
                continue;
            for (const Json &t : server.store(kStore).floorTables)
                for (const Json &s : t["seats"])
                    if (r.path.find("/seats/" + std::to_string(s["id"].get<int64_t>()) + "/") != std::string::npos)
                        names.push_back(s["name"]);
        }
        return names;
    };

    script = {form(QString(), QString(), "4")};
    run(floor->editTable(tableNamed("A")));
    // From 6 to 4 seats, two go, starting from the end of the names.
    EXPECT_EQ(deactivated(), (std::vector<std::string>{"S6", "S5"}));
    settle();
    EXPECT_EQ(tableNamed("A").seats.size(), 4u);

    server.clearRequests();
    script = {form(QString(), QString(), "9")};
    run(floor->editTable(tableNamed("B")));
    // S9 goes and not S10: in text order "S9" comes after "S10", since 9 sorts after 1.
    EXPECT_EQ(deactivated(), (std::vector<std::string>{"S9"}));

    // More seats: seeded up to the total.
    server.clearRequests();
    script = {form(QString(), QString(), "7")};
    run(floor->editTable(tableNamed("A")));
    ASSERT_EQ(requests(kSeed).size(), 1u);
    // The count sent is the total wanted, 7, not the 3 seats missing from the present 4.
    EXPECT_EQ(requests(kSeed)[0], (Json{{"floor_table_id", six["id"]}, {"seat_count", 7}}));
    settle();
    EXPECT_EQ(tableNamed("A").seats.size(), 7u);

    // Too few free seats: said, and no seat is asked for.
    const Json small = server.addFloorTable(kStore, "C", "", 3);
    billOn(small, 0, 10.0);
    billOn(small, 1, 10.0);
    run(floor->refresh());
    // Cleared after the refresh, so that its own requests are not counted. C has one free seat of
    // three, but going down to 1 would take two.
    server.clearRequests();
    script = {form(QString(), QString(), "1")};
    run(floor->editTable(tableNamed("C")));
    EXPECT_EQ(snacks.texts().back(), "Cannot reduce seats: clear or pay bills on occupied seats first.");
    EXPECT_TRUE(deactivated().empty());
    EXPECT_EQ(server.requests().size(), 1u);  // the update only
}

TEST_F(PosFloorDialogTest, DeleteRefusesABusyTableAndLeavesTheDetailOfTheDeletedOne) {
    const Json busy = server.addFloorTable(kStore, "T1", "", 2);
    const Json free = server.addFloorTable(kStore, "T2", "", 2);
    billOn(busy, 0, 10.0);
    PosFloorDialog *floor = open();
    // The refusal must come before any question or request, so both lists are checked to be empty.
    server.clearRequests();
    run(floor->deleteTable(tableNamed("T1")));
    EXPECT_EQ(snacks.texts().back(), "Clear or pay all bills on this table before deleting.");
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(server.requests().empty());

    // Opens the detail of T2, the table about to be deleted. The overlay must not stay on a table
    // that is gone, so it ends on the grid with nothing selected.
    floor->selectTable(1);
    script = {choose("Delete table"), confirm()};
    run(floor->tableManageMenu(tableNamed("T2")));
    EXPECT_EQ(asked, (std::vector<QString>{"T2", "Delete table?"}));
    EXPECT_EQ(offered[0], (std::vector<QString>{"Edit table", "Delete table", "Cancel"}));
    EXPECT_EQ(requests(storePath("/pos/floor/tables/" + std::to_string(free["id"].get<int64_t>()) + "/deactivate")).size(),
              1u);
    settle();
    EXPECT_FALSE(floor->selected().has_value());
    EXPECT_EQ(floor->currentBody(), floor->gridPage());
    EXPECT_EQ(floor->tables().size(), 1u);
}

TEST_F(PosFloorDialogTest, TheOverlayIsOpenFromStartToDestruction) {
    // The flag is shared by all overlays, so this also relies on earlier tests having destroyed
    // theirs in `TearDown`.
    EXPECT_FALSE(PosFloorDialog::isOpen);
    open();
    EXPECT_TRUE(PosFloorDialog::isOpen);
    // Closing only asks the owner to remove the overlay. The flag follows the object's life, not
    // the request to close.
    overlay->closeFloor();
    EXPECT_TRUE(PosFloorDialog::isOpen);  // until the screen removes it
    overlay.reset();
    EXPECT_FALSE(PosFloorDialog::isOpen);
}

} // namespace pos_floor_dialog_test

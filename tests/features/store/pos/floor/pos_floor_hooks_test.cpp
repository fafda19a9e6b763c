// The floor companion on a sale-screen controller: the held button opens the floor in
// the floor workspace, over the layout, after the held sync and the floor pull, and
// waits until it closes; the list workspace keeps the held list.
#include "core/utils/async.h"
#include "features/store/pos/floor/hooks/pos_floor_hooks.h"
#include "features/store/pos/held/hooks/pos_hold_hooks.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/pos_sale_fakes.h"
#include "support/test_env.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace pos_floor_hooks_test {

using testing_support::awaitOrFail;
using testing_support::pollUntil;

namespace {

constexpr int64_t kStore = 7;

// The task is taken by value so this coroutine's frame owns it until it ends. The flag is set only
// after a normal finish; if the task throws, it stays false and a poll on it fails.
QCoro::Task<void> flagWhenDone(QCoro::Task<void> task, std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
}

class PosFloorHooksTest : public ::testing::Test {
protected:
    // The order matters: the workspace setting is stored before loadData, and the hooks reach the
    // controller before the wrap call reads them back from it. The window is shown and exposed
    // last, so that the visibility and geometry checks see a real screen.
    void SetUp() override {
        env.openDatabase();
        client.token = server.issueToken();
        fakes.settings->stored.holdWorkspace = "floor";
        ports = pos_floor_hooks::appPorts(fakes.ports());
        // The call is recorded before the gate, so a test can see that the sync has begun while it
        // is still held there. The failure comes after the gate, so one run can be both held and
        // failing.
        ports.syncHeld = [this](DesktopStoreApi, int64_t) -> QCoro::Task<void> {
            calls.push_back("held");
            if (gate) co_await gate->pass();
            if (failSyncs) throw std::runtime_error("offline");
        };
        ports.pullFloor = [this](DesktopStoreApi, int64_t) -> QCoro::Task<void> {
            calls.push_back("floor");
            if (failSyncs) throw std::runtime_error("offline");
            // Nothing is awaited here, so this statement is what makes the lambda a coroutine; its
            // exception then arrives through the task, as a real failed pull would.
            co_return;
        };
        controller = std::make_unique<PosSaleController>(kStore, fakes.ports());
        PosCompanionHooks hooks;
        pos_hold_hooks::install(hooks, pos_hold_hooks::appPorts(fakes.ports()));
        pos_floor_hooks::install(hooks, ports);
        controller->setCompanionHooks(hooks);
        awaitOrFail(controller->loadData());

        layout = new QWidget;
        layout->setObjectName(QStringLiteral("theLayout"));
        // The wrapped host, not the bare layout, goes into the window. Adding it to the box layout
        // makes it a child of the window, which matters for how it is deleted.
        host = controller->companionHooks().wrapWithFloorOverlay(controller.get(), layout);
        auto *v = new QVBoxLayout(&window);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(host);
        window.resize(1000, 700);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The host was made with a pointer to the controller, so it goes first. Deleting it also takes
    // it out of the window, which would otherwise delete it as a child. Events are processed while
    // the fakes still exist, and a null host is harmless here.
    void TearDown() override {
        delete host;
        controller.reset();
        QApplication::processEvents();
    }

    // The cast gives null for a null host or for a widget of another class, so the first test
    // asserts it before the tests lean on it.
    PosFloorOverlayHost *floorHost() const { return qobject_cast<PosFloorOverlayHost *>(host); }
    // Starts the held button's hook without waiting, since in the floor workspace it finishes only
    // when the floor closes. The returned flag tells when that happened.
    std::shared_ptr<bool> openFloor() {
        auto done = std::make_shared<bool>(false);
        async::detached(flagWhenDone(controller->companionHooks().showHeldOrdersDialog(controller.get()), done));
        return done;
    }

    // Members are built in this order and destroyed in reverse: the client needs the server's
    // origin, and the fakes need the client.
    testing_support::TestEnv env;
    FakeMarketplace server;
    ApiClient client{server.origin()};
    testing_support::PosSaleFakes fakes{client};
    pos_floor_hooks::Ports ports;
    std::unique_ptr<PosSaleController> controller;
    std::vector<std::string> calls;
    // Not owned. Null lets the held sync run straight through; a test that sets it must keep its
    // gate alive until the sync has passed.
    testing_support::HeldGate *gate = nullptr;
    bool failSyncs = false;
    QWidget window;
    QWidget *layout = nullptr;
    QWidget *host = nullptr;
};

} // namespace

TEST_F(PosFloorHooksTest, TheFloorOpensOverTheLayoutAndTheWaitEndsWhenItCloses) {
    ASSERT_NE(floorHost(), nullptr);
    EXPECT_EQ(floorHost()->layoutWidget(), layout);
    EXPECT_EQ(floorHost()->overlay(), nullptr);
    const auto done = openFloor();
    // Opening runs detached, through two syncs, so the overlay is polled for instead of expected
    // at once.
    ASSERT_TRUE(pollUntil([&] { return floorHost()->overlay() != nullptr; }));
    // The held sync and the pull, then the overlay's own refresh.
    EXPECT_EQ(calls, (std::vector<std::string>{"held", "floor", "floor"}));
    EXPECT_TRUE(controller->floorOverlayOpen());
    EXPECT_TRUE(controller->floorOverlayApi().has_value());
    PosFloorDialog *floor = floorHost()->overlay();
    EXPECT_TRUE(floor->isVisible());
    EXPECT_EQ(floor->geometry(), host->rect());  // it fills the screen it covers
    EXPECT_FALSE(layout->isEnabled());          // nothing reaches the bill under it
    EXPECT_TRUE(PosFloorDialog::isOpen);
    EXPECT_FALSE(*done);

    // A second press while it is open does nothing.
    const auto again = openFloor();
    // The second call ends by itself while the first still waits. The count staying at three shows
    // that it ran neither sync again.
    ASSERT_TRUE(pollUntil([&] { return *again; }));
    EXPECT_EQ(calls.size(), 3u);

    // The guarded pointer turns null when the dialog is destroyed. That may come after closeFloor
    // returns, so the test polls for it and reads the static open flag only afterwards.
    const QPointer<PosFloorDialog> gone(floor);
    floor->closeFloor();
    EXPECT_FALSE(controller->floorOverlayOpen());
    EXPECT_FALSE(controller->floorOverlayApi().has_value());
    ASSERT_TRUE(pollUntil([&] { return *done; }));
    EXPECT_EQ(floorHost()->overlay(), nullptr);
    EXPECT_TRUE(layout->isEnabled());
    ASSERT_TRUE(pollUntil([&] { return gone.isNull(); }));
    EXPECT_FALSE(PosFloorDialog::isOpen);
}

TEST_F(PosFloorHooksTest, OpeningIsAskedOnceAndSurvivesAFailedSync) {
    testing_support::HeldGate held;
    gate = &held;
    failSyncs = true;
    const auto first = openFloor();
    // The first call is stuck at the gate and no overlay exists yet, so what turns this one away
    // must already be in force during the sync. One "held" entry proves that it started none of
    // its own.
    const auto second = openFloor();  // while the first still syncs
    ASSERT_TRUE(pollUntil([&] { return *second; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"held"}));
    held.open();
    ASSERT_TRUE(pollUntil([&] { return floorHost()->overlay() != nullptr; }));
    // The held sync has thrown by now, yet the pull still ran, and its own failure did not keep
    // the overlay from opening either.
    EXPECT_EQ(calls[1], "floor");
    floorHost()->overlay()->closeFloor();
    ASSERT_TRUE(pollUntil([&] { return *first; }));
}

TEST_F(PosFloorHooksTest, TheListWorkspaceKeepsTheHeldList) {
    fakes.settings->stored.holdWorkspace = "list";
    // SetUp loaded the controller with "floor" stored, so it is loaded again after the setting
    // changes.
    awaitOrFail(controller->loadData());
    // This can be awaited directly because no overlay opens; in the floor workspace the same wait
    // would last until someone closed it.
    awaitOrFail(controller->companionHooks().showHeldOrdersDialog(controller.get()));
    EXPECT_FALSE(controller->floorOverlayOpen());
    EXPECT_EQ(floorHost()->overlay(), nullptr);
    ASSERT_FALSE(fakes.messages->bars.empty());
    EXPECT_EQ(fakes.messages->bars.back().text, "No held orders found.");
}

TEST_F(PosFloorHooksTest, TheOverlayIsGivenTheScreensTableBillAndActions) {
    auto companion = std::make_shared<pos_floor_hooks::PosFloorCompanion>(ports);
    PosFloorChip chip;
    chip.floorSeatId = 31;
    chip.floorTableBill = true;
    chip.floorTableId = 3;
    controller->setFloorChip(chip);
    // The table id is offered only while the chip has both its table-bill mark and a seat: seat 31
    // with table 3 gives 3, and the same chip without the seat gives nothing.
    PosFloorDialog::Inputs in = companion->overlayInputs(controller.get());
    EXPECT_EQ(in.storeId, kStore);
    EXPECT_EQ(in.activeTableBillTableId, 3);
    // Until the screen's seat actions come, none is offered.
    EXPECT_FALSE(in.onOpenSeat || in.onResumeSeat || in.onClearSeat || in.onTransferSeat || in.onMergeSeat ||
                 in.onTableBill);
    chip.floorSeatId.reset();  // a table bill without its seat is not open
    controller->setFloorChip(chip);
    EXPECT_FALSE(companion->overlayInputs(controller.get()).activeTableBillTableId.has_value());

    std::vector<QString> opened;
    // A copy is changed, so the fixture's ports keep their empty actions.
    pos_floor_hooks::Ports withActions = ports;
    withActions.seatActions.openSeat = [&opened](PosSaleController *page, FloorSeatTile seat) -> QCoro::Task<void> {
        if (page) opened.push_back(seat.label);
        co_return;
    };
    auto acting = std::make_shared<pos_floor_hooks::PosFloorCompanion>(withActions);
    PosFloorDialog::Inputs bound = acting->overlayInputs(controller.get());
    ASSERT_TRUE(bound.onOpenSeat);
    FloorSeatTile seat;
    seat.label = QStringLiteral("T1-2");
    // The bound callback takes the seat alone, and the companion adds the page. Had it passed a
    // null page, nothing would be recorded and the next check would fail.
    awaitOrFail(bound.onOpenSeat(seat));
    EXPECT_EQ(opened, (std::vector<QString>{"T1-2"}));
}

TEST_F(PosFloorHooksTest, AHiddenLayoutKeepsNoFloorAndTheScreenGoingAwayEndsTheWait) {
    auto *other = new QWidget;
    // The same controller now has two hosts. The floor must go to the one on screen, although the
    // hidden one was wrapped last.
    QWidget *hiddenHost = controller->companionHooks().wrapWithFloorOverlay(controller.get(), other);
    hiddenHost->setParent(&window);
    hiddenHost->hide();
    const auto done = openFloor();
    ASSERT_TRUE(pollUntil([&] { return floorHost()->overlay() != nullptr; }));
    EXPECT_EQ(qobject_cast<PosFloorOverlayHost *>(hiddenHost)->overlay(), nullptr);
    delete hiddenHost;
    // The host goes while its floor is open and closeFloor was never called, so the wait has to
    // end through the destruction itself. Clearing the pointer keeps TearDown from deleting it
    // twice.
    delete host;
    host = nullptr;
    controller.reset();
    ASSERT_TRUE(pollUntil([&] { return *done; }));
}

} // namespace pos_floor_hooks_test

// A list page follows the sync controller: the header's sync message, and one more load
// after the frame in which the status became success.
#include "core/network/connectivity_service.h"
#include "core/widgets/table/table_maker_fixture.h"
#include "core/widgets/table/table_maker_frame.h"
#include "features/session/auth_controller.h"
#include "features/session/store_session_controller.h"
#include "features/sync/list_sync_watch.h"
#include "features/sync/sync_controller.h"
#include "support/await.h"
#include "support/fake_network_monitor.h"
#include "support/test_env.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace list_sync_watch_test {

using table_maker_fixture::Product;
using testing_support::awaitOrFail;
using testing_support::pollUntil;

namespace {

// The count goes up before the rows are returned, so it tells how many loads have begun. The
// shared count is copied into the coroutine's frame and stays valid for a read that outlives its
// page.
QCoro::Task<std::vector<Product>> countedRead(std::shared_ptr<int> calls) {
    ++*calls;
    co_return table_maker_fixture::products(4);
}

class ListSyncWatchTest : public ::testing::Test {
protected:
    // The fake monitor is registered before any controller exists, and store 7 is selected before
    // a page can be opened.
    void SetUp() override {
        platform::Registry::setNetworkMonitor(monitor);
        env.openDatabase();
        root = new QWidget;
        root->resize(1280, 800);
        // openPage() adds its frame through root->layout(), so the layout has to exist by then.
        new QVBoxLayout(root);
        // No request reaches a server here: the states come from the local steps.
        auth = new AuthController("http://127.0.0.1:9", root);
        session = new StoreSessionController(root);
        connectivity = new ConnectivityService(monitor, root);
        sync = new SyncController(auth, connectivity, session, root);
        session->selectStore(7);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    }
    // Deleting root takes the controllers and any open page with it. The short spin then runs what
    // they left in the event loop while env and the monitor are still alive.
    void TearDown() override {
        delete root;
        testing_support::spinFor(std::chrono::milliseconds(10));
    }

    // A list page as the pages build it: the frame, its read, the watch, then the start.
    TableMakerFrame *openPage() {
        auto *frame = new TableMakerFrame(table_maker_fixture::productState(), root);
        root->layout()->addWidget(frame);
        auto calls = reads;
        frame->setReader<Product>([calls] { return countedRead(calls); });
        new ListSyncWatch(frame, sync, [this](const SyncState &s) { seen.push_back(s.status); });
        frame->start();
        return frame;
    }
    // Lets every turn of the event loop that is due run.
    static void settle() {
        // Handling one event can post another, so a single pass may not be enough. Five passes
        // wait for no timer, which is why a load that must happen is polled for and settle() only
        // precedes checks that nothing more came.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    testing_support::TestEnv env;
    std::shared_ptr<testing_support::FakeNetworkMonitor> monitor =
        std::make_shared<testing_support::FakeNetworkMonitor>();
    QWidget *root = nullptr;
    AuthController *auth = nullptr;
    StoreSessionController *session = nullptr;
    ConnectivityService *connectivity = nullptr;
    SyncController *sync = nullptr;
    std::shared_ptr<int> reads = std::make_shared<int>(0);
    std::vector<SyncStatus> seen;
};

} // namespace

TEST_F(ListSyncWatchTest, AChangeToSuccessLoadsOnceMoreAfterTheFrame) {
    openPage();
    settle();
    ASSERT_EQ(*reads, 1);
    ASSERT_EQ(sync->state().status, SyncStatus::idle);

    // Holds the count at the first success notice; -1 means none has come yet. The page's own
    // first load makes it 1, and a load begun inside the notification by the watch, which was
    // built earlier, could already show as 2.
    int readsAtNotice = -1;
    QObject::connect(sync, &SyncController::changed, root, [&] {
        if (sync->state().status == SyncStatus::success && readsAtNotice < 0) readsAtNotice = *reads;
    });
    awaitOrFail(sync->touchLastSync());
    EXPECT_EQ(readsAtNotice, 1) << "not while the controller notifies";
    ASSERT_TRUE(pollUntil([&] { return *reads == 2; }));
    settle();
    EXPECT_EQ(*reads, 2);

    // Success again without another status in between: no load.
    awaitOrFail(sync->touchLastSync());
    // Success followed by success is no change of status, so the count stays at 2.
    settle();
    EXPECT_EQ(*reads, 2);

    // An error (offline), then success once more: one more load.
    monitor->setSilently({platform::ConnectionKind::none});
    // With no connection the run ends in error without a load. That puts another status between
    // the two successes, so the next touch counts as a change and takes the count from 2 to 3.
    awaitOrFail(sync->syncAll());
    ASSERT_EQ(sync->state().status, SyncStatus::error);
    settle();
    EXPECT_EQ(*reads, 2);
    awaitOrFail(sync->touchLastSync());
    ASSERT_TRUE(pollUntil([&] { return *reads == 3; }));
    EXPECT_EQ(seen.front(), SyncStatus::idle);
    EXPECT_EQ(seen.back(), SyncStatus::success);
}

// One read is the page's own start, the other comes from the watch, which finds success already
// set when it is made. A page opened under idle stops at one read, as the test above shows.
TEST_F(ListSyncWatchTest, APageCreatedWhileTheStatusIsSuccessLoadsTwice) {
    awaitOrFail(sync->touchLastSync());
    ASSERT_EQ(sync->state().status, SyncStatus::success);
    openPage();
    ASSERT_TRUE(pollUntil([&] { return *reads == 2; }));
    settle();
    EXPECT_EQ(*reads, 2);
}

TEST_F(ListSyncWatchTest, APageGoneBeforeItsScheduledLoadIsNotLoaded) {
    awaitOrFail(sync->touchLastSync());
    TableMakerFrame *frame = openPage();
    delete frame;
    settle();
    // Zero also means that start() reads nothing within the call itself: the first load and the
    // watch's extra one both wait for the event loop and go with the frame.
    EXPECT_EQ(*reads, 0);
}

TEST_F(ListSyncWatchTest, TheHeaderShowsTheRunsMessageWhileSyncing) {
    SyncState s;
    EXPECT_FALSE(ListSyncWatch::headerMessage(s));
    s.status = SyncStatus::syncing;
    EXPECT_EQ(ListSyncWatch::headerMessage(s), QString::fromUtf8("Syncing…"));
    s.message = "";
    EXPECT_EQ(ListSyncWatch::headerMessage(s), QString::fromUtf8("Syncing…"));
    s.message = "Syncing catalog…";
    EXPECT_EQ(ListSyncWatch::headerMessage(s), QString::fromUtf8("Syncing catalog…"));
    // The message from the run is still set here, so it is the status alone that hides it.
    s.status = SyncStatus::error;
    EXPECT_FALSE(ListSyncWatch::headerMessage(s));

    TableMakerFrame *frame = openPage();
    settle();
    auto *status = frame->findChild<QLabel *>("TableMakerStatus");
    // The sync status is idle, so the label shows the frame's own text, with the four rows of
    // countedRead.
    EXPECT_EQ(status->text(), "4 product(s) on this device");
}

} // namespace list_sync_watch_test

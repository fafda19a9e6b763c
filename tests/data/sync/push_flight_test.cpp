// The one push of the application: who runs which batch, and photo uploads inside it.
#include "data/local/catalog_repository.h"
#include "data/local/product_image_service.h"
#include "data/sync/sync_fixture.h"

#include <QDir>
#include <QImage>
#include <QTimer>

namespace push_flight_test {

using namespace sync_test;

namespace {

class PushFlight : public SyncFixture {
protected:
    // A sale rung up at the till: queued, then pushed in the background.
    static QCoro::Task<void> ringUp(CatalogSyncService *sync, std::string bill, int *finished) {
        co_await OutboxRepository().enqueue("mutation", "pos.create", sale(bill), kStore);
        co_await sync->pushPending(kStore);
        ++*finished;
    }
    // Index of the first pull request in the server's log, and the pushes before it.
    size_t pushesBeforeFirstPull() {
        size_t n = 0;
        for (const auto &r : server.requests()) {
            if (r.method == "GET") return n;
            if (r.method == "POST") ++n;
        }
        return n;
    }
    QString picture(const char *name) {
        const QString path = QDir(env.dataDir()).filePath(name);
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(Qt::blue);
        img.save(path);
        return path;
    }
};

TEST_F(PushFlight, ASyncRunPullsAfterItsOwnBatchWhileSalesKeepComing) {
    // Each push takes longer than the gap between two sales, so there is always a next batch.
    server.store(kStore).pushDelayMs = 100;
    queue("pos.create", sale("7-0"));
    int started = 0, finished = 0;
    QTimer till;
    till.setInterval(80);
    QObject::connect(&till, &QTimer::timeout, [&] {
        if (started == 8) return till.stop();
        ringUp(&sync, "7-" + std::to_string(++started), &finished);
    });
    till.start();
    awaitOrFail(sync.pullEntities({"units"}, nullptr, kStore));
    // Its own batch held the one sale queued before it; the batch after that may have begun.
    EXPECT_LE(pushesBeforeFirstPull(), 2u);

    ASSERT_TRUE(testing_support::pollUntil([&] { return started == 8; }));
    ASSERT_TRUE(testing_support::pollUntil([&] { return finished == 8; }));
    for (int i = 0; i <= 8; ++i) EXPECT_EQ(appliedSales("7-" + std::to_string(i)), 1) << i;
    EXPECT_EQ(awaitOrFail(OutboxRepository().pendingCount()), 0);
}

TEST_F(PushFlight, EachCallerReturnsWhenTheBatchHoldingItsRequestEnds) {
    server.store(kStore).pushDelayMs = 200;
    queue("pos.create", sale("7-1"));
    auto first = sync.pushPending(kStore);
    const int64_t later = queue("pos.create", sale("7-2"));
    auto second = sync.pushPending(kStore);  // joins the batch after the running one
    awaitOrFail(std::move(first));
    // The first caller is back while the batch holding the second request still runs.
    EXPECT_EQ(outboxRow(later)["status"], "pending");
    const PushResult result = awaitOrFail(std::move(second));
    EXPECT_EQ(result.handled, 1);
    EXPECT_EQ(outboxRow(later)["status"], "done");
}

TEST_F(PushFlight, APhotoUploadJoinsTheRunningPushAndPostsNothingTwice) {
    awaitOrFail(AppDatabase::instance().execute(
        "INSERT INTO catalog_products (id, store_id, name, synced_at) VALUES (901, 7, 'Tea', 't')"));
    awaitOrFail(ProductImageService().addLocalFile(901, picture("tea.png").toStdString(), kStore));
    server.store(kStore).pushDelayMs = 300;

    auto push = sync.pushPending(kStore);  // uploads the store's pending photos at its end
    auto editor = sync.uploadPhotos(kStore, 901);
    awaitOrFail(std::move(push));
    EXPECT_EQ(awaitOrFail(std::move(editor)), 0);  // the push had sent it already
    size_t posted = 0;
    for (auto &r : pushes()) posted += r.json()["op"] == "product.image.add";
    EXPECT_EQ(posted, 1u);
    const auto photos = awaitOrFail(ProductImageService().loadForProduct(901, kStore));
    ASSERT_EQ(photos.size(), 1u);
    EXPECT_FALSE(photos[0].pending);

    // Alone, the upload runs at once.
    awaitOrFail(ProductImageService().addLocalFile(901, picture("tea2.png").toStdString(), kStore));
    EXPECT_EQ(awaitOrFail(sync.uploadPhotos(kStore, 901)), 1);
}

} // namespace

} // namespace push_flight_test

// Product photos come after the products pull: the pull ends while the photo host holds
// every photo, a photo the host fails is fetched on a later sync, a photo past its size
// is refused, and the photos folder keeps under its limit without losing a photo that
// waits for its upload.
#include "data/local/catalog_repository.h"
#include "data/local/product_image_service.h"
#include "data/local/product_photo_downloads.h"
#include "sync_fixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <functional>

namespace product_photo_downloads_test {

using namespace sync_test;
using testing_support::pollUntil;

namespace {

QByteArray png() {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

FakeMarketplace::Script photo(int status) {
    FakeMarketplace::Script s;
    s.status = status;
    s.body = status == 200 ? png() : QByteArray("no");
    s.contentType = status == 200 ? "image/png" : "text/plain";
    return s;
}

class ProductPhotosTest : public SyncFixture {
protected:
    std::string address(int n) const { return server.origin() + "/photos/p" + std::to_string(n) + ".png"; }
    std::string path(int n) const { return "/photos/p" + std::to_string(n) + ".png"; }
    Json product(int n) const {
        return Json{{"id", 100 + n}, {"name", "P" + std::to_string(n)}, {"image_url", address(n)},
                    {"images", {"p" + std::to_string(n) + ".png"}}};
    }
    // The listed photos of product 100 + n with a file on disk.
    int filesOf(int n) {
        const auto list = awaitOrFail(ProductImageService().loadForProduct(100 + n, kStore));
        int files = 0;
        for (const ProductImageRef &p : list)
            if (p.local && QFileInfo(QString::fromStdString(*p.local)).isFile()) ++files;
        return files;
    }
    void pullProducts(std::vector<Json> items, const std::string &time) {
        server.scriptOnce("GET", kPull, FakeMarketplace::ok(page(std::move(items), 1, time)));
        awaitOrFail(sync.pullEntities({"products"}, {}, kStore));
    }
};

} // namespace

TEST_F(ProductPhotosTest, ThePullEndsBeforeItsPhotosAndAFailedPhotoComesOnALaterSync) {
    // The host holds every photo until the test lets it answer, and then fails them.
    std::vector<std::function<void()>> held;
    for (int n = 1; n <= 3; ++n) {
        FakeMarketplace::Script s = photo(503);
        s.hold = [&held](std::function<void()> release) { held.push_back(std::move(release)); };
        server.script("GET", path(n), s);
    }
    pullProducts({product(1), product(2), product(3)}, "T1");
    // The pull is over and has stored its page while no photo has been answered.
    EXPECT_EQ(awaitOrFail(AppDatabase::instance().query("SELECT id FROM catalog_products")).size(), 3u);
    ASSERT_TRUE(pollUntil([&] { return held.size() == 3u; })) << held.size() << " photo requests arrived";
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(filesOf(n), 0) << n;
    for (auto &release : held) release();
    ASSERT_TRUE(pollUntil([] { return product_photo_downloads::idle(); }));
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(filesOf(n), 0) << n;

    // A later sync, with no product changed: the host answers now.
    for (int n = 1; n <= 3; ++n) server.script("GET", path(n), photo(200));
    pullProducts({}, "T2");
    ASSERT_TRUE(pollUntil([&] { return filesOf(1) + filesOf(2) + filesOf(3) == 3; }));
    ASSERT_TRUE(pollUntil([] { return product_photo_downloads::idle(); }));
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(server.requestsTo("GET", path(n)).size(), 2u) << n;

    // Fetched photos are not fetched again.
    pullProducts({}, "T3");
    ASSERT_TRUE(pollUntil([] { return product_photo_downloads::idle(); }));
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(server.requestsTo("GET", path(n)).size(), 2u) << n;
}

// Each product page of a pull asks for the photos it lists; the pull fetches them in one
// round after its last page, so a photo the host fails is asked for once per pull.
TEST_F(ProductPhotosTest, APullOfManyPagesFetchesItsPhotosInOneRoundAfterItsLastPage) {
    constexpr int kPages = 4;
    for (int n = 1; n <= kPages; ++n) {
        server.script("GET", path(n), photo(503));
        server.scriptOnce("GET", kPull, FakeMarketplace::ok(page({product(n)}, kPages, "T1")));
    }
    awaitOrFail(sync.pullEntities({"products"}, {}, kStore));
    ASSERT_TRUE(pollUntil([] { return product_photo_downloads::idle(); }));
    for (int n = 1; n <= kPages; ++n) EXPECT_EQ(server.requestsTo("GET", path(n)).size(), 1u) << n;
}

TEST_F(ProductPhotosTest, APhotoLargerThanAPhotoIsRefused) {
    FakeMarketplace::Script big = photo(200);
    big.announcedLength = product_photo_downloads::kMaxPhotoBytes + 1;
    big.cutAfterBytes = 16;
    server.script("GET", path(1), big);
    server.script("GET", path(2), photo(200));
    pullProducts({product(1), product(2)}, "T1");
    ASSERT_TRUE(pollUntil([&] { return filesOf(2) == 1; }));
    ASSERT_TRUE(pollUntil([] { return product_photo_downloads::idle(); }));
    EXPECT_EQ(filesOf(1), 0);
}

TEST_F(ProductPhotosTest, TheFolderKeepsUnderItsLimitDroppingUnlistedThenOldestFetchedPhotos) {
    const QString root = QDir(env.dataDir()).filePath("product_images/7");
    QDir().mkpath(root + "/900");
    const auto write = [](const QString &file, qint64 bytes, int ageDays) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
        f.setFileTime(QDateTime::currentDateTime().addDays(-ageDays), QFileDevice::FileModificationTime);
    };
    const QString orphan = root + "/900/gone.jpg", oldFetched = root + "/900/old.jpg", newFetched = root + "/900/new.jpg",
                  waiting = root + "/900/local_1.jpg";
    write(orphan, 1000, 1);
    write(oldFetched, 1000, 30);
    write(newFetched, 1000, 2);
    write(waiting, 1000, 60);
    const Json list = Json::array({
        ProductImageRef{"old.jpg", oldFetched.toStdString(), "http://x/old.jpg", false}.toJson(),
        ProductImageRef{"new.jpg", newFetched.toStdString(), "http://x/new.jpg", false}.toJson(),
        ProductImageRef{"local_1.jpg", waiting.toStdString(), std::nullopt, true}.toJson(),
    });
    awaitOrFail(AppDatabase::instance().insert(
        "catalog_products", Json{{"id", 900}, {"store_id", kStore}, {"name", "Tea"}, {"images_json", list.dump()},
                                 {"synced_at", "2026-01-01T00:00:00.000"}}));

    struct Case {
        qint64 limit;
        std::vector<bool> kept;  // orphan, oldFetched, newFetched, waiting
    };
    for (const Case &c : {Case{5000, {true, true, true, true}}, Case{3000, {false, true, true, true}},
                          Case{2000, {false, false, true, true}}, Case{0, {false, false, false, true}}}) {
        awaitOrFail(product_photo_downloads::keepFolderUnder(c.limit));
        const std::vector<bool> kept = {QFile::exists(orphan), QFile::exists(oldFetched), QFile::exists(newFetched),
                                        QFile::exists(waiting)};
        EXPECT_EQ(kept, c.kept) << "limit " << c.limit;
    }
}

} // namespace product_photo_downloads_test

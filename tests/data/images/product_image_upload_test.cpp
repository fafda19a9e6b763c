/*
 * Runs ProductImageService's uploads against a fake server on a real client, from the pending
 * entry in the list to the request body and back to the stored list. A test writes photo files,
 * lists them as pending, scripts the server's replies and starts the upload. It then compares the
 * number of photos accepted, the requests received, and the list and files left behind. Replies
 * must be scripted before the upload is awaited, since they decide whether a photo is renamed,
 * just marked as sent or left pending.
 */
#include "data/local/product_image_service.h"

#include "data/api/api_client.h"
#include "data/api/desktop_store_api.h"
#include "data/local/app_database.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <new>

namespace product_image_upload_test {

using testing_support::awaitOrFail;

namespace {

constexpr int64_t kStore = 42;
const std::string kPush = "/api/desktop/stores/42/sync/push";

FakeMarketplace::Script reply(const std::string &json, int status = 200) {
    FakeMarketplace::Script s;
    s.status = status;
    s.body = QByteArray::fromStdString(json);
    return s;
}

// The members depend on each other in the order declared: the client needs the server's address
// and the api needs the client. Destruction runs the other way, so the server outlives both.
class UploadTest : public ::testing::Test {
protected:
    // The token is what the first test looks for in the Authorization header.
    void SetUp() override {
        env.openDatabase();
        client.token = "tok";
        client.timeout = std::chrono::milliseconds(3000);
    }
    QString dirOf(int64_t product) {
        return QDir(env.dataDir()).filePath(QString("product_images/42/%1").arg(product));
    }
    // Writes the file and returns a matching pending entry, but stores nothing in the database;
    // the caller passes the entry to addProduct. EXPECT_TRUE is used because ASSERT_TRUE does not
    // compile in a function that returns a value.
    ProductImageRef pendingFile(int64_t product, const QString &name, const QByteArray &bytes) {
        const QString path = QDir(dirOf(product)).filePath(name);
        QDir().mkpath(dirOf(product));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return {name.toStdString(), path.toStdString(), std::nullopt, true};
    }
    void addProduct(int64_t id, const std::vector<ProductImageRef> &photos) {
        Json row = {{"id", id},
                    {"store_id", kStore},
                    {"images_json", product_image_detail::encodeList(photos)},
                    {"synced_at", "x"}};
        awaitOrFail(AppDatabase::instance().insert("catalog_products", row, sqldb::Conflict::Replace));
    }
    // Filters by method and path, so other requests to the server do not disturb the counts.
    std::vector<FakeMarketplace::Request> pushes() {
        std::vector<FakeMarketplace::Request> out;
        for (const auto &r : server.requests())
            if (r.method == "POST" && r.path == kPush) out.push_back(r);
        return out;
    }

    testing_support::TestEnv env;
    FakeMarketplace server;
    ApiClient client{server.origin()};
    DesktopStoreApi api{client};
    ProductImageService svc;
};

} // namespace

TEST_F(UploadTest, UploadsEachPendingPhotoWithItsPosition) {
    auto a = pendingFile(901, "local_1.png", "AAA");
    auto b = pendingFile(901, "local_2.png", "BBB");
    auto c = pendingFile(901, "local_3.jpg", "CCC");
    addProduct(901, {a, b, c});
    // Each scriptOnce reply serves one request, in the order given: the first photo is refused,
    // the second gets a new name and address, the third is accepted without any data.
    server.scriptOnce("POST", kPush, reply(R"({"status":false,"message":"busy"})", 500));
    server.scriptOnce("POST", kPush,
                      reply(R"({"status":true,"data":{"image":"srv_2.png","image_url":"https://cdn/srv_2.png"}})"));
    server.scriptOnce("POST", kPush, reply(R"({"status":"ok","message":"stored"})"));

    // A refusal does not stop the run: the two photos after it are sent and counted.
    EXPECT_EQ(awaitOrFail(svc.uploadPending(api, 901, kStore)), 2);

    auto sent = pushes();
    ASSERT_EQ(sent.size(), 3u);
    // image_number is the place in the whole list, counted from 1, so the second photo has 2. QkJC
    // is "BBB" in base64.
    EXPECT_EQ(sent[1].body.toStdString(),
              R"({"op":"product.image.add","payload":{"product_id":901,"File":"data:image/png;base64,QkJC","image_number":2}})");
    EXPECT_EQ(Json::parse(sent[2].body.toStdString())["payload"]["File"], "data:image/jpeg;base64,Q0ND");
    bool bearer = false;
    for (const auto &[k, v] : sent[1].headers) bearer = bearer || (k == "Authorization" && v == "Bearer tok");
    EXPECT_TRUE(bearer);

    auto list = awaitOrFail(svc.loadForProduct(901, kStore));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], a); // refused: still pending
    const std::string renamed = QDir(dirOf(901)).filePath("srv_2.png").toStdString();
    EXPECT_EQ(list[1], (ProductImageRef{"srv_2.png", renamed, "https://cdn/srv_2.png", false}));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(renamed)));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(*b.local)));
    // Without a name in the reply the photo keeps its own name and file and is just no longer
    // pending.
    EXPECT_EQ(list[2], (ProductImageRef{"local_3.jpg", c.local, std::nullopt, false}));

    // Only the refused photo is sent again.
    server.clearRequests();
    server.script("POST", kPush, reply(R"({"status":true,"data":{"image_url":"https://cdn/1.png"}})"));
    EXPECT_EQ(awaitOrFail(svc.uploadPending(api, 901, kStore)), 1);
    ASSERT_EQ(pushes().size(), 1u);
    // The number is still 1, the photo's place in the full list.
    EXPECT_EQ(Json::parse(pushes()[0].body.toStdString())["payload"]["image_number"], 1);
}

TEST_F(UploadTest, ServerNameWithPathPartsKeepsTheLocalFile) {
    const QString outside = QDir(env.dataDir()).filePath("evil.png");
    auto a = pendingFile(901, "local_1.png", "AAA");
    auto b = pendingFile(901, "local_2.png", "BBB");
    addProduct(901, {a, b});
    // From the product folder this name would lead to product_images/42/x.png, which must not
    // appear.
    server.scriptOnce("POST", kPush, reply(R"({"status":true,"data":{"image":"../x.png"}})"));
    Json abs = {{"status", true}, {"data", {{"image", outside.toStdString()}}}};
    server.scriptOnce("POST", kPush, reply(abs.dump()));

    EXPECT_EQ(awaitOrFail(svc.uploadPending(api, 901, kStore)), 2);
    auto list = awaitOrFail(svc.loadForProduct(901, kStore));
    ASSERT_EQ(list.size(), 2u);
    // The list takes the server's name as it came, but the file is not renamed: the local path
    // still points at the original.
    EXPECT_EQ(list[0].name, "../x.png");
    EXPECT_EQ(list[0].local, a.local);
    EXPECT_EQ(list[1].name, outside.toStdString());
    EXPECT_EQ(list[1].local, b.local);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(*a.local)));
    EXPECT_FALSE(QFileInfo::exists(QDir(env.dataDir()).filePath("product_images/42/x.png")));
    EXPECT_FALSE(QFileInfo::exists(outside));
}

TEST_F(UploadTest, TransportFailureKeepsPhotoPending) {
    auto a = pendingFile(901, "local_1.png", "AAA");
    addProduct(901, {a});
    FakeMarketplace::Script drop;
    drop.dropConnection = true;
    server.script("POST", kPush, drop);
    // A dropped connection counts as no upload and does not throw; the entry stays exactly as it
    // was, ready for another try.
    EXPECT_EQ(awaitOrFail(svc.uploadPending(api, 901, kStore)), 0);
    EXPECT_EQ(awaitOrFail(svc.loadForProduct(901, kStore)), (std::vector<ProductImageRef>{a}));
}

TEST_F(UploadTest, UploadOutlivesTheEndpointTableItWasGiven) {
    addProduct(901, {pendingFile(901, "local_1.png", "AAA")});
    server.script("POST", kPush, reply(R"({"status":true,"data":{}})"));
    // An endpoint table made for the call and gone (its memory reused) before the post.
    alignas(DesktopStoreApi) unsigned char room[sizeof(DesktopStoreApi)];
    // Built in a fixed buffer so that the test can end its life and clear its memory at a chosen
    // moment.
    auto *temp = new (room) DesktopStoreApi(client);
    // The task begins at the call and finishes only while it is awaited below. Whatever it needs
    // from the endpoint table must be copied before its first suspension, as the table is
    // destroyed on the next line.
    auto one = svc.uploadPending(*temp, 901, kStore);
    temp->~DesktopStoreApi();
    std::memset(room, 0, sizeof room);
    EXPECT_EQ(awaitOrFail(std::move(one)), 1);
    EXPECT_FALSE(awaitOrFail(svc.loadForProduct(901, kStore))[0].pending);

    addProduct(902, {pendingFile(902, "local_2.png", "BBB")});
    temp = new (room) DesktopStoreApi(client);
    // The same check for the upload over all products, which has its own call chain to the post.
    auto all = svc.uploadAllPending(*temp, kStore);
    temp->~DesktopStoreApi();
    std::memset(room, 0, sizeof room);
    EXPECT_EQ(awaitOrFail(std::move(all)), 1);
    EXPECT_EQ(pushes().size(), 2u);
}

TEST_F(UploadTest, UploadAllPendingSkipsLocalProducts) {
    addProduct(-1772359200, {pendingFile(-1772359200, "local_1.png", "L")});
    addProduct(901, {pendingFile(901, "local_2.png", "S")});
    addProduct(902, {ProductImageRef{"done.jpg", std::nullopt, "https://cdn/done.jpg", false}});
    addProduct(903, {pendingFile(903, "local_3.gif", "G"), pendingFile(903, "local_4.webp", "W")});
    server.script("POST", kPush, reply(R"({"status":true,"data":{}})"));

    // One photo of 901 and two of 903. The product with the negative id is left out because the
    // server does not know that id, and 902 has nothing pending.
    EXPECT_EQ(awaitOrFail(svc.uploadAllPending(api, kStore)), 3);
    std::vector<int64_t> products;
    for (const auto &r : pushes()) products.push_back(Json::parse(r.body.toStdString())["payload"]["product_id"]);
    EXPECT_EQ(products, (std::vector<int64_t>{901, 903, 903}));
    EXPECT_EQ(awaitOrFail(svc.loadForProduct(-1772359200, kStore))[0].pending, true);
    // Asking for the local product directly sends nothing either, so its photo waits for the
    // server id.
    EXPECT_EQ(awaitOrFail(svc.uploadPending(api, -1772359200, kStore)), 0);
    EXPECT_EQ(awaitOrFail(svc.uploadAllPending(api, kStore)), 0);
}

TEST_F(UploadTest, ChangesMadeWhileAnUploadRunsStay) {
    auto sent = pendingFile(901, "local_1.png", "AAA");
    const QString oldFile = QDir(dirOf(901)).filePath("srv_old.jpg");
    // The returned entry is ignored: this photo is listed as already uploaded, and only its file
    // is needed.
    pendingFile(901, "srv_old.jpg", "OLD");
    const ProductImageRef uploaded{"srv_old.jpg", oldFile.toStdString(), "https://cdn/srv_old.jpg", false};
    addProduct(901, {uploaded, sent});
    std::function<void()> release;
    FakeMarketplace::Script held =
        reply(R"({"status":true,"data":{"image":"srv_new.png","image_url":"https://cdn/srv_new.png"}})");
    // The server hands over a callback instead of answering, and the reply goes out when the test
    // calls it.
    held.hold = [&release](std::function<void()> r) { release = std::move(r); };
    server.scriptOnce("POST", kPush, held);

    auto upload = svc.uploadPending(api, 901, kStore);
    // Once release is set the request has reached the server, so the upload has already read the
    // old list when the changes below are made.
    ASSERT_TRUE(testing_support::pollUntil([&] { return release != nullptr; }));
    // Meanwhile the seller adds a photo and removes the uploaded one.
    const QString picked = QDir(env.dataDir()).filePath("picked.png");
    {
        QFile f(picked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("NEW");
    }
    const ProductImageRef added = awaitOrFail(svc.addLocalFile(901, picked.toStdString(), kStore));
    awaitOrFail(svc.removeLocal("srv_old.jpg", 901, kStore));
    release();
    EXPECT_EQ(awaitOrFail(std::move(upload)), 1);

    const auto list = awaitOrFail(svc.loadForProduct(901, kStore));
    ASSERT_EQ(list.size(), 2u);
    const std::string renamed = QDir(dirOf(901)).filePath("srv_new.png").toStdString();
    // The result is applied to the list as it is now. Writing back the one read at the start would
    // drop the added photo and bring back the removed one. The uploaded entry was second and is
    // now first.
    EXPECT_EQ(list[0], (ProductImageRef{"srv_new.png", renamed, "https://cdn/srv_new.png", false}));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(renamed)));
    EXPECT_EQ(list[1], added);
    EXPECT_FALSE(QFileInfo::exists(oldFile));
}

} // namespace product_image_upload_test

/*
 * Checks that a product's photo list, its row in catalog_products and its image files stay in step
 * through ProductImageService. The first tests call the list decoder, the file name check and the
 * data URI builder directly. The fixture's tests run an operation and then compare the decoded
 * list, the row's columns and the files under product_images/42. Downloads go through a function
 * the fixture supplies, which answers from a map and records each address, so a test can show what
 * was fetched and what was left alone. The last tests move a product from a negative local id to
 * its server id.
 */
#include "data/local/product_image_service.h"

#include "data/local/app_database.h"
#include "data/local/catalog_repository.h"
#include "support/await.h"
#include "support/test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace product_image_service_test {

using testing_support::awaitOrFail;

namespace {

constexpr int64_t kStore = 42;

// Creates the parent folders first, so a test may name a file in a product folder that does not
// exist yet. A failed ASSERT_TRUE leaves this helper only; the calling test runs on, already
// marked as failed.
void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A missing file and an empty one both give empty bytes, so the tests compare with text that is
// not empty.
QByteArray readFile(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Gives each test two products of the same store: 901 stands for one the server knows, and the
// negative id for one made on this device.
class ImagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.openDatabase();
        addProduct(901);
        addProduct(-1772359200);
    }
    // Values in extra win over the defaults. The insert replaces a row with the same key as a
    // whole, so a second call for a product must repeat the columns it wants to keep, as the
    // image_url test does.
    void addProduct(int64_t id, Json extra = Json::object()) {
        Json row = {{"id", id}, {"store_id", kStore}, {"name", "Tee"}, {"synced_at", "x"}};
        for (auto &[k, v] : extra.items()) row[k] = v;
        awaitOrFail(db().insert("catalog_products", row, sqldb::Conflict::Replace));
    }
    // Gives a null Json when the product has no row; the move test uses that to show that the
    // local id is gone.
    Json row(int64_t id) {
        return awaitOrFail(db().queryFirst(
            "SELECT images_json, local_image_path, image_url FROM catalog_products WHERE store_id = ? AND id = ?",
            sqldb::args(kStore, id)));
    }
    sqldb::Database &db() { return AppDatabase::instance(); }
    QString source(const QString &name, const QByteArray &bytes = "img") {
        const QString p = QDir(env.dataDir()).filePath("picked/" + name);
        writeFile(p, bytes);
        return p;
    }
    // The folder is built from the store and the product, so kStore and the 42 in this path must
    // change together.
    QString dirOf(int64_t product) {
        return QDir(env.dataDir()).filePath(QString("product_images/42/%1").arg(product));
    }

    testing_support::TestEnv env;
    // Every address asked for, in order, whether or not the download then worked.
    std::vector<std::string> fetched;
    // An address missing here acts as an unreachable server, so a test lists just the downloads
    // that should succeed.
    std::map<std::string, ApiClient::RawReply> replies;
    // Writes a complete 2xx body over the target, as the client's download does.
    ProductImageService svc{nullptr, [this](std::string url, QString target) -> QCoro::Task<int> {
                                // Recorded before the lookup, so an attempt that throws still
                                // shows up in fetched. The lambda uses fetched and replies through
                                // this, which is why svc is declared after them and destroyed
                                // before them.
                                fetched.push_back(url);
                                auto it = replies.find(url);
                                if (it == replies.end()) throw TransportError("unreachable");
                                const auto &[status, body] = it->second;
                                // An error status or an empty body leaves the target untouched;
                                // the status is returned all the same.
                                if (status >= 200 && status <= 299 && !body.isEmpty()) {
                                    QFile out(target);
                                    if (out.open(QIODevice::WriteOnly)) out.write(body);
                                }
                                co_return status;
                            }};
};

} // namespace

// Null, blank text, an object, broken JSON, array entries that are not objects and entries without
// a name all decode to an empty list instead of throwing.
TEST(ProductImageRefs, DecodeToleratesAnyText) {
    const std::vector<std::optional<std::string>> empty = {std::nullopt, "  ", "{}", "[{", R"([1,"a",null])",
                                                           R"([{"name":""},{"local":"/x"}])"};
    for (const auto &t : empty) EXPECT_TRUE(ProductImageService::decodeImagesJson(t).empty()) << t.value_or("<null>");

    // The flag may be a boolean or a number, and a numeric name becomes text: 7 turns into "7".
    // Encoding then settles on one form, with null for a missing path or address and 1 or 0 for
    // pending.
    auto list = ProductImageService::decodeImagesJson(
        R"([{"name":"a.jpg","pending":true},{"name":"b","local":"/p/b","url":"u","pending":1},{"name":"c","pending":0},{"name":7}])");
    ASSERT_EQ(list.size(), 4u);
    EXPECT_TRUE(list[0].pending);
    EXPECT_TRUE(list[1].pending);
    EXPECT_FALSE(list[2].pending);
    EXPECT_EQ(list[3].name, "7");
    EXPECT_EQ(product_image_detail::encodeList(list),
              R"([{"name":"a.jpg","local":null,"url":null,"pending":1},{"name":"b","local":"/p/b","url":"u","pending":1},)"
              R"({"name":"c","local":null,"url":null,"pending":0},{"name":"7","local":null,"url":null,"pending":0}])");
}

TEST(ProductImageRefs, OnlyPlainNamesAreSafe) {
    // Near misses of the device names: CONSOLE merely begins like CON, COM10 has two digits after
    // COM, and LPT has none.
    for (const char *ok : {"a.jpg", "IMG 1.PNG", "x", ".hidden", "CONSOLE.jpg", "COM10.png", "nul_1.jpg", "LPT.jpg",
                          "COM\u00b9\u00b9.jpg", "COM\u00b4.jpg", "LPT\u2074.png"})
        EXPECT_TRUE(product_image_detail::isSafeFileName(ok)) << ok;
    // Windows device names (with any extension) and names ending in a dot or a blank
    // would not be the file they say on Windows.
    const std::vector<std::string> bad = {"", ".", "..", "../x.jpg", "/etc/x.jpg", "a/b.jpg", "a\\b.jpg",
                                          "C:x.jpg", "C:\\x.jpg", std::string("a\0b", 3), "CON", "con.jpg",
                                          "NUL.tar.gz", "Aux.png", "prn", "COM1.jpg", "com9", "LPT1.png", "lpt9.jpg",
                                          "CON .jpg", "photo.", "photo.jpg ", "a\tb.jpg", "a?.jpg", "a*.jpg",
                                          "a|b.jpg", "a\"b.jpg", "a<b>.jpg",
                                          // the superscript digits count as port numbers too
                                          "COM\u00b9", "com\u00b2.jpg", "COM\u00b3.tar.gz", "LPT\u00b9.png",
                                          "lpt\u00b2", "LPT\u00b3 .txt", "COM0.jpg", "LPT0"};
    // The list holds std::string and not char pointers, so the name with a zero byte arrives with
    // all three bytes. As a C string it would end after "a" and be a good name.
    for (const auto &b : bad) EXPECT_FALSE(product_image_detail::isSafeFileName(b)) << b;
}

// The extension is matched without regard to case, and a name without one falls back to JPEG. The
// bytes "abc" encode to YWJj.
TEST(ProductImageRefs, DataUriTypeFollowsExtension) {
    EXPECT_EQ(ProductImageService::toDataUri("/x/Photo.PNG", "abc"), "data:image/png;base64,YWJj");
    EXPECT_EQ(ProductImageService::toDataUri("/x/a.gif", "abc").substr(0, 15), "data:image/gif;");
    EXPECT_EQ(ProductImageService::toDataUri("/x/a.webp", "abc").substr(0, 16), "data:image/webp;");
    EXPECT_EQ(ProductImageService::toDataUri("/x/a", "abc"), "data:image/jpeg;base64,YWJj");
}

TEST_F(ImagesTest, PhotoAddedOfflineIsStoredPendingInCompactForm) {
    const int64_t local = -1772359200;
    auto added = awaitOrFail(svc.addLocalFile(local, source("Photo.png").toStdString(), kStore));
    // The test clock moves only when a test advances it, so reading it after the call still gives
    // the millisecond used in the file name.
    const int64_t ms = env.clock()->nowMillis();
    const QString expected = QDir(dirOf(local)).filePath(QString("local_%1.png").arg(ms));
    EXPECT_EQ(added.name, "local_" + std::to_string(ms) + ".png");
    EXPECT_EQ(added.local, expected.toStdString());
    EXPECT_TRUE(QFileInfo(expected).isFile());
    auto r = row(local);
    // Compared as exact text because the search below matches with LIKE: a blank after the colon
    // in "pending":1 would hide the photo from it.
    EXPECT_EQ(r["images_json"], "[{\"name\":\"local_" + std::to_string(ms) + ".png\",\"local\":\"" +
                                    expected.toStdString() + "\",\"url\":null,\"pending\":1}]");
    EXPECT_EQ(r["local_image_path"], expected.toStdString());

    // The search for pending photos finds it by its text.
    auto hits = awaitOrFail(db().query("SELECT id FROM catalog_products WHERE images_json LIKE ?",
                                       sqldb::args("%\"pending\":1%")));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]["id"], local);

    // No extension, upper-case extension, and a second .png in the same millisecond.
    auto second = awaitOrFail(svc.addLocalFile(local, source("noext").toStdString(), kStore));
    auto third = awaitOrFail(svc.addLocalFile(local, source("Shot.PNG").toStdString(), kStore));
    // local_<ms>.png is already taken by the first photo, so the number goes up by one. The .jpg
    // and .PNG names above differ from it and keep the plain millisecond.
    auto fourth = awaitOrFail(svc.addLocalFile(local, source("again.png", "other").toStdString(), kStore));
    EXPECT_EQ(second.name, "local_" + std::to_string(ms) + ".jpg");
    EXPECT_EQ(third.name, "local_" + std::to_string(ms) + ".PNG");
    EXPECT_EQ(fourth.name, "local_" + std::to_string(ms + 1) + ".png");
    EXPECT_EQ(awaitOrFail(svc.loadForProduct(local, kStore)).size(), 4u);
    // The first file still holds its own bytes and not "other", so the later .png did not
    // overwrite it.
    EXPECT_EQ(readFile(expected), "img");

    // A source that cannot be read throws and adds no entry: the list stays at four.
    EXPECT_ANY_THROW(awaitOrFail(svc.addLocalFile(local, "/nonexistent/a.jpg", kStore)));
    EXPECT_EQ(awaitOrFail(svc.loadForProduct(local, kStore)).size(), 4u);
}

TEST_F(ImagesTest, RemovingTheLastPhotoKeepsTheRowAddress) {
    addProduct(901, {{"image_url", "https://cdn.example/p/abc.jpg?v=2"}});
    // With no stored list, one entry is made from image_url. Its name is the last part of the path
    // without the query, so abc.jpg?v=2 gives abc.jpg.
    auto shown = awaitOrFail(svc.loadForProduct(901, kStore));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].name, "abc.jpg");
    EXPECT_FALSE(shown[0].pending);
    EXPECT_FALSE(shown[0].local);

    const QString file = QDir(dirOf(901)).filePath("abc.jpg");
    writeFile(file, "x");
    std::vector<ProductImageRef> one = {{"abc.jpg", file.toStdString(), "https://cdn.example/p/abc.jpg?v=2", false}};
    addProduct(901, {{"image_url", "https://cdn.example/p/abc.jpg?v=2"},
                     {"images_json", product_image_detail::encodeList(one)}});
    // Removes the file and the list entry but leaves image_url alone. The stored list is then
    // "[]", and loading falls back to the address again, which is why one photo is still shown at
    // the end.
    awaitOrFail(svc.removeLocal("abc.jpg", 901, kStore));
    EXPECT_FALSE(QFileInfo::exists(file));
    auto r = row(901);
    EXPECT_EQ(r["images_json"], "[]");
    EXPECT_TRUE(r["local_image_path"].is_null());
    EXPECT_EQ(r["image_url"], "https://cdn.example/p/abc.jpg?v=2");
    EXPECT_EQ(awaitOrFail(svc.loadForProduct(901, kStore)).size(), 1u);
}

TEST_F(ImagesTest, CacheRebuildsTheListFromServerNames) {
    const QString dir = dirOf(901);
    writeFile(QDir(dir).filePath("kept.jpg"), "old");
    writeFile(QDir(dir).filePath("gone.jpg"), "gone");
    writeFile(QDir(dir).filePath("local_1.png"), "mine");
    std::vector<ProductImageRef> before = {
        {"kept.jpg", QDir(dir).filePath("kept.jpg").toStdString(), "https://cdn/kept.jpg", false},
        {"b", std::nullopt, "https://cdn/b", false},
        {"gone.jpg", QDir(dir).filePath("gone.jpg").toStdString(), "https://cdn/gone.jpg", false},
        {"local_1.png", QDir(dir).filePath("local_1.png").toStdString(), std::nullopt, true},
        {"c.jpg", std::nullopt, "https://cdn/blank50x500.png", false},
    };
    // The old list is where the addresses of further photos come from, since the server sends
    // names alone. It covers a file already present, one to fetch, one the server no longer names,
    // one pending and one with a blank-image address.
    addProduct(901, {{"images_json", product_image_detail::encodeList(before)}});
    replies["https://cdn/main.jpg"] = {200, "MAIN"};
    replies["https://cdn/b"] = {200, "BBB"};

    // The main address belongs to the first name. Names are trimmed and empty ones dropped, so six
    // entries give five server photos.
    std::vector<std::string> names = {" a.jpg ", "kept.jpg", "", "b", "c.jpg", "d.jpg"};
    awaitOrFail(svc.cacheRemoteImages("https://cdn/main.jpg", 901, names, kStore));

    // Two downloads are enough: kept.jpg has its file, c.jpg has a blank-image address and d.jpg
    // has no known address.
    EXPECT_EQ(fetched, (std::vector<std::string>{"https://cdn/main.jpg", "https://cdn/b"}));
    auto list = awaitOrFail(svc.loadForProduct(901, kStore));
    std::vector<std::string> got;
    for (const auto &p : list) got.push_back(p.name);
    // Server order comes first, then the pending photo the server has not heard of. gone.jpg
    // leaves the list, though its file stays on disk, as checked below.
    EXPECT_EQ(got, (std::vector<std::string>{"a.jpg", "kept.jpg", "b", "c.jpg", "d.jpg", "local_1.png"}));
    EXPECT_EQ(readFile(QDir(dir).filePath("a.jpg")), "MAIN");
    EXPECT_EQ(list[0].url, "https://cdn/main.jpg");
    EXPECT_EQ(readFile(QDir(dir).filePath("kept.jpg")), "old");
    EXPECT_EQ(list[1].url, "https://cdn/kept.jpg");
    // A name without an extension is stored as a .jpg file, while the list keeps the server's name
    // "b".
    EXPECT_EQ(list[2].local, QDir(dir).filePath("b.jpg").toStdString());
    EXPECT_EQ(readFile(QDir(dir).filePath("b.jpg")), "BBB");
    EXPECT_FALSE(list[3].local);
    EXPECT_FALSE(list[4].local);
    EXPECT_TRUE(list[5].pending);
    for (size_t i = 0; i < 5; ++i) EXPECT_FALSE(list[i].pending) << i;
    EXPECT_TRUE(QFileInfo::exists(QDir(dir).filePath("gone.jpg")));
    // The row's own path follows the first photo of the list.
    EXPECT_EQ(row(901)["local_image_path"], QDir(dir).filePath("a.jpg").toStdString());

    fetched.clear();
    // None of these three calls may download: the first has product id 0, the second a negative
    // id, and the third a blank main image plus a name with no known address.
    awaitOrFail(svc.cacheRemoteImages("https://cdn/main.jpg", 0, names, kStore));
    awaitOrFail(svc.cacheRemoteImages("https://cdn/blank50x500.jpg", -5, {"z.jpg"}, kStore));
    awaitOrFail(svc.cacheRemoteImages("https://cdn/blank50x500.jpg", 901, {"z.jpg"}, kStore));
    EXPECT_TRUE(fetched.empty());
}

TEST_F(ImagesTest, ServerNamesNeverLeaveTheProductFolder) {
    const QString dir = dirOf(901);
    const QString outside = QDir(env.dataDir()).filePath("evil.jpg");
    const std::vector<std::string> names = {"../x.jpg", outside.toStdString(), "..", "C:evil.jpg", "sub\\y.jpg"};
    std::vector<ProductImageRef> before;
    for (const auto &n : names) {
        replies["https://cdn/" + std::to_string(before.size())] = {200, "BYTES"};
        before.push_back({n, std::nullopt, "https://cdn/" + std::to_string(before.size()), false});
    }
    addProduct(901, {{"images_json", product_image_detail::encodeList(before)}});
    awaitOrFail(svc.cacheRemoteImages(std::nullopt, 901, names, kStore));

    EXPECT_EQ(fetched.size(), names.size());
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo::exists(QDir(dirOf(901)).filePath("../x.jpg")));
    auto list = awaitOrFail(svc.loadForProduct(901, kStore));
    ASSERT_EQ(list.size(), names.size());
    std::set<std::string> paths;
    for (size_t i = 0; i < list.size(); ++i) {
        // The list keeps the server's name unchanged; it is the name on disk that is replaced.
        EXPECT_EQ(list[i].name, names[i]);
        ASSERT_TRUE(list[i].local) << names[i];
        const QFileInfo f(QString::fromStdString(*list[i].local));
        EXPECT_EQ(f.absolutePath(), QFileInfo(dir).absoluteFilePath()) << names[i];
        EXPECT_EQ(readFile(f.filePath()), "BYTES");
        paths.insert(*list[i].local);
    }
    // No two of the names may end up in one file, or a later photo would overwrite an earlier one.
    EXPECT_EQ(paths.size(), names.size());
    // Every file written lies in the product folder.
    QDirIterator it(env.dataDir(), QDir::Files, QDirIterator::Subdirectories);
    // Walks the whole data folder, so a file that escaped to a place not checked above is found
    // too. The database files and the preferences belong to the environment and are skipped.
    while (it.hasNext()) {
        const QString f = it.next();
        if (f.endsWith(".db") || f.contains(".db-") || f.endsWith("preferences.json")) continue;
        EXPECT_TRUE(QFileInfo(f).absolutePath() == QFileInfo(dir).absoluteFilePath()) << f.toStdString();
    }
}

TEST_F(ImagesTest, RemapCopiesPhotosToTheServerIdAsPending) {
    const int64_t local = -1772359200;
    auto a = awaitOrFail(svc.addLocalFile(local, source("a.png").toStdString(), kStore));
    env.clock()->advanceMillis(5);
    auto b = awaitOrFail(svc.addLocalFile(local, source("b.jpg").toStdString(), kStore));
    // The id remapping already copied the list to the server id.
    addProduct(901, {{"images_json", row(local)["images_json"]}});

    // Three moves with nothing to do: onto the same id, to id 0, and from a product without a
    // folder. None may create the target folder.
    awaitOrFail(svc.remapFolder(local, kStore, local));
    awaitOrFail(svc.remapFolder(local, kStore, 0));
    awaitOrFail(svc.remapFolder(-99, kStore, 901));
    EXPECT_FALSE(QFileInfo::exists(dirOf(901)));

    awaitOrFail(svc.remapFolder(local, kStore, 901));
    EXPECT_TRUE(QFileInfo(QDir(dirOf(901)).filePath(QString::fromStdString(a.name))).isFile());
    EXPECT_TRUE(QFileInfo(QDir(dirOf(901)).filePath(QString::fromStdString(b.name))).isFile());
    EXPECT_TRUE(QFileInfo(QString::fromStdString(*a.local)).isFile()); // old folder stays
    auto list = awaitOrFail(svc.loadForProduct(901, kStore));
    ASSERT_EQ(list.size(), 2u); // both names were already listed
    // A name already listed keeps its entry, so the path still points into the old folder. This is
    // why the old files have to stay after the copy.
    EXPECT_EQ(list[0].local, a.local);

    // A product whose list lacks the photos gets them appended as pending.
    addProduct(902);
    awaitOrFail(svc.remapFolder(local, kStore, 902));
    auto fresh = awaitOrFail(svc.loadForProduct(902, kStore));
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_TRUE(fresh[0].pending);
    // An appended entry points at the copy in the new folder, unlike the entries that were already
    // listed for 901.
    EXPECT_EQ(fresh[0].local, QDir(dirOf(902)).filePath(QString::fromStdString(a.name)).toStdString());
}

TEST_F(ImagesTest, AProductMovedToItsServerIdKeepsThePhotosAddedAndRemovedUnderItsLocalId) {
    const int64_t local = -1772359200;
    const auto first = awaitOrFail(svc.addLocalFile(local, source("a.png").toStdString(), kStore));
    awaitOrFail(CatalogRepository::remapProductAfterSync(local, 905, std::string("42-905"), std::nullopt, kStore));
    ASSERT_TRUE(row(local).is_null());

    // A screen still holding the local id reads and writes the moved row.
    env.clock()->advanceMillis(5);
    const auto second = awaitOrFail(svc.addLocalFile(local, source("b.jpg").toStdString(), kStore));
    // The local id is resolved before the folder is chosen, so the new file lands in the folder of
    // 905.
    EXPECT_EQ(QFileInfo(QString::fromStdString(*second.local)).absolutePath(), QFileInfo(dirOf(905)).absoluteFilePath());
    auto list = awaitOrFail(svc.loadForProduct(local, kStore));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1], second);
    EXPECT_EQ(awaitOrFail(svc.loadForProduct(905, kStore)), list);

    // The first photo was added before the move, and is still found by its name through the old
    // id.
    awaitOrFail(svc.removeLocal(first.name, local, kStore));
    list = awaitOrFail(svc.loadForProduct(905, kStore));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], second);
}

TEST_F(ImagesTest, APhotoAddedBeforeThePushMovesTheFolderNeverTakesTheNameOfOneLeftInIt) {
    const int64_t local = -1772359200;
    const auto first = awaitOrFail(svc.addLocalFile(local, source("a.png", "first").toStdString(), kStore));
    // The push has moved the row to its server id; the folder follows after its commit.
    awaitOrFail(db().run([local](sqldb::SqlExec &ex) {
        // Moves the row alone, inside this transaction. The files stay in the local folder until
        // remapFolder runs below, which opens the gap this test is about.
        CatalogRepository::remapProductIn(ex, local, 905, std::string("42-905"), std::nullopt, kStore, "t");
    }));
    // In the same millisecond: the moved product's own folder holds no file of that name yet.
    const auto second = awaitOrFail(svc.addLocalFile(local, source("b.png", "second").toStdString(), kStore));
    // The clock has not moved and both are .png, so both would be local_<ms>.png. Looking in the
    // new folder alone would miss the clash, and the later copy would meet a different photo under
    // the same name.
    EXPECT_NE(second.name, first.name);
    awaitOrFail(svc.remapFolder(local, kStore, 905));

    const auto list = awaitOrFail(svc.loadForProduct(905, kStore));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NE(list[0].name, list[1].name);
    // Comparing bytes shows that each entry leads to its own photo; different names alone would
    // not prove it.
    EXPECT_EQ(readFile(QString::fromStdString(*list[0].local)), "first");
    EXPECT_EQ(readFile(QString::fromStdString(*list[1].local)), "second");
}

TEST_F(ImagesTest, APhotoAddedWhileThePushMovesThePhotoFolderStays) {
    const int64_t local = -1772359200;
    const auto moved = awaitOrFail(svc.addLocalFile(local, source("a.png").toStdString(), kStore));
    addProduct(902);
    env.clock()->advanceMillis(5);
    // The push copies the local photos over while the seller adds one to the moved product.
    auto remap = svc.remapFolder(local, kStore, 902);
    // QCoro tasks start when called, so both operations are under way before either is awaited.
    // Each changes the list of 902, and a stale write by one would lose the other's photo.
    auto add = svc.addLocalFile(902, source("b.jpg").toStdString(), kStore);
    awaitOrFail(std::move(remap));
    const auto added = awaitOrFail(std::move(add));
    std::vector<std::string> names;
    for (const auto &p : awaitOrFail(svc.loadForProduct(902, kStore))) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{moved.name, added.name}));
}

} // namespace product_image_service_test

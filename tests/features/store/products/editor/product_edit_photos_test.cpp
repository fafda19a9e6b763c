// The editor's photos step against a real database, the fake marketplace, a fake file
// dialog and a fake image editor: adding, editing and removing photos offline first,
// the background upload, and what the step says when a step fails.
#include "core/utils/async.h"
#include "core/widgets/busy_indicator.h"
#include "data/local/product_image_service.h"
#include "data/sync/catalog_sync_service.h"
#include "features/store/products/editor/product_edit_photos_step.h"
#include "platform/image_editor.h"
#include "product_edit_fixture.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_image_editor.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>

namespace product_edit_photos_test {

using namespace product_edit_test;
namespace photos = product_edit_photos;
namespace ptxt = product_edit_photos::text;

namespace {

// Encodes through the app's own JPEG writer, so the result is a real picture that can be decoded
// again, not placeholder bytes. Tests pass different colours to keep a picked file apart from an
// edited answer.
QByteArray jpeg(QColor colour) {
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(colour);
    return platform::image_edit::encodeJpeg(image);
}

// Adds photo files, a scripted image editor and a scripted file dialog to the base fixture. A test
// seeds a product row with its files, drives the step with real clicks, then compares several
// places that can disagree: what the step shows, what the database holds, which files are on disk,
// and what was queued or reached the fake server.
class ProductEditPhotosTest : public ProductEditFixture {
protected:
    // The base is set up first; the fake image editor goes in after it and before a test opens the
    // page, so no photo action can reach the real one.
    void SetUp() override {
        ProductEditFixture::SetUp();
        editorFake = std::make_shared<testing_support::FakeImageEditor>();
        editorScope = std::make_unique<testing_support::ScopedImageEditor>(editorFake);
    }
    // Runs in the reverse order of SetUp, so the editor override is gone before the base fixture
    // is taken down.
    void TearDown() override {
        editorScope.reset();
        ProductEditFixture::TearDown();
    }

    // A picture file outside the photo folders, as the seller picks it.
    QString picked(const QString &name, QColor colour = Qt::darkGreen) {
        const QString path = QDir(env.dataDir()).filePath("picked/" + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The bytes are JPEG whatever the extension says: picked("b.png") writes a JPEG too.
        f.write(jpeg(colour));
        return path;
    }
    // The on-disk layout is spelled out by hand. If the app's layout changes, this must follow, or
    // seeded files lie outside the folder the step works in. Local products work as well: their
    // negative id simply becomes the folder name.
    QString folderOf(int64_t product) const {
        return QDir(env.dataDir()).filePath(QStringLiteral("product_images/7/%1").arg(product));
    }
    // A photo file in the product's folder and its entry.
    ProductImageRef photoIn(int64_t product, const std::string &name, bool pending, std::optional<std::string> url = {}) {
        // Writes just the file and returns its entry. No database row knows of the photo until the
        // entry is passed to productWith.
        const QString path = QDir(folderOf(product)).filePath(QString::fromStdString(name));
        QDir().mkpath(folderOf(product));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(jpeg(Qt::darkCyan));
        return {name, path.toStdString(), std::move(url), pending};
    }
    // Stores the list through the app's own encoder, so the row has the format the app reads back.
    // The editor is opened with the returned product, so the photos must be seeded before
    // openEditor.
    LocalProduct productWith(int64_t id, const std::vector<ProductImageRef> &list) {
        return storedProduct({{"id", id}, {"images_json", product_image_detail::encodeList(list)}});
    }
    // An entry without a local path fails on the first test, so the empty optional is not
    // dereferenced.
    static bool onFile(const ProductImageRef &p) { return p.local && QFileInfo(QString::fromStdString(*p.local)).isFile(); }
    // Builds the text for a failed wait: the count, then for every photo its name, whether it is
    // pending and whether its file is missing.
    static std::string describe(const std::vector<ProductImageRef> &list) {
        std::string out = "the step shows " + std::to_string(list.size()) + " photo(s):";
        for (const auto &p : list)
            out += " " + p.name + (p.pending ? " (pending)" : "") + (onFile(p) ? "" : " without its file");
        return out;
    }
    // Reads the list through a new service instance rather than from the step, so a test can tell
    // a change that was stored from one that is merely shown.
    std::vector<ProductImageRef> stored(int64_t id) {
        return awaitOrFail(ProductImageService().loadForProduct(id, kStore));
    }

    // Asked of the current editor at each call, because a test may open a second one after
    // deleting the first.
    ProductEditPhotos *state() const { return editor->photos(); }
    // Searches the step body afresh at each call, as tiles come and go with the list. A missing
    // control gives null, which tests also use to prove that a tile is absent.
    template <typename T = QAbstractButton> T *control(const QString &name) const {
        return editor->stepBodyWidget()->findChild<T *>(name);
    }
    QAbstractButton *addTile() const { return control(QString::fromLatin1(photos::kAddTileName)); }
    QPushButton *addButton() const { return control<QPushButton>(QString::fromLatin1(photos::kAddButtonName)); }
    // Clicks the middle of the button once it is visible. The ASSERT macros return from this
    // helper alone, not from the test, so after a failure here the caller runs on into its own
    // waits.
    void press(QAbstractButton *b) {
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(pollUntil([b] { return b->isVisible(); }));
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() / 2));
    }
    // Waits for the photo action to end with `text` shown.
    bool settledWith(const std::string &text) {
        // Both conditions are needed: right after a click the action may not have begun, so "not
        // busy" alone could be true too early. The text shows that it ran to its end.
        return pollUntil([&] { return !state()->photoBusy() && snackShown(text); });
    }
    // Reads what the server received, so a removal that is still waiting in the outbox does not
    // count here.
    std::vector<Json> removalsSent(int64_t product = 905) const {
        std::vector<Json> out;
        for (const auto &p : server.store(kStore).pushes)
            if (p.op == "product.image.remove" && p.payload["product_id"] == product) out.push_back(p.payload);
        return out;
    }

    testing_support::FileDialogsScope dialogs;
    // Shared with the scope below, so a test can go on scripting answers and reading opened paths
    // while the override is in place.
    std::shared_ptr<testing_support::FakeImageEditor> editorFake;
    std::unique_ptr<testing_support::ScopedImageEditor> editorScope;
};

} // namespace

TEST_F(ProductEditPhotosTest, TheStepShowsItsTitleHelpAndAddControls) {
    ASSERT_TRUE(openEditor());
    clickChip(rules::kPhotosStep);
    auto *title = editor->stepBodyWidget()->findChild<QLabel *>(QStringLiteral("productEditStepTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QString::fromUtf8("Step 2 \u2014 Photos"));
    auto *help = editor->stepBodyWidget()->findChild<QLabel *>(QStringLiteral("productPhotosHelp"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text().toStdString(), ptxt::kHelp);
    ASSERT_NE(addTile(), nullptr);
    EXPECT_EQ(addTile()->text(), "Add");
    EXPECT_EQ(addTile()->size(), QSize(96, 96));
    ASSERT_NE(addButton(), nullptr);
    // A doubled ampersand is how Qt spells one visible "&" in a button's text; a single one would
    // mark the next character as the shortcut key.
    EXPECT_EQ(addButton()->text(), "Add && edit photos (offline OK)");
    // The step opens with the keyboard on the Add tile.
    EXPECT_TRUE(pollUntil([this] { return QApplication::focusWidget() == addTile(); }));
}

// The first press must be refused before any dialog opens; the second, with a name typed, must
// store the product before asking for files. The cancelled dialog then shows that the save does
// not depend on a photo being picked.
TEST_F(ProductEditPhotosTest, AProductWithoutANameShowsStepOneAndANamedOneIsSavedSilentlyFirst) {
    ASSERT_TRUE(openEditor());
    clickChip(rules::kPhotosStep);
    press(addButton());
    ASSERT_TRUE(pollUntil([this] { return snackShown(ptxt::kSaveFirst); }));
    EXPECT_EQ(editor->step(), 0);
    // No request reached the dialog, so the name is checked before the seller is asked to pick
    // files.
    EXPECT_EQ(dialogs.fake->imagesRequests, 0);
    EXPECT_TRUE(outboxRows().empty());

    typeName("Masala Tea");
    // The refused press moved the editor to step 0, so the test has to return to the photos.
    clickChip(rules::kPhotosStep);
    // Drops the refusal shown above, so the empty check below speaks for the second press alone.
    snacks.clear();
    press(addButton());  // the dialog is cancelled
    ASSERT_TRUE(pollUntil([this] { return dialogs.fake->imagesRequests == 1; }));
    // The upsert is queued although no file was chosen: the save comes before the dialog.
    EXPECT_EQ(queued("product.upsert").size(), 1u);
    EXPECT_TRUE(editor->effectiveId().has_value());
    EXPECT_TRUE(snacks.bars.empty());  // saved without a word, and nothing was added
    EXPECT_TRUE(editorFake->opened.isEmpty());
    EXPECT_TRUE(state()->images().empty());
}

TEST_F(ProductEditPhotosTest, ThreePicksWithTheEditorClosedOnTheSecondGiveTwoPhotosEachUploadedOnce) {
    ASSERT_TRUE(openEditor());
    typeName("Masala Tea");
    clickChip(rules::kPhotosStep);
    // Four answers with one empty path leave three pictures to edit.
    dialogs.fake->imagesAnswers.push_back({picked("a.jpg"), QString(), picked("b.png"), picked("c.jpg")});
    // One answer for each opening of the editor, in order. The nullopt stands for closing it
    // without a result, so b.png is skipped and 3 picks give 2 photos.
    editorFake->answers = {jpeg(Qt::red), std::nullopt, jpeg(Qt::blue)};
    press(addTile());
    ASSERT_TRUE(settledWith(ptxt::kSaved));
    EXPECT_EQ(editorFake->opened.size(), 3);  // the path-less answer is dropped

    // The product's push may have uploaded them already and renamed their files: each
    // photo is pending under its local name or sent under the server's, and its tile
    // stays on a file that is there.
    const auto &list = state()->images();
    ASSERT_TRUE(pollUntil([&] { return list.size() == 2u && std::all_of(list.begin(), list.end(), onFile); }))
        << describe(list);
    // Both patterns are anchored, so the whole name must fit: local_5.jpg passes the first and
    // p905_1.jpg the second, and neither passes the other.
    const QRegularExpression localName(QStringLiteral("^local_\\d+\\.jpg$"));
    const QRegularExpression serverName(QStringLiteral("^p\\d+_\\d+\\.jpg$"));
    for (const auto &p : list) {
        const QString name = QString::fromStdString(p.name);
        // The conditional binds more loosely than &&. A pending photo needs just a local name,
        // while a sent one needs both the server's form of name and an address.
        EXPECT_TRUE(p.pending ? localName.match(name).hasMatch() : serverName.match(name).hasMatch() && p.url)
            << p.name;
        EXPECT_TRUE(QString::fromStdString(*p.local).contains(QStringLiteral("/product_images/7/")));
    }
    // Two photos stored in quick succession must not get the same name, or one file would
    // overwrite the other.
    EXPECT_NE(list[0].name, list[1].name);
    EXPECT_NE(control(photos::tileName(1)), nullptr);
    // Tiles count from 0, so two photos have tiles 0 and 1, and the skipped pick must not have
    // left a third.
    EXPECT_EQ(control(photos::tileName(2)), nullptr);

    // A sync run starting meanwhile posts no photo a second time.
    async::detached(sync->syncAll());
    // Three things have to hold at once: no stored list has a pending photo, the outbox is empty,
    // and two adds arrived. The longer limit leaves time for the product push, the uploads that
    // follow it and the sync run started above.
    ASSERT_TRUE(pollUntil(
        [this] {
            for (const Json &row : productRows()) {
                const std::string list = json_util::asText(row["images_json"]).value_or("");
                // A missing list counts as not ready. The search depends on the exact text the
                // encoder writes: with a space after the colon it would find nothing, and the wait
                // could end too early.
                if (list.empty() || list.find("\"pending\":1") != std::string::npos) return false;
            }
            return pendingRows() == 0 && pushesOf("product.image.add") == 2;
        },
        std::chrono::seconds(20)));
    // The detached run has to finish before the next count, as it could still post something after
    // the wait above succeeded.
    ASSERT_TRUE(pollUntil([this] { return sync->state().status != SyncStatus::syncing; }));
    // Counted again now that nothing is running: the earlier wait ends as soon as it sees 2 and
    // would miss a third post arriving later.
    EXPECT_EQ(pushesOf("product.image.add"), 2);
    // Both after the product itself reached the marketplace, under its server id.
    const auto &pushed = server.store(kStore).pushes;
    ASSERT_FALSE(pushed.empty());
    EXPECT_EQ(pushed.front().op, "product.upsert");
    // The id from the server's reply to the upsert. The photo posts must carry this one and not
    // the local id the product had while offline.
    const int64_t serverId = pushed.front().replyData["id"].get<int64_t>();
    for (const auto &p : pushed)
        if (p.op == "product.image.add") {
            EXPECT_EQ(p.payload["product_id"], serverId);
        }
    // The step shows them as sent, on their renamed files.
    EXPECT_TRUE(pollUntil([&] {
        return list.size() == 2u && std::all_of(list.begin(), list.end(), [](const ProductImageRef &p) {
                   return !p.pending && onFile(p);
               });
    })) << describe(list);
}

// The upload runs through a separate service, so the step gets no direct call from it. It must
// notice the stored change by itself and replace its entry, otherwise its tile would point to a
// file name that no longer exists.
TEST_F(ProductEditPhotosTest, AnUploadWhileTheStepIsShownLeavesItsTilesOnTheRenamedFiles) {
    const ProductImageRef waiting = photoIn(905, "local_5.jpg", true);
    ASSERT_TRUE(openEditor(productWith(905, {waiting})));
    clickChip(rules::kPhotosStep);
    ASSERT_EQ(state()->images(), std::vector<ProductImageRef>{waiting});

    // Another screen's upload, or a push's follow-up, gives the file the server's name.
    EXPECT_EQ(awaitOrFail(CatalogSyncService(DesktopStoreApi(auth->api())).uploadPhotos(kStore, 905)), 1);
    const auto list = stored(905);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_FALSE(list[0].pending);
    ASSERT_TRUE(list[0].local);
    // The file was moved and not copied, so an entry kept from before the upload now leads
    // nowhere.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(*waiting.local)));
    const bool followed = pollUntil([&] { return state()->images() == list; });
    ASSERT_TRUE(followed) << describe(state()->images()) << "; stored: " << list[0].name;

    // Its tile edits the renamed file.
    editorFake->answers = {jpeg(Qt::yellow)};
    press(control(photos::editName(0)));
    // The wait also ends on the "missing" message, so a stale tile fails at the check below with a
    // clear cause instead of a timeout.
    ASSERT_TRUE(pollUntil([this] {
        return (!state()->photoBusy() && snackShown(ptxt::kUpdated)) || snackShown(ptxt::kLocalMissing);
    }));
    EXPECT_FALSE(snackShown(ptxt::kLocalMissing));
    EXPECT_EQ(editorFake->opened, QStringList{QString::fromStdString(*list[0].local)});
}

// Starts with [srv_1.jpg, local_5.jpg] and expects [local_5.jpg, the new photo]. An edit is thus
// an add at the end plus a removal of the old one, and the marketplace is told of the removal at
// once or through the outbox, depending on the connection.
TEST_F(ProductEditPhotosTest, EditingAnUploadedPhotoAddsTheNewOneAtTheEndThenRemovesTheOldOne) {
    struct Case {
        bool online;
        int64_t id;
    };
    // Each case has its own product id, so files, rows and sent removals of the online pass cannot
    // be mistaken for those of the offline pass.
    for (const Case &c : {Case{true, 905}, Case{false, 906}}) {
        SCOPED_TRACE(c.online ? "online" : "offline");
        const ProductImageRef old = photoIn(c.id, "srv_1.jpg", false, "https://cdn.example/srv_1.jpg");
        const ProductImageRef waiting = photoIn(c.id, "local_5.jpg", true);
        ASSERT_TRUE(openEditor(productWith(c.id, {old, waiting})));
        if (!c.online) goOffline();
        clickChip(rules::kPhotosStep);
        ASSERT_NE(control(photos::editName(0)), nullptr);
        editorFake->answers = {jpeg(Qt::yellow)};
        // The fake editor and the snack record outlive a pass, so both are emptied before the edit
        // under test.
        editorFake->opened.clear();
        snacks.clear();
        press(control(photos::editName(0)));
        ASSERT_TRUE(settledWith(ptxt::kUpdated));
        EXPECT_EQ(editorFake->opened, QStringList{QString::fromStdString(*old.local)});

        const auto list = stored(c.id);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].name, waiting.name);
        // Just "not the old name" is checked, because online the new photo may already have been
        // uploaded and renamed.
        EXPECT_NE(list[1].name, old.name);
        EXPECT_EQ(state()->images().size(), 2u);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(*old.local)));
        const Json removal = {{"product_id", c.id}, {"image", "srv_1.jpg"}};
        if (c.online) {
            // The snack bar reports the local work; the push to the server may come later, so it
            // is waited for.
            ASSERT_TRUE(pollUntil([&] { return !removalsSent(c.id).empty(); }));
            EXPECT_EQ(removalsSent(c.id), std::vector<Json>{removal});
        } else {
            // Offline the removal stays queued with the same payload, and the server has seen
            // nothing of it.
            ASSERT_EQ(queued("product.image.remove").size(), 1u);
            EXPECT_EQ(queued("product.image.remove")[0], removal);
            EXPECT_TRUE(removalsSent(c.id).empty());
        }
        // The page is deleted before the connection is restored, so the next pass begins with a
        // new editor and online.
        delete editor.data();
        monitor->setSilently({platform::ConnectionKind::wifi});
    }
}

TEST_F(ProductEditPhotosTest, AnEditThatCannotBeStoredKeepsTheOldPhotoAndRemovesNothing) {
    // The old photo's file lies elsewhere; the product's photo folder cannot be made.
    const QString keptFile = QDir(env.dataDir()).filePath("kept/srv_1.jpg");
    QDir().mkpath(QFileInfo(keptFile).absolutePath());
    // The entry needs a readable file outside the product's folder. photoIn cannot supply it, as
    // it would create the very folder that must stay impossible to make.
    QFile::copy(picked("srv_1.jpg"), keptFile);
    const ProductImageRef old{"srv_1.jpg", keptFile.toStdString(), "https://cdn.example/srv_1.jpg", false};
    // Makes the parent alone; without it the blocking file could not be created either.
    QDir().mkpath(QFileInfo(folderOf(905)).absolutePath());
    {
        // A plain file now holds the name the photo folder needs, so creating that folder fails.
        // The inner scope closes the file before the editor opens.
        QFile blocker(folderOf(905));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(openEditor(productWith(905, {old})));
    clickChip(rules::kPhotosStep);
    editorFake->answers = {jpeg(Qt::yellow)};
    press(control(photos::editName(0)));
    ASSERT_TRUE(settledWith(ptxt::kUpdateFailed));
    EXPECT_EQ(snacks.last()->colour, QColor::fromRgba(app_snack_bar::kError));
    EXPECT_FALSE(snackShown(ptxt::kUpdated));
    EXPECT_TRUE(QFileInfo(keptFile).isFile());
    // Had the old photo been removed before the new one was stored, it would be lost here. List,
    // file and outbox must all be as they were.
    EXPECT_EQ(stored(905), std::vector<ProductImageRef>{old});
    EXPECT_EQ(state()->images(), std::vector<ProductImageRef>{old});
    EXPECT_TRUE(removalsSent().empty());
    EXPECT_TRUE(queued("product.image.remove").empty());
    ASSERT_NE(control(photos::editName(0)), nullptr);
    // A failed action must also give the controls back, or the seller could not try again.
    EXPECT_TRUE(control(photos::editName(0))->isEnabled());

    // Adding is refused the same way, and says so.
    dialogs.fake->imagesAnswers.push_back({picked("a.jpg")});
    editorFake->answers = {jpeg(Qt::red)};
    snacks.clear();
    press(addTile());
    ASSERT_TRUE(settledWith(ptxt::kAddFailed));
    EXPECT_FALSE(snackShown(ptxt::kSaved));
    EXPECT_EQ(stored(905).size(), 1u);
    EXPECT_TRUE(addTile()->isEnabled());
}

TEST_F(ProductEditPhotosTest, RemovingAnUploadedPhotoTellsTheMarketplaceAndAPendingOneOnlyLosesItsFile) {
    const ProductImageRef uploaded = photoIn(905, "srv_1.jpg", false, "https://cdn.example/srv_1.jpg");
    const ProductImageRef waiting = photoIn(905, "local_5.jpg", true);
    ASSERT_TRUE(openEditor(productWith(905, {uploaded, waiting})));
    clickChip(rules::kPhotosStep);
    press(control(photos::removeName(0)));
    ASSERT_TRUE(pollUntil([this] { return !state()->photoBusy() && state()->images().size() == 1; }));
    // The step is done once the change is stored locally; the push reaches the server on its own
    // time.
    ASSERT_TRUE(pollUntil([this] { return !removalsSent().empty(); }));
    EXPECT_EQ(removalsSent(), (std::vector<Json>{{{"product_id", 905}, {"image", "srv_1.jpg"}}}));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(*uploaded.local)));
    // The remaining photo moves up to index 0, which is why the same button name is pressed again
    // below.
    EXPECT_EQ(state()->images(), std::vector<ProductImageRef>{waiting});

    press(control(photos::removeName(0)));
    ASSERT_TRUE(pollUntil([this] { return !state()->photoBusy() && state()->images().empty(); }));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(*waiting.local)));
    // Still the one removal from before: the marketplace never had the pending photo, so there is
    // nothing to tell it.
    EXPECT_EQ(removalsSent().size(), 1u);
    EXPECT_TRUE(outboxRows().empty());
    EXPECT_TRUE(stored(905).empty());
    EXPECT_TRUE(snacks.bars.empty());  // a removal says nothing when it worked
}

TEST_F(ProductEditPhotosTest, ARemovalThatCannotBeStoredSaysSoAndKeepsThePhoto) {
    const ProductImageRef uploaded = photoIn(905, "srv_1.jpg", false, "https://cdn.example/srv_1.jpg");
    ASSERT_TRUE(openEditor(productWith(905, {uploaded})));
    clickChip(rules::kPhotosStep);
    // Makes each update of a product row fail while reads go on working. A TEMP trigger belongs to
    // the connection that created it and is not written into the database file.
    awaitOrFail(db().execute("CREATE TEMP TRIGGER refuse_photos BEFORE UPDATE ON catalog_products "
                             "BEGIN SELECT RAISE(ABORT, 'disk refused'); END"));
    press(control(photos::removeName(0)));
    ASSERT_TRUE(settledWith(ptxt::kRemoveFailed));
    EXPECT_EQ(snacks.last()->colour, QColor::fromRgba(app_snack_bar::kError));
    // The file may go only after the new list is stored; deleted earlier, the kept entry would
    // have lost its picture.
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(*uploaded.local)));
    awaitOrFail(db().execute("DROP TRIGGER refuse_photos"));
    EXPECT_EQ(stored(905), std::vector<ProductImageRef>{uploaded});
    EXPECT_TRUE(removalsSent().empty());
    EXPECT_TRUE(queued("product.image.remove").empty());
    ASSERT_NE(control(photos::removeName(0)), nullptr);
    EXPECT_TRUE(control(photos::removeName(0))->isEnabled());
}

TEST_F(ProductEditPhotosTest, APhotoKnownOnlyByItsAddressShowsFromItAndCannotBeEdited) {
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    const std::string url = server.putUpload("p905_1.jpg", platform::image_edit::encodeJpeg(picture));
    const ProductImageRef remote{"p905_1.jpg", std::nullopt, url, false};
    // An address that is not a web one. It must end as a failed picture, without being read from
    // the disk.
    const ProductImageRef notWeb{"x.jpg", std::nullopt, "file:///etc/hostname", false};
    ASSERT_TRUE(openEditor(productWith(905, {remote, notWeb})));
    clickChip(rules::kPhotosStep);
    // pictureOf gives no value while nothing is known, a null image when loading failed, and a
    // real image once it arrived, so both levels are checked.
    ASSERT_TRUE(pollUntil([&] {
        const auto shown = state()->pictureOf(remote);
        return shown && !shown->isNull();
    }));
    const auto broken = state()->pictureOf(notWeb);
    ASSERT_TRUE(broken);
    EXPECT_TRUE(broken->isNull());
    // The poll above may have asked for the picture many times, yet one request went out: the
    // result is kept.
    EXPECT_EQ(server.requestsTo("GET", "/uploads/p905_1.jpg").size(), 1u);  // fetched once

    // A click on the tile itself also starts an edit. Without a local file it ends in a message,
    // and the image editor stays closed.
    press(control(photos::tileName(0)));
    ASSERT_TRUE(pollUntil([this] { return snackShown(ptxt::kLocalMissing); }));
    EXPECT_TRUE(editorFake->opened.isEmpty());
    EXPECT_EQ(stored(905).size(), 2u);
}

TEST_F(ProductEditPhotosTest, AProductOpenedUnderItsLocalIdIsSavedBeforeAPhotoIsRemoved) {
    // A negative id is one given on this device. The row exists, but effectiveId stays empty until
    // the editor saves the product.
    const int64_t local = -1772359000;
    const ProductImageRef waiting = photoIn(local, "local_5.jpg", true);
    ASSERT_TRUE(openEditor(productWith(local, {waiting})));
    EXPECT_FALSE(editor->effectiveId());
    clickChip(rules::kPhotosStep);
    ASSERT_EQ(state()->images().size(), 1u);
    press(control(photos::removeName(0)));
    ASSERT_TRUE(pollUntil([this] { return !state()->photoBusy() && state()->images().empty(); }));
    ASSERT_EQ(queued("product.upsert").size(), 1u);
    // The save keeps the local id in its payload, so it updates the product that was opened and
    // does not create another.
    EXPECT_EQ(queued("product.upsert")[0]["id"], local);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(*waiting.local)));
    EXPECT_TRUE(queued("product.image.remove").empty());
}

TEST_F(ProductEditPhotosTest, WhileAPhotoIsStoredEveryPhotoControlWaits) {
    const ProductImageRef uploaded = photoIn(905, "srv_1.jpg", false, "https://cdn.example/srv_1.jpg");
    ASSERT_TRUE(openEditor(productWith(905, {uploaded})));
    clickChip(rules::kPhotosStep);
    dialogs.fake->imagesAnswers.push_back({picked("a.jpg")});
    editorFake->answers = {jpeg(Qt::red)};
    // The database is held at the moment the image editor opens, after the picking is over.
    // Storing the photo then stalls, which keeps the busy state up long enough to be examined.
    editorFake->onOpened = [this](const QString &) { holdDatabase(); };
    press(addTile());
    ASSERT_TRUE(pollUntil([this] { return state()->photoBusy(); }));
    EXPECT_FALSE(addTile()->isEnabled());
    EXPECT_NE(addTile()->findChild<BusySpinner *>(), nullptr);
    EXPECT_TRUE(addTile()->findChild<BusySpinner *>()->isRunning());
    EXPECT_FALSE(addButton()->isEnabled());
    EXPECT_FALSE(control(photos::editName(0))->isEnabled());
    EXPECT_FALSE(control(photos::removeName(0))->isEnabled());
    releaseDatabase();
    ASSERT_TRUE(settledWith(ptxt::kSaved));
    EXPECT_TRUE(addTile()->isEnabled());
    // The spinner remains a child of the tile and is merely stopped, so it can be looked up again
    // here.
    EXPECT_FALSE(addTile()->findChild<BusySpinner *>()->isRunning());
    EXPECT_TRUE(addButton()->isEnabled());
    // Index 1 is the photo just added: its controls must be usable as well, not just the older
    // ones.
    EXPECT_TRUE(control(photos::removeName(1))->isEnabled());
}

TEST_F(ProductEditPhotosTest, TabReachesEveryPhotoButtonInOrderAndSpacePressesThem) {
    const ProductImageRef first = photoIn(905, "srv_1.jpg", false, "https://cdn.example/srv_1.jpg");
    const ProductImageRef second = photoIn(905, "local_5.jpg", true);
    ASSERT_TRUE(openEditor(productWith(905, {first, second})));
    clickChip(rules::kPhotosStep);
    // The step puts the focus on the Add tile by itself. Waiting for that first keeps it from
    // taking the focus back after the next line.
    ASSERT_TRUE(pollUntil([this] { return QApplication::focusWidget() == addTile() && addTile()->isVisible(); }));
    control(photos::editName(0))->setFocus(Qt::TabFocusReason);
    const QStringList order = {photos::removeName(0), photos::editName(1), photos::removeName(1),
                               QString::fromLatin1(photos::kAddTileName), QString::fromLatin1(photos::kAddButtonName),
                               QStringLiteral("productEditBack"), QStringLiteral("productEditForward")};
    for (const QString &next : order) {
        // The key goes to whichever widget has the focus now, so each pass continues from where
        // the last Tab led.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), next.toStdString());
    }
    addTile()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(addTile(), Qt::Key_Space);
    // No answer is scripted, so the dialog counts as cancelled and the photo list stays at two.
    ASSERT_TRUE(pollUntil([this] { return dialogs.fake->imagesRequests == 1; }));

    // Space on a remove button removes its photo; the keyboard stays on the row.
    control(photos::removeName(1))->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(pollUntil([this] { return !state()->photoBusy() && state()->images().size() == 1; }));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // The button that had the focus vanished with its photo; the focus must land on something else
    // in the step, or keyboard users would lose their place.
    EXPECT_TRUE(editor->stepBodyWidget()->isAncestorOf(QApplication::focusWidget()));
}

} // namespace product_edit_photos_test

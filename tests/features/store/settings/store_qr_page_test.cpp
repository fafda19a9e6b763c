// The store QR page: the file name, the code's module squares, the A4 page of the card
// (read back with poppler and zbar), and the page driven through its real widgets over
// the fake marketplace, fake dialogs, clipboard and print service.
#include "features/store/settings/store_qr_page.h"
#include "features/sync/sync_app_fixture.h"
#include "data/api/api_response.h"
#include "platform/print_service.h"
#include "support/fake_clipboard.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_print_service.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <csignal>
#include <sys/resource.h>

namespace store_qr_page_test {

using namespace sync_app_test;
using namespace store_qr_detail;
using testing_support::FakePrintService;

namespace {

// Runs a poppler or zbar tool; none when it is not installed.
std::optional<QString> run(const QString &program, const QStringList &args) {
    // None stands for a tool that is not installed, does not start or takes over 30 seconds. The
    // exit code is not read, so a tool that fails still gives its standard output, perhaps empty.
    if (QStandardPaths::findExecutable(program).isEmpty()) return std::nullopt;
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000)) return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The file is closed when f goes out of scope at the return, so the bytes are on disk before
// another process opens the path. The folder goes with dir, so dir must outlive every use of the
// path.
QString writeTemp(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QByteArray pngOf(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The format is named in the save because a buffer has no file suffix to take it from.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What zbar reads in a PNG, padded with white so the code has its quiet zone.
std::optional<QString> decodeQr(const QByteArray &png) {
    const QImage card = QImage::fromData(png, "PNG");
    // Bytes that are no PNG give an empty text, not none: callers read none as a missing tool, so
    // a broken picture has to fail their comparison instead.
    if (card.isNull()) return QString();
    // The border is 60 pixels on each side, so a card 1260 wide becomes 1380 wide with the card
    // drawn at (60, 60).
    QImage padded(card.width() + 120, card.height() + 120, QImage::Format_RGB32);
    padded.fill(Qt::white);
    QPainter p(&padded);
    p.drawImage(60, 60, card);
    // The painter is ended before the image is encoded, so the drawing is complete when pngOf
    // reads it.
    p.end();
    QTemporaryDir dir;
    const QString path = writeTemp(dir, "card.png", pngOf(padded));
    // With --raw zbarimg prints the bare text without the symbol's type before it, and the trim
    // below takes off the line end, so the result can be compared with the address directly.
    std::optional<QString> out = run("zbarimg", {"--raw", "-q", path});
    if (out) *out = out->trimmed();
    return out;
}

// The HTTP status is 200 for every body, so the cases differ by their JSON alone, including those
// whose own status is false.
ApiResponse replyWith(const char *body) { return ApiResponse::parse(200, "application/json", body); }

} // namespace

// ---- The pure parts -------------------------------------------------------------

TEST(StoreQrNames, DownloadAndJobNames) {
    // There are 39 letters here, which makes the space that follows the 40th character. That space
    // becomes "_" and survives, so stray underscores are taken off the ends before the cut to 40,
    // not after it.
    const QString fortyA(39, QLatin1Char('A'));
    const struct {
        QString store;
        QString file;
    } cases[] = {
        {"Sharma General Store", "Sharma_General_Store_shop_qr.png"},
        {"Store #42", "Store_42_shop_qr.png"},  // a store missing from the list
        {QString::fromUtf8("नमस्ते"), "store_42_shop_qr.png"},
        {"", "store_42_shop_qr.png"},
        {"  --Chai & Co.--  ", "Chai_Co_shop_qr.png"},
        {QString::fromUtf8("Café Délice"), "Caf_D_lice_shop_qr.png"},
        // The 40th cleaned character is "_": it stays, before the suffix's own.
        {fortyA + " Tail", fortyA + "__shop_qr.png"},
        {QString(45, QLatin1Char('b')), QString(40, QLatin1Char('b')) + "_shop_qr.png"},
    };
    // Every case passes the id 42, but it shows only where cleaning leaves nothing of the name, as
    // with the Devanagari and the empty one. The 42 of "Store #42" comes from the name itself,
    // where the space and the "#" become one underscore.
    for (const auto &c : cases) EXPECT_EQ(downloadName(c.store, 42), c.file) << c.store.toStdString();
    EXPECT_EQ(jobName("Sharma General Store", 42), "Sharma_General_Store_shop_qr");
}

TEST(StoreQrCode, EmptyTextIsZeroAndModulesCoverTheCanvasWithoutGaps) {
    // A QR code cannot usefully hold nothing, so an empty text is encoded as "0". Comparing the
    // dark modules with a direct level H encoding pins both that text and the error correction
    // level.
    const pdf::QrMatrix empty = qrMatrix("");
    EXPECT_EQ(empty.modules, 21);
    EXPECT_EQ(empty.dark, pdf::encodeQr("0", pdf::QrLevel::H).dark);

    // 23 bytes at level H: version 3, 29 modules.
    const pdf::QrMatrix m = qrMatrix("http://127.0.0.1:8765/7");
    // A version v code has 17 + 4v modules a side, so version 3 has 17 + 12 = 29. The sizes below
    // are worked out from 29, so another count has to stop the test here.
    ASSERT_EQ(m.modules, 29);
    // One module is 176 / 29, about 6.07, and each square is drawn 0.5 larger so that no light
    // seam shows between neighbours.
    const double s = 176.0 / 29;
    const std::vector<QRectF> rects = moduleRects(m, 176);
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects.front(), QRectF(0, 0, s + 0.5, s + 0.5));
    double right = 0, bottom = 0;
    // The largest edges are collected over all squares because the bottom right corner has no
    // finder and may be light. The last column starts at 28 * 6.069 = 169.93 and ends at 176 + 0.5
    // = 176.5, the overlap going past the canvas.
    for (const QRectF &r : rects) {
        right = std::max(right, r.right());
        bottom = std::max(bottom, r.bottom());
        EXPECT_NEAR(r.width(), s + 0.5, 1e-9);
    }
    // The outer modules reach the edges: no quiet zone inside the canvas.
    EXPECT_NEAR(right, 176.5, 1e-9);
    EXPECT_NEAR(bottom, 176.5, 1e-9);
    // The finder's top row is one dark run: each square overlaps the next.
    for (int c = 0; c < 6; ++c) EXPECT_GT(rects[size_t(c)].right(), rects[size_t(c + 1)].left());
}

TEST(StoreQrPdf, PlacementContainsCentresAndCapsTheWidth) {
    // The 56 is a margin of 28 points on both sides, which leaves about 539.3 by 785.9 points of
    // an A4 page. For the first case that gives a box at about x 117.6 and y 180.9.
    const double areaW = kA4Width - 56, areaH = kA4Height - 56;
    const struct {
        double w, h;
        QRectF box;
    } cases[] = {
        // The card's picture: 360 wide, centred both ways.
        {1260, 1680, {28 + (areaW - 360) / 2, 28 + (areaH - 480) / 2, 360, 480}},
        // A tall one is contained by the height.
        {100, 10000, {28 + (areaW - areaH / 100) / 2, 28, areaH / 100, areaH}},
        // A small one is enlarged to the cap.
        {90, 60, {28 + (areaW - 360) / 2, 28 + (areaH - 240) / 2, 360, 240}},
    };
    for (const auto &c : cases) {
        const QRectF r = qrPdfPlacement(c.w, c.h);
        EXPECT_NEAR(r.x(), c.box.x(), 1e-6) << c.w << "x" << c.h;
        EXPECT_NEAR(r.y(), c.box.y(), 1e-6) << c.w << "x" << c.h;
        EXPECT_NEAR(r.width(), c.box.width(), 1e-6) << c.w << "x" << c.h;
        EXPECT_NEAR(r.height(), c.box.height(), 1e-6) << c.w << "x" << c.h;
    }
    // A picture without a width has no proportions to keep, and the answer is an empty rectangle
    // rather than a box of some default size.
    EXPECT_TRUE(qrPdfPlacement(0, 10).isEmpty());
}

TEST(StoreQrPdf, OneA4PageWithThePictureWhereThePlacementSays) {
    // The picture has the card's proportions and one flat colour. Its green of 30 against the
    // paper's 255 lets the scan below tell picture from page by that channel alone.
    QImage picture(1260, 1680, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    const QByteArray pdf = buildQrPdf(pngOf(picture));
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    QTemporaryDir dir;
    const QString path = writeTemp(dir, "qr.pdf", pdf);
    const std::optional<QString> info = run("pdfinfo", {path});
    // GTEST_SKIP leaves the test at this point, so what follows can count on poppler being there.
    if (!info) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    EXPECT_TRUE(info->contains(QRegularExpression("Pages:\\s+1\\n"))) << info->toStdString();
    EXPECT_TRUE(info->contains(QRegularExpression("Page size:\\s+595.27\\d* x 841.89 pts"))) << info->toStdString();

    // At 72 dpi a pixel is a point: the red block spans the placement.
    ASSERT_TRUE(run("pdftoppm", {"-r", "72", "-png", "-singlefile", path, dir.filePath("page")}));
    // With -singlefile pdftoppm adds no page number to the name it is given, just the suffix,
    // hence page.png.
    const QImage page(dir.filePath("page.png"));
    ASSERT_NEAR(page.width(), 595, 1);
    ASSERT_NEAR(page.height(), 842, 1);
    // The bounds start inside out, so the first red pixel sets all four. If no pixel is red, right
    // and bottom stay -1 and the comparisons below fail.
    int left = page.width(), right = -1, top = page.height(), bottom = -1;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (page.pixelColor(x, y).green() < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    const QRectF box = qrPdfPlacement(1260, 1680);
    // The tolerance of 1.5 pixels allows for box edges that fall inside a pixel, such as a left
    // edge at about 117.6.
    EXPECT_NEAR(left, box.left(), 1.5);
    // The scan gives the index of the last red pixel, while the box gives an outer edge, so 1 is
    // added: a last column of 477 ends at 478, against an expected 477.6.
    EXPECT_NEAR(right + 1, box.right(), 1.5);
    EXPECT_NEAR(top, box.top(), 1.5);
    EXPECT_NEAR(bottom + 1, box.bottom(), 1.5);

    // Bytes that cannot be decoded must raise an exception, not come back as a page without a
    // picture.
    EXPECT_THROW(buildQrPdf("not a picture"), std::exception);
}

TEST(StoreQrCover, TheAddressOfADashboardReply) {
    // No url means the reply gives no cover. A blank text, null, a missing key and an account that
    // is not an object all end there, and a usable address is trimmed first.
    const struct {
        const char *body;
        std::optional<QString> url;
    } cases[] = {
        {R"({"status":true,"data":{"account":{"cover_image_url":" https://cdn.example/c.png "}}})",
         QString("https://cdn.example/c.png")},
        {R"({"status":true,"data":{"account":{"cover_image_url":"  "}}})", std::nullopt},
        {R"({"status":true,"data":{"account":{"cover_image_url":null}}})", std::nullopt},
        {R"({"status":true,"data":{"account":{}}})", std::nullopt},
        {R"({"status":true,"data":{"account":"none"}})", std::nullopt},
        {R"({"status":false,"message":"Server error"})", std::nullopt},
        // The ok flag is not read.
        {R"({"status":false,"data":{"account":{"cover_image_url":"http://h/c.png"}}})", QString("http://h/c.png")},
    };
    for (const auto &c : cases) EXPECT_EQ(coverUrlOf(replyWith(c.body)), c.url) << c.body;

    // These two checks are separate from coverUrlOf, which returns whatever text the server gave.
    // An address passes here when its scheme is http or https and it names a host.
    for (const char *yes : {"http://127.0.0.1:9/uploads/c.png", "https://cdn.example/c.png"})
        EXPECT_TRUE(isFetchableCover(yes)) << yes;
    for (const char *no : {"file:///etc/passwd", "qrc:/x", "data:image/png;base64,iVBORw0KGgo=", "/etc/passwd",
                           "//cdn.example/c.png", "ftp://cdn.example/c.png", "http://", ""})
        EXPECT_FALSE(isFetchableCover(no)) << no;
}

// ---- The page ---------------------------------------------------------------------

namespace {

// Adds the fake printer, file dialogs, clipboard and a scratch folder to the shared app fixture. A
// test sets up the server and the fakes, opens a page under root, works its widgets or awaits its
// actions, then reads what the fakes recorded.
class StoreQrPageTest : public SyncAppFixture {
protected:
    void SetUp() override {
        SyncAppFixture::SetUp();
        platform::Registry::setPrintService(printer);
        root->show();
        // Focus, key presses and visibility checks need a window that is really on screen, so the
        // tests wait for that first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    }
    void TearDown() override {
        // The registry is global, so the fake is taken out before the base fixture comes down and
        // does not carry over into another test.
        platform::Registry::setPrintService(nullptr);
        SyncAppFixture::TearDown();
    }

    // A page filling the root, its first cover fetch done.
    StoreQrPage *openPage(int64_t storeId = kStore) {
        // The page is a child of root, which deletes it along with itself. A test may also delete
        // it earlier.
        auto *qr = new StoreQrPage(storeId, root);
        qr->setGeometry(root->rect());
        qr->show();
        // This waits for the dashboard's answer, not for the picture, which is a second request.
        // Tests that need the picture poll coverPicture as well.
        pollUntil([&] { return !qr->coverLoading(); });
        return qr;
    }
    std::string dashboard(int64_t storeId = kStore) const {
        return "/api/desktop/stores/" + std::to_string(storeId) + "/dashboard";
    }
    // The paths come in the order the server recorded them, so comparing the whole list also
    // proves that there was no further request.
    std::vector<std::string> requestPaths() const {
        std::vector<std::string> out;
        for (const auto &r : server.requests()) out.push_back(r.path);
        return out;
    }
    // Stores a picture of one flat colour on the server and points the account at it. Call it
    // before the page opens, or the first fetch will not see it. Any single pixel is then enough
    // to recognise the cover.
    std::string putCover(QColor colour = QColor(240, 120, 20)) {
        QImage cover(280, 100, QImage::Format_RGB32);
        cover.fill(colour);
        const std::string url = server.putUpload("cover7.png", pngOf(cover));
        server.store(kStore).account["cover_image_url"] = url;
        return url;
    }
    // Widgets are found by object name, so renaming one in the page breaks these tests. An unknown
    // name gives null.
    template <typename W> W *child(StoreQrPage *p, const char *name) { return p->findChild<W *>(name); }
    void goOfflineNow() {
        goOffline();
        // Connectivity learns of the outage through this check, so it is awaited before the state
        // is asserted and before a test opens its page.
        awaitOrFail(connectivity->ensureOnline());
        ASSERT_FALSE(connectivity->isOnline());
    }

    std::shared_ptr<FakePrintService> printer = std::make_shared<FakePrintService>();
    testing_support::FileDialogsScope files;
    testing_support::ClipboardScope clipboard;
    QTemporaryDir out;
};

} // namespace

TEST_F(StoreQrPageTest, ShowsTheCardWithItsTextsAndTheStoresAddress) {
    StoreQrPage *qr = openPage();
    EXPECT_EQ(child<QLabel>(qr, "storeQrTitle")->text(), "Store QR Code");
    EXPECT_EQ(child<QToolButton>(qr, "storeQrRefresh")->toolTip(), "Refresh cover");
    EXPECT_EQ(child<QToolButton>(qr, "storeQrCopy")->toolTip(), "Copy link");
    EXPECT_EQ(child<QPushButton>(qr, "storeQrDownload")->text(), "Download");
    EXPECT_EQ(child<QPushButton>(qr, "storeQrPrint")->text(), "Print");
    // The public address is the server's origin followed by the store's id, which is 7 for kStore.
    const QString address = QString::fromStdString(server.origin()) + "/7";
    EXPECT_EQ(qr->storeUrl(), address);
    EXPECT_EQ(child<QLabel>(qr, "storeQrLink")->text(), address);
    EXPECT_EQ(qr->storeName(), "Demo Kirana Store");
    EXPECT_EQ(qr->downloadName(), "Demo_Kirana_Store_shop_qr.png");
    // The card's own texts.
    EXPECT_EQ(kOnlineStore, "Online Store");
    EXPECT_EQ(kTagline, "Scan to view & shop our store online with Zentora.");
    EXPECT_EQ(kBrandName, "Zentora");
    EXPECT_EQ(kNotPayment, "Not a payment QR");
    // The column is 420 wide, so the picture is 1260 pixels wide, and it reads back.
    EXPECT_EQ(qr->card()->width(), 420);
    // The capture is three times the widget's size in both directions, 420 * 3 = 1260 wide,
    // whatever height the texts give the card.
    const std::optional<QByteArray> png = qr->captureCardPng();
    ASSERT_TRUE(png.has_value());
    const QImage picture = QImage::fromData(*png, "PNG");
    EXPECT_EQ(picture.width(), 1260);
    EXPECT_EQ(picture.height(), qr->card()->height() * 3);
    const std::optional<QString> read = decodeQr(*png);
    if (!read) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    EXPECT_EQ(*read, address);
}

TEST_F(StoreQrPageTest, TheCoverComesFromTheDashboardAndItsPictureFromTheWeb) {
    const std::string url = putCover();
    // The dashboard's reply waits: the band spins and refresh is off meanwhile.
    std::function<void()> release;
    FakeMarketplace::Script held = FakeMarketplace::passThrough();
    // The hook hands over the function that lets the reply go. Keeping it holds the page in its
    // loading state for as long as the checks need.
    held.hold = [&](std::function<void()> r) { release = std::move(r); };
    server.scriptOnce("GET", dashboard(), held);
    auto *qr = new StoreQrPage(kStore, root);
    qr->setGeometry(root->rect());
    qr->show();
    // A filled release proves that the request has reached the server, so the loading state
    // checked next is that of a running call.
    ASSERT_TRUE(pollUntil([&] { return bool(release); }));
    EXPECT_TRUE(qr->coverLoading());
    EXPECT_FALSE(child<QToolButton>(qr, "storeQrRefresh")->isEnabled());
    release();
    // Loading ends with the dashboard's reply and the picture arrives after it, so both conditions
    // are needed.
    ASSERT_TRUE(pollUntil([&] { return !qr->coverLoading() && !qr->coverPicture().isNull(); }));
    EXPECT_EQ(qr->coverUrl(), QString::fromStdString(url));
    EXPECT_TRUE(child<QToolButton>(qr, "storeQrRefresh")->isEnabled());
    EXPECT_EQ(qr->coverPicture().toImage().pixelColor(10, 10), QColor(240, 120, 20));
    EXPECT_EQ(requestPaths(), (std::vector<std::string>{dashboard(), "/uploads/cover7.png"}));

    // Refresh asks again; a reply without data leaves no cover.
    server.scriptOnce("GET", dashboard(), FakeMarketplace::fail(500, "Server error"));
    QTest::mouseClick(child<QToolButton>(qr, "storeQrRefresh"), Qt::LeftButton);
    // This relies on the click itself starting the load, since otherwise the poll could end on the
    // state from before the refresh.
    ASSERT_TRUE(pollUntil([&] { return !qr->coverLoading(); }));
    // A reply that arrives without data clears the cover even when it is an error. A call that
    // gets no reply keeps the old one, as the next test shows.
    EXPECT_EQ(qr->coverUrl(), std::nullopt);
    EXPECT_TRUE(qr->coverPicture().isNull());
}

TEST_F(StoreQrPageTest, ABlankCoverGivesNoneAndAnErrorKeepsThePreviousCover) {
    const std::string url = putCover();
    StoreQrPage *qr = openPage();
    // The picture has to be there first, or keeping the previous cover would prove nothing.
    ASSERT_TRUE(pollUntil([&] { return !qr->coverPicture().isNull(); }));

    FakeMarketplace::Script dropped;
    dropped.dropConnection = true;
    server.script("GET", dashboard(), dropped);
    // Awaiting loadCover directly means the load is over when the checks run, with no polling.
    awaitOrFail(qr->loadCover());
    EXPECT_FALSE(qr->coverLoading());
    EXPECT_EQ(qr->coverUrl(), QString::fromStdString(url));
    EXPECT_FALSE(qr->coverPicture().isNull());
    // The dropped connection was set with script and not scriptOnce, so it is cleared before the
    // next reply is prepared.
    server.clearScripts();

    server.scriptOnce("GET", dashboard(),
                      FakeMarketplace::json(200, Json::parse(R"({"status":true,"data":{"account":{"cover_image_url":"  "}}})")));
    awaitOrFail(qr->loadCover());
    EXPECT_EQ(qr->coverUrl(), std::nullopt);
    EXPECT_TRUE(qr->coverPicture().isNull());
}

// A server text is fetched only as a web address: Qt's own loaders would read a local
// file or a resource onto the saved and printed card.
TEST_F(StoreQrPageTest, ACoverThatIsNoWebAddressIsNeverLoaded) {
    for (const char *address : {"file:///etc/passwd", "qrc:/assets/app_icon.png"}) {
        server.store(kStore).account["cover_image_url"] = address;
        // Each round starts with an empty request list, so the paths compared below belong to this
        // round's page alone.
        server.clearRequests();
        StoreQrPage *qr = openPage();
        // The dashboard's answer, not a fixed stretch of time: a loaded machine is slow.
        ASSERT_TRUE(pollUntil([&] { return qr->coverUrl() == QString(address); })) << address;
        // A request that must not happen gives no event to wait for, so the loop runs a little
        // longer to let a wrong one show up.
        testing_support::spinFor(std::chrono::milliseconds(50));
        EXPECT_EQ(requestPaths(), std::vector<std::string>{dashboard()}) << address;
        // The page still reports the server's text as its cover address. The refusal concerns
        // loading the picture, not reading the reply.
        EXPECT_EQ(qr->coverUrl(), QString(address));
        EXPECT_TRUE(qr->coverPicture().isNull()) << address;
        delete qr;
    }
}

TEST_F(StoreQrPageTest, OfflineThereIsNoCallNoSpinnerAndEveryActionWorks) {
    // A cover does exist on the server, so its absence below comes from the call not being made.
    putCover();
    goOfflineNow();
    auto *qr = new StoreQrPage(kStore, root);
    qr->setGeometry(root->rect());
    qr->show();
    // Nothing is polled between show and this check: offline, the page must not enter the loading
    // state even briefly.
    EXPECT_FALSE(qr->coverLoading());
    EXPECT_TRUE(child<QToolButton>(qr, "storeQrRefresh")->isEnabled());
    EXPECT_TRUE(server.requestsTo("GET", dashboard()).empty());
    EXPECT_EQ(qr->coverUrl(), std::nullopt);

    QTest::mouseClick(child<QToolButton>(qr, "storeQrCopy"), Qt::LeftButton);
    EXPECT_EQ(clipboard.fake->held, QString::fromStdString(server.origin()) + "/7");
    // Queued answers are what the fake save dialog returns, and without one it acts as if
    // cancelled.
    files.fake->saveAnswers.push_back(out.filePath("card.png"));
    awaitOrFail(qr->download());
    EXPECT_TRUE(QFile::exists(out.filePath("card.png")));
    awaitOrFail(qr->print());
    EXPECT_EQ(printer->jobs.size(), 1u);
    // A print that succeeds shows no message, so only the copy and the save appear.
    EXPECT_EQ(snacks.texts(), (std::vector<std::string>{"Store URL copied", "Store QR saved"}));
}

TEST_F(StoreQrPageTest, CopyLinkPutsTheAddressOnTheClipboardAlsoWhileAPrintRuns) {
    StoreQrPage *qr = openPage();
    // The fake keeps the job until release is called, which leaves the page busy while the buttons
    // are checked.
    printer->holdPrints = true;
    QTest::mouseClick(child<QPushButton>(qr, "storeQrPrint"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return printer->waiting == 1; }));
    EXPECT_TRUE(qr->busy());
    EXPECT_FALSE(child<QPushButton>(qr, "storeQrPrint")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(qr, "storeQrDownload")->isEnabled());
    EXPECT_TRUE(child<QWidget>(qr, "storeQrProgress")->isVisible());
    EXPECT_EQ(child<QWidget>(qr, "storeQrProgress")->height(), 2);
    // A second print while one runs does nothing.
    awaitOrFail(qr->print());
    EXPECT_EQ(printer->jobs.size(), 1u);

    auto *copy = child<QToolButton>(qr, "storeQrCopy");
    EXPECT_TRUE(copy->isEnabled());
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(clipboard.fake->held, QString::fromStdString(server.origin()) + "/7");
    ASSERT_TRUE(snacks.last().has_value());
    EXPECT_EQ(snacks.last()->text, "Store URL copied");
    EXPECT_EQ(snacks.last()->duration, std::chrono::milliseconds(4000));

    printer->release();
    ASSERT_TRUE(pollUntil([&] { return !qr->busy(); }));
    EXPECT_TRUE(child<QPushButton>(qr, "storeQrPrint")->isEnabled());
    EXPECT_FALSE(child<QWidget>(qr, "storeQrProgress")->isVisible());
}

// The job's bytes are compared with a page built afresh from a second capture. That holds only
// while capture and PDF give the same bytes each time, so writing a creation time into the PDF
// would break it.
TEST_F(StoreQrPageTest, PrintSendsTheA4PageOfTheCardWithTheJobName) {
    StoreQrPage *qr = openPage();
    awaitOrFail(qr->print());
    ASSERT_EQ(printer->jobs.size(), 1u);
    const FakePrintService::Job &job = printer->jobs.front();
    EXPECT_EQ(job.way, FakePrintService::Way::dialog);
    EXPECT_EQ(job.jobName, "Demo_Kirana_Store_shop_qr");
    ASSERT_TRUE(job.format.has_value());
    // These are A4's 210 by 297 millimetres in points: 210 / 25.4 * 72 = 595.2756 and 297 / 25.4 *
    // 72 = 841.8898.
    EXPECT_NEAR(job.format->width, 595.2756, 1e-9);
    EXPECT_NEAR(job.format->height, 841.8898, 1e-9);
    EXPECT_EQ(job.parent.data(), qr);
    // The bytes are the page built from the card's picture.
    EXPECT_EQ(job.pdf, buildQrPdf(*qr->captureCardPng()));
    EXPECT_TRUE(snacks.texts().empty());
    EXPECT_FALSE(qr->busy());

    QTemporaryDir dir;
    const QString path = writeTemp(dir, "job.pdf", job.pdf);
    const std::optional<QString> info = run("pdfinfo", {path});
    if (!info) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    EXPECT_TRUE(info->contains(QRegularExpression("Pages:\\s+1\\n"))) << info->toStdString();
    EXPECT_TRUE(info->contains(QRegularExpression("595.27\\d* x 841.89 pts"))) << info->toStdString();
}

TEST_F(StoreQrPageTest, PrintAndDownloadFailuresSayWhatFailedAndEndNotBusy) {
    StoreQrPage *qr = openPage();
    // With a capture that gives nothing, both actions must stop before they reach the printer or
    // the save dialog, which the empty lists below confirm.
    qr->setCapture([](QWidget *) { return std::optional<QByteArray>(); });
    awaitOrFail(qr->print());
    awaitOrFail(qr->download());
    EXPECT_EQ(snacks.texts(), (std::vector<std::string>{"Could not prepare QR for print", "Could not prepare QR image"}));
    EXPECT_TRUE(printer->jobs.empty());
    EXPECT_TRUE(files.fake->saveRequests.empty());
    EXPECT_FALSE(qr->busy());

    snacks.clear();
    // The real capture is put back so that the next failure can come from the print dialog, whose
    // own text follows the prefix.
    qr->setCapture([](QWidget *card) { return captureCardPng(card); });
    printer->dialogThrows = true;
    awaitOrFail(qr->print());
    EXPECT_EQ(snacks.texts(), std::vector<std::string>{"Print failed: print dialog failed"});
    EXPECT_FALSE(qr->busy());
    EXPECT_TRUE(child<QPushButton>(qr, "storeQrPrint")->isEnabled());
}

TEST_F(StoreQrPageTest, DownloadAsksWhereAndWritesThePng) {
    StoreQrPage *qr = openPage();
    // Cancelled: nothing shown, the buttons back.
    QTest::mouseClick(child<QPushButton>(qr, "storeQrDownload"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return !qr->busy(); }));
    ASSERT_EQ(files.fake->saveRequests.size(), 1u);
    // This refers into the fake's own list, so it is read before the second download below adds a
    // request.
    const platform::SaveFileRequest &asked = files.fake->saveRequests.front();
    EXPECT_EQ(asked.title, "Save Store QR");
    EXPECT_EQ(asked.suggestedName, "Demo_Kirana_Store_shop_qr.png");
    EXPECT_EQ(asked.filterName, "PNG files");
    EXPECT_EQ(asked.extension, "png");
    EXPECT_TRUE(snacks.texts().empty());
    EXPECT_TRUE(child<QPushButton>(qr, "storeQrDownload")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(qr, "storeQrPrint")->isEnabled());

    // An existing file chosen (the dialog asked to replace it): replaced by the card.
    const QString path = out.filePath("Demo_Kirana_Store_shop_qr.png");
    // The old content is no PNG, so the width read back below can come only from the new file.
    writeTemp(out, "Demo_Kirana_Store_shop_qr.png", "old");
    files.fake->saveAnswers.push_back(path);
    awaitOrFail(qr->download());
    EXPECT_EQ(snacks.texts(), std::vector<std::string>{"Store QR saved"});
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    EXPECT_EQ(QImage::fromData(bytes, "PNG").width(), 1260);
    const std::optional<QString> read = decodeQr(bytes);
    // Everything else has been checked by now, so a missing zbarimg leaves out this one comparison
    // and does not mark the whole test as skipped.
    if (read) {
        EXPECT_EQ(*read, QString::fromStdString(server.origin()) + "/7");
    }
}

TEST_F(StoreQrPageTest, AFailedWriteSaysWhyAndLeavesTheExistingFile) {
    StoreQrPage *qr = openPage();
    // A folder where the file should go.
    QDir(out.path()).mkpath("taken.png");
    files.fake->saveAnswers.push_back(out.filePath("taken.png"));
    awaitOrFail(qr->download());
    // Exactly one message is required before front is used, which would be undefined on an empty
    // list.
    ASSERT_EQ(snacks.texts().size(), 1u);
    // A reverse search limited to position 0 is a test for a prefix. The size check after it
    // requires some reason behind the prefix.
    EXPECT_EQ(snacks.texts().front().rfind("Download failed: ", 0), 0u) << snacks.texts().front();
    EXPECT_GT(snacks.texts().front().size(), std::string("Download failed: ").size());
    EXPECT_FALSE(qr->busy());

    // A disk that takes no more than a few bytes (a file size limit, which binds root too).
    snacks.clear();
    const QString existing = writeTemp(out, "card.png", "the old card");
    files.fake->saveAnswers.push_back(existing);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error that the page can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Only the soft limit is lowered, to 64 bytes, because a process may raise that again up to
    // the hard limit. The card's PNG is far larger, so its write fails.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    awaitOrFail(qr->download());
    // The limit covers the whole process, so it is lifted before any assertion can leave the test.
    // The signal handler comes back after it, so the default action is never in force together
    // with the small limit.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_EQ(snacks.texts().size(), 1u);
    EXPECT_EQ(snacks.texts().front().rfind("Download failed: ", 0), 0u) << snacks.texts().front();
    QFile kept(existing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the old card");
    // The old card is the one file left, so the failed save has left no partial file beside it.
    // The entry taken.png is a folder and is not listed.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"card.png"});
}

TEST_F(StoreQrPageTest, APageClosedDuringASaveOrAPrintShowsNothingLater) {
    // QPointer turns null when the page is deleted, so the test can see that the page has gone
    // without touching it.
    QPointer<StoreQrPage> qr = openPage();
    const QString path = out.filePath("late.png");
    files.fake->saveAnswers.push_back(path);
    // The page is deleted while its own save dialog is open, so the rest of the download has to
    // finish without using it.
    files.fake->onSave = [&] { delete qr.data(); };
    awaitOrFail(qr->download());
    EXPECT_TRUE(qr.isNull());
    EXPECT_TRUE(snacks.texts().empty());
    // The hook deletes whatever page qr points to, so it is removed before the second page opens.
    files.fake->onSave = nullptr;

    qr = openPage();
    printer->holdPrints = true;
    QTest::mouseClick(qr->findChild<QPushButton *>("storeQrPrint"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return printer->waiting == 1; }));
    delete qr.data();
    // The held print is made to fail after the page has gone, since a failure is the outcome that
    // would show a message.
    printer->dialogThrows = true;
    printer->release();
    testing_support::spinFor(std::chrono::milliseconds(30));
    EXPECT_TRUE(snacks.texts().empty());
}

TEST_F(StoreQrPageTest, AStoreMissingFromTheListIsStoreAndItsId) {
    // Store 42 is selected but is not in the store list, so the name is built from the id, and the
    // file name is then cleaned from that built name.
    session->selectStore(42);
    StoreQrPage *qr = openPage(42);
    EXPECT_EQ(qr->storeName(), "Store #42");
    EXPECT_EQ(qr->downloadName(), "Store_42_shop_qr.png");
    EXPECT_EQ(qr->storeUrl(), QString::fromStdString(server.origin()) + "/42");
    EXPECT_EQ(qr->coverUrl(), std::nullopt);
}

TEST_F(StoreQrPageTest, TabReachesTheFourButtonsAndEnterOrSpacePressesThem) {
    StoreQrPage *qr = openPage();
    auto *refresh = child<QToolButton>(qr, "storeQrRefresh");
    refresh->setFocus();
    ASSERT_TRUE(pollUntil([&] { return refresh->hasFocus(); }));
    std::vector<std::string> order;
    for (int i = 0; i < 3; ++i) {
        // Each Tab goes to the widget that has the focus at that moment, so the recorded names
        // follow the real focus chain from refresh onwards.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.push_back(QApplication::focusWidget()->objectName().toStdString());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"storeQrCopy", "storeQrDownload", "storeQrPrint"}));

    auto *copy = child<QToolButton>(qr, "storeQrCopy");
    copy->setFocus();
    // Return and the keypad's Enter are different keys in Qt, so one is tried on the copy button
    // and the other on print, with Space on the remaining two.
    QTest::keyClick(copy, Qt::Key_Return);
    // The number of writes is checked, not the text, so a key that pressed the button twice would
    // be noticed.
    EXPECT_EQ(clipboard.fake->writes, 1);
    auto *download = child<QPushButton>(qr, "storeQrDownload");
    download->setFocus();
    QTest::keyClick(download, Qt::Key_Space);
    // Both conditions are needed: not busy alone is also true before the download starts. No
    // answer is queued, so the dialog counts as cancelled and nothing is written.
    ASSERT_TRUE(pollUntil([&] { return files.fake->saveRequests.size() == 1 && !qr->busy(); }));
    auto *print = child<QPushButton>(qr, "storeQrPrint");
    print->setFocus();
    QTest::keyClick(print, Qt::Key_Enter);
    ASSERT_TRUE(pollUntil([&] { return printer->jobs.size() == 1 && !qr->busy(); }));
    refresh->setFocus();
    // The fetch made when the page opened is cleared away, so the single request counted below
    // comes from the key press.
    server.clearRequests();
    QTest::keyClick(refresh, Qt::Key_Space);
    ASSERT_TRUE(pollUntil([&] { return !qr->coverLoading(); }));
    EXPECT_EQ(server.requestsTo("GET", dashboard()).size(), 1u);
}

} // namespace store_qr_page_test

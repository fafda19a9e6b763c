// The store's QR card as an owner uses it on the demo, through the real widgets: the demo
// login, the first store, "Store QR" in the sidebar; the cover comes from the marketplace,
// "Copy link" copies the store's address, "Download" saves a PNG that decodes to that
// address, and "Print" hands the A4 page to the print service.
#include "app_fixture.h"
#include "../core/widgets/render_util.h"
#include "features/shell/store_sidebar.h"
#include "features/store/settings/store_qr_page.h"
#include "support/fake_clipboard.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_print_service.h"

#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

namespace app_store_qr_walk_test {

using namespace app_test;

namespace {

// The fixture puts a fake print service in the registry before the base set-up runs and takes it
// out only after the base tear-down, so whatever the base starts or stops in between finds the
// same service.
class AppStoreQrWalk : public AppFixture {
protected:
    void seed() override {
        AppFixture::seed();
        // Added on top of the base seed: the test waits for a cover picture that is not null and
        // would time out without one.
        server.seedDemoCovers();
    }
    void SetUp() override {
        platform::Registry::setPrintService(printer);
        AppFixture::SetUp();
    }
    void TearDown() override {
        AppFixture::TearDown();
        platform::Registry::setPrintService(nullptr);
    }

    // Shared with the registry, so the test can still read the jobs through its own pointer.
    std::shared_ptr<testing_support::FakePrintService> printer =
        std::make_shared<testing_support::FakePrintService>();
    testing_support::FileDialogsScope files;
    testing_support::ClipboardScope clipboard;
};

} // namespace

TEST_F(AppStoreQrWalk, TheCardIsCopiedSavedAndPrinted) {
    StoreShell *shell = signInWithTheDemoLogin();
    ASSERT_NE(shell, nullptr);
    const int64_t storeId = openFirstListedStore(shell);
    ASSERT_NE(storeId, 0);

    auto *entry = shell->storeBody()->sidebar()->findChild<QAbstractButton *>(QStringLiteral("sidebar:Store QR"));
    ASSERT_NE(entry, nullptr);
    QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
    StoreQrPage *page = nullptr;
    // The router is asked again on each try, because qobject_cast gives null as long as another
    // kind of page is shown.
    ASSERT_TRUE(pollUntil([&] {
        page = qobject_cast<StoreQrPage *>(shell->storeBody()->router()->page());
        return page && !page->coverLoading() && !page->coverPicture().isNull();
    }));
    // A graphics effect still on the page would show in the picture saved below.
    ASSERT_TRUE(pollUntil([&] { return page->graphicsEffect() == nullptr; }));
    // For store 7 the address is the server's origin followed by "/7", and its cover is
    // "/uploads/cover_7.png" on the same origin.
    const QString address = QString::fromStdString(server.origin()) + "/" + QString::number(storeId);
    EXPECT_EQ(page->storeUrl(), address);
    EXPECT_EQ(page->coverUrl(), QString::fromStdString(server.origin()) + "/uploads/cover_" +
                                    QString::number(storeId) + ".png");
    render_util::saveComposite(view, {}, QStringLiteral("i70-store-qr-walk-1280"));

    QTest::mouseClick(page->findChild<QToolButton *>("storeQrCopy"), Qt::LeftButton);
    EXPECT_EQ(clipboard.fake->held, address);

    const QString path = QDir(env.dataDir()).filePath("Demo_Kirana_Store_shop_qr.png");
    // The answer has to be queued before the click, since the click is what asks for a file name.
    files.fake->saveAnswers.push_back(path);
    QTest::mouseClick(page->findChild<QPushButton *>("storeQrDownload"), Qt::LeftButton);
    // The file can exist while it is still being written, so the page must also have stopped being
    // busy.
    ASSERT_TRUE(pollUntil([&] { return !page->busy() && QFile::exists(path); }));
    ASSERT_EQ(files.fake->saveRequests.size(), 1u);
    EXPECT_EQ(files.fake->saveRequests.front().suggestedName, "Demo_Kirana_Store_shop_qr.png");
    const QImage saved(path);
    EXPECT_EQ(saved.width(), 1260);
    // Decoding needs the zbarimg program; on a machine without it only the file, its suggested
    // name and its width are checked.
    if (!QStandardPaths::findExecutable("zbarimg").isEmpty()) {
        // A QR reader needs a blank margin around the code. 60 white pixels on each side make the
        // 1260 pixel picture 1380 wide.
        QImage padded(saved.width() + 120, saved.height() + 120, QImage::Format_RGB32);
        padded.fill(Qt::white);
        QPainter p(&padded);
        p.drawImage(60, 60, saved);
        p.end();
        const QString paddedPath = QDir(env.dataDir()).filePath("padded.png");
        ASSERT_TRUE(padded.save(paddedPath));
        QProcess zbar;
        // With --raw the program prints the content without the code type in front; the line break
        // at its end is trimmed before comparing.
        zbar.start("zbarimg", {"--raw", "-q", paddedPath});
        ASSERT_TRUE(zbar.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), address);
    }

    QTest::mouseClick(page->findChild<QPushButton *>("storeQrPrint"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return printer->jobs.size() == 1 && !page->busy(); }));
    EXPECT_EQ(printer->jobs.front().jobName, "Demo_Kirana_Store_shop_qr");
    EXPECT_TRUE(printer->jobs.front().pdf.startsWith("%PDF"));
}

} // namespace app_store_qr_walk_test

// Offscreen pictures of the store QR page for a person to look at: without a cover, with
// the cover loading, with a cover and while a print runs, at 1280x800 and 1920x1080; the
// saved PNG and the printed A4 page as pdftoppm draws it (under the temp folder's
// zentora_renders).
#include "../../../core/widgets/render_util.h"
#include "features/store/settings/store_qr_page.h"
#include "features/sync/sync_app_fixture.h"
#include "support/fake_print_service.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

namespace store_qr_render_test {

using namespace sync_app_test;

namespace {

class StoreQrRender : public SyncAppFixture, public ::testing::WithParamInterface<QSize> {
protected:
    void SetUp() override {
        SyncAppFixture::SetUp();
        platform::Registry::setPrintService(printer);
        root->resize(GetParam());
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    }
    void TearDown() override {
        platform::Registry::setPrintService(nullptr);
        SyncAppFixture::TearDown();
    }
    QString name(const char *what) const {
        return QStringLiteral("i70-store-qr-%1-%2").arg(QLatin1String(what)).arg(GetParam().width());
    }
    StoreQrPage *open() {
        auto *qr = new StoreQrPage(kStore, root);
        qr->setGeometry(root->rect());
        qr->show();
        return qr;
    }

    std::shared_ptr<testing_support::FakePrintService> printer =
        std::make_shared<testing_support::FakePrintService>();
};

} // namespace

TEST_P(StoreQrRender, WithoutACoverLoadingWithACoverAndBusy) {
    StoreQrPage *plain = open();
    ASSERT_TRUE(pollUntil([&] { return !plain->coverLoading(); }));
    EXPECT_FALSE(render_util::saveComposite(root, {}, name("plain")).isEmpty());
    delete plain;

    // The demo store's cover, its dashboard reply held while the first picture is taken.
    server.seedDemoCovers();
    std::function<void()> release;
    FakeMarketplace::Script held = FakeMarketplace::passThrough();
    held.hold = [&](std::function<void()> r) { release = std::move(r); };
    server.scriptOnce("GET", "/api/desktop/stores/7/dashboard", held);
    StoreQrPage *qr = open();
    ASSERT_TRUE(pollUntil([&] { return bool(release); }));
    testing_support::spinFor(std::chrono::milliseconds(130));
    render_util::saveComposite(root, {}, name("loading"));
    release();
    ASSERT_TRUE(pollUntil([&] { return !qr->coverLoading() && !qr->coverPicture().isNull(); }));
    render_util::saveComposite(root, {}, name("cover"));

    printer->holdPrints = true;
    QTest::mouseClick(qr->findChild<QPushButton *>("storeQrPrint"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return printer->waiting == 1; }));
    testing_support::spinFor(std::chrono::milliseconds(100));
    render_util::saveComposite(root, {}, name("busy"));
    printer->release();
    ASSERT_TRUE(pollUntil([&] { return !qr->busy(); }));

    if (GetParam().width() != 1280) return;
    // The saved picture, and the printed page drawn by poppler.
    const std::optional<QByteArray> png = qr->captureCardPng();
    ASSERT_TRUE(png);
    const QString dir = render_util::renderDir();
    QFile card(QDir(dir).filePath("i70-store-qr-card.png"));
    ASSERT_TRUE(card.open(QIODevice::WriteOnly));
    card.write(*png);
    card.close();
    ASSERT_EQ(printer->jobs.size(), 1u);
    const QString pdfPath = QDir(dir).filePath("i70-store-qr-page.pdf");
    QFile pdf(pdfPath);
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write(printer->jobs.front().pdf);
    pdf.close();
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    EXPECT_EQ(QProcess::execute("pdftoppm",
                                {"-r", "100", "-png", "-singlefile", pdfPath, QDir(dir).filePath("i70-store-qr-page")}),
              0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, StoreQrRender, ::testing::Values(QSize(1280, 800), QSize(1920, 1080)),
                         [](const auto &info) { return std::to_string(info.param.width()); });

} // namespace store_qr_render_test

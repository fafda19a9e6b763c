// Offscreen pictures of the quick-add form for a person to look at, in both modes at
// 1280x800 and 1920x1080: empty, with field errors, with the tax card open and with two
// photos (written under the temp folder's zentora_renders). Run with
// --gtest_also_run_disabled_tests.
#include "../../../../core/widgets/render_util.h"
#include "core/theme/app_theme.h"
#include "product_quick_add_fixture.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_image_editor.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>

namespace product_quick_add_render_test {

using namespace quick_add_test;
using namespace std::chrono_literals;

namespace {

// Draws a filled circle, 160 across, centred on a 240 square (40 + 160 + 40) and returns it as
// JPEG bytes. The same bytes serve as file content and as an answer of the fake editor.
QByteArray photo(QColor a, QColor b) {
    QImage image(240, 240, QImage::Format_RGB32);
    image.fill(a);
    QPainter p(&image);
    p.setBrush(b);
    p.setPen(Qt::NoPen);
    p.drawEllipse(40, 40, 160, 160);
    // Painting ends before the encoding below, so no painter is still active on the image.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// The parameter is the window size: each test runs once per size, and the size also goes into the
// picture names.
class ProductQuickAddRender : public QuickAddFixture, public ::testing::WithParamInterface<QSize> {
protected:
    void SetUp() override {
        AppTheme::light().apply(qApp);
        QuickAddFixture::SetUp();
        seedCatalog();
        root->resize(GetParam());
    }
    // For example "i55-quick-add-pos-tax-1280". The two-argument call fills %1 and %2 and leaves
    // %3 for the width. The height is not in the name, so two sizes of equal width would overwrite
    // each other's pictures.
    QString name(bool pos, const char *what) const {
        return QStringLiteral("i55-quick-add-%1-%2-%3")
            .arg(pos ? QStringLiteral("pos") : QStringLiteral("catalog"), QLatin1String(what))
            .arg(GetParam().width());
    }
    // Runs the event loop for a moment first, so pending layout and painting are done. A missing
    // file fails the test but lets the remaining pictures be taken.
    void picture(QWidget *window, const QList<QWidget *> &overlays, const QString &file) {
        testing_support::spinFor(200ms);
        const QString path = render_util::saveComposite(window, overlays, file);
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    }
    // The four pictures of one form: empty, errors, tax open, two photos.
    void walk(bool pos, QWidget *window, const QList<QWidget *> &overlays) {
        picture(window, overlays, name(pos, "empty"));
        // Quantity 0 is refused, and so is the empty name. Nothing is saved, so the same form
        // stays open for the next pictures.
        type("quickAddQuantity", QStringLiteral("0"));
        clickSave();
        picture(window, overlays, name(pos, "errors"));
        type("quickAddName", QStringLiteral("Cotton T-Shirt"));
        type("quickAddQuantity", QStringLiteral("2"));
        // 200 against a cost of 150 also brings up the margin line: (200 - 150) / 200 = 25.00%.
        type("quickAddPrice", QStringLiteral("200"));
        type("quickAddCost", QStringLiteral("150"));
        QTest::mouseClick(taxMode("quickAddTaxExclusive"), Qt::LeftButton);
        if (auto *scroll = form->findChild<QScrollArea *>()) scroll->ensureWidgetVisible(taxMode("quickAddTaxExclusive"));
        picture(window, overlays, name(pos, "tax"));

        // Both fakes must be in place before the photo button is clicked, and they last until the
        // end of this method. The one queued answer holds two paths, so a single pick delivers
        // both photos.
        testing_support::FileDialogsScope dialogs;
        dialogs.fake->imagesAnswers.push_back({QStringLiteral("/tmp/a.jpg"), QStringLiteral("/tmp/b.jpg")});
        auto editor = std::make_shared<testing_support::FakeImageEditor>();
        // One answer per picked photo. Both are images, so both photos are kept; std::nullopt
        // would drop one. The form holds the editor's result, not the grey files written below.
        editor->answers = {photo(QColor(0x1B, 0x5E, 0x20), QColor(0xA5, 0xD6, 0xA7)),
                           photo(QColor(0xBF, 0x36, 0x0C), QColor(0xFF, 0xE0, 0xB2))};
        testing_support::ScopedImageEditor scope(editor);
        QFile::remove(QStringLiteral("/tmp/a.jpg"));
        QFile::remove(QStringLiteral("/tmp/b.jpg"));
        QFile a(QStringLiteral("/tmp/a.jpg")), b(QStringLiteral("/tmp/b.jpg"));
        a.open(QIODevice::WriteOnly);
        a.write(photo(Qt::gray, Qt::white));
        a.close();
        b.open(QIODevice::WriteOnly);
        b.write(photo(Qt::gray, Qt::white));
        b.close();
        QTest::mouseClick(form->findChild<QToolButton *>(QStringLiteral("quickAddPhotoAdd")), Qt::LeftButton);
        // The photos arrive through the event loop. A failed ASSERT leaves only this method, which
        // is why it is the last step of both tests.
        ASSERT_TRUE(pollUntil([&] { return form->pendingImages().size() == 2; }));
        if (auto *scroll = form->findChild<QScrollArea *>())
            scroll->ensureWidgetVisible(form->findChild<QWidget *>(QStringLiteral("quickAddImages")));
        picture(window, overlays, name(pos, "photos"));
    }
};

} // namespace

TEST_P(ProductQuickAddRender, DISABLED_CatalogMode) {
    auto *frame = new QWidget(root);
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setObjectName(QStringLiteral("renderFrame"));
    // The selector names this one object, so the background does not spread to the child widgets.
    frame->setStyleSheet(QStringLiteral("QWidget#renderFrame { background: %1; }")
                             .arg(AppTheme::hex(AppTheme::light().colors().background)));
    auto *outer = render_util::pageWithAppBar(frame, QStringLiteral("Demo Kirana Store"));
    // Created without a parent; adding it to the layout below gives it one, which then owns it.
    form = new ProductQuickAddPage(kStore, ProductQuickAddPage::Options{});
    outer->addWidget(form, 1);
    frame->resize(GetParam());
    root->show();
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    ASSERT_TRUE(pollUntil([&] { return form->lookupsLoaded(); }));
    walk(false, frame, {});
}

TEST_P(ProductQuickAddRender, DISABLED_PosMode) {
    auto *screen = new QWidget(root);
    screen->setAttribute(Qt::WA_StyledBackground);
    screen->setObjectName(QStringLiteral("renderFrame"));
    screen->setStyleSheet(QStringLiteral("QWidget#renderFrame { background: %1; }")
                              .arg(AppTheme::hex(AppTheme::light().colors().background)));
    render_util::pageWithAppBar(screen, QStringLiteral("Point of Sale"));
    screen->resize(GetParam());
    root->show();
    screen->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    auto posForm = std::make_shared<ProductQuickAddPosForm>();
    // The lambda captures nothing because it is gone after this statement while its coroutine may
    // still be suspended. The parameters live in the coroutine's own frame, so the shared pointer
    // keeps the form object alive until open() finishes.
    async::detached([](std::shared_ptr<ProductQuickAddPosForm> f, QWidget *s) -> QCoro::Task<void> {
        PosQuickAddRequest request{kStore, true, std::nullopt, QStringLiteral("8901234")};
        PosQuickAddForm::OnSaved none;
        co_await f->open(s, std::move(request), std::move(none));
    }(posForm, screen));
    QDialog *dialog = dialogNamed("quickAddDialog");
    ASSERT_NE(dialog, nullptr);
    // The dialog is a window of its own, so the centred point is converted from root's coordinates
    // to the screen's. With a root 1280 wide and a dialog 900 wide, x is 190 from root's left
    // edge.
    dialog->move(root->mapToGlobal(QPoint((root->width() - dialog->width()) / 2, (root->height() - dialog->height()) / 2)));
    // The fixture's helpers work on this member, so it must point at the dialog's page before
    // walk() types into it.
    form = dialog->findChild<ProductQuickAddPage *>();
    ASSERT_TRUE(pollUntil([&] { return form->lookupsLoaded(); }));
    // A grab of root does not contain a separate window, so the dialog is passed as an overlay.
    walk(true, root, {dialog});
}

// The width becomes the test name's suffix, and these must be unique: a further size needs a
// different width.
INSTANTIATE_TEST_SUITE_P(Sizes, ProductQuickAddRender, ::testing::Values(QSize(1280, 800), QSize(1920, 1080)),
                         [](const auto &info) { return std::to_string(info.param.width()); });

} // namespace product_quick_add_render_test

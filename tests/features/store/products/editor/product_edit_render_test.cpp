// Offscreen renders of the product editor at both window sizes, written into the temp
// render folder to look at: a new product beside the sidebar as the shell shows it, a
// step check failing, a save running, and an existing product in its dialog.
#include "../../../../core/widgets/render_util.h"
#include "core/theme/app_theme.h"
#include "features/shell/store_sidebar.h"
#include "data/local/product_image_service.h"
#include "features/store/products/editor/product_edit_description_step.h"
#include "features/store/products/editor/product_edit_dialog.h"
#include "features/store/products/editor/product_edit_photos_step.h"
#include "platform/image_editor.h"
#include "features/store/products/variants/product_variants_grid.h"
#include "features/store/products/variants/product_variants_step.h"
#include "product_edit_fixture.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_image_editor.h"

#include <QDir>
#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace product_edit_render_test {

using namespace product_edit_test;
using namespace std::chrono_literals;

namespace {

// Every test below runs its whole scene once for each size, so whatever one pass leaves behind
// would show up in the renders of the next.
const QSize kSizes[] = {{1280, 800}, {1920, 1080}};

// Gives "1280x800" or "1920x1080" as the end of a file name, so the two sizes do not overwrite
// each other.
QString tag(const QSize &s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }

// Uses the same fixture as the behaviour tests, but its result is pictures. Most assertions just
// make sure a state was reached before it is saved. A pass builds a window, walks the editor
// through its states, then deletes the window and dismisses the snack bar.
class ProductEditRenderTest : public ProductEditFixture {
protected:
    void SetUp() override {
        AppTheme::light().apply(qApp);
        ProductEditFixture::SetUp();
        // Needs the database that the base SetUp has just opened, so it comes last.
        seedCatalog();
    }
    // The shell's frame: an app bar over the sidebar and the editor.
    QWidget *frame(const QSize &size, std::optional<LocalProduct> product = std::nullopt) {
        // The sidebar and the page end up under this widget, so a caller that deletes it takes the
        // whole scene down with it.
        auto *w = new QWidget(root);
        w->setAttribute(Qt::WA_StyledBackground);
        w->setObjectName(QStringLiteral("renderFrame"));
        // The object name in the selector keeps the background on the frame; a plain QWidget rule
        // would also colour the widgets inside it.
        w->setStyleSheet(QStringLiteral("QWidget#renderFrame { background: %1; }")
                             .arg(AppTheme::hex(AppTheme::light().colors().background)));
        auto *outer = render_util::pageWithAppBar(w, QStringLiteral("Demo Kirana Store"));
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        StoreSidebar::Options o;
        o.storeName = QStringLiteral("Demo Kirana Store");
        o.storeId = kStore;
        o.currentSection = StoreNavSection::productAdd;
        row->addWidget(new StoreSidebar(o));
        // Set on the fixture's own member, because helpers such as clickChip and clickForward work
        // on that page.
        editor = new ProductEditPage(kStore, std::move(product));
        row->addWidget(editor, 1);
        outer->addLayout(row, 1);
        root->resize(size);
        w->resize(size);
        root->show();
        w->show();  // a later frame is not shown with its window
        EXPECT_TRUE(QTest::qWaitForWindowExposed(root));
        // Without this wait a render could show the page before its first loads have arrived.
        EXPECT_TRUE(pollUntil([this] { return editor->openingLoadsDone(); }));
        return w;
    }
    // Overlays are windows of their own, such as a dialog, which a render of `w` alone would not
    // contain. The check covers that a file was written, not what it looks like.
    void save(QWidget *w, const QString &name, const QList<QWidget *> &overlays = {}) {
        testing_support::spinFor(300ms);  // animations settle
        const QString path = render_util::saveComposite(w, overlays, name);
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    }
    // Everything of the bottom bar stays in view at this width: Back, eight chips, forward.
    void expectBottomBarFits() {
        auto *scroll = editor->findChild<QScrollArea *>(QStringLiteral("productEditChipScroll"));
        ASSERT_NE(scroll, nullptr);
        // A visible scroll bar would mean that the chips no longer fit beside the two buttons.
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        const QRect page = editor->rect();
        // The button's rectangle is moved into page coordinates before the test. On a page 1000
        // wide, a button 120 wide at x 900 would reach 1020 and fail. The casts give the braced
        // list a single element type.
        for (QWidget *b : {static_cast<QWidget *>(editor->backButton()), static_cast<QWidget *>(editor->forwardButton())})
            EXPECT_TRUE(page.contains(QRect(b->mapTo(editor, QPoint(0, 0)), b->size()))) << b->objectName().toStdString();
    }
};

} // namespace

TEST_F(ProductEditRenderTest, NewProductAFailedCheckAndASaveRunning) {
    for (const QSize &size : kSizes) {
        QWidget *w = frame(size);
        expectBottomBarFits();
        save(w, QStringLiteral("product_edit_new_") + tag(size));

        clickForward();  // no name yet
        // Makes sure the refusal is really on screen, since the next render is meant to show it.
        ASSERT_TRUE(snacks.last());
        save(w, QStringLiteral("product_edit_check_failed_") + tag(size));

        typeName("Masala Tea 250 g");
        // Holding the database keeps the save from finishing, so the spinner stays up while its
        // render is taken.
        holdDatabase();
        clickForward();
        EXPECT_TRUE(editor->forwardSpinnerShown());
        save(w, QStringLiteral("product_edit_saving_") + tag(size));
        releaseDatabase();
        // The held save completes after the release and the editor moves to step index 1, which
        // the file name counts as step 2.
        ASSERT_TRUE(settledOn(1));
        save(w, QStringLiteral("product_edit_step2_") + tag(size));
        clickChip(7);
        save(w, QStringLiteral("product_edit_step8_") + tag(size));
        // Lets the queued save reach the server before the window goes, so the next size does not
        // begin with pushes left over.
        ASSERT_TRUE(pollUntil([this] { return pendingRows() == 0; }));
        delete w;
        // The message is dismissed separately from the window, so it cannot appear in the first
        // render of the next size.
        app_snack_bar::dismiss();
    }
}

TEST_F(ProductEditRenderTest, ExistingProductInItsDialog) {
    const LocalProduct stored = storedProduct({{"id", 905}, {"name", "Assam Tea Gold 1 kg"}, {"category_id", 7},
                                               {"unit_id", 30}});
    for (const QSize &size : kSizes) {
        auto *w = new QWidget(root);
        w->setAttribute(Qt::WA_StyledBackground);
        w->setObjectName(QStringLiteral("renderFrame"));
        w->setStyleSheet(QStringLiteral("QWidget#renderFrame { background: %1; }")
                             .arg(AppTheme::hex(AppTheme::light().colors().background)));
        render_util::pageWithAppBar(w, QStringLiteral("Demo Kirana Store"))->addStretch(1);
        root->resize(size);
        w->resize(size);
        root->show();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
        bool closed = false;
        // The lambda captures nothing and takes all it needs as parameters: those are kept in the
        // coroutine's own frame, while captures would live in the lambda object. `flag` points to
        // a local of this pass, so the dialog must be closed before the pass ends.
        auto wait = [](QWidget *caller, LocalProduct p, bool *flag) -> QCoro::Task<void> {
            co_await ProductEditDialog::edit(caller, kStore, std::move(p));
            *flag = true;
        };
        // Runs up to the open dialog and then returns here. The task is kept in a variable while
        // the test works on the dialog.
        auto running = wait(w, stored, &closed);
        ProductEditDialog *dialog = nullptr;
        // The dialog is found by searching, since edit() hands back no pointer. Hidden ones are
        // skipped, so one left from an earlier pass is not picked up.
        ASSERT_TRUE(pollUntil([&] {
            dialog = nullptr;
            for (auto *d : root->findChildren<ProductEditDialog *>())
                if (d->isVisible()) dialog = d;
            return dialog != nullptr;
        }));
        // Points the fixture at the dialog's page, so the same helpers now drive it.
        editor = dialog->page();
        ASSERT_TRUE(pollUntil([this] { return editor->openingLoadsDone(); }));
        expectBottomBarFits();
        save(w, QStringLiteral("product_edit_dialog_") + tag(size), {dialog});
        clickChip(3);
        clickForward();  // no price: the bar shows inside the dialog
        save(w, QStringLiteral("product_edit_dialog_check_failed_") + tag(size), {dialog});
        QTest::keyClick(dialog, Qt::Key_Escape);
        // Escape ends the dialog, the coroutine resumes and sets `closed`. Waiting for it here
        // keeps that write from happening after the variable is gone.
        ASSERT_TRUE(pollUntil([&] { return closed; }));
        delete w;
        app_snack_bar::dismiss();
    }
}

namespace {

// A photo with something to see: a diagonal gradient between two colours.
QByteArray photoBytes(QColor from, QColor to) {
    QImage image(480, 360, QImage::Format_RGB32);
    QPainter p(&image);
    // Runs from the top left corner to the bottom right one, so a stretched, cropped or turned
    // thumbnail is easy to spot.
    QLinearGradient g(0, 0, 480, 360);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(image.rect(), g);
    p.setBrush(QColor(255, 255, 255, 160));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(240, 180), 90, 90);
    // The painter has to be finished before the image is read for encoding.
    p.end();
    return platform::image_edit::encodeJpeg(image);
}

} // namespace

TEST_F(ProductEditRenderTest, PhotosPendingUploadedAndBusy) {
    const QString folder = QDir(env.dataDir()).filePath(QStringLiteral("product_images/7/905"));
    QDir().mkpath(folder);
    // Writes the picture and returns its full path, so the list below can create each file in the
    // same line as its entry.
    auto file = [&](const QString &name, QColor a, QColor b) {
        QFile f(QDir(folder).filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(photoBytes(a, b));
        return QDir(folder).filePath(name).toStdString();
    };
    const std::string url = server.putUpload("p905_3.jpg", photoBytes(QColor(0x8E, 0x24, 0xAA), QColor(0xFF, 0xB3, 0x00)));
    // One entry for each way a tile can look: uploaded with a file, pending with a file, known by
    // its address alone, and with neither file nor address.
    const std::vector<ProductImageRef> list = {
        {"p905_1.jpg", file("p905_1.jpg", QColor(0x1B, 0x5E, 0x20), QColor(0xA5, 0xD6, 0xA7)), "https://cdn.example/1.jpg",
         false},
        {"local_1772359200000.jpg", file("local_1772359200000.jpg", QColor(0xBF, 0x36, 0x0C), QColor(0xFF, 0xE0, 0xB2)),
         std::nullopt, true},
        {"p905_3.jpg", std::nullopt, url, false},
        {"gone.jpg", std::nullopt, std::nullopt, false},
    };
    const LocalProduct stored = storedProduct({{"id", 905}, {"name", "Assam Tea Gold 1 kg"},
                                               {"images_json", product_image_detail::encodeList(list)}});
    // Uploads refused: the pending photo stays pending for every size.
    server.store(kStore).refusedOps["product.image.add"] = "Not now";
    testing_support::FileDialogsScope dialogs;
    auto fakeEditor = std::make_shared<testing_support::FakeImageEditor>();
    testing_support::ScopedImageEditor editorScope(fakeEditor);
    for (const QSize &size : kSizes) {
        QWidget *w = frame(size, stored);
        clickChip(rules::kPhotosStep);
        // The third photo comes over the network, so its picture is waited for; otherwise its tile
        // could be rendered while still loading.
        ASSERT_TRUE(pollUntil([this, &list] {
            const auto shown = editor->photos()->pictureOf(list[2]);
            return editor->photos()->images().size() == 4 && shown && !shown->isNull();
        }));
        save(w, QStringLiteral("product_edit_photos_") + tag(size));

        // The keyboard on a photo's edit button.
        auto *edit = editor->stepBodyWidget()->findChild<QWidget *>(product_edit_photos::editName(1));
        ASSERT_NE(edit, nullptr);
        // The Tab reason makes this count as keyboard focus, so a style that marks it differently
        // from a mouse click shows its mark.
        edit->setFocus(Qt::TabFocusReason);
        save(w, QStringLiteral("product_edit_photos_focus_") + tag(size));

        // Busy: a photo being stored.
        dialogs.fake->imagesAnswers.push_back({QString::fromStdString(*list[0].local)});
        fakeEditor->answers = {photoBytes(Qt::darkBlue, Qt::cyan)};
        // Holds the database as soon as the image editor opens, so storing the photo stalls and
        // the busy tile can be rendered.
        fakeEditor->onOpened = [this](const QString &) { holdDatabase(); };
        auto *add = editor->stepBodyWidget()->findChild<QAbstractButton *>(QString::fromLatin1(product_edit_photos::kAddTileName));
        ASSERT_NE(add, nullptr);
        QTest::mouseClick(add, Qt::LeftButton);
        ASSERT_TRUE(pollUntil([this] { return editor->photos()->photoBusy(); }));
        save(w, QStringLiteral("product_edit_photos_busy_") + tag(size));
        releaseDatabase();
        ASSERT_TRUE(pollUntil([this] { return !editor->photos()->photoBusy(); }));
        // The hook would hold the database again at any later opening, so it is taken away once
        // the busy render is done.
        fakeEditor->onOpened = nullptr;
        // The photo just added goes again, so the next size starts from the same list.
        const ProductImageRef added = editor->photos()->images().back();
        // The name is read from the step's list, where a new photo stands last, because it is made
        // up at the time of adding.
        awaitOrFail(ProductImageService().removeLocal(added.name, 905, kStore));
        delete w;
        app_snack_bar::dismiss();
    }
}

TEST_F(ProductEditRenderTest, DescriptionOnlineOfflineAndWorking) {
    const LocalProduct stored = storedProduct(
        {{"id", 905},
         {"name", "Assam Tea Gold 1 kg"},
         {"description", "<h3>Assam Tea Gold</h3>\n<p>Strong, malty <b>CTC</b> tea from upper Assam.</p>\n"
                         "<ul><li>Rich colour</li><li>Brews in 3 minutes</li></ul>"}});
    for (const QSize &size : kSizes) {
        QWidget *w = frame(size, stored);
        clickChip(rules::kDescStep);
        save(w, QStringLiteral("product_edit_desc_") + tag(size));

        monitor->goOffline();
        // The monitor reports the change, but the page follows the connectivity object, which may
        // take it over a little later.
        ASSERT_TRUE(pollUntil([this] { return !connectivity->isOnline(); }));
        save(w, QStringLiteral("product_edit_desc_offline_") + tag(size));
        monitor->goOnline();
        ASSERT_TRUE(pollUntil([this] { return connectivity->isOnline(); }));

        std::function<void()> release;
        FakeMarketplace::Script held = FakeMarketplace::ok(Json{{"html", "<p>Tidy</p>"}});
        // The fake server hands over a function instead of replying, and the request stays open
        // until that function is called. The "working" state therefore lasts as long as the render
        // needs.
        held.hold = [&release](std::function<void()> r) { release = std::move(r); };
        server.store(kStore).beautifyReply = held;
        auto *button = editor->stepBodyWidget()->findChild<QPushButton *>(QString::fromLatin1(product_edit_description::kBeautifyButton));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        // `release` is filled when the request has arrived, so the page is certainly waiting for
        // its reply from here on.
        ASSERT_TRUE(pollUntil([&] { return release != nullptr; }));
        save(w, QStringLiteral("product_edit_desc_working_") + tag(size));
        release();
        // The reply has to be handled before the page is deleted below.
        ASSERT_TRUE(pollUntil([this] { return !editor->description()->beautifying(); }));
        // Takes the held script away, so it cannot answer a request in the next pass through a
        // `release` that no longer exists.
        server.store(kStore).beautifyReply.reset();
        ASSERT_TRUE(pollUntil([this] { return pendingRows() == 0; }));
        delete w;
        app_snack_bar::dismiss();
    }
}

TEST_F(ProductEditRenderTest, VariantsStepPlainWithSixOptionsAndWithATextDialog) {
    namespace grid = product_variants_grid;
    int64_t id = 930;
    for (const QSize &size : kSizes) {
        // Each size gets its own product, 931 and then 932. The first pass stores options, so a
        // shared product would open the second "plain" render with a filled grid.
        const LocalProduct stored = storedProduct({{"id", ++id}, {"name", "Cotton Kurta"}, {"stock", 12.0},
                                                   {"stock_alert", 3.0}, {"price", 499.0}});
        QWidget *w = frame(size, stored);
        clickChip(rules::kStockStep);
        auto *variants = editor->stepBodyWidget()->findChild<ProductVariantsStep *>();
        ASSERT_NE(variants, nullptr);
        // The options load separately from the page, and switching variants on before they are
        // there would act on an incomplete model.
        ASSERT_TRUE(pollUntil([&] { return variants->model().loaded(); }));
        save(w, QStringLiteral("product_variants_plain_") + tag(size));

        QTest::mouseClick(variants->variantsSwitch(), Qt::LeftButton);
        ProductVariantsModel &m = variants->model();
        m.setAxisValuesText(0, "S, M, L");
        m.addAxis();
        m.setAxisNameText(1, "Color");
        m.setAxisValuesText(1, "Red, Blue");
        QTest::mouseClick(variants->rebuildButton(), Qt::LeftButton);
        // Three sizes times two colours give 6 options. The wait also covers the saving, so the
        // ids read below are those of the stored options.
        ASSERT_TRUE(pollUntil([&] { return m.options().size() == 6 && !m.saving(); }));
        for (size_t i = 0; i < m.options().size(); ++i) {
            const int64_t option = m.options()[i].id;
            // The rows get the stocks 4 to 9, and below them SKUs built from the option names, so
            // each row looks different in the render.
            m.typeInCell(product_variants::fieldKey(option, product_variants::Field::stock), std::to_string(4 + i));
            m.typeInCell(product_variants::fieldKey(option, product_variants::Field::sku),
                         "KURTA-" + product_variants::displayName(m.options()[i].name));
        }
        m.setCellText(product_variants::fieldKey(m.options()[0].id, product_variants::Field::desc), "Soft cotton");
        save(w, QStringLiteral("product_variants_grid_") + tag(size));

        // The page scrolled down to the grid, the grid scrolled to its last column.
        auto *body = editor->findChild<QScrollArea *>(QStringLiteral("productEditBody"));
        ASSERT_NE(body, nullptr);
        body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
        variants->grid()->horizontalScrollBar()->setValue(variants->grid()->horizontalScrollBar()->maximum());
        // Selects the second row's stock cell, so the render also shows how the current cell is
        // marked.
        variants->grid()->setCurrentIndex(variants->grid()->model()->index(1, grid::stock));
        variants->grid()->setFocus();
        save(w, QStringLiteral("product_variants_grid_scrolled_") + tag(size));

        variants->grid()->horizontalScrollBar()->setValue(0);
        variants->activateCell(0, grid::description);
        QDialog *dialog = nullptr;
        // The text dialog is a window of its own and not a child of the step, so it is found among
        // the top-level widgets by its object name.
        ASSERT_TRUE(pollUntil([&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->objectName() == product_variants_step::kDialogName && top->isVisible())
                    dialog = qobject_cast<QDialog *>(top);
            return dialog != nullptr;
        }));
        save(w, QStringLiteral("product_variants_dialog_") + tag(size), {dialog});
        dialog->reject();
        // The dialog must be closed before the window under it is deleted.
        ASSERT_TRUE(pollUntil([&] { return !dialog->isVisible(); }));
        delete w;
        app_snack_bar::dismiss();
    }
}

} // namespace product_edit_render_test

// Offscreen renders of the product editor at both window sizes, written into the temp
// render folder to look at: a new product beside the sidebar as the shell shows it, a
// step check failing, a save running, and an existing product in its dialog.
#include "../../../core/widgets/render_util.h"
#include "core/theme/app_theme.h"
#include "features/shell/store_sidebar.h"
#include "features/store/products/product_edit_dialog.h"
#include "features/store/products/product_variants_grid.h"
#include "features/store/products/product_variants_step.h"
#include "product_edit_fixture.h"

#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>

using namespace product_edit_test;
using namespace std::chrono_literals;

namespace {

// The tests loop over these sizes within one fixture, so each pass has to delete its frame and
// dismiss the snack bar before the next begins.
const QSize kSizes[] = {{1280, 800}, {1920, 1080}};

// Makes the file name ending, such as 1280x800, that keeps the pictures of the two sizes apart.
QString tag(const QSize &s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }

class ProductEditRenderTest : public ProductEditFixture {
protected:
    void SetUp() override {
        // The theme is applied before the base set-up, so widgets created from then on start out
        // with it.
        AppTheme::light().apply(qApp);
        ProductEditFixture::SetUp();
        seedCatalog();
    }
    // The shell's frame: an app bar over the sidebar and the editor.
    QWidget *frame(const QSize &size, std::optional<LocalProduct> product = std::nullopt) {
        // The frame is a child of root, but the test deletes it at the end of each pass; root
        // itself stays for the next size.
        auto *w = new QWidget(root);
        w->setAttribute(Qt::WA_StyledBackground);
        w->setObjectName(QStringLiteral("renderFrame"));
        // The selector names this one object, so the background does not spread to the sidebar and
        // editor inside it.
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
        // Without a product the page opens as a new one. The inherited editor pointer is set to
        // the newest page here, and the checks and clicks of the test work through it.
        editor = new ProductEditPage(kStore, std::move(product));
        row->addWidget(editor, 1);
        outer->addLayout(row, 1);
        root->resize(size);
        w->resize(size);
        root->show();
        w->show();  // a later frame is not shown with its window
        EXPECT_TRUE(QTest::qWaitForWindowExposed(root));
        // The page's opening loads must be over before a picture or click. EXPECT is used because
        // an ASSERT cannot return from a function that gives back a value.
        EXPECT_TRUE(pollUntil([this] { return editor->openingLoadsDone(); }));
        return w;
    }
    // Pictures w with any dialogs given as overlays drawn over it. A dialog is a window of its
    // own, so it has to be passed to appear.
    void save(QWidget *w, const QString &name, const QList<QWidget *> &overlays = {}) {
        testing_support::spinFor(300ms);  // animations settle
        const QString path = render_util::saveComposite(w, overlays, name);
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    }
    // Everything of the bottom bar stays in view at this width: Back, eight chips, forward.
    void expectBottomBarFits() {
        auto *scroll = editor->findChild<QScrollArea *>(QStringLiteral("productEditChipScroll"));
        ASSERT_NE(scroll, nullptr);
        // A hidden horizontal scroll bar shows that the chips fit the width without scrolling.
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        const QRect page = editor->rect();
        // Each button's rectangle is converted to the editor's coordinates and must lie wholly
        // inside it, so a button cut off at the edge fails too.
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
        // Checks that the refused step raised its message, which the picture is meant to show.
        ASSERT_TRUE(snacks.last());
        save(w, QStringLiteral("product_edit_check_failed_") + tag(size));

        typeName("Masala Tea 250 g");
        // The database is held before the click, so the save it starts cannot finish and the
        // spinner stays up for the picture. Releasing it afterwards lets the editor move on.
        holdDatabase();
        clickForward();
        EXPECT_TRUE(editor->forwardSpinnerShown());
        save(w, QStringLiteral("product_edit_saving_") + tag(size));
        releaseDatabase();
        // Steps count from 0 while the pictures count from 1: step 1 is saved as step2, and chip 7
        // below as step8.
        ASSERT_TRUE(settledOn(1));
        save(w, QStringLiteral("product_edit_step2_") + tag(size));
        clickChip(7);
        save(w, QStringLiteral("product_edit_step8_") + tag(size));
        // The pass ends only when no pending rows are left, so work from this product does not run
        // on into the next size.
        ASSERT_TRUE(pollUntil([this] { return pendingRows() == 0; }));
        delete w;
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
        // Only a stretch goes under the app bar, as the dialog itself brings the editor.
        render_util::pageWithAppBar(w, QStringLiteral("Demo Kirana Store"))->addStretch(1);
        root->resize(size);
        w->resize(size);
        root->show();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
        bool closed = false;
        // The coroutine takes what it needs as parameters, which live in its own frame across the
        // wait, whereas captures would stay in the lambda object. The flag turns true once edit
        // has returned, which is how the test sees the dialog close.
        auto wait = [](QWidget *caller, LocalProduct p, bool *flag) -> QCoro::Task<void> {
            co_await ProductEditDialog::edit(caller, kStore, std::move(p));
            *flag = true;
        };
        auto running = wait(w, stored, &closed);
        ProductEditDialog *dialog = nullptr;
        // The pointer is cleared on each try, so it ends up on a dialog that is visible at that
        // moment.
        ASSERT_TRUE(pollUntil([&] {
            dialog = nullptr;
            for (auto *d : root->findChildren<ProductEditDialog *>())
                if (d->isVisible()) dialog = d;
            return dialog != nullptr;
        }));
        // From here the shared helpers, such as clickForward and expectBottomBarFits, act on the
        // dialog's page.
        editor = dialog->page();
        ASSERT_TRUE(pollUntil([this] { return editor->openingLoadsDone(); }));
        expectBottomBarFits();
        save(w, QStringLiteral("product_edit_dialog_") + tag(size), {dialog});
        clickChip(3);
        clickForward();  // no price: the bar shows inside the dialog
        save(w, QStringLiteral("product_edit_dialog_check_failed_") + tag(size), {dialog});
        QTest::keyClick(dialog, Qt::Key_Escape);
        // Waits for the coroutine to get past edit before w is deleted, because w was handed to it
        // as the caller.
        ASSERT_TRUE(pollUntil([&] { return closed; }));
        delete w;
        app_snack_bar::dismiss();
    }
}

TEST_F(ProductEditRenderTest, VariantsStepPlainWithSixOptionsAndWithATextDialog) {
    namespace grid = product_variants_grid;
    // Each size gets a product of its own, 931 and then 932. The second pass thus starts without
    // the options that the first one built, as the plain picture needs.
    int64_t id = 930;
    for (const QSize &size : kSizes) {
        const LocalProduct stored = storedProduct({{"id", ++id}, {"name", "Cotton Kurta"}, {"stock", 12.0},
                                                   {"stock_alert", 3.0}, {"price", 499.0}});
        QWidget *w = frame(size, stored);
        clickChip(rules::kStockStep);
        auto *variants = editor->stepBodyWidget()->findChild<ProductVariantsStep *>();
        ASSERT_NE(variants, nullptr);
        save(w, QStringLiteral("product_variants_plain_") + tag(size));

        QTest::mouseClick(variants->variantsSwitch(), Qt::LeftButton);
        ProductVariantsModel &m = variants->model();
        // Three sizes on the first axis and two colors on the second combine to 3 x 2 = 6 options,
        // the count awaited after the rebuild.
        m.setAxisValuesText(0, "S, M, L");
        m.addAxis();
        m.setAxisNameText(1, "Color");
        m.setAxisValuesText(1, "Red, Blue");
        QTest::mouseClick(variants->rebuildButton(), Qt::LeftButton);
        // Waiting for the save to end as well as for the six options matters because their ids are
        // used as cell keys right below.
        ASSERT_TRUE(pollUntil([&] { return m.options().size() == 6 && !m.saving(); }));
        // Cells are addressed by option id and field, not by grid position. The stocks run from 4
        // for the first option to 9 for the sixth.
        for (size_t i = 0; i < m.options().size(); ++i) {
            const int64_t option = m.options()[i].id;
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
        // Makes row 1's stock cell current and then gives the grid focus, so the picture shows a
        // cell in use.
        variants->grid()->setCurrentIndex(variants->grid()->model()->index(1, grid::stock));
        variants->grid()->setFocus();
        save(w, QStringLiteral("product_variants_grid_scrolled_") + tag(size));

        // Brings the grid back to its first column before row 0's description cell is activated,
        // which opens the text dialog.
        variants->grid()->horizontalScrollBar()->setValue(0);
        variants->activateCell(0, grid::description);
        QDialog *dialog = nullptr;
        // The dialog is looked for among the top-level windows by object name and must be visible,
        // so the poll goes on until it is really shown.
        ASSERT_TRUE(pollUntil([&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->objectName() == product_variants_step::kDialogName && top->isVisible())
                    dialog = qobject_cast<QDialog *>(top);
            return dialog != nullptr;
        }));
        save(w, QStringLiteral("product_variants_dialog_") + tag(size), {dialog});
        dialog->reject();
        // The dialog has to be hidden before its frame is deleted and the next size looks for a
        // dialog of the same name.
        ASSERT_TRUE(pollUntil([&] { return !dialog->isVisible(); }));
        delete w;
        app_snack_bar::dismiss();
    }
}

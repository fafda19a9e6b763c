// Offscreen pictures of the brands page for a person to look at: the demo store's brands,
// the dialog empty, with a picture and with an error, and the refusal bar, at 1280x800
// and 1920x1080 (written under the temp folder's zentora_renders).
#include "../../../core/widgets/render_util.h"
#include "core/widgets/table/table_maker_frame.h"
#include "features/store/catalog/catalog_item_image.h"
#include "features/store/catalog/store_brand_dialog.h"
#include "features/store/catalog/store_brands_page.h"
#include "catalog_page_fixture.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace store_brands_render_test {

using namespace catalog_page_test;

namespace {

// One run per window size, with the size as the test parameter. SetUp builds the root at that
// size, puts the brands page in it and waits for the demo store's 15 brands. The wait is an
// ASSERT, so a load that never finishes stops the run before the test body touches a missing row.
class StoreBrandsRender : public CatalogPageFixture, public ::testing::WithParamInterface<QSize> {
protected:
    void SetUp() override {
        CatalogPageFixture::SetUp();
        QVBoxLayout *fill = renderRoot(GetParam());
        brands = new StoreBrandsPage(kStore, page);
        fill->addWidget(brands);
        ASSERT_TRUE(pollUntil([&] { return !brands->state().loading() && brands->state().recordCount() == 15; }));
    }
    // Only the width goes into the name, so "list" at 1280x800 gives i61-brands-list-1280. Two
    // sizes of equal width would share their names.
    QString name(const char *what) const {
        return QStringLiteral("i61-brands-%1-%2").arg(QLatin1String(what)).arg(GetParam().width());
    }
    BrandDialog *openAdd() {
        QTest::mouseClick(brands->findChild<QPushButton *>("TableMakerAdd"), Qt::LeftButton);
        return centred<BrandDialog>();
    }

    StoreBrandsPage *brands = nullptr;
};

} // namespace

TEST_P(StoreBrandsRender, TheDemoBrandsTheDialogAndTheRefusal) {
    // The logos arrive from the marketplace.
    const QImage none = catalog_item_image::placeholder({40, 40}, 28, false, 4).toImage();
    // The placeholder is compared as an image: row 0 has its logo once its picture differs from
    // it. Each round repaints the viewport, so the cells are drawn while the poll waits.
    ASSERT_TRUE(pollUntil([&] {
        brands->frame()->table()->viewport()->repaint();
        return brands->state().shownCell(0, "Image").image.toImage() != none;
    }));
    // The poll looked at row 0 alone; the other rows get a little longer before the picture.
    testing_support::spinFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(render_util::saveComposite(root, {}, name("list")).isEmpty());

    BrandDialog *d = openAdd();
    ASSERT_TRUE(d);
    render_util::saveComposite(root, {d}, name("dialog-empty"));

    // A picked picture.
    QImage logo(320, 200, QImage::Format_RGB32);
    logo.fill(QColor(0x1565C0));
    QPainter p(&logo);
    p.setBrush(QColor(0xFFB300));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(160, 100), 70, 70);
    // The painter has to let go of the image before the file is written from it.
    p.end();
    const QString picked = QDir(env.dataDir()).filePath("Logo.png");
    logo.save(picked);
    // The answer must be queued before the click that asks for a file.
    files.fake->answers.push_back(picked);
    QTest::mouseClick(d->findChild<QPushButton *>("brandImageButton"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return d->pickedPath().has_value(); }));
    QTest::keyClicks(d->findChild<QLineEdit *>("brandName"), "Himgiri");
    render_util::saveComposite(root, {d}, name("dialog-image"));

    // The taken name.
    QTest::mouseClick(d->findChild<QPushButton *>("dialogSave"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return !d->fieldErrors().isEmpty(); }));
    testing_support::spinFor(std::chrono::milliseconds(60));
    render_util::saveComposite(root, {d}, name("dialog-error"));
    d->reject();
    // The dialog must be gone before the table behind it is clicked.
    ASSERT_TRUE(pollUntil([&] { return !shownDialog<BrandDialog>(); }));

    // A brand the demo's products use cannot go.
    QTableView *table = brands->frame()->table();
    // The row buttons sit in the last column, hence the count less one.
    const int action = brands->frame()->tableModel()->columnCount() - 1;
    int used = -1;
    // Stops at the first row with a product count other than "0"; used stays -1 if there is none,
    // which the next check catches.
    for (int r = 0; r < brands->state().shownRowCount() && used < 0; ++r)
        if (brands->state().shownCellText(r, "Product_Count") != "0") used = r;
    ASSERT_GE(used, 0);
    QWidget *cell = table->indexWidget(brands->frame()->tableModel()->index(used, action));
    ASSERT_TRUE(cell);
    QTest::mouseClick(cell->findChild<QPushButton *>("RowDelete"), Qt::LeftButton);
    ASSERT_TRUE(snacks.last());
    // rfind with position 0 matches only at the start, so the reason after the dash may vary.
    EXPECT_EQ(snacks.last()->text.rfind("Cannot delete \u2014 ", 0), 0u);
    testing_support::spinFor(std::chrono::milliseconds(350));
    render_util::saveComposite(root, {}, name("refusal"));
}

// The width also names each run, and gtest needs those names to differ.
INSTANTIATE_TEST_SUITE_P(Sizes, StoreBrandsRender, ::testing::Values(QSize(1280, 800), QSize(1920, 1080)),
                         [](const auto &info) { return std::to_string(info.param.width()); });

} // namespace store_brands_render_test

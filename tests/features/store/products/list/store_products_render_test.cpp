// Offscreen pictures of the product list for a person to look at: the demo store's 300
// products with an archived row, a few thumbnails and "Created / Updated" shown, each of
// the three questions, and both empty texts, at 1280x800 and 1920x1080 (written under the
// temp folder's zentora_renders).
#include "../../../../core/widgets/render_util.h"
#include "core/widgets/table/table_maker_frame.h"
#include "data/local/app_database.h"
#include "data/local/catalog_repository.h"
#include "data/local/synced_record_repository.h"
#include "features/store/products/list/store_product_prompts.h"
#include "features/store/products/list/store_products_page.h"
#include "features/sync/sync_app_fixture.h"
#include "support/worker_hold.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <future>
#include <optional>

namespace store_products_render_test {

using namespace sync_app_test;

namespace {

// Looks through the application's top-level windows for a visible dialog with the prompt's object
// name and gives null when there is none. picturePrompt uses both answers: it polls for a dialog
// after the click and for null after Cancel.
QDialog *shownPrompt() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w);
            d && d->isVisible() && d->objectName() == QLatin1String(DialogProductPrompts::kDialogName))
            return d;
    return nullptr;
}

// The window size is the test parameter, so each test body runs once per size with a fresh
// fixture. The page fills root without margins, which lets a picture of root show the page edge to
// edge.
class StoreProductsRender : public SyncAppFixture, public ::testing::WithParamInterface<QSize> {
protected:
    void SetUp() override {
        SyncAppFixture::SetUp();
        root->resize(GetParam());
        auto *outer = new QVBoxLayout(root);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(page);
        fill = new QVBoxLayout(page);
        fill->setContentsMargins(0, 0, 0, 0);
    }
    // A failed assertion in picturePrompt can return before its Cancel click. Dialogs still
    // visible are therefore rejected here, before the base fixture takes down what they were
    // opened over.
    void TearDown() override {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) d->reject();
        SyncAppFixture::TearDown();
    }
    // Returns once the first load is over, so a test can read rows or the empty text right away.
    // Data meant for that first load has to be in the database before this call.
    void openPage() {
        products = new StoreProductsPage(kStore, page);
        fill->addWidget(products);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
        ASSERT_TRUE(pollUntil([&] { return !products->state().loading(); }));
    }
    // Builds the picture's name from what it shows and the window width: "list" at 1280x800 gives
    // i60-products-list-1280. The width alone keeps the two sizes from writing over each other.
    QString name(const char *what) const {
        return QStringLiteral("i60-products-%1-%2").arg(QLatin1String(what)).arg(GetParam().width());
    }
    // The row's buttons sit in a widget placed on the last column's cell, so the cell is found
    // through the model index and the button by object name: "Delete" looks for RowDelete. Gives
    // null when the cell has no widget or the row does not offer that button.
    QPushButton *rowButton(int row, const char *which) {
        QAbstractItemModel *model = products->frame()->tableModel();
        QWidget *cell = products->frame()->table()->indexWidget(model->index(row, model->columnCount() - 1));
        return cell ? cell->findChild<QPushButton *>(QString("Row") + which) : nullptr;
    }
    // Asks the row's question, pictures it and cancels it.
    void picturePrompt(int row, const char *button, const char *what) {
        QPushButton *b = rowButton(row, button);
        ASSERT_TRUE(b) << button;
        QTest::mouseClick(b, Qt::LeftButton);
        QDialog *d = nullptr;
        ASSERT_TRUE(pollUntil([&] { return (d = shownPrompt()) != nullptr; }));
        // A top-level dialog is moved in screen coordinates, hence mapToGlobal. It is centred
        // across and has a third of the spare height above it: a 400x200 dialog over 1280x800
        // lands at 440, 200 within root.
        d->move(root->mapToGlobal(QPoint((root->width() - d->width()) / 2, (root->height() - d->height()) / 3)));
        testing_support::spinFor(std::chrono::milliseconds(60));
        render_util::saveComposite(root, {d}, name(what));
        QTest::mouseClick(d->findChild<QPushButton *>(DialogProductPrompts::kCancelName), Qt::LeftButton);
        // Waits until the dialog is gone, because the next call would otherwise take this one for
        // its own question.
        ASSERT_TRUE(pollUntil([&] { return !shownPrompt(); }));
    }

    QVBoxLayout *fill = nullptr;
    StoreProductsPage *products = nullptr;
};

// Saves a 120x120 picture of a rounded shape on a plain ground and returns the path it was given.
// The folder is made first because QImage::save does not create missing folders, and the painter
// is ended before the image is written.
QString writeThumb(const QString &path, QColor back, QColor front) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(120, 120, QImage::Format_RGB32);
    image.fill(back);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(front);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(30, 20, 60, 80), 10, 10);
    p.end();
    image.save(path);
    return path;
}

} // namespace

TEST_P(StoreProductsRender, TheDemoProductsAndTheirQuestions) {
    server.seedDemoCatalog(300);
    awaitOrFail(sync->syncAll(), std::chrono::seconds(60));
    const std::vector<LocalProduct> all = awaitOrFail(CatalogRepository::products(kStore, true));
    // Besides proving that the whole seed arrived, the count makes the fixed indexes 0 to 3 used
    // below valid.
    ASSERT_EQ(all.size(), 300u);
    // A few pictures and a product out of stock.
    const QColor backs[] = {QColor(0xFFF3E0), QColor(0xE3F2FD), QColor(0xE8F5E9)};
    const QColor fronts[] = {QColor(0xEF6C00), QColor(0x1565C0), QColor(0x2E7D32)};
    // Products 0 to 2 each get their own file, p0.png to p2.png, and the path is written straight
    // into the local row. This happens before openPage, so the first load already reads it.
    for (int i = 0; i < 3; ++i) {
        const QString file = writeThumb(QDir(env.dataDir()).filePath(QString("product_images/7/p%1.png").arg(i)),
                                        backs[i], fronts[i]);
        awaitOrFail(AppDatabase::instance().execute("UPDATE catalog_products SET local_image_path = ? WHERE id = ?",
                                                    sqldb::args(file.toStdString(), all[size_t(i)].id)));
    }
    awaitOrFail(AppDatabase::instance().execute("UPDATE catalog_products SET stock = 0 WHERE id = ?",
                                                sqldb::args(all[3].id)));
    openPage();
    // One product archived now (it moves to the top) and the next one sold.
    env.clock()->setMillis(QDateTime::currentMSecsSinceEpoch() + 60000);
    // The id is kept rather than the row number, since archiving moves the product from row 5 to
    // row 0. The check after the reload compares against this id.
    const int64_t archivedId = products->state().shownRecord(5)->id;
    awaitOrFail(CatalogRepository::archiveProductLocal(true, archivedId, kStore));
    awaitOrFail(products->load());
    ASSERT_EQ(products->state().shownRecord(0)->id, archivedId);
    SyncedRecordRepository records;
    // A local order naming row 1's product is what makes that product count as sold. Its Delete
    // button then leads to the archive question instead of the delete one.
    awaitOrFail(records.upsert("orders", kStore, {Json{{"id", 77001},
                                                       {"items", Json::array({{{"product_id", products->state().shownRecord(1)->id}}})}}}));
    // The product asked about for deleting has a long name.
    awaitOrFail(AppDatabase::instance().execute(
        "UPDATE catalog_products SET name = ? WHERE id = ?",
        sqldb::args(std::string("Organic Cold Pressed Extra Virgin Groundnut Oil Family Saver Pack With Free Steel "
                                "Dispenser And Recipe Booklet Limited Festive Edition 5 Litre Jar"),
                    products->state().shownRecord(2)->id)));
    // The order and the long name were written straight to the database, so the list is loaded
    // once more before it is pictured.
    awaitOrFail(products->load());
    products->state().toggleColumn("Created_At", true);
    // The column was switched on in the state, and the rebuild brings the table in line with it.
    // The short spin that follows lets pending layout and paint events run before the picture.
    products->frame()->rebuild();
    testing_support::spinFor(std::chrono::milliseconds(80));
    EXPECT_EQ(products->state().shownCell(0, "Status").badge->text, "Archived");
    render_util::saveComposite(root, {}, name("list"));

    // Row 0 is archived, row 1 was sold, row 2 was never sold.
    picturePrompt(0, "Restore", "restore");
    // The same button is pressed on rows 1 and 2, and only the order written above makes the
    // questions differ.
    picturePrompt(1, "Delete", "archive");
    picturePrompt(2, "Delete", "delete");

    // The Page View menu over the list.
    QTest::mouseClick(products->findChild<QWidget *>("TableMakerPageView"), Qt::LeftButton);
    // Asserted before the picture, so a click that opened nothing fails the test instead of saving
    // a plain list under the menu's name.
    ASSERT_TRUE(products->frame()->pageViewMenuOpen());
    testing_support::spinFor(std::chrono::milliseconds(60));
    render_util::saveComposite(root, {}, name("pageview"));
    products->frame()->closePageViewMenu();

    // Nothing matches.
    products->state().setFieldText("no such product");
    // The text is set, the search run and the frame rebuilt, in that order, before the label is
    // read. The store still has its 300 products, so this text differs from the one for a store
    // with no catalog.
    products->state().runSearch();
    products->frame()->rebuild();
    EXPECT_EQ(products->findChild<QLabel *>("TableMakerEmpty")->text(), "No matching records found");
    render_util::saveComposite(root, {}, name("nomatch"));
}

TEST_P(StoreProductsRender, ALargeStoreWhileItLoadsAndOnceLoaded) {
    constexpr int kMany = 12000;
    const char *const kinds[] = {"Basmati Rice", "Toor Dal", "Green Tea", "Masala Oats", "Mustard Oil", "Wheat Atta"};
    const char *const sizes[] = {"500 g", "1 kg", "5 kg", "1 L"};
    // The rows below go in by plain SQL rather than through the repository, so it is told
    // separately that this store's products change.
    CatalogRepository::markProductsChanged(kStore);
    // One transaction holds all 12000 inserts, which avoids a commit per row and leaves no partly
    // filled store if one fails.
    awaitOrFail(AppDatabase::instance().transaction([&](sqldb::SqlExec &ex) {
                    for (int i = 1; i <= kMany; ++i) {
                        char at[32];
                        // The remainders keep each part in range, and 1 + i % 28 gives a day that
                        // exists in February. For i = 61 the day is 06, the hour 01 and the minute
                        // 01. The text takes 23 characters, so it fits the buffer.
                        std::snprintf(at, sizeof at, "2026-02-%02dT%02d:%02d:00.000", 1 + i % 28, i / 60 % 24, i % 60);
                        // Values follow from i, so both sizes get the same rows. For i = 61 the
                        // name is "Toor Dal 1 kg #61", the stock 61 and the price 101. Each 90th
                        // product has stock 0.
                        ex.execute("INSERT INTO catalog_products (id, store_id, name, sku, stock, price, published, "
                                   "category_name, brand_name, updated_at, synced_at) "
                                   "VALUES (?, ?, ?, ?, ?, ?, 1, 'Grocery', 'Velmora', ?, 't')",
                                   sqldb::args(i, kStore,
                                               std::string(kinds[i % 6]) + " " + sizes[i % 4] + " #" + std::to_string(i),
                                               std::to_string(kStore) + "-" + std::to_string(i), double(i % 90),
                                               40.0 + i % 300, std::string(at)));
                    }
                }),
                std::chrono::seconds(60));
    // The worker is held once the first rows show, for the picture of the list loading.
    testing_support::WorkerHold hold;
    QObject holding;  // the connection below goes before the hold it names
    products = new StoreProductsPage(kStore, page);
    // Connected before the page is shown and events run, to catch the rebuild that shows the first
    // rows while more are still arriving.
    QObject::connect(products->frame(), &TableMakerFrame::rebuilt, &holding, [&] {
        if (products->state().arriving()) hold.hold();
    });
    QSignalSpy loads(products->frame(), &TableMakerFrame::loadEnded);
    fill->addWidget(products);
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    // From here the held worker cannot deliver more rows, so the loading picture does not depend
    // on how fast the machine is.
    ASSERT_TRUE(pollUntil([&] { return hold.held(); }, std::chrono::seconds(60)));
    testing_support::spinFor(std::chrono::milliseconds(60));
    EXPECT_TRUE(products->findChild<QLabel *>("TableMakerStatus")->text().endsWith("loading\u2026"));
    render_util::saveComposite(root, {}, name("large-loading"));
    hold.release();
    // The spy was set up before the page was shown, so a count of exactly 1 means the interrupted
    // load finished and no second one ended meanwhile.
    ASSERT_TRUE(pollUntil([&] { return loads.count() == 1; }, std::chrono::seconds(60)));
    testing_support::spinFor(std::chrono::milliseconds(60));
    EXPECT_EQ(products->findChild<QLabel *>("TableMakerStatus")->text(), "12000 product(s) on this device");
    render_util::saveComposite(root, {}, name("large-loaded"));
}

// Nothing is seeded or synced here, so the page opens on an empty store and has to point to the
// sync instead of saying that no records match.
TEST_P(StoreProductsRender, NoCatalogBeforeTheFirstSync) {
    openPage();
    EXPECT_EQ(products->findChild<QLabel *>("TableMakerEmpty")->text(), "No catalog yet. Click Sync All in the top bar.");
    render_util::saveComposite(root, {}, name("nocatalog"));
}

// Names each run by its width, such as 1280. Test names must be unique within the suite and may
// hold only letters, digits and underscores, which a bare width satisfies.
INSTANTIATE_TEST_SUITE_P(Sizes, StoreProductsRender, ::testing::Values(QSize(1280, 800), QSize(1920, 1080)),
                         [](const auto &info) { return std::to_string(info.param.width()); });

} // namespace store_products_render_test

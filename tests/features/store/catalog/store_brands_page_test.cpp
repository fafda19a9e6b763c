// The brands page: its table rules on the table maker core, the kept image and its data
// URI, the payloads of a save, and the page driven through its real widgets over the
// local database, the mutation helper and the fake marketplace.
#include "core/widgets/table/table_maker_frame.h"
#include "data/local/catalog_repository.h"
#include "features/store/catalog/catalog_item_image.h"
#include "features/store/catalog/store_brand_dialog.h"
#include "features/store/catalog/store_brands_page.h"
#include "features/sync/mutation_helper.h"
#include "catalog_page_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace store_brands_page_test {

using namespace table_maker;
using namespace catalog_page_test;
using namespace store_brands_detail;
namespace img = catalog_item_image;

namespace {

// Checks the brands page from the inside out: first the table rules on bare rows, then the image
// copy and the save payload as plain functions, and last the whole page with real clicks and keys.
// The page tests seed the local tables before opening the page, act on its widgets, and then poll
// until the queue, the database or the fake marketplace shows the result. A frozen clock makes the
// names of copied images predictable. Work started by a click may end later, so results are
// awaited, and a short spin comes before some checks that nothing happened.
Json brand(int64_t id, const std::string &name, int64_t count = 0) {
    Json b = Json::object();
    b["id"] = id;
    b["name"] = name;
    b["product_count"] = count;
    return b;
}

// Uses the page's own config and cell texts, so these rules are tested as the page applies them,
// without a window or a database.
std::unique_ptr<TableMaker<Json>> core(std::vector<Json> rows) { return tableCore(config(), cellText, std::move(rows)); }

} // namespace

// ---- The table rules --------------------------------------------------------------

TEST(StoreBrandsRules, ColumnsSearchAndDefaults) {
    auto t = core({});
    const TableMakerConfig &c = t->config();
    QStringList shown;
    for (const auto *col : t->shownColumns()) shown << col->key;
    EXPECT_EQ(shown.join(','), "Image,Brand_Name,Brand_Name_Local,Description,Product_Count");
    EXPECT_EQ(c.actionLabel, "Action");
    EXPECT_EQ(c.actionWidth, 110);
    // The five shown columns add up to 812; with the 126 in front the table is 938 wide. That 126
    // is 16 more than actionWidth, so changing either figure alone breaks one of these checks.
    EXPECT_EQ(t->tableWidth(), 126 + 72 + 180 + 180 + 250 + 130);
    EXPECT_EQ(t->pageSize(), 10);
    EXPECT_EQ(t->sortColumn(), "Brand_Name");
    EXPECT_EQ(t->sortDirection(), "A");
    EXPECT_EQ(t->operatorKey(), "like");
    EXPECT_EQ(c.addLabel, "+ Add New Brand");
    EXPECT_EQ(t->searchHint(), "Search Brand Name..");
    t->setSearchColumn("Brand_Name_Local");
    EXPECT_EQ(t->searchHint(), "Search Local Name..");
    // Only the product count compares as a number; the other search columns compare as text.
    for (const auto &s : c.searchColumns) {
        t->setSearchColumn(s.key);
        EXPECT_EQ(t->searchColumnNumeric(), s.key == "Product_Count") << s.key.toStdString();
    }
    // An unknown column key falls back to the brand name rather than leaving the search without a
    // column.
    t->setSearchColumn("Gone");
    EXPECT_EQ(t->searchColLabel(), "Brand Name");
    // The last ticked column stays.
    for (const auto &col : c.columns)
        if (col.key != "Description") t->toggleColumn(col.key, false);
    // The loop above hid the other columns, so hiding this one is refused: the call gives false
    // and the column stays visible.
    EXPECT_FALSE(t->toggleColumn("Description", false));
    EXPECT_TRUE(t->colVisible("Description"));
}

TEST(StoreBrandsRules, PagingOfElevenAndOfNone) {
    std::vector<Json> rows;
    // Names run from "Brand 101" to "Brand 111", all with three digits, so name order and id order
    // agree.
    for (int i = 1; i <= 11; ++i) rows.push_back(brand(i, "Brand " + std::to_string(100 + i)));
    auto t = core(rows);
    EXPECT_EQ(t->lastPage(), 2);
    t->nextPage();
    // Eleven rows at ten a page leave one for page 2, which is why the footer reads 11 to 11.
    EXPECT_EQ(t->pageRows().size(), 1u);
    EXPECT_EQ(t->footer().showingText(), "Showing 11 to 11 of 11 entries");

    auto none = core({});
    // No rows still count as one page, numbered 1, with both page buttons off and the range
    // starting at 0 instead of 1.
    const Footer f = none->footer();
    EXPECT_EQ(f.showingText(), "Showing 0 to 0 of 0 entries");
    EXPECT_EQ(f.pageText(), "Page 1 / 1");
    EXPECT_FALSE(f.previousEnabled);
    EXPECT_FALSE(f.nextEnabled);
}

TEST(StoreBrandsRules, SearchAndSort) {
    auto t = core({brand(1, "Samsung", 1000), brand(2, "Himgiri", 12), brand(3, "Tarang", 1000),
                   brand(4, "BIG SAM", 0), brand(5, "Nimbus", 7)});
    struct Case {
        const char *column;
        const char *op;
        const char *query;
        const char *want;  // names in sort order
    };
    // A count is matched by its plain digits, so "1,000" finds nothing while "1000" finds two, and
    // "like" 100 finds the counts that contain it. A query that is no number matches no count. On
    // names, case is ignored, and "greater_than" does not compare by alphabet: "Tarang" comes
    // after "sam" but is not wanted, while both wanted names contain "sam".
    const Case cases[] = {
        {"Product_Count", "equals", "1,000", ""},
        {"Product_Count", "equals", "1000", "Samsung|Tarang"},
        {"Product_Count", "like", "1,0", ""},
        {"Product_Count", "like", "100", "Samsung|Tarang"},
        {"Product_Count", "less_than", "abc", ""},
        {"Product_Count", "greater_than_or_equal_to", "12", "Himgiri|Samsung|Tarang"},
        {"Brand_Name", "greater_than", "sam", "BIG SAM|Samsung"},
        {"Brand_Name", "equals", "nimbus", "Nimbus"},
        {"Brand_Name", "not_equals", "nimbus", "BIG SAM|Himgiri|Samsung|Tarang"},
    };
    // One table serves all cases, so each sets column, operator and text afresh. A search starts
    // from all rows and not from the last result: the second case finds two rows right after the
    // first found none.
    for (const Case &c : cases) {
        t->setSearchColumn(c.column);
        t->setOperator(c.op);
        t->setFieldText(c.query);
        t->runSearch();
        EXPECT_EQ(filteredNames(*t).join('|'), c.want) << c.column << " " << c.op << " " << c.query;
    }

    // Names made of digits sort by value and ahead of words. Plain text order would put "10"
    // before "9". Toggling the sorted column turns the whole order round, words included.
    auto s = core({brand(1, "Alpha"), brand(2, "10"), brand(3, "9")});
    EXPECT_EQ(filteredNames(*s).join('|'), "9|10|Alpha");
    s->toggleSort("Brand_Name");
    EXPECT_EQ(filteredNames(*s).join('|'), "Alpha|10|9");
    // Missing texts read empty, a missing count 0.
    Json bare = Json::object();
    EXPECT_EQ(cellText(bare, "Brand_Name_Local"), "");
    EXPECT_EQ(cellText(bare, "Product_Count"), "0");
    EXPECT_EQ(cellText(bare, "Image"), "");
}

// ---- The kept image --------------------------------------------------------------

TEST(BrandImage, CopyNameExtensionAndDataUri) {
    // The copy's name carries the clock's milliseconds, so the clock is set by hand to make the
    // full path known beforehand.
    testing_support::TestEnv env;
    env.clock()->setMillis(1700000000000);
    const QString src = writePicture(QDir(env.dataDir()).filePath("picked/Logo.PNG"), Qt::red);
    // The path is built as folder, store id, then prefix, time and extension. The extension keeps
    // the case of the picked file, here ".PNG".
    const auto copy = img::persistBrandImage(src, 7, "brand_images", "brand_");
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, QDir(env.dataDir()).filePath("brand_images/7/brand_1700000000000.PNG"));
    EXPECT_TRUE(QFileInfo(*copy).isFile());
    const auto uri = img::brandImageDataUri(*copy);
    ASSERT_TRUE(uri);
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compares against the source file's bytes, not the copy's, which proves that the copy is
    // exact and that the picture is not encoded again. The media type is lower case although the
    // extension is not.
    EXPECT_EQ(*uri, "data:image/png;base64," + QString::fromLatin1(f.readAll().toBase64()));

    // No extension: ".jpg" on the copy, "image/jpeg" in the URI.
    env.clock()->setMillis(1700000000001);
    const QString bare = writePicture(QDir(env.dataDir()).filePath("picked/logo"), Qt::blue);
    const auto bareCopy = img::persistBrandImage(bare, 7, "brand_images", "brand_");
    ASSERT_TRUE(bareCopy);
    EXPECT_TRUE(bareCopy->endsWith("/brand_images/7/brand_1700000000001.jpg"));
    EXPECT_TRUE(img::brandImageDataUri(bare)->startsWith("data:image/jpeg;base64,"));

    // Only the part after the last dot of the file name counts, in either case. A name that starts
    // with its only dot, such as ".png", has no extension, and a dot in a folder name is not one
    // either. Whatever is not listed as png, gif or webp becomes image/jpeg, bmp included.
    const std::pair<const char *, const char *> types[] = {
        {"a.png", "image/png"}, {"a.GIF", "image/gif"},   {"a.webp", "image/webp"}, {"a.jpeg", "image/jpeg"},
        {"a.bmp", "image/jpeg"}, {"a", "image/jpeg"},     {".png", "image/jpeg"},   {"dir.v2/a", "image/jpeg"}};
    for (const auto &[name, type] : types) EXPECT_EQ(img::mediaTypeOf(name), type) << name;

    // An unreadable source gives an empty result from both calls instead of an empty URI or a path
    // to a copy that was never made.
    EXPECT_FALSE(img::brandImageDataUri(QDir(env.dataDir()).filePath("missing.png")));
    EXPECT_FALSE(img::persistBrandImage(QDir(env.dataDir()).filePath("missing.png"), 7, "brand_images", "brand_"));
    // The folder cannot be made: a file stands where it goes.
    QFile blocker(QDir(env.dataDir()).filePath("category_images"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(img::persistBrandImage(src, 7, "category_images", "category_"));

    // Only http and https count as web addresses, whatever the case of the scheme. Local paths,
    // other schemes, data URIs and the empty text do not.
    EXPECT_TRUE(img::isWebAddress("https://cdn.example.com/b.png"));
    EXPECT_TRUE(img::isWebAddress("HTTP://cdn.example.com/b.png"));
    for (const char *no : {"file:///etc/passwd", "/home/a/b.png", "ftp://x/y.png", "", "data:image/png;base64,AA"})
        EXPECT_FALSE(img::isWebAddress(no)) << no;
}

// ---- The payloads of a save ------------------------------------------------------

TEST(BrandPayload, AddAndEditInTheirOrder) {
    // Texts are trimmed, and those left blank are sent as null, not as "". A new brand starts with
    // product_count 0, and without an image neither image key is written.
    const Json add = upsertPayload(std::nullopt, {" Tarang ", "  ", "", std::nullopt, std::nullopt});
    EXPECT_EQ(add.dump(), R"({"name":"Tarang","name_local":null,"description":null,"product_count":0})");

    // The row has a count of 4, which must not show up in the edit payload below: only an add
    // sends product_count.
    Json row = brand(12, "Old", 4);
    row["image"] = "b12.png";
    row["image_url"] = "https://cdn.example.com/b12.png";
    row["local_image_path"] = "/data/brand_images/7/brand_1.png";
    const Json edit =
        upsertPayload(row, {"Tarang", "Local", " Tea ", QString("/data/brand_images/7/brand_1.png"), QString("data:x")});
    // The whole text is compared, so the order of the keys is part of the rule: id first, the
    // edited fields next, then the local image, and last the image and address carried over from
    // the row.
    EXPECT_EQ(edit.dump(),
              R"({"id":12,"name":"Tarang","name_local":"Local","description":"Tea",)"
              R"("local_image_path":"/data/brand_images/7/brand_1.png","Brand_Image":"data:x","image":"b12.png",)"
              R"("image_url":"https://cdn.example.com/b12.png"})");
}

TEST(BrandPayload, KeptImageOfPickedVanishedAndFailedCopies) {
    testing_support::TestEnv env;
    env.clock()->setMillis(1700000000000);
    const QString own = writePicture(QDir(env.dataDir()).filePath("brand_images/7/brand_1.png"), Qt::green);
    // The file holds PNG bytes under a .webp name. The expected image/webp below thus shows that
    // the media type is taken from the name and not from the content.
    const QString picked = writePicture(QDir(env.dataDir()).filePath("picked/new.webp"), Qt::red, "PNG");
    Json row = brand(12, "Old");
    row["local_image_path"] = own.toStdString();

    // A picked file: its copy and the copy's bytes.
    KeptImage k = keepImage(row, picked, 7);
    ASSERT_TRUE(k.path);
    EXPECT_TRUE(k.path->endsWith("brand_images/7/brand_1700000000000.webp"));
    EXPECT_TRUE(k.dataUri->startsWith("data:image/webp;base64,"));
    EXPECT_FALSE(k.copyFailed);

    // Nothing picked: the row's own file.
    k = keepImage(row, std::nullopt, 7);
    EXPECT_EQ(k.path, own);
    EXPECT_TRUE(k.dataUri->startsWith("data:image/png;base64,"));

    // The row's file vanished: the path goes unchanged, without bytes.
    Json gone = row;
    gone["local_image_path"] = QDir(env.dataDir()).filePath("brand_images/7/gone.png").toStdString();
    // An empty path counts as no pick, just like nullopt above.
    k = keepImage(gone, QString(), 7);
    EXPECT_EQ(k.path, QString::fromStdString(gone["local_image_path"]));
    EXPECT_FALSE(k.dataUri);
    // Path and bytes are independent in the payload: with a path but no bytes, Brand_Image is left
    // out altogether and not sent as null, while the path still goes along.
    const Json p = upsertPayload(gone, {"Old", "", "", k.path, k.dataUri});
    EXPECT_EQ(p["local_image_path"], gone["local_image_path"]);
    EXPECT_FALSE(p.contains("Brand_Image"));

    // The copy fails (its store folder is a file): the earlier image stays.
    QFile blocker(QDir(env.dataDir()).filePath("brand_images/8"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Store 8 is blocked, but the row's own file lies under store 7 and can still be read, so its
    // path and bytes come back together with the failure flag.
    k = keepImage(row, picked, 8);
    EXPECT_TRUE(k.copyFailed);
    EXPECT_EQ(k.path, own);
    EXPECT_TRUE(k.dataUri->startsWith("data:image/png;base64,"));
    // A new brand has nothing to fall back to.
    k = keepImage(std::nullopt, picked, 8);
    EXPECT_TRUE(k.copyFailed);
    EXPECT_FALSE(k.path);
    EXPECT_FALSE(k.dataUri);
}

// ---- The page through its widgets ------------------------------------------------

namespace {

// Adds the brand tables and the page's widgets to the shared fixture. Tests seed rows first and
// call openPage afterwards, since the helpers below that read widgets go through page_, which is
// null until then.
class StoreBrandsPageTest : public CatalogPageFixture {
protected:
    // Rows here may leave out store_id; a row meant for another store has to bring its own, as the
    // one for store 8 does.
    static void putBrand(Json row) { put("catalog_brands", std::move(row)); }
    static void putProduct(int64_t id, int64_t brandId) { CatalogPageFixture::putProduct(id, "brand_id", brandId); }
    static std::optional<Json> brandRow(int64_t id) { return rowOf("catalog_brands", id); }

    // Returns after the first load has ended, so tests can read rows at once. A load that never
    // ends is recorded as a failure, but the page is still returned and the test goes on.
    StoreBrandsPage *openPage() {
        page_ = new StoreBrandsPage(kStore, page);
        page_->resize(1200, 700);
        page_->show();
        EXPECT_TRUE(pollUntil([&] { return !page_->state().loading(); }));
        return page_;
    }
    // A label that cannot be found reads "<missing>", so the comparison fails with a clear text
    // instead of crashing on null.
    QString label(const char *name) const {
        auto *l = page_->findChild<QLabel *>(name);
        return l ? l->text() : QStringLiteral("<missing>");
    }
    // The buttons sit in a widget laid over the last column, not in the model. The row is counted
    // on the page now shown, in its sort order, so it is no brand id. Gives null when that row has
    // no such widget.
    QPushButton *rowButton(int row, const char *which) {
        QTableView *table = page_->frame()->table();
        const int action = page_->frame()->tableModel()->columnCount() - 1;
        QWidget *cell = table->indexWidget(page_->frame()->tableModel()->index(row, action));
        return cell ? cell->findChild<QPushButton *>(QString("Row") + which) : nullptr;
    }
    // Clicks the real add button and waits for the dialog to appear. The result is null when it
    // does not, so callers assert before using it.
    BrandDialog *openAddDialog() {
        auto *add = page_->findChild<QPushButton *>("TableMakerAdd");
        EXPECT_TRUE(add);
        if (!add) return nullptr;
        EXPECT_EQ(add->text(), "+ Add New Brand");
        QTest::mouseClick(add, Qt::LeftButton);
        BrandDialog *d = nullptr;
        pollUntil([&] { return (d = shownDialog<BrandDialog>()) != nullptr; });
        return d;
    }
    static void clickSave(QDialog *d) {
        QTest::mouseClick(d->findChild<QPushButton *>("dialogSave"), Qt::LeftButton);
    }
    StoreBrandsPage *page_ = nullptr;
};

} // namespace

TEST_F(StoreBrandsPageTest, ListsTheStoresBrandsPagedAndCountsTheirProducts) {
    // The names run from "Brand 11" to "Brand 21", so sorting by name keeps the ids in order. The
    // stored count of 99 is wrong on purpose, to show whether the page counts for itself.
    for (int i = 1; i <= 11; ++i) putBrand(brand(i, "Brand " + std::to_string(10 + i), 99));
    putBrand(Json{{"id", 50}, {"store_id", 8}, {"name", "Other store"}, {"synced_at", "x"}});
    putProduct(1, 3);
    putProduct(2, 3);
    openPage();
    EXPECT_EQ(label("TableMakerTitle"), "Manage Product Brands");
    EXPECT_EQ(label("TableMakerStatus"), "11 brand(s) on this device");
    EXPECT_EQ(label("TableMakerShowing"), "Showing 1 to 10 of 11 entries");
    // The recount replaced the stale 99s.
    EXPECT_EQ(page_->state().shownCellText(2, "Product_Count"), "2");
    EXPECT_EQ(page_->state().shownCellText(0, "Product_Count"), "0");
    // A missing local name is drawn as a dash, although the cell text used for search and sort is
    // empty.
    EXPECT_EQ(page_->state().shownCell(0, "Brand_Name_Local").text, "\u2014");
    EXPECT_EQ(page_->findChild<QLineEdit *>("TableMakerSearchField")->placeholderText(), "Search Brand Name..");
    QTest::mouseClick(page_->findChild<QWidget *>("TableMakerNext"), Qt::LeftButton);
    EXPECT_EQ(label("TableMakerShowing"), "Showing 11 to 11 of 11 entries");
    EXPECT_EQ(page_->frame()->tableModel()->rowCount(), 1);
    // Tab reaches the row buttons.
    ASSERT_TRUE(rowButton(0, "Edit"));
    EXPECT_TRUE(rowButton(0, "Edit")->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(rowButton(0, "Edit")->toolTip(), "Edit");
    EXPECT_EQ(rowButton(0, "Delete")->toolTip(), "Delete");

    // Another store id reads that store's brands.
    page_->setStoreId(8);
    // The record count is part of the wait because a false loading() alone could still describe
    // the earlier load of eleven rows.
    ASSERT_TRUE(pollUntil([&] { return !page_->state().loading() && page_->state().recordCount() == 1; }));
    EXPECT_EQ(label("TableMakerShowing"), "Showing 1 to 1 of 1 entries");
}

TEST_F(StoreBrandsPageTest, NoBrandsShowsTheEmptyText) {
    openPage();
    auto *body = page_->findChild<QWidget *>("TableMakerBody");
    ASSERT_TRUE(body);
    EXPECT_EQ(label("TableMakerEmpty"), "No matching records found");
    EXPECT_TRUE(page_->findChild<QLabel *>("TableMakerEmpty")->isVisible());
    EXPECT_EQ(label("TableMakerShowing"), "Showing 0 to 0 of 0 entries");
    EXPECT_EQ(label("TableMakerPageText"), "Page 1 / 1");
}

TEST_F(StoreBrandsPageTest, ATakenNameShowsUnderTheFieldUntilItIsTyped) {
    putBrand(brand(5, "Himgiri"));
    openPage();
    BrandDialog *d = openAddDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Add Product Brand");
    EXPECT_EQ(d->width(), BrandDialog::kWidth);
    auto *name = d->findChild<QLineEdit *>("brandName");
    ASSERT_TRUE(pollUntil([&] { return name->hasFocus(); }));
    EXPECT_EQ(d->findChild<QPushButton *>("brandImageButton")->text(), "Add Image");
    // Differs from the stored "Himgiri" in case and outer spaces, and must still count as the same
    // name.
    QTest::keyClicks(name, " himgiri ");
    QTest::keyClick(name, Qt::Key_Return);
    auto *local = d->findChild<QLineEdit *>("brandNameLocal");
    EXPECT_TRUE(local->hasFocus());
    QTest::keyClicks(local, "Local");
    QTest::keyClick(local, Qt::Key_Return);
    auto *description = d->findChild<QPlainTextEdit *>("brandDescription");
    EXPECT_TRUE(description->hasFocus());
    QTest::keyClicks(description, "Cool drinks");
    QTest::keyClick(description, Qt::Key_Return);
    auto *save = d->findChild<QPushButton *>("dialogSave");
    EXPECT_TRUE(save->hasFocus()) << "Enter walks the fields to Save Now";
    QTest::keyClick(save, Qt::Key_Return);

    // Looks at visible labels only, so an error label that is hidden but keeps its text does not
    // count.
    const auto errorShown = [&] {
        for (auto *l : d->findChildren<QLabel *>())
            if (l->isVisible() && l->text() == "A Brand with this name already exists.") return true;
        return false;
    };
    ASSERT_TRUE(pollUntil(errorShown));
    // A refused save leaves the dialog open with every text exactly as typed, even the spaces
    // around the name, so nothing has to be entered again.
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->fieldErrors().value("name"), "A Brand with this name already exists.");
    EXPECT_EQ(name->text(), " himgiri ");
    EXPECT_EQ(local->text(), "Local");
    EXPECT_EQ(description->toPlainText(), "Cool drinks");
    // The error's line makes the window taller: the buttons stay in view without scrolling.
    auto *scroll = d->findChild<QScrollArea *>("brandDialogScroll");
    ASSERT_TRUE(scroll);
    // Polled, since the window may grow only after the error's line has been laid out. Both parts
    // are needed: a scroll range of 0 means that the content fits, and the mapped lower edge of
    // the button proves that it lies inside the dialog.
    EXPECT_TRUE(pollUntil([&] {
        return scroll->verticalScrollBar()->maximum() == 0 &&
               save->mapTo(d, QPoint(0, save->height())).y() <= d->height();
    })) << "dialog " << d->height() << " tall, content wants " << scroll->widget()->sizeHint().height();
    // One more letter makes the name a different one, so the message must go at once, without
    // another save.
    QTest::keyClicks(name, "x");
    EXPECT_FALSE(errorShown());
    EXPECT_TRUE(queued("brand.upsert").empty());

    // Esc closes it without a save.
    QTest::keyClick(name, Qt::Key_Escape);
    ASSERT_TRUE(pollUntil([&] { return !shownDialog<BrandDialog>(); }));
    // Gives a save that was wrongly started time to reach the queue; checking at once could pass
    // too early.
    testing_support::spinFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(queued("brand.upsert").empty());
}

TEST_F(StoreBrandsPageTest, ACancelledDialogAfterAPickCopiesNothing) {
    openPage();
    // The answer must be in place before the image button is clicked, because the fake picker
    // replies from this list.
    files.fake->answers.push_back(writePicture(dataPath("picked/logo.png"), Qt::red));
    BrandDialog *d = openAddDialog();
    ASSERT_TRUE(d);
    QTest::mouseClick(d->findChild<QPushButton *>("brandImageButton"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return d->pickedPath().has_value(); }));
    EXPECT_EQ(d->findChild<QPushButton *>("brandImageButton")->text(), "Change Image");
    QTest::keyClicks(d->findChild<QLineEdit *>("brandName"), "Tarang");
    QTest::mouseClick(d->findChild<QPushButton *>("dialogCancel"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return !shownDialog<BrandDialog>(); }));
    testing_support::spinFor(std::chrono::milliseconds(50));
    // Picking only remembers the path; the copy is made on save. A missing folder shows that no
    // copy was even begun.
    EXPECT_FALSE(QDir(dataPath("brand_images")).exists());
    EXPECT_TRUE(queued("brand.upsert").empty());
    EXPECT_EQ(files.fake->requests, 1);
}

TEST_F(StoreBrandsPageTest, EditSendsItsIdAndTheRowsImageWhoseFileVanished) {
    const QString gone = dataPath("brand_images/7/brand_1.png");  // never written
    Json row = brand(12, "Himgiri", 0);
    row["name_local"] = "Local";
    row["local_image_path"] = gone.toStdString();
    row["image"] = "b12.png";
    // The address and the image name belong to the marketplace's picture. They have to survive an
    // edit that does not touch the image, even though the local file is gone.
    row["image_url"] = server.origin() + "/uploads/b12.png";
    putBrand(row);
    openPage();
    ASSERT_TRUE(rowButton(0, "Edit"));
    QTest::mouseClick(rowButton(0, "Edit"), Qt::LeftButton);
    BrandDialog *d = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (d = shownDialog<BrandDialog>()) != nullptr; }));
    EXPECT_EQ(d->windowTitle(), "Edit Product Brand");
    EXPECT_EQ(d->findChild<QLineEdit *>("brandName")->text(), "Himgiri");
    EXPECT_EQ(d->findChild<QLineEdit *>("brandNameLocal")->text(), "Local");
    EXPECT_EQ(d->findChild<QPushButton *>("brandImageButton")->text(), "Change Image");
    // Saved without changing a field, so a brand must not clash with its own name in the check for
    // taken names.
    clickSave(d);
    ASSERT_TRUE(pollUntil([&] { return queued("brand.upsert").size() == 1; }));
    const Json sent = queued("brand.upsert").front();
    EXPECT_EQ(sent.begin().key(), "id");
    EXPECT_EQ(sent["id"], 12);
    EXPECT_FALSE(sent.contains("product_count"));
    EXPECT_EQ(sent["image"], "b12.png");
    EXPECT_EQ(sent["image_url"], server.origin() + "/uploads/b12.png");
    // The path is sent though its file is missing, and Brand_Image is absent because there are no
    // bytes to read. The local row keeps the path as well.
    EXPECT_EQ(sent["local_image_path"], gone.toStdString());
    EXPECT_FALSE(sent.contains("Brand_Image"));
    EXPECT_EQ(brandRow(12).value()["local_image_path"], gone.toStdString());
}

TEST_F(StoreBrandsPageTest, AFailedCopyKeepsTheEarlierImageAndItsBytes) {
    // The row's image lives in another folder than the one the copy goes to.
    const QString own = writePicture(dataPath("older/brand_1.png"), Qt::green);
    Json row = brand(12, "Himgiri", 0);
    row["local_image_path"] = own.toStdString();
    putBrand(row);
    // A plain file takes the name of the image folder, so the copy has nowhere to go. This is also
    // why the earlier image had to be put under another folder.
    QFile blocker(dataPath("brand_images"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    openPage();
    files.fake->answers.push_back(writePicture(dataPath("picked/new.png"), Qt::red));
    QTest::mouseClick(rowButton(0, "Edit"), Qt::LeftButton);
    BrandDialog *d = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (d = shownDialog<BrandDialog>()) != nullptr; }));
    QTest::mouseClick(d->findChild<QPushButton *>("brandImageButton"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return d->pickedPath().has_value(); }));
    clickSave(d);
    ASSERT_TRUE(pollUntil([&] { return queued("brand.upsert").size() == 1; }));
    const Json sent = queued("brand.upsert").front();
    EXPECT_EQ(sent["local_image_path"], own.toStdString());
    // The bytes are those of the earlier green picture and not of the red one just picked, so path
    // and content stay a pair.
    EXPECT_EQ(sent["Brand_Image"], img::brandImageDataUri(own)->toStdString());
    // Waits for the text of the latest bar, as the notice may come after the change has been
    // queued.
    ASSERT_TRUE(pollUntil([&] { return snacks.last() && snacks.last()->text == kCopyFailedKept.toStdString(); }));
    EXPECT_EQ(brandRow(12).value()["local_image_path"], own.toStdString());
}

TEST_F(StoreBrandsPageTest, ABrandInUseIsNotDeletedAndAnUnusedOneIsAfterYes) {
    putBrand(brand(3, "Used"));
    putBrand(brand(4, "Unused"));
    putProduct(1, 3);
    openPage();
    // Sorted by name: "Unused" first.
    ASSERT_EQ(page_->state().shownCellText(1, "Brand_Name"), "Used");
    QTest::mouseClick(rowButton(1, "Delete"), Qt::LeftButton);
    // Checked right after the click without polling: a brand in use is refused on the spot, before
    // any question is asked. The 1 in the text comes from counting products, since the brand was
    // stored with a count of 0.
    ASSERT_TRUE(snacks.last());
    EXPECT_EQ(snacks.last()->text, "Cannot delete \u2014 1 product(s) use this brand.");
    EXPECT_EQ(snacks.last()->colour, QColor::fromRgba(app_snack_bar::kWarning));
    EXPECT_FALSE(shownDialogNamed("confirmDeleteDialog"));
    EXPECT_TRUE(queued("brand.delete").empty());

    // "Cancel" keeps it.
    QTest::mouseClick(rowButton(0, "Delete"), Qt::LeftButton);
    // Reused for the second question further down, where the poll sets it anew; the first dialog
    // must not be touched after it has closed.
    QDialog *ask = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (ask = shownDialogNamed("confirmDeleteDialog")) != nullptr; }));
    EXPECT_EQ(ask->findChild<QLabel *>("confirmDeleteTitle")->text(), "Are you sure?");
    EXPECT_EQ(ask->findChild<QLabel *>("confirmDeleteText")->text(), "Delete brand \"Unused\"?");
    auto *yes = ask->findChild<QPushButton *>("confirmDelete");
    EXPECT_EQ(yes->text(), "Delete");
    // A modified Enter does not press it.
    yes->setFocus();
    QTest::keyClick(yes, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(yes, Qt::Key_Return, Qt::ControlModifier);
    testing_support::spinFor(std::chrono::milliseconds(30));
    EXPECT_TRUE(ask->isVisible());
    QTest::mouseClick(ask->findChild<QPushButton *>("confirmCancel"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return !shownDialogNamed("confirmDeleteDialog"); }));
    EXPECT_TRUE(brandRow(4));

    // Created only now, so the first load is not counted and the check at the end speaks for the
    // reload after the delete.
    QSignalSpy loads(page_->frame(), &TableMakerFrame::loadEnded);
    QTest::mouseClick(rowButton(0, "Delete"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return (ask = shownDialogNamed("confirmDeleteDialog")) != nullptr; }));
    QTest::mouseClick(ask->findChild<QPushButton *>("confirmDelete"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return page_->state().recordCount() == 1; }));
    ASSERT_EQ(queued("brand.delete").size(), 1u);
    // A delete sends the id and nothing else.
    EXPECT_EQ(queued("brand.delete").front().dump(), R"({"id":4})");
    EXPECT_FALSE(brandRow(4));
    EXPECT_GE(loads.count(), 1);
}

TEST_F(StoreBrandsPageTest, ADeleteThatApplyRefusesStillReloads) {
    putBrand(brand(4, "Unused"));
    openPage();
    // Another brand arrives behind the page's back; the reload after the delete shows it.
    putBrand(brand(5, "Arrived"));
    session->clearSelection();  // apply gives false at once
    QTest::mouseClick(rowButton(0, "Delete"), Qt::LeftButton);
    QDialog *ask = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (ask = shownDialogNamed("confirmDeleteDialog")) != nullptr; }));
    QTest::mouseClick(ask->findChild<QPushButton *>("confirmDelete"), Qt::LeftButton);
    // Two records mean that brand 4 is still there and brand 5 has been read in, which only a
    // reload can bring. A delete that took effect would leave one.
    ASSERT_TRUE(pollUntil([&] { return page_->state().recordCount() == 2; }));
    EXPECT_TRUE(queued("brand.delete").empty());
    EXPECT_TRUE(brandRow(4));
}

// The marketplace side: a new brand with a picture is pushed, the fake keeps the picture as
// an upload, and a later pull leaves the local copy in place.
TEST_F(StoreBrandsPageTest, ANewBrandWithAPictureReachesTheMarketplaceAsAnUpload) {
    // Fixes the time stamp in the name of the kept copy, which is compared in full below.
    env.clock()->setMillis(1772359200000);
    openPage();
    files.fake->answers.push_back(writePicture(dataPath("picked/Tarang.png"), QColor(200, 30, 30)));
    BrandDialog *d = openAddDialog();
    ASSERT_TRUE(d);
    QTest::mouseClick(d->findChild<QPushButton *>("brandImageButton"), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return d->pickedPath().has_value(); }));
    QTest::keyClicks(d->findChild<QLineEdit *>("brandName"), "Tarang");
    clickSave(d);
    ASSERT_TRUE(pollUntil([&] { return page_->state().recordCount() == 1 && !page_->state().loading(); }));
    const QString kept = dataPath("brand_images/7/brand_1772359200000.png");
    EXPECT_TRUE(QFileInfo(kept).isFile());
    // The row's thumbnail is the picture.
    const QImage thumb = page_->state().shownCell(0, "Image").image.toImage();
    // Checked before a pixel is read, because a null image has none. The source is one solid
    // colour, so any inner pixel of the thumbnail must have it whatever the scaling.
    ASSERT_FALSE(thumb.isNull());
    EXPECT_EQ(thumb.pixelColor(20, 20), QColor(200, 30, 30));
    // Looks at the first bar and not the last, since the push that follows may show others.
    EXPECT_EQ(snacks.bars.front().text, MutationHelper::kQueuedText);

    // The marketplace can be inspected only once nothing is pending; before that the brand may not
    // have arrived.
    ASSERT_TRUE(pollUntil([&] { return pendingRows() == 0; }));
    const auto &brands = server.store(kStore).entities.at("brands");
    const auto it = std::find_if(brands.begin(), brands.end(), [](const Json &b) { return b["name"] == "Tarang"; });
    ASSERT_NE(it, brands.end());
    // The device's path and the encoded bytes are for the transfer only. The marketplace keeps
    // neither in its record, just an address to the upload.
    EXPECT_FALSE(it->contains("local_image_path"));
    EXPECT_FALSE(it->contains("Brand_Image"));
    const std::string url = json_util::asText(json_util::get(*it, "image_url")).value_or("");
    // A match at position 0 means that the address starts with the server's upload path.
    EXPECT_EQ(url.rfind(server.origin() + "/uploads/", 0), 0u) << url;
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The text after the last slash names the upload, and its bytes must equal the local copy's:
    // the picture makes the trip unchanged.
    EXPECT_EQ(server.upload(url.substr(url.rfind('/') + 1)), f.readAll());

    // A full sync pulls it back: the server's id and address, the local copy kept.
    awaitOrFail(sync->syncAll(), std::chrono::seconds(30));
    ASSERT_TRUE(pollUntil([&] {
        return !page_->state().loading() && page_->state().recordCount() >= 1 &&
               page_->state().shownCellText(0, "Brand_Name") == "Tarang";
    }));
    // Reads the table itself and not the page, as the id, the path and the address are not all
    // shown in cells.
    const auto rows = awaitOrFail(CatalogRepository::tableRows("catalog_brands", kStore));
    const auto local = std::find_if(rows.begin(), rows.end(), [](const Json &b) { return b["name"] == "Tarang"; });
    ASSERT_NE(local, rows.end());
    // A missing or non-numeric id reads as 0 and fails here, as does a negative one.
    EXPECT_GT(json_util::asInt((*local)["id"]).value_or(0), 0);
    // The marketplace's record has no local path, so the pull must merge into the local row;
    // replacing it would lose the path.
    EXPECT_EQ((*local)["local_image_path"], kept.toStdString());
    EXPECT_EQ((*local)["image_url"], url);
}

} // namespace store_brands_page_test

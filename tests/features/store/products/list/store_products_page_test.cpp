// The product list: its table rules on the table maker core (cell texts, search, sort,
// body cells, thumbnails), the texts of its three questions, and the page driven through
// its real widgets over the local database, the mutation helper and the fake marketplace.
#include "core/theme/app_theme.h"
#include "core/widgets/table/table_maker_frame.h"
#include "data/local/app_database.h"
#include "data/local/catalog_repository.h"
#include "data/local/synced_record_repository.h"
#include "features/store/products/editor/product_edit_dialog.h"
#include "features/store/products/editor/product_edit_page.h"
#include "features/store/products/list/store_product_prompts.h"
#include "features/store/products/list/store_products_page.h"
#include "features/store/products/list/store_products_table.h"
#include "features/sync/mutation_helper.h"
#include "features/sync/sync_app_fixture.h"
#include "support/settle.h"
#include "support/worker_hold.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <future>
#include <optional>

namespace store_products_page_test {

using namespace table_maker;
using namespace sync_app_test;
using namespace store_products_detail;

namespace {

// A record with only the fields the rules need. It starts published and, unless a test sets more,
// has no price and no updated time, so those missing values can be tested by leaving them alone.
LocalProduct product(int64_t id, const std::string &name, std::optional<std::string> updated = std::nullopt) {
    LocalProduct p;
    p.id = id;
    p.storeId = kStore;
    p.name = name;
    p.published = true;
    p.updatedAt = std::move(updated);
    return p;
}

// Builds the table core without a widget, from the same config, cell texts and sort keys the list
// uses. Tests can then check search and order as plain data; the body cells are tested apart from
// it through cellContent.
std::unique_ptr<TableMaker<LocalProduct>> core(std::vector<LocalProduct> rows) {
    TableMakerRowRules<LocalProduct> rules;
    rules.cellText = cellText;
    rules.sortKey = sortKey;
    auto t = std::make_unique<TableMaker<LocalProduct>>(config(), rules);
    t->setStoreId(kStore);
    t->setRecords(std::move(rows));
    return t;
}

// Joins the ids in the order the core holds them after search and sort, so one string compare
// checks both which rows match and how they are ordered.
QString ids(const TableMaker<LocalProduct> &t) {
    QStringList out;
    for (const LocalProduct *p : t.filtered()) out << QString::number(p->id);
    return out.join(',');
}

// Setting the column, operator and text only prepares a search; the rows change when runSearch is
// called.
void search(TableMaker<LocalProduct> &t, const char *column, const char *op, const char *text) {
    t.setSearchColumn(column);
    t.setOperator(op);
    t.setFieldText(text);
    t.runSearch();
}

// One flat colour in a lossless format, so a pixel read back from the decoded picture equals the
// colour that was put in exactly.
QByteArray pictureBytes(QColor colour, const char *format = "PNG") {
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QString writePicture(const QString &path, QColor colour) {
    // QFile creates the file but not the folders above it, so these are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(pictureBytes(colour));
    return path;
}

// The middle pixel is enough to tell the single-colour test pictures and the placeholder apart,
// whatever the edges of a thumbnail look like.
QColor centre(const QPixmap &p) { return p.toImage().pixelColor(p.width() / 2, p.height() / 2); }

} // namespace

// ---- The table rules --------------------------------------------------------------

TEST(StoreProductsRules, ColumnsWidthsSearchColumnsAndDefaults) {
    auto t = core({});
    const TableMakerConfig &c = t->config();
    QStringList all, shown;
    for (const auto &col : c.columns) all << col.key;
    // The config lists all 13 columns, shownColumns only the 9 visible by default. Local_Name,
    // Cost_Price, Unit and Created_At start hidden.
    for (const auto *col : t->shownColumns()) shown << col->key;
    EXPECT_EQ(all.join(','),
              "Image,Product_ID,Product_Name,Local_Name,SKU,Category,Brand,Price,Cost_Price,Stock,Unit,Status,Created_At");
    EXPECT_EQ(shown.join(','), "Image,Product_ID,Product_Name,SKU,Category,Brand,Price,Stock,Status");
    EXPECT_EQ(c.actionLabel, "Action");
    EXPECT_EQ(t->tableWidth(), 1008);
    // Turning on the four hidden columns takes the width from 1008 to 1408, so together they add
    // 400; the columns that were already on add nothing.
    for (const auto &col : c.columns) t->toggleColumn(col.key, true);
    EXPECT_EQ(t->tableWidth(), 1408);
    EXPECT_EQ(t->column("Created_At")->label, "Created / Updated");
    EXPECT_FALSE(t->column("Local_Name")->orderable);
    EXPECT_FALSE(t->column("Unit")->orderable);
    EXPECT_FALSE(t->column("Image")->orderable);

    EXPECT_EQ(t->pageSize(), 25);
    // The default order uses a column that is hidden by default: sorting does not need the column
    // to be shown.
    EXPECT_EQ(t->sortColumn(), "Created_At");
    EXPECT_EQ(t->sortDirection(), "D");
    EXPECT_EQ(t->searchColumn(), "Product_Name");
    EXPECT_EQ(t->operatorKey(), "like");
    EXPECT_EQ(t->searchHint(), "Search..");
    EXPECT_EQ(c.addLabel, "Add");
    EXPECT_EQ(t->prefsKey(), "products_pageview_cols_7");
    QStringList numeric, searchable;
    for (const auto &s : c.searchColumns) {
        searchable << s.key;
        // searchColumnNumeric answers for the column selected at that moment, so each one is
        // selected before it is asked.
        t->setSearchColumn(s.key);
        if (t->searchColumnNumeric()) numeric << s.key;
    }
    EXPECT_EQ(searchable.join(','), "Product_Name,Local_Name,Product_ID,SKU,Category,Brand,Price,Cost_Price,Stock,Unit,Status");
    EXPECT_EQ(numeric.join(','), "Product_ID,Price,Cost_Price,Stock");
}

TEST(StoreProductsRules, CellTexts) {
    struct Sku {
        std::optional<std::string> sku, custom;
        const char *want;
    };
    // Both codes are trimmed before they are compared: " A1 " and "A1" are one code and print
    // once, while "A1" and "B2" are joined. A blank code counts as missing, so two blank ones give
    // an empty text and no stray slash.
    for (const Sku &c : {Sku{" A1 ", "A1", "A1"}, Sku{"A1", "B2", "A1 / B2"}, Sku{"", "B2", "B2"},
                         Sku{std::nullopt, " B2 ", "B2"}, Sku{"A1", std::nullopt, "A1"}, Sku{"  ", "", ""}}) {
        LocalProduct p = product(1, "x");
        p.sku = c.sku;
        p.skuCustom = c.custom;
        EXPECT_EQ(cellText(p, "SKU"), c.want) << c.sku.value_or("<none>") << " / " << c.custom.value_or("<none>");
    }
    // Stock keeps at least one decimal but no padding beyond it: 12 reads "12.0" and 2.25 stays
    // "2.25". Negative zero must lose its sign, and a million must not turn into exponent form.
    const std::pair<double, const char *> stocks[] = {{12, "12.0"},    {12.5, "12.5"},  {0, "0.0"},
                                                      {-0.0, "0.0"},   {-3, "-3.0"},    {0.1, "0.1"},
                                                      {1e6, "1000000.0"}, {2.25, "2.25"}, {0.001, "0.001"}};
    for (const auto &[v, want] : stocks) EXPECT_EQ(stockText(v), want) << v;
    // Money has exactly two decimals and no thousands separators. 2.675 gives "2.67" and not
    // "2.68" because the nearest double lies just below 2.675, so rounding goes down.
    const std::pair<double, const char *> money[] = {
        {1250, "1250.00"}, {1000.5, "1000.50"}, {1234567.891, "1234567.89"}, {0, "0.00"}, {-0.0, "0.00"}, {2.675, "2.67"}};
    for (const auto &[v, want] : money) EXPECT_EQ(moneyText(v), want) << v;

    // The id is negative on purpose: it must print with its sign like any other number.
    LocalProduct p = product(-17, "Masala Tea", "2026-03-01 10:00:00");
    p.nameLocal = "मसाला चाय";
    p.categoryName = "Tea";
    p.brandName = "Tata";
    p.unitName = "PCS";
    p.costPrice = 80;
    p.stock = 4;
    EXPECT_EQ(cellText(p, "Product_ID"), "-17");
    EXPECT_EQ(cellText(p, "Product_Name"), "Masala Tea");
    EXPECT_EQ(cellText(p, "Local_Name"), QString::fromUtf8("मसाला चाय"));
    EXPECT_EQ(cellText(p, "Category"), "Tea");
    EXPECT_EQ(cellText(p, "Brand"), "Tata");
    EXPECT_EQ(cellText(p, "Unit"), "PCS");
    EXPECT_EQ(cellText(p, "Price"), "");  // missing
    EXPECT_EQ(cellText(p, "Cost_Price"), "80.00");
    EXPECT_EQ(cellText(p, "Stock"), "4.0");
    EXPECT_EQ(cellText(p, "Status"), "Published");
    EXPECT_EQ(cellText(p, "Created_At"), "2026-03-01 10:00:00");
    EXPECT_EQ(cellText(p, "Image"), "");
    // An unknown column key gives an empty text rather than an error.
    EXPECT_EQ(cellText(p, "Nope"), "");
    // Archiving clears the published flag: an archived product reads "Draft".
    p.archived = true;
    p.published = false;
    EXPECT_EQ(cellText(p, "Status"), "Draft");
}

TEST(StoreProductsRules, SearchOnNumbersTextsAndStatus) {
    auto a = product(1, "Basmati Rice");
    a.price = 1000.50;
    a.stock = 12;
    auto b = product(2, "Sona Masoori");
    b.price = 999;
    b.stock = 0;
    auto none = product(3, "Loose Jaggery");  // no price
    auto archived = product(4, "Old Rice");
    archived.price = 1250;
    archived.archived = true;
    archived.published = false;
    auto t = core({a, b, none, archived});
    // A fresh table is ordered by Created_At descending; the first toggle on another column
    // selects it ascending.
    t->toggleSort("Product_ID");  // ascending by id, so the lists read plainly

    struct Case {
        const char *column, *op, *text, *want;
    };
    // Number columns parse the typed text, so "1,000" with its comma compares as 1000, while
    // "like" looks inside the printed text. On a text column "greater_than" acts as a contains
    // match without regard to case: "RICE" finds 1 and 4, where an alphabetical compare would have
    // found "Sona Masoori". Status is matched on the text "Draft", so searching "Archived" finds
    // nothing.
    const Case cases[] = {
        {"Price", "greater_than", "1,000", "1,4"},
        {"Price", "equals", "1,250", "4"},
        {"Price", "less_than_or_equal_to", "999", "2"},
        {"Price", "like", "1", "1,4"},          // "1000.50", "1250.00"; nothing from the missing price
        {"Price", "like", "0", "1,2,4"},        // "999.00" has a 0, the missing price none
        {"Price", "not_equals", "999", "1,4"},  // the missing price is no number: no match
        {"Price", "equals", "abc", ""},
        {"Stock", "equals", "12", "1"},
        {"Stock", "less_than", "1", "2,3,4"},
        {"Product_ID", "greater_than_or_equal_to", "3", "3,4"},
        {"Product_Name", "greater_than", "RICE", "1,4"},
        {"Product_Name", "equals", "sona masoori", "2"},
        {"Status", "like", "Archived", ""},
        {"Status", "equals", "draft", "3,4"},
        {"Status", "like", "pub", "1,2"},
    };
    // With product 3 unpublished as well, "draft" has to find an ordinary draft and the archived
    // product alike. The table holds its own copy of the rows, so the changed set is handed over
    // again; the sort by id stays.
    none.published = false;
    t->setRecords({a, b, none, archived});
    for (const Case &c : cases) {
        // Each search replaces the one before it and runs over all four records: the third case
        // finds product 2, which the second had filtered out.
        search(*t, c.column, c.op, c.text);
        EXPECT_EQ(ids(*t), c.want) << c.column << " " << c.op << " " << c.text;
    }
}

TEST(StoreProductsRules, SortKeysAndTheDefaultOrder) {
    // Equal times order by id; "D" reverses the tie-break too; a missing or empty time is last.
    auto t = core({product(1, "b", "2026-03-01 10:00:00"), product(2, "A", std::nullopt),
                   product(3, "c", "2026-03-02 09:00:00"), product(4, "d", "2026-03-01 10:00:00"),
                   product(5, "E", "")});
    // 3 has the latest time. 1 and 4 share a time, so descending puts the higher id first; 5
    // (empty) and 2 (missing) count as the same lowest value and follow the same rule, giving 5
    // before 2.
    EXPECT_EQ(ids(*t), "3,4,1,5,2");
    // Toggling the column that is already sorted flips its direction, and the result is the exact
    // reverse of the list above, ties included.
    t->toggleSort("Created_At");
    EXPECT_EQ(t->sortDirection(), "A");
    EXPECT_EQ(ids(*t), "2,5,1,4,3");
    // Names without regard to case.
    t->toggleSort("Product_Name");
    // A, b, c, d, E. A compare by character codes would put "E" before "b" and give 2,5,1,3,4.
    EXPECT_EQ(ids(*t), "2,1,3,4,5");
    t->toggleSort("Product_Name");
    EXPECT_EQ(ids(*t), "5,4,3,1,2");

    // A missing price sorts as 0; ids as integers, negatives first.
    auto cheap = product(-2, "cheap");
    cheap.price = 5;
    auto dear = product(10, "dear");
    dear.price = 1250;
    auto mid = product(9, "mid");
    mid.price = 99.5;
    auto none = product(3, "none");
    auto p = core({cheap, dear, mid, none});
    p->toggleSort("Price");
    // The missing price counts as 0 and so comes before 5, 99.5 and 1250. Compared as text,
    // "1250.00" would come before "5.00".
    EXPECT_EQ(ids(*p), "3,-2,9,10");
    p->toggleSort("Product_ID");
    // As text, "10" would sort before "3" and "9"; as integers the order is -2, 3, 9, 10.
    EXPECT_EQ(ids(*p), "-2,3,9,10");
    // Stock by its number, not its text ("10.0" after "9.0").
    auto s1 = product(1, "s1");
    s1.stock = 10;
    auto s2 = product(2, "s2");
    s2.stock = 9;
    auto s3 = product(3, "s3");
    s3.stock = -1;
    auto s = core({s1, s2, s3});
    s->toggleSort("Stock");
    EXPECT_EQ(ids(*s), "3,2,1");
}

// The painted cell differs from the plain cell text used for search: it may add a second line, a
// currency sign, a dash for a missing value, a colour or a badge. This test holds the two apart
// where they differ.
TEST(StoreProductsRules, BodyCells) {
    ProductThumbs thumbs;
    LocalProduct p = product(5, "Masala Tea");
    p.sku = " 7-5 ";
    p.skuCustom = "8901234567890";
    p.price = 1250;
    p.stock = 0;
    const CellContent id = cellContent(p, "Product_ID", thumbs);
    EXPECT_EQ(id.text, "5");
    EXPECT_EQ(id.weight, CellContent::Weight::bold);
    const CellContent name = cellContent(p, "Product_Name", thumbs);
    EXPECT_TRUE(name.link);
    EXPECT_EQ(name.maxLines, 2);
    EXPECT_EQ(name.weight, CellContent::Weight::extraBold);
    const CellContent sku = cellContent(p, "SKU", thumbs);
    EXPECT_EQ(sku.text, "7-5");
    // The table text would join both codes with a slash; the painted cell puts the custom code on
    // its own line instead.
    EXPECT_EQ(sku.subText, "Scan: 8901234567890");
    // Now the custom code equals the trimmed SKU " 7-5 ", so there is nothing new to show and the
    // second line goes away.
    p.skuCustom = "7-5";
    EXPECT_EQ(cellContent(p, "SKU", thumbs).subText, "");
    EXPECT_EQ(cellText(p, "SKU"), "7-5");
    p.sku = std::nullopt;
    // Without a SKU the first line is a dash, and the custom code still shows below it even though
    // it is the only code.
    EXPECT_EQ(cellContent(p, "SKU", thumbs).text, kDash);
    EXPECT_EQ(cellContent(p, "SKU", thumbs).subText, "Scan: 7-5");
    EXPECT_EQ(cellContent(p, "Price", thumbs).text, QString::fromUtf8("₹1250.00"));
    EXPECT_EQ(cellContent(p, "Cost_Price", thumbs).text, kDash);
    EXPECT_EQ(cellContent(p, "Category", thumbs).text, kDash);
    EXPECT_EQ(cellContent(p, "Local_Name", thumbs).text, kDash);
    // A missing time stays blank, unlike the other missing values here, which show a dash.
    EXPECT_EQ(cellContent(p, "Created_At", thumbs).text, "");
    // Stock at 0 or below is red, above it is not.
    const auto red = cellContent(p, "Stock", thumbs).color;
    // The colour must be set before it is used as the reference: two unset colours would compare
    // equal, and the check at -2 would then prove nothing.
    ASSERT_TRUE(red);
    p.stock = -2;
    EXPECT_EQ(cellContent(p, "Stock", thumbs).color, red);
    p.stock = 0.5;
    EXPECT_FALSE(cellContent(p, "Stock", thumbs).color);

    // The badge: Published, Draft, and Archived over the Draft it reads.
    EXPECT_EQ(cellContent(p, "Status", thumbs).badge->text, "Published");
    p.published = false;
    EXPECT_EQ(cellContent(p, "Status", thumbs).badge->text, "Draft");
    EXPECT_EQ(cellContent(p, "Image", thumbs).imageOpacity, 1.0);
    p.archived = true;
    EXPECT_EQ(cellContent(p, "Status", thumbs).badge->text, "Archived");
    EXPECT_EQ(cellContent(p, "Image", thumbs).imageOpacity, 0.55);
    // Product 6 is published, so this compares the Archived badge with the Published one: they
    // differ in colour and not only in text.
    EXPECT_NE(cellContent(p, "Status", thumbs).badge->background,
              cellContent(product(6, "x"), "Status", thumbs).badge->background);
}

TEST(StoreProductsRules, ThumbnailsFallBackFromFileToAddressToPlaceholder) {
    testing_support::TestEnv env;
    ProductThumbs thumbs;
    std::vector<QString> fetched;
    // Stands in for the network: it only notes the address. The test plays the reply itself by
    // calling thumbs.fetched with bytes of its choice.
    thumbs.fetch = [&](const QString &url) { fetched.push_back(url); };
    // Taken first as the reference, so the test does not depend on what the placeholder looks
    // like.
    const QColor placeholderCentre = centre(ProductThumbs::placeholder());

    const QString file = writePicture(QDir(env.dataDir()).filePath("product_images/7/p5.png"), QColor(200, 30, 30));
    LocalProduct p = product(5, "Masala Tea");
    p.localImagePath = file.toStdString();
    p.imageUrl = "https://cdn.example.com/p5.png";
    // The local file wins although the product also has an address, and nothing is fetched while
    // the file can be read.
    EXPECT_EQ(centre(thumbs.thumb(p)), QColor(200, 30, 30));
    EXPECT_TRUE(fetched.empty());

    // The file goes: the address, fetched once for every row that shows it.
    QFile::remove(file);
    // With the file gone its picture is no longer used, even though it was shown a moment ago. The
    // first ask starts the fetch and shows the placeholder meanwhile; the second finds the address
    // pending and starts no other.
    EXPECT_EQ(centre(thumbs.thumb(p)), placeholderCentre);
    EXPECT_EQ(centre(thumbs.thumb(p)), placeholderCentre);
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0], "https://cdn.example.com/p5.png");
    EXPECT_TRUE(thumbs.pending(fetched[0]));
    // The reply ends the pending state and the next ask shows the green picture. Nothing is pushed
    // to the product; its thumbnail is looked up by address again.
    thumbs.fetched(fetched[0], pictureBytes(QColor(30, 160, 60)));
    EXPECT_FALSE(thumbs.pending(fetched[0]));
    EXPECT_EQ(centre(thumbs.thumb(p)), QColor(30, 160, 60));

    // A fetch that failed, and bytes that are no picture: the placeholder, never fetched again.
    LocalProduct q = product(6, "Chai");
    q.imageUrl = "http://cdn.example.com/broken.png";
    EXPECT_EQ(centre(thumbs.thumb(q)), placeholderCentre);
    // The reply is a page of text, which cannot be decoded as an image. It still settles the
    // address, so the total stays at two fetches: one for p5.png and one for this.
    thumbs.fetched("http://cdn.example.com/broken.png", QByteArray("<html>not found</html>"));
    EXPECT_EQ(centre(thumbs.thumb(q)), placeholderCentre);
    EXPECT_EQ(fetched.size(), 2u);

    // A local file that is no picture falls back to the address.
    const QString junk = QDir(env.dataDir()).filePath("product_images/7/junk.png");
    QFile j(junk);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    j.write("not a picture");
    j.close();
    p.localImagePath = junk.toStdString();
    // The file exists but does not decode, so existence alone is not enough. The address was
    // fetched earlier, so its green picture comes back without a new request.
    EXPECT_EQ(centre(thumbs.thumb(p)), QColor(30, 160, 60));

    // Addresses that are not web addresses are never read.
    for (const char *no : {"file:///etc/passwd", "/etc/passwd", "ftp://x/y.png", "data:image/png;base64,AA"}) {
        LocalProduct r = product(7, "r");
        r.imageUrl = no;
        EXPECT_EQ(centre(thumbs.thumb(r)), placeholderCentre) << no;
    }
    EXPECT_EQ(fetched.size(), 2u);
    EXPECT_EQ(centre(thumbs.thumb(product(8, "none"))), placeholderCentre);
}

TEST(StoreProductsRules, PromptTextsAndPayloads) {
    const ProductPrompt archive = ProductPrompt::archive("Masala Tea");
    EXPECT_EQ(archive.title, "Archive product?");
    EXPECT_EQ(archive.text, "\"Masala Tea\" was sold before.\n\nIt will be archived (hidden from POS / storefront) so "
                            "past orders stay intact.\nYou can restore it later from this list.");
    EXPECT_EQ(archive.confirmLabel, "Archive");
    const ProductPrompt remove = ProductPrompt::remove("Masala Tea");
    EXPECT_EQ(remove.title, "Delete product?");
    EXPECT_EQ(remove.text, "Are you sure you want to permanently delete \"Masala Tea\"?\n\nThis cannot be undone. "
                           "Past orders are unaffected (this product was never sold).");
    EXPECT_EQ(remove.confirmLabel, "Delete");
    const ProductPrompt restore = ProductPrompt::restore("Masala Tea");
    EXPECT_EQ(restore.title, "Restore product?");
    EXPECT_EQ(restore.text, "Restore \"Masala Tea\" back to the active catalog / POS?");
    EXPECT_EQ(restore.confirmLabel, "Restore");

    // The flag travels as 1 or 0, not as true or false. Comparing the dumped string also fixes the
    // order of the keys.
    EXPECT_EQ(archivePayload(5, true).dump(), R"({"id":5,"archived":1})");
    EXPECT_EQ(archivePayload(5, false).dump(), R"({"id":5,"archived":0})");
    EXPECT_EQ(deletePayload(5).dump(), R"({"id":5})");
}

// ---- The page through its widgets ------------------------------------------------

namespace {

// Answers the page's questions from a queue and keeps every question asked, so a test can check
// the wording and the outcome without a dialog on screen.
class ScriptedPrompts : public StoreProductPrompts {
public:
    std::vector<ProductPrompt> asked;
    std::deque<bool> answers;
    QCoro::Task<bool> ask(QWidget *, ProductPrompt prompt) override {
        asked.push_back(prompt);
        // With no answer left it says no, so a question the test did not expect applies nothing.
        bool yes = false;
        if (!answers.empty()) {
            yes = answers.front();
            answers.pop_front();
        }
        co_return yes;
    }
};

struct LabelCall {
    // A QPointer turns null when its widget is destroyed, so a recorded call never holds a
    // dangling page.
    QPointer<QWidget> context;
    LocalProduct product;
    int64_t storeId = 0;
    QString storeName;
};

// Only visible dialogs count: one that was closed can remain among the top-level widgets until it
// is deleted, and it must not be taken for an open question.
QDialog *shownDialogNamed(const char *name) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->objectName() == QLatin1String(name)) return d;
    return nullptr;
}

// Drives a real page over the fixture's database, sync and session. A test puts rows in, opens the
// page, clicks a row button, lets the scripted prompts answer, and then reads the effect from
// three places: the page's state, the product row and the outbox.
class StoreProductsPageTest : public SyncAppFixture {
protected:
    void SetUp() override {
        // The base set-up goes first, since the window shown at the end comes from it.
        SyncAppFixture::SetUp();
        // Themed as the application always is, so that no earlier test of the process
        // (which may have themed it) changes what these see.
        AppTheme::light().apply(qApp);
        root->show();
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT can leave a dialog open. It is closed while the
        // fixture's objects still exist, before the base class takes them down.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) d->reject();
        SyncAppFixture::TearDown();
    }

    static void putProduct(Json row) {
        // Defaults fill only the keys a test left out, so a row can name another store or be
        // unpublished.
        if (!row.contains("store_id")) row["store_id"] = kStore;
        if (!row.contains("synced_at")) row["synced_at"] = "2026-01-01T00:00:00.000";
        if (!row.contains("published")) row["published"] = 1;
        // The insert below goes straight to the database and not through the repository, which
        // therefore has to be told that the products changed.
        CatalogRepository::markProductsChanged(kStore);
        awaitOrFail(AppDatabase::instance().insert("catalog_products", std::move(row)));
    }
    // An order holding the product is what makes it count as sold, so Delete then offers to
    // archive it. The order id is derived from the product, 905 for product 5, so orders for
    // different products do not collide.
    static void putOrderFor(int64_t productId) {
        SyncedRecordRepository records;
        awaitOrFail(records.upsert("orders", kStore,
                                   {Json{{"id", 900 + productId}, {"items", Json::array({{{"product_id", productId}}})}}}));
    }
    static std::optional<Json> productRow(int64_t id) {
        Json r = awaitOrFail(
            AppDatabase::instance().queryFirst("SELECT * FROM catalog_products WHERE id = ?", sqldb::args(id)));
        // No matching row may come back as null or as an empty object; both mean the product is
        // gone.
        if (r.is_null() || r.empty()) return std::nullopt;
        return r;
    }
    // The payloads waiting in the outbox for one operation such as "product.delete", in the order
    // outboxRows gives them. Each is stored as a JSON string inside its row, so it is parsed
    // before it is compared.
    std::vector<Json> queued(const std::string &op) {
        std::vector<Json> out;
        for (const Json &r : outboxRows())
            if (r["direction"] == op) out.push_back(Json::parse(r["payload"].get<std::string>()));
        return out;
    }

    // The prompts go in before the page is shown, so no click can meet the real dialogs. On return
    // the first load has ended and the rows can be used.
    StoreProductsPage *openPage(int64_t storeId = kStore) {
        page_ = new StoreProductsPage(storeId, page);
        page_->setPrompts(prompts);
        page_->resize(1200, 700);
        page_->show();
        // EXPECT and not ASSERT, because an ASSERT can only be used in a function that returns
        // void.
        EXPECT_TRUE(pollUntil([&] { return !page_->state().loading(); }));
        return page_;
    }
    QString label(const char *name) const {
        auto *l = page_->findChild<QLabel *>(name);
        // A label that was not found gives a text no page shows, so the test fails with a readable
        // message instead of crashing on a null pointer.
        return l ? l->text() : QStringLiteral("<missing>");
    }
    // The action buttons are in the last column as a cell widget and are named "Row" plus their
    // text. A null result means the row has no such button, which tests also use to check that one
    // is absent.
    QPushButton *rowButton(int row, const char *which) {
        QTableView *table = page_->frame()->table();
        const int action = page_->frame()->tableModel()->columnCount() - 1;
        QWidget *cell = table->indexWidget(page_->frame()->tableModel()->index(row, action));
        return cell ? cell->findChild<QPushButton *>(QString("Row") + which) : nullptr;
    }
    // The row of the product with this id on the shown page, or -1.
    int rowOf(int64_t id) const {
        for (int r = 0; r < page_->state().shownRowCount(); ++r)
            if (page_->state().shownRecord(r)->id == id) return r;
        return -1;
    }
    void click(QPushButton *b) {
        // This ASSERT leaves only the helper: the test itself goes on after a missing button, with
        // the failure recorded.
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // Shared with the page, so a test can queue new answers and read the questions while the page
    // is using it.
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    // Owned by its parent widget. A test that deletes the page itself must set this again before
    // using it.
    StoreProductsPage *page_ = nullptr;
};

} // namespace

TEST_F(StoreProductsPageTest, EmptyTextsFollowTheFirstSync) {
    openPage();
    EXPECT_EQ(label("TableMakerTitle"), "List All Products");
    EXPECT_EQ(label("TableMakerEmpty"), "No catalog yet. Click Sync All in the top bar.");
    EXPECT_TRUE(page_->findChild<QLabel *>("TableMakerEmpty")->isVisible());
    EXPECT_EQ(label("TableMakerStatus"), "0 product(s) on this device");
    EXPECT_EQ(label("TableMakerShowing"), "Showing 0 to 0 of 0 entries");
    EXPECT_EQ(page_->findChild<QLineEdit *>("TableMakerSearchField")->placeholderText(), "Search..");

    // The marketplace has no products here, so the list stays empty; only the fact that a sync has
    // finished changes the text.
    awaitOrFail(sync->syncAll(), std::chrono::seconds(30));
    ASSERT_TRUE(pollUntil([&] { return !page_->state().loading() && sync->state().lastSyncAt.has_value(); }));
    EXPECT_EQ(label("TableMakerEmpty"), "No matching records found");
}

// Opened right after a sync, the page reads the list once: the sync ended before that
// first read, which shows the synced rows. A sync while the page is open reads it again.
TEST_F(StoreProductsPageTest, OpenedRightAfterASyncThePageReadsTheListOnce) {
    const auto item = [](int64_t id) {
        return Json{{"id", id}, {"store_id", kStore}, {"name", "Item " + std::to_string(id)},
                    {"sku", std::to_string(kStore) + "-" + std::to_string(id)}, {"price", 10.0}, {"stock", 5.0},
                    {"published", 1}, {"updated_at", "2026-03-01T10:00:00.000"}};
    };
    server.putItem(kStore, "products", item(11));
    awaitOrFail(sync->syncAll(), std::chrono::seconds(30));
    ASSERT_EQ(sync->state().status, SyncStatus::success);

    // Built by hand and not by openPage, since the spy has to be connected before the page is
    // shown or it could miss the first load.
    page_ = new StoreProductsPage(kStore, page);
    page_->resize(1200, 700);
    QSignalSpy loads(page_->frame(), &TableMakerFrame::loadEnded);
    page_->show();
    ASSERT_TRUE(pollUntil([&] { return loads.count() == 1; }));
    // Gives a second, unwanted read the time to start and finish; without it the count of one
    // could pass simply because it was checked too early.
    testing_support::settle();
    EXPECT_EQ(page_->readsStarted(), 1);
    EXPECT_EQ(loads.count(), 1);
    EXPECT_EQ(label("TableMakerStatus"), "1 product(s) on this device");
    EXPECT_EQ(rowOf(11), 0);

    server.putItem(kStore, "products", item(12));
    awaitOrFail(sync->syncAll(), std::chrono::seconds(30));
    // Waiting for the second read and for the end of loading together matters: just after the sync
    // the page may not have begun to read, and would look idle with the old row.
    ASSERT_TRUE(pollUntil([&] { return page_->readsStarted() == 2 && !page_->state().loading(); }));
    EXPECT_EQ(label("TableMakerStatus"), "2 product(s) on this device");
}

TEST_F(StoreProductsPageTest, ListsArchivedProductsGreyWithRestoreAndAddOpensTheEditor) {
    putProduct({{"id", 5}, {"name", "Masala Tea"}, {"price", 1250}, {"stock", 3}, {"sku", "7-5"},
                {"sku_custom", "8901"}, {"updated_at", "2026-03-01 10:00:00"}});
    putProduct({{"id", 6}, {"name", "Old Rice"}, {"archived", 1}, {"published", 0},
                {"updated_at", "2026-02-01 10:00:00"}});
    openPage();
    EXPECT_EQ(label("TableMakerStatus"), "2 product(s) on this device");
    // The checks below use fixed row numbers, so the order is asserted first: product 5 has the
    // later time and comes on top.
    ASSERT_EQ(rowOf(5), 0);
    ASSERT_EQ(rowOf(6), 1);
    EXPECT_TRUE(rowButton(0, "Edit"));
    EXPECT_TRUE(rowButton(0, "Label"));
    EXPECT_TRUE(rowButton(0, "Delete"));
    EXPECT_FALSE(rowButton(0, "Restore"));
    EXPECT_TRUE(rowButton(1, "Restore"));
    EXPECT_FALSE(rowButton(1, "Delete"));
    EXPECT_EQ(page_->state().shownRowTint(1), archivedRowTint());
    EXPECT_FALSE(page_->state().shownRowTint(0));
    EXPECT_EQ(page_->state().shownCell(1, "Status").badge->text, "Archived");
    // The badge says Archived while the text behind the cell, the one a search works on, still
    // reads Draft.
    EXPECT_EQ(page_->state().shownCellText(1, "Status"), "Draft");
    for (const char *b : {"Edit", "Label", "Delete"}) {
        EXPECT_TRUE(rowButton(0, b)->focusPolicy() & Qt::TabFocus) << b;
        EXPECT_EQ(rowButton(0, b)->height(), 28) << b;
    }
    EXPECT_EQ(rowButton(0, "Edit")->width(), 46);
    EXPECT_EQ(rowButton(0, "Label")->width(), 52);
    EXPECT_EQ(rowButton(0, "Delete")->width(), 56);

    // Enter in the search field searches.
    auto *field = page_->findChild<QLineEdit *>("TableMakerSearchField");
    field->setFocus();
    QTest::keyClicks(field, "rice");
    // Typing alone leaves both rows in place; the filter is applied by Enter and then leaves only
    // "Old Rice", which moves up to row 0.
    EXPECT_EQ(page_->state().filteredCount(), 2);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(page_->state().filteredCount(), 1);
    EXPECT_EQ(rowOf(6), 0);

    QTest::mouseClick(page_->findChild<QPushButton *>("TableMakerAdd"), Qt::LeftButton);
    EXPECT_EQ(session->section(), StoreNavSection::productAdd);
}

TEST_F(StoreProductsPageTest, ANarrowTableShrinksTheActionButtonsAsAWhole) {
    putProduct({{"id", 5}, {"name", "Masala Tea"}});
    openPage();
    page_->resize(700, 600);
    ASSERT_TRUE(pollUntil([&] { return page_->frame()->currentScale().factor < 0.7; }));
    const double f = page_->frame()->currentScale().factor;
    QPushButton *edit = nullptr;
    QPushButton *del = nullptr;
    // The cells follow the header's new sections once the view has laid them out: the
    // buttons shrink at least as much as the table (the cell's padding does not shrink).
    ASSERT_TRUE(pollUntil([&] {
        // The buttons are looked up again on every turn, since a rebuilt row may have new ones. At
        // a factor of 0.6 the Delete button may be at most 56 * 0.6 + 1.5 = 35.1 wide.
        edit = rowButton(0, "Edit");
        del = rowButton(0, "Delete");
        return edit && del && del->width() <= 56 * f + 1.5;
    })) << (del ? del->width() : -1) << " for at most " << 56 * f;
    // One factor for the whole line: widths, height and gaps alike, the line filling the cell.
    const double s = del->width() / 56.0;
    QPushButton *label = rowButton(0, "Label");
    ASSERT_NE(label, nullptr);
    EXPECT_NEAR(edit->width(), 46 * s, 1.5);
    EXPECT_NEAR(label->width(), 52 * s, 1.5);
    EXPECT_NEAR(edit->height(), 28 * s, 1.5);
    // QRect::right() is the last pixel inside the rectangle, x + width - 1, so the free space up
    // to the next button is one less than the plain difference. The full-size gap is 4.
    EXPECT_NEAR(label->x() - edit->geometry().right() - 1, 4 * s, 1.5);
    EXPECT_LE(del->geometry().right(), del->parentWidget()->width());
    // The line ends at a right margin of 3 at full size, scaled by the same factor. The tolerance
    // is wider because the rounding of several widths and gaps adds up here.
    EXPECT_NEAR(del->geometry().right() + 1, del->parentWidget()->width() - 3 * s, 2.5);
}

TEST_F(StoreProductsPageTest, AnUnsoldProductIsDeletedOnlyAfterDelete) {
    putProduct({{"id", 5}, {"name", "Masala Tea"}});
    putProduct({{"id", 6}, {"name", "Chai"}});
    openPage();
    const int row = rowOf(5);
    ASSERT_GE(row, 0);
    // The first round says no and must leave both the outbox and the row untouched; the second
    // repeats the same click with a yes.
    prompts->answers = {false};
    click(rowButton(row, "Delete"));
    ASSERT_TRUE(pollUntil([&] { return prompts->asked.size() == 1; }));
    EXPECT_EQ(prompts->asked[0].kind, ProductPrompt::Kind::remove);
    EXPECT_EQ(prompts->asked[0].text, ProductPrompt::remove("Masala Tea").text);
    testing_support::settle();  // a delete that went ahead has reached the outbox by now
    EXPECT_TRUE(queued("product.delete").empty());
    EXPECT_TRUE(productRow(5));

    prompts->answers = {true};
    click(rowButton(rowOf(5), "Delete"));
    // The count falling to 1 shows that the page has read the list again after the delete, not
    // only that the row left the database.
    ASSERT_TRUE(pollUntil([&] { return page_->state().recordCount() == 1 && !page_->state().loading(); }));
    ASSERT_EQ(queued("product.delete").size(), 1u);
    EXPECT_EQ(queued("product.delete").front().dump(), R"({"id":5})");
    EXPECT_FALSE(productRow(5));
    EXPECT_EQ(rowOf(5), -1);
}

TEST_F(StoreProductsPageTest, ASoldProductIsArchivedThenRestoredAndMovesToTheTop) {
    // The clock is set by hand because the order below depends on it: the archived product gets a
    // new updated time, and that time has to be later than the one of "Chai" for product 5 to move
    // from row 1 to row 0.
    env.clock()->setSeconds(kStart);
    putProduct({{"id", 5}, {"name", "Masala Tea"}, {"updated_at", "2026-01-01T00:00:00.000"}});
    putProduct({{"id", 6}, {"name", "Chai"}, {"updated_at", "2026-02-01T00:00:00.000"}});
    putOrderFor(5);
    openPage();
    ASSERT_EQ(rowOf(5), 1);

    // "Cancel" (or Esc) applies nothing.
    prompts->answers = {false};
    click(rowButton(1, "Delete"));
    ASSERT_TRUE(pollUntil([&] { return prompts->asked.size() == 1; }));
    EXPECT_EQ(prompts->asked[0].kind, ProductPrompt::Kind::archive);
    EXPECT_EQ(prompts->asked[0].title, "Archive product?");
    testing_support::settle();
    EXPECT_TRUE(queued("product.archive").empty());

    // Connected after the cancelled round, so what it counts belongs to the archiving alone.
    QSignalSpy loads(page_->frame(), &TableMakerFrame::loadEnded);
    prompts->answers = {true};
    click(rowButton(1, "Delete"));
    ASSERT_TRUE(pollUntil([&] { return queued("product.archive").size() == 1 && loads.count() >= 1; }));
    EXPECT_EQ(queued("product.archive").front().dump(), R"({"id":5,"archived":1})");
    // The reload may still be showing the old order when the first wait ends, so the new position
    // is waited for separately.
    ASSERT_TRUE(pollUntil([&] { return !page_->state().loading() && rowOf(5) == 0; }));
    EXPECT_EQ(page_->state().shownCell(0, "Status").badge->text, "Archived");
    EXPECT_EQ(page_->state().shownRowTint(0), archivedRowTint());
    EXPECT_TRUE(rowButton(0, "Restore"));
    EXPECT_EQ(productRow(5).value()["published"], 0);

    prompts->answers = {true};
    env.clock()->setSeconds(kStart + 60);
    click(rowButton(0, "Restore"));
    // Archiving and restoring share one operation and differ only in the flag, so the restore is
    // the second entry under the same name.
    ASSERT_TRUE(pollUntil([&] { return queued("product.archive").size() == 2; }));
    EXPECT_EQ(prompts->asked.back().title, "Restore product?");
    EXPECT_EQ(queued("product.archive").back().dump(), R"({"id":5,"archived":0})");
    // The Delete button coming back in row 0 is the sign that the reloaded row is no longer
    // archived.
    ASSERT_TRUE(pollUntil([&] { return !page_->state().loading() && rowButton(0, "Delete") != nullptr; }));
    EXPECT_EQ(rowOf(5), 0);
    // Restored, not published again.
    EXPECT_EQ(page_->state().shownCell(0, "Status").badge->text, "Draft");
}

TEST_F(StoreProductsPageTest, AnApplyThatFailsDoesNotReload) {
    putProduct({{"id", 5}, {"name", "Masala Tea"}});
    openPage();
    // Another product arrives behind the page's back; no reload shows it.
    putProduct({{"id", 6}, {"name", "Arrived"}});
    session->clearSelection();  // apply gives false at once
    QSignalSpy loads(page_->frame(), &TableMakerFrame::loadEnded);
    prompts->answers = {true};
    click(rowButton(0, "Delete"));
    ASSERT_TRUE(pollUntil([&] { return prompts->asked.size() == 1; }));
    testing_support::settle();  // a reload would have read the database and ended by now
    EXPECT_EQ(loads.count(), 0);
    EXPECT_EQ(page_->state().recordCount(), 1);
    EXPECT_TRUE(productRow(5));
    EXPECT_TRUE(queued("product.delete").empty());
}

TEST_F(StoreProductsPageTest, LabelGetsThePageTheProductTheStoreAndItsName) {
    putProduct({{"id", 5}, {"name", "Masala Tea"}});
    std::vector<LabelCall> calls;
    // The arguments are taken by value, so the coroutine owns them however long it runs. The list
    // of calls is held by reference and lives until the end of the test.
    const auto printer = [&calls](QPointer<QWidget> context, LocalProduct p, int64_t store,
                                  QString name) -> QCoro::Task<void> {
        calls.push_back({context, std::move(p), store, std::move(name)});
        co_return;
    };
    openPage();
    page_->setLabelPrinter(printer);
    click(rowButton(0, "Label"));
    ASSERT_TRUE(pollUntil([&] { return calls.size() == 1; }));
    EXPECT_EQ(calls[0].context.data(), page_);
    EXPECT_EQ(calls[0].product.id, 5);
    EXPECT_EQ(calls[0].product.name, "Masala Tea");
    EXPECT_EQ(calls[0].storeId, kStore);
    EXPECT_EQ(calls[0].storeName, "Demo Kirana Store");

    // A store id the account does not have: no name.
    page_->setStoreId(424242);
    EXPECT_EQ(page_->storeName(), "");
    // This store has no product rows and so no Label button to click; the method is called
    // directly with a product made here.
    awaitOrFail(page_->printLabel(product(5, "Masala Tea")));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].storeId, 424242);
    EXPECT_EQ(calls[1].storeName, "");
}

TEST_F(StoreProductsPageTest, CreatedUpdatedSurvivesANewPageOfTheSameStoreOnly) {
    putProduct({{"id", 5}, {"name", "Masala Tea"}, {"updated_at", "2026-03-01 10:00:00"}});
    openPage();
    TableMakerFrame *frame = page_->frame();
    QTest::mouseClick(frame->findChild<QWidget *>("TableMakerPageView"), Qt::LeftButton);
    ASSERT_TRUE(frame->pageViewMenuOpen());
    // Searched from the window and not from the frame, so the test does not rely on the menu being
    // a child of the table.
    auto *tick = root->findChild<QCheckBox *>("TableMakerPageViewRow_Created_At");
    ASSERT_TRUE(tick);
    EXPECT_FALSE(tick->isChecked());
    tick->click();
    EXPECT_TRUE(page_->state().colVisible("Created_At"));
    // The default width of 1008 plus 130 for the column just shown.
    EXPECT_EQ(page_->state().tableWidth(), 1138);
    // The last column holds the action buttons, so the last data column, Created_At, is the one
    // before it.
    const int column = frame->tableModel()->columnCount() - 2;
    EXPECT_EQ(frame->tableModel()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
              "Created / Updated");
    const double f = frame->currentScale().factor;
    EXPECT_NEAR(frame->table()->horizontalHeader()->sectionSize(column), 130 * f, 1.0);
    EXPECT_EQ(page_->state().shownCellText(0, "Created_At"), "2026-03-01 10:00:00");
    frame->closePageViewMenu();

    // The old page is destroyed, so the new one can know the choice only from what was saved.
    // Store 8 then has to start from the defaults.
    delete page_;
    openPage();
    EXPECT_TRUE(page_->state().colVisible("Created_At"));
    delete page_;
    openPage(8);
    EXPECT_FALSE(page_->state().colVisible("Created_At"));
}

TEST_F(StoreProductsPageTest, AnotherStoreIdReloadsAndKeepsTheChoices) {
    putProduct({{"id", 5}, {"name", "Masala Tea"}});
    putProduct({{"id", 6}, {"name", "Chai Masala"}});
    putProduct({{"id", 50}, {"store_id", 8}, {"name", "Other Masala"}});
    openPage();
    auto &s = page_->state();
    s.toggleColumn("Cost_Price", true);
    s.toggleSort("Product_Name");
    s.setPageSize(10);
    s.setSearchColumn("Product_Name");
    s.setFieldText("masala");
    s.runSearch();
    // The choices above were made on the state directly and not through the widgets, so the frame
    // is told to draw them.
    page_->frame()->rebuild();
    EXPECT_EQ(s.filteredCount(), 2);

    page_->setStoreId(8);
    // The count is part of the wait: the first store shows two records, so a single one proves
    // that the rows are those of store 8.
    ASSERT_TRUE(pollUntil([&] { return !s.loading() && s.recordCount() == 1; }));
    EXPECT_EQ(s.shownRecord(0)->id, 50);
    EXPECT_TRUE(s.colVisible("Cost_Price"));
    EXPECT_EQ(s.sortColumn(), "Product_Name");
    EXPECT_EQ(s.sortDirection(), "A");
    EXPECT_EQ(s.pageSize(), 10);
    // The search goes on applying to the new rows without being run again, and "Other Masala"
    // matches it.
    EXPECT_EQ(s.appliedSearch(), "masala");
}

TEST_F(StoreProductsPageTest, EditOpensTheBoxOverTheWindowAndReloadsWhenItCloses) {
    putProduct({{"id", 5}, {"name", "Masala Tea"}});
    root->resize(1366, 768);
    openPage();
    QSignalSpy loads(page_->frame(), &TableMakerFrame::loadEnded);
    click(rowButton(0, "Edit"));
    QPointer<ProductEditDialog> dialog;
    ASSERT_TRUE(pollUntil([&] { return (dialog = root->findChild<ProductEditDialog *>()) && dialog->isVisible(); }));
    // The box leaves 48 pixels of the window free in each direction: 1366 - 48 = 1318 and 768 - 48
    // = 720.
    EXPECT_EQ(dialog->size(), QSize(1318, 720));
    EXPECT_TRUE(dialog->isModal());
    // The editor's own opening reads are finished before Escape is sent, so closing does not cut
    // into them.
    ASSERT_TRUE(pollUntil([&] { return dialog->page()->openingLoadsDone(); }));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(pollUntil([&] { return loads.count() >= 1; }));
    // The pointer may already be null if the closed dialog has been deleted; both outcomes count
    // as closed.
    EXPECT_FALSE(dialog && dialog->isVisible());

    // The product's name opens it too.
    QTableView *table = page_->frame()->table();
    // Column 2 is the product name, after the image and the id. The click goes to the viewport
    // because that is where a table view receives its mouse events.
    const QRect name = table->visualRect(page_->frame()->tableModel()->index(0, 2));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, name.center());
    ASSERT_TRUE(pollUntil([&] {
        // The first dialog may still be a hidden child of the window, and a plain search could
        // return that one. Only a visible dialog is accepted as the new one.
        dialog.clear();
        for (auto *d : root->findChildren<ProductEditDialog *>())
            if (d->isVisible()) dialog = d;
        return dialog != nullptr;
    }));
    dialog->reject();
    ASSERT_TRUE(pollUntil([&] { return loads.count() >= 2; }));
}

// The real questions: their texts, a modified Enter that presses nothing, Esc as no.
TEST_F(StoreProductsPageTest, TheDialogsAnswerOnlyWithTheirButton) {
    putProduct({{"id", 5}, {"name", "Masala Tea"}});
    openPage();
    // Puts the real dialogs in place of the scripted answers that openPage installed.
    page_->setPrompts(std::make_shared<DialogProductPrompts>());
    click(rowButton(0, "Delete"));
    QDialog *ask = nullptr;
    ASSERT_TRUE(pollUntil([&] { return (ask = shownDialogNamed(DialogProductPrompts::kDialogName)) != nullptr; }));
    EXPECT_EQ(ask->findChild<QLabel *>(DialogProductPrompts::kTitleName)->text(), "Delete product?");
    EXPECT_EQ(ask->findChild<QLabel *>(DialogProductPrompts::kTextName)->text(), ProductPrompt::remove("Masala Tea").text);
    auto *yes = ask->findChild<QPushButton *>(DialogProductPrompts::kConfirmName);
    auto *no = ask->findChild<QPushButton *>(DialogProductPrompts::kCancelName);
    EXPECT_EQ(yes->text(), "Delete");
    EXPECT_EQ(no->text(), "Cancel");
    // With the focus on the Delete button, Enter is at its most likely to press it, so this is the
    // strictest place to check that Shift+Enter and Ctrl+Enter do nothing.
    yes->setFocus();
    QTest::keyClick(yes, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(yes, Qt::Key_Return, Qt::ControlModifier);
    testing_support::settle();
    EXPECT_TRUE(ask->isVisible());
    QTest::keyClick(yes, Qt::Key_Escape);
    ASSERT_TRUE(pollUntil([&] { return !shownDialogNamed(DialogProductPrompts::kDialogName); }));
    testing_support::settle();
    EXPECT_TRUE(queued("product.delete").empty());
    EXPECT_TRUE(productRow(5));

    click(rowButton(0, "Delete"));
    ASSERT_TRUE(pollUntil([&] { return (ask = shownDialogNamed(DialogProductPrompts::kDialogName)) != nullptr; }));
    QTest::mouseClick(ask->findChild<QPushButton *>(DialogProductPrompts::kConfirmName), Qt::LeftButton);
    ASSERT_TRUE(pollUntil([&] { return queued("product.delete").size() == 1 && page_->state().recordCount() == 0; }));
}

TEST_F(StoreProductsPageTest, AFailedLoadShowsItsTextAndKeepsTheCount) {
    putProduct({{"id", 5}, {"name", "Masala Tea"}});
    openPage();
    EXPECT_EQ(label("TableMakerStatus"), "1 product(s) on this device");
    // Renaming the table makes the page's read fail with a real database error, and the rows are
    // kept for the recovery further down.
    awaitOrFail(AppDatabase::instance().execute("ALTER TABLE catalog_products RENAME TO catalog_products_away"));
    awaitOrFail(page_->load());
    EXPECT_TRUE(page_->findChild<QLabel *>("TableMakerError")->isVisible());
    // The database's own message reaches the user: it names the table that could not be found.
    EXPECT_TRUE(label("TableMakerError").contains("catalog_products")) << label("TableMakerError").toStdString();
    EXPECT_EQ(label("TableMakerStatus"), "1 product(s) on this device");
    awaitOrFail(AppDatabase::instance().execute("ALTER TABLE catalog_products_away RENAME TO catalog_products"));
    awaitOrFail(page_->load());
    // A later load that succeeds takes the error away and brings the table back without opening a
    // new page.
    EXPECT_EQ(page_->state().shownBody(), TableMakerState::Body::table);
}

} // namespace store_products_page_test

namespace store_products_page_test {

TEST_F(StoreProductsPageTest, ALongProductNameShowsWholeInTheDeleteQuestion) {
    const std::string longName =
        "Organic Cold Pressed Extra Virgin Groundnut Oil Family Saver Pack With Free Steel Dispenser "
        "And Recipe Booklet Limited Festive Edition 5 Litre Jar";
    // Ninety letters without a space give normal word wrapping no place to break, unlike the long
    // name above.
    const std::string unbroken(90, 'X');
    for (const std::string &name : {longName, unbroken}) {
        SCOPED_TRACE(name);
        putProduct({{"id", 5}, {"name", name}});
        openPage();
        page_->setPrompts(std::make_shared<DialogProductPrompts>());
        click(rowButton(0, "Delete"));
        QDialog *ask = nullptr;
        ASSERT_TRUE(pollUntil([&] { return (ask = shownDialogNamed(DialogProductPrompts::kDialogName)) != nullptr; }));
        testing_support::settle();  // the dialog's layout has followed its text
        auto *text = ask->findChild<QLabel *>(DialogProductPrompts::kTextName);
        ASSERT_NE(text, nullptr);
        // Every line of the text fits in its label, and the label in the dialog.
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        // The label's position is relative to its own parent, so it is mapped to the dialog before
        // the two rectangles are compared.
        const QRect inDialog(text->mapTo(ask, QPoint(0, 0)), text->size());
        EXPECT_TRUE(ask->rect().contains(inDialog)) << inDialog.x() << "," << inDialog.y() << " " << inDialog.width()
                                                    << "x" << inDialog.height() << " in " << ask->width() << "x"
                                                    << ask->height();
        // Height alone would not show a word running out at the side, so the width of every
        // unbreakable piece is measured in the label's own font.
        const QFontMetrics fm(text->font());
        // A very long word may break at the zero-width spaces put into it.
        for (const QString &word : text->text().split(QRegularExpression(QStringLiteral("[\\s\\x{200B}]+"))))
            EXPECT_LE(fm.horizontalAdvance(word), text->width()) << word.toStdString();
        ask->reject();
        ASSERT_TRUE(pollUntil([&] { return !shownDialogNamed(DialogProductPrompts::kDialogName); }));
        // The next name uses the same product id and a new page, so the page goes first and then
        // the rows; otherwise the second insert would meet the existing product 5.
        delete page_;
        page_ = nullptr;
        awaitOrFail(AppDatabase::instance().execute("DELETE FROM catalog_products"));
    }
}

} // namespace store_products_page_test

namespace store_products_page_test {

// More products than one read of the worker takes: the page shows the first ones at once
// and says the count is still growing; what the user chose meanwhile holds for them all.
TEST_F(StoreProductsPageTest, ALargeStoreShowsItsFirstRowsWhileTheRestIsRead) {
    constexpr int kMany = 7500;
    CatalogRepository::markProductsChanged(kStore);
    awaitOrFail(AppDatabase::instance().transaction([](sqldb::SqlExec &ex) {
                    for (int i = 1; i <= kMany; ++i) {
                        char at[32];
                        // One second per product, so a higher id is always newer and the default
                        // order is simply the ids downwards. Product 7500 gets 02:05:00.
                        std::snprintf(at, sizeof at, "2026-01-01T%02d:%02d:%02d.000", i / 3600, i / 60 % 60, i % 60);
                        ex.execute("INSERT INTO catalog_products (id, store_id, name, sku, stock, published, "
                                   "updated_at, synced_at) VALUES (?, ?, ?, ?, 1, 1, ?, ?)",
                                   sqldb::args(i, kStore, "Item " + std::to_string(i),
                                               std::to_string(kStore) + "-" + std::to_string(i), std::string(at),
                                               "2026-01-01T00:00:00.000"));
                    }
                }),
                std::chrono::seconds(60));

    // The worker is held once the first rows are shown, so the rest cannot arrive before
    // the checks below.
    testing_support::WorkerHold hold;
    QObject holding;  // the connection below goes before the hold it names
    page_ = new StoreProductsPage(kStore, page);
    page_->resize(1200, 700);
    QObject::connect(page_->frame(), &TableMakerFrame::rebuilt, &holding, [&] {
        // The frame reports a rebuild after every redraw; the worker is stopped only at one where
        // rows are still arriving, which is the state the checks below need.
        if (page_->state().arriving()) hold.hold();
    });
    QSignalSpy loads(page_->frame(), &TableMakerFrame::loadEnded);
    page_->show();
    ASSERT_TRUE(pollUntil([&] { return hold.held(); }, std::chrono::seconds(60)));

    TableMaker<LocalProduct> &t = page_->state();
    EXPECT_EQ(t.shownBody(), TableMakerState::Body::table);
    EXPECT_EQ(t.recordCount(), 1000);
    EXPECT_EQ(label("TableMakerStatus"), "1000 of 7500 product(s) on this device, loading\u2026");
    // The first portion is the newest 1000 rows, 6501 to 7500, so what the user sees on top does
    // not change when the rest comes in.
    EXPECT_EQ(t.shownRecord(0)->id, kMany);  // the newest first, as in the whole list
    // loadEnded stands for the whole list being in; showing the first rows does not count as the
    // end.
    EXPECT_EQ(loads.count(), 0);

    // Search, sort and page while the rest is on its way.
    search(t, "Product_Name", "like", "Item 7");
    t.toggleSort("Product_ID");
    t.nextPage();
    page_->frame()->rebuild();
    EXPECT_EQ(label("TableMakerShowing"), "Showing 26 to 50 of 501 entries");  // 7000..7500 so far

    hold.release();
    ASSERT_TRUE(pollUntil([&] { return loads.count() == 1; }, std::chrono::seconds(60)));
    // The rest is added without dropping the search, the sort or the page chosen while it was
    // arriving.
    EXPECT_EQ(t.recordCount(), kMany);
    EXPECT_EQ(label("TableMakerStatus"), "7500 product(s) on this device");
    // 7, 70..79, 700..799, 7000..7500: the second page by id starts at 714.
    EXPECT_EQ(label("TableMakerShowing"), "Showing 26 to 50 of 612 entries");
    EXPECT_EQ(t.page(), 2);
    // In ascending order 7 is the first match, 70 to 79 are the 2nd to 11th, and 700 is the 12th.
    // The second page begins with the 26th, which is 700 + 14 = 714.
    EXPECT_EQ(t.shownRecord(0)->id, 714);
}

} // namespace store_products_page_test

namespace store_products_page_test {

// A big catalog pulled from the marketplace: while the list is still coming in, the user
// sorts by the header and turns the page with the footer's button; both hold once it is in.
TEST_F(StoreProductsPageTest, APulledBigCatalogCanBeSortedAndPagedWhileItLoads) {
    for (int i = 1; i <= 5200; ++i)
        server.putItem(kStore, "products",
                       Json{{"id", i}, {"store_id", kStore}, {"name", "Item " + std::to_string(i)},
                            {"sku", std::to_string(kStore) + "-" + std::to_string(i)}, {"price", 10.0 + i % 90},
                            {"stock", 5.0}, {"published", 1}, {"updated_at", "2026-03-01T10:00:00.000"}});
    awaitOrFail(sync->syncAll(), std::chrono::seconds(120));
    std::vector<int64_t> ids;
    // The expected ids are read back from the repository and not assumed to be 1 to 5200, so the
    // final checks hold for whatever the pull has stored.
    for (const LocalProduct &p : awaitOrFail(CatalogRepository::products(kStore, true))) ids.push_back(p.id);
    ASSERT_GT(ids.size(), 5000u);
    // Sorted upwards, the index matches the order on the page: ids[25] is the 26th product and the
    // first one of page 2.
    std::sort(ids.begin(), ids.end());

    // A page opened after a finished sync reads once; the read looked at is one more, alone.
    page_ = new StoreProductsPage(kStore, page);
    page_->resize(1200, 700);
    QSignalSpy loads(page_->frame(), &TableMakerFrame::loadEnded);
    page_->show();
    // The first read runs to its end before the hold is connected, so the reload below is the one
    // that gets stopped halfway.
    ASSERT_TRUE(pollUntil([&] { return loads.count() == 1; }, std::chrono::seconds(60)));
    testing_support::WorkerHold hold;
    QObject holding;  // the connection below goes before the hold it names
    QObject::connect(page_->frame(), &TableMakerFrame::rebuilt, &holding, [&] {
        if (page_->state().arriving()) hold.hold();
    });
    page_->frame()->reload();
    ASSERT_TRUE(pollUntil([&] { return hold.held(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(label("TableMakerStatus").endsWith(" product(s) on this device, loading\u2026"))
        << label("TableMakerStatus").toStdString();

    auto *header = page_->findChild<QHeaderView *>("TableMakerHeaderRow");
    ASSERT_NE(header, nullptr);
    const int idColumn = 1;
    // The click below goes by position, so this makes sure that column 1 is still the id.
    ASSERT_EQ(page_->frame()->tableModel()->headerData(idColumn, Qt::Horizontal).toString(), "Product ID");
    // The header receives clicks on its viewport. The point is the middle of the section, away
    // from the edges where a press would start a resize.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(idColumn) + header->sectionSize(idColumn) / 2,
                             header->height() / 2));
    QTest::mouseClick(page_->findChild<QToolButton *>("TableMakerNext"), Qt::LeftButton);
    // 1000 rows at 25 to a page make 40 pages; the total will grow, but page 2 has to stay.
    EXPECT_EQ(label("TableMakerPageText"), "Page 2 / 40");  // 1000 read so far
    // All products share one updated time, so the default order falls back to the higher id first
    // and the rows read so far are 4201 to 5200. Sorted upwards, the 26th of them is 4226.
    EXPECT_EQ(page_->state().shownRecord(0)->id, 5200 - 1000 + 26);

    hold.release();
    ASSERT_TRUE(pollUntil([&] { return loads.count() == 2; }, std::chrono::seconds(60)));
    // Sorting and paging worked on the rows in memory: the only reads are the opening one and the
    // reload.
    EXPECT_EQ(page_->readsStarted(), 2);
    EXPECT_EQ(label("TableMakerStatus"), QString::number(ids.size()) + " product(s) on this device");
    EXPECT_EQ(page_->state().sortColumn(), "Product_ID");
    EXPECT_EQ(page_->state().page(), 2);
    // The page number is kept but its content is worked out anew: the lower ids that arrived last
    // now come first, so page 2 starts at the 26th product of the whole store.
    EXPECT_EQ(page_->state().shownRecord(0)->id, ids[25]);
}

} // namespace store_products_page_test

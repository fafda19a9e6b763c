// The record of written products that lets a screen holding a store's list catch up
// without reading it whole: each writer names the rows it wrote, a read since a mark
// gives them as they are now, the deleted ones apart, and a mark the record no longer
// reaches asks for the whole list.
#include "data/catalog/catalog_fixture.h"
#include "data/local/app_database.h"
#include "data/local/catalog_repository.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace catalog_written_products_test {

namespace {

using namespace catalog_test;

class WrittenProducts : public CatalogFixture {
protected:
    static std::vector<int64_t> idsOf(const CatalogRepository::WrittenProducts &w) {
        std::vector<int64_t> ids;
        for (const LocalProduct &p : w.products) ids.push_back(p.id);
        return ids;
    }
};

} // namespace

TEST_F(WrittenProducts, EachWriterNamesItsRowsAndAReadGivesThemAsTheyAreNow) {
    // The record is the process's: earlier tests wrote this store's products too.
    const uint64_t start = CatalogRepository::productWritesMark(kStore);
    awaitOrFail(CatalogRepository::upsertEntity("products", kStore,
                                                {{{"id", 20}, {"name", "Paneer"}, {"sku_custom", "8900007000015"}},
                                                 {{"id", 21}, {"name", "Ghee"}}}));
    auto edit = std::make_shared<Json>(Json{{"name", "Curd 400g"}, {"price", 40.0}});
    int64_t made = 0;
    struct Case {
        const char *label;
        std::function<void()> write;
        std::vector<int64_t> products, gone;
    } cases[] = {
        {"pulled page",
         [] { awaitOrFail(CatalogRepository::upsertEntity("products", kStore, {{{"id", 22}, {"name", "Milk"}}})); },
         {22},
         {}},
        {"local save",
         [&] { made = awaitOrFail(CatalogRepository::saveProductLocal(edit, kStore)).id; },
         {},  // the new id, checked below
         {}},
        {"stock", [] { awaitOrFail(CatalogRepository::deductStock(20, kStore, 1)); }, {20}, {}},
        {"archive", [] { awaitOrFail(CatalogRepository::archiveProductLocal(true, 21, kStore)); }, {21}, {}},
        {"delete", [] { awaitOrFail(CatalogRepository::deleteProductLocal(22, kStore)); }, {}, {22}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const uint64_t mark = CatalogRepository::productWritesMark(kStore);
        c.write();
        EXPECT_NE(CatalogRepository::productWritesMark(kStore), mark);
        const auto w = awaitOrFail(CatalogRepository::productsWrittenSince(kStore, mark));
        EXPECT_FALSE(w.all);
        EXPECT_EQ(w.mark, CatalogRepository::productWritesMark(kStore));
        if (std::string(c.label) == "local save") {
            ASSERT_EQ(idsOf(w), std::vector<int64_t>{made});
            EXPECT_EQ(w.products[0].name, "Curd 400g");
        } else {
            EXPECT_EQ(idsOf(w), c.products);
        }
        EXPECT_EQ(w.gone, c.gone);
        if (std::string(c.label) == "stock") EXPECT_EQ(w.products[0].stock, 0);  // never below 0
        if (std::string(c.label) == "archive") EXPECT_TRUE(w.products[0].archived);
    }

    // Since an older mark: each row once, as it is now, the latest written last.
    const auto all = awaitOrFail(CatalogRepository::productsWrittenSince(kStore, start));
    EXPECT_FALSE(all.all);
    EXPECT_EQ(idsOf(all), (std::vector<int64_t>{made, 20, 21}));
    EXPECT_EQ(all.gone, std::vector<int64_t>{22});
    // Another store's writes are not this store's.
    const uint64_t other = CatalogRepository::productWritesMark(kStore + 1);
    awaitOrFail(CatalogRepository::upsertEntity("products", kStore + 1, {{{"id", 30}, {"name", "Tea"}}}));
    EXPECT_EQ(CatalogRepository::productWritesMark(kStore), all.mark);
    EXPECT_NE(CatalogRepository::productWritesMark(kStore + 1), other);
}

TEST_F(WrittenProducts, APushMovingALocalIdNamesBothAndAMarkTheRecordNoLongerHoldsAsksForTheList) {
    auto edit = std::make_shared<Json>(Json{{"name", "Fresh Paneer 200g"}, {"price", 50.0}});
    const LocalProduct local = awaitOrFail(CatalogRepository::saveProductLocal(edit, kStore));
    ASSERT_LT(local.id, 0);
    const uint64_t mark = CatalogRepository::productWritesMark(kStore);
    awaitOrFail(CatalogRepository::remapProductAfterSync(local.id, 901, std::nullopt, std::nullopt, kStore));
    const auto moved = awaitOrFail(CatalogRepository::productsWrittenSince(kStore, mark));
    EXPECT_EQ(idsOf(moved), std::vector<int64_t>{901});
    EXPECT_EQ(moved.gone, std::vector<int64_t>{local.id});

    // A first sync of a large catalog: more than the record keeps.
    const uint64_t before = CatalogRepository::productWritesMark(kStore);
    std::vector<Json> page;
    for (int i = 0; i < 5000; ++i) page.push_back({{"id", 10000 + i}, {"name", "P" + std::to_string(i)}});
    awaitOrFail(CatalogRepository::upsertEntity("products", kStore, page));
    EXPECT_TRUE(awaitOrFail(CatalogRepository::productsWrittenSince(kStore, before)).all);
    // A later mark is still named.
    const uint64_t later = CatalogRepository::productWritesMark(kStore);
    awaitOrFail(CatalogRepository::deductStock(10001, kStore, 1));
    const auto sold = awaitOrFail(CatalogRepository::productsWrittenSince(kStore, later));
    EXPECT_FALSE(sold.all);
    EXPECT_EQ(idsOf(sold), std::vector<int64_t>{10001});
}

// A writer's tag lets the screen that made the same change pass over its writes, and
// only those: any write without it, or with another tag, is still to be read.
TEST_F(WrittenProducts, OnlyWritesAllUnderOneTagArePassedOver) {
    const auto tagged = [](const std::string &tag, int64_t id) {
        awaitOrFail(AppDatabase::instance().run([tag, id](sqldb::SqlExec &ex) {
            const CatalogRepository::WriteTag scope(tag);
            CatalogRepository::deductStockIn(ex, id, kStore, 1);
        }));
    };
    awaitOrFail(CatalogRepository::upsertEntity("products", kStore, {{{"id", 30}, {"name", "Rice"}}, {{"id", 31}, {"name", "Dal"}}}));
    const uint64_t mark = CatalogRepository::productWritesMark(kStore);
    EXPECT_EQ(CatalogRepository::markPastTagged(kStore, mark, "7-1"), mark) << "nothing written since";
    tagged("7-1", 30);
    tagged("7-1", 31);
    const uint64_t sold = CatalogRepository::productWritesMark(kStore);
    EXPECT_EQ(CatalogRepository::markPastTagged(kStore, mark, "7-1"), sold);
    EXPECT_EQ(CatalogRepository::markPastTagged(kStore, mark, "7-2"), std::nullopt);
    EXPECT_EQ(CatalogRepository::markPastTagged(kStore, sold + 1, "7-1"), std::nullopt) << "a mark ahead of the record";

    awaitOrFail(CatalogRepository::deductStock(30, kStore, 1));  // another screen, after the scope
    tagged("7-2", 31);
    EXPECT_EQ(CatalogRepository::markPastTagged(kStore, mark, "7-1"), std::nullopt);
    EXPECT_EQ(CatalogRepository::markPastTagged(kStore, sold, "7-2"), std::nullopt);
    const auto w = awaitOrFail(CatalogRepository::productsWrittenSince(kStore, sold));
    EXPECT_EQ(idsOf(w), (std::vector<int64_t>{30, 31}));

    // Past what the record keeps, nothing is passed over, tagged or not.
    const uint64_t before = CatalogRepository::productWritesMark(kStore);
    awaitOrFail(AppDatabase::instance().run([](sqldb::SqlExec &ex) {
        const CatalogRepository::WriteTag scope("7-3");
        for (int i = 0; i < 5000; ++i) CatalogRepository::deductStockIn(ex, 30, kStore, 0);
    }));
    EXPECT_EQ(CatalogRepository::markPastTagged(kStore, before, "7-3"), std::nullopt);
    EXPECT_EQ(CatalogRepository::markPastTagged(kStore, CatalogRepository::productWritesMark(kStore) - 1, "7-3"),
              CatalogRepository::productWritesMark(kStore));
}

} // namespace catalog_written_products_test

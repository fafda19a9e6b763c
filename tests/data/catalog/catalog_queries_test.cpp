/*
 * Checks what the catalog's read calls return: the product list with its search, order, archived
 * filter and early partial results, then table rows, counts and the sales lookup. Rows are put
 * straight into the tables, often with odd types, and read back through the repository. Two
 * references keep the list honest: a single SQL statement for the order of large catalogs, and
 * `LocalProduct::fromRow` for the content of each record. Bulk inserts bypass the repository, so
 * they are followed by `markProductsChanged` before the list is read.
 */
#include "core/utils/errors.h"
#include "core/utils/optional_text.h"
#include "data/catalog/catalog_fixture.h"
#include "data/local/catalog_repository.h"
#include "data/local/local_product.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace catalog_queries_test {

using namespace catalog_test;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

class CatalogQueries : public CatalogFixture {};

TEST_F(CatalogQueries, SearchMatchesIdTextNamesAndCodes) {
    putProduct({{"id", 12}, {"name", "Tea"}, {"sku", "42-12"}});
    putProduct({{"id", 412}, {"name", "Coffee"}, {"sku", "42-412"}});
    putProduct({{"id", -1200}, {"name", "Rice"}, {"sku", "42-1200"}});
    putProduct({{"id", 30}, {"name", "Pack of 12"}, {"sku", "42-30"}});
    putProduct({{"id", 31}, {"name", "Salt"}, {"sku", "42-31"}, {"sku_custom", "8901234"}});
    putProduct({{"id", 32}, {"name", "Sugar"}, {"name_local", "chini 12"}, {"sku", "42-32"}});
    putProduct({{"id", 33}, {"name", "Oil"}, {"sku", "42-33"}});
    putProduct({{"id", 34}, {"name", "Oil"}, {"sku", "42-34"}, {"store_id", 43}, {"sku_custom", "12"}});

    // Rows 12, 412 and -1200 match by number, 30 by name, 31 because "8901234" contains "12", and
    // 32 by its local name. Row 33 has no "12" anywhere, and 34 has it as custom code but belongs
    // to store 43.
    auto found = awaitOrFail(CatalogRepository::products(kStore, false, "12"));
    EXPECT_THAT(idsOf(found), UnorderedElementsAre(12, 412, -1200, 30, 31, 32));

    // Blank text means no search, so all seven rows of this store come back.
    found = awaitOrFail(CatalogRepository::products(kStore, false, "  "));
    EXPECT_EQ(found.size(), 7u);

    // The text is trimmed before matching. With the spaces kept, the stored code would not contain
    // it.
    found = awaitOrFail(CatalogRepository::products(kStore, false, " 8901234 "));
    EXPECT_THAT(idsOf(found), ElementsAre(31));
}

TEST_F(CatalogQueries, SearchPatternWildcardsAndCase) {
    putProduct({{"id", 1}, {"name", "abc"}, {"sku", "42-1"}});
    putProduct({{"id", 2}, {"name", "a_c"}, {"sku", "42-2"}});
    putProduct({{"id", 3}, {"name", "ABD"}, {"sku", "42-3"}});
    putProduct({{"id", 4}, {"name", "50% off"}, {"sku", "42-4"}});
    // The underscore stands for any one character, as in SQL LIKE, so "abc" matches as well as the
    // literal "a_c".
    EXPECT_THAT(idsOf(awaitOrFail(CatalogRepository::products(kStore, false, "a_c"))), UnorderedElementsAre(1, 2));
    // "ABD" is found by "ab", so letter case does not matter.
    EXPECT_THAT(idsOf(awaitOrFail(CatalogRepository::products(kStore, false, "ab"))), UnorderedElementsAre(1, 3));
    // The user's "%" is a wildcard too.
    EXPECT_THAT(idsOf(awaitOrFail(CatalogRepository::products(kStore, false, "a%d"))), UnorderedElementsAre(3));
}

TEST_F(CatalogQueries, OrderAndArchivedFilter) {
    putProduct({{"id", 5}, {"name", "a"}, {"updated_at", "2026-02-01T10:00:00.000"}});
    putProduct({{"id", 9}, {"name", "b"}, {"updated_at", "2026-02-01T10:00:00.000"}});
    putProduct({{"id", -3}, {"name", "c"}, {"updated_at", "2026-02-01T10:00:00.000"}});
    // No time is given here, which must put this row last although its id is the highest.
    putProduct({{"id", 100}, {"name", "d"}});
    putProduct({{"id", 1}, {"name", "e"}, {"updated_at", "2026-03-01T09:00:00.000"}});
    putProduct({{"id", 2}, {"name", "f"}, {"archived", 1}, {"updated_at", "2026-04-01T09:00:00.000"}});

    // Newest time first, then the higher id among equal times: 9, 5, -3. Row 2 has the latest time
    // of all but is archived, so it shows up only when the second argument is true.
    EXPECT_THAT(idsOf(awaitOrFail(CatalogRepository::products(kStore))), ElementsAre(1, 9, 5, -3, 100));
    EXPECT_THAT(idsOf(awaitOrFail(CatalogRepository::products(kStore, true))), ElementsAre(2, 1, 9, 5, -3, 100));
}

// A catalog larger than one read's slice comes in the same order and with the same rows
// as one statement gives them: equal times by id, no time last, a blob time first,
// negative ids, archived and searched products, another store's rows left out.
TEST_F(CatalogQueries, ALargeCatalogReadsInTheOrderOfOneStatement) {
    constexpr int kRows = 7000;
    awaitOrFail(db().transaction([](sqldb::SqlExec &ex) {
        for (int i = 0; i < kRows; ++i) {
            // Every third row gets a negative id, for example i = 3 gives -1000003, while i = 1
            // gives 2. The two ranges cannot collide, so the inserts never clash on an id.
            const int64_t id = i % 3 == 0 ? -(1000000 + i) : i + 1;
            // Only seven different times for 7000 rows. Each is shared by hundreds of rows, so the
            // id has to settle the order even where one slice ends and the next begins.
            Json at = "2026-03-" + std::to_string(10 + i % 7) + "T10:00:00.000";
            if (i % 11 == 0) at = nullptr;
            ex.execute("INSERT INTO catalog_products (id, store_id, name, sku, archived, updated_at, synced_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, 't')",
                       sqldb::args(id, i % 50 == 0 ? kStore + 1 : kStore, "Item " + std::to_string(i),
                                   std::to_string(kStore) + "-" + std::to_string(id), i % 13 == 0 ? 1 : 0, at));
        }
        // SQLite sorts a blob after any text, so in descending order row 2 comes first, although
        // its date is the earliest one here.
        ex.execute("UPDATE catalog_products SET updated_at = CAST('2026-01-01' AS BLOB) WHERE id = 2");
    }));
    // The rows went in by plain SQL, which the repository does not see, so it has to be told that
    // the store's products changed.
    CatalogRepository::markProductsChanged(kStore);
    // IFNULL turns a missing time into an empty string, the lowest text, which puts those rows
    // last in descending order.
    const std::string order = " ORDER BY IFNULL(updated_at, '') DESC, id DESC";
    // Gives the ids as one statement orders them. The comparisons below are between vectors, so
    // both the set of rows and their order have to agree.
    const auto expected = [&](const std::string &where, sqldb::Params args) {
        std::vector<int64_t> ids;
        for (const Json &r : awaitOrFail(db().query("SELECT id FROM catalog_products WHERE " + where + order, args)))
            ids.push_back(r["id"].get<int64_t>());
        return ids;
    };
    EXPECT_EQ(idsOf(awaitOrFail(CatalogRepository::products(kStore, true))),
              expected("store_id = ?", sqldb::args(kStore)));
    EXPECT_EQ(idsOf(awaitOrFail(CatalogRepository::products(kStore))),
              expected("store_id = ? AND IFNULL(archived, 0) = 0", sqldb::args(kStore)));
    // The repository searches more columns than the name, but "Item 1" has letters and a space
    // that these SKUs, made of digits and hyphens, cannot contain. Comparing with the name alone
    // is therefore enough.
    EXPECT_EQ(idsOf(awaitOrFail(CatalogRepository::products(kStore, true, "Item 1"))),
              expected("store_id = ? AND name LIKE ?", sqldb::args(kStore, "%Item 1%")));
    EXPECT_EQ(idsOf(awaitOrFail(CatalogRepository::products(kStore, true))).front(), 2);
}

TEST_F(CatalogQueries, ALargeCatalogHandsOverItsFirstRowsBeforeTheRest) {
    constexpr int kRows = 7000;
    awaitOrFail(db().transaction([](sqldb::SqlExec &ex) {
        for (int i = 1; i <= kRows; ++i)
            ex.execute("INSERT INTO catalog_products (id, store_id, name, sku, updated_at, synced_at) "
                       "VALUES (?, ?, ?, ?, ?, 't')",
                       sqldb::args(i, kStore, "Item " + std::to_string(i), std::to_string(kStore) + "-" + std::to_string(i),
                                   "2026-03-" + std::to_string(10 + i % 7) + "T10:00:00.000"));
    }));
    CatalogRepository::markProductsChanged(kStore);
    std::vector<std::vector<int64_t>> parts;
    std::vector<size_t> expected;
    // The callback gets the rows read so far and the size of the whole answer. It copies the ids,
    // and the test looks at the copies only after the full list has arrived.
    const auto all = awaitOrFail(CatalogRepository::products(
        kStore, true, {}, [&](const std::vector<LocalProduct> &soFar, size_t whole) {
            parts.push_back(idsOf(soFar));
            expected.push_back(whole);
        }));
    ASSERT_EQ(all.size(), size_t(kRows));
    const std::vector<int64_t> ids = idsOf(all);
    // A small first part, then growing ones, each the start of the answer; the last
    // slice is the answer itself.
    ASSERT_GE(parts.size(), 2u);
    EXPECT_EQ(parts[0].size(), 1000u);
    // Each part must be longer than the one before, shorter than the whole, and equal to the
    // beginning of the final list. A screen can then show a part and extend it later without
    // moving rows already shown.
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) EXPECT_GT(parts[i].size(), parts[i - 1].size());
        EXPECT_LT(parts[i].size(), size_t(kRows));
        EXPECT_TRUE(std::equal(parts[i].begin(), parts[i].end(), ids.begin())) << i;
    }
    // The total is known from the first call on: each part reports 7000, not its own length.
    EXPECT_EQ(expected, std::vector<size_t>(parts.size(), size_t(kRows)));

    int calls = 0;
    // The same counter serves a read before and a read after the other store gets a row. Neither
    // may call back, so a caller cannot rely on the callback and must use the returned list.
    awaitOrFail(CatalogRepository::products(kStore + 1, true, {}, [&](const auto &, size_t) { ++calls; }));
    putProduct({{"id", 90001}, {"store_id", kStore + 1}});
    awaitOrFail(CatalogRepository::products(kStore + 1, true, {}, [&](const auto &, size_t) { ++calls; }));
    EXPECT_EQ(calls, 0);  // a store read in one job has nothing to hand over early
}

// The list builds its records from stored values, while `fromRow` builds them from JSON. The two
// must agree field by field, also where a column holds a value of the wrong type.
TEST_F(CatalogQueries, AStoredRowGivesTheSameRecordAsItsJsonRow) {
    putProduct({{"id", 1}, {"name", "plain"}, {"price", 10.5}, {"stock", 3}, {"sku", "42-1"}, {"published", 1}});
    // SQLite lets a column hold a value of another type than declared, so each of these can really
    // be stored: text in number columns, a fraction as category id, a number as time, and 1e30,
    // which fits no 64-bit integer.
    putProduct({{"id", 2}, {"name", 123}, {"price", "ten"}, {"stock", " 4 "}, {"category_id", 7.9},
                {"brand_id", "x"}, {"cod", 0}, {"buyable", "no"}, {"tax_mode", 1e30}, {"delivery_type", "2"},
                {"updated_at", 20260101}, {"sku_custom", 8901234}});
    // CAST gives the two values the blob storage class, which the text and numbers inserted above
    // do not cover.
    awaitOrFail(db().execute("UPDATE catalog_products SET description = CAST('blob text' AS BLOB), "
                             "weight = CAST('2.5' AS BLOB) WHERE id = 2"));
    const auto list = awaitOrFail(CatalogRepository::products(kStore, true));
    ASSERT_EQ(list.size(), 2u);
    for (const LocalProduct &p : list) {
        SCOPED_TRACE(p.id);
        const Json row = awaitOrFail(db().queryFirst("SELECT * FROM catalog_products WHERE id = ?", sqldb::args(p.id)));
        EXPECT_TRUE(p == LocalProduct::fromRow(row));
    }
}

// Every text column, each a different length around the record's seven-byte inline limit
// (none, empty, seven, eight, long, not ASCII), read back byte for byte by both readers.
TEST_F(CatalogQueries, EveryTextColumnReadsBackExactly) {
    // Pairs each column name with a pointer to its member, so one loop can fill the row and check
    // both readers. A new text column needs an entry here to be covered.
    const std::vector<std::pair<const char *, OptionalText LocalProduct::*>> columns = {
        {"name_local", &LocalProduct::nameLocal},
        {"sku", &LocalProduct::sku},
        {"sku_custom", &LocalProduct::skuCustom},
        {"product_type", &LocalProduct::productType},
        {"category_name", &LocalProduct::categoryName},
        {"brand_name", &LocalProduct::brandName},
        {"unit_name", &LocalProduct::unitName},
        {"image_url", &LocalProduct::imageUrl},
        {"local_image_path", &LocalProduct::localImagePath},
        {"tags", &LocalProduct::tags},
        {"description", &LocalProduct::description},
        {"hsn_sac", &LocalProduct::hsnSac},
        {"mfg_date", &LocalProduct::mfgDate},
        {"exp_date", &LocalProduct::expDate},
        {"batch_no", &LocalProduct::batchNo},
        {"batch_no_custom", &LocalProduct::batchNoCustom},
        {"secondary_unit_name", &LocalProduct::secondaryUnitName},
        {"bargain", &LocalProduct::bargain},
        {"listing_type", &LocalProduct::listingType},
        {"updated_at", &LocalProduct::updatedAt},
    };
    // The Hindi word has four code points but takes 12 bytes in UTF-8, so it falls beyond the
    // inline limit, which counts bytes.
    const std::vector<std::optional<std::string>> texts = {
        std::nullopt, "", "1234567", "12345678", "2026-03-01T10:00:00.000", "चावल", std::string(300, 'd')};
    Json row = {{"id", 1}, {"name", "every text"}};
    for (size_t i = 0; i < columns.size(); ++i) {
        // The seven texts are dealt out in turn: `name_local` gets none, `sku` the empty one, and
        // `image_url`, at index 7, none again. With twenty columns each text is used at least
        // twice.
        const auto &t = texts[i % texts.size()];
        row[columns[i].first] = t ? Json(*t) : Json();
    }
    putProduct(row);
    const auto list = awaitOrFail(CatalogRepository::products(kStore, true));
    ASSERT_EQ(list.size(), 1u);
    const LocalProduct fromJson = LocalProduct::fromRow(productRow(1));
    for (size_t i = 0; i < columns.size(); ++i) {
        SCOPED_TRACE(columns[i].first);
        const auto &want = texts[i % texts.size()];
        // Compared as optionals, so a missing value and an empty string have to stay different.
        EXPECT_EQ(std::optional<std::string>(list[0].*columns[i].second), want);
        EXPECT_EQ(std::optional<std::string>(fromJson.*columns[i].second), want);
    }
    EXPECT_TRUE(list[0] == fromJson);
}

TEST_F(CatalogQueries, ABadPulledValueDoesNotHideTheList) {
    putProduct({{"id", 1}, {"name", "good"}, {"price", 10.0}});
    putProduct({{"id", 2}, {"name", "bad"}, {"price", "ten"}, {"stock", "many"}});
    const auto list = awaitOrFail(CatalogRepository::products(kStore, true));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].id, 1);
    EXPECT_EQ(list[0].id, 2);
    // A price that cannot be read becomes "no price" and an unreadable stock becomes 0. The row
    // itself stays in the list, and so does the good one after it.
    EXPECT_FALSE(list[0].price.has_value());
    EXPECT_EQ(list[0].stock, 0);
}

TEST_F(CatalogQueries, TableRowsByNameIgnoringCase) {
    putRow("catalog_categories", {{"id", 1}, {"name", "cherry"}});
    putRow("catalog_categories", {{"id", 2}, {"name", "Banana"}});
    putRow("catalog_categories", {{"id", 3}, {"name", "apple"}});
    putRow("catalog_categories", {{"id", 4}, {"name", "zebra"}, {"store_id", 43}});
    const auto rows = awaitOrFail(CatalogRepository::tableRows("catalog_categories", kStore));
    ASSERT_EQ(rows.size(), 3u);
    // In plain byte order "Banana" would come first, since capitals sort before small letters.
    EXPECT_EQ(rows[0]["name"], "apple");
    EXPECT_EQ(rows[1]["name"], "Banana");
    EXPECT_EQ(rows[2]["name"], "cherry");
    // A table name cannot be bound as an SQL parameter, so a name like this must be refused with
    // an error instead of becoming part of a statement.
    EXPECT_THROW(awaitOrFail(CatalogRepository::tableRows("sync_queue; --", kStore)), ArgumentError);
}

TEST_F(CatalogQueries, Counts) {
    // An empty store gives zeros, not an error.
    auto c = awaitOrFail(CatalogRepository::counts(kStore));
    EXPECT_EQ(c.products, 0);
    EXPECT_EQ(c.categories, 0);
    EXPECT_EQ(c.brands, 0);
    putProduct({{"id", 1}});
    putProduct({{"id", 2}});
    putProduct({{"id", 3}, {"store_id", 43}});
    putRow("catalog_brands", {{"id", 1}, {"name", "b"}});
    c = awaitOrFail(CatalogRepository::counts(kStore));
    // Three products were added, but the third belongs to store 43.
    EXPECT_EQ(c.products, 2);
    EXPECT_EQ(c.categories, 0);
    EXPECT_EQ(c.brands, 1);
}

TEST_F(CatalogQueries, ProductHasSales) {
    // Stores an order the way the lookup reads it: the whole order as JSON text in `payload`, with
    // the sold products under `items`.
    auto order = [](int64_t id, Json items) {
        Json o = {{"id", id}, {"items", std::move(items)}};
        putRow("synced_records", {{"entity", "orders"}, {"id", id}, {"payload", o.dump()}});
    };
    // The usable item comes last, behind a zero id and an entry that is no object, so the lookup
    // must step over both. The 7.9 counts as product 7, its fraction cut off.
    order(1, Json::array({Json{{"product_id", 0}}, "not a map", Json{{"product_id", 7.9}}}));
    // `items` is text here, and the next row's payload does not parse at all. Neither may make the
    // lookup fail.
    order(2, "no list");
    putRow("synced_records", {{"entity", "orders"}, {"id", 3}, {"payload", "{broken"}});
    putRow("synced_records", {{"entity", "orders"}, {"id", 4}, {"store_id", 43},
                              {"payload", Json{{"items", Json::array({Json{{"product_id", 8}}})}}.dump()}});

    // Id 0 never counts as sold, although order 1 has an item with that very id.
    EXPECT_FALSE(awaitOrFail(CatalogRepository::productHasSales(kStore, 0)));
    EXPECT_TRUE(awaitOrFail(CatalogRepository::productHasSales(kStore, 7)));
    // Product 8 was sold only in store 43, and 9 appears in no order.
    EXPECT_FALSE(awaitOrFail(CatalogRepository::productHasSales(kStore, 8)));
    EXPECT_FALSE(awaitOrFail(CatalogRepository::productHasSales(kStore, 9)));
}

TEST(CatalogWithoutDatabase, ReadsFailWithTheStateError) {
    testing_support::TestEnv env;
    // Caught by hand because the message is checked too, while EXPECT_THROW looks at the type
    // alone. FAIL ends the test if the read succeeds.
    try {
        awaitOrFail(CatalogRepository::products(kStore));
        FAIL() << "no error";
    } catch (const StateError &e) {
        EXPECT_STREQ(e.what(), "AppDatabase.init() not called");
    }
    EXPECT_THROW(awaitOrFail(CatalogRepository::counts(kStore)), StateError);
}

} // namespace

} // namespace catalog_queries_test

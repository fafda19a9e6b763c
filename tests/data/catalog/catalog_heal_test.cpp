/*
 * Checks the mending of a product's code pair, the system `sku` and the shop's own `sku_custom`.
 * The tests write rows directly or through the repository's writers, run a heal, then compare the
 * stored pair. The first two call the healing steps and check the number of rows changed. The
 * later ones go through the background run, using its per-store counters and running flag to see
 * when a run starts and how many rows it looks at. Those counters are compared with a value taken
 * just before, so runs started earlier do not disturb the result.
 */
#include "data/catalog/catalog_fixture.h"
#include "data/local/app_database.h"
#include "data/local/catalog_repository.h"
#include "data/local/product_variant_service.h"

#include <functional>

namespace catalog_heal_test {

using namespace catalog_test;

namespace {

class SkuHealing : public CatalogFixture {};

// The store prefix followed by kNow, the same code that the local row with id -kNow carries below.
// Healing treats it as provisional, unlike a code with a small number such as "42-99".
const std::string kLocalCode = "42-" + std::to_string(kNow);

TEST_F(SkuHealing, SystemSkusAreRewrittenOnlyWhereThePairDiffers) {
    putProduct({{"id", 15}, {"sku", "42-15 "}});                          // trimmed pair already right
    putProduct({{"id", 16}, {"sku", "ABC123"}});                          // foreign code moves to custom
    putProduct({{"id", 17}, {"sku", kLocalCode}, {"sku_custom", "X9"}});  // provisional system SKU replaced
    putProduct({{"id", 18}, {"sku", "42-99"}, {"sku_custom", "42-99"}});  // duplicate custom dropped
    putProduct({{"id", -5}, {"sku", "junk"}});                            // local rows are not touched
    putProduct({{"id", 19}, {"sku", "x"}, {"store_id", 43}});

    // The three rows are 16, 17 and 18. Row 15 matches once trimmed, -5 is a local row and 19
    // belongs to another store.
    EXPECT_EQ(awaitOrFail(CatalogRepository::healSystemSkus(kStore)), 3);
    auto pair = [](int64_t id) {
        const Json r = productRow(id);
        return std::make_pair(r["sku"], r["sku_custom"]);
    };
    // The trailing space survives: trimming serves the comparison, and a pair judged right is not
    // written back.
    EXPECT_EQ(pair(15), std::make_pair(Json("42-15 "), Json(nullptr)));
    EXPECT_EQ(pair(16), std::make_pair(Json("42-16"), Json("ABC123")));
    EXPECT_EQ(pair(17), std::make_pair(Json("42-17"), Json("X9")));
    // Row 18 keeps "42-99" although its id would give "42-18". Here the repeat in `sku_custom` is
    // the only thing removed.
    EXPECT_EQ(pair(18), std::make_pair(Json("42-99"), Json(nullptr)));
    EXPECT_EQ(pair(-5), std::make_pair(Json("junk"), Json(nullptr)));
    EXPECT_EQ(pair(19), std::make_pair(Json("x"), Json(nullptr)));
    // A rewrite also changes `synced_at`, so 16 no longer shares the value of the untouched 15.
    EXPECT_NE(productRow(16)["synced_at"], productRow(15)["synced_at"]);

    // A second pass must find nothing, or every heal would go on writing the same rows.
    EXPECT_EQ(awaitOrFail(CatalogRepository::healSystemSkus(kStore)), 0);
}

TEST_F(SkuHealing, ProvisionalCustomSkusAreCleared) {
    putProduct({{"id", 20}, {"sku", "42-20"}, {"sku_custom", kLocalCode}});
    // Unlike the system SKU step, this one does reach local rows. The custom code differs from the
    // row's own SKU by 3, so a provisional code is recognised even when it came from another row.
    putProduct({{"id", -kNow}, {"sku", kLocalCode}, {"sku_custom", "42-" + std::to_string(kNow - 3)}});
    putProduct({{"id", 21}, {"sku", "42-21"}, {"sku_custom", "42-99"}});
    putProduct({{"id", 22}, {"sku", "42-22"}, {"sku_custom", "8901"}});
    // Rows 20 and -kNow are cleared. "42-99" has the store prefix but is not provisional, and
    // "8901" is a barcode-like code, so both stay.
    EXPECT_EQ(awaitOrFail(CatalogRepository::healProvisionalSkuCustoms(kStore)), 2);
    EXPECT_TRUE(productRow(20)["sku_custom"].is_null());
    EXPECT_TRUE(productRow(-kNow)["sku_custom"].is_null());
    EXPECT_EQ(productRow(21)["sku_custom"], "42-99");
    EXPECT_EQ(productRow(22)["sku_custom"], "8901");
}

TEST_F(SkuHealing, OneBackgroundRunPerStoreAndAListReadStartsIt) {
    putProduct({{"id", 16}, {"sku", "ABC123"}});
    putProduct({{"id", 17}, {"sku", "QQ"}, {"store_id", 43}});

    const uint64_t mine = CatalogRepository::skuHealsStarted(kStore);
    const uint64_t theirs = CatalogRepository::skuHealsStarted(kStore + 1);
    // Two calls in a row for one store must give a single run, while store 43 gets its own run
    // alongside it.
    auto first = CatalogRepository::healSkusInBackground(kStore);
    auto second = CatalogRepository::healSkusInBackground(kStore);
    EXPECT_TRUE(second.isReady());  // returned at once
    EXPECT_EQ(CatalogRepository::skuHealsStarted(kStore), mine + 1);
    auto other = CatalogRepository::healSkusInBackground(kStore + 1);
    EXPECT_EQ(CatalogRepository::skuHealsStarted(kStore + 1), theirs + 1);
    // Both runs have to end before the rows are read, since the healing happens behind these
    // futures.
    awaitOrFail(std::move(first));
    awaitOrFail(std::move(other));
    EXPECT_FALSE(CatalogRepository::isSkuHealRunning(kStore));
    EXPECT_EQ(productRow(16)["sku_custom"], "ABC123");
    EXPECT_EQ(productRow(17)["sku"], "43-17");

    // A list read heals in the background; the next read shows the healed codes.
    putProduct({{"id", 18}, {"sku", "LEGACY-1"}});
    awaitOrFail(CatalogRepository::products(kStore));
    // The list's future does not cover the heal it started, so the test polls the running flag
    // before reading again.
    ASSERT_TRUE(testing_support::pollUntil([] { return !CatalogRepository::isSkuHealRunning(kStore); }));
    // The search text now lives in `sku_custom`, because the system SKU has become "42-18".
    // Finding the row shows that the old code still leads to the product.
    const auto list = awaitOrFail(CatalogRepository::products(kStore, false, "LEGACY"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].sku, "42-18");
    EXPECT_EQ(list[0].skuCustom, "LEGACY-1");
}

TEST_F(SkuHealing, AListReadHealsAgainOnlyAfterAWriteReachedTheStore) {
    putProduct({{"id", 16}, {"sku", "ABC123"}, {"stock", 5.0}});
    putProduct({{"id", 17}, {"sku", "43-17"}, {"store_id", 43}});
    // Tells whether a list read started a heal. It waits for the run to end before returning, so
    // that a late run cannot be counted in the next call.
    const auto readAndSettle = [] {
        // Counted, not sampled: on a busy machine the worker can finish both passes
        // before the read returns, so the run may already be over when we look.
        const uint64_t before = CatalogRepository::skuHealsStarted(kStore);
        awaitOrFail(CatalogRepository::products(kStore));
        EXPECT_TRUE(testing_support::pollUntil([] { return !CatalogRepository::isSkuHealRunning(kStore); }));
        return CatalogRepository::skuHealsStarted(kStore) != before;
    };
    // This pass rewrites row 16 itself, yet the next read starts none. A heal's own writes must
    // not count as a change, or each read would trigger another run.
    EXPECT_TRUE(readAndSettle());
    EXPECT_EQ(productRow(16)["sku_custom"], "ABC123");
    EXPECT_FALSE(readAndSettle());  // nothing was written since: no pass runs
    awaitOrFail(CatalogRepository::deductStock(17, 43, 1));
    EXPECT_FALSE(readAndSettle());  // another store's write

    auto edit = std::make_shared<Json>(Json{{"id", 16}, {"name", "Tea"}});
    // The order of the cases matters: the pulled page creates product 20, the remap keeps its id,
    // and the delete at the end removes it.
    struct Case {
        const char *label;
        std::function<void()> write;
    } cases[] = {
        {"pulled page", [] { awaitOrFail(CatalogRepository::upsertEntity("products", kStore, {{{"id", 20}, {"name", "P"}}})); }},
        {"local save", [&] { awaitOrFail(CatalogRepository::saveProductLocal(edit, kStore)); }},
        {"stock", [] { awaitOrFail(CatalogRepository::deductStock(16, kStore, 1)); }},
        {"archive", [] { awaitOrFail(CatalogRepository::archiveProductLocal(true, 16, kStore)); }},
        {"tax pack", [] { awaitOrFail(CatalogRepository::applyTaxPack(true, 3, {}, kStore)); }},
        {"remap", [] { awaitOrFail(CatalogRepository::remapProductAfterSync(20, 20, "42-20", "X1", kStore)); }},
        {"variants", [] { awaitOrFail(ProductVariantService().clearVariants(16, kStore)); }},
        {"delete", [] { awaitOrFail(CatalogRepository::deleteProductLocal(20, kStore)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        c.write();
        // The first read after a write starts a run and the second does not, so each case leaves a
        // settled store for the next.
        EXPECT_TRUE(readAndSettle());
        EXPECT_FALSE(readAndSettle());
    }
}

TEST_F(SkuHealing, AfterAWriteOnlyTheWrittenRowsAreCheckedAgain) {
    constexpr int kBarcoded = 60;
    // Pairs that are already right, for example id 1 with "42-1" and "8901001". There is nothing
    // to mend, so the counter shows reading alone.
    for (int i = 1; i <= kBarcoded; ++i)
        putProduct({{"id", i}, {"sku", "42-" + std::to_string(i)}, {"sku_custom", "890" + std::to_string(1000 + i)}});
    const auto healAndCount = [] {
        const uint64_t before = CatalogRepository::skuHealRowsChecked(kStore);
        awaitOrFail(CatalogRepository::healSkusInBackground(kStore));
        return CatalogRepository::skuHealRowsChecked(kStore) - before;
    };
    EXPECT_GE(healAndCount(), uint64_t(kBarcoded));  // the first run reads them all

    // Each write below leaves a pair to mend, by whatever path it reached the table.
    struct Case {
        // `label` names the failing case, `id` is the row that `write` breaks, and the last two
        // fields are the pair expected after healing.
        const char *label;
        int64_t id;
        std::function<void()> write;
        Json sku, skuCustom;
    } cases[] = {
        {"raw insert", 100, [] { putProduct({{"id", 100}, {"sku", "LEGACY-9"}}); }, "42-100", "LEGACY-9"},
        {"pulled page", 5,
         [] {
             CatalogRepository::markProductsChanged(kStore);
             awaitOrFail(CatalogRepository::upsertEntity(
                 "products", kStore, {{{"id", 5}, {"name", "P"}, {"sku", "OLD-5"}, {"sku_custom", nullptr}}}));
         },
         "42-5", "OLD-5"},
        {"raw update", 7,
         [] {
             // This UPDATE bypasses the repository's writers, so the store is marked as changed by
             // hand. The mark names no row, yet the pass must still find row 7 without reading all
             // the others.
             CatalogRepository::markProductsChanged(kStore);
             awaitOrFail(AppDatabase::instance().execute(
                 "UPDATE catalog_products SET sku_custom = ? WHERE id = 7", sqldb::args(kLocalCode)));
         },
         "42-7", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        c.write();
        // At most 2 checks against more than 60 stored rows, which a full scan would exceed.
        EXPECT_LE(healAndCount(), 2u);
        EXPECT_EQ(productRow(c.id)["sku"], c.sku);
        EXPECT_EQ(productRow(c.id)["sku_custom"], c.skuCustom);
    }
    // A stock change touches no code: nothing is read again.
    awaitOrFail(CatalogRepository::deductStock(9, kStore, 1));
    // In the test above a stock change does make a list read start a run. Here that run has no
    // rows to look at, so it costs almost nothing.
    EXPECT_EQ(healAndCount(), 0u);
}

// Uses a plain environment without the catalog fixture, so the database is not initialised. The
// future must still complete normally and the running flag must drop, because a flag left up would
// keep later calls from starting a run.
TEST(SkuHealingWithoutDatabase, BackgroundRunSwallowsTheFailure) {
    testing_support::TestEnv env;
    EXPECT_NO_THROW(awaitOrFail(CatalogRepository::healSkusInBackground(kStore)));
    EXPECT_FALSE(CatalogRepository::isSkuHealRunning(kStore));
}

} // namespace

} // namespace catalog_heal_test

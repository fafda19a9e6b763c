/*
 * Exercises the local write side of CatalogRepository against a real database: saving products and
 * named items, refusing clashes, changing stock, archiving, deleting, and assigning tax packs.
 * Tests seed rows directly with the fixture's helpers, await a repository task, then read back the
 * stored row. Saves take a shared payload that they also fill in, so several tests check the
 * payload after success and after refusal. The tax pack tests look at a second result as well, the
 * outbox entry queued along with the catalog change. Ids and SKUs of new items derive from the
 * fake clock, which makes them predictable.
 */
#include "core/utils/errors.h"
#include "data/catalog/catalog_fixture.h"
#include "data/local/outbox_repository.h"

#include <gmock/gmock.h>

namespace catalog_edits_test {

using namespace catalog_test;

namespace {

// Tests for products and named items; every helper is static and works on the database that the
// fixture opened for the current test.
class CatalogEdits : public CatalogFixture {
protected:
    static LocalProduct save(std::shared_ptr<Json> p) { return awaitOrFail(CatalogRepository::saveProductLocal(p, kStore)); }
    // Shared ownership lets a test keep the payload and read the id and SKUs that the save wrote
    // into it.
    static std::shared_ptr<Json> payload(Json j) { return std::make_shared<Json>(std::move(j)); }
    // Turns a refused save into its message so that it can be compared as text. Only StateError is
    // caught; another exception type leaves the helper and fails the test. The fallback text makes
    // an unexpected success show up as a plain mismatch.
    static std::string errorOf(QCoro::Task<LocalProduct> t) {
        try {
            awaitOrFail(std::move(t));
        } catch (const StateError &e) {
            return e.what();
        }
        return "(no error)";
    }
};

// Without an id the save takes the negated clock, here -1772359200, and builds the SKU from the
// store and the positive number: "42-1772359200". The typed "ABC1" is not lost: with sku_custom
// empty, it moves there.
TEST_F(CatalogEdits, NewProductTakesMinusEpochSecondsAndItsSkuPair) {
    auto p = payload({{"name", "Tea"}, {"sku", "ABC1"}, {"sku_custom", ""}, {"stock", 4}});
    const LocalProduct saved = save(p);
    EXPECT_EQ(saved.id, -kNow);
    EXPECT_EQ(saved.sku, "42-" + std::to_string(kNow));
    EXPECT_EQ(saved.skuCustom, "ABC1");
    EXPECT_EQ((*p)["id"], -kNow);
    EXPECT_EQ((*p)["sku"], "42-" + std::to_string(kNow));
    EXPECT_EQ((*p)["sku_custom"], "ABC1");
    EXPECT_EQ(productRow(-kNow)["stock"], 4.0);
}

// When the candidate id is taken, the next lower one is tried, so three saves under a frozen clock
// get -1772359200, -1772359201 and -1772359202.
TEST_F(CatalogEdits, ItemsMadeInTheSameSecondKeepTheirOwnRows) {
    const auto a = save(payload({{"name", "First"}}));
    const auto b = save(payload({{"name", "Second"}}));
    const auto c = save(payload({{"name", "Third"}}));
    EXPECT_EQ(a.id, -kNow);
    EXPECT_EQ(b.id, -kNow - 1);
    EXPECT_EQ(c.id, -kNow - 2);
    // The SKU follows the id finally chosen, not the clock, so it stays unique along with the id.
    EXPECT_EQ(b.sku, "42-" + std::to_string(kNow + 1));
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_products"), 3);

    // The same for named items, and a later second starts from its own candidate again.
    auto u1 = payload({{"name", "kg"}, {"full_name", "Kilogram"}});
    auto u2 = payload({{"name", "g"}, {"full_name", "Gram"}});
    // Ids are per table: products already hold this number, yet the first unit still receives it.
    EXPECT_EQ(awaitOrFail(CatalogRepository::saveNamedItemLocal(u1, kStore, "catalog_units")), -kNow);
    EXPECT_EQ(awaitOrFail(CatalogRepository::saveNamedItemLocal(u2, kStore, "catalog_units")), -kNow - 1);
    EXPECT_EQ((*u2)["id"], -kNow - 1);
    // The products so far reach down to -kNow - 2, so the candidate five seconds later is free and
    // is used unchanged.
    env.clock()->setSeconds(kNow + 5);
    EXPECT_EQ(save(payload({{"name", "Later"}})).id, -kNow - 5);

    // Two saves started together, neither awaited before the other is issued.
    auto p1 = payload({{"name", "Together 1"}});
    auto p2 = payload({{"name", "Together 2"}});
    // Both tasks exist before either is awaited, so choosing an id and inserting the row must not
    // let the other save pick the same id in between.
    auto t1 = CatalogRepository::saveProductLocal(p1, kStore);
    auto t2 = CatalogRepository::saveProductLocal(p2, kStore);
    const int64_t id1 = awaitOrFail(std::move(t1)).id, id2 = awaitOrFail(std::move(t2)).id;
    // Only distinct, negative ids are required here; which task gets which number is left open.
    EXPECT_NE(id1, id2);
    EXPECT_LT(id1, 0);
    EXPECT_LT(id2, 0);
    // Three products, then "Later", then the two started together. The units sit in their own
    // table and do not count.
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_products"), 6);
}

// An edit has an id, so its system SKU is rebuilt as "42-15" whatever was typed. The custom SKU is
// the first usable value of sku_custom and then sku, trimmed; a value in the store's own form is
// passed over. With "Y2" and "42-7" the second is skipped and "Y2" is kept.
TEST_F(CatalogEdits, SkuPairOfAnEdit) {
    struct Case {
        Json sku, custom;
        std::optional<std::string> expected;
    } cases[] = {
        {"42-99", nullptr, std::nullopt},  // store system form never becomes the custom SKU
        {"Y2", "X1", "X1"},
        {" Y2 ", nullptr, "Y2"},
        {"Y2", "42-7", "Y2"},
        {"42-1772359200", nullptr, std::nullopt},
        {nullptr, nullptr, std::nullopt},
    };
    // All cases save the same id 15, so a null result after "Y2" also shows that the earlier
    // custom SKU is not carried over.
    for (const auto &c : cases) {
        auto p = payload({{"id", 15}, {"name", "x"}, {"sku", c.sku}, {"sku_custom", c.custom}});
        const auto saved = save(p);
        EXPECT_EQ(saved.sku, "42-15") << c.sku.dump();
        EXPECT_EQ(saved.skuCustom, c.expected) << c.sku.dump() << " / " << c.custom.dump();
        EXPECT_EQ((*p)["sku_custom"], c.expected ? Json(*c.expected) : Json(nullptr));
    }
}

// Codes are compared without case and spaces, so "ab 12" meets the stored "AB12". The message
// quotes the code as typed, not its folded form.
TEST_F(CatalogEdits, ACustomSkuUsedByAnotherProductIsRefused) {
    putProduct({{"id", 7}, {"sku", "42-7"}, {"sku_custom", "AB12"}});
    putProduct({{"id", 8}, {"sku", "QQ 9"}});
    auto p = payload({{"id", 15}, {"name", "clash"}, {"sku_custom", "ab 12"}});
    // A copy by value, needed because the save could alter the object behind p; a refusal must
    // leave it as it was.
    const Json before = *p;
    EXPECT_EQ(errorOf(CatalogRepository::saveProductLocal(p, kStore)),
              "SKU / barcode \"ab 12\" already used by another product.");
    EXPECT_EQ(*p, before);
    EXPECT_TRUE(productRow(15).is_null());
    // Compared with system SKUs too, and a new product's clash writes nothing either.
    EXPECT_EQ(errorOf(CatalogRepository::saveProductLocal(payload({{"sku", "qq9"}}), kStore)),
              "SKU / barcode \"qq9\" already used by another product.");
    // The two rows are the seeded ones, 7 and 8.
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_products"), 2);
    // Other whitespace is not folded, and the product's own code passes.
    EXPECT_EQ(save(payload({{"id", 16}, {"sku_custom", "AB\t12"}})).skuCustom, "AB\t12");
    // Product 7 itself holds "AB12", so the comparison has to leave out the row being saved.
    EXPECT_EQ(save(payload({{"id", 7}, {"sku_custom", "ab 12"}})).skuCustom, "ab 12");
    // A store's codes do not clash with another store's.
    EXPECT_EQ(awaitOrFail(CatalogRepository::saveProductLocal(payload({{"id", 20}, {"sku_custom", "AB12"}}), 43))
                  .skuCustom,
              "AB12");
}

// Columns that the edit form does not send must survive a save, otherwise a simple rename would
// drop photos, the archived flag or the variants flag.
TEST_F(CatalogEdits, AnEditKeepsStoredPhotosArchivedAndVariants) {
    putProduct({{"id", 15}, {"images_json", "[{\"name\":\"a\"}]"}, {"local_image_path", "/p/a.jpg"},
                {"image_url", "https://x/a.jpg"}, {"archived", 1}, {"has_variants", 1}});
    save(payload({{"id", 15}, {"name", "edited"}}));
    Json row = productRow(15);
    EXPECT_EQ(row["images_json"], "[{\"name\":\"a\"}]");
    EXPECT_EQ(row["local_image_path"], "/p/a.jpg");
    EXPECT_EQ(row["image_url"], "https://x/a.jpg");
    EXPECT_EQ(row["archived"], 1);
    EXPECT_EQ(row["has_variants"], 1);
    EXPECT_EQ(row["name"], "edited");

    // A null photo column counts as absent, while a null archived flag is a value.
    save(payload({{"id", 15}, {"archived", nullptr}, {"has_variants", false}, {"image_url", nullptr},
                  {"local_image_path", nullptr}}));
    row = productRow(15);
    EXPECT_EQ(row["archived"], 0);
    EXPECT_EQ(row["has_variants"], 0);
    EXPECT_EQ(row["image_url"], "https://x/a.jpg");
    EXPECT_EQ(row["local_image_path"], "/p/a.jpg");
    EXPECT_EQ(row["images_json"], "[{\"name\":\"a\"}]");

    // A value that is present replaces the stored one. The text "[]" is not null, so it clears the
    // photo list, which a null would not do.
    save(payload({{"id", 15}, {"image_url", "https://x/b.jpg"}, {"images_json", "[]"}}));
    row = productRow(15);
    EXPECT_EQ(row["image_url"], "https://x/b.jpg");
    EXPECT_EQ(row["images_json"], "[]");
}

// Covers how payload values become columns: booleans turn into 0 or 1, tax_pack lands in
// tax_pack_id, and missing fields take defaults, such as 1 for self_pickup and 0 for published.
TEST_F(CatalogEdits, ProductRowConversions) {
    // The category belongs to store 99, yet its name is found for a product of store 42: the
    // lookup goes by id.
    putRow("catalog_categories", {{"id", 7}, {"name", "Drinks"}, {"store_id", 99}});
    putRow("catalog_units", {{"id", 3}, {"name", "kg"}});
    save(payload({{"id", 1}, {"category_id", 7}, {"unit_id", 3}, {"unit_name", "given"}, {"buyable", false},
                  {"cod", 0}, {"home_delivery", true}, {"tax_pack", 5}, {"price", 10}, {"extra", "ignored"}}));
    Json row = productRow(1);
    EXPECT_EQ(row["category_name"], "Drinks");
    // A unit name in the payload wins over the "kg" stored for unit 3.
    EXPECT_EQ(row["unit_name"], "given");
    EXPECT_EQ(row["buyable"], 0);
    EXPECT_EQ(row["cod"], 0);
    EXPECT_EQ(row["self_pickup"], 1);
    EXPECT_EQ(row["home_delivery"], 1);
    EXPECT_EQ(row["published"], 0);
    EXPECT_EQ(row["tax_pack_id"], 5);
    EXPECT_EQ(row["price"], 10.0);
    EXPECT_EQ(row["product_type"], "NEW");
    EXPECT_EQ(row["delivery_type"], 1);
    EXPECT_EQ(row["updated_at"], row["synced_at"]);

    // A text where a number is read fails before anything is written.
    auto bad = payload({{"id", 2}, {"stock", "five"}});
    EXPECT_THROW(awaitOrFail(CatalogRepository::saveProductLocal(bad, kStore)), TypeError);
    EXPECT_TRUE(productRow(2).is_null());
    // The SKU is written into the payload only after the conversion succeeded, so a failed save
    // leaves no half-filled payload.
    EXPECT_FALSE(bad->contains("sku"));
}

TEST_F(CatalogEdits, UnitChecks) {
    putRow("catalog_units", {{"id", 3}, {"name", " KG "}, {"full_name", "Kilogram"}});
    // Returns the field and message of the refusal, or a pair of empty strings when the item
    // passes.
    auto check = [](Json p) -> std::pair<std::string, std::string> {
        try {
            awaitOrFail(CatalogRepository::assertNamedItemUnique(std::move(p), kStore, "catalog_units"));
        } catch (const NamedItemFieldException &e) {
            return {e.field, e.message};
        }
        return {"", ""};
    };
    using P = std::pair<std::string, std::string>;
    // The stored symbol is " KG ", so the match depends on trimming and ignoring case on both
    // sides.
    EXPECT_EQ(check({{"name", "kg"}, {"full_name", "Kilo"}}), P("name", "A Unit with this Symbol already exists."));
    // Saving a unit under its own id must not clash with itself.
    EXPECT_EQ(check({{"id", 3}, {"name", "kg"}, {"full_name", "Kilogram"}}), P("", ""));
    // The formal name is missing too, but the symbol is checked first and only that error is
    // reported.
    EXPECT_EQ(check({{"name", "  "}}), P("name", "Unit Symbol is required."));
    EXPECT_EQ(check({{"name", "g"}, {"full_name", " "}}), P("full_name", "Unit Formal Name is required."));
    EXPECT_EQ(check({{"name", "g"}, {"full_name", "KILOGRAM"}}),
              P("full_name", "A Unit with this Formal Name already exists."));

    // The save runs the same check and writes nothing when it fails.
    auto dup = std::make_shared<Json>(Json{{"name", "kg"}, {"full_name", "Kilo"}});
    EXPECT_THROW(awaitOrFail(CatalogRepository::saveNamedItemLocal(dup, kStore, "catalog_units")),
                 NamedItemFieldException);
    // Still just the seeded unit, and the refused payload received no id.
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_units"), 1);
    EXPECT_FALSE(dup->contains("id"));
}

// Brand names are compared across the store, category names among the children of one parent. A
// parent must exist and must hold no products of its own.
TEST_F(CatalogEdits, BrandAndCategoryChecks) {
    putRow("catalog_brands", {{"id", 1}, {"name", "Acme"}, {"name_local", "Akme"}});
    putRow("catalog_categories", {{"id", 5}, {"name", "Drinks"}});
    putRow("catalog_categories", {{"id", 6}, {"name", "Food"}});
    putRow("catalog_categories", {{"id", 10}, {"name", "tea"}, {"parent_id", 5}});
    // Parent 0 means top level, and a payload without parent_id is treated the same way, so a
    // plain "Tea" clashes with this row.
    putRow("catalog_categories", {{"id", 11}, {"name", "tea"}, {"parent_id", 0}});
    putRow("catalog_categories", {{"id", 12}, {"name", "Stocked"}, {"product_count", 3}});
    // Has no name, so the refusal falls back to the words "this category".
    putRow("catalog_categories", {{"id", 13}, {"product_count", 1}});
    putRow("catalog_categories", {{"id", 14}, {"name", "Local"}, {"name_local", "chai"}, {"parent_id", 6}});
    using P = std::pair<std::string, std::string>;
    auto check = [](Json p, const char *table) -> P {
        try {
            awaitOrFail(CatalogRepository::assertNamedItemUnique(std::move(p), kStore, table));
        } catch (const NamedItemFieldException &e) {
            return {e.field, e.message};
        }
        return {"", ""};
    };
    const P dupCategory("name", "A category with this name already exists.");
    // Each case runs against the same seeded rows, since the check writes nothing. "Tea" is
    // refused under 5 but passes under 6, where no sibling has that name. "FOOD" under 6 is
    // refused although the only such row is the parent itself. "CHAI" as local name clashes with
    // row 14 under 6, but not at top level. Taxes have no name rule, so an empty name passes.
    struct Case {
        Json payload;
        const char *table;
        P expected;
    } cases[] = {
        {{{"name", ""}}, "catalog_brands", {"name", "Brand name is required."}},
        {{{"name", "acme "}}, "catalog_brands", {"name", "A Brand with this name already exists."}},
        {{{"name", "New"}, {"name_local", "AKME"}}, "catalog_brands",
         {"name_local", "A Brand with this local name already exists."}},
        {{{"name", "New"}, {"name_local", " "}}, "catalog_brands", {"", ""}},
        {{{"name", ""}}, "catalog_categories", {"name", "Category name is required."}},
        {{{"name", "Tea"}, {"parent_id", 5}}, "catalog_categories", dupCategory},
        {{{"name", "Tea"}}, "catalog_categories", dupCategory},
        {{{"name", "Tea"}, {"parent_id", 6}}, "catalog_categories", {"", ""}},
        {{{"name", "FOOD"}, {"parent_id", 6}}, "catalog_categories", dupCategory},
        {{{"name", "Tea"}, {"parent_id", 99}}, "catalog_categories", {"parent_id", "Invalid parent category."}},
        {{{"name", "Tea"}, {"parent_id", 12}}, "catalog_categories",
         {"parent_id", "Sorry, you can't add a category under Stocked because this category already has products."}},
        {{{"name", "Tea"}, {"parent_id", 13}}, "catalog_categories",
         {"parent_id",
          "Sorry, you can't add a category under this category because this category already has products."}},
        {{{"name", "Chai"}, {"name_local", "CHAI"}, {"parent_id", 6}}, "catalog_categories",
         {"name_local", "A category with this name already exists."}},
        {{{"name", "Chai"}, {"name_local", "chai"}}, "catalog_categories", {"", ""}},
        {{{"name", ""}}, "catalog_taxes", {"", ""}},
    };
    for (const auto &c : cases) EXPECT_EQ(check(c.payload, c.table), c.expected) << c.payload.dump();
}

TEST_F(CatalogEdits, NamedItemRows) {
    // Only a name and a design are given, so size, unit and margins come from defaults. The design
    // goes in as a JSON object and is stored as its compact text.
    auto label = std::make_shared<Json>(Json{{"name", "Small"}, {"fabric_json", {{"objects", Json::array()}}}});
    const int64_t id = awaitOrFail(CatalogRepository::saveNamedItemLocal(label, kStore, "label_templates"));
    Json row = awaitOrFail(db().queryFirst("SELECT * FROM label_templates WHERE id = ?", sqldb::args(id)));
    EXPECT_EQ(row["unit"], "mm");
    EXPECT_EQ(row["width"], 50.0);
    EXPECT_EQ(row["height"], 25.0);
    EXPECT_EQ(row["labels_per_row"], 1);
    for (const char *k : {"t_margin", "l_margin", "h_gap", "v_gap"}) EXPECT_EQ(row[k], 0.0) << k;
    EXPECT_EQ(row["fabric_json"], "{\"objects\":[]}");

    // The brand payload carries no product_count, and after the save the stored 4 reads 0: unlike
    // the photo columns of a product, this count is not kept.
    putRow("catalog_brands", {{"id", 8}, {"name", "Acme"}, {"product_count", 4}});
    auto brand = std::make_shared<Json>(Json{{"id", 8}, {"name", "Acme"}, {"full_name", "ignored for brands"}});
    awaitOrFail(CatalogRepository::saveNamedItemLocal(brand, kStore, "catalog_brands"));
    row = awaitOrFail(db().queryFirst("SELECT * FROM catalog_brands WHERE id = 8"));
    EXPECT_EQ(row["product_count"], 0);

    // Explicit nulls get the same treatment as missing fields would: the columns end up with
    // defaults, not NULL.
    auto tax = std::make_shared<Json>(Json{{"name", "GST 5"}, {"rate", nullptr}, {"tax_type", nullptr}, {"country_code", nullptr}});
    const int64_t taxId = awaitOrFail(CatalogRepository::saveNamedItemLocal(tax, kStore, "catalog_taxes"));
    row = awaitOrFail(db().queryFirst("SELECT * FROM catalog_taxes WHERE id = ?", sqldb::args(taxId)));
    EXPECT_EQ(row["rate"], 0.0);
    EXPECT_EQ(row["tax_type"], "GST");
    EXPECT_EQ(row["country_code"], "IN");

    // sync_queue is a real table, so the refusal comes from the table name not being accepted, not
    // from a failing query.
    EXPECT_THROW(awaitOrFail(CatalogRepository::saveNamedItemLocal(tax, kStore, "sync_queue")), ArgumentError);
    awaitOrFail(CatalogRepository::deleteNamedItemLocal(taxId, kStore, "catalog_taxes"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_taxes"), 0);
}

TEST_F(CatalogEdits, StockArchiveAndDelete) {
    putProduct({{"id", 15}, {"stock", 3.0}, {"published", 1}});
    // Taking 5 from 3 stops at 0; stock never becomes -2.
    awaitOrFail(CatalogRepository::deductStock(15, kStore, 5));
    EXPECT_EQ(productRow(15)["stock"], 0.0);

    awaitOrFail(CatalogRepository::archiveProductLocal(true, 15, kStore));
    EXPECT_EQ(productRow(15)["archived"], 1);
    EXPECT_EQ(productRow(15)["published"], 0);
    // Archiving cleared the flag, so it is set again by hand to show that unarchiving leaves
    // published alone.
    awaitOrFail(db().execute("UPDATE catalog_products SET published = 1"));
    awaitOrFail(CatalogRepository::archiveProductLocal(false, 15, kStore));
    EXPECT_EQ(productRow(15)["archived"], 0);
    EXPECT_EQ(productRow(15)["published"], 1);

    putRow("catalog_product_variations", {{"id", 1}, {"product_id", 15}, {"name", "Size"}});
    putRow("catalog_product_variation_values", {{"id", 1}, {"product_id", 15}, {"variation_id", 1}, {"name", "L"}});
    putRow("catalog_product_options", {{"id", 1}, {"product_id", 15}, {"name", "L"}});
    // Belongs to product 16, so it must be the one option left after product 15 is deleted with
    // its child rows.
    putRow("catalog_product_options", {{"id", 2}, {"product_id", 16}, {"name", "M"}});
    awaitOrFail(CatalogRepository::deleteProductLocal(15, kStore));
    EXPECT_TRUE(productRow(15).is_null());
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_product_variations"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_product_variation_values"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_product_options"), 1);
}

// Starts with one product without a pack, one in pack 6 and one in pack 5. The stored count of 9
// disagrees with the single product really in pack 5, so a recount is visible even when no product
// changes.
class TaxPacks : public CatalogFixture {
protected:
    void SetUp() override {
        // Opens the database, so it has to come before the rows are put in.
        CatalogFixture::SetUp();
        putRow("catalog_taxes", {{"id", 5}, {"name", "GST 5"}, {"product_count", 9}});
        putProduct({{"id", 1}, {"name", "a"}});
        putProduct({{"id", 2}, {"name", "b"}, {"tax_pack_id", 6}});
        putProduct({{"id", 3}, {"name", "c"}, {"tax_pack_id", 5}});
    }
    static Json packOf(int64_t id) { return productRow(id)["tax_pack_id"]; }
    static int64_t packCount() { return count("SELECT product_count FROM catalog_taxes WHERE id = 5"); }
    // The tests index this list by queue order: the first change is at 0, the latest at the back.
    static std::vector<Json> outbox() { return awaitOrFail(OutboxRepository().pending()); }
};

// Product 2 moves over from pack 6, and with product 3 already there the recount gives 3. The
// queued entity_id is the store, while the pack id travels in the payload.
TEST_F(TaxPacks, ApplyChangesTheProductsRecountsAndQueuesOneRow) {
    awaitOrFail(CatalogRepository::applyTaxPack(false, 5, {1, 2}, kStore));
    EXPECT_EQ(packOf(1), 5);
    EXPECT_EQ(packOf(2), 5);
    EXPECT_EQ(packCount(), 3);
    auto rows = outbox();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["entity"], "tax_pack");
    EXPECT_EQ(rows[0]["entity_id"], "42");
    EXPECT_EQ(rows[0]["direction"], "tax_pack.apply");
    // Compared as text, so key order and the 0 for a false flag are part of what is checked.
    EXPECT_EQ(rows[0]["payload"], R"({"pack_id":5,"apply_all":0,"product_ids":[1,2]})");
}

// An empty list means no products unless the flag says all. The first call therefore only corrects
// the count from 9 to 1; the second assigns all three.
TEST_F(TaxPacks, AnEmptyListChangesNoProductButStillRecountsAndQueues) {
    awaitOrFail(CatalogRepository::applyTaxPack(false, 5, {}, kStore));
    EXPECT_TRUE(packOf(1).is_null());
    EXPECT_EQ(packCount(), 1);
    ASSERT_EQ(outbox().size(), 1u);

    awaitOrFail(CatalogRepository::applyTaxPack(true, 5, {}, kStore));
    EXPECT_EQ(packCount(), 3);
    // The second call adds its own entry instead of replacing the first one, which is still
    // pending.
    EXPECT_EQ(outbox()[1]["payload"], R"({"pack_id":5,"apply_all":1,"product_ids":[]})");
}

// Product 2 is listed but sits in pack 6, so it keeps that pack, while product 3 is cleared. The
// queued payload still names both ids as they were passed.
TEST_F(TaxPacks, UnassignTouchesOnlyProductsOfThePack) {
    awaitOrFail(CatalogRepository::unassignTaxPack(5, kStore, {2, 3}));
    EXPECT_EQ(packOf(2), 6);
    EXPECT_TRUE(packOf(3).is_null());
    EXPECT_EQ(packCount(), 0);
    EXPECT_EQ(outbox()[0]["payload"], R"({"pack_id":5,"remove_all":0,"product_ids":[2,3]})");

    awaitOrFail(CatalogRepository::applyTaxPack(true, 5, {}, kStore));
    // Here the flag for all comes last, whereas applyTaxPack takes it first.
    awaitOrFail(CatalogRepository::unassignTaxPack(5, kStore, {}, true));
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_products WHERE tax_pack_id IS NOT NULL"), 0);
    EXPECT_EQ(outbox().back()["direction"], "tax_pack.unassign");
    EXPECT_EQ(outbox().back()["payload"], R"({"pack_id":5,"remove_all":1,"product_ids":[]})");
}

// Catalog change and outbox entry must share one transaction; otherwise products could change
// locally with nothing queued to report it.
TEST_F(TaxPacks, AFailedQueueRollsTheCatalogChangeBack) {
    // The trigger lets the product updates through and aborts only the insert into the queue,
    // which is the later half of the work.
    awaitOrFail(db().execute("CREATE TRIGGER no_queue BEFORE INSERT ON sync_queue BEGIN SELECT RAISE(ABORT, 'full'); END"));
    EXPECT_THROW(awaitOrFail(CatalogRepository::applyTaxPack(true, 5, {}, kStore)), std::exception);
    EXPECT_TRUE(packOf(1).is_null());
    // Back at the seeded 9; a recount that had survived would read 3.
    EXPECT_EQ(packCount(), 9);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 0);
}

TEST_F(TaxPacks, ProductsUsingAPackAndCustomRequests) {
    putProduct({{"id", 4}, {"name", "A first"}, {"tax_pack_id", 5}, {"archived", 1}});
    const auto using5 = awaitOrFail(CatalogRepository::productsUsingTaxPack(kStore, 5));
    // Product 4 comes first because the list is ordered by name, not id, and being archived does
    // not exclude it.
    EXPECT_THAT(idsOf(using5), ::testing::ElementsAre(4, 3));

    // A request queues one entry under the store's id. The rate passed as 12 is written as 12.0,
    // because it is held as a floating-point number.
    awaitOrFail(CatalogRepository::requestCustomTaxPack("IN", "Cess", "new levy", "B2B", 12, kStore));
    auto rows = outbox();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["entity"], "tax_pack");
    EXPECT_EQ(rows[0]["entity_id"], std::to_string(kStore));
    EXPECT_EQ(rows[0]["direction"], "tax_pack.request");
    EXPECT_EQ(rows[0]["payload"],
              R"({"name":"Cess","rate":12.0,"country_code":"IN","trade_case":"B2B","reason":"new levy"})");
}

} // namespace

} // namespace catalog_edits_test

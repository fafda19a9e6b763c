/*
 * Checks how a page of pulled server items is written to the local catalog tables through
 * CatalogRepository::upsertEntity. A test seeds rows with the fixture's putRow and putProduct,
 * applies a page for one entity name, then reads the rows back with plain SQL. The cases cover
 * three sources of a column's value: the item, a default, or the row that was there before. They
 * also cover the variant tables that follow a product, and the rule that a page is written whole
 * or not at all. Seeding must come before apply, because the carried-over columns are taken from
 * the existing row.
 */
#include "core/utils/errors.h"
#include "data/catalog/catalog_fixture.h"

#include <gmock/gmock.h>

namespace pull_upsert_test {

using namespace catalog_test;

namespace {

class PulledPages : public CatalogFixture {
protected:
    // An error inside the upsert comes out of this helper as an exception, which the rollback and
    // unknown-entity tests rely on.
    static void apply(const std::string &entity, std::vector<Json> items, int64_t store = kStore) {
        awaitOrFail(CatalogRepository::upsertEntity(entity, store, std::move(items)));
    }
    // The table name is joined into the text because SQL cannot bind an identifier; the id is
    // bound. A missing row comes back as a null Json.
    static Json row(const std::string &table, int64_t id) {
        return awaitOrFail(
            db().queryFirst("SELECT * FROM " + table + " WHERE id = ?", sqldb::args(id)));
    }
    // Puts one row into each of the three variant tables, so variantRows gives 3 afterwards. The
    // row ids are fixed, so a second call in the same test would reuse them for another product.
    static void putVariantRows(int64_t productId) {
        putRow("catalog_product_variations", {{"id", 7001}, {"product_id", productId}, {"name", "Colour"}});
        putRow("catalog_product_variation_values",
               {{"id", 7002}, {"product_id", productId}, {"variation_id", 7001}, {"name", "Red"}});
        putRow("catalog_product_options", {{"id", 7003}, {"product_id", productId}, {"name", "Red"}});
    }
    // Adds the row counts of the three variant tables in one query. Only a sum of 0 shows that
    // axes, values and options are gone together.
    static int64_t variantRows(int64_t productId) {
        const std::string id = std::to_string(productId);
        return count("SELECT (SELECT COUNT(*) FROM catalog_product_variations WHERE product_id = " + id +
                     ") + (SELECT COUNT(*) FROM catalog_product_variation_values WHERE product_id = " + id +
                     ") + (SELECT COUNT(*) FROM catalog_product_options WHERE product_id = " + id + ")");
    }
};

TEST_F(PulledPages, UnitsTaxesAndLabelsTakeTheirDefaults) {
    // Taken before the upsert and compared with synced_at by equality, so the clock has to give
    // the same text here and inside apply.
    const std::string now = time_text::nowLocalIso();
    // The first unit leaves out decimal_places and product_count to get the defaults, and carries
    // a foreign store_id that must lose to the store passed to apply.
    apply("units", {{{"id", 1}, {"name", "kg"}, {"full_name", "Kilogram"}, {"store_id", 99}, {"updated_at", 5}},
                    {{"id", 2}, {"name", "g"}, {"decimal_places", 3}, {"product_count", 4}}});
    const Json kg = row("catalog_units", 1);
    EXPECT_EQ(kg["decimal_places"], 0);
    EXPECT_EQ(kg["product_count"], 0);
    EXPECT_EQ(kg["store_id"], kStore);  // never the item's
    // The item sent the number 5; the column holds it as text.
    EXPECT_EQ(kg["updated_at"], "5");
    EXPECT_EQ(kg["synced_at"], now);
    EXPECT_EQ(row("catalog_units", 2)["decimal_places"], 3);
    EXPECT_EQ(row("catalog_units", 2)["synced_at"], now);

    // Three shapes of components: a list, a missing field and a bare string.
    apply("taxes", {{{"id", 3}, {"name", "GST 5"}, {"components", Json::array({{{"name", "CGST"}, {"rate", 2.5}}})}},
                    {{"id", 4}, {"name", "GST 0"}},
                    {{"id", 5}, {"name", "Odd"}, {"components", "CGST"}}});
    EXPECT_EQ(row("catalog_taxes", 3)["components"], R"([{"name":"CGST","rate":2.5}])");
    EXPECT_EQ(row("catalog_taxes", 3)["rate"], 0.0);
    EXPECT_TRUE(row("catalog_taxes", 4)["components"].is_null());
    // A bare string is encoded as JSON too, so it is stored with its quotes. The label column
    // fabric_json below behaves differently.
    EXPECT_EQ(row("catalog_taxes", 5)["components"], "\"CGST\"");

    // Label 6 sends only a name and so shows the defaults; 7 and 8 send fabric_json once as an
    // object and once as ready JSON text.
    apply("labels", {{{"id", 6}, {"name", "Shelf"}},
                     {{"id", 7}, {"name", "Big"}, {"unit", "in"}, {"width", 4}, {"fabric_json", {{"objects", 1}}}},
                     {{"id", 8}, {"name", "Text"}, {"fabric_json", "{\"v\":1}"}}});
    const Json shelf = row("label_templates", 6);
    EXPECT_EQ(shelf["unit"], "mm");
    EXPECT_EQ(shelf["width"], 50.0);
    EXPECT_EQ(shelf["height"], 25.0);
    EXPECT_EQ(shelf["labels_per_row"], 1);
    EXPECT_EQ(shelf["t_margin"], 0.0);
    EXPECT_TRUE(shelf["fabric_json"].is_null());
    EXPECT_EQ(row("label_templates", 7)["unit"], "in");
    EXPECT_EQ(row("label_templates", 7)["fabric_json"], R"({"objects":1})");
    // Text is stored as it came. Encoding it a second time would add outer quotes and escapes, and
    // a reader would then get a string instead of an object.
    EXPECT_EQ(row("label_templates", 8)["fabric_json"], "{\"v\":1}");
}

TEST_F(PulledPages, BrandsAndCategoriesKeepTheDownloadedLogo) {
    putRow("catalog_brands", {{"id", 10}, {"name", "Old"}, {"local_image_path", "/data/b10.png"}, {"description", "d"}});
    // Both items carry a local_image_path, which belongs to this device. Brand 10 must keep its
    // own path and the new brand 11 must end with null, so the item's value is used in neither
    // case.
    apply("brands", {{{"id", 10}, {"name", "Acme"}, {"image_url", "http://x/b.png"}, {"local_image_path", "/evil"}},
                     {{"id", 11}, {"name", "New"}, {"local_image_path", "/evil"}}});
    EXPECT_EQ(row("catalog_brands", 10)["local_image_path"], "/data/b10.png");
    EXPECT_EQ(row("catalog_brands", 10)["name"], "Acme");
    EXPECT_TRUE(row("catalog_brands", 10)["description"].is_null());  // the whole row is replaced
    EXPECT_TRUE(row("catalog_brands", 11)["local_image_path"].is_null());

    putRow("catalog_categories", {{"id", 20}, {"name", "Food"}, {"local_image_path", "/data/c20.png"}});
    apply("categories", {{{"id", 20}, {"name", "Food"}, {"sort_order", 2}},
                         {{"id", 21}, {"name", "Rice"}, {"parent_id", 20}}});
    // The item said nothing about the picture, and the path survives although the rest of the row
    // is replaced.
    EXPECT_EQ(row("catalog_categories", 20)["local_image_path"], "/data/c20.png");
    EXPECT_EQ(row("catalog_categories", 20)["sort_order"], 2);
    EXPECT_EQ(row("catalog_categories", 21)["parent_id"], 20);
    EXPECT_EQ(row("catalog_categories", 21)["sort_order"], 0);
}

TEST_F(PulledPages, ProductsKeepLocalPhotoColumnsAndArchivedFlag) {
    // The old row fills the four columns that a pull may have to carry over: image_url,
    // images_json, local_image_path and archived.
    putProduct({{"id", 15}, {"name", "Old"}, {"image_url", "http://x/old.jpg"}, {"images_json", "[\"local\"]"},
                {"local_image_path", "/data/p15.jpg"}, {"archived", 1}});
    putProduct({{"id", 16}, {"name", "Old 16"}, {"archived", 1}});
    // Product 15 omits archived, image_url and images, so the old values stay. Product 16 sends
    // archived as false, which must win over the stored 1. Product 17 has no earlier row.
    apply("products", {{{"id", 15}, {"name", "Tea"}, {"sku", "ABC"}, {"images_json", "[\"server\"]"}, {"cod", 0}},
                       {{"id", 16}, {"name", "Sugar"}, {"archived", false}, {"image_url", "http://x/s.jpg"},
                        {"images", Json::array()}},
                       {{"id", 17}, {"name", "Salt"}, {"sku", "42-17"}, {"sku_custom", "8901"}, {"buyable", 0}}});
    const Json tea = row("catalog_products", 15);
    EXPECT_EQ(tea["name"], "Tea");
    // The sent sku ABC does not have the system form, so it moves to sku_custom and the sku
    // becomes the default built from the store and product ids, 42-15.
    EXPECT_EQ(tea["sku"], "42-15");
    EXPECT_EQ(tea["sku_custom"], "ABC");
    // An images_json sent by the server is ignored; the local list stays because the item has no
    // images field.
    EXPECT_EQ(tea["images_json"], "[\"local\"]");
    EXPECT_EQ(tea["local_image_path"], "/data/p15.jpg");
    EXPECT_EQ(tea["image_url"], "http://x/old.jpg");
    EXPECT_EQ(tea["archived"], 1);
    // The flags that were not sent default to 1, while the cod value of 0 that was sent is kept
    // and not taken for missing.
    EXPECT_EQ(tea["buyable"], 1);
    EXPECT_EQ(tea["self_pickup"], 1);
    EXPECT_EQ(tea["cod"], 0);
    EXPECT_EQ(tea["delivery_type"], 1);
    EXPECT_EQ(tea["stock"], 0.0);
    EXPECT_EQ(row("catalog_products", 16)["archived"], 0);
    const Json salt = row("catalog_products", 17);
    EXPECT_EQ(salt["archived"], 0);
    EXPECT_EQ(salt["buyable"], 0);
    // Here the sku already has the system form, so it stays and the separate sku_custom is taken
    // as sent.
    EXPECT_EQ(salt["sku"], "42-17");
    EXPECT_EQ(salt["sku_custom"], "8901");
    EXPECT_TRUE(salt["images_json"].is_null());
}

TEST_F(PulledPages, AnIdSentAsNumericTextIsThatNumber) {
    putProduct({{"id", 15}, {"name", "Old"}, {"images_json", "[]"}, {"local_image_path", "/data/p15.jpg"},
                {"archived", 1}});
    putRow("catalog_brands", {{"id", 10}, {"name", "Old"}, {"local_image_path", "/data/b10.png"}});
    putRow("catalog_units", {{"id", 1}, {"name", "kg"}});
    // The ids come as text, one of them with spaces around it. If they were not turned into
    // numbers before the old row is looked up, the archived flag and image paths would be lost.
    apply("products", {{{"id", "15"}, {"name", "Tea"}, {"images", {"t.jpg"}}}});
    apply("brands", {{{"id", " 10 "}, {"name", "Acme"}}});
    apply("units", {{{"id", "1"}, {"name", "gram"}}});
    const Json tea = row("catalog_products", 15);
    EXPECT_EQ(tea["name"], "Tea");
    EXPECT_EQ(tea["archived"], 1);
    EXPECT_EQ(tea["sku"], "42-15");
    // The seeded list was empty, so one entry can only come from this page's images field.
    const Json photos = json_util::parseLenient(tea["images_json"].get<std::string>());
    ASSERT_EQ(photos.size(), 1u);  // the photo list was rebuilt for product 15
    EXPECT_EQ(photos[0]["name"], "t.jpg");
    EXPECT_EQ(row("catalog_brands", 10)["local_image_path"], "/data/b10.png");
    EXPECT_EQ(row("catalog_units", 1)["name"], "gram");
    // Still one product: the text id replaced the row instead of adding a second one beside it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_products"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_brands WHERE typeof(id) = 'integer'"), 1);
}

TEST_F(PulledPages, PhotosAreCachedUnderTheNameTheAddressEndsWith) {
    // Nothing listens on the port: the download fails and the photo is still listed.
    apply("products", {{{"id", 15}, {"name", "Tea"}, {"images", Json::array()},
                        {"image_url", "http://127.0.0.1:9/x/p1.jpg?w=200"}},
                       {{"id", 16}, {"name", "Rice"}, {"images", {" a.jpg ", nullptr, "", 7}}}});
    // With an empty images list the photo comes from image_url. Its name is the last part of the
    // path without the query, so x/p1.jpg?w=200 gives p1.jpg, while the url entry keeps the query.
    const Json tea = json_util::parseLenient(row("catalog_products", 15)["images_json"].get<std::string>());
    ASSERT_TRUE(tea.is_array());
    ASSERT_EQ(tea.size(), 1u);
    EXPECT_EQ(tea[0]["name"], "p1.jpg");
    EXPECT_EQ(tea[0]["url"], "http://127.0.0.1:9/x/p1.jpg?w=200");
    const Json rice = json_util::parseLenient(row("catalog_products", 16)["images_json"].get<std::string>());
    // Of the four entries, null and the empty string are dropped, the name with spaces is trimmed,
    // and the number 7 becomes the text 7.
    ASSERT_EQ(rice.size(), 2u);
    EXPECT_EQ(rice[0]["name"], "a.jpg");
    EXPECT_EQ(rice[1]["name"], "7");
}

TEST_F(PulledPages, VariantSetsFollowHasVariants) {
    // Products 15 and 16 start with variants and 17 without. The page then omits has_variants for
    // 15, sends it without any lists for 16, and sends full lists for 17.
    putProduct({{"id", 15}, {"name", "Tee"}, {"has_variants", 1}});
    putProduct({{"id", 16}, {"name", "Cap"}, {"has_variants", 1}});
    putProduct({{"id", 17}, {"name", "Bag"}});
    putVariantRows(15);
    putRow("catalog_product_options", {{"id", 8001}, {"product_id", 16}, {"name", "Old"}});
    putRow("catalog_product_options", {{"id", -8002}, {"product_id", 17}, {"name", "Local only"}});
    apply("products",
          {{{"id", 15}, {"name", "Tee"}},
           {{"id", 16}, {"name", "Cap"}, {"has_variants", 1}},
           {{"id", 17},
            {"name", "Bag"},
            {"has_variants", true},
            {"variant_axes", Json::array({{{"id", 501}, {"name", "Size"}, {"values", {{{"id", 502}, {"name", "S"}}}}}, 3})},
            {"variant_options", {{{"id", 503}, {"name", "S"}, {"var_details", {{"Size", "S"}}}}}}}});
    EXPECT_EQ(variantRows(15), 0);  // has_variants missing: every local variant goes
    EXPECT_EQ(row("catalog_products", 15)["has_variants"], 0);
    EXPECT_EQ(variantRows(16), 0);  // two empty lists
    // The stray 3 in the axes list is not an object, yet the page goes through and the option of
    // product 17 is stored. The local-only option -8002 is replaced by the server's set.
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_product_options WHERE product_id = 17 AND id = 503"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_product_options WHERE id = -8002"), 0);
}

TEST_F(PulledPages, AFailingItemRollsTheWholePageBack) {
    putProduct({{"id", 15}, {"name", "Before"}});
    putVariantRows(15);
    putRow("catalog_units", {{"id", 1}, {"name", "kg"}});
    struct Case {
        const char *entity;
        const char *table;
        Json bad;
    } cases[] = {{"products", "catalog_products", {{"name", "No id"}}},
                 {"products", "catalog_products", {{"id", "abc"}, {"name", "Text id"}}},
                 {"units", "catalog_units", {{"id", nullptr}, {"name", "Null id"}}},
                 {"brands", "catalog_brands", {{"name", "No id"}}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bad.dump());
        // Two good items come before the bad one, so there are writes to undo when the third item
        // fails.
        std::vector<Json> page = {{{"id", 15}, {"name", "After"}}, {{"id", 1}, {"name", "gram"}}, c.bad};
        EXPECT_ANY_THROW(apply(c.entity, page));
    }
    EXPECT_EQ(row("catalog_products", 15)["name"], "Before");
    EXPECT_EQ(row("catalog_units", 1)["name"], "kg");
    // The good item with id 1 would have been a new product; a count of 1 shows that its insert
    // was undone as well.
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_products"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_brands"), 0);
    // Item 15 has no has_variants, so a completed page would have brought this sum from 3 to 0.
    EXPECT_EQ(variantRows(15), 3);  // the variant step never ran
}

TEST_F(PulledPages, AnIdTwiceInOnePageKeepsWhatTheFirstCarriedOver) {
    putProduct({{"id", 15}, {"name", "Old"}, {"archived", 1}, {"local_image_path", "/data/p.jpg"}});
    // Neither item mentions archived or the photo path. The second write must not reset what the
    // first one kept from the old row.
    apply("products", {{{"id", 15}, {"name", "One"}}, {{"id", 15}, {"name", "Two"}}});
    const Json p = row("catalog_products", 15);
    EXPECT_EQ(p["name"], "Two");
    EXPECT_EQ(p["archived"], 1);
    EXPECT_EQ(p["local_image_path"], "/data/p.jpg");
}

TEST_F(PulledPages, AnIdTwiceInOnePageEndsWithTheVariantsOfItsLastItem) {
    putProduct({{"id", 15}, {"name", "Tee"}});
    // The first item brings an axis, a value and an option, and the second has no has_variants.
    // The last item decides, so nothing of the first one's variants may remain.
    apply("products", {{{"id", 15},
                        {"name", "Tee"},
                        {"has_variants", 1},
                        {"variant_axes", Json::array({{{"id", 501}, {"name", "Size"}, {"values", {{{"id", 502}, {"name", "S"}}}}}})},
                        {"variant_options", {{{"id", 503}, {"name", "S"}, {"var_details", {{"Size", "S"}}}}}}},
                       {{"id", 15}, {"name", "Tee"}}});
    EXPECT_EQ(row("catalog_products", 15)["has_variants"], 0);
    EXPECT_EQ(variantRows(15), 0);
}

TEST_F(PulledPages, EmptyPagesWriteNothingAndUnknownEntitiesFail) {
    apply("products", {});
    apply("units", {});
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_products"), 0);
    // A try block is used instead of EXPECT_THROW because the message is checked too; FAIL covers
    // the case where nothing is thrown.
    try {
        apply("stock", {{{"id", 1}}});
        FAIL() << "no error";
    } catch (const ArgumentError &e) {
        EXPECT_STREQ(e.what(), "Unknown catalog entity: stock");
    }
    // These key texts are where sync times are looked up, so changing their form would orphan the
    // values already saved under them.
    EXPECT_EQ(CatalogRepository::lastSyncKey(42), "last_sync_at_42");
    EXPECT_EQ(CatalogRepository::sinceKey(42, "products"), "sync_since_42_products");
}

} // namespace

} // namespace pull_upsert_test

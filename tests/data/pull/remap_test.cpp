/*
 * Checks what happens when an item made offline, with a negative local id, gets its server id. The
 * two remap calls move the row to the new id and also rewrite references to the old one: in
 * product columns, variant tables, stored order records and payloads still waiting in the outbox.
 * Tests seed rows and queue operations first, then remap, then read both rows and payloads back.
 * An empty result means that nothing was moved. Rows of another store, finished outbox entries and
 * other kinds of item must stay as they were. The last test covers ids that a form still holds
 * after the move.
 */
#include "core/utils/errors.h"
#include "data/catalog/catalog_fixture.h"
#include "data/local/outbox_repository.h"
#include "data/local/synced_record_repository.h"

#include <gmock/gmock.h>

namespace remap_test {

using namespace catalog_test;

namespace {

// A ten-digit local id, as a product made offline gets.
constexpr int64_t kLocal = -1772359000;
// The sku a product carries before the server knows it: the local id without its minus sign, here
// 42-1772359000.
const std::string kProvisional = "42-" + std::to_string(-kLocal);

class Remap : public CatalogFixture {
protected:
    // The sku and custom code stand for the server's reply; an empty optional means that the reply
    // did not have the field.
    static std::optional<LocalProduct> remapProduct(int64_t local, int64_t server, std::optional<std::string> sku,
                                                    std::optional<std::string> custom) {
        return awaitOrFail(CatalogRepository::remapProductAfterSync(local, server, sku, custom, kStore));
    }
    // Used for units, brands, categories, taxes and labels. The table name selects which one, and
    // the result is the id the item now has, or empty if there was no move.
    static std::optional<int64_t> remapNamed(int64_t local, Json reply, int64_t server, const std::string &table) {
        return awaitOrFail(CatalogRepository::remapNamedItemAfterSync(local, std::move(reply), server, kStore, table));
    }
    // Gives a null Json when the row is missing, which is how the tests see that an old id is
    // gone.
    static Json row(const std::string &table, int64_t id) {
        return awaitOrFail(db().queryFirst("SELECT * FROM " + table + " WHERE id = ?", sqldb::args(id)));
    }
    // Returns the id of the outbox row, so that a test can read the same payload again after a
    // remap.
    static int64_t queue(const std::string &op, Json payload) {
        OutboxRepository outbox;
        return awaitOrFail(outbox.enqueue("mutation", op, std::move(payload), kStore));
    }
    // Reads the stored text straight from the table, so it shows what the remap wrote and not a
    // cached copy.
    static Json payloadOf(int64_t outboxId) {
        Json r = awaitOrFail(db().queryFirst("SELECT payload FROM sync_queue WHERE id = ?", sqldb::args(outboxId)));
        return Json::parse(r["payload"].get<std::string>());
    }
};

TEST_F(Remap, OfflineProductMovesWithItsVariantsAndPendingPhotoOperations) {
    putProduct({{"id", kLocal}, {"name", "Tea"}, {"sku", kProvisional}, {"sku_custom", "ABC1"}, {"price", 12.5},
                {"unit_id", 3}});
    // One row in each variant table, all pointing to the product by its local id.
    putRow("catalog_product_variations", {{"id", -5}, {"product_id", kLocal}, {"name", "Size"}});
    putRow("catalog_product_variation_values", {{"id", -6}, {"product_id", kLocal}, {"variation_id", -5}, {"name", "S"}});
    putRow("catalog_product_options", {{"id", -7}, {"product_id", kLocal}, {"name", "S"}});
    const int64_t photo = queue("product.image.add", {{"product_id", kLocal}, {"image_number", 1}});
    const int64_t upsert = queue("product.upsert", {{"id", kLocal}, {"client_local_id", kLocal}});

    // The reply has a sku but no custom code, so ABC1 must come from the local row.
    const auto moved = remapProduct(kLocal, 901, "42-901", std::nullopt);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->id, 901);
    EXPECT_EQ(moved->sku, "42-901");
    EXPECT_EQ(moved->skuCustom, "ABC1");
    EXPECT_EQ(moved->price, 12.5);
    EXPECT_EQ(moved->unitId, 3);
    EXPECT_TRUE(row("catalog_products", kLocal).is_null());
    EXPECT_EQ(row("catalog_products", 901)["synced_at"], time_text::nowLocalIso());
    // The variant rows keep their own ids here; only the product_id they refer to is checked.
    for (const char *t : {"catalog_product_variations", "catalog_product_variation_values", "catalog_product_options"})
        EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + t + " WHERE product_id = 901"), 1) << t;
    EXPECT_EQ(payloadOf(photo)["product_id"], 901);
    // A later upsert of the product still queued follows it (the push marks the row that
    // made the product done before it moves the product).
    EXPECT_EQ(payloadOf(upsert)["id"], 901);
    // The client's own reference to the local id is rewritten as well as the id, so the queued
    // upsert names one product in both fields.
    EXPECT_EQ(payloadOf(upsert)["client_local_id"], 901);
}

TEST_F(Remap, ChoiceOfTheSkuPairAfterTheMove) {
    // The local pair, the server's reply and the pair wanted after the move. An empty wantCustom
    // means that the column must be NULL.
    struct Case {
        const char *label;
        Json sku, skuCustom;
        std::optional<std::string> replySku, replyCustom;
        std::string wantSku;
        std::optional<std::string> wantCustom;
    } cases[] = {
        {"reply sku kept, local custom survives", kProvisional, "ABC1", "42-901", std::nullopt, "42-901", "ABC1"},
        {"empty reply sku gives the default", kProvisional, "ABC1", "", std::nullopt, "42-901", "ABC1"},
        {"provisional custom dropped", kProvisional, kProvisional, "42-901", std::nullopt, "42-901", std::nullopt},
        {"system-form sku dropped", "42-17", nullptr, "42-901", std::nullopt, "42-901", std::nullopt},
        {"seller code in sku becomes custom", "8901234", nullptr, "42-901", std::nullopt, "42-901", "8901234"},
        {"reply custom wins", kProvisional, "ABC1", "42-901", "X9", "42-901", "X9"},
        {"reply custom equal to system sku is unusable", kProvisional, "ABC1", "42-901", " 42-901 ", "42-901", "ABC1"},
        {"blank reply custom counts as none", kProvisional, "ABC1", "42-901", "  ", "42-901", "ABC1"},
        {"untrimmed code stored as held", kProvisional, " ab 1 ", "42-901", std::nullopt, "42-901", " ab 1 "},
    };
    // The custom code is the first usable one of three: the reply's code, the local custom code,
    // then the local sku. Blank codes and codes in the system form do not count. So sku 8901234
    // without a custom code ends as custom 8901234, while 42-17 ends as none. A space-padded local
    // code is kept with its spaces, but spaces around the reply's code do not stop it from being
    // recognised as the system sku.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        putProduct({{"id", kLocal}, {"name", "Tea"}, {"sku", c.sku}, {"sku_custom", c.skuCustom}});
        const auto moved = remapProduct(kLocal, 901, c.replySku, c.replyCustom);
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->sku, c.wantSku);
        EXPECT_EQ(moved->skuCustom, c.wantCustom);
        EXPECT_EQ(row("catalog_products", 901)["sku_custom"], c.wantCustom ? Json(*c.wantCustom) : Json(nullptr));
        // The cases share the ids, so row 901 has to go before the next case moves its own product
        // there.
        awaitOrFail(db().execute("DELETE FROM catalog_products"));
    }
}

TEST_F(Remap, ProductKnownToTheServerOnlyTakesItsSkus) {
    putProduct({{"id", 15}, {"name", "Tea"}, {"sku", "OLD"}, {"sku_custom", "C1"}, {"synced_at", "then"}});
    // Local and server id are the same, so there is no move. The reply has no usable sku and no
    // custom code, so the row is returned without a write.
    auto same = remapProduct(15, 15, "", std::nullopt);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->sku, "OLD");
    EXPECT_EQ(row("catalog_products", 15)["synced_at"], "then");  // nothing written

    same = remapProduct(15, 15, "42-15", "");
    ASSERT_TRUE(same);
    EXPECT_EQ(same->sku, "42-15");
    // An empty custom code in the reply clears the old C1 here. In a move from a local id, a blank
    // one counts as not sent and the local code survives.
    EXPECT_EQ(same->skuCustom, "");
    EXPECT_EQ(row("catalog_products", 15)["synced_at"], time_text::nowLocalIso());

    EXPECT_FALSE(remapProduct(16, 16, "42-16", std::nullopt));  // no such row
    // A server id must be positive. With 0 or a negative number both calls give an empty result,
    // although product 15 exists.
    for (int64_t bad : {0, -3}) {
        EXPECT_FALSE(remapProduct(15, bad, "42-15", "X"));
        EXPECT_FALSE(remapNamed(-1, {{"name", "x"}}, bad, "catalog_units"));
    }
    EXPECT_FALSE(remapProduct(kLocal, 901, "42-901", std::nullopt));  // the local row is gone
    // None of the refused calls created a row, neither for 16 nor for 901.
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_products"), 1);
}

TEST_F(Remap, BrandMovesAndProductsAndPendingPayloadsFollow) {
    const int64_t m = -1772300000;
    putRow("catalog_brands", {{"id", m}, {"name", "local name"}, {"description", "kept"}});
    // Only product 1 should change: product 2 has a different brand, and product 3 has the same
    // brand id but belongs to another store.
    putProduct({{"id", 1}, {"name", "A"}, {"brand_id", m}});
    putProduct({{"id", 2}, {"name", "B"}, {"brand_id", 9}});
    putProduct({{"id", 3}, {"name", "Other store"}, {"brand_id", m}, {"store_id", kStore + 1}});
    // The unit_id deliberately has the same number as the brand, to show that references are
    // rewritten by field and not by value alone.
    const int64_t pending = queue("product.upsert", {{"id", -1}, {"brand_id", m}, {"unit_id", m}});
    const int64_t other = queue("brand.upsert", {{"id", m}});

    // The reply's name replaces the local one. The description is not in the reply, so it comes
    // over from the local row.
    EXPECT_EQ(remapNamed(m, {{"id", 55}, {"name", "Acme"}, {"slug", "acme"}}, 55, "catalog_brands"), 55);
    EXPECT_TRUE(row("catalog_brands", m).is_null());
    const Json brand = row("catalog_brands", 55);
    EXPECT_EQ(brand["name"], "Acme");
    EXPECT_EQ(brand["description"], "kept");
    EXPECT_EQ(brand["store_id"], kStore);
    EXPECT_EQ(row("catalog_products", 1)["brand_id"], 55);
    EXPECT_EQ(row("catalog_products", 2)["brand_id"], 9);
    EXPECT_EQ(row("catalog_products", 3)["brand_id"], m);
    EXPECT_EQ(payloadOf(pending)["brand_id"], 55);
    EXPECT_EQ(payloadOf(pending)["unit_id"], m);  // a brand move names no unit
    EXPECT_EQ(payloadOf(other)["id"], 55);  // its own later edit must not make a second brand
}

TEST_F(Remap, AMovedItemsOwnPendingEditsAndDeletesFollowIt) {
    // The kind is the first part of the operation name, so that catalog_units goes with
    // unit.upsert and unit.delete.
    struct Case {
        const char *table, *kind;
    } cases[] = {{"catalog_units", "unit"},
                 {"catalog_brands", "brand"},
                 {"catalog_categories", "category"},
                 {"catalog_taxes", "tax"},
                 {"label_templates", "label"}};
    int64_t server = 500;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table);
        // Gives a new local id in each round: the first is -1772300600, the next -1772300601.
        const int64_t a = -1772300100 - server;
        putRow(c.table, {{"id", a}, {"name", std::string("local ") + c.kind}});
        const std::string kind = c.kind;
        const int64_t edit = queue(kind + ".upsert", {{"id", a}, {"name", "again"}});
        // The same id as text. After the move it must have the new number and still be text.
        const int64_t asText = queue(kind + ".upsert", {{"id", std::to_string(a)}});
        const int64_t gone = queue(kind + ".delete", {{"id", a}});
        const int64_t sent = queue(kind + ".upsert", {{"id", a}});
        // A finished entry records what was sent, so its payload must keep the old id.
        awaitOrFail(OutboxRepository().markDone(sent));
        // Enqueued directly because the queue helper fixes the store, and this entry needs another
        // one with the same item id.
        const int64_t otherStore =
            awaitOrFail(OutboxRepository().enqueue("mutation", kind + ".delete", {{"id", a}}, kStore + 1));
        // The neighbouring id guards against a loose match. It is also the local id of the next
        // round, but there it belongs to another kind.
        const int64_t otherItem = queue(kind + ".delete", {{"id", a - 1}});

        ++server;
        EXPECT_EQ(remapNamed(a, {{"id", server}}, server, c.table), server);
        EXPECT_EQ(payloadOf(edit)["id"], server);
        EXPECT_EQ(payloadOf(edit)["name"], "again");
        EXPECT_EQ(payloadOf(asText)["id"], std::to_string(server));
        EXPECT_EQ(payloadOf(gone)["id"], server);
        EXPECT_EQ(payloadOf(sent)["id"], a);
        EXPECT_EQ(payloadOf(otherStore)["id"], a);
        EXPECT_EQ(payloadOf(otherItem)["id"], a - 1);
    }
}

TEST_F(Remap, AMovedProductIsNamedBySalesAndTaxPackRows) {
    putProduct({{"id", kLocal}, {"name", "Tea"}, {"sku", kProvisional}});
    // Three sale lines: the moved product as a number, a different product, and the moved product
    // again as text.
    Json lines = Json::array({Json{{"product_id", kLocal}, {"qty", 2.0}}, Json{{"product_id", 15}, {"qty", 1.0}},
                              Json{{"product_id", std::to_string(kLocal)}, {"qty", 1.0}}});
    const int64_t sale = queue("pos.create", {{"client_uuid", "42-1"}, {"items", lines}});
    const int64_t apply = queue("tax_pack.apply", {{"pack_id", 3}, {"product_ids", Json::array({kLocal, 15})}});
    const int64_t unassign = queue("tax_pack.unassign", {{"pack_id", 3}, {"product_ids", Json::array({kLocal})}});
    // The first record repeats the sale as a stored order; the second names only product 15 and
    // must come through unchanged.
    Json record = {{"id", -4200001}, {"client_uuid", "42-1"}, {"items", lines}};
    Json unrelated = {{"id", -4200002}, {"client_uuid", "42-2"}, {"items", Json::array({Json{{"product_id", 15}}})}};
    SyncedRecordRepository records;
    awaitOrFail(records.upsert("orders", kStore, {record, unrelated}));
    // Shows that 901 has no sales yet, so the true result after the remap can only come from the
    // rewritten record.
    ASSERT_FALSE(awaitOrFail(CatalogRepository::productHasSales(kStore, 901)));

    ASSERT_TRUE(remapProduct(kLocal, 901, "42-901", std::nullopt));
    const Json sold = payloadOf(sale)["items"];
    EXPECT_EQ(sold[0]["product_id"], 901);
    EXPECT_EQ(sold[0]["qty"], 2.0);
    EXPECT_EQ(sold[1]["product_id"], 15);
    // The line that had the id as text gets the new one as text too.
    EXPECT_EQ(sold[2]["product_id"], "901");
    // Inside product_ids only the matching element is replaced; its place and the other ids stay.
    EXPECT_EQ(payloadOf(apply)["product_ids"], Json::array({901, 15}));
    EXPECT_EQ(payloadOf(unassign)["product_ids"], Json::array({901}));
    EXPECT_TRUE(awaitOrFail(CatalogRepository::productHasSales(kStore, 901)));
    // The old id must no longer count as sold, or the sale would be attached to two products.
    EXPECT_FALSE(awaitOrFail(CatalogRepository::productHasSales(kStore, kLocal)));
    const auto stored = awaitOrFail(records.get("orders", -4200002));
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["items"][0]["product_id"], 15);
}

TEST_F(Remap, UnitMovesEvenWhenTheReplyCarriesFieldsItLacks) {
    const int64_t u = -1772300001;
    putRow("catalog_units", {{"id", u}, {"name", "bx"}, {"decimal_places", 2}});
    // The unit is named in all five unit columns of one product, so a column left out of the move
    // would show up below.
    putProduct({{"id", 1},
                {"name", "A"},
                {"unit_id", u},
                {"secondary_unit_id", u},
                {"min_buyable_qty_unit", u},
                {"max_buyable_qty_unit", u},
                {"wholesale_unit_id", u}});
    // Mixes a number, a text id and an unrelated unit 4, which must stay 4.
    const int64_t pending = queue("product.upsert", {{"id", -1},
                                                     {"unit_id", u},
                                                     {"secondary_unit_id", std::to_string(u)},
                                                     {"wholesale_unit_id", u},
                                                     {"min_buyable_qty_unit", 4}});
    // Nothing below looks for image or rate in the unit row; they must simply not make the move
    // fail.
    const Json reply = {{"id", 77}, {"name", "Box"}, {"image", "u.png"}, {"decimal_places", nullptr}, {"rate", 3}};
    EXPECT_EQ(remapNamed(u, reply, 77, "catalog_units"), 77);
    const Json unit = row("catalog_units", 77);
    EXPECT_EQ(unit["name"], "Box");
    EXPECT_EQ(unit["decimal_places"], 2);  // a null cannot go into the column: the local value stays
    EXPECT_TRUE(row("catalog_units", u).is_null());
    const Json p = row("catalog_products", 1);
    for (const char *c : {"unit_id", "secondary_unit_id", "min_buyable_qty_unit", "max_buyable_qty_unit",
                          "wholesale_unit_id"})
        EXPECT_EQ(p[c], 77) << c;
    const Json sent = payloadOf(pending);
    EXPECT_EQ(sent["unit_id"], 77);
    EXPECT_EQ(sent["secondary_unit_id"], "77");
    EXPECT_EQ(sent["wholesale_unit_id"], 77);
    EXPECT_EQ(sent["min_buyable_qty_unit"], 4);

    // The same reply for a unit the server already knew.
    putRow("catalog_units", {{"id", 5}, {"name", "kg"}});
    // With equal ids the row is updated in place. An empty reply, as in the last check, still
    // gives the id back.
    EXPECT_EQ(remapNamed(5, reply, 5, "catalog_units"), 5);
    EXPECT_EQ(row("catalog_units", 5)["name"], "Box");
    EXPECT_EQ(remapNamed(5, Json::object(), 5, "catalog_units"), 5);
}

TEST_F(Remap, ChildCategoryFollowsItsParent) {
    // Both are local. The parent is moved first and the child later, while the child's upsert is
    // still queued with the parent's old id.
    const int64_t parent = -1772300010, child = -1772300009;
    putRow("catalog_categories", {{"id", parent}, {"name", "Food"}});
    putRow("catalog_categories", {{"id", child}, {"name", "Rice"}, {"parent_id", parent}});
    putProduct({{"id", 1}, {"name", "A"}, {"category_id", parent}});
    const int64_t childUpsert = queue("category.upsert", {{"id", child}, {"name", "Rice"}, {"parent_id", parent}});
    const int64_t productUpsert = queue("product.upsert", {{"id", -1}, {"category_id", parent}});

    EXPECT_EQ(remapNamed(parent, {{"id", 300}, {"name", "Food"}, {"image_url", nullptr}}, 300, "catalog_categories"),
              300);
    // The child row still has its local id at this point, but already points to the server id of
    // its parent.
    EXPECT_EQ(row("catalog_categories", child)["parent_id"], 300);
    EXPECT_EQ(row("catalog_products", 1)["category_id"], 300);
    // Without this the server would get a parent id that exists only on this device.
    EXPECT_EQ(payloadOf(childUpsert)["parent_id"], 300);
    EXPECT_EQ(payloadOf(productUpsert)["category_id"], 300);

    EXPECT_EQ(remapNamed(child, {{"id", 301}}, 301, "catalog_categories"), 301);
    // The second reply does not mention a parent, so the link made by the first move has to be
    // carried along with the row.
    EXPECT_EQ(row("catalog_categories", 301)["parent_id"], 300);
}

TEST_F(Remap, TaxesAndLabelsMoveAloneAndOtherTablesAreRefused) {
    const int64_t t = -1772300020;
    putRow("catalog_taxes", {{"id", t}, {"name", "GST"}});
    putRow("label_templates", {{"id", t}, {"name", "Shelf"}});
    // The product's tax_pack_id is the same number as the tax, but it is not a reference to the
    // tax row, so moving the tax must leave it alone.
    putProduct({{"id", 1}, {"name", "A"}, {"tax_pack_id", t}});
    // The reply contains no id; the new one comes from the argument.
    EXPECT_EQ(remapNamed(t, {{"rate", 5}}, 60, "catalog_taxes"), 60);
    EXPECT_EQ(row("catalog_taxes", 60)["rate"], 5.0);
    EXPECT_EQ(remapNamed(t, {{"fabric_json", {{"objects", Json::array()}}}, {"width", 40}}, 61, "label_templates"), 61);
    // An object in the reply is stored as compact JSON text, as it is when a label is pulled.
    EXPECT_EQ(row("label_templates", 61)["fabric_json"], R"({"objects":[]})");
    EXPECT_EQ(row("label_templates", 61)["width"], 40.0);
    EXPECT_EQ(row("catalog_products", 1)["tax_pack_id"], t);

    EXPECT_FALSE(remapNamed(-99, {{"name", "x"}}, 62, "catalog_brands"));  // deleted meanwhile
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_brands"), 0);
    // Products have a remap of their own, so their table is refused here with an exception and not
    // with an empty result.
    EXPECT_THROW(remapNamed(t, {}, 63, "catalog_products"), ArgumentError);
    // The name has to match exactly; beginning with an accepted table is not enough.
    EXPECT_THROW(remapNamed(t, {}, 63, "catalog_units; DROP TABLE sync_queue"), ArgumentError);
}

// A unit counts the products selling in it as their first or their second unit; a
// category counts only the products filed directly under it.
TEST_F(Remap, RecountsCountTheProductsNamingTheItem) {
    // The counts start at a wrong 9, so a recount that skips an item nobody uses would leave 9
    // where 0 is expected.
    putRow("catalog_units", {{"id", 1}, {"name", "kg"}, {"product_count", 9}});
    putRow("catalog_units", {{"id", 2}, {"name", "g"}, {"product_count", 9}});
    putRow("catalog_brands", {{"id", 1}, {"name", "Acme"}});
    putRow("catalog_categories", {{"id", 1}, {"name", "Food"}});
    putRow("catalog_categories", {{"id", 2}, {"name", "Rice"}, {"parent_id", 1}});
    // The third product is archived and is still counted.
    for (int i = 1; i <= 3; ++i)
        putProduct({{"id", i}, {"name", "P"}, {"unit_id", 1}, {"brand_id", 1}, {"category_id", 2}, {"archived", i == 3}});
    // These two name unit 1 only as their second unit.
    for (int i = 4; i <= 5; ++i) putProduct({{"id", i}, {"name", "Q"}, {"unit_id", 3}, {"secondary_unit_id", 1}});
    // Uses the same unit from another store and must not be counted.
    putProduct({{"id", 6}, {"name", "Elsewhere"}, {"unit_id", 1}, {"store_id", kStore + 1}});

    awaitOrFail(CatalogRepository::recountUnitProductCounts(kStore));
    awaitOrFail(CatalogRepository::recountBrandProductCounts(kStore));
    awaitOrFail(CatalogRepository::recountCategoryProductCounts(kStore));
    // Three products with it as first unit plus two with it as second make 5.
    EXPECT_EQ(row("catalog_units", 1)["product_count"], 5);
    EXPECT_EQ(row("catalog_units", 2)["product_count"], 0);
    EXPECT_EQ(row("catalog_brands", 1)["product_count"], 3);
    // The products are filed under Rice, category 2. Its parent Food stays at 0 because counts are
    // not passed upwards.
    EXPECT_EQ(row("catalog_categories", 1)["product_count"], 0);
    EXPECT_EQ(row("catalog_categories", 2)["product_count"], 3);
}

} // namespace

// Stands outside the unnamed namespace but inside remap_test, where the Remap fixture can still be
// seen.
TEST_F(Remap, AProductSavedWithTheLocalIdOfAMovedItemNamesItsServerId) {
    // A form chose a brand, a category and a unit made offline; the push moved them
    // before the form saved.
    const int64_t brand = -1772300020, category = -1772300021, unit = -1772300022, gone = -1772300023;
    putRow("catalog_brands", {{"id", brand}, {"name", "Nilgiri"}});
    putRow("catalog_categories", {{"id", category}, {"name", "Herbal Tea"}});
    putRow("catalog_units", {{"id", unit}, {"name", "Tin"}});
    putRow("catalog_units", {{"id", -5}, {"name", "Jar"}});
    // The moves have to happen before the save, since the save can follow only moves that are
    // already known. The replies hold just an id, so the local names stay.
    ASSERT_EQ(remapNamed(brand, {{"id", 60}}, 60, "catalog_brands"), 60);
    ASSERT_EQ(remapNamed(category, {{"id", 61}}, 61, "catalog_categories"), 61);
    ASSERT_EQ(remapNamed(unit, {{"id", 62}}, 62, "catalog_units"), 62);

    // Shared with the save, which changes it in place. The caller can then queue the same object
    // and need not translate the ids itself.
    auto payload = std::make_shared<Json>(Json{{"name", "Tea"},
                                               {"category_id", category},
                                               {"category_name", nullptr},
                                               {"brand_id", brand},
                                               {"brand_name", nullptr},
                                               {"unit_id", unit},
                                               {"secondary_unit_id", -5},
                                               {"min_buyable_qty_unit", unit},
                                               {"max_buyable_qty_unit", gone}});
    const LocalProduct saved = awaitOrFail(CatalogRepository::saveProductLocal(payload, kStore));
    EXPECT_EQ(saved.brandId, 60);
    EXPECT_EQ(saved.categoryId, 61);
    EXPECT_EQ(saved.unitId, 62);
    const Json stored = row("catalog_products", saved.id);
    // The name was null in the payload and is filled from the brand row, found under its new id
    // 60.
    EXPECT_EQ(stored["brand_name"], "Nilgiri");
    EXPECT_EQ(stored["category_name"], "Herbal Tea");
    EXPECT_EQ(stored["min_buyable_qty_unit"], 62);
    EXPECT_EQ(stored["secondary_unit_id"], -5);  // still there: not moved
    EXPECT_EQ(stored["max_buyable_qty_unit"], gone);  // no move known: left as sent
    // What is queued after the save names the server ids too.
    EXPECT_EQ((*payload)["brand_id"], 60);
    EXPECT_EQ((*payload)["category_id"], 61);
    EXPECT_EQ((*payload)["unit_id"], 62);
    EXPECT_EQ((*payload)["min_buyable_qty_unit"], 62);
    EXPECT_EQ((*payload)["brand_name"], "Nilgiri");

    // A screen asks where its chosen ids went.
    const std::vector<int64_t> followed =
        awaitOrFail(CatalogRepository::followNamedItemMoves("catalog_units", {unit, -5, gone, 7}, kStore));
    // The answer has one id for each id asked, in the same order: the moved unit becomes 62, and
    // the others come back as they were.
    EXPECT_EQ(followed, (std::vector<int64_t>{62, -5, gone, 7}));
}

} // namespace remap_test

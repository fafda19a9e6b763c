// A unit, brand or category that the push moved from its local id to its server id: a
// screen that still holds the local id saves, checks, nests and deletes the moved row,
// and never makes a second one.
#include "data/catalog/catalog_fixture.h"
#include "data/local/named_item_field_exception.h"
#include "data/local/outbox_repository.h"
#include "data/sync/catalog_sync_service.h"

namespace named_item_moves_test {

using namespace catalog_test;

namespace {

class NamedItemMoves : public CatalogFixture {
protected:
    static std::shared_ptr<Json> payload(Json j) { return std::make_shared<Json>(std::move(j)); }
    static int64_t saveCategory(Json j) {
        return awaitOrFail(CatalogRepository::saveNamedItemLocal(payload(std::move(j)), kStore, "catalog_categories"));
    }
    static void pushed(int64_t localId, int64_t serverId, const std::string &table) {
        awaitOrFail(CatalogRepository::remapNamedItemAfterSync(localId, Json::object(), serverId, kStore, table));
    }
    static Json row(int64_t id) {
        return awaitOrFail(db().queryFirst("SELECT * FROM catalog_categories WHERE id = ?", sqldb::args(id)));
    }
};

} // namespace

TEST_F(NamedItemMoves, ASaveByTheLocalIdReachesTheMovedRow) {
    const int64_t local = saveCategory({{"name", "Dry Fruits"}, {"parent_id", nullptr}});
    ASSERT_LT(local, 0);
    pushed(local, 500, "catalog_categories");

    // The check passes for the row itself, and the save renames it in place.
    EXPECT_NO_THROW(awaitOrFail(CatalogRepository::assertNamedItemUnique(
        Json{{"id", local}, {"name", "Dry Fruits"}, {"parent_id", nullptr}}, kStore, "catalog_categories")));
    auto edit = payload({{"id", local}, {"name", "Nuts"}, {"parent_id", nullptr}});
    EXPECT_EQ(awaitOrFail(CatalogRepository::saveNamedItemLocal(edit, kStore, "catalog_categories")), 500);
    EXPECT_EQ((*edit)["id"], 500);
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_categories"), 1);
    EXPECT_EQ(row(500)["name"], "Nuts");

    // A unit the same way.
    auto unit = payload({{"name", "tray"}, {"full_name", "Tray"}});
    const int64_t unitLocal = awaitOrFail(CatalogRepository::saveNamedItemLocal(unit, kStore, "catalog_units"));
    pushed(unitLocal, 600, "catalog_units");
    auto unitEdit = payload({{"id", unitLocal}, {"name", "tray"}, {"full_name", "Tray"}, {"decimal_places", 1}});
    EXPECT_EQ(awaitOrFail(CatalogRepository::saveNamedItemLocal(unitEdit, kStore, "catalog_units")), 600);
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_units"), 1);
}

TEST_F(NamedItemMoves, AChildUnderTheLocalIdGoesUnderTheMovedParent) {
    const int64_t local = saveCategory({{"name", "Dry Fruits"}, {"parent_id", nullptr}});
    pushed(local, 500, "catalog_categories");
    const Json check{{"name", "Cashews"}, {"name_local", nullptr}, {"parent_id", local}};
    EXPECT_NO_THROW(awaitOrFail(CatalogRepository::assertNamedItemUnique(check, kStore, "catalog_categories")));
    auto child = payload({{"name", "Cashews"}, {"name_local", nullptr}, {"parent_id", local}, {"sort_order", 0},
                          {"product_count", 0}});
    const int64_t childId = awaitOrFail(CatalogRepository::saveNamedItemLocal(child, kStore, "catalog_categories"));
    // Made in the same second, the child still takes no id a moved row had.
    EXPECT_NE(childId, local);
    EXPECT_EQ(row(childId)["parent_id"], 500);
    // What is queued names the parent the server knows.
    EXPECT_EQ((*child)["parent_id"], 500);
    // A name taken under the moved parent is still refused.
    const Json twin{{"name", "cashews"}, {"parent_id", local}};
    EXPECT_THROW(awaitOrFail(CatalogRepository::assertNamedItemUnique(twin, kStore, "catalog_categories")),
                 NamedItemFieldException);
}

TEST_F(NamedItemMoves, ADeleteByTheLocalIdRemovesTheMovedRowAndSaysWhich) {
    const int64_t local = saveCategory({{"name", "Dry Fruits"}, {"parent_id", nullptr}});
    pushed(local, 500, "catalog_categories");
    EXPECT_EQ(awaitOrFail(CatalogRepository::deleteNamedItemLocal(local, kStore, "catalog_categories")), 500);
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_categories"), 0);
    // An id that never moved is itself.
    putRow("catalog_categories", Json{{"id", -7}, {"name", "Local"}});
    EXPECT_EQ(awaitOrFail(CatalogRepository::deleteNamedItemLocal(-7, kStore, "catalog_categories")), -7);
}

// The local write ran before the push moved the parent, the queuing after: what is
// queued still names the parent the server knows.
TEST_F(NamedItemMoves, AChangeQueuedAfterTheMoveNamesTheMovedRows) {
    const int64_t local = saveCategory({{"name", "Dry Fruits"}, {"parent_id", nullptr}});
    const int64_t unitLocal = awaitOrFail(
        CatalogRepository::saveNamedItemLocal(payload({{"name", "tray"}, {"full_name", "Tray"}}), kStore, "catalog_units"));
    pushed(local, 500, "catalog_categories");
    pushed(unitLocal, 600, "catalog_units");
    CatalogSyncService sync;
    awaitOrFail(sync.enqueue("category.upsert", Json{{"name", "Cashews"}, {"parent_id", local}, {"id", -3}}, kStore));
    awaitOrFail(sync.enqueue("unit.delete", Json{{"id", unitLocal}}, kStore));
    awaitOrFail(sync.enqueue("product.upsert", Json{{"id", local}, {"name", "Not a category"}}, kStore));
    const auto rows = awaitOrFail(OutboxRepository().pendingForStore(kStore));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(Json::parse(rows[0]["payload"].get<std::string>()).dump(),
              R"({"name":"Cashews","parent_id":500,"id":-3})");
    EXPECT_EQ(Json::parse(rows[1]["payload"].get<std::string>()).dump(), R"({"id":600})");
    EXPECT_EQ(Json::parse(rows[2]["payload"].get<std::string>())["id"], local);
}

} // namespace named_item_moves_test

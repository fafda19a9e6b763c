// A designed label template on its way through the local catalog, the outbox and the
// server: the row map stored with its document, queued, pushed, moved to the server's
// id and pulled back.
#include "data/local/catalog_repository.h"
#include "data/sync/sync_fixture.h"
#include "features/store/labels/label_template_designer.h"

#include <gtest/gtest.h>
#include <memory>

namespace label_template_storage_test {

using namespace sync_test;
using label_template_designer::LabelTemplateDraft;

namespace {

class LabelTemplateStorage : public SyncFixture {
protected:
    static Json designed(const std::string &name, const std::optional<Json> &existing = std::nullopt) {
        LabelTemplateDraft d = LabelTemplateDraft::open(existing);
        d.texts.name = name;
        return d.buildResult();
    }
    // What `label.upsert` does before the push: the local row, then the queued change.
    int64_t upsert(const std::shared_ptr<Json> &payload) {
        const int64_t id = awaitOrFail(CatalogRepository::saveNamedItemLocal(payload, kStore, "label_templates"));
        queue("label.upsert", *payload);
        return id;
    }
    Json stored(int64_t id) {
        return awaitOrFail(AppDatabase::instance().queryFirst("SELECT * FROM label_templates WHERE id = ?",
                                                              sqldb::args(id)));
    }
    int64_t rows() {
        return awaitOrFail(AppDatabase::instance().queryFirst("SELECT COUNT(*) AS n FROM label_templates"))["n"];
    }
};

} // namespace

TEST_F(LabelTemplateStorage, NewTemplateIsStoredWithItsDocumentAndQueuedNested) {
    env.clock()->setSeconds(1767225600);
    auto payload = std::make_shared<Json>(designed("Shelf 50x25"));
    const int64_t id = upsert(payload);
    EXPECT_LT(id, 0);
    EXPECT_EQ((*payload)["id"], id);

    const Json row = stored(id);
    EXPECT_EQ(row["store_id"], kStore);
    EXPECT_EQ(row["name"], "Shelf 50x25");
    EXPECT_EQ(row["unit"], "mm");
    EXPECT_EQ(row["width"], 50.0);
    EXPECT_EQ(row["height"], 25.0);
    EXPECT_EQ(row["labels_per_row"], 1);
    EXPECT_EQ(row["fabric_json"], (*payload)["fabric_json"].dump());
    EXPECT_EQ(LabelTemplateDraft::decodeFabric(row["fabric_json"]), (*payload)["fabric_json"]);

    const Json outbox = awaitOrFail(AppDatabase::instance().queryFirst("SELECT * FROM sync_queue"));
    EXPECT_EQ(outbox["direction"], "label.upsert");
    const Json queued = Json::parse(outbox["payload"].get<std::string>());
    EXPECT_EQ(queued["id"], id);
    ASSERT_TRUE(queued["fabric_json"].is_object());
    EXPECT_EQ(queued["fabric_json"]["objects"].size(), 3u);
    EXPECT_EQ(queued["print_mode"], "label");

    // A second template in the same second takes the next free id below.
    auto second = std::make_shared<Json>(designed("Shelf 38x25"));
    const int64_t secondId = upsert(second);
    EXPECT_NE(secondId, id);
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(stored(secondId)["name"], "Shelf 38x25");
    EXPECT_EQ(stored(id)["name"], "Shelf 50x25");
}

TEST_F(LabelTemplateStorage, EditReplacesTheRowAndDeleteRemovesIt) {
    auto payload = std::make_shared<Json>(designed("Shelf"));
    const int64_t id = upsert(payload);

    // The designer opens the stored row and saves it under its id.
    Json edit = designed("Shelf renamed", stored(id));
    edit["width"] = 38.0;
    ASSERT_EQ(edit["id"], id);
    auto edited = std::make_shared<Json>(edit);
    EXPECT_EQ(upsert(edited), id);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(stored(id)["name"], "Shelf renamed");
    EXPECT_EQ(stored(id)["width"], 38.0);
    // The reopened document keeps the objects and their ids.
    EXPECT_EQ(edit["fabric_json"]["objects"], (*payload)["fabric_json"]["objects"]);

    awaitOrFail(CatalogRepository::deleteNamedItemLocal(id, kStore, "label_templates"));
    queue("label.delete", Json{{"id", id}});
    EXPECT_EQ(rows(), 0);
}

TEST_F(LabelTemplateStorage, PushedTemplateMovesToItsServerIdAndPullsBackTheSameDocument) {
    auto payload = std::make_shared<Json>(designed("Shelf"));
    const int64_t localId = upsert(payload);
    const std::string documentText = stored(localId)["fabric_json"];

    const PushResult pushed = awaitOrFail(sync.pushPending(kStore));
    EXPECT_FALSE(pushed.stoppedBy.has_value());
    const auto &labels = server.store(kStore).entities["labels"];
    ASSERT_EQ(labels.size(), 1u);
    const int64_t serverId = labels[0]["id"];
    EXPECT_GT(serverId, 0);
    EXPECT_EQ(labels[0]["fabric_json"], (*payload)["fabric_json"]);

    EXPECT_TRUE(stored(localId).is_null());
    EXPECT_EQ(stored(serverId)["fabric_json"], documentText);

    // A fresh copy of the store's templates, as a new install would pull them.
    awaitOrFail(AppDatabase::instance().execute("DELETE FROM label_templates"));
    awaitOrFail(AppDatabase::setMeta(CatalogRepository::sinceKey(kStore, "labels"), ""));
    awaitOrFail(sync.pullEntities({"labels"}, nullptr, kStore));
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(stored(serverId)["fabric_json"], documentText);
    EXPECT_EQ(stored(serverId)["name"], "Shelf");
}

} // namespace label_template_storage_test

/*
 * Runs the catalog sync service's pull and push against a fake marketplace and checks three places
 * afterwards: the requests that arrived, the outbox rows, and the local tables and cursors. A test
 * first seeds rows and scripted replies, then awaits a run, then reads the state back through the
 * repositories. Replies given with scriptOnce are used up one per matching request, so they must
 * be scripted in the order the requests will come; one given with script stays until the scripts
 * are cleared. A pull sends the outbox before it asks for pages, so queued rows matter to pull
 * tests too.
 */
#include "data/api/api_client.h"
#include "data/api/desktop_store_api.h"
#include "data/local/app_database.h"
#include "data/local/catalog_repository.h"
#include "data/local/outbox_repository.h"
#include "data/local/product_image_service.h"
#include "data/local/product_variant_service.h"
#include "data/local/synced_record_repository.h"
#include "data/sync/catalog_sync_service.h"
#include "core/utils/errors.h"
#include "data/sync/sync_fixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <cstring>
#include <gtest/gtest.h>
#include <new>
#include <tuple>

namespace catalog_sync_test {

using namespace sync_test;

namespace {

class CatalogSyncTest : public SyncFixture {};

} // namespace

TEST_F(CatalogSyncTest, PullPagesThroughLastPageWithOneCursor) {
    // The stored cursor has blanks around it on purpose: the requests below must carry it trimmed.
    awaitOrFail(AppDatabase::setMeta(CatalogRepository::sinceKey(kStore, "units"), " 2026-01-01T00:00:00.000Z "));
    // Each page answers with a different time. None of them may leak into the next request's since
    // value, or the later pages would be cut from another result set than page 1.
    server.scriptOnce("GET", kPull, FakeMarketplace::ok(page({unit(1, "kg")}, 3, "T1")));
    server.scriptOnce("GET", kPull, FakeMarketplace::ok(page({unit(2, "g")}, 3, "T2")));
    server.scriptOnce("GET", kPull, FakeMarketplace::ok(page({unit(3, "l")}, 3, "T3")));
    ProgressLog progress;
    awaitOrFail(sync.pullEntities({"units"}, progress.callback(), kStore));

    auto requests = server.requestsTo("GET", kPull);
    ASSERT_EQ(requests.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].queryValue("page"), std::to_string(i + 1));
        EXPECT_EQ(requests[i].queryValue("since"), "2026-01-01T00:00:00.000Z");
        EXPECT_EQ(requests[i].queryValue("entity"), "units");
    }
    // The cursor moves after the last page, to the time that page gave (T3), not to T1 or T2.
    EXPECT_EQ(awaitOrFail(AppDatabase::getMeta(CatalogRepository::sinceKey(kStore, "units"))),
              std::optional<std::string>("T3"));
    EXPECT_TRUE(progress.has("Starting sync\u2026"));
    EXPECT_TRUE(progress.has("Syncing units (1/3)"));
    EXPECT_TRUE(progress.has("Syncing units (2/3)"));
    // The total grows by the two extra pages once page 1 says there are three.
    for (auto &[done, total, text] : progress.steps) {
        if (text == "Syncing units (1/3)") {
            EXPECT_EQ(total, 3);
        }
        // Searching backwards from position 0 can match at the start only, so this rejects texts
        // that begin with "Synced " and lets the "Syncing units" steps through.
        EXPECT_NE(text.rfind("Synced ", 0), 0u) << text; // no warnings, no summary
    }
    EXPECT_EQ(awaitOrFail(CatalogRepository::tableRows("catalog_units", kStore)).size(), 3u);
    EXPECT_TRUE(awaitOrFail(AppDatabase::getMeta(CatalogRepository::lastSyncKey(kStore))).has_value());
}

// A page refused halfway leaves its entity incomplete. The rows of page 1 stay, but the cursor
// must not move to NEW: the next pull has to ask from OLD again, or the rows of page 2 would never
// be requested.
TEST_F(CatalogSyncTest, RefusedSecondPageKeepsCursorAndFirstPage) {
    awaitOrFail(AppDatabase::setMeta(CatalogRepository::sinceKey(kStore, "units"), "OLD"));
    server.scriptOnce("GET", kPull, FakeMarketplace::ok(page({unit(1, "kg")}, 2, "NEW")));
    server.scriptOnce("GET", kPull, FakeMarketplace::fail(422, "Page refused"));
    // The third reply goes to brands, because the pull leaves units after the refusal and carries
    // on with the next entity.
    server.scriptOnce("GET", kPull, FakeMarketplace::ok(page({}, 1, "B")));  // brands
    ProgressLog progress;
    awaitOrFail(sync.pullEntities({"units", "brands"}, progress.callback(), kStore));
    EXPECT_EQ(awaitOrFail(AppDatabase::getMeta(CatalogRepository::sinceKey(kStore, "units"))),
              std::optional<std::string>("OLD"));
    EXPECT_EQ(awaitOrFail(CatalogRepository::tableRows("catalog_units", kStore)).size(), 1u);
    EXPECT_TRUE(progress.has("Skipped units"));
    // One of two entities ended, so the run as a whole succeeds and reports 1/2 instead of
    // throwing.
    EXPECT_TRUE(progress.has("Synced 1/2 (warnings: 1)"));
}

// With every entity refused the run throws. The message is the first entity's warning, prefixed
// with its name, and no last sync time is recorded, so the store does not look synced.
TEST_F(CatalogSyncTest, PullFailsWithTheFirstWarningWhenNothingSucceeded) {
    server.script("GET", kPull, FakeMarketplace::fail(500, "Server down"));
    ProgressLog progress;
    try {
        awaitOrFail(sync.pullEntities({"units", "brands"}, progress.callback(), kStore));
        ADD_FAILURE() << "no failure";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "units: Server down");
    }
    EXPECT_FALSE(awaitOrFail(AppDatabase::getMeta(CatalogRepository::lastSyncKey(kStore))).has_value());
}

TEST_F(CatalogSyncTest, EmptyEntityListAndBlankCursor) {
    ProgressLog progress;
    // Queued so that an upload would show up: an empty entity list has to return before the push
    // as well as before the pull.
    queue("unit.upsert", unit(-5, "pc"));
    awaitOrFail(sync.pullEntities({}, progress.callback(), kStore));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(progress.steps.empty());

    awaitOrFail(AppDatabase::setMeta(CatalogRepository::sinceKey(kStore, "units"), "   "));
    awaitOrFail(sync.pullEntities({"units"}, progress.callback(), kStore));
    auto requests = server.requestsTo("GET", kPull);
    ASSERT_EQ(requests.size(), 1u);
    // A cursor of blanks counts as no cursor. The since parameter is left out altogether instead
    // of being sent empty.
    EXPECT_EQ(requests[0].query, "entity=units&page=1&take=50");
    // The outbox went out before the pull.
    EXPECT_EQ(server.requests().front().method, "POST");
}

TEST_F(CatalogSyncTest, FullPullReportsWarningsAndStoresTheStoreObject) {
    Json broken = Json::object();
    broken["name"] = "no id";
    // One product without an id spoils its entity only: 19 entities are asked for, products is
    // skipped, and the summary reads 18/19.
    server.store(kStore).entities["products"].push_back(broken);
    const std::vector<std::string> all = {"categories", "brands", "units", "taxes", "products", "labels", "orders",
                                          "order_items", "packages", "returns", "bargains", "customers", "offers",
                                          "posts", "store_info", "hours", "shipping", "checkouts", "wallet"};
    ProgressLog progress;
    awaitOrFail(sync.pullEntities(all, progress.callback(), kStore));
    EXPECT_TRUE(progress.has("Skipped products"));
    EXPECT_TRUE(progress.has("Synced 18/19 (warnings: 1)"));
    // The store's own record is a single object, kept as JSON text in the meta table under a key
    // that ends in the store id.
    auto info = awaitOrFail(AppDatabase::getMeta("store_info_7"));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(Json::parse(*info)["id"], 7);
}

TEST_F(CatalogSyncTest, PushSendsPayloadsAndAppliesOrderIds) {
    // A payload that is not JSON goes out as an empty object.
    awaitOrFail(AppDatabase::instance().execute(
        "INSERT INTO sync_queue (entity, direction, payload, status, created_at, updated_at) "
        "VALUES ('mutation', 'store_info.update', 'not json', 'pending', 't', 't')"));
    SyncedRecordRepository records;
    Json local = sale("7-1");
    // Orders made on this device carry negative ids until the server assigns one. The two differ,
    // so the final id set shows which of them was replaced.
    local["id"] = -7000001;
    Json local2 = sale("7-2");
    local2["id"] = -7000002;
    awaitOrFail(records.upsert("orders", kStore, {local, local2}));
    queue("pos.create", sale("7-1"));
    queue("pos.create", sale("7-2"));

    // An order_id of 0 is not a real id. Applying it would give the local order id 0, so the order
    // for 7-1 has to keep -7000001.
    Json zero = Json::object();
    zero["order_id"] = 0;
    Json real = Json::object();
    real["order_id"] = 555;
    // Replies match the queue order: the store_info row passes through to the fake server, sale
    // 7-1 gets order_id 0 and sale 7-2 gets 555.
    server.scriptOnce("POST", kPush, FakeMarketplace::passThrough());
    server.scriptOnce("POST", kPush, FakeMarketplace::ok(zero));
    server.scriptOnce("POST", kPush, FakeMarketplace::ok(real));
    ProgressLog progress;
    awaitOrFail(sync.pushPending(kStore, progress.callback()));

    auto sent = pushes();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].body, R"({"op":"store_info.update","payload":{}})");
    // The sale answered with order_id 0 counts as sent too; a missing id is no reason to post it
    // again.
    EXPECT_EQ(awaitOrFail(OutboxRepository().pendingCount()), 0);
    auto orders = awaitOrFail(records.list("orders", kStore));
    std::set<int64_t> ids;
    for (auto &o : orders) ids.insert(o["id"].get<int64_t>());
    // Only -7000002 gave way, to 555. Had the reply been matched to the wrong order, -7000001
    // would be missing here.
    EXPECT_EQ(ids, (std::set<int64_t>{-7000001, 555}));
    EXPECT_TRUE(progress.has("Uploading 1/3"));
    EXPECT_TRUE(progress.has("Uploading product photos\u2026"));
}

// A 422 is final for its row, which becomes an error and keeps its payload. A 503 says nothing
// about the row itself, so the row stays pending. The refusal of the first row does not hold back
// the second.
TEST_F(CatalogSyncTest, RefusalMarksErrorButTransientFailuresKeepTheRow) {
    const int64_t refused = queue("pos.create", sale("7-1"));
    const int64_t later = queue("pos.create", sale("7-2"));
    Json errors = Json::object();
    errors["items"] = Json::array({"The items field is required."});
    server.scriptOnce("POST", kPush, FakeMarketplace::fail(422, "Invalid", errors));
    server.scriptOnce("POST", kPush, FakeMarketplace::fail(503, "Maintenance"));
    awaitOrFail(sync.pushPending(kStore));
    EXPECT_EQ(outboxRow(refused)["status"], "error");
    EXPECT_EQ(Json::parse(outboxRow(refused)["payload"].get<std::string>()), sale("7-1"));
    // The text kept for the row is the field's own message, not the general "Invalid" of the
    // reply.
    EXPECT_EQ(awaitOrFail(OutboxRepository().errorText(refused)), "The items field is required.");
    EXPECT_EQ(outboxRow(later)["status"], "pending");
    EXPECT_EQ(Json::parse(outboxRow(later)["payload"].get<std::string>()), sale("7-2"));

    // A row failing again and again waits a growing pause; each status is tried once it is over.
    for (int status : {401, 502, 504}) {
        server.scriptOnce("POST", kPush, FakeMarketplace::fail(status, "try later"));
        // The clock must pass the pause before each push. Were the row still waiting, it would
        // read as pending without being tried, the scripted failure would stay queued, and the
        // last push below would run into it and not end as done.
        env.clock()->advanceMillis(15 * 60'000);
        awaitOrFail(sync.pushPending(kStore));
        EXPECT_EQ(outboxRow(later)["status"], "pending") << status;
    }
    env.clock()->advanceMillis(15 * 60'000);
    awaitOrFail(sync.pushPending(kStore));
    // No script is left by now, so the fake server handles the sale itself and accepts it.
    EXPECT_EQ(outboxRow(later)["status"], "done");
}

TEST_F(CatalogSyncTest, DroppedConnectionLosesNoSaleAndSendsNoneTwice) {
    const int64_t r1 = queue("pos.create", sale("7-1"));
    const int64_t r2 = queue("pos.create", sale("7-2"));
    const int64_t r3 = queue("pos.create", sale("7-3"));
    // Row 1 goes through; from row 2 on the server drops every connection (the
    // network's own retry of a dropped request included) until it comes back.
    server.scriptOnce("POST", kPush, FakeMarketplace::passThrough());
    FakeMarketplace::Script drop;
    drop.dropConnection = true;
    // This reply stays in force, so a repeat of the dropped request meets the same drop. The
    // single pass-through above is used up first, by row 1.
    server.script("POST", kPush, drop);
    awaitOrFail(sync.pushPending(kStore));
    EXPECT_EQ(outboxRow(r1)["status"], "done");
    EXPECT_EQ(outboxRow(r2)["status"], "pending");
    EXPECT_EQ(outboxRow(r3)["status"], "pending");
    EXPECT_EQ(Json::parse(outboxRow(r2)["payload"].get<std::string>()), sale("7-2"));
    // A dropped connection ends the run: with row 2 unsent, row 3 is not even tried. Going on
    // would risk sales arriving out of order.
    for (auto &r : pushes()) EXPECT_NE(r.json()["payload"]["client_uuid"], "7-3");

    server.clearScripts();
    // The clock is not moved here: after the dropped connection row 2 goes out on the very next
    // push.
    awaitOrFail(sync.pushPending(kStore));
    EXPECT_EQ(outboxRow(r2)["status"], "done");
    EXPECT_EQ(outboxRow(r3)["status"], "done");
    for (const char *bill : {"7-1", "7-2", "7-3"}) EXPECT_EQ(appliedSales(bill), 1) << bill;
}

// Three pushes are started before any is awaited. Two come from one service and one from another
// that shares the api object, so whatever keeps a row from going out twice has to work across
// service objects. Four rows must give four posts, not eight or twelve.
TEST_F(CatalogSyncTest, OverlappingPushesPostEachRowOnce) {
    for (int i = 1; i <= 4; ++i) queue("pos.create", sale("7-" + std::to_string(i)));
    auto first = sync.pushPending(kStore);
    CatalogSyncService other{api};
    auto second = other.pushPending(kStore);
    auto third = sync.pushPending(kStore);
    awaitOrFail(std::move(first));
    awaitOrFail(std::move(second));
    awaitOrFail(std::move(third));
    EXPECT_EQ(pushes().size(), 4u);
    EXPECT_EQ(awaitOrFail(OutboxRepository().pendingCount()), 0);
}

TEST_F(CatalogSyncTest, PushAskedForDuringARunOrFromItsWakeUpSendsEachRowOnce) {
    queue("pos.create", sale("7-1"));
    auto first = sync.pushPending(kStore);
    int rounds = 0;
    // Folded into the follow-up run; once woken it queues a sale and pushes again.
    auto chained = [](CatalogSyncService *svc, int *rounds) -> QCoro::Task<void> {
        // The service and the counter are passed as parameters because the lambda object dies at
        // the end of its statement while the coroutine is still suspended. Parameters are copied
        // into the coroutine frame; captures would be left dangling.
        co_await svc->pushPending(kStore);
        ++*rounds;
        OutboxRepository outbox;
        co_await outbox.enqueue("mutation", "pos.create", sale("7-3"), kStore);
        // Called as the finished run wakes its waiters. It must neither wait for that run, which
        // would never return, nor be taken as covered by it, which would leave 7-3 unsent.
        co_await svc->pushPending(kStore);
        ++*rounds;
    }(&sync, &rounds);
    queue("pos.create", sale("7-2")); // lands while the first run is under way
    awaitOrFail(std::move(first));
    awaitOrFail(std::move(chained));
    // Both pushes inside the coroutine came back, so neither got stuck on the other run.
    EXPECT_EQ(rounds, 2);
    EXPECT_EQ(pushes().size(), 3u);
    EXPECT_EQ(awaitOrFail(OutboxRepository().pendingCount()), 0);
    for (const char *bill : {"7-1", "7-2", "7-3"}) EXPECT_EQ(appliedSales(bill), 1) << bill;
}

TEST_F(CatalogSyncTest, RunsOutliveTheServiceThatStartedThem) {
    queue("pos.create", sale("7-1"));
    server.scriptOnce("GET", kPull, FakeMarketplace::ok(page({unit(1, "kg")}, 1, "T1")));
    // A service made for one call and dropped at once; its memory is then reused.
    alignas(CatalogSyncService) unsigned char room[sizeof(CatalogSyncService)];
    auto *temp = new (room) CatalogSyncService(api);
    auto run = temp->pullEntities({"units"}, nullptr, kStore);
    temp->~CatalogSyncService();
    // Zeroing replaces leftovers that might still look like valid members, so a run that reads
    // through the old service after its first suspension gets nulls. What a run needs later must
    // be held by the run itself.
    std::memset(room, 0, sizeof room);
    awaitOrFail(std::move(run));
    EXPECT_EQ(pushes().size(), 1u);
    EXPECT_EQ(awaitOrFail(CatalogRepository::tableRows("catalog_units", kStore)).size(), 1u);
}

// A service built without an api throws StateError for push and pull alike, before it touches the
// queue: the sale stays pending for a service that can send it.
TEST_F(CatalogSyncTest, ServiceWithoutEndpointsRefusesToSync) {
    queue("pos.create", sale("7-1"));
    EXPECT_THROW(awaitOrFail(CatalogSyncService().pushPending(kStore)), StateError);
    EXPECT_THROW(awaitOrFail(CatalogSyncService().pullEntities({"units"}, nullptr, kStore)), StateError);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(awaitOrFail(OutboxRepository().pendingCount()), 1);
}

TEST_F(CatalogSyncTest, RowsReachOnlyTheirOwnStore) {
    // The row belongs to store 8 while the push runs for store 7. It must be left alone, and the
    // pending count, which takes no store, still shows it.
    queue("unit.upsert", unit(-3, "box"), 8);
    awaitOrFail(sync.pushPending(kStore));
    EXPECT_TRUE(pushes().empty());
    EXPECT_EQ(awaitOrFail(OutboxRepository().pendingCount()), 1);
}

// Covers a product created offline: it has a negative id and a photo on disk before the server
// knows it. The upsert's reply brings id 901, which has to reach the product row, its photo list
// and the photo upload, in that order.
TEST_F(CatalogSyncTest, ProductUpsertRemapsAndUploadsItsPhotos) {
    auto payload = std::make_shared<Json>(Json::object());
    (*payload)["name"] = "Masala Tea";
    (*payload)["sku_custom"] = "ABC1";
    const LocalProduct saved = awaitOrFail(CatalogRepository::saveProductLocal(payload, kStore));
    ASSERT_LT(saved.id, 0);
    const QString picture = QDir(env.dataDir()).filePath("tea.png");
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(picture));
    ProductImageService images;
    awaitOrFail(images.addLocalFile(saved.id, picture.toStdString(), kStore));

    Json queued = *payload;
    // Names the local row the upsert came from, so that id 901 can take its place instead of
    // adding a second product.
    queued["client_local_id"] = saved.id;
    queue("product.upsert", queued);
    Json reply = Json::object();
    reply["id"] = 901;
    reply["sku"] = "7-901";
    // Scripted for the upsert alone; the photo upload that follows is answered by the fake server.
    server.scriptOnce("POST", kPush, FakeMarketplace::ok(reply));
    awaitOrFail(sync.pushPending(kStore));

    auto products = awaitOrFail(CatalogRepository::products(kStore));
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].id, 901);
    // The sku in the reply, 7-901, does not overwrite the custom sku typed by the user.
    EXPECT_EQ(products[0].skuCustom, std::optional<std::string>("ABC1"));
    auto sent = pushes();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].json()["op"], "product.image.add");
    // The photo goes out after the new id is applied. Sent earlier, it would name the negative id,
    // which means nothing to the server.
    EXPECT_EQ(sent[1].json()["payload"]["product_id"], 901);
    auto photos = awaitOrFail(images.loadForProduct(901, kStore));
    ASSERT_EQ(photos.size(), 1u);
    EXPECT_FALSE(photos[0].pending);
}

TEST_F(CatalogSyncTest, UnitUpsertRecountsUnitsButBrandUpsertDoesNot) {
    auto &db = AppDatabase::instance();
    // The count of 9 is wrong on purpose, as there are no products. A recount therefore shows as
    // 0, and an untouched row as 9.
    awaitOrFail(db.execute("INSERT INTO catalog_units (id, store_id, name, full_name, product_count, synced_at) "
                           "VALUES (11, 7, 'kg', 'Kilogram', 9, 't')"));
    awaitOrFail(db.execute("INSERT INTO catalog_brands (id, store_id, name, product_count, synced_at) "
                           "VALUES (12, 7, 'Acme', 9, 't')"));
    Json brand = Json::object();
    brand["id"] = 12;
    brand["name"] = "Acme";
    queue("brand.upsert", brand);
    awaitOrFail(sync.pushPending(kStore));
    EXPECT_EQ(awaitOrFail(db.queryFirst("SELECT product_count FROM catalog_brands WHERE id = 12"))["product_count"], 9);
    EXPECT_EQ(awaitOrFail(db.queryFirst("SELECT product_count FROM catalog_units WHERE id = 11"))["product_count"], 9);
    queue("unit.upsert", unit(11, "kg"));
    awaitOrFail(sync.pushPending(kStore));
    EXPECT_EQ(awaitOrFail(db.queryFirst("SELECT product_count FROM catalog_units WHERE id = 11"))["product_count"], 0);
}

TEST_F(CatalogSyncTest, AcceptedVariantSyncReplacesTheLocalSet) {
    awaitOrFail(AppDatabase::instance().execute(
        "INSERT INTO catalog_products (id, store_id, name, synced_at) VALUES (901, 7, 'Tee', 't')"));
    ProductVariantService variants;
    // One axis with two values gives two options, one for each colour.
    std::vector<VariantAxis> axes = {{std::nullopt, "Colour", {"Red", "Blue"}}};
    awaitOrFail(variants.saveAxesAndRebuild(axes, VariantProductDefaults::none(), {}, 901, "Tee", kStore));
    // Options built locally have negative ids, so positive ids after the push prove that the
    // server's set took their place.
    for (auto &o : awaitOrFail(variants.loadOptions(901, kStore))) EXPECT_LT(o.id, 0);
    queue("product.variants.sync", awaitOrFail(variants.buildSyncPayload(true, 901, kStore)));
    awaitOrFail(sync.pushPending(kStore));

    auto options = awaitOrFail(variants.loadOptions(901, kStore));
    ASSERT_EQ(options.size(), 2u);
    for (auto &o : options) EXPECT_GT(o.id, 0);
    EXPECT_EQ(options[0].name, "Red");
    EXPECT_EQ(awaitOrFail(variants.loadAxes(901, kStore)).front().values, (std::vector<std::string>{"Red", "Blue"}));

    // A reply saying the product has no variants clears them.
    Json cleared = Json::object();
    cleared["product_id"] = 901;
    cleared["has_variants"] = false;
    queue("product.variants.sync", cleared);
    awaitOrFail(sync.pushPending(kStore));
    EXPECT_TRUE(awaitOrFail(variants.loadOptions(901, kStore)).empty());
}

} // namespace catalog_sync_test

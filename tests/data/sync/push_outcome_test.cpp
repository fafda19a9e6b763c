// What a push does with each kind of reply, what the pull after a stopped push leaves
// alone, and what an accepted row takes with it.
#include "data/local/catalog_repository.h"
#include "data/local/product_image_service.h"
#include "data/local/synced_record_repository.h"
#include "data/sync/sync_fixture.h"

#include <QDir>
#include <QImage>
#include <functional>
#include <memory>

namespace push_outcome_test {

using namespace sync_test;

namespace {

class PushOutcome : public SyncFixture {
protected:
    std::string status(int64_t row) { return outboxRow(row)["status"].get<std::string>(); }
    Json payload(int64_t row) { return json_util::parseLenient(outboxRow(row)["payload"].get<std::string>()); }
    std::vector<Json> sentOps(const std::string &op) {
        std::vector<Json> out;
        for (auto &r : pushes())
            if (r.json()["op"] == op) out.push_back(r.json()["payload"]);
        return out;
    }
};

TEST_F(PushOutcome, RepliesThatAreNoRefusalKeepTheSaleForTheNextPush) {
    const int64_t r1 = queue("pos.create", sale("7-1"));
    const int64_t r2 = queue("pos.create", sale("7-2"));
    const int64_t r3 = queue("pos.create", sale("7-3"));
    server.scriptOnce("POST", kPush, FakeMarketplace::passThrough());
    server.scriptOnce("POST", kPush, FakeMarketplace::html(200));
    server.scriptOnce("POST", kPush, FakeMarketplace::fail(429, "Too Many Attempts."));
    server.scriptOnce("POST", kPush, FakeMarketplace::html(503, "<h1>Service Unavailable</h1>"));
    for (const char *round : {"captive portal", "rate limit", "maintenance page"}) {
        SCOPED_TRACE(round);
        const PushResult result = awaitOrFail(sync.pushPending(kStore));
        EXPECT_EQ(status(r1), "done");
        EXPECT_EQ(status(r2), "pending");
        EXPECT_EQ(payload(r2), sale("7-2"));
        // Failing on a third push in a row, the row steps aside for the sale after it.
        const bool aside = std::string(round) == "maintenance page";
        EXPECT_EQ(result.stoppedBy.has_value(), !aside);
        EXPECT_EQ(status(r3), aside ? "done" : "pending");
        EXPECT_EQ(payload(r3), sale("7-3"));
    }
    // Aside, it waits its pause before it is tried again.
    env.clock()->advanceMillis(30'000);
    const PushResult last = awaitOrFail(sync.pushPending(kStore));
    EXPECT_FALSE(last.stoppedBy.has_value());
    EXPECT_EQ(status(r2), "done");
    EXPECT_EQ(status(r3), "done");
    for (const char *bill : {"7-1", "7-2", "7-3"}) EXPECT_EQ(appliedSales(bill), 1) << bill;
}

TEST_F(PushOutcome, OnlyTheServersOwnRefusalMarksARowError) {
    Json errors = Json::object();
    errors["items"] = Json::array({"The items field is required."});
    FakeMarketplace::Script redirect = FakeMarketplace::fail(302, "Moved");
    struct Case {
        const char *label;
        FakeMarketplace::Script reply;
        bool refused;
    } cases[] = {
        {"422 with field errors", FakeMarketplace::fail(422, "Invalid", errors), true},
        {"404 envelope", FakeMarketplace::fail(404, "Store not found."), true},
        {"200 envelope with status false", FakeMarketplace::fail(200, "Duplicate bill"), true},
        {"403 envelope", FakeMarketplace::fail(403, "Forbidden"), true},
        {"401", FakeMarketplace::fail(401, "Unauthenticated."), false},
        {"408", FakeMarketplace::fail(408, "Request Timeout"), false},
        {"429", FakeMarketplace::fail(429, "Too Many Attempts."), false},
        {"500 envelope", FakeMarketplace::fail(500, "Server Error"), false},
        {"500 page", FakeMarketplace::html(500), false},
        {"200 page", FakeMarketplace::html(200), false},
        {"404 page of a proxy", FakeMarketplace::html(404), false},
        {"a redirect", redirect, false},
        {"200 JSON that is no object", FakeMarketplace::json(200, Json::array({1, 2})), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const int64_t row = queue("pos.create", sale(c.label));
        server.scriptOnce("POST", kPush, c.reply);
        const PushResult result = awaitOrFail(sync.pushPending(kStore));
        EXPECT_EQ(status(row), c.refused ? "error" : "pending");
        EXPECT_EQ(result.stoppedBy.has_value(), !c.refused);
        if (!c.refused) {
            EXPECT_EQ(payload(row), sale(c.label));
            awaitOrFail(sync.pushPending(kStore));  // the next push sends it
            EXPECT_EQ(status(row), "done");
        }
    }
    // A refused sale keeps its payload; the server's text lies beside it.
    EXPECT_EQ(payload(1), sale("422 with field errors"));
    EXPECT_EQ(awaitOrFail(OutboxRepository().errorText(1)), "The items field is required.");
    EXPECT_EQ(awaitOrFail(OutboxRepository().errorText(3)), "Duplicate bill");
}

TEST_F(PushOutcome, AStoppedPushIsReportedAndThePullLeavesQueuedEditsAlone) {
    Json served = Json::object();
    served["id"] = 15;
    served["name"] = "Tea";
    served["price"] = 50.0;
    server.putItem(kStore, "products", served);
    server.putItem(kStore, "units", unit(1, "kg"));
    awaitOrFail(sync.pullEntities({"products"}, nullptr, kStore));

    auto edit = std::make_shared<Json>(served);
    (*edit)["price"] = 99.0;
    awaitOrFail(CatalogRepository::saveProductLocal(edit, kStore));
    const int64_t row = queue("product.upsert", *edit);
    server.script("POST", kPush, FakeMarketplace::fail(503, "Down for maintenance"));

    ProgressLog progress;
    awaitOrFail(sync.pullEntities({"units", "products"}, progress.callback(), kStore));
    const auto products = awaitOrFail(CatalogRepository::products(kStore));
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].price, 99.0);
    EXPECT_EQ(status(row), "pending");
    EXPECT_TRUE(progress.has("Outbox push warning: Down for maintenance"));
    EXPECT_TRUE(progress.has("Skipped products"));
    EXPECT_TRUE(progress.has("Synced 1/2 (warnings: 1)"));
    EXPECT_EQ(awaitOrFail(CatalogRepository::tableRows("catalog_units", kStore)).size(), 1u);

    // With the queue empty again the products are pulled as before.
    server.clearScripts();
    ProgressLog after;
    awaitOrFail(sync.pullEntities({"products"}, after.callback(), kStore));
    EXPECT_FALSE(after.hasPrefix("Skipped"));
    EXPECT_EQ(status(row), "done");
}

// The stopped push is told as what it is: a run that pulled every entity has no pull
// warning, and a run whose every entity failed names the failing pull, not the push.
TEST_F(PushOutcome, AStoppedPushIsAPushWarningNotAWarningOfThePull) {
    const int64_t row = queue("pos.create", sale("7-1"));
    server.script("POST", kPush, FakeMarketplace::fail(503, "Down for maintenance"));
    ProgressLog progress;
    awaitOrFail(sync.pullEntities({"units", "brands"}, progress.callback(), kStore));
    EXPECT_TRUE(progress.has("Outbox push warning: Down for maintenance"));
    for (const auto &[done, total, text] : progress.steps) EXPECT_EQ(text.find("warnings:"), std::string::npos) << text;
    EXPECT_EQ(std::get<2>(progress.steps.back()), "Outbox push warning: Down for maintenance");

    server.script("GET", kPull, FakeMarketplace::fail(500, "Server down"));
    try {
        awaitOrFail(sync.pullEntities({"units", "brands"}, nullptr, kStore));
        ADD_FAILURE() << "no failure";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "units: Server down");
    }
    server.clearScripts();
    awaitOrFail(sync.pullEntities({"units"}, nullptr, kStore));
    EXPECT_EQ(status(row), "done");
    EXPECT_EQ(appliedSales("7-1"), 1);
}

// A delete the server refuses leaves the item on the marketplace: the next pull of its
// entity brings it back here, though the item did not change there, and the refusal
// stays shown.
TEST_F(PushOutcome, ARefusedDeletePutsTheItemBack) {
    server.putItem(kStore, "products", Json{{"id", 15}, {"name", "Tea"}, {"price", 50.0}});
    server.putItem(kStore, "units", unit(3, "kg"));
    awaitOrFail(sync.pullEntities({"products", "units"}, nullptr, kStore));
    // Later pulls ask only for what changed since, which the refused items did not.
    for (const char *entity : {"products", "units"})
        awaitOrFail(AppDatabase::setMeta(CatalogRepository::sinceKey(kStore, entity), "2999-01-01T00:00:00.000"));

    awaitOrFail(CatalogRepository::deleteProductLocal(15, kStore));
    const int64_t product = queue("product.delete", Json{{"id", 15}});
    awaitOrFail(CatalogRepository::deleteNamedItemLocal(3, kStore, "catalog_units"));
    const int64_t unitRow = queue("unit.delete", Json{{"id", 3}});
    server.scriptOnce("POST", kPush, FakeMarketplace::fail(422, "This product has orders."));
    server.scriptOnce("POST", kPush, FakeMarketplace::fail(422, "This unit is in use."));
    awaitOrFail(sync.pullEntities({"products", "units"}, nullptr, kStore));

    EXPECT_EQ(status(product), "error");
    EXPECT_EQ(status(unitRow), "error");
    EXPECT_EQ(awaitOrFail(OutboxRepository().errorText(product)), "This product has orders.");
    EXPECT_EQ(awaitOrFail(OutboxRepository().refusedForStore(kStore)).count, 2);
    const auto products = awaitOrFail(CatalogRepository::products(kStore));
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].id, 15);
    EXPECT_EQ(products[0].price, 50.0);
    const auto units = awaitOrFail(CatalogRepository::tableRows("catalog_units", kStore));
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0]["id"], 3);
    EXPECT_EQ(server.store(kStore).entities["products"].size(), 1u);
    EXPECT_EQ(awaitOrFail(OutboxRepository().pendingCount()), 0);
}

// A create whose reply is lost is sent again (the network repeats the request once by
// itself, and the row stays pending); the key the create carries for its whole life folds
// the repeats into one item there, and one here.
TEST_F(PushOutcome, ACreateWhoseReplyIsLostMakesOneItemOnEachSide) {
    struct Kind {
        const char *kind, *table, *entity;
        Json payload;
    } kinds[] = {
        {"product", "catalog_products", "products", Json{{"name", "Masala Tea"}, {"price", 10.0}}},
        {"brand", "catalog_brands", "brands", Json{{"name", "Hill Brand"}}},
        {"unit", "catalog_units", "units", Json{{"name", "box"}, {"full_name", "Box"}}},
        {"category", "catalog_categories", "categories", Json{{"name", "Drinks"}}},
        {"label", "label_templates", "labels", Json{{"name", "Shelf 50x25"}}},
    };
    for (const Kind &k : kinds) {
        auto payload = std::make_shared<Json>(k.payload);
        if (std::string(k.kind) == "product") {
            awaitOrFail(CatalogRepository::saveProductLocal(payload, kStore));
            (*payload)["client_local_id"] = (*payload)["id"];
        } else {
            awaitOrFail(CatalogRepository::saveNamedItemLocal(payload, kStore, k.table));
        }
        queue(std::string(k.kind) + ".upsert", *payload);
    }
    server.script("POST", kPush, FakeMarketplace::appliedThenDropped());
    for (int round = 0; round < 2; ++round) EXPECT_TRUE(awaitOrFail(sync.pushPending(kStore)).stoppedBy);
    server.clearScripts();
    const std::vector<std::string> entities = {"products", "brands", "units", "categories", "labels"};
    awaitOrFail(sync.pullEntities(entities, nullptr, kStore));

    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.kind);
        const auto &served = server.store(kStore).entities[k.entity];
        ASSERT_EQ(served.size(), 1u);
        const auto here = awaitOrFail(AppDatabase::instance().query(std::string("SELECT id, name FROM ") + k.table));
        ASSERT_EQ(here.size(), 1u);
        EXPECT_EQ(here[0]["id"], served[0]["id"]);
        EXPECT_EQ(here[0]["name"], served[0]["name"]);
    }
    EXPECT_EQ(awaitOrFail(OutboxRepository().pendingCount()), 0);
}

// One row the server answers with a 500 every time: sales never wait behind it, and from
// its third failing push on it steps aside, so the rows that do not depend on it go while
// those that do keep their place. It says why it waits, and goes once the server takes it.
TEST_F(PushOutcome, ARowFailingOnEveryPushStepsAsideForTheRowsThatDoNotDependOnIt) {
    const int64_t tea = queue("product.upsert", Json{{"id", 15}, {"name", "Tea"}, {"price", 50.0}});
    const int64_t bill = queue("pos.create", sale("7-1"));
    const int64_t teaAgain = queue("product.upsert", Json{{"id", 15}, {"name", "Tea"}, {"price", 55.0}});
    const int64_t box = queue("unit.upsert", unit(-5, "box"));
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        server.scriptOnce("POST", kPush, FakeMarketplace::fail(500, "Server Error"));
        const PushResult result = awaitOrFail(sync.pushPending(kStore));
        EXPECT_EQ(status(bill), "done");
        EXPECT_EQ(status(tea), "pending");
        EXPECT_EQ(status(teaAgain), "pending");
        EXPECT_EQ(status(box), round < 3 ? "pending" : "done");
        EXPECT_EQ(result.stoppedBy.has_value(), round < 3);
        EXPECT_EQ(result.waiting, round < 3 ? std::vector<std::string>{} : std::vector<std::string>{"Server Error"});
        const WaitingRows waiting =
            awaitOrFail(OutboxRepository().waitingForStore(kStore, CatalogSyncService::kStepAsideAfter));
        EXPECT_EQ(waiting.count, round < 3 ? 0 : 1);
        if (round == 3) {
            EXPECT_EQ(waiting.latestText, "Server Error");
            EXPECT_EQ(waiting.latestItem, "product \u201cTea\u201d");
        }
    }
    EXPECT_EQ(appliedSales("7-1"), 1);
    // Aside, it is tried again only after a pause: 30 s, then twice as long after each failure.
    const auto triedAfter = [&](int64_t millis) {
        env.clock()->advanceMillis(millis);
        const size_t before = pushes().size();
        const PushResult result = awaitOrFail(sync.pushPending(kStore));
        EXPECT_EQ(result.waiting, std::vector<std::string>{"Server Error"});
        EXPECT_FALSE(result.stoppedBy);
        return pushes().size() > before;
    };
    EXPECT_FALSE(triedAfter(0));
    EXPECT_FALSE(triedAfter(29'000));
    server.scriptOnce("POST", kPush, FakeMarketplace::fail(500, "Server Error"));
    EXPECT_TRUE(triedAfter(1'000));
    EXPECT_FALSE(triedAfter(59'000));
    EXPECT_EQ(CatalogSyncService::stepAsidePauseMicros(4), 60'000'000);
    EXPECT_EQ(CatalogSyncService::stepAsidePauseMicros(9), 15LL * 60 * 1000 * 1000);
    EXPECT_EQ(CatalogSyncService::stepAsidePauseMicros(40), 15LL * 60 * 1000 * 1000);
    EXPECT_EQ(status(tea), "pending");
    // The server takes it again: both rows of the product go, in their order.
    env.clock()->advanceMillis(1'000);
    awaitOrFail(sync.pullEntities({"products", "units"}, nullptr, kStore));
    for (int64_t row : {tea, teaAgain, box}) EXPECT_EQ(status(row), "done");
    EXPECT_EQ(awaitOrFail(OutboxRepository().waitingForStore(kStore, CatalogSyncService::kStepAsideAfter)).count, 0);
    const auto products = awaitOrFail(CatalogRepository::products(kStore));
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].price, 55.0);
    EXPECT_EQ(server.store(kStore).entities["products"].size(), 1u);
    EXPECT_EQ(awaitOrFail(OutboxRepository().pendingCount()), 0);
}

// While a product's row steps aside, the products pull goes on: it leaves that product
// (and the changes queued behind its row) as this computer has it, and brings the rest.
TEST_F(PushOutcome, ARowThatStepsAsideHoldsBackOnlyItsOwnItemFromThePull) {
    auto &served = server.store(kStore).entities["products"];
    served = {Json{{"id", 15}, {"name", "Tea"}, {"price", 50.0}}, Json{{"id", 16}, {"name", "Coffee"}, {"price", 70.0}}};
    awaitOrFail(sync.pullEntities({"products", "units"}, nullptr, kStore));
    const auto priceHere = [](int64_t id) -> std::optional<double> {
        for (const LocalProduct &p : awaitOrFail(CatalogRepository::products(kStore)))
            if (p.id == id) return p.price;
        return std::nullopt;
    };
    const int64_t tea = queue("product.upsert", Json{{"id", 15}, {"name", "Tea"}, {"price", 55.0}});
    awaitOrFail(AppDatabase::instance().update("catalog_products", Json{{"price", 55.0}}, "id = ?", sqldb::args(15)));
    served[1]["price"] = 75.0;
    served[1]["updated_at"] = "2099-01-01T00:00:00Z";  // changed on the marketplace since the first pull
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        server.scriptOnce("POST", kPush, FakeMarketplace::fail(500, "Server Error"));
        if (round == 3) queue("product.upsert", Json{{"id", 15}, {"name", "Tea"}, {"price", 56.0}});
        ProgressLog progress;
        awaitOrFail(sync.pullEntities({"products", "units"}, progress.callback(), kStore));
        EXPECT_EQ(progress.has("Skipped products"), round < 3);
        EXPECT_EQ(priceHere(16), std::optional<double>(round < 3 ? 70.0 : 75.0));
        EXPECT_EQ(priceHere(15), std::optional<double>(55.0));
    }
    env.clock()->advanceMillis(30'000);
    awaitOrFail(sync.pullEntities({"products", "units"}, nullptr, kStore));
    EXPECT_EQ(status(tea), "done");
    EXPECT_EQ(awaitOrFail(OutboxRepository().pendingCount()), 0);
    EXPECT_EQ(served[0]["price"], 56.0);
    EXPECT_EQ(priceHere(15), std::optional<double>(56.0));
    EXPECT_EQ(served.size(), 2u);
}

TEST_F(PushOutcome, EveryPendingKindOfACatalogEntityHoldsItsPullBack) {
    struct Case {
        const char *op;
        std::vector<std::string> held;
    } cases[] = {{"product.archive", {"products"}},          {"product.variants.sync", {"products"}},
                 {"unit.delete", {"units"}},                 {"brand.upsert", {"brands"}},
                 {"category.upsert", {"categories"}},        {"tax.upsert", {"taxes"}},
                 {"label.delete", {"labels"}},               {"tax_pack.apply", {"products", "taxes"}},
                 {"pos.create", {"products"}},               {"order.create", {"products"}},
                 {"store_info.update", {}}};
    const std::vector<std::string> all = {"categories", "brands", "units", "taxes", "products", "labels", "orders"};
    server.script("POST", kPush, FakeMarketplace::fail(503, "Down"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.op);
        const int64_t row = queue(c.op, Json::object());
        ProgressLog progress;
        awaitOrFail(sync.pullEntities(all, progress.callback(), kStore));
        for (const auto &entity : all) {
            const bool held = std::find(c.held.begin(), c.held.end(), entity) != c.held.end();
            EXPECT_EQ(progress.has("Skipped " + entity), held) << entity;
        }
        awaitOrFail(OutboxRepository().markDone(row));
    }
}

TEST_F(PushOutcome, AnAcceptedRowIsDoneBeforeItsPhotosGoUp) {
    auto product = std::make_shared<Json>(Json::object());
    (*product)["name"] = "Masala Tea";
    const LocalProduct saved = awaitOrFail(CatalogRepository::saveProductLocal(product, kStore));
    const QString picture = QDir(env.dataDir()).filePath("tea.png");
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(picture));
    awaitOrFail(ProductImageService().addLocalFile(saved.id, picture.toStdString(), kStore));
    Json queued = *product;
    queued["client_local_id"] = saved.id;
    const int64_t row = queue("product.upsert", queued);

    Json uploaded = Json::object();
    uploaded["image"] = "p1.png";
    uploaded["image_url"] = server.origin() + "/uploads/p1.png";
    FakeMarketplace::Script slowUpload = FakeMarketplace::ok(uploaded);
    slowUpload.delayMs = 400;
    server.scriptOnce("POST", kPush, FakeMarketplace::passThrough());
    server.scriptOnce("POST", kPush, slowUpload);
    auto run = sync.pushPending(kStore);
    ASSERT_TRUE(testing_support::pollUntil([&] { return sentOps("product.image.add").size() == 1; }));
    // The photo's post is still on its way: the row and the product's move are already stored.
    EXPECT_EQ(status(row), "done");
    const Json moved = awaitOrFail(AppDatabase::instance().queryFirst(
        "SELECT id FROM catalog_products WHERE store_id = ? AND id > 0", sqldb::args(kStore)));
    EXPECT_TRUE(moved.is_object());
    awaitOrFail(std::move(run));
    EXPECT_EQ(sentOps("product.upsert").size(), 1u);
}

TEST_F(PushOutcome, AMovedItemIsNamedByEveryRowQueuedAfterIt) {
    auto &clock = *env.clock();
    auto box = std::make_shared<Json>(Json{{"name", "box"}, {"full_name", "Box"}});
    const int64_t unitId = awaitOrFail(CatalogRepository::saveNamedItemLocal(box, kStore, "catalog_units"));
    queue("unit.upsert", *box);
    (*box)["full_name"] = "Boxes";  // the second offline edit of the same offline unit
    awaitOrFail(CatalogRepository::saveNamedItemLocal(box, kStore, "catalog_units"));
    queue("unit.upsert", *box);

    clock.advanceMillis(5000);
    auto tea = std::make_shared<Json>(Json{{"name", "Tea"}, {"unit_id", unitId}, {"price", 20.0}});
    const int64_t productId = awaitOrFail(CatalogRepository::saveProductLocal(tea, kStore)).id;
    Json upsert = *tea;
    upsert["client_local_id"] = productId;
    queue("product.upsert", upsert);

    Json bill = sale("7-1");
    bill["items"] = Json::array({Json{{"product_id", productId}, {"qty", 1.0}}});
    Json record = bill;
    record["id"] = -7000001;
    awaitOrFail(SyncedRecordRepository().upsert("orders", kStore, {record}));
    queue("pos.create", bill);
    awaitOrFail(CatalogRepository::applyTaxPack(false, 300, {productId}, kStore));

    const PushResult result = awaitOrFail(sync.pushPending(kStore));
    EXPECT_FALSE(result.stoppedBy.has_value());
    auto &units = server.store(kStore).entities["units"];
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0]["full_name"], "Boxes");
    const auto unitServerId = units[0]["id"];
    const Json product = server.store(kStore).entities["products"].at(0);
    EXPECT_EQ(product["unit_id"], unitServerId);
    const int64_t productServerId = product["id"].get<int64_t>();
    EXPECT_EQ(sentOps("pos.create").at(0)["items"][0]["product_id"], productServerId);
    EXPECT_EQ(sentOps("tax_pack.apply").at(0)["product_ids"], Json::array({productServerId}));
    EXPECT_TRUE(awaitOrFail(CatalogRepository::productHasSales(kStore, productServerId)));
}

// A form saved while the item it names was on its way: its row was queued after the
// item's move had rewritten the rows then pending, still naming the local id.
TEST_F(PushOutcome, ARowQueuedWithTheLocalIdOfAMovedItemIsSentWithTheServerId) {
    auto brand = std::make_shared<Json>(Json{{"name", "Nilgiri"}});
    const int64_t brandId = awaitOrFail(CatalogRepository::saveNamedItemLocal(brand, kStore, "catalog_brands"));
    queue("brand.upsert", *brand);
    auto parent = std::make_shared<Json>(Json{{"name", "Beverages"}, {"parent_id", nullptr}});
    const int64_t parentId = awaitOrFail(CatalogRepository::saveNamedItemLocal(parent, kStore, "catalog_categories"));
    queue("category.upsert", *parent);
    ASSERT_FALSE(awaitOrFail(sync.pushPending(kStore)).stoppedBy.has_value());
    const auto brandServerId = server.store(kStore).entities["brands"].at(0)["id"];
    const auto parentServerId = server.store(kStore).entities["categories"].at(0)["id"];
    ASSERT_GT(brandServerId.get<int64_t>(), 0);

    queue("category.upsert", Json{{"name", "Herbal Tea"}, {"parent_id", parentId}, {"id", -5}});
    queue("product.upsert", Json{{"id", -6}, {"client_local_id", -6}, {"name", "Tea"}, {"brand_id", brandId},
                                 {"category_id", parentId}, {"unit_id", -99}});
    ASSERT_FALSE(awaitOrFail(sync.pushPending(kStore)).stoppedBy.has_value());
    EXPECT_EQ(sentOps("category.upsert").at(1)["parent_id"], parentServerId);
    const Json product = sentOps("product.upsert").at(0);
    EXPECT_EQ(product["brand_id"], brandServerId);
    EXPECT_EQ(product["category_id"], parentServerId);
    EXPECT_EQ(product["unit_id"], -99);  // no such unit, no move known: sent as it is
}

// Rows changed while an earlier row is on its way go as they are when their turn comes:
// a create dropped by a delete of its item is not sent, and a sale whose product moved
// names the product's server id.
TEST_F(PushOutcome, RowsChangedWhileAnEarlierRowIsOnItsWayGoAsTheyAreByTheirTurn) {
    const auto pushHoldingTheFirstReply = [&](const std::function<void()> &meanwhile) {
        std::function<void()> release;
        FakeMarketplace::Script held = FakeMarketplace::passThrough();
        held.hold = [&release](std::function<void()> r) { release = std::move(r); };
        server.scriptOnce("POST", kPush, held);
        auto push = sync.pushPending(kStore);
        EXPECT_TRUE(testing_support::pollUntil([&] { return static_cast<bool>(release); }));
        if (!release) return;
        meanwhile();
        release();
        EXPECT_FALSE(awaitOrFail(std::move(push)).stoppedBy.has_value());
    };

    auto tea = std::make_shared<Json>(Json{{"name", "Tea"}, {"price", 20.0}});
    const int64_t teaId = awaitOrFail(CatalogRepository::saveProductLocal(tea, kStore)).id;
    queue("pos.create", sale("7-1"));
    Json create = *tea;
    create["client_local_id"] = teaId;
    queue("product.upsert", create);
    queue("pos.create", sale("7-2"));
    pushHoldingTheFirstReply([&] {
        // Nothing of the product went out yet: its rows go and nothing is sent for it.
        awaitOrFail(sync.writeAndEnqueue("product.delete", Json{{"id", teaId}}, kStore, nullptr));
    });
    EXPECT_TRUE(sentOps("product.upsert").empty());
    EXPECT_TRUE(sentOps("product.delete").empty());
    EXPECT_EQ(appliedSales("7-1"), 1);
    EXPECT_EQ(appliedSales("7-2"), 1);

    auto rice = std::make_shared<Json>(Json{{"name", "Rice"}, {"price", 50.0}});
    const int64_t riceId = awaitOrFail(CatalogRepository::saveProductLocal(rice, kStore)).id;
    queue("pos.create", sale("7-3"));
    Json bill = sale("7-4");
    bill["items"] = Json::array({Json{{"product_id", riceId}, {"qty", 1.0}}});
    queue("pos.create", bill);
    pushHoldingTheFirstReply([&] {
        // The product reached the marketplace by another way and moved to its server id.
        EXPECT_TRUE(awaitOrFail(CatalogRepository::remapProductAfterSync(riceId, 900, std::nullopt, std::nullopt,
                                                                         kStore))
                        .has_value());
    });
    const auto sales = sentOps("pos.create");
    ASSERT_EQ(sales.size(), 4u);
    EXPECT_EQ(sales[3]["pos_bill_id"], "7-4");
    EXPECT_EQ(sales[3]["items"][0]["product_id"], 900);
    EXPECT_EQ(appliedSales("7-3"), 1);
    EXPECT_EQ(appliedSales("7-4"), 1);
    EXPECT_EQ(awaitOrFail(OutboxRepository().pendingCount()), 0);
}

// A sale lowered the stock and could not be sent: the pull keeps the lowered stock.
TEST_F(PushOutcome, APendingSaleKeepsItsStockThroughAPull) {
    server.putItem(kStore, "products", Json{{"id", 15}, {"name", "Tea"}, {"stock", 10.0}});
    awaitOrFail(sync.pullEntities({"products"}, nullptr, kStore));
    awaitOrFail(CatalogRepository::deductStock(15, kStore, 3.0));
    Json bill = sale("7-1");
    bill["items"] = Json::array({Json{{"product_id", 15}, {"qty", 3.0}}});
    const int64_t row = queue("pos.create", bill);
    server.script("POST", kPush, FakeMarketplace::fail(503, "Down"));

    ProgressLog progress;
    awaitOrFail(sync.pullEntities({"products", "orders"}, progress.callback(), kStore));
    const auto products = awaitOrFail(CatalogRepository::products(kStore));
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].stock, 7.0);
    EXPECT_TRUE(progress.has("Skipped products"));
    EXPECT_EQ(status(row), "pending");

    // Once the sale is through, the server's stock is taken again.
    server.clearScripts();
    server.putItem(kStore, "products", Json{{"id", 15}, {"name", "Tea"}, {"stock", 7.0}});
    awaitOrFail(sync.pullEntities({"products"}, nullptr, kStore));
    EXPECT_EQ(status(row), "done");
    EXPECT_EQ(awaitOrFail(CatalogRepository::products(kStore))[0].stock, 7.0);
}

// An edit made while a later page of the pull is on its way is not overwritten by it.
TEST_F(PushOutcome, AnEditMadeWhileAPageIsOnItsWayIsNotOverwritten) {
    std::vector<Json> later;
    for (int id = 1; id <= 60; ++id) {
        const Json product{{"id", id}, {"name", "P" + std::to_string(id)}, {"price", 10.0}};
        server.putItem(kStore, "products", product);
        if (id > 50) later.push_back(server.store(kStore).entities["products"].back());
    }
    server.scriptOnce("GET", kPull, FakeMarketplace::passThrough());
    FakeMarketplace::Script second = FakeMarketplace::ok(page(later, 2, "2026-03-01T10:05:00.000"));
    second.delayMs = 300;
    server.scriptOnce("GET", kPull, second);
    ProgressLog progress;
    auto pull = sync.pullEntities({"products", "units"}, progress.callback(), kStore);
    ASSERT_TRUE(testing_support::pollUntil([&] { return server.requestsTo("GET", kPull).size() == 2; }));

    auto edit = std::make_shared<Json>(Json{{"id", 55}, {"name", "P55"}, {"price", 99.0}});
    awaitOrFail(CatalogRepository::saveProductLocal(edit, kStore));
    queue("product.upsert", *edit);
    awaitOrFail(std::move(pull));

    const auto products = awaitOrFail(CatalogRepository::products(kStore, false, "P55"));
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].price, 99.0);
    EXPECT_TRUE(progress.has("Skipped products"));
    // The cursor stays, so the next pull asks for the same changes again.
    EXPECT_EQ(awaitOrFail(AppDatabase::getMeta(CatalogRepository::sinceKey(kStore, "products"))), std::nullopt);
}

// A page asked for before a local write never lands over it, though the write's queue
// row comes later (a new product's row waits for its photos) or went out already.
TEST_F(PushOutcome, APageAskedForBeforeALocalWriteNeverLandsOverIt) {
    server.putItem(kStore, "products", Json{{"id", 15}, {"name", "Tea"}, {"price", 10.0}});
    awaitOrFail(sync.pullEntities({"products"}, nullptr, kStore));
    for (bool sentFirst : {false, true}) {
        SCOPED_TRACE(sentFirst ? "row sent before the page landed" : "row queued after the page landed");
        const double price = sentFirst ? 30.0 : 20.0;
        // From the start, so that the page holds the product as the server has it.
        awaitOrFail(AppDatabase::setMeta(CatalogRepository::sinceKey(kStore, "products"), ""));
        std::function<void()> release;
        FakeMarketplace::Script held = FakeMarketplace::passThrough();
        held.hold = [&release](std::function<void()> r) { release = std::move(r); };
        server.scriptOnce("GET", kPull, held);
        auto pull = sync.pullEntities({"products"}, nullptr, kStore);
        ASSERT_TRUE(testing_support::pollUntil([&] { return static_cast<bool>(release); }));
        auto edit = std::make_shared<Json>(Json{{"id", 15}, {"name", "Tea"}, {"price", price}});
        awaitOrFail(CatalogRepository::saveProductLocal(edit, kStore));
        if (sentFirst) {
            queue("product.upsert", *edit);
            awaitOrFail(sync.pushPending(kStore));
        }
        release();
        try {
            awaitOrFail(std::move(pull));
        } catch (const std::exception &) {
            // The products are held back, which is the point.
        }
        EXPECT_EQ(awaitOrFail(CatalogRepository::products(kStore))[0].price, price);
        if (!sentFirst) {
            queue("product.upsert", *edit);
            awaitOrFail(sync.pushPending(kStore));
        }
        awaitOrFail(sync.pullEntities({"products"}, nullptr, kStore));
        const auto products = awaitOrFail(CatalogRepository::products(kStore));
        ASSERT_EQ(products.size(), 1u);
        EXPECT_EQ(products[0].price, price);
        EXPECT_EQ(server.store(kStore).entities["products"][0]["price"], price);
        EXPECT_EQ(awaitOrFail(OutboxRepository().pendingCount()), 0);
    }
}

// A product made offline, then edited, archived and deleted offline: the rows after its
// create name it by the id the server gave it, and so do the carts that hold it.
TEST_F(PushOutcome, LaterRowsOfAProductMadeOfflineFollowItsMove) {
    auto tea = std::make_shared<Json>(Json{{"name", "Tea"}, {"price", 20.0}});
    const int64_t local = awaitOrFail(CatalogRepository::saveProductLocal(tea, kStore)).id;
    (*tea)["client_local_id"] = local;
    queue("product.upsert", *tea);
    (*tea)["price"] = 25.0;
    awaitOrFail(CatalogRepository::saveProductLocal(tea, kStore));
    queue("product.upsert", *tea);
    queue("product.archive", Json{{"id", std::to_string(local)}, {"archived", 1}});
    queue("product.delete", Json{{"id", local}});

    auto &db = AppDatabase::instance();
    const Json line = Json{{"product_id", local}, {"product_name", "Tea"}, {"qty", 2.0}};
    awaitOrFail(db.insert("held_orders", Json{{"store_id", kStore},
                                              {"cart_json", Json::array({line}).dump()},
                                              {"created_at", "2026-03-01T10:00:00.000"}}));
    awaitOrFail(db.insert("pos_estimates", Json{{"store_id", kStore},
                                                {"estimate_no", "EST-7-0001"},
                                                {"payload_json", Json{{"cart", Json::array({line})}}.dump()},
                                                {"created_at", "2026-03-01T10:00:00.000"},
                                                {"updated_at", "2026-03-01T10:00:00.000"}}));

    const PushResult result = awaitOrFail(sync.pushPending(kStore));
    EXPECT_FALSE(result.stoppedBy.has_value());
    const auto upserts = sentOps("product.upsert");
    ASSERT_EQ(upserts.size(), 2u);
    const auto &made = server.store(kStore).pushes.front();
    const int64_t serverId = made.replyData["id"].get<int64_t>();
    ASSERT_GT(serverId, 0);
    EXPECT_EQ(upserts[1]["id"], serverId);
    EXPECT_EQ(upserts[1]["client_local_id"], serverId);
    EXPECT_EQ(upserts[1]["price"], 25.0);
    EXPECT_EQ(sentOps("product.archive").at(0)["id"], std::to_string(serverId));  // a text stays text
    EXPECT_EQ(sentOps("product.delete").at(0)["id"], serverId);
    // One product was made, edited and deleted at the server: none is left.
    EXPECT_TRUE(server.store(kStore).entities["products"].empty());

    const Json held = awaitOrFail(db.queryFirst("SELECT cart_json FROM held_orders"));
    EXPECT_EQ(Json::parse(held["cart_json"].get<std::string>())[0]["product_id"], serverId);
    EXPECT_EQ(Json::parse(held["cart_json"].get<std::string>())[0]["qty"], 2.0);
    const Json estimate = awaitOrFail(db.queryFirst("SELECT payload_json FROM pos_estimates"));
    EXPECT_EQ(Json::parse(estimate["payload_json"].get<std::string>())["cart"][0]["product_id"], serverId);
}

} // namespace

TEST_F(PushOutcome, AChangeMadeBeforeTheProductMovedAndQueuedAfterItNamesItsServerId) {
    auto product = std::make_shared<Json>(Json{{"name", "Masala Tea"}});
    const LocalProduct saved = awaitOrFail(CatalogRepository::saveProductLocal(product, kStore));
    Json first = *product;
    first["client_local_id"] = saved.id;
    queue("product.upsert", first);
    // The second save was written under the local id just before the push moved it.
    Json late = first;
    late["description"] = "<p>Strong</p>";
    awaitOrFail(sync.pushPending(kStore));
    const int64_t serverId = sentOps("product.upsert").at(0)["id"].get<int64_t>() < 0
                                 ? server.store(kStore).pushes.at(0).replyData["id"].get<int64_t>()
                                 : 0;
    ASSERT_GT(serverId, 0);
    const int64_t row = awaitOrFail(sync.enqueue("product.upsert", late, kStore));
    EXPECT_EQ(payload(row)["id"], serverId);
    EXPECT_EQ(payload(row)["client_local_id"], serverId);
    awaitOrFail(sync.pushPending(kStore));
    ASSERT_EQ(sentOps("product.upsert").size(), 2u);
    EXPECT_EQ(sentOps("product.upsert")[1]["id"], serverId);
    // The marketplace holds the one product, with the later text.
    ASSERT_EQ(server.store(kStore).entities["products"].size(), 1u);
    EXPECT_EQ(server.store(kStore).entities["products"][0]["description"], "<p>Strong</p>");
}

} // namespace push_outcome_test

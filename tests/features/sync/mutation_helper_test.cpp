/*
 * Calls MutationHelper::apply as a screen would, against a local database, live sync controllers
 * and a fake marketplace, and checks the traces a change leaves: the local row, the outbox row,
 * the requests sent and the snack bar. Queued operations such as product.upsert write the row and
 * its outbox entry together and are pushed in the background, so outboxDrained() is the wait
 * between such a save and a look at the marketplace. Direct operations such as store_info.update
 * are posted at once and enter the outbox only when the post fails. Where the order of events
 * matters, a test holds a server reply, acts meanwhile and then releases it.
 */
#include "data/local/catalog_repository.h"
#include "data/local/synced_record_repository.h"
#include "data/sync/catalog_sync_service.h"
#include "features/sync/app_controllers.h"
#include "features/sync/mutation_helper.h"
#include "sync_app_fixture.h"

#include <QDialog>

namespace mutation_helper_test {

using namespace sync_app_test;
using namespace std::chrono_literals;

namespace {

// fromRgba keeps the alpha byte, which the QColor(QRgb) constructor would ignore; the bars are
// compared by their full colour.
QColor colour(QRgb argb) { return QColor::fromRgba(argb); }

// Adds the two ways of calling apply, and direct access to catalog_products so that a test can
// seed and read rows without going through the helper it checks.
class MutationHelperTest : public SyncAppFixture {
protected:
    // apply with a payload the test keeps, to read what was written back.
    bool apply(const std::string &op, std::shared_ptr<Json> payload, MutationOptions options = {}) {
        return awaitOrFail(MutationHelper::apply(page, op, payload, options), 30s);
    }
    // The payload moves into a new shared object, so ids written back into it are lost to the
    // caller. A test that needs them uses the overload above.
    bool apply(const std::string &op, Json payload, MutationOptions options = {}) {
        return apply(op, std::make_shared<Json>(std::move(payload)), options);
    }

    static Json storeInfo() {
        Json p = Json::object();
        p["name"] = "Demo Kirana Store";
        p["postal_code"] = "411001";
        return p;
    }
    // The archived flag is stored as 1 or 0, as the table holds it. No price is set, so the column
    // reads null until a save gives one; the test with the failing queue relies on that.
    static Json product(int64_t id, double stock, bool archived = false) {
        Json p = Json::object();
        p["id"] = id;
        p["store_id"] = kStore;
        p["name"] = "Product " + std::to_string(id);
        p["stock"] = stock;
        p["archived"] = archived ? 1 : 0;
        p["synced_at"] = "2026-01-01T00:00:00.000";
        return p;
    }
    // The insert goes straight to the table and past the repository, which is therefore told by
    // hand that the store's products changed.
    void putProduct(Json row) {
        CatalogRepository::markProductsChanged(kStore);
        awaitOrFail(AppDatabase::instance().insert("catalog_products", std::move(row)));
    }
    Json productRow(int64_t id) {
        return awaitOrFail(
            AppDatabase::instance().queryFirst("SELECT * FROM catalog_products WHERE id = ?", sqldb::args(id)));
    }
    // Waits until the background push has taken every row out of the outbox.
    bool outboxDrained() {
        // Gives false if the rows are still there when the polling ends, so callers assert it
        // before counting pushes.
        return pollUntil([this] { return pendingRows() == 0; });
    }
};

} // namespace

TEST_F(MutationHelperTest, ControllersAreFoundAboveTheContext) {
    const AppControllers c = AppControllers::of(page);
    EXPECT_EQ(c.auth, auth);
    EXPECT_EQ(c.session, session);
    EXPECT_EQ(c.connectivity, connectivity);
    EXPECT_EQ(c.sync, sync);
}

TEST_F(MutationHelperTest, OperationClasses) {
    EXPECT_EQ(MutationHelper::classify("pos.create"), MutationHelper::OpClass::sale);
    EXPECT_EQ(MutationHelper::classify("order.create"), MutationHelper::OpClass::sale);
    for (const char *op : {"label.upsert", "label.delete", "product.image.add", "product.variants.sync", "tax.delete"})
        EXPECT_EQ(MutationHelper::classify(op), MutationHelper::OpClass::queued) << op;
    // Whatever is not known as a sale or a queued operation is direct. The match is exact:
    // "Unit.upsert" with a capital falls here, "product.image.remove" does not follow
    // "product.image.add", and "tax_pack.apply" does not follow "tax.delete".
    for (const char *op : {"product.image.remove", "store_info.update", "hours.replace", "tax_pack.apply", "Unit.upsert"})
        EXPECT_EQ(MutationHelper::classify(op), MutationHelper::OpClass::direct) << op;
    // These operations are exempt from the sync that otherwise follows an accepted direct save,
    // whatever options the caller passes.
    EXPECT_TRUE(MutationHelper::isNoResync("product.image.remove"));
    EXPECT_TRUE(MutationHelper::isNoResync("tax_pack.unassign"));
    EXPECT_FALSE(MutationHelper::isNoResync("store_info.update"));
    EXPECT_FALSE(MutationHelper::isNoResync("label.upsert"));
}

// The host's window holds the engine's view, which holds the root view with the
// controllers; a dialog over that window finds them from inside.
TEST_F(MutationHelperTest, ControllersAreFoundFromADialogOverTheHostsWindow) {
    auto *host = new QWidget;
    auto *view = new QWidget(host);
    auto *appRoot = new QWidget(view);
    auto *hostSession = new StoreSessionController(appRoot);
    auto *shown = new QWidget(appRoot);
    // shown->window() is host, as the widgets between them are not windows. The dialog's chain of
    // parents therefore leads to host and bypasses appRoot, where the controller hangs, so going
    // up from inside is not enough to find it.
    auto *dialog = new QDialog(shown->window());
    auto *inside = new QWidget(dialog);
    EXPECT_EQ(app_controllers::find<StoreSessionController>(inside), hostSession);
    EXPECT_EQ(app_controllers::find<StoreSessionController>(shown), hostSession);
    // The dialog is a child of host, so this frees the whole tree, controller included.
    delete host;
}

// A save that finds no store says so, also for a caller that reports its own outcome.
TEST_F(MutationHelperTest, NoSelectedStoreWritesNothingAndSaysSo) {
    session->clearSelection();
    // One operation of each class: queued, direct and sale.
    for (const char *op : {"product.upsert", "store_info.update", "pos.create"}) {
        snacks.clear();
        // Only pos.create runs with its bars switched off, and it must still produce the one red
        // bar.
        EXPECT_FALSE(apply(op, storeInfo(), {.resync = true, .showSnackBar = std::string(op) != "pos.create"})) << op;
        ASSERT_EQ(snacks.bars.size(), 1u) << op;
        EXPECT_EQ(snacks.bars[0].text, "Not saved: no store is open. Open the store and try again.");
        EXPECT_EQ(snacks.bars[0].colour, colour(app_snack_bar::kError));
    }
    EXPECT_TRUE(outboxRows().empty());
    EXPECT_TRUE(server.requests().empty());
    // A refused sale must not leave an order record behind either.
    EXPECT_TRUE(awaitOrFail(SyncedRecordRepository().list("orders", kStore)).empty());
}

TEST_F(MutationHelperTest, NewProductIsSavedQueuedAndPushedOnceWithoutAFullSync) {
    // The payload has no id, which is what makes this a new product. The helper writes the id it
    // chose back into this shared object.
    auto payload = std::make_shared<Json>(Json{{"name", "Table Butter 100 g"}, {"price", 56.0}, {"stock", 10.0}});
    ASSERT_TRUE(apply("product.upsert", payload));
    const auto id = json_util::asInt((*payload)["id"]);
    ASSERT_TRUE(id);
    // A negative id marks a row that the marketplace has not numbered yet. The same value goes
    // into client_local_id.
    EXPECT_LT(*id, 0);
    EXPECT_EQ((*payload)["client_local_id"], *id);
    EXPECT_TRUE(payload->contains("sku"));
    EXPECT_TRUE(payload->contains("sku_custom"));

    // Read before waiting for the drain, because the background push removes the row.
    const auto rows = outboxRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["entity"], "mutation");
    EXPECT_EQ(rows[0]["direction"], "product.upsert");
    const Json queued = Json::parse(rows[0]["payload"].get<std::string>());
    EXPECT_EQ(queued["id"], *id);
    EXPECT_EQ(queued["client_local_id"], *id);

    ASSERT_TRUE(snacks.last());
    EXPECT_EQ(snacks.last()->text, "Saved. Syncing in background\u2026");
    EXPECT_EQ(snacks.last()->colour, colour(app_snack_bar::kInfo));
    EXPECT_EQ(snacks.last()->duration, 2s);

    ASSERT_TRUE(outboxDrained());
    EXPECT_EQ(pushesOf("product.upsert"), 1);
    // A queued save sends its own push and nothing else: no pull follows, and the sync status
    // stays as it was.
    EXPECT_EQ(pulls(), 0u);
    EXPECT_EQ(sync->state().status, SyncStatus::idle);
}

TEST_F(MutationHelperTest, TakenUnitSymbolIsRefusedInRedAndNotQueued) {
    ASSERT_TRUE(apply("unit.upsert", Json{{"name", "kg"}, {"full_name", "Kilogram"}}, {.showSnackBar = false}));
    // The first unit has to leave the outbox before the rows are counted, or its push could change
    // the number between the two readings.
    ASSERT_TRUE(outboxDrained());
    snacks.clear();
    const int64_t before = static_cast<int64_t>(outboxRows().size());

    // Symbols are compared without outer spaces and without regard to case, so " KG " clashes with
    // the stored "kg" even though the full names differ.
    EXPECT_FALSE(apply("unit.upsert", Json{{"name", " KG "}, {"full_name", "Kilos"}}));
    ASSERT_EQ(snacks.bars.size(), 1u);
    EXPECT_EQ(snacks.last()->text, "A Unit with this Symbol already exists.");
    EXPECT_EQ(snacks.last()->colour, colour(app_snack_bar::kError));
    EXPECT_EQ(snacks.last()->duration, 4s);
    EXPECT_EQ(static_cast<int64_t>(outboxRows().size()), before);

    // Without bars the refusal is silent.
    snacks.clear();
    EXPECT_FALSE(apply("unit.upsert", Json{{"name", "kg"}, {"full_name", "K"}}, {.showSnackBar = false}));
    EXPECT_TRUE(snacks.bars.empty());
}

TEST_F(MutationHelperTest, ArchiveFlagAndDeletesWithoutAnId) {
    putProduct(product(501, 3.0, true));
    struct Case {
        Json payload;
        int archived;
    } cases[] = {
        {Json{{"id", 501}, {"archived", 0}}, 0},
        {Json{{"id", 501.7}}, 1},  // absent flag archives; the id is truncated
        {Json{{"id", "501"}, {"archived", false}}, 0},
    };
    // The cases run in order on the same row, which starts archived: the flag goes from 1 to 0,
    // back to 1 and to 0 again, so each call has a change to show. The id is accepted as an
    // integer, a fraction or text.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.payload.dump());
        ASSERT_TRUE(apply("product.archive", c.payload, {.showSnackBar = false}));
        EXPECT_EQ(productRow(501)["archived"], c.archived);
    }
    // A delete without an id changes nothing here and is queued all the same.
    ASSERT_TRUE(apply("product.delete", Json::object(), {.showSnackBar = false}));
    // The product from the cases above must survive a delete that names no id.
    EXPECT_TRUE(productRow(501).is_object());
    ASSERT_TRUE(outboxDrained());
    EXPECT_EQ(pushesOf("product.delete"), 1);
    // Three calls for the same product give three pushes; they are not merged into one.
    EXPECT_EQ(pushesOf("product.archive"), 3);
}

TEST_F(MutationHelperTest, DirectOperationOutcomes) {
    FakeMarketplace::Script dropped;
    dropped.dropConnection = true;
    struct Case {
        const char *name;
        std::function<void()> arrange;
        std::string text;
        QRgb colour;
        std::chrono::milliseconds duration;
        bool queued;
    } cases[] = {
        {"offline", [this] { goOffline(); }, "Saved offline locally. Data will sync online automatically.",
         app_snack_bar::kInfo, 4s, true},
        {"refused", [this] { server.store(kStore).refusedOps["store_info.update"] = " Bad zip "; },
         "Saved locally. Website sync pending: Bad zip", app_snack_bar::kWarning, 4s, true},
        {"refused without text", [this] { server.store(kStore).refusedOps["store_info.update"] = ""; },
         "Saved locally. Website sync pending \u2014 will retry automatically.", app_snack_bar::kWarning, 4s, true},
        {"refused generically",
         [this] { server.store(kStore).refusedOps["store_info.update"] = "Something went wrong. Please try again."; },
         "Saved locally. Website sync pending \u2014 will retry automatically.", app_snack_bar::kWarning, 4s, true},
        // Every connection dropped, the network's own retry of the request included.
        {"dropped", [&] { server.script("POST", kPush, dropped); }, "Saved offline. Will retry syncing online.",
         app_snack_bar::kInfo, 4s, true},
        {"accepted", [] {}, "Saved & synced online successfully!", app_snack_bar::kSuccess, 3s, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A case leaves queue rows, refusals, scripts or the offline state behind. All of them are
        // reset before arrange() sets up the next one, so that each outcome has a single cause.
        awaitOrFail(AppDatabase::instance().execute("DELETE FROM sync_queue"));
        server.store(kStore).refusedOps.clear();
        server.clearScripts();
        monitor->setSilently({platform::ConnectionKind::wifi});
        snacks.clear();
        c.arrange();

        // True in every case, a refusal included: the result says that the change was kept, while
        // the bar tells how far it got. The refusal " Bad zip " is shown trimmed, and an empty or
        // generic refusal gives way to the fixed text.
        ASSERT_TRUE(apply("store_info.update", storeInfo()));
        ASSERT_EQ(snacks.bars.size(), 1u);
        EXPECT_EQ(snacks.last()->text, c.text);
        EXPECT_EQ(snacks.last()->colour, colour(c.colour));
        EXPECT_EQ(snacks.last()->duration, c.duration);
        const auto rows = outboxRows();
        // Only the accepted save leaves the outbox empty; each failed post leaves exactly one row
        // for a later try.
        ASSERT_EQ(rows.size(), c.queued ? 1u : 0u);
        if (c.queued) {
            EXPECT_EQ(rows[0]["direction"], "store_info.update");
        }
        testing_support::spinFor(20ms);  // the sync an offline save asks for runs now
        // A sync still running would carry over into the next case and could push its row or use
        // up its script.
        ASSERT_TRUE(pollUntil([this] { return sync->state().status != SyncStatus::syncing; }, 60s));
    }
}

TEST_F(MutationHelperTest, OfflineDirectOperationAsksForASyncThatReportsOffline) {
    goOffline();
    ASSERT_TRUE(apply("store_info.update", storeInfo()));
    EXPECT_EQ(pendingRows(), 1);
    // The sync is asked for on a later turn of the event loop.
    ASSERT_TRUE(pollUntil([this] { return sync->state().message == "Offline"; }));
    EXPECT_EQ(sync->state().error, "Internet required to sync.");
    // The sync ends before sending anything, although a row is waiting in the outbox.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(MutationHelperTest, AcceptedDirectOperationTouchesTheSyncAndResyncsUnlessExempt) {
    ASSERT_TRUE(apply("store_info.update", storeInfo()));
    EXPECT_EQ(pushesOf("store_info.update"), 1);
    ASSERT_TRUE(pollUntil([this] { return sync->state().message == "Catalog synced"; }, 60s));
    // The accepted save is followed by a full run. The count is exact, so a change in what a full
    // sync pulls changes this number as well.
    EXPECT_EQ(pulls(), 19u);

    struct Case {
        const char *op;
        MutationOptions options;
    } quiet[] = {{"product.image.remove", {}}, {"hours.replace", {.resync = false}}};
    // The first case is quiet because of its operation, with default options; the second only
    // because the caller passed resync = false.
    for (const auto &c : quiet) {
        SCOPED_TRACE(c.op);
        server.clearRequests();
        ASSERT_TRUE(apply(c.op, Json{{"product_id", 9}}, c.options));
        EXPECT_EQ(pushesOf(c.op), 1);
        EXPECT_EQ(sync->state().status, SyncStatus::success);  // touched, not run
        // A sync would start on a later turn of the event loop, so the loop has to run for a while
        // before zero pulls means anything.
        testing_support::spinFor(50ms);
        EXPECT_EQ(pulls(), 0u);
    }
}

TEST_F(MutationHelperTest, RefusalAfterTheScreenWentIsQueuedWithoutABar) {
    FakeMarketplace::Script late = FakeMarketplace::fail(422, "Bad zip");
    // The delay leaves time to delete the page after the request has arrived and before the
    // refusal comes back.
    late.delayMs = 200;
    server.scriptOnce("POST", kPush, late);
    auto done = std::make_shared<std::optional<bool>>();
    // The context and the result slot are parameters, not captures: the closure is gone at the end
    // of this statement, while parameters are copied into the coroutine's frame and live as long
    // as it does.
    [](QPointer<QWidget> context, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
        *out = co_await MutationHelper::apply(context, "store_info.update", std::make_shared<Json>(storeInfo()));
    }(page, done);
    // The page may go only once the request has reached the server; earlier, the test would not
    // cover a refusal that arrives after the screen has gone.
    ASSERT_TRUE(pollUntil([this] { return server.requestsTo("POST", kPush).size() == 1; }));
    delete page.data();
    ASSERT_TRUE(pollUntil([&] { return done->has_value(); }));
    EXPECT_TRUE(**done);
    // Queueing the change must not depend on the context widget; only the bar does.
    EXPECT_EQ(pendingRows(), 1);
    EXPECT_TRUE(snacks.bars.empty());
}

// Checks the fake more than the helper. If it refused one of these operations, the bar would speak
// of a pending sync and a row would stay in the outbox.
TEST_F(MutationHelperTest, FakeMarketplaceAnswersEveryDirectOperation) {
    for (const char *op : {"product.image.remove", "store_info.update", "checkouts.cod", "hours.replace",
                           "shipping.update", "offer.upsert", "post.create"}) {
        SCOPED_TRACE(op);
        snacks.clear();
        ASSERT_TRUE(apply(op, Json{{"value", 1}}, {.resync = false}));
        EXPECT_EQ(snacks.last()->text, "Saved & synced online successfully!");
        EXPECT_EQ(pushesOf(op), 1);
    }
    EXPECT_EQ(pendingRows(), 0);
    EXPECT_EQ(server.store(kStore).pushesInFlight, 0);
}

// A screen that saved a new product keeps its local id; the background push moves the
// row to its server id before the next save. That save, and an archive by the same id,
// reach the one product, here and at the marketplace.
TEST_F(MutationHelperTest, ALaterSaveUnderTheLocalIdUpdatesTheSameProduct) {
    auto first = std::make_shared<Json>(Json{{"name", "Ghee 1 L"}, {"price", 500.0}});
    ASSERT_TRUE(apply("product.upsert", first, {.resync = false, .showSnackBar = false}));
    const int64_t local = (*first)["id"].get<int64_t>();
    ASSERT_LT(local, 0);
    // Once the outbox is empty the create has been answered, and the row has moved from its
    // negative id to the server's.
    ASSERT_TRUE(outboxDrained());
    // Kept as a reference, so the checks after the second save see the marketplace's list as it is
    // then.
    auto &products = server.store(kStore).entities["products"];
    ASSERT_EQ(products.size(), 1u);
    const int64_t serverId = products[0]["id"].get<int64_t>();

    auto second = std::make_shared<Json>(Json{{"id", local}, {"name", "Ghee 1 L"}, {"price", 520.0}});
    ASSERT_TRUE(apply("product.upsert", second, {.resync = false, .showSnackBar = false}));
    // The helper translates the old local id and writes the server's id into the payload, so the
    // caller holds the current one from here on.
    EXPECT_EQ((*second)["id"], serverId);
    ASSERT_TRUE(outboxDrained());
    const auto rows = awaitOrFail(AppDatabase::instance().query("SELECT id, price FROM catalog_products"));
    // A second row here would mean that the save had created a new product under the local id.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["id"], serverId);
    EXPECT_EQ(rows[0]["price"], 520.0);
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0]["id"], serverId);
    EXPECT_EQ(products[0]["price"], 520.0);

    // Uses the local id once more, this time in a payload that nothing has translated. Both the
    // local row and the push must end up with the server's id.
    ASSERT_TRUE(apply("product.archive", Json{{"id", local}, {"archived", 1}}, {.showSnackBar = false}));
    EXPECT_EQ(productRow(serverId)["archived"], 1);
    ASSERT_TRUE(outboxDrained());
    const auto &pushes = server.store(kStore).pushes;
    ASSERT_EQ(pushes.back().op, "product.archive");
    EXPECT_EQ(pushes.back().payload["id"], serverId);
}

// A change and its queue row are one write. A queue that cannot take the row (as a stop
// between the two writes would leave it) keeps nothing of the change here; the next try
// reaches both sides once.
TEST_F(MutationHelperTest, AChangeIsKeptOnlyTogetherWithItsQueueRow) {
    putProduct(product(15, 3.0));
    // RAISE(ABORT) undoes only the insert that fired it and leaves the transaction open. The
    // product or unit written before it disappears only if both writes share a transaction that is
    // rolled back. A temporary trigger belongs to the connection that created it.
    awaitOrFail(AppDatabase::instance().execute(
        "CREATE TEMP TRIGGER no_queue BEFORE INSERT ON sync_queue BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    struct Case {
        const char *op;
        Json payload;
    } cases[] = {
        {"product.upsert", Json{{"id", 15}, {"name", "Product 15"}, {"price", 20.0}, {"stock", 3.0}}},
        {"product.upsert", Json{{"name", "Fresh Paneer"}, {"price", 90.0}}},
        {"product.archive", Json{{"id", 15}, {"archived", 1}}},
        {"product.delete", Json{{"id", 15}}},
        {"unit.upsert", Json{{"name", "kg"}, {"full_name", "Kilogram"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.payload.dump());
        bool applied = true;
        // The failure may come back as false or as an exception; either counts as not applied.
        try {
            applied = apply(c.op, c.payload, {.showSnackBar = false});
        } catch (const std::exception &) {
            applied = false;
        }
        EXPECT_FALSE(applied);
        // The same check serves all cases. One row with id 15 rules out the new product and the
        // delete, the null price rules out the edit to 20, and archived 0 rules out the archive.
        const auto rows = awaitOrFail(AppDatabase::instance().query("SELECT id, price, archived FROM catalog_products"));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]["id"], 15);
        EXPECT_EQ(rows[0]["price"], nullptr);
        EXPECT_EQ(rows[0]["archived"], 0);
        EXPECT_TRUE(awaitOrFail(CatalogRepository::tableRows("catalog_units", kStore)).empty());
        EXPECT_TRUE(outboxRows().empty());
    }

    awaitOrFail(AppDatabase::instance().execute("DROP TRIGGER no_queue"));
    // The marketplace needs product 15 as well, so that the retried save updates an item there.
    server.putItem(kStore, "products", product(15, 3.0));
    ASSERT_TRUE(apply("product.upsert", cases[0].payload, {.showSnackBar = false}));
    ASSERT_TRUE(outboxDrained());
    // One push in all: none of the failed tries left anything behind to be sent now.
    EXPECT_EQ(pushesOf("product.upsert"), 1);
    EXPECT_EQ(productRow(15)["price"], 20.0);
    const auto &served = server.store(kStore).entities["products"];
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(served[0]["price"], 20.0);
}

// An item made offline and deleted before its create went out is gone from this computer
// and never reaches the marketplace. Deleted while its create is on its way, the delete
// follows the id the server gives it, though the row here is gone. Either way no pull
// brings it back.
TEST_F(MutationHelperTest, AnItemMadeOfflineAndDeletedReachesTheMarketplaceAsOftenAsItShould) {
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
    // Counts the whole table. These tables start empty in this test, so zero means that the item
    // is gone under its local id and under any server id.
    const auto localRows = [](const std::string &table) {
        return awaitOrFail(AppDatabase::instance().query("SELECT id FROM " + table)).size();
    };
    // Returns the id that the helper wrote into the payload. EXPECT is used because an ASSERT
    // returns without a value, which a lambda with a result does not allow.
    const auto made = [&](const Kind &k) {
        auto payload = std::make_shared<Json>(k.payload);
        EXPECT_TRUE(apply(std::string(k.kind) + ".upsert", payload, {.showSnackBar = false}));
        return (*payload)["id"].get<int64_t>();
    };

    // Never sent: nothing goes out.
    goOffline();
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.kind);
        const int64_t local = made(k);
        EXPECT_LT(local, 0);
        ASSERT_TRUE(apply(std::string(k.kind) + ".delete", Json{{"id", local}}, {.showSnackBar = false}));
        EXPECT_EQ(localRows(k.table), 0u);
    }
    // The delete took the waiting create out of the outbox and added no row of its own.
    EXPECT_EQ(pendingRows(), 0);
    monitor->setSilently({platform::ConnectionKind::wifi});
    // A full run pushes whatever is left and pulls, so a forgotten create or a row coming back
    // would show in the checks below.
    awaitOrFail(sync->syncAll(), 60s);
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.kind);
        EXPECT_EQ(pushesOf(std::string(k.kind) + ".upsert"), 0);
        EXPECT_EQ(pushesOf(std::string(k.kind) + ".delete"), 0);
        EXPECT_TRUE(server.store(kStore).entities[k.entity].empty());
        EXPECT_EQ(localRows(k.table), 0u);
    }

    // Deleted while the create is on its way.
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.kind);
        std::function<void()> release;
        FakeMarketplace::Script held = FakeMarketplace::passThrough();
        held.hold = [&release](std::function<void()> r) { release = std::move(r); };
        // Holds one push only, which is the create; the delete that follows is answered normally.
        server.scriptOnce("POST", kPush, held);
        const int64_t local = made(k);
        // The create must have reached the server before the delete is made. Otherwise this would
        // repeat the first half, where both cancel out locally.
        ASSERT_TRUE(pollUntil([&] { return static_cast<bool>(release); }));
        ASSERT_TRUE(apply(std::string(k.kind) + ".delete", Json{{"id", local}}, {.showSnackBar = false}));
        release();
        ASSERT_TRUE(outboxDrained());
        const auto &pushes = server.store(kStore).pushes;
        ASSERT_GE(pushes.size(), 2u);
        // Pushes pile up over the kinds, so the pair is read from the end: the create is next to
        // last and the delete is last.
        const auto &create = pushes[pushes.size() - 2];
        EXPECT_EQ(create.op, std::string(k.kind) + ".upsert");
        EXPECT_EQ(pushes.back().op, std::string(k.kind) + ".delete");
        // The delete was made with the negative local id, but has to go out with the id from the
        // create's reply, or the item would stay at the marketplace.
        EXPECT_EQ(pushes.back().payload["id"], create.replyData["id"]);
        EXPECT_TRUE(server.store(kStore).entities[k.entity].empty());
    }
    // One more pull, to show that none of the deleted items comes back from the server.
    awaitOrFail(sync->syncAll(), 60s);
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.kind);
        EXPECT_EQ(localRows(k.table), 0u);
        EXPECT_TRUE(server.store(kStore).entities[k.entity].empty());
    }
    EXPECT_EQ(pendingRows(), 0);
}

// A page asked for before a local edit never lands over it, though the edit went out
// and was accepted while the page was on its way; the next pull brings the server's
// copy, which holds the edit.
TEST_F(MutationHelperTest, APageAskedForBeforeAnEditNeverLandsOverIt) {
    Json served = product(15, 3.0);
    served["price"] = 10.0;
    server.putItem(kStore, "products", served);
    CatalogSyncService service{DesktopStoreApi(auth->api())};
    // Brings the product in at price 10, the value that the held page must not restore later.
    awaitOrFail(service.pullEntities({"products"}, nullptr, kStore));
    ASSERT_EQ(productRow(15)["price"], 10.0);

    // From the start, so that the page holds the product as the server has it.
    awaitOrFail(AppDatabase::setMeta(CatalogRepository::sinceKey(kStore, "products"), ""));
    std::function<void()> release;
    FakeMarketplace::Script held = FakeMarketplace::passThrough();
    held.hold = [&release](std::function<void()> r) { release = std::move(r); };
    server.scriptOnce("GET", kPull, held);
    // The task starts running at the call and is kept, so that it can be awaited after the edit
    // while its request is held.
    auto pull = service.pullEntities({"products"}, nullptr, kStore);
    ASSERT_TRUE(pollUntil([&] { return static_cast<bool>(release); }));
    ASSERT_TRUE(apply("product.upsert", Json{{"id", 15}, {"name", "Product 15"}, {"price", 20.0}, {"stock", 3.0}},
                      {.showSnackBar = false}));
    // The edit is accepted and its outbox row is gone before the page lands, so a look at waiting
    // rows alone would no longer protect the product.
    ASSERT_TRUE(outboxDrained());
    ASSERT_EQ(server.store(kStore).entities["products"][0]["price"], 20.0);
    release();
    try {
        awaitOrFail(std::move(pull));
    } catch (const std::exception &) {
        // Only the held-back products could fail, and they are the point of this test.
    }
    // The late page was asked for at price 10; the local row has to stay at 20.
    EXPECT_EQ(productRow(15)["price"], 20.0);

    // This pull is asked for after the edit, so its page may land, and it carries the same price
    // of 20.
    awaitOrFail(service.pullEntities({"products"}, nullptr, kStore));
    EXPECT_EQ(productRow(15)["price"], 20.0);
    EXPECT_EQ(server.store(kStore).entities["products"].size(), 1u);
    EXPECT_EQ(pendingRows(), 0);
}

} // namespace mutation_helper_test

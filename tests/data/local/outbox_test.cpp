/*
 * Exercises the outbox, which queues local changes in the sync_queue table until they are marked
 * done or refused. The fixture opens the database, tests queue rows through the repository, and
 * plain SQL reads them back so that stored columns are checked apart from the repository's own
 * queries. A row starts as pending, leaves the pending list through markDone or markError, and
 * stays in the table. The store id travels as text in entity_id and decides which store's queries
 * return the row; a row with NULL there shows up for each store queried. Timestamps follow the
 * environment's clock, so a test moves it by hand before a write whose stamp must differ.
 */
#include "data/local/outbox_repository.h"

#include "core/utils/errors.h"
#include "core/utils/selected_store.h"
#include "data/local/app_database.h"
#include "data/sync/catalog_sync_service.h"
#include "support/await.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace outbox_test {

using testing_support::awaitOrFail;

namespace {

class OutboxTest : public ::testing::Test {
protected:
    void SetUp() override { env.openDatabase(); }
    // Some tests select a store, and that choice lives outside the fixture; clearing it here keeps
    // it from reaching the next test.
    void TearDown() override { selected_store::set(std::nullopt); }

    // Reads the raw row whatever its status, so done and refused rows can be inspected too.
    Json row(int64_t id) {
        return awaitOrFail(AppDatabase::instance().queryFirst("SELECT * FROM sync_queue WHERE id = ?", sqldb::args(id)));
    }
    // Puts op first, unlike the repository's own enqueue, so that store and entity can be left to
    // their defaults. The result is the new row's id.
    int64_t enqueue(const std::string &op, Json payload, int64_t store = 5, const std::string &entity = "mutation") {
        return awaitOrFail(outbox.enqueue(entity, op, std::move(payload), store));
    }

    testing_support::TestEnv env;
    // Built before SetUp opens the database, so constructing a repository must not need an open
    // one.
    OutboxRepository outbox;
};

// Starting from Json::object() makes an empty list give {} instead of null. A repeated key would
// keep its last value.
Json obj(std::initializer_list<std::pair<const char *, Json>> kv) {
    Json o = Json::object();
    for (const auto &[k, v] : kv) o[k] = v;
    return o;
}

} // namespace

TEST_F(OutboxTest, EmptyTable) {
    EXPECT_TRUE(awaitOrFail(outbox.pending()).empty());
    EXPECT_TRUE(awaitOrFail(outbox.pendingForStore(5)).empty());
    EXPECT_EQ(awaitOrFail(outbox.pendingCount()), 0);
}

TEST_F(OutboxTest, EnqueueWritesAPendingRowInOrder) {
    const auto first = enqueue("product.upsert", obj({{"id", -1772359200}, {"price", 500.0}}));
    // Moving 1500 ms crosses a whole second, so the two created_at stamps would differ even if
    // they were kept only to the second.
    env.clock()->advanceMillis(1500);
    const auto second = enqueue("pos.create", obj({{"bill", "B1"}}));
    ASSERT_LT(first, second);

    const Json r = row(first);
    EXPECT_EQ(r["entity"], "mutation");
    EXPECT_EQ(r["entity_id"], "5"); // the store the change was made in
    EXPECT_EQ(r["direction"], "product.upsert");
    // This compares text, not parsed values: the id must stay an integer and the price must keep
    // its ".0".
    EXPECT_EQ(r["payload"], R"({"id":-1772359200,"price":500.0})");
    EXPECT_EQ(r["status"], "pending");
    // Equal stamps on a new row are what let other tests read a differing updated_at as proof of a
    // later write.
    EXPECT_EQ(r["created_at"], r["updated_at"]);

    const auto rows = awaitOrFail(outbox.pending());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["id"], first);
    EXPECT_EQ(rows[1]["id"], second);
    EXPECT_NE(rows[0]["created_at"], rows[1]["created_at"]);
}

TEST_F(OutboxTest, MarkErrorAndMarkDoneLeaveThePendingListButStay) {
    const auto id = enqueue("unit.upsert", obj({{"name", "kg"}}));
    const auto other = enqueue("unit.upsert", obj({{"name", "g"}}));
    EXPECT_EQ(awaitOrFail(outbox.pendingCount()), 2);

    // Without this step markError could stamp the same time as enqueue did, and the updated_at
    // check below would fail.
    env.clock()->advanceMillis(10);
    awaitOrFail(outbox.markError(id, "Exception: 422 name taken"));
    awaitOrFail(outbox.markDone(other));

    EXPECT_EQ(awaitOrFail(outbox.pendingCount()), 0);
    EXPECT_TRUE(awaitOrFail(outbox.pending()).empty());
    const Json failed = row(id);
    EXPECT_EQ(failed["status"], "error");
    // The change stays as it was sent; the refusal's text lies beside it.
    EXPECT_EQ(Json::parse(failed["payload"].get<std::string>()), obj({{"name", "kg"}}));
    EXPECT_EQ(awaitOrFail(outbox.errorText(id)), "Exception: 422 name taken");
    // A row that was not refused yields nullopt, not an empty text.
    EXPECT_EQ(awaitOrFail(outbox.errorText(other)), std::nullopt);
    EXPECT_NE(failed["updated_at"], failed["created_at"]);
    EXPECT_EQ(row(other)["status"], "done");
    const Json total = awaitOrFail(AppDatabase::instance().queryFirst("SELECT COUNT(*) AS c FROM sync_queue"));
    EXPECT_EQ(total["c"], 2); // rows are never deleted
}

TEST_F(OutboxTest, RefusedRowsAreCountedPerStoreWithTheNewestText) {
    EXPECT_EQ(awaitOrFail(outbox.refusedForStore(5)), RefusedRows{});
    const auto a = enqueue("pos.create", obj({{"client_uuid", "5-1"}}));
    const auto b = enqueue("pos.create", obj({{"client_uuid", "5-2"}}));
    const auto elsewhere = enqueue("pos.create", obj({{"client_uuid", "6-1"}}), 6);
    const auto legacy = enqueue("unit.upsert", obj({{"name", "kg"}}));
    // A row refused before payloads were kept: its text took the payload's place.
    awaitOrFail(AppDatabase::instance().execute(
        "UPDATE sync_queue SET status = 'error', payload = 'Name taken', entity_id = NULL WHERE id = ?", sqldb::args(legacy)));
    // With no separate error text on the row, the payload itself is reported. The NULL entity_id
    // makes this row count for store 5 here and for store 6 further down.
    EXPECT_EQ(awaitOrFail(outbox.refusedForStore(5)), (RefusedRows{1, "Name taken"}));
    // The two refusals for store 5 get different stamps, a at +10 ms and b at +20 ms, so "newest"
    // has one clear answer.
    env.clock()->advanceMillis(10);
    awaitOrFail(outbox.markError(a, "Duplicate bill"));
    env.clock()->advanceMillis(10);
    awaitOrFail(outbox.markError(b, "Store closed"));
    awaitOrFail(outbox.markError(elsewhere, "Other store"));
    // Three rows count for store 5: legacy, a and b. The text is b's, the one refused last.
    EXPECT_EQ(awaitOrFail(outbox.refusedForStore(5)), (RefusedRows{3, "Store closed"}));
    // Store 6 counts its own row and the legacy one, which makes two, and its own refusal is the
    // newer.
    EXPECT_EQ(awaitOrFail(outbox.refusedForStore(6)), (RefusedRows{2, "Other store"}));
    EXPECT_EQ(awaitOrFail(outbox.errorText(legacy)), "Name taken");
    EXPECT_EQ(json_util::parseLenient(row(b)["payload"].get<std::string>()), obj({{"client_uuid", "5-2"}}));
}

TEST_F(OutboxTest, RowsOfOneStoreReachOnlyThatStore) {
    const auto legacy = enqueue("brand.upsert", obj({{"name", "old"}}));
    // A row from before rows carried their store.
    awaitOrFail(AppDatabase::instance().execute("UPDATE sync_queue SET entity_id = NULL WHERE id = ?", sqldb::args(legacy)));
    // The store comes from the caller, never from whichever store happens to be selected.
    selected_store::set(6);
    const auto five = enqueue("brand.upsert", obj({{"name", "five"}}), 5);
    selected_store::set(5);
    const auto six = enqueue("brand.upsert", obj({{"name", "six"}}), 6);

    EXPECT_EQ(row(five)["entity_id"], "5");
    EXPECT_EQ(row(six)["entity_id"], "6");

    const auto idsOf = [](const std::vector<Json> &rows) {
        std::vector<int64_t> out;
        for (const auto &r : rows) out.push_back(r["id"].get<int64_t>());
        return out;
    };
    // Each store gets the legacy row plus its own, in ascending id order, and the legacy row comes
    // first because it was queued first.
    EXPECT_EQ(idsOf(awaitOrFail(outbox.pendingForStore(6))), (std::vector<int64_t>{legacy, six}));
    EXPECT_EQ(idsOf(awaitOrFail(outbox.pendingForStore(5))), (std::vector<int64_t>{legacy, five}));
    EXPECT_EQ(idsOf(awaitOrFail(outbox.pending())), (std::vector<int64_t>{legacy, five, six}));
    EXPECT_EQ(awaitOrFail(outbox.pendingCount()), 3);
}

TEST_F(OutboxTest, RemapTouchesOnlyPendingProductScopedRows) {
    const int64_t local = -1772359200, server = 901;
    // The local id stands in three fields here, yet the row must stay as it is: the remap chooses
    // rows by operation as well as by payload.
    const auto upsert = enqueue("product.upsert", obj({{"id", local}, {"client_local_id", local}, {"product_id", local}}));
    const auto remove = enqueue("product.image.remove", obj({{"product_id", local}, {"name", "a.jpg"}}));
    // The id is stored as the floating-point number -1772359200.0 and must still match the integer
    // passed to the remap.
    const auto add = enqueue("product.image.add", obj({{"product_id", double(local)}, {"image_number", 1}}));
    const auto variants = enqueue("product.variants.sync", obj({{"product_id", local}, {"options", Json::array()}}));
    const auto otherProduct = enqueue("product.image.add", obj({{"product_id", 7}}));
    // This row would match by operation and id; only its done status keeps it out.
    const auto done = enqueue("product.image.remove", obj({{"product_id", local}}));
    awaitOrFail(outbox.markDone(done));
    // Payloads the remap must skip: not JSON, not an object, empty.
    const auto broken = enqueue("product.image.remove", obj({}));
    // These rows use an operation that the remap does rewrite, so their payload is the only reason
    // to skip them.
    const auto array = enqueue("product.image.remove", obj({}));
    const auto empty = enqueue("product.image.remove", obj({}));
    // The text is put in by SQL because enqueue takes a Json value and could not store malformed
    // text.
    awaitOrFail(AppDatabase::instance().execute("UPDATE sync_queue SET payload = ? WHERE id = ?", sqldb::args("{not json", broken)));
    awaitOrFail(AppDatabase::instance().execute("UPDATE sync_queue SET payload = ? WHERE id = ?", sqldb::args("[1]", array)));
    awaitOrFail(AppDatabase::instance().execute("UPDATE sync_queue SET payload = '' WHERE id = ?", sqldb::args(empty)));
    // Whole rows are kept, so the later comparison also covers updated_at. With the clock moved 5
    // ms, rewriting a row with the same payload would still show.
    const Json brokenBefore = row(broken), upsertBefore = row(upsert);

    env.clock()->advanceMillis(5);
    awaitOrFail(outbox.remapProductIdInPending(local, server));

    // Reads the row afresh on each call. Json::parse throws on malformed text, which is why the
    // broken row is compared as a whole row instead.
    const auto payloadOf = [&](int64_t id) { return Json::parse(row(id)["payload"].get<std::string>()); };
    EXPECT_EQ(payloadOf(remove)["product_id"], server);
    EXPECT_EQ(payloadOf(remove)["name"], "a.jpg");
    EXPECT_EQ(payloadOf(add)["product_id"], server);
    EXPECT_EQ(payloadOf(variants)["product_id"], server);
    EXPECT_NE(row(remove)["updated_at"], row(remove)["created_at"]);
    EXPECT_EQ(row(upsert), upsertBefore);
    EXPECT_EQ(payloadOf(otherProduct)["product_id"], 7);
    EXPECT_EQ(payloadOf(done)["product_id"], local);
    EXPECT_EQ(row(broken), brokenBefore);
    // An unreadable payload neither stops the remap of the other rows nor changes this row's
    // status.
    EXPECT_EQ(row(broken)["status"], "pending");
    EXPECT_EQ(row(array)["payload"], "[1]");
}

// The row does match id 12, so an unchanged updated_at after the clock step shows that no write
// took place.
TEST_F(OutboxTest, RemapWithEqualIdsWritesNothing) {
    const auto id = enqueue("product.image.add", obj({{"product_id", 12}}));
    const Json before = row(id);
    env.clock()->advanceMillis(5);
    awaitOrFail(outbox.remapProductIdInPending(12, 12));
    EXPECT_EQ(row(id), before);
}

TEST_F(OutboxTest, TransactionExecutorCommitsAndRollsBackWithItsCaller) {
    auto &db = AppDatabase::instance();
    // Both ways of joining the caller's transaction are used: a repository bound to ex, and the
    // static enqueueIn. The lambda's return value, the second row's id, comes out of the awaited
    // task.
    auto committed = db.transaction([](sqldb::SqlExec &ex) {
        OutboxRepository inTxn(&ex);
        auto task = inTxn.enqueue("tax_pack", "tax_pack.apply", Json::object(), 9);
        (void)task; // finished already: it ran on ex
        return OutboxRepository::enqueueIn(ex, "tax_pack", "tax_pack.unassign", Json::object(), 9);
    });
    const int64_t tagged = awaitOrFail(committed);
    EXPECT_EQ(row(tagged)["entity_id"], "9");
    EXPECT_EQ(row(tagged)["entity"], "tax_pack");

    auto rolledBack = db.transaction([](sqldb::SqlExec &ex) {
        // The insert has to come before the throw, or there would be nothing to roll back.
        OutboxRepository::enqueueIn(ex, "tax_pack", "tax_pack.request", Json::object(), 9);
        throw std::runtime_error("catalog change failed");
    });
    EXPECT_THROW(awaitOrFail(rolledBack), std::runtime_error);
    // Two rows are the ones committed above; a third would mean that the failed transaction had
    // left its row behind.
    EXPECT_EQ(awaitOrFail(outbox.pendingCount()), 2);
}

TEST_F(OutboxTest, CatalogSyncServiceQueuesMutations) {
    // Selecting 8 while passing 42 below shows that the service queues under the store it is
    // given.
    selected_store::set(8);
    CatalogSyncService service;
    const auto id = awaitOrFail(service.enqueue("category.upsert", obj({{"name", "Tea"}}), 42));
    const Json r = row(id);
    EXPECT_EQ(r["entity"], "mutation");
    EXPECT_EQ(r["direction"], "category.upsert");
    EXPECT_EQ(r["entity_id"], "42");
}

// A plain TEST is used because the fixture's SetUp would open the database.
TEST(OutboxWithoutDatabase, FailsWithStateError) {
    testing_support::TestEnv env; // no database opened
    OutboxRepository outbox;
    // A try block replaces EXPECT_THROW so that the message can be checked as well as the type.
    try {
        awaitOrFail(outbox.pendingCount());
        FAIL() << "expected a StateError";
    } catch (const StateError &e) {
        EXPECT_STREQ(e.what(), "AppDatabase.init() not called");
    }
}

} // namespace outbox_test

/*
 * Exercises the local copy of server records, kept as JSON payloads in synced_records under entity
 * and id, with the owning store beside them. Most tests concern orders. A sale made locally has a
 * negative id; when its server order arrives, through a pulled page or through
 * attachWebsiteOrderId, the sale is found by client_uuid or pos_bill_id within the same store and
 * its row gives way to one under the server id. Tests write through the repository or by plain SQL
 * and read back both ways. The failure tests abort the insert with a trigger and check that the
 * sale survives.
 */
#include "data/local/synced_record_repository.h"

#include "core/utils/errors.h"
#include "data/local/app_database.h"
#include "support/await.h"
#include "support/test_env.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace synced_records_test {

using testing_support::awaitOrFail;

namespace {

class SyncedRecordsTest : public ::testing::Test {
protected:
    void SetUp() override { env.openDatabase(); }

    // Returns the stored columns without going through the repository. A missing row comes back as
    // null, which later checks use to show that a local sale is gone.
    Json dbRow(const std::string &entity, int64_t id) {
        return awaitOrFail(AppDatabase::instance().queryFirst(
            "SELECT * FROM synced_records WHERE entity = ? AND id = ?", sqldb::args(entity, id)));
    }
    // Counts rows of all entities and stores together, so a stray write under another key would
    // show too.
    int64_t count() {
        return awaitOrFail(AppDatabase::instance().queryFirst("SELECT COUNT(*) AS c FROM synced_records"))["c"]
            .get<int64_t>();
    }
    // Keeps the order that list returns, highest id first, so comparisons with this result check
    // the sorting as well.
    std::vector<int64_t> orderIds(int64_t store) {
        std::vector<int64_t> out;
        for (const Json &r : awaitOrFail(repo.list("orders", store))) out.push_back(r["id"].get<int64_t>());
        return out;
    }
    // A sale as the point-of-sale screen stores it before the server knows it.
    static Json localSale(int64_t id, const std::string &bill) {
        // The bill number serves as both client_uuid and pos_bill_id, so either key can find the
        // sale. It is pasted into the JSON text unescaped and must therefore contain no quotes or
        // backslashes.
        return Json::parse(R"({"id":)" + std::to_string(id) + R"(,"client_uuid":")" + bill + R"(","pos_bill_id":")" +
                           bill + R"(","items":[{"sku":"42-1"},{"sku":"42-2"},{"sku":"42-3"}],)"
                                  R"("summary":{"net_payable":150.0},"payments":[{"mode":"cash","amount":150.0}],)"
                                  R"("billing_address":{"name":"Asha"},"buyer_gstin":"29ABCDE1234F1Z5",)"
                                  R"("invoice_origin":"windows","updated_at":"2026-03-01T15:30:00.000"})");
    }
    // The id is written into the statement because SQLite does not allow bound parameters inside a
    // trigger. RAISE(ABORT) undoes only the failing statement; changes made earlier in the same
    // transaction are undone only if the transaction itself is rolled back.
    void injectInsertFailure(int64_t id) {
        awaitOrFail(AppDatabase::instance().execute(
            "CREATE TRIGGER fail_write BEFORE INSERT ON synced_records WHEN NEW.id = " + std::to_string(id) +
            " BEGIN SELECT RAISE(ABORT, 'injected write failure'); END"));
    }

    testing_support::TestEnv env;
    SyncedRecordRepository repo;
};

} // namespace

TEST_F(SyncedRecordsTest, UpsertStoresByTruncatedIdAndSkipsRecordsWithoutOne) {
    // An empty list is accepted and writes nothing.
    awaitOrFail(repo.upsert("customers", 7, {}));
    EXPECT_EQ(count(), 0);

    std::vector<Json> records = {Json::parse(R"({"id":12.0,"name":"A","updated_at":"2026-01-02 10:00:00"})"),
                                 Json::parse(R"({"name":"no id"})"), Json::parse(R"({"id":"13","name":"text id"})"),
                                 Json::parse(R"({"id":14,"updated_at":5})")};
    awaitOrFail(repo.upsert("customers", 7, records));
    // Only 12.0 and 14 give usable ids. The record without an id and the one with the text "13"
    // are skipped without failing the rest.
    EXPECT_EQ(count(), 2);
    const Json r = dbRow("customers", 12);
    ASSERT_TRUE(r.is_object());
    EXPECT_EQ(r["store_id"], 7);
    // The key column holds 12, but the payload keeps 12.0 just as it was received.
    EXPECT_EQ(r["payload"], R"({"id":12.0,"name":"A","updated_at":"2026-01-02 10:00:00"})");
    EXPECT_EQ(r["updated_at"], "2026-01-02 10:00:00");
    // A numeric updated_at is stored in the column as text.
    EXPECT_EQ(dbRow("customers", 14)["updated_at"], "5");
    EXPECT_FALSE(r["synced_at"].get<std::string>().empty());

    const auto got = awaitOrFail(repo.get("customers", 12));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ((*got)["name"], "A");
    EXPECT_FALSE(awaitOrFail(repo.get("customers", 99)).has_value());
    // The same id under another entity is a different record.
    EXPECT_FALSE(awaitOrFail(repo.get("orders", 12)).has_value());
}

TEST_F(SyncedRecordsTest, ListOrdersSearchesAndFillsWebsiteOrderId) {
    awaitOrFail(repo.upsert("orders", 7,
                            {Json::parse(R"({"id":77,"buyer":"Ravi KUMAR"})"), Json::parse(R"({"id":-5,"buyer":"Meena"})"),
                             Json::parse(R"({"id":80,"website_order_id":3,"buyer":"kumar traders"})")}));
    awaitOrFail(repo.upsert("orders", 8, {Json::parse(R"({"id":90,"buyer":"Kumar"})")}));
    awaitOrFail(AppDatabase::instance().execute(
        "INSERT INTO synced_records (entity, id, store_id, payload, synced_at) VALUES ('orders', 1, 7, '{broken', 'x'), "
        "('orders', 2, 7, '[1,2]', 'x')"));

    const auto all = awaitOrFail(repo.list("orders", 7));
    ASSERT_EQ(all.size(), 3u); // undecodable and non-object rows are skipped
    // Ids run downwards, 80, 77, -5, and order 90 is absent because it belongs to store 8.
    EXPECT_EQ(all[0]["id"], 80);
    EXPECT_EQ(all[0]["website_order_id"], 3);
    EXPECT_EQ(all[1]["id"], 77);
    // A positive id fills in a missing website_order_id. Order 80 keeps the 3 it came with, and
    // the local sale -5 gets none because the server has not numbered it.
    EXPECT_EQ(all[1]["website_order_id"], 77);
    EXPECT_EQ(all[2]["id"], -5);
    EXPECT_FALSE(all[2].contains("website_order_id"));

    // The search text is trimmed and compared without regard to case, so it finds both "Ravi
    // KUMAR" and "kumar traders".
    const auto found = awaitOrFail(repo.list("orders", 7, std::string("  KUMAR ")));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]["id"], 80);
    EXPECT_EQ(found[1]["id"], 77);

    // list passes over a damaged row, but asking for that row by id reports the parse error.
    EXPECT_THROW(awaitOrFail(repo.get("orders", 1)), Json::parse_error);
}

TEST_F(SyncedRecordsTest, RemoveDeletesOnlyThatStoresOrder) {
    awaitOrFail(repo.upsert("orders", 7, {Json::parse(R"({"id":5})")}));
    awaitOrFail(repo.upsert("customers", 7, {Json::parse(R"({"id":5})")}));
    // The order belongs to store 7, so removing it for store 8 must change nothing.
    awaitOrFail(repo.remove(8, 5));
    EXPECT_EQ(count(), 2);
    awaitOrFail(repo.remove(7, 5));
    EXPECT_EQ(count(), 1);
    // remove works on orders only: the customer with the same store and id is still there.
    EXPECT_TRUE(dbRow("customers", 5).is_object());
}

TEST_F(SyncedRecordsTest, MergeFoldsTheLocalSaleIntoThePulledOrder) {
    awaitOrFail(repo.upsert("orders", 42, {localSale(-1772359200, "B-0001"), localSale(-1772359300, "B-0002")}));

    // The first order comes with an empty summary, empty payments, a null GSTIN and no items, so
    // each of these must be filled from the sale. The second has no id and takes 901 from
    // website_order_id; its own content must win over the sale's. The third carries no key and so
    // has no sale to merge with.
    std::vector<Json> pulled = {
        Json::parse(R"({"id":900.0,"client_uuid":"B-0001","summary":{},"payments":[],"buyer_gstin":null,"status":"paid"})"),
        Json::parse(R"({"website_order_id":901,"client_uuid":"B-0002","items":[{"sku":"server"}],"summary":{"net_payable":149.0},"invoice_origin":"web"})"),
        Json::parse(R"({"id":902,"items":[],"note":"from the website"})"),
        Json::parse(R"({"client_uuid":"B-0003"})"), // no id: skipped
    };
    awaitOrFail(repo.upsertOrdersMerging(42, pulled));

    EXPECT_EQ(orderIds(42), (std::vector<int64_t>{902, 901, 900})); // both local twins are gone
    // The pulled id 900.0 is stored under 900.
    const Json first = *awaitOrFail(repo.get("orders", 900));
    EXPECT_EQ(first["website_order_id"], 900);
    EXPECT_EQ(first["items"].size(), 3u);
    EXPECT_EQ(first["summary"]["net_payable"], 150.0);
    EXPECT_EQ(first["payments"][0]["mode"], "cash");
    EXPECT_EQ(first["billing_address"]["name"], "Asha");
    EXPECT_EQ(first["buyer_gstin"], "29ABCDE1234F1Z5");
    EXPECT_EQ(first["pos_bill_id"], "B-0001");
    EXPECT_EQ(first["invoice_origin"], "windows");
    EXPECT_EQ(first["status"], "paid");

    const Json second = *awaitOrFail(repo.get("orders", 901));
    EXPECT_EQ(second["id"], 901);
    EXPECT_EQ(second["items"][0]["sku"], "server"); // pulled content wins
    EXPECT_EQ(second["summary"]["net_payable"], 149.0);
    EXPECT_EQ(second["invoice_origin"], "web");

    // Without a key the order is stored as pulled.
    EXPECT_EQ((*awaitOrFail(repo.get("orders", 902))).dump(),
              R"({"id":902,"items":[],"note":"from the website","website_order_id":902})");
}

// A page finds its sales by key without reading every stored order: the sale must be
// found however its record reached the table and however its key is written.
TEST_F(SyncedRecordsTest, MergeFindsTheSaleWhoeverWroteItAndHoweverItsKeyIsWritten) {
    // A first page, so that later writes land on a connection that already keeps keys.
    awaitOrFail(repo.upsertOrdersMerging(42, {Json::parse(R"({"id":800,"client_uuid":"W-1"})")}));
    auto &db = AppDatabase::instance();
    // Writes straight to the table, so the sale can be found later only if the lookup does not
    // depend on the repository's own write path.
    const auto insertRaw = [&db](int64_t id, int64_t store, const std::string &payload) {
        awaitOrFail(db.execute("INSERT INTO synced_records (entity, id, store_id, payload, synced_at) "
                               "VALUES ('orders', ?, ?, ?, 't')",
                               sqldb::args(id, store, payload)));
    };
    // Only the local sales carry these three items. Finding three items in a merged order
    // therefore proves that it was joined with its sale.
    const std::string lines = R"("items":[{"sku":"a"},{"sku":"b"},{"sku":"c"}])";
    struct Case {
        const char *how;
        int64_t localId;
        // Kept as a function so that the write happens in the loop below, after the first page has
        // been merged, and not while the table of cases is being built.
        std::function<void()> write;
        const char *pulledKey;  // the pulled order's key fields
    };
    // The keys cover several spellings: a null client_uuid leaves the bill number to match on, and
    // the stored numbers 3500 and 36.5 must match the pulled texts "3500" and "36.5".
    const std::vector<Case> cases = {
        {"stored through the repository", -31, [&] { awaitOrFail(repo.upsert("orders", 42, {localSale(-31, "B-31")})); },
         R"("client_uuid":"B-31")"},
        {"inserted by a statement", -32, [&] { insertRaw(-32, 42, R"({"id":-32,"client_uuid":"B-32",)" + lines + "}"); },
         R"("client_uuid":"B-32")"},
        {"its key changed by an update", -33,
         [&] {
             // The row starts under the key "old", so a lookup that remembered keys only from the
             // insert would miss B-33.
             insertRaw(-33, 42, R"({"id":-33,"client_uuid":"old",)" + lines + "}");
             awaitOrFail(db.execute("UPDATE synced_records SET payload = ? WHERE entity = 'orders' AND id = -33",
                                    sqldb::args(R"({"id":-33,"client_uuid":"B-33",)" + lines + "}")));
         },
         R"("client_uuid":"B-33")"},
        {"a bill number only", -34, [&] { insertRaw(-34, 42, R"({"id":-34,"client_uuid":null,"pos_bill_id":"B-34",)" + lines + "}"); },
         R"("pos_bill_id":"B-34")"},
        {"a numeric key", -35, [&] { insertRaw(-35, 42, R"({"id":-35,"client_uuid":3500,)" + lines + "}"); },
         R"("client_uuid":"3500")"},
        {"a real key", -36, [&] { insertRaw(-36, 42, R"({"id":-36,"client_uuid":36.5,)" + lines + "}"); },
         R"("client_uuid":"36.5")"},
        {"written by another connection", -37,
         [&] {
             // Opens the same database file through a second connection. Keys noted only for
             // writes made on the application's own connection would not include this row.
             const QString path = QDir(env.dataDir()).filePath(QString::fromLatin1(AppDatabase::kFileName));
             sqlite3 *other = nullptr;
             // A failed ASSERT here leaves only this lambda; the test itself carries on with the
             // next step.
             ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
             const std::string sql = R"(INSERT INTO synced_records (entity, id, store_id, payload, synced_at) VALUES )"
                                     R"(('orders', -37, 42, '{"id":-37,"client_uuid":"B-37",)" + lines + R"(}', 't'))";
             EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
             // Closed before the merge starts, so the second connection is gone by the time the
             // page is written.
             sqlite3_close(other);
         },
         R"("client_uuid":"B-37")"},
    };
    // Another store's sale under a key of this page stays where it is.
    insertRaw(-50, 43, R"({"id":-50,"client_uuid":"B-31",)" + lines + "}");
    std::vector<Json> page;
    for (size_t i = 0; i < cases.size(); ++i) {
        cases[i].write();
        // Case i is pulled as order 900 + i; the fourth case, for example, becomes order 903 with
        // only pos_bill_id B-34.
        page.push_back(Json::parse(R"({"id":)" + std::to_string(900 + i) + "," + cases[i].pulledKey + "}"));
    }
    // All the cases go through one call, so each pulled order must find its own sale among the
    // others.
    awaitOrFail(repo.upsertOrdersMerging(42, page));
    for (size_t i = 0; i < cases.size(); ++i) {
        // Adds the case's description to a failure message, since the checks below look the same
        // for each case.
        SCOPED_TRACE(cases[i].how);
        const auto merged = awaitOrFail(repo.get("orders", int64_t(900 + i)));
        ASSERT_TRUE(merged.has_value());
        EXPECT_EQ((*merged)["items"].size(), 3u);
        // The sale must be moved, not copied: its row under the negative id has to disappear.
        EXPECT_TRUE(dbRow("orders", cases[i].localId).is_null());
    }
    // Store 43 holds a sale with the key B-31, which this page also uses, and it must not be taken
    // for store 42's.
    EXPECT_EQ(orderIds(43), (std::vector<int64_t>{-50}));

    // The move of a sale to its server id finds it by key too.
    insertRaw(-60, 42, R"({"id":-60,"client_uuid":"B-60",)" + lines + "}");
    awaitOrFail(repo.attachWebsiteOrderId("B-60", std::nullopt, 42, 960));
    EXPECT_TRUE(dbRow("orders", -60).is_null());
    EXPECT_EQ((*awaitOrFail(repo.get("orders", 960)))["items"].size(), 3u);
}

TEST_F(SyncedRecordsTest, MergeKeepsAnEmptySummaryWhenTheLocalOneIsMissing) {
    Json local = Json::parse(R"({"id":-10,"pos_bill_id":"B-9","items":[{"sku":"a"}]})");
    awaitOrFail(repo.upsert("orders", 42, {local}));
    awaitOrFail(repo.upsertOrdersMerging(42, {Json::parse(R"({"id":950,"pos_bill_id":"B-9","summary":{}})")}));
    const Json merged = *awaitOrFail(repo.get("orders", 950));
    // The sale has no summary to offer, so the pulled {} stays an empty object and does not turn
    // into null.
    EXPECT_TRUE(merged["summary"].is_object() && merged["summary"].empty());
    EXPECT_TRUE(merged["billing_address"].is_null());
    // Neither side has a client_uuid, so the shared bill number is used for it.
    EXPECT_EQ(merged["client_uuid"], "B-9");
    EXPECT_EQ(merged["items"].size(), 1u);
    EXPECT_EQ(orderIds(42), (std::vector<int64_t>{950}));
}

TEST_F(SyncedRecordsTest, FailedMergeWriteKeepsTheLocalSale) {
    const Json sale = localSale(-1772359200, "B-0001");
    awaitOrFail(repo.upsert("orders", 42, {sale}));
    injectInsertFailure(900); // fails after the twin's delete, before the new row lands

    EXPECT_THROW(awaitOrFail(repo.upsertOrdersMerging(42, {Json::parse(R"({"id":900,"client_uuid":"B-0001"})")})),
                 sqldb::SqlError);
    // The sale is back under its local id, which shows that the delete and the insert stand or
    // fall together.
    EXPECT_EQ(orderIds(42), (std::vector<int64_t>{-1772359200}));
    EXPECT_EQ(*awaitOrFail(repo.get("orders", -1772359200)), sale);
}

TEST_F(SyncedRecordsTest, AttachWebsiteOrderIdMovesTheSale) {
    awaitOrFail(repo.upsert("orders", 42, {Json::parse(R"({"id":-20,"client_uuid":"B-7","pos_bill_id":null,"items":[1]})")}));

    // Server id 0 is no usable id, so the call leaves the sale alone, as do the unknown key and
    // the wrong store after it.
    awaitOrFail(repo.attachWebsiteOrderId("B-7", std::nullopt, 42, 0));
    awaitOrFail(repo.attachWebsiteOrderId("B-unknown", std::nullopt, 42, 700));
    awaitOrFail(repo.attachWebsiteOrderId("B-7", std::nullopt, 43, 700)); // another store's sale
    EXPECT_EQ(orderIds(42), (std::vector<int64_t>{-20}));

    env.clock()->advanceMillis(250);
    // The server's answer passed here is kept inside the order under synced_server.
    awaitOrFail(repo.attachWebsiteOrderId("B-7", Json::parse(R"({"order_id":700,"invoice":"INV-1"})"), 42, 700));
    EXPECT_EQ(orderIds(42), (std::vector<int64_t>{700}));
    const Json moved = *awaitOrFail(repo.get("orders", 700));
    EXPECT_EQ(moved["website_order_id"], 700);
    // The stored bill number was null and is filled with the key the sale was found by.
    EXPECT_EQ(moved["pos_bill_id"], "B-7");
    EXPECT_EQ(moved["synced_server"]["invoice"], "INV-1");
    EXPECT_EQ(moved["items"], Json::parse("[1]"));
    // The timestamp is held twice, in the column and in the payload, and both must agree after the
    // move.
    EXPECT_EQ(dbRow("orders", 700)["updated_at"], moved["updated_at"]);
}

TEST_F(SyncedRecordsTest, FailedAttachWriteKeepsTheSale) {
    const Json sale = Json::parse(R"({"id":-20,"client_uuid":"B-7","items":[1]})");
    awaitOrFail(repo.upsert("orders", 42, {sale}));
    injectInsertFailure(700);
    EXPECT_THROW(awaitOrFail(repo.attachWebsiteOrderId("B-7", std::nullopt, 42, 700)), sqldb::SqlError);
    // Comparing the whole payload also shows that no server id or answer was written into the sale
    // before the insert failed.
    EXPECT_EQ(*awaitOrFail(repo.get("orders", -20)), sale);
}

TEST(SyncedRecordsWithoutDatabase, FailsWithStateError) {
    testing_support::TestEnv env;
    // Constructing the repository without a database must succeed; the error is expected only when
    // it is used.
    SyncedRecordRepository repo;
    EXPECT_THROW(awaitOrFail(repo.list("orders", 1)), StateError);
}

} // namespace synced_records_test

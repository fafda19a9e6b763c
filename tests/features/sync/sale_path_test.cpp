/*
 * Applies pos.create mutations and checks the places one sale touches: the order record, the
 * product stock, the outbox row and the local customer. A test builds a payload with
 * posCreatePayload, sends it through MutationHelper and reads the tables back with the fixture's
 * small helpers. Most tests use sell(), which cuts the network first so that the outbox row stays
 * readable; one stays online and waits until the push has emptied the outbox. RecordFieldsFallBack
 * applies no sale and calls mutation_detail::saleRecord directly.
 */
#include "data/local/catalog_repository.h"
#include "data/local/synced_record_repository.h"
#include "features/store/pos/settings/pos_bill_id_service.h"
#include "features/sync/mutation_helper.h"
#include "support/pos_create_fixture.h"
#include "sync_app_fixture.h"

namespace sale_path_test {

using namespace sync_app_test;
using namespace std::chrono_literals;
using testing_support::PosBuyer;
using testing_support::PosLine;
using testing_support::posCreatePayload;

namespace {

class SalePathTest : public SyncAppFixture {
protected:
    // The base SetUp has to come first, because it opens the database putProduct inserts into.
    // Each product starts at 10, so an expected stock below reads as 10 minus what was sold.
    void SetUp() override {
        SyncAppFixture::SetUp();
        for (int64_t id : {101, 102, 103}) putProduct(id, 10.0);
    }

    // Inserts straight into the table instead of through CatalogRepository, which is therefore
    // told separately that the store's products changed.
    void putProduct(int64_t id, double stock) {
        Json p = Json::object();
        p["id"] = id;
        p["store_id"] = kStore;
        p["name"] = "Product " + std::to_string(id);
        p["stock"] = stock;
        p["synced_at"] = "2026-01-01T00:00:00.000";
        CatalogRepository::markProductsChanged(kStore);
        awaitOrFail(AppDatabase::instance().insert("catalog_products", p));
    }
    double stockOf(int64_t id) {
        return awaitOrFail(AppDatabase::instance().queryFirst("SELECT stock FROM catalog_products WHERE id = ?",
                                                              sqldb::args(id)))["stock"]
            .get<double>();
    }
    // Sells offline, so the outbox keeps the row for the test to read.
    bool sell(Json payload) {
        // Nothing in this file switches the network back on, so whatever follows the first sell()
        // in a test runs offline too.
        goOffline();
        // The payload is moved into a fresh shared object, so the caller never sees what apply()
        // writes into it. A test that needs the stored bill number back must call apply() with its
        // own pointer.
        return awaitOrFail(MutationHelper::apply(page, "pos.create", std::make_shared<Json>(std::move(payload)),
                                                 {.showSnackBar = false}));
    }
    std::optional<Json> order(int64_t id) { return awaitOrFail(SyncedRecordRepository().get("orders", id)); }
    std::vector<Json> customers() {
        return awaitOrFail(AppDatabase::instance().query("SELECT * FROM local_customers ORDER BY id"));
    }
};

} // namespace

TEST_F(SalePathTest, SaleIsStoredUnderItsBillKey) {
    // The spaces around the phone are deliberate: the order record keeps them as typed, while the
    // customer row further down holds the trimmed number.
    Json payload = posCreatePayload("5-12", {PosLine{101, 2.0, 30.0}}, PosBuyer{77, "Asha", " 9876500000 "});
    ASSERT_TRUE(sell(payload));
    const int64_t id = PosBillIdService::localStorageId("5-12");
    // The id reads as the store part 5 followed by the bill number 12 in six digits, negated. The
    // minus sign keeps it apart from the positive ids the server gives.
    EXPECT_EQ(id, -5000012);
    const auto record = order(id);
    ASSERT_TRUE(record);
    const Json &r = *record;
    EXPECT_EQ(r["id"], id);
    EXPECT_EQ(r["client_uuid"], "5-12");
    EXPECT_EQ(r["pos_bill_id"], "5-12");
    EXPECT_TRUE(r["website_order_id"].is_null());
    EXPECT_EQ(r["invoice_origin"], "windows");
    EXPECT_EQ(r["status"], "delivered");
    EXPECT_EQ(r["order_status"], "delivered");
    EXPECT_EQ(r["payment_status"], "PAID");
    EXPECT_EQ(r["grand_total"], 60.0);
    // A JSON integer 60 also compares equal to 60.0, so only this type check shows that the total
    // is stored as a floating-point number.
    EXPECT_TRUE(r["total"].is_number_float());
    EXPECT_EQ(r["customer_name"], "Asha");
    EXPECT_EQ(r["customer_phone"], " 9876500000 ");
    EXPECT_EQ(r["checkout_type"], "POS");
    EXPECT_EQ(r["items"], payload["items"]);
    EXPECT_EQ(r["summary"], payload["summary"]);
    EXPECT_EQ(r["payments"], payload["payments"]);
    EXPECT_EQ(r["delivery_address"], payload["delivery_address"]);
    EXPECT_EQ(r["delivery_type"], 1);
    EXPECT_EQ(r["sale_channel"], "retail");
    // kStart is 10:00 UTC on this day, and 15:30 is the same instant at UTC+05:30: the text is a
    // local time with no offset.
    EXPECT_EQ(r["created_at"], "2026-03-01T15:30:00.000");
    EXPECT_TRUE(r["updated_at"].is_string());
    EXPECT_DOUBLE_EQ(stockOf(101), 8.0);

    const auto rows = outboxRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["direction"], "pos.create");
    // This matches the selected store, 7, although the prefix of the bill number is 5.
    EXPECT_EQ(rows[0]["entity_id"], "7");
    // sell() received a copy, so payload is still as it was built. With a free bill number and no
    // product id to replace, the queued row has to equal it in every field.
    EXPECT_EQ(Json::parse(rows[0]["payload"].get<std::string>()), payload);

    const auto buyers = customers();
    ASSERT_EQ(buyers.size(), 1u);
    EXPECT_EQ(buyers[0]["phone"], "9876500000");
    EXPECT_EQ(buyers[0]["orders_count"], 1);
    EXPECT_EQ(buyers[0]["total_spent"], 60.0);
    EXPECT_TRUE(snacks.bars.empty());
}

// Two stores' sales whose bill numbers once shared a local id are both kept.
TEST_F(SalePathTest, SalesOfTwoStoresNeverShareARecord) {
    // By plain arithmetic both bills give one number: 7 * 1000000 + 1000001 and 8 * 1000000 + 1
    // are both 8000001. The ids have to differ, or the second sale would land on the first one's
    // record.
    ASSERT_TRUE(sell(posCreatePayload("7-1000001", {PosLine{101, 1.0, 30.0}})));
    ASSERT_TRUE(sell(posCreatePayload("8-1", {PosLine{102, 1.0, 40.0}})));
    const int64_t first = PosBillIdService::localStorageId("7-1000001");
    const int64_t second = PosBillIdService::localStorageId("8-1");
    ASSERT_NE(first, second);
    const auto a = order(first), b = order(second);
    ASSERT_TRUE(a && b);
    EXPECT_EQ((*a)["pos_bill_id"], "7-1000001");
    EXPECT_EQ((*b)["pos_bill_id"], "8-1");
}

TEST_F(SalePathTest, RecordFieldsFallBack) {
    // Each case spoils a complete payload and names the one record field to look at. Where a field
    // has several sources, the case removes the earlier ones to reach the next: without a summary
    // the amount comes from total, and without either it is 0. For delivery, the boolean false
    // gives "placed" but the number 0 still gives "delivered".
    struct Case {
        const char *name;
        std::function<void(Json &)> change;
        const char *field;
        Json expected;
    } cases[] = {
        {"not delivered", [](Json &p) { p["mark_as_delivered"] = false; }, "status", "placed"},
        {"delivered 0 is not false", [](Json &p) { p["mark_as_delivered"] = 0; }, "status", "delivered"},
        {"no delivery type", [](Json &p) { p.erase("delivery_type"); }, "delivery_type", 1},
        {"no customer", [](Json &p) { p.erase("customer"); }, "customer_name", "Walk-in"},
        {"no customer phone", [](Json &p) { p.erase("customer"); }, "customer_phone", ""},
        {"total without summary", [](Json &p) { p.erase("summary"); p["total"] = 42; }, "grand_total", 42.0},
        {"no amount at all", [](Json &p) { p.erase("summary"); }, "total", 0.0},
        {"checkout channel", [](Json &p) { p.erase("sale_channel"); p["checkout_channel"] = "wholesale"; },
         "sale_channel", "wholesale"},
        {"no channel", [](Json &p) { p.erase("sale_channel"); p.erase("checkout_channel"); }, "sale_channel", "retail"},
        {"no origin", [](Json &p) { p.erase("invoice_origin"); }, "invoice_origin", "windows"},
        {"delivery from billing", [](Json &p) { p.erase("delivery_address"); p["billing_address"] = Json{{"city", "B"}}; },
         "delivery_address", Json{{"city", "B"}}},
        {"billing from customer address",
         [](Json &p) { p.erase("billing_address"); p["customer_address"] = Json{{"city", "C"}}; }, "billing_address",
         Json{{"city", "C"}}},
        {"key from pos_bill_id", [](Json &p) { p.erase("client_uuid"); }, "client_uuid", "7-3"},
    };
    const int64_t id = PosBillIdService::localStorageId("7-3");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so keys erased by one case are back for the next.
        Json p = posCreatePayload("7-3", {PosLine{0, 1.0, 5.0}}, PosBuyer{1, "Ravi", "9000000001"});
        c.change(p);
        const Json r = mutation_detail::saleRecord(p, id, "2026-03-01T10:00:00.000");
        EXPECT_EQ(r[c.field], c.expected);
    }
}

TEST_F(SalePathTest, StockFollowsTheLines) {
    // The line with product id 0 has no product row behind it; its quantity of 4 must change no
    // stock and must not fail the sale.
    Json p = posCreatePayload("7-1", {PosLine{101, std::nullopt, 5.0}, PosLine{102, 2.5, 5.0}, PosLine{0, 4.0, 5.0},
                                      PosLine{103, 40.0, 1.0}});
    // A string among the line objects has to be passed over when stock is taken, yet it still
    // counts as the fifth stored item.
    p["items"].push_back("not a line");
    ASSERT_TRUE(sell(p));
    EXPECT_DOUBLE_EQ(stockOf(101), 9.0);   // no qty: one
    EXPECT_DOUBLE_EQ(stockOf(102), 7.5);
    EXPECT_DOUBLE_EQ(stockOf(103), 0.0);   // never below 0
    EXPECT_EQ(order(PosBillIdService::localStorageId("7-1")).value()["items"].size(), 5u);  // stored unchanged
}

// A product made at the counter reached the server while it was on the bill: the sale
// names its server id, in the outbox and in the record, and takes its stock.
TEST_F(SalePathTest, ALineWhoseProductMovedToItsServerIdNamesTheServerId) {
    const int64_t local = -1772359200;
    putProduct(local, 10.0);
    // The product row moves from the local id to 905 before the sale is applied, while the payload
    // below still names the local id. That is the state of a bill opened before the product was
    // pushed.
    awaitOrFail(AppDatabase::instance().run([local](sqldb::SqlExec &ex) {
        CatalogRepository::remapProductIn(ex, local, 905, std::string("42-905"), std::nullopt, kStore, "t");
    }));
    // Product 101 was never moved, so its line shows that ids without a new counterpart pass
    // through unchanged.
    ASSERT_TRUE(sell(posCreatePayload("7-4", {PosLine{local, 2.0, 50.0}, PosLine{101, 1.0, 5.0}})));

    const auto rows = outboxRows();
    ASSERT_EQ(rows.size(), 1u);
    const Json sent = Json::parse(rows[0]["payload"].get<std::string>());
    ASSERT_EQ(sent["items"].size(), 2u);
    EXPECT_EQ(sent["items"][0]["product_id"], 905);
    EXPECT_EQ(sent["items"][1]["product_id"], 101);
    EXPECT_EQ(order(PosBillIdService::localStorageId("7-4")).value()["items"], sent["items"]);
    // The stock of 10 moved along with the row, and the sale takes 2 from it there.
    EXPECT_DOUBLE_EQ(stockOf(905), 8.0);
    EXPECT_DOUBLE_EQ(stockOf(101), 9.0);
}

TEST_F(SalePathTest, WalkInSaleAddsNoCustomerAndARepeatBuyerAddsUp) {
    Json walkIn = posCreatePayload("7-1", {PosLine{101, 1.0, 20.0}});
    walkIn.erase("customer");
    ASSERT_TRUE(sell(walkIn));
    EXPECT_EQ(order(PosBillIdService::localStorageId("7-1")).value()["customer_name"], "Walk-in");
    EXPECT_TRUE(customers().empty());

    ASSERT_TRUE(sell(posCreatePayload("7-2", {PosLine{101, 1.0, 20.0}}, PosBuyer{5, "Meena", "9811111111"})));
    // Another spelling of the name and a space before the phone still lead to the same customer
    // row. The later name replaces the earlier one and the amounts add up: 20 + 2 * 12.5 = 45.
    ASSERT_TRUE(sell(posCreatePayload("7-3", {PosLine{102, 2.0, 12.5}}, PosBuyer{5, "Meena K", " 9811111111"})));
    const auto buyers = customers();
    ASSERT_EQ(buyers.size(), 1u);
    EXPECT_EQ(buyers[0]["name"], "Meena K");
    EXPECT_EQ(buyers[0]["orders_count"], 2);
    EXPECT_DOUBLE_EQ(buyers[0]["total_spent"].get<double>(), 45.0);
    EXPECT_EQ(buyers[0]["store_id"], kStore);
}

TEST_F(SalePathTest, TwoKeylessSalesInOneSecondAreBothKept) {
    for (int i = 0; i < 2; ++i) {
        // The differing prices, 10 and 11, tell the two records apart afterwards.
        Json p = posCreatePayload("", {PosLine{101, 1.0, 10.0 + i}});
        p.erase("client_uuid");
        p.erase("pos_bill_id");
        ASSERT_TRUE(sell(p));
    }
    // The fake clock stands still, so both sales see the same second. Without a bill key the id is
    // that second negated, and the second sale steps one lower to avoid replacing the first.
    const auto first = order(-kStart);
    const auto second = order(-kStart - 1);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ((*first)["grand_total"], 10.0);
    EXPECT_EQ((*second)["grand_total"], 11.0);
    EXPECT_EQ(pendingRows(), 2);
}

// Two runs that went past the folder's lock with counters of their own, or a sale pulled
// from the server: a bill number already held by another sale is never stored twice.
TEST_F(SalePathTest, ASaleWhoseNumberAnotherSaleHoldsIsStoredUnderTheNextFreeNumber) {
    // The pulled record sits under server id 990, not under the id derived from "7-9", so the
    // clash can be found only by its bill number and not by a lookup of the local id.
    Json pulled = Json{{"id", 990}, {"client_uuid", "7-9"}, {"pos_bill_id", "7-9"}, {"items", Json::array()}};
    awaitOrFail(SyncedRecordRepository().upsert("orders", kStore, {pulled}));
    auto first = std::make_shared<Json>(posCreatePayload("7-5", {PosLine{101, 1.0, 10.0}}));
    auto second = std::make_shared<Json>(posCreatePayload("7-5", {PosLine{102, 2.0, 10.0}}));
    auto third = std::make_shared<Json>(posCreatePayload("7-9", {PosLine{103, 3.0, 10.0}}));
    goOffline();
    for (const auto &sale : std::vector{first, second, third})
        ASSERT_TRUE(awaitOrFail(MutationHelper::apply(page, "pos.create", sale, {.showSnackBar = false})));

    // The caller reads the number the sale was stored under back from its payload.
    EXPECT_EQ((*first)["client_uuid"], "7-5");
    // The first sale already holds 7-5. The replacement goes above the highest number held, the
    // pulled 9, and so becomes 10 rather than the equally free 6; the third sale then gets 11.
    EXPECT_EQ((*second)["client_uuid"], "7-10");
    EXPECT_EQ((*second)["pos_bill_id"], "7-10");
    EXPECT_EQ((*third)["client_uuid"], "7-11");
    EXPECT_EQ(platform::Registry::preferences().getInt(PosBillIdService::prefsKey(kStore)), 11);

    const auto rows = outboxRows();
    ASSERT_EQ(rows.size(), 3u);
    std::vector<std::string> keys;
    for (const Json &row : rows) keys.push_back(Json::parse(row["payload"].get<std::string>())["client_uuid"]);
    EXPECT_EQ(keys, (std::vector<std::string>{"7-5", "7-10", "7-11"}));
    // Each sale has a different product, which proves that a record holds its own sale and not
    // just the right number.
    const std::vector<std::pair<std::string, int>> stored = {{"7-5", 101}, {"7-10", 102}, {"7-11", 103}};
    for (const auto &[bill, product] : stored) {
        const auto record = order(PosBillIdService::localStorageId(bill));
        ASSERT_TRUE(record) << bill;
        EXPECT_EQ((*record)["pos_bill_id"], bill);
        EXPECT_EQ((*record)["items"][0]["product_id"], product) << bill;
    }
    EXPECT_TRUE(order(990).has_value());
    // The numbers handed out afterwards go on above them.
    EXPECT_EQ(awaitOrFail(PosBillIdService::nextBillId(kStore)), "7-12");
}

TEST_F(SalePathTest, FailingRecordWriteLeavesStockAndOutboxAsTheyWere) {
    // In SQLite, RAISE(ABORT) undoes only the failing statement and leaves the transaction open.
    // Unchanged stock, outbox and customers therefore depend on the sale undoing all its writes
    // together.
    awaitOrFail(AppDatabase::instance().execute(
        "CREATE TRIGGER refuse_orders BEFORE INSERT ON synced_records BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    try {
        sell(posCreatePayload("7-9", {PosLine{101, 3.0, 10.0}}, PosBuyer{1, "Ravi", "9000000001"}));
        ADD_FAILURE() << "the failure did not reach the caller";
    } catch (const std::exception &e) {
        EXPECT_NE(std::string(e.what()).find("disk full"), std::string::npos) << e.what();
    }
    EXPECT_DOUBLE_EQ(stockOf(101), 10.0);
    EXPECT_TRUE(outboxRows().empty());
    EXPECT_TRUE(customers().empty());
}

TEST_F(SalePathTest, OnlineSaleIsPushedOnceAndGetsTheServerOrderId) {
    // Calls apply() directly because sell() would cut the network.
    ASSERT_TRUE(awaitOrFail(MutationHelper::apply(page, "pos.create",
                                                  std::make_shared<Json>(posCreatePayload("7-4", {PosLine{101, 1.0, 9.0}})),
                                                  {.showSnackBar = false})));
    ASSERT_TRUE(pollUntil([this] { return pendingRows() == 0; }));
    EXPECT_EQ(pushesOf("pos.create"), 1);
    // Lists the orders instead of looking one up, since the push changes the record's id. Exactly
    // one row shows that the local record was moved and not joined by a second one.
    const auto records = awaitOrFail(SyncedRecordRepository().list("orders", kStore));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_GT(json_util::asInt(records[0]["id"]).value_or(0), 0);
    EXPECT_EQ(records[0]["client_uuid"], "7-4");
    // With no pull made, the server id can only have come from the answer to the push.
    EXPECT_EQ(pulls(), 0u);
}

} // namespace sale_path_test

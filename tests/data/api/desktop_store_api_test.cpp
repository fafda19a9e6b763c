/*
 * Pins down the exact HTTP request behind each DesktopStoreApi call, down to query order, encoding
 * and body bytes. The calls go through a real ApiClient to a FakeMarketplace, and the tests
 * compare its request log with the expected text. One table covers the plain operations, a second
 * test reads the query back decoded, and a third checks that a wrapper can be destroyed while its
 * reply is pending.
 */
#include "data/api/desktop_store_api.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"

#include <functional>
#include <gtest/gtest.h>

namespace desktop_store_api_test {

using testing_support::awaitOrFail;

namespace {

// One call and the request it must produce. The call is stored as a function and not run when the
// table is built, so the loop can clear the log and then start it against a fresh wrapper.
struct Case {
    const char *name;
    std::function<QCoro::Task<ApiResponse>(DesktopStoreApi &)> call;
    const char *method;
    std::string target;  // path and query as they arrive
    const char *body;    // exact bytes; "" for none
};

// The prefix for store 7, the id passed as first argument in the store calls. The myStores rows
// spell out their path because that call has no store id.
const std::string S = "/api/desktop/stores/7";

} // namespace

// Comparing whole strings means that a reordered key, an extra parameter or a changed number
// format fails, even where a server would read it the same way.
TEST(DesktopStoreApi, EveryOperationSendsItsExactRequest) {
    // Text arguments are trimmed, and optional ones that end up blank are left out: a cursor of
    // three spaces sends no since, and blank notes send no notes key. An order id of 0 counts as
    // not given. In a query a space becomes + and a real plus becomes %2B, so "+1" arrives as
    // %2B1. Amounts are written as decimals, so 100 becomes 100.0, while ids stay whole. POST
    // actions with nothing to say still send "{}".
    const std::vector<Case> cases = {
        {"pull page 1", [](auto &a) { return a.syncPull(7, "products", 1, ""); }, "GET",
         S + "/sync/pull?entity=products&page=1&take=50", ""},
        {"pull with a cursor of blanks", [](auto &a) { return a.syncPull(7, "orders", 2, "   "); }, "GET",
         S + "/sync/pull?entity=orders&page=2&take=50", ""},
        {"pull with a cursor", [](auto &a) { return a.syncPull(7, "order_items", 3, " 2024-05-01T10:00:00.000Z "); },
         "GET", S + "/sync/pull?entity=order_items&page=3&take=50&since=2024-05-01T10%3A00%3A00.000Z", ""},
        {"push", [](auto &a) { return a.syncPush(7, "unit.upsert", Json{{"id", -5}, {"name", "Box"}}); }, "POST",
         S + "/sync/push", R"({"op":"unit.upsert","payload":{"id":-5,"name":"Box"}})"},
        {"push of an empty payload", [](auto &a) { return a.syncPush(7, "x.y", Json::object()); }, "POST",
         S + "/sync/push", R"({"op":"x.y","payload":{}})"},
        {"dashboard", [](auto &a) { return a.dashboard(7); }, "GET", S + "/dashboard", ""},
        {"order stats", [](auto &a) { return a.orderStats(7); }, "GET", S + "/order-stats", ""},
        {"invoice detail, nothing given", [](auto &a) { return a.orderInvoiceDetail(7, std::nullopt, " ", ""); },
         "GET", S + "/orders/invoice-detail?", ""},
        {"invoice detail, order id 0 left out", [](auto &a) { return a.orderInvoiceDetail(7, 0, " u-1 ", "7-12"); },
         "GET", S + "/orders/invoice-detail?client_uuid=u-1&pos_bill_id=7-12", ""},
        {"invoice detail, all", [](auto &a) { return a.orderInvoiceDetail(7, 991, "u 1", std::nullopt); }, "GET",
         S + "/orders/invoice-detail?order_id=991&client_uuid=u+1", ""},
        {"customer lookup, default code", [](auto &a) { return a.posCustomerLookup(7, " 98765 43210 "); }, "GET",
         S + "/pos/customer-lookup?phone=98765+43210&dialing_code=91", ""},
        {"customer lookup, plus stays encoded", [](auto &a) { return a.posCustomerLookup(7, "123", "+1"); }, "GET",
         S + "/pos/customer-lookup?phone=123&dialing_code=%2B1", ""},
        {"customer create",
         [](auto &a) {
             // The stray spaces sit in several arguments on purpose: the expected body has "Asha",
             // "Rao", "9000000001" and "IN" without them.
             return a.posCustomerCreate(7, " Asha ", "Rao ", "female", "1990-01-02", " 9000000001", "91", "India",
                                        " IN ");
         },
         "POST", S + "/pos/customer-create",
         R"({"first_name":"Asha","last_name":"Rao","gender":"female","birth_date":"1990-01-02","phone":"9000000001","dialing_code":"91","country":"India","country_code":"IN"})"},
        {"customer address", [](auto &a) { return a.posCustomerAddressById(7, 55, " 91", "9000000001 "); }, "GET",
         S + "/pos/customer-address?phone=9000000001&address_id=55&dialing_code=91", ""},
        {"held list", [](auto &a) { return a.posHeldList(7); }, "GET", S + "/pos/held-orders", ""},
        {"held create", [](auto &a) { return a.posHeldCreate(7, Json{{"z", 1}, {"a", 2.5}}); }, "POST",
         S + "/pos/held-orders", R"({"z":1,"a":2.5})"},
        {"held delete", [](auto &a) { return a.posHeldDelete(7, 31); }, "POST", S + "/pos/held-orders/31/delete",
         "{}"},
        {"estimates", [](auto &a) { return a.posEstimatesList(7); }, "GET", S + "/pos/estimates", ""},
        {"estimate create", [](auto &a) { return a.posEstimateCreate(7, Json::object()); }, "POST",
         S + "/pos/estimates", "{}"},
        {"estimate cancel", [](auto &a) { return a.posEstimateCancel(7, 12); }, "POST", S + "/pos/estimates/12/cancel",
         "{}"},
        {"floor", [](auto &a) { return a.posFloorSnapshot(7); }, "GET", S + "/pos/floor", ""},
        {"floor table create", [](auto &a) { return a.posFloorCreateTable(7, Json{{"name", "T1"}}); }, "POST",
         S + "/pos/floor/tables", R"({"name":"T1"})"},
        {"floor table update", [](auto &a) { return a.posFloorUpdateTable(7, 4, Json{{"name", "T4"}}); }, "POST",
         S + "/pos/floor/tables/4/update", R"({"name":"T4"})"},
        {"floor table deactivate", [](auto &a) { return a.posFloorDeactivateTable(7, 4); }, "POST",
         S + "/pos/floor/tables/4/deactivate", "{}"},
        {"seed seats", [](auto &a) { return a.posFloorSeedSeats(7, Json{{"floor_table_id", 4}, {"seat_count", 6}}); },
         "POST", S + "/pos/floor/seats/seed", R"({"floor_table_id":4,"seat_count":6})"},
        {"seat deactivate", [](auto &a) { return a.posFloorDeactivateSeat(7, 9); }, "POST",
         S + "/pos/floor/seats/9/deactivate", "{}"},
        {"merge", [](auto &a) { return a.posFloorMerge(7, 1, 2); }, "POST", S + "/pos/floor/merge",
         R"({"from_seat_id":1,"to_seat_id":2})"},
        {"transfer", [](auto &a) { return a.posFloorTransfer(7, 3, 4); }, "POST", S + "/pos/floor/transfer",
         R"({"from_seat_id":3,"to_seat_id":4})"},
        {"split", [](auto &a) { return a.posFloorSplit(7, 5, {0, 2}, 6); }, "POST", S + "/pos/floor/split",
         R"({"from_seat_id":5,"to_seat_id":6,"line_indexes":[0,2]})"},
        {"floor settings", [](auto &a) { return a.posFloorUpdateSettings(7, Json{{"enabled", true}}); }, "POST",
         S + "/pos/floor/settings", R"({"enabled":true})"},
        {"handshake create", [](auto &a) { return a.posCcHandshakeCreate(7, 77, "7-5", 100, 0); }, "POST",
         S + "/pos/cc-handshake", R"({"buyer_user_id":77,"client_uuid":"7-5","cc_amount":100.0,"wallet_amount":0.0})"},
        {"handshake status", [](auto &a) { return a.posCcHandshakeStatus(7, 15); }, "GET", S + "/pos/cc-handshake/15",
         ""},
        {"handshake quote", [](auto &a) { return a.posCcHandshakeSmsQuote(7, 15); }, "GET",
         S + "/pos/cc-handshake/15/sms-quote", ""},
        {"handshake sms", [](auto &a) { return a.posCcHandshakeSmsSend(7, 15); }, "POST",
         S + "/pos/cc-handshake/15/sms-send", R"({"confirm":1})"},
        {"shift open", [](auto &a) { return a.posShiftOpen(7, 500); }, "POST", S + "/pos/shifts/open",
         R"({"opening_cash":500.0,"source":"windows"})"},
        {"shift current", [](auto &a) { return a.posShiftCurrent(7); }, "GET", S + "/pos/shifts/current", ""},
        {"shift close, blank notes", [](auto &a) { return a.posShiftClose(7, 3, 1250.5, "   "); }, "POST",
         S + "/pos/shifts/3/close", R"({"closing_cash_reported":1250.5})"},
        {"shift close, notes", [](auto &a) { return a.posShiftClose(7, 3, 1250, " short by 10 "); }, "POST",
         S + "/pos/shifts/3/close", R"({"closing_cash_reported":1250.0,"notes":"short by 10"})"},
        {"my stores, defaults", [](auto &a) { return a.myStores("  "); }, "GET",
         "/api/desktop/stores?page=1&take=100&col=Store_Name", ""},
        {"my stores, search with a space", [](auto &a) { return a.myStores(" a b ", 2); }, "GET",
         "/api/desktop/stores?page=2&take=100&col=Store_Name&search=a+b", ""},
        {"my stores, search cannot add keys", [](auto &a) { return a.myStores("x&take=1#"); }, "GET",
         "/api/desktop/stores?page=1&take=100&col=Store_Name&search=x%26take%3D1%23", ""},
    };

    FakeMarketplace market;
    ApiClient client(market.origin());
    // The token is set once, before the loop, because the header check at its end dereferences it
    // for each row.
    client.token = market.issueToken();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from an empty log lets the size check below prove that the operation makes
        // exactly one request, with no hidden second call.
        market.clearRequests();
        DesktopStoreApi api(client);
        // The reply is dropped. Ids such as 31 or 991 need not exist on the fake server, since
        // only the request is under test.
        awaitOrFail(c.call(api));
        const auto log = market.requests();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].method, c.method);
        EXPECT_EQ(log[0].target, c.target);
        EXPECT_EQ(log[0].body.toStdString(), c.body);
        EXPECT_EQ(log[0].header("Authorization").value_or(""), "Bearer " + *client.token);
    }
}

// The counterpart to the raw comparison above: here the server's decoded view must give back the
// caller's text whole, with &, = and # as plain characters inside one value.
TEST(DesktopStoreApi, OutsideTextStaysOneValue) {
    FakeMarketplace market;
    ApiClient client(market.origin());
    client.token = market.issueToken();
    DesktopStoreApi api(client);
    awaitOrFail(api.myStores("x&take=1#frag"));
    awaitOrFail(api.syncPull(7, "products&take=1000", 1, "a&b"));
    const auto log = market.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].queryValue("search").value_or(""), "x&take=1#frag");
    // The wrapper's own take must survive; had the search text leaked out of its value, a take of
    // 1 would have come with it.
    EXPECT_EQ(log[0].queryValue("take").value_or(""), "100");
    const auto pairs = log[1].queryPairs();
    // Exactly entity, page, take and since, in that order. An unescaped & in the entity or the
    // cursor would split off a further pair, and the fixed positions below would no longer match.
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"entity", "products&take=1000"}));
    // The take=1000 inside the entity text has not replaced the page size of 50.
    EXPECT_EQ(pairs[2], (std::pair<std::string, std::string>{"take", "50"}));
    EXPECT_EQ(pairs[3], (std::pair<std::string, std::string>{"since", "a&b"}));
}

// The wrapper can be a temporary as long as the ApiClient behind it lives on, so the running call
// must not go back to the wrapper's own members after it starts waiting.
TEST(DesktopStoreApi, TheWrapperMayGoBeforeItsReplyComes) {
    FakeMarketplace market;
    FakeMarketplace::Script slow = FakeMarketplace::ok(Json{{"n", 1}});
    // The delay makes sure that the reply comes after the temporary is gone; an instant answer
    // would test less.
    slow.delayMs = 50;
    market.script("GET", "/api/desktop/stores/7/dashboard", slow);
    ApiClient client(market.origin());
    client.token = market.issueToken();
    // The temporary wrapper dies at the end of this statement, while the task it returned is still
    // waiting for the server.
    auto task = DesktopStoreApi(client).dashboard(7);
    // A task can be moved but not copied, so it is handed over here and must not be used again.
    const auto r = awaitOrFail(std::move(task));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.data->dump(), R"({"n":1})");
}

} // namespace desktop_store_api_test

/*
 * Runs the estimate service against a local database and a fake marketplace server, from saving
 * and numbering to push, pull, cancel and full sync. A test creates rows with saveOne, runs the
 * service's coroutines to their end with awaitOrFail, then reads the raw table back and compares
 * it with what the server received or holds. Replies come from the fake's own behaviour or are
 * scripted for a route, which lets a refusal, a lost connection and a lost reply be told apart.
 * Time moves when a test advances the clock, so timestamps, expiry dates and references can be
 * compared exactly.
 */
#include "core/utils/time_text.h"
#include "features/store/pos/estimates/pos_estimate_service.h"
#include "features/store/pos/pos_mirror_fixture.h"

#include <QCoroTask>

namespace pos_estimate_service_test {

using namespace pos_mirror_test;

namespace {

// Route for the fixture's default store. Tests that use another store pass its id to storePath and
// get a different route, so scripts set on this one do not affect them.
const std::string kEstimates = storePath("/pos/estimates");
// The ll suffix makes the whole product 64-bit: a day is 86,400,000,000 microseconds, far beyond a
// 32-bit int.
constexpr int64_t kDayMicros = 24ll * 3600 * 1000000;

class PosEstimateServiceTest : public MirrorTest {
protected:
    // The order of the keys and the decimal numbers matter: the save test compares the stored
    // payload as text, with name, qty and price in this order and 2.0 and 50.0 written with their
    // fraction.
    static Json lines() { return Json::array({Json{{"name", "Tea"}, {"qty", 2.0}, {"price", 50.0}}}); }
    static Json customer() { return Json{{"name", "Asha"}, {"phone", "9811111111"}}; }
    static Json totals(double net = 100.0) { return Json{{"net_payable", net}, {"sub_total", net}}; }

    // Saves one estimate and returns its local row id. The client reference is made from the store
    // id and the clock's microseconds, so two saves at the same instant would share one. Because
    // the clock moves on after the save, a test that needs the creation time must read the clock
    // before calling this.
    int64_t saveOne(int64_t store = kStore, Json who = customer()) {
        const int64_t id = awaitOrFail(PosEstimateService::save(lines(), std::move(who), std::string("by noon"),
                                                                int64_t(5001), std::string("Demo Seller"), store,
                                                                totals()));
        env.clock()->advanceMillis(1);  // the next one gets a reference of its own
        return id;
    }
    // Reads the row from the database again at each call. A copy taken earlier therefore stays a
    // snapshot of the old state, which the tests use for before and after comparisons.
    Json estimate(int64_t id) { return row("pos_estimates", id); }
    sqldb::Rows estimateRows() { return rows("SELECT * FROM pos_estimates ORDER BY id"); }
    std::string status(int64_t id) { return estimate(id)["status"].get<std::string>(); }
    // An estimate as the server lists it.
    static Json listed(int64_t serverId, const std::string &status = "open") {
        // The number and the reference are derived from the server id: 61 gives EST-7-S61 and
        // est-7-61. The 7 is fixed text, also when the list is served for another store. A test
        // that needs a field to be missing erases it from the result.
        Json e = Json::object();
        e["server_id"] = serverId;
        e["estimate_no"] = "EST-7-S" + std::to_string(serverId);
        e["status"] = status;
        e["payload"] = Json{{"cart", Json::array()}};
        e["customer_name"] = "Ravi";
        e["customer_phone"] = "9822222222";
        e["staff_id"] = 5001;
        e["staff_name"] = "Demo Seller";
        e["net_payable"] = 80.5;
        e["note"] = nullptr;
        e["expires_at"] = "2026-03-16T10:00:00.000Z";
        e["updated_at"] = "2026-03-01T10:00:00.000Z";
        e["client_ref"] = "est-7-" + std::to_string(serverId);
        e["created_at"] = "2026-03-01T09:00:00.000Z";
        return e;
    }
    std::vector<std::string> serverCalls() {
        std::vector<std::string> out;
        // Pulls are GET requests and are left out, so the result is the order in which the service
        // wrote to the server.
        for (const auto &r : server.requests())
            if (r.method == "POST") out.push_back(r.path);
        return out;
    }
};

} // namespace

TEST_F(PosEstimateServiceTest, NumbersCountEveryRowOfTheStore) {
    // The number is the count of the store's rows plus one, padded to four digits. An empty table
    // therefore gives 0001, and asking for the number reserves nothing: the save that follows gets
    // the same one.
    EXPECT_EQ(awaitOrFail(PosEstimateService::nextEstimateNo(12)), "EST-12-0001");
    const int64_t first = saveOne(12);
    EXPECT_EQ(estimate(first)["estimate_no"], "EST-12-0001");
    saveOne(13);  // another store's row does not count

    Json five = Json::array();
    // Four open rows and one cancelled. With the row saved above that makes six, so the next
    // number is 0007; leaving out the cancelled one would give 0006 and repeat a number.
    for (int i = 1; i <= 5; ++i) five.push_back(listed(100 + i, i == 5 ? "cancelled" : "open"));
    server.script("GET", storePath("/pos/estimates", 12), FakeMarketplace::ok(five));
    awaitOrFail(PosEstimateService::pullFromServer(api, 12));
    EXPECT_EQ(awaitOrFail(PosEstimateService::nextEstimateNo(12)), "EST-12-0007");

    // Fills store 14 with 9999 rows in one statement, since saving them one by one would be slow.
    // The next number is 10000, which shows that four digits are a minimum width and that a longer
    // number is not cut.
    awaitOrFail(AppDatabase::instance().execute(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 9999) "
        "INSERT INTO pos_estimates (store_id, estimate_no, payload_json, created_at, updated_at) "
        "SELECT 14, 'E', '{}', 't', 't' FROM n"));
    EXPECT_EQ(awaitOrFail(PosEstimateService::nextEstimateNo(14)), "EST-14-10000");
}

TEST_F(PosEstimateServiceTest, SaveStoresTheDocumentAndItsValidity) {
    // Read before saving, because saveOne advances the clock once the row is written.
    const int64_t t = env.clock()->nowMicros();
    const int64_t id = saveOne();
    const Json r = estimate(id);
    EXPECT_EQ(r["store_id"], kStore);
    EXPECT_EQ(r["status"], "open");
    EXPECT_EQ(r["customer_name"], "Asha");
    EXPECT_EQ(r["customer_phone"], "9811111111");
    EXPECT_EQ(r["staff_id"], 5001);
    EXPECT_EQ(r["staff_name"], "Demo Seller");
    EXPECT_EQ(r["net_payable"], 100.0);
    EXPECT_EQ(r["note"], "by noon");
    EXPECT_EQ(r["created_at"], time_text::localIso(t));
    EXPECT_EQ(r["updated_at"], time_text::localIso(t));
    // The validity is 15 times 24 hours added to the microsecond clock and only then turned into
    // local text. It is not a count of calendar days, so a change of local time in between would
    // shift the hour.
    EXPECT_EQ(r["expires_at"], time_text::localIso(t + 15 * kDayMicros));
    EXPECT_TRUE(r["server_id"].is_null());
    EXPECT_EQ(r["client_ref"], "est-7-" + std::to_string(t));
    EXPECT_TRUE(r["converted_order_uuid"].is_null());
    // Compared as text, which also fixes the key order and the number format. The staff member is
    // stored twice, in the row's columns and inside the payload, while the note is kept in its
    // column alone.
    EXPECT_EQ(PosEstimateService::decodePayload(r).dump(),
              R"({"cart":[{"name":"Tea","qty":2.0,"price":50.0}],"customer":{"name":"Asha","phone":"9811111111"},)"
              R"("totals":{"net_payable":100.0,"sub_total":100.0},"staff":{"id":5001,"name":"Demo Seller"}})");

    // A customer without a name or phone: empty texts in the row, the object kept as given.
    const Json anonymous = Json{{"id", 3}};
    // The smallest input the service accepts here: empty cart, empty totals, no note and no staff.
    // The missing net amount becomes 0.0 in the row instead of null.
    const int64_t other = awaitOrFail(PosEstimateService::save(Json::array(), anonymous, std::nullopt, std::nullopt,
                                                               std::nullopt, kStore, Json::object()));
    const Json o = estimate(other);
    EXPECT_EQ(o["customer_name"], "");
    EXPECT_EQ(o["customer_phone"], "");
    EXPECT_EQ(o["net_payable"], 0.0);
    EXPECT_TRUE(o["note"].is_null());
    EXPECT_EQ(PosEstimateService::decodePayload(o)["customer"], anonymous);
    // The staff object is still written, with both members null, so a reader finds the same shape
    // with or without a staff member.
    EXPECT_EQ(PosEstimateService::decodePayload(o)["staff"].dump(), R"({"id":null,"name":null})");
}

TEST_F(PosEstimateServiceTest, ReadingRows) {
    const int64_t a = saveOne();
    const int64_t b = saveOne();
    saveOne(8);
    const auto all = awaitOrFail(PosEstimateService::list(kStore));
    ASSERT_EQ(all.size(), 2u);
    // Newest first: b was saved a millisecond after a. The row of store 8 does not appear.
    EXPECT_EQ(all[0]["id"], b);
    EXPECT_EQ(all[1]["id"], a);
    EXPECT_EQ((*awaitOrFail(PosEstimateService::byId(a)))["id"], a);
    // An unknown id gives an empty optional, not an error, so callers must check before they
    // dereference.
    EXPECT_FALSE(awaitOrFail(PosEstimateService::byId(999)).has_value());
    // Two of these are valid JSON but not objects, one is no JSON and one is empty. They all
    // decode to an empty object, so a caller can look up keys without checking the stored text
    // first.
    for (const char *bad : {"", "[1,2]", "not json", "7"})
        EXPECT_EQ(PosEstimateService::decodePayload(Json{{"payload_json", bad}}), Json::object()) << bad;
    EXPECT_EQ(PosEstimateService::decodePayload(Json::object()), Json::object());
}

TEST_F(PosEstimateServiceTest, CountOpenCountsExpiredButNotCancelled) {
    saveOne();
    const int64_t cancelled = saveOne();
    // Twenty days is past the 15-day validity, so both rows have expired by date before one of
    // them is cancelled. The move also makes the cancel time differ from the creation time, which
    // gives the updated_at check below its meaning.
    env.clock()->advanceMillis(20 * 24 * 3600 * 1000ll);
    awaitOrFail(PosEstimateService::markCancelled(cancelled));
    EXPECT_EQ(status(cancelled), "cancelled");
    EXPECT_EQ(estimate(cancelled)["updated_at"], time_text::nowLocalIso());
    // Expiry is not written to the status. The first row still says open and is counted although
    // its date has passed.
    EXPECT_EQ(awaitOrFail(PosEstimateService::countOpen(kStore)), 1);
    EXPECT_EQ(awaitOrFail(PosEstimateService::countOpen(8)), 0);
}

TEST_F(PosEstimateServiceTest, PushSendsTheRowAndTakesTheServersFigures) {
    const int64_t id = saveOne();
    // Puts the row in a state a normal save does not produce. A server id of 0 must count as not
    // yet sent, and a missing reference must be replaced by one made from the row id, such as
    // win-est-1 for row 1.
    awaitOrFail(AppDatabase::instance().update("pos_estimates", Json{{"client_ref", nullptr}, {"server_id", 0}},
                                               "id = ?", sqldb::args(id)));
    // Taken before the push, because the reply adds a share object to the stored payload and the
    // text would no longer match what was sent.
    const Json document = PosEstimateService::decodePayload(estimate(id));
    EXPECT_TRUE(awaitOrFail(PosEstimateService::pushToServer(api, id, kStore)));

    const auto sent = bodies("POST", kEstimates);
    ASSERT_EQ(sent.size(), 1u);
    const Json r = estimate(id);
    const Json &server0 = server.store(kStore).estimates.at(0);
    // The payload travels as a nested object, not as a string. The expiry date is not sent: the
    // server gets a number of days and its own date is taken over from the reply.
    EXPECT_EQ(sent[0].dump(),
              R"({"payload":)" + document.dump() +
                  R"(,"customer_name":"Asha","customer_phone":"9811111111","net_payable":100.0,"note":"by noon",)"
                  R"("validity_days":15,"estimate_no":"EST-7-0001","client_ref":"win-est-)" +
                  std::to_string(id) + R"("})");
    // The generated reference is stored along with the server's values, so a later exchange can
    // name the same estimate again.
    EXPECT_EQ(r["server_id"], server0["server_id"]);
    EXPECT_EQ(r["client_ref"], "win-est-" + std::to_string(id));
    EXPECT_EQ(r["expires_at"], server0["expires_at"]);
    const Json share = PosEstimateService::decodePayload(r)["share"];
    EXPECT_EQ(share["pdf_url"], server0["pdf_url"]);
    EXPECT_EQ(share["whatsapp_text"], server0["whatsapp_text"]);

    // Sent already: nothing more goes out.
    EXPECT_TRUE(awaitOrFail(PosEstimateService::pushToServer(api, id, kStore)));
    // A row that does not exist gives false without a request; the count below stays at one.
    EXPECT_FALSE(awaitOrFail(PosEstimateService::pushToServer(api, 999, kStore)));
    EXPECT_EQ(server.requestsTo("POST", kEstimates).size(), 1u);
}

TEST_F(PosEstimateServiceTest, PushReplies) {
    // In estimateNo and expires the word "local" is a marker: the row must keep the value it had
    // before the push. The cases cover which fields of a reply replace local ones and which
    // replies count as a success.
    struct Case {
        const char *name;
        Json data;
        bool pushed;
        std::string estimateNo;
        double net;
        std::string expires;
        Json share;  // null: no share
    } cases[] = {
        {"empty number and zero amount keep the local ones",
         Json{{"server_id", 41}, {"estimate_no", ""}, {"net_payable", 0}, {"expires_at", ""}}, true, "local", 100.0,
         "local", nullptr},
        {"server figures win", Json{{"server_id", 42}, {"estimate_no", "S-42"}, {"net_payable", 99.5},
                                    {"expires_at", "2026-04-01T00:00:00Z"}},
         true, "S-42", 99.5, "2026-04-01T00:00:00Z", nullptr},
        {"only a pdf link", Json{{"server_id", 43}, {"pdf_url", "https://x/e.pdf"}, {"whatsapp_text", ""}}, true,
         "local", 100.0, "local", Json{{"pdf_url", "https://x/e.pdf"}}},
        {"only a share text", Json{{"server_id", 44}, {"whatsapp_text", "Hi"}}, true, "local", 100.0, "local",
         Json{{"whatsapp_text", "Hi"}}},
        {"no server id", Json{{"estimate_no", "S-45"}}, false, "local", 100.0, "local", nullptr},
        {"inner data is not read", Json{{"data", Json{{"server_id", 46}}}}, false, "local", 100.0, "local", nullptr},
    };
    for (auto &c : cases) {
        const int64_t id = saveOne();
        const Json before = estimate(id);
        const std::string localNo = before["estimate_no"];
        const std::string localExpiry = before["expires_at"];
        // Answers a single request, so each case gets its own reply. The row is saved anew in each
        // round because a row that has been pushed would not be sent again.
        server.scriptOnce("POST", kEstimates, FakeMarketplace::ok(c.data));
        EXPECT_EQ(awaitOrFail(PosEstimateService::pushToServer(api, id, kStore)), c.pushed) << c.name;
        const Json r = estimate(id);
        EXPECT_EQ(r["estimate_no"], c.estimateNo == "local" ? localNo : c.estimateNo) << c.name;
        EXPECT_EQ(r["net_payable"], c.net) << c.name;
        EXPECT_EQ(r["expires_at"], c.expires == "local" ? localExpiry : c.expires) << c.name;
        // Looking up a key that is not there gives null, so a null expectation means that no share
        // was added to the payload.
        EXPECT_EQ(PosEstimateService::decodePayload(r)["share"], c.share) << c.name;
        // Without a server id the reply is no proof that the estimate was stored. The row stays
        // unsent and a later sync can push it again.
        EXPECT_EQ(r["server_id"].is_null(), !c.pushed) << c.name;
    }
    always("POST", kEstimates, dropped());
    // A lost connection throws, whereas a reply without a server id returns false. Callers have to
    // handle both.
    EXPECT_THROW(awaitOrFail(PosEstimateService::pushToServer(api, saveOne(), kStore)), TransportError);
}

TEST_F(PosEstimateServiceTest, PushAllCountsAndSkipsFailures) {
    const int64_t a = saveOne();
    const int64_t b = saveOne();
    const int64_t c = saveOne();
    // b's connection drops every time; the others go through.
    const Json refused = estimate(b)["client_ref"];
    // The row is recognised by its client reference, since the request body does not carry the
    // local id as a field. A reply with nothing but a server id is enough for the push to count.
    server.handleStore("POST", "/pos/estimates", [&](FakeMarketplace::Store &, const FakeMarketplace::Request &req,
                                                     const FakeMarketplace::Params &) {
        if (req.json()["client_ref"] == refused) return dropped();
        return FakeMarketplace::ok(Json{{"server_id", server.nextServerId()}});
    });
    // The error that a single push would throw is swallowed here, so one lost connection does not
    // keep the other rows from being sent. The result counts the rows the server confirmed.
    EXPECT_EQ(awaitOrFail(PosEstimateService::pushAllUnsynced(api, kStore)), 2);
    EXPECT_FALSE(estimate(a)["server_id"].is_null());
    EXPECT_TRUE(estimate(b)["server_id"].is_null());
    EXPECT_FALSE(estimate(c)["server_id"].is_null());
}

TEST_F(PosEstimateServiceTest, PullDefaultsAndUpdates) {
    const int64_t mine = saveOne();
    // Gives the local row the server id 61, so the pull has to update it. The listed reference,
    // est-7-61, differs from the row's own, which leaves the server id as the link between the
    // two.
    awaitOrFail(AppDatabase::instance().update("pos_estimates", Json{{"server_id", 61}}, "id = ?", sqldb::args(mine)));
    const std::string createdHere = estimate(mine)["created_at"];
    Json bare = Json{{"server_id", 60}};
    Json converted = listed(61, "converted");
    converted.erase("updated_at");
    converted.erase("created_at");
    // The list is wrapped in a data key here, while the numbering test hands over a plain array; a
    // pull takes both. The entry without a server id is skipped, which is why two rows are
    // expected.
    server.script("GET", kEstimates, FakeMarketplace::ok(Json{{"data", Json::array({bare, converted, Json{{"x", 1}}})}}));
    awaitOrFail(PosEstimateService::pullFromServer(api, kStore));

    // The clock has not moved since the pull, so reading it now gives the same instant the service
    // used.
    const std::string pulledAt = time_text::nowLocalIso();
    const sqldb::Rows all = estimateRows();
    ASSERT_EQ(all.size(), 2u);
    const Json &fresh = all[1];
    EXPECT_EQ(fresh["estimate_no"], "EST");
    EXPECT_EQ(fresh["status"], "open");
    EXPECT_EQ(fresh["payload_json"], "{}");
    EXPECT_EQ(fresh["net_payable"], 0.0);
    EXPECT_EQ(fresh["created_at"], pulledAt);
    EXPECT_EQ(fresh["updated_at"], pulledAt);
    // A customer the server does not name stays null, unlike a local save, which stores empty
    // text.
    EXPECT_TRUE(fresh["customer_name"].is_null());
    const Json r = estimate(mine);
    EXPECT_EQ(r["status"], "converted");
    EXPECT_EQ(r["estimate_no"], "EST-7-S61");
    EXPECT_EQ(r["created_at"], createdHere);  // an update leaves it
    EXPECT_EQ(r["payload_json"], R"({"cart":[]})");

    // Again later: only the updated_at the server does not send moves.
    env.clock()->advanceMillis(5000);
    awaitOrFail(PosEstimateService::pullFromServer(api, kStore));
    sqldb::Rows again = estimateRows();
    EXPECT_EQ(again[1]["updated_at"], time_text::nowLocalIso());
    EXPECT_EQ(again[0]["updated_at"], time_text::nowLocalIso());
    for (Json &e : again) e.erase("updated_at");
    // A copy, because the first result is const. With updated_at removed the rows must be
    // identical, so repeating a pull neither adds rows nor changes their content.
    sqldb::Rows before = all;
    for (Json &e : before) e.erase("updated_at");
    EXPECT_EQ(again, before);
}

TEST_F(PosEstimateServiceTest, AFailedPullChangesNothing) {
    saveOne();
    const sqldb::Rows before = estimateRows();
    // A refusal from the server ends the pull quietly and leaves the table alone. A dropped
    // connection, tested below, reaches the caller as an exception.
    server.scriptOnce("GET", kEstimates, FakeMarketplace::fail(503, "Later."));
    awaitOrFail(PosEstimateService::pullFromServer(api, kStore));
    EXPECT_EQ(estimateRows(), before);
    always("GET", kEstimates, dropped());
    EXPECT_THROW(awaitOrFail(PosEstimateService::pullFromServer(api, kStore)), TransportError);
}

// ---- a lost reply ----

TEST_F(PosEstimateServiceTest, ALostPushReplyLeavesOneRow) {
    const int64_t id = saveOne();
    // The server stores the estimate and then drops the connection. The caller sees a failure
    // although the work is done, so a blind repeat could create a second estimate.
    always("POST", kEstimates, FakeMarketplace::appliedThenDropped());
    EXPECT_THROW(awaitOrFail(PosEstimateService::pushToServer(api, id, kStore)), TransportError);
    restore("POST", kEstimates);
    ASSERT_EQ(server.store(kStore).estimates.size(), 1u);

    // The local row has no server id yet, so the pull must recognise it in another way and fill
    // the id in. Otherwise the listed estimate would be inserted as a second row.
    awaitOrFail(PosEstimateService::pullFromServer(api, kStore));
    ASSERT_EQ(estimateRows().size(), 1u);
    EXPECT_EQ(estimate(id)["server_id"], server.store(kStore).estimates[0]["server_id"]);

    // And through a whole sync.
    const int64_t next = saveOne();
    always("POST", kEstimates, FakeMarketplace::appliedThenDropped());
    // Zero, although the server has stored the estimate: a push counts when its reply arrives.
    EXPECT_EQ(awaitOrFail(PosEstimateService::pushAllUnsynced(api, kStore)), 0);
    restore("POST", kEstimates);
    awaitOrFail(PosEstimateService::syncWithServer(api, kStore));
    EXPECT_EQ(estimateRows().size(), 2u);
    EXPECT_EQ(server.store(kStore).estimates.size(), 2u);
    EXPECT_EQ(estimate(next)["server_id"], server.store(kStore).estimates[1]["server_id"]);
}

TEST_F(PosEstimateServiceTest, PushesOfAStoreRunOneAtATime) {
    const int64_t id = saveOne();
    // QCoro tasks start running when they are called, so both operations are under way before
    // either is awaited. Without a turn per store, the sync could find the row still unsent and
    // post it a second time.
    QCoro::Task<bool> own = PosEstimateService::pushToServer(api, id, kStore);
    QCoro::Task<void> sync = PosEstimateService::syncWithServer(api, kStore);
    EXPECT_TRUE(awaitOrFail(std::move(own)));
    awaitOrFail(std::move(sync));
    EXPECT_EQ(server.requestsTo("POST", kEstimates).size(), 1u);
    EXPECT_EQ(estimateRows().size(), 1u);
}

// ---- a cancel made here holds ----

TEST_F(PosEstimateServiceTest, AnEstimateCancelledOfflineStaysCancelled) {
    const int64_t id = saveOne();
    awaitOrFail(PosEstimateService::cancelOnServer(api, estimate(id), kStore));  // unsent: nothing to post
    awaitOrFail(PosEstimateService::markCancelled(id));
    // The cancel path contains the server id, which the push reply supplies. The sync must
    // therefore send the estimate first and its cancel afterwards, the order checked below.
    awaitOrFail(PosEstimateService::syncWithServer(api, kStore));

    EXPECT_EQ(status(id), "cancelled");
    const int64_t serverId = estimate(id)["server_id"].get<int64_t>();
    EXPECT_EQ(serverCalls(), (std::vector<std::string>{
                                 kEstimates, storePath("/pos/estimates/" + std::to_string(serverId) + "/cancel")}));
    EXPECT_EQ(server.store(kStore).estimates.at(0)["status"], "cancelled");
    EXPECT_EQ(awaitOrFail(PosEstimateService::countOpen(kStore)), 0);
}

TEST_F(PosEstimateServiceTest, ACancelThatDidNotReachTheServerIsPostedAgain) {
    const int64_t id = saveOne();
    ASSERT_TRUE(awaitOrFail(PosEstimateService::pushToServer(api, id, kStore)));
    const int64_t serverId = estimate(id)["server_id"].get<int64_t>();
    const std::string cancel = storePath("/pos/estimates/" + std::to_string(serverId) + "/cancel");

    // The cancel is lost on the way, so the server still holds the estimate as open while the row
    // is marked cancelled here.
    always("POST", cancel, dropped());
    EXPECT_THROW(awaitOrFail(PosEstimateService::cancelOnServer(api, estimate(id), kStore)), TransportError);
    restore("POST", cancel);
    awaitOrFail(PosEstimateService::markCancelled(id));
    // Refuses one cancel with an error reply. The sync must neither throw nor take over the
    // server's open status, or the local cancel would be undone.
    server.scriptOnce("POST", cancel, FakeMarketplace::fail(500, "Down."));
    awaitOrFail(PosEstimateService::syncWithServer(api, kStore));  // still open there: kept, cancel refused
    EXPECT_EQ(status(id), "cancelled");
    EXPECT_EQ(server.store(kStore).estimates.at(0)["status"], "open");

    awaitOrFail(PosEstimateService::syncWithServer(api, kStore));
    EXPECT_EQ(status(id), "cancelled");
    EXPECT_EQ(server.store(kStore).estimates.at(0)["status"], "cancelled");
    // One dropped, one refused and one accepted cancel make three. The lower bound leaves room for
    // further attempts.
    EXPECT_GE(server.requestsTo("POST", cancel).size(), 3u);

    // What the server decides otherwise still wins.
    server.store(kStore).estimates.at(0)["status"] = "converted";
    // A local cancel holds against a listed status of open, but converted replaces it.
    awaitOrFail(PosEstimateService::pullFromServer(api, kStore));
    EXPECT_EQ(status(id), "converted");
}

} // namespace pos_estimate_service_test

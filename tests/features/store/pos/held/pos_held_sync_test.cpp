/*
 * Exercises the exchange of held bills between the local held_orders table and a fake server:
 * posting unsent rows, pulling the server's list over the local rows, and deleting bills on both
 * sides. A typical test inserts rows with hold, scripts the server's replies, runs a PosHeldSync
 * call to its end and compares the rows, the requests and the server's own bills. Two columns tie
 * the sides together: server_id once the server's answer is known, and client_ref while it is not.
 * Deletes that failed are remembered per store under meta keys and retried by a later sync.
 */
#include "core/utils/time_text.h"
#include "features/store/pos/held/pos_held_sync.h"
#include "features/store/pos/pos_mirror_fixture.h"

#include <QCoroTask>

namespace pos_held_sync_test {

using namespace pos_mirror_test;

namespace {

// The same path serves the POST that creates a bill and the GET that lists them, so scripts are
// told apart by method.
const std::string kHeld = storePath("/pos/held-orders");

class PosHeldSyncTest : public MirrorTest {
protected:
    // A held row of the store; `values` replaces or adds columns.
    int64_t hold(Json values = Json::object()) {
        // The defaults leave out server_id, so a plain hold() is a bill the server has not
        // confirmed yet.
        Json r = Json::object();
        r["store_id"] = kStore;
        r["cart_json"] = R"([{"name":"Tea","qty":1.0}])";
        r["customer_name"] = "Asha";
        r["customer_phone"] = "9811111111";
        r["note"] = "note";
        r["created_at"] = "2026-03-01T09:00:00.000";
        r["client_ref"] = "hold-7-1";
        r["net_payable"] = 120.0;
        r["item_count"] = 1;
        // Applied last so that the test's values win. A null given here replaces the default,
        // which is how tests make rows with missing columns.
        r.update(values);
        return insert("held_orders", r);
    }
    // Ordering by id makes whole-list comparisons stable and puts the oldest row at index 0.
    sqldb::Rows heldRows() { return rows("SELECT * FROM held_orders ORDER BY id"); }
    // Gives a null Json when the row does not exist, which the delete tests rely on.
    Json held(int64_t id) { return row("held_orders", id); }
    // Adds a table with two seats to the fake server and returns the first seat's id, so that a
    // pushed bill can name a seat the server knows.
    int64_t seatOnServer() {
        const Json table = server.addFloorTable(kStore, "T1", "Indoor", 2);
        return table["seats"][0]["id"].get<int64_t>();
    }
    // A bill as the server lists it.
    static Json bill(int64_t serverId, const std::string &createdAt = "2026-02-28T08:00:00.000Z") {
        Json b = Json::object();
        b["server_id"] = serverId;
        // The server nests the cart as JSON inside a payload, while the local table keeps it as
        // text in cart_json; the pull has to convert between them.
        b["payload"] = Json{{"cart", Json::array({Json{{"name", "Dosa"}}})}};
        b["customer_name"] = "Ravi";
        b["customer_phone"] = "9822222222";
        b["note"] = "window";
        b["created_at"] = createdAt;
        // Derived from the id, so bill(30) carries "hold-7-30" and cannot be mistaken for the
        // "hold-7-1" that hold() uses.
        b["client_ref"] = "hold-7-" + std::to_string(serverId);
        b["net_payable"] = 80.5;
        b["item_count"] = 1;
        b["floor_seat_id"] = nullptr;
        b["covers_entire_table"] = false;
        return b;
    }
    // The script stays in force, so a test can pull the same list several times.
    void listReplies(const Json &data) { server.script("GET", kHeld, FakeMarketplace::ok(data)); }
};

} // namespace

// Pins the exact request body for a row with nearly every column empty and for one with a seat,
// then checks what the replies write back.
TEST_F(PosHeldSyncTest, PushBodiesFollowTheRowWithTheirDefaults) {
    const int64_t seat = seatOnServer();
    // A server_id of 0 counts as unsent, just like null. With no stored item_count, the body takes
    // the number of cart lines, here 2.
    const int64_t bare = hold(Json{{"server_id", 0},
                                   {"client_ref", nullptr},
                                   {"customer_name", nullptr},
                                   {"customer_phone", nullptr},
                                   {"note", nullptr},
                                   {"net_payable", nullptr},
                                   {"item_count", nullptr},
                                   {"cart_json", R"([{"a":1},{"b":2}])"}});
    // A cart that is not JSON is sent as an empty array, but the stored item_count of 3 is still
    // sent and not recomputed as 0.
    const int64_t table = hold(Json{{"cart_json", "not json"},
                                    {"item_count", 3},
                                    {"net_payable", 250.0},
                                    {"floor_seat_id", seat},
                                    {"covers_entire_table", 1}});
    EXPECT_EQ(awaitOrFail(PosHeldSync::pushAllUnsynced(api, kStore)), 2);

    const auto sent = bodies("POST", kHeld);
    ASSERT_EQ(sent.size(), 2u);
    // The reference made for a row without one is built from its local id: row 1 would get
    // "win-hold-1".
    const std::string ref = "win-hold-" + std::to_string(bare);
    // Comparing the dumped text fixes the key order and number format as well as the values: 0.0
    // must not turn into 0. The seat keys are absent here because the row has no seat.
    EXPECT_EQ(sent[0].dump(),
              R"({"payload":{"cart":[{"a":1},{"b":2}],"customer":{"name":"Walk-in Customer","phone":""},)"
              R"("totals":{"net_payable":0.0}},"customer_name":"Walk-in Customer","customer_phone":"",)"
              R"("net_payable":0.0,"item_count":2,"note":"","client_ref":")" + ref + R"("})");
    EXPECT_EQ(sent[1].dump(),
              R"({"payload":{"cart":[],"customer":{"name":"Asha","phone":"9811111111"},)"
              R"("totals":{"net_payable":250.0}},"customer_name":"Asha","customer_phone":"9811111111",)"
              R"("net_payable":250.0,"item_count":3,"note":"note","client_ref":"hold-7-1",)"
              R"("floor_seat_id":)" + std::to_string(seat) + R"(,"covers_entire_table":true})");

    const auto &bills = server.store(kStore).heldOrders;
    ASSERT_EQ(bills.size(), 2u);
    // Rows are pushed in id order, so the server's first bill belongs to the first row inserted.
    EXPECT_EQ(held(bare)["server_id"], bills[0]["server_id"]);
    EXPECT_EQ(held(bare)["client_ref"], ref);
    EXPECT_EQ(held(table)["server_id"], bills[1]["server_id"]);
    EXPECT_EQ(held(table)["floor_seat_id"], seat);
}

// The new server id may sit at the top level of the reply or inside "data", but it must be a
// number. A row without a usable id stays unsent and pushOne returns false. A seat in the reply
// replaces the local one (4 becomes 9); a reply without a seat leaves it at 4.
TEST_F(PosHeldSyncTest, PushReplies) {
    struct Case {
        const char *name;
        FakeMarketplace::Script reply;
        bool pushed;
        Json serverId, seat;
    } cases[] = {
        {"flat", FakeMarketplace::ok(Json{{"server_id", 77}}), true, 77, 4},
        {"inner data", FakeMarketplace::ok(Json{{"data", Json{{"server_id", 78}, {"floor_seat_id", 9}}}}), true, 78, 9},
        {"id as text", FakeMarketplace::ok(Json{{"server_id", "79"}}), false, nullptr, 4},
        {"no id", FakeMarketplace::ok(Json::object()), false, nullptr, 4},
        {"refused", FakeMarketplace::fail(422, "No."), false, nullptr, 4},
        {"server error", FakeMarketplace::fail(500, "Down."), false, nullptr, 4},
    };
    for (auto &c : cases) {
        const int64_t id = hold(Json{{"floor_seat_id", 4}, {"client_ref", ""}});
        // Used up by this case's single push, so a reply cannot leak into the next case.
        server.scriptOnce("POST", kHeld, c.reply);
        EXPECT_EQ(awaitOrFail(PosHeldSync::pushOne(api, kStore, id)), c.pushed) << c.name;
        const Json r = held(id);
        EXPECT_EQ(r["server_id"], c.serverId) << c.name;
        EXPECT_EQ(r["floor_seat_id"], c.seat) << c.name;
        // The reference formed for the push stays with the row either way.
        EXPECT_EQ(r["client_ref"], "win-hold-" + std::to_string(id)) << c.name;
    }
}

// Of the five rows, three are due: a, b and c. The row with server_id 55 is already sent and the
// one of store 8 belongs to another store.
TEST_F(PosHeldSyncTest, PushAllSkipsARefusedOrDroppedRowAndGoesOn) {
    const int64_t a = hold(Json{{"client_ref", "a"}});
    const int64_t b = hold(Json{{"client_ref", nullptr}});
    const int64_t c = hold(Json{{"client_ref", "c"}, {"server_id", 0}});
    const int64_t sent = hold(Json{{"client_ref", "s"}, {"server_id", 55}});
    hold(Json{{"client_ref", "other"}, {"store_id", 8}});
    // Replies are taken in order: a passes through to the real route, b gets the 422, and c finds
    // no script left and is accepted as usual. That makes two successes out of three requests.
    server.scriptOnce("POST", kHeld, FakeMarketplace::passThrough());
    server.scriptOnce("POST", kHeld, FakeMarketplace::fail(422, "Cart is invalid."));
    EXPECT_EQ(awaitOrFail(PosHeldSync::pushAllUnsynced(api, kStore)), 2);
    EXPECT_TRUE(held(a)["server_id"].is_number());
    EXPECT_TRUE(held(b)["server_id"].is_null());
    // The reference is saved even though the push was refused, so a later attempt sends the same
    // one.
    EXPECT_EQ(held(b)["client_ref"], "win-hold-" + std::to_string(b));
    EXPECT_TRUE(held(c)["server_id"].is_number());
    EXPECT_EQ(held(sent)["server_id"], 55);
    EXPECT_EQ(server.requestsTo("POST", kHeld).size(), 3u);

    // A dropped connection reaches pushOne's caller; pushAll skips the row.
    always("POST", kHeld, dropped());
    EXPECT_THROW(awaitOrFail(PosHeldSync::pushOne(api, kStore, b)), TransportError);
    // Only b is still unsent, so with the connection down the count is 0, and no exception
    // escapes.
    EXPECT_EQ(awaitOrFail(PosHeldSync::pushAllUnsynced(api, kStore)), 0);
    restore("POST", kHeld);
    // The refusal did not mark b as finished; it is tried again on every run until it gets a
    // server id.
    EXPECT_EQ(awaitOrFail(PosHeldSync::pushAllUnsynced(api, kStore)), 1);
    EXPECT_TRUE(held(b)["server_id"].is_number());
}

// True means the server has the bill, not that this call sent it. An unknown local id gives false
// without an error.
TEST_F(PosHeldSyncTest, PushOneOfASentOrMissingRowSendsNothing) {
    const int64_t sent = hold(Json{{"server_id", 12}});
    EXPECT_TRUE(awaitOrFail(PosHeldSync::pushOne(api, kStore, sent)));
    EXPECT_FALSE(awaitOrFail(PosHeldSync::pushOne(api, kStore, 4040)));
    EXPECT_TRUE(server.requestsTo("POST", kHeld).empty());
}

TEST_F(PosHeldSyncTest, PullReadsBothListShapesAlike) {
    // Three of the six entries below cannot be stored: one has no server_id, one has it as text,
    // and one is not an object. They are skipped without spoiling the rest of the list.
    Json noId = bill(0);
    noId.erase("server_id");
    Json textId = bill(0);
    textId["server_id"] = "99";
    // These two cover loose types: covers_entire_table may be 1 or true, and a payload or cart of
    // the wrong kind becomes an empty cart instead of losing the bill.
    Json table = bill(31);
    table["covers_entire_table"] = 1;
    table["floor_seat_id"] = 5;
    table["payload"] = "not an object";
    Json flagged = bill(32);
    flagged["covers_entire_table"] = true;
    flagged["payload"] = Json{{"cart", "no array"}};
    const Json list = Json::array({bill(30), noId, textId, table, flagged, "not an object"});

    // Empties the table before each pull so that both shapes insert from scratch. The local ids
    // are stripped because they may differ between the two runs.
    auto pulled = [&](const Json &data) {
        awaitOrFail(AppDatabase::instance().execute("DELETE FROM held_orders"));
        listReplies(data);
        awaitOrFail(PosHeldSync::pullFromServer(api, kStore));
        sqldb::Rows out = heldRows();
        for (Json &r : out) r.erase("id");
        return out;
    };
    const sqldb::Rows fromArray = pulled(list);
    EXPECT_EQ(pulled(Json{{"data", list}}), fromArray);
    // Bills 30, 31 and 32 remain, in list order.
    ASSERT_EQ(fromArray.size(), 3u);

    // The full row for a plain bill: the cart is unpacked from the payload into text, and false is
    // stored as 0.
    const Json expected = Json{{"store_id", kStore},
                               {"cart_json", R"([{"name":"Dosa"}])"},
                               {"customer_name", "Ravi"},
                               {"customer_phone", "9822222222"},
                               {"note", "window"},
                               {"created_at", "2026-02-28T08:00:00.000Z"},
                               {"server_id", 30},
                               {"client_ref", "hold-7-30"},
                               {"net_payable", 80.5},
                               {"item_count", 1},
                               {"floor_seat_id", nullptr},
                               {"covers_entire_table", 0}};
    EXPECT_EQ(fromArray[0], expected);
    EXPECT_EQ(fromArray[1]["cart_json"], "[]");
    EXPECT_EQ(fromArray[1]["covers_entire_table"], 1);
    EXPECT_EQ(fromArray[1]["floor_seat_id"], 5);
    EXPECT_EQ(fromArray[2]["cart_json"], "[]");
    EXPECT_EQ(fromArray[2]["covers_entire_table"], 1);

    // Anything else is an empty list.
    awaitOrFail(AppDatabase::instance().execute("DELETE FROM held_orders"));
    // An object whose list sits under a key other than "data" is not searched for bills.
    listReplies(Json{{"items", list}});
    awaitOrFail(PosHeldSync::pullFromServer(api, kStore));
    EXPECT_TRUE(heldRows().empty());
}

// The list is the server's whole set: a sent bill it no longer holds (merged or paid
// there, its reply lost) goes here too, and only that one.
TEST_F(PosHeldSyncTest, PullUpdatesByServerIdAndDropsOnlyTheSentBillsTheServerNoLongerHolds) {
    // Matched by server_id although its client_ref differs; the server's values then replace the
    // local note, time and reference.
    const int64_t mine = hold(Json{{"server_id", 30}, {"client_ref", "old"}, {"note", "local note"}});
    const int64_t parcel = hold(Json{{"server_id", 31}});
    // Has the same server id but belongs to store 8, so neither the update nor the removal may
    // touch it.
    const int64_t elsewhere = hold(Json{{"server_id", 30}, {"store_id", 8}});
    listReplies(Json::array({bill(30), bill(32)}));
    awaitOrFail(PosHeldSync::pullFromServer(api, kStore));

    const sqldb::Rows first = heldRows();
    // The updated bill 30, the untouched row of store 8 and the newly inserted bill 32.
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(held(mine)["note"], "window");
    EXPECT_EQ(held(mine)["created_at"], "2026-02-28T08:00:00.000Z");
    EXPECT_EQ(held(mine)["client_ref"], "hold-7-30");
    EXPECT_EQ(held(elsewhere)["note"], "note");
    EXPECT_TRUE(held(parcel).is_null());  // gone from the server, gone here

    // Moving the clock would expose a column stamped with the pull time. Repeating the pull must
    // leave the rows as they were, local ids included.
    env.clock()->advanceMillis(60000);
    awaitOrFail(PosHeldSync::pullFromServer(api, kStore));
    EXPECT_EQ(heldRows(), first);
}

TEST_F(PosHeldSyncTest, PullWithoutCreatedAtStoresThePullTime) {
    Json b = bill(40);
    b.erase("created_at");
    listReplies(Json::array({b}));
    awaitOrFail(PosHeldSync::pullFromServer(api, kStore));
    ASSERT_EQ(heldRows().size(), 1u);
    // The expected time is read after the pull, which works because the test clock moves only when
    // told to.
    EXPECT_EQ(heldRows()[0]["created_at"], time_text::localIso(env.clock()->nowMicros()));
}

// The fake server holds no bill 30, so a failed reply mistaken for an empty list would delete the
// row. An error status is swallowed by the pull, while a lost connection is thrown on to the
// caller of syncWithServer.
TEST_F(PosHeldSyncTest, AFailedPullChangesNothing) {
    hold(Json{{"server_id", 30}});
    const sqldb::Rows before = heldRows();
    server.scriptOnce("GET", kHeld, FakeMarketplace::fail(500, "Down."));
    awaitOrFail(PosHeldSync::pullFromServer(api, kStore));
    EXPECT_EQ(heldRows(), before);
    always("GET", kHeld, dropped());
    EXPECT_THROW(awaitOrFail(PosHeldSync::syncWithServer(api, kStore)), TransportError);
    EXPECT_EQ(heldRows(), before);
}

TEST_F(PosHeldSyncTest, HeldBillsRoundTripThroughTheServer) {
    const int64_t seat = seatOnServer();
    const int64_t id = hold(Json{{"floor_seat_id", seat}});
    awaitOrFail(PosHeldSync::syncWithServer(api, kStore));
    const sqldb::Rows after = heldRows();
    ASSERT_EQ(after.size(), 1u);
    // The row keeps its local id: the pulled bill is joined to the row it came from and not
    // inserted beside it.
    EXPECT_EQ(after[0]["id"], id);
    EXPECT_EQ(after[0]["server_id"], server.store(kStore).heldOrders.at(0)["server_id"]);
    EXPECT_EQ(after[0]["floor_seat_id"], seat);
    // The cart went from text to JSON and back; qty must still read 1.0 and not 1.
    EXPECT_EQ(after[0]["cart_json"], R"([{"name":"Tea","qty":1.0}])");
    EXPECT_EQ(server.store(kStore).openFloorHolds(), 1);
}

// ---- a lost reply ----

TEST_F(PosHeldSyncTest, ALostPushReplyLeavesOneRowThatThePullCompletes) {
    const int64_t id = hold();
    // The server creates the bill but the caller sees a broken connection, so the local row stays
    // without a server id.
    always("POST", kHeld, FakeMarketplace::appliedThenDropped());
    EXPECT_THROW(awaitOrFail(PosHeldSync::pushOne(api, kStore, id)), TransportError);
    restore("POST", kHeld);
    ASSERT_EQ(server.store(kStore).heldOrders.size(), 1u);
    EXPECT_TRUE(held(id)["server_id"].is_null());

    // With no server id to go by, the pull recognises the row by its client_ref and fills in the
    // id. Without that match the same bill would be listed twice.
    awaitOrFail(PosHeldSync::pullFromServer(api, kStore));
    ASSERT_EQ(heldRows().size(), 1u);
    EXPECT_EQ(held(id)["server_id"], server.store(kStore).heldOrders[0]["server_id"]);
}

TEST_F(PosHeldSyncTest, ALostPushReplyIsHealedByTheNextSync) {
    // Starts without a reference, so the push has to form one and save it before the request goes
    // out. Saved only on success, it would be lost with the reply and nothing would link the row
    // to the server's bill.
    const int64_t id = hold(Json{{"client_ref", nullptr}});
    always("POST", kHeld, FakeMarketplace::appliedThenDropped());
    EXPECT_EQ(awaitOrFail(PosHeldSync::pushAllUnsynced(api, kStore)), 0);
    restore("POST", kHeld);
    // The row carries the reference the lost push used, so the sync ends with one row and one bill
    // instead of a duplicate on either side.
    awaitOrFail(PosHeldSync::syncWithServer(api, kStore));
    ASSERT_EQ(heldRows().size(), 1u);
    ASSERT_EQ(server.store(kStore).heldOrders.size(), 1u);
    EXPECT_EQ(held(id)["server_id"], server.store(kStore).heldOrders[0]["server_id"]);
    EXPECT_EQ(held(id)["client_ref"], "win-hold-" + std::to_string(id));
}

TEST_F(PosHeldSyncTest, PushesAndSyncsOfAStoreRunOneAtATime) {
    const int64_t id = hold();
    // Started together, as a hold's own push and the screen's refresh would be.
    QCoro::Task<bool> first = PosHeldSync::pushOne(api, kStore, id);
    QCoro::Task<void> sync = PosHeldSync::syncWithServer(api, kStore);
    // Waits its turn, finds the row already sent and returns true without a request, which is why
    // a single POST is expected below. Overlapping calls could both see an unsent row and post it
    // twice.
    QCoro::Task<bool> second = PosHeldSync::pushOne(api, kStore, id);
    EXPECT_TRUE(awaitOrFail(std::move(first)));
    awaitOrFail(std::move(sync));
    EXPECT_TRUE(awaitOrFail(std::move(second)));
    EXPECT_EQ(server.requestsTo("POST", kHeld).size(), 1u);
    EXPECT_EQ(heldRows().size(), 1u);
    // The pull came after the push: it saw the bill and matched it by its server id.
    const auto log = server.requests();
    // An assertion that stops the test, because the next lines index into the log.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[1].method, "GET");
}

// ---- deletes that did not get through ----

// The create reached the server but its reply did not: the bill, deleted here while it
// had no server id yet, is not pulled back and goes on the server once its id is known.
TEST_F(PosHeldSyncTest, ABillDeletedBeforeItsServerIdCameBackStaysDeleted) {
    const int64_t id = hold();
    // Never pushed before the sync, so it shows that clearing the owed delete does not keep other
    // bills from going out.
    const int64_t kept = hold(Json{{"client_ref", "hold-7-2"}});
    always("POST", kHeld, FakeMarketplace::appliedThenDropped());
    EXPECT_THROW(awaitOrFail(PosHeldSync::pushOne(api, kStore, id)), TransportError);
    restore("POST", kHeld);
    ASSERT_EQ(server.store(kStore).heldOrders.size(), 1u);
    ASSERT_TRUE(held(id)["server_id"].is_null());

    // Returns true although the server still holds the bill. With no server id to delete by, the
    // bill's client_ref is noted as owed.
    EXPECT_TRUE(awaitOrFail(PosHeldSync::deleteHeldBill(api, kStore, id)));
    EXPECT_TRUE(held(id).is_null());
    // The sync finds the server id behind the noted reference, deletes that bill there and sends
    // the other one.
    awaitOrFail(PosHeldSync::syncWithServer(api, kStore));
    ASSERT_EQ(heldRows().size(), 1u);
    EXPECT_EQ(heldRows()[0]["id"], kept);
    ASSERT_EQ(server.store(kStore).heldOrders.size(), 1u);  // the one still held
    EXPECT_EQ(server.store(kStore).heldOrders[0]["client_ref"], "hold-7-2");
    EXPECT_TRUE(awaitOrFail(PosHeldSync::pendingDeletes(kStore)).empty());
    // The entry itself is gone once nothing is owed, rather than left behind as an empty list.
    EXPECT_EQ(awaitOrFail(AppDatabase::getMeta(PosHeldSync::pendingDeleteRefKey(kStore))), std::nullopt);
}

// A bill that never left this computer owes the server nothing; one the server has is
// deleted there at once, or owed when that fails.
TEST_F(PosHeldSyncTest, DeletingAHeldBill) {
    // Without a client_ref no push was ever attempted, so the server cannot know the bill: no
    // request is made and nothing is noted.
    const int64_t local = hold(Json{{"client_ref", nullptr}});
    EXPECT_TRUE(awaitOrFail(PosHeldSync::deleteHeldBill(api, kStore, local)));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(awaitOrFail(AppDatabase::getMeta(PosHeldSync::pendingDeleteRefKey(kStore))), std::nullopt);

    const int64_t sent = hold(Json{{"client_ref", "hold-7-5"}});
    ASSERT_TRUE(awaitOrFail(PosHeldSync::pushOne(api, kStore, sent)));
    const int64_t serverId = held(sent)["server_id"].get<int64_t>();
    const std::string deletePath = storePath("/pos/held-orders/" + std::to_string(serverId) + "/delete");
    // Fails once, so the retry during the sync below reaches the working route.
    server.scriptOnce("POST", deletePath, FakeMarketplace::fail(500, "Down."));
    // The local row goes regardless of the server's answer; false reports that the server's part
    // is still owed.
    EXPECT_FALSE(awaitOrFail(PosHeldSync::deleteHeldBill(api, kStore, sent)));
    EXPECT_TRUE(held(sent).is_null());
    EXPECT_EQ(awaitOrFail(PosHeldSync::pendingDeletes(kStore)), std::vector<int64_t>{serverId});
    awaitOrFail(PosHeldSync::syncWithServer(api, kStore));
    EXPECT_TRUE(server.store(kStore).heldOrders.empty());
    EXPECT_TRUE(heldRows().empty());
    EXPECT_FALSE(awaitOrFail(PosHeldSync::deleteHeldBill(api, kStore, 4242)));  // no such row
}

TEST_F(PosHeldSyncTest, AnOwedDeleteIsNotPulledBackAndGoesOutAtTheNextSync) {
    const int64_t id = hold();
    ASSERT_TRUE(awaitOrFail(PosHeldSync::pushOne(api, kStore, id)));
    const int64_t serverId = held(id)["server_id"].get<int64_t>();
    const std::string deletePath = storePath("/pos/held-orders/" + std::to_string(serverId) + "/delete");

    // The sale screen deletes the bill; its server delete fails once.
    server.scriptOnce("POST", deletePath, FakeMarketplace::fail(500, "Down."));
    EXPECT_FALSE(awaitOrFail(PosHeldSync::deleteOnServer(api, kStore, serverId)));
    // deleteOnServer works on the server's side and the list of owed ids, so the local row is
    // removed here as a separate step.
    awaitOrFail(AppDatabase::instance().remove("held_orders", "id = ?", sqldb::args(id)));
    EXPECT_EQ(awaitOrFail(PosHeldSync::pendingDeletes(kStore)), std::vector<int64_t>{serverId});
    // Owed ids are stored as a JSON array in text form; for server id 12 that would be "[12]".
    EXPECT_EQ(awaitOrFail(AppDatabase::getMeta(PosHeldSync::pendingDeleteKey(kStore))),
              std::optional<std::string>("[" + std::to_string(serverId) + "]"));

    // The server still lists the bill at this point. The pull has to leave out owed ids, or the
    // deleted bill would reappear on the screen.
    awaitOrFail(PosHeldSync::pullFromServer(api, kStore));
    EXPECT_TRUE(heldRows().empty());

    awaitOrFail(PosHeldSync::syncWithServer(api, kStore));
    EXPECT_TRUE(server.store(kStore).heldOrders.empty());
    // The failed attempt and the retry made by the sync; the pull in between sent no delete.
    EXPECT_EQ(server.requestsTo("POST", deletePath).size(), 2u);
    EXPECT_TRUE(awaitOrFail(PosHeldSync::pendingDeletes(kStore)).empty());
    EXPECT_TRUE(heldRows().empty());
}

// A 404 settles the debt as well as a success does, since the bill is gone either way. Other
// errors keep the id for the next sync, and even a dropped delete does not make the sync itself
// throw.
TEST_F(PosHeldSyncTest, OwedDeletesAreDroppedOnOkOr404Only) {
    struct Case {
        const char *name;
        FakeMarketplace::Script reply;
        bool kept;
    } cases[] = {
        {"ok", FakeMarketplace::ok(Json::object()), false},
        {"not found", FakeMarketplace::fail(404, "Held order not found."), false},
        {"refused", FakeMarketplace::fail(422, "Seat is locked."), true},
        {"server error", FakeMarketplace::fail(500, "Down."), true},
        {"dropped", dropped(), true},
    };
    for (auto &c : cases) {
        awaitOrFail(PosHeldSync::recordPendingDelete(kStore, 501));
        awaitOrFail(PosHeldSync::recordPendingDelete(kStore, 501));  // once only
        always("POST", storePath("/pos/held-orders/501/delete"), c.reply);
        awaitOrFail(PosHeldSync::syncWithServer(api, kStore));
        // Compares the whole list, so a kept id must appear exactly once although it was recorded
        // twice.
        EXPECT_EQ(awaitOrFail(PosHeldSync::pendingDeletes(kStore)),
                  c.kept ? std::vector<int64_t>{501} : std::vector<int64_t>{})
            << c.name;
        // Clears the ids kept by this case, which would otherwise still be owed in the next one.
        awaitOrFail(AppDatabase::instance().execute("DELETE FROM sync_meta"));
    }
}

// The bills are put straight into the server's list with no local row, as the call needs nothing
// but the server id.
TEST_F(PosHeldSyncTest, DeleteOnServer) {
    struct Case {
        const char *name;
        std::optional<FakeMarketplace::Script> reply;  // none: the route answers
        bool gone;
    } cases[] = {
        {"deleted", std::nullopt, true},
        {"unknown", FakeMarketplace::fail(404, "Held order not found."), true},
        {"refused", FakeMarketplace::fail(422, "No."), false},
        {"dropped", dropped(), false},
    };
    for (auto &c : cases) {
        // A fresh id per case gives each its own delete path, so a reply scripted for one case
        // cannot answer another.
        const Json b = bill(server.nextServerId());
        server.store(kStore).heldOrders.push_back(b);
        const int64_t serverId = b["server_id"].get<int64_t>();
        if (c.reply) always("POST", storePath("/pos/held-orders/" + std::to_string(serverId) + "/delete"), *c.reply);
        EXPECT_EQ(awaitOrFail(PosHeldSync::deleteOnServer(api, kStore, serverId)), c.gone) << c.name;
        const auto owed = awaitOrFail(PosHeldSync::pendingDeletes(kStore));
        // Looks for this id alone because the list grows: the refused id is still owed when the
        // dropped case runs.
        EXPECT_EQ(std::find(owed.begin(), owed.end(), serverId) != owed.end(), !c.gone) << c.name;
    }
}

} // namespace pos_held_sync_test

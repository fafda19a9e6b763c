/*
 * Checks how the server's floor is copied into the local floor_tables and floor_seats rows, and
 * how the choice of workspace travels both ways. A test either fills the fake server or scripts
 * its reply, runs pull() and then reads the database and the settings back. Pulls replace the
 * store's earlier rows as one unit, so several tests pull once to have something that a later pull
 * must replace or leave alone. Seat and table ids are chosen by hand where the rules about odd,
 * repeated or foreign ids are at stake.
 */
#include "core/utils/time_text.h"
#include "features/store/pos/floor/pos_floor_sync.h"
#include "features/store/pos/pos_mirror_fixture.h"
#include "features/store/pos/settings/pos_settings_service.h"

namespace pos_floor_sync_test {

using namespace pos_mirror_test;

namespace {

const std::string kFloor = storePath("/pos/floor");

class PosFloorSyncTest : public MirrorTest {
protected:
    // Sorted by id so that tests can compare whole lists and use fixed indexes.
    sqldb::Rows tables() { return rows("SELECT * FROM floor_tables ORDER BY id"); }
    sqldb::Rows seats() { return rows("SELECT * FROM floor_seats ORDER BY id"); }
    Json seat(int64_t id) { return row("floor_seats", id); }
    std::string workspace() { return awaitOrFail(PosSettingsService::instance().load(kStore)).holdWorkspace; }
    // Loads the settings first and changes one field, so that saving doesn't reset the others.
    void setWorkspace(const std::string &w) {
        PosSettings s = awaitOrFail(PosSettingsService::instance().load(kStore));
        s.holdWorkspace = w;
        awaitOrFail(PosSettingsService::instance().save(kStore, s));
    }
    void snapshotReplies(const Json &data) { server.script("GET", kFloor, FakeMarketplace::ok(data)); }
    void pull() { awaitOrFail(PosFloorSync::pullFromServer(api, kStore)); }

    // The id is taken as Json, not as a number, so that tests can send text, fractions and flags.
    static Json seatOf(Json id, const std::string &name) { return Json{{"id", std::move(id)}, {"name", name}}; }
    static Json tableOf(Json id, const std::string &name, Json seatList) {
        return Json{{"id", std::move(id)}, {"name", name}, {"seats", std::move(seatList)}};
    }
};

} // namespace

TEST_F(PosFloorSyncTest, PullMirrorsTheServersFloor) {
    const Json t1 = server.addFloorTable(kStore, "T1", "Indoor", 3);
    const Json t2 = server.addFloorTable(kStore, "T2", "Patio", 2);
    const Json &s = t1["seats"];
    const Json &u = t2["seats"];
    auto &bills = server.store(kStore).heldOrders;
    // An ordinary bill on one seat of T1: the seats beside it must stay empty.
    bills.push_back(Json{{"server_id", 801}, {"floor_seat_id", s[1]["id"]}, {"net_payable", 240.0},
                         {"item_count", 3}, {"customer_name", "Ravi"}, {"covers_entire_table", false}});
    // A bill for the whole of T2, held by its first seat: the second seat must show as taken too.
    bills.push_back(Json{{"server_id", 802}, {"floor_seat_id", u[0]["id"]}, {"net_payable", 99.0},
                         {"item_count", 1}, {"customer_name", "Meera"}, {"covers_entire_table", true}});
    // Starts from the value the server does not hold, so the change to "list" at the end can only
    // come from the pull.
    setWorkspace("floor");
    pull();

    const sqldb::Rows ts = tables();
    ASSERT_EQ(ts.size(), 2u);
    // Compared exactly with the stored stamp, so the clock must give the same text here as it did
    // during the pull.
    const std::string syncedAt = time_text::nowLocalIso();
    // Compares the entire row: a column added to the table has to be added here as well.
    EXPECT_EQ(ts[0], (Json{{"id", t1["id"]}, {"store_id", kStore}, {"name", "T1"}, {"zone", "Indoor"},
                           {"sort_order", 0}, {"is_active", 1}, {"synced_at", syncedAt}}));
    ASSERT_EQ(seats().size(), 5u);

    const Json empty = seat(s[0]["id"].get<int64_t>());
    EXPECT_EQ(empty, (Json{{"id", s[0]["id"]}, {"store_id", kStore}, {"floor_table_id", t1["id"]}, {"name", "1"},
                           {"label", "T1-1"}, {"sort_order", 0}, {"is_active", 1}, {"status", "empty"},
                           {"held_server_id", nullptr}, {"held_net_payable", nullptr}, {"held_item_count", nullptr},
                           {"held_customer_name", nullptr}, {"covers_entire_table", 0},
                           {"is_table_bill_mirror", 0}, {"synced_at", syncedAt}}));
    const Json taken = seat(s[1]["id"].get<int64_t>());
    EXPECT_EQ(taken["status"], "occupied");
    EXPECT_EQ(taken["held_server_id"], 801);
    EXPECT_EQ(taken["held_net_payable"], 240.0);
    EXPECT_EQ(taken["held_item_count"], 3);
    EXPECT_EQ(taken["held_customer_name"], "Ravi");
    EXPECT_EQ(taken["covers_entire_table"], 0);

    const Json billing = seat(u[0]["id"].get<int64_t>());
    // A whole-table bill shows this fixed text in place of the customer's name, Meera.
    EXPECT_EQ(billing["held_customer_name"], "Table bill");
    EXPECT_EQ(billing["covers_entire_table"], 1);
    EXPECT_EQ(billing["is_table_bill_mirror"], 0);
    // The other seat of T2 points to the same bill, 802, but carries no amount, so the 99.0 stands
    // on one seat only.
    const Json mirror = seat(u[1]["id"].get<int64_t>());
    EXPECT_EQ(mirror["status"], "occupied");
    EXPECT_EQ(mirror["is_table_bill_mirror"], 1);
    EXPECT_EQ(mirror["held_server_id"], 802);
    EXPECT_TRUE(mirror["held_net_payable"].is_null());

    // The server's workspace ("list") comes back into the settings.
    EXPECT_EQ(workspace(), "list");
}

TEST_F(PosFloorSyncTest, SnapshotShapesAndTheWorkspace) {
    const Json floor = Json::array({tableOf(1, "A", Json::array({seatOf(11, "1")}))});
    // The last two cases begin at "floor" to show the fall back to "list". A missing workspace and
    // "Floor" with a capital both end there, so the match is exact.
    struct Case {
        const char *name;
        Json data;
        std::string before, after;
    } cases[] = {
        {"tables at the top", Json{{"hold_workspace", "floor"}, {"tables", floor}}, "list", "floor"},
        {"tables under data", Json{{"data", Json{{"hold_workspace", "floor"}, {"tables", floor}}}}, "list", "floor"},
        {"no workspace", Json{{"tables", floor}}, "floor", "list"},
        {"another word", Json{{"hold_workspace", "Floor"}, {"tables", floor}}, "floor", "list"},
    };
    for (auto &c : cases) {
        setWorkspace(c.before);
        snapshotReplies(c.data);
        pull();
        EXPECT_EQ(workspace(), c.after) << c.name;
        EXPECT_EQ(tables().size(), 1u) << c.name;
        EXPECT_EQ(seats().size(), 1u) << c.name;
    }
    // Tables that are no array, and seats that are none: an empty floor.
    snapshotReplies(Json{{"tables", Json{{"1", "A"}}}});
    // The loop left one table behind, so an empty result shows that this pull removed it.
    pull();
    EXPECT_TRUE(tables().empty());
    snapshotReplies(Json{{"tables", Json::array({Json{{"id", 1}, {"name", "A"}, {"seats", "x"}}})}});
    pull();
    EXPECT_EQ(tables().size(), 1u);
    EXPECT_TRUE(seats().empty());
}

TEST_F(PosFloorSyncTest, SeatValues) {
    Json mirrorAsNumber = seatOf(12, "2");
    // The number 1 isn't accepted as true for this field and is stored as 0, whereas
    // covers_entire_table below does accept it.
    mirrorAsNumber["is_table_bill_mirror"] = 1;
    Json coveringByNumber = seatOf(13, "3");
    coveringByNumber["held_order"] = Json{{"id", 70}, {"customer_name", "Ravi"}, {"covers_entire_table", 1}};
    coveringByNumber["status"] = "occupied";
    // Each odd value has its own outcome: the missing name becomes empty text, the label 5 becomes
    // "5", 2.7 is cut to 2, and a held order that is no object counts as none.
    Json noName = Json{{"id", 14}, {"label", 5}, {"sort_order", 2.7}, {"held_order", "not an object"}};
    snapshotReplies(Json{{"tables", Json::array({tableOf(1, "A", Json::array({mirrorAsNumber, coveringByNumber, noName}))})}});
    pull();

    EXPECT_EQ(seat(12)["is_table_bill_mirror"], 0);
    EXPECT_EQ(seat(13)["held_customer_name"], "Table bill");
    EXPECT_EQ(seat(13)["covers_entire_table"], 1);
    // The held order has no server_id, so its id is used instead.
    EXPECT_EQ(seat(13)["held_server_id"], 70);
    // An amount the server didn't send stays null and doesn't turn into 0.
    EXPECT_TRUE(seat(13)["held_net_payable"].is_null());
    EXPECT_EQ(seat(14)["name"], "");
    EXPECT_EQ(seat(14)["label"], "5");
    EXPECT_EQ(seat(14)["sort_order"], 2);
    EXPECT_EQ(seat(14)["status"], "empty");
    EXPECT_TRUE(seat(14)["held_server_id"].is_null());
}

TEST_F(PosFloorSyncTest, IdsThatAreNoWholeNumberAreLeftOutAndRepeatsKeepTheFirst) {
    // Rows of store 8. The snapshot uses ids 2 and 21 as well and takes them over for this store;
    // table 90 isn't in it and must survive.
    insert("floor_tables", Json{{"id", 2}, {"store_id", 8}, {"name", "Theirs"}, {"synced_at", "t"}});
    insert("floor_seats", Json{{"id", 21}, {"store_id", 8}, {"floor_table_id", 2}, {"name", "x"}, {"synced_at", "t"}});
    insert("floor_tables", Json{{"id", 90}, {"store_id", 8}, {"name", "Kept"}, {"synced_at", "t"}});
    const Json list = Json::array({
        tableOf(1, "A", Json::array({seatOf(11, "1"), seatOf(11, "again"), seatOf("12", "text id")})),
        tableOf(2, "B", Json::array({seatOf(21, "1"), seatOf(11, "elsewhere"), seatOf(22.5, "half")})),
        tableOf("5", "text", Json::array({seatOf(51, "1")})),
        tableOf(6.0, "whole real", Json::array({seatOf(61.0, "1")})),
        Json{{"name", "no id"}, {"seats", Json::array({seatOf(71, "1"), seatOf(90, "x")})}},
        tableOf(true, "flag", Json::array()),
    });
    snapshotReplies(Json{{"tables", list}});
    pull();

    std::vector<std::pair<int64_t, int64_t>> stored;
    for (const Json &t : tables()) stored.emplace_back(t["id"].get<int64_t>(), t["store_id"].get<int64_t>());
    // Table "5" is left out because its id is text, and the flag and the table without an id go
    // too. 6.0 is a whole number and is stored as 6.
    EXPECT_EQ(stored, (std::vector<std::pair<int64_t, int64_t>>{{1, kStore}, {2, kStore}, {6, kStore}, {90, 8}}));
    std::vector<std::pair<int64_t, int64_t>> seatTables;
    for (const Json &s : seats()) seatTables.emplace_back(s["id"].get<int64_t>(), s["floor_table_id"].get<int64_t>());
    // A seat goes with its table, so 51, 71 and 90 are missing. Seat 11 is repeated both in its
    // own table and in table 2: ids are unique across the snapshot, and the first one wins.
    EXPECT_EQ(seatTables, (std::vector<std::pair<int64_t, int64_t>>{{11, 1}, {21, 2}, {61, 6}}));
    EXPECT_EQ(seat(11)["name"], "1");
    EXPECT_EQ(seat(21)["store_id"], kStore);
}

TEST_F(PosFloorSyncTest, AFailedPullLeavesRowsAndSettings) {
    snapshotReplies(Json{{"hold_workspace", "floor"}, {"tables", Json::array({tableOf(1, "A", Json::array({seatOf(11, "1")}))})}});
    pull();
    const sqldb::Rows ts = tables(), ss = seats();
    // An error status and a 200 whose status is false are treated alike: the pull returns without
    // throwing and writes nothing.
    for (auto reply : {FakeMarketplace::fail(500, "Down."), FakeMarketplace::fail(401, "Unauthenticated."),
                       FakeMarketplace::json(200, Json{{"status", false}})}) {
        server.scriptOnce("GET", kFloor, reply);
        pull();
        EXPECT_EQ(tables(), ts);
        EXPECT_EQ(seats(), ss);
        EXPECT_EQ(workspace(), "floor");
    }
    // A lost connection differs from a refusal: it reaches the caller as an exception, though the
    // rows are kept here too.
    always("GET", kFloor, dropped());
    EXPECT_THROW(pull(), TransportError);
    EXPECT_EQ(tables(), ts);
}

TEST_F(PosFloorSyncTest, AFailingInsertRollsTheWholePullBack) {
    snapshotReplies(Json{{"tables", Json::array({tableOf(1, "A", Json::array({seatOf(11, "1")}))})}});
    pull();
    const sqldb::Rows ts = tables(), ss = seats();
    // The trigger lets seat 21 in and refuses seat 99, so one bad seat has to undo a snapshot that
    // is otherwise good.
    awaitOrFail(AppDatabase::instance().execute(
        "CREATE TRIGGER refuse_seat BEFORE INSERT ON floor_seats WHEN NEW.id = 99 BEGIN SELECT RAISE(ABORT, 'no'); END"));
    snapshotReplies(Json{{"tables", Json::array({tableOf(2, "B", Json::array({seatOf(21, "1"), seatOf(99, "2")}))})}});
    EXPECT_THROW(pull(), sqldb::SqlError);
    // Table 1 is back and table 2 is absent: neither the removal nor the new rows outlive the
    // failure.
    EXPECT_EQ(tables(), ts);
    EXPECT_EQ(seats(), ss);
}

TEST_F(PosFloorSyncTest, PushHoldWorkspace) {
    const std::string path = storePath("/pos/floor/settings");
    // Whatever isn't exactly "floor" is sent as "list", including a different case, a leading
    // space and empty text.
    for (const auto &[given, sent] : std::vector<std::pair<std::string, std::string>>{
             {"floor", "floor"}, {"list", "list"}, {"Floor", "list"}, {"", "list"}, {" floor", "list"}}) {
        // Forgets the earlier passes, so the count of one below belongs to this push alone.
        server.clearRequests();
        EXPECT_TRUE(awaitOrFail(PosFloorSync::pushHoldWorkspace(api, given, kStore))) << given;
        const auto sentBodies = bodies("POST", path);
        ASSERT_EQ(sentBodies.size(), 1u);
        // Compared as text, so an extra key in the body would fail too.
        EXPECT_EQ(sentBodies[0].dump(), R"({"hold_workspace":")" + sent + R"("})") << given;
        EXPECT_EQ(server.store(kStore).holdWorkspace, sent);
    }
    server.scriptOnce("POST", path, FakeMarketplace::fail(422, "No."));
    // A refusal comes back as false, not as an exception.
    EXPECT_FALSE(awaitOrFail(PosFloorSync::pushHoldWorkspace(api, "floor", kStore)));
    EXPECT_EQ(workspace(), "list");  // the local settings are the caller's
}

} // namespace pos_floor_sync_test

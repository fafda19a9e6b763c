// The fake marketplace's floor management, which the demo serves too: every change
// shows in the next snapshot, and a seat with a held bill is never removed.
#include "pos_mirror_fixture.h"

#include <map>

namespace pos_fake_floor_test {

using namespace pos_mirror_test;

namespace {

// Changes tables and seats through the client's API and compares the next snapshot with the whole
// expected floor, so an unwanted extra table or seat fails as well as a missing one. Held bills
// are put straight into the fake's store, which lets a test choose their seats, totals and notes.
// The steps inside a test build on each other: ids come from earlier replies or from the store,
// and seat numbers depend on the seats added and removed before. The last test reads only the
// seeded demo data.
class FakeFloorTest : public MirrorTest {
protected:
    ApiResponse call(QCoro::Task<ApiResponse> task) { return awaitOrFail(std::move(task)); }
    // The snapshot's tables by name: their seat names in floor order.
    std::map<std::string, std::vector<std::string>> snapshot() {
        std::map<std::string, std::vector<std::string>> out;
        const ApiResponse snap = call(api.posFloorSnapshot(kStore));
        for (const Json &t : (*snap.data)["tables"]) {
            // The entry is made before its seats are read, so a table without seats still appears,
            // with an empty list. The map sorts by table name; only the seat order is compared as
            // sent.
            auto &seats = out[t["name"].get<std::string>()];
            for (const Json &s : t["seats"]) seats.push_back(s["name"].get<std::string>());
        }
        return out;
    }
    using Floor = std::map<std::string, std::vector<std::string>>;
};

} // namespace

TEST_F(FakeFloorTest, TablesAreCreatedSeededUpdatedAndRemoved) {
    // A name of blanks counts as no name, and no table may come of it: the snapshot below holds T9
    // alone.
    EXPECT_EQ(call(api.posFloorCreateTable(kStore, Json{{"name", "  "}})).statusCode, 422);
    const ApiResponse made = call(api.posFloorCreateTable(kStore, Json{{"name", "T9"}, {"zone", "Patio"}}));
    ASSERT_TRUE(made.ok);
    const int64_t id = (*made.data)["id"].get<int64_t>();
    EXPECT_EQ(snapshot(), (Floor{{"T9", {}}}));

    EXPECT_TRUE(call(api.posFloorSeedSeats(kStore, Json{{"floor_table_id", id}, {"seat_count", 2}})).ok);
    EXPECT_TRUE(call(api.posFloorSeedSeats(kStore, Json{{"floor_table_id", id}, {"seat_count", 2}})).ok);  // a total
    EXPECT_EQ(snapshot(), (Floor{{"T9", {"1", "2"}}}));
    // 51 seats are too many for one table. An unknown table also gives 422 here, unlike the 404 of
    // the update route.
    EXPECT_EQ(call(api.posFloorSeedSeats(kStore, Json{{"floor_table_id", id}, {"seat_count", 51}})).statusCode, 422);
    EXPECT_EQ(call(api.posFloorSeedSeats(kStore, Json{{"floor_table_id", id + 999}, {"seat_count", 2}})).statusCode,
              422);

    // The server sets the seats itself and says so.
    const ApiResponse grown =
        call(api.posFloorUpdateTable(kStore, id, Json{{"name", "T10"}, {"zone", ""}, {"seat_count", 3}}));
    ASSERT_TRUE(grown.ok);
    // From 2 seats to 3: one added, none removed, and the new seat takes the next number as its
    // name.
    EXPECT_EQ((*grown.data)["seat_stats"], (Json{{"added", 1}, {"removed", 0}, {"total", 3}}));
    EXPECT_EQ(snapshot(), (Floor{{"T10", {"1", "2", "3"}}}));
    const ApiResponse snap = call(api.posFloorSnapshot(kStore));
    // The empty zone sent in the update comes back as null, not as an empty string.
    EXPECT_TRUE((*snap.data)["tables"][0]["zone"].is_null());

    // Or leaves them to the client.
    server.store(kStore).floorUpdateSetsSeats = false;
    const ApiResponse named = call(api.posFloorUpdateTable(kStore, id, Json{{"name", "T10"}, {"seat_count", 1}}));
    ASSERT_TRUE(named.ok);
    // With the flag off the reply has no seat_stats and the requested count of 1 changes nothing:
    // all three seats stay.
    EXPECT_FALSE(json_util::has(*named.data, "seat_stats"));
    EXPECT_EQ(snapshot(), (Floor{{"T10", {"1", "2", "3"}}}));

    // Index 2 is the seat named "3". Its id has to be read now, while the seat is still in the
    // store.
    const int64_t third = server.store(kStore).floorTables[0]["seats"][2]["id"].get<int64_t>();
    EXPECT_TRUE(call(api.posFloorDeactivateSeat(kStore, third)).ok);
    EXPECT_EQ(call(api.posFloorDeactivateSeat(kStore, third)).statusCode, 404);
    EXPECT_EQ(snapshot(), (Floor{{"T10", {"1", "2"}}}));

    EXPECT_TRUE(call(api.posFloorDeactivateTable(kStore, id)).ok);
    // The removed table takes its two remaining seats with it, and its id is unknown to a later
    // update.
    EXPECT_EQ(snapshot(), Floor{});
    EXPECT_EQ(call(api.posFloorUpdateTable(kStore, id, Json{{"name", "T"}})).statusCode, 404);
}

TEST_F(FakeFloorTest, SeatsWithABillStay) {
    const Json table = server.addFloorTable(kStore, "T1", "", 3);
    const int64_t id = table["id"].get<int64_t>();
    // These two fields are enough for the seat to count as taken; the third seat is used so that
    // the shrink below must pass over it.
    server.store(kStore).heldOrders.push_back(Json{{"server_id", 5}, {"floor_seat_id", table["seats"][2]["id"]}});
    EXPECT_EQ(call(api.posFloorDeactivateSeat(kStore, table["seats"][2]["id"].get<int64_t>())).statusCode, 422);
    // One held seat blocks the whole table, although the other two are free.
    EXPECT_EQ(call(api.posFloorDeactivateTable(kStore, id)).statusCode, 422);
    const ApiResponse shrunk = call(api.posFloorUpdateTable(kStore, id, Json{{"name", "T1"}, {"seat_count", 1}}));
    // Going from 3 seats to 1 removes 2. The free seats "1" and "2" go and the held "3" stays, so
    // the seat kept is not simply the first.
    EXPECT_EQ((*shrunk.data)["seat_stats"]["removed"], 2);
    EXPECT_EQ(snapshot(), (Floor{{"T1", {"3"}}}));
}

// The notes the app writes on held bills (total, line count, seat) stay true through
// the server's merge, move and split, as the held list shows them.
TEST_F(FakeFloorTest, ABillsNoteFollowsItsMergeMoveAndSplit) {
    const Json table = server.addFloorTable(kStore, "T1", "", 4);
    // Counts from 0, while the names in the notes count from 1: seat(0) is T1-1.
    const auto seat = [&](int i) { return table["seats"][i]["id"].get<int64_t>(); };
    const auto line = [](double total) { return Json{{"product_name", "Item"}, {"qty", 1.0}, {"total", total}}; };
    // The total and the note are taken as given, not worked out from the cart, so each call must
    // pass figures that agree with its lines, such as 100 + 50 = 150 with 2 items.
    const auto held = [&](int64_t serverId, int at, Json cart, double net, const char *note) {
        server.store(kStore).heldOrders.push_back(Json{{"server_id", serverId},
                                                       {"floor_seat_id", seat(at)},
                                                       {"covers_entire_table", false},
                                                       {"payload", Json{{"cart", cart}}},
                                                       {"net_payable", net},
                                                       {"item_count", cart.size()},
                                                       {"note", note}});
    };
    held(51, 0, Json::array({line(100), line(50)}), 150, "₹150.00 (2 items) · T1-1");
    held(52, 1, Json::array({line(40)}), 40, "₹40.00 (1 items) · T1-2");
    const auto noteOf = [&](int64_t serverId) {
        for (const Json &b : server.store(kStore).heldOrders)
            if (b["server_id"] == serverId) return b["note"].get<std::string>();
        // A marker instead of a failure, so that a test can expect a bill to have disappeared.
        return std::string("(gone)");
    };

    // The first seat's bill goes into the second's: 150 + 40 = 190 and 2 + 1 = 3 lines. Bill 51
    // keeps its id and seat, and 52 is removed.
    ASSERT_TRUE(call(api.posFloorMerge(kStore, seat(1), seat(0))).ok);
    EXPECT_EQ(noteOf(51), "₹190.00 (3 items) · T1-1");
    EXPECT_EQ(noteOf(52), "(gone)");

    // A move changes only the seat in the note; total and line count stay.
    ASSERT_TRUE(call(api.posFloorTransfer(kStore, seat(0), seat(2))).ok);
    EXPECT_EQ(noteOf(51), "₹190.00 (3 items) · T1-3");

    // Index 0 picks the line of 100. Bill 51 keeps 50 + 40 = 90 with 2 lines, and the reply
    // carries the id of the new bill on the fourth seat.
    const ApiResponse split = call(api.posFloorSplit(kStore, seat(2), {0}, seat(3)));
    ASSERT_TRUE(split.ok);
    EXPECT_EQ(noteOf(51), "₹90.00 (2 items) · T1-3");
    EXPECT_EQ(noteOf((*split.data)["server_id"].get<int64_t>()), "₹100.00 (1 items) · T1-4");
}

TEST_F(FakeFloorTest, TheDemosSecondStoreIsARestaurant) {
    FakeMarketplace demo;
    demo.seedDemoCatalog(20);
    demo.seedDemoRestaurant();
    const int64_t second = demo.storeIds()[1];
    const FakeMarketplace::Store &s = demo.store(second);
    EXPECT_EQ(s.holdWorkspace, "floor");
    EXPECT_GE(s.floorTables.size(), 5u);
    ASSERT_GE(s.heldOrders.size(), 2u);
    for (const Json &bill : s.heldOrders) {
        EXPECT_FALSE(bill["payload"]["cart"].empty());
        double sum = 0;
        for (const Json &line : bill["payload"]["cart"]) sum += line["total"].get<double>();
        // A seeded bill must add up like a real one: its net is the sum of its line totals.
        EXPECT_DOUBLE_EQ(bill["net_payable"].get<double>(), sum);
        EXPECT_FALSE(bill["note"].get<std::string>().empty());
    }
    // This seeding gives the first store no tables, so the two demo layouts stay in separate
    // stores.
    EXPECT_TRUE(demo.store(demo.storeIds()[0]).floorTables.empty());
}

} // namespace pos_fake_floor_test

// The fake marketplace's held-order, estimate and floor routes, which the demo serves too.
#include "pos_mirror_fixture.h"

namespace pos_fake_bills_test {

using namespace pos_mirror_test;

namespace {

// Drives the fake marketplace through the client's own API and checks both the replies and the
// state the fake keeps. The held-order and estimate tests follow a bill in order: create it, send
// the same create again, list it, then delete or cancel it, so each later expectation rests on the
// rows left by the earlier calls. The fixture's server is also read and changed directly between
// calls, to compare its counters or to set a status. The floor test uses a second marketplace for
// the seeded demo data.
class FakeBillsTest : public MirrorTest {
protected:
    ApiResponse call(QCoro::Task<ApiResponse> task) { return awaitOrFail(std::move(task)); }
    static Json heldBody(const std::string &ref, Json seat = nullptr) {
        Json b = Json{{"payload", Json{{"cart", Json::array()}}}, {"customer_name", "Asha"}, {"net_payable", 10.0},
                      {"item_count", 0}, {"client_ref", ref}};
        // Without a seat the key is left out, not sent as null; the parcel bill below relies on
        // this.
        if (!seat.is_null()) b["floor_seat_id"] = seat;
        return b;
    }
};

} // namespace

TEST_F(FakeBillsTest, HeldOrders) {
    const Json table = server.addFloorTable(kStore, "T1", "Indoor", 2);
    const int64_t seat = table["seats"][0]["id"].get<int64_t>();

    const ApiResponse first = call(api.posHeldCreate(kStore, heldBody("r1", seat)));
    ASSERT_TRUE(first.ok);
    EXPECT_TRUE((*first.data)["server_id"].is_number());
    EXPECT_EQ((*first.data)["floor_seat_id"], seat);
    // The same client_ref comes again, as after a lost reply: the server answers with the first
    // bill's id and adds no row, which the list size of 2 confirms.
    const ApiResponse again = call(api.posHeldCreate(kStore, heldBody("r1", seat)));
    EXPECT_EQ((*again.data)["server_id"], (*first.data)["server_id"]);
    const ApiResponse parcel = call(api.posHeldCreate(kStore, heldBody("r2")));
    EXPECT_NE((*parcel.data)["server_id"], (*first.data)["server_id"]);
    EXPECT_FALSE(parcel.data->contains("floor_seat_id"));
    // No seat has this id, so the hold is refused and r3 must not turn up in the list.
    const ApiResponse badSeat = call(api.posHeldCreate(kStore, heldBody("r3", 424242)));
    EXPECT_EQ(badSeat.statusCode, 422);

    // Two bills are held but only r1 sits on a seat, so the count is 1, and the shift route must
    // report the same number.
    EXPECT_EQ(server.store(kStore).openFloorHolds(), 1);
    EXPECT_EQ((*call(api.posShiftCurrent(kStore)).data)["open_floor_holds"], 1);
    const ApiResponse list = call(api.posHeldList(kStore));
    ASSERT_TRUE(list.ok);
    ASSERT_EQ((*list.data)["value"].size(), 2u);
    EXPECT_EQ((*list.data)["value"][0]["client_ref"], "r1");
    EXPECT_EQ((*list.data)["value"][0]["payload"], (Json{{"cart", Json::array()}}));

    const int64_t id = (*first.data)["server_id"].get<int64_t>();
    EXPECT_TRUE(call(api.posHeldDelete(kStore, id)).ok);
    // The bill is already gone, so a repeated delete finds nothing; its seat no longer counts as
    // held either.
    EXPECT_EQ(call(api.posHeldDelete(kStore, id)).statusCode, 404);
    EXPECT_EQ(server.store(kStore).openFloorHolds(), 0);
}

TEST_F(FakeBillsTest, Estimates) {
    Json body = Json{{"payload", Json{{"cart", Json::array()}, {"staff", Json{{"id", 5001}, {"name", "Demo"}}}}},
                     {"customer_name", "Asha"}, {"customer_phone", "98"}, {"net_payable", 150.0}, {"note", nullptr},
                     {"validity_days", 15}, {"estimate_no", "EST-7-0001"}, {"client_ref", "e1"}};
    const ApiResponse made = call(api.posEstimateCreate(kStore, body));
    ASSERT_TRUE(made.ok);
    // A reference into the reply, so made has to outlive every use of d.
    const Json &d = *made.data;
    EXPECT_TRUE(d["server_id"].is_number());
    EXPECT_EQ(d["estimate_no"], "EST-7-0001");
    EXPECT_EQ(d["net_payable"], 150.0);
    EXPECT_FALSE(d["expires_at"].get<std::string>().empty());
    EXPECT_NE(d["pdf_url"].get<std::string>().find("/estimates/"), std::string::npos);
    EXPECT_NE(d["whatsapp_text"].get<std::string>().find("EST-7-0001"), std::string::npos);
    // The unchanged client_ref e1 gives back the first estimate, hence the single row listed
    // below.
    EXPECT_EQ((*call(api.posEstimateCreate(kStore, body)).data)["server_id"], d["server_id"]);

    const Json listed = (*call(api.posEstimatesList(kStore)).data)["value"];
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["status"], "open");
    EXPECT_EQ(listed[0]["staff_id"], 5001);

    const int64_t id = d["server_id"].get<int64_t>();
    EXPECT_TRUE(call(api.posEstimateCancel(kStore, id)).ok);
    EXPECT_EQ(server.store(kStore).estimates[0]["status"], "cancelled");
    EXPECT_EQ(call(api.posEstimateCancel(kStore, id + 1000)).statusCode, 404);
    // Set straight in the store: a converted estimate still exists, so cancelling it is refused
    // with 422, not reported as missing with 404.
    server.store(kStore).estimates[0]["status"] = "converted";
    EXPECT_EQ(call(api.posEstimateCancel(kStore, id)).statusCode, 422);
}

TEST_F(FakeBillsTest, FloorSettingsAndTheDemoFloor) {
    EXPECT_EQ(call(api.posFloorUpdateSettings(kStore, Json{{"hold_workspace", "tables"}})).statusCode, 422);
    EXPECT_TRUE(call(api.posFloorUpdateSettings(kStore, Json{{"hold_workspace", "floor"}})).ok);
    const ApiResponse snap = call(api.posFloorSnapshot(kStore));
    EXPECT_EQ((*snap.data)["hold_workspace"], "floor");
    EXPECT_TRUE((*snap.data)["tables"].empty());

    // A marketplace of its own, because the one above must show no tables.
    FakeMarketplace demo;
    demo.seedDemoFloor();
    const int64_t first = demo.storeIds().front();
    EXPECT_EQ(demo.store(first).holdWorkspace, "list");
    EXPECT_GE(demo.store(first).floorTables.size(), 3u);
    for (const Json &t : demo.store(first).floorTables) EXPECT_FALSE(t["seats"].empty());
    // Only the first store may get the demo floor.
    for (int64_t other : demo.storeIds()) {
        if (other != first) {
            EXPECT_TRUE(demo.store(other).floorTables.empty());
        }
    }
}

} // namespace pos_fake_bills_test

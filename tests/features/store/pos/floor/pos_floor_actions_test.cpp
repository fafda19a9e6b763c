// The floor's seat actions on a sale-screen controller without a window: the real hold
// companion, local database, held sync and floor pull against the fake marketplace, and
// the questions answered by title.
#include "data/api/api_client.h"
#include "data/local/app_database.h"
#include "features/store/pos/floor/hooks/pos_floor_actions.h"
#include "features/store/pos/floor/hooks/pos_split_dialog.h"
#include "features/store/pos/floor/pos_floor_sync.h"
#include "features/store/pos/held/hooks/pos_hold_hooks.h"
#include "features/store/pos/held/pos_cart_document.h"
#include "features/store/pos/held/pos_held_sync.h"
#include "features/store/pos/held/pos_hold_dialogs.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "features/store/pos/screen/pos_page_frame.h"
#include "platform/platform_services.h"
#include "support/await.h"
#include "support/cart_lines.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/pos_sale_fakes.h"
#include "support/test_env.h"

#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <gtest/gtest.h>
#include <map>

namespace pos_floor_actions_test {

using testing_support::awaitOrFail;

using testing_support::cartLine;

namespace {

// Runs the seat actions (open, resume, table bill, clear, merge, transfer, split, release after
// payment) and checks where each bill ends up: in the controller's cart and seat chip, in the
// local held_orders rows, on the fake server and in the snack bar shown. SetUp wires the hold
// companion and the floor actions into one set of hooks, adds two tables on the server and pulls
// them into the local mirror. The tests read tiles from that mirror, act, and read again. Failures
// are made by scripting replies on the fake server, and a later pull or syncHeld shows whether
// both sides agree.
constexpr int64_t kStore = 7;
// These must match the dialogs' window titles exactly: answers is looked up by title, and a title
// that is not found counts as no answer.
const QString kKot = QStringLiteral("Print KOT?");
const QString kSplit = QStringLiteral("Split lines to seat");

// Scripts and request counts on the fake server go by full path, so a tail such as /pos/floor is
// completed with the store's prefix here.
std::string storePath(const std::string &tail) { return DesktopStoreApi::storePath(kStore, tail); }

LocalProduct product(int64_t id, std::string name, double price) {
    LocalProduct p;
    p.id = id;
    p.storeId = kStore;
    p.name = std::move(name);
    p.price = price;
    p.stock = 50;
    p.published = true;
    return p;
}


// A broken connection, as opposed to a refusal, which arrives with a status and perhaps a message.
FakeMarketplace::Script dropped() {
    FakeMarketplace::Script s;
    s.dropConnection = true;
    return s;
}

// Members are built in the order they stand below, which matters for server, client and fakes: the
// client takes the server's origin and the fakes take the client. The controller is made in SetUp,
// once the database is open and the fakes are filled.
class PosFloorActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.openDatabase();
        client.token = server.issueToken();
        // Replaces the steady clock for the whole process; TearDown takes it out again so that
        // later tests do not keep it.
        platform::Registry::setSteadyClock(steady);
        SellerStore store;
        store.id = kStore;
        store.name = "Cafe";
        fakes.session->storeList = {store};
        fakes.catalog->productList = {product(1, "Tea", 100), product(2, "Samosa", 40), product(3, "Cake", 150)};
        fakes.settings->stored.holdWorkspace = "floor";
        // Stands in for the user. The title is noted in asked, a split dialog goes to onSplit when
        // one is set, and other questions look up their title in answers. Nullopt stands for
        // leaving the dialog without a choice.
        fakes.messages->answer = [this](QDialog *d) -> std::optional<int> {
            asked.push_back(d->windowTitle());
            if (auto *split = qobject_cast<PosSplitDialog *>(d); split && onSplit) return onSplit(*split);
            const auto it = answers.find(d->windowTitle());
            return it == answers.end() ? std::nullopt : it->second;
        };
        // Holding a seat's bill can ask this question, so No is the standing answer and tests that
        // are not about it need not set one.
        answers[kKot] = PosPrintKotDialog::kNo;

        pos_hold_hooks::Ports holdPorts = pos_hold_hooks::appPorts(fakes.ports());
        // A coroutine that ends at once replaces the printing, so no printer is reached even if a
        // test answers the question differently.
        holdPorts.printKot = [](QPointer<QWidget>, QString, std::vector<Json>, QString, QString) -> QCoro::Task<void> {
            co_return;
        };
        PosCompanionHooks hooks;
        auto holdCompanion = pos_hold_hooks::install(hooks, holdPorts);
        pos_floor_actions::Ports ports = pos_floor_actions::appPorts(fakes.ports());
        // Resuming from a seat goes through the same hold companion that installed the hold hooks,
        // so there is one path that loads a held bill into the cart.
        ports.resumeHeldOrder = [holdCompanion](PosSaleController *page, Json row) {
            return holdCompanion->resumeHeldOrder(page, std::move(row));
        };
        actions = std::make_shared<pos_floor_actions::PosFloorActions>(ports);
        pos_floor_actions::install(hooks, actions);
        controller = std::make_unique<PosSaleController>(kStore, fakes.ports());
        // Handed over after both installs, so that the controller gets the hold hooks and the
        // floor hooks together.
        controller->setCompanionHooks(hooks);
        awaitOrFail(controller->loadData());

        server.addFloorTable(kStore, "T1", "Hall", 3);
        server.addFloorTable(kStore, "T2", "Hall", 2);
        // The tables were added on the server alone; without this pull table() would find neither
        // of them locally.
        pull();
    }
    void TearDown() override {
        // The controller is destroyed while the fake clock is still registered, and before the
        // fakes whose ports it was built with.
        controller.reset();
        platform::Registry::setSteadyClock(nullptr);
    }

    PosSaleController &c() { return *controller; }
    void pull() { awaitOrFail(PosFloorSync::pullFromServer(DesktopStoreApi(client), kStore)); }
    void syncHeld() { awaitOrFail(PosHeldSync::syncWithServer(DesktopStoreApi(client), kStore)); }
    // An id that is not in the controller's product list adds nothing and reports nothing, so use
    // the ids 1 to 3 set up above.
    void add(int64_t productId, int times = 1) {
        for (const LocalProduct &p : c().products())
            if (p.id == productId)
                for (int i = 0; i < times; ++i) c().addProductToCart(p);
    }
    // The local mirror's table of that name.
    FloorTableGroup table(const QString &name) {
        auto &db = AppDatabase::instance();
        // Tables and seats are read apart and joined by groupFloor from the floor model, so the
        // tests see tiles put together by the app's own code.
        const sqldb::Rows tables = awaitOrFail(
            db.query("SELECT * FROM floor_tables WHERE store_id = ? ORDER BY sort_order, id", sqldb::args(kStore)));
        const sqldb::Rows seats = awaitOrFail(
            db.query("SELECT * FROM floor_seats WHERE store_id = ? ORDER BY sort_order, id", sqldb::args(kStore)));
        for (const FloorTableGroup &t : pos_floor_model::groupFloor(tables, seats, std::nullopt))
            if (t.name == name) return t;
        // The failure is recorded and an empty group returned; seat() then throws from at()
        // instead of reading past the end.
        ADD_FAILURE() << "no table " << name.toStdString();
        return {};
    }
    // The index counts from 0 while labels count from 1, so index 0 of T1 is T1-1. The tile is a
    // copy of that moment: a status changed by an action shows only in a tile read afterwards.
    FloorSeatTile seat(const QString &tableName, size_t index) { return table(tableName).seats.at(index); }
    // Opens the seat, puts the products on it and holds it there.
    void holdOn(const FloorSeatTile &s, std::vector<int64_t> productIds) {
        // The screen must not hold a cart without a seat at this point, or the open is refused and
        // the products go onto that cart.
        awaitOrFail(actions->openFloorSeat(controller.get(), s));
        for (int64_t id : productIds) add(id);
        // A failed ASSERT leaves this helper only; the test that called it goes on.
        ASSERT_TRUE(awaitOrFail(c().companionHooks().holdOrder(controller.get(), false)));
        env.clock()->advanceMillis(5);  // a new client_ref for the next hold
    }
    sqldb::Rows heldRows() {
        return awaitOrFail(AppDatabase::instance().query("SELECT * FROM held_orders ORDER BY id"));
    }
    // Oldest first, so with two bills on one seat element 0 is the earlier one.
    sqldb::Rows rowsOn(int64_t seatId) {
        return awaitOrFail(AppDatabase::instance().query("SELECT * FROM held_orders WHERE floor_seat_id = ? ORDER BY id",
                                                         sqldb::args(seatId)));
    }
    // Writes a row straight into the local table, past the hold flow, and returns its local id.
    // Given values replace defaults of the same key. Unless the caller gives a server_id, the row
    // stands for a bill that was never sent.
    int64_t insertHeld(Json values) {
        Json r = Json{{"store_id", kStore},   {"cart_json", "[]"},         {"customer_name", "Asha"},
                      {"customer_phone", ""}, {"note", "₹100.00 (1 items)"}, {"created_at", "2026-03-01T09:00:00.000"},
                      {"net_payable", 100.0}, {"item_count", 1}};
        r.update(values);
        return awaitOrFail(AppDatabase::instance().insert("held_orders", r));
    }
    // Keeps the order of the stored cart lines, so a test can check which lines a merge or split
    // left and also how they are ordered.
    std::vector<std::string> productNames(const Json &row) {
        std::vector<std::string> out;
        for (const Json &line : json_util::parseLenient(row["cart_json"].get<std::string>()))
            out.push_back(line["product_name"].get<std::string>());
        return out;
    }
    std::vector<PosSnackBar> &bars() { return fakes.messages->bars; }
    // With no bar shown yet this gives an empty one, so a comparison fails instead of reading from
    // an empty list.
    const PosSnackBar &lastBar() {
        static const PosSnackBar none;
        return bars().empty() ? none : bars().back();
    }
    size_t requests(const std::string &method, const std::string &tail) {
        return server.requestsTo(method, storePath(tail)).size();
    }
    // Matches the middle and the end of the path, because the server id between them differs from
    // bill to bill.
    size_t heldDeletes() {
        size_t n = 0;
        for (const auto &r : server.requests())
            if (r.method == "POST" && QString::fromStdString(r.path).endsWith("/delete") &&
                r.path.find("/pos/held-orders/") != std::string::npos)
                ++n;
        return n;
    }

    testing_support::TestEnv env;
    FakeMarketplace server;
    ApiClient client{server.origin()};
    testing_support::PosSaleFakes fakes{client};
    std::shared_ptr<testing_support::FakeSteadyClock> steady = std::make_shared<testing_support::FakeSteadyClock>();
    std::shared_ptr<pos_floor_actions::PosFloorActions> actions;
    std::unique_ptr<PosSaleController> controller;
    std::map<QString, std::optional<int>> answers;
    std::vector<QString> asked;
    // Works on the split dialog, for instance by ticking lines, and returns its result. While it
    // is empty, the split question is looked up in answers like the others.
    std::function<std::optional<int>(PosSplitDialog &)> onSplit;
};

} // namespace

TEST_F(PosFloorActionsTest, OpeningASeatHoldsTheOtherSeatsBillFirstAndRefusesACartWithoutASeat) {
    const FloorSeatTile a = seat("T1", 0), b = seat("T1", 1);

    // A cart with no seat stays as it is.
    add(1);
    // With no seat on the chip there is no seat to hold this cart on, so the open is refused and
    // the chip stays empty.
    awaitOrFail(actions->openFloorSeat(controller.get(), a));
    EXPECT_EQ(lastBar(), (PosSnackBar{"Clear or Hold the current cart before opening another seat.", PosSnackTone::orange}));
    EXPECT_EQ(c().floorChip(), PosFloorChip{});
    EXPECT_EQ(c().bill().cart.size(), 1u);
    c().clearCart();

    // An empty cart opens at once, for a walk-in at the table.
    c().setCustomerNameController("Walk-in Customer - Parcel");
    // Opening also replaces the parcel name set above with the plain walk-in name.
    awaitOrFail(actions->openFloorSeat(controller.get(), a));
    EXPECT_EQ(lastBar(), (PosSnackBar{"Seat T1-1 open — add items, then Hold or Pay.", PosSnackTone::darkBlue}));
    EXPECT_EQ(c().floorChip().floorSeatId, a.id);
    EXPECT_EQ(c().floorChip().floorSeatLabel, "T1-1");
    EXPECT_EQ(c().customerNameController(), "Walk-in Customer");
    // There was nothing to hold, so no question came up.
    EXPECT_TRUE(asked.empty());

    // The open seat again keeps its cart.
    add(1);
    add(2);
    c().setPhoneController("98110");
    awaitOrFail(actions->openFloorSeat(controller.get(), a));
    EXPECT_EQ(c().bill().cart.size(), 2u);
    EXPECT_EQ(c().phoneController(), "98110");

    // Another seat: the bill is held on its seat first, with the kitchen's question.
    awaitOrFail(actions->openFloorSeat(controller.get(), b));
    EXPECT_EQ(asked, (std::vector<QString>{kKot}));
    ASSERT_EQ(rowsOn(a.id).size(), 1u);
    // item_count counts cart lines: one for product 1 and one for product 2.
    EXPECT_EQ(rowsOn(a.id)[0]["item_count"], 2);
    EXPECT_EQ(c().floorChip().floorSeatId, b.id);
    EXPECT_TRUE(c().bill().cart.empty());
    EXPECT_TRUE(c().phoneController().isEmpty());
    EXPECT_EQ(lastBar().text, "Seat T1-2 open — add items, then Hold or Pay.");

    // A hold that is refused (the seat has another bill already) changes nothing.
    insertHeld({{"floor_seat_id", b.id}, {"client_ref", "other"}});
    // This line gives the controller something to hold. The row inserted above already sits on the
    // same seat, so the hold fails and the move to T2-1 is given up with it.
    add(3);
    const size_t barsBefore = bars().size();
    awaitOrFail(actions->openFloorSeat(controller.get(), seat("T2", 0)));
    EXPECT_EQ(c().floorChip().floorSeatId, b.id);
    EXPECT_EQ(c().bill().cart.size(), 1u);
    // Exactly one new bar: the refusal, with no message about an opened seat after it.
    ASSERT_EQ(bars().size(), barsBefore + 1);
    EXPECT_EQ(lastBar().text, "Seat T1-2 already has a held bill. Resume it first.");
}

TEST_F(PosFloorActionsTest, ResumingTakesTheSeatsNewestRowElseTheTilesHeldBillElseOpensANewBill) {
    const FloorSeatTile a = seat("T1", 0);
    // Both rows sit on one seat; the one inserted second has the higher id and is the one to be
    // resumed.
    insertHeld({{"floor_seat_id", a.id}, {"client_ref", "old"}, {"customer_name", "Old"}});
    const Json line = pos_cart_document::document({cartLine(product(2, "Samosa", 40), 2, 40)})[0];
    insertHeld({{"floor_seat_id", a.id}, {"client_ref", "new"}, {"customer_name", "Ravi"},
                {"cart_json", Json::array({line}).dump()}});
    awaitOrFail(actions->resumeFloorSeat(controller.get(), a));
    EXPECT_EQ(c().customerNameController(), "Ravi");
    ASSERT_EQ(c().bill().cart.size(), 1u);
    EXPECT_EQ(c().bill().cart[0].qty, 2);
    EXPECT_EQ(c().floorChip().floorSeatId, a.id);
    // Cart and chip both go, or the next part would start with a bill still open on T1-1.
    c().clearCart();
    c().clearFloorChipState();

    // A mirror seat of a table bill reaches the bill by the tile's held server id.
    const FloorSeatTile b = seat("T1", 1);
    // The row is put on seat id a.id + 1000, which is not the mirror tile's seat, so a search by
    // seat does not find it and server id 4242 has to lead there.
    const int64_t tableRow = insertHeld({{"floor_seat_id", a.id + 1000}, {"server_id", 4242}, {"client_ref", "tb"},
                                         {"customer_name", "Table guest"}});
    FloorSeatTile mirror = b;
    mirror.status = "occupied";
    mirror.isTableBillMirror = true;
    mirror.heldServerId = 4242;
    awaitOrFail(actions->resumeFloorSeat(controller.get(), mirror));
    EXPECT_EQ(c().customerNameController(), "Table guest");
    // The chip keeps the local id of the resumed row, which ties the cart on screen to that row.
    EXPECT_EQ(c().floorChip().floorHeldLocalId, tableRow);

    // Marked occupied, no bill known: a new bill on the seat.
    c().clearFloorChipState();
    c().clearCart();
    FloorSeatTile ghost = seat("T2", 0);
    // Just this copy of the tile says occupied; no held row and no server id stand behind it.
    ghost.status = "occupied";
    awaitOrFail(actions->openFloorSeat(controller.get(), ghost));
    EXPECT_EQ(c().floorChip().floorSeatId, ghost.id);
    EXPECT_EQ(lastBar().text, "Seat T2-1 open — add items, then Hold or Pay.");
}

TEST_F(PosFloorActionsTest, ATableBillIsRefusedOnAnOccupiedTableAndKeepsTheFirstSeatsCart) {
    FloorTableGroup t1 = table("T1");
    // Changed on the copy alone: the refusal comes from the tiles passed in, with nothing held in
    // the database.
    t1.seats[2].status = "occupied";
    awaitOrFail(actions->openTableBill(controller.get(), t1));
    EXPECT_EQ(lastBar(),
              (PosSnackBar{"T1: pehle occupied seats clear/pay karo, phir Table bill.", PosSnackTone::orange}));
    EXPECT_EQ(c().floorChip(), PosFloorChip{});

    // A cart without a seat is not dropped.
    t1 = table("T1");
    add(1);
    awaitOrFail(actions->openTableBill(controller.get(), t1));
    EXPECT_EQ(lastBar(), (PosSnackBar{"Clear or Hold current cart pehle.", PosSnackTone::orange}));
    EXPECT_EQ(c().bill().cart.size(), 1u);
    c().clearCart();

    // Two lines on the table's first seat, then "Bill": both stay, now the table's.
    awaitOrFail(actions->openFloorSeat(controller.get(), t1.seats[0]));
    add(1);
    add(2);
    c().setPhoneController("98110");
    // The open seat is the table's first one, so its bill becomes the table's bill in place. Lines
    // and phone stay, the chip gains the table, and heldRows() below is still empty because
    // nothing had to be held.
    awaitOrFail(actions->openTableBill(controller.get(), t1));
    EXPECT_EQ(lastBar(), (PosSnackBar{"Table T1 bill open — saari seats occupy. Hold / Pay.", PosSnackTone::darkBlue}));
    EXPECT_EQ(c().bill().cart.size(), 2u);
    EXPECT_EQ(c().phoneController(), "98110");
    EXPECT_EQ(pos_page_frame::floorBadge(c().floorChip()), "Table T1");
    EXPECT_TRUE(c().floorChip().floorTableBill);
    EXPECT_EQ(c().floorChip().floorTableId, t1.id);
    EXPECT_EQ(c().floorChip().floorSeatId, t1.seats[0].id);
    EXPECT_TRUE(heldRows().empty());

    // From another seat's bill: held first, then the table's bill starts empty.
    awaitOrFail(actions->openFloorSeat(controller.get(), seat("T2", 0)));  // holds T1's bill
    add(3);
    // The bill on T2-1 is held by the openTableBill call below, and its client_ref must differ
    // from that of T1's bill, held just above.
    env.clock()->advanceMillis(5);
    // A fresh table is needed here, as T1 now has a held bill and T2-1 has the open one.
    server.addFloorTable(kStore, "T3", "Hall", 2);
    pull();
    const FloorTableGroup t3 = table("T3");
    awaitOrFail(actions->openTableBill(controller.get(), t3));
    EXPECT_TRUE(c().bill().cart.empty());
    EXPECT_TRUE(c().phoneController().isEmpty());
    EXPECT_EQ(c().customerNameController(), "Walk-in Customer");
    EXPECT_EQ(c().floorChip().floorSeatId, t3.seats[0].id);
    // Both bills left on the way are checked: the one from T2-1, held by this last call, and the
    // one from T1, which kept its table flag and its two lines.
    ASSERT_EQ(rowsOn(seat("T2", 0).id).size(), 1u);
    ASSERT_EQ(rowsOn(t1.seats[0].id).size(), 1u);
    EXPECT_EQ(rowsOn(t1.seats[0].id)[0]["covers_entire_table"], 1);
    EXPECT_EQ(rowsOn(t1.seats[0].id)[0]["item_count"], 2);
}

TEST_F(PosFloorActionsTest, ClearingASeatDeletesItsBillsHereAndOnTheServer) {
    // A table bill held on T1's first seat; T1's second seat shows it as a mirror.
    const FloorTableGroup t1 = table("T1");
    awaitOrFail(actions->openTableBill(controller.get(), t1));
    add(1);
    ASSERT_TRUE(awaitOrFail(c().companionHooks().holdOrder(controller.get(), false)));
    env.clock()->advanceMillis(5);  // a new client_ref for the next hold
    // Reads the floor back from the server so that T1-2 shows the bill held on T1-1.
    pull();
    const FloorSeatTile mirror = seat("T1", 1);
    ASSERT_TRUE(mirror.isTableBillMirror);
    ASSERT_EQ(server.store(kStore).heldOrders.size(), 1u);

    // Another seat's clear forgets the ids of a resumed bill and keeps the rest.
    const FloorSeatTile other = seat("T2", 0);
    holdOn(other, {2});
    // Resuming leaves the row in the table and puts its local id on the chip, so rowsOn still
    // finds it further down.
    awaitOrFail(actions->resumeFloorSeat(controller.get(), seat("T2", 0)));
    ASSERT_TRUE(c().floorChip().floorHeldLocalId);
    FloorSeatTile mirrorWithoutId = mirror;
    mirrorWithoutId.heldServerId.reset();  // the tile itself names no bill
    // T1-2 has no row of its own and this tile gives no server id, yet the bill held on T1-1 for
    // the whole table must go. The server falls from two bills to one, and the one left belongs to
    // T2-1.
    awaitOrFail(actions->clearFloorSeat(controller.get(), mirrorWithoutId));
    EXPECT_TRUE(rowsOn(t1.seats[0].id).empty());
    EXPECT_TRUE(server.store(kStore).heldOrders.size() == 1u);
    EXPECT_EQ(c().floorChip().floorSeatId, other.id);
    EXPECT_FALSE(c().floorChip().floorHeldLocalId);
    EXPECT_FALSE(c().floorChip().floorHeldServerId);
    EXPECT_EQ(c().bill().cart.size(), 1u);

    // The open seat: chip and cart go. Offline, the server's copy is owed its delete.
    const int64_t serverId = rowsOn(other.id).at(0)["server_id"].get<int64_t>();
    server.script("POST", storePath("/pos/held-orders/" + std::to_string(serverId) + "/delete"), dropped());
    awaitOrFail(actions->clearFloorSeat(controller.get(), seat("T2", 0)));
    EXPECT_TRUE(heldRows().empty());
    EXPECT_EQ(c().floorChip(), PosFloorChip{});
    EXPECT_TRUE(c().bill().cart.empty());
    // The local row is gone although the delete request was cut off, so the server id is kept to
    // be sent later.
    EXPECT_EQ(awaitOrFail(PosHeldSync::pendingDeletes(kStore)), (std::vector<int64_t>{serverId}));
    // A plain pull would insert whatever the server still has; the pending delete must keep this
    // bill out.
    syncHeld();
    EXPECT_TRUE(heldRows().empty()) << "a pull brought the cleared bill back";
}

TEST_F(PosFloorActionsTest, AnAcceptedMergeFollowsTheServer) {
    const FloorSeatTile a = seat("T1", 0), b = seat("T2", 0);
    holdOn(a, {1});
    holdOn(b, {2, 3});
    pull();
    // Puts the receiving seat's bill on the screen, so that the merge changes a bill which is open
    // at that moment.
    awaitOrFail(actions->resumeFloorSeat(controller.get(), seat("T2", 0)));
    const size_t syncs = requests("GET", "/pos/held-orders");

    EXPECT_TRUE(awaitOrFail(actions->mergeFloorSeat(controller.get(), seat("T1", 0), seat("T2", 0))));
    EXPECT_EQ(lastBar(), (PosSnackBar{"Merged T1-1 into T2-1", PosSnackTone::darkBlue}));
    // More reads than before the merge show that the held bills were fetched from the server again
    // afterwards.
    EXPECT_GT(requests("GET", "/pos/held-orders"), syncs);
    // The open seat took part: the screen is empty for the next bill.
    EXPECT_EQ(c().floorChip(), PosFloorChip{});
    EXPECT_TRUE(c().bill().cart.empty());
    ASSERT_EQ(server.store(kStore).heldOrders.size(), 1u);
    // The bill the server merged away does not stay on its seat here.
    EXPECT_TRUE(rowsOn(a.id).empty());
    ASSERT_EQ(rowsOn(b.id).size(), 1u);
    // The receiving bill's own lines come first, then the line merged in from T1-1.
    EXPECT_EQ(productNames(rowsOn(b.id)[0]), (std::vector<std::string>{"Samosa", "Cake", "Tea"}));
    // Read through seat() again, because the tile taken at the start still has its old status.
    EXPECT_EQ(seat("T1", 0).status, "empty");
}

TEST_F(PosFloorActionsTest, MergingWithoutTheServerCombinesUnsentBillsButNeverSentOnes) {
    const FloorSeatTile a = seat("T1", 0), b = seat("T2", 0);
    // Offline with two unsent bills: the to lines, then the from lines.
    const Json tea = pos_cart_document::document({cartLine(product(1, "Tea", 100), 2, 100)})[0];
    const Json cake = pos_cart_document::document({cartLine(product(3, "Cake", 150), 1, 150)})[0];
    const Json samosa = pos_cart_document::document({cartLine(product(2, "Samosa", 40), 3, 40)})[0];
    // Neither this row nor the next has a server_id, and that is what lets the two be combined
    // here while the server cannot be reached.
    const int64_t from = insertHeld({{"floor_seat_id", a.id}, {"client_ref", "f"},
                                     {"cart_json", Json::array({tea}).dump()}});
    const int64_t to = insertHeld({{"floor_seat_id", b.id}, {"client_ref", "t"}, {"customer_name", "Ravi"},
                                   {"cart_json", Json::array({cake, samosa}).dump()}});
    // Merge, held sync and floor pull are cut off for both GET and POST, so the action gets no
    // help from the server at any of these steps.
    for (const char *path : {"/pos/floor/merge", "/pos/held-orders", "/pos/floor"}) {
        server.script("POST", storePath(path), dropped());
        server.script("GET", storePath(path), dropped());
    }
    EXPECT_TRUE(awaitOrFail(actions->mergeFloorSeat(controller.get(), a, b)));
    EXPECT_EQ(lastBar().text, "Merged T1-1 into T2-1");
    const sqldb::Rows rows = heldRows();
    ASSERT_EQ(rows.size(), 1u);
    // The receiving row lives on with its own id and customer, and the row from T1-1 is removed.
    EXPECT_EQ(rows[0]["id"], to);
    EXPECT_EQ(productNames(rows[0]), (std::vector<std::string>{"Cake", "Samosa", "Tea"}));
    // The cake is 150, three samosas at 40 make 120 and two teas at 100 make 200, together 470.
    // The count checked next is 3, the number of lines, not the 6 units.
    EXPECT_DOUBLE_EQ(rows[0]["net_payable"].get<double>(), 150 + 120 + 200);
    EXPECT_EQ(rows[0]["item_count"], 3);
    EXPECT_EQ(rows[0]["customer_name"], "Ravi");
    EXPECT_TRUE(rowsOn(a.id).empty());
    // The server was still asked for the merge. This is a lower bound, since a dropped request may
    // be sent again.
    EXPECT_GE(requests("POST", "/pos/floor/merge"), 1u);
    (void)from;
}

TEST_F(PosFloorActionsTest, ARefusedMergeOfTwoSentBillsLosesNothing) {
    const FloorSeatTile a = seat("T1", 0), b = seat("T2", 0);
    holdOn(a, {1});
    holdOn(b, {2});
    // Counted after the holds, so the loop can show that a failed merge sends no delete.
    const size_t deletes = heldDeletes();
    // A copy of the whole bills, so that a changed line or seat is noticed as well as a changed
    // number of bills.
    const std::vector<Json> serverBills = server.store(kStore).heldOrders;
    ASSERT_EQ(serverBills.size(), 2u);
    // Three ways to fail: a refusal with its own words, which are shown as they are; a refusal
    // without words, which gives the plain text; and a broken connection, whose details can vary,
    // so just the start of the message is compared.
    for (const auto &[reply, shown] : std::vector<std::pair<FakeMarketplace::Script, QString>>{
             {FakeMarketplace::fail(422, "Bills are being billed."), "Bills are being billed."},
             {FakeMarketplace::json(409, Json{{"success", false}}), "Merge failed"},
             {dropped(), ""}}) {
        server.script("POST", storePath("/pos/floor/merge"), reply);
        EXPECT_FALSE(awaitOrFail(actions->mergeFloorSeat(controller.get(), a, b)));
        if (shown.isEmpty()) EXPECT_TRUE(lastBar().text.startsWith("Merge failed: ")) << lastBar().text.toStdString();
        else EXPECT_EQ(lastBar().text, shown);
        EXPECT_EQ(lastBar().tone, PosSnackTone::red);
        EXPECT_EQ(rowsOn(a.id).size(), 1u);
        ASSERT_EQ(rowsOn(b.id).size(), 1u);
        // Tea must not have been added to the local bill on T2-1. The server still has both bills,
        // so a merge made here alone could leave Tea on two of them.
        EXPECT_EQ(productNames(rowsOn(b.id)[0]), (std::vector<std::string>{"Samosa"}));
        EXPECT_EQ(server.store(kStore).heldOrders, serverBills);
        EXPECT_EQ(heldDeletes(), deletes);
    }
    // And the next sync brings back nothing but the two bills as they were.
    server.clearScripts();
    syncHeld();
    EXPECT_EQ(heldRows().size(), 2u);
    EXPECT_EQ(productNames(rowsOn(a.id)[0]), (std::vector<std::string>{"Tea"}));
}

// The server merged or moved the bills but its reply was lost: the next held pull settles
// this computer to the server's bills, and no line is held twice.
TEST_F(PosFloorActionsTest, AMergeOrTransferWhoseReplyIsLostSettlesToTheServersBills) {
    const FloorSeatTile a = seat("T1", 0), b = seat("T2", 0), c2 = seat("T2", 1);
    holdOn(a, {1});
    holdOn(b, {2, 3});
    pull();
    // The server carries out the merge and then breaks the connection, so the app reports a
    // failure for something that did happen.
    server.script("POST", storePath("/pos/floor/merge"), FakeMarketplace::appliedThenDropped());
    EXPECT_FALSE(awaitOrFail(actions->mergeFloorSeat(controller.get(), a, b)));
    // The sync below has to get real replies, or it could not settle anything.
    server.clearScripts();
    ASSERT_EQ(server.store(kStore).heldOrders.size(), 1u);
    syncHeld();
    EXPECT_TRUE(rowsOn(a.id).empty());
    ASSERT_EQ(heldRows().size(), 1u);
    ASSERT_EQ(rowsOn(b.id).size(), 1u);
    EXPECT_EQ(productNames(rowsOn(b.id)[0]), (std::vector<std::string>{"Samosa", "Cake", "Tea"}));
    // The row that is left must be tied to the bill the server kept, not merely have the same
    // lines.
    EXPECT_EQ(rowsOn(b.id)[0]["server_id"], server.store(kStore).heldOrders[0]["server_id"]);

    // The same loss for a transfer, starting from the merged bill on T2-1.
    server.script("POST", storePath("/pos/floor/transfer"), FakeMarketplace::appliedThenDropped());
    EXPECT_FALSE(awaitOrFail(actions->transferFloorSeat(controller.get(), b, c2)));
    server.clearScripts();
    syncHeld();
    ASSERT_EQ(heldRows().size(), 1u);
    EXPECT_TRUE(rowsOn(b.id).empty());
    ASSERT_EQ(rowsOn(c2.id).size(), 1u);
    EXPECT_EQ(productNames(rowsOn(c2.id)[0]), (std::vector<std::string>{"Samosa", "Cake", "Tea"}));
}

TEST_F(PosFloorActionsTest, TransferMovesAnUnsentBillHereAndASentOneOnTheServer) {
    const FloorSeatTile a = seat("T1", 0), b = seat("T1", 1), c2 = seat("T2", 0);
    EXPECT_FALSE(awaitOrFail(actions->transferFloorSeat(controller.get(), a, b)));
    EXPECT_EQ(lastBar().text, "No bill on T1-1");

    // Never sent (offline): it moves here, its note names the new seat.
    server.script("POST", storePath("/pos/held-orders"), dropped());
    // The row has no server_id, and the dropped POST above keeps a push from giving it one.
    const int64_t id = insertHeld({{"floor_seat_id", a.id}, {"client_ref", "x"}, {"note", "₹100.00 (1 items) · T1-1"}});
    EXPECT_TRUE(awaitOrFail(actions->transferFloorSeat(controller.get(), a, b)));
    EXPECT_EQ(lastBar(), (PosSnackBar{"Moved T1-1 → T1-2", PosSnackTone::darkBlue}));
    // The server has never seen this bill, so it is not asked to move it.
    EXPECT_EQ(requests("POST", "/pos/floor/transfer"), 0u);
    ASSERT_EQ(rowsOn(b.id).size(), 1u);
    EXPECT_EQ(rowsOn(b.id)[0]["id"], id);
    // The new seat's label is added at the end, and the earlier one stays in the note.
    EXPECT_EQ(rowsOn(b.id)[0]["note"], "₹100.00 (1 items) · T1-1 · T1-2");

    // Sent: the server moves it; a refusal without a message says "Transfer failed".
    server.clearScripts();
    // With the scripts cleared this sync sends the bill, which thereby gets the server id checked
    // next.
    syncHeld();
    ASSERT_GT(rowsOn(b.id)[0]["server_id"].get<int64_t>(), 0);
    server.scriptOnce("POST", storePath("/pos/floor/transfer"), FakeMarketplace::json(422, Json{{"success", false}}));
    EXPECT_FALSE(awaitOrFail(actions->transferFloorSeat(controller.get(), b, c2)));
    EXPECT_EQ(lastBar(), (PosSnackBar{"Transfer failed", PosSnackTone::red}));
    EXPECT_EQ(rowsOn(b.id).size(), 1u);
    // The scripted refusal was used up by the first try, so the same call now succeeds.
    EXPECT_TRUE(awaitOrFail(actions->transferFloorSeat(controller.get(), b, c2)));
    EXPECT_EQ(lastBar().text, "Moved T1-2 → T2-1");
    EXPECT_EQ(server.store(kStore).heldOrders.at(0)["floor_seat_id"], c2.id);
    EXPECT_EQ(rowsOn(c2.id).size(), 1u);
    EXPECT_TRUE(rowsOn(b.id).empty());
}

TEST_F(PosFloorActionsTest, SplitRefusesWhatCannotBeSplit) {
    const auto split = [this] { awaitOrFail(c().companionHooks().splitActiveToSeat(controller.get())); };
    split();
    EXPECT_EQ(lastBar().text, "Open a seat with items to split.");
    awaitOrFail(actions->openFloorSeat(controller.get(), seat("T1", 0)));
    // A seat without lines gets the same message as no seat at all.
    split();
    EXPECT_EQ(lastBar().text, "Open a seat with items to split.");
    add(1);
    split();
    EXPECT_EQ(lastBar().text, "Need at least 2 lines to split. Use Transfer for the whole bill.");
    add(2);

    // Every seat taken but the open one.
    for (Json &t : server.store(kStore).floorTables)
        for (Json &s : t["seats"])
            if (s["id"] != seat("T1", 0).id)
                server.store(kStore).heldOrders.push_back(
                    Json{{"server_id", server.nextServerId()}, {"floor_seat_id", s["id"]}, {"payload", Json::object()}});
    // The bills were put straight onto the server, so the seats count as taken here only after
    // this pull.
    pull();
    split();
    EXPECT_EQ(lastBar().text, "No empty seat for split.");
    server.store(kStore).heldOrders.clear();
    pull();

    // The dialog starts with the first seat and the first line ticked; none or all
    // ticked is refused, Cancel does nothing.
    std::vector<QString> seatsOffered;
    // Prepares the next split dialog: it records the seats offered, checks how the dialog starts,
    // applies the ticks and gives the result. ticks and result are captured by value because
    // onSplit runs after this lambda has returned.
    const auto answerWith = [&](std::vector<bool> ticks, std::optional<int> result) {
        onSplit = [&seatsOffered, ticks, result](PosSplitDialog &d) -> std::optional<int> {
            seatsOffered.clear();
            for (int i = 0; i < d.targetField()->count(); ++i) seatsOffered.push_back(d.targetField()->itemText(i));
            EXPECT_EQ(d.targetField()->currentIndex(), 0);
            EXPECT_EQ(d.lineList()->item(0)->checkState(), Qt::Checked);
            EXPECT_EQ(d.lineList()->item(1)->checkState(), Qt::Unchecked);
            EXPECT_EQ(d.lineList()->item(0)->text(), "Tea × 1.0\n₹100.00");
            for (size_t i = 0; i < ticks.size(); ++i)
                d.lineList()->item(int(i))->setCheckState(ticks[i] ? Qt::Checked : Qt::Unchecked);
            return result;
        };
    };
    for (const std::vector<bool> &ticks : {std::vector<bool>{false, false}, std::vector<bool>{true, true}}) {
        answerWith(ticks, PosSplitDialog::kSplit);
        split();
        EXPECT_EQ(lastBar().text, "Select some lines, but not all.");
    }
    // Counted after the refusals above have added their bars, because Cancel must add none.
    const size_t barsBefore = bars().size();
    answerWith({true, false}, std::nullopt);
    split();
    EXPECT_EQ(bars().size(), barsBefore);
    // By sort order across the tables, then id: each table numbers its seats from 0.
    EXPECT_EQ(seatsOffered, (std::vector<QString>{"T2-1", "T1-2", "T2-2", "T1-3"}));
    EXPECT_EQ(c().bill().cart.size(), 2u);
    // The hold comes after the choice has been accepted: two refusals and a cancel later there is
    // still no held row and no split request.
    EXPECT_TRUE(heldRows().empty());
    EXPECT_EQ(requests("POST", "/pos/floor/split"), 0u);
}

TEST_F(PosFloorActionsTest, SplitHoldsTheBillAndMovesTheTickedLinesOnTheServer) {
    const FloorSeatTile a = seat("T1", 0), target = seat("T2", 1);
    awaitOrFail(actions->openFloorSeat(controller.get(), a));
    add(1);
    add(2);
    add(3);
    onSplit = [&](PosSplitDialog &d) -> std::optional<int> {
        d.targetField()->setCurrentIndex(d.targetField()->findText("T2-2"));
        d.lineList()->item(0)->setCheckState(Qt::Unchecked);
        d.lineList()->item(1)->setCheckState(Qt::Checked);
        d.lineList()->item(2)->setCheckState(Qt::Checked);
        return PosSplitDialog::kSplit;
    };
    awaitOrFail(c().companionHooks().splitActiveToSeat(controller.get()));
    EXPECT_EQ(asked, (std::vector<QString>{kSplit}));  // no kitchen question
    EXPECT_EQ(lastBar(), (PosSnackBar{"Split done. Open Floor to resume either seat.", PosSnackTone::darkBlue}));
    const auto posts = server.requestsTo("POST", storePath("/pos/floor/split"));
    ASSERT_EQ(posts.size(), 1u);
    // Indexes count from 0 in cart order: Tea is 0, Samosa 1 and Cake 2.
    EXPECT_EQ(posts[0].json()["line_indexes"], Json::array({1, 2}));
    EXPECT_EQ(posts[0].json()["from_seat_id"], a.id);
    EXPECT_EQ(posts[0].json()["to_seat_id"], target.id);
    EXPECT_TRUE(c().bill().cart.empty());
    EXPECT_EQ(c().floorChip(), PosFloorChip{});
    ASSERT_EQ(rowsOn(a.id).size(), 1u);
    ASSERT_EQ(rowsOn(target.id).size(), 1u);
    EXPECT_EQ(productNames(rowsOn(a.id)[0]), (std::vector<std::string>{"Tea"}));
    EXPECT_EQ(productNames(rowsOn(target.id)[0]), (std::vector<std::string>{"Samosa", "Cake"}));

    // A refusal after the hold: the bill stays held on its seat.
    env.clock()->advanceMillis(5);  // a new client_ref for the next hold
    awaitOrFail(actions->resumeFloorSeat(controller.get(), seat("T2", 1)));
    // The cart is now Samosa, Cake and Tea. The dialog is answered with its presets, one ticked
    // line out of three, which is a valid split.
    add(1);
    onSplit = [](PosSplitDialog &) -> std::optional<int> { return PosSplitDialog::kSplit; };
    server.scriptOnce("POST", storePath("/pos/floor/split"), FakeMarketplace::json(422, Json{{"success", false}}));
    awaitOrFail(c().companionHooks().splitActiveToSeat(controller.get()));
    EXPECT_EQ(lastBar(), (PosSnackBar{"Split failed", PosSnackTone::red}));
    // The bill is held before the server is asked to split it. A refusal therefore leaves the cart
    // empty and the whole bill waiting on its seat.
    EXPECT_EQ(rowsOn(target.id).size(), 1u);
    EXPECT_TRUE(c().bill().cart.empty());
}

// The server split the bill but its reply was lost (and the network may have sent the
// request twice): the next held pull leaves each line on one bill only.
TEST_F(PosFloorActionsTest, ASplitWhoseReplyIsLostSettlesToTheServersBills) {
    const FloorSeatTile a = seat("T1", 0), target = seat("T2", 1);
    awaitOrFail(actions->openFloorSeat(controller.get(), a));
    add(1);
    add(2);
    add(3);
    onSplit = [&](PosSplitDialog &d) -> std::optional<int> {
        d.targetField()->setCurrentIndex(d.targetField()->findText("T2-2"));
        d.lineList()->item(0)->setCheckState(Qt::Unchecked);
        d.lineList()->item(1)->setCheckState(Qt::Checked);
        d.lineList()->item(2)->setCheckState(Qt::Checked);
        return PosSplitDialog::kSplit;
    };
    server.script("POST", storePath("/pos/floor/split"), FakeMarketplace::appliedThenDropped());
    awaitOrFail(c().companionHooks().splitActiveToSeat(controller.get()));
    server.clearScripts();
    // The split did take place on the server, although the app saw just a lost connection.
    ASSERT_EQ(server.store(kStore).heldOrders.size(), 2u);
    syncHeld();
    // Two rows: the bill held before the split has to shrink to its remaining line and not stay
    // whole beside the new one.
    ASSERT_EQ(heldRows().size(), 2u);
    ASSERT_EQ(rowsOn(a.id).size(), 1u);
    ASSERT_EQ(rowsOn(target.id).size(), 1u);
    EXPECT_EQ(productNames(rowsOn(a.id)[0]), (std::vector<std::string>{"Tea"}));
    EXPECT_EQ(productNames(rowsOn(target.id)[0]), (std::vector<std::string>{"Samosa", "Cake"}));
    // Each row is tied to a bill on the server; one without an id could be taken for an unsent
    // bill and sent again.
    for (const Json &row : heldRows()) EXPECT_GT(row["server_id"].get<int64_t>(), 0);
    EXPECT_TRUE(c().bill().cart.empty());

    // Paying the seats now charges each line once.
    size_t lines = 0;
    // Adds up the cart lines over the server's bills: one on T1-1 and two on T2-2 make 3, and a
    // line kept on both would push the sum above that.
    for (const Json &bill : server.store(kStore).heldOrders) {
        const Json &cart = json_util::get(json_util::get(bill, "payload"), "cart");
        lines += cart.is_array() ? cart.size() : 0;
    }
    EXPECT_EQ(lines, 3u);
}

TEST_F(PosFloorActionsTest, APaidSeatIsReleasedAndASaleWithoutASeatLeavesSeatsAlone) {
    const FloorSeatTile a = seat("T1", 0), b = seat("T1", 1);
    holdOn(a, {1});
    // A second bill on the same seat that the server does not know. The release must take both
    // rows, and it is why there are three rows here but two bills on the server.
    insertHeld({{"floor_seat_id", a.id}, {"client_ref", "second"}});
    holdOn(b, {2});
    ASSERT_EQ(server.store(kStore).heldOrders.size(), 2u);

    // Without a seat: nothing of the seats goes.
    awaitOrFail(c().companionHooks().releaseFloorSeatAfterPay(controller.get(), PosFloorChip{}));
    EXPECT_EQ(heldRows().size(), 3u);

    const size_t floorPulls = requests("GET", "/pos/floor");
    // The seat id alone is enough for the release; the chip names no held bill.
    PosFloorChip paid;
    paid.floorSeatId = a.id;
    awaitOrFail(c().companionHooks().releaseFloorSeatAfterPay(controller.get(), paid));
    EXPECT_TRUE(rowsOn(a.id).empty());
    EXPECT_EQ(rowsOn(b.id).size(), 1u);
    ASSERT_EQ(server.store(kStore).heldOrders.size(), 1u);
    EXPECT_EQ(server.store(kStore).heldOrders[0]["floor_seat_id"], b.id);
    // The floor was read again after the payment, which is how the seat comes to show as empty
    // below.
    EXPECT_GT(requests("GET", "/pos/floor"), floorPulls);
    // The controller's own count was refreshed as well and now covers just the bill on T1-2.
    EXPECT_EQ(c().heldCount(), 1);
    EXPECT_EQ(seat("T1", 0).status, "empty");
}

TEST_F(PosFloorActionsTest, ASecondActionWhileOneRunsIsIgnored) {
    const FloorSeatTile a = seat("T1", 0), b = seat("T2", 0);
    holdOn(a, {1});
    holdOn(b, {2});
    std::function<void()> release;
    FakeMarketplace::Script held = FakeMarketplace::passThrough();
    // The fake server hands over a function instead of replying, so the merge stays unfinished
    // until the test calls release.
    held.hold = [&](std::function<void()> r) { release = std::move(r); };
    server.scriptOnce("POST", storePath("/pos/floor/merge"), held);
    // Started but not awaited, so that the test can try other actions while the merge waits for
    // its reply.
    QCoro::Task<bool> merging = actions->mergeFloorSeat(controller.get(), a, b);
    // Waits until the request has reached the server. Until then release is empty, and calling it
    // would throw.
    ASSERT_TRUE(testing_support::pollUntil([&] { return static_cast<bool>(release); }));
    EXPECT_TRUE(actions->busy());
    // Comes back without opening the seat, so the chip stays empty. The transfer below is turned
    // away in the same manner and gives false.
    awaitOrFail(actions->openFloorSeat(controller.get(), seat("T1", 1)));
    EXPECT_EQ(c().floorChip(), PosFloorChip{});
    EXPECT_FALSE(awaitOrFail(actions->transferFloorSeat(controller.get(), a, seat("T1", 1))));
    // Has to come before the await, which would otherwise wait for a reply that is still held
    // back.
    release();
    EXPECT_TRUE(awaitOrFail(std::move(merging)));
    // The busy state must end with the merge, or later seat actions would be ignored too.
    EXPECT_FALSE(actions->busy());
}

} // namespace pos_floor_actions_test

// The floor without a screen: rows into tables and seats with the table-bill view, the
// texts and colours of cards and tiles, the seats the actions offer, the keys, and the
// rules of the table dialogs.
#include "features/store/pos/floor/pos_floor_model.h"

#include <gtest/gtest.h>

namespace pos_floor_model_test {

using namespace pos_floor_model;

namespace {

// The base is a free seat with a null label. Keys in extra replace those of the base, so
// {"status", "occupied"} overrides "empty" and other keys are added.
Json seatRow(int64_t id, int64_t table, const std::string &name, Json extra = Json::object()) {
    Json r = Json{{"id", id}, {"floor_table_id", table}, {"name", name}, {"label", nullptr}, {"status", "empty"}};
    r.update(extra);
    return r;
}

// Only the status tells an occupied seat from a free one here; amounts and table-bill marks stay
// at their defaults until a test sets them.
FloorSeatTile seat(int64_t id, const QString &name, bool occupied = false, int64_t table = 1) {
    FloorSeatTile s;
    s.id = id;
    s.floorTableId = table;
    s.name = name;
    s.label = name;
    if (occupied) s.status = QStringLiteral("occupied");
    return s;
}

// The seats keep the table id they were built with, which is 1 unless given. Tests that depend on
// the link pass the same id to both helpers.
FloorTableGroup table(int64_t id, std::vector<FloorSeatTile> seats) {
    FloorTableGroup t;
    t.id = id;
    t.name = QStringLiteral("T%1").arg(id);
    t.seats = std::move(seats);
    return t;
}

// Order is kept, so comparing the result checks the sequence as well as the choice of seats.
std::vector<QString> labels(const std::vector<FloorSeatTile> &seats) {
    std::vector<QString> out;
    for (const FloorSeatTile &s : seats) out.push_back(s.label);
    return out;
}

} // namespace

TEST(PosFloorModel, RowsBecomeTablesWithTheirSeatsInFloorOrder) {
    const std::vector<Json> tables = {Json{{"id", 1}, {"name", "T1"}, {"zone", "Indoor"}},
                                      Json{{"id", nullptr}, {"name", "lost"}},
                                      Json{{"id", 2}, {"name", nullptr}, {"zone", nullptr}}};
    // Five rows, of which three survive: the one without an id and the one without a table are
    // dropped, while a missing name or label is kept as empty text.
    const std::vector<Json> seats = {
        seatRow(11, 1, "A", {{"label", "T1-A"}, {"status", "occupied"}, {"held_server_id", 801},
                             {"held_net_payable", 250.0}, {"held_item_count", 2}, {"held_customer_name", "Ravi"}}),
        seatRow(12, 1, "B", {{"status", nullptr}}),
        Json{{"id", nullptr}, {"floor_table_id", 1}, {"name", "ghost"}},
        Json{{"id", 13}, {"floor_table_id", nullptr}, {"name", "stray"}},
        Json{{"id", 14}, {"floor_table_id", 1}, {"name", nullptr}, {"label", nullptr}},
    };
    const std::vector<FloorTableGroup> g = groupFloor(tables, seats, std::nullopt);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].name, "T1");
    EXPECT_EQ(g[0].zone, QStringLiteral("Indoor"));
    EXPECT_EQ(g[1].name, "");
    EXPECT_FALSE(g[1].zone.has_value());
    EXPECT_TRUE(g[1].seats.empty());
    ASSERT_EQ(g[0].seats.size(), 3u);
    const FloorSeatTile &a = g[0].seats[0];
    EXPECT_EQ(a.label, "T1-A");
    EXPECT_EQ(a.tableName, "T1");
    EXPECT_TRUE(a.isOccupied());
    EXPECT_EQ(a.heldServerId, 801);
    EXPECT_EQ(a.heldNetPayable, 250.0);
    EXPECT_EQ(a.heldCustomerName, QStringLiteral("Ravi"));
    EXPECT_EQ(g[0].seats[1].label, "B");  // no label: the name
    EXPECT_EQ(g[0].seats[1].status, "empty");
    EXPECT_EQ(g[0].seats[2].label, "");
    EXPECT_EQ(g[0].occupiedCount(), 1);
    // Both numbers count seats over all tables: one occupied out of three, with the second table
    // adding none.
    EXPECT_EQ(gridTitle(g), "Floor (1/3 occupied)");
}

TEST(PosFloorModel, TheOpenTableBillTakesEverySeatOfItsTable) {
    const std::vector<Json> tables = {Json{{"id", 5}, {"name", "T"}}, Json{{"id", 6}, {"name", "U"}}};
    // Every row reads "empty", so any occupancy found below comes from the open table bill and not
    // from the data.
    const std::vector<Json> seats = {seatRow(1, 5, "A", {{"held_net_payable", 90.0}}), seatRow(2, 5, "B"),
                                     seatRow(3, 5, "C"), seatRow(4, 6, "D")};
    // The last argument names the table whose bill is open on the screen. Seat A becomes the
    // billing seat and keeps its 90.00; B and C become mirrors that point to A.
    const std::vector<FloorTableGroup> g = groupFloor(tables, seats, 5);
    const FloorTableGroup &t = g[0];
    EXPECT_EQ(t.occupiedCount(), 3);
    EXPECT_TRUE(t.hasTableBill());
    EXPECT_EQ(seatStatusText(t.seats[0]), "Table bill");
    EXPECT_EQ(t.seats[0].heldCustomerName, QStringLiteral("Table bill"));
    EXPECT_EQ(seatAmountText(t.seats[0]), QStringLiteral("₹90.00"));
    EXPECT_FALSE(seatCustomerText(t.seats[0]).has_value());  // "Table bill" is not shown as a customer
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(seatStatusText(t.seats[i]), "Occupied with A");
        EXPECT_TRUE(t.seats[i].isTableBillMirror);
        EXPECT_FALSE(seatAmountText(t.seats[i]).has_value());
    }
    EXPECT_EQ(t.billingSeat()->id, 1);
    EXPECT_EQ(statusColour(t), QColor(0xEF, 0x6C, 0x00));
    EXPECT_EQ(g[1].occupiedCount(), 0);  // other tables stay as read
}

TEST(PosFloorModel, AHeldTableBillsMirrorsNameItsSeatAndCarryNoMoney) {
    const std::vector<Json> tables = {Json{{"id", 5}, {"name", "T"}}};
    const std::vector<Json> seats = {
        seatRow(1, 5, "A", {{"status", "occupied"}, {"is_table_bill_mirror", 1}, {"held_server_id", 9},
                            {"held_net_payable", 5.0}, {"held_customer_name", "x"}}),
        seatRow(2, 5, "B", {{"label", "T-B"}, {"status", "occupied"}, {"covers_entire_table", 1},
                            {"held_server_id", 9}, {"held_net_payable", 700.0}, {"held_customer_name", "Table bill"}}),
    };
    const FloorTableGroup t = groupFloor(tables, seats, std::nullopt)[0];
    // Only the row marked as covering the table gives its label to the mirror. Both rows carry
    // held id 9, so the id alone would not tell them apart.
    EXPECT_EQ(t.seats[0].tableBillSeatLabel, QStringLiteral("T-B"));
    EXPECT_FALSE(t.seats[0].heldNetPayable.has_value());
    EXPECT_EQ(t.seats[0].heldServerId, 9);  // the way to the bill stays
    EXPECT_EQ(seatStatusText(t.seats[0]), "Occupied with T-B");
    EXPECT_EQ(t.billingSeat()->id, 2);
    // The mirror's 5.0 was dropped, so the card shows the billing seat's 700 and not 705.
    EXPECT_EQ(t.primaryAmount(), 700.0);
    EXPECT_EQ(amountText(t), QStringLiteral("₹700.00"));

    // A mirror whose billing seat is not in the snapshot.
    FloorSeatTile lone = seat(3, QStringLiteral("C"), true);
    // This seat is built directly and never passes through groupFloor, so no billing seat's label
    // was filled in and the general wording is used.
    lone.isTableBillMirror = true;
    EXPECT_EQ(seatStatusText(lone), "Occupied with table bill");
}

TEST(PosFloorModel, CardsShowTheirStatus) {
    const FloorTableGroup free = table(1, {seat(1, "A"), seat(2, "B")});
    const FloorTableGroup busy = table(2, {seat(3, "A", true), seat(4, "B")});
    const FloorTableGroup bare = table(3, {});
    EXPECT_EQ(statusColour(free), QColor(0x43, 0xA0, 0x47));
    EXPECT_EQ(statusTint(free), QColor(0xF1, 0xF8, 0xF2));
    EXPECT_EQ(statusColour(busy), QColor(0xF9, 0xA8, 0x25));
    EXPECT_EQ(statusTint(busy), QColor(0xFF, 0xFB, 0xF0));
    EXPECT_EQ(amountText(free), "Empty");
    EXPECT_TRUE(offersTableBill(free));
    EXPECT_EQ(amountText(busy), "—");  // busy without an amount
    EXPECT_FALSE(offersTableBill(busy));
    // A table without seats is not treated as free: it gets the dash instead of "Empty", and no
    // table bill is offered on it.
    EXPECT_EQ(amountText(bare), "—");
    EXPECT_FALSE(offersTableBill(bare));
    EXPECT_EQ(occupancyText(busy), "1/2");
    EXPECT_EQ(seatStatusText(free.seats[0]), "Empty");
    EXPECT_EQ(seatStatusText(busy.seats[0]), "Occupied");
    EXPECT_EQ(seatAmountText(busy.seats[0]), QStringLiteral("—"));
}

TEST(PosFloorModel, TheSeatActionsOfferTheRightSeats) {
    FloorSeatTile billing = seat(1, "A", true, 1);
    billing.coversEntireTable = true;
    billing.heldNetPayable = 250.0;
    FloorSeatTile mirror = seat(2, "M", true, 1);
    mirror.isTableBillMirror = true;
    // The mirror also claims to cover the table, so that mark alone cannot identify the billing
    // seat; the mirror mark has to rule it out.
    mirror.coversEntireTable = true;
    FloorSeatTile b = seat(3, "B", true, 2);
    b.heldNetPayable = 250.0;
    const std::vector<FloorTableGroup> tables = {table(1, {billing, mirror, seat(4, "F1", false, 1)}),
                                                 table(2, {b, seat(5, "F2", false, 2)})};

    // Actions on a mirror are redirected to the seat that holds the bill, here from M to A.
    const FloorSeatTile acting = actionsSeat(tables, mirror);
    EXPECT_EQ(acting.id, billing.id);
    EXPECT_EQ(acting.label, "A");
    EXPECT_EQ(actionsSeat(tables, b).id, b.id);
    // A transfer may go to any free seat, including one at the same table, as F1 is for A.
    EXPECT_EQ(labels(transferCandidates(tables)), (std::vector<QString>{"F1", "F2"}));
    // Merging offers occupied seats other than the acting one. Mirrors are left out, or the same
    // bill would be listed twice: from B the list holds A but not M.
    EXPECT_EQ(labels(mergeCandidates(tables, acting)), (std::vector<QString>{"B"}));
    EXPECT_EQ(labels(mergeCandidates(tables, b)), (std::vector<QString>{"A"}));
    EXPECT_EQ(pickerText(b), QStringLiteral("B · ₹250.00"));
    // F2 has no amount, so its name stands without the separator.
    EXPECT_EQ(pickerText(tables[1].seats[1]), "F2");

    // A mirror whose table has no billing seat stands for itself.
    EXPECT_EQ(actionsSeat({table(1, {mirror})}, mirror).id, mirror.id);
}

TEST(PosFloorModel, KeysDecideByWhatIsOnScreen) {
    struct Case {
        const char *what;
        FloorKey key;
        KeyState state;
        KeyDecision expected;
    };
    // The fields are, in order: a dialog on top, loading, closing, the number of tables, whether a
    // table is open, and the number of its seats. They are filled by position, so reordering
    // KeyState would silently change these cases.
    const KeyState grid{false, false, false, 3, false, 0};
    const KeyState detail{false, false, false, 3, true, 4};
    const KeyState popup{true, false, false, 3, true, 4};
    const KeyState empty{false, false, false, 0, false, 0};
    const KeyState loading{false, true, false, 3, false, 0};
    // Closing changes only the second part of the answer to Esc: the action is still stepBack, but
    // the flag is false.
    const KeyState closing{false, false, true, 3, false, 0};
    const KeyState bareTable{false, false, false, 3, true, 0};
    const Case cases[] = {
        {"Esc on the grid", FloorKey::back, grid, {KeyAction::stepBack, true}},
        {"Esc in the detail", FloorKey::back, detail, {KeyAction::stepBack, true}},
        {"Esc under a dialog", FloorKey::back, popup, {}},
        {"Esc while loading", FloorKey::back, loading, {KeyAction::stepBack, true}},
        {"Esc while closing", FloorKey::back, closing, {KeyAction::stepBack, false}},
        {"Enter on the grid", FloorKey::enter, grid, {KeyAction::activate, true}},
        {"Enter without tables", FloorKey::enter, empty, {}},
        {"Enter while loading", FloorKey::enter, loading, {}},
        {"Enter under a dialog", FloorKey::enter, popup, {}},
        {"Down on the grid", FloorKey::down, grid, {KeyAction::moveTableFocus, true}},
        {"Left without tables", FloorKey::left, empty, {}},
        {"Right in the detail", FloorKey::right, detail, {KeyAction::moveSeatFocus, true}},
        {"Right on a table without seats", FloorKey::right, bareTable, {}},
        {"another key", FloorKey::other, grid, {}},
    };
    // The text is printed on failure, since the line number is the same for every row. An empty
    // expected value stands for the default decision.
    for (const Case &c : cases) EXPECT_EQ(decideKey(c.key, c.state), c.expected) << c.what;

    // Alt has to be looked at before the arrow itself, or Alt+Left would move the focus instead of
    // going back.
    EXPECT_EQ(floorKeyOf(Qt::Key_Left, Qt::AltModifier), FloorKey::back);
    EXPECT_EQ(floorKeyOf(Qt::Key_Left, Qt::NoModifier), FloorKey::left);
    EXPECT_EQ(floorKeyOf(Qt::Key_Back, Qt::NoModifier), FloorKey::back);
    // The keypad's Enter arrives with a modifier of its own, which must not stop it from counting
    // as Enter.
    EXPECT_EQ(floorKeyOf(Qt::Key_Enter, Qt::KeypadModifier), FloorKey::enter);
    EXPECT_EQ(floorKeyOf(Qt::Key_A, Qt::NoModifier), FloorKey::other);
}

TEST(PosFloorModel, FocusMovesByTheColumnEstimateAndSeatsWrap) {
    // At 1000 wide there are four columns. Three times that width gives 8, not 12, and a very
    // narrow grid still has one, so a step down always moves by at least one table.
    EXPECT_EQ(gridCols(1000), 4);
    EXPECT_EQ(gridCols(3000), 8);
    EXPECT_EQ(gridCols(100), 1);
    EXPECT_EQ(moveTableFocus(0, 10, FloorKey::down, gridCols(1000)), 4);
    EXPECT_EQ(moveTableFocus(0, 20, FloorKey::down, gridCols(3000)), 8);
    // Index 7 plus a row of 4 would be 11, past the last index 9, so the focus stops at 9.
    EXPECT_EQ(moveTableFocus(7, 10, FloorKey::down, 4), 9);  // clamped, no wrap
    EXPECT_EQ(moveTableFocus(0, 10, FloorKey::left, 4), 0);
    // A stale focus of 42 is first brought to 9, then moved left to 8.
    EXPECT_EQ(moveTableFocus(42, 10, FloorKey::left, 4), 8);  // from the clamped focus
    // Seats form a ring with no rows: up acts as left and down as right. From 0 of 4, left goes to
    // 3; from 3, right goes to 0.
    EXPECT_EQ(moveSeatFocus(0, 4, FloorKey::left), 3);
    EXPECT_EQ(moveSeatFocus(0, 4, FloorKey::up), 3);
    EXPECT_EQ(moveSeatFocus(3, 4, FloorKey::right), 0);
    EXPECT_EQ(moveSeatFocus(1, 4, FloorKey::down), 2);
}

TEST(PosFloorModel, TheTableDialogsReadTheirSeatCounts) {
    // When adding a table, 0 means that no seats are seeded, while an empty field falls back to 4.
    // Larger entries are cut to 50.
    EXPECT_EQ(seedCount(addSeatCount("0")), std::nullopt);
    EXPECT_EQ(seedCount(addSeatCount("80")), 50);
    EXPECT_EQ(seedCount(addSeatCount("")), 4);
    EXPECT_EQ(seedCount(addSeatCount(" 6 ")), 6);
    // Editing treats 0 differently: it is raised to 1. An empty field keeps the current count,
    // itself raised to 1 when the table has none.
    EXPECT_EQ(editSeatCount("0", 4), 1);
    EXPECT_EQ(editSeatCount("75", 4), 50);
    EXPECT_EQ(editSeatCount("", 4), 4);
    EXPECT_EQ(editSeatCount("", 0), 1);
    EXPECT_EQ(editSeatHelp(table(1, {seat(1, "A")})), QStringLiteral("Increase or decrease empty seats (1–50)."));
    EXPECT_EQ(editSeatHelp(table(1, {seat(1, "A", true), seat(2, "B", true)})),
              "Occupied seats cannot be removed (2 busy).");
}

TEST(PosFloorModel, ShrinkingRemovesFreeSeatsByNameDescendingAsText) {
    // Builds seats S1 to Sn with ids from 101; busy lists the seat numbers, not the ids, that are
    // occupied.
    const auto named = [](int n, const std::vector<int> &busy = {}) {
        std::vector<FloorSeatTile> seats;
        for (int i = 1; i <= n; ++i) {
            const bool taken = std::find(busy.begin(), busy.end(), i) != busy.end();
            seats.push_back(seat(100 + i, QStringLiteral("S%1").arg(i), taken));
        }
        return table(1, seats);
    };
    EXPECT_EQ(labels(*seatsToRemove(named(6), 4)), (std::vector<QString>{"S6", "S5"}));
    // Names compare as text, so "S9" sorts after "S10" because '9' is greater than '1'. Going from
    // ten seats to nine therefore removes S9.
    EXPECT_EQ(labels(*seatsToRemove(named(10), 9)), (std::vector<QString>{"S9"}));
    // S4 would go first but is occupied, so the choice falls to S3.
    EXPECT_EQ(labels(*seatsToRemove(named(4, {4}), 3)), (std::vector<QString>{"S3"}));
    EXPECT_FALSE(seatsToRemove(named(3, {1, 2}), 1).has_value());  // one free, two must go
    // An empty plan means that nothing has to go; it is a valid result, unlike the missing value
    // above, which means the shrink is impossible.
    EXPECT_TRUE(seatsToRemove(named(3), 3)->empty());
    // Equal names: the newer seat first.
    const FloorTableGroup twins = table(1, {seat(7, "X"), seat(9, "X"), seat(8, "A")});
    // Three seats down to one removes two. Both X seats sort after A, and the higher id breaks
    // their tie, so 9 goes before 7 and A stays although its id lies between them.
    const std::vector<FloorSeatTile> plan = *seatsToRemove(twins, 1);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].id, 9);
    EXPECT_EQ(plan[1].id, 7);
}

TEST(PosFloorModel, RepliesGiveTheirIdsStatsAndTexts) {
    const auto reply = [](bool ok, Json data, std::string message, int status = 200) {
        ApiResponse r;
        r.ok = ok;
        r.data = std::move(data);
        r.message = std::move(message);
        r.statusCode = status;
        return r;
    };
    // The id may sit at the top level or inside "data". When both are there the inner one wins, so
    // the next reply gives 42 and not 1.
    EXPECT_EQ(createdTableId(reply(true, Json{{"id", 41}}, "OK")), 41);
    EXPECT_EQ(createdTableId(reply(true, Json{{"data", Json{{"id", 42}}}, {"id", 1}}, "OK")), 42);
    EXPECT_EQ(createdTableId(reply(true, Json{{"name", "T"}}, "OK")), std::nullopt);
    EXPECT_TRUE(hasSeatStats(reply(true, Json{{"seat_stats", Json::object()}}, "OK")));
    EXPECT_TRUE(hasSeatStats(reply(true, Json{{"data", Json{{"seat_stats", Json{{"added", 1}}}}}}, "OK")));
    // The key alone is not enough: its value must be an object, so a plain number does not count
    // as stats. An empty object does.
    EXPECT_FALSE(hasSeatStats(reply(true, Json{{"seat_stats", 3}}, "OK")));
    const QString fallback = QStringLiteral("Could not create table");
    // A bare "Request failed (422)" or an empty message tells the user nothing, so the caller's
    // text replaces it. A message with real content is kept, and so is the timeout text.
    EXPECT_EQ(replyText(reply(false, Json(), "Request failed (422)", 422), fallback), fallback);
    EXPECT_EQ(replyText(reply(false, Json(), "", 500), fallback), fallback);
    EXPECT_EQ(replyText(reply(false, Json(), "Name taken", 422), fallback), "Name taken");
    EXPECT_EQ(replyText(ApiResponse::timedOut(), fallback), ApiResponse::kTimeoutMessage);
}

} // namespace pos_floor_model_test

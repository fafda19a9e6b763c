// The restaurant floor's management on the fake marketplace: tables are created,
// updated and deactivated, seats seeded up to a total and deactivated; the floor
// snapshot shows every change. A seat with a held bill is never removed. The seats' held
// bills are merged, moved and split, their lines, totals and notes following. Also the demo's
// restaurant: the second store works in the floor workspace.
#include "support/fake_marketplace/fake_marketplace.h"

#include "core/utils/money_format.h"

#include <algorithm>

namespace {

// A value that cannot be read as text becomes an empty string, and so does one made only of
// blanks, so callers need to test nothing but empty().
std::string text(const Json &v) { return json_util::trim(json_util::asText(v).value_or("")); }

// Removing a table or seat only sets this flag to false. The item stays in its array, so a lookup
// that must not find removed items has to filter through here.
bool isActive(const Json &item) { return !json_util::isNo(json_util::get(item, "is_active")); }

// The pointer leads into store.floorTables: writing through it changes the store, and it must not
// be kept while a table is added. A deactivated table is not found, so its routes answer as for an
// unknown id.
Json *tableById(FakeMarketplace::Store &store, int64_t id) {
    for (Json &t : store.floorTables)
        if (isActive(t) && json_util::asInt(json_util::get(t, "id")) == id) return &t;
    return nullptr;
}

// The key must be a placeholder of the route's pattern, because at() does not tolerate a missing
// one. A path part that is not a number gives an empty result, which the callers turn into "not
// found".
std::optional<int64_t> idParam(const FakeMarketplace::Params &params, const char *key) {
    return json_util::asIntLoose(Json(params.at(key)));
}

// The ids are compared as Json values without conversion, so a bill must hold its seat's id in the
// same type as the seat does; the number 5 and the text "5" do not match here.
bool seatHasBill(const FakeMarketplace::Store &store, const Json &seat) {
    for (const Json &bill : store.heldOrders)
        if (json_util::get(bill, "floor_seat_id") == json_util::get(seat, "id")) return true;
    return false;
}

// The length of the seats array would count too many, since deactivated seats stay in it.
int activeSeatCount(const Json &table) {
    int n = 0;
    for (const Json &s : json_util::objectElements(json_util::get(table, "seats")))
        if (isActive(s)) ++n;
    return n;
}

// Seats named by the next free number, labelled "<table>-<number>".
int addSeats(FakeMarketplace &market, Json &table, int count) {
    // Deactivated seats count towards the highest number too, so a number is not given out twice:
    // with seats 1 to 4 and seat 4 removed, the next one is 5. A name that is not a number counts
    // as 0.
    int highest = 0;
    int64_t order = 0;
    for (const Json &s : json_util::objectElements(json_util::get(table, "seats"))) {
        highest = std::max(highest, static_cast<int>(json_util::asIntLoose(json_util::get(s, "name")).value_or(0)));
        // Ends one past the largest sort_order, so new seats sort after the old ones: 0 to 3 in
        // use gives 4, and an empty table starts at 0.
        order = std::max(order, json_util::asInt(json_util::get(s, "sort_order")).value_or(0) + 1);
    }
    if (!table["seats"].is_array()) table["seats"] = Json::array();
    for (int i = 0; i < count; ++i) {
        const int number = highest + 1 + i;
        Json seat = Json::object();
        seat["id"] = market.nextServerId();
        seat["name"] = std::to_string(number);
        seat["label"] = text(json_util::get(table, "name")) + "-" + std::to_string(number);
        seat["sort_order"] = order + i;
        seat["is_active"] = true;
        table["seats"].push_back(seat);
    }
    return count;
}

// Frees seats from the end until the table has `total`; seats with a bill stay.
int removeFreeSeats(const FakeMarketplace::Store &store, Json &table, int total) {
    // Zero or negative when the table is already at or below the total, and then the loop does not
    // run.
    int excess = activeSeatCount(table) - total;
    int removed = 0;
    Json &seats = table["seats"];
    // Walks backwards so the last seats go first. With six active seats, a total of 4 and a bill
    // on seat 6, seats 5 and 4 are freed. If too many seats have bills, the table ends above the
    // total.
    for (auto it = seats.rbegin(); it != seats.rend() && excess > 0; ++it) {
        if (!isActive(*it) || seatHasBill(store, *it)) continue;
        (*it)["is_active"] = false;
        --excess;
        ++removed;
    }
    return removed;
}

FakeMarketplace::Script nameRequired() {
    return FakeMarketplace::fail(422, "The name field is required.",
                                 Json{{"name", Json::array({"The name field is required."})}});
}

// Empty when the count is missing, unreadable or outside 0 to 50. The callers differ on that: the
// table update leaves the seats alone, while seeding refuses the request.
std::optional<int> seatCountOf(const Json &body) {
    const std::optional<int64_t> n = json_util::asIntLoose(json_util::get(body, "seat_count"));
    if (!n || *n < 0 || *n > 50) return std::nullopt;
    return static_cast<int>(*n);
}


// ---- the seats' held bills: merge, transfer, split ----

std::optional<int64_t> seatIdOf(const Json &body, const char *key) {
    return json_util::asIntLoose(json_util::get(body, key));
}

// Returns the first bill on the seat as a pointer into store.heldOrders, so adding or erasing a
// bill there can leave it dangling. The merge and split handlers order their steps around this.
Json *billOnSeat(FakeMarketplace::Store &store, int64_t seatId) {
    for (Json &bill : store.heldOrders)
        if (json_util::asIntLoose(json_util::get(bill, "floor_seat_id")) == seatId) return &bill;
    return nullptr;
}

// Both the seat and its table must be active: deactivating a table leaves its seats' own flags as
// they were, so the seat's flag alone would not tell.
bool seatExists(const FakeMarketplace::Store &store, int64_t seatId) {
    for (const Json &table : store.floorTables)
        for (const Json &seat : json_util::objectElements(json_util::get(table, "seats")))
            if (isActive(table) && isActive(seat) && json_util::asInt(json_util::get(seat, "id")) == seatId) return true;
    return false;
}

// Returns a copy, so a caller can build a new cart from it and write that back to the same bill. A
// bill without a cart array counts as having no lines.
Json cartOf(const Json &bill) {
    const Json &cart = json_util::get(json_util::get(bill, "payload"), "cart");
    return cart.is_array() ? cart : Json::array();
}

// The bill's lines replaced: its count and net payable follow them.
void setCart(Json &bill, Json cart) {
    // The net is added up afresh from the lines' totals, and a line without a readable total adds
    // 0. Lines of 100 and 150 give 250.
    double net = 0;
    for (const Json &line : cart) net += json_util::asDouble(json_util::get(line, "total")).value_or(0);
    if (!bill["payload"].is_object()) bill["payload"] = Json::object();
    bill["payload"]["cart"] = cart;
    // The totals object is replaced whole, so net_payable is the one key left in it.
    bill["payload"]["totals"] = Json{{"net_payable", net}};
    bill["net_payable"] = net;
    // Counts lines, not quantities: one line with a quantity of 2 is one item.
    bill["item_count"] = static_cast<int64_t>(cart.size());
}

// The note the app writes on a held bill, kept true as the bill changes: its net payable,
// its line count and where it waits ("₹250.00 (3 items) · T1-2", or "· Table T4").
void refreshNote(const FakeMarketplace::Store &store, Json &bill) {
    // Everything is read back from the bill, so its cart, seat and whole-table flag must be
    // written before this is called.
    const double net = json_util::asDouble(json_util::get(bill, "net_payable")).value_or(0);
    const int64_t items = json_util::asIntLoose(json_util::get(bill, "item_count")).value_or(0);
    const std::optional<int64_t> seatId = json_util::asIntLoose(json_util::get(bill, "floor_seat_id"));
    std::string where;
    for (const Json &table : store.floorTables) {
        for (const Json &seat : json_util::objectElements(json_util::get(table, "seats"))) {
            // A bill without a seat, or with one no table has, leaves the place empty and the note
            // ends after the item count.
            if (!seatId || json_util::asIntLoose(json_util::get(seat, "id")) != seatId) continue;
            // The flag may be stored as the number 1 or as true, and either one names the table
            // instead of the seat.
            if (json_util::asIntLoose(json_util::get(bill, "covers_entire_table")).value_or(0) == 1 ||
                json_util::get(bill, "covers_entire_table") == true)
                where = " · Table " + json_util::asText(json_util::get(table, "name")).value_or("");
            else
                where = " · " + json_util::asText(json_util::get(seat, "label")).value_or("");
        }
    }
    bill["note"] = MoneyFormat::inr(net).toStdString() + " (" + std::to_string(items) + " items)" + where;
}

// A move from a seat's bill to an empty seat: the bill, or the refusal.
struct SeatMove {
    // The caller must look at refusal first: only when it is empty are from and toId both usable.
    // The pointer leads into store.heldOrders and has the same limits as billOnSeat's.
    Json *from = nullptr;
    int64_t toId = 0;
    std::optional<FakeMarketplace::Script> refusal;
};

SeatMove seatMove(FakeMarketplace::Store &store, const Json &body) {
    SeatMove move;
    const std::optional<int64_t> fromId = seatIdOf(body, "from_seat_id"), toId = seatIdOf(body, "to_seat_id");
    move.from = fromId ? billOnSeat(store, *fromId) : nullptr;
    // The checks run from the source to the target, and the first that fails decides the message.
    // Moving a bill to its own seat ends at the last check, because the seat is found occupied by
    // that same bill.
    if (!move.from) move.refusal = FakeMarketplace::fail(422, "No held bill on this seat.");
    else if (!toId || !seatExists(store, *toId)) move.refusal = FakeMarketplace::fail(422, "The selected seat does not exist.");
    else if (billOnSeat(store, *toId)) move.refusal = FakeMarketplace::fail(422, "The target seat already has a bill.");
    else move.toId = *toId;
    return move;
}

} // namespace

// The handlers change the store in place. Each one returns its refusals before it changes a table,
// seat or bill, so a refused request leaves those as they were; keep that order when adding a
// check.
void FakeMarketplace::registerFloorRoutes() {
    handleStore("POST", "/pos/floor/tables", [this](Store &store, const Request &req, const Params &) {
        const Json body = req.json();
        const std::string name = text(json_util::get(body, "name"));
        if (name.empty()) return nameRequired();
        Json table = Json::object();
        table["id"] = nextServerId();
        table["name"] = name;
        const std::string zone = text(json_util::get(body, "zone"));
        table["zone"] = zone.empty() ? Json(nullptr) : Json(zone);
        // The number of tables so far, deactivated ones included: with three in the list the new
        // table gets 3.
        table["sort_order"] = static_cast<int64_t>(store.floorTables.size());
        table["is_active"] = true;
        table["seats"] = Json::array();
        store.floorTables.push_back(table);
        return ok(Json{{"id", table["id"]}, {"name", name}, {"zone", table["zone"]}}, "Table created.");
    });

    handleStore("POST", "/pos/floor/tables/{table}/update", [this](Store &store, const Request &req, const Params &p) {
        const std::optional<int64_t> id = idParam(p, "table");
        Json *table = id ? tableById(store, *id) : nullptr;
        if (!table) return fail(404, "Table not found.");
        const Json body = req.json();
        const std::string name = text(json_util::get(body, "name"));
        if (name.empty()) return nameRequired();
        (*table)["name"] = name;
        // The zone is replaced, not merged: a request that leaves it out clears the stored one to
        // null.
        const std::string zone = text(json_util::get(body, "zone"));
        (*table)["zone"] = zone.empty() ? Json(nullptr) : Json(zone);
        Json data = Json{{"id", *id}, {"name", name}, {"zone", (*table)["zone"]}};
        const std::optional<int> wanted = seatCountOf(body);
        // The seats change only if the store has this switched on and the body has a usable count.
        // Otherwise the table is still updated and the reply carries no seat_stats.
        if (store.floorUpdateSetsSeats && wanted) {
            const int before = activeSeatCount(*table);
            int added = 0, removed = 0;
            // An equal count goes to the removal branch, where the excess is 0 and nothing
            // happens.
            if (*wanted > before) added = addSeats(*this, *table, *wanted - before);
            else removed = removeFreeSeats(store, *table, *wanted);
            // The total is counted again because seats with bills can keep it above the wanted
            // number: four seats, two with bills, and a wanted 1 give removed 2 and total 2.
            data["seat_stats"] = Json{{"added", added}, {"removed", removed}, {"total", activeSeatCount(*table)}};
        }
        return ok(data, "Table updated.");
    });

    handleStore("POST", "/pos/floor/tables/{table}/deactivate", [](Store &store, const Request &, const Params &p) {
        const std::optional<int64_t> id = idParam(p, "table");
        Json *table = id ? tableById(store, *id) : nullptr;
        if (!table) return fail(404, "Table not found.");
        // One bill on an active seat blocks the whole table, since no seat lookup would offer that
        // seat once its table is inactive.
        for (const Json &seat : json_util::objectElements(json_util::get(*table, "seats")))
            if (isActive(seat) && seatHasBill(store, seat)) return fail(422, "Clear or pay all bills on this table first.");
        (*table)["is_active"] = false;
        return ok(Json{{"id", *id}}, "Table removed.");
    });

    handleStore("POST", "/pos/floor/seats/seed", [this](Store &store, const Request &req, const Params &) {
        const Json body = req.json();
        const std::optional<int64_t> id = json_util::asIntLoose(json_util::get(body, "floor_table_id"));
        Json *table = id ? tableById(store, *id) : nullptr;
        if (!table) return fail(422, "The selected table does not exist.");
        const std::optional<int> total = seatCountOf(body);
        if (!total) return fail(422, "The seat count must be between 0 and 50.");
        const int before = activeSeatCount(*table);
        // Seeding only adds. Four seats and a total of 6 create two, while a total of 3 creates
        // none and the reply still reports four seats.
        const int created = *total > before ? addSeats(*this, *table, *total - before) : 0;
        return ok(Json{{"floor_table_id", *id}, {"created", created}, {"seat_count", activeSeatCount(*table)}},
                  "Seats ready.");
    });

    handleStore("POST", "/pos/floor/seats/{seat}/deactivate", [](Store &store, const Request &, const Params &p) {
        const std::optional<int64_t> id = idParam(p, "seat");
        for (Json &table : store.floorTables) {
            if (!isActive(table) || !table["seats"].is_array()) continue;
            for (Json &seat : table["seats"]) {
                // An unreadable id in the path is empty here and equals no seat that has an id, so
                // the request falls through to the 404 at the end.
                if (!isActive(seat) || json_util::asInt(json_util::get(seat, "id")) != id) continue;
                if (seatHasBill(store, seat)) return fail(422, "The seat has a held bill.");
                seat["is_active"] = false;
                return ok(Json{{"id", *id}}, "Seat removed.");
            }
        }
        return fail(404, "Seat not found.");
    });

    // The from seat's lines go after the to seat's; the from bill goes.
    handleStore("POST", "/pos/floor/merge", [](Store &store, const Request &req, const Params &) {
        const Json body = req.json();
        const std::optional<int64_t> fromId = seatIdOf(body, "from_seat_id"), toId = seatIdOf(body, "to_seat_id");
        Json *from = fromId ? billOnSeat(store, *fromId) : nullptr;
        Json *to = toId ? billOnSeat(store, *toId) : nullptr;
        // Two pointers to the same bill mean a seat merged with itself, which would double its
        // lines and then erase the bill.
        if (!from || !to || from == to) return fail(422, "No held bill on this seat.");
        Json cart = cartOf(*to);
        for (const Json &line : cartOf(*from)) cart.push_back(line);
        setCart(*to, cart);
        refreshNote(store, *to);
        // Copied out before the erase, because from points into the list that is being changed.
        // Afterwards neither from nor to may be used, so the reply is built from the request's
        // seat id.
        const Json gone = json_util::get(*from, "server_id");
        std::erase_if(store.heldOrders, [&](const Json &b) { return json_util::get(b, "server_id") == gone; });
        return ok(Json{{"to_seat_id", *toId}}, "Bills merged.");
    });

    handleStore("POST", "/pos/floor/transfer", [](Store &store, const Request &req, const Params &) {
        const SeatMove move = seatMove(store, req.json());
        if (move.refusal) return *move.refusal;
        (*move.from)["floor_seat_id"] = move.toId;
        (*move.from)["covers_entire_table"] = false;
        // Comes after the new seat and the cleared whole-table flag, which the note reads: a bill
        // moved to T2-1 then ends in "· T2-1".
        refreshNote(store, *move.from);
        return ok(Json{{"server_id", json_util::get(*move.from, "server_id")}, {"floor_seat_id", move.toId}},
                  "Bill moved.");
    });

    // The listed lines (0-based) become a new bill on the empty to seat.
    handleStore("POST", "/pos/floor/split", [this](Store &store, const Request &req, const Params &) {
        const Json body = req.json();
        const SeatMove target = seatMove(store, body);
        if (target.refusal) return *target.refusal;
        Json *from = target.from;
        const int64_t toId = target.toId;
        const Json cart = cartOf(*from);
        // One flag for each line, which also catches an index listed twice: [0, 0] is refused at
        // its second entry.
        std::vector<bool> moving(cart.size(), false);
        size_t count = 0;
        const Json &indexes = json_util::get(body, "line_indexes");
        if (!indexes.is_array()) return fail(422, "The line indexes are missing.");
        for (const Json &index : indexes) {
            const std::optional<int64_t> at = json_util::asInt(index);
            // With three lines the valid indexes are 0 to 2, so -1 and 3 are refused. The checks
            // before the flag lookup keep it within the vector.
            if (!at || *at < 0 || *at >= static_cast<int64_t>(cart.size()) || moving[size_t(*at)])
                return fail(422, "The line indexes are not lines of the bill.");
            moving[size_t(*at)] = true;
            ++count;
        }
        // Both bills must end with at least one line, so a bill with a single line cannot be
        // split.
        if (count == 0 || count >= cart.size()) return fail(422, "Move some lines, but not all.");
        Json stay = Json::array(), move = Json::array();
        for (size_t i = 0; i < cart.size(); ++i) (moving[i] ? move : stay).push_back(cart[i]);
        // Starts as a full copy so the customer and the rest of the payload carry over. The id,
        // reference, seat, time and lines are then made its own.
        Json bill = *from;
        bill["server_id"] = nextServerId();
        bill["client_ref"] = "split-" + std::to_string(bill["server_id"].get<int64_t>());
        bill["floor_seat_id"] = toId;
        bill["covers_entire_table"] = false;
        bill["created_at"] = nowText();
        setCart(bill, move);
        setCart(*from, stay);
        refreshNote(store, bill);
        refreshNote(store, *from);
        // Stays after the last use of from: growing the list can move the bills that pointer leads
        // to.
        store.heldOrders.push_back(bill);
        return ok(Json{{"server_id", store.heldOrders.back()["server_id"]}, {"floor_seat_id", toId}}, "Bill split.");
    });
}

void FakeMarketplace::seedDemoRestaurant() {
    // Needs a seller with a second store and does nothing otherwise.
    if (seller_.storeIds.size() < 2) return;
    const int64_t second = seller_.storeIds[1];
    addFloorTable(second, "T1", "Hall", 4);
    addFloorTable(second, "T2", "Hall", 4);
    addFloorTable(second, "T3", "Hall", 2);
    addFloorTable(second, "T4", "Hall", 6);
    addFloorTable(second, "T5", "Hall", 4);
    addFloorTable(second, "G1", "Garden", 6);
    addFloorTable(second, "G2", "Garden", 2);
    Store &s = store(second);
    s.holdWorkspace = "floor";
    // Bills waiting on seats, one of them for a whole table, with lines of the store's
    // own products when the catalog is seeded.
    const std::vector<Json> &products = s.entities["products"];
    // Shared by all the bills, so they take consecutive products: 0 to 2, 3 and 4, then 5 to 8.
    // With fewer than nine products the later bills get fewer lines or none, and their net payable
    // follows.
    size_t next = 0;
    const auto bill = [&](const Json &seat, int lines, const std::string &customer, bool wholeTable) {
        Json cart = Json::array();
        double net = 0;
        for (int i = 0; i < lines && next < products.size(); ++i, ++next) {
            const Json &p = products[next];
            const double price = json_util::asDouble(json_util::get(p, "price")).value_or(0);
            // Quantities alternate 1, 2, 1, 2 along a bill.
            const double qty = static_cast<double>(1 + i % 2);
            Json line = Json::object();
            line["product_id"] = json_util::get(p, "id");
            line["product_name"] = json_util::get(p, "name");
            line["product_sku"] = json_util::get(p, "sku");
            line["qty"] = qty;
            line["unit_price"] = price;
            line["discount_percent"] = 0.0;
            line["discount_amount"] = 0.0;
            line["selected_tax_id"] = nullptr;
            line["tax_rate"] = 0.0;
            line["tax_mode"] = 1;
            line["tax_amount"] = 0.0;
            line["taxable_amount"] = price * qty;
            // With no discount and no tax this equals the taxable amount: a price of 10 and a
            // quantity of 2 give 20 for both.
            line["total"] = price * qty;
            line["unit_name"] = json_util::get(p, "unit_name");
            net += price * qty;
            cart.push_back(line);
        }
        Json b = Json::object();
        b["server_id"] = nextServerId();
        b["payload"] = Json{{"cart", cart}, {"customer", Json{{"name", customer}, {"phone", ""}}},
                            {"totals", Json{{"net_payable", net}}}};
        b["customer_name"] = customer;
        b["customer_phone"] = "";
        b["net_payable"] = net;
        b["item_count"] = static_cast<int64_t>(cart.size());
        b["note"] = "";
        b["client_ref"] = "demo-floor-" + std::to_string(b["server_id"].get<int64_t>());
        // Copies the seat's id as it is stored, which keeps the type that seatHasBill compares.
        b["floor_seat_id"] = json_util::get(seat, "id");
        b["covers_entire_table"] = wholeTable;
        b["created_at"] = nowText();
        refreshNote(s, b);
        s.heldOrders.push_back(b);
    };
    // Tables and seats are picked by position, so reordering the tables above or giving them fewer
    // seats moves these bills or leaves an index without a seat.
    bill(s.floorTables[0]["seats"][1], 3, "Asha", false);
    bill(s.floorTables[0]["seats"][2], 2, "Ravi", false);
    bill(s.floorTables[3]["seats"][0], 4, "Walk-in Customer", true);
}

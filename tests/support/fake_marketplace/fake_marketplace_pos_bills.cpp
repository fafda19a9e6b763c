// The point-of-sale bills of the fake marketplace: held bills, estimates, the floor
// snapshot with its hold workspace, and the demo floor.
#include "support/fake_marketplace/fake_marketplace.h"

#include <QDateTime>
#include <algorithm>
#include <cstdio>

namespace {

// Keeps held bills, estimates and the floor plan as JSON lists in each store and serves them over
// the point-of-sale routes. A held bill may name a seat by id, and the floor snapshot works out
// which seats are occupied by matching bills to seats on each request. Nothing about occupancy is
// stored, so deleting a bill also frees its seat. Posting a bill or an estimate with a client_ref
// the store already holds answers with the stored record instead of adding a second one.
std::string text(const Json &v) { return json_util::asText(v).value_or(""); }

// Accepts JSON numbers only. A number sent as text, such as "5", gives nothing, and callers then
// fall back to their default.
std::optional<int64_t> number(const Json &v) {
    if (!v.is_number()) return std::nullopt;
    return json_util::asInt(v);
}

// Returns the first match by JSON equality, so the text "5" does not find the number 5. The
// pointer leads into the list itself: writing through it changes the stored item, and adding or
// erasing items can invalidate it.
Json *findBy(std::vector<Json> &items, const char *key, const Json &value) {
    for (Json &item : items)
        if (json_util::get(item, key) == value) return &item;
    return nullptr;
}

// An item counts as active unless its flag is recognised as a no.
bool isActive(const Json &item) { return !json_util::isNo(json_util::get(item, "is_active")); }

// Tables and seats in floor order: sort_order, then id.
std::vector<Json> inFloorOrder(const Json &items) {
    std::vector<Json> out;
    for (const Json &item : json_util::objectElements(items))
        if (isActive(item)) out.push_back(item);
    // A missing sort_order or id counts as 0. An item with sort_order 1 and id 9 comes before one
    // with sort_order 2 and id 3, because the id only settles ties.
    std::stable_sort(out.begin(), out.end(), [](const Json &a, const Json &b) {
        const auto key = [](const Json &x) {
            return std::make_pair(number(json_util::get(x, "sort_order")).value_or(0),
                                  number(json_util::get(x, "id")).value_or(0));
        };
        return key(a) < key(b);
    });
    return out;
}

std::string money(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

} // namespace

// Bills held without a seat store null there, which reads as 0 and is not counted. A bill covering
// a whole table counts once, as it names a single seat.
int FakeMarketplace::Store::openFloorHolds() const {
    int n = 0;
    for (const Json &bill : heldOrders)
        if (number(json_util::get(bill, "floor_seat_id")).value_or(0) > 0) ++n;
    return n;
}

// Adds the table after the existing ones by using their number as its sort_order. For "T1" with 4
// seats, the seats are named "1" to "4" and labelled "T1-1" to "T1-4", while their sort_order runs
// from 0 to 3. The returned table is a copy, so changing it does not affect the store.
Json FakeMarketplace::addFloorTable(int64_t storeId, const std::string &name, const std::string &zone,
                                    int seatCount) {
    Store &s = store(storeId);
    Json table = Json::object();
    table["id"] = nextServerId();
    table["name"] = name;
    table["zone"] = zone;
    table["sort_order"] = static_cast<int64_t>(s.floorTables.size());
    table["is_active"] = true;
    Json seats = Json::array();
    for (int i = 1; i <= seatCount; ++i) {
        Json seat = Json::object();
        seat["id"] = nextServerId();
        seat["name"] = std::to_string(i);
        seat["label"] = name + "-" + std::to_string(i);
        seat["sort_order"] = i - 1;
        seat["is_active"] = true;
        seats.push_back(seat);
    }
    table["seats"] = seats;
    s.floorTables.push_back(table);
    return table;
}

void FakeMarketplace::seedDemoFloor() {
    // front() must not be called on an empty list. Only the first store gets a floor.
    if (seller_.storeIds.empty()) return;
    const int64_t first = seller_.storeIds.front();
    addFloorTable(first, "T1", "Indoor", 4);
    addFloorTable(first, "T2", "Indoor", 4);
    addFloorTable(first, "T3", "Indoor", 2);
    addFloorTable(first, "T4", "Indoor", 6);
    addFloorTable(first, "P1", "Patio", 4);
    store(first).holdWorkspace = "list";
}

// Several handlers capture this object for new ids, the time or the origin, so it must outlive any
// request they answer. They change the store's lists directly, without a separate save step.
void FakeMarketplace::registerPosBillRoutes() {
    // ---- held bills ----
    handleStore("GET", "/pos/held-orders", [](Store &store, const Request &, const Params &) {
        return ok(Json(store.heldOrders));
    });

    // The seat is checked before the client_ref is looked up, so a repeated push is still refused
    // if its seat has since been switched off.
    handleStore("POST", "/pos/held-orders", [this](Store &store, const Request &req, const Params &) {
        const Json body = req.json();
        if (!body.is_object()) return fail(422, "The held order is missing.");
        const std::string clientRef = text(json_util::get(body, "client_ref"));
        // A seat that is absent, null, sent as text or not positive means a bill without a seat,
        // and the check below is skipped.
        const int64_t seatId = number(json_util::get(body, "floor_seat_id")).value_or(0);
        if (seatId > 0) {
            // A seat is known only if both it and its table are active; an active seat at an
            // inactive table is refused.
            bool known = false;
            for (const Json &table : store.floorTables)
                for (const Json &seat : json_util::objectElements(json_util::get(table, "seats")))
                    known = known || (isActive(table) && isActive(seat) && json_util::get(seat, "id") == Json(seatId));
            if (!known)
                return fail(422, "The selected seat does not exist.",
                            Json{{"floor_seat_id", Json::array({"The selected seat does not exist."})}});
        }
        // A reference the server already knows is the same bill pushed again.
        const Json *bill = clientRef.empty() ? nullptr : findBy(store.heldOrders, "client_ref", Json(clientRef));
        // A bill found by its reference is left as it is: the new payload, amount and note are not
        // merged into it.
        if (!bill) {
            Json entry = Json::object();
            entry["server_id"] = nextServerId();
            entry["payload"] = json_util::get(body, "payload");
            entry["customer_name"] = json_util::get(body, "customer_name");
            entry["customer_phone"] = json_util::get(body, "customer_phone");
            entry["net_payable"] = json_util::get(body, "net_payable");
            entry["item_count"] = json_util::get(body, "item_count");
            entry["note"] = json_util::get(body, "note");
            // Stored as null when empty. Bills pushed without a reference are not matched to each
            // other, so each push adds one.
            entry["client_ref"] = clientRef.empty() ? Json(nullptr) : Json(clientRef);
            entry["floor_seat_id"] = seatId > 0 ? Json(seatId) : Json(nullptr);
            entry["covers_entire_table"] = json_util::isYes(json_util::get(body, "covers_entire_table"));
            entry["created_at"] = nowText();
            store.heldOrders.push_back(entry);
            // Taken after the push, because growing the list may move its elements.
            bill = &store.heldOrders.back();
        }
        Json data = Json::object();
        data["server_id"] = json_util::get(*bill, "server_id");
        data["client_ref"] = json_util::get(*bill, "client_ref");
        if (!json_util::get(*bill, "floor_seat_id").is_null()) data["floor_seat_id"] = json_util::get(*bill, "floor_seat_id");
        return ok(data, "Order held.");
    });

    handleStore("POST", "/pos/held-orders/{id}/delete", [](Store &store, const Request &, const Params &params) {
        const auto id = json_util::asIntLoose(Json(params.at("id")));
        auto &bills = store.heldOrders;
        const auto it = std::find_if(bills.begin(), bills.end(), [&](const Json &b) {
            // Without the test on id, an unreadable id would equal the empty result of a bill
            // lacking a numeric server_id, and that bill would be erased.
            return id && number(json_util::get(b, "server_id")) == id;
        });
        if (it == bills.end()) return fail(404, "Held order not found.");
        bills.erase(it);
        return ok(Json{{"deleted", true}}, "Held order deleted.");
    });

    // ---- estimates ----
    handleStore("GET", "/pos/estimates", [](Store &store, const Request &, const Params &) {
        return ok(Json(store.estimates));
    });

    // Works like holding a bill: a known client_ref skips the whole creation step, so the estimate
    // keeps its first number, amount and expiry date.
    handleStore("POST", "/pos/estimates", [this](Store &store, const Request &req, const Params &) {
        const Json body = req.json();
        if (!body.is_object()) return fail(422, "The estimate is missing.");
        const std::string clientRef = text(json_util::get(body, "client_ref"));
        const Json *estimate = clientRef.empty() ? nullptr : findBy(store.estimates, "client_ref", Json(clientRef));
        if (!estimate) {
            const int64_t id = nextServerId();
            std::string no = text(json_util::get(body, "estimate_no"));
            if (no.empty()) {
                char buf[48];
                // A number sent by the client wins. Otherwise it is built from the store id and
                // the position in the list: the fifth estimate of store 3 becomes "EST-3-0005".
                std::snprintf(buf, sizeof buf, "EST-%lld-%04zu", static_cast<long long>(store.id),
                              store.estimates.size() + 1);
                no = buf;
            }
            // Falls back to 15 days when the field is missing or is not a JSON number.
            const int64_t days = number(json_util::get(body, "validity_days")).value_or(15);
            const double net = json_util::asDouble(json_util::get(body, "net_payable")).value_or(0.0);
            // One reading of the clock serves both expires_at and the date in the message, so the
            // two cannot fall on different days.
            const QDateTime now = QDateTime::currentDateTimeUtc();
            const std::string expires = now.addDays(days).toString(Qt::ISODateWithMs).toStdString();
            const Json payload = json_util::get(body, "payload");
            const Json &staff = json_util::get(payload, "staff");

            Json entry = Json::object();
            entry["server_id"] = id;
            entry["estimate_no"] = no;
            entry["status"] = "open";
            // A payload that is not an object is stored as an empty one, so readers of the list
            // find an object here.
            entry["payload"] = payload.is_object() ? payload : Json::object();
            entry["customer_name"] = json_util::get(body, "customer_name");
            entry["customer_phone"] = json_util::get(body, "customer_phone");
            entry["staff_id"] = json_util::get(staff, "id");
            entry["staff_name"] = json_util::get(staff, "name");
            entry["net_payable"] = net;
            entry["note"] = json_util::get(body, "note");
            entry["expires_at"] = expires;
            entry["client_ref"] = clientRef.empty() ? Json(nullptr) : Json(clientRef);
            entry["pdf_url"] = origin() + "/estimates/" + std::to_string(id) + ".pdf";
            entry["whatsapp_text"] = "Estimate " + no + " for Rs " + money(net) + ", valid till " +
                                     now.addDays(days).toString("dd MMM yyyy").toStdString() + ".";
            entry["created_at"] = nowText();
            entry["updated_at"] = nowText();
            store.estimates.push_back(entry);
            estimate = &store.estimates.back();
        }
        Json data = Json::object();
        // Read from the stored record rather than the request, so a first push and a repeated one
        // get the same values.
        for (const char *key : {"server_id", "estimate_no", "expires_at", "pdf_url", "whatsapp_text", "net_payable"})
            data[key] = json_util::get(*estimate, key);
        return ok(data, "Estimate saved.");
    });

    handleStore("POST", "/pos/estimates/{id}/cancel", [this](Store &store, const Request &, const Params &params) {
        const auto id = json_util::asIntLoose(Json(params.at("id")));
        // The id is tested first, since reading an empty optional would be undefined. The pointer
        // must be writable because the status is changed in place.
        Json *estimate = id ? findBy(store.estimates, "server_id", Json(*id)) : nullptr;
        if (!estimate) return fail(404, "Estimate not found.");
        // Only "converted" blocks the step; cancelling an already cancelled estimate succeeds and
        // renews updated_at.
        if (text((*estimate)["status"]) == "converted") return fail(422, "A converted estimate cannot be cancelled.");
        (*estimate)["status"] = "cancelled";
        (*estimate)["updated_at"] = nowText();
        return ok(Json{{"server_id", *id}, {"status", "cancelled"}}, "Estimate cancelled.");
    });

    // ---- the floor ----
    handleStore("GET", "/pos/floor", [](Store &store, const Request &, const Params &) {
        // If several bills name the same seat, the one held first is shown.
        const auto billOn = [&store](const Json &seatId) -> const Json * {
            for (const Json &bill : store.heldOrders)
                if (json_util::get(bill, "floor_seat_id") == seatId) return &bill;
            return nullptr;
        };
        Json tables = Json::array();
        // Inactive tables and seats are dropped here, so a bill on a seat that was switched off
        // later does not show on the floor.
        for (const Json &table : inFloorOrder(store.floorTables)) {
            const std::vector<Json> seats = inFloorOrder(json_util::get(table, "seats"));
            // A table bill sits on one seat; the table's other seats show it as mirrors.
            const Json *tableBill = nullptr;
            // This pass has to finish before any seat is written. With a table bill on the third
            // seat, the first two seats must already know about it to appear as mirrors.
            for (const Json &seat : seats) {
                const Json *bill = billOn(json_util::get(seat, "id"));
                if (bill && json_util::isYes(json_util::get(*bill, "covers_entire_table")) && !tableBill) tableBill = bill;
            }
            Json outSeats = Json::array();
            for (const Json &seat : seats) {
                Json s = Json::object();
                s["id"] = json_util::get(seat, "id");
                s["name"] = json_util::get(seat, "name");
                s["label"] = json_util::get(seat, "label");
                s["sort_order"] = json_util::get(seat, "sort_order");
                s["status"] = "empty";
                s["is_table_bill_mirror"] = false;
                // A seat's own bill comes before the table bill, so a seat with a separate bill
                // shows that one and is not marked as a mirror.
                if (const Json *bill = billOn(json_util::get(seat, "id"))) {
                    s["status"] = "occupied";
                    Json held = Json::object();
                    held["id"] = json_util::get(*bill, "server_id");
                    held["net_payable"] = json_util::get(*bill, "net_payable");
                    held["item_count"] = json_util::get(*bill, "item_count");
                    held["customer_name"] = json_util::get(*bill, "customer_name");
                    held["covers_entire_table"] = json_util::isYes(json_util::get(*bill, "covers_entire_table"));
                    s["held_order"] = held;
                } else if (tableBill) {
                    s["status"] = "occupied";
                    s["is_table_bill_mirror"] = true;
                    // A mirror carries only the bill's id. The amount and item count stay on the
                    // seat that holds the bill, so adding up the seats does not count them twice.
                    s["held_order"] = Json{{"id", json_util::get(*tableBill, "server_id")}};
                }
                outSeats.push_back(s);
            }
            Json t = Json::object();
            t["id"] = json_util::get(table, "id");
            t["name"] = json_util::get(table, "name");
            t["zone"] = json_util::get(table, "zone");
            t["sort_order"] = json_util::get(table, "sort_order");
            t["seats"] = outSeats;
            tables.push_back(t);
        }
        Json data = Json::object();
        data["hold_workspace"] = store.holdWorkspace;
        data["tables"] = tables;
        return ok(data);
    });

    handleStore("POST", "/pos/floor/settings", [](Store &store, const Request &req, const Params &) {
        // A missing value becomes "" and is refused below like any other word. The comparison is
        // exact, so "Floor" is refused too.
        const std::string workspace = text(json_util::get(req.json(), "hold_workspace"));
        if (workspace != "floor" && workspace != "list")
            return fail(422, "The hold workspace must be list or floor.",
                        Json{{"hold_workspace", Json::array({"The hold workspace must be list or floor."})}});
        store.holdWorkspace = workspace;
        return ok(Json{{"hold_workspace", workspace}}, "Floor settings saved.");
    });
}

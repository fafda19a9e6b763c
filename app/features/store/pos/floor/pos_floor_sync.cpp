/*
 * Replaces one store's floor tables and seats in the local database with the server's snapshot,
 * and sends a changed hold workspace the other way. A pull unwraps the reply, adopts the
 * workspace, flattens the JSON into rows in memory and then swaps the rows in a single
 * transaction. Parsing is finished before the transaction starts, so the database work consists of
 * deletes and inserts alone.
 */
#include "features/store/pos/floor/pos_floor_sync.h"

#include "core/utils/time_text.h"
#include "data/local/app_database.h"
#include "data/sync/pos_mirror_support.h"
#include "features/store/pos/settings/pos_settings_service.h"

#include <QCoroFuture>
#include <set>
#include <utility>
#include <vector>

namespace {

// Anything but the exact string "floor" counts as "list", a missing value or one of another type
// included.
std::string workspaceOf(const Json &value) { return value.is_string() && value.get<std::string>() == "floor" ? "floor" : "list"; }

Json arrayOf(const Json &v) { return v.is_array() ? v : Json::array(); }

int64_t intOr(const Json &v, int64_t fallback) { return pos_mirror::numberAsInt(v).value_or(fallback); }

struct SeatRow {
    int64_t id;
    Json values;
};
struct TableRow {
    int64_t id;
    Json values;
    std::vector<SeatRow> seats;
};
// The id lists can name more than the rows hold: the seats of a table without an id are listed for
// clearing but not written, and a seat named twice is listed twice.
struct Snapshot {
    std::vector<int64_t> tableIds, seatIds;  // every id the snapshot names, to clear first
    std::vector<TableRow> tables;            // what gets written
};

// Flattens a seat and its nested held order into one floor_seats row. The held columns describe
// the bill sitting on the seat.
Json seatValues(const Json &seat, int64_t storeId, int64_t tableId, const std::string &syncedAt) {
    const Json &held = json_util::get(seat, "held_order");
    const bool coversTable = held.is_object() && json_util::isYes(json_util::get(held, "covers_entire_table"));
    const Json &isMirror = json_util::get(seat, "is_table_bill_mirror");
    Json v = Json::object();
    v["id"] = nullptr;  // filled by the caller
    v["store_id"] = storeId;
    v["floor_table_id"] = tableId;
    v["name"] = json_util::asText(json_util::get(seat, "name")).value_or("");
    v["label"] = pos_mirror::textOrNull(json_util::get(seat, "label"));
    v["sort_order"] = intOr(json_util::get(seat, "sort_order"), 0);
    v["is_active"] = 1;
    v["status"] = json_util::asText(json_util::get(seat, "status")).value_or("empty");
    v["held_server_id"] = pos_mirror::intOrNull(json_util::get(held, "id"));
    v["held_net_payable"] = pos_mirror::realOrNull(json_util::get(held, "net_payable"));
    v["held_item_count"] = pos_mirror::intOrNull(json_util::get(held, "item_count"));
    // A whole-table bill stores the fixed name in place of the customer's. The floor model's seat
    // text leaves exactly this name out, so the two must stay the same.
    v["held_customer_name"] =
        coversTable ? Json(PosFloorSync::kTableBillName) : pos_mirror::textOrNull(json_util::get(held, "customer_name"));
    v["covers_entire_table"] = coversTable ? 1 : 0;
    // Only a JSON true marks a mirror; a 1 or a text does not. The whole-table flag is read
    // through isYes instead.
    v["is_table_bill_mirror"] = isMirror.is_boolean() && isMirror.get<bool>() ? 1 : 0;
    v["synced_at"] = syncedAt;
    return v;
}

// Only a whole JSON number is an id: a table or seat without one is left out.
Snapshot readSnapshot(const Json &tables, int64_t storeId, const std::string &syncedAt) {
    Snapshot s;
    // Shared by all tables, so a seat is written once in the whole snapshot. If table 3 lists
    // seats 7 and 8 and table 4 lists 8 again, seat 8 is stored under table 3.
    std::set<int64_t> seenSeats;
    for (const Json &table : tables) {
        const std::optional<int64_t> tableId = pos_mirror::wholeNumber(json_util::get(table, "id"));
        if (tableId) s.tableIds.push_back(*tableId);
        const Json seats = arrayOf(json_util::get(table, "seats"));
        // Collected before a table without an id is skipped, so its seats' ids are still cleared
        // from the local rows.
        for (const Json &seat : seats)
            if (auto seatId = pos_mirror::wholeNumber(json_util::get(seat, "id"))) s.seatIds.push_back(*seatId);
        if (!tableId) continue;

        TableRow row{*tableId, Json::object(), {}};
        row.values["id"] = *tableId;
        row.values["store_id"] = storeId;
        row.values["name"] = json_util::asText(json_util::get(table, "name")).value_or("");
        row.values["zone"] = pos_mirror::textOrNull(json_util::get(table, "zone"));
        row.values["sort_order"] = intOr(json_util::get(table, "sort_order"), 0);
        row.values["is_active"] = 1;
        row.values["synced_at"] = syncedAt;
        for (const Json &seat : seats) {
            const std::optional<int64_t> seatId = pos_mirror::wholeNumber(json_util::get(seat, "id"));
            // A seat listed twice belongs to the first table that lists it.
            if (!seatId || !seenSeats.insert(*seatId).second) continue;
            Json values = seatValues(seat, storeId, *tableId, syncedAt);
            values["id"] = *seatId;
            row.seats.push_back(SeatRow{*seatId, std::move(values)});
        }
        s.tables.push_back(std::move(row));
    }
    return s;
}

// Runs inside the caller's transaction. All deletes come before the inserts, because a later
// delete by id would remove rows just written.
void replaceFloor(sqldb::SqlExec &ex, const Snapshot &s, int64_t storeId) {
    ex.remove("floor_seats", "store_id = ?", sqldb::args(storeId));
    ex.remove("floor_tables", "store_id = ?", sqldb::args(storeId));
    // Ids of this snapshot still held by another store's rows move to this store.
    for (int64_t id : s.tableIds) ex.remove("floor_tables", "id = ?", sqldb::args(id));
    for (int64_t id : s.seatIds) ex.remove("floor_seats", "id = ?", sqldb::args(id));
    for (const TableRow &table : s.tables) {
        // A table id listed twice is inserted twice, and the later row replaces the earlier one.
        ex.insert("floor_tables", table.values, sqldb::Conflict::Replace);
        for (const SeatRow &seat : table.seats) ex.insert("floor_seats", seat.values, sqldb::Conflict::Replace);
    }
}

// Loads the full settings and changes one field, so the other settings are saved back as they
// were. Nothing is written when the workspace already matches.
QCoro::Task<void> adoptHoldWorkspace(int64_t storeId, std::string workspace) {
    try {
        PosSettingsService &service = PosSettingsService::instance();
        PosSettings settings = co_await service.load(storeId);
        if (settings.holdWorkspace == workspace) co_return;
        settings.holdWorkspace = workspace;
        co_await service.save(storeId, settings);
    } catch (...) {
        // The floor rows matter more; the workspace follows at the next pull.
    }
}

} // namespace

// The api object is taken by value, so the coroutine owns it across its suspensions.
QCoro::Task<void> PosFloorSync::pullFromServer(DesktopStoreApi api, int64_t storeId) {
    const ApiResponse reply = co_await api.posFloorSnapshot(storeId);
    if (!reply.ok || !reply.data) co_return;
    Json snapshot = *reply.data;
    // The payload may sit one level down under "data". It is copied out first, because the
    // assignment replaces the object that contains it.
    if (json_util::get(snapshot, "data").is_object()) snapshot = Json(json_util::get(snapshot, "data"));

    // A failure in here is swallowed, so the floor rows below are still replaced.
    co_await adoptHoldWorkspace(storeId, workspaceOf(json_util::get(snapshot, "hold_workspace")));

    Snapshot floor = readSnapshot(arrayOf(json_util::get(snapshot, "tables")), storeId, time_text::nowLocalIso());
    auto &db = AppDatabase::instance();
    // The parsed floor moves into the closure, which therefore owns its data until the transaction
    // has run.
    QFuture<void> replaced =
        db.transaction([floor = std::move(floor), storeId](sqldb::SqlExec &ex) { replaceFloor(ex, floor, storeId); });
    co_await replaced;
}

// Nothing is caught here: an exception from the call reaches the caller, while a refused request
// returns false.
QCoro::Task<bool> PosFloorSync::pushHoldWorkspace(DesktopStoreApi api, std::string holdWorkspace, int64_t storeId) {
    Json body = Json::object();
    body["hold_workspace"] = holdWorkspace == "floor" ? "floor" : "list";
    const ApiResponse reply = co_await api.posFloorUpdateSettings(storeId, std::move(body));
    co_return reply.ok;
}

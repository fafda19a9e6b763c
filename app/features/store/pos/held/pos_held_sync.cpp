/*
 * Keeps a store's held_orders rows in step with the server: owed deletes are sent, unsent rows
 * posted, and the server's list written into the table. Public methods that talk to the server
 * take the store's turn at the gate, then call helpers that take none, since a nested request
 * would wait for its own caller. Deletes not yet confirmed live in sync_meta as two lists per
 * store, server ids and client_refs, and a pull consults both before writing a row. The client_ref
 * is stored before the first post, so a bill whose reply was lost can still be recognised.
 */
#include "features/store/pos/held/pos_held_sync.h"

#include "core/utils/keyed_gate.h"
#include "core/utils/time_text.h"
#include "data/local/app_database.h"
#include "data/sync/pos_mirror_support.h"

#include <QCoroFuture>
#include <algorithm>
#include <utility>

namespace {

// Used for the row writes and the mirror helpers; the SELECT texts spell the table name out, so a
// rename has to touch both.
constexpr const char *kTable = "held_orders";

// One held-order operation per store at a time.
async::KeyedGate &storeGate() {
    // Built on first use and shared by all callers, so a delete, a push and a pull of one store
    // queue behind each other. The store id is the key.
    static async::KeyedGate gate;
    return gate;
}

// A missing, null or zero server_id all count as not sent yet.
bool isUnsent(const Json &row) { return json_util::asInt(json_util::get(row, "server_id")).value_or(0) == 0; }

// The decoded cart_json, an empty array when it is missing or no array.
Json cartOf(const Json &row) {
    const std::optional<std::string> text = json_util::asText(json_util::get(row, "cart_json"));
    if (!text) return Json::array();
    Json cart = json_util::parseLenient(*text);
    // Text that parses to something other than an array, an object for instance, gives an empty
    // cart, so the push still has a well-formed list to send.
    return cart.is_array() ? cart : Json::array();
}

// Builds the create request from the local row. The reference comes as an argument because the row
// may have been read before its client_ref was stored.
Json pushBody(const Json &row, const std::string &clientRef) {
    const Json cart = cartOf(row);
    const std::string name =
        json_util::asText(json_util::get(row, "customer_name")).value_or(PosHeldSync::kWalkInName);
    const std::string phone = json_util::asText(json_util::get(row, "customer_phone")).value_or("");
    const double netPayable = json_util::asDouble(json_util::get(row, "net_payable")).value_or(0.0);

    Json payload = Json::object();
    payload["cart"] = cart;
    payload["customer"] = Json{{"name", name}, {"phone", phone}};
    payload["totals"] = Json{{"net_payable", netPayable}};

    Json body = Json::object();
    body["payload"] = std::move(payload);
    body["customer_name"] = name;
    body["customer_phone"] = phone;
    body["net_payable"] = netPayable;
    // Without a stored count the number of cart lines is sent, not the sum of their quantities: a
    // cart of 3 lines gives 3.
    body["item_count"] =
        json_util::asInt(json_util::get(row, "item_count")).value_or(static_cast<int64_t>(cart.size()));
    body["note"] = json_util::asText(json_util::get(row, "note")).value_or("");
    body["client_ref"] = clientRef;
    // Seat and whole-table flag are left out unless set, so a bill without a seat carries neither
    // a zero seat nor a false flag.
    const int64_t seat = json_util::asInt(json_util::get(row, "floor_seat_id")).value_or(0);
    if (seat > 0) body["floor_seat_id"] = seat;
    if (json_util::asInt(json_util::get(row, "covers_entire_table")).value_or(0) == 1)
        body["covers_entire_table"] = true;
    return body;
}

// The columns a pulled bill writes, store and server id included.
Json pulledValues(const Json &entry, int64_t storeId, int64_t serverId, const std::string &now) {
    const Json &cart = json_util::get(json_util::get(entry, "payload"), "cart");
    Json v = Json::object();
    v["store_id"] = storeId;
    v["server_id"] = serverId;
    // Stored as text, the form cartOf reads back; an entry without a cart array is stored as "[]".
    v["cart_json"] = (cart.is_array() ? cart : Json::array()).dump();
    v["customer_name"] = pos_mirror::textOrNull(json_util::get(entry, "customer_name"));
    v["customer_phone"] = pos_mirror::textOrNull(json_util::get(entry, "customer_phone"));
    v["note"] = pos_mirror::textOrNull(json_util::get(entry, "note"));
    // An entry without a creation time gets the time of this pull.
    v["created_at"] = json_util::asText(json_util::get(entry, "created_at")).value_or(now);
    v["client_ref"] = pos_mirror::textOrNull(json_util::get(entry, "client_ref"));
    v["net_payable"] = pos_mirror::realOrNull(json_util::get(entry, "net_payable"));
    v["item_count"] = pos_mirror::intOrNull(json_util::get(entry, "item_count"));
    v["floor_seat_id"] = pos_mirror::intOrNull(json_util::get(entry, "floor_seat_id"));
    v["covers_entire_table"] = json_util::isYes(json_util::get(entry, "covers_entire_table")) ? 1 : 0;
    return v;
}

// ---- the owed deletes, a JSON array of server ids in sync_meta ----

std::vector<int64_t> readPending(sqldb::SqlExec &ex, const std::string &key) {
    // With no such row the value is missing too, and the result is an empty list, the same as when
    // nothing is owed.
    const Json row = ex.queryFirst("SELECT value FROM sync_meta WHERE key = ? LIMIT 1", sqldb::args(key));
    const std::optional<std::string> text = json_util::asText(json_util::get(row, "value"));
    std::vector<int64_t> ids;
    if (!text) return ids;
    const Json list = json_util::parseLenient(*text);
    if (!list.is_array()) return ids;
    // Entries that are no number, and zeros, are dropped, since zero stands for "no server id" in
    // this file: [12, 0, 40] reads as 12 and 40.
    for (const Json &e : list)
        if (auto id = pos_mirror::numberAsInt(e); id && *id != 0) ids.push_back(*id);
    return ids;
}

void writePending(sqldb::SqlExec &ex, const std::string &key, const std::vector<int64_t> &ids,
                  const std::string &now) {
    // An empty list removes its row instead of storing "[]"; both readers treat a missing row as
    // empty.
    if (ids.empty()) {
        ex.remove("sync_meta", "key = ?", sqldb::args(key));
        return;
    }
    Json row = Json::object();
    row["key"] = key;
    row["value"] = Json(ids).dump();
    row["updated_at"] = now;
    // Replace lets the same call create the row or overwrite the earlier list. The whole list is
    // written each time, so callers must read it in the same transaction first.
    ex.insert("sync_meta", row, sqldb::Conflict::Replace);
}

// The client_refs of deleted bills whose server id is not known here, a JSON array of texts.
std::vector<std::string> readPendingRefs(sqldb::SqlExec &ex, const std::string &key) {
    const Json row = ex.queryFirst("SELECT value FROM sync_meta WHERE key = ? LIMIT 1", sqldb::args(key));
    const std::optional<std::string> text = json_util::asText(json_util::get(row, "value"));
    std::vector<std::string> refs;
    if (!text) return refs;
    const Json list = json_util::parseLenient(*text);
    if (!list.is_array()) return refs;
    // An empty reference identifies no bill, so it is not kept.
    for (const Json &e : list)
        if (e.is_string() && !e.get<std::string>().empty()) refs.push_back(e.get<std::string>());
    return refs;
}

void writePendingRefs(sqldb::SqlExec &ex, const std::string &key, const std::vector<std::string> &refs,
                      const std::string &now) {
    if (refs.empty()) {
        ex.remove("sync_meta", "key = ?", sqldb::args(key));
        return;
    }
    Json row = Json::object();
    row["key"] = key;
    row["value"] = Json(refs).dump();
    row["updated_at"] = now;
    ex.insert("sync_meta", row, sqldb::Conflict::Replace);
}

// Read, change and write in one job on the worker, so a concurrent change is never lost.
QCoro::Task<void> changePending(int64_t storeId, int64_t serverId, bool add) {
    auto &db = AppDatabase::instance();
    const std::string key = PosHeldSync::pendingDeleteKey(storeId);
    const std::string now = time_text::nowLocalIso();
    QFuture<void> done = db.transaction([key, now, serverId, add](sqldb::SqlExec &ex) {
        std::vector<int64_t> ids = readPending(ex, key);
        const auto at = std::find(ids.begin(), ids.end(), serverId);
        // Nothing to do when the list already is as wanted: adding an id that is present, or
        // removing one that is absent. Past this line, add means the id is missing and otherwise
        // `at` points to it.
        if (add == (at != ids.end())) return;
        if (add) ids.push_back(serverId);
        else ids.erase(at);
        writePending(ex, key, ids, now);
    });
    co_await done;
}

// ---- the operations without the gate; callers hold it ----

QCoro::Task<bool> pushOneHeld(DesktopStoreApi api, int64_t storeId, int64_t localId) {
    auto &db = AppDatabase::instance();
    const Json row = co_await db.queryFirst("SELECT * FROM held_orders WHERE id = ? LIMIT 1", sqldb::args(localId));
    if (!row.is_object()) co_return false;
    // Already on the server, so a repeated call counts as success and posts nothing.
    if (!isUnsent(row)) co_return true;

    std::string clientRef = json_util::asText(json_util::get(row, "client_ref")).value_or("");
    // The reference is derived from the local id, 7 giving "win-hold-7", and saved before the
    // post. If the reply is lost, the next attempt sends the same reference, and deleteHeldBill
    // can tell that the bill may have reached the server.
    if (clientRef.empty()) {
        clientRef = "win-hold-" + std::to_string(localId);
        Json values = Json::object();
        values["client_ref"] = clientRef;
        co_await db.update(kTable, std::move(values), "id = ?", sqldb::args(localId));
    }

    const ApiResponse reply = co_await api.posHeldCreate(storeId, pushBody(row, clientRef));
    if (!reply.ok || !reply.data) co_return false;
    Json data = *reply.data;
    // The reply may wrap its fields in a "data" object. The inner object is copied before the
    // assignment, because it may be part of the value being overwritten.
    if (json_util::get(data, "data").is_object()) data = Json(json_util::get(data, "data"));
    const std::optional<int64_t> serverId = pos_mirror::numberAsInt(json_util::get(data, "server_id"));
    // Without an id the row stays unsent and is posted again, under the same reference, at the
    // next push.
    if (!serverId) co_return false;

    Json values = Json::object();
    values["server_id"] = *serverId;
    values["client_ref"] = clientRef;
    const std::optional<int64_t> seat = pos_mirror::numberAsInt(json_util::get(data, "floor_seat_id"));
    // The seat named in the reply wins; if it names none, the row keeps its own.
    values["floor_seat_id"] = seat ? Json(*seat) : json_util::get(row, "floor_seat_id");
    co_await db.update(kTable, values, "id = ?", sqldb::args(localId));
    co_return true;
}

// Not a coroutine itself: it hands back the helper's task. The lambda therefore holds copies of
// api and storeId, which must outlive this call.
QCoro::Task<int> pushAllHeld(DesktopStoreApi api, int64_t storeId) {
    return pos_mirror::pushEachUnsent(kTable, storeId,
                                      [api, storeId](int64_t id) { return pushOneHeld(api, storeId, id); });
}

// Declared ahead because pullHeld calls it when it learns the server id of a bill already deleted
// here.
QCoro::Task<void> retryPendingDeletes(DesktopStoreApi api, int64_t storeId);

// Fetches the list first and touches the table only in one transaction afterwards. A failed reply
// returns before that, so it is never mistaken for an empty list, which would clear all sent rows.
QCoro::Task<void> pullHeld(DesktopStoreApi api, int64_t storeId) {
    const ApiResponse reply = co_await api.posHeldList(storeId);
    if (!reply.ok || !reply.data) co_return;

    const std::string now = time_text::nowLocalIso();
    std::vector<std::pair<int64_t, Json>> pulled;
    // Only a list read whole tells which bills the server no longer holds.
    bool whole = json_util::get(*reply.data, "value").is_array() || json_util::get(*reply.data, "data").is_array();
    for (const Json &entry : pos_mirror::listEntries(reply)) {
        const std::optional<int64_t> serverId = pos_mirror::numberAsInt(json_util::get(entry, "server_id"));
        if (!serverId) {
            // An entry without an id cannot be matched to a local row, so the list no longer
            // proves that any bill is absent. The other entries are still applied, but no row is
            // removed.
            whole = false;
            continue;
        }
        pulled.emplace_back(*serverId, pulledValues(entry, storeId, *serverId, now));
    }

    auto &db = AppDatabase::instance();
    const std::string pendingKey = PosHeldSync::pendingDeleteKey(storeId);
    const std::string refKey = PosHeldSync::pendingDeleteRefKey(storeId);
    QFuture<bool> applied = db.transaction([pulled = std::move(pulled), storeId, pendingKey, refKey, now,
                                            whole](sqldb::SqlExec &ex) {
        // Both lists are read inside the transaction, not before the request: recordPendingDelete
        // takes no turn at the gate and may have added an id while the reply was on its way.
        std::vector<int64_t> owed = readPending(ex, pendingKey);
        std::vector<std::string> owedRefs = readPendingRefs(ex, refKey);
        bool learned = false;
        for (const auto &[serverId, values] : pulled) {
            // Deleted here; its server copy goes at the next sync.
            if (std::find(owed.begin(), owed.end(), serverId) != owed.end()) continue;
            const std::string ref = json_util::asText(json_util::get(values, "client_ref")).value_or("");
            // Deleted here before its server id came back: now that it is known, the
            // delete is owed by that id.
            if (const auto at = std::find(owedRefs.begin(), owedRefs.end(), ref); !ref.empty() && at != owedRefs.end()) {
                // The entry moves from the reference list to the id list, and the row is not
                // written, so the deleted bill does not reappear.
                owedRefs.erase(at);
                owed.push_back(serverId);
                learned = true;
                continue;
            }
            const Json match = pos_mirror::rowOfPulled(ex, kTable, "id", storeId, serverId, ref);
            // The update goes by the local id, so a bill already in the table keeps it and is not
            // inserted twice.
            if (match.is_object()) ex.update(kTable, values, "id = ?", sqldb::args(json_util::get(match, "id")));
            else ex.insert(kTable, values);
        }
        // The list is the server's whole set of held bills. A bill sent from here that it
        // no longer holds was merged, paid or cleared there (a merge whose reply was lost
        // among them): kept here, its lines would be held twice.
        if (whole) {
            std::vector<int64_t> held;
            for (const auto &[serverId, values] : pulled) held.push_back(serverId);
            // Only rows with a server id are candidates, so bills not sent yet survive. With 4 and
            // 9 in the list and local rows 4, 7 and one unsent, only 7 is removed; an empty list
            // removes all the sent ones.
            for (const Json &row : ex.query("SELECT id, server_id FROM held_orders WHERE store_id = ? AND server_id > 0",
                                            sqldb::args(storeId))) {
                const int64_t serverId = json_util::asInt(json_util::get(row, "server_id")).value_or(0);
                if (std::find(held.begin(), held.end(), serverId) == held.end())
                    ex.remove(kTable, "id = ?", sqldb::args(json_util::get(row, "id")));
            }
        }
        if (learned) {
            writePending(ex, pendingKey, owed, now);
            writePendingRefs(ex, refKey, owedRefs, now);
        }
        return learned;
    });
    // Runs after the commit, since it reads the owed ids back from the database and waits on the
    // network. The caller's turn at the gate is still held.
    if (co_await applied) co_await retryPendingDeletes(api, storeId);
}

// Drops each owed delete that the server now confirms (ok, or 404: already gone).
QCoro::Task<void> retryPendingDeletes(DesktopStoreApi api, int64_t storeId) {
    const std::vector<int64_t> owed = co_await PosHeldSync::pendingDeletes(storeId);
    // Each id is settled on its own, so a failure on one neither stops the others nor brings back
    // those already confirmed.
    for (int64_t serverId : owed) {
        bool gone = false;
        try {
            const ApiResponse reply = co_await api.posHeldDelete(storeId, serverId);
            gone = reply.ok || reply.statusCode == 404;
        } catch (...) {
            // Still owed.
        }
        // Removes just this id from the list as it is now, so an id added during the loop is kept.
        // It stands outside the handler because co_await is not allowed in a catch block.
        if (gone) co_await changePending(storeId, serverId, false);
    }
}

} // namespace

std::string PosHeldSync::pendingDeleteKey(int64_t storeId) {
    return "pos_held_pending_delete_" + std::to_string(storeId);
}

std::string PosHeldSync::pendingDeleteRefKey(int64_t storeId) {
    return "pos_held_pending_delete_ref_" + std::to_string(storeId);
}

QCoro::Task<bool> PosHeldSync::deleteHeldBill(DesktopStoreApi api, int64_t storeId, int64_t localId) {
    // Not while a pull or push of this store is on its way: the bill could come back.
    auto turn = co_await storeGate().acquire(storeId);
    auto &db = AppDatabase::instance();
    const Json row = co_await db.queryFirst("SELECT * FROM held_orders WHERE id = ? AND store_id = ? LIMIT 1",
                                            sqldb::args(localId, storeId));
    // A local id belonging to another store ends here too, with nothing deleted.
    if (!row.is_object()) co_return false;
    const int64_t serverId = json_util::asInt(json_util::get(row, "server_id")).value_or(0);
    const std::string ref = json_util::asText(json_util::get(row, "client_ref")).value_or("");
    bool gone = true;
    if (serverId != 0) {
        try {
            const ApiResponse reply = co_await api.posHeldDelete(storeId, serverId);
            gone = reply.ok || reply.statusCode == 404;
        } catch (...) {
            // A lost connection is treated like a refusal: the local row still goes, and the
            // delete becomes owed.
            gone = false;
        }
    }
    const std::string now = time_text::nowLocalIso();
    const std::string pendingKey = pendingDeleteKey(storeId);
    const std::string refKey = pendingDeleteRefKey(storeId);
    // The owed delete and the row's removal are one change: neither is kept without the other.
    QFuture<void> removed = db.transaction([=](sqldb::SqlExec &ex) {
        if (serverId != 0 && !gone) {
            std::vector<int64_t> owed = readPending(ex, pendingKey);
            if (std::find(owed.begin(), owed.end(), serverId) == owed.end()) owed.push_back(serverId);
            writePending(ex, pendingKey, owed, now);
        } else if (serverId == 0 && !ref.empty()) {
            // Pushed once at least (the reference is written before the push): the server
            // may have it although its reply never came.
            std::vector<std::string> refs = readPendingRefs(ex, refKey);
            if (std::find(refs.begin(), refs.end(), ref) == refs.end()) refs.push_back(ref);
            writePendingRefs(ex, refKey, refs, now);
        }
        // The row goes whatever the server answered; what is left to do there is held only by the
        // lists above.
        ex.remove(kTable, "id = ?", sqldb::args(localId));
    });
    co_await removed;
    // A bill without a server id returns true even when its reference was just recorded.
    co_return serverId == 0 ? true : gone;
}

QCoro::Task<void> PosHeldSync::syncWithServer(DesktopStoreApi api, int64_t storeId) {
    auto turn = co_await storeGate().acquire(storeId);
    // Deletes go first so that the list pulled last no longer holds those bills, and pushes
    // precede the pull so that new rows already have their server ids when they are matched. One
    // turn covers all three steps.
    co_await retryPendingDeletes(api, storeId);
    co_await pushAllHeld(api, storeId);
    co_await pullHeld(api, storeId);
}

QCoro::Task<int> PosHeldSync::pushAllUnsynced(DesktopStoreApi api, int64_t storeId) {
    auto turn = co_await storeGate().acquire(storeId);
    // Awaited here rather than passed on, so `turn` lives until the last row has been pushed.
    co_return co_await pushAllHeld(api, storeId);
}

QCoro::Task<bool> PosHeldSync::pushOne(DesktopStoreApi api, int64_t storeId, int64_t localId) {
    auto turn = co_await storeGate().acquire(storeId);
    co_return co_await pushOneHeld(api, storeId, localId);
}

QCoro::Task<void> PosHeldSync::pullFromServer(DesktopStoreApi api, int64_t storeId) {
    auto turn = co_await storeGate().acquire(storeId);
    co_await pullHeld(api, storeId);
}

QCoro::Task<void> PosHeldSync::recordPendingDelete(int64_t storeId, int64_t heldServerId) {
    if (heldServerId == 0) co_return;
    // Takes no turn at the gate; the single transaction in changePending is what protects the
    // list.
    co_await changePending(storeId, heldServerId, true);
}

QCoro::Task<bool> PosHeldSync::deleteOnServer(DesktopStoreApi api, int64_t storeId, int64_t heldServerId) {
    // Zero means the bill was never given a server id, so there is nothing to post.
    if (heldServerId == 0) co_return true;
    // Not while a pull of this store is on its way: it could bring the bill back.
    auto turn = co_await storeGate().acquire(storeId);
    bool gone = false;
    try {
        const ApiResponse reply = co_await api.posHeldDelete(storeId, heldServerId);
        gone = reply.ok || reply.statusCode == 404;
    } catch (...) {
        gone = false;
    }
    // The outcome is carried out of the try block in `gone` because a catch block may not
    // co_await. Recording an id already owed changes nothing.
    if (!gone) co_await changePending(storeId, heldServerId, true);
    co_return gone;
}

QCoro::Task<std::vector<int64_t>> PosHeldSync::pendingDeletes(int64_t storeId) {
    auto &db = AppDatabase::instance();
    const std::string key = pendingDeleteKey(storeId);
    // Takes no turn at the gate, which lets retryPendingDeletes call it while its caller holds
    // one.
    QFuture<std::vector<int64_t>> ids = db.run([key](sqldb::SqlExec &ex) { return readPending(ex, key); });
    co_return co_await ids;
}

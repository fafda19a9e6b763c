/*
 * Stores JSON records as text in synced_records, tagged by entity, store and id, and reconciles
 * orders pulled from the server with sales already held locally. The functions ending in "In" work
 * on the SqlExec they are given, so several can share one transaction; the coroutines queue that
 * work on the database's worker and await it. Orders are matched by orderKey: a temporary key
 * table narrows the search to candidates, and the callers compare orderKey again before they
 * change anything. Merging a page and attaching a server id both end in upsertIn, after the row
 * under the old id has been removed.
 */
#include "data/local/synced_record_repository.h"

#include "core/utils/time_text.h"
#include "data/local/app_database.h"
#include "data/local/bill_numbers.h"
#include "data/local/local_ids.h"

#include <algorithm>
#include <utility>

namespace {

// The SQL text of the key table, its triggers and its lookups spells 'orders' out, so a new value
// here has to be changed there too.
constexpr const char *kOrders = "orders";

bool nonEmptyList(const Json &v) { return v.is_array() && !v.empty(); }
bool nonEmptyObject(const Json &v) { return v.is_object() && !v.empty(); }
bool nonEmptyListOrMap(const Json &v) { return nonEmptyList(v) || nonEmptyObject(v); }

// Compact text. Invalid UTF-8 is replaced rather than raised as an exception, so one bad string
// does not abort the whole transaction.
std::string dumpText(const Json &v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Payments may arrive as a list or a map of splits: pulled content wins, local fills in.
Json preferListOrMap(const Json &pulled, const Json &local) {
    // Content beats emptiness, and pulled beats local. Pulled [] with local {"cash": 50} gives the
    // local map; pulled [] with local null stays [], because the last step falls back to local
    // only for a pulled null.
    if (nonEmptyListOrMap(pulled)) return pulled;
    if (nonEmptyListOrMap(local)) return local;
    return pulled.is_null() ? local : pulled;
}

// The pulled value, or the local one when the pulled one is null.
Json orLocal(const Json &pulled, const Json &local) { return pulled.is_null() ? local : pulled; }

// Fills the gaps of a pulled order, in place, from the local record of the same sale. Pulled
// content is kept where there is some; pos_bill_id is the exception and prefers the local value.
void mergeLocalSale(Json &copy, const Json &local, const std::string &key) {
    // Returns a copy, not a reference, so a value read from the order stays intact when a later
    // assignment adds a key to that same order.
    const auto field = [](const Json &o, const char *k) -> Json { return json_util::get(o, k); };

    if (!nonEmptyList(field(copy, "items")) && nonEmptyList(field(local, "items"))) copy["items"] = json_util::get(local, "items");
    for (const char *k : {"summary", "billing_address", "delivery_address", "customer_address"}) {
        const Json mine = field(copy, k);
        if (nonEmptyObject(mine)) continue;
        const Json theirs = field(local, k);
        // With no content on either side, a pulled {} stays {}, while a pulled null takes whatever
        // the local record has, which may be null as well.
        copy[k] = (nonEmptyObject(theirs) || mine.is_null()) ? theirs : mine;
    }
    copy["payments"] = preferListOrMap(field(copy, "payments"), field(local, "payments"));
    for (const char *k : {"buyer_gstin", "delivery_type", "sale_channel"}) {
        copy[k] = orLocal(field(copy, k), field(local, k));
    }
    // Writing the key as client_uuid makes a sale that was matched through pos_bill_id carry the
    // key directly from now on, so orderKey gives the same answer after the merge.
    copy["client_uuid"] = key;
    // Local first, the reverse of the other fields: the bill number this sale was stored with
    // survives a pull. The key stands in when neither side has one.
    Json bill = orLocal(field(local, "pos_bill_id"), field(copy, "pos_bill_id"));
    copy["pos_bill_id"] = bill.is_null() ? Json(key) : bill;
    Json origin = orLocal(field(copy, "invoice_origin"), field(local, "invoice_origin"));
    copy["invoice_origin"] = origin.is_null() ? Json("windows") : origin;
}

// The id inside the payload, which is what decides about removing a row; it is not read from the
// table's id column.
std::optional<int64_t> recordId(const Json &record) { return json_util::asIntLoose(json_util::get(record, "id")); }

// The key of a stored payload P as SQL: client_uuid, else pos_bill_id, as text; '' when
// neither. A value whose text SQLite could write otherwise than orderKey (a real, a
// boolean, an object, an integer past 64 bits) or a payload it cannot read gives NULL:
// such a record is a candidate for every key.
std::string sqlKeyField(const std::string &p, const char *field) {
    // Traced: 12 gives '12', "A1" gives 'A1', 12.0 and true give NULL because no WHEN matches
    // them. The inner typeof test is for integers beyond 64 bits, which json_type still calls
    // 'integer' but json_extract returns as a real.
    const std::string path = std::string("'$.") + field + "'";
    const std::string value = "json_extract(" + p + ", " + path + ")";
    return "CASE json_type(" + p + ", " + path + ") WHEN 'text' THEN " + value +
           " WHEN 'integer' THEN CASE WHEN typeof(" + value + ") = 'integer' THEN CAST(" + value +
           " AS TEXT) END END";
}

// Must pick the same field as orderKey, or stored orders are missed. The choice goes by presence
// alone: {"client_uuid": null, "pos_bill_id": 17} gives '17', but {"client_uuid": true,
// "pos_bill_id": 17} gives NULL and does not fall through to 17.
std::string sqlOrderKey(const std::string &p) {
    const auto present = [&p](const char *field) {
        // json_type gives SQL NULL for a missing field and the text 'null' for a JSON null; IFNULL
        // makes both count as absent.
        return "IFNULL(json_type(" + p + ", '$." + field + "'), 'null') != 'null'";
    };
    // json_valid is tested first because json_type raises an error on malformed text. A payload
    // that fails either test matches no WHEN and so gets a NULL key.
    return "CASE WHEN json_valid(" + p + ") AND json_type(" + p + ") = 'object' THEN CASE WHEN " +
           present("client_uuid") + " THEN " + sqlKeyField(p, "client_uuid") + " WHEN " + present("pos_bill_id") +
           " THEN " + sqlKeyField(p, "pos_bill_id") + " ELSE '' END END";
}

// The key of every stored order, kept by the connection itself in temporary tables that
// are no part of the file: triggers follow each write of synced_records, whoever makes
// it, so a page of orders finds its matches by key in time that grows with the page.
void ensureOrderKeysIn(sqldb::SqlExec &ex) {
    // Read before any refill: if another connection commits after this point, the next call sees a
    // different number and refills again. Read afterwards, that change could go unnoticed. The
    // connection's own writes do not alter this number.
    const Json version = ex.queryFirst("PRAGMA data_version");
    const int64_t seen = version.is_object() ? json_util::asInt(version.begin().value()).value_or(0) : 0;
    if (ex.queryFirst("SELECT 1 AS x FROM sqlite_temp_master WHERE type = 'table' AND name = 'order_keys'").is_null()) {
        const std::string newKey = sqlOrderKey("NEW.payload");
        // The insert trigger replaces the key itself because SQLite by default fires no delete
        // trigger for a row displaced by INSERT OR REPLACE, which is how upsertIn writes. The
        // update trigger drops the OLD id and adds the NEW one separately, so a changed id or
        // entity leaves no stale key.
        ex.executeScript(
            "CREATE TEMP TABLE order_keys (id INTEGER PRIMARY KEY NOT NULL, store_id INTEGER NOT NULL, key TEXT);"
            "CREATE INDEX temp.order_keys_by_key ON order_keys (store_id, key);"
            "CREATE TEMP TABLE order_keys_seen (data_version INTEGER);"
            "CREATE TEMP TRIGGER order_keys_insert AFTER INSERT ON main.synced_records WHEN NEW.entity = 'orders' "
            "BEGIN INSERT OR REPLACE INTO order_keys (id, store_id, key) VALUES (NEW.id, NEW.store_id, " + newKey +
            "); END;"
            "CREATE TEMP TRIGGER order_keys_update AFTER UPDATE ON main.synced_records BEGIN "
            "DELETE FROM order_keys WHERE OLD.entity = 'orders' AND id = OLD.id; "
            "INSERT OR REPLACE INTO order_keys (id, store_id, key) SELECT NEW.id, NEW.store_id, " + newKey +
            " WHERE NEW.entity = 'orders'; END;"
            "CREATE TEMP TRIGGER order_keys_delete AFTER DELETE ON main.synced_records WHEN OLD.entity = 'orders' "
            "BEGIN DELETE FROM order_keys WHERE id = OLD.id; END;");
    } else if (json_util::asInt(json_util::get(ex.queryFirst("SELECT data_version AS v FROM order_keys_seen"), "v")) ==
               seen) {
        return;
    }
    // First use on this connection, or another connection changed the file meanwhile
    // (the triggers see only this one's writes): every key again.
    ex.executeScript("DELETE FROM order_keys; DELETE FROM order_keys_seen; INSERT INTO order_keys (id, store_id, key) "
                     "SELECT id, store_id, " + sqlOrderKey("payload") + " FROM synced_records WHERE entity = 'orders'");
    // Written last: if the refill fails before this, order_keys_seen is empty, the comparison
    // above cannot match, and the next call starts over.
    ex.execute("INSERT INTO order_keys_seen (data_version) VALUES (?)", sqldb::args(seen));
}

} // namespace

// Returns candidates, not exact matches: orders whose key is NULL come back whatever keys were
// asked for, so callers must compare orderKey themselves. The result is a detached list, which
// lets callers remove rows while walking it.
std::vector<Json> SyncedRecordRepository::ordersWithKeysIn(sqldb::SqlExec &ex, int64_t storeId,
                                                           const std::vector<std::string> &keys) {
    ensureOrderKeysIn(ex);
    // The keys travel as one JSON array in a single parameter, so the statement text stays the
    // same for a page of any size.
    Json wanted = Json::array();
    for (const std::string &k : keys) wanted.push_back(k);
    std::vector<std::pair<int64_t, Json>> found;
    const auto take = [&found](Json &row) {
        const auto id = json_util::asInt(json_util::get(row, "id"));
        const Json &text = json_util::get(row, "payload");
        if (!id || !text.is_string() || text.get<std::string>().empty()) return;
        Json record = json_util::parseLenient(text.get<std::string>());
        if (record.is_discarded() || !record.is_object()) return;
        // An order without a website_order_id gets its own id there, but only a positive one. This
        // changes the returned record, not the stored text.
        if (json_util::get(record, "website_order_id").is_null()) {
            const auto own = recordId(record);
            if (own && *own > 0) record["website_order_id"] = *own;
        }
        found.emplace_back(*id, std::move(record));
    };
    // SQLite does not reorder a CROSS JOIN, so the lookup starts from the key table and reaches
    // synced_records by id instead of scanning it.
    const std::string from =
        "SELECT s.id AS id, s.payload AS payload FROM order_keys k CROSS JOIN synced_records s ON s.entity = 'orders' AND "
        "s.id = k.id WHERE k.store_id = ? AND s.store_id = ? AND ";
    ex.each(from + "k.key IN (SELECT value FROM json_each(?))", sqldb::args(storeId, storeId, dumpText(wanted)), take);
    // NULL never satisfies IN, so the two queries cannot return the same order twice.
    ex.each(from + "k.key IS NULL", sqldb::args(storeId, storeId), take);
    // Highest id first, as listIn orders its rows. Callers depend on it when several records share
    // a key.
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<Json> out;
    out.reserve(found.size());
    for (auto &f : found) out.push_back(std::move(f.second));
    return out;
}

// An empty result means the order has no key. Only null falls through to pos_bill_id: an empty
// client_uuid is taken as it is and gives an empty key.
std::string SyncedRecordRepository::orderKey(const Json &order) {
    Json v = json_util::get(order, "client_uuid");
    if (v.is_null()) v = json_util::get(order, "pos_bill_id");
    return json_util::asText(v).value_or("");
}

// Replaces the stored row with the given record and merges nothing; a caller that wants to keep
// local fields must merge them first. The caller also supplies the transaction.
void SyncedRecordRepository::upsertIn(sqldb::SqlExec &ex, const std::string &entity, int64_t storeId,
                                      const std::vector<Json> &records, const std::string &now) {
    for (const Json &record : records) {
        const auto id = json_util::asInt(json_util::get(record, "id"));
        // A record without a usable id is skipped silently, and the rest of the list is still
        // written.
        if (!id) continue;
        Json row = Json::object();
        row["entity"] = entity;
        row["id"] = *id;
        row["store_id"] = storeId;
        row["payload"] = dumpText(record);
        const auto updated = json_util::asText(json_util::get(record, "updated_at"));
        row["updated_at"] = updated ? Json(*updated) : Json(nullptr);
        row["synced_at"] = now;
        ex.insert("synced_records", row, sqldb::Conflict::Replace);
    }
    // Every write of order records (a pull, a sale, a move to the server's id) raises the
    // floor of the next bill number with the numbers it brought.
    if (entity == kOrders) bill_numbers::noteRecordsIn(ex, storeId, records, now);
}

std::vector<Json> SyncedRecordRepository::listIn(sqldb::SqlExec &ex, const std::string &entity, int64_t storeId,
                                                 const std::optional<std::string> &search) {
    const auto rows = ex.query("SELECT payload FROM synced_records WHERE entity = ? AND store_id = ? ORDER BY id DESC",
                               sqldb::args(entity, storeId));
    // A missing or blank search leaves the needle empty, and then every readable record is listed.
    const std::string needle = json_util::toLower(json_util::trim(search.value_or("")));
    std::vector<Json> out;
    out.reserve(rows.size());
    for (const Json &row : rows) {
        const Json &text = json_util::get(row, "payload");
        if (!text.is_string() || text.get<std::string>().empty()) continue;
        Json record = json_util::parseLenient(text.get<std::string>());
        if (record.is_discarded() || !record.is_object()) continue;
        if (entity == kOrders && json_util::get(record, "website_order_id").is_null()) {
            const auto id = recordId(record);
            if (id && *id > 0) record["website_order_id"] = *id;
        }
        // The search runs over the whole JSON text, field names included, so "gstin" finds any
        // record that has a buyer_gstin field. It comes after the id is filled in above, so that
        // number can be found too.
        if (!needle.empty() && json_util::toLower(dumpText(record)).find(needle) == std::string::npos) continue;
        out.push_back(std::move(record));
    }
    return out;
}

// Removes orders only; records of other entities are not touched, even with the same id.
void SyncedRecordRepository::removeIn(sqldb::SqlExec &ex, int64_t storeId, int64_t id) {
    ex.remove("synced_records", "entity = ? AND store_id = ? AND id = ?", sqldb::args(kOrders, storeId, id));
}

QCoro::Task<void> SyncedRecordRepository::upsert(std::string entity, int64_t storeId, std::vector<Json> records) {
    if (records.empty()) co_return;
    auto &db = AppDatabase::instance();
    const std::string now = time_text::nowLocalIso();
    // The job runs later on the worker thread, so it owns its data by move or copy. One timestamp
    // serves the whole list, and a failure rolls all of it back.
    auto f = db.transaction([entity = std::move(entity), storeId, records = std::move(records),
                             now](sqldb::SqlExec &ex) { upsertIn(ex, entity, storeId, records, now); });
    co_await f;
}

QCoro::Task<std::vector<Json>> SyncedRecordRepository::list(std::string entity, int64_t storeId,
                                                            std::optional<std::string> search) {
    auto &db = AppDatabase::instance();
    auto f = db.run([entity = std::move(entity), storeId, search = std::move(search)](sqldb::SqlExec &ex) {
        return listIn(ex, entity, storeId, search);
    });
    co_return co_await f;
}

QCoro::Task<std::optional<Json>> SyncedRecordRepository::get(std::string entity, int64_t id) {
    auto &db = AppDatabase::instance();
    // Looks up by entity and id alone, without a store, and returns the record as stored: unlike
    // listIn, it fills in no website_order_id.
    const Json row = co_await db.queryFirst("SELECT payload FROM synced_records WHERE entity = ? AND id = ? LIMIT 1",
                                            sqldb::args(entity, id));
    if (!row.is_object()) co_return std::nullopt;
    const auto text = json_util::asText(json_util::get(row, "payload"));
    if (!text) co_return std::nullopt;
    Json record = Json::parse(*text); // a broken payload is the caller's to see
    if (!record.is_object()) co_return std::nullopt;
    co_return record;
}

QCoro::Task<void> SyncedRecordRepository::remove(int64_t storeId, int64_t id) {
    auto &db = AppDatabase::instance();
    auto f = db.run([storeId, id](sqldb::SqlExec &ex) { removeIn(ex, storeId, id); });
    co_await f;
}

// Stores a page of pulled orders without losing what only the local sale knows. Reading the local
// records, removing old rows and writing the merged ones share one transaction, so a failure
// cannot leave a sale removed but not rewritten.
QCoro::Task<void> SyncedRecordRepository::upsertOrdersMerging(int64_t storeId, std::vector<Json> orders) {
    if (orders.empty()) co_return;
    auto &db = AppDatabase::instance();
    const std::string now = time_text::nowLocalIso();
    auto f = db.transaction([storeId, orders = std::move(orders), now](sqldb::SqlExec &ex) {
        // Only the stored records that can match one of the page's keys.
        std::vector<std::string> keys;
        for (const Json &pulled : orders)
            if (pulled.is_object())
                if (std::string k = orderKey(pulled); !k.empty()) keys.push_back(std::move(k));
        const std::vector<Json> locals = keys.empty() ? std::vector<Json>{} : ordersWithKeysIn(ex, storeId, keys);
        std::vector<Json> copies;
        copies.reserve(orders.size());
        for (const Json &pulled : orders) {
            if (!pulled.is_object()) continue;
            Json copy = pulled;
            // A reference into copy, used up before the assignments below change that object.
            const Json &idValue = json_util::get(copy, "id");
            const std::optional<int64_t> serverId =
                json_util::asIntLoose(idValue.is_null() ? json_util::get(copy, "website_order_id") : idValue);
            // Both fields end up as the same integer: {"id": null, "website_order_id": 57} is
            // stored under id 57.
            if (serverId && *serverId > 0) {
                copy["website_order_id"] = *serverId;
                copy["id"] = *serverId;
            }
            const std::string key = orderKey(copy);
            if (!key.empty()) {
                for (const Json &local : locals) {
                    // The list holds candidates for the whole page, including those with a NULL
                    // key, so each one is checked against this order's key.
                    if (orderKey(local) != key) continue;
                    // Several local records can match. The one with the highest id comes first and
                    // fills the gaps, and later ones fill only what is still empty, except that
                    // each non-null local pos_bill_id overrides the one before.
                    mergeLocalSale(copy, local, key);
                    const auto localId = recordId(local);
                    // upsertIn writes under the server's id, so a local row under another id would
                    // remain as a second copy of the sale. For example, local id -3 with server id
                    // 57 removes -3 before 57 is written. Without a server id the local row stays.
                    if (localId && serverId && *localId != *serverId) removeIn(ex, storeId, *localId);
                }
            }
            copies.push_back(std::move(copy));
        }
        upsertIn(ex, kOrders, storeId, copies, now);
    });
    co_await f;
}

QCoro::Task<void> SyncedRecordRepository::attachWebsiteOrderId(std::string key, std::optional<Json> replyData,
                                                               int64_t storeId, int64_t orderId) {
    if (orderId <= 0) co_return;
    auto &db = AppDatabase::instance();
    const std::string now = time_text::nowLocalIso();
    auto f = db.transaction([key = std::move(key), replyData = std::move(replyData), storeId, orderId,
                             now](sqldb::SqlExec &ex) { attachWebsiteOrderIdIn(ex, key, replyData, storeId, orderId, now); });
    co_await f;
}

// Moves a stored sale to the id the server gave it. Only the first match, the one with the highest
// id, is moved; when nothing matches, nothing is written.
void SyncedRecordRepository::attachWebsiteOrderIdIn(sqldb::SqlExec &ex, const std::string &key,
                                                    const std::optional<Json> &replyData, int64_t storeId,
                                                    int64_t orderId, const std::string &now) {
    if (orderId <= 0) return;
    for (const Json &record : ordersWithKeysIn(ex, storeId, {key})) {
        if (orderKey(record) != key) continue;
        Json copy = record;
        const auto oldId = recordId(record);
        copy["website_order_id"] = orderId;
        copy["id"] = orderId;
        // Keeps the sale findable under the same key after its id changes, so a later pull of this
        // order still merges with it.
        copy["client_uuid"] = key;
        if (json_util::get(copy, "pos_bill_id").is_null()) copy["pos_bill_id"] = key;
        copy["updated_at"] = now;
        if (replyData) copy["synced_server"] = *replyData;
        if (oldId && *oldId != orderId) removeIn(ex, storeId, *oldId);
        upsertIn(ex, kOrders, storeId, std::vector<Json>{copy}, now);
        return;
    }
}

// Points order lines from a local product id to the server's, and returns the number of orders
// rewritten, not of lines. The caller provides the transaction if the rewrites must stand or fall
// together.
int64_t SyncedRecordRepository::remapProductInOrdersIn(sqldb::SqlExec &ex, int64_t storeId, int64_t localId,
                                                       int64_t serverId, const std::string &now) {
    if (localId == serverId) return 0;
    int64_t changed = 0;
    // The stored text, not listIn's view of it: only the lines change.
    const auto rows = ex.query("SELECT id, payload FROM synced_records WHERE entity = ? AND store_id = ?",
                               sqldb::args(kOrders, storeId));
    // The rows were all read beforehand, so the updates in this loop do not run while the SELECT
    // is still being stepped.
    for (const Json &row : rows) {
        const auto text = json_util::asText(json_util::get(row, "payload"));
        if (!text) continue;
        Json record = json_util::parseLenient(*text);
        if (!record.is_object()) continue;
        auto items = record.find("items");
        if (items == record.end() || !items->is_array()) continue;
        bool touched = false;
        for (Json &line : *items) {
            if (!line.is_object()) continue;
            auto id = line.find("product_id");
            // follow gets the line's own product_id, so its change lands in record; touched keeps
            // orders without such a line from being rewritten.
            if (id != line.end() && local_ids::follow(*id, localId, serverId)) touched = true;
        }
        if (!touched) continue;
        // Changes only the payload and synced_at. The updated_at column keeps its value, and the
        // row is addressed by its column id rather than the id in the payload.
        ex.execute("UPDATE synced_records SET payload = ?, synced_at = ? WHERE entity = ? AND store_id = ? AND id = ?",
                   sqldb::args(dumpText(record), now, kOrders, storeId, json_util::get(row, "id")));
        ++changed;
    }
    return changed;
}

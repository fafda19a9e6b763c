#pragma once
// Pulled records outside the catalog (orders, customers, store information, ...) kept as
// JSON in synced_records, keyed by entity and id. Sales made on this device are "orders"
// records with a negative id until the server's copy is pulled back or the push gives
// them their order id; both moves delete the old row and write the new one in a single
// transaction, so a sale never goes missing half-way.
#include "core/utils/json.h"
#include "data/local/sql_database.h"

#include <QCoroTask>
#include <optional>
#include <string>
#include <vector>

class SyncedRecordRepository {
public:
    // Insert-or-replace by (entity, id); records without a numeric id are skipped.
    QCoro::Task<void> upsert(std::string entity, int64_t storeId, std::vector<Json> records);
    // The store's records of an entity, highest id first; `search` keeps those whose JSON
    // text contains it in any letter case. Orders without website_order_id get their
    // positive id there.
    QCoro::Task<std::vector<Json>> list(std::string entity, int64_t storeId,
                                        std::optional<std::string> search = std::nullopt);
    // Any store's record of that entity and id.
    QCoro::Task<std::optional<Json>> get(std::string entity, int64_t id);
    // Removes the store's "orders" record with that id.
    QCoro::Task<void> remove(int64_t storeId, int64_t id);
    // Stores a pulled page of orders, folding into each the local sale with the same key.
    QCoro::Task<void> upsertOrdersMerging(int64_t storeId, std::vector<Json> orders);
    // Moves the sale with that key to the server's order id.
    QCoro::Task<void> attachWebsiteOrderId(std::string key, std::optional<Json> replyData, int64_t storeId,
                                           int64_t orderId);

    // The key of an order record: client_uuid, else pos_bill_id, as text; empty when neither.
    static std::string orderKey(const Json &order);

    // Synchronous forms for a transaction body or a worker job.
    static void upsertIn(sqldb::SqlExec &ex, const std::string &entity, int64_t storeId,
                         const std::vector<Json> &records, const std::string &now);
    static std::vector<Json> listIn(sqldb::SqlExec &ex, const std::string &entity, int64_t storeId,
                                    const std::optional<std::string> &search = std::nullopt);
    static void removeIn(sqldb::SqlExec &ex, int64_t storeId, int64_t id);
    // The store's order records whose key is one of `keys`, as listIn gives them (newest
    // id first), found by key without reading the other records. A record whose key the
    // lookup cannot tell may come along; callers compare orderKey themselves.
    static std::vector<Json> ordersWithKeysIn(sqldb::SqlExec &ex, int64_t storeId, const std::vector<std::string> &keys);
    static void attachWebsiteOrderIdIn(sqldb::SqlExec &ex, const std::string &key, const std::optional<Json> &replyData,
                                       int64_t storeId, int64_t orderId, const std::string &now);
    // Lines of the store's order records that name the product by its local id name its
    // server id instead; returns the records rewritten.
    static int64_t remapProductInOrdersIn(sqldb::SqlExec &ex, int64_t storeId, int64_t localId, int64_t serverId,
                                          const std::string &now);
};

#pragma once
// Mirrors the held bills of held_orders with the server: unsent rows are pushed one by
// one, the server's list is pulled into the table. The operations of one store run one
// at a time; an operation asked for while another runs waits for it, so no row is ever
// posted twice at once.
//
// A dropped connection reaches the caller (pushAllUnsynced skips that row and goes on);
// a reply that is not ok changes nothing.
#include "data/api/desktop_store_api.h"

#include <QCoroTask>
#include <cstdint>
#include <string>
#include <vector>

class PosHeldSync {
public:
    // Owed server deletes first, then pushAllUnsynced, then pullFromServer.
    static QCoro::Task<void> syncWithServer(DesktopStoreApi api, int64_t storeId);
    // The number of rows pushed successfully.
    static QCoro::Task<int> pushAllUnsynced(DesktopStoreApi api, int64_t storeId);
    // True when the row is on the server afterwards (or already was).
    static QCoro::Task<bool> pushOne(DesktopStoreApi api, int64_t storeId, int64_t localId);
    static QCoro::Task<void> pullFromServer(DesktopStoreApi api, int64_t storeId);

    // A held bill deleted here whose server copy is still there: remembered until a
    // delete gets through (ok or 404), and never pulled back meanwhile. Call it when the
    // delete failed, was not sent, or got a refusal other than 404, before the local row
    // is deleted.
    static QCoro::Task<void> recordPendingDelete(int64_t storeId, int64_t heldServerId);
    // Posts the delete of a held bill; a delete that does not get through (no connection,
    // a refusal other than 404) is recorded as owed. True when the server no longer has
    // the bill. Never fails for want of a connection.
    static QCoro::Task<bool> deleteOnServer(DesktopStoreApi api, int64_t storeId, int64_t heldServerId);
    // Deletes the held bill with that local id here and on the server: at once when the
    // row has a server id (owed when that fails), else by its client_ref once the pull
    // learns its id (a create whose reply was lost may still have reached the server).
    // True when the server no longer has the bill or is owed nothing yet it would know
    // of (the delete by reference goes out once the id is known); false when the delete
    // is owed, or when there is no such row.
    static QCoro::Task<bool> deleteHeldBill(DesktopStoreApi api, int64_t storeId, int64_t localId);
    // The held server ids of the store whose delete is still owed.
    static QCoro::Task<std::vector<int64_t>> pendingDeletes(int64_t storeId);
    // The sync_meta key of that list.
    static std::string pendingDeleteKey(int64_t storeId);
    // The sync_meta key of the client_refs of deleted bills whose server id is unknown.
    static std::string pendingDeleteRefKey(int64_t storeId);

    static constexpr const char *kWalkInName = "Walk-in Customer";
};

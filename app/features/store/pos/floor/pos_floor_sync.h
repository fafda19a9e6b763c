#pragma once
// The local mirror of the store's restaurant floor: each pull replaces the store's
// floor_tables and floor_seats rows with the server's snapshot in one transaction and
// adopts the server's hold workspace into the POS settings. Never edited locally.
#include "data/api/desktop_store_api.h"

#include <QCoroTask>
#include <cstdint>
#include <string>

class PosFloorSync {
public:
    // A reply that is not ok changes nothing; a dropped connection reaches the caller.
    static QCoro::Task<void> pullFromServer(DesktopStoreApi api, int64_t storeId);
    // Sends "floor" for exactly "floor", else "list"; true when the reply is ok. The
    // local settings are the caller's to save.
    static QCoro::Task<bool> pushHoldWorkspace(DesktopStoreApi api, std::string holdWorkspace, int64_t storeId);

    static constexpr const char *kTableBillName = "Table bill";
};

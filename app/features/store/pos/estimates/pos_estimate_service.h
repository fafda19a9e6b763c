#pragma once
// Estimates (quotations) in pos_estimates: numbered, saved, listed, cancelled here, and
// mirrored with the server. The pushes and syncs of one store run one at a time; one
// asked for while another runs waits for it, so no estimate is posted twice at once.
//
// A cancel made here holds: an estimate cancelled before it reached the server has its
// cancel posted right after its push, and a pull that still reports it open keeps it
// cancelled and posts the cancel again.
#include "core/utils/json.h"
#include "data/api/desktop_store_api.h"

#include <QCoroTask>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class PosEstimateService {
public:
    static constexpr int kValidityDays = 15;

    // Stores a new open estimate and gives its local id. The document keeps the cart
    // lines, the customer and the totals as given, with the staff beside them.
    static QCoro::Task<int64_t> save(Json cartLines, Json customer, std::optional<std::string> note,
                                     std::optional<int64_t> staffId, std::optional<std::string> staffName,
                                     int64_t storeId, Json totals);
    // "EST-<store>-" and the store's row count plus one, at least four digits.
    static QCoro::Task<std::string> nextEstimateNo(int64_t storeId);
    // All the store's rows, newest local id first.
    static QCoro::Task<std::vector<Json>> list(int64_t storeId);
    static QCoro::Task<std::optional<Json>> byId(int64_t localId);
    // The row's estimate document; an empty object when missing, not JSON or no object.
    static Json decodePayload(const Json &row);
    // Rows whose status is "open", expired ones included.
    static QCoro::Task<int> countOpen(int64_t storeId);
    static QCoro::Task<void> markCancelled(int64_t localId);
    // Posts the cancel when the row carries a server id; the reply is not read.
    static QCoro::Task<void> cancelOnServer(DesktopStoreApi api, Json row, int64_t storeId);
    // True when the estimate is on the server afterwards (or already was).
    static QCoro::Task<bool> pushToServer(DesktopStoreApi api, int64_t localId, int64_t storeId);
    // The number of estimates pushed successfully.
    static QCoro::Task<int> pushAllUnsynced(DesktopStoreApi api, int64_t storeId);
    static QCoro::Task<void> pullFromServer(DesktopStoreApi api, int64_t storeId);
    // pushAllUnsynced, then pullFromServer.
    static QCoro::Task<void> syncWithServer(DesktopStoreApi api, int64_t storeId);
};

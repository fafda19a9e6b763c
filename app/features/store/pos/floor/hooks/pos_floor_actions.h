#pragma once
// The bill actions of the restaurant floor on the sale screen: opening an empty seat,
// resuming a seat's bill, one bill for a whole table, clearing a seat, merging two
// seats' bills, moving a bill to an empty seat, splitting lines of the open bill to
// another seat, and freeing the seat once its bill is paid. They work on the screen's
// controller, the local held bills and floor mirror and the store endpoints only, so
// they run without a window; after each wait they go on only while the controller lives.
//
// One action at a time: an action asked for while another still runs is ignored. Every
// server delete of a held bill that does not get through stays owed, so no later pull
// brings the bill back.
#include "core/utils/json.h"
#include "data/api/desktop_store_api.h"
#include "features/store/pos/floor/hooks/pos_floor_hooks.h"
#include "features/store/pos/floor/pos_floor_model.h"
#include "features/store/pos/sale/pos_companion_hooks.h"
#include "features/store/pos/sale/pos_sale_ports.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PosSaleController;

namespace pos_floor_actions {

using StoreCall = std::function<QCoro::Task<void>(DesktopStoreApi api, int64_t storeId)>;

struct Ports {
    std::shared_ptr<PosSession> session;    // the store endpoints
    std::shared_ptr<PosMessages> messages;  // bars and the split dialog
    StoreCall syncHeld;
    StoreCall pullFloor;
    // Deletes one held row here and its server copy, the server's owed when it fails.
    std::function<QCoro::Task<bool>(DesktopStoreApi api, int64_t storeId, int64_t localId)> deleteHeld;
    // Loads a held_orders row onto the screen (holding what is there first).
    std::function<QCoro::Task<void>(PosSaleController *page, Json row)> resumeHeldOrder;
};

// The sale screen's session and messages with the held sync, the floor pull and the
// held delete. resumeHeldOrder is left for the caller (the hold companion's).
Ports appPorts(const PosSalePorts &ports);

class PosFloorActions : public std::enable_shared_from_this<PosFloorActions> {
public:
    explicit PosFloorActions(Ports ports);

    QCoro::Task<void> openFloorSeat(PosSaleController *page, FloorSeatTile seat);
    QCoro::Task<void> resumeFloorSeat(PosSaleController *page, FloorSeatTile seat);
    QCoro::Task<void> openTableBill(PosSaleController *page, FloorTableGroup table);
    QCoro::Task<void> clearFloorSeat(PosSaleController *page, FloorSeatTile seat);
    // True when the bills were merged (on the server, or here).
    QCoro::Task<bool> mergeFloorSeat(PosSaleController *page, FloorSeatTile from, FloorSeatTile to);
    // The to seat's bill takes the from seat's lines after its own; the from bill goes.
    QCoro::Task<bool> mergeFloorSeatLocal(PosSaleController *page, FloorSeatTile from, FloorSeatTile to);
    // True when the bill moved.
    QCoro::Task<bool> transferFloorSeat(PosSaleController *page, FloorSeatTile from, FloorSeatTile to);
    // The "Split" action of the floor workspace.
    QCoro::Task<void> splitActiveToSeat(PosSaleController *page);
    // The seats of the store not marked occupied, in floor order, without `leaveOut`.
    static QCoro::Task<std::vector<FloorSeatTile>> loadEmptyFloorSeats(int64_t storeId,
                                                                       std::optional<int64_t> leaveOut);
    // After a sale on a seat: every held bill of that seat goes, here and on the server.
    QCoro::Task<void> releaseFloorSeatAfterPay(PosSaleController *page, PosFloorChip placed);

    bool busy() const { return busy_; }

private:
    QCoro::Task<void> openSeat(QPointer<PosSaleController> page, FloorSeatTile seat);
    QCoro::Task<void> resumeSeat(QPointer<PosSaleController> page, FloorSeatTile seat);
    QCoro::Task<bool> mergeLocal(QPointer<PosSaleController> page, FloorSeatTile from, FloorSeatTile to);
    // After an accepted merge: the from seat's sent bills the server no longer holds.
    static QCoro::Task<void> dropMergedAway(int64_t storeId, int64_t fromSeatId);
    QCoro::Task<void> dropHeldRow(QPointer<PosSaleController> page, int64_t storeId, Json row);
    QCoro::Task<void> syncAndPull(QPointer<PosSaleController> page, int64_t storeId);
    QCoro::Task<void> pullFloor(QPointer<PosSaleController> page, int64_t storeId);
    QCoro::Task<bool> hold(QPointer<PosSaleController> page, bool askKotPrint);
    void message(PosSaleController *page, const QString &text, PosSnackTone tone) const;

    Ports ports_;
    bool busy_ = false;
};

// The overlay's seat actions, all on `actions`.
pos_floor_hooks::SeatActions seatActions(std::shared_ptr<PosFloorActions> actions);

// Sets splitActiveToSeat, and adds the seat's release to releaseFloorSeatAfterPay after
// the hook already set.
void install(PosCompanionHooks &hooks, std::shared_ptr<PosFloorActions> actions);

} // namespace pos_floor_actions

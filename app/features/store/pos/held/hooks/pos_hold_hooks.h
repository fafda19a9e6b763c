#pragma once
// The sale screen's hold companion: puts the bill on hold (in the held list or on an empty
// floor seat, with a kitchen ticket), takes a held bill back onto the screen, opens the
// held list with its Delete, and drops the held row of a bill once it is paid. It works
// on the screen's controller and the ports below only, so it runs without a window; after
// each wait it goes on only while the controller lives.
//
// A hold or resume asked for while one is still running is ignored: two quick F4s write
// one row. A failure not meant to reach the cashier (a held cart that is no list, a
// database error) ends the action and is logged.
#include "core/utils/json.h"
#include "data/api/desktop_store_api.h"
#include "features/store/pos/held/pos_hold_rules.h"
#include "features/store/pos/sale/pos_companion_hooks.h"
#include "features/store/pos/sale/pos_sale_ports.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PosSaleController;

namespace pos_hold_hooks {

using RowHandler = std::function<QCoro::Task<void>(Json row)>;

struct Ports {
    std::shared_ptr<PosSession> session;    // the store endpoints and the account's stores
    std::shared_ptr<PosMessages> messages;  // bars and the questions
    std::function<QCoro::Task<bool>(DesktopStoreApi api, int64_t storeId, int64_t localId)> pushOne;
    std::function<QCoro::Task<void>(DesktopStoreApi api, int64_t storeId)> syncHeld;
    std::function<QCoro::Task<void>(DesktopStoreApi api, int64_t storeId)> pullFloor;
    // Deletes one held row here and its server copy; a server delete that does not get
    // through is remembered as owed, so no later pull brings the bill back.
    std::function<QCoro::Task<bool>(DesktopStoreApi api, int64_t storeId, int64_t localId)> deleteHeld;
    std::function<QCoro::Task<void>(QPointer<QWidget> context, QString customerName, std::vector<Json> lines,
                                    QString seatLabel, QString storeName)>
        printKot;
    // The held list; completes when it has closed.
    std::function<QCoro::Task<void>(QPointer<QWidget> context, std::vector<Json> rows, RowHandler onResume,
                                    RowHandler onDelete)>
        showHeldList;
};

// The sale screen's session and messages with the held-order sync, the floor pull, the
// kitchen-ticket print and the held list dialog.
Ports appPorts(const PosSalePorts &ports);

class PosHoldCompanion : public std::enable_shared_from_this<PosHoldCompanion> {
public:
    explicit PosHoldCompanion(Ports ports);

    // True when a row was written.
    QCoro::Task<bool> holdOrder(PosSaleController *page, bool askKotPrint = true);
    // The empty table or seat chosen for the hold, or none.
    QCoro::Task<std::optional<pos_hold_rules::SeatChoice>> pickEmptySeatToHold(PosSaleController *page);
    // `row` is a held_orders row.
    QCoro::Task<void> resumeHeldOrder(PosSaleController *page, Json row);
    QCoro::Task<void> showHeldOrdersDialog(PosSaleController *page);
    // The held list's Delete.
    QCoro::Task<void> deleteHeldOrder(PosSaleController *page, Json row);
    // After a sale: a bill resumed from the held list and not on a seat leaves the list.
    QCoro::Task<void> releaseAfterPay(PosSaleController *page, PosFloorChip placed);

    bool busy() const { return busy_; }

private:
    QCoro::Task<bool> hold(QPointer<PosSaleController> page, bool askKotPrint);
    QCoro::Task<void> resume(QPointer<PosSaleController> page, Json row);
    QCoro::Task<void> dropHeldRow(QPointer<PosSaleController> page, int64_t storeId, int64_t localId,
                                  std::optional<int64_t> serverId);
    void message(PosSaleController *page, const QString &text, PosSnackTone tone) const;
    QString storeName(int64_t storeId) const;

    Ports ports_;
    bool busy_ = false;
};

// Sets holdOrder, showHeldOrdersDialog and releaseFloorSeatAfterPay on `hooks`, all on
// one companion, which it gives back.
std::shared_ptr<PosHoldCompanion> install(PosCompanionHooks &hooks, Ports ports);

} // namespace pos_hold_hooks

#pragma once
// The sale screen's floor companion: in the "floor" workspace the held button opens the
// restaurant floor over the whole screen and waits until it closes. It syncs the held
// bills and pulls the floor first (failures ignored), then sets the controller's overlay
// fields; the host that the screen wraps each layout in stacks the overlay over the
// layout while they are set. Closing clears them and completes the wait.
//
// The bill actions of the floor's seats belong to the sale screen (SeatActions); each
// that is missing is not offered by the overlay.
#include "data/api/desktop_store_api.h"
#include "features/store/pos/floor/pos_floor_dialog.h"
#include "features/store/pos/sale/pos_companion_hooks.h"
#include "features/store/pos/sale/pos_sale_ports.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class PosSaleController;
class QStackedLayout;

namespace pos_floor_hooks {

struct SeatActions {
    std::function<QCoro::Task<void>(PosSaleController *page, FloorSeatTile seat)> openSeat, resumeSeat, clearSeat;
    std::function<QCoro::Task<bool>(PosSaleController *page, FloorSeatTile from, FloorSeatTile to)> transferSeat,
        mergeSeat;
    std::function<QCoro::Task<void>(PosSaleController *page, FloorTableGroup table)> tableBill;
};

struct Ports {
    std::shared_ptr<PosSession> session;  // the store endpoints
    std::function<QCoro::Task<void>(DesktopStoreApi api, int64_t storeId)> syncHeld;
    std::function<QCoro::Task<void>(DesktopStoreApi api, int64_t storeId)> pullFloor;
    SeatActions seatActions;
    // The overlay's dialogs; the application navigator's when unset.
    PosFloorDialog::ShowDialog showDialog;
};

// The sale screen's session with the held-order sync and the floor pull; no seat actions.
Ports appPorts(const PosSalePorts &ports);

class PosFloorCompanion : public std::enable_shared_from_this<PosFloorCompanion> {
public:
    explicit PosFloorCompanion(Ports ports);

    // Opens the floor over the screen and completes when it has closed. Nothing while it
    // is open, being opened, or the screen is gone.
    QCoro::Task<void> showFloorDialog(PosSaleController *page);
    // Hides the floor and completes the wait; nothing when it is not open.
    void closeFloorOverlay(PosSaleController *page);
    // The host of one layout: the layout, with the floor over it while it is open.
    QWidget *wrapWithFloorOverlay(PosSaleController *page, QWidget *layout);
    // What the overlay over `page` is given.
    PosFloorDialog::Inputs overlayInputs(PosSaleController *page);

private:
    Ports ports_;
    bool opening_ = false;
};

// Sets wrapWithFloorOverlay, and the held button's hook to open the floor in the "floor"
// workspace (the hook already set keeps the "list" workspace).
void install(PosCompanionHooks &hooks, Ports ports);

} // namespace pos_floor_hooks

// One layout of the sale screen with the floor stacked over it, filling it, while the
// controller's overlay fields are set; it follows the controller's changes. The layout
// under the floor takes no input then (a scanner's keys do not reach the bill).
class PosFloorOverlayHost : public QWidget {
    Q_OBJECT
public:
    using MakeInputs = std::function<PosFloorDialog::Inputs()>;
    PosFloorOverlayHost(PosSaleController *page, QWidget *layout, MakeInputs makeInputs, QWidget *parent = nullptr);

    QWidget *layoutWidget() const { return layout_; }
    PosFloorDialog *overlay() const { return overlay_; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void sync();

    QPointer<PosSaleController> page_;
    QPointer<QWidget> layout_;
    MakeInputs makeInputs_;
    QStackedLayout *stack_ = nullptr;
    QPointer<PosFloorDialog> overlay_;
};

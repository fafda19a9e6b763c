#pragma once
// The sale screen's entry points into its companions: hold, the held-order list or
// floor, the estimates, splitting a seat, the POS settings dialog and freeing a seat
// after a sale. Each hook works on the screen's controller, which it is given, and may
// be missing; the views show only the entry points whose hook is set.
#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class PosSaleController;
class QWidget;

// The floor context of the bill being worked on: the open seat or table bill and the
// held bill it came from.
struct PosFloorChip {
    std::optional<int64_t> floorSeatId;
    std::optional<QString> floorSeatLabel;
    bool floorTableBill = false;  // the open bill covers a whole table
    std::optional<int64_t> floorTableId;
    std::optional<QString> floorTableName;
    std::optional<int64_t> floorHeldLocalId;
    std::optional<int64_t> floorHeldServerId;

    bool operator==(const PosFloorChip &) const = default;
};

struct PosCompanionHooks {
    // The layout as it is while the floor overlay is closed, else with the floor view over it.
    std::function<QWidget *(PosSaleController *page, QWidget *layout)> wrapWithFloorOverlay;
    // Puts the cart on hold; false when nothing was held.
    std::function<QCoro::Task<bool>(PosSaleController *page, bool askKotPrint)> holdOrder;
    std::function<QCoro::Task<void>(PosSaleController *page)> showHeldOrdersDialog;
    std::function<QCoro::Task<void>(PosSaleController *page)> showEstimatesDialog;
    std::function<QCoro::Task<void>(PosSaleController *page)> splitActiveToSeat;
    std::function<QCoro::Task<void>(PosSaleController *page)> showSettingsDialog;
    std::function<QCoro::Task<void>(PosSaleController *page)> confirmSaveEstimate;
    // After a sale: the floor chip as it was before the screen was reset (the seat, or the
    // held bill the sale was resumed from).
    std::function<QCoro::Task<void>(PosSaleController *page, PosFloorChip placed)> releaseFloorSeatAfterPay;

    bool hasFloorOverlay() const { return static_cast<bool>(wrapWithFloorOverlay); }
    bool hasHold() const { return static_cast<bool>(holdOrder); }
    bool hasHeldOrders() const { return static_cast<bool>(showHeldOrdersDialog); }
    bool hasEstimates() const { return static_cast<bool>(showEstimatesDialog); }
    bool hasSplit() const { return static_cast<bool>(splitActiveToSeat); }
    bool hasSettings() const { return static_cast<bool>(showSettingsDialog); }
    bool hasSaveEstimate() const { return static_cast<bool>(confirmSaveEstimate); }
    bool hasReleaseFloorSeat() const { return static_cast<bool>(releaseFloorSeatAfterPay); }
};

// Raises a companion's running flag for as long as it lives: one action at a time.
class PosCompanionRunning {
public:
    explicit PosCompanionRunning(bool &flag) : flag_(flag) { flag_ = true; }
    ~PosCompanionRunning() { flag_ = false; }
    PosCompanionRunning(const PosCompanionRunning &) = delete;
    PosCompanionRunning &operator=(const PosCompanionRunning &) = delete;

private:
    bool &flag_;
};

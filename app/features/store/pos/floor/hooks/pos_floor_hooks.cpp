/*
 * Runs the floor overlay from the held button to its close. The hook set by install starts
 * showFloorDialog, which refreshes the data, hands a completion function to the controller and
 * then suspends. The controller's change signal makes PosFloorOverlayHost build a dialog from
 * overlayInputs. The dialog's close callback leads back to closeFloorOverlay, which clears the
 * controller's fields and calls the completion function, and that resumes the suspended task.
 * Callbacks given to the overlay hold the companion weakly and the page through QPointer, so
 * either may go away first.
 */
#include "features/store/pos/floor/hooks/pos_floor_hooks.h"

#include "core/utils/async.h"
#include "features/store/pos/floor/pos_floor_sync.h"
#include "features/store/pos/held/pos_held_sync.h"
#include "features/store/pos/sale/pos_sale_controller.h"

#include <QStackedLayout>

namespace pos_floor_hooks {

namespace {

// Finishes at once, so the hook has a task to return when no held list was set.
QCoro::Task<void> nothing() { co_return; }

// Action, page and seat are taken by value, so they live in the coroutine's frame and outlast the
// callback that started it. The page is checked before the action begins, and the action then gets
// a plain pointer.
template <typename Action>
QCoro::Task<void> onSeat(Action action, QPointer<PosSaleController> page, FloorSeatTile seat) {
    if (!page) co_return;
    co_await action(page.data(), std::move(seat));
}

// As onSeat, for an action between two seats; a page that is gone counts as false, otherwise the
// action's own result is passed on.
template <typename Action>
QCoro::Task<bool> onSeatPair(Action action, QPointer<PosSaleController> page, FloorSeatTile from, FloorSeatTile to) {
    if (!page) co_return false;
    co_return co_await action(page.data(), std::move(from), std::move(to));
}

template <typename Action>
QCoro::Task<void> onTable(Action action, QPointer<PosSaleController> page, FloorTableGroup table) {
    if (!page) co_return;
    co_await action(page.data(), std::move(table));
}

// Lowers `flag` when it goes out of scope, unless released first.
class Raised {
public:
    explicit Raised(bool &flag) : flag_(&flag) { *flag_ = true; }
    ~Raised() { release(); }
    void release() {
        if (flag_) *flag_ = false;
        // Forgetting the flag makes the destructor's call do nothing. Without this, a task still
        // waiting for its floor to close could later lower the flag that a newer opening has
        // raised.
        flag_ = nullptr;
    }
    Raised(const Raised &) = delete;
    Raised &operator=(const Raised &) = delete;

private:
    bool *flag_;
};

} // namespace

// showDialog stays empty as well as the seat actions, so a caller that wants either must fill it
// in before install.
Ports appPorts(const PosSalePorts &sale) {
    Ports p;
    p.session = sale.session;
    p.syncHeld = &PosHeldSync::syncWithServer;
    p.pullFloor = &PosFloorSync::pullFromServer;
    return p;
}

PosFloorCompanion::PosFloorCompanion(Ports ports) : ports_(std::move(ports)) {}

QCoro::Task<void> PosFloorCompanion::showFloorDialog(PosSaleController *page) {
    // Keeps the companion alive across the awaits, so it must be owned by a shared_ptr. Declared
    // first, it is destroyed last, after Raised has written to opening_.
    auto keep = shared_from_this();
    QPointer<PosSaleController> self(page);
    // The controller's field rejects a second call while the floor is open; opening_ covers the
    // earlier stretch, when the sync and the pull are still running.
    if (!self || self->floorOverlayOpen() || opening_ || !ports_.session) co_return;
    Raised opening(opening_);
    const int64_t storeId = self->storeId();
    const DesktopStoreApi api = ports_.session->storeApi();
    // The floor shows what the server knows when it can be reached, else what is here.
    try {
        if (ports_.syncHeld) co_await ports_.syncHeld(api, storeId);
    } catch (...) {
    }
    // The screen may have been destroyed during the await, so self is tested again after each one.
    if (!self) co_return;
    // A try block of its own, so a failed held sync does not skip the pull.
    try {
        if (ports_.pullFloor) co_await ports_.pullFloor(api, storeId);
    } catch (...) {
    }
    if (!self) co_return;

    auto closed = std::make_shared<async::detail::Notifier>();
    auto finished = std::make_shared<bool>(false);
    // Both the close and the page's destruction may call this; the shared flag lets the first call
    // through and ignores the rest.
    const std::function<void()> complete = [closed, finished] {
        if (*finished) return;
        *finished = true;
        emit closed->done();
    };
    // A screen that goes away with the floor open ends the wait too.
    QObject::connect(self.data(), &QObject::destroyed, closed.get(), complete);
    // The overlay is set before the flag is lowered, which leaves no gap between the two guards
    // against a second opening.
    self->setFloorOverlay(true, complete, api);
    opening.release();
    // A completion that came during setFloorOverlay has already emitted its signal; awaiting it
    // now would never end.
    if (!*finished) co_await qCoro(closed.get(), &async::detail::Notifier::done);
}

void PosFloorCompanion::closeFloorOverlay(PosSaleController *page) {
    if (!page || !page->floorOverlayOpen()) return;
    // Copied out first, because the next call replaces the controller's completer with an empty
    // one. Completing after the fields are cleared means the resumed task finds the floor closed.
    const std::function<void()> complete = page->floorOverlayCompleter();
    page->setFloorOverlay(false, {}, std::nullopt);
    if (complete) complete();
    page->focusBarcodeScan();
}

PosFloorDialog::Inputs PosFloorCompanion::overlayInputs(PosSaleController *page) {
    PosFloorDialog::Inputs in;
    if (!page) return in;
    const QPointer<PosSaleController> ctl(page);
    in.storeId = page->storeId();
    if (const auto &api = page->floorOverlayApi()) in.api.emplace(*api);
    const std::weak_ptr<PosFloorCompanion> weak = weak_from_this();
    in.onClose = [weak, ctl] {
        if (auto companion = weak.lock(); companion && ctl) companion->closeFloorOverlay(ctl);
    };
    const SeatActions &a = ports_.seatActions;
    // An unset action leaves its callback empty. A set one is copied into the lambda, so the call
    // does not need the companion.
    if (a.openSeat) in.onOpenSeat = [f = a.openSeat, ctl](FloorSeatTile s) { return onSeat(f, ctl, std::move(s)); };
    if (a.resumeSeat) in.onResumeSeat = [f = a.resumeSeat, ctl](FloorSeatTile s) { return onSeat(f, ctl, std::move(s)); };
    if (a.clearSeat) in.onClearSeat = [f = a.clearSeat, ctl](FloorSeatTile s) { return onSeat(f, ctl, std::move(s)); };
    if (a.transferSeat)
        in.onTransferSeat = [f = a.transferSeat, ctl](FloorSeatTile from, FloorSeatTile to) {
            return onSeatPair(f, ctl, std::move(from), std::move(to));
        };
    if (a.mergeSeat)
        in.onMergeSeat = [f = a.mergeSeat, ctl](FloorSeatTile from, FloorSeatTile to) {
            return onSeatPair(f, ctl, std::move(from), std::move(to));
        };
    if (a.tableBill) in.onTableBill = [f = a.tableBill, ctl](FloorTableGroup t) { return onTable(f, ctl, std::move(t)); };
    const PosFloorChip &chip = page->floorChip();
    // A table is marked as having the active bill when the chip is both a table bill and tied to a
    // seat.
    if (chip.floorTableBill && chip.floorSeatId) in.activeTableBillTableId = chip.floorTableId;
    in.showDialog = ports_.showDialog;
    in.pullFloor = ports_.pullFloor;
    return in;
}

QWidget *PosFloorCompanion::wrapWithFloorOverlay(PosSaleController *page, QWidget *layout) {
    const std::weak_ptr<PosFloorCompanion> weak = weak_from_this();
    const QPointer<PosSaleController> ctl(page);
    // The inputs are made when the host asks for them, not here, so each opening sees the current
    // store, api and chip.
    return new PosFloorOverlayHost(page, layout, [weak, ctl] {
        auto companion = weak.lock();
        return companion && ctl ? companion->overlayInputs(ctl) : PosFloorDialog::Inputs{};
    });
}

void install(PosCompanionHooks &hooks, Ports ports) {
    auto companion = std::make_shared<PosFloorCompanion>(std::move(ports));
    // The hooks share ownership of the companion; it lives as long as they or their copies do.
    hooks.wrapWithFloorOverlay = [companion](PosSaleController *page, QWidget *layout) {
        return companion->wrapWithFloorOverlay(page, layout);
    };
    // Taken before the hook is replaced, so a held list must be set before install runs to be kept
    // as the fallback.
    auto heldList = hooks.showHeldOrdersDialog;
    hooks.showHeldOrdersDialog = [companion, heldList](PosSaleController *page) -> QCoro::Task<void> {
        if (page && page->settings().holdWorkspace == "floor") return companion->showFloorDialog(page);
        return heldList ? heldList(page) : nothing();
    };
}

} // namespace pos_floor_hooks

// ---- the host of a layout ---------------------------------------------------------------

PosFloorOverlayHost::PosFloorOverlayHost(PosSaleController *page, QWidget *layout, MakeInputs makeInputs,
                                         QWidget *parent)
    : QWidget(parent), page_(page), layout_(layout), makeInputs_(std::move(makeInputs)) {
    setObjectName(QStringLiteral("posFloorOverlayHost"));
    stack_ = new QStackedLayout(this);
    // StackAll keeps the layout visible beneath the floor instead of hiding it.
    stack_->setStackingMode(QStackedLayout::StackAll);
    stack_->setContentsMargins(0, 0, 0, 0);
    if (layout) stack_->addWidget(layout);
    if (page) connect(page, &PosSaleController::changed, this, &PosFloorOverlayHost::sync);
    sync();
}

// The floor may have been opened while this layout was hidden; showing it catches up.
void PosFloorOverlayHost::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    sync();
}

void PosFloorOverlayHost::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    sync();
}

// Compares what is wanted with what exists, so repeated change signals do nothing. isHidden tells
// whether this host itself was hidden, so hiding just the window around it does not discard the
// floor.
void PosFloorOverlayHost::sync() {
    // A layout the screen does not show keeps no floor of its own.
    const bool wanted = page_ && page_->floorOverlayOpen() && page_->floorOverlayApi() && !isHidden();
    if (wanted && !overlay_) {
        overlay_ = new PosFloorDialog(makeInputs_ ? makeInputs_() : PosFloorDialog::Inputs{}, this);
        stack_->addWidget(overlay_);
        stack_->setCurrentWidget(overlay_);
        if (layout_) layout_->setEnabled(false);
        overlay_->show();
        overlay_->raise();
        overlay_->setFocus(Qt::OtherFocusReason);
    } else if (!wanted && overlay_) {
        // Later: the close may come from inside the overlay.
        PosFloorDialog *gone = overlay_;
        // Cleared before the removal, since deleteLater leaves the old dialog alive for a while; a
        // floor opened again in that time gets a new one.
        overlay_ = nullptr;
        stack_->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
        if (layout_) {
            layout_->setEnabled(true);
            stack_->setCurrentWidget(layout_);
        }
    }
}

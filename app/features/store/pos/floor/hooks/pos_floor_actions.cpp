/*
 * Carries out what the cashier does with restaurant seats: a seat's bill is opened, resumed,
 * cleared, merged, moved, split or released by changing rows in held_orders, calling the store
 * endpoints and updating the sale controller's cart and floor chip. Actions that change stored
 * bills follow one path: change the row or ask the server, sync and pull so the local tables catch
 * up, clear the screen if its bill was affected, then reload. The seat actions share busy_, which
 * turns a second one away while the first is waiting. The controller can disappear during a wait,
 * so it is held in a QPointer and tested again before further use. seatActions and install expose
 * the object to the screen as callbacks.
 */
#include "features/store/pos/floor/hooks/pos_floor_actions.h"

#include "core/utils/crash_log.h"
#include "data/local/app_database.h"
#include "features/store/pos/floor/hooks/pos_split_dialog.h"
#include "features/store/pos/floor/pos_floor_sync.h"
#include "features/store/pos/held/pos_held_sync.h"
#include "features/store/pos/sale/pos_sale_controller.h"

#include <QSignalBlocker>
#include <exception>

namespace pos_floor_actions {

namespace {

const QString kWalkIn = QStringLiteral("Walk-in Customer");

// Treats a missing, zero or negative id alike as no id. For server_id this is the test for whether
// a bill was ever sent: 42 gives 42, while 0 and null give nothing.
std::optional<int64_t> positive(const Json &v) {
    const std::optional<int64_t> n = json_util::asInt(v);
    return n && *n > 0 ? n : std::nullopt;
}

bool seatOpen(const PosFloorChip &chip) { return chip.floorSeatId.value_or(0) > 0; }

// For the outermost catch of an action: the failure is written to the log and goes no further, so
// the caller's coroutine ends normally. Must be given the current exception from inside the catch
// block.
void logFailure(const char *action, const std::exception_ptr &error) {
    crash_log::logUncaught(std::string(action) + ": " + crash_log::describe(error));
}

QString errorText(const std::exception_ptr &error) { return QString::fromStdString(crash_log::describe(error)); }

// The store's held bills on a seat, newest first.
QCoro::Task<sqldb::Rows> heldOnSeat(int64_t storeId, int64_t seatId) {
    co_return co_await AppDatabase::instance().query(
        "SELECT * FROM held_orders WHERE store_id = ? AND floor_seat_id = ? ORDER BY id DESC",
        sqldb::args(storeId, seatId));
}

// An empty seat gives a null Json, so callers test is_object() before they read any column.
QCoro::Task<Json> newestOnSeat(int64_t storeId, int64_t seatId) {
    const sqldb::Rows rows = co_await heldOnSeat(storeId, seatId);
    co_return rows.empty() ? Json() : rows.front();
}

// A cart_json text as its lines: a missing text is no lines; none when it is no list.
std::optional<Json> cartLines(const Json &row) {
    // The two empty-looking results must stay apart. No text means a bill without lines, which may
    // be merged; a text that is not a list gives nullopt, and mergeLocal then stops instead of
    // overwriting lines it could not read.
    const std::optional<std::string> text = json_util::asText(json_util::get(row, "cart_json"));
    if (!text) return Json::array();
    Json lines = json_util::parseLenient(*text);
    if (!lines.is_array()) return std::nullopt;
    return lines;
}

// Empties the bill and forgets the seat, in one update.
void clearOpenBill(PosSaleController &page) {
    {
        // Each setter may announce a change of its own, so the controller's signals are blocked
        // until this scope ends. The emit has to stay outside the braces, or it would be swallowed
        // as well and the screen would not redraw.
        const QSignalBlocker quiet(&page);
        page.clearFloorChipState();
        page.editBill([](PosSaleModel &bill) { bill.cart.clear(); });
        page.syncPaymentAmount();
    }
    emit page.changed();
}

// True when the bill on screen belongs to either seat of a merge or move, and so no longer matches
// what is stored.
bool involves(const PosFloorChip &chip, const FloorSeatTile &a, const FloorSeatTile &b) {
    return chip.floorSeatId && (*chip.floorSeatId == a.id || *chip.floorSeatId == b.id);
}

} // namespace

// resumeHeldOrder stays empty here. Until the caller sets it, resumeSeat finds the row but loads
// nothing.
Ports appPorts(const PosSalePorts &sale) {
    Ports p;
    p.session = sale.session;
    p.messages = sale.messages;
    p.syncHeld = &PosHeldSync::syncWithServer;
    p.pullFloor = &PosFloorSync::pullFromServer;
    p.deleteHeld = &PosHeldSync::deleteHeldBill;
    return p;
}

PosFloorActions::PosFloorActions(Ports ports) : ports_(std::move(ports)) {}

// Does nothing without a controller or a messages port, so callers may pass a QPointer that has
// become null during a wait.
void PosFloorActions::message(PosSaleController *page, const QString &text, PosSnackTone tone) const {
    if (page && ports_.messages) ports_.messages->showSnackBar(page->view(), PosSnackBar{text, tone});
}

// False means the bill on screen was not held, also when the controller is gone or no hold hook is
// set. Callers must then stop before they clear the cart, since its lines may be stored nowhere
// else.
QCoro::Task<bool> PosFloorActions::hold(QPointer<PosSaleController> self, bool askKotPrint) {
    if (!self) co_return false;
    // A copy of the hook, not a reference: it stays callable while the coroutine waits, even if
    // the controller's hooks are replaced meanwhile.
    const auto holdOrder = self->companionHooks().holdOrder;
    if (!holdOrder) co_return false;
    co_return co_await holdOrder(self.data(), askKotPrint);
}

QCoro::Task<void> PosFloorActions::syncAndPull(QPointer<PosSaleController> self, int64_t storeId) {
    // Keeps this object alive across the waits, even if the last outside owner lets go. It needs
    // the object to be owned by a shared_ptr; otherwise shared_from_this throws.
    auto keep = shared_from_this();
    if (!self || !ports_.session) co_return;
    const DesktopStoreApi api = ports_.session->storeApi();
    try {
        // Held bills are synced before the floor is pulled, so the pull comes after local changes
        // had their chance to reach the server. Both share one try: when the sync throws, the pull
        // is skipped. Errors end here because the caller's own change is already made and must not
        // be reported as failed.
        if (ports_.syncHeld) co_await ports_.syncHeld(api, storeId);
        if (self && ports_.pullFloor) co_await ports_.pullFloor(api, storeId);
    } catch (...) {
    }
}

QCoro::Task<void> PosFloorActions::pullFloor(QPointer<PosSaleController> self, int64_t storeId) {
    auto keep = shared_from_this();
    if (!self || !ports_.session || !ports_.pullFloor) co_return;
    // A failed pull only leaves the local floor as it was; the action that asked for it goes on.
    try {
        co_await ports_.pullFloor(ports_.session->storeApi(), storeId);
    } catch (...) {
    }
}

QCoro::Task<void> PosFloorActions::dropHeldRow(QPointer<PosSaleController> self, int64_t storeId, Json row) {
    auto keep = shared_from_this();
    // Without a local id the row cannot be addressed in held_orders, so nothing is deleted or
    // recorded.
    const std::optional<int64_t> localId = json_util::asInt(json_util::get(row, "id"));
    if (!localId) co_return;
    // With a live controller, a session and the port, deleteHeld takes care of both copies.
    // Otherwise the delete is done by hand below: a row with id 7 and server_id 42 first records
    // 42 as owed, then removes row 7. In that order a failure in between leaves the row in place,
    // instead of a server copy that nobody remembers to delete. A row without a positive server_id
    // is just removed.
    if (self && ports_.session && ports_.deleteHeld) {
        co_await ports_.deleteHeld(ports_.session->storeApi(), storeId, *localId);
        co_return;
    }
    // Not sent: the server's copy is owed its delete.
    if (const std::optional<int64_t> serverId = positive(json_util::get(row, "server_id")))
        co_await PosHeldSync::recordPendingDelete(storeId, *serverId);
    co_await AppDatabase::instance().remove("held_orders", "id = ? AND store_id = ?", sqldb::args(*localId, storeId));
}

// ---- opening and resuming -----------------------------------------------------------

QCoro::Task<void> PosFloorActions::openFloorSeat(PosSaleController *page, FloorSeatTile seat) {
    // busy_ is tested before anything is awaited, so a second tap returns at once and changes
    // nothing.
    if (!page || busy_) co_return;
    auto keep = shared_from_this();
    // Tied to busy_ for the rest of the coroutine, early returns and exceptions included. keep
    // must be declared before it: locals are destroyed in reverse order, so the object holding
    // busy_ outlives this guard.
    PosCompanionRunning running(busy_);
    try {
        if (seat.isOccupied()) co_await resumeSeat(QPointer<PosSaleController>(page), std::move(seat));
        else co_await openSeat(QPointer<PosSaleController>(page), std::move(seat));
    } catch (...) {
        logFailure("Open seat", std::current_exception());
    }
}

// Goes straight to resumeSeat without looking at the tile's status. A seat with no bill still ends
// in openSeat, through the fallback there.
QCoro::Task<void> PosFloorActions::resumeFloorSeat(PosSaleController *page, FloorSeatTile seat) {
    if (!page || busy_) co_return;
    auto keep = shared_from_this();
    PosCompanionRunning running(busy_);
    try {
        co_await resumeSeat(QPointer<PosSaleController>(page), std::move(seat));
    } catch (...) {
        logFailure("Resume seat", std::current_exception());
    }
}

// Leaves busy_ to the caller, because resumeSeat also comes here while the guard is already held.
// The cart decides the way: empty, or already this seat's, it goes on directly; lines without a
// seat are refused, since they belong to no seat they could be held on; lines of another seat are
// held first.
QCoro::Task<void> PosFloorActions::openSeat(QPointer<PosSaleController> self, FloorSeatTile seat) {
    auto keep = shared_from_this();
    if (!self) co_return;
    const PosFloorChip chip = self->floorChip();
    const bool thisSeat = chip.floorSeatId == seat.id;
    if (!self->bill().cart.empty() && !thisSeat) {
        if (!seatOpen(chip)) {
            message(self, QStringLiteral("Clear or Hold the current cart before opening another seat."),
                    PosSnackTone::orange);
            co_return;
        }
        // The other seat's bill is held first.
        if (!co_await hold(self, true)) co_return;
        // A failed hold returned above with the cart untouched. After a successful one the
        // controller may be gone, so it is tested again.
        if (!self) co_return;
    }
    {
        const QSignalBlocker quiet(self.data());
        // Read afresh, because the hold above may have changed the chip; the copy taken at the
        // start is only good for the decision to hold.
        PosFloorChip next = self->floorChip();
        // Opening the seat that is already on screen keeps its lines, phone number and held ids.
        // For any other seat the held ids must go together with the cart, or the new bill would
        // still point at the former bill's row.
        if (next.floorSeatId != seat.id) {
            self->editBill([](PosSaleModel &bill) { bill.cart.clear(); });
            self->setPhoneController(QString());
            self->syncPaymentAmount();
            next.floorHeldLocalId.reset();
            next.floorHeldServerId.reset();
        }
        next.floorSeatId = seat.id;
        next.floorSeatLabel = seat.label;
        // An ordinary seat bill must not inherit the table marks of a table bill that was open
        // before, since clearFloorSeat matches on them.
        next.floorTableBill = false;
        next.floorTableId.reset();
        next.floorTableName.reset();
        self->setFloorChip(next);
        // Only a default name is replaced; a name typed for the customer stays.
        if (self->isDefaultWalkInName(self->customerNameController())) self->setCustomerNameController(kWalkIn);
    }
    emit self->changed();
    message(self, QStringLiteral("Seat ") + seat.label + QStringLiteral(" open — add items, then Hold or Pay."),
            PosSnackTone::darkBlue);
}

// Looks for the bill by seat first, then by the server id the tile carries, and falls back to an
// empty bill. The caller holds busy_ throughout.
QCoro::Task<void> PosFloorActions::resumeSeat(QPointer<PosSaleController> self, FloorSeatTile seat) {
    auto keep = shared_from_this();
    if (!self) co_return;
    const int64_t storeId = self->storeId();
    Json row = co_await newestOnSeat(storeId, seat.id);
    if (!self) co_return;
    // Reached only when no row names this seat. Several local rows could carry the same server id,
    // so the newest one is taken.
    if (!row.is_object() && seat.heldServerId) {
        // The other seats of a table bill reach the bill by its server id.
        const Json byServer = co_await AppDatabase::instance().queryFirst(
            "SELECT * FROM held_orders WHERE store_id = ? AND server_id = ? ORDER BY id DESC LIMIT 1",
            sqldb::args(storeId, *seat.heldServerId));
        if (!self) co_return;
        row = byServer;
    }
    if (!row.is_object()) {
        // Marked occupied, yet no bill is known here: a new bill on it.
        co_await openSeat(self, std::move(seat));
        co_return;
    }
    // The port holds whatever is on screen before it loads the row, so this method neither checks
    // nor clears the cart itself.
    if (ports_.resumeHeldOrder) co_await ports_.resumeHeldOrder(self.data(), std::move(row));
}

QCoro::Task<void> PosFloorActions::openTableBill(PosSaleController *page, FloorTableGroup table) {
    if (!page) co_return;
    auto keep = shared_from_this();
    if (busy_) co_return;
    PosCompanionRunning running(busy_);
    QPointer<PosSaleController> self(page);
    if (table.seats.empty()) co_return;
    // One occupied seat is enough to refuse the whole table, before the cart or the chip is
    // touched: its bill would otherwise exist beside the table's bill.
    for (const FloorSeatTile &s : table.seats) {
        if (!s.isOccupied()) continue;
        message(self, table.name + QStringLiteral(": pehle occupied seats clear/pay karo, phir Table bill."),
                PosSnackTone::orange);
        co_return;
    }
    // A table bill is anchored to one real seat, the first in the list. For seats 11, 12 and 13
    // the chip gets floorSeatId 11, the table's id, and the table's name as its label.
    const FloorSeatTile first = table.seats.front();
    const PosFloorChip chip = self->floorChip();
    const bool firstSeatOpen = chip.floorSeatId == first.id;
    // Same rule as in openSeat: a cart without a seat is refused, one from a seat outside this
    // place is held first, and only the first seat's own cart may pass.
    if (!self->bill().cart.empty() && !firstSeatOpen) {
        if (!seatOpen(chip)) {
            message(self, QStringLiteral("Clear or Hold current cart pehle."), PosSnackTone::orange);
            co_return;
        }
        if (!co_await hold(self, true)) co_return;
        if (!self) co_return;
    }
    // The bill of the table's own first seat becomes the table's bill: nothing is dropped.
    const bool keepCart = firstSeatOpen && !self->bill().cart.empty();
    {
        const QSignalBlocker quiet(self.data());
        PosFloorChip next = self->floorChip();
        // With keepCart the lines, phone number and held ids all stay, so the bill remains linked
        // to its held row, if it has one, and merely becomes the table's.
        if (!keepCart) {
            self->editBill([](PosSaleModel &bill) { bill.cart.clear(); });
            self->setPhoneController(QString());
            self->syncPaymentAmount();
            next.floorHeldLocalId.reset();
            next.floorHeldServerId.reset();
        }
        next.floorSeatId = first.id;
        next.floorSeatLabel = table.name;
        next.floorTableBill = true;
        next.floorTableId = table.id;
        next.floorTableName = table.name;
        self->setFloorChip(next);
        // A fresh bill always starts as walk-in, whatever name stood there; a kept bill loses only
        // a default name.
        if (!keepCart || self->isDefaultWalkInName(self->customerNameController()))
            self->setCustomerNameController(kWalkIn);
    }
    emit self->changed();
    message(self, QStringLiteral("Table ") + table.name + QStringLiteral(" bill open — saari seats occupy. Hold / Pay."),
            PosSnackTone::darkBlue);
}

// ---- clearing -----------------------------------------------------------------------

QCoro::Task<void> PosFloorActions::clearFloorSeat(PosSaleController *page, FloorSeatTile seat) {
    if (!page) co_return;
    auto keep = shared_from_this();
    if (busy_) co_return;
    PosCompanionRunning running(busy_);
    QPointer<PosSaleController> self(page);
    try {
        const int64_t storeId = self->storeId();
        auto &db = AppDatabase::instance();
        // Three searches, each made only if the one before found nothing: by the seat, by the
        // tile's server id, and by any seat of the same table whose row covers the entire table. A
        // bill found on the seat itself therefore never pulls in other seats' bills.
        sqldb::Rows rows = co_await db.query("SELECT * FROM held_orders WHERE store_id = ? AND floor_seat_id = ? ORDER BY id",
                                             sqldb::args(storeId, seat.id));
        if (rows.empty() && seat.heldServerId)
            rows = co_await db.query("SELECT * FROM held_orders WHERE store_id = ? AND server_id = ? ORDER BY id",
                                     sqldb::args(storeId, *seat.heldServerId));
        // A table bill may be held on another seat of the table.
        if (rows.empty() && (seat.coversEntireTable || seat.isTableBillMirror))
            rows = co_await db.query(
                "SELECT * FROM held_orders WHERE store_id = ? AND covers_entire_table = 1 AND floor_seat_id IN "
                "(SELECT id FROM floor_seats WHERE floor_table_id = ?) ORDER BY id",
                sqldb::args(storeId, seat.floorTableId));
        // Runs to the end even if the controller disappears midway, because dropHeldRow then
        // records the owed server delete itself. Only the screen work below needs the controller.
        for (const Json &row : rows) co_await dropHeldRow(self, storeId, row);
        if (!self) co_return;

        // A table bill on screen matches by table, not just by seat: with the bill anchored to
        // seat 11, clearing seat 13 of the same table empties the screen too.
        const PosFloorChip chip = self->floorChip();
        const bool openBill =
            chip.floorSeatId == seat.id || (chip.floorTableBill && chip.floorTableId == seat.floorTableId);
        if (openBill) {
            clearOpenBill(*self);
        } else if (chip.floorHeldLocalId) {
            PosFloorChip next = chip;
            next.floorHeldLocalId.reset();
            next.floorHeldServerId.reset();
            self->setFloorChip(next);
        }
        co_await self->loadData();
        co_await pullFloor(self, storeId);
    } catch (...) {
        logFailure("Clear seat", std::current_exception());
    }
}

// ---- merging ------------------------------------------------------------------------

QCoro::Task<bool> PosFloorActions::mergeFloorSeat(PosSaleController *page, FloorSeatTile from, FloorSeatTile to) {
    // The session is required up front because the server is asked first; the local merge is only
    // a fallback.
    if (!page || busy_ || !ports_.session) co_return false;
    auto keep = shared_from_this();
    PosCompanionRunning running(busy_);
    QPointer<PosSaleController> self(page);
    const int64_t storeId = self->storeId();
    // Stays unset when the server accepted the merge. A refusal and an exception both fill it, and
    // the text is shown only if the local merge cannot step in.
    std::optional<QString> failure;
    try {
        const ApiResponse reply = co_await ports_.session->storeApi().posFloorMerge(storeId, from.id, to.id);
        if (reply.ok) co_await syncAndPull(self, storeId);
        else failure = pos_floor_model::replyText(reply, QStringLiteral("Merge failed"));
    } catch (...) {
        failure = QStringLiteral("Merge failed: ") + errorText(std::current_exception());
    }
    // With no screen left, the server's answer alone is the result; the local fallback is not
    // tried.
    if (!self) co_return !failure;
    try {
        if (failure) {
            // A bill the server holds would come back unmerged with the next pull, and
            // the from bill's lines would be lost: only a bill it does not hold yet is
            // merged here.
            const Json target = co_await newestOnSeat(storeId, to.id);
            const bool merged = target.is_object() && !positive(json_util::get(target, "server_id")) &&
                                co_await mergeLocal(self, from, to);
            if (!self) co_return merged;
            if (!merged) {
                // Shows why the server said no, not why the local merge was impossible.
                message(self, *failure, PosSnackTone::red);
                co_return false;
            }
        } else {
            // Must come after syncAndPull: it judges by the seat status in floor_seats, which that
            // pull refreshes.
            co_await dropMergedAway(storeId, from.id);
        }
        if (!self) co_return true;
        // The cart on screen still shows one of the bills as it was before the merge, so it is
        // emptied rather than left to be held or paid in that state.
        if (involves(self->floorChip(), from, to)) clearOpenBill(*self);
        co_await self->loadData();
        if (!self) co_return true;
        message(self, QStringLiteral("Merged ") + from.label + QStringLiteral(" into ") + to.label,
                PosSnackTone::darkBlue);
        co_return true;
    } catch (...) {
        logFailure("Merge", std::current_exception());
    }
    co_return false;
}

// Enters the local merge directly, with no server merge, no busy_ check and no message. An
// exception from the database reaches the caller.
QCoro::Task<bool> PosFloorActions::mergeFloorSeatLocal(PosSaleController *page, FloorSeatTile from, FloorSeatTile to) {
    if (!page) co_return false;
    auto keep = shared_from_this();
    co_return co_await mergeLocal(QPointer<PosSaleController>(page), std::move(from), std::move(to));
}

// Works on the newest bill of each seat; older ones on the same seat are left alone. Everything
// that can refuse the merge is checked before the first write, so false means both rows are
// unchanged.
QCoro::Task<bool> PosFloorActions::mergeLocal(QPointer<PosSaleController> self, FloorSeatTile from, FloorSeatTile to) {
    auto keep = shared_from_this();
    if (!self) co_return false;
    const int64_t storeId = self->storeId();
    const Json fromRow = co_await newestOnSeat(storeId, from.id);
    const Json toRow = co_await newestOnSeat(storeId, to.id);
    if (!fromRow.is_object() || !toRow.is_object()) co_return false;
    const std::optional<Json> fromLines = cartLines(fromRow);
    const std::optional<Json> toLines = cartLines(toRow);
    if (!fromLines || !toLines) co_return false;
    const std::optional<int64_t> fromId = json_util::asInt(json_util::get(fromRow, "id"));
    const std::optional<int64_t> toId = json_util::asInt(json_util::get(toRow, "id"));
    // If both seats led to the same row, its lines would be doubled and the row then deleted.
    if (!fromId || !toId || *fromId == *toId) co_return false;

    Json merged = *toLines;
    // The target's lines keep their positions and the others follow. With totals 120 and 80 on the
    // target and 50 on the other bill, net_payable becomes 250 and item_count 3.
    for (const Json &line : *fromLines) merged.push_back(line);
    double net = 0;
    // Computed from the lines, not from the two stored sums. A line without a readable total
    // counts as 0.
    for (const Json &line : merged) net += json_util::asDouble(json_util::get(line, "total")).value_or(0.0);
    Json values = Json::object();
    values["cart_json"] = merged.dump();
    values["net_payable"] = net;
    // Counts lines, not quantities: one line for five pieces adds 1.
    values["item_count"] = static_cast<int64_t>(merged.size());
    // The target is written before the other row is dropped. A failure in between leaves lines
    // stored twice, while the opposite order could lose them.
    co_await AppDatabase::instance().update("held_orders", values, "id = ? AND store_id = ?",
                                            sqldb::args(*toId, storeId));
    co_await dropHeldRow(self, storeId, fromRow);
    co_await syncAndPull(self, storeId);
    co_return true;
}

QCoro::Task<void> PosFloorActions::dropMergedAway(int64_t storeId, int64_t fromSeatId) {
    // The pull adds and updates but deletes nothing: a sent bill still on the from seat
    // here, while the server's floor shows that seat free, was merged away.
    auto &db = AppDatabase::instance();
    const Json seat = co_await db.queryFirst("SELECT status FROM floor_seats WHERE store_id = ? AND id = ? LIMIT 1",
                                             sqldb::args(storeId, fromSeatId));
    // A seat unknown locally proves nothing, so its bills stay. A known seat without a status
    // counts as empty.
    if (!seat.is_object() || json_util::asText(json_util::get(seat, "status")).value_or("empty") == "occupied")
        co_return;
    // server_id > 0 spares bills that were never sent: the server cannot have merged them, and
    // this row is their only copy. A null server_id fails the comparison too.
    co_await db.remove("held_orders", "store_id = ? AND floor_seat_id = ? AND server_id > 0",
                       sqldb::args(storeId, fromSeatId));
}

// ---- transferring -------------------------------------------------------------------

QCoro::Task<bool> PosFloorActions::transferFloorSeat(PosSaleController *page, FloorSeatTile from, FloorSeatTile to) {
    if (!page || busy_ || !ports_.session) co_return false;
    auto keep = shared_from_this();
    PosCompanionRunning running(busy_);
    QPointer<PosSaleController> self(page);
    const int64_t storeId = self->storeId();
    try {
        // Read before anything else, since whether this bill was sent decides who moves it.
        const Json row = co_await newestOnSeat(storeId, from.id);
        if (!self) co_return false;
        if (!row.is_object()) {
            message(self, QStringLiteral("No bill on ") + from.label, PosSnackTone::standard);
            co_return false;
        }
        // This inner try covers the move itself, so its failure is shown to the cashier and
        // returns false. Errors in the later reload reach the outer catch and are only logged.
        try {
            // The server moves a bill it already holds, and the local row is not touched here; the
            // sync and pull below bring the result back.
            if (positive(json_util::get(row, "server_id"))) {
                const ApiResponse reply = co_await ports_.session->storeApi().posFloorTransfer(storeId, from.id, to.id);
                if (!self) co_return reply.ok;
                if (!reply.ok) {
                    message(self, pos_floor_model::replyText(reply, QStringLiteral("Transfer failed")),
                            PosSnackTone::red);
                    co_return false;
                }
            } else if (const std::optional<int64_t> id = json_util::asInt(json_util::get(row, "id"))) {
                // Never sent: it moves here, and the next push takes it to the new seat.
                Json values = Json::object();
                values["floor_seat_id"] = to.id;
                // The new seat's label is appended, so earlier text survives: a note "Seat 1"
                // moved to "Seat 4" reads "Seat 1 · Seat 4".
                values["note"] = json_util::asText(json_util::get(row, "note")).value_or("") + " · " +
                                 to.label.toStdString();
                co_await AppDatabase::instance().update("held_orders", values, "id = ? AND store_id = ?",
                                                        sqldb::args(*id, storeId));
            }
        } catch (...) {
            message(self, QStringLiteral("Transfer failed: ") + errorText(std::current_exception()), PosSnackTone::red);
            co_return false;
        }
        co_await syncAndPull(self, storeId);
        if (!self) co_return true;
        // The chip still names a seat as it was before the move, so a bill open from either seat
        // is taken off the screen.
        if (involves(self->floorChip(), from, to)) clearOpenBill(*self);
        co_await self->loadData();
        if (!self) co_return true;
        message(self, QStringLiteral("Moved ") + from.label + QStringLiteral(" → ") + to.label, PosSnackTone::darkBlue);
        co_return true;
    } catch (...) {
        logFailure("Transfer", std::current_exception());
    }
    co_return false;
}

// ---- splitting ----------------------------------------------------------------------

QCoro::Task<std::vector<FloorSeatTile>> PosFloorActions::loadEmptyFloorSeats(int64_t storeId,
                                                                             std::optional<int64_t> leaveOut) {
    // Reads the local floor table only; the result is as fresh as the last pull.
    const sqldb::Rows rows = co_await AppDatabase::instance().query(
        "SELECT * FROM floor_seats WHERE store_id = ? ORDER BY sort_order ASC, id ASC", sqldb::args(storeId));
    std::vector<FloorSeatTile> out;
    for (const Json &row : rows) {
        const std::optional<int64_t> id = json_util::asInt(json_util::get(row, "id"));
        // Drops rows without an id, which could not be a target, and the seat the caller is
        // splitting from.
        if (!id || (leaveOut && *id == *leaveOut)) continue;
        FloorSeatTile seat = pos_floor_model::seatFromRow(row, QString());
        if (seat.isOccupied()) continue;
        // No held data and neither table-bill flag: only where the lines may go.
        FloorSeatTile tile;
        tile.id = seat.id;
        tile.floorTableId = seat.floorTableId;
        tile.name = seat.name;
        tile.label = seat.label;
        tile.status = seat.status;
        out.push_back(std::move(tile));
    }
    co_return out;
}

// Runs in two halves: the dialog collects a target seat and line positions, then the bill is held
// and the server is asked to divide it. Until the hold, every return leaves the bill on screen as
// it was.
QCoro::Task<void> PosFloorActions::splitActiveToSeat(PosSaleController *page) {
    if (!page) co_return;
    auto keep = shared_from_this();
    if (busy_ || page->settings().holdWorkspace != "floor") co_return;
    PosCompanionRunning running(busy_);
    QPointer<PosSaleController> self(page);
    try {
        const int64_t storeId = self->storeId();
        if (!seatOpen(self->floorChip()) || self->bill().cart.empty()) {
            message(self, QStringLiteral("Open a seat with items to split."), PosSnackTone::standard);
            co_return;
        }
        // Both seats must end up with at least one line, which a single line cannot give.
        if (self->bill().cart.size() < 2) {
            message(self, QStringLiteral("Need at least 2 lines to split. Use Transfer for the whole bill."),
                    PosSnackTone::standard);
            co_return;
        }
        const std::vector<FloorSeatTile> seats = co_await loadEmptyFloorSeats(storeId, self->floorChip().floorSeatId);
        if (!self) co_return;
        if (seats.empty()) {
            message(self, QStringLiteral("No empty seat for split."), PosSnackTone::standard);
            co_return;
        }
        if (!ports_.messages) co_return;
        // Taken before the dialog opens, because the ticked positions refer to the cart handed to
        // it at that moment.
        const size_t lineCount = self->bill().cart.size();
        // A QPointer, since the dialog may be destroyed during the wait. It is then null, target
        // stays empty, and the split ends quietly below.
        QPointer<PosSplitDialog> dialog = new PosSplitDialog(seats, self->bill().cart, self->view());
        const std::optional<int> answer = co_await ports_.messages->showDialog(dialog);
        std::optional<FloorSeatTile> target;
        std::vector<int64_t> positions;
        if (dialog) {
            target = dialog->targetSeat();
            positions = dialog->tickedPositions();
            dialog->deleteLater();
        }
        // Closing without an answer gives nullopt, which differs from kSplit, so it counts as
        // cancelling.
        if (!self || answer != PosSplitDialog::kSplit || !target) co_return;
        // With 3 lines, 1 or 2 may be ticked; 0 would move nothing and 3 would move the whole
        // bill.
        if (positions.empty() || positions.size() >= lineCount) {
            message(self, QStringLiteral("Select some lines, but not all."), PosSnackTone::standard);
            co_return;
        }

        // Remembered before the hold, which may clear the chip; the server call still needs the
        // seat being split from.
        const std::optional<int64_t> openSeat = self->floorChip().floorSeatId;
        if (!openSeat || *openSeat < 1) co_return;
        // The hold comes before the split request, so the bill is stored rather than only on
        // screen when its positions are sent. askKotPrint is false here, unlike the holds made
        // when switching seats.
        if (!co_await hold(self, false)) co_return;
        if (!self || !ports_.session) co_return;
        try {
            const ApiResponse reply =
                co_await ports_.session->storeApi().posFloorSplit(storeId, *openSeat, positions, target->id);
            if (!self) co_return;
            if (!reply.ok) {
                message(self, pos_floor_model::replyText(reply, QStringLiteral("Split failed")), PosSnackTone::red);
                co_return;
            }
        } catch (...) {
            if (self)
                message(self, QStringLiteral("Split failed: ") + errorText(std::current_exception()),
                        PosSnackTone::red);
            co_return;
        }
        // The new division exists on the server first; this brings both bills into the local
        // tables before the reload.
        co_await syncAndPull(self, storeId);
        if (!self) co_return;
        co_await self->loadData();
        if (!self) co_return;
        message(self, QStringLiteral("Split done. Open Floor to resume either seat."), PosSnackTone::darkBlue);
    } catch (...) {
        logFailure("Split", std::current_exception());
    }
}

// ---- after a sale -------------------------------------------------------------------

QCoro::Task<void> PosFloorActions::releaseFloorSeatAfterPay(PosSaleController *page, PosFloorChip placed) {
    // Does not look at busy_: a release turned away because another action was running would leave
    // the paid bill on its seat. The seat comes from placed, the chip handed over by the caller,
    // not from the controller's current chip.
    auto keep = shared_from_this();
    QPointer<PosSaleController> self(page);
    const int64_t seatId = placed.floorSeatId.value_or(0);
    if (!self || seatId < 1) co_return;
    const int64_t storeId = self->storeId();
    try {
        const sqldb::Rows rows = co_await heldOnSeat(storeId, seatId);
        // Covers all held bills of the seat, not only the newest, so no older one can be resumed
        // after payment.
        for (const Json &row : rows) co_await dropHeldRow(self, storeId, row);
        if (!self) co_return;
        // The sale's reset cleared the chip; a seat opened since for the next bill stays.
        if (self->floorChip().floorSeatId == seatId) self->clearFloorChipState();
        co_await pullFloor(self, storeId);
        // Counted after the drops and the pull, so the number shown includes what both changed. A
        // missing result counts as 0.
        const Json count = co_await AppDatabase::instance().queryFirst(
            "SELECT COUNT(*) AS n FROM held_orders WHERE store_id = ?", sqldb::args(storeId));
        if (self) self->setHeldCount(static_cast<int>(json_util::asInt(json_util::get(count, "n")).value_or(0)));
    } catch (...) {
        logFailure("Release seat after sale", std::current_exception());
    }
}

// ---- wiring -------------------------------------------------------------------------

pos_floor_hooks::SeatActions seatActions(std::shared_ptr<PosFloorActions> actions) {
    pos_floor_hooks::SeatActions a;
    // Each callback holds its own shared_ptr copy, so the actions object lives as long as any
    // callback does, and shared_from_this works inside the methods.
    a.openSeat = [actions](PosSaleController *page, FloorSeatTile seat) {
        return actions->openFloorSeat(page, std::move(seat));
    };
    a.resumeSeat = [actions](PosSaleController *page, FloorSeatTile seat) {
        return actions->resumeFloorSeat(page, std::move(seat));
    };
    a.clearSeat = [actions](PosSaleController *page, FloorSeatTile seat) {
        return actions->clearFloorSeat(page, std::move(seat));
    };
    a.transferSeat = [actions](PosSaleController *page, FloorSeatTile from, FloorSeatTile to) {
        return actions->transferFloorSeat(page, std::move(from), std::move(to));
    };
    a.mergeSeat = [actions](PosSaleController *page, FloorSeatTile from, FloorSeatTile to) {
        return actions->mergeFloorSeat(page, std::move(from), std::move(to));
    };
    a.tableBill = [actions](PosSaleController *page, FloorTableGroup table) {
        return actions->openTableBill(page, std::move(table));
    };
    return a;
}

// The earlier hook is copied before it is replaced, so the new one can still pass sales on to it.
void install(PosCompanionHooks &hooks, std::shared_ptr<PosFloorActions> actions) {
    hooks.splitActiveToSeat = [actions](PosSaleController *page) { return actions->splitActiveToSeat(page); };
    // A seat's bill is released here; a bill without a seat by the hook already set.
    auto before = hooks.releaseFloorSeatAfterPay;
    hooks.releaseFloorSeatAfterPay = [actions, before](PosSaleController *page, PosFloorChip placed) {
        // A chip with floorSeatId 5 is released here. Without a seat the earlier hook gets it; if
        // there is none, the call still comes here and returns at once because the seat id is
        // below 1, so the caller gets a valid task either way.
        if (placed.floorSeatId.value_or(0) > 0 || !before) return actions->releaseFloorSeatAfterPay(page, placed);
        return before(page, std::move(placed));
    };
}

} // namespace pos_floor_actions

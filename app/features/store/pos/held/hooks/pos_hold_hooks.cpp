/*
 * Sets the bill on the sale screen aside as a held_orders row and brings it back, and also lists,
 * deletes and releases such rows. A hold stores the row locally before it contacts the server, so
 * it works offline. A resume leaves the row in place and notes its ids in the floor chip; the next
 * hold, or the release after payment, uses them to drop it. Holding and resuming share busy_, so
 * one cannot start during the other. The coroutines keep the companion alive and check the page
 * again after waits, since the screen may close meanwhile.
 */
#include "features/store/pos/held/hooks/pos_hold_hooks.h"

#include "core/utils/crash_log.h"
#include "core/utils/time_text.h"
#include "data/local/app_database.h"
#include "features/store/pos/bill/pos_line_rules.h"
#include "features/store/pos/floor/pos_floor_sync.h"
#include "features/store/pos/held/pos_cart_document.h"
#include "features/store/pos/held/pos_hold_dialogs.h"
#include "features/store/pos/held/pos_held_orders_dialog.h"
#include "features/store/pos/held/pos_held_sync.h"
#include "features/store/pos/print/pos_receipt_helper.h"
#include "features/store/pos/sale/pos_sale_controller.h"
#include "platform/platform_services.h"

#include <QRegularExpression>
#include <QSignalBlocker>
#include <algorithm>
#include <exception>
#include <set>
#include <stdexcept>

namespace pos_hold_hooks {

namespace {

// Fewer digits than this in a resumed bill's phone start no customer lookup.
constexpr int kMinLookupDigits = 8;
const QString kWalkIn = QStringLiteral("Walk-in Customer");

// Reads an id, taking zero and negative numbers as no id.
std::optional<int64_t> positive(const Json &v) {
    const std::optional<int64_t> n = json_util::asInt(v);
    return n && *n > 0 ? n : std::nullopt;
}

// An empty text counts as none, so the callers' fallbacks apply to it as well.
std::optional<QString> textOf(const Json &v) {
    const std::optional<std::string> t = json_util::asText(v);
    if (!t || t->empty()) return std::nullopt;
    return QString::fromStdString(*t);
}

pos_hold_rules::HoldPlace placeOf(const PosFloorChip &chip) {
    return {chip.floorSeatId, chip.floorSeatLabel, chip.floorTableBill, chip.floorTableName};
}

// Must be given the exception while it is being handled, as std::current_exception() does in the
// catch blocks below.
void logFailure(const char *action, const std::exception_ptr &error) {
    crash_log::logUncaught(std::string(action) + ": " + crash_log::describe(error));
}

// Reads the tables, the seats and the seats that local held bills occupy. The last are needed
// because floor_seats mirrors the server, and a bill held offline is not in its snapshot yet.
QCoro::Task<std::vector<pos_hold_rules::SeatChoice>> loadSeatChoices(int64_t storeId) {
    auto &db = AppDatabase::instance();
    const sqldb::Rows tables = co_await db.query(
        "SELECT * FROM floor_tables WHERE store_id = ? ORDER BY sort_order ASC, id ASC", sqldb::args(storeId));
    const sqldb::Rows seats = co_await db.query(
        "SELECT * FROM floor_seats WHERE store_id = ? ORDER BY sort_order ASC, id ASC", sqldb::args(storeId));
    const sqldb::Rows held = co_await db.query(
        "SELECT floor_seat_id FROM held_orders WHERE store_id = ? AND floor_seat_id IS NOT NULL", sqldb::args(storeId));
    std::set<int64_t> heldSeats;
    for (const Json &row : held)
        if (auto seat = json_util::asInt(json_util::get(row, "floor_seat_id"))) heldSeats.insert(*seat);
    co_return pos_hold_rules::pickerEntries(tables, seats, heldSeats);
}

// The pointer leads into the page's product list, so use it before the next co_await, after which
// the list may have changed. Null when the product is not in the list.
const LocalProduct *productById(const PosSaleController &page, int64_t id) {
    for (const LocalProduct &p : page.products())
        if (p.id == id) return &p;
    return nullptr;
}

// The list's handlers, as coroutines of their own: the list may be gone before they end.
QCoro::Task<void> resumeFromList(std::weak_ptr<PosHoldCompanion> weak, QPointer<PosSaleController> self, Json row) {
    if (auto companion = weak.lock(); companion && self) co_await companion->resumeHeldOrder(self, std::move(row));
}

// Unlike the resume, this runs without a page too: deleteHeldOrder then takes the store from the
// row.
QCoro::Task<void> deleteFromList(std::weak_ptr<PosHoldCompanion> weak, QPointer<PosSaleController> self, Json row) {
    if (auto companion = weak.lock()) co_await companion->deleteHeldOrder(self, std::move(row));
}

} // namespace

Ports appPorts(const PosSalePorts &sale) {
    Ports p;
    p.session = sale.session;
    p.messages = sale.messages;
    p.pushOne = &PosHeldSync::pushOne;
    p.syncHeld = &PosHeldSync::syncWithServer;
    p.pullFloor = &PosFloorSync::pullFromServer;
    p.deleteHeld = &PosHeldSync::deleteHeldBill;
    p.printKot = &PosReceiptHelper::printKot;
    // Not a coroutine itself: it passes on the dialog's task, so nothing of the lambda has to
    // outlive the call.
    p.showHeldList = [](QPointer<QWidget> context, std::vector<Json> rows, RowHandler onResume,
                        RowHandler onDelete) -> QCoro::Task<void> {
        return PosHeldOrdersDialog::show(std::move(context), std::move(rows), std::move(onResume), std::move(onDelete));
    };
    return p;
}

PosHoldCompanion::PosHoldCompanion(Ports ports) : ports_(std::move(ports)) {}

// Does nothing without a page or a message port, so callers need not check either.
void PosHoldCompanion::message(PosSaleController *page, const QString &text, PosSnackTone tone) const {
    if (page && ports_.messages) ports_.messages->showSnackBar(page->view(), PosSnackBar{text, tone});
}

// Gives "Store" when there is no session, the id is not among its stores or reading them throws; a
// kitchen ticket can be printed regardless.
QString PosHoldCompanion::storeName(int64_t storeId) const {
    try {
        if (ports_.session)
            for (const SellerStore &store : ports_.session->stores())
                if (store.id == storeId) return QString::fromStdString(store.displayName());
    } catch (...) {
    }
    return QStringLiteral("Store");
}

// ---- holding ------------------------------------------------------------------------

QCoro::Task<bool> PosHoldCompanion::holdOrder(PosSaleController *page, bool askKotPrint) {
    if (!page || busy_) co_return false;
    // Declared before the running guard, so it is destroyed after it: busy_ is a member, and the
    // guard must let go of it while the companion still exists.
    auto keep = shared_from_this();
    PosCompanionRunning running(busy_);
    try {
        co_return co_await hold(QPointer<PosSaleController>(page), askKotPrint);
    } catch (...) {
        logFailure("Hold", std::current_exception());
    }
    co_return false;
}

// Returns false on every path before the row is inserted and true on every path after it, even
// when the screen closes during the push or the print question. It does not look at busy_, which
// lets resume() call it while holding the flag.
QCoro::Task<bool> PosHoldCompanion::hold(QPointer<PosSaleController> self, bool askKotPrint) {
    auto keep = shared_from_this();
    if (!self) co_return false;
    const int64_t storeId = self->storeId();
    if (self->bill().cart.empty()) {
        message(self, QStringLiteral("Cart is empty to put on hold."), PosSnackTone::standard);
        co_return false;
    }

    // Where the bill goes: in the floor workspace, without an open seat, the cashier says.
    if (self->settings().holdWorkspace == "floor" && self->floorChip().floorSeatId.value_or(0) < 1) {
        // The view is the dialog's parent and may be destroyed while the answer is awaited, taking
        // the dialog with it. The QPointer then reads null and deleteLater is skipped.
        QPointer<PosHoldOrderDialog> dialog = new PosHoldOrderDialog(self->view());
        std::optional<int> answer;
        // Without a message port the answer stays empty, which ends the hold below like a
        // cancelled dialog.
        if (ports_.messages) answer = co_await ports_.messages->showDialog(dialog);
        if (dialog) dialog->deleteLater();
        if (!self) co_return false;
        if (answer == PosHoldOrderDialog::kParcel) {
            // Only a default walk-in name gives way to the parcel name; a name typed by the
            // cashier stays.
            if (self->isDefaultWalkInName(self->customerNameController()))
                self->setCustomerNameController(QString::fromLatin1(PosSaleController::kWalkInParcelName));
        } else if (answer == PosHoldOrderDialog::kPickSeat) {
            const std::optional<pos_hold_rules::SeatChoice> choice = co_await pickEmptySeatToHold(self);
            if (!self || !choice) co_return false;
            // Changes a copy of the current chip, not a new one, so the held ids of a resumed bill
            // survive and its old row is still replaced when it moves to another seat.
            PosFloorChip chip = self->floorChip();
            chip.floorSeatId = choice->seatId;
            chip.floorSeatLabel = choice->label;
            chip.floorTableBill = choice->tableBill;
            chip.floorTableId = choice->tableId;
            chip.floorTableName = choice->tableName;
            self->setFloorChip(chip);
            self->applyDefaultWalkInName();
        } else {
            co_return false;
        }
    }

    auto &db = AppDatabase::instance();
    PosFloorChip chip = self->floorChip();
    // One seat holds one bill. This looks at the local rows, so it also finds a bill that has not
    // reached the server.
    if (chip.floorSeatId.value_or(0) > 0) {
        std::string sql = "SELECT id FROM held_orders WHERE store_id = ? AND floor_seat_id = ?";
        sqldb::Params params = sqldb::args(storeId, *chip.floorSeatId);
        // The bill's own row must not block it. A bill resumed from row 12 on seat 5 asks for seat
        // 5 with an id other than 12. The parameter is appended last to match the added
        // placeholder.
        if (chip.floorHeldLocalId) {
            sql += " AND id != ?";
            params.push_back(*chip.floorHeldLocalId);
        }
        const sqldb::Rows other = co_await db.query(sql + " LIMIT 1", params);
        if (!self) co_return false;
        if (!other.empty()) {
            const QString label = chip.floorSeatLabel ? *chip.floorSeatLabel : QString::number(*chip.floorSeatId);
            message(self, QStringLiteral("Seat ") + label + QStringLiteral(" already has a held bill. Resume it first."),
                    PosSnackTone::red);
            co_return false;
        }
    }

    // A resumed bill replaces its own row.
    const bool replaced = chip.floorHeldLocalId.has_value();
    if (replaced) {
        co_await dropHeldRow(self, storeId, *chip.floorHeldLocalId, chip.floorHeldServerId);
        if (!self) co_return false;
        // Read again after the wait, then both ids are cleared. Left in place, they would make a
        // later hold try to drop a row that is already gone.
        chip = self->floorChip();
        chip.floorHeldLocalId.reset();
        chip.floorHeldServerId.reset();
        self->setFloorChip(chip);
    }

    // From here to the insert there is no wait, so the row describes one state of the bill. The
    // kitchen ticket and the confirmation use these copies as well, because the screen is cleared
    // before they are needed.
    const std::vector<CartLine> cart = self->bill().cart;
    const Json document = pos_cart_document::document(cart);
    // Made from the store and the clock in microseconds, so two holds at different moments get
    // different references.
    const std::string clientRef = pos_hold_rules::clientRef(storeId, platform::Registry::clock().nowMicros());
    // A default name may be left from an earlier state of the bill, so it is set to the current
    // default. A field that is blank after trimming gets the default too.
    if (self->isDefaultWalkInName(self->customerNameController()))
        self->setCustomerNameController(self->defaultWalkInName());
    QString customerName = self->customerNameController().trimmed();
    if (customerName.isEmpty()) customerName = self->defaultWalkInName();
    const QString phone = self->phoneController().trimmed();
    const double netPayable = self->bill().netPayable();
    // Counts the lines, not the pieces: three coffees on one line and a cake on another make 2.
    const int lineCount = static_cast<int>(cart.size());

    const pos_hold_rules::HoldPlace place = placeOf(chip);
    const QString kotLabel = pos_hold_rules::kotLabel(place);
    const std::vector<Json> kotLines = pos_hold_rules::kotLines(cart);

    Json row = Json::object();
    row["store_id"] = storeId;
    row["cart_json"] = document.dump();
    row["customer_name"] = customerName.toStdString();
    row["customer_phone"] = phone.toStdString();
    row["note"] = pos_hold_rules::note(netPayable, lineCount, pos_hold_rules::seatSuffix(place)).toStdString();
    row["created_at"] = time_text::nowLocalIso();
    row["client_ref"] = clientRef;
    row["net_payable"] = netPayable;
    row["item_count"] = lineCount;
    row["server_id"] = nullptr;
    // A parcel stores null, which keeps it out of the query for occupied seats in loadSeatChoices.
    row["floor_seat_id"] = place.parcel() ? Json() : Json(*chip.floorSeatId);
    row["covers_entire_table"] = chip.floorTableBill ? 1 : 0;
    // From here the bill counts as held. The screen is cleared only after this succeeds, so a
    // failing insert leaves the cart in place.
    const int64_t localId = co_await db.insert("held_orders", row);
    if (!self) co_return true;

    // The screen is ready for the next customer in one update.
    {
        // The blocker lives until the end of this block. The emit has to stay outside it, or the
        // one update would be swallowed too.
        const QSignalBlocker quiet(self.data());
        self->editBill([](PosSaleModel &bill) {
            bill.cart.clear();
            bill.customer.reset();
            bill.useGiftWallet = false;
            bill.advanceController.clear();
            bill.paymentSplits = {PaymentSplit{QStringLiteral("CASH"), 0, QString()}};
        });
        self->clearFloorChipState();
        self->setCustomerNameController(self->defaultWalkInName());
        self->setPhoneController(QString());
        // A replaced bill removed one row and added one, so the count stays as it was.
        if (!replaced) self->setHeldCount(self->heldCount() + 1);
    }
    emit self->changed();

    // Offline the row stays unsent; the next held sync pushes it.
    if (ports_.session) {
        try {
            const DesktopStoreApi api = ports_.session->storeApi();
            // The push goes before the floor pull, so the snapshot fetched next can already show
            // this bill on its seat.
            if (ports_.pushOne) co_await ports_.pushOne(api, storeId, localId);
            if (self && ports_.pullFloor) co_await ports_.pullFloor(api, storeId);
        } catch (...) {
        }
    }
    if (!self) co_return true;

    if (askKotPrint && !kotLines.empty() && ports_.messages) {
        QPointer<PosPrintKotDialog> ask = new PosPrintKotDialog(pos_hold_rules::kotQuestion(place), self->view());
        const std::optional<int> answer = co_await ports_.messages->showDialog(ask);
        if (ask) ask->deleteLater();
        if (!self) co_return true;
        // A failed print is ignored: the bill is already held, and the confirmation below still
        // appears.
        if (answer == PosPrintKotDialog::kYes && ports_.printKot) {
            try {
                co_await ports_.printKot(QPointer<QWidget>(self->view()), customerName, kotLines, kotLabel,
                                         storeName(storeId));
            } catch (...) {
            }
            if (!self) co_return true;
        }
    }
    message(self, pos_hold_rules::heldConfirmation(place), PosSnackTone::darkBlue);
    co_return true;
}

// Offers the free places and returns the chosen one, or none when nothing is free, the dialog is
// cancelled or the page closes. It changes neither the chip nor the database; hold() does that
// with the result.
QCoro::Task<std::optional<pos_hold_rules::SeatChoice>> PosHoldCompanion::pickEmptySeatToHold(PosSaleController *page) {
    auto keep = shared_from_this();
    QPointer<PosSaleController> self(page);
    if (!self) co_return std::nullopt;
    const int64_t storeId = self->storeId();
    std::vector<pos_hold_rules::SeatChoice> entries = co_await loadSeatChoices(storeId);
    if (entries.empty()) {
        // The floor here may be behind the server's.
        try {
            if (ports_.session && ports_.pullFloor) co_await ports_.pullFloor(ports_.session->storeApi(), storeId);
        } catch (...) {
        }
        // Runs even when the pull failed, and then finds the same local rows again. There is one
        // retry and no more.
        entries = co_await loadSeatChoices(storeId);
    }
    // One check covers the waits above, because nothing between them touches the page.
    if (!self) co_return std::nullopt;
    if (entries.empty()) {
        message(self, QStringLiteral("No empty table or seat. Free one on Floor, then Hold."), PosSnackTone::orange);
        co_return std::nullopt;
    }
    if (!ports_.messages) co_return std::nullopt;
    QPointer<PosAssignSeatDialog> dialog = new PosAssignSeatDialog(entries, self->view());
    const std::optional<int> answer = co_await ports_.messages->showDialog(dialog);
    if (dialog) dialog->deleteLater();
    // Codes below kFirstEntry are no seat, a plain cancel among them. An entry's code is
    // kFirstEntry plus its index, so kFirstEntry + 2 names entries[2], and the bound check below
    // rejects an index past the list.
    if (!self || !answer || *answer < PosAssignSeatDialog::kFirstEntry) co_return std::nullopt;
    const size_t index = static_cast<size_t>(*answer - PosAssignSeatDialog::kFirstEntry);
    if (index >= entries.size()) co_return std::nullopt;
    co_return entries[index];
}

// ---- resuming -----------------------------------------------------------------------

QCoro::Task<void> PosHoldCompanion::resumeHeldOrder(PosSaleController *page, Json row) {
    // Uses the same flag as holdOrder, so a second click during a hold or a resume does nothing.
    if (!page || busy_) co_return;
    auto keep = shared_from_this();
    PosCompanionRunning running(busy_);
    try {
        co_await resume(QPointer<PosSaleController>(page), std::move(row));
    } catch (...) {
        logFailure("Resume", std::current_exception());
    }
}

// Works in a fixed order: hold what is on the screen, read and check the whole row, then change
// the screen in one step. An error before that step leaves the screen without a half-loaded bill.
QCoro::Task<void> PosHoldCompanion::resume(QPointer<PosSaleController> self, Json row) {
    auto keep = shared_from_this();
    if (!self) co_return;
    const int64_t storeId = self->storeId();
    const std::optional<int64_t> localId = json_util::asInt(json_util::get(row, "id"));
    const std::optional<int64_t> serverId = positive(json_util::get(row, "server_id"));
    const std::optional<int64_t> seatId = json_util::asInt(json_util::get(row, "floor_seat_id"));

    // What is on the screen is held first, or the resume stops.
    if (!self->bill().cart.empty()) {
        // Calls hold() and not holdOrder(), which would refuse because busy_ is already taken by
        // this resume.
        const bool held = co_await hold(self, true);
        if (!self) co_return;
        // A hold that was refused or cancelled leaves the cart filled, and resuming would
        // overwrite it. If the cart has become empty meanwhile, there is nothing to lose and the
        // resume goes on.
        if (!held && !self->bill().cart.empty()) co_return;
    }

    const Json document = json_util::parseLenient(json_util::asText(json_util::get(row, "cart_json")).value_or(""));
    // Thrown before the screen is touched; resumeHeldOrder catches and logs it.
    if (!document.is_array()) throw std::runtime_error("the held bill's cart is not a list");

    auto &db = AppDatabase::instance();
    std::optional<QString> seatLabel;
    Json seat;
    if (seatId) {
        // A failed lookup costs the label alone; the bill keeps its seat id. The seat row is kept
        // for the table lookup at the end.
        try {
            seat = co_await db.queryFirst("SELECT * FROM floor_seats WHERE id = ? LIMIT 1", sqldb::args(*seatId));
            seatLabel = textOf(json_util::get(seat, "label"));
            if (!seatLabel) seatLabel = textOf(json_util::get(seat, "name"));
        } catch (...) {
            seatLabel.reset();
        }
    }
    if (!self) co_return;

    // Every line first: one that cannot be read leaves the screen as it was.
    std::vector<CartLine> lines;
    for (const Json &object : document) {
        const std::optional<int64_t> productId = json_util::asInt(json_util::get(object, "product_id"));
        // A line without a product id, or whose product is not on the page, is built with a null
        // product. No wait lies between the lookup and this use, so the pointer is still good.
        lines.push_back(pos_hold_rules::resumedLine(object, productId ? productById(*self, *productId) : nullptr, storeId));
    }
    // A negative price would count in the item value and not in the net: the bill would not add up.
    for (const CartLine &line : lines) {
        // Stops before the screen changes, and the row stays in held_orders.
        if (line.unitPrice < 0) {
            message(self, QString::fromUtf8(pos_page::kNegativePriceText), PosSnackTone::red);
            co_return;
        }
    }

    {
        const QSignalBlocker quiet(self.data());
        self->editBill([&lines](PosSaleModel &bill) {
            bill.cart = lines;
            bill.customer.reset();
            bill.useGiftWallet = false;
        });
        self->setCustomerNameController(textOf(json_util::get(row, "customer_name")).value_or(kWalkIn));
        self->setPhoneController(textOf(json_util::get(row, "customer_phone")).value_or(QString()));
        // Starts from an empty chip, so no table or seat of the previous bill carries over. The
        // held row is not deleted here: its ids go into the chip, and holding again or paying
        // drops it later.
        PosFloorChip chip;
        chip.floorSeatId = seatId;
        chip.floorSeatLabel = seatLabel;
        chip.floorHeldLocalId = localId;
        chip.floorHeldServerId = serverId;
        self->setFloorChip(chip);
        self->syncPaymentAmount();
    }
    emit self->changed();

    QString digits = self->phoneController().trimmed();
    // The count is taken over digits alone: "555-0142" has 7 and starts no lookup, "(555)
    // 555-0142" has 10 and does.
    digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    if (digits.size() >= kMinLookupDigits) {
        co_await self->lookupCustomerLive();
        if (!self) co_return;
    }

    // A whole-table bill is stored on one seat, so its table is found through that seat's row. The
    // table's name then replaces the seat's label on the chip. If the lookup throws, the chip
    // keeps the plain seat set above.
    if (json_util::asInt(json_util::get(row, "covers_entire_table")).value_or(0) == 1 && seatId) {
        try {
            const std::optional<int64_t> tableId = json_util::asInt(json_util::get(seat, "floor_table_id"));
            if (tableId) {
                const Json table =
                    co_await db.queryFirst("SELECT name FROM floor_tables WHERE id = ? LIMIT 1", sqldb::args(*tableId));
                if (!self) co_return;
                const std::optional<QString> name = textOf(json_util::get(table, "name"));
                // Taken from the page again, since the waits above may have let it change; only
                // the table fields and the label are set.
                PosFloorChip chip = self->floorChip();
                chip.floorTableBill = true;
                chip.floorTableId = tableId;
                chip.floorTableName = name;
                chip.floorSeatLabel = name ? name : seatLabel;
                self->setFloorChip(chip);
            }
        } catch (...) {
        }
    }
}

// ---- the held list ------------------------------------------------------------------

QCoro::Task<void> PosHoldCompanion::showHeldOrdersDialog(PosSaleController *page) {
    auto keep = shared_from_this();
    QPointer<PosSaleController> self(page);
    if (!self) co_return;
    // The floor workspace lists its bills on the floor, which opens instead.
    if (self->settings().holdWorkspace == "floor") co_return;
    const int64_t storeId = self->storeId();
    try {
        if (ports_.session) {
            const DesktopStoreApi api = ports_.session->storeApi();
            // Held bills are synced before the floor is pulled, so the seats reflect what the sync
            // sent. A failure in either is ignored, and the list shows the local rows.
            if (ports_.syncHeld) co_await ports_.syncHeld(api, storeId);
            if (self && ports_.pullFloor) co_await ports_.pullFloor(api, storeId);
        }
    } catch (...) {
    }
    try {
        std::vector<Json> rows =
            co_await AppDatabase::instance().query("SELECT * FROM held_orders WHERE store_id = ? ORDER BY id DESC",
                                                   sqldb::args(storeId));
        if (!self) co_return;
        if (rows.empty()) {
            message(self, QStringLiteral("No held orders found."), PosSnackTone::standard);
            co_return;
        }
        if (!ports_.showHeldList) co_return;
        // The list's handlers get a weak pointer, so a list left open does not keep the companion
        // alive.
        std::weak_ptr<PosHoldCompanion> weak = keep;
        RowHandler onResume = [weak, self](Json row) { return resumeFromList(weak, self, std::move(row)); };
        RowHandler onDelete = [weak, self](Json row) { return deleteFromList(weak, self, std::move(row)); };
        co_await ports_.showHeldList(QPointer<QWidget>(self->view()), std::move(rows), std::move(onResume),
                                     std::move(onDelete));
    } catch (...) {
        logFailure("Held list", std::current_exception());
    }
}

// Works without a page as well: the row names its own store, the bill is dropped, and the reload
// and the list are skipped.
QCoro::Task<void> PosHoldCompanion::deleteHeldOrder(PosSaleController *page, Json row) {
    auto keep = shared_from_this();
    QPointer<PosSaleController> self(page);
    try {
        const std::optional<int64_t> localId = json_util::asInt(json_util::get(row, "id"));
        if (!localId) co_return;
        const int64_t storeId =
            self ? self->storeId() : json_util::asInt(json_util::get(row, "store_id")).value_or(0);
        co_await dropHeldRow(self, storeId, *localId, positive(json_util::get(row, "server_id")));
        if (!self) co_return;
        co_await self->loadData();
        if (!self) co_return;
    } catch (...) {
        logFailure("Held delete", std::current_exception());
        // After a failure the list is not opened again.
        co_return;
    }
    // Opens the list afresh with the remaining rows; when none are left, that shows the "No held
    // orders found." message instead.
    co_await showHeldOrdersDialog(self);
}

// Removes a held bill in one of two ways. With a page and a session the delete port does the work
// from the local id. Otherwise the row is removed here and the server's copy is noted for a later
// delete, for which serverId is needed. Errors pass to the caller.
QCoro::Task<void> PosHoldCompanion::dropHeldRow(QPointer<PosSaleController> self, int64_t storeId, int64_t localId,
                                                std::optional<int64_t> serverId) {
    auto keep = shared_from_this();
    if (self && ports_.session && ports_.deleteHeld) {
        co_await ports_.deleteHeld(ports_.session->storeApi(), storeId, localId);
        co_return;
    }
    // The screen is gone: the server's copy is owed its delete.
    if (serverId) co_await PosHeldSync::recordPendingDelete(storeId, *serverId);
    co_await AppDatabase::instance().remove("held_orders", "id = ? AND store_id = ?", sqldb::args(localId, storeId));
}

// ---- after a sale -------------------------------------------------------------------

QCoro::Task<void> PosHoldCompanion::releaseAfterPay(PosSaleController *page, PosFloorChip placed) {
    auto keep = shared_from_this();
    QPointer<PosSaleController> self(page);
    // A seat's bill is released with its seat (the floor actions).
    if (placed.floorSeatId.value_or(0) > 0 || !placed.floorHeldLocalId || !self) co_return;
    try {
        const int64_t storeId = self->storeId();
        co_await dropHeldRow(self, storeId, *placed.floorHeldLocalId, placed.floorHeldServerId);
        // Counted from the table instead of lowering the old number by one, so the badge matches
        // the rows that are really there.
        const Json count = co_await AppDatabase::instance().queryFirst(
            "SELECT COUNT(*) AS n FROM held_orders WHERE store_id = ?", sqldb::args(storeId));
        if (self) self->setHeldCount(static_cast<int>(json_util::asInt(json_util::get(count, "n")).value_or(0)));
    } catch (...) {
        logFailure("Release after sale", std::current_exception());
    }
}

// Each of the three hooks holds a shared pointer, so the companion lives as long as a hook does,
// even if the caller drops the returned one. It has to be created as a shared_ptr, because its
// methods call shared_from_this().
std::shared_ptr<PosHoldCompanion> install(PosCompanionHooks &hooks, Ports ports) {
    auto companion = std::make_shared<PosHoldCompanion>(std::move(ports));
    hooks.holdOrder = [companion](PosSaleController *page, bool askKotPrint) {
        return companion->holdOrder(page, askKotPrint);
    };
    hooks.showHeldOrdersDialog = [companion](PosSaleController *page) { return companion->showHeldOrdersDialog(page); };
    hooks.releaseFloorSeatAfterPay = [companion](PosSaleController *page, PosFloorChip placed) {
        return companion->releaseAfterPay(page, std::move(placed));
    };
    return companion;
}

} // namespace pos_hold_hooks

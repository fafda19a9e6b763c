#pragma once
// The rules of holding and resuming a bill that need no screen: the held row's note and
// reference, the kitchen-ticket lines and texts, which floor seats may take a held bill
// and how the seat picker lists them, and a bill line rebuilt from the cart document.
#include "core/utils/json.h"
#include "data/local/local_product.h"
#include "features/store/pos/bill/pos_cart_line.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pos_hold_rules {

// Where a bill is held: the open seat (none for a parcel) and the table bill it covers.
struct HoldPlace {
    std::optional<int64_t> seatId;
    std::optional<QString> seatLabel;
    bool tableBill = false;
    std::optional<QString> tableName;

    bool parcel() const { return !seatId || *seatId < 1; }
};

// " · Table " and the table name for a table bill with one, else " · " and the seat
// label, else " · Parcel" for a parcel, else nothing.
QString seatSuffix(const HoldPlace &place);
// The money text of the net payable, " (", the line count, " items)", then the suffix.
QString note(double netPayable, int lineCount, const QString &seatSuffix);
// "hold-" + store id + "-" + microseconds since the epoch.
std::string clientRef(int64_t storeId, int64_t epochMicros);

// One {name, qty, unit} per bill line.
std::vector<Json> kotLines(const std::vector<CartLine> &cart);
// "Parcel" for a parcel, else the seat label, else "Seat".
QString kotLabel(const HoldPlace &place);
QString kotQuestion(const HoldPlace &place);
// The confirmation of a hold that went through.
QString heldConfirmation(const HoldPlace &place);

// A seat as the picker offers it, and what a choice hands back (isTable aside).
struct SeatChoice {
    bool isTable = false;
    QString label;
    int64_t seatId = 0;
    bool tableBill = false;
    std::optional<int64_t> tableId;
    std::optional<QString> tableName;

    bool operator==(const SeatChoice &) const = default;
};

// A floor_seats row may take a held bill: it has an id, no held row names it, it is not
// occupied (no status counts as empty), it neither covers its table nor mirrors a table
// bill, and the server holds no bill on it.
bool seatFree(const Json &seat, const std::set<int64_t> &heldSeatIds);
// For each table with an id, in the order given: the whole table when every seat of it
// is free (on its first seat), then each free seat ("T1 · A"). Tables without seats are
// skipped. `seats` are in floor order; they are grouped by floor_table_id.
std::vector<SeatChoice> pickerEntries(const std::vector<Json> &tables, const std::vector<Json> &seats,
                                      const std::set<int64_t> &heldSeatIds);

// The tax-mode override a line of the cart document brings back: its stored `tax_mode`
// when that is 0, 1 or 2 and differs from the product's own mode, so a slab chosen on the
// line keeps its tax; none otherwise.
std::optional<int> storedTaxModeOverride(const Json &object, int64_t productMode);

// A bill line from one object of the cart document. `product` is the catalog's product
// of that id, when there is one; else a stand-in of the stored name ("Product #" and the
// id without one) and price. The stored tax mode comes back when it differs from the
// product's, so a slab chosen on the line keeps its tax. Throws std::invalid_argument
// without an integer product_id.
CartLine resumedLine(const Json &object, const LocalProduct *product, int64_t storeId);

} // namespace pos_hold_rules

#pragma once
// The restaurant floor as the overlay shows it, without a screen: the records of a table
// and a seat read from the local mirror, the table-bill view of the open bill, the texts
// and colours of cards and seat tiles, the seats offered by the seat actions, the
// overlay's keys, and the rules of adding, editing and shrinking tables.
#include "core/utils/json.h"
#include "data/api/api_response.h"

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// One seat. A changed seat is a new record.
struct FloorSeatTile {
    int64_t id = 0;
    int64_t floorTableId = 0;
    QString tableName;
    QString name;
    QString label;  // the seat's label, else its name
    QString status = QStringLiteral("empty");  // only "occupied" means a bill sits here
    std::optional<int64_t> heldServerId;
    std::optional<double> heldNetPayable;
    std::optional<int64_t> heldItemCount;
    std::optional<QString> heldCustomerName;
    // A seat of a table whose whole-table bill is held on another seat of it.
    bool isTableBillMirror = false;
    bool coversEntireTable = false;
    // On a mirror: the label of the seat that holds the table's bill.
    std::optional<QString> tableBillSeatLabel;

    bool isOccupied() const { return status == QLatin1String("occupied"); }
    bool isBillingSeat() const { return coversEntireTable && !isTableBillMirror; }
    bool operator==(const FloorSeatTile &) const = default;
};

// One table with its seats in seat order.
struct FloorTableGroup {
    int64_t id = 0;
    QString name;
    std::optional<QString> zone;
    std::vector<FloorSeatTile> seats;

    int occupiedCount() const;
    bool hasTableBill() const;
    // The seat that carries the table's money: the first billing seat, else the first
    // occupied seat that is no mirror, else the first occupied seat; none when free.
    const FloorSeatTile *billingSeat() const;
    std::optional<double> primaryAmount() const;
    bool operator==(const FloorTableGroup &) const = default;
};

namespace pos_floor_model {

inline constexpr QRgb kFree = 0xFF43A047;
inline constexpr QRgb kTableBill = 0xFFEF6C00;
inline constexpr QRgb kBusy = 0xFFF9A825;
inline constexpr QRgb kFreeTint = 0xFFF1F8F2;
inline constexpr QRgb kTableBillTint = 0xFFFFF6EC;
inline constexpr QRgb kBusyTint = 0xFFFFFBF0;
inline constexpr QRgb kSeatBusy = 0xFFEF6C00;
inline constexpr QRgb kSeatBusyTint = 0xFFFFF3E0;
inline constexpr QRgb kSeatFreeTint = 0xFFE8F5E9;
inline constexpr QRgb kDarkBlue = 0xFF1B4F72;

// A floor_seats row as a seat of the table named `tableName`.
FloorSeatTile seatFromRow(const Json &row, const QString &tableName);
// The floor_tables and floor_seats rows of one store, each in floor order, as tables
// with their seats. Rows without an id (or a seat without its table's id) are left
// out. The table whose whole-table bill is open on the sale screen right now shows
// every seat taken by that bill: the first as its billing seat, the others as mirrors.
std::vector<FloorTableGroup> groupFloor(const std::vector<Json> &tableRows, const std::vector<Json> &seatRows,
                                        std::optional<int64_t> activeTableBillTableId);
const FloorTableGroup *findTable(const std::vector<FloorTableGroup> &tables, int64_t id);

// "Floor (3/10 occupied)".
QString gridTitle(const std::vector<FloorTableGroup> &tables);
// Green when free; deep orange with a table bill; amber when busy without one.
QColor statusColour(const FloorTableGroup &table);
QColor statusTint(const FloorTableGroup &table);
// "2/4"
QString occupancyText(const FloorTableGroup &table);
// The primary amount, else "Empty" for a free table with seats, else "—".
QString amountText(const FloorTableGroup &table);
// A table bill can be opened on a table with seats of which none is taken.
bool offersTableBill(const FloorTableGroup &table);

// "Empty", "Table bill", "Occupied with <label>" (a mirror) or "Occupied".
QString seatStatusText(const FloorSeatTile &seat);
// The bottom lines of an occupied seat that is no mirror: the held customer (unless
// empty or "Table bill") and the amount ("—" without one).
std::optional<QString> seatCustomerText(const FloorSeatTile &seat);
std::optional<QString> seatAmountText(const FloorSeatTile &seat);

// Every seat, table order then seat order.
std::vector<FloorSeatTile> allSeats(const std::vector<FloorTableGroup> &tables);
// The free seats of every table.
std::vector<FloorSeatTile> transferCandidates(const std::vector<FloorTableGroup> &tables);
// The occupied seats of every table that are no mirror, without `from`.
std::vector<FloorSeatTile> mergeCandidates(const std::vector<FloorTableGroup> &tables, const FloorSeatTile &from);
// The seat whose actions a click on `seat` offers: a mirror stands for its table's billing seat.
FloorSeatTile actionsSeat(const std::vector<FloorTableGroup> &tables, const FloorSeatTile &seat);
// "B", or "B · ₹250.00" with a held amount.
QString pickerText(const FloorSeatTile &seat);

// ---- keys ------------------------------------------------------------------------------

enum class FloorKey { back, enter, left, right, up, down, other };
FloorKey floorKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);

struct KeyState {
    bool popupOnTop = false;  // a dialog or menu is open over the overlay
    bool loading = false;
    bool closing = false;
    int tableCount = 0;
    bool tableSelected = false;
    int selectedSeatCount = 0;
};
enum class KeyAction { none, stepBack, activate, moveTableFocus, moveSeatFocus };
struct KeyDecision {
    KeyAction action = KeyAction::none;
    bool handled = false;  // the key goes no further
    bool operator==(const KeyDecision &) const = default;
};
KeyDecision decideKey(FloorKey key, const KeyState &state);

// The grid's column estimate for Up and Down: the window's width over 210, 1..8.
int gridCols(int windowWidth);
// Left/Right by one, Up/Down by `cols`, clamped to the tables (no wrap).
int moveTableFocus(int focus, int tableCount, FloorKey key, int cols);
// Left/Up to the previous seat, Right/Down to the next, wrapping at the ends.
int moveSeatFocus(int focus, int seatCount, FloorKey key);

// ---- table management ------------------------------------------------------------------

inline constexpr int kDefaultSeats = 4;
inline constexpr int kMaxSeats = 50;

// The seats of a new table as typed: the trimmed digits, 4 when they do not read.
int addSeatCount(const QString &text);
// The seeding of a new table of `count` seats: none for 0, at most 50.
std::optional<int> seedCount(int count);
// The seats an edit asks for: the trimmed digits (the current count when they do not
// read), 1..50.
int editSeatCount(const QString &text, int currentCount);
// The help line under the edit's seat field.
QString editSeatHelp(const FloorTableGroup &table);
// The free seats a shrink to `wanted` removes, in the order they go: by name
// descending as plain text, equal names by id descending. None when too few are free.
std::optional<std::vector<FloorSeatTile>> seatsToRemove(const FloorTableGroup &table, int wanted);

// The created table's id: data's `id`, or that of data's `data` object when it is one.
std::optional<int64_t> createdTableId(const ApiResponse &reply);
// The server set the seats itself: data, or data's `data` object, holds an object `seat_stats`.
bool hasSeatStats(const ApiResponse &reply);
// The reply's own message, else `fallback` (a reply without a message of its own).
QString replyText(const ApiResponse &reply, const QString &fallback);

} // namespace pos_floor_model

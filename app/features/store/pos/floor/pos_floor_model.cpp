/*
 * Turns table and seat rows into the groups the floor shows, and makes the floor's decisions as
 * plain functions that keep no state. groupFloor reads the rows, gathers seats by table and then
 * applies one of two whole-table bill passes; the titles, colours, texts and seat lists are worked
 * out from its result. A key press is first mapped to a FloorKey, then judged by decideKey, and
 * the focus functions compute the new index. The last part reads the seat counts typed into forms,
 * plans which seats to remove and interprets server replies. Lookups that return pointers point
 * into the caller's data.
 */
#include "features/store/pos/floor/pos_floor_model.h"

#include "core/utils/money_format.h"

#include <algorithm>
#include <map>

namespace {

// Keeps a missing text apart from an empty one, so that each caller can choose its own default.
std::optional<QString> textOf(const Json &v) {
    const std::optional<std::string> t = json_util::asText(v);
    if (!t) return std::nullopt;
    return QString::fromStdString(*t);
}

// A missing or unreadable value counts as 0, so a flag is set by exactly 1 and nothing else.
bool isOne(const Json &v) { return json_util::asInt(v).value_or(0) == 1; }

} // namespace

int FloorTableGroup::occupiedCount() const {
    return static_cast<int>(std::count_if(seats.begin(), seats.end(), [](const FloorSeatTile &s) { return s.isOccupied(); }));
}

bool FloorTableGroup::hasTableBill() const {
    return std::any_of(seats.begin(), seats.end(), [](const FloorSeatTile &s) { return s.coversEntireTable; });
}

// Tries three choices in falling order: the seat billing the whole table, then an occupied seat
// with a bill of its own, then any occupied seat. A mirror is thus picked last. The result is null
// on a free table and points into seats, so it is valid until they change.
const FloorSeatTile *FloorTableGroup::billingSeat() const {
    for (const FloorSeatTile &s : seats)
        if (s.isBillingSeat()) return &s;
    for (const FloorSeatTile &s : seats)
        if (s.isOccupied() && !s.isTableBillMirror) return &s;
    for (const FloorSeatTile &s : seats)
        if (s.isOccupied()) return &s;
    return nullptr;
}

// Empty both when no seat is occupied and when the chosen seat has no amount; amountText tells the
// two apart.
std::optional<double> FloorTableGroup::primaryAmount() const {
    const FloorSeatTile *seat = billingSeat();
    return seat ? seat->heldNetPayable : std::nullopt;
}

namespace pos_floor_model {

FloorSeatTile seatFromRow(const Json &row, const QString &tableName) {
    FloorSeatTile s;
    s.id = json_util::asInt(json_util::get(row, "id")).value_or(0);
    s.floorTableId = json_util::asInt(json_util::get(row, "floor_table_id")).value_or(0);
    s.tableName = tableName;
    s.name = textOf(json_util::get(row, "name")).value_or(QString());
    // A seat without a label shows its name instead.
    s.label = textOf(json_util::get(row, "label")).value_or(s.name);
    s.status = textOf(json_util::get(row, "status")).value_or(QStringLiteral("empty"));
    // The held fields stay empty when the row has none, so a seat with no amount differs from one
    // with an amount of zero.
    s.heldServerId = json_util::asInt(json_util::get(row, "held_server_id"));
    s.heldNetPayable = json_util::asDouble(json_util::get(row, "held_net_payable"));
    s.heldItemCount = json_util::asInt(json_util::get(row, "held_item_count"));
    s.heldCustomerName = textOf(json_util::get(row, "held_customer_name"));
    s.isTableBillMirror = isOne(json_util::get(row, "is_table_bill_mirror"));
    s.coversEntireTable = isOne(json_util::get(row, "covers_entire_table"));
    return s;
}

namespace {

// The open whole-table bill, not held yet, takes every seat of its table.
std::vector<FloorSeatTile> asOpenTableBill(std::vector<FloorSeatTile> seats) {
    // Needs at least one seat, as front() on an empty vector is undefined; groupFloor checks this
    // before calling.
    const QString first = seats.front().label;
    for (size_t i = 0; i < seats.size(); ++i) {
        FloorSeatTile &s = seats[i];
        s.status = QStringLiteral("occupied");
        s.coversEntireTable = true;
        // The first seat stands for the bill and keeps its amount. The others become mirrors
        // carrying its label and no amount, so with seats A, B and C the last two read "Occupied
        // with A".
        if (i == 0) {
            s.heldCustomerName = QStringLiteral("Table bill");
            s.isTableBillMirror = false;
            s.tableBillSeatLabel.reset();
        } else {
            s.heldNetPayable.reset();
            s.heldCustomerName.reset();
            s.isTableBillMirror = true;
            s.tableBillSeatLabel = first;
        }
    }
    return seats;
}

// A held whole-table bill: its mirrors name the seat that holds it and carry no money.
std::vector<FloorSeatTile> withMirrorsOf(std::vector<FloorSeatTile> seats) {
    const auto billing = std::find_if(seats.begin(), seats.end(), [](const FloorSeatTile &s) { return s.isBillingSeat(); });
    // Without a billing seat there is no label to give, and the seats go back unchanged.
    if (billing == seats.end()) return seats;
    const QString label = billing->label;
    for (FloorSeatTile &s : seats) {
        if (!s.isTableBillMirror) continue;
        s.heldNetPayable.reset();
        s.heldItemCount.reset();
        s.heldCustomerName.reset();
        s.tableBillSeatLabel = label;
    }
    return seats;
}

} // namespace

std::vector<FloorTableGroup> groupFloor(const std::vector<Json> &tableRows, const std::vector<Json> &seatRows,
                                        std::optional<int64_t> activeTableBillTableId) {
    // Names are collected first because seat rows carry just the table's id. For a repeated id,
    // emplace keeps the first name.
    std::map<int64_t, QString> names;
    for (const Json &t : tableRows)
        if (auto id = json_util::asInt(json_util::get(t, "id")))
            names.emplace(*id, textOf(json_util::get(t, "name")).value_or(QString()));
    std::map<int64_t, std::vector<FloorSeatTile>> byTable;
    for (const Json &row : seatRows) {
        const std::optional<int64_t> id = json_util::asInt(json_util::get(row, "id"));
        const std::optional<int64_t> table = json_util::asInt(json_util::get(row, "floor_table_id"));
        // A row lacking either id is dropped, so the zero defaults of seatFromRow don't get into
        // the groups.
        if (!id || !table) continue;
        const auto name = names.find(*table);
        byTable[*table].push_back(seatFromRow(row, name == names.end() ? QString() : name->second));
    }
    std::vector<FloorTableGroup> out;
    // Walking the table rows keeps their order in the result and leaves out seats whose table has
    // no row. Within a table the seats keep the order of the seat rows.
    for (const Json &t : tableRows) {
        const std::optional<int64_t> id = json_util::asInt(json_util::get(t, "id"));
        if (!id) continue;
        FloorTableGroup g;
        g.id = *id;
        g.name = textOf(json_util::get(t, "name")).value_or(QString());
        g.zone = textOf(json_util::get(t, "zone"));
        if (auto seats = byTable.find(*id); seats != byTable.end()) g.seats = seats->second;
        // An unset active id equals no table. The open bill takes precedence over held mirrors,
        // and a table without seats goes to the other pass, which accepts an empty list.
        if (activeTableBillTableId == *id && !g.seats.empty()) g.seats = asOpenTableBill(std::move(g.seats));
        else g.seats = withMirrorsOf(std::move(g.seats));
        out.push_back(std::move(g));
    }
    return out;
}

const FloorTableGroup *findTable(const std::vector<FloorTableGroup> &tables, int64_t id) {
    // The pointer leads into the caller's vector and is lost once that vector is refilled.
    for (const FloorTableGroup &t : tables)
        if (t.id == id) return &t;
    return nullptr;
}

// Counts seats, not tables: with 1 of 4 and 2 of 6 seats taken it reads "Floor (3/10 occupied)".
QString gridTitle(const std::vector<FloorTableGroup> &tables) {
    int busy = 0;
    size_t seats = 0;
    for (const FloorTableGroup &t : tables) {
        busy += t.occupiedCount();
        seats += t.seats.size();
    }
    return QStringLiteral("Floor (%1/%2 occupied)").arg(busy).arg(seats);
}

QColor statusColour(const FloorTableGroup &table) {
    if (table.occupiedCount() == 0) return QColor::fromRgba(kFree);
    return QColor::fromRgba(table.hasTableBill() ? kTableBill : kBusy);
}

QColor statusTint(const FloorTableGroup &table) {
    if (table.occupiedCount() == 0) return QColor::fromRgba(kFreeTint);
    return QColor::fromRgba(table.hasTableBill() ? kTableBillTint : kBusyTint);
}

QString occupancyText(const FloorTableGroup &table) {
    return QStringLiteral("%1/%2").arg(table.occupiedCount()).arg(table.seats.size());
}

QString amountText(const FloorTableGroup &table) {
    if (const std::optional<double> amount = table.primaryAmount()) return MoneyFormat::inr(*amount);
    // "Empty" needs seats that are all free. The dash covers both an occupied table without an
    // amount and a table without seats.
    return table.occupiedCount() == 0 && !table.seats.empty() ? QStringLiteral("Empty") : QStringLiteral("—");
}

bool offersTableBill(const FloorTableGroup &table) { return !table.seats.empty() && table.occupiedCount() == 0; }

QString seatStatusText(const FloorSeatTile &seat) {
    if (!seat.isOccupied()) return QStringLiteral("Empty");
    // Has to come before the whole-table test: asOpenTableBill sets both flags on the later seats,
    // which would otherwise all read "Table bill".
    if (seat.isTableBillMirror)
        return QStringLiteral("Occupied with ") + seat.tableBillSeatLabel.value_or(QStringLiteral("table bill"));
    if (seat.coversEntireTable) return QStringLiteral("Table bill");
    return QStringLiteral("Occupied");
}

std::optional<QString> seatCustomerText(const FloorSeatTile &seat) {
    if (!seat.isOccupied() || seat.isTableBillMirror || !seat.heldCustomerName) return std::nullopt;
    const QString &name = *seat.heldCustomerName;
    // "Table bill" is the text asOpenTableBill puts in the name field, not a customer, so it isn't
    // shown as one.
    if (name.isEmpty() || name == QLatin1String("Table bill")) return std::nullopt;
    return name;
}

std::optional<QString> seatAmountText(const FloorSeatTile &seat) {
    // A mirror gives no amount, so that one bill doesn't appear to be owed at several seats.
    if (!seat.isOccupied() || seat.isTableBillMirror) return std::nullopt;
    return seat.heldNetPayable ? MoneyFormat::inr(*seat.heldNetPayable) : QStringLiteral("—");
}

std::vector<FloorSeatTile> allSeats(const std::vector<FloorTableGroup> &tables) {
    std::vector<FloorSeatTile> out;
    for (const FloorTableGroup &t : tables) out.insert(out.end(), t.seats.begin(), t.seats.end());
    return out;
}

std::vector<FloorSeatTile> transferCandidates(const std::vector<FloorTableGroup> &tables) {
    std::vector<FloorSeatTile> out;
    for (const FloorSeatTile &s : allSeats(tables))
        if (!s.isOccupied()) out.push_back(s);
    return out;
}

std::vector<FloorSeatTile> mergeCandidates(const std::vector<FloorTableGroup> &tables, const FloorSeatTile &from) {
    std::vector<FloorSeatTile> out;
    for (const FloorSeatTile &s : allSeats(tables))
        if (s.isOccupied() && !s.isTableBillMirror && s.id != from.id) out.push_back(s);
    return out;
}

// Actions on a mirror are redirected to the seat that holds the bill. If the table or its billing
// seat isn't found, the seat comes back as it was.
FloorSeatTile actionsSeat(const std::vector<FloorTableGroup> &tables, const FloorSeatTile &seat) {
    if (!seat.isTableBillMirror) return seat;
    const FloorTableGroup *table = findTable(tables, seat.floorTableId);
    const FloorSeatTile *billing = table ? table->billingSeat() : nullptr;
    return billing ? *billing : seat;
}

QString pickerText(const FloorSeatTile &seat) {
    if (!seat.heldNetPayable) return seat.label;
    return seat.label + QStringLiteral(" · ") + MoneyFormat::inr(*seat.heldNetPayable);
}

// ---- keys ------------------------------------------------------------------------------

FloorKey floorKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    switch (qtKey) {
    case Qt::Key_Escape:
    case Qt::Key_Back: return FloorKey::back;
    case Qt::Key_Return:
    case Qt::Key_Enter: return FloorKey::enter;
    // Alt+Left acts as back; without Alt it moves the focus.
    case Qt::Key_Left: return alt ? FloorKey::back : FloorKey::left;
    case Qt::Key_Right: return FloorKey::right;
    case Qt::Key_Up: return FloorKey::up;
    case Qt::Key_Down: return FloorKey::down;
    default: return FloorKey::other;
    }
}

KeyDecision decideKey(FloorKey key, const KeyState &s) {
    if (key == FloorKey::other) return {};
    // Back is decided ahead of the loading and empty checks, so the floor can be left in those
    // states too. An open popup keeps the key for itself, and during closing the flag beside the
    // action is false.
    if (key == FloorKey::back) {
        if (s.popupOnTop) return {};
        return {KeyAction::stepBack, !s.closing};
    }
    if (s.popupOnTop || s.loading || s.tableCount == 0) return {};
    if (key == FloorKey::enter) return {KeyAction::activate, true};
    if (!s.tableSelected) return {KeyAction::moveTableFocus, true};
    if (s.selectedSeatCount > 0) return {KeyAction::moveSeatFocus, true};
    // The selected table has no seats, so arrows have nowhere to move.
    return {};
}

// One column per 210 pixels, from 1 to 8: a width of 1000 gives 4, 150 gives 1 rather than 0, and
// 2000 gives 8 rather than 9.
int gridCols(int windowWidth) { return std::clamp(windowWidth / 210, 1, 8); }

int moveTableFocus(int focus, int tableCount, FloorKey key, int cols) {
    if (tableCount <= 0) return 0;
    // The old focus is clamped first, as the number of tables may have shrunk since.
    int at = std::clamp(focus, 0, tableCount - 1);
    switch (key) {
    case FloorKey::left: at -= 1; break;
    case FloorKey::right: at += 1; break;
    case FloorKey::up: at -= cols; break;
    case FloorKey::down: at += cols; break;
    default: break;
    }
    // Stops at the ends instead of wrapping. With 10 tables in 4 columns, down from 8 aims at 12
    // and lands on 9, and up from 1 aims at -3 and lands on 0.
    return std::clamp(at, 0, tableCount - 1);
}

int moveSeatFocus(int focus, int seatCount, FloorKey key) {
    if (seatCount <= 0) return 0;
    // Seats form a ring, unlike the tables: of 4 seats, right from 3 goes to 0 and left from 0
    // goes to 3. Up and down act as left and right, so no column count is needed.
    const int at = std::clamp(focus, 0, seatCount - 1);
    switch (key) {
    case FloorKey::left:
    case FloorKey::up: return at == 0 ? seatCount - 1 : at - 1;
    case FloorKey::right:
    case FloorKey::down: return at == seatCount - 1 ? 0 : at + 1;
    default: return at;
    }
}

// ---- table management ------------------------------------------------------------------

namespace {
std::optional<int> digitsOf(const QString &text) {
    bool ok = false;
    // The whole trimmed text must be a number: " 6 " gives 6 and "6a" gives nothing. A negative
    // number passes, so callers have to limit the range.
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

const Json *dataObject(const ApiResponse &reply) {
    if (!reply.data) return nullptr;
    // Accepts an object nested under "data" as well as a bare one. The pointer leads into the
    // reply, which must outlive it.
    const Json &inner = json_util::get(*reply.data, "data");
    return inner.is_object() ? &inner : &*reply.data;
}
} // namespace

int addSeatCount(const QString &text) { return digitsOf(text).value_or(kDefaultSeats); }

std::optional<int> seedCount(int count) {
    // Zero and negative counts mean no seeding, and larger ones are cut to kMaxSeats.
    if (count <= 0) return std::nullopt;
    return std::min(count, kMaxSeats);
}

int editSeatCount(const QString &text, int currentCount) {
    // Unlike adding, a typed 0 becomes 1 here, and unreadable text falls back to the present count
    // before the limits apply.
    return std::clamp(digitsOf(text).value_or(currentCount), 1, kMaxSeats);
}

QString editSeatHelp(const FloorTableGroup &table) {
    const int busy = table.occupiedCount();
    if (busy == 0) return QStringLiteral("Increase or decrease empty seats (1–50).");
    return QStringLiteral("Occupied seats cannot be removed (%1 busy).").arg(busy);
}

std::optional<std::vector<FloorSeatTile>> seatsToRemove(const FloorTableGroup &table, int wanted) {
    const int toRemove = static_cast<int>(table.seats.size()) - wanted;
    // Nothing to remove gives an empty plan, which is a success; a missing plan means refusal.
    if (toRemove <= 0) return std::vector<FloorSeatTile>{};
    std::vector<FloorSeatTile> free;
    for (const FloorSeatTile &s : table.seats)
        if (!s.isOccupied()) free.push_back(s);
    // Occupied seats are never planned. With 6 seats, 4 of them busy, and 3 wanted, 3 must go but
    // 2 are free, so there is no plan.
    if (static_cast<int>(free.size()) < toRemove) return std::nullopt;
    // Highest name first, then highest id, so the seats last in name order go first: of free S3 to
    // S6, removing two takes S6 and S5. Names compare as text, which puts S9 ahead of S10.
    std::stable_sort(free.begin(), free.end(), [](const FloorSeatTile &a, const FloorSeatTile &b) {
        const int byName = QString::compare(a.name, b.name, Qt::CaseSensitive);
        return byName != 0 ? byName > 0 : a.id > b.id;
    });
    // Can only shorten the list, as the check above made sure there are enough free seats.
    free.resize(size_t(toRemove));
    return free;
}

std::optional<int64_t> createdTableId(const ApiResponse &reply) {
    // Empty when the reply has no data or no readable id, in which case addTable skips the
    // seeding.
    const Json *data = dataObject(reply);
    return data ? json_util::asInt(json_util::get(*data, "id")) : std::nullopt;
}

bool hasSeatStats(const ApiResponse &reply) {
    const Json *data = dataObject(reply);
    // Just the presence of an object counts; its contents aren't looked at.
    return data && json_util::get(*data, "seat_stats").is_object();
}

QString replyText(const ApiResponse &reply, const QString &fallback) {
    // The reply reader fills in "Request failed (<status>)" for a reply without a
    // message: that is no message of the server's.
    const std::string generated = "Request failed (" + std::to_string(reply.statusCode) + ")";
    // The comparison is with this reply's own status code, so a server message that merely
    // resembles the generated one is still shown.
    if (reply.message.empty() || reply.message == generated) return fallback;
    return QString::fromStdString(reply.message);
}

} // namespace pos_floor_model

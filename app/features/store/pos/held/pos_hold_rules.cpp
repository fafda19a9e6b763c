/*
 * Builds the texts, kitchen lines and seat choices used when a bill is held, and turns stored cart
 * objects back into bill lines on resume. The functions keep no state between calls: what they
 * need, such as the held seat ids or the catalog product, comes in as arguments. The place texts
 * all start from HoldPlace, where parcel() separates counter wording from seat wording.
 * pickerEntries puts each seat through seatFree, and resumedLine settles the product first because
 * the tax mode and the fallback price are read from it.
 */
#include "features/store/pos/held/pos_hold_rules.h"

#include "core/utils/money_format.h"
#include "features/store/pos/held/pos_cart_document.h"

#include <map>
#include <stdexcept>

namespace pos_hold_rules {

namespace {

// heldConfirmation strips exactly this text from the front of a suffix, so seatSuffix must build
// its results with this constant and not a retyped copy.
const QString kSeparator = QStringLiteral(" · ");

// Unreadable values and stored empty texts both come out empty, which lets pickerEntries fall back
// from label to name with one isEmpty() test.
QString text(const Json &v) { return QString::fromStdString(json_util::asText(v).value_or("")); }

// Only a JSON number counts. A number stored as a string is treated as absent, so the caller's
// default applies.
std::optional<double> real(const Json &v) { return v.is_number() ? std::optional<double>(v.get<double>()) : std::nullopt; }

} // namespace

QString seatSuffix(const HoldPlace &place) {
    // The table comes first because a table bill may carry a seat label too: with table "T1" and
    // label "A" the result is " · Table T1".
    if (place.tableBill && place.tableName && !place.tableName->isEmpty())
        return kSeparator + QStringLiteral("Table ") + *place.tableName;
    if (place.seatLabel && !place.seatLabel->isEmpty()) return kSeparator + *place.seatLabel;
    if (place.parcel()) return kSeparator + QStringLiteral("Parcel");
    return QString();
}

QString note(double netPayable, int lineCount, const QString &seatSuffix) {
    // The suffix brings its own separator, so it is appended as it is: three lines on seat "A" end
    // in " (3 items) · A".
    return MoneyFormat::inr(netPayable) + QStringLiteral(" (") + QString::number(lineCount) + QStringLiteral(" items)") +
           seatSuffix;
}

std::string clientRef(int64_t storeId, int64_t epochMicros) {
    // Store 7 at 1000 microseconds gives "hold-7-1000". Two holds of one store differ only by the
    // time, so each needs its own microsecond value.
    return "hold-" + std::to_string(storeId) + "-" + std::to_string(epochMicros);
}

std::vector<Json> kotLines(const std::vector<CartLine> &cart) {
    std::vector<Json> lines;
    lines.reserve(cart.size());
    for (const CartLine &line : cart) {
        Json o = Json::object();
        o["name"] = line.product.name;
        // The cast fixes the JSON value as a floating number, whatever number type the bill line
        // holds.
        o["qty"] = static_cast<double>(line.qty);
        o["unit"] = line.unitName.toStdString();
        lines.push_back(std::move(o));
    }
    return lines;
}

QString kotLabel(const HoldPlace &place) {
    // Tested before the label, so a label left on a place without a seat id is ignored here.
    if (place.parcel()) return QStringLiteral("Parcel");
    if (place.seatLabel && !place.seatLabel->isEmpty()) return *place.seatLabel;
    return QStringLiteral("Seat");
}

QString kotQuestion(const HoldPlace &place) {
    // The parcel question has its own text because kotLabel gives only "Parcel", without the
    // counter.
    if (place.parcel()) return QStringLiteral("Send kitchen ticket for Parcel (counter)?");
    return QStringLiteral("Send kitchen ticket for ") + kotLabel(place) + QStringLiteral("?");
}

QString heldConfirmation(const HoldPlace &place) {
    if (place.parcel()) return QStringLiteral("Parcel held. Resume from Held list anytime. KOT available on Hold.");
    QString where = seatSuffix(place);
    // The suffix is made to follow other text; here it stands mid-sentence, so " · A" becomes "A"
    // and the text reads "Held on seat A. Open Floor to resume."
    if (where.startsWith(kSeparator)) where.remove(0, kSeparator.size());
    return QStringLiteral("Held on seat ") + where + QStringLiteral(". Open Floor to resume.");
}

bool seatFree(const Json &seat, const std::set<int64_t> &heldSeatIds) {
    const std::optional<int64_t> id = json_util::asInt(json_util::get(seat, "id"));
    // Without an id the seat can neither be compared with the held ids nor be named by a choice.
    if (!id) return false;
    if (heldSeatIds.count(*id)) return false;
    const std::string status = json_util::asText(json_util::get(seat, "status")).value_or("empty");
    if (status == "occupied") return false;
    // Only the value 1 blocks the seat; an absent or unreadable flag reads as 0. The same holds
    // for the mirror flag below.
    if (json_util::asInt(json_util::get(seat, "covers_entire_table")).value_or(0) == 1) return false;
    if (json_util::asInt(json_util::get(seat, "is_table_bill_mirror")).value_or(0) == 1) return false;
    return json_util::get(seat, "held_server_id").is_null();
}

std::vector<SeatChoice> pickerEntries(const std::vector<Json> &tables, const std::vector<Json> &seats,
                                      const std::set<int64_t> &heldSeatIds) {
    // Holds pointers into `seats`, valid because that vector is not changed here. Each group keeps
    // the order of `seats`, which decides the seat a whole-table entry is placed on.
    std::map<int64_t, std::vector<const Json *>> byTable;
    for (const Json &seat : seats)
        if (auto table = json_util::asInt(json_util::get(seat, "floor_table_id"))) byTable[*table].push_back(&seat);

    std::vector<SeatChoice> tableEntries, seatEntries;
    for (const Json &table : tables) {
        const std::optional<int64_t> tableId = json_util::asInt(json_util::get(table, "id"));
        if (!tableId) continue;
        const auto found = byTable.find(*tableId);
        // Also protects the steps below: allFree starts as true, and front() needs at least one
        // seat.
        if (found == byTable.end() || found->second.empty()) continue;
        const std::vector<const Json *> &its = found->second;
        QString name = text(json_util::get(table, "name"));
        if (json_util::get(table, "name").is_null()) name = QStringLiteral("Table");

        bool allFree = true;
        // With seats A and B both free, T1 yields a table entry and two seat entries; with B
        // occupied, only "T1 · A" remains.
        for (const Json *seat : its) allFree = allFree && seatFree(*seat, heldSeatIds);
        if (allFree) {
            // seatFree has already required an id of every seat here, so the 0 is never used.
            const std::optional<int64_t> first = json_util::asInt(json_util::get(*its.front(), "id"));
            tableEntries.push_back(SeatChoice{true, name, first.value_or(0), true, tableId, name});
        }
        for (const Json *seat : its) {
            if (!seatFree(*seat, heldSeatIds)) continue;
            QString seatName = text(json_util::get(*seat, "label"));
            if (seatName.isEmpty()) seatName = text(json_util::get(*seat, "name"));
            if (seatName.isEmpty()) seatName = QStringLiteral("Seat");
            seatEntries.push_back(SeatChoice{false, name + kSeparator + seatName,
                                             json_util::asInt(json_util::get(*seat, "id")).value_or(0), false,
                                             std::nullopt, std::nullopt});
        }
    }
    // The picker shows the whole tables under their own heading, before the seats.
    std::vector<SeatChoice> entries = std::move(tableEntries);
    entries.insert(entries.end(), seatEntries.begin(), seatEntries.end());
    return entries;
}

std::optional<int> storedTaxModeOverride(const Json &object, int64_t productMode) {
    const std::optional<int64_t> mode = json_util::asInt(json_util::get(object, "tax_mode"));
    // The range is checked before the narrowing to int. For a product of mode 1, a stored 2 comes
    // back as 2, while a stored 1 or 3 gives none.
    if (mode && *mode >= 0 && *mode <= 2 && *mode != productMode) return static_cast<int>(*mode);
    return std::nullopt;
}

CartLine resumedLine(const Json &object, const LocalProduct *product, int64_t storeId) {
    const Json &idValue = json_util::get(object, "product_id");
    if (!idValue.is_number_integer()) throw std::invalid_argument("a held line has no product id");
    const int64_t productId = idValue.get<int64_t>();
    const std::optional<double> storedPrice = real(json_util::get(object, "unit_price"));

    CartLine line;
    if (product) {
        // Copied, so the line no longer depends on the caller's pointer.
        line.product = *product;
    } else {
        // Its tax mode stays at the default of LocalProduct, and the stored mode is compared with
        // that default further down.
        LocalProduct stand;
        stand.id = productId;
        stand.storeId = storeId;
        const std::optional<std::string> name = json_util::asText(json_util::get(object, "product_name"));
        stand.name = name.value_or("Product #" + std::to_string(productId));
        const Json &sku = json_util::get(object, "product_sku");
        if (!sku.is_null()) stand.sku = json_util::asText(sku);
        stand.price = storedPrice.value_or(0.0);
        line.product = std::move(stand);
    }
    line.qty = real(json_util::get(object, "qty")).value_or(1.0);
    // The stored price wins over the catalog: held at 90 and now listed at 100, the line resumes
    // at 90. A stored 0 counts as a price as well.
    line.unitPrice = storedPrice ? *storedPrice : line.product.price.value_or(0.0);
    line.taxId = json_util::asInt(json_util::get(object, "selected_tax_id"));
    line.taxRate = real(json_util::get(object, "tax_rate"));
    // Must follow the assignment of line.product, whose tax mode it compares with.
    line.taxModeOverride = storedTaxModeOverride(object, line.product.taxMode);
    const std::optional<std::string> unit = json_util::asText(json_util::get(object, "unit_name"));
    line.unitName = unit ? QString::fromStdString(*unit) : QStringLiteral("Pcs");
    line.discountPercent = real(json_util::get(object, "discount_percent")).value_or(0.0);
    line.discountAmount = real(json_util::get(object, "discount_amount")).value_or(0.0);
    pos_cart_document::restoreOption(object, line, product != nullptr);
    return line;
}

} // namespace pos_hold_rules

#pragma once
// What a unit dialog reads from its three fields and sends: the decimal places as a whole
// number, the check record of the named-item check and the `unit.upsert` payload. No
// screen: the units page and the product editor's unit dialog both build on it.
#include "core/utils/json.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace unit_payload {

// The texts of the symbol, formal name and decimal places fields.
struct UnitTexts {
    QString symbol;
    QString formalName;
    QString decimalPlaces;
};

// The fields' first texts: the row's `name`, `full_name` and `decimal_places` (empty,
// empty and "0" for a new unit or a missing value).
UnitTexts textsOf(const std::optional<Json> &row);

// The trimmed text as a whole decimal number (a sign allowed); 0 for anything else,
// "2.5", "abc", the empty text and numbers beyond 64 bits included.
int64_t readWholeNumber(const QString &text);

// {id (editing only), name, full_name, decimal_places}: what the named-item check reads.
Json checkRecord(const std::optional<Json> &row, const UnitTexts &texts);

// `unit.upsert`: {id (editing only), name, full_name, decimal_places, product_count 0
// (adding only)}, in the order the marketplace reads it.
Json upsertPayload(const std::optional<Json> &row, const UnitTexts &texts);

// Both the trimmed symbol and the trimmed formal name are set.
bool savable(const UnitTexts &texts);

} // namespace unit_payload

#pragma once
// One-line texts of the sale screen's addresses and of saved address maps.
#include "core/utils/json.h"
#include "features/store/pos/bill/pos_records.h"

#include <QString>

namespace pos_address_text {

// "name · phone — line one, line two, city, state code, pincode" without the blank parts.
QString oneLine(const PosAddressModel &address);
// "name · Default · ID 7 — line one, line two, city, state code, zip code" of a saved map.
QString savedOneLine(const Json &saved);
// The printed line: name, phone, lines, city, "state (code)", pincode, country.
QString printableLine(const PosAddressModel &address);
// The grey text of a customer without a saved address at hand: "No default address",
// or "3 saved — load by ID".
QString savedCountHint(int64_t savedAddressCount);
// The hover text of the delivery icon: "Delivery: name — line one, city".
QString deliveryHint(const PosAddressModel &delivery);
// The mobile digits of a typed text: every character but 0-9 dropped.
QString digitsOf(const QString &text);

} // namespace pos_address_text

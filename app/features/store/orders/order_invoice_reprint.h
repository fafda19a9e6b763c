#pragma once
// The reprint of an order's invoice without a screen: the order completed from the
// server's invoice detail and the customer's saved address, its addresses read and
// written as text, and every value of the invoice document worked out from it.
#include "core/utils/json.h"
#include "data/api/api_response.h"
#include "features/store/pos/print/pos_receipt_helper.h"
#include "features/store/pos/print/pos_sale_invoice.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

namespace order_invoice {

// ---- Addresses: a map holding name, line_one (else line, else address), line_two
// (else line_three), city, state, state_code, zip_code (else zipcode, else pincode) and
// country.

// A copy of a map; a text that is not blank and holds a JSON object, that object;
// anything else none.
std::optional<Json> asAddressMap(const Json &value);
// A street line or a city that is not blank.
bool addressHasStreet(const std::optional<Json> &address);
// The street, second line, city, "state (code)", postal code and country that are not
// empty, each trimmed, joined with ", "; empty for none.
QString formatOrderAddress(const std::optional<Json> &address);

// ---- Completion of the order.

// The order being completed, with the billing and delivery addresses found so far.
struct Enrichment {
    Json order;
    std::optional<Json> billing;
    std::optional<Json> delivery;

    static Enrichment start(const Json &order);
};

// What the invoice-detail request names: the website id when it is 1 or more, and the
// trimmed client_uuid, else pos_bill_id (none when empty).
struct DetailKeys {
    std::optional<int64_t> orderId;
    std::optional<std::string> localKey;
};
DetailKeys detailKeys(const Json &order);

// An ok reply with data: its addresses replace those found, and twelve keys it holds
// with a value overwrite the order's. Anything else changes nothing.
void enrichFromDetail(Enrichment &e, const ApiResponse &reply);
// The digits of the customer's phone when the billing address has no street and at
// least 8 digits remain; else none (no lookup).
std::optional<std::string> lookupDigits(const Enrichment &e);
// A found customer whose default address has a street: that address bills, and
// delivers when nothing else does.
void enrichFromLookup(Enrichment &e, const ApiResponse &reply);
// The addresses written into the order; a missing delivery address is the billing one.
Json finish(Enrichment e);
// Whether the completed order goes back to the record store (its id is a number).
bool storable(const Json &order);

// ---- The document.

// "Store Pick Up" for delivery type 1 (also absent, unreadable or "1"), else "Home Delivery".
QString deliveryTypeText(const Json &order);
// The order view link: origin + "/account/orders?search=" + the id as a query value.
QString orderViewUrl(const std::string &baseOrigin, const QString &id);

// Every argument of the invoice print flow for the completed order.
ReceiptDocumentArgs buildReprintArgs(const Json &order, const pos_sale_invoice::PrintContext &context);

} // namespace order_invoice

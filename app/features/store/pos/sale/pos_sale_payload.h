#pragma once
// The "pos.create" change record of a placed sale, built from the bill and the screen's
// fields without touching either. Its keys, their order and their types are what the
// outbox stores and the server reads; whole reals stay reals (100.0).
#include "core/utils/json.h"
#include "features/store/pos/bill/pos_cart_line.h"
#include "features/store/pos/bill/pos_records.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class PosSaleModel;

namespace pos_sale_payload {

// What the record takes from the screen besides the bill.
struct SaleFields {
    QString billNumber;                     // client_uuid and pos_bill_id
    std::optional<int64_t> cashierShiftId;  // sent only above 0
    std::optional<int64_t> handshakeId;     // sent only above 0
    QString saleChannel = QStringLiteral("retail");
    std::optional<Json> buyerStore;  // sent only on a wholesale sale
    QString buyerGstin;              // as typed
    bool autoImport = false;
    bool sameAsBilling = true;
    bool markAsDelivered = true;
    QString customerName;  // the customer-name field as typed
    QString phone;         // the mobile field as typed
    QString orderNote;     // as typed
    std::string createdAt; // local time of placing, time_text::localIso
};

// The trimmed customer-name field, else "Walk-in Customer".
QString saleCustomerName(const QString &field);

// A split's method as the server records it: the typed name of a "Custom" split (else
// "Custom"), any other split's method.
QString sentMethod(const PaymentSplit &split);
// {"method", "amount"} of every split above half a paisa, in order.
Json sentSplits(const std::vector<PaymentSplit> &splits);

// The fifteen keys of one cart line.
Json itemOf(const CartLine &line);

// The billing map: the full address map, or for an empty address the reduced one
// (name, phone when given, then the address's country and state).
Json billingMap(const PosAddressModel &billing, const QString &customerName, const QString &phone);

// The whole record, twenty-eight keys, the conditional ones left out when they fail.
Json buildPosCreate(const PosSaleModel &bill, const SaleFields &fields);

} // namespace pos_sale_payload

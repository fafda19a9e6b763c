#pragma once
// What one row of the orders table shows of an order, worked out without a screen: the
// values the cells read, the status colour, the saved column choice and the address of
// the order on the store dashboard.
#include "core/utils/json.h"
#include "features/store/orders/orders_query.h"

#include <QRgb>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace order_table {

// The column keys the table shows: the search's keys and the detail box's.
namespace col {
using namespace orders_query::key;
inline const QString orderDetail = QStringLiteral("Order_Detail");
} // namespace col

// The thirteen keys in display order, and the eleven shown at first.
const std::vector<QString> &columnKeys();
const std::vector<QString> &defaultVisibleCols();

// An amount or count key: a number, or a text that reads as one once trimmed; anything
// else (null, a word, an object) counts as absent.
std::optional<double> readAmount(const Json &map, const char *key);

// A sale of this counter as the marketplace hands it back holds the sale's own keys
// (summary, payments, mark_as_delivered, pos_bill_id) without the order's: the missing
// grand_total, amount_paid, status and checkout_type are read from those. A key the
// order has is kept; other orders come back unchanged.
Json withCounterSaleFigures(Json order);

struct OrderRowValues {
    std::optional<QString> websiteOrderId;
    QString localBillKey;  // pos_bill_id, else client_uuid, else empty
    QString statusText;    // status, else order_status, else "Placed"
    QString channelText;   // checkout_type, else chackout_type_1, else "POS"
    QString customerName;
    QString customerPhone;
    double grandTotal = 0;
    double amountPaid = 0;
    double amountPending = 0;
    double amountRefunded = 0;
    double refundPending = 0;
    QString paymentStatus;
    int64_t itemCount = 0;
    double weight = 0;
    double subtotal = 0;
    double packaging = 0;
    double deliveryCharge = 0;
    // Narrower than the search's shipping label: only delivery_method (else
    // delivery_type) given as the number 2, or delivery_method as the text "2".
    bool homeDelivery = false;
    QString paymentMethodText;
    bool created = false;  // the sale the marketplace refused
    QString timeText;      // "05 Mar, 02:30 PM" in local time, or empty
    QString creatorText;   // for a POS order: created_by_label, else creator_name, else "—"
    bool posChannel = false;

    static OrderRowValues from(const Json &order);
};

// The colour of a status text, any letter case.
QRgb statusInk(const QString &status);

// "₹" and the amount with two decimals, no digit grouping.
QString money(double amount);
// The first character upper-cased, the rest lower-cased.
QString capitalised(const QString &text);
// "1 Item", "0 Items", "2 Items (2.50 K.G.)".
QString itemCountText(int64_t count, double weight);

// The saved column choice as stored (a JSON array of keys as one text): none or "" gives
// the defaults; a list gives its known keys in its order ("Delivery_Method" read as
// "Shipping_Type"), possibly none; anything else gives none, i.e. no change.
std::optional<std::vector<QString>> decodeVisibleCols(const std::optional<std::string> &stored);
// The text saved for a choice.
std::string encodeVisibleCols(const std::vector<QString> &keys);

// The order on the store dashboard: base origin + "/StoreDashboard/<store>/Orders" with
// page, take, operator, search, col and action_order, the id encoded as a query value.
std::string orderActionUrl(const std::string &baseOrigin, int64_t storeId, const std::string &websiteOrderId);

} // namespace order_table

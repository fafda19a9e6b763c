#pragma once
// What the orders page computes from the store's order records without a screen: the
// search and sort text of an order per column, the search rule, the status cards and
// their counts, the server's counts, and the order the table lists them in.
#include "core/utils/json.h"
#include "core/widgets/table/table_maker.h"
#include "data/api/api_response.h"

#include <QDate>
#include <QRgb>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace orders_query {

// Card key to count, as the server or the page holds them.
using Counts = std::map<QString, int64_t>;

// The column keys the page's search and sort name.
namespace key {
inline const QString buyer = QStringLiteral("Buyer");
inline const QString type = QStringLiteral("Type");
inline const QString orderId = QStringLiteral("Order_Id");
inline const QString orderStatus = QStringLiteral("Order_Status");
inline const QString itemCount = QStringLiteral("Item_Count");
inline const QString subtotal = QStringLiteral("Subtotal");
inline const QString deliveryCharges = QStringLiteral("Delivery_Charges");
inline const QString total = QStringLiteral("Total");
inline const QString deliveryMethod = QStringLiteral("Delivery_Method");
inline const QString shippingType = QStringLiteral("Shipping_Type");
inline const QString paymentMethod = QStringLiteral("Payment_Method");
inline const QString amountPaid = QStringLiteral("Amount_Paid");
inline const QString amountPending = QStringLiteral("Amount_Pending");
inline const QString amountRefunded = QStringLiteral("Amount_Refunded");
inline const QString refundPending = QStringLiteral("Refund_Pending");
inline const QString paymentStatus = QStringLiteral("Payment_Status");
inline const QString createdAt = QStringLiteral("Created_At");
inline const QString creator = QStringLiteral("Creator");
} // namespace key

// The text of a value: a text as it is, a number as JSON writes it (120, 120.5, 100.0);
// none for a missing key or null.
std::optional<QString> valueText(const Json &order, const char *name);

// `checkout_type`, else `chackout_type_1`, else empty; lower-cased.
QString channel(const Json &order);
// `status`, else `order_status`, else empty; lower-cased.
QString state(const Json &order);
// "Self Pickup" or "Home Delivery".
QString shippingLabel(const Json &order);
// The search and sort text of an order for a column key; an unknown key gives "".
QString fieldValue(const Json &order, const QString &column);

// The search text as the column reads it: trimmed, "failed…" as "created", and so on.
QString normalizeSearchNeedle(const QString &column, const QString &search);
// Whether an order whose field text is `field` passes the search `search` (the applied
// text, not yet normalised) on `column` with operator `op`.
bool matchOperator(const QString &field, const QString &search, const QString &column, const QString &op);

// What matchOperator reads of each side, read once: the lowered, trimmed text (the
// search's normalised first), its number with the other characters stripped and, on
// Created_At, the calendar day. The page keeps a field's per order and search column.
struct MatchSide {
    QString text;
    std::optional<double> number;
    std::optional<QDate> day;
};
MatchSide fieldSide(const QString &field, const QString &column);
MatchSide searchSide(const QString &search, const QString &column);
// matchOperator on sides read beforehand: the same answer for the same texts.
bool matchSides(const MatchSide &field, const MatchSide &search, const QString &column, const QString &op);

// The calendar day a date-time text names as written (its own offset, no conversion);
// none when it is not a date-time.
std::optional<QDate> calendarDay(const QString &text);
// The instant a date-time text names, in milliseconds since the epoch (a text without an
// offset is local time); none when it is not a date-time.
std::optional<int64_t> instantMs(const QString &text);
// The text with every character but the digits, the point and the hyphen removed, as a
// decimal number; none when that is empty or no number.
std::optional<double> strippedNumber(const QString &text);

// ---- Status cards.

struct OrderStatusCard {
    QString key;
    QString label;
    QRgb color;
    int64_t count = 0;
};
// The fifteen cards in strip order, counts 0.
const std::vector<OrderStatusCard> &cardDefinitions();
// The server's count for the key when it has one, else the local count.
int64_t statCount(const QString &cardKey, const Counts &server, const std::vector<Json> &records);
// The cards with their counts.
std::vector<OrderStatusCard> statusCards(const Counts &server, const std::vector<Json> &records);
// 88 pixels for a label of at most 10 characters, else 118.
int cardWidth(const QString &label);
// Whether an order passes the card filter `cardKey`.
bool passesStatusFilter(const Json &order, const QString &cardKey);

// The counts of a reply of the order-stats endpoint: its data's `orders` map, each value
// an integer (a number truncated, a text holding an integer read, anything else 0); a
// failed reply, no data or no map keeps `current`.
Counts parseServerStats(const ApiResponse &reply, const Counts &current);

// ---- Order of the table.

// The key an order sorts by on an orderable column: the empty text first, then texts
// that read as numbers (by number), then for Order_Id the website id (else id) as a
// number, then the other texts lower-cased. "D" reverses the whole order.
table_maker::SortKey sortKey(const Json &order, const QString &column);

struct Query {
    QString statusKey = QStringLiteral("all");
    QString search;        // applied, trimmed
    QString searchColumn;  // the column the search reads
    QString op = table_maker::op::like;
    QString sortColumn;    // empty: newest created_at first
    QString sortDirection = QStringLiteral("D");
};
// The orders that pass the status filter and the search, in the table's order.
std::vector<const Json *> filteredOrders(const std::vector<Json> &records, const Query &query);
// As filteredOrders, counting only.
int filteredCount(const std::vector<Json> &records, const Query &query);

} // namespace orders_query

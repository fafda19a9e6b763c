/*
 * Turns an order's JSON into the texts, amounts and colours of its table row.
 * withCounterSaleFigures fills the gaps of a counter sale under the ordinary keys, so that
 * OrderRowValues::from can read it like other orders. readAmount is the common reader for numbers
 * and decides what counts as an amount, here and in the invoice reprint. columnKeys gives the
 * column order and is also the list of names that decodeVisibleCols accepts from the stored
 * choice. The functions keep no state beyond the two constant column lists.
 */
#include "features/store/orders/order_row_values.h"

#include "data/api/form_encoding.h"
#include "features/session/website_address.h"
#include "features/store/orders/orders_query.h"
#include "features/store/pos/settings/pos_bill_id_service.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace order_table {

namespace {

// Keys are tried in order, and the fallback is used only when valueText yields nothing for each of
// them.
QString textOr(const Json &order, std::initializer_list<const char *> keys, const QString &fallback) {
    for (const char *k : keys)
        if (auto t = orders_query::valueText(order, k)) return *t;
    return fallback;
}

// A zero counts as found: {"grand_total": 0, "total": 50} gives 0, not 50.
std::optional<double> firstAmount(const Json &map, std::initializer_list<const char *> keys) {
    for (const char *k : keys)
        if (auto v = readAmount(map, k)) return v;
    return std::nullopt;
}

// Accepts the number 2 in whole or decimal form, but not the text "2".
bool isNumberTwo(const Json &v) { return v.is_number() && v.get<double>() == 2.0; }

// The last update is preferred. A time that is missing or cannot be read passes the turn to
// created_at, and the text is empty when neither works.
QString timeTextOf(const Json &order) {
    for (const char *k : {"updated_at", "created_at"}) {
        const auto text = orders_query::valueText(order, k);
        if (!text) continue;
        if (const auto ms = orders_query::instantMs(*text)) {
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(*ms).toLocalTime();
            return QLocale(QLocale::English).toString(at, QStringLiteral("dd MMM, hh:mm AP"));
        }
    }
    return {};
}

// A map, or a text holding one (through the lenient reader); else an empty map.
Json counterSaleMap(const Json &value) {
    if (value.is_object()) return value;
    if (value.is_string()) {
        Json parsed = json_util::parseLenient(value.get<std::string>());
        if (parsed.is_object()) return parsed;
    }
    return Json::object();
}

// The sum of the payment rows' amounts (a list of {method, amount} or a map from method
// to amount); none when no row holds an amount.
std::optional<double> counterSalePaid(const Json &value) {
    // Works on a copy, because a text value is replaced by what it parses to.
    Json rows = value;
    if (rows.is_string()) rows = json_util::parseLenient(rows.get<std::string>());
    // The sum stays none until a first amount is read, which keeps "nothing recorded" apart from
    // "paid 0". Rows of "50" and 25.5 give 75.5, a lone row of 0 gives 0, and an empty list gives
    // none.
    std::optional<double> sum;
    const auto add = [&](std::optional<double> v) {
        if (v) sum = sum.value_or(0) + *v;
    };
    if (rows.is_array()) {
        for (const Json &row : rows)
            if (row.is_object()) add(readAmount(row, "amount"));
    } else if (rows.is_object()) {
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            // Wrapped in a map so that readAmount applies the same rules to a bare value.
            Json one = Json::object();
            one["amount"] = it.value();
            add(readAmount(one, "amount"));
        }
    }
    return sum;
}

// A key that is present but holds null counts as absent too.
bool keyAbsent(const Json &order, const char *key) { return json_util::get(order, key).is_null(); }

} // namespace

// Fills only what is absent and never overwrites. For example, pos_bill_id "B7" with a summary of
// net_payable 90 and paid_now 40 gains grand_total 90, amount_paid 40, status "delivered" and
// checkout_type "POS".
Json withCounterSaleFigures(Json order) {
    // pos_bill_id is the mark of a counter sale; an order without it is returned unchanged.
    if (!order.is_object() || keyAbsent(order, "pos_bill_id")) return order;
    const Json summary = counterSaleMap(json_util::get(order, "summary"));
    const std::optional<double> net = readAmount(summary, "net_payable");
    if (keyAbsent(order, "grand_total") && keyAbsent(order, "total") && net) order["grand_total"] = *net;
    if (keyAbsent(order, "amount_paid")) {
        std::optional<double> paid = readAmount(summary, "paid_now");
        // The payment rows are added up only when the summary has no paid_now. If they hold no
        // amount either, amount_paid stays absent, and OrderRowValues::from then takes the grand
        // total as paid.
        if (!paid) paid = counterSalePaid(json_util::get(order, "payments"));
        if (paid) order["amount_paid"] = *paid;
    }
    if (keyAbsent(order, "status") && keyAbsent(order, "order_status")) {
        const Json &marked = json_util::get(order, "mark_as_delivered");
        // Only an explicit false gives "placed"; a missing flag or one of another type counts as
        // delivered.
        order["status"] = marked.is_boolean() && !marked.get<bool>() ? "placed" : "delivered";
    }
    if (keyAbsent(order, "checkout_type")) order["checkout_type"] = "POS";
    return order;
}

// The order of this list is also that of the default columns, and a key missing from it is dropped
// by decodeVisibleCols.
const std::vector<QString> &columnKeys() {
    static const std::vector<QString> keys{col::buyer,          col::type,          col::orderId,
                                           col::orderStatus,    col::orderDetail,   col::shippingType,
                                           col::paymentMethod,  col::amountPaid,    col::amountPending,
                                           col::amountRefunded, col::refundPending, col::paymentStatus,
                                           col::creator};
    return keys;
}

// Derived from columnKeys, so a column added there is shown by default: at present 11 of the 13,
// without buyer and creator.
const std::vector<QString> &defaultVisibleCols() {
    static const std::vector<QString> keys = [] {
        std::vector<QString> out;
        for (const QString &k : columnKeys())
            if (k != col::buyer && k != col::creator) out.push_back(k);
        return out;
    }();
    return keys;
}

// Reads " 12.50 " as 12.5. An empty text, "12 kg", "1,200" and a boolean give none, which lets
// callers choose their own fallback.
std::optional<double> readAmount(const Json &map, const char *key) {
    const Json &v = json_util::get(map, key);
    if (v.is_number()) {
        const double d = v.get<double>();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    if (v.is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&ok);
        if (ok && std::isfinite(d)) return d;
    }
    return std::nullopt;
}

// Reads the order without changing it. Missing values get display defaults, such as "Placed",
// "Walk-in" and 0.
OrderRowValues OrderRowValues::from(const Json &order) {
    OrderRowValues r;
    if (const auto web = PosBillIdService::realWebsiteOrderId(order)) r.websiteOrderId = QString::fromStdString(*web);
    r.localBillKey = textOr(order, {"pos_bill_id", "client_uuid"}, QString());
    r.statusText = textOr(order, {"status", "order_status"}, QStringLiteral("Placed"));
    r.channelText = textOr(order, {"checkout_type", "chackout_type_1"}, QStringLiteral("POS"));
    r.customerName = textOr(order, {"customer_name"}, QStringLiteral("Walk-in"));
    r.customerPhone = textOr(order, {"customer_phone"}, QString());
    r.grandTotal = firstAmount(order, {"grand_total", "total"}).value_or(0);
    // With no recorded payment the order shows as fully paid, matching the 0 pending on the next
    // line.
    r.amountPaid = readAmount(order, "amount_paid").value_or(r.grandTotal);
    r.amountPending = readAmount(order, "amount_pending").value_or(0);
    r.amountRefunded = readAmount(order, "amount_refunded").value_or(0);
    r.refundPending = readAmount(order, "refund_pending").value_or(0);
    r.paymentStatus = textOr(order, {"payment_status"}, QString());

    const Json &items = json_util::get(order, "items");
    // An items list is counted directly, even when it is empty; product_count is used only when
    // items is not a list, with its fraction cut off.
    if (items.is_array()) r.itemCount = int64_t(items.size());
    else if (const auto n = readAmount(order, "product_count")) r.itemCount = int64_t(std::trunc(*n));

    const Json &summaryValue = json_util::get(order, "summary");
    const Json summary = summaryValue.is_object() ? summaryValue : Json::object();
    r.weight = readAmount(order, "order_weight").value_or(readAmount(summary, "order_weight").value_or(0));
    // The subtotal is the summary's taxable figure, else the order's own subtotal, else the grand
    // total.
    r.subtotal = summaryValue.is_object() && readAmount(summary, "taxable")
                     ? *readAmount(summary, "taxable")
                     : readAmount(order, "subtotal").value_or(r.grandTotal);
    r.packaging = readAmount(summary, "packaging_cost").value_or(0);
    r.deliveryCharge =
        readAmount(summary, "delivery_charges").value_or(readAmount(order, "delivery_charges").value_or(0));

    const Json &method = json_util::get(order, "delivery_method");
    // delivery_method decides whenever it is present, as the number 2 or the text "2".
    // delivery_type is looked at only when the method is missing or null.
    if (!method.is_null()) r.homeDelivery = isNumberTwo(method) || (method.is_string() && method.get<std::string>() == "2");
    else r.homeDelivery = isNumberTwo(json_util::get(order, "delivery_type"));

    const Json &payments = json_util::get(order, "payments");
    if (payments.is_array() && !payments.empty()) {
        QStringList methods;
        for (const Json &p : payments) {
            // An entry may be a map with a method or the bare method itself: ["cash", "upi"] gives
            // "cash+upi".
            const Json &m = p.is_object() ? json_util::get(p, "method") : p;
            methods << QString::fromStdString(json_util::asText(m).value_or(""));
        }
        r.paymentMethodText = methods.join(QLatin1Char('+'));
    } else {
        r.paymentMethodText = textOr(order, {"payment_method"}, QString());
    }
    r.created = r.statusText.toLower() == QLatin1String("created");
    r.timeText = timeTextOf(order);
    r.posChannel = r.channelText.toUpper() == QLatin1String("POS");
    r.creatorText = textOr(order, {"created_by_label", "creator_name"}, QStringLiteral("\u2014"));
    return r;
}

QRgb statusInk(const QString &status) {
    // Lower-cased first, so "Placed" and "placed" get the same ink.
    const QString s = status.toLower();
    if (s == QLatin1String("delivered") || s == QLatin1String("completed")) return 0xFF388E3C;
    if (s == QLatin1String("cancelled") || s == QLatin1String("created") || s == QLatin1String("rejected"))
        return 0xFFD32F2F;
    if (s == QLatin1String("placed") || s == QLatin1String("accepted") || s == QLatin1String("packed") ||
        s == QLatin1String("shipped"))
        return 0xFF1565C0;
    if (s == QLatin1String("hold")) return 0xFFEF6C00;
    // Any status not listed above, the empty one included, is drawn in dark grey.
    return 0xFF424242;
}

// Two decimals and no thousands separators: 1234.5 becomes the rupee sign followed by 1234.50.
QString money(double amount) { return QStringLiteral("\u20B9") + QString::number(amount, 'f', 2); }

// The rest of the text is lower-cased as well, so "HOME DELIVERY" becomes "Home delivery".
QString capitalised(const QString &text) {
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1).toLower();
}

// For example, 3 and 1.25 give "3 Items (1.25 K.G.)", while 1 and 0 give "1 Item".
QString itemCountText(int64_t count, double weight) {
    QString t = QString::number(count) + (count == 1 ? QStringLiteral(" Item") : QStringLiteral(" Items"));
    if (weight > 0) t += QStringLiteral(" (") + QString::number(weight, 'f', 2) + QStringLiteral(" K.G.)");
    return t;
}

// Has three outcomes: nothing stored gives the defaults, text that is not a JSON list gives none,
// and a list gives its known keys. A stored "[]" therefore means no columns, not the defaults.
std::optional<std::vector<QString>> decodeVisibleCols(const std::optional<std::string> &stored) {
    if (!stored || stored->empty()) return defaultVisibleCols();
    const Json decoded = json_util::decodeLimited(*stored);
    if (decoded.is_discarded() || !decoded.is_array()) return std::nullopt;
    const std::vector<QString> &known = columnKeys();
    std::vector<QString> out;
    for (const Json &entry : decoded) {
        QString key = QString::fromStdString(json_util::asText(entry).value_or(""));
        // This name is taken as another one for the shipping column. The change must come before
        // the check against the known keys, which would otherwise drop it.
        if (key == QLatin1String("Delivery_Method")) key = col::shippingType;
        if (std::find(known.begin(), known.end(), key) == known.end()) continue;
        // A repeated key keeps its first place, also when the repeat comes from the renamed entry.
        if (std::find(out.begin(), out.end(), key) == out.end()) out.push_back(key);
    }
    return out;
}

// The counterpart of decodeVisibleCols. An empty choice is written as "[]" and not as empty text,
// which would be read back as the defaults.
std::string encodeVisibleCols(const std::vector<QString> &keys) {
    Json list = Json::array();
    for (const QString &k : keys) list.push_back(k.toStdString());
    return list.dump();
}

// The website order id goes into the query twice, as the search text and as action_order. The
// finished query is attached to the Orders path before the store's dashboard path and the origin
// are put in front.
std::string orderActionUrl(const std::string &baseOrigin, int64_t storeId, const std::string &websiteOrderId) {
    const std::string query = form_encoding::encode({{"page", "1"},
                                                     {"take", "10"},
                                                     {"operator", "equals"},
                                                     {"search", websiteOrderId},
                                                     {"col", "Order_Id"},
                                                     {"action_order", websiteOrderId}});
    return website_address::join(baseOrigin, website_address::storeDashboardPath(storeId, "/Orders?" + query));
}

} // namespace order_table

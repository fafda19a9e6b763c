/*
 * Works out the arguments for printing an existing order's invoice again, starting from the
 * order's JSON. An Enrichment travels through the completion steps: start reads the addresses the
 * order holds, enrichFromDetail lays a server reply over them, enrichFromLookup fills in a
 * customer's default address, and finish writes the result back into the order. lookupDigits
 * judges the billing address found so far, so it belongs after the detail reply has been applied.
 * buildReprintArgs then reads the completed order together with the print context and sends no
 * requests itself. Maps and lists that arrive as JSON text are decoded on the way, so both forms
 * end in the same values.
 */
#include "features/store/orders/order_invoice_reprint.h"

#include "data/api/form_encoding.h"
#include "features/session/website_address.h"
#include "features/store/orders/order_row_values.h"
#include "features/store/orders/orders_query.h"
#include "features/store/pos/settings/pos_bill_id_service.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <cmath>

namespace order_invoice {

namespace {

// A money figure this small counts as nothing.
constexpr double kCent = 0.005;

using order_table::readAmount;

// A value that asText cannot read becomes an empty string here, so use firstText where "no value"
// must be told apart from "empty".
QString text(const Json &map, const char *key) {
    return QString::fromStdString(json_util::asText(json_util::get(map, key)).value_or(""));
}

// The first key that asText can read wins, with no test for blank text; firstFilled is the variant
// that passes over blanks.
std::optional<QString> firstText(const Json &map, std::initializer_list<const char *> keys) {
    for (const char *k : keys)
        if (auto t = json_util::asText(json_util::get(map, k))) return QString::fromStdString(*t);
    return std::nullopt;
}

std::optional<QString> unlessEmpty(const QString &s) { return s.isEmpty() ? std::nullopt : std::optional(s); }

// The first of the keys whose text is not blank, trimmed; empty when none is.
QString firstFilled(const Json &map, std::initializer_list<const char *> keys) {
    for (const char *k : keys) {
        const QString t = text(map, k).trimmed();
        if (!t.isEmpty()) return t;
    }
    return {};
}

// The reply's data, or its nested "data" map.
std::optional<Json> replyData(const ApiResponse &reply) {
    if (!reply.ok || !reply.data || reply.data->is_null()) return std::nullopt;
    // A body such as {"data": {"items": []}} yields the inner map. Without an inner map the outer
    // value is returned whatever its kind, so the callers still check is_object.
    const Json &inner = json_util::get(*reply.data, "data");
    return inner.is_object() ? inner : *reply.data;
}

// A map, or a text holding a JSON value of the wanted kind; none otherwise.
std::optional<Json> decodedText(const Json &value) {
    // Only strings are decoded here. The callers test for a ready map or list first, and check the
    // kind of the decoded value afterwards.
    if (!value.is_string()) return std::nullopt;
    const std::string t = value.get<std::string>();
    if (json_util::trim(t).empty()) return std::nullopt;
    Json d = json_util::decodeLimited(t);
    // A discarded value is the JSON library's mark for text that did not parse; it becomes none,
    // so callers have one failure case to handle.
    if (d.is_discarded()) return std::nullopt;
    return d;
}

// Turns a map from method to amount into payment rows: {"cash": 50, "upi": 0} gives one row with
// method "CASH" and amount 50. The amount is copied in its original form, so a text amount stays
// text.
std::vector<Json> paymentRowsOfMap(const Json &map) {
    std::vector<Json> rows;
    for (auto it = map.begin(); it != map.end(); ++it) {
        // readAmount takes a map and a key, so the bare value is wrapped in a small map to be read
        // by the same rules as other amounts.
        Json holder = Json::object();
        holder["v"] = it.value();
        const double amount = readAmount(holder, "v").value_or(0);
        if (!(amount > kCent)) continue;
        rows.push_back(Json{{"method", QString::fromStdString(it.key()).toUpper().toStdString()}, {"amount", it.value()}});
    }
    return rows;
}

// Rows from a list are passed on unfiltered, while those built from a map have already lost their
// near-zero amounts. buildReprintArgs therefore checks the amounts again.
std::vector<Json> paymentsOf(const Json &value) {
    if (value.is_array()) return std::vector<Json>(value.begin(), value.end());
    if (value.is_object()) return paymentRowsOfMap(value);
    if (const auto d = decodedText(value)) {
        if (d->is_array()) return std::vector<Json>(d->begin(), d->end());
        if (d->is_object()) return paymentRowsOfMap(*d);
    }
    return {};
}

// Gives an empty map instead of none, so that reading a figure from it simply reaches that
// figure's own fallback.
Json summaryOf(const Json &value) {
    if (value.is_object()) return value;
    if (const auto d = decodedText(value); d && d->is_object()) return *d;
    return Json::object();
}

// An unreadable value gives an empty list, which makes buildReprintArgs print a single line for
// the whole order.
Json itemsOf(const Json &value) {
    if (value.is_array()) return value;
    if (const auto d = decodedText(value); d && d->is_array()) return *d;
    return Json::array();
}

int deliveryTypeOf(const Json &order) {
    const Json &v = json_util::get(order, "delivery_type");
    // Either boolean, true or false, counts as type 1 and is settled before the number reader sees
    // it.
    if (v.is_boolean()) return 1;
    return int(json_util::asIntLoose(v).value_or(1));
}

// Fixes the month names and the AM/PM marks to English, whatever locale the system uses.
QLocale english() { return QLocale(QLocale::English); }

} // namespace

// ---- Addresses.

std::optional<Json> asAddressMap(const Json &value) {
    // An empty map counts as found here; addressHasStreet and formatOrderAddress are the ones that
    // treat it as no address.
    if (value.is_object()) return value;
    if (const auto d = decodedText(value); d && d->is_object()) return *d;
    return std::nullopt;
}

// Decides whether an address is good enough to bill to. A city alone passes, so {"city": "Pune"}
// makes lookupDigits return none, while a state or postal code alone does not pass.
bool addressHasStreet(const std::optional<Json> &address) {
    if (!address || !address->is_object() || address->empty()) return false;
    return !firstFilled(*address, {"line_one", "line", "address"}).isEmpty() ||
           !text(*address, "city").trimmed().isEmpty();
}

// For example, line "12 Hill Road", state "Kerala" and state_code "32" give "12 Hill Road, Kerala
// (32)".
QString formatOrderAddress(const std::optional<Json> &address) {
    if (!address || !address->is_object() || address->empty()) return {};
    const Json &a = *address;
    QStringList parts;
    // Empty parts are left out before the join, so a missing field leaves no doubled comma.
    const auto add = [&](const QString &s) {
        if (!s.isEmpty()) parts << s;
    };
    add(firstFilled(a, {"line_one", "line", "address"}));
    add(firstFilled(a, {"line_two", "line_three"}));
    add(text(a, "city").trimmed());
    const QString state = text(a, "state").trimmed();
    const QString code = text(a, "state_code").trimmed();
    // The code is written only beside a state name; a state_code without a state is dropped.
    if (!state.isEmpty()) add(code.isEmpty() ? state : state + QStringLiteral(" (") + code + QLatin1Char(')'));
    add(firstFilled(a, {"zip_code", "zipcode", "pincode"}));
    add(text(a, "country").trimmed());
    return parts.join(QStringLiteral(", "));
}

// ---- Completion.

Enrichment Enrichment::start(const Json &order) {
    Enrichment e;
    // The later steps assign into the order by key, which throws on a list or a number, so
    // anything but a map starts as an empty one.
    e.order = order.is_object() ? order : Json::object();
    e.billing = asAddressMap(json_util::get(e.order, "billing_address"));
    // customer_address stands in for billing only. A missing delivery address stays none, which
    // lets enrichFromLookup or finish fill it.
    if (!e.billing) e.billing = asAddressMap(json_util::get(e.order, "customer_address"));
    e.delivery = asAddressMap(json_util::get(e.order, "delivery_address"));
    return e;
}

DetailKeys detailKeys(const Json &order) {
    DetailKeys k;
    if (const auto web = PosBillIdService::realWebsiteOrderId(order)) {
        // The website id is text and the request wants a number: an id that cannot be read as one,
        // or is below 1, leaves orderId unset.
        if (const auto id = json_util::asIntLoose(Json(*web)); id && *id >= 1) k.orderId = id;
    }
    // client_uuid comes first here, whereas buildReprintArgs prefers pos_bill_id for the printed
    // bill number.
    for (const char *key : {"client_uuid", "pos_bill_id"}) {
        if (const auto t = json_util::asText(json_util::get(order, key))) {
            const std::string trimmed = json_util::trim(*t);
            if (!trimmed.empty()) k.localKey = trimmed;
            // The search ends at the first key that has text, even if trimming leaves nothing of
            // it; localKey then stays unset.
            break;
        }
    }
    return k;
}

void enrichFromDetail(Enrichment &e, const ApiResponse &reply) {
    const std::optional<Json> d = replyData(reply);
    if (!d || !d->is_object()) return;
    // The reply's address is read into a local first, so a reply without one keeps the address
    // found earlier.
    std::optional<Json> billing = asAddressMap(json_util::get(*d, "billing_address"));
    if (!billing) billing = asAddressMap(json_util::get(*d, "customer_address"));
    if (billing) e.billing = billing;
    if (auto delivery = asAddressMap(json_util::get(*d, "delivery_address"))) e.delivery = delivery;
    for (const char *key : {"billing_address", "delivery_address", "customer_address", "summary", "payments", "items",
                            "buyer_gstin", "delivery_type", "sale_channel", "website_order_id", "amount_paid",
                            "amount_pending"}) {
        const Json &v = json_util::get(*d, key);
        // Nulls are skipped so that a reply cannot erase what the order already holds. Addresses
        // are copied in the reply's form, possibly as text; finish later replaces them with the
        // decoded maps.
        if (!v.is_null()) e.order[key] = v;
    }
}

// For example, "+91 555-0100" gives "915550100", while "555 010" has six digits and gives none.
std::optional<std::string> lookupDigits(const Enrichment &e) {
    if (addressHasStreet(e.billing)) return std::nullopt;
    std::string digits;
    for (char ch : json_util::asText(json_util::get(e.order, "customer_phone")).value_or(""))
        if (ch >= '0' && ch <= '9') digits += ch;
    if (digits.size() < 8) return std::nullopt;
    return digits;
}

void enrichFromLookup(Enrichment &e, const ApiResponse &reply) {
    const std::optional<Json> d = replyData(reply);
    if (!d || !d->is_object()) return;
    const Json &found = json_util::get(*d, "found");
    // Only a real boolean true counts. The type is tested first because get<bool> throws on other
    // kinds.
    if (!(found.is_boolean() && found.get<bool>())) return;
    const std::optional<Json> a = asAddressMap(json_util::get(*d, "default_address"));
    if (!addressHasStreet(a)) return;
    e.billing = a;
    // A delivery address already found is kept. After this line e.delivery holds a value, which
    // the write to delivery_address below relies on.
    if (!e.delivery) e.delivery = a;
    e.order["billing_address"] = *a;
    e.order["customer_address"] = *a;
    e.order["delivery_address"] = *e.delivery;
}

// Takes its own copy, so the caller's Enrichment changes only if it was moved in. With neither
// address found the order comes back as it was.
Json finish(Enrichment e) {
    if (e.billing) {
        e.order["billing_address"] = *e.billing;
        e.order["customer_address"] = *e.billing;
    }
    if (e.delivery) {
        e.order["delivery_address"] = *e.delivery;
    } else if (e.billing) {
        e.delivery = e.billing;
        e.order["delivery_address"] = *e.delivery;
    }
    // A member of a local object is not moved implicitly on return; std::move spares a copy of the
    // whole order.
    return std::move(e.order);
}

// A text id such as "15" does not qualify.
bool storable(const Json &order) { return json_util::get(order, "id").is_number(); }

// ---- The document.

QString deliveryTypeText(const Json &order) {
    return deliveryTypeOf(order) == 1 ? QStringLiteral("Store Pick Up") : QStringLiteral("Home Delivery");
}

QString orderViewUrl(const std::string &baseOrigin, const QString &id) {
    // The id is a query value: "&" or "#" in it must not change the link.
    return QString::fromStdString(website_address::join(
        baseOrigin, "/account/orders?search=" + form_encoding::encodeComponent(id.toStdString())));
}

// Every value has a fallback, so a sparse order still prints. With just {"id": "7", "total": 120}
// the bill number is "ORD-7", the customer "Walk-in", the single line "Order Item" stands at 120,
// and the payment is CASH 120.
ReceiptDocumentArgs buildReprintArgs(const Json &order, const pos_sale_invoice::PrintContext &context) {
    ReceiptDocumentArgs a;
    // Identity.
    const QString localKey = firstText(order, {"pos_bill_id", "client_uuid"}).value_or(QString());
    const QString billNo = !localKey.isEmpty() ? localKey : QStringLiteral("ORD-") + text(order, "id");
    std::optional<QString> webId;
    if (const auto web = PosBillIdService::realWebsiteOrderId(order); web && !web->empty())
        webId = QString::fromStdString(*web);
    // The website id is shown when there is one, otherwise the bill number; the order view link
    // below follows the same choice.
    const QString shownNumber = webId.value_or(billNo);

    // Plain values.
    const QString invoiceOrigin = firstText(order, {"invoice_origin"}).value_or(QStringLiteral("windows"));
    const QString customerName = firstText(order, {"customer_name"}).value_or(QStringLiteral("Walk-in"));
    const QString customerPhone = firstText(order, {"customer_phone"}).value_or(QString());
    const QString status = firstText(order, {"status", "order_status"}).value_or(QStringLiteral("Placed"));
    const QString buyerGstin = text(order, "buyer_gstin").trimmed();
    const QString channel = firstText(order, {"sale_channel", "checkout_channel"}).value_or(QStringLiteral("retail")).toLower();
    std::optional<double> grand = readAmount(order, "grand_total");
    // A grand_total of 0 is a valid reading and is kept; total is consulted only when grand_total
    // cannot be read.
    if (!grand) grand = readAmount(order, "total");
    const double grandTotal = grand.value_or(0);
    // Without a recorded amount the order counts as paid in full.
    const double amountPaid = readAmount(order, "amount_paid").value_or(grandTotal);
    const double amountPending = readAmount(order, "amount_pending").value_or(0);

    const Json summary = summaryOf(json_util::get(order, "summary"));
    const Json items = itemsOf(json_util::get(order, "items"));
    const std::vector<Json> payments = paymentsOf(json_util::get(order, "payments"));

    // Addresses.
    std::optional<Json> billing = asAddressMap(json_util::get(order, "billing_address"));
    if (!billing) billing = asAddressMap(json_util::get(order, "customer_address"));
    std::optional<Json> delivery = asAddressMap(json_util::get(order, "delivery_address"));
    // Repeats the rule of finish, so an order that did not pass through it still gets a shipping
    // address.
    if (!delivery) delivery = billing;
    const QString billingName =
        (billing ? firstText(*billing, {"name"}) : std::nullopt).value_or(customerName).trimmed();
    // Names fall back in a chain: the delivery address's name, then the billing name, which itself
    // falls back to the customer's name.
    const QString shippingName =
        (delivery ? firstText(*delivery, {"name"}) : std::nullopt).value_or(billingName).trimmed();
    const QString billingText = formatOrderAddress(billing);
    const QString shippingText = formatOrderAddress(delivery);

    // Lines.
    for (const Json &item : items)
        if (item.is_object()) a.items.push_back(ReceiptLineItem::fromMap(item));
    // With no usable item, one line carries the order's total. A product_count of 3 names it "3
    // Items" with quantity 3; a count of 0, 1 or none gives "Order Item" with quantity 1.
    if (a.items.empty() && grandTotal > 0) {
        const auto counted = readAmount(order, "product_count");
        const int64_t count = counted ? int64_t(std::trunc(*counted)) : 1;
        ReceiptLineItem line;
        line.name = count < 2 ? QStringLiteral("Order Item") : QString::number(count) + QStringLiteral(" Items");
        line.qty = double(count < 1 ? 1 : count);
        line.unit = QStringLiteral("Pcs");
        line.unitPrice = grandTotal;
        line.lineTotal = grandTotal;
        line.discountAmount = readAmount(summary, "discount").value_or(0);
        line.discountPercent = 0;
        line.taxableAmount = readAmount(summary, "taxable").value_or(grandTotal);
        line.taxRate = 0;
        line.taxAmount = readAmount(summary, "tax").value_or(0);
        a.items.push_back(line);
    }

    // The order's date.
    QDateTime at = context.now;
    const QString created = text(order, "created_at");
    if (!created.isEmpty()) {
        // The stored instant is turned into local time; a created_at that cannot be read falls
        // back to context.now, as a blank one does.
        const auto ms = orders_query::instantMs(created);
        at = ms ? QDateTime::fromMSecsSinceEpoch(*ms).toLocalTime() : context.now;
    }

    // The store.
    const SellerStore *store = nullptr;
    // The pointer refers into context.stores, so it is valid only while the context lives, which
    // covers this function.
    for (const SellerStore &s : context.stores)
        if (s.id == context.storeId) {
            store = &s;
            break;
        }
    if (store) {
        a.storeName = QString::fromStdString(store->displayName());
        a.gstin = store->gstin ? std::optional(QString::fromStdString(*store->gstin)) : std::nullopt;
        QStringList parts;
        for (const auto &part : {store->addressLine, store->city, store->state, store->country}) {
            const QString t = part ? QString::fromStdString(*part).trimmed() : QString();
            if (!t.isEmpty()) parts << t;
        }
        a.storeAddress = unlessEmpty(parts.join(QStringLiteral(", ")));
    } else {
        // With no matching store only this name is set; the tax number and address keep their
        // defaults.
        a.storeName = QStringLiteral("Zentora Store");
    }

    // Summary figures and payment rows.
    a.totalDiscount = readAmount(summary, "discount").value_or(0);
    a.totalTax = readAmount(summary, "tax").value_or(0);
    // taxable and total_price fall back to the grand total, while the discount, tax, charges and
    // rounding fall back to 0.
    a.taxableAmount = readAmount(summary, "taxable").value_or(grandTotal);
    a.totalPrice = readAmount(summary, "total_price").value_or(grandTotal);
    a.packagingCost = readAmount(summary, "packaging_cost").value_or(0);
    a.deliveryCharges = readAmount(summary, "delivery_charges").value_or(0);
    a.roundOff = readAmount(summary, "round_off").value_or(0);
    for (const Json &p : payments)
        if (p.is_object() && readAmount(p, "amount").value_or(0) > kCent) a.payments.push_back(p);
    // Money paid with no usable payment row is shown as one cash row, so the payments are not
    // blank beside a paid amount.
    if (a.payments.empty() && amountPaid > kCent)
        a.payments.push_back(Json{{"method", "CASH"}, {"amount", amountPaid}});

    // Trailing slashes go because the origin is itself printed as invoiceFrom, besides starting
    // the links below.
    std::string origin = context.baseOrigin;
    while (!origin.empty() && origin.back() == '/') origin.pop_back();

    a.amountPaid = amountPaid;
    a.balanceDue = amountPending;
    a.billNo = billNo;
    a.createdBy = pos_sale_invoice::createdBy(context.user);
    a.customerName = customerName;
    a.customerPhone = unlessEmpty(customerPhone);
    a.invoiceFrom = QString::fromStdString(origin);
    // The channel was lower-cased when read, so "Wholesale" matches too; any other channel prints
    // as POS.
    a.invoiceType = channel == QLatin1String("wholesale") ? QStringLiteral("Wholesale Tax Invoice") : QStringLiteral("POS");
    a.netPayable = grandTotal;
    a.orderId = shownNumber;
    a.orderStatus = status;
    a.storeUrl = QString::fromStdString(website_address::join(origin, website_address::storePagePath(context.storeId)));

    // The contact details come from the context's user, not from the store record, and that one
    // phone serves as both phone and WhatsApp number.
    if (context.user) {
        const auto phone = context.user->phone ? std::optional(QString::fromStdString(*context.user->phone)) : std::nullopt;
        a.storePhone = phone;
        a.storeWhatsapp = phone;
        a.storeEmail = context.user->email ? std::optional(QString::fromStdString(*context.user->email)) : std::nullopt;
    }
    a.websiteOrderId = webId;
    // billNo has the "ORD-" fallback, but posBillId is set only from a key the order really holds.
    a.posBillId = unlessEmpty(localKey);
    a.invoiceOrigin = invoiceOrigin;
    a.customerGstin = unlessEmpty(buyerGstin);
    a.billingName = unlessEmpty(billingName);
    if (!billingText.isEmpty()) {
        a.billingAddress = billingText;
    } else {
        // Without an address text the customer's name and phone, whichever are filled, take its
        // place.
        QStringList who;
        if (!customerName.isEmpty()) who << customerName;
        if (!customerPhone.isEmpty()) who << customerPhone;
        a.billingAddress = unlessEmpty(who.join(QStringLiteral(", ")));
    }
    a.shippingName = unlessEmpty(shippingName);
    a.shippingAddress = unlessEmpty(shippingText);
    a.deliveryType = deliveryTypeText(order);
    // With AP in the format hh runs on the 12-hour clock, so 14:30 prints as "02:30 PM".
    a.orderDateTime = english().toString(at, QStringLiteral("dd MMM yyyy, hh:mm AP"));
    a.orderViewUrl = orderViewUrl(origin, webId.value_or(billNo));
    a.appDownloadUrl = QString::fromStdString(website_address::join(origin, "/download"));
    return a;
}

} // namespace order_invoice

/*
 * Builds a sale payload from lines and an optional buyer, and makes numbered lines to feed it.
 * Line amounts add up to one gross figure that fills the subtotal, the net payable and the single
 * cash payment, so these agree. What the caller does not pass in is constant, so equal input gives
 * an equal payload.
 */
#include "support/pos_create_fixture.h"

#include <cmath>

namespace testing_support {

namespace {

Json address(const std::string &name, const std::string &phone) {
    Json a = Json::object();
    a["name"] = name;
    a["phone"] = phone;
    a["address_line"] = "12 MG Road, Camp";
    a["city"] = "Pune";
    a["state"] = "Maharashtra";
    a["state_code"] = "MH";
    a["country"] = "India";
    a["country_code"] = "IN";
    a["postal_code"] = "411001";
    return a;
}

// Rounds to two decimals: 10.456 becomes 1045.6, then 1046, then 10.46.
double round2(double v) { return std::round(v * 100.0) / 100.0; }

} // namespace

Json posCreatePayload(const std::string &billId, const std::vector<PosLine> &lines,
                      const std::optional<PosBuyer> &buyer) {
    Json p = Json::object();
    p["client_uuid"] = billId;
    p["pos_bill_id"] = billId;
    Json items = Json::array();
    double gross = 0.0;
    for (const PosLine &l : lines) {
        Json line = Json::object();
        line["product_id"] = l.productId;
        line["name"] = l.name.empty() ? "Product " + std::to_string(l.productId) : l.name;
        if (l.qty) line["qty"] = *l.qty;
        line["price"] = l.price;
        line["discount"] = 0.0;
        line["tax_rate"] = 0.0;
        // Rounded per line, before summing: three lines of 0.333 give 0.33 each and 0.99 together,
        // not 1.00.
        const double amount = round2(l.price * l.qty.value_or(1.0));
        line["line_total"] = amount;
        gross += amount;
        items.push_back(line);
    }
    p["items"] = items;
    Json customer = Json::object();
    if (buyer) {
        customer["id"] = buyer->id;
        customer["name"] = buyer->name;
        customer["phone"] = buyer->phone;
    }
    p["customer"] = customer;
    Json summary = Json::object();
    // Rounded again because sums of doubles drift: 0.1 + 0.2 gives slightly more than 0.3.
    summary["sub_total"] = round2(gross);
    summary["discount_total"] = 0.0;
    summary["tax_total"] = 0.0;
    summary["round_off"] = 0.0;
    summary["net_payable"] = round2(gross);
    p["summary"] = summary;
    p["mark_as_delivered"] = true;
    p["delivery_type"] = 1;
    // Without a buyer the three address keys are still present, but null.
    const Json billing = buyer ? address(buyer->name, buyer->phone) : Json(nullptr);
    p["billing_address"] = billing;
    p["customer_address"] = billing;
    p["delivery_address"] = billing;
    p["sale_channel"] = "retail";
    p["checkout_channel"] = "retail";
    p["invoice_origin"] = "windows";
    Json cash = Json::object();
    cash["method"] = "CASH";
    cash["amount"] = round2(gross);
    p["payments"] = Json::array({cash});
    p["created_at"] = "2026-03-01T15:30:00.000";
    return p;
}

std::vector<PosLine> posLines(int count, int64_t firstProductId, double qty) {
    std::vector<PosLine> out;
    // A count of 3 from product 5 gives ids 5, 6, 7 at prices 10, 11, 12. The empty names become
    // "Product 5" and so on in the payload; a count of zero or less gives no lines.
    for (int i = 0; i < count; ++i) out.push_back(PosLine{firstProductId + i, qty, 10.0 + i, {}});
    return out;
}

} // namespace testing_support

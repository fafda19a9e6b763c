// The demo's orders, the counts the order-stats endpoint answers and an order's invoice
// detail.
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/fake_marketplace/fake_marketplace_invoice.h"

#include <array>
#include <cstdio>

namespace {

// Fills each store with made-up orders, counts orders by channel and state, and answers the
// invoice-detail route. The seeding writes every order under "orders"; for an online order it also
// moves the lines and addresses into a second item under kEntity with the same id. The route finds
// an order, copies it and lays that second item over the copy, so the shared id is what joins the
// two. The list of states drives both the seeding and the counters.
std::string lower(std::string s) { return json_util::toLower(std::move(s)); }

// The first key whose value is not null decides the answer, even when that value has no text form:
// the result is then "" and the later keys are not tried.
std::string textOf(const Json &order, std::initializer_list<const char *> keys) {
    for (const char *k : keys) {
        const Json &v = json_util::get(order, k);
        if (!v.is_null()) return json_util::asText(v).value_or("");
    }
    return "";
}

// Compares ids as JSON values, so the stored detail must carry a number as its id. The result
// points into the store's own list and holds only while that list is unchanged.
const Json *detailOf(FakeMarketplace::Store &store, const Json &id) {
    if (!id.is_number()) return nullptr;
    for (const Json &d : store.entities[fake_marketplace_invoice::kEntity])
        if (json_util::get(d, "id") == id) return &d;
    return nullptr;
}

// Adds half a cent and cuts off the rest, which rounds to the nearest cent for amounts of zero or
// more: 127.456 becomes 12746.1, then 12746, then 127.46. The cast cuts towards zero, so negative
// amounts would not round the same way.
double round2(double v) { return static_cast<double>(static_cast<int64_t>(v * 100 + 0.5)) / 100.0; }

// Every state a card counts; "created" is a sale the marketplace refused.
constexpr std::array<const char *, 12> kStates = {
    "placed",   "accepted", "packed",    "shipped",          "delivered", "hold",
    "created",  "cancelled", "returned", "replaced", "return_requested", "replacement_requested"};

constexpr std::array<const char *, 8> kBuyers = {"Asha Verma", "Rohit Sen", "Meera Nair", "Imran Khan",
                                                 "Kavya Rao",  "Dev Patel", "Nisha Gupta", "Arjun Das"};

} // namespace

// Every counter is set to 0 first, so a state without orders still appears in the answer. "all"
// includes orders whose channel or state matches no counter.
Json FakeMarketplace::orderStatsOf(const std::vector<Json> &orders) {
    Json counts = Json::object();
    counts["all"] = orders.size();
    counts["pos"] = 0;
    counts["online"] = 0;
    for (const char *state : kStates) counts[state] = 0;
    for (const Json &o : orders) {
        const std::string channel = lower(textOf(o, {"checkout_type", "chackout_type_1"}));
        if (channel == "pos" || channel == "online") counts[channel] = counts[channel].get<int64_t>() + 1;
        const std::string state = lower(textOf(o, {"status", "order_status"}));
        // The counters share one object with the totals. Without the three exclusions, an order
        // whose status reads "pos" would raise the channel count.
        if (!state.empty() && counts.contains(state) && state != "all" && state != "pos" && state != "online")
            counts[state] = counts[state].get<int64_t>() + 1;
    }
    return counts;
}

// Apart from the ids and the products, everything follows from n, so a second run with the same
// count gives the same mix. Products must already be in the store for the lines to refer to them;
// otherwise the lines are named "Item 1", "Item 2" and so on.
void FakeMarketplace::seedDemoOrders(int perStore) {
    for (int64_t storeId : seller_.storeIds) {
        Store &s = store(storeId);
        const std::vector<Json> &products = s.entities["products"];
        int posBill = 0;
        for (int n = 0; n < perStore; ++n) {
            // Order 0 is "placed" at the counter and order 12 is "placed" online, since 1 + 12 is
            // odd. It therefore takes 24 orders per store to have all twelve states in both
            // channels.
            const std::string state = kStates[static_cast<size_t>(n) % kStates.size()];
            // Every state in both channels: the channel flips once per round of states.
            const bool pos = ((n / static_cast<int>(kStates.size())) + n) % 2 == 0;
            const bool home = !pos && n % 3 != 0;
            const int64_t id = nextServerId();

            Json items = Json::array();
            double taxable = 0;
            const int lines = 1 + n % 3;
            for (int l = 0; l < lines; ++l) {
                Json item = Json::object();
                // Spreads the lines over the catalog: for n = 2 and l = 1 this is 27, which picks
                // index 7 of 10 products.
                const size_t pick = static_cast<size_t>(n * 7 + l * 13);
                // Used when there are no products or the picked one has no readable price. It lies
                // between 40 and 439: n = 2 and l = 1 give 40 + 85 = 125.
                double price = 40.0 + (n * 37 + l * 11) % 400;
                if (!products.empty()) {
                    const Json &p = products[pick % products.size()];
                    item["product_id"] = json_util::get(p, "id");
                    item["name"] = json_util::get(p, "name");
                    price = json_util::asDouble(json_util::get(p, "price")).value_or(price);
                } else {
                    item["name"] = "Item " + std::to_string(l + 1);
                }
                const int qty = 1 + (n + l) % 3;
                item["qty"] = qty;
                item["price"] = price;
                item["total"] = round2(price * qty);
                // Adds up the rounded line totals, so the taxable sum agrees with the totals shown
                // on the lines.
                taxable += round2(price * qty);
                items.push_back(item);
            }
            taxable = round2(taxable);
            // Only home deliveries carry charges. Order 7 pays 40 for delivery, while order 5 has
            // free delivery (5 % 4 is 1) but pays 15 for packaging.
            const double delivery = home ? (n % 4 == 1 ? 0.0 : 40.0) : 0.0;
            const double packaging = home && n % 5 == 0 ? 15.0 : 0.0;
            const double total = round2(taxable + delivery + packaging);

            Json o = Json::object();
            o["id"] = id;
            if (state != "created") o["website_order_id"] = id;
            o["checkout_type"] = pos ? "pos" : "online";
            o["status"] = state;
            o["customer_name"] = kBuyers[static_cast<size_t>(n) % kBuyers.size()];
            // The remainder stays below 89999999, so the second part has eight digits and the
            // number ten: n = 3 gives 9810023757.
            o["customer_phone"] = "98" + std::to_string(10000000 + n * 7919 % 89999999);
            if (pos) {
                // The counter starts again for each store; the store id in front keeps the bill
                // ids of different stores apart.
                o["pos_bill_id"] = std::to_string(storeId) + "-" + std::to_string(++posBill);
                o["created_by_label"] = "Counter 1";
                o["delivery_method"] = 1;
            } else {
                o["delivery_type"] = home ? 2 : 1;
            }
            o["items"] = items;
            Json summary = Json::object();
            summary["taxable"] = taxable;
            summary["delivery_charges"] = delivery;
            summary["packaging_cost"] = packaging;
            summary["order_weight"] = round2(0.5 * lines);
            o["summary"] = summary;
            o["grand_total"] = total;

            Json payments = Json::array();
            const bool refunded = state == "returned" || state == "cancelled";
            // Order 14 is an example of the last case: online, "packed" and 14 % 4 is 2, so it
            // stays pending and gets "COD" below.
            const bool unpaid = state == "hold" || state == "created" || (!pos && n % 4 == 2);
            double paid = unpaid ? 0.0 : total;
            if (pos && n % 5 == 3) {
                // A split between cash and UPI.
                const double cash = round2(total / 2);
                payments.push_back(Json{{"method", "CASH"}, {"amount", cash}});
                // UPI takes what cash leaves instead of being rounded from the half, so the two
                // add up to the total: 100.25 splits into 50.13 and 50.12.
                payments.push_back(Json{{"method", "UPI"}, {"amount", round2(total - cash)}});
            } else if (!unpaid) {
                payments.push_back(Json{{"method", pos ? (n % 2 ? "CARD" : "CASH") : "ONLINE"}, {"amount", total}});
            } else if (!pos) {
                o["payment_method"] = "COD";
            }
            o["payments"] = payments;
            o["amount_paid"] = paid;
            o["amount_pending"] = round2(total - paid);
            o["amount_refunded"] = refunded && paid > 0 ? paid : 0.0;
            o["refund_pending"] = state == "return_requested" ? paid : 0.0;
            o["payment_status"] = unpaid ? "pending" : (refunded ? "refunded" : "paid");

            // Spread over the last weeks, newest last, each written with its own offset.
            const int minutes = n * 617;
            // The remainder keeps the day between 1 and 28. Order 5 lies 3085 minutes in, which
            // gives day 3 at 12:25.
            const int day = 1 + (minutes / (24 * 60)) % 28;
            const int hour = (9 + minutes / 60) % 24;
            char created[40];
            std::snprintf(created, sizeof created, "2026-11-%02dT%02d:%02d:00+05:30", day, hour, minutes % 60);
            o["created_at"] = created;
            if (!pos) {
                // Online orders come without their lines; the invoice detail has them.
                Json detail = Json::object();
                // The lines must be copied here, before they are erased from the order below.
                // After that, product_count is all the order itself says about them.
                detail["items"] = o["items"];
                Json address = Json::object();
                address["name"] = o["customer_name"];
                address["line_one"] = std::to_string(12 + n) + ", MG Road";
                address["city"] = n % 2 ? "Bengaluru" : "Pune";
                address["state"] = n % 2 ? "Karnataka" : "Maharashtra";
                address["state_code"] = n % 2 ? "KA" : "MH";
                address["zip_code"] = n % 2 ? "560001" : "411001";
                address["country"] = "India";
                detail["billing_address"] = address;
                detail["delivery_address"] = address;
                detail["id"] = id;
                putItem(storeId, fake_marketplace_invoice::kEntity, detail);
                o["product_count"] = lines;
                o.erase("items");
            }
            putItem(storeId, "orders", o);
        }
    }
}

void fake_marketplace_invoice::registerRoutes(FakeMarketplace &market) {
    using Store = FakeMarketplace::Store;
    using Request = FakeMarketplace::Request;
    using Params = FakeMarketplace::Params;
    // By order_id (the order's id or website id), else by client_uuid and pos_bill_id.
    market.handleStore("GET", "/orders/invoice-detail", [](Store &store, const Request &req, const Params &) {
        // A value that does not give a positive number leaves the search to client_uuid and
        // pos_bill_id.
        const auto wanted = json_util::asIntLoose(Json(req.queryValue("order_id").value_or("")));
        const std::string uuid = json_util::trim(req.queryValue("client_uuid").value_or(""));
        const std::string bill = json_util::trim(req.queryValue("pos_bill_id").value_or(""));
        const Json *found = nullptr;
        for (const Json &o : store.entities["orders"]) {
            if (wanted && *wanted > 0) {
                if (json_util::asIntLoose(json_util::get(o, "id")) == wanted ||
                    json_util::asIntLoose(json_util::get(o, "website_order_id")) == wanted) {
                    found = &o;
                    break;
                }
                // A usable order_id decides alone: when no order carries it the answer is 404,
                // even if pos_bill_id would have matched.
                continue;
            }
            // textOf gives "" for an order without the field, so an empty query value would match
            // the first such order if it were not ruled out.
            const bool byUuid = !uuid.empty() && textOf(o, {"client_uuid"}) == uuid;
            const bool byBill = !bill.empty() && textOf(o, {"pos_bill_id"}) == bill;
            if (byUuid || byBill) {
                found = &o;
                break;
            }
        }
        if (!found) return FakeMarketplace::fail(404, "Order not found.");
        // A copy, so that merging the detail does not write into the stored order. The order keeps
        // its own id and updated_at; other keys of the detail replace its values.
        Json data = *found;
        if (const Json *extra = detailOf(store, json_util::get(*found, "id")))
            for (auto it = extra->begin(); it != extra->end(); ++it)
                if (it.key() != "id" && it.key() != "updated_at") data[it.key()] = it.value();
        return FakeMarketplace::ok(data);
    });
}

// The sale path: a counter sale is kept whole on this device before it is sent.
#include "features/sync/mutation_helper.h"

#include "core/utils/crash_log.h"
#include "core/utils/time_text.h"
#include "data/local/app_database.h"
#include "data/local/bill_numbers.h"
#include "data/local/catalog_repository.h"
#include "data/local/local_ids.h"
#include "data/local/outbox_repository.h"
#include "data/local/product_variant_service.h"
#include "data/local/synced_record_repository.h"
#include "platform/platform_services.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <tuple>

namespace {

using json_util::get;

constexpr const char *kOrders = "orders";

// The first of the values that is not null, else `fallback`.
Json firstOf(std::initializer_list<const Json *> values, Json fallback) {
    for (const Json *v : values)
        if (!v->is_null()) return *v;
    return fallback;
}

// A line's quantity: a number, or a text holding one; 1 when there is none.
double lineQuantity(const Json &line) {
    const Json &qty = get(line, "qty");
    if (const auto n = json_util::asDouble(qty); n && !qty.is_boolean()) return *n;
    if (qty.is_string()) {
        const std::string t = json_util::trim(qty.get<std::string>());
        double d = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
        if (ec == std::errc() && end == t.data() + t.size() && !t.empty()) return d;
    }
    return 1.0;
}

// Minus the epoch seconds, stepping down past ids that "orders" records already hold, so
// two sales without a key in one second are both kept.
int64_t freeOrderIdIn(sqldb::SqlExec &ex) {
    int64_t id = local_ids::candidate();
    while (ex.queryFirst("SELECT 1 FROM synced_records WHERE entity = ? AND id = ?", sqldb::args(kOrders, id))
               .is_object())
        --id;
    return id;
}

void recordBuyerIn(sqldb::SqlExec &ex, int64_t storeId, const std::string &name, const std::string &phone,
                   double amount, const std::string &now) {
    const Json known = ex.queryFirst("SELECT id, orders_count, total_spent FROM local_customers "
                                     "WHERE store_id = ? AND phone = ? LIMIT 1",
                                     sqldb::args(storeId, phone));
    if (!known.is_object()) {
        Json row = Json::object();
        row["store_id"] = storeId;
        row["name"] = name;
        row["phone"] = phone;
        row["orders_count"] = 1;
        row["total_spent"] = amount;
        row["updated_at"] = now;
        ex.insert("local_customers", row);
        return;
    }
    Json values = Json::object();
    values["name"] = name;
    values["orders_count"] = json_util::asInt(get(known, "orders_count")).value_or(0) + 1;
    values["total_spent"] = json_util::asDouble(get(known, "total_spent")).value_or(0.0) + amount;
    values["updated_at"] = now;
    ex.update("local_customers", values, "id = ?", sqldb::args(get(known, "id")));
}

} // namespace

namespace mutation_detail {

std::string saleKey(const Json &payload) { return SyncedRecordRepository::orderKey(payload); }

double saleAmount(const Json &payload) {
    if (const auto net = json_util::asDouble(get(get(payload, "summary"), "net_payable"))) return *net;
    if (const auto total = json_util::asDouble(get(payload, "total"))) return *total;
    return 0.0;
}

Json saleRecord(const Json &payload, int64_t id, const std::string &now) {
    const std::string key = saleKey(payload);
    const Json &customer = get(payload, "customer");
    const Json &marked = get(payload, "mark_as_delivered");
    const bool delivered = !(marked.is_boolean() && !marked.get<bool>());
    const double amount = saleAmount(payload);
    const Json &billing = get(payload, "billing_address");
    const Json &delivery = get(payload, "delivery_address");
    const Json &customerAddress = get(payload, "customer_address");

    Json r = Json::object();
    r["id"] = id;
    r["client_uuid"] = key.empty() ? get(payload, "client_uuid") : Json(key);
    r["pos_bill_id"] = key.empty() ? get(payload, "pos_bill_id") : Json(key);
    r["website_order_id"] = nullptr;
    r["invoice_origin"] = firstOf({&get(payload, "invoice_origin")}, "windows");
    r["status"] = delivered ? "delivered" : "placed";
    r["order_status"] = r["status"];
    r["payment_status"] = "PAID";
    r["grand_total"] = amount;
    r["total"] = amount;
    r["customer_name"] = json_util::asText(get(customer, "name")).value_or("Walk-in");
    r["customer_phone"] = json_util::asText(get(customer, "phone")).value_or("");
    r["checkout_type"] = "POS";
    for (const char *k : {"items", "summary", "payments", "buyer_gstin"}) r[k] = get(payload, k);
    r["billing_address"] = firstOf({&billing}, customerAddress);
    r["delivery_address"] = firstOf({&delivery, &billing}, customerAddress);
    r["customer_address"] = firstOf({&customerAddress}, billing);
    r["delivery_type"] = firstOf({&get(payload, "delivery_type")}, 1);
    r["sale_channel"] = firstOf({&get(payload, "sale_channel"), &get(payload, "checkout_channel")}, "retail");
    r["created_at"] = firstOf({&get(payload, "created_at")}, now);
    r["updated_at"] = now;
    return r;
}

QCoro::Task<StoredSale> persistPosLocal(int64_t storeId, std::string op, Json payload) {
    auto &db = AppDatabase::instance();
    const std::string now = time_text::nowLocalIso();
    const std::string key = saleKey(payload);
    const int64_t counter = platform::Registry::hasPreferences()
                                ? platform::Registry::preferences().getInt(bill_numbers::counterPrefsKey(storeId)).value_or(0)
                                : 0;

    const Json &items = get(payload, "items");
    if (items.is_array() && std::any_of(items.begin(), items.end(), [](const Json &line) { return line.is_object(); }))
        CatalogRepository::markProductsChanged(storeId);
    // What the buyer's row needs is read first: the payload itself goes to the store step.
    const std::string phone = json_util::trim(json_util::asText(get(get(payload, "customer"), "phone")).value_or(""));
    const std::string name = json_util::asText(get(get(payload, "customer"), "name")).value_or("Walk-in");
    const double amount = saleAmount(payload);

    // Stock, record and outbox row are one transaction: a sale is kept whole or not at all.
    auto job = db.transaction([=, payload = std::move(payload)](sqldb::SqlExec &ex) mutable -> StoredSale {
        StoredSale sale{0, key, std::move(payload)};
        // The bill number is the sale's key at the server: one another sale of the store
        // already holds (a second run past the folder's lock, a sale pulled from another
        // computer) would fold this sale into that one. It takes the next free number.
        if (bill_numbers::runningNumber(key, storeId) && bill_numbers::isHeldIn(ex, storeId, key)) {
            sale.key = bill_numbers::billId(storeId, bill_numbers::takeNextIn(ex, storeId, counter));
            for (const char *field : {"client_uuid", "pos_bill_id"})
                if (json_util::asText(get(sale.payload, field)) == key) sale.payload[field] = sale.key;
        }
        // The screen that placed the sale takes the same stock off its own copy.
        const CatalogRepository::WriteTag tag(sale.key);
        // A product made here may have reached the server while it was on the bill: the
        // line names the id it has now, or the server gets an id it never gave.
        std::vector<std::tuple<int64_t, std::optional<int64_t>, double>> stock;
        if (auto items = sale.payload.find("items"); items != sale.payload.end() && items->is_array())
            for (Json &line : *items) {
                if (!line.is_object()) continue;
                int64_t productId = json_util::asIntLoose(get(line, "product_id")).value_or(0);
                if (productId < 0) {
                    const int64_t moved = CatalogRepository::followProductMoveIn(ex, storeId, productId);
                    if (moved != productId) line["product_id"] = productId = moved;
                }
                if (productId > 0)
                    stock.emplace_back(productId, ProductVariantService::soldOptionIn(ex, storeId, productId, line),
                                       lineQuantity(line));
            }
        for (const auto &[productId, optionId, quantity] : stock)
            ProductVariantService::deductSoldStockIn(ex, storeId, productId, optionId, quantity);
        sale.id = sale.key.empty() ? freeOrderIdIn(ex) : bill_numbers::localStorageId(sale.key);
        std::vector<Json> record;
        record.push_back(saleRecord(sale.payload, sale.id, now));
        SyncedRecordRepository::upsertIn(ex, kOrders, storeId, record, now);
        OutboxRepository::enqueueIn(ex, "mutation", op, sale.payload, storeId, now);
        return sale;
    });
    StoredSale sale = co_await sqldb::taken(std::move(job));
    if (sale.key != key) {
        if (const auto n = bill_numbers::runningNumber(sale.key, storeId); n && platform::Registry::hasPreferences()) {
            auto &prefs = platform::Registry::preferences();
            if (prefs.getInt(bill_numbers::counterPrefsKey(storeId)).value_or(0) < *n)
                prefs.setInt(bill_numbers::counterPrefsKey(storeId), *n);
        }
        crash_log::append("Bill number " + key + " was already held by another sale of store " +
                          std::to_string(storeId) + "; the sale was stored as " + sale.key + ".");
    }

    // The buyer follows the committed sale; its failure never undoes the sale.
    if (!phone.empty()) {
        try {
            auto buyer = db.run([=](sqldb::SqlExec &ex) { recordBuyerIn(ex, storeId, name, phone, amount, now); });
            co_await buyer;
        } catch (...) {
        }
    }
    co_return sale;
}

QCoro::Task<bool> applyPosOrder(int64_t storeId, QPointer<AuthController> auth,
                                QPointer<ConnectivityService> connectivity, std::string op,
                                std::shared_ptr<Json> payload) {
    StoredSale sale = co_await persistPosLocal(storeId, std::move(op), *payload);
    // The caller reads back the bill number the sale was stored under.
    *payload = std::move(sale.payload);
    startBackgroundPush(storeId, auth, connectivity);
    co_return true;
}

} // namespace mutation_detail

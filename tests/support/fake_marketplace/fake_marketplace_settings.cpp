// The store's settings records as the marketplace keeps them: one record per store and
// entity (store_info, shipping, checkouts, wallet, hours) whose id is the store's id.
// An accepted change of the settings pages rewrites its record and stamps it, so the next
// pull brings the change back.
#include "support/fake_marketplace/fake_marketplace.h"

#include <map>

namespace {

// The record each settings operation changes.
const std::map<std::string, std::string> &settingsEntities() {
    static const std::map<std::string, std::string> ops = {{"store_info.update", "store_info"},
                                                           {"shipping.update", "shipping"},
                                                           {"checkouts.cod", "checkouts"},
                                                           {"hours.replace", "hours"}};
    return ops;
}

Json dayHours(int day, const char *open, const char *close) {
    Json d = Json::object();
    d["day"] = day;
    d["open_at"] = open ? Json(open) : Json();
    d["closed_at"] = close ? Json(close) : Json();
    return d;
}

} // namespace

void FakeMarketplace::registerSettingsRoutes() {
    const std::vector<std::string> pushRoute = {"api", "desktop", "stores", "{store}", "sync", "push"};
    for (Route &route : routes_) {
        if (route.method != "POST" || route.segments != pushRoute) continue;
        Handler inner = std::move(route.handler);
        route.handler = [this, inner = std::move(inner)](const Request &req, const Params &params) -> Script {
            Script reply = inner(req, params);
            // Only a change the route accepted (a valid token, the seller's store, not refused).
            if (reply.status != 200) return reply;
            const Json body = req.json();
            const std::string op = json_util::asText(json_util::get(body, "op")).value_or("");
            const auto entity = settingsEntities().find(op);
            const auto storeId = json_util::asIntLoose(Json(params.at("store")));
            if (entity == settingsEntities().end() || !storeId || !hasStore(*storeId)) return reply;
            const Json payload = json_util::get(body, "payload");
            if (!payload.is_object()) return reply;

            Json record = Json::object();
            for (const Json &item : store(*storeId).entities[entity->second])
                if (json_util::asInt(json_util::get(item, "id")) == *storeId) record = item;
            record["id"] = *storeId;
            if (op == "hours.replace") {
                // The marketplace keeps the switch as a number.
                record["show_hours"] = json_util::isYes(json_util::get(payload, "show_hours")) ? 1 : 0;
                const Json &days = json_util::get(payload, "days");
                record["days"] = days.is_array() ? days : Json::array();
            } else {
                for (const auto &[key, value] : payload.items()) record[key] = value;
            }
            putItem(*storeId, entity->second, std::move(record));
            return reply;
        };
    }
}

void FakeMarketplace::seedDemoSettings() {
    for (int64_t storeId : seller_.storeIds) {
        const Store &s = store(storeId);
        const bool first = storeId == seller_.storeIds.front();

        Json info = Json::object();
        info["id"] = storeId;
        info["store_name"] = json_util::get(s.info, "name");
        info["store_owner_phone"] = json_util::get(s.info, "phone");
        info["store_address"] = json_util::get(s.info, "address_line");
        info["store_city"] = json_util::get(s.info, "city");
        info["store_state"] = json_util::get(s.info, "state");
        info["store_zip_code"] = json_util::get(s.info, "postal_code");
        putItem(storeId, "store_info", info);

        Json shipping = Json::object();
        shipping["id"] = storeId;
        shipping["min_cart_home_delivery_retail"] = first ? "yes" : "no";
        shipping["min_cart_home_delivery_retail_value"] = first ? Json(499) : Json();
        shipping["min_cart_home_delivery_wholesale"] = first ? "no" : "yes";
        shipping["min_cart_home_delivery_wholesale_value"] = first ? Json() : Json(5000);
        putItem(storeId, "shipping", shipping);

        Json checkouts = Json::object();
        checkouts["id"] = storeId;
        checkouts["cod_enabled"] = first;
        putItem(storeId, "checkouts", checkouts);

        Json wallet = Json::object();
        wallet["id"] = storeId;
        wallet["currency_symbol"] = "\u20B9";
        wallet["balance_available"] = first ? Json(1250.5) : Json(320);
        putItem(storeId, "wallet", wallet);

        Json hours = Json::object();
        hours["id"] = storeId;
        hours["show_hours"] = 1;
        Json days = Json::array();
        for (int day = 1; day <= 6; ++day) days.push_back(dayHours(day, "09:00", day == 6 ? "22:00" : "21:00"));
        days.push_back(dayHours(7, nullptr, nullptr));
        hours["days"] = days;
        putItem(storeId, "hours", hours);
    }
}

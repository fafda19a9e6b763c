// The store's settings records as the marketplace keeps them: one record per store and
// entity (store_info, shipping, checkouts, wallet, hours) whose id is the store's id.
#include "support/fake_marketplace/fake_marketplace_settings.h"

#include <map>

namespace {

// The record each settings operation changes.
const std::map<std::string, std::string> &settingsEntities() {
    // The map is built once, and callers get a reference to that one object. applyChange compares
    // an iterator from one call with end() from another, which works only on the same map. The
    // wallet has no operation here.
    static const std::map<std::string, std::string> ops = {{"store_info.update", "store_info"},
                                                           {"shipping.update", "shipping"},
                                                           {"checkouts.cod", "checkouts"},
                                                           {"hours.replace", "hours"}};
    return ops;
}

// A null pointer for a time becomes a JSON null, which is how a closed day is written.
Json dayHours(int day, const char *open, const char *close) {
    Json d = Json::object();
    d["day"] = day;
    d["open_at"] = open ? Json(open) : Json();
    d["closed_at"] = close ? Json(close) : Json();
    return d;
}

} // namespace

namespace fake_settings {

// Reads the current record, lays the change over it and stores the result under the store's id.
// Hours are the exception: their list of days is replaced as a whole.
void applyChange(FakeMarketplace &market, int64_t storeId, const std::string &op, const Json &payload) {
    const auto entity = settingsEntities().find(op);
    // Leaves quietly for other operations, since the push handler passes on everything from its
    // general branch. The store must be known to exist before it is looked up below.
    if (entity == settingsEntities().end() || !market.hasStore(storeId) || !payload.is_object()) return;
    // Starting from the stored record keeps the fields that the change does not mention; with no
    // record yet, a new one begins here.
    Json record = Json::object();
    for (const Json &item : market.store(storeId).entities[entity->second])
        if (json_util::asInt(json_util::get(item, "id")) == storeId) record = item;
    record["id"] = storeId;
    if (op == "hours.replace") {
        // The marketplace keeps the switch as a number.
        record["show_hours"] = json_util::isYes(json_util::get(payload, "show_hours")) ? 1 : 0;
        const Json &days = json_util::get(payload, "days");
        // Days that are not a list clear the week and do not keep the old one.
        record["days"] = days.is_array() ? days : Json::array();
    } else {
        // The merge is one level deep: a change of b to 5 turns a=1, b=2 into a=1, b=5, while a
        // nested object is replaced whole.
        for (const auto &[key, value] : payload.items()) record[key] = value;
    }
    market.putItem(storeId, entity->second, std::move(record));
}

void seedDemo(FakeMarketplace &market) {
    const std::vector<int64_t> ids = market.seller().storeIds;
    for (int64_t storeId : ids) {
        const FakeMarketplace::Store &s = market.store(storeId);
        // The first store gets different values from the others, so the demo shows both states of
        // the switches.
        const bool first = storeId == ids.front();

        Json info = Json::object();
        info["id"] = storeId;
        // The store's own fields are copied under the names that the settings record uses, so a
        // later change to one does not alter the other.
        info["store_name"] = json_util::get(s.info, "name");
        info["store_owner_phone"] = json_util::get(s.info, "phone");
        info["store_address"] = json_util::get(s.info, "address_line");
        info["store_city"] = json_util::get(s.info, "city");
        info["store_state"] = json_util::get(s.info, "state");
        info["store_zip_code"] = json_util::get(s.info, "postal_code");
        market.putItem(storeId, "store_info", info);

        Json shipping = Json::object();
        shipping["id"] = storeId;
        shipping["min_cart_home_delivery_retail"] = first ? "yes" : "no";
        // The amount is null whenever its switch is "no": the first store has 499 for retail, the
        // others 5000 for wholesale.
        shipping["min_cart_home_delivery_retail_value"] = first ? Json(499) : Json();
        shipping["min_cart_home_delivery_wholesale"] = first ? "no" : "yes";
        shipping["min_cart_home_delivery_wholesale_value"] = first ? Json() : Json(5000);
        market.putItem(storeId, "shipping", shipping);

        Json checkouts = Json::object();
        checkouts["id"] = storeId;
        checkouts["cod_enabled"] = first;
        market.putItem(storeId, "checkouts", checkouts);

        Json wallet = Json::object();
        wallet["id"] = storeId;
        wallet["currency_symbol"] = "\u20B9";
        wallet["balance_available"] = first ? Json(1250.5) : Json(320);
        market.putItem(storeId, "wallet", wallet);

        Json hours = Json::object();
        hours["id"] = storeId;
        hours["show_hours"] = 1;
        Json days = Json::array();
        // Days 1 to 6 open at 09:00 and close at 21:00, except day 6, which closes at 22:00. Day 7
        // is added afterwards with no times.
        for (int day = 1; day <= 6; ++day) days.push_back(dayHours(day, "09:00", day == 6 ? "22:00" : "21:00"));
        days.push_back(dayHours(7, nullptr, nullptr));
        hours["days"] = days;
        market.putItem(storeId, "hours", hours);
    }
}

} // namespace fake_settings

// The push route as the direct operations of the screens meet it: store settings, offers,
// posts and photo removal are answered with ok by the route's general branch; a store can
// refuse an operation with a message, and counts the pushes it has not answered yet.
#include "support/fake_marketplace/fake_marketplace.h"

#include <algorithm>

void FakeMarketplace::registerDirectRoutes() {
    const std::vector<std::string> pushRoute = {"api", "desktop", "stores", "{store}", "sync", "push"};
    for (Route &route : routes_) {
        if (route.method != "POST" || route.segments != pushRoute) continue;
        Handler inner = std::move(route.handler);
        route.handler = [this, inner = std::move(inner)](const Request &req, const Params &params) -> Script {
            const auto id = json_util::asIntLoose(Json(params.at("store")));
            const auto token = bearer(req);
            const bool mine = id && hasStore(*id) && token && tokenValid(*token) &&
                              std::find(seller_.storeIds.begin(), seller_.storeIds.end(), *id) != seller_.storeIds.end();
            if (!mine) return inner(req, params);  // 401 / 404 as every store route answers them

            Store &store = stores_.at(*id);
            const std::string op = json_util::asText(json_util::get(req.json(), "op")).value_or("");
            Script reply;
            if (auto refused = store.refusedOps.find(op); refused != store.refusedOps.end()) {
                Json errors = Json::object();
                errors["payload"] = Json::array({refused->second});
                reply = fail(422, refused->second, errors);
            } else {
                reply = inner(req, params);
            }
            ++store.pushesInFlight;
            store.maxPushesInFlight = std::max(store.maxPushesInFlight, store.pushesInFlight);
            const int64_t storeId = *id;
            reply.onAnswered = [this, storeId] {
                if (hasStore(storeId)) --stores_.at(storeId).pushesInFlight;
            };
            return reply;
        };
    }
}

// A misbehaving server: the sync routes answered as usual, then bent by the store's
// quirks (paging that lies about its last page, slow pushes).
#include "support/fake_marketplace/fake_marketplace.h"

namespace {

// Changes the replies of the sync pull and push routes by wrapping the handlers already registered
// for them. The wrapper finds a route by method and path segments, lets the old handler answer,
// then passes the reply to a function that reads the store's quirk settings. The sync routes must
// therefore be registered first: a route not found is silently left alone.
const std::vector<std::string> kPullRoute = {"api", "desktop", "stores", "{store}", "sync", "pull"};
const std::vector<std::string> kPushRoute = {"api", "desktop", "stores", "{store}", "sync", "push"};

} // namespace

FakeMarketplace::Script FakeMarketplace::html(int status, const std::string &body) {
    Script s;
    s.status = status;
    s.body = QByteArray::fromStdString(body);
    s.contentType = "text/html; charset=utf-8";
    return s;
}

void FakeMarketplace::registerQuirkRoutes() {
    // Wraps the handler registered for `segments`, so the route's own logic still answers.
    const auto wrap = [this](const char *method, const std::vector<std::string> &segments,
                             std::function<void(Store &, const Request &, Script &)> bend) {
        for (Route &route : routes_) {
            if (route.method != method || route.segments != segments) continue;
            // The old handler is moved out before the slot is overwritten, and the new one owns
            // it.
            Handler inner = std::move(route.handler);
            route.handler = [this, inner = std::move(inner), bend](const Request &req, const Params &params) {
                Script reply = inner(req, params);
                const auto id = json_util::asIntLoose(Json(params.at("store")));
                // Replies other than 200 pass through unbent.
                if (reply.status == 200 && id && hasStore(*id)) bend(stores_.at(*id), req, reply);
                return reply;
            };
        }
    };

    wrap("GET", kPullRoute, [](Store &store, const Request &req, Script &reply) {
        const auto quirk = store.pullLastPage.find(req.queryValue("entity").value_or(""));
        if (quirk == store.pullLastPage.end()) return;
        Json envelope = json_util::parseLenient(reply.body.toStdString());
        if (!envelope.is_object() || !envelope["data"].is_object()) return;
        const int page = static_cast<int>(json_util::asIntLoose(Json(req.queryValue("page").value_or("1"))).value_or(1));
        // The quirk gets the requested page, 1 if unreadable, so the claimed last page can change
        // from one request to the next.
        envelope["data"]["last_page"] = quirk->second(page);
        reply.body = QByteArray::fromStdString(envelope.dump());
    });

    wrap("POST", kPushRoute, [](Store &store, const Request &, Script &reply) { reply.delayMs = store.pushDelayMs; });
}

// Replies a broken proxy or a hostile peer would send: redirects, cookies, bodies nested
// too deep or too large, and a pull page far larger than the server's own pages. Tests
// only: an open redirect and a 512 MiB body on loopback are nothing a demo may serve to
// whatever else runs on the machine, a web page in the browser included.
#include "support/fake_marketplace/fake_faults.h"

#include <QByteArray>
#include <algorithm>

namespace {

using Request = FakeMarketplace::Request;
using Params = FakeMarketplace::Params;
using Script = FakeMarketplace::Script;

int64_t countParam(const Request &r, const char *key, int64_t fallback) {
    const auto v = r.queryValue(key);
    if (!v) return fallback;
    return json_util::asIntLoose(Json(*v)).value_or(fallback);
}

} // namespace

void fake_faults::install(FakeMarketplace &market) {
    // "?to=" a path or an absolute address, "&status=" the 3xx code (302 by default).
    const auto redirecting = [](const Request &req, const Params &) -> Script {
        const int status = static_cast<int>(countParam(req, "status", 302));
        return FakeMarketplace::redirect(status, req.queryValue("to").value_or("/"));
    };
    market.handle("GET", "/test/redirect", redirecting);
    market.handle("POST", "/test/redirect", redirecting);

    // Sets a session cookie on every reply, as a web framework in front of the API would.
    market.handle("GET", "/test/cookie", [](const Request &, const Params &) -> Script {
        Script s = FakeMarketplace::ok(Json::object());
        s.headers.emplace_back("Set-Cookie", "session=abc123; Path=/; HttpOnly");
        return s;
    });

    // An envelope whose data is "?depth=" arrays nested in one another.
    market.handle("GET", "/test/deep", [](const Request &req, const Params &) -> Script {
        const int64_t depth = std::clamp<int64_t>(countParam(req, "depth", 100000), 0, 10000000);
        QByteArray body = R"({"status":true,"data":)";
        body += QByteArray(depth, '[');
        body += QByteArray(depth, ']');
        body += '}';
        Script s;
        s.body = std::move(body);
        return s;
    });

    // A well-formed envelope of exactly "?bytes=" bytes.
    market.handle("GET", "/test/huge", [](const Request &req, const Params &) -> Script {
        const QByteArray head = R"({"status":true,"data":{"pad":")";
        const QByteArray tail = R"("}})";
        const int64_t bytes = std::clamp<int64_t>(countParam(req, "bytes", 0), head.size() + tail.size(),
                                                  int64_t(512) * 1024 * 1024);
        Script s;
        s.body = head + QByteArray(bytes - head.size() - tail.size(), 'x') + tail;
        return s;
    });

    // One pull page of "?items=" products, shaped like the store's own pages.
    market.handle("GET", "/test/pull-page", [](const Request &req, const Params &) -> Script {
        const int64_t n = std::clamp<int64_t>(countParam(req, "items", 20000), 0, 1000000);
        Json items = Json::array();
        for (int64_t i = 1; i <= n; ++i) {
            Json p = Json::object();
            p["id"] = i;
            p["name"] = "Product " + std::to_string(i);
            p["sku"] = "7-" + std::to_string(i);
            p["sku_custom"] = std::to_string(8900000000000 + i);
            p["stock"] = static_cast<double>(i % 200);
            p["published"] = 1;
            p["category_id"] = 10 + i % 7;
            p["brand_id"] = 20 + i % 5;
            p["unit_id"] = 1;
            p["price"] = 10.5 + static_cast<double>(i % 90);
            p["tax_rate"] = 5.0;
            p["images"] = Json::array();
            p["tags"] = "grocery,staples";
            p["description"] = "<p>Everyday staple.</p>";
            p["updated_at"] = "2026-03-01T10:00:00.000Z";
            items.push_back(std::move(p));
        }
        Json data = Json::object();
        data["items"] = std::move(items);
        data["current_page"] = 1;
        data["last_page"] = 1;
        data["total"] = n;
        data["server_time"] = "2026-03-01T10:00:00.000Z";
        return FakeMarketplace::ok(data);
    });
}

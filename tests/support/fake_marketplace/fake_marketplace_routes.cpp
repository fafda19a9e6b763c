// The account endpoints and the per-store endpoints of the fake marketplace.
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/fake_marketplace/fake_marketplace_settings.h"
#include "support/fake_marketplace/fake_marketplace_taxes.h"

#include <QByteArray>
#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace {

// Cuts one page out of a full list and wraps it with its counters; the store list and the sync
// pull both answer through it. With 101 items and a take of 50 the last page is (101 + 49) / 50 =
// 3, and page 3 holds only item 100. A page past the end gives an empty items list and still
// echoes the page asked for.
Json storesPage(const std::vector<Json> &all, int page, int take) {
    // The divisor below must not be zero, so a take of 0 or less counts as 1.
    take = std::max(1, take);
    const int total = static_cast<int>(all.size());
    // An empty list still reports one page, because the division gives 0 and the lower bound lifts
    // it to 1.
    const int lastPage = std::max(1, (total + take - 1) / take);
    // Only the lower end is bounded; page 0 would otherwise start the loop at a negative index.
    page = std::max(1, page);
    Json items = Json::array();
    for (int i = (page - 1) * take; i < std::min(total, page * take); ++i) items.push_back(all[i]);
    Json data = Json::object();
    data["items"] = items;
    data["current_page"] = page;
    data["last_page"] = lastPage;
    data["total"] = total;
    return data;
}

// Reads a whole number from the query. A missing or unreadable value gives the fallback, but a
// readable one is returned as it is, so the callers or storesPage have to bound it.
int intParam(const FakeMarketplace::Request &r, const char *key, int fallback) {
    const auto v = r.queryValue(key);
    if (!v) return fallback;
    const auto n = json_util::asIntLoose(Json(*v));
    return n ? static_cast<int>(*n) : fallback;
}

// Picks the extension from the start of the data URI alone. Anything that is neither PNG nor WebP,
// including plain base64 with no prefix, is named as a JPEG.
std::string fileExtension(const std::string &dataUri) {
    if (dataUri.rfind("data:image/png", 0) == 0) return ".png";
    if (dataUri.rfind("data:image/webp", 0) == 0) return ".webp";
    return ".jpg";
}

} // namespace

// Lists the stores in the order of the seller's ids and skips an id that has no store behind it.
// Login, the profile and the store search share it, so they show the same stores.
Json FakeMarketplace::storesPayload() const {
    Json out = Json::array();
    for (int64_t id : seller_.storeIds)
        if (auto it = stores_.find(id); it != stores_.end()) out.push_back(it->second.info);
    return out;
}

// The handlers capture this and read the seller, tokens and stores when a request arrives, so a
// change made after registration shows in the next reply. Bootstrap, login and uploads answer
// without a token; the other routes check it first.
void FakeMarketplace::registerAccountRoutes() {
    handle("GET", "/api/desktop/bootstrap", [this](const Request &, const Params &) {
        Json data = Json::object();
        data["register_url"] = registerUrl();
        data["app_name"] = "Zentora";
        return ok(data);
    });

    handle("POST", "/api/desktop/login", [this](const Request &req, const Params &) {
        const Json body = req.json();
        // Spaces around the username are dropped, while the password is compared exactly as sent.
        const std::string username = json_util::trim(json_util::asText(json_util::get(body, "username")).value_or(""));
        const std::string password = json_util::asText(json_util::get(body, "password")).value_or("");
        Json errors = Json::object();
        if (username.empty()) errors["username"] = Json::array({"The username field is required."});
        if (password.empty()) errors["password"] = Json::array({"The password field is required."});
        // Both fields are checked before this return, so one reply can name both as missing.
        if (!errors.empty()) return fail(422, "The given data was invalid.", errors);
        // Only the typed text is lowered, so the seller's email has to be stored in lower case to
        // match. The phone must match exactly.
        const bool known = username == seller_.phone || json_util::toLower(username) == seller_.email;
        // An unknown user and a wrong password get the same answer, placed under the username
        // field.
        if (!known || password != seller_.password) {
            errors["username"] = Json::array({"These credentials do not match our records."});
            return fail(422, "Invalid credentials.", errors);
        }
        Json data = Json::object();
        data["token"] = issueToken();
        data["user"] = seller_.user;
        data["stores"] = storesPayload();
        data["register_url"] = registerUrl();
        return ok(data, "Logged in.");
    });

    // The handlers below copy this check by value, because the local variable is gone by the time
    // they run.
    auto authorised = [this](const Request &req) {
        const auto t = bearer(req);
        return t && tokenValid(*t);
    };

    handle("GET", "/api/desktop/me", [this, authorised](const Request &req, const Params &) {
        if (!authorised(req)) return fail(401, "Unauthenticated.");
        Json data = Json::object();
        data["user"] = seller_.user;
        data["stores"] = storesPayload();
        data["register_url"] = registerUrl();
        return ok(data);
    });

    handle("POST", "/api/desktop/logout", [this, authorised](const Request &req, const Params &) {
        if (!authorised(req)) return fail(401, "Unauthenticated.");
        // The bearer value can be dereferenced here because the check above passes only when a
        // token is present.
        revokeToken(*bearer(req));
        return ok(Json::object(), "Logged out.");
    });

    handle("GET", "/api/desktop/stores", [this, authorised](const Request &req, const Params &) {
        if (!authorised(req)) return fail(401, "Unauthenticated.");
        // A missing search becomes an empty text, which matches every store below.
        const std::string search = json_util::toLower(json_util::trim(req.queryValue("search").value_or("")));
        std::vector<Json> matching;
        for (const Json &s : storesPayload()) {
            // Turns a field into lower-case text, so a numeric id can be compared with the typed
            // search. A missing field becomes an empty text.
            const auto field = [&s](const char *key) {
                return json_util::toLower(json_util::asText(json_util::get(s, key)).value_or(""));
            };
            // A store is found by its name, its id or its @username.
            const std::string name = field("name");
            const std::string user = field("username");
            // The name matches on any part, the id and the username only as a whole. A search for
            // "12" finds id 12 but not id 112 by its id, and "@corner" finds the username
            // "corner".
            const bool hit = search.empty() || name.find(search) != std::string::npos || field("id") == search ||
                             (!user.empty() && (search == user || search == "@" + user));
            if (hit) matching.push_back(s);
        }
        // The flat shape; tests script the nested data.data.items one.
        return ok(storesPage(matching, intParam(req, "page", 1), intParam(req, "take", 100)));
    });

    handle("GET", "/uploads/{name}", [this](const Request &, const Params &params) {
        auto bytes = upload(params.at("name"));
        if (!bytes) return fail(404, "Not found.");
        // The picture's bytes are the body themselves, so the reply is built by hand and not
        // wrapped in JSON.
        Script s;
        s.body = *bytes;
        // The length is tested first because size() - 4 would wrap round for a shorter name and
        // make substr throw.
        s.contentType = params.at("name").size() > 4 &&
                                params.at("name").substr(params.at("name").size() - 4) == ".png"
                            ? "image/png"
                            : "image/jpeg";
        return s;
    });
}

// Every handler works on the store it is given. A push changes the store's entities and appends to
// its pushes; the pull, the dashboard and the order statistics then read those entities, and the
// shift sums read the pushes.
void FakeMarketplace::registerStoreRoutes() {
    // Pages of one entity, changes since the cursor only.
    handleStore("GET", "/sync/pull", [this](Store &store, const Request &req, const Params &) {
        // Only an empty name is refused; the name is not checked against a list of known entities.
        const std::string entity = req.queryValue("entity").value_or("");
        if (entity.empty()) return fail(422, "The entity field is required.");
        const int page = std::max(1, intParam(req, "page", 1));
        // A take of 0 becomes 1 and a take of 1000 becomes 500.
        const int take = std::clamp(intParam(req, "take", 50), 1, 500);
        const std::string since = req.queryValue("since").value_or("");
        std::vector<Json> changed;
        for (const Json &item : store.entities[entity]) {
            // The times are compared as text, which gives the right order only while the cursor
            // and the stamps share one format that sorts by time. An item with no stamp has an
            // empty text here, so it is sent only when there is no cursor.
            const std::string updated = json_util::asText(json_util::get(item, "updated_at")).value_or("");
            // An item stamped in the same millisecond as the cursor is sent again
            // rather than missed.
            if (since.empty() || updated >= since) changed.push_back(item);
        }
        Json data = storesPage(changed, page, take);
        // This comes from the same clock that stamps archived products, so it can be compared with
        // their updated_at.
        data["server_time"] = nowText();
        data["store"] = store.info;
        return ok(data);
    });

    // Records every change; rows made offline (negative id) get a server id.
    handleStore("POST", "/sync/push", [this](Store &store, const Request &req, const Params &) {
        const Json body = req.json();
        const std::string op = json_util::asText(json_util::get(body, "op")).value_or("");
        Json payload = json_util::get(body, "payload");
        // A missing or odd payload becomes an empty object, so that the branches can look up and
        // set keys in it.
        if (!payload.is_object()) payload = Json::object();
        if (op.empty()) return fail(422, "The op field is required.", Json{{"op", Json::array({"Unknown operation."})}});

        // The reply starts as a copy of the payload. Image, sale and variant operations replace it
        // with a fresh object, the others add to it; the payload itself stays as sent for the
        // record at the end.
        Json data = payload;
        if (op == "product.image.add") {
            const std::string file = json_util::asText(json_util::get(payload, "File")).value_or("");
            const auto productId = json_util::asIntLoose(json_util::get(payload, "product_id")).value_or(0);
            // The fresh server id keeps two pictures of one product apart: product 7 with next id
            // 1001 and a PNG gives "p7_1001.png". A payload without a product id uses 0.
            const std::string name = "p" + std::to_string(productId) + "_" + std::to_string(nextServerId()) +
                                     fileExtension(file);
            // In a data URI the base64 text starts after the comma; without a comma the whole text
            // is decoded.
            const size_t comma = file.find(',');
            uploads_[name] = QByteArray::fromBase64(
                QByteArray::fromStdString(comma == std::string::npos ? file : file.substr(comma + 1)));
            data = Json::object();
            data["image"] = name;
            // The link points at the uploads route, which finds the bytes under this same name.
            data["image_url"] = origin() + "/uploads/" + name;
        } else if (op == "pos.create" || op == "order.create") {
            // The sale's key makes the create idempotent, as a real server does it.
            const Json key = json_util::get(payload, "client_uuid");
            std::optional<int64_t> known;
            // Looks for an order already stored under the same key. A null key matches nothing, so
            // every sale sent without one becomes a new order.
            for (const Json &order : store.entities["orders"]) {
                if (!key.is_null() && json_util::get(order, "client_uuid") == key)
                    known = json_util::asInt(json_util::get(order, "id"));
            }
            data = Json::object();
            // A repeated sale gets the first order's id back and uses up no new one.
            data["order_id"] = known ? *known : nextServerId();
            data["client_uuid"] = key;
            // Only a new sale is stored, so a repeat cannot overwrite the first order's contents.
            if (!known) {
                Json order = payload;
                // The server id replaces whatever id the payload carried, so that the stored order
                // and the reply agree.
                order["id"] = data["order_id"];
                putItem(store.id, "orders", order);
            }
        } else if (op == "product.variants.sync") {
            // Axes, values and options come back under server ids.
            data = Json::object();
            data["product_id"] = json_util::get(payload, "product_id");
            // Without variants the axes and options below come back empty, whatever the payload
            // lists.
            const bool has = json_util::isYes(json_util::get(payload, "has_variants"));
            data["has_variants"] = has;
            // Keeps a positive id and replaces a missing, zero or negative one: 42 stays 42, while
            // -3 gets the next server id.
            const auto serverId = [this](const Json &v) -> Json {
                const auto id = json_util::asInt(v);
                return id && *id > 0 ? Json(*id) : Json(nextServerId());
            };
            Json axes = Json::array();
            for (const Json &axis : has ? json_util::get(payload, "axes") : Json::array()) {
                Json a = Json::object();
                a["id"] = serverId(json_util::get(axis, "id"));
                a["name"] = json_util::get(axis, "name");
                Json values = Json::array();
                for (const Json &v : json_util::get(axis, "values")) {
                    Json value = Json::object();
                    // Unlike axes and options, values get a new id on each sync, even if one was
                    // sent.
                    value["id"] = nextServerId();
                    // A value may be sent as an object with a name or as the bare name.
                    value["name"] = v.is_object() ? json_util::get(v, "name") : v;
                    values.push_back(value);
                }
                a["values"] = values;
                axes.push_back(a);
            }
            Json options = Json::array();
            for (const Json &option : has ? json_util::get(payload, "options") : Json::array()) {
                // The option is copied whole and only its id may change, so its other fields come
                // back untouched.
                Json o = option;
                o["id"] = serverId(json_util::get(option, "id"));
                options.push_back(o);
            }
            data["axes"] = axes;
            data["options"] = options;
            putProductVariants(store.id, data);
        } else if (op.rfind("tax_pack.", 0) == 0) {
            // Nothing is taken back from this call, so the reply is the payload as sent.
            fake_tax_packs::applyPush(*this, store.id, op, payload);
        } else {
            // All remaining operations end up here, known or not; an unknown one still gets an id
            // where needed, a success reply and a place in the record.
            const auto localId = json_util::asInt(json_util::get(payload, "client_local_id"));
            const auto id = json_util::asInt(json_util::get(payload, "id"));
            const size_t dot = op.find('.');
            // The part before the first dot names the kind: "product.upsert" gives "product". An
            // operation without a dot is its own kind.
            const std::string kind = dot == std::string::npos ? op : op.substr(0, dot);
            // A create sent again (its reply was lost, or the network repeated the request)
            // is folded into the item the first one made, as the marketplace does it.
            std::optional<int64_t> createKey;
            // A negative client_local_id wins over a negative id. Keys are held per kind, so
            // product -5 and unit -5 do not meet.
            if (localId && *localId < 0) createKey = localId;
            else if (id && *id < 0) createKey = id;
            const auto made = createKey ? store.createdByKey.find({kind, *createKey}) : store.createdByKey.end();
            // A known create reuses its id: if product -5 became 1001 the first time, sending it
            // again gives 1001. Otherwise an offline row, or one with no id at all, gets a new id,
            // and a positive id stays as copied from the payload.
            if (made != store.createdByKey.end()) data["id"] = made->second;
            else if ((id && *id < 0) || (!id && localId && *localId < 0)) data["id"] = nextServerId();
            else if (!id && !localId) data["id"] = nextServerId();
            // Must run after the id is settled, as this is what a repeated create looks up. An
            // item that already has a positive id is also remembered under its negative local key.
            if (createKey && data["id"].is_number_integer()) store.createdByKey[{kind, *createKey}] = data["id"].get<int64_t>();

            // Catalog upserts and deletes land in the entity that a pull serves.
            static const std::map<std::string, std::string> kEntities = {
                {"product", "products"}, {"unit", "units"},   {"brand", "brands"},
                {"category", "categories"}, {"tax", "taxes"}, {"label", "labels"}};
            // An operation without a dot has no verb and is kept away from the catalog, even if
            // its whole name equals a kind.
            const auto entity = dot == std::string::npos ? kEntities.end() : kEntities.find(kind);
            const std::string verb = dot == std::string::npos ? "" : op.substr(dot + 1);
            if (entity != kEntities.end() && verb == "upsert") {
                if (entity->first == "product") {
                    // Has to come before putItem below, so that what it does to the data is stored
                    // and also returned.
                    keepProductVariants(store.id, data);
                    // The number is built from store and product, so store 3 and product 1001 give
                    // "3-1001", replacing any sku that was sent.
                    const std::string sku = std::to_string(store.id) + "-" + std::to_string(data["id"].get<int64_t>());
                    data["sku"] = sku;
                    // The key is present in every stored product, as null when the seller set no
                    // number.
                    if (!data.contains("sku_custom")) data["sku_custom"] = nullptr;
                }
                if (entity->first == "brand" || entity->first == "category") {
                    // The seller's file path stays on the seller's computer; a sent
                    // picture becomes an upload the item links to.
                    data.erase("local_image_path");
                    const char *uriKey = entity->first == "brand" ? "Brand_Image" : "Category_Image";
                    const std::string uri = json_util::asText(json_util::get(data, uriKey)).value_or("");
                    // The encoded picture is taken out of the stored item and the reply; the
                    // recorded payload still holds it.
                    data.erase(uriKey);
                    const size_t comma = uri.find(',');
                    // Only a data URI with a comma makes an upload. With any other text, image and
                    // image_url stay as the payload had them.
                    if (uri.rfind("data:", 0) == 0 && comma != std::string::npos) {
                        // The first letter keeps brands and categories apart: brand 1001 with next
                        // id 1002 and a PNG gives "b1001_1002.png".
                        const std::string name = entity->first.substr(0, 1) + std::to_string(data["id"].get<int64_t>()) +
                                                 "_" + std::to_string(nextServerId()) + fileExtension(uri);
                        uploads_[name] = QByteArray::fromBase64(QByteArray::fromStdString(uri.substr(comma + 1)));
                        data["image"] = name;
                        data["image_url"] = origin() + "/uploads/" + name;
                    }
                }
                putItem(store.id, entity->second, data);
            } else if (entity != kEntities.end() && entity->first == "product" && verb == "archive") {
                // Archiving unpublishes; either way the product is stamped anew, so a
                // later pull brings the flags back as the seller set them.
                const auto target = json_util::asIntLoose(json_util::get(payload, "id"));
                const bool archived = !json_util::isNo(json_util::get(payload, "archived"));
                // The item is changed in place and not through putItem, so this loop has to set
                // updated_at itself. Without a readable id nothing changes.
                for (Json &item : store.entities[entity->second]) {
                    if (!target || json_util::asInt(json_util::get(item, "id")) != target) continue;
                    item["archived"] = archived ? 1 : 0;
                    // Taking a product out of the archive does not publish it again.
                    if (archived) item["published"] = 0;
                    item["updated_at"] = nowText();
                }
            } else if (entity != kEntities.end() && verb == "delete") {
                auto &items = store.entities[entity->second];
                const auto target = json_util::asInt(json_util::get(payload, "id"));
                // The item is removed outright and leaves no marker, so later pulls simply lack
                // it. An id that is not in the list is no error.
                items.erase(std::remove_if(items.begin(), items.end(),
                                           [&](const Json &it) { return json_util::asInt(json_util::get(it, "id")) == target; }),
                            items.end());
            }
            // This gets the payload and not data, so an id made up for the reply does not reach
            // the settings record. Operations that are not settings changes return at once.
            fake_settings::applyChange(*this, store.id, op, payload);
            // A new offer or post comes back with the next pull, as the marketplace's own.
            if (op == "offer.upsert" || op == "post.create")
                putItem(store.id, op == "offer.upsert" ? "offers" : "posts", data);
        }
        // Repeated pushes are recorded too, with the payload as sent and the data as answered.
        // Whoever sums up this list has to drop the repeats, as the shift summary does by sale
        // key.
        store.pushes.push_back(Push{op, payload, data});
        return ok(data, "Saved.");
    });

    // This handler captures nothing, and its counts are taken from the live lists, so a push shows
    // in the next request.
    handleStore("GET", "/dashboard", [](Store &store, const Request &, const Params &) {
        Json data = Json::object();
        data["store"] = store.info;
        data["account"] = store.account;
        Json counts = Json::object();
        counts["products"] = store.entities["products"].size();
        counts["orders"] = store.entities["orders"].size();
        counts["categories"] = store.entities["categories"].size();
        counts["brands"] = store.entities["brands"].size();
        data["counts"] = counts;
        return ok(data);
    });

    handleStore("GET", "/order-stats", [](Store &store, const Request &, const Params &) {
        Json data = Json::object();
        // Worked out from the stored orders on each request, so a repeated sale, which is stored
        // once, adds nothing.
        data["orders"] = orderStatsOf(store.entities["orders"]);
        return ok(data);
    });
}

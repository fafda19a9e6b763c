/*
 * Turns one store record of the server's JSON into a SellerStore, writes it back as JSON, and
 * derives the texts used to show, link and search it. Reading goes through session_json, so an
 * absent text stays distinct from an empty one until a derived text asks for a non-blank value.
 * The search runs on the derived display name, so a nameless store can still be found by its
 * placeholder.
 */
#include "features/session/seller_store.h"

#include "features/session/session_json.h"

SellerStore SellerStore::fromJson(const Json &json) {
    using session_json::text;
    SellerStore s;
    s.id = session_json::requiredId(json, "Store");
    s.name = text(json, "name");
    s.nameLocal = text(json, "name_local");
    s.username = text(json, "username", "store_user_name");
    s.publicUrl = text(json, "public_url");
    s.role = text(json, "role").value_or("");
    s.city = text(json, "city");
    s.addressLine = text(json, "address_line");
    s.businessMode = text(json, "business_mode").value_or("retail");
    // Only the boolean true counts; 1 or "true" do not.
    const auto isTrue = [&](const char *key) {
        const Json &v = json_util::get(json, key);
        return v.is_boolean() && v.get<bool>();
    };
    // Either the flag or the mode can grant a support: mode "wholesale" with supports_retail true
    // gives both. A record without any of the three keys falls back to mode "retail" and supports
    // retail only.
    const bool both = s.businessMode == "both";
    s.supportsWholesale = isTrue("supports_wholesale") || s.businessMode == "wholesale" || both;
    s.supportsRetail = isTrue("supports_retail") || s.businessMode == "retail" || both;
    s.country = text(json, "country");
    s.countryCode = text(json, "country_code", "dialing_code");
    s.countryCodeName = text(json, "country_code_name");
    s.state = text(json, "state");
    s.stateCode = text(json, "state_code");
    s.taxIdNumber = text(json, "tax_id_number");
    s.taxIdLabel = text(json, "tax_id_label");
    // A record with only tax_id_number "X" ends with X in both fields, and toJson then writes it
    // under both keys.
    s.gstin = text(json, "gstin", "tax_id_number");
    return s;
}

Json SellerStore::toJson() const {
    using json_util::orNull;
    Json j = Json::object();
    j["id"] = id;
    j["name"] = orNull(name);
    j["name_local"] = orNull(nameLocal);
    j["username"] = orNull(username);
    j["public_url"] = orNull(publicUrl);
    j["role"] = role;
    j["city"] = orNull(city);
    j["address_line"] = orNull(addressLine);
    j["business_mode"] = businessMode;
    j["supports_wholesale"] = supportsWholesale;
    j["supports_retail"] = supportsRetail;
    j["country"] = orNull(country);
    j["country_code"] = orNull(countryCode);
    j["country_code_name"] = orNull(countryCodeName);
    j["state"] = orNull(state);
    j["state_code"] = orNull(stateCode);
    j["tax_id_number"] = orNull(taxIdNumber);
    j["tax_id_label"] = orNull(taxIdLabel);
    j["gstin"] = orNull(gstin);
    return j;
}

std::string SellerStore::displayName() const {
    if (auto n = session_json::nonBlank(name)) return *n;
    return "Store #" + std::to_string(id);
}

std::string SellerStore::publicPath() const {
    if (auto u = session_json::nonBlank(username)) return *u;
    return std::to_string(id);
}

std::string SellerStore::resolvePublicUrl(const std::string &baseOrigin) const {
    if (auto u = session_json::nonBlank(publicUrl)) return *u;
    // An origin ending in "//" loses both slashes, so exactly one separates it from the path.
    std::string base = baseOrigin;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/" + publicPath();
}

bool SellerStore::matchesQuery(const std::string &query) const {
    using json_util::toLower;
    // The query " #12 " becomes "#12" and finds a nameless store 12, or 123, through "Store #12"
    // or "Store #123".
    const std::string q = toLower(json_util::trim(query));
    if (q.empty()) return true;
    const auto has = [&](const std::string &text) { return toLower(text).find(q) != std::string::npos; };
    return has(displayName()) || has(nameLocal.value_or("")) || has(city.value_or("")) || has(std::to_string(id));
}

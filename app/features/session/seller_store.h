#pragma once
// One store of the signed-in seller's account.
#include "build_settings.h"
#include "core/utils/json.h"

#include <cstdint>
#include <optional>
#include <string>

struct SellerStore {
    int64_t id = 0;
    std::optional<std::string> name;
    std::optional<std::string> nameLocal;
    std::optional<std::string> username;   // read from `username`, else `store_user_name`
    std::optional<std::string> publicUrl;
    std::string role;                      // "" when absent
    std::optional<std::string> city;
    std::optional<std::string> addressLine;
    std::string businessMode = "retail";   // "retail" when absent
    bool supportsWholesale = false;
    bool supportsRetail = true;
    std::optional<std::string> country;
    std::optional<std::string> countryCode;      // a dialing code such as "91"; else `dialing_code`
    std::optional<std::string> countryCodeName;  // the two-letter code such as "IN"
    std::optional<std::string> state;
    std::optional<std::string> stateCode;
    std::optional<std::string> taxIdNumber;
    std::optional<std::string> taxIdLabel;
    std::optional<std::string> gstin;            // else `tax_id_number`

    // Throws TypeError when `id` is missing or not a number.
    static SellerStore fromJson(const Json &json);
    // The 19 keys in the order of the fields, absent texts as null.
    Json toJson() const;

    // The trimmed name, else "Store #<id>".
    std::string displayName() const;
    // The trimmed username, else the id.
    std::string publicPath() const;
    // The store's page on the marketplace website: the trimmed public URL, else the base
    // origin without its trailing slashes, "/" and the public path.
    std::string resolvePublicUrl(const std::string &baseOrigin = build_settings::kBaseOrigin) const;
    // The search of the store list: the trimmed, lower-cased query in the display name,
    // the local name, the city or the id; an empty query matches every store.
    bool matchesQuery(const std::string &query) const;

    bool operator==(const SellerStore &) const = default;
};

/*
 * Converts the signed-in user from and to JSON and picks the name to show. Both directions use the
 * same keys, so the text that toJson produces for the preferences can be read back by fromJson.
 */
#include "features/session/auth_user.h"

#include "features/session/session_json.h"

AuthUser AuthUser::fromJson(const Json &json) {
    using session_json::text;
    AuthUser u;
    // Read through requiredId, unlike the optional fields below, because the id is the one value
    // displayName can always fall back on.
    u.id = session_json::requiredId(json, "User");
    u.name = text(json, "name");
    u.firstName = text(json, "first_name");
    u.lastName = text(json, "last_name");
    u.email = text(json, "email");
    u.phone = text(json, "phone");
    u.dialingCode = text(json, "dialing_code");
    u.countryCode = text(json, "country_code");
    u.userType = text(json, "user_type");
    // The number 1 counts, the text "1" does not.
    u.isSiteAdmin = json_util::isYes(json_util::get(json, "is_site_admin")) || u.userType == "admin";
    return u;
}

Json AuthUser::toJson() const {
    using json_util::orNull;
    Json j = Json::object();
    j["id"] = id;
    j["name"] = orNull(name);
    j["first_name"] = orNull(firstName);
    j["last_name"] = orNull(lastName);
    j["email"] = orNull(email);
    j["phone"] = orNull(phone);
    j["dialing_code"] = orNull(dialingCode);
    j["country_code"] = orNull(countryCode);
    j["user_type"] = orNull(userType);
    j["is_site_admin"] = isSiteAdmin;
    return j;
}

// Falls through from the full name to its parts, the email, the phone and the id: a blank name
// with only the first name "Ana" gives "Ana", and id 42 with nothing else gives "User #42".
std::string AuthUser::displayName() const {
    using session_json::nonBlank;
    if (auto n = nonBlank(name)) return *n;
    const auto first = nonBlank(firstName);
    const auto last = nonBlank(lastName);
    if (first && last) return *first + " " + *last;
    if (first) return *first;
    if (last) return *last;
    // Taken as they stand: an empty email still wins over the phone.
    if (email) return *email;
    if (phone) return *phone;
    return "User #" + std::to_string(id);
}

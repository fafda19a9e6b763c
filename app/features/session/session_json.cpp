/*
 * Reads optional texts and the mandatory id out of a JSON record, so that the session types share
 * one notion of absent and blank.
 */
#include "features/session/session_json.h"

#include "core/utils/errors.h"

namespace session_json {

std::optional<std::string> text(const Json &obj, const char *key) {
    return json_util::asText(json_util::get(obj, key));
}

std::optional<std::string> text(const Json &obj, const char *key, const char *fallback) {
    // An empty string under `key` still counts as found; the fallback is read for an absent or
    // null value.
    if (auto v = text(obj, key)) return v;
    return text(obj, fallback);
}

int64_t requiredId(const Json &obj, const char *what) {
    const Json &id = json_util::get(obj, "id");
    // A boolean is no number here, whatever asInt makes of it.
    const auto v = id.is_number() ? json_util::asInt(id) : std::nullopt;
    if (!v) throw TypeError(std::string(what) + " id must be a number");
    return *v;
}

std::optional<std::string> nonBlank(const std::optional<std::string> &v) {
    if (!v) return std::nullopt;
    std::string t = json_util::trim(*v);
    if (t.empty()) return std::nullopt;
    return t;
}

} // namespace session_json

#pragma once
// Every wire and stored JSON text goes through ordered_json: key order is kept and
// whole reals are written as 500.0.
#include "core/utils/optional_text.h"
#include "platform/json_text.h"

#include <nlohmann/json.hpp>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using Json = nlohmann::ordered_json;

namespace json_util {

// A number truncated to an integer; none for anything else (null, text, object).
inline std::optional<int64_t> asInt(const Json &v) {
    // Unsigned first: is_number_integer holds for both kinds, and past the signed range
    // an unsigned value would wrap to a negative, local-looking id.
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_number_float()) {
        const double d = std::trunc(v.get<double>());
        // Outside the 64-bit range the cast is undefined; such a value is no integer.
        if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) return std::nullopt;
        return static_cast<int64_t>(d);
    }
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    return std::nullopt;
}

// Like asInt, but a text holding a decimal integer counts too.
std::optional<int64_t> asIntLoose(const Json &v);

inline std::optional<double> asDouble(const Json &v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    return std::nullopt;
}

// The value written as text: strings unchanged, numbers as their digits, other values
// as JSON; null gives none.
std::optional<std::string> asText(const Json &v);

// Member lookup that treats a missing key like null.
inline const Json &get(const Json &obj, const char *key) {
    static const Json kNull;
    if (!obj.is_object()) return kNull;
    auto it = obj.find(key);
    return it == obj.end() ? kNull : *it;
}

inline bool has(const Json &obj, const char *key) { return obj.is_object() && obj.contains(key); }

// JSON text from outside, nested at most kMaxDepth objects and arrays deep; deeper or
// malformed text gives a discarded value. Never recurses on the input's shape.
inline constexpr int kMaxDepth = platform::json_text::kMaxDepth;
inline Json decodeLimited(const std::string &text, platform::json_text::Outcome *outcome = nullptr) {
    return platform::json_text::decode(text, outcome);
}

// A stored or received text (a record, a cart, a payload), parsed without throwing: a
// failure gives a discarded value (is_discarded()). Read with decodeLimited, since such
// text came from a reply, a file or another till; a text too deep is logged to the
// crash log, as it never comes from this app.
Json parseLenient(const std::string &text);

// true or the number 1.
inline bool isYes(const Json &v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() == 1.0;
    return false;
}
// false or the number 0.
inline bool isNo(const Json &v) {
    if (v.is_boolean()) return !v.get<bool>();
    if (v.is_number()) return v.get<double>() == 0.0;
    return false;
}

// The object elements of a list; anything else gives an empty list.
std::vector<Json> objectElements(const Json &v);

// An optional as a JSON value: null when empty.
template <typename T> Json orNull(const std::optional<T> &v) { return v ? Json(*v) : Json(); }
inline Json orNull(const OptionalText &v) { return v ? Json(v.view()) : Json(); }

std::string trim(const std::string &s);
std::string toLower(std::string s);

} // namespace json_util

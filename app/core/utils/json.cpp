/*
 * Reads loosely typed JSON values without insisting on their exact kind. Parsing failures come
 * back as discarded values, and the converters answer with an empty optional or list when a value
 * doesn't fit. The integer reader builds on asInt and trim, so stored numbers and typed text end
 * up alike.
 */
#include "core/utils/json.h"

#include "core/utils/crash_log.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace json_util {

Json parseLenient(const std::string &text) {
    platform::json_text::Outcome outcome = platform::json_text::Outcome::ok;
    Json value = decodeLimited(text, &outcome);
    // Only excessive depth is logged; malformed text comes back discarded without an entry.
    if (outcome == platform::json_text::Outcome::tooDeep)
        crash_log::append("A stored JSON text of " + std::to_string(text.size()) + " bytes was refused: nested deeper than " +
                          std::to_string(kMaxDepth) + " levels");
    return value;
}

std::optional<int64_t> asIntLoose(const Json &v) {
    if (auto i = asInt(v)) return i;
    if (v.is_string()) {
        const std::string t = trim(v.get<std::string>());
        int64_t out = 0;
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
        // The whole trimmed text must be consumed: " 42 " gives 42, while "42.5" stops at the dot
        // and gives none, as does a number beyond 64 bits.
        if (ec == std::errc() && p == t.data() + t.size() && !t.empty()) return out;
    }
    return std::nullopt;
}

std::optional<std::string> asText(const Json &v) {
    if (v.is_null() || v.is_discarded()) return std::nullopt;
    if (v.is_string()) return v.get<std::string>();
    return v.dump();
}

std::vector<Json> objectElements(const Json &v) {
    std::vector<Json> out;
    if (!v.is_array()) return out;
    for (const Json &e : v)
        if (e.is_object()) out.push_back(e);
    return out;
}

std::string trim(const std::string &s) {
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    auto b = std::find_if_not(s.begin(), s.end(), isSpace);
    auto e = std::find_if_not(s.rbegin(), s.rend(), isSpace).base();
    // For text of spaces alone, b reaches the end and e the beginning, so b < e fails and the
    // result is empty.
    return b < e ? std::string(b, e) : std::string();
}

std::string toLower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

} // namespace json_util

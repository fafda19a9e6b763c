#pragma once
// JSON text from outside the process (server replies, realtime messages), read with a
// limit on nesting. The parser itself never recurses, but copying, comparing or printing
// a value does, on its depth: a text nested far enough would overflow the stack later on.
#include <nlohmann/json.hpp>
#include <string>

namespace platform::json_text {

inline constexpr int kMaxDepth = 256;

enum class Outcome { ok, malformed, tooDeep };

// The value of `text`, nested at most kMaxDepth objects and arrays deep; deeper or
// malformed text gives a discarded value, and `outcome` (when given) says which.
nlohmann::ordered_json decode(const std::string &text, Outcome *outcome = nullptr);

} // namespace platform::json_text

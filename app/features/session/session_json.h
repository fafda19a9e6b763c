#pragma once
// Reading rules shared by the session records: a text is absent apart from empty, and
// the id must be a JSON number.
#include "core/utils/json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace session_json {

// The value's text form when the key is present and not null; none otherwise.
std::optional<std::string> text(const Json &obj, const char *key);
// `key`, else `fallback` when `key` is absent or null.
std::optional<std::string> text(const Json &obj, const char *key, const char *fallback);
// The `id` as an integer (a fraction cut toward zero); throws TypeError when it is
// missing or not a number. `what` names the record in the message.
int64_t requiredId(const Json &obj, const char *what);

// The trimmed text when it is not blank.
std::optional<std::string> nonBlank(const std::optional<std::string> &v);

} // namespace session_json

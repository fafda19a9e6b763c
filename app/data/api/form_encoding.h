#pragma once
// Query strings in the form encoding (a space as '+', '+' as %2B). QUrlQuery leaves a
// '+' as it is, which the server's form decoder would read as a space.
#include <string>
#include <utility>
#include <vector>

namespace form_encoding {

// One value (or key) encoded: RFC 3986 unreserved characters stay, a space becomes
// '+', every other byte becomes %XX (upper-case hex) of its UTF-8 form.
std::string encodeComponent(const std::string &text);

// key=value pairs in the given order joined with '&'; no pairs give the empty text.
std::string encode(const std::vector<std::pair<std::string, std::string>> &pairs);

// The inverse of encodeComponent ('+' is a space); malformed escapes pass unchanged.
std::string decodeComponent(const std::string &text);

// Splits a query (without '?') into decoded pairs in their order.
std::vector<std::pair<std::string, std::string>> decode(const std::string &query);

} // namespace form_encoding

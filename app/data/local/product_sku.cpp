/*
 * Builds, classifies and pairs up SKU text with plain string scans, keeping no state between
 * calls. The system form starts with the store id and a dash, and systemForm is the strict shape
 * test that the provisional, legacy and normalizing checks rest on. normalizeProductSkus brings
 * these together and decides which code a product keeps as its system SKU and which one moves to
 * the custom field. Missing codes are read as empty text.
 */
#include "data/local/product_sku.h"

#include "core/utils/json.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

namespace product_sku {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAlnum(char c) { return isDigit(c) || isAlpha(c); }

// Length of the run of ASCII digits starting at `from`.
size_t digitRun(const std::string &s, size_t from) {
    size_t i = from;
    while (i < s.size() && isDigit(s[i])) ++i;
    return i - from;
}

// Gives no value for an empty run or a number beyond int64, so callers see an overlong digit run
// as no match instead of an error.
std::optional<int64_t> parseDigits(const std::string &s, size_t from, size_t len) {
    int64_t out = 0;
    auto [p, ec] = std::from_chars(s.data() + from, s.data() + from + len, out);
    if (ec != std::errc() || p != s.data() + from + len) return std::nullopt;
    return out;
}

std::string storePrefix(int64_t storeId) { return std::to_string(storeId) + "-"; }

// `t` already trimmed.
bool systemForm(const std::string &t, int64_t storeId) {
    if (t.empty()) return false;
    const std::string prefix = storePrefix(storeId);
    if (t.compare(0, prefix.size(), prefix) != 0) return false;
    size_t i = prefix.size();
    // For store 7, "7-12" is accepted after the first run and "7-12-3" after the second; "7-12-"
    // fails because its second run is empty.
    const size_t first = digitRun(t, i);
    if (first == 0) return false;
    i += first;
    if (i == t.size()) return true;
    if (t[i] != '-') return false;
    ++i;
    const size_t second = digitRun(t, i);
    return second > 0 && i + second == t.size();
}

bool startsWithIgnoreCase(const std::string &s, const char *prefix) {
    size_t i = 0;
    // Only `s` is upper-cased, so `prefix` must be given in capitals.
    for (; prefix[i]; ++i) {
        if (i >= s.size()) return false;
        if (std::toupper(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    }
    return true;
}

std::string compact(const std::string &s) {
    std::string out;
    for (char c : json_util::toLower(json_util::trim(s))) {
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    }
    return out;
}

} // namespace

std::string generateDefaultProductSku(int64_t productId, int64_t storeId) {
    // Unsigned so that the lowest int64 has an absolute value too.
    const uint64_t magnitude = productId < 0 ? 0 - static_cast<uint64_t>(productId) : static_cast<uint64_t>(productId);
    return storePrefix(storeId) + std::to_string(magnitude);
}

bool isStoreSystemSkuForm(const std::optional<std::string> &sku, int64_t storeId) {
    return systemForm(json_util::trim(sku.value_or("")), storeId);
}

bool isProvisionalLocalSku(const std::optional<std::string> &sku, int64_t storeId, std::optional<int64_t> localId) {
    const std::string t = json_util::trim(sku.value_or(""));
    if (t.empty() || !systemForm(t, storeId)) return false;
    if (localId && *localId < 0) return skuEquals(t, generateDefaultProductSku(*localId, storeId));
    // Only the first run counts: for store 7, "7-1700000000-2" is provisional and "7-42" is not.
    const size_t from = storePrefix(storeId).size();
    const auto n = parseDigits(t, from, digitRun(t, from));
    return n && *n > 999999999;
}

bool skuLooksAutoOrLegacy(const std::string &sku, std::optional<int64_t> productId, int64_t storeId) {
    const std::string t = json_util::trim(sku);
    if (t.empty()) return true;
    if (systemForm(t, storeId)) return false;
    for (const char *p : {"SKU-", "BAR-", "QZ-"}) {
        if (startsWithIgnoreCase(t, p)) return true;
    }
    // <alnum with at least one letter>-<digits>[-ddd]
    const size_t dash = t.find('-');
    if (dash == std::string::npos || dash == 0) return false;
    bool letter = false;
    for (size_t i = 0; i < dash; ++i) {
        if (!isAlnum(t[i])) return false;
        letter = letter || isAlpha(t[i]);
    }
    if (!letter) return false;
    const size_t numFrom = dash + 1;
    const size_t numLen = digitRun(t, numFrom);
    if (numLen == 0) return false;
    const size_t after = numFrom + numLen;
    if (after != t.size()) {
        // With product 42, "AB1-42" and "AB1-42-001" pass, while "AB1-42-01" fails because the
        // tail needs exactly three digits and nothing after them.
        if (t[after] != '-' || digitRun(t, after + 1) != 3 || after + 4 != t.size()) return false;
    }
    if (!productId || *productId < 1) return false;
    const auto n = parseDigits(t, numFrom, numLen);
    return n && *n == *productId;
}

bool skuEquals(const std::string &a, const std::string &b) {
    const std::string x = compact(a);
    const std::string y = compact(b);
    // Two blank codes are not equal, so products without a code never match each other.
    return !x.empty() && x == y;
}

SkuPair normalizeProductSkus(int64_t productId, const std::optional<std::string> &sku,
                             const std::optional<std::string> &skuCustom, int64_t storeId) {
    const std::string def = generateDefaultProductSku(productId, storeId);
    std::string s = json_util::trim(sku.value_or(""));
    std::string c = json_util::trim(skuCustom.value_or(""));
    const auto result = [](std::string a, std::string b) {
        return SkuPair{std::move(a), b.empty() ? std::nullopt : std::optional<std::string>(std::move(b))};
    };

    // A custom code that is only some local product's provisional system code is no barcode.
    if (!c.empty() && isProvisionalLocalSku(c, storeId) && !skuEquals(c, def)) c.clear();
    if (s == def) return result(def, c);

    if (!(systemForm(s, storeId) && !isProvisionalLocalSku(s, storeId))) {
        // For product 42 in store 7, "ABC" becomes "7-42" and moves into an empty custom field,
        // while the provisional "7-1700000000" is replaced without being kept. A custom code that
        // is already there wins over the old system one.
        const std::string old = s;
        s = def;
        if (!old.empty() && !systemForm(old, storeId) && c.empty()) c = old;
    }
    // A custom code that only repeats the system one carries nothing, so it is dropped.
    if (c == s) c.clear();
    return result(s, c);
}

} // namespace product_sku

/*
 * Turns key-value pairs into form-encoded query text and back. encode runs each key and value
 * through encodeComponent before adding its own '&' and '='. decode cuts at those marks first and
 * only then hands the pieces to decodeComponent, so an escaped mark inside a value does not split
 * it.
 */
#include "data/api/form_encoding.h"

namespace form_encoding {

namespace {
bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
} // namespace

std::string encodeComponent(const std::string &text) {
    static const char *kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // The unsigned type keeps bytes above 127 positive, so c >> 4 stays a valid index into kHex.
    for (unsigned char c : text) {
        if (unreserved(c)) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string encode(const std::vector<std::pair<std::string, std::string>> &pairs) {
    std::string out;
    for (const auto &[k, v] : pairs) {
        // Each pair adds at least '=', so out is empty only before the first one, even with blank
        // keys.
        if (!out.empty()) out += '&';
        out += encodeComponent(k);
        out += '=';
        out += encodeComponent(v);
    }
    return out;
}

std::string decodeComponent(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            // "%2B" gives 2 * 16 + 11 = 43, the '+'. A cut-off "%4" fails the length test and
            // stays as text.
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> decode(const std::string &query) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t start = 0;
    // At the last part start becomes query.size() + 1, which ends the loop. Empty parts, as in
    // "a=1&&b=2", give no pair.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string part = query.substr(start, end - start);
        if (!part.empty()) {
            // The first '=' divides: "a=b=c" gives "a" and "b=c".
            const size_t eq = part.find('=');
            if (eq == std::string::npos)
                out.emplace_back(decodeComponent(part), std::string());
            else
                out.emplace_back(decodeComponent(part.substr(0, eq)), decodeComponent(part.substr(eq + 1)));
        }
        start = end + 1;
    }
    return out;
}

} // namespace form_encoding

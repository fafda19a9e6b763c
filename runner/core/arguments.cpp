/*
 * Turns the host's raw arguments into strict UTF-8 strings. Both collectArguments overloads hand
 * the header's template a converter: the UTF-16 one re-encodes through utf16ToUtf8, while the argv
 * one passes bytes through unchanged once isValidUtf8 accepts them. A converter reports bad input
 * as nullopt, so one bad argument does not shift the others.
 */
#include "core/arguments.h"

#include <cstdint>

namespace runner {
namespace {

// Does no checking: the caller must pass a code point up to U+10FFFF that is not a surrogate.
void appendUtf8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // For example U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

} // namespace

std::optional<std::string> utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (isHighSurrogate(u)) {
            // The bounds test comes first so that text[i + 1] is never read past the end.
            if (i + 1 >= text.size() || !isLowSurrogate(text[i + 1])) return std::nullopt;
            const char16_t low = text[++i];
            // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            appendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
        } else if (isLowSurrogate(u)) {
            return std::nullopt;
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // char may be signed, so without the cast bytes from 0x80 up could compare as negative.
        const auto b = static_cast<std::uint8_t>(text[i]);
        std::size_t length;
        char32_t c;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            c = b & 0x07;
        } else {
            return false;  // a continuation byte, C0, C1 or F5..FF
        }
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto cb = static_cast<std::uint8_t>(text[i + k]);
            if ((cb & 0xC0) != 0x80) return false;
            c = (c << 6) | (cb & 0x3F);
        }
        // Two-byte forms need no test here, since lead bytes C0 and C1 were already refused.
        if ((length == 3 && c < 0x800) || (length == 4 && c < 0x10000)) return false;  // overlong
        if (c >= 0xD800 && c <= 0xDFFF) return false;
        // Lead byte F4 can still go too high: F4 90 80 80 decodes to 0x110000.
        if (c > 0x10FFFF) return false;
        i += length;
    }
    return true;
}

std::vector<std::string> collectArguments(const std::optional<std::vector<std::u16string>> &split) {
    return collectArguments<std::u16string>(split, [](const std::u16string &a) { return utf16ToUtf8(a); });
}

std::vector<std::string> collectArguments(int argc, const char *const *argv) {
    if (argc < 0 || !argv) return {};
    std::vector<std::string> raw;
    raw.reserve(static_cast<std::size_t>(argc));
    // A null entry becomes "" because a std::string must not be built from a null pointer.
    for (int i = 0; i < argc; ++i) raw.emplace_back(argv[i] ? argv[i] : "");
    return collectArguments<std::string>(std::optional(std::move(raw)), [](const std::string &a) -> std::optional<std::string> {
        if (!isValidUtf8(a)) return std::nullopt;
        return a;
    });
}

} // namespace runner

#pragma once
// An optional text in one 64-bit word: a record with many optional texts, most of them
// empty, holds a catalog of a hundred thousand products in a fraction of the memory
// std::optional<std::string> (40 bytes each, empty or not) would take.
//
// Reads like std::optional<std::string>: has_value, operator bool, value, value_or,
// operator* and -> (a copy of the text, since no std::string is stored), assignment
// from a std::string, a const char *, a std::optional<std::string> or std::nullopt, and
// the same comparisons. A text of at most seven bytes sits in the word itself; a longer
// one in one heap block with its length in front.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class OptionalText {
public:
    static constexpr size_t kInlineBytes = 7;

    OptionalText() noexcept = default;
    OptionalText(std::nullopt_t) noexcept {}
    OptionalText(std::string_view text) { assign(text); }
    OptionalText(const std::string &text) { assign(text); }
    OptionalText(const char *text) { assign(std::string_view(text)); }
    OptionalText(const std::optional<std::string> &text) {
        if (text) assign(*text);
    }
    OptionalText(const OptionalText &other) {
        if (other.onHeap()) assign(other.view());
        else bits_ = other.bits_;
    }
    OptionalText(OptionalText &&other) noexcept : bits_(other.bits_) { other.bits_ = 0; }
    OptionalText &operator=(const OptionalText &other) {
        if (this != &other) {
            OptionalText copy(other);
            swap(copy);
        }
        return *this;
    }
    OptionalText &operator=(OptionalText &&other) noexcept {
        if (this != &other) {
            release();
            bits_ = other.bits_;
            other.bits_ = 0;
        }
        return *this;
    }
    ~OptionalText() { release(); }

    void swap(OptionalText &other) noexcept {
        const uint64_t mine = bits_;
        bits_ = other.bits_;
        other.bits_ = mine;
    }

    bool has_value() const noexcept { return bits_ != 0; }
    explicit operator bool() const noexcept { return bits_ != 0; }
    void reset() noexcept {
        release();
        bits_ = 0;
    }

    // The text in place; empty when there is none. Valid until this one changes.
    std::string_view view() const noexcept {
        if (bits_ == 0) return {};
        if (bits_ & 1) {
            const auto *word = reinterpret_cast<const char *>(&bits_);
            return {word + 1, size_t(static_cast<unsigned char>(word[0]) >> 1)};
        }
        const auto *block = reinterpret_cast<const unsigned char *>(static_cast<uintptr_t>(bits_));
        if (block[0] != kLongLength) return {reinterpret_cast<const char *>(block + 1), block[0]};
        return longView(block);
    }
    // The text; throws std::bad_optional_access when there is none.
    std::string value() const;
    std::string value_or(std::string_view fallback) const { return std::string(has_value() ? view() : fallback); }
    // A copy of the text (undefined when none, as with std::optional). Returned const so
    // that writing through it fails to compile instead of changing a temporary.
    const std::string operator*() const { return std::string(view()); }

    struct Arrow {
        const std::string text;
        const std::string *operator->() const { return &text; }
    };
    Arrow operator->() const { return Arrow{std::string(view())}; }

    operator std::optional<std::string>() const {
        if (!has_value()) return std::nullopt;
        return std::string(view());
    }

    friend bool operator==(const OptionalText &a, const OptionalText &b) noexcept {
        if (a.has_value() != b.has_value()) return false;
        return !a.has_value() || a.view() == b.view();
    }
    friend bool operator==(const OptionalText &a, std::nullopt_t) noexcept { return !a.has_value(); }
    friend bool operator==(const OptionalText &a, std::string_view b) noexcept {
        return a.has_value() && a.view() == b;
    }
    friend bool operator==(const OptionalText &a, const std::string &b) noexcept {
        return a.has_value() && a.view() == b;
    }
    friend bool operator==(const OptionalText &a, const char *b) noexcept {
        return a.has_value() && a.view() == std::string_view(b);
    }
    // Exact, so that std::optional's own templates (which would call two empty ones
    // different) are never chosen.
    friend bool operator==(const OptionalText &a, const std::optional<std::string> &b) noexcept {
        if (a.has_value() != b.has_value()) return false;
        return !a.has_value() || a.view() == *b;
    }

private:
    // 0: none. Low bit set: inline, the first byte holding the length times two plus one
    // and the next seven the bytes. Else a heap block: a length byte (0xFF: a size_t
    // follows) and the bytes, no terminator.
    static_assert(std::endian::native == std::endian::little, "the inline bytes follow the tag byte");

    static constexpr unsigned char kLongLength = 0xFF;
    static std::string_view longView(const unsigned char *block) noexcept;
    bool onHeap() const noexcept { return bits_ != 0 && (bits_ & 1) == 0; }
    void assign(std::string_view text);
    void release() noexcept;

    uint64_t bits_ = 0;
};

static_assert(sizeof(OptionalText) == 8);

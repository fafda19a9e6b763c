/*
 * Packs a text into the tagged word or into a malloc'd block, and reads and frees such blocks.
 */
#include "core/utils/optional_text.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

size_t optionalTextHeaderBytes(size_t length) { return length < 0xFF ? 1 : 1 + sizeof(size_t); }

} // namespace

// Overwrites the word without freeing a block it may point to, so call it only on an object that
// holds none, as the constructors do.
void OptionalText::assign(std::string_view text) {
    const size_t n = text.size();
    if (n <= kInlineBytes) {
        unsigned char word[8] = {};
        // A length of 3 gives 7, and an empty text gives 1, which keeps it apart from no text (0).
        word[0] = static_cast<unsigned char>((n << 1) | 1);
        if (n) std::memcpy(word + 1, text.data(), n);
        std::memcpy(&bits_, word, sizeof word);
        return;
    }
    const size_t header = optionalTextHeaderBytes(n);
    // malloc's blocks are aligned for any type, so the low bit stays free for the tag.
    auto *block = static_cast<unsigned char *>(std::malloc(header + n));
    if (!block) throw std::bad_alloc();
    if (header == 1) {
        block[0] = static_cast<unsigned char>(n);
    } else {
        block[0] = kLongLength;
        // Copied bytewise, since block + 1 is not aligned for a size_t.
        std::memcpy(block + 1, &n, sizeof n);
    }
    std::memcpy(block + header, text.data(), n);
    bits_ = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(block));
}

void OptionalText::release() noexcept {
    if (onHeap()) std::free(reinterpret_cast<void *>(static_cast<uintptr_t>(bits_)));
}

std::string_view OptionalText::longView(const unsigned char *block) noexcept {
    size_t n = 0;
    std::memcpy(&n, block + 1, sizeof n);
    return {reinterpret_cast<const char *>(block + 1 + sizeof n), n};
}

std::string OptionalText::value() const {
    if (!has_value()) throw std::bad_optional_access();
    return std::string(view());
}

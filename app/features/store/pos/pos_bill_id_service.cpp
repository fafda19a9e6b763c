#include "features/store/pos/pos_bill_id_service.h"

#include <charconv>
#include <vector>

namespace {
int64_t parsePiece(const std::string &s) {
    int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return 0;
    return v;
}
} // namespace

uint64_t PosBillIdService::stableHash(const std::string &text) {
    // FNV-1a, 64 bit.
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

int64_t PosBillIdService::localStorageId(const std::string &billId) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t dash = billId.find('-', start);
        pieces.push_back(billId.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
        if (dash == std::string::npos) break;
        start = dash + 1;
    }
    if (pieces.size() >= 2) {
        const int64_t a = parsePiece(pieces[0]);
        const int64_t b = parsePiece(pieces[1]);
        if (a > 0 && b > 0 && a < 9000000000000ll && b < 1000000000000ll) return -(b + a * 1000000);
    }
    const int64_t rem = static_cast<int64_t>(stableHash(billId) % 2000000000ull);
    return rem == 0 ? -1 : -rem;
}

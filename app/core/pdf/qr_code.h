#pragma once
// QR symbols in 8-bit byte mode: one mode for the whole text, so the symbol's size
// depends only on the byte count and the error-correction level.
#include <QByteArray>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace pdf {

enum class QrLevel { L, M, Q, H };

struct QrMatrix {
    int modules = 0;            // side in modules, without the quiet zone
    std::vector<uint8_t> dark;  // modules x modules, row by row, 1 = dark
    bool at(int x, int y) const { return dark[size_t(y) * size_t(modules) + size_t(x)] != 0; }
};

class QrError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws QrError for empty data or data too long for any symbol version.
QrMatrix encodeQr(const QByteArray &data, QrLevel level);

} // namespace pdf

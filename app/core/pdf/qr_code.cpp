/*
 * Turns bytes into a square matrix of dark and light modules through libqrencode, reporting both
 * empty input and a failed encoding as QrError.
 */
#include "core/pdf/qr_code.h"

#include <qrencode.h>

#include <memory>

namespace pdf {

QrMatrix encodeQr(const QByteArray &data, QrLevel level) {
    if (data.isEmpty()) throw QrError("QR code without data");
    QRecLevel lv = QR_ECLEVEL_L;
    switch (level) {
    case QrLevel::L: lv = QR_ECLEVEL_L; break;
    case QrLevel::M: lv = QR_ECLEVEL_M; break;
    case QrLevel::Q: lv = QR_ECLEVEL_Q; break;
    case QrLevel::H: lv = QR_ECLEVEL_H; break;
    }
    // Version 0 lets the library choose the smallest symbol that fits.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char *>(data.constData()), 0, lv),
        &QRcode_free);
    if (!code) throw QrError("QR code could not be made: the text is too long");
    QrMatrix m;
    m.modules = code->width;
    m.dark.resize(size_t(code->width) * size_t(code->width));
    // Bit 0 is the module's colour; the higher bits hold the library's own flags.
    for (size_t i = 0; i < m.dark.size(); ++i) m.dark[i] = code->data[i] & 1;
    return m;
}

} // namespace pdf

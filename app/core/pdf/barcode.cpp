/*
 * Encodes text as Code 128 through zint and places the result on a page. encodeCode128 yields bars
 * measured in modules, and barSymbol scales them to a box.
 */
#include "core/pdf/barcode.h"

#include <zint.h>

#include <memory>

namespace pdf {

Code128 encodeCode128(const QByteArray &utf8) {
    std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> symbol(ZBarcode_Create(), &ZBarcode_Delete);
    if (!symbol) throw BarcodeError("barcode library could not start");
    symbol->symbology = BARCODE_CODE128;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;
    const int rc = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char *>(utf8.constData()), int(utf8.size()), 0);
    // Return codes below ZINT_ERROR are warnings and pass. The exception copies the message before
    // the symbol is freed.
    if (rc >= ZINT_ERROR || !symbol->vector) throw BarcodeError(symbol->errtxt);
    // The vector output draws a module as `scale` * 2 units; read the bars back in modules.
    const double unit = symbol->width > 0 ? double(symbol->vector->width) / symbol->width : 1.0;
    Code128 out;
    out.modules = symbol->width;
    for (const zint_vector_rect *r = symbol->vector->rectangles; r; r = r->next)
        out.bars.push_back({r->x / unit, r->width / unit});
    return out;
}

BarSymbol barSymbol(const QByteArray &data, const Code128 &code, const Rect &box, Color color) {
    BarSymbol s;
    s.data = data;
    s.box = box;
    s.color = color;
    // Points per module: 100 modules in a 200 point box give 2, so a bar 3 modules wide becomes 6
    // points. Without modules the factor is 0, which avoids a division by zero.
    const double k = code.modules > 0 ? box.w / code.modules : 0;
    s.bars.reserve(code.bars.size());
    for (const Code128::Bar &b : code.bars) s.bars.push_back({box.x + b.left * k, box.y, b.width * k, box.h});
    return s;
}

} // namespace pdf

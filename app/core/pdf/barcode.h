#pragma once
// Code 128 symbols without their human-readable line: the bars of the symbol, in modules,
// to be scaled into whatever box a document gives them.
#include "core/pdf/pdf_display_list.h"

#include <QByteArray>
#include <stdexcept>
#include <vector>

namespace pdf {

class BarcodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Code128 {
    double modules = 0;  // width of the symbol, without quiet zones
    struct Bar {
        double left = 0, width = 0;  // in modules
    };
    std::vector<Bar> bars;
};

// Encodes UTF-8 text; a character outside ISO 8859-1, or empty data, is refused with
// the barcode library's own message in the BarcodeError.
Code128 encodeCode128(const QByteArray &utf8);

// The symbol's bars stretched over the whole box.
BarSymbol barSymbol(const QByteArray &data, const Code128 &code, const Rect &box, Color color = Color::black());

} // namespace pdf

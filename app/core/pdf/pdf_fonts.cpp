#include "core/pdf/pdf_fonts.h"

#include <hpdf.h>

#include <QList>

#include <array>
#include <stdexcept>

namespace pdf {

const char *baseFontName(Font f) { return f == Font::HelveticaBold ? "Helvetica-Bold" : "Helvetica"; }

namespace {

// The code points of WinAnsi bytes 0x80..0x9F; 0 where the byte is unused.
constexpr std::array<char32_t, 32> kWinAnsiHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char encodeOne(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return char(c);
    if (c >= 0xA0 && c <= 0xFF) return char(c);
    for (size_t i = 0; i < kWinAnsiHigh.size(); ++i)
        if (kWinAnsiHigh[i] == c && c != 0) return char(0x80 + i);
    return '?';
}

// Widths in 1/1000 em of every byte, read once from the library's own font tables so
// the layout measures exactly what the writer draws.
struct FontTable {
    std::array<int, 256> widths{};
    int ascent = 0;
    int descent = 0;
};

struct Tables {
    FontTable regular, bold;
    Tables() {
        HPDF_Doc doc = HPDF_New(nullptr, nullptr);
        if (!doc) throw std::runtime_error("PDF library could not start");
        fill(doc, "Helvetica", regular);
        fill(doc, "Helvetica-Bold", bold);
        HPDF_Free(doc);
    }
    static void fill(HPDF_Doc doc, const char *name, FontTable &t) {
        HPDF_Font font = HPDF_GetFont(doc, name, "WinAnsiEncoding");
        if (!font) throw std::runtime_error(std::string("PDF base font missing: ") + name);
        for (int b = 1; b < 256; ++b) {
            const HPDF_BYTE one[2] = {HPDF_BYTE(b), 0};
            t.widths[b] = int(HPDF_Font_TextWidth(font, one, 1).width);
        }
        t.ascent = HPDF_Font_GetAscent(font);
        t.descent = HPDF_Font_GetDescent(font);
    }
};

const FontTable &table(Font f) {
    static const Tables tables;
    return f == Font::HelveticaBold ? tables.bold : tables.regular;
}

} // namespace

std::string toWinAnsi(const QString &text) {
    std::string out;
    out.reserve(size_t(text.size()));
    const auto ucs = text.toUcs4();
    for (char32_t c : ucs) out.push_back(encodeOne(c));
    return out;
}

double textWidthEncoded(Font font, const std::string &winAnsi, double size) {
    const FontTable &t = table(font);
    long units = 0;
    for (unsigned char b : winAnsi) units += t.widths[b];
    return double(units) * size / 1000.0;
}

double textWidth(Font font, const QString &text, double size) {
    // Measured straight from the UTF-16 text: layout measures every word, so no copy.
    const FontTable &t = table(font);
    long units = 0;
    const QChar *p = text.constData(), *end = p + text.size();
    while (p < end) {
        char32_t c = p->unicode();
        if (p->isHighSurrogate() && p + 1 < end && p[1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*p, p[1]);
            ++p;
        }
        ++p;
        units += t.widths[static_cast<unsigned char>(encodeOne(c))];
    }
    return double(units) * size / 1000.0;
}

double ascent(Font font, double size) { return table(font).ascent * size / 1000.0; }

double lineHeight(Font font, double size) {
    const FontTable &t = table(font);
    return (t.ascent - t.descent) * size / 1000.0;
}

} // namespace pdf

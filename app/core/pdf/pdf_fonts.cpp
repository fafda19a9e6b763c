/*
 * Measures text for layout, in the base fonts or in an embedded TrueType face, with widths taken
 * from the PDF library itself. Base font widths are read into tables on first use, while a face
 * keeps its own library document open and caches each character's width as it is asked for. Text
 * is walked by code point, widths are summed as whole thousandths of an em, and the size is
 * applied at the end. Text that the run's font cannot show by itself goes to pieceText for its
 * width.
 */
#include "core/pdf/pdf_fonts.h"

#include "core/pdf/pdf_shaping.h"
#include "core/pdf/pdf_writer.h"

#include <hpdf.h>

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace pdf {

const char *baseFontName(Font f) { return f == Font::HelveticaBold ? "Helvetica-Bold" : "Helvetica"; }

namespace {

// Calls f with every code point of the UTF-16 text, surrogate pairs joined; no copy, as
// layout measures every word.
template <class F> void forEachCodePoint(const QString &text, F &&f) {
    const QChar *p = text.constData(), *end = p + text.size();
    while (p < end) {
        char32_t c = p->unicode();
        // An unpaired surrogate is not joined and reaches f as its own value.
        if (p->isHighSurrogate() && p + 1 < end && p[1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*p, p[1]);
            ++p;
        }
        ++p;
        f(c);
    }
}

// The code points of WinAnsi bytes 0x80..0x9F; 0 where the byte is unused.
constexpr std::array<char32_t, 32> kWinAnsiHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Gives the WinAnsi byte of one code point: ASCII and 0xA0 to 0xFF keep their value, and the euro
// sign, first in the table, becomes 0x80. A result of '?' can mean a real question mark or no
// match, so callers that care must look at c as well.
char encodeOne(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return char(c);
    if (c >= 0xA0 && c <= 0xFF) return char(c);
    // Unused slots hold 0, so the test on c keeps U+0000 from matching one of them.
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
        // Byte 0 ends a string and keeps width 0; encodeOne never returns it.
        for (int b = 1; b < 256; ++b) {
            const HPDF_BYTE one[2] = {HPDF_BYTE(b), 0};
            t.widths[b] = int(HPDF_Font_TextWidth(font, one, 1).width);
        }
        t.ascent = HPDF_Font_GetAscent(font);
        t.descent = HPDF_Font_GetDescent(font);
    }
};

const FontTable &table(Font f) {
    // Both fonts are read together on the first call. If the constructor throws, the static stays
    // unset and the next call tries again.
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
    // The loop variable is unsigned because bytes from 0x80 up could otherwise become negative
    // indexes.
    for (unsigned char b : winAnsi) units += t.widths[b];
    return double(units) * size / 1000.0;
}

bool winAnsiHolds(char32_t c) { return c == '?' || encodeOne(c) != '?'; }

namespace {
// Control characters are the base font's: they print as "?" as they always did.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// Sums the widths as the base font would write the text, counting '?' for whatever it lacks. The
// flag is set for a lacking character that is not a control character, and is never cleared here,
// so the caller must start it at false.
double baseWidth(Font font, const QString &text, double size, bool *foreign) {
    const FontTable &t = table(font);
    long units = 0;
    forEachCodePoint(text, [&](char32_t c) {
        const char b = encodeOne(c);
        if (b == '?' && c != '?' && !isControl(c)) *foreign = true;
        units += t.widths[static_cast<unsigned char>(b)];
    });
    return double(units) * size / 1000.0;
}
} // namespace

double textWidth(Font font, const QString &text, double size) {
    bool foreign = false;
    const double w = baseWidth(font, text, size, &foreign);
    // Shaping is paid for only when a character needs it; the plain sum is then dropped, since it
    // counted '?' in that place.
    return foreign ? pieceText(font, nullptr, text, size).width : w;
}

double ascent(Font font, double size) { return table(font).ascent * size / 1000.0; }

double lineHeight(Font font, double size) {
    const FontTable &t = table(font);
    // Descent is negative below the baseline, so subtracting it adds: 700 and -200 give 900, or 9
    // points at size 10.
    return (t.ascent - t.descent) * size / 1000.0;
}

// ---- embedded TrueType faces ----

namespace {

struct LoadErrors {
    HPDF_STATUS error = HPDF_OK;
    HPDF_STATUS detail = 0;
};

void onLoadError(HPDF_STATUS error, HPDF_STATUS detail, void *user) {
    auto *sink = static_cast<LoadErrors *>(user);
    // Keeps the first error only, so the message thrown by load names where the failure began.
    if (sink->error == HPDF_OK) {
        sink->error = error;
        sink->detail = detail;
    }
}

// Writes one to four bytes without a terminator and returns how many, so the buffer must hold
// four. U+20AC takes three: 0xE2, 0x82, 0xAC.
int utf8(char32_t c, char *out) {
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

} // namespace

FacePtr TrueTypeFace::load(const QString &path) {
    if (!QFileInfo(path).isFile()) throw PdfError("font file not found: " + path.toStdString());
    // Not make_shared: the constructor is private.
    std::shared_ptr<TrueTypeFace> face(new TrueTypeFace);
    face->path_ = path;
    // The sink lives only while loading: measuring raises no errors (a character the
    // face lacks measures as its missing glyph), so the handler is dropped afterwards.
    LoadErrors errors;
    HPDF_Doc doc = HPDF_New(&onLoadError, &errors);
    if (!doc) throw PdfError("PDF library could not start");
    // Stored before the checks that can throw, so that the face's destructor frees the document
    // when loading fails.
    face->measureDoc_ = doc;
    // The "UTF-8" encoding has to be registered before HPDF_GetFont can find it by name.
    HPDF_UseUTFEncodings(doc);
    const QByteArray file = QFile::encodeName(path);
    const char *name = HPDF_LoadTTFontFromFile(doc, file.constData(), HPDF_TRUE);
    HPDF_Font font = name ? HPDF_GetFont(doc, name, "UTF-8") : nullptr;
    if (errors.error != HPDF_OK || !font) {
        char code[32];
        std::snprintf(code, sizeof code, "0x%04X/%u", unsigned(errors.error), unsigned(errors.detail));
        throw PdfError("font file " + path.toStdString() + " cannot be embedded (error " + code + ")");
    }
    HPDF_SetErrorHandler(doc, nullptr);
    face->measureFont_ = font;
    face->baseName_ = name;
    face->ascent_ = HPDF_Font_GetAscent(font);
    face->descent_ = HPDF_Font_GetDescent(font);
    face->info_ = SfntInfo::readFile(path);
    return face;
}

TrueTypeFace::~TrueTypeFace() {
    // Null when the library could not start. The measuring font belongs to the document and goes
    // with it.
    if (measureDoc_) HPDF_Free(static_cast<HPDF_Doc>(measureDoc_));
}

int TrueTypeFace::charWidth(char32_t c) const {
    // The first request for a character asks the library, and later ones read the cache. It takes
    // no lock itself, because textWidth already holds the mutex and locking it twice would be an
    // error.
    if (auto it = widths_.find(c); it != widths_.end()) return it->second;
    char buf[4];
    const int n = utf8(c, buf);
    const HPDF_TextWidth w =
        HPDF_Font_TextWidth(static_cast<HPDF_Font>(measureFont_), reinterpret_cast<const HPDF_BYTE *>(buf), HPDF_UINT(n));
    widths_.emplace(c, int(w.width));
    return int(w.width);
}

double TrueTypeFace::textWidth(const QString &text, double size) const {
    long units = 0;
    // One lock covers the whole text, guarding both the width cache and the library document that
    // threads sharing the face measure in.
    std::lock_guard lock(mutex_);
    forEachCodePoint(text, [&](char32_t c) { units += charWidth(c); });
    return double(units) * size / 1000.0;
}

double textWidth(Font font, const FacePtr &face, const QString &text, double size) {
    if (!face) return textWidth(font, text, size);
    // Shaped width is used only when needsShaping says so; otherwise the face's own character
    // widths are enough.
    return needsShaping(font, face, text) ? pieceText(font, face, text, size).width : face->textWidth(text, size);
}
double baseTextWidth(Font font, const FacePtr &face, const QString &text, double size) {
    // Required by baseWidth but ignored: here characters the base font lacks simply count as '?'.
    bool foreign = false;
    return face ? face->textWidth(text, size) : baseWidth(font, text, size, &foreign);
}
double ascent(Font font, const FacePtr &face, double size) { return face ? face->ascent(size) : ascent(font, size); }
double lineHeight(Font font, const FacePtr &face, double size) {
    return face ? face->lineHeight(size) : lineHeight(font, size);
}

} // namespace pdf

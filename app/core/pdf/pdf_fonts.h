#pragma once
// Metrics and text encoding of the standard base fonts. Texts are written in the fonts'
// single-byte WinAnsi encoding. A character it cannot hold is split off and shaped in a
// shipped face (pdf_shaping.h), both when a text is measured and when it is written, so
// the layout matches the page.
#include "core/pdf/pdf_display_list.h"
#include "core/pdf/sfnt_tables.h"

#include <QString>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace pdf {

// The text in WinAnsi (Windows-1252) bytes; unmappable characters and control
// characters become '?'.
std::string toWinAnsi(const QString &text);
// Whether WinAnsi holds the character ('?' is what a control character is written as).
bool winAnsiHolds(char32_t c);

// Advance width of the text at the size, in points; characters WinAnsi lacks measure
// as they are shaped.
double textWidth(Font font, const QString &text, double size);
double textWidthEncoded(Font font, const std::string &winAnsi, double size);
// Distance from the top of the line box to the baseline, and the height of one line.
double ascent(Font font, double size);
double lineHeight(Font font, double size);

// A TrueType face that documents embed, its text written as UTF-8 so any character the
// face holds prints. Widths, ascent and descent are the PDF library's own for the face,
// so the layout measures what the writer draws. Once loaded it is never changed and
// may be shared across threads.
class TrueTypeFace {
public:
    // Reads the file and checks that the PDF library can embed it; throws PdfError
    // (pdf_writer.h) when the file is missing or unusable.
    static FacePtr load(const QString &path);
    ~TrueTypeFace();
    TrueTypeFace(const TrueTypeFace &) = delete;
    TrueTypeFace &operator=(const TrueTypeFace &) = delete;

    // The file every document loads the face from.
    const QString &path() const { return path_; }
    // The font name the PDF library gives the face (its PostScript name).
    const std::string &baseName() const { return baseName_; }

    // The width as the face itself writes the text, every character in this face.
    double textWidth(const QString &text, double size) const;
    double ascent(double size) const { return ascent_ * size / 1000.0; }
    double descent(double size) const { return -descent_ * size / 1000.0; }
    // Whether the face maps the character to a glyph of its own (every character when
    // its character map could not be read: the library then writes them as it can).
    bool shows(char32_t c) const { return !info_.valid || info_.contains(c); }
    // A bold face (weight class 600 and above): its shaped pieces take the bold faces.
    bool bold() const { return info_.weight >= 600; }
    double lineHeight(double size) const { return (ascent_ - descent_) * size / 1000.0; }

private:
    TrueTypeFace() = default;
    int charWidth(char32_t c) const;  // 1/1000 em; callers hold mutex_

    QString path_;
    std::string baseName_;
    int ascent_ = 0, descent_ = 0;
    SfntInfo info_;
    // The library's document the face is measured in; widths are asked once per character.
    void *measureDoc_ = nullptr;
    void *measureFont_ = nullptr;
    mutable std::mutex mutex_;
    mutable std::unordered_map<char32_t, int> widths_;
};

// Width, ascent and line height of a text in a face when there is one, else in the base
// font. The width is that of the shaped text; `baseTextWidth` measures every character
// in the run's own font, as the writer writes the pieces that font shows.
double textWidth(Font font, const FacePtr &face, const QString &text, double size);
double baseTextWidth(Font font, const FacePtr &face, const QString &text, double size);
double ascent(Font font, const FacePtr &face, double size);
double lineHeight(Font font, const FacePtr &face, double size);

} // namespace pdf

#pragma once
// Text that a run's own font cannot show: Hindi, the other Indian scripts, Urdu and
// whatever else a name may hold. Such characters are split off into runs of one script,
// each shaped by Qt's text layout (HarfBuzz inside Qt: conjuncts, vowel signs before
// their consonant, reordering, right to left) in the Noto face shipped for its script,
// and printed as filled glyph outlines, so a page prints the same on any printer and
// embeds no font. What the run's font shows stays text in that font.
//
// A text whose characters the run's font all shows is never touched here: its width,
// its line metrics and what the writer writes for it are those of the font alone.
#include "core/pdf/pdf_display_list.h"

#include <QFont>
#include <QString>
#include <memory>
#include <vector>

namespace pdf {

// The shipped faces, each in a regular and a bold file. `Sans` is the labels' Noto Sans
// (Latin, Greek, Cyrillic and the signs a Latin name may hold); `Symbols` takes what no
// script face has.
enum class ScriptFace {
    Sans,
    Devanagari,
    Bengali,
    Gujarati,
    Gurmukhi,
    Tamil,
    Telugu,
    Kannada,
    Malayalam,
    Oriya,
    Arabic,
    Symbols,
};
inline constexpr int kScriptFaceCount = int(ScriptFace::Symbols) + 1;

namespace script_faces {
// The file names of a face, as shipped: {regular, bold}.
struct Files {
    const char *regular;
    const char *bold;
};
Files files(ScriptFace face);
// Every file the faces are read from, for the build and for tests.
std::vector<QString> allFiles();

// Where the files are read from; by default the program folder's data/assets/fonts,
// where the label faces are. Setting another folder forgets the faces read so far.
void setFolder(const QString &folder);
QString folder();

// Whether the face's file of that weight was found and can be shaped in (it needs a
// running QGuiApplication); a bold file that is missing falls back to the regular one.
bool available(ScriptFace face, bool bold);
// Whether the face maps the character to a glyph.
bool covers(ScriptFace face, bool bold, char32_t c);
// The font Qt lays the face out in, without a size: the shipped file only (no fallback
// to other fonts), unhinted, kerned. Tests draw their reference images in it.
QFont font(ScriptFace face, bool bold);
} // namespace script_faces

// One glyph's outline in 1/1000 of the text size, y downwards from its origin on the
// baseline.
struct GlyphOutline {
    std::vector<PathOp> ops;
};

// A run shaped in one face, in 1/1000 of the text size: glyphs placed from the run's
// start on the baseline (y downwards), its advance and how far its ink reaches above
// (negative) and below the baseline.
struct ShapedText {
    struct Glyph {
        std::shared_ptr<const GlyphOutline> outline;
        double x = 0, y = 0;
        unsigned index = 0;  // the glyph's index in the face, 0 for the missing glyph
    };
    std::vector<Glyph> glyphs;
    double advance = 0;
    double inkTop = 0, inkBottom = 0;
    ScriptFace face = ScriptFace::Symbols;
    bool bold = false;
    bool rightToLeft = false;
};

// A shaped run of `face`. When the face is not available every character cluster
// becomes a drawn box of the missing-glyph kind. Results are kept for the next ask.
std::shared_ptr<const ShapedText> shapeText(ScriptFace face, bool bold, const QString &text);

// A part of a run's text: either written in the run's font (`shaped` none), or shaped.
// `x` and `width` are in points from the run's start.
struct TextPiece {
    QString text;
    std::shared_ptr<const ShapedText> shaped;
    double x = 0;
    double width = 0;
};

struct PiecedText {
    std::vector<TextPiece> pieces;
    double width = 0;
    // Distances from the baseline, in points, that the line must hold: the font's own
    // ascent and descent or the ink of a shaped piece when it reaches further.
    double ascent = 0, descent = 0;
};

// Whether some character of the text needs a shipped face: one the run's font (the
// embedded face when there is one, else the WinAnsi base font) cannot show. Control
// characters are the font's (they print as today).
bool needsShaping(Font font, const FacePtr &face, const QString &text);

// The text split into pieces at `size`, with `charSpacing` after every character.
PiecedText pieceText(Font font, const FacePtr &face, const QString &text, double size, double charSpacing = 0);

// Whether the run's font is a bold one (a shaped piece then takes the bold face).
bool isBold(Font font, const FacePtr &face);

} // namespace pdf

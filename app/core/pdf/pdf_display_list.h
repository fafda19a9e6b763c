#pragma once
// A page laid out as a flat list of drawing elements, in points with the origin at the
// top-left corner and y growing downwards. Documents are laid out into it first and
// written to PDF afterwards, so tests can read what was placed where without parsing a PDF.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <limits>
#include <memory>
#include <variant>
#include <vector>

namespace pdf {

struct Color {
    double r = 0, g = 0, b = 0;
    static constexpr Color hex(uint32_t rgb) {
        return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
    }
    static constexpr Color black() { return {0, 0, 0}; }
    friend bool operator==(const Color &, const Color &) = default;
    // #RRGGBB, for test messages.
    QString name() const;
};

// The standard base fonts; they are never embedded.
enum class Font { Helvetica, HelveticaBold };
const char *baseFontName(Font f);

// A TrueType face embedded in the documents that use it (pdf_fonts.h).
class TrueTypeFace;
using FacePtr = std::shared_ptr<const TrueTypeFace>;

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
    double right() const { return x + w; }
    double bottom() const { return y + h; }
};

// One line of text in one font, size and colour. `box` is its line box (left edge,
// top, measured width, line height); the glyphs sit on `baseline`. With a `face` the
// text is written in that embedded face, as UTF-8, and `font` is not used. Characters
// the run's font cannot show are shaped in a shipped script face and drawn as outlines
// in their place (pdf_shaping.h); `box` measures the text so.
struct TextRun {
    QString text;
    Font font = Font::Helvetica;
    double size = 10;
    Color color = Color::black();
    Rect box;
    double baseline = 0;
    // Extra space after every character, in points (part of the measured width).
    double charSpacing = 0;
    FacePtr face = nullptr;
};

// A straight stroked line.
struct Line {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double width = 1;
    Color color = Color::black();
};

// `radius` above 0 rounds the corners.
struct FilledRect {
    Rect box;
    Color color = Color::black();
    double radius = 0;
};

// A rectangle outline whose stroke lies inside `box`; `radius` is that of the outer edge.
struct FrameRect {
    Rect box;
    double width = 1;
    Color color = Color::black();
    double radius = 0;
};

// A PNG picture drawn into `box` (already fitted by the layout).
struct Picture {
    QByteArray png;
    Rect box;
};

// A QR symbol drawn as filled squares; `dark` holds modules x modules cells, row by row.
struct QrSymbol {
    QByteArray data;  // what the symbol encodes, for readers of the list
    int modules = 0;
    std::vector<uint8_t> dark;
    Rect box;
    Color color = Color::black();
};

// A one-row barcode: its bars, in page points, filled as one shape.
struct BarSymbol {
    QByteArray data;  // what the symbol encodes, for readers of the list
    Rect box;
    std::vector<Rect> bars;
    Color color = Color::black();
};

// Everything between a ClipBegin and its ClipEnd is cut at `box`; pairs may nest.
struct ClipBegin {
    Rect box;
};
struct ClipEnd {};

// A vector shape (icons). Coordinates are absolute page points.
struct PathOp {
    enum Kind { Move, LineTo, CurveTo, Close } kind = Move;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;
};
struct Path {
    std::vector<PathOp> ops;
    Color color = Color::black();
    bool fill = true;       // false: stroke with `lineWidth`
    bool evenOdd = false;   // fill rule for shapes with holes
    double lineWidth = 1;
};

using Element = std::variant<TextRun, Line, FilledRect, FrameRect, Picture, QrSymbol, Path, BarSymbol, ClipBegin, ClipEnd>;

// Height of a roll page while it is laid out; the finished page gets its real height.
inline constexpr double kUnboundedHeight = std::numeric_limits<double>::infinity();

struct Page {
    double width = 0;
    double height = 0;
    std::vector<Element> elements;

    // The text runs in the order they were placed.
    std::vector<const TextRun *> textRuns() const;
    template <typename T> std::vector<const T *> all() const {
        std::vector<const T *> out;
        for (const auto &e : elements)
            if (auto *p = std::get_if<T>(&e)) out.push_back(p);
        return out;
    }
};

struct Document {
    std::vector<Page> pages;
    QString title;
};

// A paper size with its margins, as the print dialogs and documents choose it.
struct PageFormat {
    double width = 0;
    double height = 0;  // kUnboundedHeight on a roll
    double marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
    bool isRoll() const { return height == kUnboundedHeight; }
};

inline constexpr double kPointsPerMm = 72.0 / 25.4;

} // namespace pdf

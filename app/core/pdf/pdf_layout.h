#pragma once
// A small box layout for documents: text with wrapping, columns, rows with flexible
// slots, padding, decorated boxes, tables, pictures, QR codes and vector icons. A tree
// of nodes is laid out for a width, then painted into a page's display list.
//
//   auto doc = column({text({{"Total", Font::HelveticaBold, 9}}), hline(0.5, Color::black())});
//   doc->layout(200);
//   doc->paint(page, {x, y, 200, doc->height()});
#include "core/pdf/pdf_display_list.h"
#include "core/pdf/qr_code.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace pdf::layout {

// With a `face`, the span is measured and written in that embedded face instead of `font`.
struct Span {
    QString text;
    Font font = Font::Helvetica;
    double size = 10;
    Color color = Color::black();
    FacePtr face = nullptr;
    double letterSpacing = 0;  // extra points after every character
};

enum class Align { Start, Center, End, Stretch };
enum class MainAxis { Start, Center, End, SpaceBetween };

class Node {
public:
    virtual ~Node() = default;
    // Works out the node's size within `maxWidth`; call before paint.
    virtual void layout(double maxWidth) = 0;
    // Draws into `box`, which is at least as large as the laid-out size; the node
    // aligns itself inside it.
    virtual void paint(Page &page, const Rect &box) const = 0;
    double width() const { return w_; }
    double height() const { return h_; }

protected:
    double w_ = 0, h_ = 0;
};
using NodePtr = std::shared_ptr<Node>;

// Rich text. Lines break at spaces and at "\n"; a word wider than the line breaks
// between characters. `maxLines` 0 means no limit. The node is as wide as its widest
// line unless `expand`, which makes it take the whole width (for centred or
// right-aligned text in a wide slot); lines align inside the box they are painted in.
// With `shrinkWords`, a word wider than the line makes the whole text smaller until it
// fits, instead of breaking it (amounts, column headings).
NodePtr text(std::vector<Span> spans, Align align = Align::Start, int maxLines = 0, bool expand = false,
             bool shrinkWords = false);

// Null children are skipped, so optional parts can be written inline.
NodePtr column(std::vector<NodePtr> children, Align cross = Align::Start, double spacing = 0);

struct RowItem {
    NodePtr node;
    double flex = 0;     // 0: its own width, laid out first; above 0: a share of what is left
    bool loose = false;  // a flexible item that may stay narrower than its share
};
NodePtr row(std::vector<RowItem> items, MainAxis main = MainAxis::Start, Align cross = Align::Start,
            double spacing = 0);

NodePtr padding(NodePtr child, double left, double top, double right, double bottom);
inline NodePtr padding(NodePtr child, double horizontal, double vertical) {
    return padding(std::move(child), horizontal, vertical, horizontal, vertical);
}

// A full-width box with an optional background, an outline of `borderWidth` inside its
// edge and a rule of `topRuleWidth` along its top edge; the child sits inside both.
// `cornerRadius` rounds the background and the outline; `fitChild` makes the box only as
// wide as its child (a badge that a column centres).
struct BoxStyle {
    double borderWidth = 0;
    Color borderColor;
    double topRuleWidth = 0;
    Color topRuleColor;
    bool hasBackground = false;
    Color background;
    double cornerRadius = 0;
    bool fitChild = false;
};
NodePtr box(NodePtr child, const BoxStyle &style);

// Empty space.
NodePtr gap(double width, double height);

// A PNG fitted inside width x height, keeping its proportions, centred.
NodePtr picture(QByteArray png, double width, double height);

// A square QR symbol of `side` points encoding `data` (8-bit mode).
NodePtr qr(const QByteArray &data, QrLevel level, double side, Color color = Color::black());

// A vector shape made of parts drawn from operations in the unit square (0..1 on both
// axes, y down), scaled to width x height. A part is filled, or stroked with a line of
// `strokeWidth` times the width.
struct ShapePart {
    std::vector<PathOp> ops;
    bool fill = true;
    bool evenOdd = false;
    double strokeWidth = 0;
};
NodePtr shape(std::vector<ShapePart> parts, double width, double height, Color color);

// A horizontal line across the width, `indent` in from both ends.
NodePtr hline(double thickness, Color color, double indent = 0);
// A vertical line as tall as the box it is painted in (a row with Align::Stretch).
NodePtr vline(double thickness, Color color);

// Columns by width ratios; cells padded by `cellPadding`; rules of `ruleWidth` between
// rows (none outside); the first row may get a background. Cells align themselves
// inside their padded slot.
struct TableStyle {
    double cellPadding = 0;
    double ruleWidth = 0;
    Color ruleColor;
    bool headerBackground = false;
    Color headerColor;
};
NodePtr table(std::vector<double> widthRatios, std::vector<std::vector<NodePtr>> rows, const TableStyle &style);

// The PNG's pixel size from its header; {0, 0} when it is no PNG.
struct PixelSize {
    int width = 0, height = 0;
};
PixelSize pngSize(const QByteArray &png);

} // namespace pdf::layout

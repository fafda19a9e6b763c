/*
 * Builds documents from a tree of boxes: each node is sized for a given width, then writes
 * display-list elements into a page. Layout runs down the tree with the width on offer and leaves
 * sizes in w_ and h_ on the way back up; painting runs down again with a rectangle for each child.
 * Elements are appended in drawing order, so what comes later lies on top. Painting relies on the
 * lines, slots and row heights stored by layout, so a new width needs a new layout first. The
 * functions at the end wrap the node classes, which are private here, in shared pointers.
 */
#include "core/pdf/pdf_layout.h"

#include "core/pdf/pdf_fonts.h"
#include "core/pdf/pdf_shaping.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace pdf::layout {
namespace {

// Rounding slack, so a text measured to exactly the width still fits.
constexpr double kSlack = 1e-6;
// Space between lines beyond the font's ascent and descent, as a share of the size;
// half of it sits above the glyphs, half below.
constexpr double kLeading = 0.12;

// ---- text ----

// Characters as the page writes them: a surrogate pair is one.
qsizetype characterCount(const QString &t) {
    // A letter followed by an emoji outside the basic plane is three QChars and counts as 2.
    // Combining marks count separately, so letter spacing is added for them too.
    qsizetype n = 0;
    for (QChar c : t)
        if (!c.isLowSurrogate()) ++n;
    return n;
}

// `span` is an index into TextNode::spans_, so the style is looked up there and not carried along.
struct Fragment {
    int span = 0;
    QString text;
};

// One word (fragments of possibly several spans with no space between them), a run of
// spaces, or a forced break.
struct Token {
    enum Kind { Word, Space, Break } kind = Word;
    // Not empty in the tokens tokenize() returns: a Break holds one fragment without text, so
    // buildLines() can still read its span.
    std::vector<Fragment> parts;
    // Sum of the fragment widths at the scale_ in force when tokenize() ran; stale once scale_
    // changes.
    double width = 0;
};

// Neighbouring fragments of one span joined into a single run. The width is measured on the joined
// text and is what paint() moves x by.
struct LinePiece {
    int span = 0;
    QString text;
    double width = 0;
};

struct TextLine {
    std::vector<LinePiece> pieces;
    double width = 0;
    double height = 0;
    // From the top of the line to the baseline its pieces share, with the upper half of the
    // leading included.
    double ascent = 0;
};

// Wraps styled text in three steps: tokenize() cuts the spans into words, space runs and breaks,
// buildLines() fills lines with them, and finishLine() joins, trims and measures each line. All
// widths depend on scale_, so it must be settled before the tokens for buildLines() are measured.
class TextNode : public Node {
public:
    TextNode(std::vector<Span> spans, Align align, int maxLines, bool expand, bool shrinkWords)
        : spans_(std::move(spans)), align_(align), maxLines_(maxLines), expand_(expand), shrinkWords_(shrinkWords) {}

    void layout(double maxWidth) override {
        lines_.clear();
        // Reset for a repeated layout: a scale left over from a narrower pass would make the words
        // measure too small.
        scale_ = 1;
        std::vector<Token> tokens = tokenize();
        if (shrinkWords_ && maxWidth > 0) {
            double longest = 0;
            for (const Token &t : tokens)
                if (t.kind == Token::Word) longest = std::max(longest, t.width);
            if (longest > maxWidth) {
                // A longest word of 120 in a width of 90 gives 0.75. All spans shrink by the same
                // factor, and the tokens are made again because their widths still belong to scale
                // 1.
                scale_ = maxWidth / longest;
                tokens = tokenize();
            }
        }
        buildLines(tokens, std::max(0.0, maxWidth));
        // Cut before the heights are summed, so dropped lines take no room.
        if (maxLines_ > 0 && int(lines_.size()) > maxLines_) lines_.resize(size_t(maxLines_));
        double widest = 0, height = 0;
        for (const TextLine &l : lines_) {
            widest = std::max(widest, l.width);
            height += l.height;
        }
        // A single character can be wider than the line; the min keeps the reported width within
        // maxWidth even then.
        w_ = expand_ ? maxWidth : std::min(widest, maxWidth);
        h_ = height;
    }

    void paint(Page &page, const Rect &box) const override {
        double y = box.y;
        for (const TextLine &l : lines_) {
            double x = box.x;
            // Each line is placed by the painted box, not by w_: a line of 60 in a box of 100
            // starts 20 in when centred and 40 in at the end. Stretch stays at the left edge.
            if (align_ == Align::Center) x += (box.w - l.width) / 2;
            else if (align_ == Align::End) x += box.w - l.width;
            for (const LinePiece &p : l.pieces) {
                const Span &s = spans_[size_t(p.span)];
                TextRun run;
                run.text = p.text;
                run.font = s.font;
                run.size = s.size * scale_;
                run.color = s.color;
                run.face = s.face;
                run.box = {x, y, p.width, l.height};
                // One baseline for the whole line, so spans of different sizes stand level.
                run.baseline = y + l.ascent;
                run.charSpacing = s.letterSpacing * scale_;
                page.elements.emplace_back(std::move(run));
                x += p.width;
            }
            y += l.height;
        }
    }

private:
    double sizeOf(const Span &s) const { return s.size * scale_; }
    double widthOf(int span, const QString &t) const {
        const Span &s = spans_[size_t(span)];
        double w = textWidth(s.font, s.face, t, sizeOf(s));
        // The spacing follows the last character too, and shrinks with the text: 5 characters at
        // 0.5 add 2.5 at scale 1.
        if (s.letterSpacing != 0) w += s.letterSpacing * scale_ * double(characterCount(t));
        return w;
    }

    // `word` stays open across span borders: "Total" in one span and ":" at the start of the next
    // make one Word of two fragments, so no line break falls between them unless the word itself
    // is wider than the line.
    std::vector<Token> tokenize() const {
        std::vector<Token> out;
        Token word;
        auto flushWord = [&] {
            if (!word.parts.empty()) out.push_back(std::move(word));
            word = Token{};
        };
        // A new fragment starts only where the span changes, so each one can be measured in a
        // single style.
        auto addTo = [](Token &t, int span, QChar c) {
            if (t.parts.empty() || t.parts.back().span != span) t.parts.push_back({span, {}});
            t.parts.back().text += c;
        };
        for (int si = 0; si < int(spans_.size()); ++si) {
            for (QChar c : spans_[size_t(si)].text) {
                if (c == '\n') {
                    flushWord();
                    Token br;
                    br.kind = Token::Break;
                    br.parts.push_back({si, {}});
                    out.push_back(std::move(br));
                } else if (c == ' ') {
                    // Only the plain space separates words. A tab or a no-break space takes the
                    // last branch and stays part of its word.
                    flushWord();
                    // A run of spaces is one token even across spans, while each span's share
                    // remains its own fragment and keeps that font's width.
                    if (out.empty() || out.back().kind != Token::Space) {
                        Token sp;
                        sp.kind = Token::Space;
                        out.push_back(std::move(sp));
                    }
                    addTo(out.back(), si, c);
                } else {
                    addTo(word, si, c);
                }
            }
        }
        flushWord();
        for (Token &t : out)
            for (const Fragment &f : t.parts) t.width += widthOf(f.span, f.text);
        return out;
    }

    // Turns the gathered fragments into one line and empties `frags` for the next. `fallbackSpan`
    // matters only when nothing is left to show.
    void finishLine(std::vector<Fragment> &frags, int fallbackSpan) {
        TextLine line;
        for (Fragment &f : frags) {
            // "Net", " " and "total" from one span become the single run "Net total".
            if (!line.pieces.empty() && line.pieces.back().span == f.span) line.pieces.back().text += f.text;
            else line.pieces.push_back({f.span, f.text, 0});
        }
        // Spaces at the end of a line take no room.
        while (!line.pieces.empty()) {
            QString &t = line.pieces.back().text;
            while (t.endsWith(' ')) t.chop(1);
            if (!t.isEmpty()) break;
            line.pieces.pop_back();
        }
        for (LinePiece &p : line.pieces) {
            p.width = widthOf(p.span, p.text);
            line.width += p.width;
            const Span &s = spans_[size_t(p.span)];
            double height = lineHeight(s.font, s.face, sizeOf(s)), up = ascent(s.font, s.face, sizeOf(s));
            // Shaped scripts may reach further above or below the baseline than the font.
            if (needsShaping(s.font, s.face, p.text)) {
                const PiecedText pieced = pieceText(s.font, s.face, p.text, sizeOf(s));
                up = pieced.ascent;
                height = pieced.ascent + pieced.descent;
            }
            // Height and ascent are maxima taken separately, so the tallest piece and the one
            // reaching highest may differ. At size 10 the leading adds 1.2 to the height, 0.6 of
            // it above the glyphs.
            line.height = std::max(line.height, height + kLeading * sizeOf(s));
            line.ascent = std::max(line.ascent, up + kLeading / 2 * sizeOf(s));
        }
        // A blank line is still as tall as the font of the break that made it.
        if (line.pieces.empty() && !spans_.empty()) {
            const Span &s = spans_[size_t(std::clamp(fallbackSpan, 0, int(spans_.size()) - 1))];
            line.height = lineHeight(s.font, s.face, sizeOf(s)) + kLeading * sizeOf(s);
            line.ascent = ascent(s.font, s.face, sizeOf(s)) + kLeading / 2 * sizeOf(s);
        }
        lines_.push_back(std::move(line));
        frags.clear();
    }

    // Greedy filling: a word joins the line if it fits together with the spaces before it,
    // otherwise it opens the next line. `any` tells whether the line has content yet. With a width
    // of 100 and 60 used, a space of 3 and a word of 38 make 101, so the word wraps.
    void buildLines(const std::vector<Token> &tokens, double maxWidth) {
        std::vector<Fragment> current;
        double used = 0;       // width of the line up to its last word
        // Spaces wait here until a word follows on the same line. Points into `tokens`, which must
        // stay unchanged during the loop.
        const Token *pendingSpace = nullptr;
        int lastSpan = 0;
        bool any = false;
        for (const Token &t : tokens) {
            if (t.kind == Token::Break) {
                lastSpan = t.parts.front().span;
                // A break ends the line even if it is empty, so "a\n\nb" gives three lines. One at
                // the very end of the text adds no blank line after it, as the last finishLine()
                // needs `any`.
                finishLine(current, lastSpan);
                used = 0;
                pendingSpace = nullptr;
                any = false;
                continue;
            }
            if (t.kind == Token::Space) {
                if (any) pendingSpace = &t;  // spaces at a line start are dropped
                continue;
            }
            lastSpan = t.parts.back().span;
            const double spaceW = pendingSpace ? pendingSpace->width : 0;
            if (any && used + spaceW + t.width <= maxWidth + kSlack) {
                if (pendingSpace)
                    for (const Fragment &f : pendingSpace->parts) current.push_back(f);
                for (const Fragment &f : t.parts) current.push_back(f);
                used += spaceW + t.width;
                pendingSpace = nullptr;
                continue;
            }
            if (any) {
                finishLine(current, lastSpan);
                used = 0;
                any = false;
            }
            // The spaces before a wrapped word are dropped, so the new line begins with the word.
            pendingSpace = nullptr;
            if (t.width <= maxWidth + kSlack) {
                for (const Fragment &f : t.parts) current.push_back(f);
                used = t.width;
                any = true;
                continue;
            }
            // A word wider than the line: as many characters as fit on each line, at
            // least one so the text always advances. A character is what a reader sees
            // as one: a consonant with its vowel signs and marks is never cut apart.
            for (const Fragment &f : t.parts) {
                // With characters 10 wide and a width of 25, two go on each line. The last part
                // stays open in `current`, with `used` and `any` set, so the next word can share
                // its line.
                QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, f.text);
                qsizetype from = 0;
                // toNextBoundary() returns -1 past the end, which ends the loop.
                for (qsizetype to = clusters.toNextBoundary(); to > 0; to = clusters.toNextBoundary()) {
                    const QString c = f.text.mid(from, to - from);
                    from = to;
                    const double cw = widthOf(f.span, c);
                    if (any && used + cw > maxWidth + kSlack) {
                        finishLine(current, f.span);
                        used = 0;
                    }
                    if (current.empty() || current.back().span != f.span) current.push_back({f.span, {}});
                    current.back().text += c;
                    used += cw;
                    any = true;
                }
            }
        }
        if (any) finishLine(current, lastSpan);
    }

    std::vector<Span> spans_;
    Align align_;
    int maxLines_;
    bool expand_;
    bool shrinkWords_;
    // Factor on all sizes and letter spacings; below 1 only when shrinkWords_ had to make a long
    // word fit.
    double scale_ = 1;
    std::vector<TextLine> lines_;
};

// ---- containers ----

double crossOffset(Align a, double outer, double inner) {
    // An inner size of 40 in 100 gives 30 when centred and 60 at the end. Stretch needs no offset,
    // since its callers pass an inner size equal to the outer one.
    switch (a) {
    case Align::Center: return (outer - inner) / 2;
    case Align::End: return outer - inner;
    default: return 0;
    }
}

// Stacks its children downwards, each laid out for the full width. The column is as wide as its
// widest child, or takes all of maxWidth with Stretch.
class ColumnNode : public Node {
public:
    ColumnNode(std::vector<NodePtr> children, Align cross, double spacing) : cross_(cross), spacing_(spacing) {
        // Nulls are dropped once here, so layout() and paint() can use each child without a check.
        for (auto &c : children)
            if (c) children_.push_back(std::move(c));
    }
    void layout(double maxWidth) override {
        w_ = cross_ == Align::Stretch ? maxWidth : 0;
        h_ = 0;
        for (size_t i = 0; i < children_.size(); ++i) {
            children_[i]->layout(maxWidth);
            w_ = std::max(w_, children_[i]->width());
            // Spacing goes between children only: three of height 10 with a spacing of 4 make 38.
            h_ += children_[i]->height() + (i ? spacing_ : 0);
        }
    }
    void paint(Page &page, const Rect &box) const override {
        double y = box.y;
        for (const auto &c : children_) {
            const double cw = cross_ == Align::Stretch ? box.w : c->width();
            // A child gets its own height, so spare height in the box stays below the last one.
            c->paint(page, {box.x + crossOffset(cross_, box.w, cw), y, cw, c->height()});
            y += c->height() + spacing_;
        }
    }

private:
    std::vector<NodePtr> children_;
    Align cross_;
    double spacing_;
};

// Divides a width in two passes: items without flex take their own width first, then the flexible
// ones share the rest by weight. slots_ runs parallel to items_ and carries the resulting widths
// to paint().
class RowNode : public Node {
public:
    RowNode(std::vector<RowItem> items, MainAxis main, Align cross, double spacing)
        : main_(main), cross_(cross), spacing_(spacing) {
        for (auto &i : items)
            if (i.node) items_.push_back(std::move(i));
        // Sized after the null nodes are gone, so both vectors share their indexes.
        slots_.resize(items_.size());
    }
    void layout(double maxWidth) override {
        // The empty row is handled apart because size() is unsigned: 0 - 1 would wrap to a huge
        // number.
        const double spacing = items_.empty() ? 0 : spacing_ * double(items_.size() - 1);
        double left = std::max(0.0, maxWidth - spacing);
        double flexSum = 0;
        for (size_t i = 0; i < items_.size(); ++i) {
            if (items_[i].flex > 0) {
                flexSum += items_[i].flex;
                continue;
            }
            // Each fixed item is offered what the earlier ones left, so the order counts when room
            // is short.
            items_[i].node->layout(left);
            slots_[i] = items_[i].node->width();
            left = std::max(0.0, left - slots_[i]);
        }
        double used = 0;
        bool tight = false;
        h_ = 0;
        for (size_t i = 0; i < items_.size(); ++i) {
            if (items_[i].flex > 0) {
                // For a width of 200, a spacing of 10, one fixed item of 60 and weights 1 and 2,
                // `left` is 120 and the shares are 40 and 80. flexSum is above 0 here, as it
                // includes this item's own weight.
                slots_[i] = left * items_[i].flex / flexSum;
                items_[i].node->layout(slots_[i]);
                // What a loose item leaves unused is not shared out again among the others; it
                // ends up in free_.
                if (items_[i].loose) slots_[i] = std::min(slots_[i], items_[i].node->width());
                else tight = true;
            }
            used += slots_[i];
            h_ = std::max(h_, items_[i].node->height());
        }
        // A tight item fills the row, and every alignment but Start needs the whole width to place
        // its items. Otherwise the row is only as wide as its contents.
        w_ = (tight || main_ != MainAxis::Start) ? maxWidth : used + spacing;
        free_ = std::max(0.0, maxWidth - used - spacing);
    }
    void paint(Page &page, const Rect &box) const override {
        // free_ was worked out for maxWidth; the difference to the painted box corrects it. A
        // centred row laid out for 200 with 50 free has 70 to spare in a box of 220.
        const double extra = std::max(0.0, free_ + box.w - w_);
        double x = box.x;
        double between = spacing_;
        // SpaceBetween comes on top of the spacing: 30 to spare among three items widens both gaps
        // by 15. A lone item stays at the start.
        if (main_ == MainAxis::Center) x += extra / 2;
        else if (main_ == MainAxis::End) x += extra;
        else if (main_ == MainAxis::SpaceBetween && items_.size() > 1) between += extra / double(items_.size() - 1);
        const double rowH = std::max(h_, box.h);
        for (size_t i = 0; i < items_.size(); ++i) {
            const Node &n = *items_[i].node;
            // With Stretch the child gets the full row height, which is what gives a VLineNode its
            // length.
            const double ch = cross_ == Align::Stretch ? rowH : n.height();
            const double slot = slots_[i];
            n.paint(page, {x, box.y + crossOffset(cross_, rowH, ch), slot, ch});
            x += slots_[i] + between;
        }
    }

private:
    std::vector<RowItem> items_;
    std::vector<double> slots_;
    MainAxis main_;
    Align cross_;
    double spacing_;
    double free_ = 0;
};

// Insets its child on four sides. The child must not be null, as both passes use it unchecked.
class PaddingNode : public Node {
public:
    PaddingNode(NodePtr child, double l, double t, double r, double b) : child_(std::move(child)), l_(l), t_(t), r_(r), b_(b) {}
    void layout(double maxWidth) override {
        // Padding wider than maxWidth leaves the child a width of 0, not a negative one; w_ still
        // counts the full padding.
        child_->layout(std::max(0.0, maxWidth - l_ - r_));
        w_ = child_->width() + l_ + r_;
        h_ = child_->height() + t_ + b_;
    }
    void paint(Page &page, const Rect &box) const override {
        child_->paint(page, {box.x + l_, box.y + t_, std::max(0.0, box.w - l_ - r_), std::max(0.0, box.h - t_ - b_)});
    }

private:
    NodePtr child_;
    double l_, t_, r_, b_;
};

// Paints background, top rule, child and outline in that order. The border takes room on all four
// sides, the rule only adds height, and the child must not be null.
class BoxNode : public Node {
public:
    BoxNode(NodePtr child, const BoxStyle &s) : child_(std::move(child)), s_(s) {}
    void layout(double maxWidth) override {
        const double b = s_.borderWidth;
        child_->layout(std::max(0.0, maxWidth - 2 * b));
        w_ = s_.fitChild ? std::min(maxWidth, child_->width() + 2 * b) : maxWidth;
        // A child of 30 with a border of 1 and a top rule of 2 makes 34.
        h_ = child_->height() + 2 * b + s_.topRuleWidth;
    }
    void paint(Page &page, const Rect &box) const override {
        const double b = s_.borderWidth;
        if (s_.hasBackground) page.elements.emplace_back(FilledRect{box, s_.background, s_.cornerRadius});
        if (s_.topRuleWidth > 0) {
            // A line is placed by its centre, so half the thickness keeps the rule just inside the
            // border.
            const double y = box.y + b + s_.topRuleWidth / 2;
            page.elements.emplace_back(Line{box.x + b, y, box.right() - b, y, s_.topRuleWidth, s_.topRuleColor});
        }
        child_->paint(page, {box.x + b, box.y + b + s_.topRuleWidth, std::max(0.0, box.w - 2 * b),
                             std::max(0.0, box.h - 2 * b - s_.topRuleWidth)});
        // The outline last, so nothing inside covers it.
        if (b > 0) page.elements.emplace_back(FrameRect{box, b, s_.borderColor, s_.cornerRadius});
    }

private:
    NodePtr child_;
    BoxStyle s_;
};

// The size is fixed on construction and maxWidth is not applied, so layout() has nothing to do.
class GapNode : public Node {
public:
    GapNode(double w, double h) {
        w_ = w;
        h_ = h;
    }
    void layout(double) override {}
    void paint(Page &, const Rect &) const override {}
};

class PictureNode : public Node {
public:
    PictureNode(QByteArray png, double w, double h) : png_(std::move(png)) {
        w_ = w;
        h_ = h;
    }
    void layout(double) override {}
    void paint(Page &page, const Rect &box) const override {
        const PixelSize px = pngSize(png_);
        double w = w_, h = h_;
        // Data that is not a PNG gives 0 x 0; the full area is used then, and no division by zero
        // arises.
        if (px.width > 0 && px.height > 0) {
            // The smaller ratio fits both ways: 400 x 200 pixels in 100 x 100 gives 0.25, so the
            // picture is 100 x 50 with 25 free above and below.
            const double k = std::min(w_ / px.width, h_ / px.height);
            w = px.width * k;
            h = px.height * k;
        }
        page.elements.emplace_back(Picture{png_, {box.x + (w_ - w) / 2, box.y + (h_ - h) / 2, w, h}});
    }

private:
    QByteArray png_;
};

class QrNode : public Node {
public:
    QrNode(const QByteArray &data, QrLevel level, double side, Color color) : data_(data), color_(color) {
        // Encoded once here, so painting again only copies the finished modules.
        matrix_ = encodeQr(data, level);
        w_ = h_ = side;
    }
    void layout(double) override {}
    void paint(Page &page, const Rect &box) const override {
        QrSymbol s;
        s.data = data_;
        s.modules = matrix_.modules;
        s.dark = matrix_.dark;
        // Keeps its own side length; in a larger box the symbol sits at the top left.
        s.box = {box.x, box.y, w_, h_};
        s.color = color_;
        page.elements.emplace_back(std::move(s));
    }

private:
    QByteArray data_;
    QrMatrix matrix_;
    Color color_;
};

class ShapeNode : public Node {
public:
    ShapeNode(std::vector<ShapePart> parts, double w, double h, Color c) : parts_(std::move(parts)), color_(c) {
        w_ = w;
        h_ = h;
    }
    void layout(double) override {}
    void paint(Page &page, const Rect &box) const override {
        // Centred vertically, so an icon in a stretched row sits at mid-height; horizontally it
        // starts at the left edge.
        const double ox = box.x, oy = box.y + (box.h - h_) / 2;
        for (const ShapePart &part : parts_) {
            Path p;
            p.color = color_;
            p.fill = part.fill;
            p.evenOdd = part.evenOdd;
            p.lineWidth = part.strokeWidth * w_;
            // `op` is a copy, so parts_ keeps its unit coordinates and can be painted again. An x
            // of 0.5 at width 16 and ox 100 becomes 108.
            for (PathOp op : part.ops) {
                op.x1 = ox + op.x1 * w_, op.y1 = oy + op.y1 * h_;
                op.x2 = ox + op.x2 * w_, op.y2 = oy + op.y2 * h_;
                op.x3 = ox + op.x3 * w_, op.y3 = oy + op.y3 * h_;
                p.ops.push_back(op);
            }
            page.elements.emplace_back(std::move(p));
        }
    }

private:
    std::vector<ShapePart> parts_;
    Color color_;
};

class HLineNode : public Node {
public:
    HLineNode(double t, Color c, double indent) : t_(t), c_(c), indent_(indent) {}
    void layout(double maxWidth) override {
        w_ = maxWidth;
        h_ = t_;
    }
    void paint(Page &page, const Rect &box) const override {
        // Half the thickness down, so the stroke fills exactly the height that layout() reported.
        const double y = box.y + t_ / 2;
        page.elements.emplace_back(Line{box.x + indent_, y, box.right() - indent_, y, t_, c_});
    }

private:
    double t_;
    Color c_;
    double indent_;
};

class VLineNode : public Node {
public:
    VLineNode(double t, Color c) : t_(t), c_(c) {}
    void layout(double) override {
        w_ = t_;
        // No height of its own, so it never makes a row taller; its length comes from the painted
        // box.
        h_ = 0;
    }
    void paint(Page &page, const Rect &box) const override {
        const double x = box.x + t_ / 2;
        page.elements.emplace_back(Line{x, box.y, x, box.bottom(), t_, c_});
    }

private:
    double t_;
    Color c_;
};

// Lays out a grid whose column widths come from the ratios and whose row heights come from the
// tallest cell. paint() must step through rules and rows just as layout() summed them, or the
// content would drift from h_.
class TableNode : public Node {
public:
    TableNode(std::vector<double> ratios, std::vector<std::vector<NodePtr>> rows, const TableStyle &s)
        : ratios_(std::move(ratios)), rows_(std::move(rows)), s_(s) {}
    void layout(double maxWidth) override {
        const double sum = std::accumulate(ratios_.begin(), ratios_.end(), 0.0);
        widths_.clear();
        // Ratios 1, 2, 1 over 200 give 50, 100, 50. A sum of 0 gives columns of width 0 instead of
        // a division by zero.
        for (double r : ratios_) widths_.push_back(sum > 0 ? maxWidth * r / sum : 0);
        heights_.clear();
        h_ = 0;
        for (size_t ri = 0; ri < rows_.size(); ++ri) {
            double rh = 0;
            // Cells beyond the last ratio are ignored; a short row or a null cell leaves its slot
            // empty.
            for (size_t ci = 0; ci < rows_[ri].size() && ci < widths_.size(); ++ci) {
                if (!rows_[ri][ci]) continue;
                rows_[ri][ci]->layout(std::max(0.0, widths_[ci] - 2 * s_.cellPadding));
                rh = std::max(rh, rows_[ri][ci]->height());
            }
            heights_.push_back(rh + 2 * s_.cellPadding);
            // A rule is counted with the row below it: three rows of 20 with rules of 1 make 62.
            h_ += heights_.back() + (ri ? s_.ruleWidth : 0);
        }
        w_ = maxWidth;
    }
    void paint(Page &page, const Rect &box) const override {
        double y = box.y;
        const double p = s_.cellPadding;
        for (size_t ri = 0; ri < rows_.size(); ++ri) {
            if (ri > 0 && s_.ruleWidth > 0) {
                const double ly = y + s_.ruleWidth / 2;
                page.elements.emplace_back(Line{box.x, ly, box.x + w_, ly, s_.ruleWidth, s_.ruleColor});
                y += s_.ruleWidth;
            }
            // Painted before the cells, so their content lies on top of it.
            if (ri == 0 && s_.headerBackground)
                page.elements.emplace_back(FilledRect{{box.x, y, w_, heights_[0]}, s_.headerColor});
            double x = box.x;
            for (size_t ci = 0; ci < widths_.size(); ++ci) {
                if (ci < rows_[ri].size() && rows_[ri][ci])
                    rows_[ri][ci]->paint(page, {x + p, y + p, std::max(0.0, widths_[ci] - 2 * p),
                                                std::max(0.0, heights_[ri] - 2 * p)});
                x += widths_[ci];
            }
            y += heights_[ri];
        }
    }

private:
    std::vector<double> ratios_;
    std::vector<std::vector<NodePtr>> rows_;
    TableStyle s_;
    std::vector<double> widths_, heights_;
};

} // namespace

NodePtr text(std::vector<Span> spans, Align align, int maxLines, bool expand, bool shrinkWords) {
    return std::make_shared<TextNode>(std::move(spans), align, maxLines, expand, shrinkWords);
}
NodePtr column(std::vector<NodePtr> children, Align cross, double spacing) {
    return std::make_shared<ColumnNode>(std::move(children), cross, spacing);
}
NodePtr row(std::vector<RowItem> items, MainAxis main, Align cross, double spacing) {
    return std::make_shared<RowNode>(std::move(items), main, cross, spacing);
}
NodePtr padding(NodePtr child, double left, double top, double right, double bottom) {
    return std::make_shared<PaddingNode>(std::move(child), left, top, right, bottom);
}
NodePtr box(NodePtr child, const BoxStyle &style) { return std::make_shared<BoxNode>(std::move(child), style); }
NodePtr gap(double width, double height) { return std::make_shared<GapNode>(width, height); }
NodePtr picture(QByteArray png, double width, double height) {
    return std::make_shared<PictureNode>(std::move(png), width, height);
}
NodePtr qr(const QByteArray &data, QrLevel level, double side, Color color) {
    return std::make_shared<QrNode>(data, level, side, color);
}
NodePtr shape(std::vector<ShapePart> parts, double width, double height, Color color) {
    return std::make_shared<ShapeNode>(std::move(parts), width, height, color);
}
NodePtr hline(double thickness, Color color, double indent) {
    return std::make_shared<HLineNode>(thickness, color, indent);
}
NodePtr vline(double thickness, Color color) { return std::make_shared<VLineNode>(thickness, color); }
NodePtr table(std::vector<double> widthRatios, std::vector<std::vector<NodePtr>> rows, const TableStyle &style) {
    return std::make_shared<TableNode>(std::move(widthRatios), std::move(rows), style);
}

// Reads just the fixed start of a PNG: the signature, the chunk name IHDR at byte 12, then width
// at 16 and height at 20. These end at byte 24, hence the minimum size; nothing behind them is
// checked.
PixelSize pngSize(const QByteArray &png) {
    static const char kSig[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    if (png.size() < 24 || !std::equal(kSig, kSig + 8, png.constData()) || png.mid(12, 4) != "IHDR") return {};
    // Big-endian, so the bytes 0, 0, 1, 44 give 300. Going through unsigned char keeps bytes above
    // 127 from turning negative where char is signed.
    auto be32 = [&](int at) {
        const auto *u = reinterpret_cast<const unsigned char *>(png.constData() + at);
        return int((uint32_t(u[0]) << 24) | (uint32_t(u[1]) << 16) | (uint32_t(u[2]) << 8) | uint32_t(u[3]));
    };
    return {be32(16), be32(20)};
}

} // namespace pdf::layout

/*
 * Cuts a tall page into shorter ones, moving cuts off text, pictures and small boxes where it can.
 * cutPositions() picks the cuts from the stretches that should stay in one piece; slicePage() then
 * copies what reaches into a slice, shifted and clipped to it. An element that crosses a cut is
 * copied into both slices, and the clip shows the matching part in each. The two split functions
 * differ in the result: pages as tall as their slice, or sheets of one fixed height.
 */
#include "core/pdf/pdf_paging.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>

namespace pdf {
namespace {

struct Extent {
    double top = 0, bottom = 0;
};

// A box or a rule no taller than this is one thing (a badge, a heading's ground); a
// taller one, the document's frame, may be cut.
constexpr double kWholeBoxHeight = 100;

std::optional<Extent> pathExtent(const Path &p) {
    if (p.ops.empty()) return std::nullopt;
    // Starts inverted, so the first point sets both ends. A path of nothing but Close stays
    // inverted and is rejected below.
    Extent e{INFINITY, -INFINITY};
    for (const PathOp &op : p.ops) {
        // Control points count as well: a curve stays within the hull of its points, so the range
        // may be too large but not too small.
        const int points = op.kind == PathOp::CurveTo ? 3 : op.kind == PathOp::Close ? 0 : 1;
        const double ys[3] = {op.y1, op.y2, op.y3};
        for (int i = 0; i < points; ++i) {
            e.top = std::min(e.top, ys[i]);
            e.bottom = std::max(e.bottom, ys[i]);
        }
    }
    if (!(e.top <= e.bottom)) return std::nullopt;
    return e;
}

// Where the element reaches vertically; none for the clip markers, which every slice keeps.
std::optional<Extent> extentOf(const Element &element) {
    return std::visit(
        [](const auto &e) -> std::optional<Extent> {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, TextRun> || std::is_same_v<T, FilledRect> ||
                          std::is_same_v<T, FrameRect> || std::is_same_v<T, Picture> || std::is_same_v<T, QrSymbol> ||
                          std::is_same_v<T, BarSymbol>) {
                return Extent{e.box.y, e.box.bottom()};
            } else if constexpr (std::is_same_v<T, Line>) {
                const double half = e.width / 2;
                return Extent{std::min(e.y1, e.y2) - half, std::max(e.y1, e.y2) + half};
            } else if constexpr (std::is_same_v<T, Path>) {
                return pathExtent(e);
            } else {
                return std::nullopt;
            }
        },
        element);
}

// Elements a cut may not run through.
bool mustStayWhole(const Element &element, const Extent &extent) {
    if (std::holds_alternative<Line>(element)) {
        const Line &l = std::get<Line>(element);
        return l.y1 == l.y2;  // a horizontal rule; a vertical one may be cut
    }
    if (std::holds_alternative<FilledRect>(element) || std::holds_alternative<FrameRect>(element))
        return extent.bottom - extent.top <= kWholeBoxHeight;
    return true;
}

// The stretches no cut may fall inside, merged and in order. Stretches that only touch
// stay apart: the boundary between two lines of text is a place to cut.
std::vector<Extent> wholeStretches(const Page &page) {
    std::vector<Extent> out;
    for (const Element &e : page.elements) {
        const std::optional<Extent> x = extentOf(e);
        if (x && x->bottom > x->top && mustStayWhole(e, *x)) out.push_back(*x);
    }
    std::sort(out.begin(), out.end(), [](const Extent &a, const Extent &b) { return a.top < b.top; });
    std::vector<Extent> merged;
    for (const Extent &x : out) {
        // 10-20 and 15-30 become 10-30, while 30-40 stays apart. The max matters when a stretch
        // lies inside the one before; the sort by top makes looking at the last one enough.
        if (!merged.empty() && x.top < merged.back().bottom) merged.back().bottom = std::max(merged.back().bottom, x.bottom);
        else merged.push_back(x);
    }
    return merged;
}

template <typename T> void shiftBox(T &e, double dy) { e.box.y += dy; }

// Moves every y an element holds, such as a text's baseline along with its box. ClipBegin takes
// the last branch and moves with the content; ClipEnd has nothing to move.
void shiftElement(Element &element, double dy) {
    std::visit(
        [dy](auto &e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, TextRun>) {
                e.box.y += dy;
                e.baseline += dy;
            } else if constexpr (std::is_same_v<T, Line>) {
                e.y1 += dy;
                e.y2 += dy;
            } else if constexpr (std::is_same_v<T, Path>) {
                for (PathOp &op : e.ops) {
                    op.y1 += dy;
                    op.y2 += dy;
                    op.y3 += dy;
                }
            } else if constexpr (std::is_same_v<T, BarSymbol>) {
                e.box.y += dy;
                for (Rect &r : e.bars) r.y += dy;
            } else if constexpr (std::is_same_v<T, ClipEnd>) {
            } else {
                shiftBox(e, dy);
            }
        },
        element);
}

} // namespace

// Returns the lower end of each slice in rising order, with `to` last. From 0 to 250 with a span
// of 100 and a stretch at 90-110, the cuts are 90, 190 and 250.
std::vector<double> cutPositions(const Page &page, double from, double to, double maxSpan) {
    std::vector<double> cuts;
    // With a span of 0 the loop below would never advance. The negated tests catch NaN as well.
    if (!(maxSpan > 0) || !(to > from)) {
        cuts.push_back(to);
        return cuts;
    }
    const std::vector<Extent> whole = wholeStretches(page);
    double start = from;
    while (to - start > maxSpan) {
        const double limit = start + maxSpan;
        double cut = limit;
        // The last stretch that starts before the limit: when the limit falls inside it,
        // the cut moves up to its top.
        auto it = std::upper_bound(whole.begin(), whole.end(), limit,
                                   [](double y, const Extent &x) { return y < x.top; });
        if (it != whole.begin()) {
            const Extent &x = *std::prev(it);
            // The test against `start` guarantees progress: a stretch longer than maxSpan is first
            // moved to a slice of its own, then cut at the limit.
            if (x.top < limit && limit < x.bottom && x.top > start) cut = x.top;
        }
        cuts.push_back(cut);
        start = cut;
    }
    cuts.push_back(to);
    return cuts;
}

Page slicePage(const Page &page, double from, double to, double shift, double height) {
    Page out;
    out.width = page.width;
    out.height = height;
    // The clip is in the slice's coordinates, so `from` is shifted like the elements.
    out.elements.emplace_back(ClipBegin{{0, from + shift, page.width, to - from}});
    for (const Element &e : page.elements) {
        const std::optional<Extent> x = extentOf(e);
        const bool marker = std::holds_alternative<ClipBegin>(e) || std::holds_alternative<ClipEnd>(e);
        // Clip markers go into every slice, so their pairs stay complete. An element that ends
        // exactly at `from` belongs to the slice before.
        if (!marker && (!x || !(x->top < to && x->bottom > from))) continue;
        Element moved = e;
        shiftElement(moved, shift);
        out.elements.push_back(std::move(moved));
    }
    out.elements.emplace_back(ClipEnd{});
    return out;
}

std::vector<Page> splitRollPage(const Page &page, double maxHeight) {
    // A page that fits is returned as it is, without an added clip.
    if (!(page.height > maxHeight)) return {page};
    std::vector<Page> out;
    double start = 0;
    for (const double cut : cutPositions(page, 0, page.height, maxHeight)) {
        // Shifting by -start puts each slice at the top of its page; the page heights add up to
        // the original.
        out.push_back(slicePage(page, start, cut, -start, cut - start));
        start = cut;
    }
    return out;
}

std::vector<Page> splitOntoSheets(const Page &tall, double top, double bottom, double sheetHeight, double margin) {
    std::vector<Page> out;
    double start = top;
    // Each sheet holds content from `top` down to `margin` above its end: 800 high with 50 and 40
    // leaves 710. Later slices are shifted to begin at `top` again.
    for (const double cut : cutPositions(tall, top, bottom, sheetHeight - top - margin)) {
        out.push_back(slicePage(tall, start, cut, top - start, sheetHeight));
        start = cut;
    }
    return out;
}

} // namespace pdf

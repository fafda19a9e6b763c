#pragma once
// Cutting a page laid out taller than paper allows into pages. A cut never runs through
// a line of text, a picture, a code or an icon: it falls between them, as close to the
// limit as it can. What crosses a cut (a frame, a vertical rule) is drawn on both sides.
#include "core/pdf/pdf_display_list.h"

#include <vector>

namespace pdf {

// The PDF format's largest page side, and the largest roll page the documents make,
// which leaves room below that limit.
inline constexpr double kMaxPageSide = 14400;
inline constexpr double kMaxRollPageHeight = 14000;

// The positions at which the band from `from` to `to` of `page` is cut so that no piece
// is longer than `maxSpan`: the ends of the pieces, in order, the last one `to`. Where
// one element that must stay whole is longer than `maxSpan` it is cut at the limit.
std::vector<double> cutPositions(const Page &page, double from, double to, double maxSpan);

// The elements of `page` that reach into the band from `from` to `to`, moved down by
// `shift` onto a page of `height` and clipped to where the band lands.
Page slicePage(const Page &page, double from, double to, double shift, double height);

// A roll page as consecutive roll pages of at most `maxHeight`, which a roll printer
// feeds on without a gap; a page that fits comes back as it is.
std::vector<Page> splitRollPage(const Page &page, double maxHeight = kMaxRollPageHeight);

// The band from `top` to `bottom` of a tall page (a sheet's content laid out in one) on
// sheets of `sheetHeight`, each starting the band `top` from its upper edge and ending
// it at most `sheetHeight - margin` from it.
std::vector<Page> splitOntoSheets(const Page &tall, double top, double bottom, double sheetHeight, double margin);

} // namespace pdf

/*
 * Formats a colour as upper-case hex text and collects a page's text runs through the generic
 * element filter.
 */
#include "core/pdf/pdf_display_list.h"

#include <cmath>

namespace pdf {

QString Color::name() const {
    auto c = [](double v) { return QString::number(int(std::lround(v * 255)), 16).rightJustified(2, '0'); };
    return ("#" + c(r) + c(g) + c(b)).toUpper();
}

std::vector<const TextRun *> Page::textRuns() const { return all<TextRun>(); }

} // namespace pdf

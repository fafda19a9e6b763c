#pragma once
// Metrics and text encoding of the standard base fonts. Texts are written in the fonts'
// single-byte WinAnsi encoding; a character it cannot hold becomes '?', both when a
// text is measured and when it is written, so the layout matches the page.
#include "core/pdf/pdf_display_list.h"

#include <QString>
#include <string>

namespace pdf {

// The text in WinAnsi (Windows-1252) bytes; unmappable characters and control
// characters become '?'.
std::string toWinAnsi(const QString &text);

// Advance width of the text at the size, in points.
double textWidth(Font font, const QString &text, double size);
double textWidthEncoded(Font font, const std::string &winAnsi, double size);
// Distance from the top of the line box to the baseline, and the height of one line.
double ascent(Font font, double size);
double lineHeight(Font font, double size);

} // namespace pdf

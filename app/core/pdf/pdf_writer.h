#pragma once
// Writes a laid-out document as PDF bytes: the standard base fonts unembedded, the
// TrueType faces of text runs embedded, and what a run's font cannot show shaped in the
// shipped script faces and drawn as filled glyph outlines (pdf_shaping.h).
#include "core/pdf/pdf_display_list.h"

#include <QByteArray>
#include <stdexcept>

namespace pdf {

class PdfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct WriteOptions {
    bool compress = true;  // deflate the page streams and pictures
};

// Every page must have a finite height and every element finite numbers. Throws
// PdfError when the library fails (a picture that is not a readable PNG, a text size
// above the library's limit, a font file that cannot be embedded included). The
// library's error handler only records; the error is raised after its call returns.
QByteArray writePdf(const Document &doc, const WriteOptions &options = {});

} // namespace pdf

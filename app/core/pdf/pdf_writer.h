#pragma once
// Writes a laid-out document as PDF bytes with the standard base fonts, unembedded.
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

// Every page must have a finite height. Throws PdfError when the library fails
// (a picture that is not a readable PNG included).
QByteArray writePdf(const Document &doc, const WriteOptions &options = {});

} // namespace pdf

#pragma once
// Every rich text document asks one provider for the pictures and style sheets it names.
// Ours serves the app's own compiled-in (qrc:) resources and nothing else: no file, no
// device, no pipe, no network share. Rich text made from outside text that slipped
// past the plain text rule then loads nothing.
#include <QVariant>

class QUrl;

namespace rich_text_resources {

// Installs the provider for every document of the process; call once at start.
void install();

// What a document is given for `url`: the resource's bytes for a qrc: address that
// exists, else a blank picture (an empty answer would let Qt read the file itself).
QVariant serve(const QUrl &url);

} // namespace rich_text_resources

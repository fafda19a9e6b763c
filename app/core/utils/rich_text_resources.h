#pragma once
// Every rich text document asks one provider for the pictures and style sheets it names
// and cannot load itself. Ours serves the app's own compiled-in (qrc:) resources and a
// blank for anything else (a network address, a name Qt cannot open), so nothing is
// fetched from outside the app. Qt reads a local file a document names before it asks
// any provider: that is kept away by never letting outside text become rich text
// (plain_text), which this only backs up.
#include <QVariant>

class QUrl;

namespace rich_text_resources {

// Installs the provider for every document of the process; call once at start.
void install();

// What a document is given for `url`: the resource's bytes for a qrc: address that
// exists, else the bytes of a blank picture (an empty answer would let Qt read the file
// itself).
QVariant serve(const QUrl &url);

} // namespace rich_text_resources

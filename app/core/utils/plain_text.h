#pragma once
// Text from the server, a file or another person is shown as typed. Qt takes any text
// that looks like HTML for rich text, and rich text loads the pictures it names from
// the disk (a pipe blocks the window, a device fills the memory), so such text never
// reaches a label or a tooltip in a form Qt could read as HTML.
#include <QString>
#include <string>

namespace plain_text {

// `text` as a tooltip that shows exactly these characters. Text Qt would take for rich
// text becomes an escaped paragraph (line breaks kept); any other text stays as it is,
// so it looks as before.
QString toolTip(const QString &text);
QString toolTip(const std::string &text);

} // namespace plain_text

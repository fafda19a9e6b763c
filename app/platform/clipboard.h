#pragma once
// The system clipboard's text. The host uses Qt's; tests register a fake that keeps the
// text it was given.
#include <QString>
#include <memory>

namespace platform {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString &text) = 0;
    virtual QString text() = 0;
};

// The registered clipboard, else Qt's own.
std::shared_ptr<Clipboard> clipboard();
void setClipboard(std::shared_ptr<Clipboard> clipboard);
std::shared_ptr<Clipboard> makeQtClipboard();

} // namespace platform

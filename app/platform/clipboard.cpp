/*
 * Hands out one shared clipboard object: the registered one if there is one, else a Qt-backed one
 * made on first use and kept.
 */
#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace platform {

namespace {

std::shared_ptr<Clipboard> &registeredClipboard() {
    static std::shared_ptr<Clipboard> board;
    return board;
}

class QtClipboard final : public Clipboard {
public:
    void setText(const QString &text) override {
        if (QClipboard *board = QGuiApplication::clipboard()) board->setText(text);
    }
    // An empty string stands both for no text and for no clipboard object.
    QString text() override {
        QClipboard *board = QGuiApplication::clipboard();
        return board ? board->text() : QString();
    }
};

} // namespace

std::shared_ptr<Clipboard> clipboard() {
    if (!registeredClipboard()) registeredClipboard() = makeQtClipboard();
    return registeredClipboard();
}

// Passing null empties the slot, so the next clipboard() makes Qt's again.
void setClipboard(std::shared_ptr<Clipboard> board) { registeredClipboard() = std::move(board); }

std::shared_ptr<Clipboard> makeQtClipboard() { return std::make_shared<QtClipboard>(); }

} // namespace platform

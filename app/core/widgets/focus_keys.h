#pragma once
// Key handling along the focus path. A key press first goes to the key handler of the
// focused widget, then to the handlers of its ancestors up to the window (an enclosing
// EnterToNextScope is one of them); a handler that returns true stops the key there.
// Only a key that no handler took reaches the widget's own Qt handling (caret moves,
// text input) and Qt's usual propagation. Last come the application's activation keys:
// Enter on a focused button presses it.
#include <QWidget>
#include <functional>

class QKeyEvent;

namespace focus_keys {

using KeyHandler = std::function<bool(QKeyEvent *event)>;

// Installs `handler` on `widget`, replacing the one it had. The handler sees key-press
// events (auto-repeats included; QKeyEvent::isAutoRepeat tells them apart).
void setKeyHandler(QWidget *widget, KeyHandler handler);
void clearKeyHandler(QWidget *widget);
bool hasKeyHandler(const QWidget *widget);

// Installs the application-wide dispatcher once; setKeyHandler does it too.
void install();

// True when the modifiers count as none: the keypad flag (and NumLock) is ignored.
bool noModifiers(const QKeyEvent *event);
bool isEnterKey(const QKeyEvent *event);  // main Enter or keypad Enter

} // namespace focus_keys

#pragma once
// A private X server for one test program, and the keyboard of a person in
// front of it: xdotool sends keys through the X server (the XTEST extension),
// so they reach the app as a keyboard's keys do, through the xcb platform's key path.
#include <QString>
#include <QStringList>
#include <string>
#include <sys/types.h>

class QAbstractButton;
class QWidget;

namespace real_window {

class XSession {
public:
    XSession() = default;
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    // Starts Xvfb on a free display, with one screen of the given size and depth, and
    // points DISPLAY at it; on failure the reason is kept for the tests' skip message.
    void start(const char *screen = "1280x800x24");
    bool running() const { return pid_ > 0; }

    // The session of this program (null before start); its skip message when not running.
    static XSession *current();
    static std::string skipReason();

private:
    pid_t pid_ = 0;
    std::string reason_ = "the real-window tests were not started";
};

// xdotool against the running session. Each call waits for xdotool to finish while the
// app's event loop keeps running, so the app takes the events as they come.
namespace xdo {
bool run(const QStringList &args);
// Types text as key presses (letters, digits), 30 ms apart.
bool type(const QString &text);
// One key by its X name: "Return", "Tab", "Down", "F8", "shift+Tab".
bool key(const QString &name);
// Gives the X keyboard focus to the widget's window, as a window manager does for the
// window a person clicks or a newly shown dialog.
bool focusWindow(QWidget *window);
// A left click at the middle of the widget, as a person's mouse makes it.
bool click(QWidget *widget);
// The same click, made again (up to three times, at the button's place then) until the
// button has clicked: a button that a refresh moves or resizes between the press and the
// release takes no click, as a person sees when the screen changes under the mouse. A
// click taken that changes nothing is still the app's fault.
bool clickUntilClicked(QAbstractButton *button);
} // namespace xdo

} // namespace real_window

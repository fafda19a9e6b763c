/*
 * Runs Xvfb as a child process and drives it by launching xdotool once per action. The start forks
 * the server, reads the display number it writes to a pipe and exports it as DISPLAY, which Qt and
 * every later xdotool process inherit, so it has to come before the QApplication is built. A
 * failed start leaves a reason that the tests read through the current session. The input helpers
 * all end in one function that keeps Qt's event loop turning until xdotool exits.
 */
#include "real_window/x_session.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace real_window {
namespace {

// Set as soon as a start is tried, even one that fails, so the skip message can give that
// session's reason.
XSession *g_current = nullptr;

// Walks PATH between colons and passes over empty entries: "/usr/bin::/bin" tries /usr/bin, then
// /bin.
bool onPath(const char *program) {
    const char *path = std::getenv("PATH");
    if (!path) return false;
    std::string dirs(path);
    size_t at = 0;
    while (at <= dirs.size()) {
        const size_t end = dirs.find(':', at);
        const std::string dir = dirs.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return false;
}

} // namespace

XSession *XSession::current() { return g_current; }

// An empty string means the server runs; callers skip on anything else.
std::string XSession::skipReason() {
    if (!g_current) return "no X session was set up";
    return g_current->running() ? std::string() : g_current->reason_;
}

void XSession::start(const char *screen) {
    g_current = this;
    if (!onPath("Xvfb")) {
        reason_ = "Xvfb is not installed (scripts/install-deps installs xvfb)";
        return;
    }
    if (!onPath("xdotool")) {
        reason_ = "xdotool is not installed (scripts/install-deps installs it)";
        return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        reason_ = std::string("no pipe for Xvfb: ") + std::strerror(errno);
        return;
    }
    const pid_t child = fork();
    if (child < 0) {
        reason_ = std::string("could not start Xvfb: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (child == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        // The pipe's write end stays open across exec, so its number is still valid inside Xvfb.
        const std::string fd = std::to_string(fds[1]);
        // -displayfd: the server picks a free display and writes its number once it listens.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
               static_cast<char *>(nullptr));
        // Reached only if exec failed. _exit leaves without running the exit handlers or flushing
        // the stdio buffers copied from the parent.
        _exit(127);
    }
    // With the parent's copy of the write end closed, read reports end of file once the child is
    // gone.
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
        // Short waits of 200 ms let the loop look at the clock and at the child between them.
        const int ready = poll(&p, 1, 200);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            if (waitpid(child, nullptr, WNOHANG) == child) break;  // the server gave up
            continue;
        }
        char c = 0;
        // Read a byte at a time up to the newline: '9', '9', '\n' gives "99" and DISPLAY ":99".
        const ssize_t n = read(fds[0], &c, 1);
        if (n <= 0) break;
        if (c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        reason_ = "no X server could start (Xvfb gave no display within 20 s)";
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        return;
    }
    // Set only once a display number is known, since running() goes by it.
    pid_ = child;
    reason_.clear();
    setenv("DISPLAY", (":" + number).c_str(), 1);
}

XSession::~XSession() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Waiting after the signal reaps the server, so no zombie is left.
        waitpid(pid_, nullptr, 0);
    }
    if (g_current == this) g_current = nullptr;
}

namespace xdo {

bool run(const QStringList &args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForStarted(10000)) return false;
    // Keep the app's loop running while xdotool works: a --sync wait needs the app to
    // answer the X server.
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < 20000) {
        QEventLoop loop;
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        // The 20 ms limit brings control back to the state and time checks even if no finished
        // signal arrives in this round.
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(2000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool type(const QString &text) {
    return run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

bool key(const QString &name) { return run({QStringLiteral("key"), name}); }

bool focusWindow(QWidget *window) {
    if (!window) return false;
    // A child widget is swapped for its top-level window, whose X id is the one to focus.
    window = window->window();
    return run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window->winId())});
}

bool click(QWidget *widget) {
    if (!widget || !widget->isVisible()) return false;
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    return run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y()),
                QStringLiteral("click"), QStringLiteral("1")});
}

bool clickUntilClicked(QAbstractButton *button) {
    if (!button) return false;
    bool clicked = false;
    // The handler writes to a local variable, so it must be disconnected before the function
    // returns.
    const QMetaObject::Connection seen = QObject::connect(button, &QAbstractButton::clicked, [&clicked] { clicked = true; });
    for (int i = 0; i < 3 && !clicked; ++i) {
        if (!click(button)) break;
        // xdotool may exit before the app has handled the release, so each try gets up to 3 s of
        // event processing before the next click.
        QDeadlineTimer deadline(3000);
        while (!clicked && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QObject::disconnect(seen);
    return clicked;
}

} // namespace xdo

} // namespace real_window

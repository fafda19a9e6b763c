#pragma once
// Wine for one test program: a private prefix in the build folder, booted once with
// `wineboot -i` and kept for later runs, a wine server kept up for the whole program and
// stopped at its end, and Windows programs run in it with a deadline.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace wine_host {

// The programs of Debian's wine64, or an empty path when one is missing.
struct WineTools {
    QString wine;        // wine64: on the path, else /usr/lib/wine/wine64
    QString wineserver;  // wineserver: on the path, else /usr/lib/wine/wineserver
    static WineTools find();
    bool complete() const { return !wine.isEmpty() && !wineserver.isEmpty(); }
};

struct ProcessResult {
    bool started = false;
    bool finished = false;  // within the deadline, by itself
    bool crashed = false;
    int exitCode = -1;
    QString output;  // standard output
    QString errors;  // standard error
    double seconds = 0;
};

// Runs a Linux program to its end or its deadline (then it is killed).
ProcessResult runProgram(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                         int timeoutMs);

class WineSession {
public:
    // `folder` holds the prefix ("prefix"), the home folder the Wine programs see
    // ("home") and what a test puts there. DISPLAY must name the X server already.
    WineSession(WineTools tools, QString folder);
    ~WineSession();
    WineSession(const WineSession &) = delete;
    WineSession &operator=(const WineSession &) = delete;

    // Boots the prefix when no earlier run left a booted one, then starts the wine server
    // for the program's whole run. False with a reason when that fails.
    bool start(QString &failure);

    // A Windows program, with the session's environment and `extra` on top.
    ProcessResult run(const QStringList &arguments, int timeoutMs, const QProcessEnvironment &extra = {}) const;
    QProcessEnvironment environment(const QProcessEnvironment &extra = {}) const;
    const WineTools &tools() const { return tools_; }
    QString folder() const { return folder_; }

    // A Linux path as a Windows program of the prefix names it (the drive Z: is "/").
    static QString windowsPath(const QString &path);

    // What the session's start took: the boot's time, or a negative number when the
    // prefix was kept from an earlier run.
    double bootSeconds() const { return bootSeconds_; }
    double serverSeconds() const { return serverSeconds_; }

private:
    WineTools tools_;
    QString folder_;
    bool serverUp_ = false;
    double bootSeconds_ = -1;
    double serverSeconds_ = 0;
};

} // namespace wine_host

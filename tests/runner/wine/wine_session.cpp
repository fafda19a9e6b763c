#include "runner/wine/wine_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace wine_host {
namespace {

// Written into the prefix once its boot has ended and the server has saved it.
constexpr char kBootedMark[] = "zentora-booted";

QString findTool(const QString &name, const QString &debianPlace) {
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty()) return onPath;
    return QFileInfo(debianPlace).isExecutable() ? debianPlace : QString();
}

QString describe(const ProcessResult &result) {
    if (!result.started) return QStringLiteral("it did not start");
    if (!result.finished) return QStringLiteral("it did not end within its time (%1 s)").arg(result.seconds, 0, 'f', 1);
    return QStringLiteral("exit code %1 after %2 s: %3").arg(result.exitCode).arg(result.seconds, 0, 'f', 1)
        .arg((result.output + result.errors).right(2000));
}

} // namespace

WineTools WineTools::find() {
    return {findTool(QStringLiteral("wine64"), QStringLiteral("/usr/lib/wine/wine64")),
            findTool(QStringLiteral("wineserver"), QStringLiteral("/usr/lib/wine/wineserver"))};
}

ProcessResult runProgram(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                         int timeoutMs) {
    ProcessResult result;
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    result.started = process.waitForStarted(30000);
    if (result.started) {
        result.finished = process.waitForFinished(timeoutMs);
        if (!result.finished) {
            process.kill();
            process.waitForFinished(5000);
        }
        result.crashed = process.exitStatus() == QProcess::CrashExit;
        result.exitCode = process.exitCode();
    }
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    result.errors = QString::fromUtf8(process.readAllStandardError());
    result.seconds = clock.elapsed() / 1000.0;
    return result;
}

WineSession::WineSession(WineTools tools, QString folder) : tools_(std::move(tools)), folder_(std::move(folder)) {}

WineSession::~WineSession() {
    // The server of this prefix only, and with it every Windows program still running in it.
    if (serverUp_) runProgram(tools_.wineserver, {QStringLiteral("-k")}, environment(), 30000);
}

QProcessEnvironment WineSession::environment(const QProcessEnvironment &extra) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), folder_ + QStringLiteral("/prefix"));
    environment.insert(QStringLiteral("WINEARCH"), QStringLiteral("win64"));
    environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    // No Mono or Gecko installer (they would ask to download), no menu entries.
    environment.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml=;winemenubuilder.exe=d"));
    // The prefix's user folders point into the build folder, not into the user's home.
    environment.insert(QStringLiteral("HOME"), folder_ + QStringLiteral("/home"));
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    environment.remove(QStringLiteral("XDG_CACHE_HOME"));
    for (const QString &key : extra.keys()) environment.insert(key, extra.value(key));
    return environment;
}

ProcessResult WineSession::run(const QStringList &arguments, int timeoutMs, const QProcessEnvironment &extra) const {
    return runProgram(tools_.wine, arguments, environment(extra), timeoutMs);
}

QString WineSession::windowsPath(const QString &path) {
    return QStringLiteral("Z:") + QDir::cleanPath(QFileInfo(path).absoluteFilePath()).replace(u'/', u'\\');
}

bool WineSession::start(QString &failure) {
    QDir().mkpath(folder_ + QStringLiteral("/home"));
    const QString prefix = folder_ + QStringLiteral("/prefix");
    const QString mark = prefix + QLatin1Char('/') + QLatin1String(kBootedMark);
    if (!QFileInfo::exists(mark)) {
        // A prefix without the mark is one whose boot did not end: it is made anew.
        QDir(prefix).removeRecursively();
        std::printf("Booting a Wine prefix in %s (once per build folder)\n", qPrintable(prefix));
        std::fflush(stdout);
        QElapsedTimer clock;
        clock.start();
        const ProcessResult boot = run({QStringLiteral("wineboot"), QStringLiteral("-i")}, 600000);
        if (!boot.finished || boot.exitCode != 0) {
            failure = QStringLiteral("wineboot -i failed: ") + describe(boot);
            return false;
        }
        // The server writes the registry when it ends; the prefix is whole then.
        const ProcessResult saved = runProgram(tools_.wineserver, {QStringLiteral("-w")}, environment(), 120000);
        if (!saved.finished) {
            failure = QStringLiteral("the wine server did not end after the boot: ") + describe(saved);
            return false;
        }
        bootSeconds_ = clock.elapsed() / 1000.0;
        QFile file(mark);
        if (!file.open(QIODevice::WriteOnly)) {
            failure = QStringLiteral("cannot write ") + mark;
            return false;
        }
        file.write(QByteArray::number(bootSeconds_, 'f', 1) + " s\n");
        std::printf("The Wine prefix booted in %.1f s\n", bootSeconds_);
    } else {
        std::printf("Wine prefix kept from an earlier run: %s\n", qPrintable(prefix));
    }
    std::fflush(stdout);

    // One server for all the programs of this run (else each start would wait for a new one);
    // it ends 30 s after the last program, should this test program end without stopping it.
    QElapsedTimer clock;
    clock.start();
    const ProcessResult server = runProgram(tools_.wineserver, {QStringLiteral("-p30")}, environment(), 60000);
    if (!server.finished || server.exitCode != 0) {
        failure = QStringLiteral("wineserver -p failed: ") + describe(server);
        return false;
    }
    serverUp_ = true;
    // The first program brings the prefix's desktop up.
    const ProcessResult first = run({QStringLiteral("cmd"), QStringLiteral("/c"), QStringLiteral("exit")}, 120000);
    serverSeconds_ = clock.elapsed() / 1000.0;
    if (!first.finished) {
        failure = QStringLiteral("no program runs in the prefix: ") + describe(first);
        return false;
    }
    return true;
}

} // namespace wine_host

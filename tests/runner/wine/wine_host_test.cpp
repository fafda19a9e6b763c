// The Windows host program run under Wine: the cross-built
// zentora_Sellers.exe with the stub engine, in a private prefix on a private Xvfb screen,
// looked at from outside with the X tools (xdotool, xwininfo, xprop) and from inside with
// the cross-built probe (wine_probe.exe). Once at 96 dpi with the dark app theme, once at
// 144 dpi with the light one and once at 120 dpi without a theme value. Skips, and says
// why, when Wine, Xvfb, the X tools or the cross compiler are missing.
#include "real_window/x_session.h"
#include "runner/wine/wine_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QEventLoop>
#include <QTimer>
#include <QImage>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

// Qt's strings as text in the checks' messages.
void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
void PrintTo(const QStringList &list, std::ostream *out) {
    *out << '{';
    for (qsizetype i = 0; i < list.size(); ++i) *out << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *out << '}';
}
void PrintTo(const QRect &rect, std::ostream *out) {
    *out << rect.x() << ',' << rect.y() << ' ' << rect.width() << 'x' << rect.height();
}

namespace wine_host_test {
namespace {

constexpr char kTitle[] = "Zentora - Sellers App";
constexpr char kWindowClass[] = "ENGINE_RUNNER_WIN32_WINDOW";
// Room for the window of 1920 x 1080 physical pixels at 144 dpi and its frame.
constexpr char kScreen[] = "2560x1440x24";

struct Paths {
    QString program = QStringLiteral(ZENTORA_WINE_HOST_PROGRAM);
    QString icon = QStringLiteral(ZENTORA_WINE_HOST_ICON);
    QString probeFolder = QStringLiteral(ZENTORA_WINE_PROBE_FOLDER);
    QString folder = QStringLiteral(ZENTORA_WINE_FOLDER);
    QString crossCompiler = QStringLiteral(ZENTORA_WINE_CROSS_COMPILER);
};

// One image of the program's icon file or of the window's X icon, in ARGB.
struct Icon {
    int size = 0;
    QImage image;
};

using Report = std::map<QString, QString>;

// One start of the host, from its start to its exit, and what was seen on the way.
struct HostRun {
    int dpi = 0;
    QString theme;
    QString failure;  // the run could not be made; the checks then fail with it

    Report window;      // the probe's report of the main window
    Report afterwards;  // the probe's font change, close and wait for the window's end
    int xWindows = 0;   // X windows with the title
    QRect xClient;      // the X window: the client area on the screen
    bool xViewable = false;
    QString xName;
    QStringList xState;
    std::vector<Icon> xIcons;
    QStringList engineLog;  // the stub engine's record
    QStringList dwmLog;     // the recording dwmapi.dll's record
    wine_host::ProcessResult host;
    double secondsToWindow = 0;
};

// The program's start-up origin and size scaled by the DPI, each product truncated toward zero.
QRect startRect(int dpi) {
    const double scale = dpi / 96.0;
    return {static_cast<int>(10 * scale), static_cast<int>(10 * scale), static_cast<int>(1280 * scale),
            static_cast<int>(720 * scale)};
}

Report parseReport(const QString &text) {
    Report report;
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype at = line.indexOf(u'=');
        if (at > 0) report[line.left(at).trimmed()] = line.mid(at + 1).trimmed();
    }
    return report;
}

QString value(const Report &report, const char *key) {
    const auto found = report.find(QString::fromLatin1(key));
    return found == report.end() ? QStringLiteral("(none)") : found->second;
}

std::vector<int> numbers(const QString &text) {
    std::vector<int> out;
    for (const QString &part : text.split(u' ', Qt::SkipEmptyParts)) out.push_back(part.toInt());
    return out;
}

QStringList readLines(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines;
    // Written by Windows programs in text mode: each line ends in CR LF.
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty()) lines << line.trimmed();
    return lines;
}

// Waits on the file's change notices until a line of the log reads `line`.
bool waitForLogLine(const QString &path, const QString &line, int timeoutMs) {
    const auto has = [&] { return readLines(path).contains(line); };
    QFileSystemWatcher watcher;
    watcher.addPath(QFileInfo(path).absolutePath());
    QEventLoop loop;
    const auto check = [&] {
        if (QFileInfo::exists(path) && !watcher.files().contains(path)) watcher.addPath(path);
        if (has()) loop.quit();
    };
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, check);
    QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &loop, check);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    check();  // the line may have come before the watch began
    if (!has()) loop.exec();
    return has();
}

// The images of an .ico file whose entries are PNG images.
std::vector<Icon> readIconFile(const QString &path) {
    std::vector<Icon> icons;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return icons;
    const QByteArray bytes = file.readAll();
    auto word = [&](qsizetype at) { return static_cast<quint16>(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8); };
    auto dword = [&](qsizetype at) { return static_cast<quint32>(word(at) | word(at + 2) << 16); };
    if (bytes.size() < 6 || word(0) != 0 || word(2) != 1) return icons;
    const int count = word(4);
    for (int i = 0; i < count && 6 + 16 * (i + 1) <= bytes.size(); ++i) {
        const qsizetype entry = 6 + 16 * i;
        const quint32 size = dword(entry + 8);
        const quint32 offset = dword(entry + 12);
        if (offset + size > quint32(bytes.size())) continue;
        QImage image = QImage::fromData(bytes.mid(offset, size), "PNG");
        if (image.isNull()) continue;
        icons.push_back({image.width(), image.convertToFormat(QImage::Format_ARGB32)});
    }
    return icons;
}

// _NET_WM_ICON as xprop prints it in numbers: width, height, then ARGB pixels, per icon.
std::vector<Icon> parseNetWmIcon(const QString &text) {
    std::vector<Icon> icons;
    const qsizetype at = text.indexOf(u'=');
    if (at < 0) return icons;
    std::vector<quint32> values;
    for (const QString &part : text.mid(at + 1).split(u',', Qt::SkipEmptyParts)) values.push_back(part.trimmed().toUInt());
    std::size_t i = 0;
    while (i + 2 <= values.size()) {
        const int width = int(values[i]);
        const int height = int(values[i + 1]);
        i += 2;
        if (width <= 0 || height <= 0 || i + std::size_t(width) * height > values.size()) break;
        QImage image(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) image.setPixel(x, y, values[i++]);
        icons.push_back({width, image});
    }
    return icons;
}

// The largest difference of one channel between two images of one size, over the
// pixels that are not wholly transparent in either (those keep no colour).
int largestDifference(const QImage &a, const QImage &b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max(largest, std::abs(qAlpha(p) - qAlpha(q)));
            if (qAlpha(p) == 0 || qAlpha(q) == 0) continue;
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

class Harness {
public:
    static Harness &instance() {
        static Harness harness;
        return harness;
    }

    // Empty when the session runs; else why the checks cannot run here (a skip).
    QString skipReason;
    // The session could not be set up although everything is installed (a failure).
    QString failure;

    bool start() {
        if (paths_.crossCompiler.isEmpty()) {
            skipReason = QStringLiteral("no mingw-w64 cross compiler when the build was configured "
                                        "(scripts/install-deps installs g++-mingw-w64-x86-64-posix)");
            return false;
        }
        tools_ = wine_host::WineTools::find();
        if (!tools_.complete()) {
            skipReason = QStringLiteral("Wine is not installed (scripts/install-deps installs wine64)");
            return false;
        }
        for (const char *tool : {"xwininfo", "xprop"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                skipReason = QStringLiteral("%1 is not installed (scripts/install-deps installs x11-utils)")
                                 .arg(QString::fromLatin1(tool));
                return false;
            }
        }
        x_.start(kScreen);
        if (!x_.running()) {
            skipReason = QString::fromStdString(real_window::XSession::skipReason());
            return false;
        }
        for (const QString &file : {paths_.program, paths_.icon, paths_.probeFolder + QStringLiteral("/wine_probe.exe"),
                                    paths_.probeFolder + QStringLiteral("/dwmapi.dll")}) {
            if (!QFileInfo::exists(file)) {
                failure = QStringLiteral("%1 is missing: the cross builds runner_windows_cross_build and "
                                         "runner_wine_probe_build make it")
                              .arg(file);
                return true;
            }
        }
        session_ = std::make_unique<wine_host::WineSession>(tools_, paths_.folder);
        if (!session_->start(failure)) return true;
        std::printf("Wine server and desktop up in %.1f s\n", session_->serverSeconds());
        // The host runs from a folder of its own with the recording dwmapi.dll beside it.
        runFolder_ = paths_.folder + QStringLiteral("/run");
        QDir(runFolder_).removeRecursively();
        QDir().mkpath(runFolder_);
        if (!QFile::copy(paths_.program, runFolder_ + QStringLiteral("/zentora_Sellers.exe")) ||
            !QFile::copy(paths_.probeFolder + QStringLiteral("/dwmapi.dll"), runFolder_ + QStringLiteral("/dwmapi.dll")))
            failure = QStringLiteral("cannot copy the program into ") + runFolder_;
        return true;
    }

    const HostRun &runAt(int dpi, const QString &theme) {
        const QString key = QStringLiteral("%1-%2").arg(dpi).arg(theme);
        auto found = runs_.find(key);
        if (found == runs_.end()) found = runs_.emplace(key, makeRun(dpi, theme)).first;
        return found->second;
    }

    std::vector<Icon> programIcons() const { return readIconFile(paths_.icon); }

    void end() {
        session_.reset();  // stops the prefix's server, then the X server goes
    }

private:
    wine_host::ProcessResult probe(const QStringList &arguments, int timeoutMs) {
        return session_->run(QStringList{paths_.probeFolder + QStringLiteral("/wine_probe.exe")} + arguments,
                             timeoutMs);
    }

    static wine_host::ProcessResult x(const char *program, const QStringList &arguments) {
        return wine_host::runProgram(QString::fromLatin1(program), arguments, QProcessEnvironment::systemEnvironment(),
                                     15000);
    }

    HostRun makeRun(int dpi, const QString &theme) {
        HostRun run;
        run.dpi = dpi;
        run.theme = theme;
        const wine_host::ProcessResult prepared =
            probe({QStringLiteral("prepare"), QString::number(dpi), theme}, 60000);
        if (!prepared.finished || prepared.exitCode != 0) {
            run.failure = QStringLiteral("the probe could not set the prefix's values: ") + prepared.output +
                          prepared.errors;
            return run;
        }
        const QString engineLog = runFolder_ + QStringLiteral("/stub_engine_%1.log").arg(dpi);
        const QString dwmLog = runFolder_ + QStringLiteral("/dwm_%1.log").arg(dpi);
        QFile::remove(engineLog);
        QFile::remove(dwmLog);

        QProcessEnvironment extra;
        extra.insert(QStringLiteral("ZENTORA_STUB_ENGINE_LOG"), wine_host::WineSession::windowsPath(engineLog));
        extra.insert(QStringLiteral("ZENTORA_DWM_LOG"), wine_host::WineSession::windowsPath(dwmLog));
        // The recording dwmapi.dll beside the program in place of Wine's own.
        extra.insert(QStringLiteral("WINEDLLOVERRIDES"),
                     QStringLiteral("mscoree,mshtml=;winemenubuilder.exe=d;dwmapi=n,b"));
        QProcess host;
        host.setProcessEnvironment(session_->environment(extra));
        host.setWorkingDirectory(runFolder_);
        QElapsedTimer clock;
        clock.start();
        host.start(session_->tools().wine, {runFolder_ + QStringLiteral("/zentora_Sellers.exe")});
        if (!host.waitForStarted(30000)) {
            run.failure = QStringLiteral("wine64 did not start the host program");
            return run;
        }

        const wine_host::ProcessResult seen = probe({QStringLiteral("window"), QStringLiteral("30000")}, 60000);
        run.secondsToWindow = clock.elapsed() / 1000.0;
        run.window = parseReport(seen.output);
        if (seen.exitCode != 0) run.failure = QStringLiteral("the probe saw no main window: ") + seen.output + seen.errors;

        // The outside: the X window that Wine made for the main window.
        const wine_host::ProcessResult search =
            x("xdotool", {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^%1$").arg(kTitle)});
        const QStringList ids = search.output.split(u'\n', Qt::SkipEmptyParts);
        run.xWindows = int(ids.size());
        if (!ids.isEmpty()) {
            const QString id = ids.first().trimmed();
            // The last thing that moves the window is the host's show after the first frame:
            // the stub engine records that callback just before it runs, and the probe's
            // message is answered only once the host's thread is done with it and waits for
            // messages again, its requests to X sent.
            // The window as the host leaves it is read then too: the first look may come
            // before the engine's view was fitted to the maximised client area.
            if (waitForLogLine(engineLog, QStringLiteral("next frame callback"), 30000)) {
                const wine_host::ProcessResult settled = probe({QStringLiteral("window"), QStringLiteral("30000")}, 60000);
                if (settled.finished && settled.exitCode == 0) run.window = parseReport(settled.output);
            }
            const QString info = x("xwininfo", {QStringLiteral("-id"), id}).output;
            auto field = [&](const char *name) {
                const QRegularExpression pattern(QStringLiteral("%1:\\s*(-?\\d+)").arg(QString::fromLatin1(name)));
                return pattern.match(info).captured(1).toInt();
            };
            run.xClient = QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                                field("Height"));
            run.xViewable = info.contains(QStringLiteral("Map State: IsViewable"));
            const QString properties =
                x("xprop", {QStringLiteral("-id"), id, QStringLiteral("-notype"), QStringLiteral("-f"),
                            QStringLiteral("_NET_WM_STATE"), QStringLiteral("32a"), QStringLiteral("=$0+\\n"),
                            QStringLiteral("_NET_WM_STATE"), QStringLiteral("_NET_WM_NAME")})
                    .output;
            const Report xReport = parseReport(properties);
            run.xState = value(xReport, "_NET_WM_STATE").split(QStringLiteral(", "), Qt::SkipEmptyParts);
            run.xName = value(xReport, "_NET_WM_NAME");
            run.xName.remove(u'"');
            const QString icons =
                x("xprop", {QStringLiteral("-id"), id, QStringLiteral("-notype"), QStringLiteral("-f"),
                            QStringLiteral("_NET_WM_ICON"), QStringLiteral("32c"), QStringLiteral("=$0+\\n"),
                            QStringLiteral("_NET_WM_ICON")})
                    .output;
            run.xIcons = parseNetWmIcon(icons);
        }

        // The inside again: a font change, then the window is closed.
        const wine_host::ProcessResult after = probe(
            {QStringLiteral("fontchange"), QStringLiteral("close"), QStringLiteral("gone"), QStringLiteral("20000")},
            60000);
        run.afterwards = parseReport(after.output);
        if (!host.waitForFinished(30000)) {
            host.kill();
            host.waitForFinished(5000);
            run.host.finished = false;
        } else {
            run.host.finished = true;
        }
        run.host.started = true;
        run.host.crashed = host.exitStatus() == QProcess::CrashExit;
        run.host.exitCode = host.exitCode();
        run.host.seconds = clock.elapsed() / 1000.0;
        run.engineLog = readLines(engineLog);
        run.dwmLog = readLines(dwmLog);
        std::printf("Host at %d dpi (%s): main window after %.1f s, ended after %.1f s\n", dpi, qPrintable(theme),
                    run.secondsToWindow, run.host.seconds);
        std::fflush(stdout);
        return run;
    }

    Paths paths_;
    wine_host::WineTools tools_;
    real_window::XSession x_;
    std::unique_ptr<wine_host::WineSession> session_;
    QString runFolder_;
    std::map<QString, HostRun> runs_;
};

struct Setting {
    int dpi;
    const char *theme;
};

void PrintTo(const Setting &setting, std::ostream *out) { *out << setting.dpi << " dpi, theme " << setting.theme; }

std::string settingName(const ::testing::TestParamInfo<Setting> &info) {
    std::string theme = info.param.theme;
    theme[0] = char(std::toupper(theme[0]));
    return "At" + std::to_string(info.param.dpi) + "Dpi" + theme + "Theme";
}

class WineHost : public ::testing::TestWithParam<Setting> {
protected:
    void SetUp() override {
        Harness &harness = Harness::instance();
        if (!harness.skipReason.isEmpty()) GTEST_SKIP() << harness.skipReason.toStdString();
        ASSERT_TRUE(harness.failure.isEmpty()) << harness.failure.toStdString();
        run_ = &harness.runAt(GetParam().dpi, QString::fromLatin1(GetParam().theme));
        ASSERT_TRUE(run_->failure.isEmpty()) << run_->failure.toStdString();
    }

    const HostRun &run() const { return *run_; }
    QString seen(const char *key) const { return value(run_->window, key); }
    QString after(const char *key) const { return value(run_->afterwards, key); }
    // The client area of the window at its start rectangle: the frame at the DPI taken off.
    QRect startClient() const {
        const std::vector<int> frame = numbers(seen("frame"));  // left, top, right, bottom
        const QRect start = startRect(run_->dpi);
        if (frame.size() != 4) return {};
        return start.adjusted(frame[0], frame[1], -frame[2], -frame[3]);
    }

private:
    const HostRun *run_ = nullptr;
};

} // namespace

// The window class ENGINE_RUNNER_WIN32_WINDOW, an overlapped top-level window with the
// program's title; X sees one window of that title.
TEST_P(WineHost, TheWindowHasItsClassAndTitle) {
    EXPECT_EQ(seen("class"), kWindowClass);
    EXPECT_EQ(seen("title"), kTitle);
    EXPECT_EQ(seen("top_level"), "1");
    EXPECT_EQ(seen("overlapped"), "1");
    EXPECT_EQ(run().xWindows, 1);
    EXPECT_EQ(run().xName, kTitle);
}

// Origin (10, 10) and size 1280 x 720 scaled by DPI / 96, truncated.
// Wine keeps the X window at that start rectangle (below), so its client area on the
// screen is the start rectangle less the window frame at that DPI; the engine's view was
// made at that client size.
TEST_P(WineHost, TheStartGeometryIsScaledForTheMonitorsDpi) {
    EXPECT_EQ(seen("dpi"), QString::number(run().dpi)) << "the prefix's LogPixels did not reach the host";
    const QRect client = startClient();
    ASSERT_FALSE(client.isEmpty()) << "no frame metrics: " << seen("frame").toStdString();
    EXPECT_EQ(run().xClient, client) << "start rectangle " << startRect(run().dpi).x() << ","
                                     << startRect(run().dpi).y() << " " << startRect(run().dpi).width() << "x"
                                     << startRect(run().dpi).height() << ", frame " << seen("frame").toStdString();
    ASSERT_FALSE(run().engineLog.isEmpty());
    EXPECT_EQ(run().engineLog.first(), QStringLiteral("view created %1x%2").arg(client.width()).arg(client.height()));
}

// Shown maximised, at once and again after the first frame. Without a
// window manager, Wine gives the window the maximised state (WS_MAXIMIZE, so IsZoomed)
// and asks X for it with _NET_WM_STATE_MAXIMIZED_VERT and _HORZ, but it leaves the sizing
// to a window manager: with none, the X window keeps the start rectangle, shown.
TEST_P(WineHost, TheWindowIsShownMaximisedAsFarAsWineGoesWithoutAWindowManager) {
    EXPECT_EQ(seen("visible"), "1");
    EXPECT_EQ(seen("zoomed"), "1") << "window rectangle " << seen("rect").toStdString();
    EXPECT_TRUE(run().xViewable);
    EXPECT_TRUE(run().xState.contains("_NET_WM_STATE_MAXIMIZED_VERT")) << run().xState.join(", ").toStdString();
    EXPECT_TRUE(run().xState.contains("_NET_WM_STATE_MAXIMIZED_HORZ")) << run().xState.join(", ").toStdString();
    EXPECT_TRUE(run().engineLog.contains("next frame callback")) << run().engineLog.join(" | ").toStdString();
}

// The one child window, the engine's view, fills the client area and has the
// keyboard focus.
TEST_P(WineHost, TheEnginesViewFillsTheClientAreaAndHasTheFocus) {
    EXPECT_EQ(seen("content_class"), "ENGINE_STUB_VIEW");
    EXPECT_EQ(seen("content_visible"), "1");
    EXPECT_EQ(seen("content_rect"), seen("client"));
    EXPECT_EQ(seen("focus_is_content"), "1");
}

// Icon group 101 gives the window's big and small icons at the
// system's icon sizes for the DPI. Wine hands them to X as _NET_WM_ICON; an icon of a size
// that the group holds is that image.
TEST_P(WineHost, TheBigAndSmallIconsComeFromTheResources) {
    const std::vector<Icon> resources = Harness::instance().programIcons();
    ASSERT_EQ(resources.size(), 6u) << "the icon file of the cross build";
    const std::vector<Icon> &icons = run().xIcons;
    ASSERT_EQ(icons.size(), 2u) << "_NET_WM_ICON holds the big and the small icon";
    EXPECT_EQ(QString::number(icons[0].size), seen("icon_big_size"));
    EXPECT_EQ(QString::number(icons[1].size), seen("icon_small_size"));
    int compared = 0;
    for (const Icon &icon : icons) {
        for (const Icon &resource : resources) {
            if (resource.size != icon.size) continue;
            ++compared;
            EXPECT_LE(largestDifference(icon.image, resource.image), 2) << "the " << icon.size << " px icon";
        }
    }
    if (run().dpi == 96) {
        EXPECT_EQ(compared, 2) << "32 and 16 px are in the group";
    } else if (run().dpi == 144) {
        EXPECT_EQ(compared, 1) << "48 px is in the group";
    }
}

// AppsUseLightTheme 0 sets DWMWA_USE_IMMERSIVE_DARK_MODE (20) to 1, a
// value of 1 sets it to 0, and no value leaves the title bar alone. Seen through the
// recording dwmapi.dll, since Wine's own keeps no attribute.
TEST_P(WineHost, TheDarkTitleBarAttributeFollowsTheThemeValue) {
    const QStringList &calls = run().dwmLog;
    if (run().theme == "absent") {
        EXPECT_TRUE(calls.isEmpty()) << calls.join(" | ").toStdString();
        return;
    }
    ASSERT_EQ(calls.size(), 1) << calls.join(" | ").toStdString();
    const QStringList parts = calls.first().split(u' ');  // name, window, attribute, size, value
    ASSERT_EQ(parts.size(), 5) << calls.first().toStdString();
    EXPECT_EQ(parts[1].toULongLong(nullptr, 16), seen("window").toULongLong()) << "set on the main window";
    EXPECT_EQ(parts[2], "20");  // DWMWA_USE_IMMERSIVE_DARK_MODE
    EXPECT_EQ(parts[3], "4");
    EXPECT_EQ(parts[4], run().theme == "dark" ? "1" : "0");
}

// WM_FONTCHANGE, while the view controller is held, makes the engine reload
// the system fonts (the stub engine records it), and the message is answered.
TEST_P(WineHost, AFontChangeReachesTheEngine) {
    EXPECT_EQ(after("fontchange_sent"), "1");
    EXPECT_EQ(after("fontchange_result"), "0");
    EXPECT_EQ(run().engineLog.count("reload system fonts"), 1) << run().engineLog.join(" | ").toStdString();
    const qsizetype reload = run().engineLog.indexOf("reload system fonts");
    const qsizetype close = run().engineLog.indexOf("top-level WM_CLOSE");
    EXPECT_GT(reload, 0);
    EXPECT_LT(reload, close);
}

// Closing the main window ends the message loop and the program, exit code 0.
TEST_P(WineHost, WmCloseEndsTheMessageLoopAndTheProgramExitsWithZero) {
    EXPECT_EQ(after("close_posted"), "1");
    EXPECT_EQ(after("gone"), "1") << after("error").toStdString();
    ASSERT_TRUE(run().host.finished) << "the program did not end within 30 s of the start of its close";
    EXPECT_FALSE(run().host.crashed);
    EXPECT_EQ(run().host.exitCode, 0);
}

// WM_DESTROY of the main window first reaches the engine's hook, then ends
// the engine, whose view is destroyed while the main window still holds it; nothing of
// the engine comes after.
TEST_P(WineHost, TheEnginesViewIsDestroyedBeforeTheWindow) {
    const QStringList expected{QStringLiteral("top-level WM_CLOSE"),
                               QStringLiteral("top-level WM_DESTROY of %1").arg(kWindowClass),
                               QStringLiteral("engine ending"), QStringLiteral("view destroyed in %1").arg(kWindowClass),
                               QStringLiteral("engine ended")};
    const QStringList &log = run().engineLog;
    ASSERT_GE(log.size(), expected.size()) << log.join(" | ").toStdString();
    EXPECT_EQ(log.mid(log.size() - expected.size()), expected) << log.join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Settings, WineHost,
                         ::testing::Values(Setting{96, "dark"}, Setting{144, "light"}, Setting{120, "absent"}),
                         settingName);

} // namespace wine_host_test

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    using wine_host_test::Harness;
    Harness &harness = Harness::instance();
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;
    if (!listing && !harness.start()) {
        std::printf("Skipped: the Windows host under Wine cannot run here: %s\n", qPrintable(harness.skipReason));
        std::fflush(stdout);
        return 77;  // the test's SKIP_RETURN_CODE
    }
    const int result = RUN_ALL_TESTS();
    harness.end();
    return result;
}

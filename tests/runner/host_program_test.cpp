// The Linux host: its window in this process, and copies of the program run offscreen.
#include "linux/linux_host.h"
#include "support/await.h"
#include "support/build_paths.h"
#include "support/crash_log_entries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace host_program_test {

namespace {

// A controller whose view is a plain widget; the test fires the next-frame callback.
class WidgetController final : public engine::ViewController, public engine::Engine, public engine::View {
public:
    // One object acts as controller, engine and view, so a single lifetime stands for all three.
    // The flag lives outside it, because a test cannot ask a destroyed object whether it is alive.
    explicit WidgetController(bool &alive) : widget_(new QWidget), alive_(alive) { alive_ = true; }
    ~WidgetController() override {
        // The window may already have deleted the widget as its child. The QPointer is null then,
        // and deleting null does nothing, so the widget is not deleted twice.
        delete widget_.data();
        alive_ = false;
    }
    engine::Engine *engine() override { return this; }
    engine::View *view() override { return this; }
    void forceRedraw() override {}
    std::optional<std::intptr_t> handleTopLevelWindowMessage(const engine::WindowMessage &) override { return {}; }
    EnginePluginRegistrar *registrarFor(const std::string &) override { return &registrar_; }
    // With no function for any symbol, registration requests its registrars and calls nothing.
    EnginePluginRegistrationFunction pluginRegistration(const std::string &) override { return nullptr; }
    void setNextFrameCallback(std::function<void()> callback) override { nextFrame = std::move(callback); }
    void reloadSystemFonts() override {}
    engine::NativeWindow nativeWindow() override { return widget_.data(); }

    std::function<void()> nextFrame;
    QPointer<QWidget> widget_;

private:
    bool &alive_;
    EnginePluginRegistrar registrar_{"x"};
};

} // namespace

TEST(HostWindow, HoldsTheViewMaximisedAndEndsTheEngineWhenClosed) {
    // Declared before the window, because the controller writes to it while being destroyed.
    bool alive = false;
    WidgetController *made = nullptr;
    auto window = std::make_unique<runner::HostWindow>(engine::Project{}, [&](int w, int h, const engine::Project &) {
        EXPECT_EQ(QSize(w, h), QSize(1280, 720));
        auto c = std::make_unique<WidgetController>(alive);
        made = c.get();
        return c;
    });
    ASSERT_TRUE(window->create("Zentora - Sellers App", {10, 10}, {1280, 720}));
    EXPECT_EQ(window->windowTitle(), "Zentora - Sellers App");
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(window->centralWidget(), made->widget_.data());
    EXPECT_TRUE(window->isMaximized());
    // The requested rectangle survives as the geometry to restore to, although the window opens
    // maximised.
    EXPECT_EQ(window->normalGeometry(), QRect(10, 10, 1280, 720));
    EXPECT_EQ(window->showCount(), 1);
    made->nextFrame();
    EXPECT_EQ(window->showCount(), 2);

    // Copied out before closing, because the close destroys the controller and leaves `made`
    // dangling.
    QPointer<QWidget> view = made->widget_;
    // The window object itself still exists after this, so the checks below prove that closing
    // ends the engine and not the window's destructor.
    window->close();
    EXPECT_FALSE(alive);  // the engine ended with the window, before any loop ends
    EXPECT_TRUE(view.isNull());
}

TEST(HostWindow, CreationFailsWithoutAView) {
    runner::HostWindow window(engine::Project{}, [&](int, int, const engine::Project &) {
        return engine::ViewController::create(1, 1, engine::Project{});  // cannot start
    });
    EXPECT_FALSE(window.create("t", {10, 10}, {1280, 720}));
    // A failed creation must not leave an empty window on the screen, not even for a moment, hence
    // the show count of 0 as well.
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.showCount(), 0);
}

namespace {

// The initial values are also what a run returns when the program could not be started. `finished`
// tells only that the process ended within the time limit, so it is checked before the exit code
// is relied on.
struct ProgramRun {
    int exitCode = -1;
    bool finished = false;
    QByteArray standardError;
};

// A copy of the host program in a folder of its own, started from another folder.
class CopiedProgram {
public:
    // Separate program and work folders make it visible which of them a path is resolved against.
    CopiedProgram() {
        programDir_ = QDir(root_.path()).filePath("program");
        workDir_ = QDir(root_.path()).filePath("work");
        QDir().mkpath(programDir_);
        QDir().mkpath(workDir_);
        QDir().mkpath(runtimeDir());
        // Qt expects the runtime folder to be accessible to its owner alone and prints a warning
        // otherwise. That warning would spoil the test that allows a single line on standard
        // error.
        QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // QFile::copy carries the permissions over, so the copy can be executed.
        EXPECT_TRUE(QFile::copy(build_paths::hostProgram(), program()));
    }

    QString program() const { return QDir(programDir_).filePath("zentora_Sellers"); }
    QString programDir() const { return programDir_; }
    QString workDir() const { return workDir_; }
    QString runtimeDir() const { return QDir(root_.path()).filePath("runtime"); }
    QString home() const { return QDir(root_.path()).filePath("home"); }

    // Puts a fixture library (by default the recording one) at `folder`/data/app.so.
    static void placeFixture(const QString &folder, const QString &library = build_paths::fixtureApp()) {
        // Called at most once per folder, as QFile::copy refuses to overwrite an existing file.
        QDir().mkpath(QDir(folder).filePath("data"));
        EXPECT_TRUE(QFile::copy(library, QDir(folder).filePath("data/app.so")));
    }

    // Runs the copy to its end with a private environment, so it needs no display and keeps its
    // data out of the user's home.
    ProgramRun run(const QStringList &arguments) const {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", home());
        // Without this variable Qt falls back to .local/share under HOME, which is where the crash
        // log is looked for. A value inherited from the system would send the data elsewhere.
        env.remove("XDG_DATA_HOME");
        env.insert("XDG_RUNTIME_DIR", runtimeDir());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(workDir_);
        process.start(program(), arguments);
        ProgramRun run;
        if (!process.waitForStarted(10000)) return run;
        run.finished = process.waitForFinished(30000);
        // A program that exceeds 30 seconds is killed, and `finished` stays false to tell this
        // apart from a normal end.
        if (!run.finished) process.kill();
        run.exitCode = process.exitCode();
        run.standardError = process.readAllStandardError();
        return run;
    }

    // An absent file and invalid JSON both give an empty object, whose values read as empty
    // strings, zeros and false. hasRecord() therefore has to be checked first to learn whether the
    // library ran.
    QJsonObject record() const {
        QFile f(QDir(programDir_).filePath("fixture_record.json"));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    bool hasRecord() const { return QFile::exists(QDir(programDir_).filePath("fixture_record.json")); }

private:
    // Removes the whole tree when destroyed, so the paths handed out are good for the lifetime of
    // this object.
    QTemporaryDir root_;
    QString programDir_;
    QString workDir_;
};

// A value that is not an array gives an empty list; an element that is not a string becomes an
// empty string and keeps its place.
QStringList strings(const QJsonValue &array) {
    QStringList out;
    for (const auto &v : array.toArray()) out << v.toString();
    return out;
}

} // namespace

TEST(HostProgram, StartsTheFixtureFromItsOwnDataFolder) {
    CopiedProgram copy;
    CopiedProgram::placeFixture(copy.programDir());
    // The arguments cover a space, an empty string and a character outside ASCII, which are easily
    // split, dropped or re-encoded on the way to the library.
    const ProgramRun run = copy.run({"a", "b c", "", QString::fromUtf8("\xC3\xA9")});
    ASSERT_TRUE(run.finished) << run.standardError.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    ASSERT_TRUE(copy.hasRecord()) << run.standardError.toStdString();

    const QJsonObject r = copy.record();
    // The bytes are compared in hexadecimal: "b c" is 62 20 63, the accented letter is the two
    // UTF-8 bytes c3 a9, and the empty argument keeps its own entry.
    EXPECT_EQ(r.value("argBytes").toArray(), (QJsonArray{"61", "622063", "", "c3a9"}));
    EXPECT_EQ(r.value("title").toString(), "Zentora - Sellers App");
    EXPECT_TRUE(r.value("hasIcon").toBool());
    EXPECT_TRUE(r.value("centralIsView").toBool());
    EXPECT_TRUE(r.value("embeddedAtEntry").toBool());
    EXPECT_TRUE(r.value("maximized").toBool());
    EXPECT_EQ(r.value("normalGeometry").toArray(), (QJsonArray{10, 10, 1280, 720}));
    EXPECT_EQ(r.value("showCount").toInt(), 2);  // at once, and once by the first frame's callback
    // Only the end is compared, because the beginning lies in the temporary home and changes from
    // run to run.
    EXPECT_TRUE(r.value("appDataLocation").toString().endsWith("/Zentora/Zentora - Sellers App"))
        << r.value("appDataLocation").toString().toStdString();
    EXPECT_EQ(r.value("version").toString(), "1.0.0+229");

    const QStringList calls = strings(r.value("calls"));
    // The first nine calls are fixed: seven registrations, then the entry, then the first frame.
    // What follows is searched without regard to its position.
    EXPECT_EQ(calls.mid(0, 9), (QStringList{"register:connectivity", "register:location", "register:printing",
                                            "register:share", "register:sqlite_carrier", "register:url_launcher",
                                            "register:web_view", "entry", "frame"}));
    // A slot that throws is reported through the library and the run goes on.
    EXPECT_TRUE(calls.contains("error:fixture slot failed")) << calls.join(", ").toStdString();
}

TEST(HostProgram, WithoutItsLibraryExitsOneWithOneLineAndIgnoresTheWorkingFolder) {
    CopiedProgram copy;
    CopiedProgram::placeFixture(copy.workDir());  // planted where a relative path would look
    const ProgramRun run = copy.run({});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    // Trimming drops the final line break, which would otherwise yield an empty second element in
    // the split.
    const QList<QByteArray> lines = run.standardError.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1) << run.standardError.toStdString();
    // The message must name the full path beside the program, which shows that the search did not
    // go by the working folder.
    const QByteArray expectedFile = QDir(copy.programDir()).filePath("data/app.so").toUtf8();
    EXPECT_TRUE(lines[0].startsWith(expectedFile + ": ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("does not exist")) << lines[0].toStdString();
    EXPECT_FALSE(copy.hasRecord());  // the planted library never ran
}

TEST(HostProgram, ViewsThatThrowAreLoggedWithTheStackOfTheDispatch) {
    CopiedProgram copy;
    CopiedProgram::placeFixture(copy.programDir(), build_paths::throwingApp());
    const ProgramRun run = copy.run({});
    ASSERT_TRUE(run.finished) << run.standardError.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();

    // Composed from the private HOME and Qt's default data folder below it, with the organisation
    // and application names as subfolders.
    const QStringList entries = testing_support::crashLogEntries(
        QDir(copy.home()).filePath(".local/share/Zentora/Zentora - Sellers App/crash.log"));
    const QString all = entries.join("\n---\n");
    // The application went on after both errors.
    EXPECT_TRUE(entries.contains("runApp")) << all.toStdString();
    for (const char *what : {"paint exploded", "slot exploded"}) {
        SCOPED_TRACE(what);
        QStringList matching;
        // The line break after the text demands the complete message, so an entry that merely
        // begins with the same words does not count.
        for (const QString &e : entries)
            if (e.startsWith(QStringLiteral("ENGINE_ERROR: ") + what + "\n")) matching << e;
        // One entry exactly: an error must be neither lost nor logged twice.
        ASSERT_EQ(matching.size(), 1) << all.toStdString();
        // The lines after the error are the frames of the event dispatch that caught it.
        const QStringList stack = matching.front().split('\n').mid(1);
        EXPECT_GE(stack.size(), 3) << matching.front().toStdString();
        EXPECT_TRUE(stack.value(0).startsWith("#0 ")) << matching.front().toStdString();
        // This is the function in QCoreApplication through which events are delivered. Its name in
        // the entry shows that the stack was taken inside the dispatch, and requires frames to be
        // logged with their symbol names.
        EXPECT_TRUE(matching.front().contains("notifyInternal2")) << matching.front().toStdString();
    }
}

} // namespace host_program_test

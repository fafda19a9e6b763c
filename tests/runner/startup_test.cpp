/*
 * Drives the application's start, in this process through app_main::startUp and in the HostProgram
 * tests as a separate process, and judges it by the crash log, the database, the message to the
 * user and the exit code. The in-process tests make a TestEnv first and take the data folder from
 * it. A lock file in that folder decides which run may open the database, and several tests play
 * the other run by holding it. The moc file included at the end carries the code for Gate's
 * signal, because Gate is declared in a source file.
 */
#include "data/local/app_database.h"
#include "main.h"
#include "support/await.h"
#include "support/crash_log_entries.h"
#include "support/full_disk_vfs.h"
#include "support/test_env.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTextDocument>
#include <QUrl>
#include <QFile>
#include <QLockFile>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QAbstractButton>
#include <QCoroSignal>
#include <gtest/gtest.h>

namespace startup_test {

using testing_support::awaitOrFail;
using testing_support::crashLogEntries;

namespace {

// A database open that never completes unless `release` is emitted.
class Gate : public QObject {
    Q_OBJECT
signals:
    void release();
};

// The signal is heard only while this coroutine waits for it, so it must be emitted after the
// start has called the function. The gate is held by plain pointer and has to outlive the wait.
QCoro::Task<void> hangingThenOpen(Gate *gate) {
    co_await qCoro(gate, &Gate::release);
    co_await AppDatabase::init();
}

// A start whose end is recorded instead of ending the test's event loop.
struct EndedStart {
    // One string per message in the order told, so comparing with a list of one also proves that
    // nothing was told twice.
    QStringList told;
    // Empty until the start asks for the run to end, which keeps "not ended" apart from an exit
    // code of zero.
    std::optional<int> exitCode;
    // Both callbacks write into this object through its pointer, so it must outlive the start it
    // is used for. With ownMessageBox the teller stays unset and the start shows its own box.
    app_main::StartupOptions options(const QString &log, bool ownMessageBox = false) {
        app_main::StartupOptions o;
        o.crashLogPath = log;
        if (!ownMessageBox) {
            // Finishes without waiting, as if the user had read the message at once. The co_return
            // makes it a coroutine, which the option's type asks for.
            o.tellUser = [this](QString text) -> QCoro::Task<void> {
                told << text;
                co_return;
            };
        }
        o.endRun = [this](int code) { exitCode = code; };
        return o;
    }
};

// Only a visible box counts, so one that is closed but not yet deleted is not taken for a new one.
// Null when there is none, which lets a test poll for it.
QMessageBox *shownMessageBox() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) return box;
    return nullptr;
}

} // namespace

TEST(StartUp, RichTextIsServedOnlyTheAppsOwnResourcesFromTheStartOn) {
    testing_support::TestEnv env(true);
    // The provider is shared by the whole process. It is cleared first, so the one found after the
    // start was set by that start.
    QTextDocument::setDefaultResourceProvider(nullptr);
    // A start that ends at once: another run holds the folder.
    const QDir data(env.dataDir());
    QLockFile other(data.filePath(app_main::kInstanceLockFile));
    ASSERT_TRUE(other.tryLock());
    EndedStart ended;
    awaitOrFail(app_main::startUp(ended.options(data.filePath("crash.log"))));
    const QTextDocument::ResourceProvider provider = QTextDocument::defaultResourceProvider();
    ASSERT_TRUE(provider);
    QImage blank;
    // A web address is answered with a loadable picture of a single pixel, not with empty data.
    EXPECT_TRUE(blank.loadFromData(provider(QUrl(QStringLiteral("http://127.0.0.1:9/x.png"))).toByteArray()));
    EXPECT_EQ(blank.size(), QSize(1, 1));
    // Cleared again so that later tests do not inherit it.
    QTextDocument::setDefaultResourceProvider(nullptr);
}

TEST(StartUp, ARunningInstanceOfTheDataFolderIsToldAndTheStartEndsUntouched) {
    testing_support::TestEnv env(true);
    const QDir data(env.dataDir());
    // Another run holds the folder (a lock of a live process: this one).
    QLockFile other(data.filePath(app_main::kInstanceLockFile));
    ASSERT_TRUE(other.tryLock());
    EndedStart ended;
    awaitOrFail(app_main::startUp(ended.options(data.filePath("crash.log"))));

    EXPECT_EQ(ended.told, QStringList{"Zentora - Sellers App is already running."});
    EXPECT_EQ(ended.exitCode, app_main::kExitAlreadyRunning);
    EXPECT_FALSE(AppDatabase::isOpen());
    // Not even an empty database file may appear: the folder belongs to the other run.
    EXPECT_FALSE(QFile::exists(data.filePath(AppDatabase::kFileName)));
    // The refusal is the only entry. The line that announces the opening of the database is
    // missing, so the lock is checked before it.
    EXPECT_EQ(crashLogEntries(data.filePath("crash.log")), QStringList{"Zentora - Sellers App is already running."});

    // Once the other run has ended, the folder is this run's.
    other.unlock();
    EndedStart again;
    awaitOrFail(app_main::startUp(again.options(data.filePath("crash.log"))));
    EXPECT_TRUE(again.told.isEmpty());
    EXPECT_FALSE(again.exitCode);
    EXPECT_TRUE(AppDatabase::isOpen());
    // The folder stays held while this run lasts.
    QLockFile third(data.filePath(app_main::kInstanceLockFile));
    // startUp has returned by now, yet the lock is still taken: it must be kept beyond the call,
    // or a second run could open the same database.
    EXPECT_FALSE(third.tryLock());
}

TEST(StartUp, TheRefusalIsAMessageBoxAndTheRunEndsWhenItIsDismissed) {
    testing_support::TestEnv env(true);
    const QDir data(env.dataDir());
    QLockFile other(data.filePath(app_main::kInstanceLockFile));
    ASSERT_TRUE(other.tryLock());
    EndedStart ended;
    // Kept and not awaited yet, because it cannot finish before the box is dismissed, and that
    // happens further down.
    auto start = app_main::startUp(ended.options(data.filePath("crash.log"), true));
    QMessageBox *box = nullptr;
    // The poll lets the event loop run, which the box needs to appear, and leaves the box found in
    // the variable.
    ASSERT_TRUE(testing_support::pollUntil([&] { return (box = shownMessageBox()) != nullptr; }));
    EXPECT_EQ(box->text(), "Zentora - Sellers App is already running.");
    EXPECT_FALSE(ended.exitCode);  // not before the user has read it
    box->button(QMessageBox::Ok)->click();
    awaitOrFail(std::move(start));
    EXPECT_EQ(ended.exitCode, app_main::kExitAlreadyRunning);
    EXPECT_FALSE(AppDatabase::isOpen());
}

TEST(StartUp, ADamagedLockFileLeftLongAgoIsTakenOver) {
    testing_support::TestEnv env(true);
    const QDir data(env.dataDir());
    // An empty lock file names no process that could be looked up, so only its age can show that
    // it was abandoned.
    QFile damaged(data.filePath(app_main::kInstanceLockFile));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));  // a run that died while writing it
    damaged.close();
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    // Two minutes back. The file has to be open for this, and nothing is written in this second
    // opening, so the time set here stays.
    ASSERT_TRUE(damaged.setFileTime(QDateTime::currentDateTime().addSecs(-120), QFileDevice::FileModificationTime));
    damaged.close();
    EndedStart ended;
    awaitOrFail(app_main::startUp(ended.options(data.filePath("crash.log"))));
    EXPECT_TRUE(ended.told.isEmpty());
    EXPECT_TRUE(AppDatabase::isOpen());
}

TEST(StartUp, ADiskWithoutSpaceIsToldOnceAndTheCrashLogNamesTheReason) {
    testing_support::TestEnv env(true);
    const QDir data(env.dataDir());
    const QString log = data.filePath("crash.log");
    // Creates the database and closes it, so that the start below meets existing files and fails
    // on space, not on a first creation.
    env.openDatabase();  // a data folder that was used before
    AppDatabase::close();
    EndedStart ended;
    {
        // Lasts only for this block: the start runs on the full disk, while the checks and later
        // tests do not.
        testing_support::FullDisk full;
        awaitOrFail(app_main::startUp(ended.options(log)));
    }
    EXPECT_EQ(ended.told, QStringList{"The local database could not be opened: disk I/O error "
                                      "(SQLITE_IOERR_SHMSIZE). Free disk space and start again."});
    EXPECT_EQ(ended.exitCode, app_main::kExitNoDatabase);
    EXPECT_FALSE(AppDatabase::isOpen());
    const QStringList entries = crashLogEntries(log);
    ASSERT_GE(entries.size(), 2);
    EXPECT_EQ(entries.first(), "Starting AppDatabase.init()...");
    // Looked up by its beginning and not by its position, since other entries may stand before it.
    const auto failure = std::find_if(entries.begin(), entries.end(),
                                      [](const QString &e) { return e.startsWith("AppDatabase.init error: "); });
    ASSERT_NE(failure, entries.end()) << entries.join(" | ").toStdString();
    EXPECT_TRUE(failure->contains("SQLITE_IOERR_SHMSIZE")) << failure->toStdString();
    // Without a database the start ends before the application is run.
    EXPECT_FALSE(entries.contains("runApp"));
}

TEST(StartUp, NormalStartWritesExactlyThreeEntries) {
    testing_support::TestEnv env(true);
    const QString log = QDir(env.dataDir()).filePath("crash.log");
    app_main::StartupOptions options;
    options.crashLogPath = log;
    awaitOrFail(app_main::startUp(options));
    // The inner parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(crashLogEntries(log), (QStringList{"Starting AppDatabase.init()...", "AppDatabase.init() completed successfully.",
                                             "runApp"}));
    EXPECT_TRUE(AppDatabase::isOpen());
    // The name is spelled out here and not taken from AppDatabase::kFileName, so a changed
    // constant fails the test instead of passing along with it.
    EXPECT_TRUE(QFile::exists(QDir(env.dataDir()).filePath("corvana_windows.db")));
}

TEST(StartUp, HangingOpenIsLoggedThenALateOpenIsPickedUp) {
    testing_support::TestEnv env(true);
    const QString log = QDir(env.dataDir()).filePath("crash.log");
    Gate gate;
    app_main::StartupOptions options;
    options.crashLogPath = log;
    // A short limit, so that the test does not sit out the usual one.
    options.databaseLimit = std::chrono::milliseconds(150);
    options.databaseInit = [&gate] { return hangingThenOpen(&gate); };
    // Returns although the opening still hangs: the limit ends the waiting, not the opening
    // itself.
    awaitOrFail(app_main::startUp(options));

    const QStringList entries = crashLogEntries(log);
    // Stops the test on a wrong count, because the entries are read by index below.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0], "Starting AppDatabase.init()...");
    EXPECT_TRUE(entries[1].startsWith("AppDatabase.init error: ")) << entries[1].toStdString();
    EXPECT_TRUE(entries[1].contains("Timeout"));
    EXPECT_EQ(entries[2], "runApp");
    EXPECT_FALSE(AppDatabase::isOpen());

    // The opening left behind resumes here, after the start is over, and must still make the
    // database usable.
    emit gate.release();
    EXPECT_TRUE(testing_support::pollUntil([] { return AppDatabase::isOpen(); }));
    EXPECT_NO_THROW(awaitOrFail(AppDatabase::setMeta("k", "v")));
    EXPECT_EQ(crashLogEntries(log).size(), 3);  // a late success writes nothing
}

TEST(StartUp, MissingCrashLogFolderChangesNothingElse) {
    testing_support::TestEnv env(true);
    const QString log = QDir(env.dataDir()).filePath("no/such/folder/crash.log");
    app_main::StartupOptions options;
    options.crashLogPath = log;
    EXPECT_NO_THROW(awaitOrFail(app_main::startUp(options)));
    EXPECT_TRUE(AppDatabase::isOpen());
    EXPECT_FALSE(QFile::exists(log));
    // The missing folders are not created either; only the log is lost.
    EXPECT_FALSE(QDir(env.dataDir()).exists("no"));
}

TEST(StartUp, EngineErrorsAreLoggedWithTheirStack) {
    testing_support::TestEnv env(true);
    const QString log = QDir(env.dataDir()).filePath("crash.log");
    app_main::StartupOptions options;
    options.crashLogPath = log;
    awaitOrFail(app_main::startUp(options));
    // The start has installed a handler for Qt's messages, so this one lands in the crash log as
    // the fourth entry after the usual three.
    qCritical("view exploded");
    const QStringList entries = crashLogEntries(log);
    ASSERT_EQ(entries.size(), 4);
    // The line break belongs to the check: the stack follows the message on lines of its own.
    EXPECT_TRUE(entries[3].startsWith("ENGINE_ERROR: view exploded\n")) << entries[3].toStdString();
}

TEST(StartUp, AfterTheAppClosedTheDatabaseFileStandsAlone) {
    testing_support::TestEnv env(true);
    app_main::StartupOptions options;
    options.crashLogPath = QDir(env.dataDir()).filePath("crash.log");
    awaitOrFail(app_main::startUp(options));
    // Keys written_0 to written_29, so the count read back at the end must be 30.
    for (int i = 0; i < 30; ++i) awaitOrFail(AppDatabase::setMeta("written_" + std::to_string(i), "v"));

    // Closing the main window ends the application's event loop.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    // The quit was queued for the loop, since quitting before exec has no effect. What the
    // application does on its way out happens within this call.
    QCoreApplication::exec();

    // The file alone, as a copy or a backup without its -wal and -shm files would take it.
    const QString db = QDir(env.dataDir()).filePath(AppDatabase::kFileName);
    QTemporaryDir elsewhere;
    const QString alone = QDir(elsewhere.path()).filePath("alone.db");
    // Only the main file is copied. Rows still waiting in the -wal file would be missing from the
    // copy and lower the count.
    ASSERT_TRUE(QFile::copy(db, alone));
    QProcess tool;
    tool.start("sqlite3", {"-batch", alone, "PRAGMA integrity_check; SELECT COUNT(*) FROM sync_meta WHERE key LIKE 'written_%';"});
    ASSERT_TRUE(tool.waitForFinished(20000));
    // Error output is appended, so a complaint from the tool breaks the comparison and shows up in
    // the failure.
    EXPECT_EQ(QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError()).trimmed().toStdString(),
              "ok\n30");
}

// The real host program against a fresh home folder.
TEST(HostProgram, FreshHomeGetsDatabaseAndCrashLog) {
    // The host program lies in bin/ beside the tests/ folder of the build.
    const QString bin = QDir(QCoreApplication::applicationDirPath()).filePath("../bin");
    ASSERT_TRUE(QFile::exists(QDir(bin).filePath("zentora_Sellers")));
    QTemporaryDir home;
    QProcess proc;
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    pe.insert("HOME", home.path());
    // XDG_DATA_HOME would win over HOME and lead the program to the real data folder of whoever
    // runs the test.
    pe.remove("XDG_DATA_HOME");
    pe.insert("QT_QPA_PLATFORM", "offscreen");
    proc.setProcessEnvironment(pe);
    proc.start(QDir(bin).filePath("zentora_Sellers"), {"--ignored-argument"});
    ASSERT_TRUE(proc.waitForStarted(10000));
    const QString dataDir = QDir(home.path()).filePath(".local/share/Zentora/Zentora - Sellers App");
    const QString log = QDir(dataDir).filePath("crash.log");
    // Kept and checked only after the kill, so a start that never gets there does not leave its
    // process running.
    const bool ran = testing_support::pollUntil([&] { return crashLogEntries(log).contains("runApp"); },
                                                std::chrono::seconds(30));
    proc.kill();
    proc.waitForFinished(5000);
    ASSERT_TRUE(ran) << proc.readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(QDir(dataDir).filePath("corvana_windows.db")));
    EXPECT_EQ(crashLogEntries(log), (QStringList{"Starting AppDatabase.init()...", "AppDatabase.init() completed successfully.",
                                             "runApp"}));
}

namespace {

// The host program run with a given home folder, so two runs can share one data folder.
class HostRun {
public:
    explicit HostRun(const QString &home) {
        QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
        pe.insert("HOME", home);
        pe.remove("XDG_DATA_HOME");
        pe.insert("QT_QPA_PLATFORM", "offscreen");
        process_.setProcessEnvironment(pe);
    }
    ~HostRun() { stop(); }
    // True means the process exists, not that the application is ready; tests wait for an entry in
    // the crash log.
    bool start() {
        const QString bin = QDir(QCoreApplication::applicationDirPath()).filePath("../bin");
        process_.start(QDir(bin).filePath("zentora_Sellers"), {});
        return process_.waitForStarted(10000);
    }
    // A hard kill, after which the process has no chance to clean up. It does nothing for a run
    // that has ended, so calling it before the destructor is fine.
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(5000);
    }
    QProcess &process() { return process_; }

private:
    QProcess process_;
};

QString dataDirOf(const QTemporaryDir &home) {
    return QDir(home.path()).filePath(".local/share/Zentora/Zentora - Sellers App");
}

} // namespace

// Two starts on one data folder (a double click twice): the second says so and leaves
// the database to the first.
TEST(HostProgram, ASecondStartOnTheSameDataFolderRefusesWithoutOpeningTheDatabase) {
    QTemporaryDir home;
    const QString log = QDir(dataDirOf(home)).filePath("crash.log");
    HostRun first(home.path());
    ASSERT_TRUE(first.start());
    // The first run has to hold the lock before the second starts; otherwise either of them could
    // win.
    ASSERT_TRUE(testing_support::pollUntil([&] { return crashLogEntries(log).contains("runApp"); }, std::chrono::seconds(30)))
        << first.process().readAllStandardError().toStdString();

    HostRun second(home.path());
    ASSERT_TRUE(second.start());
    const bool refused = testing_support::pollUntil(
        [&] { return crashLogEntries(log).contains("Zentora - Sellers App is already running."); },
        std::chrono::seconds(30));
    EXPECT_TRUE(refused) << crashLogEntries(log).join(" | ").toStdString();
    // The second run waits for its message to be read; the first runs on alone.
    EXPECT_EQ(second.process().state(), QProcess::Running);
    EXPECT_EQ(first.process().state(), QProcess::Running);
    // Both runs write to this one log, so a single entry shows that the second never began to open
    // the database.
    EXPECT_EQ(crashLogEntries(log).count("Starting AppDatabase.init()..."), 1);
    EXPECT_EQ(crashLogEntries(log).count("runApp"), 1);
}

// A run killed outright leaves its lock file behind: the next start takes it over.
TEST(HostProgram, TheLockOfAKilledRunIsTakenOver) {
    QTemporaryDir home;
    const QString log = QDir(dataDirOf(home)).filePath("crash.log");
    HostRun first(home.path());
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(testing_support::pollUntil([&] { return crashLogEntries(log).contains("runApp"); }, std::chrono::seconds(30)));
    first.stop();  // SIGKILL: nothing of the run cleans up

    HostRun second(home.path());
    ASSERT_TRUE(second.start());
    // The first run's entry is still in the log, so the second start is complete when the count
    // reaches two.
    EXPECT_TRUE(testing_support::pollUntil([&] { return crashLogEntries(log).count("runApp") == 2; },
                                           std::chrono::seconds(30)))
        << crashLogEntries(log).join(" | ").toStdString();
    EXPECT_FALSE(crashLogEntries(log).contains("Zentora - Sellers App is already running."));
}

} // namespace startup_test

#include "startup_test.moc"

#include "data/local/app_database.h"
#include "main.h"
#include "support/await.h"
#include "support/crash_log_entries.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QCoroSignal>
#include <gtest/gtest.h>

using testing_support::awaitOrFail;
using testing_support::crashLogEntries;

namespace {

// A database open that never completes unless `release` is emitted.
class Gate : public QObject {
    Q_OBJECT
signals:
    void release();
};

QCoro::Task<void> hangingThenOpen(Gate *gate) {
    co_await qCoro(gate, &Gate::release);
    co_await AppDatabase::init();
}

} // namespace

TEST(StartUp, NormalStartWritesExactlyThreeEntries) {
    testing_support::TestEnv env(true);
    const QString log = QDir(env.dataDir()).filePath("crash.log");
    app_main::StartupOptions options;
    options.crashLogPath = log;
    awaitOrFail(app_main::startUp(options));
    EXPECT_EQ(crashLogEntries(log), (QStringList{"Starting AppDatabase.init()...", "AppDatabase.init() completed successfully.",
                                             "runApp"}));
    EXPECT_TRUE(AppDatabase::isOpen());
    EXPECT_TRUE(QFile::exists(QDir(env.dataDir()).filePath("corvana_windows.db")));
}

TEST(StartUp, HangingOpenIsLoggedThenALateOpenIsPickedUp) {
    testing_support::TestEnv env(true);
    const QString log = QDir(env.dataDir()).filePath("crash.log");
    Gate gate;
    app_main::StartupOptions options;
    options.crashLogPath = log;
    options.databaseLimit = std::chrono::milliseconds(150);
    options.databaseInit = [&gate] { return hangingThenOpen(&gate); };
    awaitOrFail(app_main::startUp(options));

    const QStringList entries = crashLogEntries(log);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0], "Starting AppDatabase.init()...");
    EXPECT_TRUE(entries[1].startsWith("AppDatabase.init error: ")) << entries[1].toStdString();
    EXPECT_TRUE(entries[1].contains("Timeout"));
    EXPECT_EQ(entries[2], "runApp");
    EXPECT_FALSE(AppDatabase::isOpen());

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
    EXPECT_FALSE(QDir(env.dataDir()).exists("no"));
}

TEST(StartUp, EngineErrorsAreLoggedWithTheirStack) {
    testing_support::TestEnv env(true);
    const QString log = QDir(env.dataDir()).filePath("crash.log");
    app_main::StartupOptions options;
    options.crashLogPath = log;
    awaitOrFail(app_main::startUp(options));
    qCritical("view exploded");
    const QStringList entries = crashLogEntries(log);
    ASSERT_EQ(entries.size(), 4);
    EXPECT_TRUE(entries[3].startsWith("ENGINE_ERROR: view exploded\n")) << entries[3].toStdString();
}

TEST(StartUp, AfterTheAppClosedTheDatabaseFileStandsAlone) {
    testing_support::TestEnv env(true);
    app_main::StartupOptions options;
    options.crashLogPath = QDir(env.dataDir()).filePath("crash.log");
    awaitOrFail(app_main::startUp(options));
    for (int i = 0; i < 30; ++i) awaitOrFail(AppDatabase::setMeta("written_" + std::to_string(i), "v"));

    // Closing the main window ends the application's event loop.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();

    // The file alone, as a copy or a backup without its -wal and -shm files would take it.
    const QString db = QDir(env.dataDir()).filePath(AppDatabase::kFileName);
    QTemporaryDir elsewhere;
    const QString alone = QDir(elsewhere.path()).filePath("alone.db");
    ASSERT_TRUE(QFile::copy(db, alone));
    QProcess tool;
    tool.start("sqlite3", {"-batch", alone, "PRAGMA integrity_check; SELECT COUNT(*) FROM sync_meta WHERE key LIKE 'written_%';"});
    ASSERT_TRUE(tool.waitForFinished(20000));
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
    pe.remove("XDG_DATA_HOME");
    pe.insert("QT_QPA_PLATFORM", "offscreen");
    proc.setProcessEnvironment(pe);
    proc.start(QDir(bin).filePath("zentora_Sellers"), {"--ignored-argument"});
    ASSERT_TRUE(proc.waitForStarted(10000));
    const QString dataDir = QDir(home.path()).filePath(".local/share/Zentora/Zentora - Sellers App");
    const QString log = QDir(dataDir).filePath("crash.log");
    const bool ran = testing_support::pollUntil([&] { return crashLogEntries(log).contains("runApp"); },
                                                std::chrono::seconds(30));
    proc.kill();
    proc.waitForFinished(5000);
    ASSERT_TRUE(ran) << proc.readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(QDir(dataDir).filePath("corvana_windows.db")));
    EXPECT_EQ(crashLogEntries(log), (QStringList{"Starting AppDatabase.init()...", "AppDatabase.init() completed successfully.",
                                             "runApp"}));
}

#include "startup_test.moc"

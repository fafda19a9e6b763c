// The database file on disk: write-ahead log or not, and what a kill leaves behind.
#include "core/utils/crash_log.h"
#include "data/local/app_database.h"
#include "support/await.h"
#include "support/death_test_folder.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace database_file_test {

using testing_support::awaitOrFail;

namespace {

// Runs the sqlite3 tool on a file; gives its output, trimmed.
QString sqliteTool(const QString &file, const QString &sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file, sql});
    if (!p.waitForFinished(20000)) return QStringLiteral("<sqlite3 did not finish>");
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

// The main file alone, as a copy or backup without its -wal and -shm files would take it.
QString copyAlone(const QString &file, const QString &intoDir) {
    const QString copy = QDir(intoDir).filePath(QStringLiteral("alone.db"));
    QFile::remove(copy);
    QFile::copy(file, copy);
    return copy;
}

QString readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Makes another of SQLite's built-in file layers the default for one scope.
class DefaultVfs {
public:
    explicit DefaultVfs(const char *name) : previous_(sqlite3_vfs_find(nullptr)) {
        sqlite3_vfs_register(sqlite3_vfs_find(name), 1);
    }
    ~DefaultVfs() { sqlite3_vfs_register(previous_, 1); }

private:
    sqlite3_vfs *previous_;
};

} // namespace

TEST(DatabaseFile, ARefusedWriteAheadLogIsLoggedAndTheFileStillWorks) {
    testing_support::TestEnv env;
    const QString log = QDir(env.dataDir()).filePath("crash.log");
    crash_log::setPath(log);
    {
        // This layer has no shared memory, so SQLite cannot grant WAL on it.
        DefaultVfs dotfile("unix-dotfile");
        env.openDatabase();
        awaitOrFail(AppDatabase::setMeta("after_open", "1"));
        const Json mode = awaitOrFail(AppDatabase::instance().queryFirst("PRAGMA journal_mode"));
        EXPECT_EQ(mode["journal_mode"], "delete");
        AppDatabase::close();
    }
    crash_log::setPath({});
    const QString text = readAll(log);
    EXPECT_TRUE(text.contains("write-ahead log")) << text.toStdString();
    EXPECT_TRUE(text.contains(AppDatabase::kFileName)) << text.toStdString();
    EXPECT_EQ(sqliteTool(QDir(env.dataDir()).filePath(AppDatabase::kFileName),
                         "SELECT value FROM sync_meta WHERE key = 'after_open'"),
              "1");
}

namespace {

constexpr int kRows = 40;

// Commits kRows sales-sized rows one by one, then dies as a killed process does.
void writeRowsThenDie(const QString &path) {
    auto db = awaitOrFail(AppDatabase::openAt(path));
    for (int i = 0; i < kRows; ++i) {
        Json row = Json::object();
        row["key"] = "committed_" + std::to_string(i);
        row["value"] = std::string(500, 'v');
        row["updated_at"] = "t";
        awaitOrFail(db->insert("sync_meta", row));
    }
    std::raise(SIGKILL);
}

} // namespace

TEST(DatabaseFile, AfterAKillTheNextOpenRecoversEveryCommittedRow) {
    // The killed writer is a child process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing_support::DeathTestFolder folder("ZENTORA_TEST_KILLED_DB_DIR");
    testing_support::TestEnv env;
    const QString path = QDir(folder.path()).filePath(AppDatabase::kFileName);
    EXPECT_EXIT(writeRowsThenDie(path), testing::KilledBySignal(SIGKILL), "");

    // The rows sit in the log the writer left behind.
    ASSERT_GT(QFileInfo(path + "-wal").size(), 0);
    auto db = awaitOrFail(AppDatabase::openAt(path));
    const Json n = awaitOrFail(db->queryFirst("SELECT COUNT(*) AS n FROM sync_meta WHERE key LIKE 'committed_%'"));
    EXPECT_EQ(n["n"], kRows);
    // The open folded the log into the file: a copy of the file alone has them too.
    EXPECT_EQ(sqliteTool(copyAlone(path, env.dataDir()), "SELECT COUNT(*) FROM sync_meta WHERE key LIKE 'committed_%'"),
              QString::number(kRows));
    db->close();
}

} // namespace database_file_test

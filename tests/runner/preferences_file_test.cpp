// The preference file holds the bill counters: a damaged file is kept, and a write never
// leaves half a file behind.
#include "core/utils/json.h"
#include "main.h"
#include "platform/atomic_file.h"
#include "platform/platform_services.h"
#include "support/await.h"
#include "support/death_test_folder.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>

namespace preferences_file_test {

using testing_support::awaitOrFail;

namespace {

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray readBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is closed on return, so the bytes are on disk for whoever reads next. A failed
// assertion leaves this helper only, and the calling test goes on.
void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

TEST(PreferenceFile, ADamagedFileIsKeptUnderADatedNameAndANewOneIsWritten) {
    testing_support::TestEnv env;
    const QDir data(env.dataDir());
    const QString prefs = data.filePath("preferences.json");
    const QString log = data.filePath("crash.log");
    writeBytes(prefs, "{not json");
    // The start-up makes the real preference store over the file.
    platform::Registry::setPreferences(nullptr);
    app_main::StartupOptions options;
    options.crashLogPath = log;
    awaitOrFail(app_main::startUp(options));

    const QStringList kept = data.entryList({"preferences*damaged*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << kept.join(",").toStdString();
    const QString aside = data.filePath(kept.front());
    // The day comes from the environment's clock, so the name must be dated by that clock too.
    const QString day = QDateTime::fromMSecsSinceEpoch(env.clock()->nowMillis()).toString("yyyy-MM-dd");
    EXPECT_TRUE(kept.front().contains(day)) << kept.front().toStdString();
    EXPECT_EQ(readBytes(aside), "{not json");
    const QString logText = QString::fromUtf8(readBytes(log));
    // The log names the full path of the kept file exactly once, so the user's data can be found
    // again.
    EXPECT_EQ(logText.count(aside), 1) << logText.toStdString();

    EXPECT_FALSE(platform::Registry::preferences().contains("pos_bill_seq_7"));
    platform::Registry::preferences().setInt("pos_bill_seq_7", 1);
    // Compared as parsed JSON, so spacing does not matter. The new file holds the new counter and
    // nothing from the damaged text.
    EXPECT_EQ(Json::parse(readBytes(prefs).toStdString()), Json::parse(R"({"pos_bill_seq_7":1})"));
    EXPECT_EQ(readBytes(aside), "{not json");

    // A second damage the same second gets a name of its own.
    writeBytes(prefs, "[1,2]");
    std::vector<std::string> lines;
    auto again = platform::makeJsonFilePreferences(prefs, [&lines](const std::string &m) { lines.push_back(m); });
    EXPECT_EQ(data.entryList({"preferences*damaged*"}, QDir::Files).size(), 2);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(readBytes(aside), "{not json");
}

TEST(PreferenceFile, AGoodFileIsReadAndLeftWhereItIs) {
    testing_support::TestEnv env;
    const QString prefs = QDir(env.dataDir()).filePath("preferences.json");
    writeBytes(prefs, R"({"pos_bill_seq_7":41,"pos_layout_mode":"legacy"})");
    std::vector<std::string> lines;
    auto store = platform::makeJsonFilePreferences(prefs, [&lines](const std::string &m) { lines.push_back(m); });
    EXPECT_EQ(store->getInt("pos_bill_seq_7"), 41);
    EXPECT_EQ(store->getString("pos_layout_mode"), "legacy");
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(QDir(env.dataDir()).entryList({"preferences*damaged*"}, QDir::Files).size(), 0);
}

TEST(PreferenceFile, AWriteInterruptedBeforeTheRenameLeavesTheOldFileIntact) {
    // The interrupted writer is a child process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing_support::DeathTestFolder folder("ZENTORA_TEST_INTERRUPTED_PREFS_DIR");
    const QString prefs = QDir(folder.path()).filePath("preferences.json");
    // In the threadsafe style the child runs this test again from its beginning. Writing the old
    // file is left to the parent, so the child's only change is the interrupted one.
    if (!folder.inChild()) writeBytes(prefs, R"({"pos_bill_seq_7":41})");
    // The callback stands for the moment before the rename. SIGKILL cannot be caught, so no
    // destructor or handler gets a chance to tidy up, much as in a power cut.
    EXPECT_EXIT(platform::replaceFileAtomically(prefs, R"({"pos_bill_seq_7":42,"more":"x"})", [] { std::raise(SIGKILL); }),
                testing::KilledBySignal(SIGKILL), "");

    EXPECT_EQ(readBytes(prefs), R"({"pos_bill_seq_7":41})");
    // A store opened afterwards still reads 41, so whatever the killed writer left beside the file
    // does not disturb it.
    auto store = platform::makeJsonFilePreferences(prefs);
    EXPECT_EQ(store->getInt("pos_bill_seq_7"), 41);
    // An uninterrupted write replaces the whole file.
    EXPECT_TRUE(platform::replaceFileAtomically(prefs, R"({"pos_bill_seq_7":42})"));
    EXPECT_EQ(readBytes(prefs), R"({"pos_bill_seq_7":42})");
}

} // namespace preferences_file_test

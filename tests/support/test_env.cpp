/*
 * Sets up and tears down the platform one test runs on, by swapping entries in the process-wide
 * platform::Registry and resetting AppDatabase. The constructor points folders and preferences
 * into a new temporary directory and picks the clock. Opening the database is a separate step,
 * made after construction. The destructor clears the registry before the directory goes.
 */
#include "support/test_env.h"

#include "data/local/app_database.h"
#include "data/local/product_photo_downloads.h"
#include "platform/secret_store.h"
#include "platform/url_launcher.h"
#include "support/await.h"

#include <QDir>
#include <chrono>

namespace testing_support {

QString TempFolders::appDataDir() {
    QDir().mkpath(dir_);
    return dir_;
}
QString TempFolders::tempDir() {
    const QString t = QDir(dir_).filePath(QStringLiteral("tmp"));
    QDir().mkpath(t);
    return t;
}

QString TempFolders::cacheDir() {
    const QString c = QDir(dir_).filePath(QStringLiteral("cache"));
    QDir().mkpath(c);
    return c;
}

TestEnv::TestEnv(bool realClock) : dir_(std::make_unique<QTemporaryDir>()) {
    AppDatabase::resetForTests();
    const QString data = QDir(dir_->path()).filePath(QStringLiteral("Zentora/Zentora - Sellers App"));
    platform::Registry::setFolders(std::make_shared<TempFolders>(data));
    platform::Registry::setPreferences(
        platform::makeJsonFilePreferences(QDir(data).filePath(QStringLiteral("preferences.json"))));
    if (realClock) {
        // clock_ stays null on this path, so clock() returns null and the test cannot set the
        // time.
        platform::Registry::setClock(platform::makeSystemClock());
    } else {
        // 2026-03-01 10:00:00 UTC: ten-digit epoch seconds, as local ids expect.
        clock_ = std::make_shared<FakeClock>(int64_t(1772359200) * 1000000);
        // The registry and clock_ share one object, so a time set through clock() is what the
        // registered clock reports.
        platform::Registry::setClock(clock_);
    }
}

TestEnv::~TestEnv() {
    // Photos fetched after a pull finish (or fail) on this test's database.
    pollUntil([] { return product_photo_downloads::idle(); }, std::chrono::seconds(60));
    // Members are destroyed after this body, so the reset runs while the temporary directory still
    // exists.
    AppDatabase::resetForTests();
    platform::Registry::setFolders(nullptr);
    platform::Registry::setPreferences(nullptr);
    platform::Registry::setClock(platform::makeSystemClock());
    platform::Registry::setNetworkMonitor(nullptr);
    platform::Registry::setSecretStore(nullptr);
    platform::Registry::setUrlLauncher(nullptr);
}

QString TestEnv::dataDir() const { return platform::Registry::folders().appDataDir(); }

void TestEnv::openDatabase() { awaitOrFail(AppDatabase::init(), std::chrono::seconds(30)); }

} // namespace testing_support

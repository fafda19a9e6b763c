#pragma once
// A per-test platform: a temporary per-user data folder, a preference file in it and
// a clock the test can set; optionally the local database opened there.
#include "platform/platform_services.h"

#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <memory>

namespace testing_support {

class FakeClock : public platform::Clock {
public:
    explicit FakeClock(int64_t micros) : now_(micros) {}
    int64_t nowMicros() override { return now_.load(); }
    void setMicros(int64_t v) { now_ = v; }
    void setMillis(int64_t v) { now_ = v * 1000; }
    void setSeconds(int64_t v) { now_ = v * 1000000; }
    void advanceMillis(int64_t ms) { now_ += ms * 1000; }

private:
    std::atomic<int64_t> now_;
};

class TempFolders : public platform::Folders {
public:
    explicit TempFolders(QString dir) : dir_(std::move(dir)) {}
    QString appDataDir() override;
    QString tempDir() override;
    QString cacheDir() override;

private:
    QString dir_;
};

class TestEnv {
public:
    // Registers fresh fakes; `realClock` keeps the system clock (for timer tests).
    explicit TestEnv(bool realClock = false);
    ~TestEnv();

    QString dataDir() const;
    FakeClock *clock() const { return clock_.get(); }
    // Opens corvana_windows.db in the data folder and installs it as the app's handle.
    void openDatabase();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::shared_ptr<FakeClock> clock_;
};

} // namespace testing_support

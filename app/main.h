#pragma once
// Start-up of the application library and its crash log.
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <string>

class QWidget;

namespace app_main {

struct StartupOptions {
    QPointer<QWidget> view;  // the engine's view, which the root view fills
    std::chrono::milliseconds databaseLimit{20000};
    std::function<QCoro::Task<void>()> databaseInit;  // AppDatabase::init when empty
    QString crashLogPath;                              // the build setting when empty
    std::string baseOrigin;                            // the marketplace; the build setting when empty
    // What ends a start that cannot go on: the text told to the user (a message box
    // when empty), then the end of the run with an exit code (the event loop's end when empty).
    std::function<QCoro::Task<void>(QString text)> tellUser;
    std::function<void(int exitCode)> endRun;
};

// The lock that keeps a second run off the data folder, beside the database.
inline constexpr const char *kInstanceLockFile = "corvana_windows.lock";
inline constexpr const char *kAlreadyRunningText = "Zentora - Sellers App is already running.";
inline constexpr int kExitAlreadyRunning = 3;
inline constexpr int kExitNoDatabase = 4;

// The entry point: hooks, adapters, the awaited database open, then the root view.
// Returns as soon as the start-up has been started; it completes on the event loop.
void main(QWidget *view);
QCoro::Task<void> startUp(StartupOptions options);

// Appends one entry to the crash log; never fails.
void log(const std::string &message);

// The crash-log path of the build: relative paths lie in the per-user data folder.
QString defaultCrashLogPath();

// Hooks of the framework: "ENGINE_ERROR: " entries.
void installErrorHooks();
void reportEngineError(const std::string &error, const std::string &stack);

} // namespace app_main

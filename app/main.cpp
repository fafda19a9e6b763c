#include "main.h"

#include "build_settings.h"
#include "core/utils/async.h"
#include "core/utils/crash_log.h"
#include "corvana_windows_app.h"
#include "data/local/app_database.h"
#include "platform/platform_services.h"

#include <QDir>
#include <QVBoxLayout>
#include <exception>

namespace app_main {
namespace {

QtMessageHandler previousHandler = nullptr;

void messageHandler(QtMsgType type, const QMessageLogContext &ctx, const QString &msg) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        reportEngineError(msg.toStdString(), crash_log::currentStackTrace());
        return;
    }
    if (previousHandler) previousHandler(type, ctx, msg);
}

void terminateHandler() {
    const std::string what = crash_log::describe(std::current_exception());
    crash_log::logUncaught(what);
    std::abort();
}

} // namespace

void log(const std::string &message) { crash_log::append(message); }

QString defaultCrashLogPath() {
    const QString setting = QString::fromUtf8(build_settings::kCrashLogPath);
    if (setting.isEmpty()) return {};
    if (QDir::isAbsolutePath(setting)) return setting;
    return QDir(platform::Registry::folders().appDataDir()).filePath(setting);
}

void reportEngineError(const std::string &error, const std::string &stack) {
    log("ENGINE_ERROR: " + error + "\n" + (stack.empty() ? std::string("null") : stack));
}

void installErrorHooks() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    previousHandler = qInstallMessageHandler(messageHandler);
    std::set_terminate(terminateHandler);
}

QCoro::Task<void> startUp(StartupOptions options) {
    installErrorHooks();
    // The platform adapters come first: everything below uses them.
    if (!platform::Registry::hasFolders()) platform::Registry::setFolders(platform::makeQtFolders());
    // The crash log before the preferences: a damaged preference file is logged.
    crash_log::setPath(options.crashLogPath.isEmpty() ? defaultCrashLogPath() : options.crashLogPath);
    if (!platform::Registry::hasPreferences()) {
        const QString dir = platform::Registry::folders().appDataDir();
        platform::Registry::setPreferences(
            platform::makeJsonFilePreferences(QDir(dir).filePath("preferences.json"), &app_main::log));
    }

    log("Starting AppDatabase.init()...");
    try {
        auto init = options.databaseInit ? options.databaseInit() : AppDatabase::init();
        co_await async::withTimeout(std::move(init), options.databaseLimit,
                                    "TimeoutException after " + std::to_string(options.databaseLimit.count()) +
                                        " ms: AppDatabase.init() did not complete");
        log("AppDatabase.init() completed successfully.");
    } catch (...) {
        log("AppDatabase.init error: " + crash_log::describe(std::current_exception()) + "\n" +
            crash_log::currentStackTrace());
    }

    log("runApp");
    if (options.view) {
        auto *layout = new QVBoxLayout(options.view);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new CorvanaWindowsApp(CorvanaWindowsApp::Options{options.baseOrigin}, options.view));
    }
}

void main(QWidget *view) {
    StartupOptions options;
    options.view = view;
    async::detached(startUp(std::move(options)));
}

} // namespace app_main

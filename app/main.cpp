#include "main.h"

#include "build_settings.h"
#include "core/utils/async.h"
#include "core/utils/crash_log.h"
#include "core/utils/rich_text_resources.h"
#include "core/widgets/app_navigator.h"
#include "corvana_windows_app.h"
#include "data/local/app_database.h"
#include "platform/platform_services.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QMessageBox>
#include <QVBoxLayout>
#include <exception>
#include <memory>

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

// A lock file whose writer died before it named itself is taken over once it is this old.
constexpr qint64 kDamagedLockAgeMs = 10000;

// Held for the rest of the run: the data folder is this run's.
std::unique_ptr<QLockFile> &heldLock() {
    static std::unique_ptr<QLockFile> lock;
    return lock;
}

enum class FolderLock { mine, another };

// A second run on one data folder would keep a bill counter of its own beside this one.
// The lock of a run that died (its process is gone) is taken over. A folder where no lock
// can be made at all (read-only, no space) is left to the database open to report.
FolderLock lockDataFolder(const QString &dir) {
    const QString path = QDir(dir).filePath(QString::fromLatin1(kInstanceLockFile));
    auto &held = heldLock();
    if (held && held->isLocked() && held->fileName() == path) return FolderLock::mine;
    held.reset();
    QDir().mkpath(dir);
    auto lock = std::make_unique<QLockFile>(path);
    // A running app holds the folder for as long as it runs, however long that is.
    lock->setStaleLockTime(0);
    bool locked = lock->tryLock(0);
    if (!locked && lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host, app;
        const QFileInfo info(path);
        const bool damaged = !lock->getLockInfo(&pid, &host, &app) && info.exists() &&
                             info.lastModified().msecsTo(QDateTime::currentDateTime()) > kDamagedLockAgeMs;
        if (damaged && lock->removeStaleLockFile()) locked = lock->tryLock(0);
        if (!locked && lock->error() == QLockFile::LockFailedError) return FolderLock::another;
    }
    if (locked) held = std::move(lock);
    return FolderLock::mine;
}

QCoro::Task<void> tellInMessageBox(QWidget *parent, QString text) {
    auto *box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(build_settings::kProductName), text,
                                QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    QPointer<QMessageBox> guard(box);
    co_await showAppDialog(box);
    if (guard) guard->deleteLater();
}

// Tells the user why the run cannot go on, then ends it.
QCoro::Task<void> refuseStart(const StartupOptions &options, QString text, int exitCode) {
    if (options.tellUser) {
        co_await options.tellUser(text);
    } else {
        co_await tellInMessageBox(options.view, text);
    }
    if (options.endRun) {
        options.endRun(exitCode);
    } else {
        QCoreApplication::exit(exitCode);
    }
}

// What the user is told of a failed open: SQLite's reason with its code name when known.
QString openFailureText(const std::exception_ptr &error) {
    std::string reason;
    try {
        std::rethrow_exception(error);
    } catch (const sqldb::SqlError &e) {
        reason = e.code() != 0 ? sqldb::describeCode(e.code()) : std::string(e.what());
    } catch (const std::exception &e) {
        reason = e.what();
    } catch (...) {
        reason = "unknown error";
    }
    return QStringLiteral("The local database could not be opened: ") + QString::fromStdString(reason) +
           QStringLiteral(". Free disk space and start again.");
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
    // Before any window: rich text is served only the app's own resources from now on.
    rich_text_resources::install();
    // The platform adapters come first: everything below uses them.
    if (!platform::Registry::hasFolders()) platform::Registry::setFolders(platform::makeQtFolders());
    // The crash log before the preferences: a damaged preference file is logged.
    crash_log::setPath(options.crashLogPath.isEmpty() ? defaultCrashLogPath() : options.crashLogPath);
    // Before anything of the folder is read: a second run must not touch it.
    if (lockDataFolder(platform::Registry::folders().appDataDir()) == FolderLock::another) {
        log(kAlreadyRunningText);
        co_await refuseStart(options, QString::fromUtf8(kAlreadyRunningText), kExitAlreadyRunning);
        co_return;
    }
    if (!platform::Registry::hasPreferences()) {
        const QString dir = platform::Registry::folders().appDataDir();
        platform::Registry::setPreferences(
            platform::makeJsonFilePreferences(QDir(dir).filePath("preferences.json"), &app_main::log));
    }

    log("Starting AppDatabase.init()...");
    std::exception_ptr openFailure;
    try {
        auto init = options.databaseInit ? options.databaseInit() : AppDatabase::init();
        co_await async::withTimeout(std::move(init), options.databaseLimit,
                                    "TimeoutException after " + std::to_string(options.databaseLimit.count()) +
                                        " ms: AppDatabase.init() did not complete");
        log("AppDatabase.init() completed successfully.");
    } catch (const async::TimeoutError &) {
        // A slow open may still complete; the run goes on without waiting for it.
        log("AppDatabase.init error: " + crash_log::describe(std::current_exception()) + "\n" +
            crash_log::currentStackTrace());
    } catch (...) {
        openFailure = std::current_exception();
        log("AppDatabase.init error: " + crash_log::describe(openFailure) + "\n" + crash_log::currentStackTrace());
    }
    // Without the database no sale can be kept: one clear message instead of a failure
    // at every step.
    if (openFailure) {
        co_await refuseStart(options, openFailureText(openFailure), kExitNoDatabase);
        co_return;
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

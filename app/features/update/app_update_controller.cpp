/*
 * Looks for a newer build, downloads its installer and starts it, with updatePhase_ telling how
 * far this has come. runCheck() compares the announced build with the running one and hands a
 * newer one to startDownload(), whose outcome is ready or failed. A tap on the status then leads
 * to applyUpdateAndRestart(), which checks signature and build, starts the installer and ends the
 * application. installerPath_ and installerBuild_ belong together: both are set when a file is
 * ready and reset when it is refused or no newer build is announced.
 */
#include "features/update/app_update_controller.h"

#include "build_settings.h"
#include "core/utils/async.h"
#include "data/api/api_client.h"
#include "features/session/auth_controller.h"
#include "features/update/app_version_reply.h"
#include "platform/installer_verifier.h"
#include "platform/native_path.h"
#include "platform/platform_services.h"
#include "platform/private_files.h"
#include "platform/process_starter.h"
#include "platform/program_version.h"
#include "platform/url_launcher.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace files = platform::private_files;

namespace {

// Absent and blank text both become none, so the callers have one case to test.
std::optional<std::string> nonEmptyTrimmed(const std::optional<std::string> &text) {
    if (!text) return std::nullopt;
    std::string t = json_util::trim(*text);
    if (t.empty()) return std::nullopt;
    return t;
}

} // namespace

std::string toString(AppUpdatePhase phase) {
    switch (phase) {
    case AppUpdatePhase::idle: return "AppUpdatePhase.idle";
    case AppUpdatePhase::available: return "AppUpdatePhase.available";
    case AppUpdatePhase::downloading: return "AppUpdatePhase.downloading";
    case AppUpdatePhase::ready: return "AppUpdatePhase.ready";
    case AppUpdatePhase::applying: return "AppUpdatePhase.applying";
    case AppUpdatePhase::failed: return "AppUpdatePhase.failed";
    }
    return "AppUpdatePhase.idle";
}

// The download can be dropped while one of its own signals is being handled, so it is closed at
// once but deleted later by the event loop.
void AppUpdateController::DownloadCloser::operator()(InstallerDownload *d) const {
    if (!d) return;
    d->close();
    d->deleteLater();
}

// The build is part of the name, so a file left by an earlier run is found again only for the same
// build; build 42 ends in "-42.exe".
QString AppUpdateController::installerFileName(int64_t build) {
    return QStringLiteral("Zentora-POS-Setup-") + QString::number(build) + QStringLiteral(".exe");
}

// The application is leaving while the installer works, so the switches ask for a run without
// windows or questions that closes open applications and does not restart the machine.
const QStringList &AppUpdateController::installerArguments() {
    static const QStringList kArguments{QStringLiteral("/VERYSILENT"), QStringLiteral("/NORESTART"),
                                        QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/CLOSEAPPLICATIONS"),
                                        QStringLiteral("/FORCECLOSEAPPLICATIONS")};
    return kArguments;
}

std::string AppUpdateController::statusLabelFor(AppUpdatePhase phase, double downloadProgress) {
    switch (phase) {
    case AppUpdatePhase::idle: return "";
    case AppUpdatePhase::available:
    // A failed try reads like an available update, because a tap can try again; the reason stays
    // in lastUpdateError_.
    case AppUpdatePhase::failed: return "Update available";
    case AppUpdatePhase::downloading: {
        // std::clamp would pass a NaN on, and converting that to int is undefined, so a value that
        // is not finite counts as 0.
        const double percent = std::isfinite(downloadProgress) ? std::clamp(downloadProgress * 100, 0.0, 100.0) : 0.0;
        const int n = static_cast<int>(std::round(percent));
        // 0.004 rounds to 0 and shows no number, while 0.426 shows 43%.
        if (n < 1) return "Downloading update…";
        return "Downloading update… " + std::to_string(n) + "%";
    }
    case AppUpdatePhase::ready:
    case AppUpdatePhase::applying: return "Restart to update";
    }
    return "";
}

AppUpdateController::AppUpdateController(AuthController &auth, QObject *parent)
    : QObject(parent), authController_(&auth) {}

AppUpdateController::~AppUpdateController() { dispose(); }

void AppUpdateController::setAuthController(AuthController &auth) { authController_ = &auth; }

// May run before the destructor, which calls it again without harm. disposed_ tells a start() that
// still waits for its first check not to create the timer.
void AppUpdateController::dispose() {
    disposed_ = true;
    periodicTimer_.reset();
    download_.reset();
}

std::string AppUpdateController::baseOrigin() const {
    if (authController_) return authController_->api().baseUrl;
    return build_settings::kBaseOrigin;
}

// The whole trimmed text must be a number: " 120 " gives 120, while "120a", an empty text or one
// too large for int64_t gives 0. Any positive announced build counts as newer than 0.
int64_t AppUpdateController::runningBuild() {
    const auto info = platform::Registry::programVersion()->current();
    if (!info) return 0;
    const std::string text = json_util::trim(info->buildNumber);
    int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return 0;
    return value;
}

QCoro::Task<void> AppUpdateController::start() {
    QPointer<AppUpdateController> self(this);
    co_await checkNow();
    // The controller may have been destroyed or disposed during the first check; a timer made now
    // would go on checking after dispose().
    if (!self || disposed_) co_return;
    periodicTimer_ = std::make_unique<QTimer>();
    periodicTimer_->setInterval(checkInterval_);
    // A tick that meets a running check, a download or a start changes nothing, as runCheck()
    // returns early.
    connect(periodicTimer_.get(), &QTimer::timeout, this, [this] { async::detached(checkNow()); });
    periodicTimer_->start();
}

QCoro::Task<void> AppUpdateController::checkNow() { co_await runCheck(); }

// The result tells whether the check went well, not whether there is an update; that is read from
// the phase.
QCoro::Task<bool> AppUpdateController::runCheck() {
    // A second caller does not wait for the check under way but gets an answer from the phase as
    // it stands.
    if (checkRunning_) co_return updatePhase_ != AppUpdatePhase::failed;
    // A reply handled now could set the phase back to available or idle beneath the download or
    // the start.
    if (updatePhase_ == AppUpdatePhase::downloading || updatePhase_ == AppUpdatePhase::applying) co_return true;
    checkRunning_ = true;
    lastUpdateError_.reset();

    QPointer<AppUpdateController> self(this);
    const std::string base = baseOrigin();
    std::optional<ApiResponse> reply;
    // The exception is only noted, so checkRunning_ is cleared in one place for both outcomes.
    // Left set, it would make later checks return at once.
    bool thrown = false;
    try {
        // A client of its own: the check is not signed in and carries no token.
        ApiClient client(base);
        reply = co_await client.get(kVersionPath, false);
    } catch (...) {
        thrown = true;
    }
    if (!self) co_return false;
    checkRunning_ = false;

    // A failed check changes the error text and nothing else: an installer that was ready stays
    // ready.
    if (thrown) {
        lastUpdateError_ = "Update check failed (offline?).";
        emit changed();
        co_return false;
    }
    if (!reply->ok || !reply->data || !reply->data->is_object()) {
        lastUpdateError_ = reply->message.empty() ? std::string("Update check failed.") : reply->message;
        emit changed();
        co_return false;
    }

    const AppVersionReply latest = AppVersionReply::fromData(*reply->data, base);
    latestBuild_ = latest.build;
    downloadPageUrl_ = latest.downloadPageUrl;
    installerDownloadUrl_ = latest.downloadUrl;
    latestVersionLabel_ = AppVersionReply::versionLabel(latest.version, latest.build);

    if (latest.build > runningBuild()) {
        // A ready installer is kept even if a still higher build is announced by now, because it
        // is later checked against its own installerBuild_.
        if (updatePhase_ == AppUpdatePhase::ready && installerPath_) {
            emit changed();
            co_return true;
        }
        updatePhase_ = AppUpdatePhase::available;
        lastUpdateError_.reset();
        emit changed();
        // downloadStarted_ keeps the periodic checks from fetching the same installer again at
        // each tick.
        if (installerDownloadUrl_ && !downloadStarted_) startDownload(*installerDownloadUrl_, latest.build);
        co_return true;
    }
    updatePhase_ = AppUpdatePhase::idle;
    // The running build is as new as the announced one, so what was remembered of an earlier offer
    // goes. The file on disk is not touched.
    installerPath_.reset();
    installerBuild_.reset();
    downloadStarted_ = false;
    downloadProgress_ = 0;
    lastUpdateError_.reset();
    emit changed();
    co_return true;
}

QCoro::Task<std::string> AppUpdateController::checkNowManual() {
    QPointer<AppUpdateController> self(this);
    const bool ok = co_await runCheck();
    if (!self) co_return "Could not check for updates. Check internet and try again.";
    if (!ok) {
        // A copy: QCoro moves from an lvalue handed to co_return.
        if (lastUpdateError_ && !lastUpdateError_->empty()) co_return std::string(*lastUpdateError_);
        co_return "Could not check for updates. Check internet and try again.";
    }
    const std::optional<std::string> &label = latestVersionLabel_;
    // An installer address in the reply may already have started the download or found a finished
    // file, so the phase is read only now, after the check.
    switch (updatePhase_) {
    case AppUpdatePhase::ready:
        co_return "Update ready" + (label ? " (" + *label + ")" : std::string()) + ". Tap status bar to install.";
    case AppUpdatePhase::downloading:
        co_return "Update available — downloading" + (label ? " " + *label : std::string()) + "…";
    case AppUpdatePhase::available:
        co_return "Update available" + (label ? ": " + *label : std::string()) + ".";
    default: break;
    }
    const auto info = platform::Registry::programVersion()->current();
    if (!info) co_return "You are up to date.";
    co_return "You are up to date (v" + info->version + "+" + std::to_string(runningBuild()) + ").";
}

// Ready starts the installer and a running download ignores the tap. From idle, available or
// failed it downloads, or opens a page when no installer address is known.
QCoro::Task<void> AppUpdateController::onStatusTap() {
    switch (updatePhase_) {
    case AppUpdatePhase::ready:
    case AppUpdatePhase::applying: co_await applyUpdateAndRestart(); co_return;
    case AppUpdatePhase::downloading: co_return;
    default: break;
    }
    if (const auto url = nonEmptyTrimmed(installerDownloadUrl_)) {
        startDownload(*url, latestBuild_.value_or(0));
        co_return;
    }
    openDownload();
}

bool AppUpdateController::openDownload() {
    // The download page is preferred and the installer's own address is the substitute; a blank
    // address counts as missing. False means there was neither, otherwise the launcher's answer is
    // returned.
    auto target = nonEmptyTrimmed(downloadPageUrl_);
    if (!target) target = nonEmptyTrimmed(installerDownloadUrl_);
    if (!target) return false;
    // Server addresses open only as web pages.
    return platform::Registry::urlLauncher()->openWebPage(*target);
}

QString AppUpdateController::installerFolder() {
    return QDir(platform::Registry::folders().cacheDir()).filePath(QString::fromLatin1(kInstallerFolder));
}

// Ends in one of three ways: ready at once through a file already there, failed, or downloading
// with the outcome left to the two signal handlers.
void AppUpdateController::startDownload(const std::string &url, int64_t build) {
    if (downloadStarted_ && updatePhase_ == AppUpdatePhase::downloading) return;
    downloadStarted_ = true;
    updatePhase_ = AppUpdatePhase::downloading;
    downloadProgress_ = 0;
    lastUpdateError_.reset();
    emit changed();

    // Not the shared temporary folder: anyone can put a file there under the installer's
    // name, or a link where the download is written.
    const QString folder = installerFolder();
    // An empty answer means success, otherwise it is the reason. This comes first because the
    // lines below rely on the folder being private when they look at files in it.
    if (const std::string why = files::ensurePrivateDir(platform::nativePath(folder)); !why.empty()) {
        failDownload(why);
        return;
    }
    const QString path = QDir(folder).filePath(installerFileName(build));
    const std::string native = platform::nativePath(path);
    // A leftover of an earlier run is taken only when it is ours alone.
    if (const files::Entry existing = files::inspect(native); existing.exists) {
        // The size only weeds out stumps. Signature and build are checked when the installer is
        // started, for this file as for a new one.
        if (existing.ownPrivateFile && existing.size > kMinInstallerBytes) {
            installerPath_ = path;
            installerBuild_ = build;
            updatePhase_ = AppUpdatePhase::ready;
            downloadProgress_ = 1;
            emit changed();
            return;
        }
        // Whatever else holds the name is removed, which leaves it free for the new download.
        files::removeName(native);
    }

    // Closed before the next one is made, since both may write to the same path.
    download_.reset();
    const auto page = platform::UrlLauncher::webPage(url);
    if (!page) {
        failDownload("Invalid download address");
        return;
    }
    // Kept apart from installerPath_, which must name a file only once it is complete.
    downloadTarget_ = path;
    downloadBuild_ = build;
    InstallerDownload::Limits limits;
    limits.stall = stallLimit_;
    limits.minBytes = kMinInstallerBytes;
    limits.maxBytes = maxInstallerBytes_;
    download_.reset(new InstallerDownload(*page, path, limits));
    InstallerDownload *d = download_.get();
    // Connected before start(), so that an outcome reported early is not missed.
    connect(d, &InstallerDownload::progressed, this, &AppUpdateController::onDownloadProgress);
    connect(d, &InstallerDownload::finished, this, &AppUpdateController::onDownloadFinished);
    d->start();
}

void AppUpdateController::onDownloadProgress() {
    // A replaced download lives on until the event loop deletes it; a late signal from it is
    // recognised by its sender and dropped.
    if (!download_ || sender() != download_.get()) return;
    const qint64 length = download_->contentLength();
    // Without a known length the progress stays at 0, and the label shows no percentage.
    if (length <= 0) return;
    downloadProgress_ = static_cast<double>(download_->bytesReceived()) / static_cast<double>(length);
    emit changed();
}

void AppUpdateController::onDownloadFinished() {
    if (!download_ || sender() != download_.get()) return;
    // The download checked the length and the bounds before the file took its name.
    if (const auto &error = download_->error()) {
        failDownload(*error);
        return;
    }
    installerPath_ = downloadTarget_;
    installerBuild_ = downloadBuild_;
    updatePhase_ = AppUpdatePhase::ready;
    downloadProgress_ = 1;
    emit changed();
}

void AppUpdateController::failDownload(std::string text) {
    lastUpdateError_ = std::move(text);
    updatePhase_ = AppUpdatePhase::failed;
    // Lets the next periodic check, or a tap, begin the download again.
    downloadStarted_ = false;
    emit changed();
}

// What the verifier throws becomes an error text, and an untrusted result without a text is given
// one, so refuseInstaller() has a reason to show. `path` is taken by value because the coroutine
// needs it across the await.
QCoro::Task<platform::SignatureCheck> AppUpdateController::checkFile(QString path) {
    platform::SignatureCheck check;
    try {
        check = co_await platform::Registry::installerVerifier()->verify(path);
    } catch (const std::exception &e) {
        check = {};
        check.error = std::string("The installer's signature could not be checked: ") + e.what();
    }
    if (!check.trusted && check.error.empty()) check.error = "The installer's signature did not verify";
    co_return check;
}

void AppUpdateController::refuseInstaller(const QString &path, const QString &copy, std::string text) {
    // The download is deleted, not just forgotten: startDownload() would otherwise find it under
    // the same name and offer it as ready again.
    files::removeName(platform::nativePath(path));
    // Where the held file is the download itself, the two paths are equal and one removal is
    // enough.
    if (!copy.isEmpty() && copy != path) files::removeName(platform::nativePath(copy));
    installerPath_.reset();
    installerBuild_.reset();
    failStart(std::move(text));
}

// The order carries the guarantee: hold the file, check what is held, start exactly that, and only
// then let go.
QCoro::Task<void> AppUpdateController::applyUpdateAndRestart() {
    // The file may have been deleted since it became ready; the user then gets the download page.
    if (!installerPath_ || !QFileInfo(*installerPath_).isFile()) {
        openDownload();
        co_return;
    }
    const QString path = *installerPath_;
    // The build this file was fetched for comes before the latest announced one: a file for 41 is
    // measured against 41 even if a later check has found 42.
    const int64_t expectedBuild = installerBuild_.value_or(latestBuild_.value_or(0));
    QPointer<AppUpdateController> self(this);
    platform::SignatureCheck check;
#if !defined(_WIN32)
    // Right before the start, on the file on disk: a leftover from an earlier run is
    // checked like a fresh download.
    check = co_await checkFile(path);
    if (!self) co_return;
    if (!check.trusted) {
        refuseInstaller(path, QString(), check.error);
        co_return;
    }
#endif
    // What runs is what was checked: on Windows the file stays open so that no one can
    // change it until it has started; elsewhere a read-only copy of ours is checked again
    // and started.
    const QString runFolder = QDir(installerFolder()).filePath(QString::fromLatin1(kRunFolder));
    const QString copy = QDir(runFolder).filePath(QFileInfo(path).fileName());
    std::string why = files::ensurePrivateDir(platform::nativePath(runFolder));
    std::unique_ptr<files::HeldFile> held;
    if (why.empty()) held = files::HeldFile::hold(platform::nativePath(path), platform::nativePath(copy), &why);
    // Without a hold the file could change between check and start, so it is refused with the
    // reason hold() gave.
    if (!held) {
        refuseInstaller(path, QString(), why);
        co_return;
    }
    // From here the held file's path is what counts for check and start; it may differ from
    // `path`.
    const QString program = platform::fromNativePath(held->path());
    check = co_await checkFile(program);
    if (!self) co_return;
    if (!check.trusted) {
        refuseInstaller(path, program, check.error);
        co_return;
    }
    // A signed installer of an older release under this build's name is no update.
    if (!check.build) {
        refuseInstaller(path, program, "The installer carries no build number");
        co_return;
    }
    // Only equality passes: with 42 expected, both 41 and 43 are refused.
    if (*check.build != expectedBuild) {
        refuseInstaller(path, program,
                        "The installer is build " + std::to_string(*check.build) + ", not the announced build " +
                            std::to_string(expectedBuild));
        co_return;
    }

    // This phase also makes runCheck() return early, so a periodic check cannot change it during
    // the start.
    updatePhase_ = AppUpdatePhase::applying;
    emit changed();
    const auto starter = platform::Registry::processStarter();
    if (const auto error = starter->startDetached(program, installerArguments())) {
        // Let go before the removal, because Windows may refuse to delete a file that is still
        // open.
        held.reset();
        if (program != path) files::removeName(platform::nativePath(program));
        failStart(*error);
        co_return;
    }
    held.reset();
    exitRequested_ = true;
    // Precise: a coarse timer may fire a little early.
    QTimer delay;
    delay.setTimerType(Qt::PreciseTimer);
    delay.setSingleShot(true);
    delay.start(kExitDelay);
    // The timer and `starter` are locals of the coroutine, so the wait and the exit need nothing
    // from the controller.
    co_await qCoro(delay).waitForTimeout();
    // The installer runs: the application ends whatever became of this controller.
    starter->exitApplication(0);
}

// downloadStarted_ is left as it is, unlike in failDownload(), so periodic checks do not fetch the
// installer again by themselves. The page opens now, and a tap can still start a new download.
void AppUpdateController::failStart(std::string text) {
    lastUpdateError_ = std::move(text);
    updatePhase_ = AppUpdatePhase::failed;
    emit changed();
    openDownload();
}

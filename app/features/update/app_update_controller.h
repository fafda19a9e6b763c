#pragma once
// The app-wide updater: asks the marketplace for the newest Windows build at start and
// every six hours, downloads the installer into a folder of ours that no one else can
// enter as soon as one is announced, and on request checks its signature and build,
// starts exactly the checked bytes with the silent-install switches and ends the
// application. Whatever fails falls back to the download page.
#include "features/update/installer_download.h"
#include "platform/installer_verifier.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class AuthController;

enum class AppUpdatePhase { idle, available, downloading, ready, applying, failed };

// "AppUpdatePhase." followed by the value's name.
std::string toString(AppUpdatePhase phase);

class AppUpdateController : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kVersionPath = "/api/desktop/app-version";
    static constexpr std::chrono::seconds kCheckInterval{21600};
    // A download without a byte for this long is given up.
    static constexpr std::chrono::seconds kStallLimit{60};
    static constexpr std::chrono::milliseconds kExitDelay{400};
    // A fresh download must have at least this many bytes; a file found on disk more.
    static constexpr qint64 kMinInstallerBytes = 1048576;
    // No installer is larger, announced or received.
    static constexpr qint64 kMaxInstallerBytes = qint64(1024) * 1024 * 1024;
    // The folder under the cache folder that holds the installers, and the one below it
    // that holds the checked copy that runs.
    static constexpr const char *kInstallerFolder = "updates";
    static constexpr const char *kRunFolder = "run";

    // "Zentora-POS-Setup-<build>.exe".
    static QString installerFileName(int64_t build);
    // The silent-install switches, in the order the installer is given them.
    static const QStringList &installerArguments();
    // The status-bar text of a phase.
    static std::string statusLabelFor(AppUpdatePhase phase, double downloadProgress);

    explicit AppUpdateController(AuthController &auth, QObject *parent = nullptr);
    // Disposes.
    ~AppUpdateController() override;

    // The root view binds the controller again when the auth controller changes.
    void setAuthController(AuthController &auth);
    AuthController *authController() const { return authController_; }

    AppUpdatePhase updatePhase() const { return updatePhase_; }
    double downloadProgress() const { return downloadProgress_; }
    const std::optional<int64_t> &latestBuild() const { return latestBuild_; }
    const std::optional<std::string> &latestVersionLabel() const { return latestVersionLabel_; }
    const std::optional<std::string> &downloadPageUrl() const { return downloadPageUrl_; }
    const std::optional<std::string> &installerDownloadUrl() const { return installerDownloadUrl_; }
    const std::optional<QString> &installerPath() const { return installerPath_; }
    // Our own folder for installers (mode 0700 on Linux).
    static QString installerFolder();
    const std::optional<std::string> &lastUpdateError() const { return lastUpdateError_; }
    bool checkRunning() const { return checkRunning_; }
    bool downloadStarted() const { return downloadStarted_; }
    // The installer was started and the application is about to end.
    bool exitRequested() const { return exitRequested_; }
    bool periodicCheckActive() const { return periodicTimer_ && periodicTimer_->isActive(); }
    std::chrono::milliseconds periodicInterval() const { return checkInterval_; }

    std::string statusLabel() const { return statusLabelFor(updatePhase_, downloadProgress_); }
    bool showUpdateChip() const { return updatePhase_ != AppUpdatePhase::idle; }

    // One check, then a check every six hours (a second start replaces the timer).
    QCoro::Task<void> start();
    // One check; its outcome stays in the fields. Never throws.
    QCoro::Task<void> checkNow();
    // One check, then the text to show the user. Never throws.
    QCoro::Task<std::string> checkNowManual();
    // The click on the update text of the status bar.
    QCoro::Task<void> onStatusTap();
    // Opens the download page, else the installer's address, in the browser; true when
    // the browser took it.
    bool openDownload();
    // Verifies and starts the installer on disk and ends the application 400 ms later;
    // without an installer, or when it is refused, the download page opens.
    QCoro::Task<void> applyUpdateAndRestart();

    // Stops the periodic check and closes the download.
    void dispose();

    // Shorter limits for tests.
    void setStallLimit(std::chrono::milliseconds limit) { stallLimit_ = limit; }
    void setMaxInstallerBytes(qint64 bytes) { maxInstallerBytes_ = bytes; }
    void setCheckInterval(std::chrono::milliseconds interval) { checkInterval_ = interval; }

signals:
    void changed();

private:
    // The version check; true for success.
    QCoro::Task<bool> runCheck();
    void startDownload(const std::string &url, int64_t build);
    void onDownloadProgress();
    void onDownloadFinished();
    void failDownload(std::string text);
    void failStart(std::string text);
    // The verifier's answer for the file; a failure to check is an untrusted file.
    static QCoro::Task<platform::SignatureCheck> checkFile(QString path);
    // Deletes a refused installer (and the copy made of it) and falls back.
    void refuseInstaller(const QString &path, const QString &copy, std::string text);
    std::string baseOrigin() const;
    // The running program's build number; 0 when it cannot be read.
    static int64_t runningBuild();

    QPointer<AuthController> authController_;
    AppUpdatePhase updatePhase_ = AppUpdatePhase::idle;
    double downloadProgress_ = 0;
    std::optional<int64_t> latestBuild_;
    std::optional<std::string> latestVersionLabel_;
    std::optional<std::string> downloadPageUrl_;
    std::optional<std::string> installerDownloadUrl_;
    std::optional<QString> installerPath_;
    // The build the installer on disk was fetched for: the one it must carry.
    std::optional<int64_t> installerBuild_;
    int64_t downloadBuild_ = 0;
    std::optional<std::string> lastUpdateError_;
    bool checkRunning_ = false;
    bool downloadStarted_ = false;
    bool exitRequested_ = false;
    bool disposed_ = false;
    std::unique_ptr<QTimer> periodicTimer_;
    // Closed and deleted later: the download may be inside one of its own signals.
    struct DownloadCloser {
        void operator()(InstallerDownload *d) const;
    };
    std::unique_ptr<InstallerDownload, DownloadCloser> download_;
    QString downloadTarget_;
    std::chrono::milliseconds stallLimit_ = kStallLimit;
    qint64 maxInstallerBytes_ = kMaxInstallerBytes;
    std::chrono::milliseconds checkInterval_ = kCheckInterval;
};

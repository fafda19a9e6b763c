/*
 * Drives the update controller from the version check to the installer start, with a fake server,
 * verifier, starter and browser launcher in place of the real ones. A test sets the release the
 * server announces and awaits a check, then polls until the background download settles as ready
 * or failed. A tap on the status text or a direct apply follows, and the test reads what the fakes
 * recorded and which files lie on disk. The fakes are shared by all steps of a test, so loops over
 * cases first announce the running build again, or build a new controller, to get back to idle.
 * Several cases depend on file owners, modes and links, and those that need another user's file
 * run only as root.
 */
#include "features/update/app_update_controller.h"

#include "features/session/auth_controller.h"
#include "features/update/update_fakes.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/fake_secret_store.h"
#include "support/fake_url_launcher.h"
#include "support/test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace app_update_controller_test {

using testing_support::awaitOrFail;
using testing_support::pollUntil;
using testing_support::spinFor;
using namespace std::chrono_literals;
using Phase = AppUpdatePhase;

namespace {

constexpr const char *kVersionPath = "/api/desktop/app-version";
constexpr const char *kInstallerName = "Zentora-POS-Setup-230.exe";
constexpr const char *kInstallerPath = "/downloads/Zentora-POS-Setup-230.exe";

// Overwriting two bytes in place keeps the length at exactly n for any n of 2 or more. The size
// limits are tested to the byte, so a prefix that added to the length would shift them.
QByteArray bytesOf(qint64 n) {
    QByteArray b(n, 'x');
    b.replace(0, 2, "MZ");
    return b;
}

// Members are destroyed in reverse order of declaration, so the environment, the fakes and the
// server outlive both controllers even without the explicit resets.
class AppUpdateTest : public ::testing::Test {
protected:
    // The launcher and the secret store are registered before the controllers are built, so no
    // controller is ever created without them. The updater is constructed from the session
    // controller and therefore comes second.
    void SetUp() override {
        platform::Registry::setUrlLauncher(launcher);
        platform::Registry::setSecretStore(secrets);
        auth = std::make_unique<AuthController>(market.origin());
        updater = std::make_unique<AppUpdateController>(*auth);
        // Keeps the label at every change signal in order, so a test can look at the states passed
        // through and not just the last one. Only this first updater is connected; a test that
        // builds another one gets no labels from it.
        QObject::connect(updater.get(), &AppUpdateController::changed,
                         [this] { labels.push_back(updater->statusLabel()); });
    }
    // The updater goes first because it was given the session controller by reference.
    void TearDown() override {
        updater.reset();
        auth.reset();
        platform::Registry::setSecretStore(nullptr);
    }

    // Build 230 with the installer served from the fake.
    void offerInstaller(QByteArray bytes) {
        market.appRelease().build = 230;
        market.appRelease().version = "1.0.1";
        // An empty array still gives the release an installer address. Tests that pass one then
        // script the reply on the installer path themselves.
        market.appRelease().downloadUrl = market.putDownload(kInstallerName, std::move(bytes));
    }
    // The shared temporary folder, where installers once went.
    QString tempPath(int64_t build = 230) const {
        // Tests look here only to plant a leftover or to see that nothing was written.
        return QDir(platform::Registry::folders().tempDir()).filePath(AppUpdateController::installerFileName(build));
    }
    // Our own folder for installers.
    QString privateDir() const { return QDir(platform::Registry::folders().cacheDir()).filePath("updates"); }
    QString installerFile(int64_t build = 230) const {
        return QDir(privateDir()).filePath(AppUpdateController::installerFileName(build));
    }
    // Where the checked copy that runs is made.
    QString runCopy(int64_t build = 230) const {
        return QDir(privateDir()).filePath("run/" + AppUpdateController::installerFileName(build));
    }
    // The private folder as the updater leaves it.
    void makePrivateDir() const {
        // mkpath creates the folder with the default permissions, so the mode has to be set
        // afterwards.
        QDir().mkpath(privateDir());
        ::chmod(QFile::encodeName(privateDir()).constData(), 0700);
    }
    // Counts what the server has recorded since the last clearRequests, so loops clear the record
    // before counting for one case.
    size_t versionRequests() const { return market.requestsTo("GET", kVersionPath).size(); }
    size_t installerRequests() const { return market.requestsTo("GET", kInstallerPath).size(); }
    // The two phases in which a started download ends. Idle and available do not count, so polling
    // on this times out if the check never began a download.
    bool settled() const {
        return updater->updatePhase() == Phase::ready || updater->updatePhase() == Phase::failed;
    }
    // The default of 1200000 bytes lies above the one mebibyte (1048576) that an installer must
    // reach. A failing ASSERT in here leaves only this helper, and the calling test goes on.
    void downloadToReady(qint64 size = 1200000) {
        offerInstaller(bytesOf(size));
        awaitOrFail(updater->checkNow());
        ASSERT_TRUE(pollUntil([this] { return settled(); }));
        ASSERT_EQ(updater->updatePhase(), Phase::ready) << updater->lastUpdateError().value_or("");
    }

    testing_support::TestEnv env;
    testing_support::UpdateFakes fakes;
    FakeMarketplace market;
    std::shared_ptr<testing_support::FakeUrlLauncher> launcher = std::make_shared<testing_support::FakeUrlLauncher>();
    std::shared_ptr<testing_support::FakeSecretStore> secrets = std::make_shared<testing_support::FakeSecretStore>();
    std::unique_ptr<AuthController> auth;
    std::unique_ptr<AppUpdateController> updater;
    std::vector<std::string> labels;
};

TEST_F(AppUpdateTest, TheRunningBuildIsUpToDateAndTheCheckCarriesNoToken) {
    // Logging in first gives the session a token that could be sent. Without it, the missing
    // Authorization header checked below would prove nothing.
    ASSERT_TRUE(awaitOrFail(auth->login(FakeMarketplace::kDemoPhone, FakeMarketplace::kDemoPassword)));
    EXPECT_EQ(awaitOrFail(updater->checkNowManual()), "You are up to date (v1.0.0+229).");
    EXPECT_EQ(updater->updatePhase(), Phase::idle);
    // The test sets no release, so 229 is what the fake server announces by default, the same as
    // the running build.
    EXPECT_EQ(updater->latestBuild(), 229);
    EXPECT_EQ(updater->latestVersionLabel(), "v1.0.0+229");
    EXPECT_EQ(updater->downloadPageUrl(), market.origin() + "/download-windows");
    EXPECT_FALSE(updater->installerDownloadUrl());
    EXPECT_EQ(updater->statusLabel(), "");
    EXPECT_FALSE(updater->showUpdateChip());
    const auto requests = market.requestsTo("GET", kVersionPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].header("Authorization"));

    // Unreadable, the running build counts as 0: only a server build 0 is not newer.
    fakes.version->info.reset();
    // Both sides are now 0, and 0 is not greater than 0, so no update is offered. The message also
    // drops its bracketed version.
    market.appRelease().build = 0;
    EXPECT_EQ(awaitOrFail(updater->checkNowManual()), "You are up to date.");
}

// The build comes from JSON whose type is not guaranteed. Whatever cannot be read as an integer
// must become 0, which is below the running build and so never offers an update.
TEST_F(AppUpdateTest, BuildNumbersReadAsTheirInteger) {
    struct Case {
        Json build;
        int64_t expected;
    };
    // Numbers lose their fraction (230.7 gives 230), while strings are trimmed and must then be a
    // whole integer: " 231 " gives 231, but "230.7" gives 0. "23O" ends in the letter O, not a
    // zero.
    const std::vector<Case> cases = {{230, 230},   {"230", 230}, {230.7, 230}, {" 231 ", 231}, {"230.7", 0},
                                     {"23O", 0},   {true, 0},    {nullptr, 0}, {Json::array(), 0}};
    for (const Case &c : cases) {
        market.appRelease().build = c.build;
        awaitOrFail(updater->checkNow());
        EXPECT_EQ(updater->latestBuild(), c.expected) << c.build.dump();
        // No installer address is set, so a newer build stops at available instead of downloading.
        // The step from 231 to "230.7" also shows that an offer is withdrawn when the next reply
        // has no usable build.
        EXPECT_EQ(updater->updatePhase(), c.expected > 229 ? Phase::available : Phase::idle) << c.build.dump();
    }
}

TEST_F(AppUpdateTest, NewerBuildWithoutInstallerAddressOffersTheDownloadPage) {
    // The reply has no download_url, so there is nothing to fetch in the background and the phase
    // rests at available.
    Json data = {{"build", 230}, {"version", "1.0.1"}};
    market.script("GET", kVersionPath, FakeMarketplace::ok(data));
    EXPECT_EQ(awaitOrFail(updater->checkNowManual()), "Update available: v1.0.1+230.");
    EXPECT_EQ(updater->updatePhase(), Phase::available);
    EXPECT_EQ(updater->downloadPageUrl(), market.origin() + "/download-windows");
    EXPECT_FALSE(updater->downloadStarted());
    EXPECT_EQ(updater->statusLabel(), "Update available");
    EXPECT_TRUE(updater->showUpdateChip());

    // With no installer to apply, the tap opens the download page. The phase does not move, so the
    // update stays on offer.
    awaitOrFail(updater->onStatusTap());
    EXPECT_EQ(launcher->opened, std::vector<std::string>{market.origin() + "/download-windows"});
    EXPECT_EQ(updater->updatePhase(), Phase::available);

    // Without a version the label names the build alone.
    market.script("GET", kVersionPath, FakeMarketplace::ok({{"build", 231}, {"version", " "}}));
    // A version of blanks only is treated like a missing one, otherwise the label would read "v
    // +231".
    EXPECT_EQ(awaitOrFail(updater->checkNowManual()), "Update available: build 231.");
}

TEST_F(AppUpdateTest, ServerAddressesOtherThanWebPagesCountAsNone) {
    // A real file behind the file: address, big enough to pass as an installer.
    const QString local = QDir(env.dataDir()).filePath("planted.exe");
    {
        // The inner block closes the file, so all its bytes are on disk before any address points
        // to it.
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytesOf(1200000));
    }
    // Covers the file scheme in both letter cases, a script, another network protocol, a relative
    // path and plain blanks. Each must act like a missing address, not like a failed download.
    const std::vector<std::string> addresses = {"file://" + local.toStdString(), "FILE:" + local.toStdString(),
                                                "javascript:alert(1)", "ftp://127.0.0.1/x.exe",
                                                "/downloads/x.exe", "  "};
    for (const std::string &address : addresses) {
        // The launcher adds to its list on every call, so it is emptied for each address to
        // compare against exactly one opened page.
        launcher->opened.clear();
        market.script("GET", kVersionPath,
                      FakeMarketplace::ok({{"build", 230}, {"version", "1.0.1"}, {"download_url", address}}));
        awaitOrFail(updater->checkNow());
        EXPECT_FALSE(updater->installerDownloadUrl()) << address;
        // Available rather than failed shows that no download was even tried.
        EXPECT_EQ(updater->updatePhase(), Phase::available) << address;
        awaitOrFail(updater->onStatusTap());
        EXPECT_EQ(launcher->opened, std::vector<std::string>{market.origin() + "/download-windows"}) << address;
        EXPECT_FALSE(QFileInfo::exists(installerFile())) << address;
    }

    // A download page that is no web page is not handed to the system.
    launcher->opened.clear();
    // Here the server names the page itself, which takes the place of the default page under its
    // own origin.
    market.script("GET", kVersionPath,
                  FakeMarketplace::ok({{"build", 230}, {"download_page_url", "file:///etc/passwd"}}));
    awaitOrFail(updater->checkNow());
    // The call reports false and opens nothing; it does not fall back to the default page.
    EXPECT_FALSE(updater->openDownload());
    EXPECT_TRUE(launcher->opened.empty());
}

TEST_F(AppUpdateTest, AnnouncedInstallerIsDownloadedInTheBackground) {
    // Two mebibytes, well above the minimum size, so only the flow of the download is under test.
    offerInstaller(bytesOf(2 * 1048576));
    awaitOrFail(updater->checkNow());
    // The download began before the check returned.
    EXPECT_EQ(updater->updatePhase(), Phase::downloading);
    EXPECT_TRUE(updater->downloadStarted());
    ASSERT_TRUE(pollUntil([this] { return settled(); }));
    ASSERT_EQ(updater->updatePhase(), Phase::ready) << updater->lastUpdateError().value_or("");
    EXPECT_EQ(updater->installerPath(), installerFile());
    // The full size under the final name shows that the file was completed and not left under its
    // ".part" name.
    EXPECT_EQ(QFileInfo(installerFile()).size(), 2 * 1048576);
    EXPECT_DOUBLE_EQ(updater->downloadProgress(), 1.0);
    EXPECT_EQ(updater->statusLabel(), "Restart to update");
    const auto get = market.requestsTo("GET", kInstallerPath);
    ASSERT_EQ(get.size(), 1u);
    EXPECT_FALSE(get[0].header("Authorization"));
    // Progress notified on the way, ending at 100 %.
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Downloading update… 100%"), labels.end());

    // In the ready phase a manual check reports the waiting installer. The request count below
    // stays at 1, so the file is not fetched a second time.
    EXPECT_EQ(awaitOrFail(updater->checkNowManual()), "Update ready (v1.0.1+230). Tap status bar to install.");
    EXPECT_EQ(updater->updatePhase(), Phase::ready);
    EXPECT_EQ(installerRequests(), 1u);

    // The server goes back to the running build: the installer is forgotten.
    market.appRelease().build = 229;
    // 229 is not above the running 229, so the offer ends and the path, the started flag and the
    // progress are all reset with it.
    awaitOrFail(updater->checkNow());
    EXPECT_EQ(updater->updatePhase(), Phase::idle);
    EXPECT_FALSE(updater->installerPath());
    EXPECT_FALSE(updater->downloadStarted());
    EXPECT_DOUBLE_EQ(updater->downloadProgress(), 0.0);
}

TEST_F(AppUpdateTest, LeftoverInstallerIsReusedOnlyAboveOneMebibyte) {
    struct Case {
        qint64 leftover;
        bool fetched;
    };
    // The limit is exclusive: a leftover of exactly 1048576 bytes is fetched again, one byte more
    // is kept.
    for (const Case c : {Case{1048576, true}, Case{1048577, false}}) {
        market.appRelease().build = 229;
        awaitOrFail(updater->checkNow());  // idle between the cases
        market.clearRequests();
        // The folder does not exist before the first download, and the leftover must lie in a
        // folder with the mode the updater itself would give it.
        makePrivateDir();
        {
            QFile f(installerFile());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytesOf(c.leftover));
        }
        // The served size of 1300000 differs from both leftovers, so the size of the final file
        // tells whether it was downloaded or reused.
        offerInstaller(bytesOf(1300000));
        awaitOrFail(updater->checkNow());
        ASSERT_TRUE(pollUntil([this] { return settled(); }));
        EXPECT_EQ(updater->updatePhase(), Phase::ready) << c.leftover;
        EXPECT_EQ(installerRequests(), c.fetched ? 1u : 0u) << c.leftover;
        EXPECT_EQ(QFileInfo(installerFile()).size(), c.fetched ? 1300000 : c.leftover) << c.leftover;
    }
}

// A failure must not block later updates: the phase becomes failed, the reason is kept, and both
// the next check and a tap start the download again.
TEST_F(AppUpdateTest, FailedDownloadsAreRecordedAndRetriedByTheNextCheck) {
    struct Case {
        const char *what;
        std::function<void()> serve;
        std::string error;
    };
    // 1048575 is one byte short of a mebibyte and is refused only after it has arrived. The second
    // address leads nowhere, so its error is made from the HTTP status.
    const std::vector<Case> cases = {
        {"too small", [this] { offerInstaller(bytesOf(1048575)); }, "Installer too small (1048575 bytes)"},
        {"not found",
         [this] {
             market.appRelease().build = 230;
             market.appRelease().downloadUrl = market.origin() + "/downloads/missing.exe";
         },
         "HTTP 404"},
    };
    for (const Case &c : cases) {
        // Announcing the running build brings the controller from failed back to idle, so the next
        // case starts without traces of the last.
        market.appRelease().build = 229;
        awaitOrFail(updater->checkNow());
        market.clearRequests();
        c.serve();
        awaitOrFail(updater->checkNow());
        ASSERT_TRUE(pollUntil([this] { return settled(); })) << c.what;
        EXPECT_EQ(updater->updatePhase(), Phase::failed) << c.what;
        EXPECT_EQ(updater->lastUpdateError(), c.error) << c.what;
        // The user sees the same label as for a plain offer; the reason is found only in
        // lastUpdateError.
        EXPECT_EQ(updater->statusLabel(), "Update available") << c.what;
        EXPECT_FALSE(updater->downloadStarted()) << c.what;
        EXPECT_FALSE(updater->installerPath()) << c.what;
        // Nothing half received stays behind.
        EXPECT_FALSE(QFileInfo::exists(installerFile())) << c.what;
        EXPECT_FALSE(QFileInfo::exists(installerFile() + ".part")) << c.what;
        EXPECT_EQ(awaitOrFail(updater->checkNowManual()), "Update available — downloading v1.0.1+230…") << c.what;
        // The manual check has started a download again. It must settle before the next case
        // changes the release under it.
        ASSERT_TRUE(pollUntil([this] { return settled(); })) << c.what;
        EXPECT_EQ(updater->updatePhase(), Phase::failed) << c.what;
    }
    // A click on the status text retries too.
    const size_t before = market.requests().size();
    // The last case uses an address that installerRequests does not count, so the comparison is
    // made on the total number of requests.
    awaitOrFail(updater->onStatusTap());
    EXPECT_EQ(updater->updatePhase(), Phase::downloading);
    ASSERT_TRUE(pollUntil([this] { return settled(); }));
    EXPECT_GT(market.requests().size(), before);
}

TEST_F(AppUpdateTest, WithoutContentLengthTheLabelShowsNoPercentage) {
    offerInstaller(QByteArray());
    FakeMarketplace::Script body;
    body.body = bytesOf(1500000);
    body.contentType = "application/octet-stream";
    // Without a total size no fraction can be worked out, so the label must stay without a
    // percentage until the file is complete.
    body.omitContentLength = true;
    market.script("GET", kInstallerPath, body);
    awaitOrFail(updater->checkNow());
    ASSERT_TRUE(pollUntil([this] { return settled(); }));
    ASSERT_EQ(updater->updatePhase(), Phase::ready) << updater->lastUpdateError().value_or("");
    EXPECT_EQ(QFileInfo(installerFile()).size(), 1500000);
    ASSERT_GE(labels.size(), 2u);
    // The last label is left out because it belongs to the ready phase. "Update available" is
    // skipped because the offer may be signalled before the download begins. At least two labels
    // are required above, so the loop cannot pass by being empty.
    for (size_t i = 0; i + 1 < labels.size(); ++i)
        if (labels[i] != "Update available") {
            EXPECT_EQ(labels[i], "Downloading update…");
        }
    EXPECT_EQ(labels.back(), "Restart to update");
}

TEST_F(AppUpdateTest, StalledDownloadFailsAfterTheLimitAndChecksGoOn) {
    // Shortened so that the stall is noticed within the time the polling allows.
    updater->setStallLimit(400ms);
    offerInstaller(QByteArray());
    FakeMarketplace::Script stalled;
    stalled.body = bytesOf(2000000);
    stalled.contentType = "application/octet-stream";
    // 840000 of 2000000 bytes is 0.42, the 42% the poll below waits for. Once that label shows,
    // the download is known to hang at this point and not earlier.
    stalled.stallAfterBytes = 840000;
    market.script("GET", kInstallerPath, stalled);
    awaitOrFail(updater->checkNow());
    ASSERT_TRUE(pollUntil([this] { return updater->statusLabel() == "Downloading update… 42%"; }))
        << updater->statusLabel();
    // A check while downloading asks nothing.
    const size_t checks = versionRequests();
    // While a download runs, the manual check answers from what is already known, so the count of
    // version requests does not move.
    EXPECT_EQ(awaitOrFail(updater->checkNowManual()), "Update available — downloading v1.0.1+230…");
    EXPECT_EQ(versionRequests(), checks);

    ASSERT_TRUE(pollUntil([this] { return settled(); }));
    EXPECT_EQ(updater->updatePhase(), Phase::failed);
    EXPECT_EQ(updater->lastUpdateError(), "Download stalled");
    // Not stuck: the next check asks the server and downloads again.
    awaitOrFail(updater->checkNow());
    EXPECT_EQ(versionRequests(), checks + 1);
    EXPECT_EQ(updater->updatePhase(), Phase::downloading);
    // The check returns before the installer request has reached the server, hence the poll. The
    // two requests are the stalled one and the new one.
    EXPECT_TRUE(pollUntil([this] { return installerRequests() == 2u; })) << installerRequests();
}

TEST_F(AppUpdateTest, ACheckUnderWayIsNotRepeated) {
    FakeMarketplace::Script slow = FakeMarketplace::ok({{"build", 229}, {"version", "1.0.0"}});
    // The delay keeps the first check open long enough for the second call to meet it.
    slow.delayMs = 300;
    market.script("GET", kVersionPath, slow);
    // The check starts when it is called, not when it is awaited, so it already counts as running
    // on the next line.
    auto first = updater->checkNow();
    EXPECT_TRUE(updater->checkRunning());
    // The second caller still gets a proper message, though only one request reaches the server
    // for both.
    EXPECT_EQ(awaitOrFail(updater->checkNowManual()), "You are up to date (v1.0.0+229).");
    awaitOrFail(std::move(first));
    EXPECT_FALSE(updater->checkRunning());
    EXPECT_EQ(versionRequests(), 1u);
}

TEST_F(AppUpdateTest, CheckFailuresAreRecordedAndLeaveThePhase) {
    // The server's own text is passed on to the user, and a failed check leaves the phase as it
    // was.
    market.script("GET", kVersionPath, FakeMarketplace::fail(503, "Down for maintenance"));
    EXPECT_EQ(awaitOrFail(updater->checkNowManual()), "Down for maintenance");
    EXPECT_EQ(updater->updatePhase(), Phase::idle);

    // A reply that is no envelope: its own message, or the fixed text.
    market.script("GET", kVersionPath, FakeMarketplace::html(200));
    const std::string text = awaitOrFail(updater->checkNowManual());
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(updater->lastUpdateError(), text);

    // An announced build first, then the server is gone.
    market.clearScripts();
    // No installer address is set, so the phase rests at available and shows below that an offline
    // check does not withdraw a known offer.
    market.appRelease().build = 230;
    awaitOrFail(updater->checkNow());
    ASSERT_EQ(updater->updatePhase(), Phase::available);
    std::string gone;
    {
        // Starting and closing a second server yields an address on which nothing listens any
        // more, so the connection fails quickly and without leaving the machine.
        FakeMarketplace closed;
        gone = closed.origin();
    }
    AuthController unreachable(gone);
    updater->setAuthController(unreachable);
    EXPECT_EQ(awaitOrFail(updater->checkNowManual()), "Update check failed (offline?).");
    EXPECT_EQ(updater->lastUpdateError(), "Update check failed (offline?).");
    EXPECT_EQ(updater->updatePhase(), Phase::available);
    // The unreachable controller is local to this test while the updater lives until TearDown, so
    // the reference is put back before the local one is destroyed.
    updater->setAuthController(*auth);
}

TEST_F(AppUpdateTest, AVerifiedInstallerStartsSilentlyAndTheAppEnds) {
    downloadToReady();
    QElapsedTimer clock;
    clock.start();
    awaitOrFail(updater->onStatusTap());
    // The starter records program, arguments and file content at the start, so the test can
    // compare what would have run without running it.
    ASSERT_EQ(fakes.starter->started.size(), 1u);
    // A read-only copy of the checked file, checked again, is what runs.
    const QString copy = runCopy();
    EXPECT_EQ(fakes.starter->started[0].program, copy);
    EXPECT_EQ(fakes.starter->started[0].bytes, bytesOf(1200000));
    // With no write bit left for anyone, the copy cannot simply be opened for writing between its
    // check and its start.
    EXPECT_EQ(QFileInfo(copy).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther), 0);
    EXPECT_EQ(fakes.starter->started[0].arguments,
              (QStringList{"/VERYSILENT", "/NORESTART", "/SUPPRESSMSGBOXES", "/CLOSEAPPLICATIONS",
                           "/FORCECLOSEAPPLICATIONS"}));
    EXPECT_EQ(fakes.starter->exits, std::vector<int>{0});
    // A lower bound for the whole tap, which would catch a change that drops the wait before the
    // app exits.
    EXPECT_GE(clock.elapsed(), 390);
    // The order matters: the download is checked first, then the copy made from it. Checking only
    // the download would say nothing about the bytes in the copy.
    EXPECT_EQ(fakes.verifier->checked, (std::vector<QString>{installerFile(), copy}));
    EXPECT_EQ(updater->updatePhase(), Phase::applying);
    EXPECT_TRUE(updater->exitRequested());
    EXPECT_TRUE(launcher->opened.empty());
}

TEST_F(AppUpdateTest, ARefusedInstallerIsDeletedAndTheDownloadPageOpens) {
    downloadToReady();
    // The answer changes only after the download is ready, so the refusal comes from the check at
    // apply time. Its third field is the reason that ends up in lastUpdateError.
    fakes.verifier->answer = {false, "Someone Else", "The installer is not signed by Zentora Technologies", std::nullopt};
    awaitOrFail(updater->applyUpdateAndRestart());
    EXPECT_TRUE(fakes.starter->started.empty());
    EXPECT_TRUE(fakes.starter->exits.empty());
    // The file is above one mebibyte, so if it stayed, the next check would reuse it as a leftover
    // and be refused again.
    EXPECT_FALSE(QFileInfo::exists(installerFile()));
    EXPECT_FALSE(updater->installerPath());
    EXPECT_EQ(updater->updatePhase(), Phase::failed);
    EXPECT_EQ(updater->lastUpdateError(), "The installer is not signed by Zentora Technologies");
    EXPECT_EQ(launcher->opened, std::vector<std::string>{market.origin() + "/download-windows"});
}

TEST_F(AppUpdateTest, AnInstallerThatCannotStartFallsBackToTheDownloadPage) {
    downloadToReady();
    // The signature passes here and only the start fails, so the app must not exit and leave the
    // user with nothing running.
    fakes.starter->startError = "Could not start the installer";
    awaitOrFail(updater->onStatusTap());
    EXPECT_TRUE(fakes.starter->exits.empty());
    EXPECT_EQ(updater->updatePhase(), Phase::failed);
    EXPECT_EQ(updater->lastUpdateError(), "Could not start the installer");
    EXPECT_EQ(launcher->opened, std::vector<std::string>{market.origin() + "/download-windows"});
    // The file was trusted: it stays for the next try.
    EXPECT_TRUE(QFileInfo::exists(installerFile()));
}

TEST_F(AppUpdateTest, WithoutTheInstallerOnDiskTheDownloadPageOpens) {
    downloadToReady();
    // Removed behind the controller's back, after it has remembered the path.
    QFile::remove(installerFile());
    awaitOrFail(updater->applyUpdateAndRestart());
    // A missing file is not recorded as a failure: the page opens, the phase stays ready, and
    // neither the verifier nor the starter is called.
    EXPECT_EQ(updater->updatePhase(), Phase::ready);
    EXPECT_EQ(launcher->opened, std::vector<std::string>{market.origin() + "/download-windows"});
    EXPECT_TRUE(fakes.verifier->checked.empty());
    EXPECT_TRUE(fakes.starter->started.empty());
}

TEST_F(AppUpdateTest, StartChecksThenEveryIntervalUntilDisposed) {
    // 21600000 ms are six hours.
    EXPECT_EQ(updater->periodicInterval(), std::chrono::milliseconds(21600000));
    updater->setCheckInterval(50ms);
    awaitOrFail(updater->start());
    EXPECT_EQ(versionRequests(), 1u);
    EXPECT_TRUE(updater->periodicCheckActive());
    // One request comes from the start itself, so three mean that the timer has fired at least
    // twice.
    ASSERT_TRUE(pollUntil([this] { return versionRequests() >= 3; }));
    // A second start replaces the timer rather than adding one.
    awaitOrFail(updater->start());
    updater->dispose();
    EXPECT_FALSE(updater->periodicCheckActive());
    const size_t after = versionRequests();
    // 200 ms are four intervals of 50 ms. A timer left over from the first start would show up
    // here as further requests.
    spinFor(200ms);
    EXPECT_EQ(versionRequests(), after);
}

// The fill byte is free to choose, so two files can have the same size and differ only in content.
QByteArray filled(qint64 n, char c) {
    QByteArray b(n, c);
    b.replace(0, 2, "MZ");
    return b;
}

// A short write also counts as failure, so a case never goes on with a truncated plant. Opening
// follows links, which is why callers look at the path with lstat first.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A missing or unreadable file gives an empty array, which can never equal the expected installer
// bytes.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// lstat describes a link itself and not its target. On failure the mode is 0, so the tests for a
// regular file and for permission bits are false for a missing path.
struct stat lstatOf(const QString &path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) st.st_mode = 0;
    return st;
}

// The id Linux systems customarily give to "nobody"; what matters is that it differs from the user
// running the tests.
constexpr uid_t kNobody = 65534;

// Leftovers under the installer's name that someone else planted or can still write, in
// the shared temporary folder and in our own. Whoever planted one rewrites it after each
// check if they still can: none of their bytes may run.
TEST_F(AppUpdateTest, AHostileLeftoverNeverRuns) {
    // Both contents have the same size, above one mebibyte, so size alone cannot rule a leftover
    // out. Only its owner, mode or file type can.
    const QByteArray trusted = filled(1300000, 'T');
    const QByteArray evil = filled(1300000, 'E');
    // Judges by the content at the moment of the check, so a file rewritten later is refused the
    // next time. The 230 must match the announced build, or the installer would be refused for
    // that instead.
    fakes.verifier->judge = [&](const QString &path) {
        if (readFile(path) == trusted) return platform::SignatureCheck{true, "Zentora Technologies", "", 230};
        return platform::SignatureCheck{false, "", "The installer is not signed by Zentora Technologies", std::nullopt};
    };
    const QString notes = QDir(env.dataDir()).filePath("notes.txt");
    const QString theirs = QDir(env.dataDir()).filePath("../their-installer.exe");

    struct Case {
        const char *what;
        // Plants the leftover at the path; false when this machine cannot.
        std::function<bool(const QString &)> plant;
        // Rewrites it when its planter still may.
        std::function<void(const QString &)> rewrite;
    };
    const bool root = ::geteuid() == 0;
    const std::vector<Case> cases = {
        {"owned by another user",
         [&](const QString &path) {
             // Giving a file to another user needs root, so the case is skipped otherwise. The
             // planted bytes are the accepted ones, so a first check would pass and only the later
             // rewrite changes them.
             return root && writeFile(path, trusted) &&
                    ::chown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0;
         },
         [&](const QString &path) {
             // The test may run as root, which can write anything. The condition stands in for the
             // real limits: once the updater has put its own file there, the other user may no
             // longer change it.
             const struct stat st = lstatOf(path);
             if (S_ISREG(st.st_mode) && st.st_uid == kNobody) writeFile(path, evil);
         }},
        {"writable by the group",
         [&](const QString &path) {
             return writeFile(path, trusted) && ::chmod(QFile::encodeName(path).constData(), 0664) == 0;
         },
         [&](const QString &path) {
             // Same idea as above: the rewrite happens only while the planted file, with its group
             // write bit, is still in place.
             const struct stat st = lstatOf(path);
             if (S_ISREG(st.st_mode) && (st.st_mode & S_IWGRP)) writeFile(path, evil);
         }},
        {"a link to their file",
         [&](const QString &path) { return writeFile(theirs, trusted) && QFile::link(theirs, path); },
         [&](const QString &) { writeFile(theirs, evil); }},
        {"a link to the user's notes",
         [&](const QString &path) {
             // The ".part" name is linked as well, because a download that opened it without care
             // would write its bytes into the notes.
             return writeFile(notes, filled(1300000, 'N')) && QFile::link(notes, path) &&
                    QFile::link(notes, path + ".part");
         },
         [](const QString &) {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh updater: the last case ended in its applying phase.
        updater = std::make_unique<AppUpdateController>(*auth);
        market.clearRequests();
        fakes.starter->started.clear();
        makePrivateDir();
        std::vector<QString> planted;
        // The shared folder is planted too, to show that a file there is neither picked up nor
        // run.
        for (const QString &path : {tempPath(), installerFile()}) {
            QFile::remove(path);
            QFile::remove(path + ".part");
            if (!c.plant(path)) continue;
            planted.push_back(path);
        }
        // Read after planting, so it holds the content the notes must still have at the end. In
        // the other cases the file does not exist and both reads are empty.
        const QByteArray notesBefore = readFile(notes);
        if (planted.empty()) {
            std::cout << "[  SKIPPED ] " << c.what << ": only root can make a file of another user here\n";
            continue;
        }
        // Runs after every check, which is the worst moment for a rewrite: the verdict is given
        // but the file has not started. The lambda refers to variables of this loop pass, so it is
        // cleared again before the pass ends.
        fakes.verifier->afterCheck = [&](const QString &) {
            for (const QString &path : planted) c.rewrite(path);
        };
        offerInstaller(trusted);
        awaitOrFail(updater->checkNow());
        ASSERT_TRUE(pollUntil([this] { return settled(); }));
        // Exactly one request proves that the leftover was replaced by a real download and not
        // adopted.
        EXPECT_EQ(installerRequests(), 1u) << "a leftover was taken for the download";
        if (updater->updatePhase() == Phase::ready) awaitOrFail(updater->onStatusTap());
        for (const auto &start : fakes.starter->started) EXPECT_EQ(start.bytes, trusted) << start.program.toStdString();
        // One start is required, otherwise a controller that refused everything would pass as
        // well.
        EXPECT_EQ(fakes.starter->started.size(), 1u);
        EXPECT_EQ(readFile(notes), notesBefore) << "the download went through a link";
        fakes.verifier->afterCheck = nullptr;
        QFile::remove(theirs);
        QFile::remove(notes);
    }
}

TEST_F(AppUpdateTest, TheBytesThatRunAreTheBytesThatWereChecked) {
    const QByteArray trusted = filled(1200000, 'T');
    fakes.verifier->judge = [&](const QString &path) {
        if (readFile(path) == trusted) return platform::SignatureCheck{true, "Zentora Technologies", "", 230};
        return platform::SignatureCheck{false, "", "The installer is not signed by Zentora Technologies", std::nullopt};
    };
    offerInstaller(trusted);
    awaitOrFail(updater->checkNow());
    ASSERT_TRUE(pollUntil([this] { return settled(); }));
    ASSERT_EQ(updater->updatePhase(), Phase::ready);
    // The file is swapped right after the check, before the start.
    const QString path = *updater->installerPath();
    fakes.verifier->afterCheck = [&](const QString &checked) {
        // Only the check of the download triggers the swap, so the changed bytes get into the copy
        // and the second check has to refuse them. Both contents are 1200000 bytes long, so the
        // size gives nothing away.
        if (checked == path) writeFile(path, filled(1200000, 'E'));
    };
    awaitOrFail(updater->onStatusTap());
    EXPECT_TRUE(fakes.starter->started.empty());
    EXPECT_TRUE(fakes.starter->exits.empty());
    EXPECT_EQ(updater->updatePhase(), Phase::failed);
    EXPECT_EQ(launcher->opened, std::vector<std::string>{market.origin() + "/download-windows"});
}

TEST_F(AppUpdateTest, AnInstallerOfAnotherBuildDoesNotRun) {
    // Signed by us, but an older release under the announced build's name.
    for (const std::optional<int64_t> build : {std::optional<int64_t>(229), std::optional<int64_t>()}) {
        SCOPED_TRACE(build ? std::to_string(*build) : "no version");
        // After the first pass the phase is failed; announcing 229 returns it to idle before build
        // 230 is offered again.
        market.appRelease().build = 229;
        awaitOrFail(updater->checkNow());
        launcher->opened.clear();
        // The signature is accepted in both passes. Only the build differs, 229 in one and none in
        // the other, so the refusal must come from comparing it with the announced 230.
        fakes.verifier->answer = {true, "Zentora Technologies", "", build};
        offerInstaller(bytesOf(1200000));
        awaitOrFail(updater->checkNow());
        ASSERT_TRUE(pollUntil([this] { return settled(); }));
        ASSERT_EQ(updater->updatePhase(), Phase::ready);
        awaitOrFail(updater->onStatusTap());
        EXPECT_TRUE(fakes.starter->started.empty());
        EXPECT_EQ(updater->updatePhase(), Phase::failed);
        EXPECT_EQ(updater->lastUpdateError(),
                  build ? "The installer is build 229, not the announced build 230"
                        : "The installer carries no build number");
        // Deleted like a file with a bad signature, so it cannot be reused under the name of build
        // 230.
        EXPECT_FALSE(QFileInfo::exists(installerFile()));
        EXPECT_EQ(launcher->opened, std::vector<std::string>{market.origin() + "/download-windows"});
    }
}

TEST_F(AppUpdateTest, TheInstallerGoesToAFolderOnlyWeCanEnter) {
    // A folder left too open is closed first.
    QDir().mkpath(privateDir());
    ::chmod(QFile::encodeName(privateDir()).constData(), 0755);
    // The folder starts at 0755 and must end at 0700, and the download has to succeed all the
    // same: a folder of our own is corrected, not refused.
    downloadToReady();
    EXPECT_EQ(updater->installerPath(), installerFile());
    EXPECT_FALSE(QFileInfo::exists(tempPath()));
    // Taken with lstat, so a link to a folder would not pass as a folder here.
    const struct stat dir = lstatOf(privateDir());
    EXPECT_TRUE(S_ISDIR(dir.st_mode));
    EXPECT_EQ(dir.st_mode & 0777, 0700u);
    EXPECT_EQ(dir.st_uid, ::geteuid());
    const struct stat file = lstatOf(installerFile());
    EXPECT_TRUE(S_ISREG(file.st_mode));
    // No bit for group or others may be set on the installer, whatever the owner's bits are.
    EXPECT_EQ(file.st_mode & 077, 0u);

    // A folder that is a link, or someone else's, takes nothing.
    struct Case {
        const char *what;
        std::function<bool()> make;
    };
    const QString elsewhere = QDir(env.dataDir()).filePath("elsewhere");
    const std::vector<Case> cases = {
        {"a link", [&] { return QDir().mkpath(elsewhere) && QFile::link(elsewhere, privateDir()); }},
        {"another user's",
         [&] {
             // Root could write into this folder, so the failure below has to come from looking at
             // the owner and not from a denied write.
             return ::geteuid() == 0 && QDir().mkpath(privateDir()) &&
                    ::chown(QFile::encodeName(privateDir()).constData(), kNobody, kNobody) == 0;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        market.appRelease().build = 229;
        awaitOrFail(updater->checkNow());
        // The first call removes a real folder with its content, the second a link, which the
        // first cannot delete. Either way the path is free for the case to create.
        QDir(privateDir()).removeRecursively();
        QFile::remove(privateDir());
        if (!c.make()) {
            std::cout << "[  SKIPPED ] " << c.what << ": only root can make a folder of another user here\n";
            continue;
        }
        offerInstaller(bytesOf(1200000));
        awaitOrFail(updater->checkNow());
        ASSERT_TRUE(pollUntil([this] { return settled(); }));
        EXPECT_EQ(updater->updatePhase(), Phase::failed);
        EXPECT_NE(updater->lastUpdateError().value_or("").find("not private"), std::string::npos)
            << updater->lastUpdateError().value_or("");
        // A file here would mean that the download had gone through the link.
        EXPECT_TRUE(QDir(elsewhere).isEmpty());
        // The link goes first this time, so the recursive removal cannot reach through it into the
        // other folder. For a real folder the first call fails and the second does the work.
        QFile::remove(privateDir());
        QDir(privateDir()).removeRecursively();
    }
}

TEST_F(AppUpdateTest, AnInstallerAnnouncedTooLargeIsNotFetched) {
    offerInstaller(QByteArray());
    FakeMarketplace::Script huge;
    huge.body = bytesOf(2000000);
    huge.contentType = "application/octet-stream";
    // One gibibyte plus one byte, 1073741825, is just over the limit and is the number the error
    // message shows.
    huge.announcedLength = qint64(1024) * 1024 * 1024 + 1;
    // No byte of the body is sent, so the refusal can rest only on the announced length.
    huge.stallAfterBytes = 0;
    market.script("GET", kInstallerPath, huge);
    // If the length were ignored, the download would end as stalled after three seconds, and the
    // different message would fail the test.
    updater->setStallLimit(3s);
    awaitOrFail(updater->checkNow());
    ASSERT_TRUE(pollUntil([this] { return settled(); }));
    EXPECT_EQ(updater->updatePhase(), Phase::failed);
    EXPECT_EQ(updater->lastUpdateError(), "Installer too large (1073741825 bytes)");
    EXPECT_FALSE(QFileInfo::exists(installerFile() + ".part"));
    EXPECT_FALSE(QFileInfo::exists(installerFile()));
}

TEST_F(AppUpdateTest, ACutOffDownloadLeavesNothingAndIsFetchedAgain) {
    offerInstaller(QByteArray());
    FakeMarketplace::Script cut;
    cut.body = bytesOf(2000000);
    cut.contentType = "application/octet-stream";
    // 1500000 bytes are more than a mebibyte, so a half file left under the final name would be
    // big enough to be reused as a complete installer.
    cut.cutAfterBytes = 1500000;
    market.script("GET", kInstallerPath, cut);
    awaitOrFail(updater->checkNow());
    ASSERT_TRUE(pollUntil([this] { return settled(); }));
    EXPECT_EQ(updater->updatePhase(), Phase::failed);
    EXPECT_FALSE(QFileInfo::exists(installerFile()));
    EXPECT_FALSE(QFileInfo::exists(installerFile() + ".part"));
    EXPECT_FALSE(QFileInfo::exists(tempPath()));

    // The next check downloads again instead of taking the half file.
    FakeMarketplace::Script whole = cut;
    // The copy keeps the body and type of the cut reply, and -1 switches the cut off, so the same
    // 2000000 bytes now arrive whole.
    whole.cutAfterBytes = -1;
    market.script("GET", kInstallerPath, whole);
    const size_t before = installerRequests();
    awaitOrFail(updater->checkNow());
    ASSERT_TRUE(pollUntil([this] { return settled(); }));
    ASSERT_EQ(updater->updatePhase(), Phase::ready) << updater->lastUpdateError().value_or("");
    EXPECT_GT(installerRequests(), before);
    EXPECT_EQ(QFileInfo(installerFile()).size(), 2000000);
}

// The label is worked out by a static function from phase and progress alone, so no fixture or
// server is needed.
TEST(AppUpdateLabels, StatusLabelByPhase) {
    struct Case {
        Phase phase;
        double progress;
        const char *label;
    };
    // The percentage is rounded and left out when it comes to 0: 0.004 is 0.4% and shows nothing,
    // 0.005 is 0.5% and rounds up to 1%. Values outside 0 to 1 are clamped, so 1.7 shows 100% and
    // -0.3 shows none. Phases other than downloading ignore the progress.
    const std::vector<Case> cases = {
        {Phase::idle, 0, ""},
        {Phase::available, 0, "Update available"},
        {Phase::failed, 0.5, "Update available"},
        {Phase::downloading, 0, "Downloading update…"},
        {Phase::downloading, 0.004, "Downloading update…"},
        {Phase::downloading, 0.005, "Downloading update… 1%"},
        {Phase::downloading, 0.42, "Downloading update… 42%"},
        {Phase::downloading, 1.7, "Downloading update… 100%"},
        {Phase::downloading, -0.3, "Downloading update…"},
        {Phase::ready, 1, "Restart to update"},
        {Phase::applying, 1, "Restart to update"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AppUpdateController::statusLabelFor(c.phase, c.progress), c.label)
            << toString(c.phase) << " " << c.progress;
    // The build is part of the name, so a leftover of another build is not found under the name of
    // the announced one.
    EXPECT_EQ(AppUpdateController::installerFileName(230), "Zentora-POS-Setup-230.exe");
}

} // namespace

} // namespace app_update_controller_test

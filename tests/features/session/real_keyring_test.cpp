// The session with the desktop's real keyring: a Secret Service (gnome-keyring) on a
// private session bus that the test starts, so the user's own keyring is never touched.
#include "features/session/auth_controller.h"
#include "platform/secret_store.h"
#include "support/await.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace real_keyring_test {

using testing_support::awaitOrFail;

namespace {

// Set in the copy of this test that runs on the private bus.
constexpr const char *kInnerRun = "ZENTORA_KEYRING_TEST_INNER";
constexpr const char *kTestName = "RealKeyring.SignInStoresTheTokenARestartRestoresItAndSignOutRemovesIt";

std::optional<std::string> readEntry(const QString &service) {
    // A store of its own: nothing of the controller's is reused.
    return awaitOrFail(platform::makeKeychainSecretStore(service)->read(AuthController::kTokenEntry));
}

// The part that runs on the private bus.
void signInRestartSignOut() {
    testing_support::TestEnv env;
    FakeMarketplace market;
    const QString service = "Zentora test " + QUuid::createUuid().toString(QUuid::WithoutBraces);
    platform::Registry::setSecretStore(platform::makeKeychainSecretStore(service));

    std::string token;
    {
        AuthController auth(market.origin());
        awaitOrFail(auth.bootstrap());
        ASSERT_FALSE(auth.isLoggedIn());
        ASSERT_TRUE(awaitOrFail(auth.login(FakeMarketplace::kDemoPhone, FakeMarketplace::kDemoPassword)))
            << auth.error().value_or("");
        ASSERT_TRUE(platform::Registry::secretStore()->available()) << "the keyring did not take the token";
        token = auth.token().value_or("");
        EXPECT_EQ(readEntry(service), token);
        EXPECT_FALSE(platform::Registry::preferences().contains(AuthController::kLegacyTokenKey));
    }
    {
        // A second start: a new store and controller find the session in the keyring.
        platform::Registry::setSecretStore(platform::makeKeychainSecretStore(service));
        AuthController auth(market.origin());
        awaitOrFail(auth.bootstrap());
        EXPECT_TRUE(auth.isLoggedIn());
        EXPECT_EQ(auth.token(), token);
        awaitOrFail(auth.logout());
        EXPECT_FALSE(auth.isLoggedIn());
    }
    EXPECT_EQ(readEntry(service), std::nullopt);
    {
        platform::Registry::setSecretStore(platform::makeKeychainSecretStore(service));
        AuthController auth(market.origin());
        awaitOrFail(auth.bootstrap());
        EXPECT_FALSE(auth.isLoggedIn());
        EXPECT_FALSE(auth.token());
    }
    platform::Registry::setSecretStore(nullptr);
}

} // namespace

TEST(RealKeyring, SignInStoresTheTokenARestartRestoresItAndSignOutRemovesIt) {
    if (qEnvironmentVariableIsSet(kInnerRun)) {
        signInRestartSignOut();
        return;
    }
    const QString session = QStandardPaths::findExecutable("dbus-run-session");
    const QString keyring = QStandardPaths::findExecutable("gnome-keyring-daemon");
    if (session.isEmpty() || keyring.isEmpty())
        GTEST_SKIP() << "needs dbus-run-session and gnome-keyring-daemon (scripts/install-deps installs gnome-keyring)";

    // This test again, on a bus of its own, with the keyring daemon unlocked on it and its
    // files in a folder of the test's.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kInnerRun, "1");
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", QDir(home.path()).filePath("data"));
    env.insert("XDG_CONFIG_HOME", QDir(home.path()).filePath("config"));
    env.insert("XDG_CACHE_HOME", QDir(home.path()).filePath("cache"));
    const QString runtime = QDir(home.path()).filePath("run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    const QString self = QCoreApplication::applicationFilePath();
    const QString script = QStringLiteral(
        "printf 'keyring-test' | \"$1\" --unlock --components=secrets >/dev/null || exit 90\n"
        "exec \"$2\" --gtest_filter=\"$3\"\n");

    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(session, {"--", "sh", "-c", script, "sh", keyring, self, QString::fromLatin1(kTestName)});
    ASSERT_TRUE(run.waitForStarted(10000));
    const bool finished = run.waitForFinished(90000);
    const std::string output = run.readAll().toStdString();
    if (!finished) run.kill();
    ASSERT_TRUE(finished) << output;
    ASSERT_NE(run.exitCode(), 90) << "gnome-keyring-daemon did not start:\n" << output;
    EXPECT_EQ(run.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

} // namespace real_keyring_test

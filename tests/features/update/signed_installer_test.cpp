// The installer check with the real tools: a small Windows program cross-built with
// mingw-w64, lifted past 1 MiB by an initialised array, with a version resource, signed
// by osslsigncode with throwaway code-signing certificates that openssl makes here.
#include "build_settings.h"
#include "features/session/auth_controller.h"
#include "features/update/app_update_controller.h"
#include "features/update/update_fakes.h"
#include "platform/installer_verifier.h"
#include "platform/pe_version.h"
#include "support/await.h"
#include "support/build_paths.h"
#include "support/fake_marketplace/fake_marketplace.h"
#include "support/fake_url_launcher.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace signed_installer_test {

using testing_support::awaitOrFail;
using testing_support::pollUntil;

namespace {

constexpr const char *kMingwGcc = "x86_64-w64-mingw32-gcc";
constexpr const char *kMingwWindres = "x86_64-w64-mingw32-windres";
constexpr const char *kOtherPublisher = "Other Publisher Ltd";

// A code of -1 covers a program that never started as well as one that crashed, so callers can
// treat 0 as the single success value and print output for the rest.
struct ToolRun {
    int code = -1;
    QString output;
};

// Relative file names in args resolve against dir, which lets the callers pass bare names such as
// setup.c. Standard error is merged into output so that a failed assertion shows the tool's own
// message.
ToolRun runTool(const QString &program, const QStringList &args, const QString &dir) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ToolRun r;
    if (!p.waitForStarted(10000)) {
        r.output = program + " could not be started";
        return r;
    }
    p.waitForFinished(120000);
    // After a crash the exit code means nothing, so it is mapped to -1 and cannot be mistaken for
    // success.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromLocal8Bit(p.readAll());
    return r;
}

QString readText(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The programs and certificates, made once for the whole suite.
class SignedInstallers {
public:
    // Every path below lies in this directory, which is deleted with the object, so the paths are
    // good for no longer than this instance lives.
    QTemporaryDir dir;
    QString failure;  // why the fixture could not be made
    // Build 230 (the one the tests announce) but for `older`, build 229; `plain` has no
    // version resource.
    QString caFile, ours, other, altered, unsignedExe, older, plain;

    // The steps build on each other: resources, programs, certificates, the anchor file,
    // signatures, then the altered copy. The first failure sets `failure` and returns, leaving the
    // path members not yet set empty, so a test must assert that `failure` is empty before it uses
    // any of them.
    SignedInstallers() {
        // Looking for the tools first turns a missing one into a message that names it and the
        // script that installs it.
        for (const char *tool : {kMingwGcc, kMingwWindres, "openssl", "osslsigncode"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                failure = QString::fromLatin1(tool) + " is missing: scripts/install-deps installs it";
                return;
            }
        const QString d = dir.path();
        {
            // The inner block closes the file, and so flushes it, before the compiler reads it.
            QFile src(QDir(d).filePath("setup.c"));
            src.open(QIODevice::WriteOnly);
            // Non-zero initialisers make the array take up room in the file instead of being
            // zero-filled at load time, and the volatile read in main keeps the compiler from
            // dropping it.
            src.write("static volatile const unsigned char payload[1100000] = {1, 2, 3};\n"
                      "int main(void) { return payload[4096]; }\n");
        }
        // The fourth number of the version is the build: 1,0,1,230 gives build 230. Each pass
        // writes v230.rc or v229.rc and compiles it to the object of the same name, which the link
        // steps below expect.
        for (const auto &[name, version] : {std::pair{"v230", "1,0,1,230"}, std::pair{"v229", "1,0,0,229"}}) {
            QFile rc(QDir(d).filePath(QString::fromLatin1(name) + ".rc"));
            rc.open(QIODevice::WriteOnly);
            rc.write(QByteArray("1 VERSIONINFO\n FILEVERSION ") + version + "\n PRODUCTVERSION " + version +
                     "\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n  BLOCK \"040904e4\"\n  BEGIN\n"
                     "   VALUE \"ProductName\", \"Zentora POS Setup\"\n  END\n END\nEND\n");
            // The QFile is still in scope when windres runs, so it must be closed here for the
            // whole script to be on disk.
            rc.close();
            if (!step(kMingwWindres, {QString::fromLatin1(name) + ".rc", "-O", "coff", "-o", QString::fromLatin1(name) + ".o"}))
                return;
        }
        // The three programs share one source and differ in the linked resource alone, so a
        // different verdict on them comes from the version and not from the code.
        if (!step(kMingwGcc, {"-O1", "-o", "setup.exe", "setup.c", "v230.o"})) return;
        if (!step(kMingwGcc, {"-O1", "-o", "setup-229.exe", "setup.c", "v229.o"})) return;
        if (!step(kMingwGcc, {"-O1", "-o", "plain.exe", "setup.c"})) return;
        // The name comes from the same constant the verifiers are given, so a changed publisher
        // name needs no edit here.
        if (!certificate("ours", QString::fromUtf8(build_settings::kTrustedPublisher))) return;
        if (!certificate("other", kOtherPublisher)) return;
        caFile = QDir(d).filePath("trusted.pem");
        {
            // Both certificates go into the anchor file. The other publisher's signature therefore
            // chains to a trusted root too, and the name is what must get it refused.
            QFile ca(caFile);
            ca.open(QIODevice::WriteOnly);
            ca.write(readText(QDir(d).filePath("ours.crt")).toUtf8());
            ca.write(readText(QDir(d).filePath("other.crt")).toUtf8());
        }
        // The first two calls sign the default setup.exe. Evaluation stops at the first failure,
        // so the message kept in `failure` belongs to that call.
        if (!sign("ours", "ours.exe") || !sign("other", "other.exe") || !sign("ours", "ours-229.exe", "setup-229.exe") ||
            !sign("ours", "ours-plain.exe", "plain.exe"))
            return;
        ours = QDir(d).filePath("ours.exe");
        older = QDir(d).filePath("ours-229.exe");
        plain = QDir(d).filePath("ours-plain.exe");
        other = QDir(d).filePath("other.exe");
        unsignedExe = QDir(d).filePath("setup.exe");
        altered = QDir(d).filePath("altered.exe");
        QFile::copy(ours, altered);
        QFile f(altered);
        // ReadWrite keeps the existing content, where WriteOnly alone would truncate the file.
        // Just one byte changes: the array is zero after its first three elements, so 0x55 differs
        // from what was there, while the size and the attached signature stay as they were.
        f.open(QIODevice::ReadWrite);
        f.seek(600000);  // inside the payload array
        f.write("\x55", 1);
    }

    // A file that cannot be opened gives the same empty array as an empty file.
    QByteArray bytes(const QString &path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    // Runs one tool in the temporary directory and records the full command with its output on
    // failure, so the constructor can simply return on false.
    bool step(const QString &program, const QStringList &args) {
        const ToolRun r = runTool(program, args, dir.path());
        if (r.code == 0) return true;
        failure = program + " " + args.join(' ') + " failed:\n" + r.output;
        return false;
    }
    // Makes a self-signed certificate, which is its own root and can therefore serve as an anchor.
    // The key is left unencrypted so that signing needs no passphrase. commonName goes into the
    // subject as it is, so it must not contain a slash, which openssl would read as the start of a
    // new field.
    bool certificate(const QString &name, const QString &commonName) {
        return step("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out",
                                name + ".crt", "-days", "2", "-subj", "/CN=" + commonName + "/O=" + commonName,
                                "-addext", "extendedKeyUsage=codeSigning"});
    }
    // The result is written to a new file and the input is left alone. That is why setup.exe can
    // be signed twice and still serve as the unsigned case.
    bool sign(const QString &name, const QString &out, const QString &in = "setup.exe") {
        return step("osslsigncode", {"sign", "-certs", name + ".crt", "-key", name + ".key", "-n", "Zentora POS Setup",
                                     "-in", in, "-out", out});
    }
};

// The fixture is built on the first call and shared by the later ones, since making keys and
// programs is slow. A failed build is kept too: it is not retried, and each test that asserts on
// `failure` reports it.
SignedInstallers &installers() {
    static SignedInstallers made;
    return made;
}

std::shared_ptr<platform::InstallerVerifier> verifierTrustingTestCertificates() {
    platform::OsslsigncodeOptions options;
    options.caFile = installers().caFile;
    return platform::makeOsslsigncodeVerifier(build_settings::kTrustedPublisher, options);
}

// Trust and permission to run are separate columns because a file can carry our valid signature
// and still be the wrong build. An empty signer means that the signer is not compared.
struct Installer {
    const char *what;
    // A pointer to member, so the table can be built at program start without creating the
    // fixture. The path is read later with made.*i.file.
    QString SignedInstallers::*file;
    bool trusted;   // by its signature
    bool runs;      // as build 230
    const char *signer;
};
const std::vector<Installer> kInstallers = {
    {"ours", &SignedInstallers::ours, true, true, build_settings::kTrustedPublisher},
    {"other publisher", &SignedInstallers::other, false, false, kOtherPublisher},
    // A broken digest may stop osslsigncode before it prints the signer.
    {"altered", &SignedInstallers::altered, false, false, ""},
    {"unsigned", &SignedInstallers::unsignedExe, false, false, ""},
    // Ours, but an older release, or no version at all, under build 230's name.
    {"ours, build 229", &SignedInstallers::older, true, false, build_settings::kTrustedPublisher},
    {"ours, no version", &SignedInstallers::plain, true, false, build_settings::kTrustedPublisher},
};

TEST(SignedInstaller, OnlyOurIntactSignatureIsTrusted) {
    SignedInstallers &made = installers();
    ASSERT_TRUE(made.failure.isEmpty()) << made.failure.toStdString();
    // Confirms that the array really reached the file: 1,100,000 bytes of payload against a limit
    // of 1,048,576.
    ASSERT_GT(QFileInfo(made.unsignedExe).size(), 1048576);
    const auto verifier = verifierTrustingTestCertificates();
    for (const Installer &i : kInstallers) {
        const platform::SignatureCheck check = awaitOrFail(verifier->verify(made.*i.file), std::chrono::seconds(60));
        EXPECT_EQ(check.trusted, i.trusted) << i.what << ": " << check.error;
        // An error text must be present exactly when trust is refused, so a refusal always comes
        // with a reason.
        EXPECT_EQ(check.error.empty(), i.trusted) << i.what;
        if (*i.signer) {
            EXPECT_EQ(check.signer, i.signer) << i.what;
        }
    }
    // The build comes from the checked file's version resource.
    EXPECT_EQ(awaitOrFail(verifier->verify(made.ours), std::chrono::seconds(60)).build, 230);
    EXPECT_EQ(awaitOrFail(verifier->verify(made.older), std::chrono::seconds(60)).build, 229);
    // A missing version does not spoil the signature: the table expects this file to be trusted,
    // yet it reports no build.
    EXPECT_EQ(awaitOrFail(verifier->verify(made.plain), std::chrono::seconds(60)).build, std::nullopt);
    // Without our test anchors the self-signed certificate chains to nothing.
    const auto system = platform::makeOsslsigncodeVerifier(build_settings::kTrustedPublisher);
    // The same file was trusted above, so the anchor file is the one thing that makes the
    // difference.
    EXPECT_FALSE(awaitOrFail(system->verify(made.ours), std::chrono::seconds(60)).trusted);
}

TEST(SignedInstaller, AMissingCheckerOrFileIsAFailure) {
    platform::OsslsigncodeOptions options;
    // The file checked below does exist, so the failure can come from the absent program alone,
    // and the error must say so.
    options.program = "osslsigncode-that-is-not-installed";
    const auto missingTool = platform::makeOsslsigncodeVerifier(build_settings::kTrustedPublisher, options);
    const QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath("setup.exe");
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write("MZ");
    }
    const auto check = awaitOrFail(missingTool->verify(file));
    EXPECT_FALSE(check.trusted);
    EXPECT_NE(check.error.find("not available"), std::string::npos) << check.error;

    // The reverse case: the default program with a path where no file was written.
    const auto verifier = platform::makeOsslsigncodeVerifier(build_settings::kTrustedPublisher);
    EXPECT_FALSE(awaitOrFail(verifier->verify(QDir(dir.path()).filePath("gone.exe"))).trusted);
}

// The updater end to end: served by the fake, downloaded, checked, started or refused.
TEST(SignedInstaller, TheUpdaterStartsOnlyOurSigner) {
    SignedInstallers &made = installers();
    ASSERT_TRUE(made.failure.isEmpty()) << made.failure.toStdString();
    for (const Installer &i : kInstallers) {
        // Everything is created anew for each row, so the counts of started programs, exits and
        // opened pages below belong to one installer.
        testing_support::TestEnv env;
        testing_support::UpdateFakes fakes;
        platform::Registry::setInstallerVerifier(verifierTrustingTestCertificates());
        auto launcher = std::make_shared<testing_support::FakeUrlLauncher>();
        platform::Registry::setUrlLauncher(launcher);
        FakeMarketplace market;
        // The release announces build 230 for every row, whatever the served file holds. This is
        // what makes the build 229 and versionless files a mismatch although their signature is
        // ours.
        market.appRelease().build = 230;
        market.appRelease().version = "1.0.1";
        market.appRelease().downloadUrl = market.putDownload("Zentora-POS-Setup-230.exe", made.bytes(made.*i.file));
        AuthController auth(market.origin());
        AppUpdateController updater(auth);

        awaitOrFail(updater.checkNow());
        ASSERT_TRUE(pollUntil([&] { return updater.updatePhase() != AppUpdatePhase::downloading; })) << i.what;
        // Even the bad files reach ready, because the refusal is expected at the tap and not at
        // the download.
        ASSERT_EQ(updater.updatePhase(), AppUpdatePhase::ready) << i.what;
        // The path is copied before the tap, as the refusal branch must still be able to check
        // that the file at that path is gone.
        const QString path = *updater.installerPath();
        // The tap runs the real osslsigncode check, hence the longer limit.
        awaitOrFail(updater.onStatusTap(), std::chrono::seconds(60));

        if (i.runs) {
            ASSERT_EQ(fakes.starter->started.size(), 1u) << i.what;
            // The checked copy, with the bytes that were served.
            EXPECT_NE(fakes.starter->started[0].program, path);
            EXPECT_EQ(fakes.starter->started[0].bytes, made.bytes(made.*i.file));
            // A started installer must be followed by exactly one request to exit, with code 0.
            EXPECT_EQ(fakes.starter->exits, std::vector<int>{0});
            EXPECT_TRUE(launcher->opened.empty());
        } else {
            // A refusal must leave nothing behind: no program started, no exit, the download
            // deleted, and the browser sent to the download page as the way out.
            EXPECT_TRUE(fakes.starter->started.empty()) << i.what;
            EXPECT_TRUE(fakes.starter->exits.empty()) << i.what;
            EXPECT_FALSE(QFileInfo::exists(path)) << i.what;
            EXPECT_EQ(updater.updatePhase(), AppUpdatePhase::failed) << i.what;
            EXPECT_EQ(launcher->opened, std::vector<std::string>{market.origin() + "/download-windows"}) << i.what;
        }
    }
}

TEST(PeVersion, TheFileVersionOfAProgramAndNothingOfDamagedFiles) {
    SignedInstallers &made = installers();
    ASSERT_TRUE(made.failure.isEmpty()) << made.failure.toStdString();
    const auto version = platform::pe_version::readFile(QFile::encodeName(made.ours).toStdString());
    ASSERT_TRUE(version);
    EXPECT_EQ(version->major, 1);
    EXPECT_EQ(version->minor, 0);
    EXPECT_EQ(version->patch, 1);
    EXPECT_EQ(version->build, 230);
    // The version is read without regard to the signature, so the unsigned program gives its build
    // as well.
    EXPECT_EQ(platform::pe_version::readFile(QFile::encodeName(made.unsignedExe).toStdString())->build, 230);
    EXPECT_EQ(platform::pe_version::readFile(QFile::encodeName(made.older).toStdString())->build, 229);
    EXPECT_FALSE(platform::pe_version::readFile(QFile::encodeName(made.plain).toStdString()));
    EXPECT_FALSE(platform::pe_version::readFile("/no/such/file.exe"));

    // Cut anywhere, or with its header offsets bent, a file gives none or its version,
    // never a read outside it.
    const std::string whole = made.bytes(made.ours).toStdString();
    // The cuts run from an empty file through the bare 0x40-byte DOS header to half the file. Even
    // half is expected to give nothing, since the version data is not complete by that point.
    for (size_t cut : {size_t(0), size_t(1), size_t(0x40), size_t(0x100), size_t(0x400), whole.size() / 2})
        EXPECT_FALSE(platform::pe_version::readBytes(whole.substr(0, cut))) << cut;
    // The signature is at the end: cut there, the version stays.
    const auto cutSignature = platform::pe_version::readBytes(whole.substr(0, whole.size() - 1));
    ASSERT_TRUE(cutSignature);
    EXPECT_EQ(cutSignature->build, 230);
    // Bytes 0x3C to 0x3F hold the little-endian offset of the PE header. With 0xff at 0x3D the
    // offset is at least 0xFF00 (65280) and points to the wrong place; at 0x3F it is at least
    // 0xFF000000, far past the end of this file.
    for (size_t at : {size_t(0x3C), size_t(0x3D), size_t(0x3F)}) {
        std::string bent = whole;
        bent[at] = '\xff';
        EXPECT_FALSE(platform::pe_version::readBytes(bent)) << at;
    }
    // The first input has the right magic and nothing after it; the second has ample length but no
    // magic.
    EXPECT_FALSE(platform::pe_version::readBytes("MZ"));
    EXPECT_FALSE(platform::pe_version::readBytes(std::string(4096, '\0')));
}

// Reports of osslsigncode 2.5 (Debian's) and 2.9, cut to the lines that matter.
constexpr const char *kReport25 = R"(Current PE checksum   : 0012C443
Signature Index: 0  (Primary Signature)
Message digest algorithm  : SHA256

Signer's certificate:
	Signer #0:
		Subject: /CN=Zentora Technologies/O=Zentora Technologies
		Issuer : /CN=Some CA/O=Some CA

Number of certificates: 2
	Signer #0:
		Subject: /CN=Some CA/O=Some CA
Signature verification: ok
Succeeded
)";
// The issuer line carries the trusted name while the subject is someone else, and a dashed line
// separates the heading from the signer. A parser that took any line with the name in it would be
// fooled here.
constexpr const char *kReport29 = R"(PE checksum   : 0012C443

Signature Index: 0  (Primary Signature)

Signer's certificate:
	------------------
	Signer #0:
		Subject: /CN=Zentora Technologies\/O=junk/O=Evil, Inc.
		Issuer : /CN=Zentora Technologies/O=Zentora Technologies

Signature verification: ok
)";

TEST(OsslsigncodeReport, TheSignerIsThePrimarySignaturesCertificate) {
    // This report lists a second "Signer #0" under the number of certificates, so the subject must
    // be taken from the "Signer's certificate:" section.
    EXPECT_EQ(platform::osslsigncode_report::signerSubject(kReport25),
              "/CN=Zentora Technologies/O=Zentora Technologies");
    // The backslash before the slash must survive, because the name match relies on it to tell a
    // slash within a value from a field separator.
    EXPECT_EQ(platform::osslsigncode_report::signerSubject(kReport29), "/CN=Zentora Technologies\\/O=junk/O=Evil, Inc.");
    EXPECT_FALSE(platform::osslsigncode_report::signerSubject("No signature found\nFailed\n"));
    // The heading is there but no subject follows, which must give no signer rather than some
    // later line.
    EXPECT_FALSE(platform::osslsigncode_report::signerSubject("Signer's certificate:\n\nCAfile: x\n"));
}

TEST(OsslsigncodeReport, OnlyTheExactPublisherNameMatches) {
    struct Case {
        const char *subject;
        bool matches;
    };
    // The CN must equal the publisher's name exactly, including case. Its position and the O field
    // do not count: "/C=IN/O=Zentora/CN=Zentora Technologies" matches, while the same name under O
    // alone does not.
    const std::vector<Case> cases = {
        {"/CN=Zentora Technologies/O=Zentora Technologies", true},
        {"/C=IN/O=Zentora/CN=Zentora Technologies", true},
        {"/CN=Zentora Technologies\\/O=junk/O=Evil, Inc.", false},  // "/" inside the name
        {"/O=Evil/OU=x\\/CN=Zentora Technologies", false},           // a CN hidden in another value
        {"/CN=Zentora Technologies/CN=Other", false},               // two names
        {"/CN=Zentora Technologie\\x73", false},                    // an escape could be anything
        {"/CN=zentora technologies", false},
        {"/CN=Zentora Technologies Ltd", false},
        {"/O=Zentora Technologies", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::osslsigncode_report::namesPublisher(c.subject, "Zentora Technologies"), c.matches)
            << c.subject;
    // A plain comparison would find these two empty names equal, so an empty publisher has to be
    // refused explicitly.
    EXPECT_FALSE(platform::osslsigncode_report::namesPublisher("/CN=", ""));
}

// The Windows trust check and file handling are built only on Windows; here they are at
// least cross-compiled and linked against the system libraries they need.
TEST(WindowsSignatureCheck, CrossCompilesAndLinks) {
    const QString compiler = QStandardPaths::findExecutable("x86_64-w64-mingw32-g++-posix");
    ASSERT_FALSE(compiler.isEmpty()) << "scripts/install-deps installs the mingw-w64 toolchain";
    const QString root = build_paths::sourceDir();
    const QTemporaryDir dir;
    const QString mainFile = QDir(dir.path()).filePath("main.cpp");
    {
        QFile f(mainFile);
        f.open(QIODevice::WriteOnly);
        // With the Windows side of the installer's private folder and its version check.
        f.write("#include \"platform/pe_version.h\"\n"
                "#include \"platform/private_files.h\"\n"
                "#include \"platform/windows_signature.h\"\n"
                "namespace files = platform::private_files;\n"
                "int main() {\n"
                "  std::string why = files::ensurePrivateDir(\"C:/x/updates\");\n"
                "  const files::Entry e = files::inspect(\"C:/x/updates/a.exe\");\n"
                "  const int fd = files::createExclusive(\"C:/x/updates/a.exe.part\", &why);\n"
                "  files::syncDescriptor(fd);\n"
                "  files::replace(\"a\", \"b\", &why);\n"
                "  files::removeName(\"b\");\n"
                "  auto held = files::HeldFile::hold(\"b\", \"c\", &why);\n"
                "  const auto v = platform::pe_version::readFile(held ? held->path() : \"b\");\n"
                "  return platform::windows_signature::check(L\"setup.exe\").verified && e.exists && v ? 0 : 1;\n"
                "}\n");
    }
    // check.exe is a relative name and lands in the temporary directory, the working directory of
    // the run. The libraries come after the sources because the GNU linker resolves symbols from
    // left to right.
    const ToolRun r = runTool(compiler,
                              {"-std=c++20", "-Wall", "-Wextra", "-Werror", "-I", QDir(root).filePath("app"), "-o",
                               "check.exe", mainFile, QDir(root).filePath("app/platform/windows_signature.cpp"),
                               QDir(root).filePath("app/platform/private_files.cpp"),
                               QDir(root).filePath("app/platform/pe_version.cpp"), "-lwintrust", "-lcrypt32",
                               "-ladvapi32"},
                              dir.path());
    EXPECT_EQ(r.code, 0) << r.output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(QDir(dir.path()).filePath("check.exe")));
}

} // namespace

} // namespace signed_installer_test

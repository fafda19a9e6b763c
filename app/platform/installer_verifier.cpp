/*
 * Decides whether an installer file carries the wanted publisher's signature and, once it does,
 * reads the build number from that file. One verifier runs osslsigncode and parses its printed
 * report; on Windows another asks the system's check on a worker thread and compares the names it
 * returns. Both fill a SignatureCheck as they go and return at the first failure with `error` set
 * and `trusted` still false, so the build is read last. The registry keeps one verifier in a
 * shared slot, made on first use unless one was set before.
 */
#include "platform/installer_verifier.h"

#include "build_settings.h"
#include "platform/native_path.h"
#include "platform/pe_version.h"
#include "platform/platform_services.h"

#include <QCoroProcess>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <sstream>

#if defined(_WIN32)
#include "platform/windows_signature.h"

#include <QCoroThread>
#include <QThread>
#endif

namespace platform {

namespace osslsigncode_report {

// Starts at the heading and takes the first "Subject:" line, trimmed: "  Subject: /CN=Foo" gives
// "/CN=Foo". A heading other than "Signer #" ends the search, so the subject of a later section is
// not taken for the signer's.
std::optional<std::string> signerSubject(const std::string &report) {
    // Both 2.5 and 2.9 print the primary signature first: "Signer's certificate:", then
    // (after a rule in 2.9) "Signer #0:" and its "Subject: ..." line.
    const size_t section = report.find("Signer's certificate:");
    if (section == std::string::npos) return std::nullopt;
    std::istringstream lines(report.substr(section));
    std::string line;
    // Drops the heading itself: it ends in a colon and would stop the loop below at once.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        const size_t start = line.find_first_not_of(" \t");
        // Skipping blank lines also keeps `text` non-empty, which text.back() needs.
        if (start == std::string::npos) continue;
        const std::string text = line.substr(start);
        if (text.rfind("Subject:", 0) == 0) {
            std::string subject = text.substr(8);
            const size_t first = subject.find_first_not_of(' ');
            // A "Subject:" line with nothing after it gives an empty subject, not none; it then
            // has no CN and matches no publisher.
            subject = first == std::string::npos ? std::string() : subject.substr(first);
            while (!subject.empty() && (subject.back() == '\r' || subject.back() == ' ')) subject.pop_back();
            return subject;
        }
        // The next section began before a subject was seen.
        if (text.back() == ':' && text.rfind("Signer #", 0) != 0) return std::nullopt;
    }
    return std::nullopt;
}

// Cuts at unescaped slashes, then cuts each part at its first '='. "/CN=A\/B/O=C" gives CN with
// the value "A\/B" and O with "C".
std::vector<std::pair<std::string, std::string>> subjectAttributes(const std::string &subject) {
    std::vector<std::string> parts;
    std::string current;
    bool started = false;
    for (size_t i = 0; i < subject.size(); ++i) {
        const char c = subject[i];
        // The backslash is kept along with the character it escapes, because namesPublisher()
        // looks for it later. A backslash at the very end has nothing to escape and is an ordinary
        // character.
        if (c == '\\' && i + 1 < subject.size()) {
            current += c;
            current += subject[++i];
        } else if (c == '/') {
            // The first slash only opens the list: text before it belongs to no attribute and is
            // dropped.
            if (started) parts.push_back(current);
            current.clear();
            started = true;
        } else {
            current += c;
        }
    }
    // No slash follows the last part, so it is added here. A subject without a slash gives an
    // empty list.
    if (started) parts.push_back(current);
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string &p : parts) {
        const size_t eq = p.find('=');
        // A part without '=' becomes a key with an empty value. Later '=' signs stay in the value.
        if (eq == std::string::npos) out.emplace_back(p, std::string());
        else out.emplace_back(p.substr(0, eq), p.substr(eq + 1));
    }
    return out;
}

// The loop runs to the end to count the CNs, not stopping at the first: "/CN=A/CN=B" is ambiguous
// and gives an empty name.
std::string commonName(const std::string &subject) {
    std::string name;
    int count = 0;
    for (const auto &[key, value] : subjectAttributes(subject)) {
        if (key != "CN") continue;
        ++count;
        name = value;
    }
    return count == 1 ? name : std::string();
}

bool namesPublisher(const std::string &subject, const std::string &publisher) {
    const std::string cn = commonName(subject);
    // commonName() returns an empty string for a missing or repeated CN, so without the first test
    // an empty publisher would match such a subject.
    return !publisher.empty() && cn == publisher && cn.find('\\') == std::string::npos;
}

} // namespace osslsigncode_report

namespace {

// The build of the file's version resource, read from the checked file itself.
std::optional<int64_t> buildOf(const QString &path) {
    // A file without a readable version resource gives none; the caller leaves its verdict as it
    // is and only the build stays empty.
    const auto version = pe_version::readFile(nativePath(QFileInfo(path).absoluteFilePath()));
    if (!version) return std::nullopt;
    return version->build;
}

// Runs the external tool and needs two things to agree: its exit code for the signature, and the
// parsed report for who signed.
class OsslsigncodeVerifier final : public InstallerVerifier {
public:
    OsslsigncodeVerifier(std::string publisher, OsslsigncodeOptions options)
        : publisher_(std::move(publisher)), options_(std::move(options)) {}

    QCoro::Task<SignatureCheck> verify(QString path) override {
        SignatureCheck check;
        if (!QFileInfo(path).isFile()) {
            check.error = "The installer file is missing";
            co_return check;
        }
        QStringList args{QStringLiteral("verify"), QStringLiteral("-in"), QFileInfo(path).absoluteFilePath()};
        if (!options_.caFile.isEmpty()) args << QStringLiteral("-CAfile") << options_.caFile;
        QProcess process;
        // With both output channels merged, the single readAll() below gets the whole report
        // whichever channel the tool prints to.
        process.setProcessChannelMode(QProcess::MergedChannels);
        // A program that is not there never signals a start: look for it first.
        const QFileInfo given(options_.program);
        // An absolute path must be executable as it stands; another name is looked up in the
        // search path. Either way an empty string means not found, and the start below is not
        // attempted.
        const QString program = given.isAbsolute() ? (given.isExecutable() ? options_.program : QString())
                                                   : QStandardPaths::findExecutable(options_.program);
        const bool started = !program.isEmpty() && co_await qCoro(process).start(program, args);
        if (!started) {
            check.error = "The installer's signature could not be checked: " + options_.program.toStdString() +
                          " is not available";
            co_return check;
        }
        const bool finished = co_await qCoro(process).waitForFinished(options_.limit);
        if (!finished) {
            // Past the limit the tool is killed, then given up to one second to exit before
            // `process` is destroyed.
            process.kill();
            process.waitForFinished(1000);
            check.error = "The installer's signature check did not finish";
            co_return check;
        }
        const std::string report = process.readAll().toStdString();
        const auto subject = osslsigncode_report::signerSubject(report);
        // Filled in before the verdict, so a failed check can still say whose name the file
        // carries.
        if (subject) check.signer = osslsigncode_report::commonName(*subject);
        // The exit code means something only after a normal exit, so a crash is tested first. The
        // subject merely picks the message here: a signer was named, or none was.
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            check.error = subject ? "The installer's signature did not verify" : "The installer is not signed";
            co_return check;
        }
        // A zero exit alone is not enough: without a subject there is no name to compare with the
        // publisher.
        if (!subject) {
            check.error = "The installer's signer could not be read";
            co_return check;
        }
        if (!osslsigncode_report::namesPublisher(*subject, publisher_)) {
            check.error = "The installer is not signed by " + publisher_;
            co_return check;
        }
        check.trusted = true;
        check.build = buildOf(path);
        co_return check;
    }

private:
    std::string publisher_;
    OsslsigncodeOptions options_;
};

#if defined(_WIN32)
// Gets the signer names directly from the system check, so no report is parsed; the rule of
// exactly one common name, equal to the publisher, is the same.
class WindowsVerifier final : public InstallerVerifier {
public:
    explicit WindowsVerifier(std::string publisher) : publisher_(std::move(publisher)) {}

    QCoro::Task<SignatureCheck> verify(QString path) override {
        SignatureCheck check;
        if (!QFileInfo(path).isFile()) {
            check.error = "The installer file is missing";
            co_return check;
        }
        // The revocation checks may go to the network: off the UI thread.
        const std::wstring file = QFileInfo(path).absoluteFilePath().toStdWString();
        windows_signature::Result result;
        // The thread writes into `result`, a local of this coroutine, so it must not be read
        // before the wait below has finished. The path is captured by value.
        std::unique_ptr<QThread> worker(QThread::create([&result, file] { result = windows_signature::check(file); }));
        worker->start();
        // Suspends the coroutine instead of blocking the calling thread while the check runs.
        co_await qCoro(worker.get()).waitForFinished();
        if (!result.verified) {
            check.error = result.error;
            co_return check;
        }
        const std::wstring wanted = QString::fromStdString(publisher_).toStdWString();
        // Set even when the name turns out to be the wrong one; with several names none is singled
        // out.
        if (result.commonNames.size() == 1) check.signer = QString::fromStdWString(result.commonNames[0]).toStdString();
        if (publisher_.empty() || result.commonNames.size() != 1 || result.commonNames[0] != wanted) {
            check.error = "The installer is not signed by " + publisher_;
            co_return check;
        }
        check.trusted = true;
        check.build = buildOf(path);
        co_return check;
    }

private:
    std::string publisher_;
};
#endif

// Returns a reference, so the getter and the setter below work on the same pointer. It starts out
// null.
std::shared_ptr<InstallerVerifier> &verifierSlot() {
    static std::shared_ptr<InstallerVerifier> slot;
    return slot;
}

} // namespace

std::shared_ptr<InstallerVerifier> makeOsslsigncodeVerifier(std::string trustedPublisher, OsslsigncodeOptions options) {
    return std::make_shared<OsslsigncodeVerifier>(std::move(trustedPublisher), std::move(options));
}

std::shared_ptr<InstallerVerifier> makeSystemInstallerVerifier(std::string trustedPublisher) {
#if defined(_WIN32)
    return std::make_shared<WindowsVerifier>(std::move(trustedPublisher));
#else
    return makeOsslsigncodeVerifier(std::move(trustedPublisher));
#endif
}

std::shared_ptr<InstallerVerifier> Registry::installerVerifier() {
    // Built on the first request, so a verifier set earlier is used and the default is then not
    // made.
    if (!verifierSlot()) verifierSlot() = makeSystemInstallerVerifier(build_settings::kTrustedPublisher);
    return verifierSlot();
}

// Setting null empties the slot, and the next installerVerifier() call builds the system default
// again. Callers holding the old verifier keep it alive.
void Registry::setInstallerVerifier(std::shared_ptr<InstallerVerifier> v) { verifierSlot() = std::move(v); }

} // namespace platform

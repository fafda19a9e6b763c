#pragma once
// Checks a downloaded installer before it runs: its code signature must verify and its
// signer must be our publisher; the build of its version resource is read from the same
// file. On Linux osslsigncode reads the signature; on Windows the system's own trust
// check does.
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct SignatureCheck {
    bool trusted = false;
    std::string signer;  // the signer's common name, when one was read
    std::string error;   // why the file is not trusted; empty when it is
    // The build in the file's version resource (the last part of its file version), read
    // from the file that was checked; none when it carries none.
    std::optional<int64_t> build;
};

class InstallerVerifier {
public:
    virtual ~InstallerVerifier() = default;
    // Never throws: every failure, a missing checking tool included, is an untrusted file.
    virtual QCoro::Task<SignatureCheck> verify(QString path) = 0;
};

struct OsslsigncodeOptions {
    QString program = QStringLiteral("osslsigncode");
    // Trust anchors; empty: osslsigncode's default, the system's CA bundle.
    QString caFile;
    std::chrono::milliseconds limit{30000};
};

// `osslsigncode verify`: a zero exit (every signature and the chain verified) and a
// primary signer whose one common name is the publisher.
std::shared_ptr<InstallerVerifier> makeOsslsigncodeVerifier(std::string trustedPublisher,
                                                            OsslsigncodeOptions options = {});
// This system's check: the Windows trust check on Windows, osslsigncode elsewhere.
std::shared_ptr<InstallerVerifier> makeSystemInstallerVerifier(std::string trustedPublisher);

namespace osslsigncode_report {

// The subject of the primary signature's signer ("/CN=.../O=..."); none when the report
// names no signer.
std::optional<std::string> signerSubject(const std::string &report);
// The attributes of such a subject in order, values as printed. A backslash escapes the
// next character, so "\/" is part of a value, never a separator.
std::vector<std::pair<std::string, std::string>> subjectAttributes(const std::string &subject);
// Exactly one CN, printed exactly as the publisher. A value holding an escape never
// matches: the printout does not escape a backslash, so "\x73" could be an 's' or four
// characters of the name.
bool namesPublisher(const std::string &subject, const std::string &publisher);
// The CN as printed; empty when there is none or more than one.
std::string commonName(const std::string &subject);

} // namespace osslsigncode_report

} // namespace platform

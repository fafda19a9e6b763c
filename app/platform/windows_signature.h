#pragma once
// The Windows trust check of a signed file, free of Qt so that it builds with the
// Windows SDK alone. Only built on Windows.
#include <string>
#include <vector>

namespace platform::windows_signature {

struct Result {
    bool verified = false;                 // WinVerifyTrust accepted the file
    std::vector<std::wstring> commonNames;  // every CN of the signer certificate's subject
    std::string error;                     // why not verified
};

// WinVerifyTrust with the Authenticode policy (no UI, revocation checked along the whole
// chain), then the common names of the primary signer's certificate.
Result check(const std::wstring &path);

} // namespace platform::windows_signature

/*
 * Verifies a file's Authenticode signature with WinVerifyTrust and reads the common names of the
 * certificate that signed it. The verify call leaves provider state open, the signer and its
 * certificate are looked up inside that state, and a second call closes it. A failure at either
 * stage becomes an error text in the result.
 */
#include "platform/windows_signature.h"

#if defined(_WIN32)

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>
#include <memory>

namespace platform::windows_signature {
namespace {

std::string hexStatus(const char *what, unsigned long code) {
    char text[96];
    std::snprintf(text, sizeof text, "%s (0x%08lX)", what, code);
    return text;
}

// Every CN of a certificate's subject, in order.
std::vector<std::wstring> commonNamesOf(PCCERT_CONTEXT cert) {
    std::vector<std::wstring> names;
    DWORD size = 0;
    const CERT_NAME_BLOB &subject = cert->pCertInfo->Subject;
    // CRYPT_DECODE_ALLOC_FLAG hands back a LocalAlloc'd structure in the place of the buffer.
    CERT_NAME_INFO *info = nullptr;
    // A subject that cannot be decoded gives an empty list while check still reports the file as
    // verified, so callers that compare names must expect none.
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, X509_NAME, subject.pbData, subject.cbData,
                             CRYPT_DECODE_ALLOC_FLAG, nullptr, &info, &size) ||
        !info)
        return names;
    // The decoded names and attributes lie inside this one block, so their text is copied out
    // before it is freed.
    std::unique_ptr<CERT_NAME_INFO, decltype(&LocalFree)> owned(info, &LocalFree);
    for (DWORD i = 0; i < info->cRDN; ++i) {
        const CERT_RDN &rdn = info->rgRDN[i];
        for (DWORD j = 0; j < rdn.cRDNAttr; ++j) {
            const CERT_RDN_ATTR &attr = rdn.rgRDNAttr[j];
            if (!attr.pszObjId || std::string(attr.pszObjId) != szOID_COMMON_NAME) continue;
            // The first call only measures, and its count includes the terminating null: "Test"
            // gives 5, and the null is popped below to leave 4 characters.
            const DWORD n = CertRDNValueToStrW(attr.dwValueType, const_cast<CERT_RDN_VALUE_BLOB *>(&attr.Value),
                                               nullptr, 0);
            std::wstring value(n, L'\0');
            CertRDNValueToStrW(attr.dwValueType, const_cast<CERT_RDN_VALUE_BLOB *>(&attr.Value), value.data(), n);
            if (!value.empty() && value.back() == L'\0') value.pop_back();
            names.push_back(std::move(value));
        }
    }
    return names;
}

} // namespace

Result check(const std::wstring &path) {
    Result result;
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = path.c_str();

    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;

    GUID policy = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &policy, &data);
    if (status == ERROR_SUCCESS) {
        // The provider data, signer and certificate belong to the open state, so they are read
        // before the close call. Index 0 is the primary signer, and certificate 0 is its own
        // rather than an issuer's.
        CRYPT_PROVIDER_DATA *provider = WTHelperProvDataFromStateData(data.hWVTStateData);
        CRYPT_PROVIDER_SGNR *signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
        CRYPT_PROVIDER_CERT *cert = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
        if (cert && cert->pCert) {
            result.verified = true;
            result.commonNames = commonNamesOf(cert->pCert);
        } else {
            result.error = "The installer's signer could not be read";
        }
    } else if (status == static_cast<LONG>(TRUST_E_NOSIGNATURE)) {
        result.error = "The installer is not signed";
    } else {
        // Failure codes are negative as a LONG. The cast keeps the bits, so -2146762487 prints as
        // 0x800B0109.
        result.error = hexStatus("The installer's signature did not verify", static_cast<unsigned long>(status));
    }
    // Needed after a failed verification too, since the verify action may have allocated state
    // either way.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &policy, &data);
    return result;
}

} // namespace platform::windows_signature

#endif

/*
 * Decides whether a held installer may run by its Authenticode signature. The system first
 * verifies the file and its certificate chain, and only after a zero verdict is the signer's
 * common name compared with the configured publisher. The verification state stays open between
 * the two steps, because the signer's certificate is read from it.
 */
#include "app/update/win32/authenticode_check.h"

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <vector>

namespace lumvale {

namespace {

// The first call measures and the second converts. Empty or unconvertible input gives size 0 and
// so an empty string.
std::string utf8(const std::wstring& wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
    return text;
}

std::wstring commonName(PCCERT_CONTEXT certificate) {
    char oid[] = szOID_COMMON_NAME;
    const DWORD length = CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, oid, nullptr, 0);
    // The reported length includes the terminating null, so 1 means that the certificate has no
    // common name.
    if (length <= 1) return {};
    std::vector<wchar_t> name(length);
    CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, oid, name.data(), length);
    return name.data();
}

// Closes the verification's state on every path.
class TrustVerification {
public:
    TrustVerification(const std::wstring& path, HANDLE file) {
        _file.cbStruct = sizeof _file;
        _file.pcwszFilePath = path.c_str();
        _file.hFile = file;
        _data.cbStruct = sizeof _data;
        // No dialog may appear: the verdict comes back only as the return value.
        _data.dwUIChoice = WTD_UI_NONE;
        // Revocation over the whole chain, as the policy's full check.
        _data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
        _data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN;
        _data.dwUnionChoice = WTD_CHOICE_FILE;
        _data.pFile = &_file;
        // VERIFY keeps the state data alive after the call, which signer() needs; the destructor's
        // CLOSE call releases it.
        _data.dwStateAction = WTD_STATEACTION_VERIFY;
        _verdict = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &_action, &_data);
    }
    ~TrustVerification() {
        _data.dwStateAction = WTD_STATEACTION_CLOSE;
        WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &_action, &_data);
    }
    TrustVerification(const TrustVerification&) = delete;
    TrustVerification& operator=(const TrustVerification&) = delete;

    LONG verdict() const { return _verdict; }
    // The signing certificate of the verified chain, or null.
    PCCERT_CONTEXT signer() const {
        // Walks from the state data to the first signer and then to the first certificate of its
        // chain, the signer's own. Each step may give null. The certificate belongs to the state,
        // so it must not be used after this object is gone.
        CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(_data.hWVTStateData);
        CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
        CRYPT_PROVIDER_CERT* certificate = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
        return certificate ? certificate->pCert : nullptr;
    }

private:
    GUID _action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_FILE_INFO _file{};
    WINTRUST_DATA _data{};
    LONG _verdict = 0;
};

}  // namespace

std::optional<std::string> Win32AuthenticodeCheck::refusal(const HeldInstaller& installer) const {
    LARGE_INTEGER start{};
    const auto file = reinterpret_cast<HANDLE>(installer.nativeHandle());
    // An earlier hash of the file through this same handle has moved its position, so it is set
    // back to the start.
    SetFilePointerEx(file, start, nullptr, FILE_BEGIN);
    const TrustVerification trust(installer.path().wstring(), file);
    if (trust.verdict() != 0) {
        // The cast shows the negative status codes as unsigned decimals: 0x800B0100 (no signature)
        // appears as 2148204800.
        return "The signature does not verify (" + std::to_string(static_cast<unsigned long>(trust.verdict())) + ")";
    }
    const PCCERT_CONTEXT signer = trust.signer();
    // A missing signer and a missing common name both give an empty name, which goes through the
    // same exact comparison.
    const std::string name = signer ? utf8(commonName(signer)) : std::string();
    if (name != _publisher) return "The signer \"" + name + "\" is not the publisher \"" + _publisher + "\"";
    return std::nullopt;
}

}  // namespace lumvale

/*
 * Opens a file once, checks on the handle that it is a regular file, and then hashes it or checks
 * its Authenticode signer through that same handle. Hashing feeds the content in blocks to a
 * CryptoAPI hash. The signer check first asks WinVerifyTrust for a verdict, then takes the
 * embedded PKCS#7 message apart to find the signer's certificate and compare its common name. Any
 * step that fails throws, so returning normally is the only sign of success. The free functions at
 * the end do one such check on a file opened just for it.
 */
#include "service_setup/win32/file_verification.h"

#include "service_setup/win32/failure.h"
#include "service_setup/win32/privileged_paths.h"
#include "service_setup/win32/text.h"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <imagehlp.h>

#include <vector>

namespace lumvale::service_setup {
namespace {

constexpr DWORD kBlockSize = 65536;
constexpr DWORD kDigestSize = 32;
constexpr wchar_t kWintunSigner[] = L"WireGuard LLC";

// This and the next four structs tell Owned the handle type, its empty value and its release call;
// each kind of handle has a closing function of its own.
struct ProviderTraits {
    using Value = HCRYPTPROV;
    static HCRYPTPROV Empty() { return 0; }
    static void Release(HCRYPTPROV provider) { CryptReleaseContext(provider, 0); }
};
struct HashTraits {
    using Value = HCRYPTHASH;
    static HCRYPTHASH Empty() { return 0; }
    static void Release(HCRYPTHASH hash) { CryptDestroyHash(hash); }
};
struct StoreTraits {
    using Value = HCERTSTORE;
    static HCERTSTORE Empty() { return nullptr; }
    static void Release(HCERTSTORE store) { CertCloseStore(store, 0); }
};
struct MessageTraits {
    using Value = HCRYPTMSG;
    static HCRYPTMSG Empty() { return nullptr; }
    static void Release(HCRYPTMSG message) { CryptMsgClose(message); }
};
struct CertificateTraits {
    using Value = PCCERT_CONTEXT;
    static PCCERT_CONTEXT Empty() { return nullptr; }
    static void Release(PCCERT_CONTEXT certificate) { CertFreeCertificateContext(certificate); }
};

// The handle keeps one file position, so after a full read another pass would start at the end and
// see no data.
bool Rewind(HANDLE file) {
    LARGE_INTEGER start{};
    return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) != 0;
}

std::wstring HexDigits(const BYTE* bytes, DWORD size) {
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text;
    for (DWORD i = 0; i < size; ++i) {
        // The high four bits come first: 0x3F gives "3F".
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

// The PKCS#7 message embedded in the file's certificate table, read through the handle.
std::vector<BYTE> EmbeddedSignature(HANDLE file, const std::wstring& path) {
    DWORD size = 0;
    // This call only asks for the size. If it sets none, size stays 0 and the check below refuses
    // the file.
    ImageGetCertificateData(file, 0, nullptr, &size);
    std::vector<BYTE> certificate(size);
    if (size < offsetof(WIN_CERTIFICATE, bCertificate) ||
        !ImageGetCertificateData(file, 0, reinterpret_cast<WIN_CERTIFICATE*>(certificate.data()), &size)) {
        FailWithWin32Error(L"CryptQueryObject failed for " + path, GetLastError());
    }
    const auto* header = reinterpret_cast<const WIN_CERTIFICATE*>(certificate.data());
    // dwLength includes the header, whose fixed part is 8 bytes: 1008 gives a message of 1000
    // bytes. Capping it at size keeps the end inside the buffer.
    const size_t length = std::min<size_t>(header->dwLength, size);
    return std::vector<BYTE>(certificate.begin() + offsetof(WIN_CERTIFICATE, bCertificate), certificate.begin() + length);
}

}  // namespace

VerifiedFile::VerifiedFile(std::wstring path) : _path(std::move(path)) {
    RequireRegularFile(_path);
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself and not its target, so the attribute check
    // below can see and refuse it.
    _file.reset(CreateFileW(_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!_file.valid()) {
        FailWithWin32Error(L"Unable to open " + _path, GetLastError());
    }
    BY_HANDLE_FILE_INFORMATION information{};
    // This asks the handle, not the path, so it also covers a file that was replaced between
    // RequireRegularFile and the opening.
    if (!GetFileInformationByHandle(_file.get(), &information) ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        Fail(L"Expected a regular file: " + _path);
    }
}

std::wstring VerifiedFile::ComputeSha256() const {
    // The last error is read when the lambda runs, so it must be called directly after the failed
    // call. It throws and does not come back.
    const auto unableToHash = [this] { FailWithWin32Error(L"Unable to hash " + _path, GetLastError()); };
    HCRYPTPROV rawProvider = 0;
    // CRYPT_VERIFYCONTEXT needs no stored key container, and the PROV_RSA_AES type offers SHA-256.
    if (!CryptAcquireContextW(&rawProvider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
        unableToHash();
    }
    const Owned<ProviderTraits> provider(rawProvider);
    HCRYPTHASH rawHash = 0;
    if (!CryptCreateHash(provider.get(), CALG_SHA_256, 0, 0, &rawHash)) {
        unableToHash();
    }
    // Declared after provider, so it is destroyed before the provider it belongs to.
    const Owned<HashTraits> hash(rawHash);
    if (!Rewind(_file.get())) {
        unableToHash();
    }
    std::vector<BYTE> block(kBlockSize);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(_file.get(), block.data(), kBlockSize, &read, nullptr)) {
            unableToHash();
        }
        // A successful read of zero bytes is the end of the file; an empty file gets here at once
        // and yields the hash of no data.
        if (read == 0) {
            break;
        }
        if (!CryptHashData(hash.get(), block.data(), read, 0)) {
            unableToHash();
        }
    }
    BYTE digest[kDigestSize];
    DWORD digestSize = kDigestSize;
    if (!CryptGetHashParam(hash.get(), HP_HASHVAL, digest, &digestSize, 0) || digestSize != kDigestSize) {
        unableToHash();
    }
    return HexDigits(digest, digestSize);
}

void VerifiedFile::RequireSha256Match(const std::wstring& expected) const {
    const std::wstring actual = ComputeSha256();
    // ComputeSha256 gives upper-case digits, while the expected sum may be written in either case.
    if (!EqualsIgnoringCase(actual, expected)) {
        Fail(L"SHA256 mismatch for " + _path + L": expected " + expected + L", got " + actual);
    }
}

void VerifiedFile::VerifyWintunSignature() const {
    Rewind(_file.get());
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = _path.c_str();
    // With the handle given, the verdict is about the opened content and not about whatever the
    // path names by then.
    fileInfo.hFile = _file.get();
    WINTRUST_DATA trust{};
    trust.cbStruct = sizeof trust;
    trust.dwUIChoice = WTD_UI_NONE;
    trust.fdwRevocationChecks = WTD_REVOKE_NONE;
    trust.dwUnionChoice = WTD_CHOICE_FILE;
    trust.pFile = &fileInfo;
    trust.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG verdict = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);
    // The verify call leaves state behind that the close call frees. The verdict is kept in its
    // own variable and tested only afterwards, so the state is also freed when the check fails.
    trust.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);
    if (verdict != 0) {
        Fail(L"wintun.dll Authenticode verification failed: " + _path);
    }

    // The verdict says that the signature is valid, not whose it is, so the signer is looked up
    // separately.
    const std::vector<BYTE> signature = EmbeddedSignature(_file.get(), _path);
    CRYPT_DATA_BLOB blob{static_cast<DWORD>(signature.size()), const_cast<BYTE*>(signature.data())};
    HCERTSTORE rawStore = nullptr;
    HCRYPTMSG rawMessage = nullptr;
    if (!CryptQueryObject(CERT_QUERY_OBJECT_BLOB, &blob, CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED,
                          CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr, &rawStore, &rawMessage,
                          nullptr)) {
        FailWithWin32Error(L"CryptQueryObject failed for " + _path, GetLastError());
    }
    const Owned<StoreTraits> store(rawStore);
    const Owned<MessageTraits> message(rawMessage);

    DWORD size = 0;
    if (!CryptMsgGetParam(message.get(), CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size)) {
        FailWithWin32Error(L"CryptMsgGetParam failed", GetLastError());
    }
    std::vector<BYTE> signerBytes(size);
    if (!CryptMsgGetParam(message.get(), CMSG_SIGNER_INFO_PARAM, 0, signerBytes.data(), &size)) {
        FailWithWin32Error(L"CryptMsgGetParam failed", GetLastError());
    }
    // The issuer and serial number point into signerBytes, which must outlive the certificate
    // search.
    const auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(signerBytes.data());
    CERT_INFO wanted{};
    wanted.Issuer = signer->Issuer;
    wanted.SerialNumber = signer->SerialNumber;
    // This search matches on issuer and serial number alone, which picks the signer out of a store
    // that may also hold other certificates of the chain.
    const Owned<CertificateTraits> certificate(CertFindCertificateInStore(
        store.get(), X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr));

    // The common name itself must be the publisher: a subject that only
    // contains it ("WireGuard LLC Holdings") is another publisher.
    std::wstring commonName;
    // Without a certificate or a name, commonName stays empty and the comparison below refuses the
    // file.
    if (certificate.valid()) {
        char oid[] = szOID_COMMON_NAME;
        const DWORD length = CertGetNameStringW(certificate.get(), CERT_NAME_ATTR_TYPE, 0, oid, nullptr, 0);
        // The length counts the terminating zero, so 1 means that there is no name.
        if (length > 1) {
            std::vector<wchar_t> name(length);
            CertGetNameStringW(certificate.get(), CERT_NAME_ATTR_TYPE, 0, oid, name.data(), length);
            commonName = name.data();
        }
    }
    if (!EqualsIgnoringCase(commonName, kWintunSigner)) {
        Fail(L"wintun.dll signer is not WireGuard LLC: " + _path);
    }
}

// The file is released again on return. To check content and then use it, hold one VerifiedFile
// across both steps.
std::wstring ComputeFileSha256(const std::wstring& path) { return VerifiedFile(path).ComputeSha256(); }

void RequireSha256Match(const std::wstring& path, const std::wstring& expected) {
    VerifiedFile(path).RequireSha256Match(expected);
}

void VerifyWintunSignature(const std::wstring& path) { VerifiedFile(path).VerifyWintunSignature(); }

}  // namespace lumvale::service_setup

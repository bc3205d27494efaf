// The held installer on Windows: one handle, opened without following a
// reparse point, that others may only read while it is held (no write, no
// delete, no rename), and that deletes the file itself when it must go.
#include "app/update/held_installer.h"

#include <windows.h>
#include <aclapi.h>
#include <bcrypt.h>

#include <vector>

namespace lumvale {

namespace {

// The upper bound of a single ReadFile request in read().
constexpr DWORD kBlockBytes = 64 * 1024;

std::string narrow(const std::filesystem::path& path) {
    const std::wstring wide = path.wstring();
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
    }
    return text;
}

// The default argument is evaluated at the call, before narrow() makes system calls that could
// replace the last error. Callers whose function returns its error directly must pass it
// themselves.
[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, DWORD error = GetLastError()) {
    throw HeldInstallerError(what + " " + narrow(path) + " (" + std::to_string(error) + ")");
}

// The user running us: the token's user, or the owner it gives new objects
// (the Administrators group when elevated).
bool isOurs(PSID owner) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    bool ours = false;
    // Either identity is enough. A file made by an elevated process may belong to its default
    // owner rather than to the user, so comparing the user alone would refuse our own download.
    for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
        DWORD size = 0;
        // This call only asks for the needed size, which differs with the length of the SID; the
        // second one fills the buffer.
        GetTokenInformation(token, kind, nullptr, 0, &size);
        std::vector<BYTE> buffer(size);
        if (size == 0 || !GetTokenInformation(token, kind, buffer.data(), size, &size)) continue;
        const PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                           : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
        if (EqualSid(owner, sid)) ours = true;
    }
    CloseHandle(token);
    return ours;
}

}  // namespace

struct HeldInstaller::Native {
    HANDLE file = INVALID_HANDLE_VALUE;
    // Also runs when the HeldInstaller constructor throws after opening the file, since the
    // _native member is already built by then.
    ~Native() {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
};

HeldInstaller::HeldInstaller(std::filesystem::path path) : _path(std::move(path)), _native(std::make_unique<Native>()) {
    // DELETE lets the holder delete exactly what it holds; others may only read.
    _native->file = CreateFileW(_path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (_native->file == INVALID_HANDLE_VALUE) fail("Cannot open the installer", _path);
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(_native->file, &information)) fail("Cannot inspect the installer", _path);
    // The open did not follow a link, so these attributes describe the link itself, which is
    // refused here.
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        throw HeldInstallerError("The installer " + narrow(_path) + " is a link");
    }
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        throw HeldInstallerError("The installer " + narrow(_path) + " is not a regular file");
    }
    // With a second hard link the same data would stay reachable under another name after this one
    // is deleted.
    if (information.nNumberOfLinks != 1) {
        throw HeldInstallerError("The installer " + narrow(_path) + " has more than one name");
    }
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD read = GetSecurityInfo(_native->file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                       nullptr, nullptr, &descriptor);
    // GetSecurityInfo returns its error instead of setting the last error, hence the explicit
    // argument.
    if (read != ERROR_SUCCESS) fail("Cannot read the owner of the installer", _path, read);
    // The owner SID points into the descriptor, so it must be compared before the descriptor is
    // freed.
    const bool ours = owner != nullptr && isOurs(owner);
    LocalFree(descriptor);
    if (!ours) throw HeldInstallerError("The installer " + narrow(_path) + " belongs to another user");
    // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301. Widening before the
    // shift keeps the high half.
    _size = (static_cast<std::int64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
}

// Defined here because the unique_ptr can only destroy Native where that type is complete.
HeldInstaller::~HeldInstaller() = default;

// Returns up to length bytes from offset, fewer when the file ends first. A request for 150000
// bytes is read as 65536, 65536 and 18928.
std::string HeldInstaller::read(std::int64_t offset, std::size_t length) const {
    std::string bytes(length, '\0');
    std::size_t got = 0;
    while (got < length) {
        // The position travels with each request, so the result doesn't depend on where the
        // handle's file pointer stands. It is split into halves: 4294967301 becomes OffsetHigh 1
        // and Offset 5.
        OVERLAPPED at{};
        const auto position = static_cast<std::uint64_t>(offset) + got;
        at.Offset = static_cast<DWORD>(position & 0xFFFFFFFF);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD read = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(length - got, kBlockBytes));
        if (!ReadFile(_native->file, bytes.data() + got, want, &read, &at)) {
            // A read at or past the end through an explicit position fails with this code, which
            // is the normal end and not an error.
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            fail("Cannot read the installer", _path);
        }
        if (read == 0) break;
        got += read;
    }
    // Cuts off the zero bytes that were reserved but not read.
    bytes.resize(got);
    return bytes;
}

// Hashes the content through the held handle, so the digest belongs to the very file that is later
// started.
std::string HeldInstaller::sha256Hex() const {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) {
        throw HeldInstallerError("Cannot hash the installer " + narrow(_path));
    }
    if (BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) != 0) {
        BCryptCloseAlgorithmProvider(algorithm, 0);
        throw HeldInstallerError("Cannot hash the installer " + narrow(_path));
    }
    // readAll can throw on a read error, and the two handles have no owner object, so they are
    // released here before the error goes on.
    try {
        readAll([&](std::string_view bytes) {
            BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                           static_cast<ULONG>(bytes.size()), 0);
        });
    } catch (...) {
        BCryptDestroyHash(hash);
        BCryptCloseAlgorithmProvider(algorithm, 0);
        throw;
    }
    UCHAR digest[32];
    BCryptFinishHash(hash, digest, sizeof digest, 0);
    BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    // High half first, then the low half: byte 0x3A becomes "3a". The 32 bytes give 64 lowercase
    // digits.
    for (const UCHAR byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

// Marks the held file for deletion, using the DELETE access asked for at opening. The file goes
// when the handle closes, so it still exists while this object lives.
void HeldInstaller::removeName() const {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(_native->file, FileDispositionInfo, &disposition, sizeof disposition)) {
        fail("Cannot delete the installer", _path);
    }
}

// The handle is lent, not handed over: it stays open only as long as this object, and the caller
// must not close it.
std::intptr_t HeldInstaller::nativeHandle() const { return reinterpret_cast<std::intptr_t>(_native->file); }

}  // namespace lumvale

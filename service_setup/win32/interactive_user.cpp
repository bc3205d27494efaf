/*
 * Finds the user of the Windows session the tool runs in, who may differ from the account it runs
 * under, and derives that user's profile, LocalAppData and configuration path.
 * ResolveInteractiveUser goes from session to account name to SID, and uses the SID to find the
 * user's registry entries. The LocalAppData path is then checked for place, existence and owner
 * before it is used. System facts come through SessionFacts and path security through
 * PathSecurity, both passed in by the caller.
 */
#include "service_setup/win32/interactive_user.h"

#include "service_setup/win32/failure.h"
#include "service_setup/win32/owners.h"
#include "service_setup/win32/paths.h"
#include "service_setup/win32/text.h"

#include <sddl.h>

#include <vector>

namespace lumvale::service_setup {
namespace {

// Ends in a backslash because the SID is appended to it; the next constant starts with one because
// it follows the SID.
constexpr wchar_t kProfileList[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\";
constexpr wchar_t kUserShellFolders[] = L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr wchar_t kUserProfileVariable[] = L"%USERPROFILE%";

// Memory from the WTS calls must go back through WTSFreeMemory, so LocalMemoryHolder does not fit
// here.
struct WtsMemoryTraits {
    using Value = wchar_t*;
    static wchar_t* Empty() { return nullptr; }
    static void Release(wchar_t* memory) { WTSFreeMemory(memory); }
};
struct RegistryKeyTraits {
    using Value = HKEY;
    static HKEY Empty() { return nullptr; }
    static void Release(HKEY key) { RegCloseKey(key); }
};

std::wstring SidToString(const SidBytes& sid) {
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(const_cast<BYTE*>(sid.data()), &text)) {
        FailWithWin32Error(L"ConvertSidToStringSidW failed", GetLastError());
    }
    const LocalMemoryHolder owner(text);
    return text;
}

}  // namespace

DWORD SystemSessionFacts::CurrentSessionId() {
    DWORD session = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) {
        FailWithWin32Error(L"ProcessIdToSessionId failed", GetLastError());
    }
    return session;
}

std::wstring SystemSessionFacts::QuerySessionString(DWORD session, WTS_INFO_CLASS information) {
    wchar_t* buffer = nullptr;
    DWORD bytes = 0;
    if (!WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, session, information, &buffer, &bytes)) {
        FailWithWin32Error(L"WTSQuerySessionInformationW failed", GetLastError());
    }
    const Owned<WtsMemoryTraits> owner(buffer);
    return buffer != nullptr ? buffer : L"";
}

SidBytes SystemSessionFacts::LookupAccountSidBytes(const std::wstring& account) {
    DWORD sidSize = 0;
    DWORD domainSize = 0;
    SID_NAME_USE use{};
    // The call without buffers is expected to fail with ERROR_INSUFFICIENT_BUFFER and to set both
    // sizes; any other outcome, even success, counts as a failure.
    if (LookupAccountNameW(nullptr, account.c_str(), nullptr, &sidSize, nullptr, &domainSize, &use) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        FailWithWin32Error(L"LookupAccountNameW failed for " + account, GetLastError());
    }
    SidBytes sid(sidSize);
    std::vector<wchar_t> domain(domainSize + 1);
    if (!LookupAccountNameW(nullptr, account.c_str(), sid.data(), &sidSize, domain.data(), &domainSize, &use)) {
        FailWithWin32Error(L"LookupAccountNameW failed for " + account, GetLastError());
    }
    return sid;
}

// An empty result stands for a missing key, a missing value, a type that is not a string and an
// empty string alike, so the caller decides whether that is an error.
std::wstring SystemSessionFacts::ReadRegistryString(HKEY root, const std::wstring& subKey, const std::wstring& value) {
    HKEY rawKey = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_QUERY_VALUE, &rawKey) != ERROR_SUCCESS) {
        return L"";
    }
    const Owned<RegistryKeyTraits> key(rawKey);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), value.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return L"";
    }
    // Two spare zero bytes end a value stored without its terminating zero.
    std::vector<BYTE> data(size + 2, 0);
    // The value can change between the two calls, so the type is tested again; one that has grown
    // past size makes the call fail and gives "".
    if (RegQueryValueExW(key.get(), value.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return L"";
    }
    // "abc" stored without its zero has 6 bytes: (6 + 2) / 2 gives 4 characters, and the cut at
    // the first zero leaves 3.
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), (size + 2) / sizeof(wchar_t));
    return text.substr(0, text.find(L'\0'));
}

// Variables take their values from this process's environment, so those that depend on the user
// must be replaced beforehand.
std::wstring ExpandEnvironment(const std::wstring& text) {
    const DWORD size = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (size == 0) {
        FailWithWin32Error(L"ExpandEnvironmentStringsW failed", GetLastError());
    }
    std::vector<wchar_t> expanded(size);
    if (ExpandEnvironmentStringsW(text.c_str(), expanded.data(), size) == 0) {
        FailWithWin32Error(L"ExpandEnvironmentStringsW failed", GetLastError());
    }
    return expanded.data();
}

std::wstring ReplaceUserProfileVariable(const std::wstring& text, const std::wstring& profilePath) {
    // The position found in the lower-case copy is used on the original text, which relies on
    // ToLowerCase keeping the length. Only the first occurrence is replaced:
    // "%UserProfile%\AppData\Local" with "C:\Users\ann" gives "C:\Users\ann\AppData\Local".
    const size_t at = ToLowerCase(text).find(ToLowerCase(kUserProfileVariable));
    if (at == std::wstring::npos) {
        return text;
    }
    return text.substr(0, at) + profilePath + text.substr(at + std::wstring(kUserProfileVariable).size());
}

InteractiveUser ResolveInteractiveUser(SessionFacts& facts, PathSecurity& paths) {
    const DWORD session = facts.CurrentSessionId();
    const std::wstring userName = facts.QuerySessionString(session, WTSUserName);
    const std::wstring domain = facts.QuerySessionString(session, WTSDomainName);
    if (userName.empty()) {
        Fail(L"The interactive Windows session has no user name.");
    }
    InteractiveUser user;
    user.appUser = domain.empty() ? userName : domain + L"\\" + userName;
    const SidBytes sid = facts.LookupAccountSidBytes(user.appUser);
    user.sid = SidToString(sid);

    const std::wstring profile =
        ExpandEnvironment(facts.ReadRegistryString(HKEY_LOCAL_MACHINE, kProfileList + user.sid, L"ProfileImagePath"));
    if (profile.empty()) {
        Fail(L"Unable to resolve the interactive profile.");
    }
    user.profilePath = GetFullPath(profile);

    // HKEY_USERS with the SID reads this user's own settings; HKEY_CURRENT_USER would give those
    // of the account the tool runs under.
    std::wstring localAppData = facts.ReadRegistryString(HKEY_USERS, user.sid + kUserShellFolders, L"Local AppData");
    if (localAppData.empty()) {
        localAppData = JoinPath(user.profilePath, L"AppData\\Local");
    }
    // The variable must name the interactive profile, not the elevated account's.
    user.localAppData = GetFullPath(ExpandEnvironment(ReplaceUserProfileVariable(localAppData, user.profilePath)));

    // The added backslash keeps "C:\Users\ann2" from counting as inside "C:\Users\ann". The
    // profile folder itself is refused too.
    const std::wstring insidePrefix = ToLowerCase(user.profilePath + L"\\");
    if (ToLowerCase(user.localAppData).rfind(insidePrefix, 0) != 0) {
        Fail(L"Target LocalAppData is outside the interactive profile.");
    }
    const DWORD attributes = GetFileAttributesW(user.localAppData.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        Fail(L"Target LocalAppData does not exist: " + user.localAppData);
    }
    RequirePrivilegedPath(user.localAppData);

    std::vector<BYTE> descriptor = paths.GetPathSecurity(user.localAppData);
    // owner will point into descriptor, so the vector must live until the comparison is done.
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted);
    // The Administrators group is accepted beside the user, since what an elevated account creates
    // can belong to that group.
    if (!SidEquals(owner, sid) && !SidEquals(owner, CreateWellKnownSidBytes(WinBuiltinAdministratorsSid))) {
        Fail(L"Target LocalAppData has an unexpected owner.");
    }
    // This path is only put together; whether the file exists is not checked here.
    user.configPath = JoinPath(user.localAppData, L"Lumvale\\conf\\LumvaleMain.conf");
    return user;
}

}  // namespace lumvale::service_setup

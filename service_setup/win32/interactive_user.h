#pragma once
// The person at the screen, as the elevated tool must see them: the account
// of the tool's own Windows session, its SID, profile and local application
// data folder (checked to lie inside that profile and to be owned by the
// user or Administrators), and the tunnel configuration path derived from it.
//
// Thread rule: one thread. Not guaranteed: the folder may change after the
// checks; the install step re-checks what it creates.
#include "service_setup/win32/privileged_paths.h"
#include "service_setup/win32/security_descriptor.h"

#include <windows.h>
#include <wtsapi32.h>

#include <string>

namespace lumvale::service_setup {

struct InteractiveUser {
    std::wstring appUser;
    std::wstring sid;
    std::wstring profilePath;
    std::wstring localAppData;
    std::wstring configPath;
};

// The system facts the resolution reads: the session, the account look-up
// and the registry.
class SessionFacts {
public:
    virtual ~SessionFacts() = default;
    // Raises "ProcessIdToSessionId failed".
    virtual DWORD CurrentSessionId() = 0;
    // One text of the session's information; empty when it has none.
    virtual std::wstring QuerySessionString(DWORD session, WTS_INFO_CLASS information) = 0;
    // Raises "LookupAccountNameW failed for " and the name.
    virtual SidBytes LookupAccountSidBytes(const std::wstring& account) = 0;
    // A REG_SZ or REG_EXPAND_SZ value, not expanded; empty when unreadable.
    virtual std::wstring ReadRegistryString(HKEY root, const std::wstring& subKey, const std::wstring& value) = 0;
};

class SystemSessionFacts final : public SessionFacts {
public:
    DWORD CurrentSessionId() override;
    std::wstring QuerySessionString(DWORD session, WTS_INFO_CLASS information) override;
    SidBytes LookupAccountSidBytes(const std::wstring& account) override;
    std::wstring ReadRegistryString(HKEY root, const std::wstring& subKey, const std::wstring& value) override;
};

// The text with the tool's own environment variables expanded.
std::wstring ExpandEnvironment(const std::wstring& text);

// The first "%USERPROFILE%" (any capitals) replaced by the profile path.
std::wstring ReplaceUserProfileVariable(const std::wstring& text, const std::wstring& profilePath);

InteractiveUser ResolveInteractiveUser(SessionFacts& facts, PathSecurity& paths);

}  // namespace lumvale::service_setup

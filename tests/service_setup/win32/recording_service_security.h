#pragma once
// A ServiceSecurity that records each DACL the tool sets (as SDDL, with its
// protection, in order) and answers reads with what was last set for that
// service, or with a descriptor a test gave. Wine ignores a service's DACL,
// so this is where the tool's service DACL is observed.
//
// Thread rule: one thread.
#include "service_setup/win32/service_security.h"

#include <map>
#include <string>
#include <vector>

namespace lumvale::service_setup::testing {

class RecordingServiceSecurity final : public ServiceSecurity {
public:
    RecordingServiceSecurity() = default;
    // Also appends "service", the name, the SDDL and 1 or 0 for protected,
    // tab-separated, to the journal; reads first answer with the lines
    // "service", name and SDDL of the given file.
    RecordingServiceSecurity(std::wstring journalPath, const std::wstring& givenPath);

    struct Applied {
        std::wstring service;
        std::wstring sddl;
        bool isProtected;
    };

    void Give(const std::wstring& service, const std::wstring& sddl);
    const std::vector<Applied>& applied() const { return _applied; }

    std::vector<BYTE> ReadDacl(SC_HANDLE service, const std::wstring& name) override;
    void ApplyDacl(SC_HANDLE service, const std::wstring& name, PSECURITY_DESCRIPTOR descriptor, bool isProtected,
                   const std::wstring& failureMessage) override;

private:
    SystemServiceSecurity _system;
    std::map<std::wstring, std::vector<BYTE>> _answers;
    std::vector<Applied> _applied;
    std::wstring _journalPath;
};

}  // namespace lumvale::service_setup::testing

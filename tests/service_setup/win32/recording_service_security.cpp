/*
 * Keeps service DACLs in memory, so a test can see what was set without a real service being
 * changed. The constructor may load starting answers from a file, ApplyDacl replaces the answer
 * for its service and records it, and ReadDacl turns to the system just for a name without an
 * answer. Names are compared exactly, so Give and a later read have to spell them alike.
 */
#include "tests/service_setup/win32/recording_service_security.h"

#include "tests/service_setup/win32/recording_file_security.h"

#include "service_setup/win32/owners.h"
#include "service_setup/win32/security_descriptor.h"

#include <sddl.h>

namespace lumvale::service_setup::testing {

RecordingServiceSecurity::RecordingServiceSecurity(std::wstring journalPath, const std::wstring& givenPath)
    : _journalPath(std::move(journalPath)) {
    for (const std::vector<std::wstring>& line : ReadJournal(givenPath)) {
        // Other lines are skipped, including those ApplyDacl writes, which have a fourth field for
        // the protection.
        if (line.size() == 3 && line[0] == L"service") {
            Give(line[1], line[2]);
        }
    }
}

void RecordingServiceSecurity::Give(const std::wstring& service, const std::wstring& sddl) {
    _answers[service] = SddlDescriptor(sddl, L"test SDDL does not convert").bytes();
}

std::vector<BYTE> RecordingServiceSecurity::ReadDacl(SC_HANDLE service, const std::wstring& name) {
    const auto answer = _answers.find(name);
    return answer != _answers.end() ? answer->second : _system.ReadDacl(service, name);
}

void RecordingServiceSecurity::ApplyDacl(SC_HANDLE, const std::wstring& name, PSECURITY_DESCRIPTOR descriptor,
                                         bool isProtected, const std::wstring&) {
    // The service keeps the DACL with the protection it was set with.
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    // Works on a copy, so the caller's descriptor keeps its own protection bit.
    std::vector<BYTE> bytes(static_cast<const BYTE*>(descriptor),
                            static_cast<const BYTE*>(descriptor) + GetSecurityDescriptorLength(descriptor));
    // The second argument selects the bit and the third gives its value: a "D:P" text applied with
    // isProtected false is recorded as "D:".
    SetSecurityDescriptorControl(bytes.data(), SE_DACL_PROTECTED, isProtected ? SE_DACL_PROTECTED : 0);

    wchar_t* text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(bytes.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                         &text, nullptr);
    const LocalMemoryHolder owner(text);
    _applied.push_back({name, text != nullptr ? text : L"", isProtected});
    AppendJournalLine(_journalPath, {L"service", name, _applied.back().sddl, isProtected ? L"1" : L"0"});
    // Comes last because the move empties bytes, from which the text above was made.
    _answers[name] = std::move(bytes);
}

}  // namespace lumvale::service_setup::testing

#include "tests/service_setup/win32/recording_file_security.h"

#include "service_setup/win32/owners.h"
#include "service_setup/win32/security_descriptor.h"
#include "service_setup/win32/text.h"

#include <sddl.h>

namespace lumvale::service_setup::testing {

std::wstring SddlOf(PSECURITY_DESCRIPTOR descriptor) {
    wchar_t* text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(
        descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        &text, nullptr);
    const LocalMemoryHolder owner(text);
    return text != nullptr ? text : L"";
}

std::wstring NormalizedSddl(const std::wstring& sddl) {
    return SddlOf(SddlDescriptor(sddl, L"test SDDL does not convert").get());
}

void RecordingFileSecurity::Give(const std::wstring& path, const std::wstring& sddl) {
    _answers[ToLowerCase(path)] = SddlDescriptor(sddl, L"test SDDL does not convert").bytes();
}

void RecordingFileSecurity::Give(const std::wstring& path, std::vector<BYTE> descriptor) {
    _answers[ToLowerCase(path)] = std::move(descriptor);
}

std::vector<std::wstring> RecordingFileSecurity::appliedPaths() const {
    std::vector<std::wstring> paths;
    for (const Applied& entry : _applied) {
        paths.push_back(entry.path);
    }
    return paths;
}

std::vector<BYTE> RecordingFileSecurity::ReadOwnerAndDacl(HANDLE object, const std::wstring& path) {
    const auto answer = _answers.find(ToLowerCase(path));
    if (answer != _answers.end()) {
        return answer->second;
    }
    return _system.ReadOwnerAndDacl(object, path);
}

void RecordingFileSecurity::ApplyOwnerAndDacl(HANDLE, const std::wstring& path, PSECURITY_DESCRIPTOR descriptor) {
    _applied.push_back({path, SddlOf(descriptor)});
    const auto* bytes = static_cast<const BYTE*>(descriptor);
    _answers[ToLowerCase(path)] = std::vector<BYTE>(bytes, bytes + GetSecurityDescriptorLength(descriptor));
}

}  // namespace lumvale::service_setup::testing

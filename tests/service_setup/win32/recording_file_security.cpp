/*
 * Keeps file descriptors in memory under lower-cased paths in place of setting them on disk. Give
 * and ApplyOwnerAndDacl write to the same map, so a read returns whichever came last for that
 * path, and a path in neither is passed to the system. Each apply is also kept in order as SDDL
 * and, with a journal path, appended to a file that ReadJournal can split again in another
 * process.
 */
#include "tests/service_setup/win32/recording_file_security.h"

#include "service_setup/win32/owners.h"
#include "service_setup/win32/security_descriptor.h"
#include "service_setup/win32/text.h"

#include <sddl.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace lumvale::service_setup::testing {

// Covers owner, group and DACL but no audit entries. A failed conversion leaves text null and
// gives an empty string.
std::wstring SddlOf(PSECURITY_DESCRIPTOR descriptor) {
    wchar_t* text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(
        descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        &text, nullptr);
    // The system allocates text and leaves its release to the caller; the holder lives until the
    // returned string has been built.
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
    // Windows file names ignore case, so C:\A and c:\a must find the same answer.
    const auto answer = _answers.find(ToLowerCase(path));
    if (answer != _answers.end()) {
        return answer->second;
    }
    return _system.ReadOwnerAndDacl(object, path);
}

void RecordingFileSecurity::ApplyOwnerAndDacl(HANDLE, const std::wstring& path, PSECURITY_DESCRIPTOR descriptor) {
    _applied.push_back({path, SddlOf(descriptor)});
    AppendJournalLine(_journalPath, {L"file", path, _applied.back().sddl});
    // The copy takes one block of the descriptor's length, so the descriptor must be
    // self-relative; an absolute one would leave pointers to its parts.
    const auto* bytes = static_cast<const BYTE*>(descriptor);
    _answers[ToLowerCase(path)] = std::vector<BYTE>(bytes, bytes + GetSecurityDescriptorLength(descriptor));
}

void AppendJournalLine(const std::wstring& journalPath, const std::vector<std::wstring>& fields) {
    if (journalPath.empty()) {
        return;
    }
    std::wstring line;
    for (const std::wstring& field : fields) {
        // The separator depends on line already holding text, so the first field must not be
        // empty. Fields must not contain tabs or line breaks either, since ReadJournal splits on
        // them.
        line += (line.empty() ? L"" : L"\t") + field;
    }
    // Binary mode keeps the line end a single byte. The temporary stream closes at the end of the
    // statement, so the line is written out before the next step.
    std::ofstream(std::filesystem::path(journalPath), std::ios::binary | std::ios::app) << Utf8FromWide(line) << "\n";
}

std::vector<std::vector<std::wstring>> ReadJournal(const std::wstring& journalPath) {
    // A journal that cannot be opened yields no bytes and so an empty result.
    std::ifstream in{std::filesystem::path(journalPath), std::ios::binary};
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::vector<std::wstring>> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find('\n', start);
        // Without a final newline end is npos, and the oversized count makes substr take the rest.
        const std::string line = bytes.substr(start, end - start);
        start = end == std::string::npos ? bytes.size() : end + 1;
        // UTF-16 needs no more units than UTF-8 needs bytes, so this size suffices; the resize
        // then trims it to the count written.
        std::wstring wide(line.size(), L'\0');
        wide.resize(static_cast<size_t>(
            MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide.data(),
                                static_cast<int>(wide.size()))));
        std::vector<std::wstring> fields;
        size_t fieldStart = 0;
        // Two tabs in a row give an empty field, and an empty line gives one empty field.
        for (;;) {
            const size_t tab = wide.find(L'\t', fieldStart);
            fields.push_back(wide.substr(fieldStart, tab - fieldStart));
            if (tab == std::wstring::npos) {
                break;
            }
            fieldStart = tab + 1;
        }
        lines.push_back(fields);
    }
    return lines;
}

}  // namespace lumvale::service_setup::testing

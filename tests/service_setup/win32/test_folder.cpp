/*
 * Gives the tests their file helpers, and has the host's own rm and ln do what is awkward through
 * Wine. A Windows path is turned into the host's path, quoted and handed to a host program, whose
 * effect is then polled with Eventually, since the process cannot be waited for. TestFolder builds
 * on these: it removes and remakes its folder when constructed and removes it when destroyed. The
 * ASSERT checks in the void helpers leave only the helper, so the caller goes on after a recorded
 * failure.
 */
#include "tests/service_setup/win32/test_folder.h"

#include "service_setup/win32/failure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <vector>

namespace lumvale::service_setup::testing {
namespace {

std::string UnixPath(const std::wstring& path) {
    using ToUnix = char*(CDECL*)(const wchar_t*);
    // Only Wine's kernel32 exports this function, so it is looked up at run time. The step through
    // void* avoids a direct cast between unlike function types.
    const auto toUnix =
        reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (toUnix == nullptr) {
        ADD_FAILURE() << "these tests run under Wine";
        return {};
    }
    char* name = toUnix(path.c_str());
    std::string result = name != nullptr ? name : "";
    // Wine allocates the name on the process heap, so it is freed there and not with free or
    // delete. The text was copied before.
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// Starts a host program (Wine starts Unix programs too). Wine hands back no
// usable process or thread handle for it (the values are not handles of this
// process, so they are never closed) and cannot wait for it: callers wait
// for its effect.
void StartHostProgram(const std::wstring& program, const std::wstring& arguments) {
    // CreateProcessW may write into the command line, so it needs a buffer of its own and cannot
    // take a constant.
    std::wstring commandLine = program + L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Drive Z is Wine's usual mapping of the host's root: /bin/rm is started as Z:/bin/rm, while
    // the command line keeps the plain host path.
    const std::wstring application = L"Z:" + program;
    ASSERT_TRUE(CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process))
        << GetLastError();
}

// Quoted for the Windows argument rules by which Wine hands a Unix program its arguments.
std::wstring Quoted(const std::string& unixPath) {
    return L"\"" + std::wstring(unixPath.begin(), unixPath.end()) + L"\"";
}

}  // namespace

bool Eventually(const std::function<bool()>& condition) {
    // 2000 rounds of 10 ms make the 20 s limit. The check after the loop covers a condition that
    // comes true during the last sleep.
    for (int attempt = 0; attempt < 2000; ++attempt) {
        if (condition()) {
            return true;
        }
        Sleep(10);
    }
    return condition();
}

TestFolder::TestFolder(const std::wstring& name) : _path(L"C:\\lumvale_setup_tests\\" + name) {
    RemoveTree(_path);
    MakeFolders(_path);
}

TestFolder::~TestFolder() { RemoveTree(_path); }

void RemoveTree(const std::wstring& path) {
    if (Exists(path)) {
        // rm -rf deletes a symbolic link itself and not what it points to.
        StartHostProgram(L"/bin/rm", L"-rf " + Quoted(UnixPath(path)));
        ASSERT_TRUE(Eventually([&] { return !Exists(path); })) << "not removed";
    }
}

void MakeDirectorySymlink(const std::wstring& link, const std::wstring& target) {
    // With -sfn an existing link is replaced; without n, ln would follow a link to a folder and
    // put the new one inside it.
    StartHostProgram(L"/bin/ln", L"-sfn " + Quoted(UnixPath(target)) + L" " + Quoted(UnixPath(link)));
    ASSERT_TRUE(Eventually([&] {
        const DWORD attributes = GetFileAttributesW(link.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    })) << "no link made";
}

void MakeFolders(const std::wstring& path) {
    // Starts after the drive's "C:\". For C:\a\b it creates C:\a at i = 4 and C:\a\b at i = 6.
    // Folders that exist already make the call fail, which is ignored.
    for (size_t i = 3; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == L'\\') {
            CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
        }
    }
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
}

std::string ReadBytes(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsEmptyFile(const std::wstring& path) {
    // An absent file makes the call fail and so counts as not empty, which keeps Eventually from
    // ending too early.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) && data.nFileSizeHigh == 0 &&
           data.nFileSizeLow == 0;
}

std::wstring Outcome(const std::function<void()>& call) {
    try {
        call();
    } catch (const Failure& failure) {
        return failure.message();
    }
    return L"";
}

std::wstring ProgramFolder() {
    // Large enough for the longest extended path, where MAX_PATH could cut the name short.
    std::vector<wchar_t> buffer(32768);
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    std::wstring path(buffer.data(), length);
    return path.substr(0, path.find_last_of(L'\\'));
}

}  // namespace lumvale::service_setup::testing

// Plays "powershell.exe" for the process runner's tests under Wine: writes its
// arguments, one per line, to the file named by FAKE_PS_ARGS, prints
// FAKE_PS_STDOUT and FAKE_PS_STDERR, and exits with FAKE_PS_EXIT; with
// FAKE_PS_HANG set it waits until it is ended.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::wstring variable(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    return value == nullptr ? std::wstring() : std::wstring(value);
}

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr, nullptr);
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring argsFile = variable(L"FAKE_PS_ARGS");
    if (!argsFile.empty()) {
        FILE* file = _wfopen(argsFile.c_str(), L"wb");
        if (file != nullptr) {
            for (int i = 1; i < argc; ++i) {
                const std::string argument = utf8(argv[i]);
                std::fprintf(file, "%zu:%s\n", argument.size(), argument.c_str());
            }
            std::fclose(file);
        }
    }
    std::fputs(utf8(variable(L"FAKE_PS_STDOUT")).c_str(), stdout);
    std::fputs(utf8(variable(L"FAKE_PS_STDERR")).c_str(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    if (!variable(L"FAKE_PS_HANG").empty()) Sleep(INFINITE);
    return _wtoi(variable(L"FAKE_PS_EXIT").c_str());
}

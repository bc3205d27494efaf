// Plays "powershell.exe" for the tests under Wine: writes its arguments, one
// per line, to the file named by FAKE_PS_ARGS; when it is given
// "-EncodedCommand", decodes the script (Base64, then UTF-16LE) with the
// system's own decoder and writes it as UTF-8 to the file named by
// FAKE_PS_SCRIPT; prints FAKE_PS_STDOUT (or the bytes of FAKE_PS_STDOUT_HEX)
// and FAKE_PS_STDERR, and exits with FAKE_PS_EXIT; with FAKE_PS_HANG set it
// waits until it is ended.
#include <windows.h>
#include <wincrypt.h>

#include <fcntl.h>
#include <io.h>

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

// "-EncodedCommand" text back to the script, or "<undecodable>".
std::string decodeScript(const wchar_t* base64) {
    DWORD size = 0;
    if (!CryptStringToBinaryW(base64, 0, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr) || size % 2 != 0) {
        return "<undecodable>";
    }
    std::wstring utf16(size / 2, L'\0');
    if (!CryptStringToBinaryW(base64, 0, CRYPT_STRING_BASE64, reinterpret_cast<BYTE*>(utf16.data()), &size, nullptr,
                              nullptr)) {
        return "<undecodable>";
    }
    return utf8(utf16);
}

void writeFile(const std::wstring& path, const std::string& bytes) {
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (file == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

std::string fromHex(const std::wstring& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::wcstoul(hex.substr(i, 2).c_str(), nullptr, 16));
    }
    return bytes;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // The output's bytes as given, without line-end translation.
    _setmode(_fileno(stdout), _O_BINARY);
    const std::wstring argsFile = variable(L"FAKE_PS_ARGS");
    if (!argsFile.empty()) {
        std::string lines;
        for (int i = 1; i < argc; ++i) {
            const std::string argument = utf8(argv[i]);
            lines += std::to_string(argument.size()) + ":" + argument + "\n";
        }
        writeFile(argsFile, lines);
    }
    const std::wstring scriptFile = variable(L"FAKE_PS_SCRIPT");
    for (int i = 1; i + 1 < argc && !scriptFile.empty(); ++i) {
        if (std::wstring(argv[i]) == L"-EncodedCommand") writeFile(scriptFile, decodeScript(argv[i + 1]));
    }
    const std::wstring hex = variable(L"FAKE_PS_STDOUT_HEX");
    const std::string out = hex.empty() ? utf8(variable(L"FAKE_PS_STDOUT")) : fromHex(hex);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fputs(utf8(variable(L"FAKE_PS_STDERR")).c_str(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    if (!variable(L"FAKE_PS_HANG").empty()) Sleep(INFINITE);
    return _wtoi(variable(L"FAKE_PS_EXIT").c_str());
}

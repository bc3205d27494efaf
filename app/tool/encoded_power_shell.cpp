/*
 * Packs a script as base64 over UTF-16LE, the form PowerShell's -EncodedCommand expects, so quotes
 * and line breaks need no escaping on the command line. The way back accepts a finished process's
 * output only after exit code 0 and as strict UTF-8.
 */
#include "app/tool/encoded_power_shell.h"

#include "app/storage/backends/strict_utf8.h"

#include <cstdint>

namespace lumvale {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Code points from 0x10000 up become a surrogate pair: U+1F600 leaves 0xF600, giving D83D and
// DE00, written as bytes 3D D8 00 DE.
void appendUtf16Le(std::string& out, char32_t codePoint) {
    const auto unit = [&out](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    if (codePoint < 0x10000) {
        unit(codePoint);
        return;
    }
    codePoint -= 0x10000;
    unit(0xD800 + (codePoint >> 10));
    unit(0xDC00 + (codePoint & 0x3FF));
}

std::string base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t left = bytes.size() - at;
        // The cast to an unsigned byte keeps bytes from 0x80 up from being sign-extended over the
        // group's other bits. The bytes 41 00 leave one place empty and give "QQA=".
        std::uint32_t group = static_cast<std::uint8_t>(bytes[at]) << 16;
        if (left > 1) group |= static_cast<std::uint8_t>(bytes[at + 1]) << 8;
        if (left > 2) group |= static_cast<std::uint8_t>(bytes[at + 2]);
        out += kAlphabet[(group >> 18) & 0x3F];
        out += kAlphabet[(group >> 12) & 0x3F];
        out += left > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        out += left > 2 ? kAlphabet[group & 0x3F] : '=';
    }
    return out;
}

}  // namespace

std::string encodePowerShellCommand(std::string_view script) {
    std::string utf16;
    // Enough for valid text: one to three UTF-8 bytes become two bytes, and four become four.
    utf16.reserve(script.size() * 2);
    for (std::size_t at = 0; at < script.size();) {
        std::size_t length = 1;
        const auto codePoint = decodeStrictUtf8At(script, at, length);
        // A sequence that does not decode becomes U+FFFD instead of failing the whole script.
        appendUtf16Le(utf16, codePoint.value_or(kReplacement));
        at += length;
    }
    return base64(utf16);
}

std::vector<std::string> encodedPowerShellArguments(std::string_view script) {
    return {"-NoProfile", "-NonInteractive", "-EncodedCommand", encodePowerShellCommand(script)};
}

std::string powerShellOutputText(const ProcessOutput& output) {
    // The exit code is checked first, so a failed run reports its code whatever it printed.
    if (output.exitCode != 0) throw WindowsRouteReadFailure("PROCESS_EXIT_" + std::to_string(output.exitCode));
    if (!isStrictUtf8(output.standardOutput)) throw WindowsRouteReadFailure("OUTPUT_ENCODING");
    return output.standardOutput;
}

}  // namespace lumvale

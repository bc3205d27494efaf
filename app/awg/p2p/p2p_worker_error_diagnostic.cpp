/*
 * Turns an exception into one log fragment that tells failures apart without quoting them. The
 * error is first sorted by its C++ type into a kind and a text; where the type says nothing, the
 * kind is read from the start of the text instead. The summary and the hash then work on the same
 * shortened text, while the length counts the full one. A stack trace, when given, is reduced to
 * file names with line numbers, so directories stay out of the log.
 */
#include "app/awg/p2p/p2p_worker_error_diagnostic.h"

#include "app/awg/p2p/p2p_errors.h"
#include "app/utils/io_exceptions.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"
#include "base/text/utf8_stream_decoder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <new>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace lumvale {
namespace {

// Counted in bytes and applied to the error text and the stack trace alike, so a huge input cannot
// make the log call expensive.
constexpr std::size_t kTextLimit = 8192;
constexpr std::size_t kMaxStackLocations = 6;

// The eight kinds of error the diagnostic names; "remoteError" is for text
// from the worker that names none of them.
constexpr std::array<std::string_view, 8> kKinds = {
    "argumentError", "stateError",  "typeError",   "workerStartError",
    "timeoutError",  "socketError", "formatError", "outOfMemoryError",
};

// One error after sorting by type. The kind is also empty for a null pointer and for exceptions
// without a specific handler; p2pWorkerErrorDiagnostic then falls back to remoteKind.
struct Classified {
    std::string kind;  // empty for text that arrived from the worker
    std::string text;
    std::optional<int> osErrorCode;
};

// Rethrows the error so that the handlers can sort it. The first matching handler wins, so the one
// for std::exception has to stay below the specific ones. The prefixes are more than decoration:
// summary searches the text for them.
Classified classify(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
        return {"", "unknown", std::nullopt};
    } catch (const P2PRemoteError& e) {
        // No prefix is added here, so remoteKind sees the start of the text as it arrived.
        return {"", e.what(), std::nullopt};
    } catch (const P2PStateError& e) {
        return {"stateError", std::string("Bad state: ") + e.what(), std::nullopt};
    } catch (const P2PWorkerSpawnError& e) {
        return {"workerStartError", std::string("WorkerStartError: ") + e.what(), std::nullopt};
    } catch (const base::TimeoutException& e) {
        return {"timeoutError", std::string("TimeoutException: ") + e.what(), std::nullopt};
    } catch (const SocketException& e) {
        return {"socketError", std::string("SocketException: ") + e.what(), e.osErrorCode()};
    } catch (const nlohmann::json::parse_error& e) {
        return {"formatError", std::string("FormatException: ") + e.what(), std::nullopt};
    } catch (const nlohmann::json::type_error& e) {
        return {"typeError", std::string("TypeError: type cast: ") + e.what(), std::nullopt};
    } catch (const std::bad_cast& e) {
        return {"typeError", std::string("TypeError: type cast: ") + e.what(), std::nullopt};
    } catch (const std::bad_alloc&) {
        return {"outOfMemoryError", "Out of Memory", std::nullopt};
    } catch (const std::invalid_argument& e) {
        return {"argumentError", std::string("Invalid argument(s): ") + e.what(), std::nullopt};
    } catch (const std::exception& e) {
        return {"", e.what(), std::nullopt};
    } catch (...) {
        return {"", "unknown", std::nullopt};
    }
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The tests run in order and the first hit wins: "SocketException: connect timeout" holds both
// words and comes out as timeout, not socketFailure.
std::string summary(const std::string& cutText) {
    std::string lower = cutText;
    // Taking the byte as unsigned char keeps std::tolower defined for UTF-8 bytes above 127.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    auto has = [&](std::string_view part) { return lower.find(part) != std::string::npos; };
    if (has("unsendable")) return "unsendableArgument";
    if (has("is not a subtype") || has("type cast")) return "typeMismatch";
    if (has("out of memory")) return "outOfMemory";
    if (has("timeout")) return "timeout";
    if (has("socketexception")) return "socketFailure";
    if (startsWith(lower, "bad state:")) return "invalidState";
    return "unclassified";
}

// Looks only at the start of the text and respects case: "Bad state: closed" gives stateError, and
// a text that begins with one of the kind names gives that name.
std::string remoteKind(const std::string& text) {
    if (startsWith(text, "Invalid argument")) return "argumentError";
    if (startsWith(text, "Bad state:")) return "stateError";
    for (std::string_view kind : kKinds) {
        if (startsWith(text, kind)) return std::string(kind);
    }
    return "remoteError";
}

// "file.cpp:12" or "file.cpp:12:5" at the end of a frame line, else empty.
std::string frameLocation(std::string_view line) {
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
    // For "#3 run (/src/a/file.cpp:12:5)" this drops the closing bracket; the next steps keep what
    // follows "(" and then what follows the last slash, leaving "file.cpp:12:5".
    if (!line.empty() && line.back() == ')') line.remove_suffix(1);
    const std::size_t start = line.find_last_of(" \t(");
    std::string_view token = start == std::string_view::npos ? line : line.substr(start + 1);
    if (const std::size_t slash = token.find_last_of("/\\"); slash != std::string_view::npos) {
        token = token.substr(slash + 1);
    }
    // name ":" digits [":" digits]
    std::size_t end = token.size();
    auto digitsBefore = [&](std::size_t at) {
        std::size_t i = at;
        while (i > 0 && std::isdigit(static_cast<unsigned char>(token[i - 1]))) --i;
        return i;
    };
    // In "file.cpp:12:5" this gives 12, the index of the final 5. A token that does not end in a
    // number after a colon is refused.
    std::size_t first = digitsBefore(end);
    if (first == end || first == 0 || token[first - 1] != ':') return "";
    const std::size_t second = digitsBefore(first - 1);
    // Two numbers are present, so first moves back to the line number, index 9 in the example.
    // "file.cpp:12" has no second number and first is 9 already.
    if (second < first - 1 && second > 0 && token[second - 1] == ':') first = second;
    // Refuses a token such as ":12", which has no file name before the colon.
    if (first - 1 == 0) return "";
    return std::string(token);
}

// A numbered frame: "#3 ..." or "3# ..." after leading blanks.
bool isFrameLine(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i < line.size() && line[i] == '#') {
        return i + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 1]));
    }
    const std::size_t digits = i;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
    return i > digits && i < line.size() && line[i] == '#';
}

// Joins up to six locations with commas, in trace order. Lines that are no frames, and frames
// without a usable location, are skipped and do not count towards the six.
std::string stackLocations(const std::optional<std::string>& stack) {
    if (!stack) return "unavailable";
    const std::string_view text = std::string_view(*stack).substr(0, kTextLimit);
    std::vector<std::string> locations;
    std::size_t pos = 0;
    // The last line sets pos to size + 1, which ends the loop. An empty trace still passes once,
    // finds no frame and reports "unavailable".
    while (pos <= text.size() && locations.size() < kMaxStackLocations) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = text.substr(pos, end - pos);
        if (isFrameLine(line)) {
            if (std::string location = frameLocation(line); !location.empty()) locations.push_back(location);
        }
        pos = end + 1;
    }
    if (locations.empty()) return "unavailable";
    std::string joined;
    for (const auto& location : locations) joined += (joined.empty() ? "" : ",") + location;
    return joined;
}

}  // namespace

std::string p2pErrorText(std::exception_ptr error) { return classify(std::move(error)).text; }

std::string p2pWorkerErrorDiagnostic(std::exception_ptr error, const std::optional<std::string>& stack) {
    const Classified c = classify(std::move(error));
    // Texts that differ only after the cut share a hash and a summary; errorChars comes from the
    // full text and still shows a difference in length.
    const std::string cut = c.text.substr(0, kTextLimit);
    const std::string type = c.kind.empty() ? remoteKind(cut) : c.kind;
    return "errorType=" + type + " errorSummary=" + summary(cut) + " errorHash=" + text_util::logDigest(cut) +
           " osErrorCode=" + (c.osErrorCode ? std::to_string(*c.osErrorCode) : "unavailable") +
           " errorChars=" + std::to_string(base::Utf8StreamDecoder::utf16Length(c.text)) + " stackLocations=" + stackLocations(stack);
}

}  // namespace lumvale

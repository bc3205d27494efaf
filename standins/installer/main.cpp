// Plays the product's installer, which lies outside the client: started by the
// self-update, it writes how many arguments it was given to the file named by
// LUMVALE_INSTALLER_MARKER and ends. Built for Windows (the signed fixtures, and
// the start under Wine) and for Linux (the detached start).
#include <cstdio>
#include <cstdlib>

namespace {

// Real installers are far above the cache's minimum size: so is this one.
const char kPadding[128 * 1024] = {'L'};

int run(int argc) {
    const char* marker = std::getenv("LUMVALE_INSTALLER_MARKER");
    if (marker == nullptr) return 2;
    std::FILE* out = std::fopen(marker, "w");
    if (out == nullptr) return 3;
    std::fprintf(out, "arguments=%d\npadding=%c\ndone\n", argc - 1, *static_cast<const volatile char*>(kPadding));
    std::fclose(out);
    return 0;
}

}  // namespace

int main(int argc, char**) { return run(argc); }
// The entry point of a Windows build with wide-character arguments (-municode).
int wmain(int argc, wchar_t**) { return run(argc); }

// Reads the running program's own build number, as the client reads its own:
//   update_build_number_wine_test EXPECTED   (the program carries a version resource)
//   update_build_number_wine_test none       (it carries none: no build number, which counts as 0)
// Cross-compiled and run under Wine; exits non-zero when the reading differs.
#include "app/update/running_build_number.h"

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: EXPECTED | none\n");
        return 2;
    }
    const std::wstring expectedWide = argv[1];
    const std::optional<std::string> expected =
        expectedWide == L"none" ? std::nullopt : std::optional(std::string(expectedWide.begin(), expectedWide.end()));
    const std::optional<std::string> read = lumvale::PackageBuildNumber().buildNumberText();
    if (read != expected) {
        std::fprintf(stderr, "FAILED: build number read as %s, expected %s\n", read ? read->c_str() : "none",
                     expected ? expected->c_str() : "none");
        return 1;
    }
    std::printf("build number: %s\n", read ? read->c_str() : "none");
    return 0;
}

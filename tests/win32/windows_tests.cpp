#include "tests/win32/windows_tests.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace lumvale::testing {

void InitWindowsTests(int& argc, wchar_t** argv) {
    // ctest reads the list of tests from this output.
    _setmode(_fileno(stdout), _O_BINARY);
    ::testing::InitGoogleTest(&argc, argv);
}

}  // namespace lumvale::testing

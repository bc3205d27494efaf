// GoogleTest main of the Windows test programs (run under Wine in CI).
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

int wmain(int argc, wchar_t** argv) {
    // Plain "\n" line ends: ctest reads the list of tests from this output.
    _setmode(_fileno(stdout), _O_BINARY);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

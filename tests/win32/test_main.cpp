// GoogleTest main of the Windows test programs (run under Wine in CI).
#include "tests/win32/windows_tests.h"

#include <gtest/gtest.h>

int wmain(int argc, wchar_t** argv) {
    lumvale::testing::InitWindowsTests(argc, argv);
    return RUN_ALL_TESTS();
}

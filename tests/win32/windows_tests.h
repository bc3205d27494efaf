#pragma once
// What every GoogleTest main of the Windows test programs (run under Wine)
// does before it adds listeners of its own and runs the tests.
// Thread rule: the main thread, before the tests run.

namespace lumvale::testing {

// Plain "\n" line ends on standard output, then GoogleTest reads its flags.
void InitWindowsTests(int& argc, wchar_t** argv);

}  // namespace lumvale::testing

// The application library's one exported symbol: the host program calls it
// once its window and engine exist.
#include <cstdio>

extern "C" __attribute__((visibility("default"))) int lumvale_app_main(int argc, const char* const* argv) {
    // The application ignores its arguments; start-up proper comes with the shell.
    (void)argc;
    (void)argv;
    return 0;
}

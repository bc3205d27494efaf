// A loadable library that lacks the application's entry point.
extern "C" __attribute__((visibility("default"))) int lumvale_not_an_application() { return 0; }

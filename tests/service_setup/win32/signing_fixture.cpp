// The small library that the signing fixtures sign; it is never loaded.
extern "C" __declspec(dllexport) int LumvaleSigningFixture() { return 7; }

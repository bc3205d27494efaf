#pragma once
// The main window's place and size in physical pixels: the logical values
// times DPI / 96, each truncated toward zero.
#include <windows.h>

namespace runner::win32 {

struct LogicalPoint {
    int x = 0;
    int y = 0;
};
struct LogicalSize {
    int width = 0;
    int height = 0;
};
struct PhysicalRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PhysicalRect&) const = default;
};

PhysicalRect ScaleForDpi(LogicalPoint origin, LogicalSize size, unsigned dpi);

// The DPI of the monitor nearest to `origin` (96 when the system cannot tell).
unsigned MonitorDpiAt(LogicalPoint origin);

// Moves and sizes `window` by ScaleForDpi with the DPI of the monitor nearest to `origin`.
bool PlaceWindowForDpi(HWND window, LogicalPoint origin, LogicalSize size);

}  // namespace runner::win32

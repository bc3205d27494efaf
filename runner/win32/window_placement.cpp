/*
 * Converts a logical position and size to physical pixels and moves the window there. The DPI
 * comes first from the per-monitor call, then from the screen's device context, then from the
 * default.
 */
#include "runner/win32/window_placement.h"

#include <optional>

namespace runner::win32 {
namespace {

constexpr unsigned kDefaultDpi = 96;
constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI
using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

int Scale(int value, double factor) { return static_cast<int>(value * factor); }

// Looked up at run time: older systems have no per-monitor DPI.
std::optional<unsigned> PerMonitorDpi(HMONITOR monitor) {
    HMODULE shcore = LoadLibraryW(L"Shcore.dll");
    if (shcore == nullptr) return std::nullopt;
    std::optional<unsigned> dpi;
    auto getDpi = reinterpret_cast<GetDpiForMonitorFunction>(
        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
    UINT x = 0;
    UINT y = 0;
    if (getDpi != nullptr && SUCCEEDED(getDpi(monitor, kEffectiveDpi, &x, &y)) && x > 0) dpi = x;
    // getDpi points into this library, so it must not be called after this line.
    FreeLibrary(shcore);
    return dpi;
}

}  // namespace

// At 144 DPI the factor is 1.5: a size of 1280 x 720 becomes 1920 x 1080, and a coordinate of -5
// becomes -7, not -8.
PhysicalRect ScaleForDpi(LogicalPoint origin, LogicalSize size, unsigned dpi) {
    const double factor = dpi / 96.0;
    return {Scale(origin.x, factor), Scale(origin.y, factor), Scale(size.width, factor), Scale(size.height, factor)};
}

unsigned MonitorDpiAt(LogicalPoint origin) {
    const HMONITOR monitor = MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
    if (const auto dpi = PerMonitorDpi(monitor)) return *dpi;
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<unsigned>(dpi) : kDefaultDpi;
}

bool PlaceWindowForDpi(HWND window, LogicalPoint origin, LogicalSize size) {
    const PhysicalRect rect = ScaleForDpi(origin, size, MonitorDpiAt(origin));
    // SWP_NOZORDER makes the null insert-after handle ignored, so the window keeps its place in
    // the stack.
    return SetWindowPos(window, nullptr, rect.x, rect.y, rect.width, rect.height, SWP_NOZORDER | SWP_NOACTIVATE) !=
           FALSE;
}

}  // namespace runner::win32

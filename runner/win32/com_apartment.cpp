/*
 * Balances CoInitializeEx with CoUninitialize only where it succeeded, which includes S_FALSE on a
 * thread already initialized.
 */
#include "runner/win32/com_apartment.h"

#include <objbase.h>

namespace runner::win32 {

ComApartment::ComApartment() : _initialized(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

ComApartment::~ComApartment() {
    if (_initialized) CoUninitialize();
}

}  // namespace runner::win32

/*
 * Joins the parent's console or, when that fails under a debugger, opens a new one and reopens the
 * output streams on it.
 */
#include "runner/win32/console.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace runner::win32 {
namespace {

void ReopenOnConsole(FILE* stream, int descriptor) {
    FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0) _dup2(_fileno(stdout), descriptor);
}

}  // namespace

void AttachToConsole() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) OpenDebugConsole();
}

void OpenDebugConsole() {
    if (!AllocConsole()) return;
    // Standard output goes first, because the fallback for standard error copies its descriptor.
    ReopenOnConsole(stdout, 1);
    ReopenOnConsole(stderr, 2);
    std::ios::sync_with_stdio();
}

}  // namespace runner::win32

#pragma once

namespace runner::win32 {

// A program started from a console writes to that console; one started under
// a debugger without a console gets a console of its own; one started from
// the desktop has none.
void AttachToConsole();

// Allocates a console and, only then, points standard output and standard
// error at it (a stream that cannot be reopened shares standard output's).
void OpenDebugConsole();

}  // namespace runner::win32

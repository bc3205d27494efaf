#pragma once
// How an error is named in the tunnel's and P2P's log lines: its type name
// (a tunnel plug-in error names its own kind). Pure: any thread.
#include <exception>
#include <string>

namespace lumvale {

std::string errorTypeName(const std::exception_ptr& error);

}  // namespace lumvale

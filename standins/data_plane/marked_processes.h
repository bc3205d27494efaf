#pragma once
// The processes that carry a mark in their environment ("NAME=VALUE", as
// scripts/run.sh marks the parts of a run), in one process session or in
// any: what scripts/run_end.sh ends of a run, with endEveryProcess.
//
// Thread rule: any thread. It does not promise to find a process whose
// environment it may not read (another user's, unless this one is root), nor
// one that changed its environment in place after it started. Session 0, as
// the kernel numbers every session whose leader is outside this pid namespace,
// takes all of those as one.
#include "standins/data_plane/process_ending.h"

#include <sys/types.h>

#include <optional>
#include <string>

namespace lumvale::standin {

class MarkedProcesses final : public ProcessSet {
public:
    MarkedProcesses(std::string mark, std::optional<pid_t> session);
    // Whether `text` has a mark's form, an environment entry: "NAME=VALUE".
    static bool isMark(const std::string& text) { return text.find('=') != std::string::npos; }
    std::string name() const override;
    bool holds(pid_t pid) const override;

private:
    const std::string _mark;
    const std::optional<pid_t> _session;
};

}  // namespace lumvale::standin

#pragma once
// The record of the process that owns a data-plane run: a file holding the
// owner's pid and the line "locked", locked (flock) by the owner for as long
// as it holds the run. The kernel lets the lock go when the owner ends,
// however it ends, so such a run is stale exactly when its record's lock is
// free, whatever process now has the recorded pid, and live while it is held,
// also when the recorded pid has ended (a process it forked holds it still).
// A record without that line is not one this build makes: its run is never
// taken for stale.
//
// Thread rule: one owner thread per object. The descriptors are closed on
// exec, so no program the owner starts holds the lock after it. It does not
// promise that the recorded pid still names the owner: only the lock tells.
#include <sys/types.h>

#include <filesystem>

namespace lumvale::standin {

// The owner's side: made anew at `path` (whose folder must exist), locked
// before the pid is in it, held until destroyed.
class OwnerRecord {
public:
    // Throws std::runtime_error, also when the file exists.
    explicit OwnerRecord(const std::filesystem::path& path);
    ~OwnerRecord();
    OwnerRecord(const OwnerRecord&) = delete;
    OwnerRecord& operator=(const OwnerRecord&) = delete;

private:
    int _fd = -1;
};

// What a look at a run's record found: the one rule of a run's life, which
// the scripts ask the data-plane stand-in program for (--judge-run). A record
// without a pid yet is being made: its maker takes the lock first, so it
// counts as live.
class OwnerLook {
public:
    enum class Owner { none, live, gone };

    // Looks at the record at `path`; when its owner is gone, holds its lock
    // until destroyed, so that no other look takes the run meanwhile.
    explicit OwnerLook(const std::filesystem::path& path);
    ~OwnerLook();
    OwnerLook(const OwnerLook&) = delete;
    OwnerLook& operator=(const OwnerLook&) = delete;

    Owner owner() const { return _owner; }
    // The pid the record names, 0 when it names none (yet).
    pid_t pid() const { return _pid; }

private:
    Owner _owner = Owner::none;
    pid_t _pid = 0;
    int _fd = -1;
};

}  // namespace lumvale::standin

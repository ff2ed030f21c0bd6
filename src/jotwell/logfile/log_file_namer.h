// LogFileNamer: the names of the files of one log file object,
// [process_]name_pid_yyyy_mm_dd_hh_mm_ss_mmm_trace.ext in the log
// directory. The time in a name is when the file was named, so readers can
// order a service's files by their names.
#pragma once

#include "jotwell/logfile/device_info.h"

#include <jotwell/simpletime.h>

#include <string>

namespace Jotwell {

class LogFileNamer {
public:
    // info is not owned and must outlive the namer.
    explicit LogFileNamer(DeviceInfo* info);

    // A new full path for the current time, which becomes opened_at. A
    // name never goes back: when the wall clock shows no later millisecond
    // than the last name's (it was set back), the name takes the one after
    // the last name's, so that the files keep their order.
    std::string make_name();
    // The name one millisecond after the last one, for when that one is
    // taken: opened_at moves on by a millisecond, so the names keep their
    // order.
    std::string next_name();

    // The time in the last name made (the construction time before any).
    const SimpleTime::PhysicalTime& opened_at() const { return opened_at_; }
    // Whether a millisecond has passed on the steady clock since the last
    // name was made (or the namer was made), so that a new name would not
    // have to run ahead of the time it was made at.
    bool may_name_again() const;

private:
    std::string name_at(const SimpleTime::PhysicalTime& t) const;

    DeviceInfo* info_;
    SimpleTime::PhysicalTime opened_at_;
    SimpleTime::Duration named_steady_; // the steady time opened_at_ was set at
    bool named_;                        // make_name was called
};

} // namespace Jotwell

// The statements' inline check: a process-wide word that lets a statement
// known to be off return in the caller's code, without a call into the
// library. Not for programs to use: the statement front ends read it.
//
// The word says, while it is open, "no trace service of the process writes
// a plain statement below level floor, no program filter is installed, no
// echo lines are written, and no service's configuration file can be due
// for re-reading before second until". Every change to any of that closes
// it first (a closed word refuses nothing); the library opens it again
// from the ordinary road, only when it can prove all of it.
#pragma once

#include <jotwell/export.h>
#include <jotwell/importance.h>

#include <atomic>
#include <cstdint>
#include <ctime>

namespace Jotwell {
namespace Detail {

struct StatementGate {
    // Open: bits 0 to 31 hold floor (never INT32_MIN), bits 32 to 63 the
    // second until which no re-reading is due (the last second they can
    // hold when none is).
    // Closed: bits 0 to 31 hold INT32_MIN, below which no level lies, so a
    // closed word stops the check before it reads the clock; bits 32 to 63
    // count the closings, so that an opening computed before a closing
    // cannot land after it.
    // The layout is chosen for the check's code: the floor is compared as
    // the low half of the word, the second after one shift.
    std::atomic<std::uint64_t> word;
    // The host's coarse clock of whole seconds. Written once, before the
    // first opening, and read only after an open word was seen: a plain
    // pointer, so that the check calls through it without loading it
    // first. It may lag the precise clock by a tick, which the opening
    // allows for.
    std::time_t (*clock)(std::time_t*);

    static constexpr std::uint32_t closed_floor = 0x80000000u;

    // True when a statement of this importance is certainly off; false
    // means "ask the library", not "on". Any thread; lock-free.
    bool refuses(const Importance& importance) const
    {
        // Acquire: a word seen open brings the clock written before it.
        const std::uint64_t open = word.load(std::memory_order_acquire);
        if (importance.severity >= 3) return false;
        if (!(importance.level < static_cast<std::int32_t>(static_cast<std::uint32_t>(open)))) return false;
        return clock(nullptr) < static_cast<std::time_t>(open >> 32);
    }
};

JOTWELL_API extern StatementGate statement_gate;

} // namespace Detail
} // namespace Jotwell

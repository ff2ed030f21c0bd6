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

struct OffGate {
    // Open: bits 32 to 63 hold floor + 2^31 (never 0), bits 0 to 31 the
    // second until which no re-reading is due (the last second they can
    // hold when none is).
    // Closed: bits 32 to 63 are 0; bits 0 to 31 count the closings, so that
    // an opening computed before a closing cannot land after it.
    std::atomic<std::uint64_t> word;
    // The host's coarse clock of whole seconds, set before the first
    // opening; until then a function that proves nothing (it gives the
    // largest time). It may lag the precise clock by a tick, which the
    // opening allows for.
    std::atomic<std::time_t (*)(std::time_t*)> clock;

    static constexpr std::uint32_t level_bias = 0x80000000u;

    // True when a statement of this importance is certainly off; false
    // means "ask the library", not "on". Any thread; lock-free.
    bool refuses(const Importance& importance) const
    {
        const std::uint64_t open = word.load(std::memory_order_relaxed);
        if (importance.severity >= 3) return false;
        if (!((static_cast<std::uint32_t>(importance.level) ^ level_bias) < static_cast<std::uint32_t>(open >> 32)))
            return false;
        return clock.load(std::memory_order_relaxed)(nullptr) <
               static_cast<std::time_t>(static_cast<std::uint32_t>(open));
    }
};

JOTWELL_API extern OffGate off_gate;

} // namespace Detail
} // namespace Jotwell

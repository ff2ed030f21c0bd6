// The statements' off gate: a process-wide word that lets a statement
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
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace Jotwell {
namespace Detail {

struct OffGate {
    // Open: bits 32 to 63 hold floor (1 or more), bits 0 to 31 the second
    // until which no re-reading is due (the last second they can hold when
    // none is). Closed: bits 32 to 63 hold 0, below which no importance
    // lies; bits 0 to 31 count the closings, so that an opening computed
    // before a closing cannot land after it.
    // The layout is chosen for the check's code: the clock is compared with
    // the low half as it is, and an importance's level and severity, read
    // as one unsigned word (severity above level), with the high half after
    // one shift. That word is below floor only for a plain statement
    // (severity 0) of a level from 0 to floor - 1, which the activity rule
    // refuses wherever floor is at or below the lowest active threshold; a
    // warning, an error or a negative level is left to the library.
    std::atomic<std::uint64_t> word;
    // The host's coarse clock of whole seconds. Set once, while the
    // library starts and before any word is opened; until then a clock that
    // is never before any second. Called before the word is known to be
    // open: a plain pointer, so that the check calls through it without
    // loading it first. It may lag the precise clock by a tick, which the
    // opening allows for. Seconds are compared in 32 bits: the library
    // opens no word past the last second they hold (in 2106).
    std::time_t (*clock)(std::time_t*);

    // True when a statement of this importance is certainly off; false
    // means "ask the library", not "on". Any thread; lock-free.
    bool refuses(const Importance& importance) const
    {
        // Acquire: a word seen open brings every change made before it.
        // The clock is read after the word, so that a second that comes
        // between the two is seen.
        const std::uint64_t open = word.load(std::memory_order_acquire);
        const std::time_t now = clock(nullptr);
        if (!(static_cast<std::uint32_t>(now) < static_cast<std::uint32_t>(open))) return false;
        return level_and_severity(importance) < (open >> 32);
    }

    static std::uint64_t level_and_severity(const Importance& importance)
    {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // One load where the two fields lie side by side.
        static_assert(offsetof(Importance, level) == 0 && offsetof(Importance, severity) == 4,
                      "level and severity make the importance's first word");
        std::uint64_t both;
        std::memcpy(&both, &importance, sizeof both);
        return both;
#else
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(importance.severity)) << 32) |
               static_cast<std::uint32_t>(importance.level);
#endif
    }
};

JOTWELL_API extern OffGate off_gate;

} // namespace Detail
} // namespace Jotwell

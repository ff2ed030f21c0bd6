// Keeping the statements' inline check (jotwell/off_gate.h) true: whoever
// changes what it rests on closes it, and the ordinary road of a statement
// that turned out off opens it again when it can prove it. The words of the
// check's earlier forms are kept here with the same facts, so that programs
// built against those headers go on deciding off statements in their own
// code.
#pragma once

#include <jotwell/export.h>
#include <jotwell/importance.h>

#include <atomic>
#include <cstdint>
#include <ctime>

namespace Jotwell {

class Logos;

namespace Detail {

// The word of the check's second form, which programs built against those
// headers still read: bits 0 to 31 hold floor (INT32_MIN while closed),
// bits 32 to 63 the second until which no re-reading is due (the closings
// while closed). Its clock is set before the first opening and read only
// after an open word was seen.
struct StatementGate {
    std::atomic<std::uint64_t> word;
    std::time_t (*clock)(std::time_t*);

    static constexpr std::uint32_t closed_floor = 0x80000000u;

    // The second form's check, for the library's tests.
    bool refuses(const Importance& importance) const
    {
        const std::uint64_t open = word.load(std::memory_order_acquire);
        if (importance.severity >= 3) return false;
        if (!(importance.level < static_cast<std::int32_t>(static_cast<std::uint32_t>(open)))) return false;
        return clock(nullptr) < static_cast<std::time_t>(open >> 32);
    }
};

JOTWELL_API extern StatementGate statement_gate;

// The word of the check's first form, which programs built against those
// headers still read: bits 32 to 63 hold floor + 2^31 (0 while closed),
// bits 0 to 31 the second until which no re-reading is due (the closings
// while closed). Kept with the same facts as the statement gate, so that
// those programs go on deciding off statements in their own code.
struct FirstOffGate {
    std::atomic<std::uint64_t> word;
    std::atomic<std::time_t (*)(std::time_t*)> clock;
    static constexpr std::uint32_t level_bias = 0x80000000u;
};

JOTWELL_API extern FirstOffGate off_gate;

} // namespace Detail

namespace OffGateKeeper {

// Closes the words. Call it after every change to a service's configuration
// record or re-reading, to its filter, to the echo flag or to the clock,
// once the change is visible. Any thread; lock-free, never waits.
void close();

// A service joins the ones the word speaks for at its creation, before any
// thread can route to it, and leaves before it is destroyed. Both close
// the word. Any thread.
void enlist(Logos* logos);
void leave(Logos* logos);

// Opens the words again if they are closed and every service can prove the
// facts it states; otherwise leaves it as it is. Cheap when nothing
// changed since the last attempt. Any thread; never waits for a lock.
void reopen();

// Closes the words if the host's wall clock was set back below the second
// they were opened in: the checks read that clock as it is, and would go on
// refusing until it came round to their second again. For the slower roads
// that run anyway (a record's once-a-second look); the checks never look.
// Any thread; lock-free, never waits.
void notice_wall_clock();

#if defined(JOTWELL_TEST_SEAMS)
// Replaces the host's wall clock that the checks read and the words are
// reckoned on (null: the host's own again), as a wall clock set back or
// forward shows; in the tests' build only, while no other thread states.
void replace_host_clock_for_test(std::time_t (*clock)(std::time_t*));
#endif

} // namespace OffGateKeeper
} // namespace Jotwell

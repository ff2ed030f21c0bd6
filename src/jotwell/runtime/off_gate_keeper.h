// Keeping the statements' inline check (jotwell/off_gate.h) true: whoever
// changes what it rests on closes it, and the ordinary road of a statement
// that turned out off opens it again when it can prove it.
#pragma once

#include <jotwell/export.h>

#include <atomic>
#include <cstdint>
#include <ctime>

namespace Jotwell {

class Logos;

namespace Detail {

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

} // namespace OffGateKeeper
} // namespace Jotwell

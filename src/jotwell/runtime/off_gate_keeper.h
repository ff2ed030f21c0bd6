// Keeping the statements' off gate (jotwell/off_gate.h) true: whoever
// changes what it rests on closes it, and the ordinary road of a statement
// that turned out off opens it again when it can prove it.
#pragma once

#include <ctime>

namespace Jotwell {

class Logos;

namespace OffGateKeeper {

// Closes the gate. Call it after every change to a service's configuration
// record or re-reading, to its filter, to the echo flag or to the clock,
// once the change is visible. Any thread; lock-free, never waits.
void close();

// A service joins the ones the gate speaks for at its creation, before any
// thread can route to it, and leaves before it is destroyed. Both close
// the gate. Any thread.
void enlist(Logos* logos);
void leave(Logos* logos);

// Opens the gate again if it is closed and every service can prove the
// facts it states; otherwise leaves it as it is. Cheap when nothing
// changed since the last attempt. Any thread; never waits for a lock.
void reopen();

// Closes the gate if the host's wall clock was set back below the second
// it was opened in: the gate reads that clock as it is, and would go on
// refusing until it came round to its second again. For the slower roads
// that run anyway (a record's once-a-second look); the gate never looks.
// Any thread; lock-free, never waits.
void notice_wall_clock();

#if defined(JOTWELL_TEST_SEAMS)
// Replaces the host's wall clock that the gate reads and is reckoned on
// (null: the host's own again), as a wall clock set back or
// forward shows; in the tests' build only, while no other thread states.
void replace_host_clock_for_test(std::time_t (*clock)(std::time_t*));
#endif

} // namespace OffGateKeeper
} // namespace Jotwell

// The process-wide objects of the library: created by its start, deleted
// by its stop, both of which run during static initialisation and
// finalisation, on one thread; in between they are only read.
#pragma once

#include <jotwell/kitbase/native.h>

#include <atomic>

namespace Jotwell {

class Logos;

namespace LibraryObjects {
// Read by every statement of every thread; written only by the start, the
// stop and tests.
extern std::atomic<Logos*> default_logos;
} // namespace LibraryObjects

struct LibraryState {
    // The start and the stop, with their echo lines.
    static void start();
    static void stop();

    // Start step: give the nine importance constants their values.
    static void set_importance_constants();

    // The thread-local slot whose per-thread value is the thread's
    // Context::Data*; null before the start and after the stop.
    static Kitbase::Native::Tls* tls_data();

    static bool started();

    // The process's default trace service; null before the start and
    // after the stop.
    static Logos* default_logos() { return LibraryObjects::default_logos.load(std::memory_order_acquire); }

#if defined(JOTWELL_TEST_SEAMS)
    // Puts logos in the default service's place and returns the one that
    // was there; the caller owns both. For tests, which want a fresh
    // service of their own; no statement may be in flight. Compiled only
    // into the tests.
    static Logos* replace_default_logos(Logos* logos)
    {
        return LibraryObjects::default_logos.exchange(logos, std::memory_order_acq_rel);
    }
#endif
};

} // namespace Jotwell

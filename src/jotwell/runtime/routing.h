// The road of a statement to its trace service, without the echo lines:
// for the statements decided by their service's summary, only while echo
// is off. The context code keeps the thread's hint equal to its context's
// routing (null without a context).
#pragma once

#include "jotwell/runtime/library_state.h"
#include "kitbase/native/os.h"

namespace Jotwell {

struct Routing {
    // The service the calling thread's statements go to: its context's,
    // else the default one; null outside the library's lifetime.
    static Logos* current()
    {
        Logos* fallback = LibraryState::default_logos();
        if (!fallback) return nullptr;
        Logos* routed = static_cast<Logos*>(Kitbase::Native::Os::thread_hint());
        return routed ? routed : fallback;
    }
};

} // namespace Jotwell

// The decision after the off gate, shared by plain statements and scopes'
// Open records: a statement refused by its service's summary, before the
// ordinary road.
#pragma once

#include "jotwell/env/env_flags.h"
#include "jotwell/runtime/logos.h"
#include "jotwell/runtime/off_gate_keeper.h"
#include "jotwell/runtime/routing.h"

#include <jotwell/importance.h>

namespace Jotwell {

// True when a statement of this importance on the calling thread is
// certainly off: outside the library's lifetime, or refused by its
// service's summary (which also lets the off gate open again). False means
// "take the ordinary road", which decides the same way; always false while
// echo is on, since the ordinary road writes the echo lines. Any thread.
// When it answers false with echo off, routed receives the service the
// thread is routed to, which the ordinary road may take instead of looking
// it up again.
inline bool refused_by_summary(const Importance& importance, Logos*& routed)
{
    if (EnvFlags::echo()) return false;
    Logos* logos = Routing::current();
    if (!logos) return true;
    if (!logos->refused_by_summary(importance)) {
        routed = logos;
        return false;
    }
    OffGateKeeper::reopen();
    return true;
}

// The same, for a caller that takes the ordinary road's routing whatever
// the answer.
inline bool refused_by_summary(const Importance& importance)
{
    Logos* routed = nullptr;
    return refused_by_summary(importance, routed);
}

} // namespace Jotwell

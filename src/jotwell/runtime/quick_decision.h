// The quick decision shared by plain statements and scopes' Open records,
// taken after the header's inline check and before the ordinary road.
#pragma once

#include "jotwell/env/env_flags.h"
#include "jotwell/runtime/logos.h"
#include "jotwell/runtime/off_gate_keeper.h"
#include "jotwell/runtime/routing.h"

#include <jotwell/importance.h>

namespace Jotwell {

// True when a statement of this importance on the calling thread is
// certainly off: outside the library's lifetime, or refused by its
// service's configuration without a copy of the record (which also lets
// the inline check open again). False means "take the ordinary road",
// which decides the same way; always false while echo is on, since the
// ordinary road writes the echo lines. Any thread.
inline bool quickly_off(const Importance& importance)
{
    if (EnvFlags::echo()) return false;
    Logos* logos = Routing::current();
    if (!logos) return true;
    if (!logos->quickly_refused(importance)) return false;
    OffGateKeeper::reopen();
    return true;
}

} // namespace Jotwell

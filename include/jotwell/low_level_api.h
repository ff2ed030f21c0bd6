// Calls across component boundaries: a program brackets an incoming call
// and an outgoing call with these functions so that the workflow position
// travels with the call, and optionally gets an Open/Close record pair for
// each call.
//
// Calling side:
//     Call sent = LowLevelAPI::current_call();     // send it with the request
//     LowLevelAPI::before_outgoing_call();
//     ... the call; the reply brings back the callee's Call ...
//     LowLevelAPI::after_outgoing_call(replied, user);
// Receiving side (any thread, any process):
//     LowLevelAPI::before_incoming_call(received, user);
//     ... handle it; reply with LowLevelAPI::current_call() ...
//     LowLevelAPI::after_incoming_call();
//
// A thread without a context gets one for the call, deleted again when its
// last call ends.
#pragma once

#include <jotwell/context.h>
#include <jotwell/export.h>
#include <jotwell/importance.h>

#include <cstdint>
#include <string>

namespace Jotwell {
namespace Context {
namespace LowLevelAPI {

// The part of a thread's context that travels with a call.
struct JOTWELL_API Call {
    Call() : major_tick(0), major_depth(0) {}

    std::uint32_t major_tick;
    std::uint32_t major_depth;
    Position root;
    Position caller;
    Position callee;
};

// The calling thread's Call: its context's five fields, or an empty Call
// when it has no context.
JOTWELL_API Call current_call();

// The call's fields continue on this thread; user becomes its user. The
// record variant writes an Open record: the first importance and text for
// an outermost call, the second for a call made inside another.
JOTWELL_API void before_incoming_call(const Call& call, const SubFields& user);
JOTWELL_API void before_incoming_call(const Call& call, const SubFields& user, const Importance& outer,
                                      const std::string& outer_text, const Importance& inner,
                                      const std::string& inner_text);
// Ends the incoming call (and writes its Close record, with the given
// importance and text in the record variant).
JOTWELL_API void after_incoming_call();
JOTWELL_API void after_incoming_call(const Importance& importance, const std::string& text);

// Starts an outgoing call; the record variant chooses as above (first:
// inside at most one incoming call and no outgoing one).
JOTWELL_API void before_outgoing_call();
JOTWELL_API void before_outgoing_call(const Importance& outer, const std::string& outer_text, const Importance& inner,
                                      const std::string& inner_text);
// Ends it with the fields the call brought back.
JOTWELL_API void after_outgoing_call(const Call& call, const SubFields& user);
JOTWELL_API void after_outgoing_call(const Call& call, const SubFields& user, const Importance& importance,
                                     const std::string& text);

// The thread's user actor, if the thread has a context.
JOTWELL_API void set_user(const SubFields& user);

} // namespace LowLevelAPI
} // namespace Context
} // namespace Jotwell

// Calls across component boundaries: the workflow fields travel with the
// call, and each call may write a record pair.
#include <jotwell/low_level_api.h>

#include "jotwell/runtime/context_install.h"

#include <jotwell/scopes.h>

namespace Jotwell {
namespace Context {
namespace LowLevelAPI {

namespace {

enum Kind : std::int32_t { Incoming = 0, Outgoing = 1 };

// install_context reports whether it made a new context. A context made here is marked so that
// finish removes it once its call stack is empty. Null means there is no context, and each caller
// then does nothing.
Data* context_for_call()
{
    bool created = false;
    Data* d = install_context(created);
    if (d && created) d->auto_installed = true;
    return d;
}

void take_fields(Data& d, const Call& call, const SubFields& user)
{
    d.major_tick = call.major_tick;
    d.major_depth = call.major_depth;
    d.root = call.root;
    d.caller = call.caller;
    d.callee = call.callee;
    d.user = user;
    // The minor tick restarts at 0 for each set of fields taken from a call.
    d.minor_tick = 0;
}

void push(Data& d, Kind kind, RecordPair* pair)
{
    // The entry keeps the minor depth in force now, which pop restores.
    d.calls.push_back(CallEntry{kind, static_cast<std::int32_t>(d.minor_depth), pair});
    if (kind == Incoming)
        ++d.incoming;
    else
        ++d.outgoing;
}

// Ends the last call, whatever its kind: an end without a beginning, or of
// the other kind, must leave the context consistent, so the counter of the
// entry's own kind goes down, and never below zero.
void pop(Data& d)
{
    if (d.calls.empty()) return;
    CallEntry last = d.calls.back();
    d.minor_depth = static_cast<std::uint32_t>(last.saved_minor_depth);
    std::uint16_t& count = last.kind == Incoming ? d.incoming : d.outgoing;
    if (count > 0) --count;
    d.calls.pop_back();
    delete last.pair; // its Close record, after the depth was restored
}

void finish(Data& d)
{
    // Only a context these calls installed is removed, and only once no call is still open.
    if (d.auto_installed && d.calls.empty()) uninstall_data();
}

void change_last(Data& d, const Importance& importance, const std::string& text)
{
    // Entries pushed without a pair (the plain overloads) ignore the change.
    if (!d.calls.empty() && d.calls.back().pair) d.calls.back().pair->change(importance, text);
}

} // namespace

// Reads the current context without installing one; with none, the call keeps its default fields.
Call current_call()
{
    Call call;
    if (const Data* d = get_data()) {
        call.major_tick = d->major_tick;
        call.major_depth = d->major_depth;
        call.root = d->root;
        call.caller = d->caller;
        call.callee = d->callee;
    }
    return call;
}

void before_incoming_call(const Call& call, const SubFields& user)
{
    Data* d = context_for_call();
    if (!d) return;
    take_fields(*d, call, user);
    d->minor_depth = 0;
    push(*d, Incoming, nullptr);
}

void before_incoming_call(const Call& call, const SubFields& user, const Importance& outer,
                          const std::string& outer_text, const Importance& inner, const std::string& inner_text)
{
    Data* d = context_for_call();
    if (!d) return;
    take_fields(*d, call, user);
    d->minor_depth = 0;
    // No call open yet (0 incoming, 0 outgoing): the outer importance and text. Any open call: the
    // inner ones.
    const bool outermost = d->incoming == 0 && d->outgoing == 0;
    RecordPair* pair = outermost ? new RecordPair(outer, outer_text) : new RecordPair(inner, inner_text);
    push(*d, Incoming, pair);
}

void after_incoming_call()
{
    // The after-calls never install a context: without one there is no call to end.
    Data* d = get_data();
    if (!d) return;
    pop(*d);
    finish(*d);
}

void after_incoming_call(const Importance& importance, const std::string& text)
{
    Data* d = get_data();
    if (!d) return;
    change_last(*d, importance, text);
    pop(*d);
    finish(*d);
}

void before_outgoing_call()
{
    Data* d = context_for_call();
    if (!d) return;
    push(*d, Outgoing, nullptr);
}

void before_outgoing_call(const Importance& outer, const std::string& outer_text, const Importance& inner,
                          const std::string& inner_text)
{
    Data* d = context_for_call();
    if (!d) return;
    // An outgoing call made inside at most one incoming call still counts as outermost. For
    // example, 1 incoming and 0 outgoing takes the outer text, while 2 incoming takes the inner.
    const bool outermost = d->incoming <= 1 && d->outgoing == 0;
    RecordPair* pair = outermost ? new RecordPair(outer, outer_text) : new RecordPair(inner, inner_text);
    push(*d, Outgoing, pair);
}

void after_outgoing_call(const Call& call, const SubFields& user)
{
    Data* d = get_data();
    if (!d) return;
    // The fields returned with the call are taken before the entry is popped, so its pair's Close
    // is written after them.
    take_fields(*d, call, user);
    pop(*d);
    finish(*d);
}

void after_outgoing_call(const Call& call, const SubFields& user, const Importance& importance, const std::string& text)
{
    Data* d = get_data();
    if (!d) return;
    take_fields(*d, call, user);
    // Changed before pop, whose delete writes the Close record with the new importance and text.
    change_last(*d, importance, text);
    pop(*d);
    finish(*d);
}

void set_user(const SubFields& user)
{
    // Changes only an existing context; never installs one.
    if (Data* d = get_data()) d->user = user;
}

} // namespace LowLevelAPI
} // namespace Context
} // namespace Jotwell

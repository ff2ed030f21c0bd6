// Giving a thread a context outside a WithContext scope: the low-level
// calls make one that lives until the thread's last call ends. And finding
// the thread's context from inside the library.
#pragma once

#include "kitbase/native/os.h"

namespace Jotwell {
namespace Context {

class Data;

// The thread's context, made now if it had none (created tells). Null
// outside the library's lifetime. Writes install_data's echo lines; throws
// Kitbase::Native::CannotSetTls when the slot refuses the new context.
Data* install_context(bool& created);

// The calling thread's context, or null: get_data() without its echo line.
Data* current_data();

// True while d is the calling thread's context: what ends a scope asks it
// before it touches the context the scope began in, which the program may
// have deleted (uninstall_data) meanwhile. Kept in a per-thread pointer of
// its own, so that it costs a load, not a slot's look-up.
inline bool still_current(const Data* d) { return d && Kitbase::Native::Os::thread_mark() == d; }

} // namespace Context
} // namespace Jotwell

// Giving a thread a context outside a WithContext scope: the low-level
// calls make one that lives until the thread's last call ends. And finding
// the thread's context from inside the library.
#pragma once

namespace Jotwell {
namespace Context {

class Data;

// The thread's context, made now if it had none (created tells). Null
// outside the library's lifetime. Writes install_data's echo lines; throws
// Kitbase::Native::CannotSetTls when the slot refuses the new context.
Data* install_context(bool& created);

// The calling thread's context, or null: get_data() without its echo line.
// What ends a scope compares it with the context the scope began in, which
// the program may have deleted (uninstall_data) in the meantime.
Data* current_data();

} // namespace Context
} // namespace Jotwell

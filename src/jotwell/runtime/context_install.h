// Giving a thread a context outside a WithContext scope: the low-level
// calls make one that lives until the thread's last call ends.
#pragma once

namespace Jotwell {
namespace Context {

class Data;

// The thread's context, made now if it had none (created tells). Null
// outside the library's lifetime. Writes install_data's echo lines; throws
// Kitbase::Native::CannotSetTls when the slot refuses the new context.
Data* install_context(bool& created);

} // namespace Context
} // namespace Jotwell

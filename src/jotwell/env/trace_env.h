// The library's own environment variables, VX_TRACE_ followed by a key,
// and the environment as the configuration language's getenv sees it.
// A process started with raised rights (set-user-ID or set-group-ID) is
// not steered by its caller's environment: there every variable counts as
// unset, as the C library's secure_getenv has it.
#pragma once

#include <string>

namespace Jotwell {
namespace TraceEnv {

// VX_TRACE_<key> when set (even to the empty text), else fallback.
std::string get(const std::string& key, const std::string& fallback);

// Any variable, for a configuration text: its value, or the empty text
// when unset.
std::string any(const std::string& name);

} // namespace TraceEnv
} // namespace Jotwell

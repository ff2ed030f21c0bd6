// A duration's printed form without a stream, for writers that own a
// stream in its default state and format many durations (the Close
// records of scopes). Not exported.
#pragma once

#include <jotwell/simpletime.h>

#include <cstddef>

namespace SimpleTime {

// Writes what operator<<(std::ostream&, const Duration&) writes on a
// stream in its default state (no flags, precision 6, the classic locale)
// into out, at most size characters (64 always suffice); returns how many.
std::size_t duration_text(const Duration& v, char* out, std::size_t size);

} // namespace SimpleTime

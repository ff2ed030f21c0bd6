// The clock that lengths of time are measured on, and the process clock's
// start and stop. Not exported.
#pragma once

#include <jotwell/simpletime.h>

#include <cstdint>

namespace SimpleTime {

// The time on a clock that only moves forward, from an origin of its own:
// what periods and "has time passed" are measured on, so that a wall clock
// set back (or forward) neither holds them up nor cuts them short. Only
// differences of two readings mean anything.
Duration steady_now();
// Whole seconds of steady_now from the cheapest clock: the host's coarse
// one, which may lag steady_now by up to a tick.
std::int64_t coarse_steady_seconds();

// Puts the host's clock in place as the process clock, and takes it away;
// for SimpleTimeInitExit.
void start_process_clock();
void stop_process_clock();

} // namespace SimpleTime

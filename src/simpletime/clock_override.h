// Replacing the process clock, so that tests can move time at will: a
// rotation after a millisecond, a configuration file due again after a
// minute, a wall clock set back an hour, without sleeping. Only the tests'
// build of the library has it (src/simpletime/clock.cpp compiled with
// JOTWELL_TEST_SEAMS); the shipped one reads the host's clocks and nothing
// else. Not exported.
#pragma once

#include "simpletime/steady_clock.h"

#if defined(JOTWELL_TEST_SEAMS)

#include <atomic>

namespace SimpleTime {

class ManualClock;

// Makes clock() return *replacement until the next call; null restores the
// real clock. The replacement must outlive its use. Returns the previous
// replacement, or null. While a replacement is in place, steady_now is a
// ManualClock's steady time, or the replacement's now() for a clock of
// another kind, and coarse_steady_seconds that time less the lag set
// below, so that code which trusts the cheap clock meets one that lags, as
// the host's does.
const Clock* replace_clock(const Clock* replacement);

namespace ClockOverride {
extern std::atomic<const Clock*> replacement;
// Called by replace_clock once the new clock is in place, for code that
// reads the host's clock directly and must stop trusting it; null for
// none.
extern std::atomic<void (*)()> on_replace;
} // namespace ClockOverride

// Sets how far coarse_steady_seconds lags a replaced clock; zero at first.
// A negative lag is zero.
void set_coarse_lag(const Duration& lag);

// A clock that stands still until moved; starts at the real time. It has
// two faces, as a host has: the wall clock (now()) and the steady clock
// (steady()), which move together while time passes, and apart when the
// wall clock is set.
class ManualClock : public Clock {
public:
    ManualClock();
    PhysicalTime now() const override { return now_; }
    // Time passes: both clocks move on by d.
    void advance(const Duration& d)
    {
        now_ += d;
        steady_ += d;
    }
    // The wall clock is set, as an operator or a time service may: the
    // steady clock stays where it is.
    void set(const PhysicalTime& t) { now_ = t; }
    void step(const Duration& d) { now_ += d; }

    Duration steady() const { return steady_; }
    void set_steady(const Duration& d) { steady_ = d; }

private:
    PhysicalTime now_;
    Duration steady_;
};

} // namespace SimpleTime

#endif

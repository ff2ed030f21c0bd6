// Replacing the process clock, so that tests can move time at will: a
// rotation after a millisecond, a configuration file due again after a
// minute, without sleeping. Not exported.
#pragma once

#include <jotwell/simpletime.h>

#include <atomic>
#include <cstdint>

namespace SimpleTime {

// Makes clock() return *replacement until the next call; null restores the
// real clock. The replacement must outlive its use. Returns the previous
// replacement, or null.
const Clock* replace_clock(const Clock* replacement);

namespace ClockOverride {
extern std::atomic<const Clock*> replacement;
// How far coarse_seconds lags a replacement, in milliseconds.
extern std::atomic<double> coarse_lag_ms;
// Called by replace_clock once the new clock is in place, for code that
// reads the host's clock directly and must stop trusting it; null for
// none.
extern std::atomic<void (*)()> on_replace;
} // namespace ClockOverride

// Whole seconds since the epoch from the cheapest clock: the host's coarse
// clock, which may lag clock() by up to a tick. While a replacement is in
// place, the replacement's time less the lag set below, so that code which
// trusts the cheap clock meets one that lags, as the host's does.
std::int64_t coarse_seconds();
// Sets how far coarse_seconds lags a replaced clock; zero at first. A
// negative lag is zero.
void set_coarse_lag(const Duration& lag);

// A clock that stands still until moved; starts at the real time.
class ManualClock : public Clock {
public:
    ManualClock();
    PhysicalTime now() const override { return now_; }
    void advance(const Duration& d) { now_ += d; }
    void set(const PhysicalTime& t) { now_ = t; }

private:
    PhysicalTime now_;
};

} // namespace SimpleTime

// Replacing the process clock, so that tests can move time at will: a
// rotation after a millisecond, a configuration file due again after a
// minute, without sleeping. Not exported.
#pragma once

#include <jotwell/simpletime.h>

#include <atomic>

namespace SimpleTime {

// Makes clock() return *replacement until the next call; null restores the
// real clock. The replacement must outlive its use. Returns the previous
// replacement, or null.
const Clock* replace_clock(const Clock* replacement);

namespace ClockOverride {
extern std::atomic<const Clock*> replacement;
} // namespace ClockOverride

// True while a replacement is in place. Code that keeps time with a
// cheaper source of its own checks this, so that it follows the test's
// clock instead.
inline bool clock_replaced() { return ClockOverride::replacement.load(std::memory_order_relaxed) != nullptr; }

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

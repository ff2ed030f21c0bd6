// The process clock and the steady clock. Compiled twice: as shipped, where
// they are the host's clocks, and with JOTWELL_TEST_SEAMS for the tests,
// where a replacement put in place by replace_clock stands in for them.
#include <jotwell/simpletime.h>

#include "kitbase/native/os.h"
#include "simpletime/clock_override.h"

#include <atomic>
#include <cmath>
#include <cstdint>

namespace SimpleTime {

namespace {

class NativeClockImpl : public Clock {
public:
    PhysicalTime now() const override
    {
        std::int64_t seconds = 0;
        int milliseconds = 0;
        Kitbase::Native::Os::wall_clock(seconds, milliseconds);
        PhysicalTime p;
        p += (static_cast<double>(seconds) * 1000.0 + milliseconds) * Millisecond;
        return p;
    }
};

std::atomic<const Clock*> process_clock{nullptr};

} // namespace

void start_process_clock()
{
    // Kept, not deleted, by the stop: a thread still running then may be
    // reading the time.
    static const Clock* const native = new NativeClockImpl;
    process_clock.store(native, std::memory_order_release);
}

void stop_process_clock() { process_clock.store(nullptr, std::memory_order_release); }

#if defined(JOTWELL_TEST_SEAMS)

std::atomic<const Clock*> ClockOverride::replacement{nullptr};

std::atomic<void (*)()> ClockOverride::on_replace{nullptr};

namespace {

// The replacement when it is a ManualClock, whose steady time steady_now
// reads; null otherwise.
std::atomic<const ManualClock*> manual_replacement{nullptr};
// How far coarse_steady_seconds lags a replacement, in milliseconds.
std::atomic<double> coarse_lag_ms{0.0};

// The steady milliseconds of a replacement.
double replaced_steady_ms(const Clock& replacement)
{
    if (const ManualClock* manual = manual_replacement.load(std::memory_order_acquire))
        if (manual == &replacement) return manual->steady() / Duration::Millisecond;
    return (replacement.now() - PhysicalTime()) / Duration::Millisecond;
}

} // namespace

const Clock* replace_clock(const Clock* replacement)
{
    manual_replacement.store(dynamic_cast<const ManualClock*>(replacement), std::memory_order_release);
    const Clock* previous = ClockOverride::replacement.exchange(replacement);
    if (void (*listener)() = ClockOverride::on_replace.load()) listener();
    return previous;
}

void set_coarse_lag(const Duration& lag)
{
    const double ms = lag / Duration::Millisecond;
    coarse_lag_ms.store(ms > 0.0 ? ms : 0.0, std::memory_order_relaxed);
}

ManualClock::ManualClock()
    : now_(NativeClockImpl().now()), steady_(Duration::Millisecond * Kitbase::Native::Os::steady_ms())
{
}

Duration steady_now()
{
    const Clock* replacement = ClockOverride::replacement.load(std::memory_order_acquire);
    const double ms = replacement ? replaced_steady_ms(*replacement) : Kitbase::Native::Os::steady_ms();
    return Duration::Millisecond * ms;
}

std::int64_t coarse_steady_seconds()
{
    const Clock* replacement = ClockOverride::replacement.load(std::memory_order_acquire);
    if (!replacement) return Kitbase::Native::Os::coarse_steady_seconds();
    const double ms = replaced_steady_ms(*replacement) - coarse_lag_ms.load(std::memory_order_relaxed);
    return static_cast<std::int64_t>(std::floor(ms / 1000.0));
}

#else

Duration steady_now() { return Duration::Millisecond * Kitbase::Native::Os::steady_ms(); }

std::int64_t coarse_steady_seconds() { return Kitbase::Native::Os::coarse_steady_seconds(); }

#endif

const Clock& clock()
{
#if defined(JOTWELL_TEST_SEAMS)
    if (const Clock* replacement = ClockOverride::replacement.load(std::memory_order_acquire)) return *replacement;
#endif
    if (const Clock* c = process_clock.load(std::memory_order_acquire)) return *c;
    // Outside the library's lifetime, a clock of the same kind keeps
    // callers safe; it has no state to go stale. Never destroyed: threads
    // still running at the process's end may ask for the time after the
    // static objects are gone.
    static const Clock* const fallback = new NativeClockImpl;
    return *fallback;
}

} // namespace SimpleTime

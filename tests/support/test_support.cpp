// The bodies of the helpers that reach into the library.
#include "test_support.h"

#include "jotwell/env/env_flags.h"
#include "kitbase/native/os.h"

#include <cmath>

namespace test_support {

std::filesystem::path host(const std::string& library_path)
{
    return std::filesystem::path(Kitbase::Native::Os::host_path(library_path));
}

Flags::Flags(const Values& values)
{
    // Each name gets the VX_TRACE_ prefix, and a ScopedEnv per variable restores it when vars_ is
    // cleared; the flags are reloaded once, after every variable is set.
    for (const auto& v : values) vars_.emplace_back(new ScopedEnv("VX_TRACE_" + v.first, v.second));
    Jotwell::EnvFlags::reload_for_test();
}

Flags::~Flags()
{
    // Putting the variables back before reloading makes the flags read their earlier values again.
    vars_.clear();
    Jotwell::EnvFlags::reload_for_test();
}

StoppedClock::StoppedClock() { SimpleTime::replace_clock(&clock_); }

StoppedClock::~StoppedClock()
{
    SimpleTime::set_coarse_lag(SimpleTime::Duration::Zero);
    SimpleTime::replace_clock(nullptr);
}

void StoppedClock::just_after_a_second(const SimpleTime::Duration& after, const SimpleTime::Duration& lag)
{
    const SimpleTime::PhysicalTime epoch;
    const double ms = (clock_.now() - epoch) / SimpleTime::Duration::Millisecond;
    SimpleTime::PhysicalTime t = epoch;
    // Moves to the next whole second strictly after now: at 2500 ms, floor(2.5) + 1 gives 3 s, and
    // at exactly 2000 ms it also gives 3 s.
    t += SimpleTime::Duration::Second * (std::floor(ms / 1000.0) + 1.0);
    t += after;
    clock_.set(t);
    SimpleTime::set_coarse_lag(lag);
}

} // namespace test_support

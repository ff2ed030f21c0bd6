// Helpers shared by the tests and the benchmarks, compiled once into
// jotwell_test_support: besides test_files.h's, library-form paths, the
// library's VX_TRACE_ flags switched for a scope and a stopped clock.
#pragma once

#include "simpletime/clock_override.h"
#include "test_files.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace test_support {

// The host's form of a library path.
std::filesystem::path host(const std::string& library_path);

#if !defined(_WIN32)
// Lowers the process's file size limit for a scope (POSIX only: Windows
// has no such limit).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        struct rlimit low = old_;
        low.rlim_cur = bytes;
        lowered_ = ::setrlimit(RLIMIT_FSIZE, &low) == 0;
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False when the limit could not be set.
    bool lowered() const { return lowered_; }

private:
    struct rlimit old_;
    bool lowered_;
};
#endif

// Switches the library's VX_TRACE_ flags for a scope: the variables are set
// (or, with a null value, removed) and the flags read again; at the end
// both go back to what they were.
class Flags {
public:
    using Values = std::vector<std::pair<std::string, const char*>>;

    explicit Flags(const Values& values);
    ~Flags();
    Flags(const Flags&) = delete;
    Flags& operator=(const Flags&) = delete;

private:
    std::vector<std::unique_ptr<ScopedEnv>> vars_;
};

// Echo lines on for a scope.
class EchoOn : public Flags {
public:
    EchoOn() : Flags(Values{{"ECHO", "1"}}) {}
};

// Stands the process clock still for a scope; the test moves it by hand,
// so that rotations, "keep long" and re-reading periods are decided
// without sleeping. Only the thread that moves it may read it meanwhile.
class StoppedClock {
public:
    StoppedClock();
    ~StoppedClock();
    StoppedClock(const StoppedClock&) = delete;
    StoppedClock& operator=(const StoppedClock&) = delete;

    void advance(const SimpleTime::Duration& d) { clock_.advance(d); }
    void tick() { advance(SimpleTime::Duration::Millisecond); }
    SimpleTime::ManualClock& clock() { return clock_; }
    // Puts the clock just after the start of a whole second, with the cheap
    // clock (SimpleTime::coarse_seconds) lagging by lag, so that the cheap
    // clock still shows the second before: the moment a host's coarse
    // clock shows just after each second boundary.
    void just_after_a_second(const SimpleTime::Duration& after, const SimpleTime::Duration& lag);

private:
    SimpleTime::ManualClock clock_;
};

} // namespace test_support

// The stop probe's first unit (linked before the library's archive): its
// static object ends after the library has stopped and says so, so that
// the test can tell that nothing was written after the stop.
#include "jotwell/runtime/library_state.h"

#include <cstdio>

namespace {

struct AfterStop {
    ~AfterStop()
    {
        std::printf("after stop: library started=%d\n", Jotwell::LibraryState::started() ? 1 : 0);
        std::fflush(stdout);
    }
} after_stop;

} // namespace

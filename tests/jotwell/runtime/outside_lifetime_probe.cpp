// Statements and administration calls made from a unit that does not hold
// the library's start/stop object, by a static object constructed before
// the library starts and destroyed after it stops (this unit is linked
// first, with the library's archive last). They must neither crash nor
// write. Prints whether the library had started, so the test knows the
// calls really ran outside its lifetime.
#include <jotwell/admin.h>
#include <jotwell/printf.h>

#include "jotwell/runtime/library_state.h"

#include <cstdio>

namespace {

void state(const char* when)
{
    const int started = Jotwell::LibraryState::started() ? 1 : 0;
    std::printf("%s: library started=%d\n", when, started);
    std::fflush(stdout);
    Jotwell::Admin::active(true);
    Jotwell::Printf{Jotwell::Assert}("outside(started=%d) %s", started, when);
    Jotwell::Printf{Jotwell::Assert}(static_cast<const char*>(nullptr));
    std::printf("%s: name='%s'\n", when, Jotwell::Admin::name().c_str());
}

struct Outside {
    Outside() { state("constructor"); }
    ~Outside() { state("destructor"); }
} outside;

} // namespace

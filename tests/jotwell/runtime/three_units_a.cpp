// One of three units that each hold the library's start/stop object. Its
// static object states statements before main and after it.
#include <jotwell/jotwell.h>

namespace {
struct StatesAroundMain {
    StatesAroundMain() { Jotwell::Printf{Jotwell::Assert}("from a static constructor"); }
    ~StatesAroundMain() { Jotwell::Printf{Jotwell::Assert}("from a static destructor"); }
} states_around_main;
} // namespace

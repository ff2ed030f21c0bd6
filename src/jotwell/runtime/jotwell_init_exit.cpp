// The start/stop counter: the first JotwellInitExit of the process starts
// the library, the last one's end stops it.
#include <jotwell/jotwell_init_exit.h>

#include "jotwell/runtime/library_state.h"

namespace Jotwell {

namespace {
int live_instances = 0;
} // namespace

void JotwellInitExit::init() { LibraryState::start(); }
void JotwellInitExit::exit() { LibraryState::stop(); }

JotwellInitExit::JotwellInitExit()
{
    Jotwell_load_env_vars();
    if (live_instances++ == 0) init();
}

JotwellInitExit::~JotwellInitExit()
{
    if (--live_instances == 0) exit();
}

} // namespace Jotwell

// Reading the four VX_TRACE_ flags, and the echo line's head.
#include "jotwell/env/env_flags.h"

#include "jotwell/env/echo.h"
#include "jotwell/env/trace_env.h"

#include <jotwell/jotwell_init_exit.h>
#include <jotwell/kitbase/portable.h>

#if defined(JOTWELL_TEST_SEAMS)
// The tests' re-read closes the statements' off gate.
#include "jotwell/runtime/off_gate_keeper.h"
#endif

namespace Jotwell {

namespace {

bool flags_read = false;
bool debug_flag = false;
bool to_screen_flag = false;
bool xml_flag = false;

// Exactly the one-character text "1" is true; unset, empty and anything
// else is false.
bool read_flag(const char* name) { return TraceEnv::get(name, std::string()) == "1"; }

void read_all()
{
    EnvFlags::echo_value = read_flag("ECHO");
    debug_flag = read_flag("DEBUG");
    to_screen_flag = read_flag("TO_SCREEN");
    xml_flag = read_flag("XML");
    flags_read = true;
    JOTWELL_ECHO(145, "Jotwell_load_env_vars ()"
                          << ", ECHO=" << EnvFlags::echo_value << ", DEBUG=" << debug_flag
                          << ", TO_SCREEN=" << to_screen_flag << ", XML=" << xml_flag);
}

} // namespace

void Jotwell_load_env_vars()
{
    if (flags_read) return;
    read_all();
}

namespace EnvFlags {

bool echo_value = false;
bool debug() { return debug_flag; }
bool to_screen() { return to_screen_flag; }
bool xml() { return xml_flag; }
#if defined(JOTWELL_TEST_SEAMS)
void reload_for_test()
{
    read_all();
    // Statements decided in their callers' code must now write echo lines.
    OffGateKeeper::close();
}
#endif

} // namespace EnvFlags

} // namespace Jotwell

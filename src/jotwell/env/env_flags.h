// The four process-wide flags read from the environment once, by the first
// JotwellInitExit; false until then.
#pragma once

namespace Jotwell {
namespace EnvFlags {

// VX_TRACE_ECHO: write echo lines. Read by every statement, hence inline.
extern bool echo_value;
inline bool echo() { return echo_value; }
bool debug();     // VX_TRACE_DEBUG
bool to_screen(); // VX_TRACE_TO_SCREEN: records go to standard output
bool xml();       // VX_TRACE_XML: the default log extension is "xml"

#if defined(JOTWELL_TEST_SEAMS)
// Reads the flags again, ignoring the read-once marker. Only in the tests'
// build of the library.
void reload_for_test();
#endif

} // namespace EnvFlags
} // namespace Jotwell

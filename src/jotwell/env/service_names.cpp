// Resolving a trace service's names from the environment and defaults.
#include "jotwell/env/service_names.h"

#include "jotwell/env/env_flags.h"
#include "jotwell/env/trace_env.h"

#include <jotwell/kitbase/portable.h>

namespace Jotwell {
namespace ServiceNames {

// Each resolver takes the caller's value first, then a VX_TRACE_ variable read through TraceEnv,
// then a built-in default. Under raised rights TraceEnv reports every variable unset, so only the
// given value and the defaults apply there.
std::string name(const std::string& given)
{
    if (!given.empty()) return given;
    std::string n = TraceEnv::get("NAME", std::string());
    if (n.empty()) n = Kitbase::Portable::Process().name();
    if (n.empty()) n = "Jotwell";
    return n;
}

std::string default_logext() { return EnvFlags::xml() ? "xml" : "log"; }

std::string logext(const std::string& given)
{
    if (given == "log" || given == "xml") return given;
    return default_logext();
}

// An empty VX_TRACE_LOGDIR is returned as it is, and in_directory then reads it as the working
// directory.
std::string env_logdir() { return TraceEnv::get("LOGDIR", "."); }
std::string env_configdir() { return TraceEnv::get("CONFIGDIR", "."); }

std::string config_file(const std::string& given, const std::string& name, const std::string& configdir)
{
    if (!given.empty()) return given;
    const std::string file = TraceEnv::get("CONFIGFILE", std::string());
    if (!file.empty()) return file;
    // With name "app" and configdir "." this joins app_trace.ini onto "." through Pathname.
    return in_directory(configdir, name + "_trace.ini");
}

std::string in_directory(const std::string& dir, const std::string& file)
{
    if (dir.empty()) return file;
    return Kitbase::Portable::Pathname(Kitbase::Portable::Pathname(dir), file).as_file();
}

} // namespace ServiceNames
} // namespace Jotwell

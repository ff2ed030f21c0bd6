// Reading the environment, unless the process runs with raised rights.
#include "jotwell/env/trace_env.h"

#include "kitbase/native/os.h"

#include <jotwell/kitbase/portable.h>

namespace Jotwell {
namespace TraceEnv {

std::string get(const std::string& key, const std::string& fallback)
{
    if (Kitbase::Native::Os::raised_rights()) return fallback;
    return Kitbase::Portable::getenv("VX_TRACE_" + key, fallback);
}

std::string any(const std::string& name)
{
    if (Kitbase::Native::Os::raised_rights()) return std::string();
    return Kitbase::Portable::getenv(name, std::string());
}

} // namespace TraceEnv
} // namespace Jotwell

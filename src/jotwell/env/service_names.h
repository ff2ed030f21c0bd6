// How a trace service's names are resolved when the program gives none:
// from the VX_TRACE_ environment variables, else from defaults. The trace
// service, its log files and the one-argument Config::parse all resolve
// them here, so they always agree.
#pragma once

#include <string>

namespace Jotwell {
namespace ServiceNames {

// given if not empty; else VX_TRACE_NAME if not empty; else the process
// name if not empty; else "Jotwell".
std::string name(const std::string& given);

// "log" or "xml" when given is exactly one of them; anything else (the
// empty text and "LOG" included) gives the default extension.
std::string logext(const std::string& given);
// "xml" when the VX_TRACE_XML flag is on, else "log".
std::string default_logext();

// VX_TRACE_LOGDIR when set, even to the empty text; else ".".
std::string env_logdir();
// VX_TRACE_CONFIGDIR when set, even to the empty text; else ".".
std::string env_configdir();

// given if not empty; else VX_TRACE_CONFIGFILE if not empty; else
// name + "_trace.ini" in configdir.
std::string config_file(const std::string& given, const std::string& name, const std::string& configdir);

// file in dir, in the library's path form. An empty dir means the working
// directory, so the result is file alone (joining would put it at the
// filesystem's root).
std::string in_directory(const std::string& dir, const std::string& file);

} // namespace ServiceNames
} // namespace Jotwell

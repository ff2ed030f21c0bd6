// A trace service's names and its log-file factory.
#include "jotwell/runtime/logos_info.h"

#include "jotwell/env/service_names.h"
#include "jotwell/logfile/log_file_log.h"
#include "jotwell/logfile/log_file_xml.h"

namespace Jotwell {

// Steps run in dependency order. Each directory's environment value is read before its setter,
// which falls back on it. The resolved name is set before the configuration name derived from it.
LogosInfo::LogosInfo(const std::string& name, const std::string& logext, const std::string& logdir,
                     const std::string& configfile)
    : name_(ServiceNames::name(name))
{
    set_logext(logext);
    // Must be read before set_logdir, which uses it whenever the given directory is empty.
    logdir_.env = ServiceNames::env_logdir();
    set_logdir(logdir);
    config_name_ = ServiceNames::name(name_);
    configdir_.env = ServiceNames::env_configdir();
    // The program never gives a configuration directory, so the environment's value is always the
    // one in force; set_configfile reads it together with config_name_.
    configdir_.effective = configdir_.env;
    set_configfile(configfile);
}

void LogosInfo::set_logext(const std::string& logext)
{
    logext_ = ServiceNames::logext(logext);
    // Only the resolved extension "xml" chooses XML log files; any other gets the plain log-file
    // factory.
    if (logext_ == "xml")
        factory_.reset(new LogFileExtFactory<LogFileXml>);
    else
        factory_.reset(new LogFileExtFactory<LogFileLog>);
}

void LogosInfo::set_logdir(const std::string& logdir) { logdir_.effective = logdir.empty() ? logdir_.env : logdir; }

void LogosInfo::set_configfile(const std::string& configfile)
{
    configfile_ = ServiceNames::config_file(configfile, config_name_, configdir_.effective);
}

} // namespace Jotwell

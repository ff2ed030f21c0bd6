// Config::parse: runs a configuration text against a record.
#include <jotwell/config.h>

#include "jotwell/config/config_lexer.h"
#include "jotwell/config/config_rehearsal.h"
#include "jotwell/env/service_names.h"
#include "kitbase/native/os.h"

#include <istream>

namespace Jotwell {

namespace {

bool run_text(Config& record, std::istream& in, const std::string& name, const std::string& log_dir,
              const std::string& config_file, ConfigRehearsal* rehearsal)
{
    // The text edits a copy; the record sees the copy only if all of it ran.
    // Its output (messages, files it writes) is not a point where the
    // thread may be cancelled half way, nor a broken pipe that ends the
    // process.
    const Kitbase::Native::Os::NoCancel no_cancel;
    const Kitbase::Native::Os::NoBrokenPipe no_broken_pipe;
    Config working(record);
    try {
        ConfigLexer run(&working, name, log_dir, config_file, in);
        run.rehearse(rehearsal);
        const int status = config_parse(run);
        if (status != 0 || in.bad()) run.report_here("wrong syntax");
    } catch (const ConfigLexer::Error&) {
        return false;
    }
    record = working;
    return true;
}

} // namespace

bool Config::parse(std::istream& in, const std::string& name, const std::string& log_dir,
                   const std::string& config_file)
{
    return run_text(*this, in, name, log_dir, config_file, nullptr);
}

bool rehearse_config(Config& record, std::istream& in, const std::string& name, const std::string& log_dir,
                     const std::string& config_file, ConfigRehearsal& rehearsal)
{
    return run_text(record, in, name, log_dir, config_file, &rehearsal);
}

bool Config::parse(std::istream& in)
{
    const std::string name = ServiceNames::name(std::string());
    return parse(in, name, ServiceNames::env_logdir(),
                 ServiceNames::config_file(std::string(), name, ServiceNames::env_configdir()));
}

} // namespace Jotwell

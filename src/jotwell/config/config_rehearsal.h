// ConfigRehearsal: a run of a configuration text that acts on nothing but
// its record. Where a run would start a command (system) or open a file
// (output_file, error_file) it tells the rehearsal instead, and the lines
// it would write into such a file go to the rehearsal too; text for the
// standard streams is written as in any run. jotwell-config-check uses it
// to vet a text received from elsewhere without running it.
#pragma once

#include <jotwell/config.h>

#include <istream>
#include <string>

namespace Jotwell {

class ConfigRehearsal {
public:
    virtual ~ConfigRehearsal() {}
    // system(command), not run.
    virtual void would_run(const std::string& command) = 0;
    // output_file or error_file (destination) set to path, not opened.
    virtual void would_open(const char* destination, const std::string& path) = 0;
    // One line (without its line end) the run would write into path; the
    // text a run leaves without a line end in a file comes last, alone.
    virtual void would_write(const std::string& path, const std::string& line) = 0;
};

// Runs the text from in against record as Config::parse does, telling
// rehearsal what it would do outside the record instead of doing it.
// True when the whole text ran (record then holds its result).
bool rehearse_config(Config& record, std::istream& in, const std::string& name, const std::string& log_dir,
                     const std::string& config_file, ConfigRehearsal& rehearsal);

} // namespace Jotwell

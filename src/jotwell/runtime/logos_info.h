// LogosInfo: the four names of one trace service (its name, log extension,
// log directory and configuration file) and the log-file factory that the
// extension chooses. Names the program leaves empty come from the
// environment and the defaults.
//
// Not thread-safe: its owner reads and changes it under its statement lock.
#pragma once

#include "jotwell/logfile/device_info.h"
#include "jotwell/logfile/log_file.h"

#include <memory>
#include <string>

namespace Jotwell {

class LogosInfo : public DeviceInfo {
public:
    // Each empty name is resolved from the environment and the defaults;
    // the name first, since the configuration file's default uses it.
    LogosInfo(const std::string& name, const std::string& logext, const std::string& logdir,
              const std::string& configfile);
    LogosInfo(const LogosInfo&) = delete;
    LogosInfo& operator=(const LogosInfo&) = delete;

    std::string name() const override { return name_; }
    std::string logext() const override { return logext_; }
    std::string logdir() const override { return logdir_.effective; }
    std::string configfile() const override { return configfile_; }

    // Each resolves the given text as the constructor does; the name never
    // changes. Setting the extension always replaces the factory.
    void set_logext(const std::string& logext);
    void set_logdir(const std::string& logdir);
    void set_configfile(const std::string& configfile);

    // Makes the log files of the current extension.
    const LogFileFactory& factory() const { return *factory_; }

private:
    // A directory setting: the environment's value, read once, and the
    // text in force (the program's when it gave one).
    struct Setting {
        std::string env;
        std::string effective;
    };

    std::string name_;
    std::string logext_;
    std::unique_ptr<LogFileFactory> factory_;
    Setting logdir_;
    std::string config_name_;
    Setting configdir_; // never given by the program
    std::string configfile_;
};

} // namespace Jotwell

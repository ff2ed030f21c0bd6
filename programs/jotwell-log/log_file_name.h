// LogFileName: the name a trace service gives its log files,
// [process_]name_pid_yyyy_mm_dd_hh_mm_ss_mmm_trace.ext, taken apart; and
// the rotated files of one service found in a directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace JotwellLog {

struct LogFileName {
    std::string base; // the process name, '_', the service name; or the service name alone
    std::int64_t pid = 0;
    std::int64_t time_ms = 0; // when the file was opened, UTC
    std::string ext;          // "log" or "xml"

    // False when file_name (without directory) is not such a name.
    static bool parse(const std::string& file_name, LogFileName& out);

    // Whether the file was written by a service called service; any
    // service's when it is empty.
    bool of_service(const std::string& service) const;

    // The paths of the files in dir written by service (by every service
    // when it is empty), ordered by the time in their names (then by
    // process id and name). False, with
    // error set, when dir cannot be listed.
    static bool find(const std::string& dir, const std::string& service, std::vector<std::string>& paths,
                     std::string& error);
};

} // namespace JotwellLog

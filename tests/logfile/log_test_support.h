// Helpers for the log file tests: a service's names, records written
// straight through a log file, and the normalising of varying columns.
#pragma once

#include "jotwell/logfile/device_info.h"
#include "jotwell/logfile/log_file.h"
#include "jotwell/runtime/logger_access.h"
#include "kitbase/native/os.h"
#include "service_fakes.h"
#include "simpletime/clock_override.h"
#include "test_support.h"

#include <jotwell/kitbase/native.h>
#include <jotwell/kitbase/portable.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace log_test {

using TestInfo = test_support::ServiceNames;
using test_support::host;
using test_support::lines_of;
using test_support::read_text;

// Writes one record of text through lf.
inline void write_record(Jotwell::LogFile& lf, const Jotwell::Logger& l, unsigned rank, const std::string& text,
                         bool nested_lost = false)
{
    std::ostream* s = lf.begin_message(l, rank);
    if (s) *s << text;
    lf.nested_trace_lost = nested_lost;
    lf.end_message(l, rank);
}

inline std::string read_library_file(const std::string& library_path) { return read_text(host(library_path)); }

// Tools of the build host (xmllint, /dev/full) cannot be reached from a
// Windows build, even one run under Wine on that host.
inline bool windows_build() { return Kitbase::Native::Os::build_facts().win32; }

using StillClock = test_support::StoppedClock;

// Makes the native file functions act out a fault for a scope.
class FileFault {
public:
    explicit FileFault(Kitbase::Native::Os::FileFault fault) { Kitbase::Native::Os::set_file_fault_for_test(fault); }
    ~FileFault() { clear(); }
    FileFault(const FileFault&) = delete;
    FileFault& operator=(const FileFault&) = delete;

    void clear() { Kitbase::Native::Os::set_file_fault_for_test(Kitbase::Native::Os::FileFault::none); }
};

inline std::set<std::string> files_in(const std::filesystem::path& dir)
{
    const std::vector<std::string> names = test_support::names_in(dir);
    return std::set<std::string>(names.begin(), names.end());
}

inline std::string pid_text(int width)
{
    std::ostringstream os;
    os.width(width);
    os << Kitbase::Portable::Process().id();
    return os.str();
}

inline std::string tid_text(int width)
{
    std::ostringstream os;
    os.width(width);
    os << Kitbase::Native::current_thread_id();
    return os.str();
}

// Replaces every occurrence of from in s.
inline std::string replace_all(std::string s, const std::string& from, const std::string& to)
{
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
    return s;
}

// Turns the echo flag (and optionally the screen flag) on for a scope.
class Flags : public test_support::Flags {
public:
    Flags(bool echo, bool screen)
        : test_support::Flags(Values{{"ECHO", echo ? "1" : nullptr}, {"TO_SCREEN", screen ? "1" : nullptr}})
    {
    }
};

} // namespace log_test

// Helpers for the log file tests: a service's names, records written
// straight through a log file, a fixture with a folder of its own, the
// times in file names, and the normalising of varying columns.
#pragma once

#include "jotwell/logfile/device_info.h"
#include "jotwell/logfile/log_file.h"
#include "jotwell/runtime/logger_access.h"
#include "kitbase/native/os.h"
#include "log_records.h"
#include "service_fakes.h"
#include "simpletime/clock_override.h"
#include "test_support.h"

#include <jotwell/kitbase/native.h>
#include <jotwell/kitbase/portable.h>
#include <jotwell/simpletime.h>

#include <gtest/gtest.h>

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

using test_support::FileFault;
using test_support::write_record;

inline std::string read_library_file(const std::string& library_path) { return read_text(host(library_path)); }

// Tools of the build host (xmllint, /dev/full) cannot be reached from a
// Windows build, even one run under Wine on that host.
inline bool windows_build() { return Kitbase::Native::Os::build_facts().win32; }

using StillClock = test_support::StoppedClock;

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

// A log folder of the test's own and the program's own service names.
class LogFileTest : public ::testing::Test {
protected:
    LogFileTest() : info(Kitbase::Portable::Process().name(), "log", dir.lib()) {}

    Jotwell::Logger record(const Jotwell::Config& c)
    {
        return Jotwell::LoggerAccess::make_value(imp, Jotwell::Logger::Plain, c, nullptr);
    }

    test_support::TempDir dir;
    TestInfo info;
    const Jotwell::Importance imp = {2, 0, nullptr, 0};
};

// The time as a file name shows it.
inline std::string name_time(const SimpleTime::PhysicalTime& t)
{
    SimpleTime::UtcTime::Separator sep;
    sep.date = sep.dateTime = sep.time = sep.fraction = '_';
    std::ostringstream os;
    SimpleTime::UtcTime(t).print(os, sep);
    return os.str();
}

inline std::string last_column(const std::string& line) { return line.substr(line.rfind('|') + 1); }

// The message columns of the records in a text log file.
inline std::vector<std::string> messages_in(const std::filesystem::path& file)
{
    std::vector<std::string> messages;
    for (const std::string& line : lines_of(read_text(file))) messages.push_back(last_column(line));
    return messages;
}

} // namespace log_test

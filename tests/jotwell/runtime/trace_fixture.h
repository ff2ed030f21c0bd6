// A fresh trace service for each test: it takes the default service's
// place, with its log directory in a temporary folder, so that Printf and
// Admin reach it exactly as a program's statements reach the default one,
// ranks start at 1, and the names and environment are the test's.
#pragma once

#include "jotwell/runtime/library_state.h"
#include "jotwell/runtime/logos.h"
#include "simpletime/clock_override.h"
#include "test_support.h"

#include <jotwell/jotwell.h>
#include <jotwell/kitbase/portable.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace trace_test {

// A record line's time stamp, without the rank digits.
const std::string time_re = "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}";

// The message part of a text record line: everything after its 21st '|'.
inline std::string message_of(const std::string& line)
{
    std::size_t at = 0;
    for (int bars = 0; bars < 21; ++bars) {
        at = line.find('|', at);
        if (at == std::string::npos) return "<not a record line: " + line + ">";
        ++at;
    }
    return line.substr(at);
}

class ServiceTest : public ::testing::Test {
protected:
    ~ServiceTest() override { close_service(); }

    // A new service in the default's place; the previous test service is
    // deleted first (closing its log file). Empty names come from the
    // environment and the defaults, as for a real service; an empty log
    // directory is the test's folder.
    void open_service(const std::string& name = "svc", const std::string& logext = "log",
                      std::string logdir = std::string(), const std::string& configfile = std::string(),
                      bool pullable = false, const SimpleTime::Duration& period = SimpleTime::Duration::Minute)
    {
        close_service();
        if (logdir.empty()) logdir = dir.lib();
        service_.reset(new Jotwell::Logos(name, logext, logdir, configfile, pullable, period));
        previous_ = Jotwell::LibraryState::replace_default_logos(service_.get());
        replaced_ = true;
    }

    // Puts the real default service back and deletes the test's, which
    // ends its log file (an XML document gets its end).
    void close_service()
    {
        if (replaced_) Jotwell::LibraryState::replace_default_logos(previous_);
        replaced_ = false;
        service_.reset();
    }

    Jotwell::Logos& service() { return *service_; }

    // The log files in the test's folder with this extension, by name.
    std::vector<std::filesystem::path> logs(const std::string& ext = "log") const
    {
        return test_support::files_ending(dir.path(), "_trace." + ext);
    }

    // The messages of the text records of every log file, in the files'
    // order (a message with a newline spans lines: keep those out).
    std::vector<std::string> messages(const std::string& ext = "log") const
    {
        std::vector<std::string> out;
        for (const std::filesystem::path& f : logs(ext))
            for (const std::string& line : test_support::read_lines(f)) out.push_back(message_of(line));
        return out;
    }

    // The lines of the one log file there is; fails the test if there are
    // more or none.
    std::vector<std::string> log_lines(const std::string& ext = "log") const
    {
        const std::vector<std::filesystem::path> files = logs(ext);
        EXPECT_EQ(1u, files.size());
        if (files.size() != 1) return {};
        return test_support::read_lines(files[0]);
    }

    test_support::TempDir dir;

private:
    std::unique_ptr<Jotwell::Logos> service_;
    Jotwell::Logos* previous_ = nullptr;
    bool replaced_ = false;
};

// The program's name, which a service takes when nothing else names it.
const std::string process_name = Kitbase::Portable::Process().name();

struct Env {
    const char* name;
    const char* logdir;
    const char* configdir;
    const char* configfile;
    const char* xml;
};

// Sets (or, for null, removes) the four name variables and the XML flag.
class NameEnv {
public:
    explicit NameEnv(const Env& e)
        : name_("VX_TRACE_NAME", e.name), logdir_("VX_TRACE_LOGDIR", e.logdir),
          configdir_("VX_TRACE_CONFIGDIR", e.configdir), configfile_("VX_TRACE_CONFIGFILE", e.configfile),
          flags_(test_support::Flags::Values{{"XML", e.xml}})
    {
    }

private:
    test_support::ScopedEnv name_, logdir_, configdir_, configfile_;
    test_support::Flags flags_;
};

using test_support::StoppedClock;

} // namespace trace_test

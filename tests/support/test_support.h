// Helpers shared by the tests: a temporary directory, environment edits,
// captured standard streams, the echo flag, files' lines, and library-form
// paths.
#pragma once

#include "jotwell/env/env_flags.h"
#include "simpletime/clock_override.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace test_support {

// A library path (backslash-separated) for a host path.
inline std::string library_path(const std::filesystem::path& p)
{
    std::string s = p.string();
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

inline void set_env(const std::string& name, const std::string& value)
{
#if defined(_WIN32)
    _putenv_s(name.c_str(), value.c_str());
#else
    ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void unset_env(const std::string& name)
{
#if defined(_WIN32)
    // An empty value removes the variable from the C runtime's block.
    _putenv_s(name.c_str(), "");
#else
    ::unsetenv(name.c_str());
#endif
}

// A fresh directory, removed with everything in it at the end.
class TempDir {
public:
    TempDir()
    {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("jotwell-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string lib() const { return library_path(path_); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& text)
{
    std::ofstream out(p, std::ios::binary);
    out << text;
}

#if !defined(_WIN32)
// Lowers the process's file size limit for a scope (POSIX only: Windows
// has no such limit).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        struct rlimit low = old_;
        low.rlim_cur = bytes;
        lowered_ = ::setrlimit(RLIMIT_FSIZE, &low) == 0;
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False when the limit could not be set.
    bool lowered() const { return lowered_; }

private:
    struct rlimit old_;
    bool lowered_;
};

#endif

// Redirects std::cout into a string for its lifetime.
class CaptureCout {
public:
    CaptureCout() : old_(std::cout.rdbuf(buffer_.rdbuf())) {}
    ~CaptureCout() { std::cout.rdbuf(old_); }
    std::string text() const { return buffer_.str(); }

private:
    std::ostringstream buffer_;
    std::streambuf* old_;
};

// Redirects std::cout and std::cerr into strings for its lifetime.
class CaptureStreams {
public:
    CaptureStreams() : out_(std::cout.rdbuf(out_text_.rdbuf())), err_(std::cerr.rdbuf(err_text_.rdbuf())) {}
    ~CaptureStreams()
    {
        std::cout.rdbuf(out_);
        std::cerr.rdbuf(err_);
    }
    CaptureStreams(const CaptureStreams&) = delete;
    CaptureStreams& operator=(const CaptureStreams&) = delete;

    std::string out() const { return out_text_.str(); }
    std::string err() const { return err_text_.str(); }

private:
    std::ostringstream out_text_;
    std::ostringstream err_text_;
    std::streambuf* out_;
    std::streambuf* err_;
};

// Sets (or, with no value, removes) an environment variable for a scope and
// puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const char* value) : name_(name)
    {
        const char* old = std::getenv(name.c_str());
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value)
            set_env(name, value);
        else
            unset_env(name);
    }
    ~ScopedEnv()
    {
        if (had_)
            set_env(name_, old_);
        else
            unset_env(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_;
    std::string old_;
};

// Switches the library's VX_TRACE_ flags for a scope: the variables are set
// and the flags read again; at the end both go back.
class Flags {
public:
    using Values = std::vector<std::pair<std::string, const char*>>;

    explicit Flags(const Values& values)
    {
        for (const auto& v : values) vars_.emplace_back(new ScopedEnv("VX_TRACE_" + v.first, v.second));
        Jotwell::EnvFlags::reload_for_test();
    }
    ~Flags()
    {
        vars_.clear();
        Jotwell::EnvFlags::reload_for_test();
    }
    Flags(const Flags&) = delete;
    Flags& operator=(const Flags&) = delete;

private:
    std::vector<std::unique_ptr<ScopedEnv>> vars_;
};

// Echo lines on for a scope.
class EchoOn : public Flags {
public:
    EchoOn() : Flags(Values{{"ECHO", "1"}}) {}
};

// text's lines, without their line ends (a CR before LF included).
inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

inline std::vector<std::string> read_lines(const std::filesystem::path& p) { return lines_of(read_file(p)); }

// A file written in text mode, with Windows' CR LF line ends read as LF.
inline std::string read_text(const std::filesystem::path& p)
{
    const std::string raw = read_file(p);
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) text += raw[i];
    return text;
}

// The files in dir whose names end with suffix, sorted by name.
inline std::vector<std::filesystem::path> files_ending(const std::filesystem::path& dir, const std::string& suffix)
{
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(e.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Stands the process clock still for a scope; the test moves it by hand,
// so that rotations, "keep long" and re-reading periods are decided
// without sleeping. Only the thread that moves it may read it meanwhile.
class StoppedClock {
public:
    StoppedClock() { SimpleTime::replace_clock(&clock_); }
    ~StoppedClock()
    {
        SimpleTime::set_coarse_lag(SimpleTime::Duration::Zero);
        SimpleTime::replace_clock(nullptr);
    }
    StoppedClock(const StoppedClock&) = delete;
    StoppedClock& operator=(const StoppedClock&) = delete;

    void advance(const SimpleTime::Duration& d) { clock_.advance(d); }
    void tick() { advance(SimpleTime::Duration::Millisecond); }
    SimpleTime::ManualClock& clock() { return clock_; }
    // Puts the clock just after the start of a whole second, with the cheap
    // clock (SimpleTime::coarse_seconds) lagging by lag, so that the cheap
    // clock still shows the second before: the moment a host's coarse
    // clock shows just after each second boundary.
    void just_after_a_second(const SimpleTime::Duration& after, const SimpleTime::Duration& lag)
    {
        const SimpleTime::PhysicalTime epoch;
        const double ms = (clock_.now() - epoch) / SimpleTime::Duration::Millisecond;
        SimpleTime::PhysicalTime t = epoch;
        t += SimpleTime::Duration::Second * (std::floor(ms / 1000.0) + 1.0);
        t += after;
        clock_.set(t);
        SimpleTime::set_coarse_lag(lag);
    }

private:
    SimpleTime::ManualClock clock_;
};

} // namespace test_support

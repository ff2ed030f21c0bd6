// Helpers the tests and the benchmarks share that need nothing of the
// library: a temporary directory, environment edits, captured standard
// streams, files' text and lines, and waiting for a condition.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

// A library path (backslash-separated) for a host path.
std::string library_path(const std::filesystem::path& p);

void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);

// A fresh directory, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string lib() const { return library_path(path_); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A file's bytes as they are; empty when it cannot be read.
std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& text);
// A file written in text mode, with Windows' CR LF line ends read as LF.
std::string read_text(const std::filesystem::path& p);

// text's lines, without their line ends (a CR before LF included).
std::vector<std::string> lines_of(const std::string& text);
std::vector<std::string> read_lines(const std::filesystem::path& p);

// The files in dir whose names end with suffix, sorted by name: for the
// files of one service, the order they were opened in.
std::vector<std::filesystem::path> files_ending(const std::filesystem::path& dir, const std::string& suffix);
// The names of everything in dir.
std::vector<std::string> names_in(const std::filesystem::path& dir);

// Redirects std::cout into a string for its lifetime.
class CaptureCout {
public:
    CaptureCout();
    ~CaptureCout();
    CaptureCout(const CaptureCout&) = delete;
    CaptureCout& operator=(const CaptureCout&) = delete;
    std::string text() const { return buffer_.str(); }

private:
    std::ostringstream buffer_;
    std::streambuf* old_;
};

// Redirects std::cout and std::cerr into strings for its lifetime.
class CaptureStreams {
public:
    CaptureStreams();
    ~CaptureStreams();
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
    ScopedEnv(const std::string& name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_;
    std::string old_;
};

// Waits until condition holds, giving the other threads the processor
// meanwhile; false when it still does not hold after limit, a bound that
// only a test that has gone wrong reaches.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(60000));

} // namespace test_support

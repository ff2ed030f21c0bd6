// The bodies of the helpers that need nothing of the library.
#include "test_files.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>

namespace test_support {

// Swaps each forward slash for a backslash and leaves every other character, so "/tmp/x" becomes
// "\tmp\x".
std::string library_path(const std::filesystem::path& p)
{
    std::string s = p.string();
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

void set_env(const std::string& name, const std::string& value)
{
#if defined(_WIN32)
    _putenv_s(name.c_str(), value.c_str());
#else
    ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

void unset_env(const std::string& name)
{
#if defined(_WIN32)
    // An empty value removes the variable from the C runtime's block.
    _putenv_s(name.c_str(), "");
#else
    ::unsetenv(name.c_str());
#endif
}

// Two random_device draws make the name, so directories made together are unlikely to share one.
// create_directories throws when it cannot make the directory.
TempDir::TempDir()
{
    std::random_device rd;
    path_ =
        std::filesystem::temp_directory_path() / ("jotwell-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir()
{
    // The error_code form keeps the destructor from throwing when something under the path cannot
    // be removed.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    // A file that did not open streams nothing, so the result stays empty.
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::filesystem::path& p, const std::string& text)
{
    std::ofstream out(p, std::ios::binary);
    out << text;
}

std::string read_text(const std::filesystem::path& p)
{
    const std::string raw = read_file(p);
    std::string text;
    text.reserve(raw.size());
    // Drops a CR only when an LF follows it: "a\r\nb\r" becomes "a\nb\r".
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) text += raw[i];
    return text;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A trailing LF adds no empty last line, a last line without one is still kept, and "a\n\nb"
    // gives "a", "", "b".
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> read_lines(const std::filesystem::path& p) { return lines_of(read_file(p)); }

std::vector<std::filesystem::path> files_ending(const std::filesystem::path& dir, const std::string& suffix)
{
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(e.path());
    }
    // All the paths share dir, so sorting them sorts by name.
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> names_in(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// buffer_ is declared before old_, so it exists when its buffer is swapped in; the destructor puts
// the old buffer back before buffer_ is destroyed.
CaptureCout::CaptureCout() : old_(std::cout.rdbuf(buffer_.rdbuf())) {}
CaptureCout::~CaptureCout() { std::cout.rdbuf(old_); }

CaptureStreams::CaptureStreams() : out_(std::cout.rdbuf(out_text_.rdbuf())), err_(std::cerr.rdbuf(err_text_.rdbuf())) {}

CaptureStreams::~CaptureStreams()
{
    std::cout.rdbuf(out_);
    std::cerr.rdbuf(err_);
}

ScopedEnv::ScopedEnv(const std::string& name, const char* value) : name_(name)
{
    const char* old = std::getenv(name.c_str());
    had_ = old != nullptr;
    // Copied before the variable is changed, because setting it may invalidate the pointer getenv
    // returned.
    if (had_) old_ = old;
    if (value)
        set_env(name, value);
    else
        unset_env(name);
}

ScopedEnv::~ScopedEnv()
{
    if (had_)
        set_env(name_, old_);
    else
        unset_env(name_);
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // The condition is tested before the clock, so one that already holds gives true even with
        // a zero limit.
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace test_support

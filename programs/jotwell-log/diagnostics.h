// Diagnostics: the reader's messages about its inputs, one line each on
// the error stream, each naming the input and, when known, the line.
// Errors make the run fail; warnings and notes do not. Thread-safe: the
// inputs followed at once report from threads of their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string>

namespace JotwellLog {

class Diagnostics {
public:
    explicit Diagnostics(std::ostream& to) : to_(to) {}

    // line 0 when the message is about the input as a whole.
    void error(const std::string& input, std::uint64_t line, const std::string& text);
    void warning(const std::string& input, std::uint64_t line, const std::string& text);
    void note(const std::string& input, std::uint64_t line, const std::string& text);

    unsigned errors() const { return errors_; }
    unsigned warnings() const { return warnings_; }

private:
    void write(const char* kind, const std::string& input, std::uint64_t line, const std::string& text);

    std::mutex lock_; // one line at a time
    std::ostream& to_;
    std::atomic<unsigned> errors_{0};
    std::atomic<unsigned> warnings_{0};
};

} // namespace JotwellLog

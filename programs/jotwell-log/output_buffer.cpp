// OutputBuffer: numbers without locale and block writes.
#include "output_buffer.h"

#include <charconv>
#include <chrono>
#if defined(__linux__)
#include <time.h>
#endif

namespace JotwellLog {

// 24 bytes hold any 64-bit value: the longest, -9223372036854775808, is 20 characters, so to_chars
// always fits and r.ptr marks the end of the digits.
void OutputBuffer::number(std::int64_t v)
{
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    text_.append(digits, r.ptr);
}

void OutputBuffer::number(std::uint64_t v)
{
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    text_.append(digits, r.ptr);
}

std::int64_t OutputBuffer::now_ms()
{
#if defined(__linux__) && defined(CLOCK_MONOTONIC_COARSE)
    timespec t;
    // If the coarse clock fails, the code falls through to steady_clock, which is also monotonic.
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &t) == 0)
        return static_cast<std::int64_t>(t.tv_sec) * 1000 + static_cast<std::int64_t>(t.tv_nsec / 1000000);
#endif
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void OutputBuffer::flush()
{
    // Once a write has failed, nothing more is written. The text is still cleared and the time
    // reset, so maybe_flush does not try again on every record.
    if (!text_.empty() && !failed_) {
        if (std::fwrite(text_.data(), 1, text_.size(), to_) != text_.size()) failed_ = true;
    }
    text_.clear();
    flushed_ms_ = now_ms();
    // fwrite only fills the C stream's own buffer; fflush hands it on, so a reader on a pipe sees
    // it now.
    if (!failed_ && std::fflush(to_) != 0) failed_ = true;
}

} // namespace JotwellLog

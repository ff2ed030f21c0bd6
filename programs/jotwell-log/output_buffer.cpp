// OutputBuffer: numbers without locale and block writes.
#include "output_buffer.h"

#include <charconv>
#include <chrono>

namespace JotwellLog {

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

void OutputBuffer::flush()
{
    if (!text_.empty() && !failed_) {
        if (std::fwrite(text_.data(), 1, text_.size(), to_) != text_.size()) failed_ = true;
    }
    text_.clear();
    flushed_ = Clock::now();
    if (!failed_ && std::fflush(to_) != 0) failed_ = true;
}

} // namespace JotwellLog

// OutputBuffer: what the writers produce, gathered and written to a C
// stream in large blocks, and at least once a second while records come
// slowly, so that a reader at the other end of a pipe sees them. Not
// thread-safe.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace JotwellLog {

class OutputBuffer {
public:
    explicit OutputBuffer(std::FILE* to) : to_(to) { text_.reserve(block * 2); }
    ~OutputBuffer() { flush(); }
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // The text not yet written; writers append to it directly.
    std::string& text() { return text_; }

    void put(std::string_view s) { text_.append(s.data(), s.size()); }
    void put(char c) { text_ += c; }
    void number(std::int64_t v);
    void number(std::uint64_t v);
    void number(std::int32_t v) { number(static_cast<std::int64_t>(v)); }
    void number(std::uint32_t v) { number(static_cast<std::uint64_t>(v)); }

    // Writes the gathered text once there is a block of it, or once a
    // second has gone by since the last write; writers call this between
    // records.
    void maybe_flush()
    {
        if (text_.size() >= block || (!text_.empty() && now_ms() - flushed_ms_ >= 1000)) flush();
    }
    void flush();
    // A write to the stream failed (a full disk, a closed pipe).
    bool failed() const { return failed_; }

private:
    static constexpr std::size_t block = 256 * 1024;

    // A monotonic clock in milliseconds, read between every two records:
    // where the system has one, a coarse clock that costs a few
    // nanoseconds rather than tens.
    static std::int64_t now_ms();

    std::int64_t flushed_ms_ = now_ms();

    std::FILE* to_;
    std::string text_;
    bool failed_ = false;
};

} // namespace JotwellLog

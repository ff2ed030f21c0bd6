// RecordBuffer: the bytes of one record (or of a document's start or end)
// on their way to a log file. The record writers and the message text fill
// it; the log file hands it to the system in one write at the record's end
// and empties it. Its room is kept from record to record, so a record in
// steady state allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <streambuf>

namespace Jotwell {

class RecordBuffer : public std::streambuf {
public:
    RecordBuffer();
    ~RecordBuffer() override;
    RecordBuffer(const RecordBuffer&) = delete;
    RecordBuffer& operator=(const RecordBuffer&) = delete;

    const char* data() const { return pbase(); }
    char* data() { return pbase(); }
    std::size_t size() const { return static_cast<std::size_t>(pptr() - pbase()); }
    // Keeps the first size bytes, size() at most.
    void cut_back(std::size_t size)
    {
        plain_to_ = unwatched;
        setp(pbase(), epptr());
        advance(size);
    }

    // Forgets the contents. Room grown for an unusually large record is
    // given back, so that one huge message does not stay resident.
    void clear()
    {
        failed_ = false;
        plain_to_ = unwatched;
        if (capacity_ > kept_room)
            give_back();
        else
            setp(pbase(), epptr());
    }

    // True once bytes were dropped for want of memory, until clear() or cut().
    bool failed() const { return failed_; }
    // Takes the contents back to their first size bytes.
    void cut(std::size_t size)
    {
        failed_ = false;
        plain_to_ = unwatched;
        setp(pbase(), epptr());
        advance(size);
    }

    // Starts noting whether what sputn writes from here on ends a line: a
    // line feed anywhere, or a CR at the end. It looks as it copies, at
    // about the cost of the copy alone. The watch ends when the contents
    // shrink (clear, cut, cut_back).
    void watch_line_ends() { plain_to_ = size(); }
    // True when every byte since watch_line_ends() came through sputn, none
    // was a line feed and the last was no CR. False says only that some
    // were not seen that way (put one at a time, by the direct appends
    // below, or a CR ending one of sputn's pieces).
    bool no_line_end_watched() const { return plain_to_ == size(); }

    // Direct appends for the record writers, without a stream's formatting.
    // None throws: bytes that find no room (no memory) are dropped, and
    // failed() tells so.
    void append(const char* text, std::size_t size)
    {
        if (static_cast<std::size_t>(epptr() - pptr()) >= size && size <= small_size) {
            // An empty text may meet a buffer that has no room yet (a null
            // pointer), which memcpy may not be given.
            if (size != 0) {
                std::memcpy(pptr(), text, size);
                pbump(static_cast<int>(size));
            }
        } else {
            append_large(text, size);
        }
    }
    void append(char c)
    {
        if (pptr() != epptr() || grow(1)) {
            *pptr() = c;
            pbump(1);
        }
    }
    void append_repeated(char c, std::size_t count);
    // value in decimal, right-aligned in width characters padded with fill.
    void append_unsigned(std::uint64_t value, int width = 0, char fill = ' ')
    {
        // Counters are mostly single digits.
        if (value < 10 && width <= 1)
            append(static_cast<char>('0' + value));
        else
            append_number(value, width, fill);
    }
    void append_signed(std::int64_t value, int width = 0, char fill = ' ');

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    // A flush inside a record (std::endl) must not reach the file on its
    // own: the record goes out whole at its end.
    int sync() override { return 0; }

private:
    // Makes room for at least extra more bytes; false when there is none.
    // Appends that are not small or do not fit go this way.
    static constexpr std::size_t small_size = 4096;
    // Room kept after clear(); more is given back.
    static constexpr std::size_t kept_room = 64 * 1024;
    void give_back();
    void append_large(const char* text, std::size_t size);
    bool grow(std::size_t extra) noexcept;
    void advance(std::size_t size);
    void append_digits(const char* digits, std::size_t size, bool negative, int width, char fill);
    void append_number(std::uint64_t value, int width, char fill);
    // What xsputn does not copy itself: out of line, so that its own road
    // makes no call.
#if defined(__GNUC__)
    __attribute__((noinline))
#endif
    std::streamsize
    put_unwatched(const char* s, std::streamsize n);

    // The put area is always the whole of storage_: pbase() is its start
    // and epptr() its end, capacity_ bytes on.
    std::unique_ptr<char[]> storage_;
    std::size_t capacity_;
    bool failed_;
    // While line ends are watched, where the bytes sputn has seen to end
    // no line end, as an offset from pbase(); unwatched otherwise.
    static constexpr std::size_t unwatched = static_cast<std::size_t>(-1);
    std::size_t plain_to_ = unwatched;
};

// Writes value's decimal digits so that they end just before end; returns
// where they start. end must have 20 characters of room before it.
char* decimal_digits(std::uint64_t value, char* end);

} // namespace Jotwell

// InputStream: one input of the reader (a file or standard input) read in
// blocks, with its first bytes available before reading starts so that
// the format can be told from them.
//
// Reads hand over what the input has as soon as it has it: a pipe that
// gives three records and then pauses is read up to them at once. When
// nothing comes for pause_ms, a read returns 0 with paused() true, so that
// the reader can write out the record it holds (its end is only known
// when the next record starts) and then reads on. A followed file does
// not end at its end: it waits there for its writer, and pauses likewise.
#pragma once

#include "kitbase/native/os.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace JotwellLog {

class InputStream;

// How a followed input waits at its end. Called on the reading thread.
struct FollowHooks {
    // True when the reading is to stop: the input then ends at once.
    std::function<bool()> stopped;
    // Asked at the end of a followed file: true once its writer has gone on
    // to another file (rotation), or its name leads to another file now:
    // what the file still holds is read, then it ends. May be empty.
    std::function<bool(const InputStream&)> moved_on;
    // Asked at the end of a followed file, before moved_on: true when the
    // file was cut short under the reader (it holds fewer bytes than were
    // read from it): it ends at once, since what comes after the cut is
    // another text. May be empty.
    std::function<bool(const InputStream&)> cut_short;
};

class InputStream {
public:
    // How long a read waits for bytes before it returns paused.
    static constexpr int pause_ms = 200;
    // How long a followed file that has paused waits between looks, when
    // the host tells of changes to its directory (else it looks every
    // pause_ms).
    static constexpr int quiet_ms = 1000;

    // Opens path for reading, or takes standard input for "-". Check ok().
    // Opening waits for nothing: a FIFO with no writer opens at once, and
    // is then read as a pipe is. A followed input (follow not null, kept
    // alive by the caller for the stream's life) that is a regular file
    // waits at its end as FollowHooks says; any other ends at its end.
    explicit InputStream(const std::string& path, const FollowHooks* follow = nullptr);
    // Reads the given bytes (copied), named name: for callers that hold an
    // input in memory, such as a fuzzer.
    InputStream(const std::string& name, const std::string& bytes);
    ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    bool ok() const { return file_ != nullptr || in_memory_; }
    // Why the input could not be opened or read.
    const std::string& error() const { return error_; }
    // The name diagnostics use: the path, or "(standard input)".
    const std::string& name() const { return name_; }
    // What was opened, as it was then (standard input's is of kind other).
    const Kitbase::Native::Os::FileStatus& status() const { return status_; }
    // What the open file is now; false when that cannot be told.
    bool status_now(Kitbase::Native::Os::FileStatus& now) const;
    // The bytes read from the file so far, those peeked included.
    std::uint64_t offset() const { return offset_; }

    // Up to n of the input's first bytes, without consuming them; fewer
    // when the input is shorter, or when it pauses after its first bytes
    // that are not blanks.
    std::string peek(std::size_t n);

    // Reads up to n bytes into to: what the input has now, waiting up to
    // pause_ms when it has nothing. 0 at the end, on a read error (then
    // failed() is true and error() says why) or on a pause (then paused()
    // is true until the next read).
    std::size_t read(char* to, std::size_t n);
    bool failed() const { return failed_; }
    bool paused() const { return paused_; }
    // The input ended because its follow was stopped, not at an end of its
    // own: a document still open there is not cut off.
    bool stopped() const { return follow_ && follow_->stopped && follow_->stopped(); }

private:
    std::size_t read_file(char* to, std::size_t n);
    bool telling_nothing() const;

    std::FILE* file_ = nullptr;
    bool owned_ = false;
    Kitbase::Native::Os::FileStatus status_;
    std::uint64_t offset_ = 0;
    bool in_memory_ = false;
    bool failed_ = false;
    bool paused_ = false;
    bool last_drain_ = false; // the writer moved on: read to the end once more
    bool quiet_ = false;      // it has paused since it last gave bytes
    bool watched_ = false;    // a watch of the file's directory was asked for
    std::intptr_t watch_ = -1;
    const FollowHooks* follow_ = nullptr;
    std::string name_;
    std::string error_;
    std::string head_; // peeked bytes not yet handed out
    std::size_t head_at_ = 0;
};

} // namespace JotwellLog

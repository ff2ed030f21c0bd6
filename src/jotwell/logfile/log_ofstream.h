// LogOfstream: where a log file's records go, a file or the process's
// standard output (a screen stream). It is the std::ostream the record
// writers and the message text write into; what they write collects in
// its buffer and reaches the file or the screen in one piece at commit(),
// so a record is on its way to the disk whole when its statement returns,
// and records of several streams sharing the screen never mix.
//
// Files are never truncated: a file stream either creates a new file or
// appends to one. A file made from a namer is only ever opened again as the
// very file that was made: never through a link, never another file put
// under its name. When that file is gone, or the program closed the
// stream's descriptor (a daemon closing every one it finds), the stream is
// lost (file_lost()) and takes nothing more; its owner starts a new one.
// A descriptor found on another file is not closed: it is the program's.
//
// With a commit queue (set_commit_queue), a file stream's records may be
// staged there and written by another thread that states at the same
// time; the stream settles the queue before it writes on its own, closes
// or goes, so its records stay in order and none outlives it.
//
// Not thread-safe: used by one log file under its service's lock, except
// write_out() and file_lost(), which the queue's writer calls meanwhile.
#pragma once

#include "jotwell/logfile/record_buffer.h"
#include "kitbase/native/os.h"

#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>

namespace Jotwell {

class CommitQueue;
class LogFileNamer;

class LogOfstream : public std::ostream {
public:
    // A file stream on an explicit path, opened at once: created when
    // missing, appended to when it exists.
    explicit LogOfstream(const std::string& path);
    // A file stream on a new file, created at once under the first name of
    // namer that no file has yet: a taken name is passed over for the one
    // a millisecond later, at most max_name_tries times. namer must outlive
    // the stream.
    explicit LogOfstream(LogFileNamer& namer);
    // A screen stream named "ToScreen".
    LogOfstream();
    // Commits what is pending and closes the file, without an echo. Never
    // throws.
    ~LogOfstream() override;

    // Opens the file again when it is not open (after close(), or when
    // opening failed): appended to, or, for a namer's file that was never
    // created, created as at construction, which may pass to a later name.
    // A namer's file that is no longer there under its name, or is not the
    // file that was made, makes the stream lost. Nothing for a screen
    // stream, an open file or a lost stream.
    virtual void re_open();
    // Closes the file; nothing for a screen stream.
    void close();
    // Makes the stream lost when its open file, made from a namer, is no
    // longer the file its name leads to (deleted, moved away, replaced,
    // its folder renamed away), or no longer the file its descriptor is
    // on. Settles the commit queue first. True when it was the name: what
    // was written since the last look may be where no reader finds it.
    bool check_named();
    // The file can take no more records: gone from its name, swapped, or
    // ending in a fragment of a record that could not be cut off.
    bool file_lost() const { return lost_.load(std::memory_order_acquire); }
    // True when re_open() would do nothing but write its echo line (a
    // screen stream, an open file, a lost stream): a caller may skip it.
    bool open_as_is() const { return to_screen_ || opened_ || file_lost(); }

    // Hands what was written since the last commit to the system: the file
    // in one write, the screen in one write and a flush. Then empties the
    // buffer and clears the stream's error state, so that a failure loses
    // only what it could not write: a write that fails part way leaves
    // nothing of it in the file (or, when that cannot be undone, makes the
    // stream lost). True when all of it was written (always for the
    // screen); false, writing nothing, for a lost stream.
    virtual bool commit();
    // As commit(), but through the commit queue when there is one, the
    // stream takes staged records (an open file, not lost) and the queue
    // is not quiet (another thread states or writes): then the bytes
    // reach the file in a later write, before the queue is settled past
    // them, and the queue counts them if they are lost. True when staged.
    bool commit_grouped();
    // The queue's writer: appends size bytes to the open file in one write
    // as commit() does (cut back on failure; a fragment that cannot be cut
    // off makes the stream lost). False, writing nothing, for a lost
    // stream or no open file.
    bool write_out(const char* data, std::size_t size);
    // The service's queue; null (the default) commits every record itself.
    // queue must outlive the stream.
    void set_commit_queue(CommitQueue* queue) { queue_ = queue; }
    // Puts into the buffer whatever ends the output for good; a text log
    // has no trailer.
    virtual void end_output() {}
    // Notes where the next record starts in the buffer; throws
    // std::bad_alloc when what must come before it could not be put in.
    virtual void mark_record() { record_start_ = buffer_.size(); }
    // Drops the record begun at the mark, keeping what came before it.
    virtual void cut_record()
    {
        buffer_.cut(record_start_);
        if (rdstate() != goodbit) clear();
    }

    RecordBuffer& buffer() { return buffer_; }
    bool opened() const { return opened_; }
    bool to_screen() const { return to_screen_; }
    const std::string& name() const { return name_; }

    static constexpr unsigned max_name_tries = 1000;

protected:
    // Called when re_open passed to another name than the stream had.
    virtual void renamed() {}
    // Whether a record may be staged now; an output that must know at once
    // whether a record went out says no.
    virtual bool takes_staged() const { return true; }
    // Writes whatever the queue holds, before the stream writes, closes or
    // goes on its own.
    void settle_queue();

private:
    void open();
    void create_new();
    void open_append();
    void open_again();

    RecordBuffer buffer_;
    std::size_t record_start_ = 0;
    LogFileNamer* namer_; // null for an explicit path or the screen
    std::string name_;
    int handle_; // -1 while no file is open
    bool opened_;
    bool created_; // the namer's file exists; re-opening appends
    bool to_screen_;
    std::atomic<bool> lost_;                     // also set by the queue's writer
    Kitbase::Native::Os::FileIdentity identity_; // of the open file, or of the namer's file once made
    std::uint64_t size_limit_;                   // read when the file was opened; the writer's while records are staged
    CommitQueue* queue_;
};

} // namespace Jotwell

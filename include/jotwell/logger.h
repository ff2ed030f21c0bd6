// A trace statement in flight, as the trace service and the log files see
// it.
#pragma once

#include <jotwell/config.h>
#include <jotwell/export.h>
#include <jotwell/importance.h>

#include <iosfwd>

namespace Jotwell {

class Logos;

namespace Context {
class Data;
} // namespace Context

namespace Detail {
struct LoggerMaker;
} // namespace Detail

// A hold on a trace service's statement lock: null when nothing is held.
// While it is not null its owner holds that service's statement lock.
struct JOTWELL_API LogosLock {
    LogosLock() : logos(nullptr) {}

    // Takes x's statement lock (waiting for another thread's statement);
    // a null x takes nothing. The hold must be null.
    void take(Logos* x);
    // Lets the lock go; nothing when null.
    void release();

    Logos* logos;
};

// One statement in flight. Statements are made by Printf and by the
// scopes; the log files read its importance, tag, configuration snapshot
// and thread context, and may change that context's minor tick and depth.
//
// A statement is holding (its service's statement lock is held and its
// record is open until it ends) or idle. Only a holding statement does
// anything when it ends.
class JOTWELL_API Logger {
public:
    enum Tag { Plain = 0, Open = 1, Close = 2 };

    // The importance the caller keeps alive for the statement's lifetime.
    const Importance& importance() const { return *importance_; }
    Tag tag() const { return tag_; }
    // A copy taken when the statement started, never the live record.
    const Config& config() const { return config_; }
    // The calling thread's context, null when it has none.
    Context::Data* data() const { return data_; }
    // The held service, null when the statement is inactive.
    Logos* logos() const { return logos_.logos; }
    // Where the message text goes, null when nothing is to be written.
    std::ostream* stream() const { return stream_; }

    // Ends the record when holding. Never throws.
    ~Logger();

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

private:
    // The library's statements (Printf's, the scopes') are made there.
    friend struct Detail::LoggerMaker;

    // Starts a statement on the service the calling thread is routed to:
    // takes a snapshot of its configuration, asks its filter (never for a
    // Close statement) and, when active, takes its statement lock and
    // begins the record. A nested statement of the same thread and service
    // is dropped: it ends idle, and the outer record is marked.
    Logger(const Importance& importance, Tag tag);
    // The first half of that: routes and decides only. active, when not
    // null on entry, is the service the thread is routed to, already looked
    // up; it receives the service the statement will write to, or null. The
    // statement stays idle until begin(active), so that the caller can
    // prepare its text without holding the service's lock.
    Logger(const Importance& importance, Tag tag, Logos*& active);
    // The second half: takes active's statement lock and begins the record.
    void begin(Logos* active);
    // Transfer: takes other's hold and stream, leaving other idle, so that
    // only one of the two ends the record.
    Logger(Logger& other);
    // Ends the record now; afterwards the statement is idle.
    void reset();

    // An idle statement of the thread context data, with a default
    // configuration: where the two above start from.
    Logger(const Importance& importance, Tag tag, Context::Data* data);

    const Importance* importance_;
    Tag tag_;
    Config config_;
    Context::Data* data_;
    LogosLock logos_;
    std::ostream* stream_;
};

} // namespace Jotwell

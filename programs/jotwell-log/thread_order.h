// ThreadOrder: which of a thread's records, each next in the log of its
// own service, the thread wrote first.
//
// A thread's records go to the service it is routed to at the time (the
// default one, or a device's), and each service numbers its records and
// writes its own files, so the logs keep each service's records in order
// but tell the order across services only by their times, which count
// milliseconds. Within one millisecond the records themselves tell it:
//
// 1. The workflow counters (tick and depth columns; XML logs always carry
//    them) belong to the thread, whichever service it writes to: an Open
//    counts a minor tick before its record, a Close after, and entering
//    or leaving a step counts a major tick and starts the minor ticks
//    again. So within one workflow (major tick, minor tick, and Open
//    before a plain record before a Close) rises from record to record. A
//    record whose counters fall below the thread's last ones, or whose
//    root differs (where the logs show it), belongs to a later workflow
//    and waits while another record still continues the last one. A Close
//    at minor tick 0 comes after a step was left or an outgoing call came
//    back, which may keep the major tick: it continues the workflow when
//    its major tick does not fall. Once a workflow's outermost scope has
//    closed (a Close at depths 0 and 1), an Open at ticks 0, 1 and depths
//    0, 1 (the first scope of a new context) is the next workflow's start
//    and goes first.
// 2. Scopes nest: a Close ends the innermost open scope of its service on
//    the thread, and a scope opened inside it by another service ends
//    first. So where the counters do not tell (records without them), the
//    service whose scope is the thread's innermost open one goes on, and
//    with no scope open, the service of the thread's last record. A Close
//    that would end a scope with another service's scope still open inside
//    it then waits while that service has records of the millisecond.
// 3. Then the service that sorts first by name.
//
// None of this depends on the order in which the inputs were named. The
// state kept per thread is its open scopes and its last counters, so
// memory grows with the threads and the scopes open at a time. Not
// thread-safe.
#pragma once

#include "record.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace JotwellLog {

class ThreadOrder {
public:
    // A record that may come next on its thread: the earliest not yet
    // passed on of one input (a service's series), and that input's place
    // when inputs are sorted by their services' names.
    struct Candidate {
        const Record* record;
        std::uint32_t input;
        std::uint32_t name_rank;
    };

    // Which of candidates (records of one thread, of different inputs)
    // comes first; its index.
    std::size_t first(const Candidate* candidates, std::size_t n);

    // r, of input, is passed on: the thread's state moves on with it.
    // Every record of the merged stream comes through here, in order.
    void passed(const Record& r, std::uint32_t input);

private:
    struct Thread {
        // The inputs of the open scopes, innermost last, and per input the
        // places of its own ones in that stack.
        std::vector<std::uint32_t> open;
        std::vector<std::pair<std::uint32_t, std::vector<std::size_t>>> of_input;
        bool any = false;
        std::uint32_t last_input = 0; // of its last record
        // The last record that showed the counters.
        bool known = false;
        std::int32_t major = 0, minor = 0;
        int phase = 0;
        bool ended = false; // it closed its workflow's outermost scope
        bool has_root = false;
        std::string root, root_id;
    };

    Thread& thread(const Record& r);
    std::vector<std::size_t>* scopes_of(Thread& t, std::uint32_t input);
    bool continues(const Thread& t, const Record& r) const;

    std::map<std::pair<std::int64_t, std::uint64_t>, Thread> threads_;
    std::pair<std::int64_t, std::uint64_t> last_key_{0, 0};
    Thread* last_ = nullptr;
    std::vector<std::size_t> kept_, next_; // scratch
};

} // namespace JotwellLog

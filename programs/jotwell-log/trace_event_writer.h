// TraceEventWriter: a timeline in the Trace Event Format (the JSON that
// Perfetto UI and chrome://tracing open). Each scope the timeline lays
// out (timeline.h) is one complete ("X") event; every other record is an
// instant ("i") event. Each track is named by a metadata ("M") event:
// a thread (pid and tid as the log has them), or with TrackBy::service one
// service's work on a thread, its service a process of its own (pid 1, 2,
// ... in the order they came, named after the service and its process).
// A scope's event is named by the scope's name without its id ("charge"
// for "charge#A-1001"); the id, the service, the level and the rest go to
// its args, which trace viewers show apart from the name.
//
// Times are microseconds from the first record (the document's
// otherData.origin), so that a viewer's floating point keeps the
// nanoseconds that tell a child's end from its parent's.
//
// Memory grows with the tracks and the scopes open at a time, not with
// the number of records.
#pragma once

#include "json_escaper.h"
#include "output_buffer.h"
#include "record_sink.h"
#include "timeline.h"

#include <string>
#include <string_view>

namespace JotwellLog {

class TraceEventWriter : public RecordSink, private TimelineView {
public:
    explicit TraceEventWriter(OutputBuffer& out, TrackBy by = TrackBy::thread);

    void record(const Record& r) override;
    // Writes out the events known so far; the document's end waits for
    // finish.
    void idle() override { out_.flush(); }
    // Ends the scopes still open at their track's last record, names the
    // tracks and processes, and closes the document.
    void finish() override;

    // Microseconds from a place on the timeline, with the nanoseconds as
    // three decimals when there are any.
    static void time(OutputBuffer& out, Place at);
    // A viewer's label: one line, shortened on a character boundary.
    static std::string label(std::string_view text);

private:
    void scope(const Track& track, const Record& open, Place from, Place to, const Record* close, End end,
               std::size_t depth) override;
    void instant(const Track& track, const Record& r, Place at) override;

    void begin_event(const char* phase, std::string_view name, const Track& track, const Record& r, Place at);
    void args(const Record& r, const Record* close, End end);
    void metadata(const char* what, std::int64_t pid, std::uint64_t tid, const std::string& name);

    OutputBuffer& out_;
    const TrackBy by_;
    Timeline timeline_;
    JsonEscaper json_;
    bool first_event_ = true;
};

} // namespace JotwellLog

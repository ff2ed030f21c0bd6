// TraceEventWriter: a timeline in the Trace Event Format (the JSON that
// Perfetto UI and chrome://tracing open). Each Open record and the Close
// that ends it on the same thread become one complete ("X") event named
// by the Open record's message; every other record is an instant ("i")
// event; each thread is one track, named by a metadata ("M") event.
//
// Times are microseconds from midnight UTC of the first record's day (the
// document's otherData.origin). The logs count milliseconds, so each
// thread's events are spread a nanosecond apart where their times are
// equal: a viewer then nests them exactly as they nested in the log.
//
// Places are kept as whole milliseconds from the origin and nanoseconds
// within them, so that records of any dates the logs can hold (years 0000
// to 9999, before the origin too) are placed exactly, without overflow.
//
// Memory grows with the threads and the scopes open at a time, not with
// the number of records.
#pragma once

#include "json_escaper.h"
#include "output_buffer.h"
#include "record_sink.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace JotwellLog {

class TraceEventWriter : public RecordSink {
public:
    explicit TraceEventWriter(OutputBuffer& out);

    void begin_input(const InputInfo& info) override;
    void end_input(const InputInfo& info, const InputSummary& summary) override;
    void record(const Record& r) override;
    // Writes out the events known so far; the document's end waits for
    // finish.
    void idle() override { out_.flush(); }
    // Ends the scopes still open at the thread's last record, names the
    // threads and processes, and closes the document.
    void finish() override;

private:
    // A point on the timeline: ms from the origin, ns (0 to 999999) after it.
    struct Place {
        std::int64_t ms = 0;
        std::int32_t ns = 0;
    };

    struct Thread {
        Place last;
        bool any = false;
        // The Open records of the scopes in progress and their places on
        // the track; kept for reuse beyond depth.
        std::vector<Record> open;
        std::vector<Place> open_at;
        std::size_t depth = 0;
    };

    Place place(Thread& thread, const Record& r);
    void begin_event(const char* phase, const std::string& name, const Record& r, Place at);
    void args(const Record& r, const Record* close, bool unclosed);
    // Microseconds, with the nanoseconds as three decimals when there are any.
    void time(Place at);
    void duration(Place from, Place to);
    void name(const std::string& message);

    OutputBuffer& out_;
    JsonEscaper json_;
    bool first_event_ = true;
    bool have_origin_ = false;
    std::int64_t origin_ms_ = 0;
    std::string origin_text_;
    std::map<std::string, std::string> process_of_; // by input name, while it is read
    std::map<std::pair<std::int64_t, std::uint64_t>, Thread> threads_;
    std::map<std::int64_t, std::string> processes_;
    std::string scratch_;
};

} // namespace JotwellLog

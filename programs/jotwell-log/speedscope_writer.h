// SpeedscopeWriter: a timeline in speedscope's own file format
// (https://www.speedscope.app/file-format-schema.json): one evented
// profile per track of the timeline (timeline.h), a thread or one
// service's work on a thread, named after it, whether or not a whole
// scope of it is in the records. Its frames are the scopes' names alone
// ("charge" for "charge#A-1001"), one frame per name, so that speedscope's
// Left Heavy and Sandwich views add up a step's time over every workflow.
// A Close whose Open came before the records (a --since window) is drawn
// from its track's first record. Records that are not scopes are not
// drawn: speedscope has no place for them.
//
// Times are microseconds from the first record. The document lists each
// track's events together, so the writer keeps every scope's place and
// frame (24 bytes a scope) until finish.
#pragma once

#include "json_escaper.h"
#include "output_buffer.h"
#include "record_sink.h"
#include "timeline.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace JotwellLog {

class SpeedscopeWriter : public RecordSink, private TimelineView {
public:
    explicit SpeedscopeWriter(OutputBuffer& out, TrackBy by = TrackBy::thread);

    void record(const Record& r) override { timeline_.record(r); }
    // Writes the whole document.
    void finish() override;

private:
    struct Span {
        Place from, to;
        std::uint32_t frame;
    };

    void scope(const Track& track, const Record& open, Place from, Place to, const Record* close, End end,
               std::size_t depth) override;
    void instant(const Track&, const Record&, Place) override {}

    OutputBuffer& out_;
    const TrackBy by_;
    Timeline timeline_;
    JsonEscaper json_;
    std::map<std::string, std::uint32_t, std::less<>> frame_ids_;
    std::vector<const std::string*> frames_; // by id
    // Per track (pid, group, tid), its scopes in the order they ended.
    std::map<std::tuple<std::int64_t, std::size_t, std::uint64_t>, std::vector<Span>> spans_;
};

} // namespace JotwellLog

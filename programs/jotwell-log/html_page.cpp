// HtmlPage: counts and roots kept as the records pass, the page written
// at the end.
#include "html_page.h"

#include "html_text.h"
#include "span_tracker.h"
#include "trace_event_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace JotwellLog {

namespace {

// Service colours, picked by service id through colour(); ids past the last entry wrap round to
// the first.
const char* const palette[] = {"#4e79a7", "#f28e2b", "#59a14f", "#e15759", "#76b7b2",
                               "#edc948", "#b07aa1", "#ff9da7", "#9c755f", "#bab0ac"};

// The index is the id modulo the palette's ten entries, so ids 2 and 12 share a colour.
const char* colour(std::uint32_t service) { return palette[service % (sizeof palette / sizeof *palette)]; }

std::string_view first_line(const std::string& message)
{
    // With no line end find gives npos, and substr then keeps the whole message; the view points
    // into message, so it must not outlive that string.
    return std::string_view(message).substr(0, message.find('\n'));
}

// Microseconds from `from` to `at`.
double micros(Place from, Place at)
{
    // Whole milliseconds give 1000 µs each and the ns difference is scaled down by 1000: from {ms
    // 10, ns 200000} to {ms 12, ns 700000} is 2000 + 500 = 2500 µs.
    return static_cast<double>(at.ms - from.ms) * 1000.0 + static_cast<double>(at.ns - from.ns) / 1000.0;
}

// Fixed-point text with the given number of decimals: (2.5, 3) gives "2.500".
std::string number(double v, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// A scope's kind from its text (an Open message, a Close's without its
// elapsed time): a workflow position reads "name#id", an actor's scope
// names the actor.
bool is_actor(const Record& r, std::string_view text)
{
    // Only names that are set can match, so an empty scope text never counts as an actor even when
    // some of these names are empty.
    for (const int n : {user, architect, developer, consultant})
        if (!r.names[n].empty() && text == r.names[n]) return true;
    return false;
}

// The nearest-rank percentile of counted values.
double percentile(const std::map<double, std::uint64_t>& times, std::uint64_t n, unsigned percent)
{
    // The rank is n times percent over 100 rounded up, and at least 1: with 20 values p95 is the
    // 19th smallest and p50 the 10th.
    const std::uint64_t rank = std::max<std::uint64_t>((n * percent + 99) / 100, 1);
    std::uint64_t seen = 0;
    // The map holds each distinct value once with its count, so the walk in key order adds counts
    // until the rank is reached.
    for (const auto& [v, count] : times)
        if ((seen += count) >= rank) return v;
    // Reached only when n is more than the counts in the map; an empty map gives 0.
    return times.empty() ? 0 : times.rbegin()->first;
}

// Inline CSS for the whole page; its class names (bin, zero, p95, row, warning, error, note) are
// the ones the tables and SVG below write.
const char* const style = R"(
body{font:14px/1.4 system-ui,sans-serif;margin:1.5em;color:#222}
h1{font-size:1.4em}h2{font-size:1.2em;margin-top:1.6em;border-bottom:1px solid #ccc}h3{font-size:1em;margin:1.2em 0 .3em}
table{border-collapse:collapse}td,th{padding:2px 8px;text-align:left;vertical-align:middle}
td.n,th.n{text-align:right;font-variant-numeric:tabular-nums}
tr:nth-child(even){background:#f6f6f6}
.swatch{display:inline-block;width:.8em;height:.8em;margin-right:.3em;vertical-align:middle}
svg text{font:11px system-ui,sans-serif;fill:#333}
svg .axis{stroke:#bbb}svg .bin{fill:#4e79a7}svg .zero{fill:#9c755f}svg .p95{stroke:#e15759;stroke-width:2}
svg .row:hover rect{stroke:#000}svg .warning{fill:#edc948;stroke:#8a6d00}svg .error{fill:#e15759;stroke:#7a0000}
#error-list td{white-space:nowrap}#error-list td.message{white-space:normal}
pre{background:#f6f6f6;padding:.5em;overflow-x:auto}pre .error{color:#b00;font-weight:bold}
.note{color:#666}
)";

} // namespace

// The check's report: its first lines and its last (the summary), however
// many findings there are.
class HtmlPage::LineKeeper : public std::streambuf {
public:
    // At most this many lines ahead of the last are kept in lines; each one past that is only
    // counted in left_out.
    static const std::size_t limit = 100;
    std::vector<std::string> lines;
    // The newest complete line, held back from lines until another line completes, so once the
    // check has finished it is the summary.
    std::string last;
    std::uint64_t left_out = 0;

protected:
    // With no put area set, every character written reaches overflow, which builds lines one
    // character at a time.
    int overflow(int c) override
    {
        // An eof carries no character: it is answered with 0 and nothing is kept.
        if (c == traits_type::eof()) return 0;
        if (c != '\n') {
            // A line stops growing at 4096 characters; later characters up to its line end are
            // dropped but still reported as written.
            if (current_.size() < 4096) current_ += static_cast<char>(c);
            return c;
        }
        // An empty last is replaced without being kept, so blank lines of the report never reach
        // lines.
        if (!last.empty()) {
            if (lines.size() < limit)
                lines.push_back(std::move(last));
            else
                ++left_out;
        }
        // The line just ended becomes last; clear() leaves current_ empty whatever the move left
        // in it.
        last = std::move(current_);
        current_.clear();
        return c;
    }

private:
    std::string current_;
};

// One root's waterfall: the scopes and records under its first-level Open, including work other
// threads did for it as calls.
struct HtmlPage::Root {
    std::string name, id, service, time;
    std::string key_name, key_id; // its Open's root and root id, its key in in_progress_
    std::size_t home = 0;         // its track
    bool finished = false;
    Place from, to;
    // Seconds, from the Close's own elapsed time where it gives one.
    double elapsed = 0;
    // Its place among all roots started, which breaks ties between equal elapsed times.
    std::uint64_t order = 0;
    // rows and lines are capped at row_limit each; what does not fit is counted in the left_out
    // fields.
    std::vector<Row> rows;
    std::vector<Line> lines;
    std::uint64_t rows_left_out = 0, lines_left_out = 0;
    std::uint64_t warnings = 0, errors = 0;
};

// Members are initialised in their declaration order, not this list's: report_ writes into kept_'s
// LineKeeper and check_ into report_, so this chain holds only while the header declares them in
// that order.
HtmlPage::HtmlPage(OutputBuffer& out, unsigned top)
    : out_(out), top_(top), kept_(new LineKeeper), report_(kept_.get()), check_(report_),
      timeline_(*this, TrackBy::thread)
{
}

// Defined after LineKeeper's definition, so kept_ is destroyed where that type is complete.
HtmlPage::~HtmlPage() {}

// A pass of its own over every input, feeding only check_; what the check reports is gathered by
// kept_ for header().
void HtmlPage::read_for_check(const std::vector<std::string>& inputs, const LogReader::Admission& admit)
{
    // A stream with no buffer fails each write and keeps nothing, so the diagnostics of this pass
    // go unseen.
    std::ostream quiet(nullptr);
    Diagnostics unsaid(quiet);
    LogReader reader(check_, unsaid);
    if (admit) reader.admit_with(admit);
    // Each series gives its chain of inputs in order; an input named "-" is skipped in this pass.
    for (const auto& chain : LogReader::series(inputs))
        for (const std::string& input : chain)
            if (input != "-") reader.read(input);
    // Ends the check, which writes its findings and then its summary through report_ into the
    // LineKeeper.
    check_.finish();
}

void HtmlPage::begin_input(const InputInfo& info)
{
    // Inputs that name no service are not mapped; for a service named twice the first process
    // stays, as emplace does not overwrite.
    if (!info.service.empty()) inputs_.emplace(info.service, info.process);
}

std::uint32_t HtmlPage::service_id(const std::string& service)
{
    // Dense ids in first-seen order: "a", "b", "a" gives 0, 1, 0, and service_names_[id] turns an
    // id back into its name.
    const auto found = service_ids_.emplace(service, static_cast<std::uint32_t>(service_names_.size()));
    if (found.second) service_names_.push_back(service);
    return found.first->second;
}

HtmlPage::TrackState& HtmlPage::state(const Track& track)
{
    // Tracks get indices the same way, keyed by pid, group and tid; the reference returned is into
    // tracks_, so it stays valid only until a new track is added.
    const auto found = track_ids_.emplace(std::make_tuple(track.pid, track.group, track.tid), tracks_.size());
    if (found.second) tracks_.emplace_back();
    return tracks_[found.first->second];
}

void HtmlPage::record(const Record& r)
{
    // Every record passing through is counted here, whatever its scope.
    ++records_;
    // Records without a service are counted, named and coloured under "-".
    ++services_[r.service.empty() ? std::string("-") : r.service];
    // Only the first pid seen for a service is kept; header() compares these to find a device's
    // process.
    service_pids_.emplace(r.service.empty() ? std::string("-") : r.service, r.pid);
    service_id(r.service.empty() ? std::string("-") : r.service);
    // Levels 0 to 4 have counters of their own and any other level the sixth; severities 0 to 3
    // likewise, with the fifth for the rest.
    ++levels_[r.level >= 0 && r.level <= 4 ? static_cast<std::size_t>(r.level) : 5];
    ++severities_[r.severity >= 0 && r.severity <= 3 ? static_cast<std::size_t>(r.severity) : 4];
    pids_.insert(r.pid);
    // The earliest and latest records by ms; of equal times the first seen is kept, and its text
    // is what the page shows.
    if (first_time_.empty() || r.time_ms < first_ms_) {
        first_ms_ = r.time_ms;
        first_time_.assign(r.time_text.data(), r.time_text.size());
    }
    if (last_time_.empty() || r.time_ms > last_ms_) {
        last_ms_ = r.time_ms;
        last_time_.assign(r.time_text.data(), r.time_text.size());
    }
    if (r.scope != Scope::plain) {
        // The kind is judged from the first line of the message only.
        std::string_view text = first_line(r.message);
        if (r.scope == Scope::close) {
            double s;
            std::size_t end;
            // A Close's text ends in its elapsed time; cutting it at end leaves the text its Open
            // carries.
            if (SpanTracker::elapsed(text, s, end)) text = text.substr(0, end);
        }
        // Keyed by scope_name, a step starts out as other on first sight.
        Step& step = steps_[r.scope_name];
        // A '#' makes it a step whatever it was; an actor's name turns only an other into an
        // actor, so a step never becomes anything else.
        if (text.find('#') != std::string_view::npos)
            step.kind = Kind::step;
        else if (step.kind == Kind::other && is_actor(r, text))
            step.kind = Kind::actor;
        // Only Closes with an elapsed time feed the percentiles; times and count rise together, so
        // a count above zero means times is not empty.
        if (r.scope == Scope::close && r.has_elapsed) {
            ++step.times[r.elapsed_s];
            ++step.count;
        }
    }
    // Handed on last, after this record's counts are in.
    timeline_.record(r);
}

void HtmlPage::opened(const Track& track, const Record& open, Place at, std::size_t depth)
{
    TrackState& t = state(track);
    const std::size_t index = &t - tracks_.data();
    // The track now has depth + 1 scopes open; the resize drops starts of deeper scopes that have
    // ended, so open_at[i] is the start of the scope open at depth i.
    t.open = depth + 1;
    t.open_at.resize(depth + 1);
    t.open_at[depth] = at;
    // Only a first-level Open starts or joins a root.
    if (depth > 0) return;
    // The Open's root and root id together key in_progress_; with both empty the Open names no
    // root and can only start its own.
    const std::pair<std::string, std::string> key(open.names[root], open.names[root_id]);
    const bool named = !key.first.empty() || !key.second.empty();
    if (named) {
        // A thread that works for a root in progress on another (a call):
        // its scopes go into that root's waterfall, below the call.
        const auto found = in_progress_.find(key);
        if (found != in_progress_.end())
            if (std::shared_ptr<Root> home = found->second.lock(); home && !home->finished && home->home != index) {
                const TrackState& caller = tracks_[home->home];
                t.root = home;
                // offset is the caller's open depth right now: with two scopes open there, this
                // thread's first-level scope is drawn at depth 2; parent_from is the start of the
                // caller's innermost open scope, which waterfall() uses to find it again.
                t.offset = caller.open;
                if (caller.open) t.parent_from = caller.open_at[caller.open - 1];
                return;
            }
    }
    // Otherwise a new root, homed on this track.
    auto r = std::make_shared<Root>();
    r->name = TraceEventWriter::label(Timeline::scope_name(open));
    r->id = std::string(Timeline::scope_id(open));
    r->service = open.service;
    r->time.assign(open.time_text.data(), open.time_text.size());
    r->key_name = key.first;
    r->key_id = key.second;
    r->home = index;
    r->from = at;
    // roots_ counts every root started; its value before the increment is this root's order.
    r->order = roots_++;
    t.root = r;
    t.offset = 0;
    // A later root with the same key replaces the entry, so calls from then on join the newer
    // root.
    if (named) in_progress_[key] = r;
}

void HtmlPage::scope(const Track& track, const Record& open, Place from, Place to, const Record* close, End end,
                     std::size_t depth)
{
    TrackState& t = state(track);
    const std::size_t index = &t - tracks_.data();
    // The scope at depth has ended, leaving depth scopes open on this track.
    t.open = depth;
    // Warnings and errors on the Close are counted and listed as an instant at the scope's end.
    if (close && close->severity >= 1) instant(track, *close, to);
    // A track outside any root draws no rows.
    if (!t.root) return;
    Root& r = *t.root;
    if (r.rows.size() < row_limit) {
        // The depth is shifted by offset so a call's work sits below the caller's scope; away
        // marks rows from another track that joined as a call, and parent_depth, offset − 1, is
        // the depth of the caller's scope it ran under.
        Row row{from,
                to,
                depth + t.offset,
                index,
                service_id(open.service.empty() ? std::string("-") : open.service),
                TraceEventWriter::label(Timeline::scope_name(open)),
                std::string(Timeline::scope_id(open)),
                close ? std::string(first_line(close->message)) : std::string(),
                open.level,
                std::max(open.severity, close ? close->severity : 0),
                end,
                index != r.home && t.offset > 0,
                t.offset ? t.offset - 1 : 0,
                t.parent_from};
        r.rows.push_back(std::move(row));
    } else {
        ++r.rows_left_out;
    }
    // Only the end of a first-level scope ends this track's part in the root.
    if (depth > 0) return;
    // The track lets go of the root; in_progress_ holds roots only weakly, so the root lives on
    // only where done() keeps it.
    std::shared_ptr<Root> finished = std::move(t.root);
    t.root.reset();
    // Anything past this point runs only on the root's home track.
    if (finished->home != index) return; // the end of a call's work on another thread
    // Marks it finished, so opened() no longer lets another thread join it.
    finished->finished = true;
    // A call's work that starts from now on is not this root's.
    if (const auto found = in_progress_.find({finished->key_name, finished->key_id});
        found != in_progress_.end() && found->second.lock() == finished)
        in_progress_.erase(found);
    finished->to = to;
    // Without an elapsed time on the Close, the span from the root's Open to this end, in seconds.
    finished->elapsed = close && close->has_elapsed ? close->elapsed_s : micros(from, to) / 1e6;
    done(finished);
}

void HtmlPage::instant(const Track& track, const Record& r, Place at)
{
    TrackState& t = state(track);
    const std::size_t index = &t - tracks_.data();
    // Severities 2 and 3 are the errors; each counts in error_count_, but only the first
    // error_limit go into the list.
    if (r.severity >= 2 && r.severity <= 3) {
        ++error_count_;
        if (errors_.size() < error_limit) {
            ErrorLine e;
            e.time.assign(r.time_text.data(), r.time_text.size());
            e.service = r.service;
            // Labelled as name#id of the track's root; outside any root, by the root names the
            // record carries; the '#' is dropped when there is no id.
            e.root = t.root ? t.root->name + (t.root->id.empty() ? "" : "#" + t.root->id)
                            : r.names[root] + (r.names[root_id].empty() ? "" : "#" + r.names[root_id]);
            e.severity = severity_name(r.severity);
            e.message = r.message;
            // Source only when the record carries one, as file:line.
            if (r.has_source) e.where = r.file + ":" + std::to_string(r.line);
            e.pid = r.pid;
            e.tid = r.tid;
            errors_.push_back(std::move(e));
        }
    }
    // A record outside any root is counted only in the list above.
    if (!t.root) return;
    Root& root = *t.root;
    // Severity 1 counts as a warning.
    if (r.severity == 1) ++root.warnings;
    if (r.severity >= 2 && r.severity <= 3) ++root.errors;
    // Records share row_limit with rows but are capped apart from them.
    if (root.lines.size() < row_limit) {
        Line line{at,       index,      service_id(r.service.empty() ? std::string("-") : r.service),
                  r.level,  r.severity, std::string(r.time_text.data(), r.time_text.size()),
                  r.message};
        root.lines.push_back(std::move(line));
    } else {
        ++root.lines_left_out;
    }
}

// Counts entries, not distinct roots: a slow root with errors is in both lists.
std::size_t HtmlPage::roots_held() const { return slowest_.size() + with_errors_.size() + in_progress_.size(); }

void HtmlPage::done(const std::shared_ptr<Root>& root)
{
    // with_errors_ keeps the first top_ roots with errors in the order they finished;
    // roots_with_errors_ counts them all.
    if (root->errors) {
        ++roots_with_errors_;
        if (with_errors_.size() < top_) with_errors_.push_back(root);
    }
    // The fastest kept on top, the later of equals first out.
    const auto faster = [](const std::shared_ptr<Root>& a, const std::shared_ptr<Root>& b) {
        // With this order a heap has at its front the fastest kept root, and of equal times the
        // one started later.
        return a->elapsed > b->elapsed || (a->elapsed == b->elapsed && a->order < b->order);
    };
    // Until top_ roots are held, each one is taken in.
    if (slowest_.size() < top_) {
        slowest_.push_back(root);
        std::push_heap(slowest_.begin(), slowest_.end(), faster);
    } else if (root->elapsed > slowest_.front()->elapsed) {
        std::pop_heap(slowest_.begin(), slowest_.end(), faster);
        slowest_.back() = root;
        std::push_heap(slowest_.begin(), slowest_.end(), faster);
    }
}

std::string HtmlPage::seconds(double s)
{
    // Chosen by size, so negative spans fall in the same ranges: 2.5 gives "2.500 s", 0.0025
    // "2.500 ms", and 0.0000031 a whole 3 in microseconds.
    if (std::fabs(s) >= 1) return number(s, 3) + " s";
    if (std::fabs(s) >= 1e-3) return number(s * 1e3, 3) + " ms";
    return number(s * 1e6, 0) + " \xc2\xb5s";
}

void HtmlPage::finish()
{
    // Ended before anything is written, as all that follows reads what this page has gathered.
    timeline_.finish();
    // The policy in the head allows no scripts or fetches, only inline styles, so the page needs
    // no other file.
    out_.put(
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
        "<title>jotwell-log: ");
    append_html(out_.text(), first_time_.empty() ? std::string("no records") : first_time_ + " to " + last_time_);
    out_.put("</title>\n<style>");
    out_.put(style);
    out_.put("</style></head>\n<body>\n");
    header();
    steps();
    out_.put("<section id=\"slowest\"><h2>The slowest workflows</h2>\n");
    // A heap is not in order, so a copy is sorted: slowest first, the earlier-started first among
    // equal times.
    std::vector<std::shared_ptr<Root>> slowest = slowest_;
    std::sort(slowest.begin(), slowest.end(), [](const auto& a, const auto& b) {
        return a->elapsed > b->elapsed || (a->elapsed == b->elapsed && a->order < b->order);
    });
    out_.put("<p class=\"note\">");
    out_.put(std::to_string(slowest.size()) + " of " + std::to_string(roots_) +
             " roots; a row per scope, coloured by its service; hover a row for its times and records.</p>\n");
    for (const auto& root : slowest) waterfall(*root, "slow");
    out_.put("</section>\n");
    errors();
    out_.put("</body></html>\n");
    out_.flush();
}

void HtmlPage::header()
{
    out_.put("<header><h1>A run from ");
    append_html(out_.text(), first_time_.empty() ? std::string("-") : first_time_);
    out_.put(" to ");
    append_html(out_.text(), last_time_.empty() ? std::string("-") : last_time_);
    out_.put(" (UTC)</h1>\n<table id=\"inputs\"><tr><th>service</th><th>kind</th><th class=\"n\">records</th></tr>\n");
    for (const auto& [name, count] : services_) {
        // A device's logs are named PROCESS_DEVICE: where its input did
        // not say so, a service of the same process whose name and '_'
        // begin its own.
        std::string process;
        // A process named by the service's own input comes first, unless it is the service's own
        // name.
        if (const auto input = inputs_.find(name); input != inputs_.end() && input->second != name)
            process = input->second;
        // Otherwise the first service, by name, that has the same pid and whose name followed by
        // '_' begins this one's: with "engine" and "engine_gpu" under one pid, "engine_gpu" is a
        // device of "engine"; service_pids_[name] exists, as record() fills both maps under the
        // same key.
        for (const auto& [other, pid] : service_pids_)
            if (process.empty() && other.size() < name.size() && name.compare(0, other.size(), other) == 0 &&
                name[other.size()] == '_' && pid == service_pids_[name])
                process = other;
        const bool device = !process.empty();
        out_.put("<tr><td><span class=\"swatch\" style=\"background:");
        // The id record() already gave this service; only looked up here.
        out_.put(colour(service_id(name)));
        out_.put("\"></span>");
        append_html(out_.text(), name);
        out_.put("</td><td>");
        if (device) {
            out_.put("device of ");
            append_html(out_.text(), process);
        } else {
            out_.put("service");
        }
        out_.put("</td><td class=\"n\">" + std::to_string(count) + "</td></tr>\n");
    }
    out_.put("</table>\n<p>processes:");
    for (const std::int64_t pid : pids_) out_.put(" " + std::to_string(pid));
    out_.put("; records: " + std::to_string(records_) + "; by level:");
    for (std::size_t l = 0; l < levels_.size(); ++l)
        if (levels_[l]) out_.put(std::string(" ") + level_name(static_cast<int>(l)) + " " + std::to_string(levels_[l]));
    out_.put("; by severity:");
    for (std::size_t s = 0; s < severities_.size(); ++s) {
        if (!severities_[s]) continue;
        // Severity 0 is shown as plain and index 4, the out-of-range ones, as "?".
        const char* name = s == 0 ? "plain" : s == 4 ? "?" : severity_name(static_cast<int>(s));
        out_.put(std::string(" ") + name + " " + std::to_string(severities_[s]));
    }
    out_.put("</p>\n<p id=\"check\">");
    const LineKeeper& k = *kept_;
    // last is the check's summary line; when the check wrote no line the page says it had no
    // inputs.
    append_html(out_.text(), k.last.empty() ? std::string("check: no inputs") : k.last);
    out_.put(" (lost records, missing and cut files, Opens without their Close; before the filters)</p>\n");
    // The findings ahead of the summary, at most LineKeeper::limit of them, then a count of the
    // rest.
    if (!k.lines.empty()) {
        out_.put("<details><summary>what the check found</summary><pre>");
        for (const std::string& line : k.lines) {
            append_html(out_.text(), line);
            out_.put("\n");
        }
        if (k.left_out) out_.put("... and " + std::to_string(k.left_out) + " more\n");
        out_.put("</pre></details>\n");
    }
    out_.put("</header>\n");
}

void HtmlPage::steps()
{
    out_.put(
        "<section id=\"steps\"><h2>Per step: elapsed times</h2>\n<p class=\"note\">From the Close records "
        "that give an elapsed time, as --summary counts them: nearest-rank percentiles, in seconds; "
        "histograms on a logarithmic time axis, the 95th percentile marked in red.</p>\n");
    // One table per kind; each scope name appears in exactly one, by its kind.
    step_table(Kind::step, "Workflow steps");
    step_table(Kind::actor, "Actors");
    step_table(Kind::other, "Calls and other scopes");
    out_.put("</section>\n");
}

void HtmlPage::step_table(Kind kind, const char* title)
{
    // Pointers into steps_, which nothing changes while the page is written.
    std::vector<std::pair<const std::string*, const Step*>> rows;
    for (const auto& [name, s] : steps_)
        if (s.kind == kind && s.count) rows.push_back({&name, &s});
    if (rows.empty()) return;
    // Ordered by the longest time, the map's last key; only steps with a count above zero get
    // here, so the map is never empty.
    const auto slower = [](const auto& a, const auto& b) {
        return a.second->times.rbegin()->first > b.second->times.rbegin()->first;
    };
    std::uint64_t left_out = 0, left_out_count = 0;
    // Past name_limit names, the most often counted stay, ties going to the slower; the others are
    // summed for the note below.
    if (rows.size() > name_limit) {
        std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
            return a.second->count > b.second->count || (a.second->count == b.second->count && slower(a, b));
        });
        for (auto it = rows.begin() + name_limit; it != rows.end(); ++it) left_out_count += it->second->count;
        left_out = rows.size() - name_limit;
        rows.resize(name_limit);
    }
    // The kept rows are then shown slowest first, stable so equal maxima keep their count order.
    std::stable_sort(rows.begin(), rows.end(), slower);
    out_.put("<h3>");
    out_.put(title);
    out_.put(
        "</h3>\n<table class=\"steps\"><tr><th>scope</th><th class=\"n\">count</th><th class=\"n\">p50</th>"
        "<th class=\"n\">p95</th><th class=\"n\">p99</th><th class=\"n\">max</th><th>histogram</th></tr>\n");
    for (const auto& [name, s] : rows) {
        out_.put("<tr class=\"step\" data-step=\"");
        append_html(out_.text(), *name);
        out_.put("\"><td>");
        append_html(out_.text(), *name);
        out_.put("</td><td class=\"n count\">" + std::to_string(s->count) + "</td>");
        // p50, p95 and p99 by nearest rank, in seconds to six decimals.
        for (const unsigned p : {50u, 95u, 99u})
            out_.put("<td class=\"n\">" + number(percentile(s->times, s->count, p), 6) + "</td>");
        out_.put("<td class=\"n\">" + number(s->times.rbegin()->first, 6) + "</td><td>");
        histogram(*name, *s);
        out_.put("</td></tr>\n");
    }
    out_.put("</table>\n");
    if (left_out)
        out_.put("<p class=\"note more-steps\" data-names=\"" + std::to_string(left_out) + "\" data-count=\"" +
                 std::to_string(left_out_count) + "\">... and " + std::to_string(left_out) + " more names, " +
                 std::to_string(left_out_count) +
                 " times in all, counted no more often than those above (jotwell-log --summary lists them "
                 "all).</p>\n");
}

void HtmlPage::histogram(const std::string& name, const Step& s)
{
    // Five bins a decade, from the decade of the shortest time above zero
    // to that of the longest; times of zero (or less) have a bin of their
    // own at the left.
    const int per_decade = 5;
    // The bins run from x 22 to 296, 274 units wide, with the zero bin in the 22 units to their
    // left.
    const double width = 300, height = 44, left = 22, plot = width - left - 4;
    // The first key above zero: the shortest positive time.
    const auto positive = s.times.upper_bound(0.0);
    const double longest = s.times.rbegin()->first;
    // With no positive times this fixed pair of decades draws five empty bins beside the zero bin.
    int lo = -3, hi = -2;
    if (positive != s.times.end()) {
        // Shortest 0.0023 s gives lo −3 and longest 0.8 s gives hi 0, so 15 bins over three
        // decades; hi is at least lo + 1 and at most lo + 12.
        lo = static_cast<int>(std::floor(std::log10(positive->first)));
        hi = std::max(lo + 1, static_cast<int>(std::floor(std::log10(longest))) + 1);
        hi = std::min(hi, lo + 12);
    }
    const int bins = (hi - lo) * per_decade;
    std::vector<std::uint64_t> counts(static_cast<std::size_t>(bins), 0);
    // most starts at 1, so bar heights never divide by zero when every count is 0.
    std::uint64_t zero = 0, most = 1;
    for (const auto& [v, n] : s.times) {
        if (v <= 0) {
            zero += n;
            continue;
        }
        // Five bins per decade from lo: 0.05 s gives (−1.301 + 3) × 5 = 8.49, so bin 8; times
        // beyond hi go into the last bin through the clamp.
        const int b = static_cast<int>(std::floor((std::log10(v) - lo) * per_decade));
        counts[static_cast<std::size_t>(std::clamp(b, 0, bins - 1))] += n;
    }
    for (const std::uint64_t n : counts) most = std::max(most, n);
    most = std::max(most, zero);
    const double bar = plot / bins;
    // Maps a time onto the log axis, clamped into the plot.
    const auto x_of = [&](double v) { return left + std::clamp((std::log10(v) - lo) / (hi - lo), 0.0, 1.0) * plot; };
    out_.put("<svg class=\"histogram\" width=\"300\" height=\"58\" viewBox=\"0 0 300 58\" data-samples=\"" +
             std::to_string(s.count) + "\" data-step=\"");
    append_html(out_.text(), name);
    out_.put("\">");
    const auto rect = [&](const char* cls, double x, double w, std::uint64_t n, const std::string& what) {
        // Bars scale to the fullest bin, at least 1 unit high when not empty; 1 unit is taken off
        // each width as a gap, leaving at least 0.5.
        const double h = n ? std::max(1.0, height * static_cast<double>(n) / static_cast<double>(most)) : 0;
        out_.put(std::string("<rect class=\"") + cls + "\" data-count=\"" + std::to_string(n) + "\" x=\"" +
                 number(x, 1) + "\" y=\"" + number(height - h, 1) + "\" width=\"" + number(std::max(w - 1, 0.5), 1) +
                 "\" height=\"" + number(h, 1) + "\"><title>");
        append_html(out_.text(), what + ": " + std::to_string(n));
        out_.put("</title></rect>");
    };
    rect("bin zero", 2, left - 6, zero, "0 s");
    for (int b = 0; b < bins; ++b) {
        const double from = std::pow(10.0, lo + static_cast<double>(b) / per_decade);
        const double to = std::pow(10.0, lo + static_cast<double>(b + 1) / per_decade);
        rect("bin", left + b * bar, bar, counts[static_cast<std::size_t>(b)], seconds(from) + " to " + seconds(to));
    }
    out_.put("<line class=\"axis\" x1=\"0\" y1=\"44.5\" x2=\"300\" y2=\"44.5\"/>");
    // One label per decade boundary, the first left-aligned and the last right-aligned.
    for (int d = lo; d <= hi; ++d) {
        // 1 µs, 10 µs, ... 1 s, 10 s, 100 s, 1000 s
        static const char* const units[] = {" \xc2\xb5s", " ms", " s"};
        // d from −6 to −4 uses microseconds, −3 to −1 ms, 0 and up s, and the number is 10 to the
        // power left over: d −2 is unit 1 and 10 to the 1, "10 ms".
        const int unit = std::clamp((d + 6) / 3, 0, 2);
        const std::string text = number(std::pow(10.0, d - (unit * 3 - 6)), 0) + units[unit];
        out_.put("<text x=\"" + number(left + (d - lo) * per_decade * bar, 1) + "\" y=\"56\" text-anchor=\"" +
                 (d == lo   ? "start"
                  : d == hi ? "end"
                            : "middle") +
                 "\">" + html(text) + "</text>");
    }
    const double p95 = percentile(s.times, s.count, 95);
    // A p95 of zero or below is marked over the zero bin.
    const double x = p95 > 0 ? x_of(p95) : left / 2;
    out_.put("<line class=\"p95\" x1=\"" + number(x, 1) + "\" y1=\"0\" x2=\"" + number(x, 1) +
             "\" y2=\"44\"><title>p95 " + html(seconds(p95)) + "</title></line></svg>");
}

void HtmlPage::waterfall(const Root& root, const char* kind)
{
    // A copy, as away rows are clipped here while root.rows keeps what was recorded.
    std::vector<Row> kept = root.rows;
    for (Row& r : kept) {
        // Only rows from calls on other threads are clipped: to the home track's row of depth
        // parent_depth that started exactly at parent_from, the scope the call ran under.
        if (!r.away) continue;
        for (const Row& p : root.rows)
            if (p.track == root.home && p.depth == r.parent_depth && !(p.from < r.parent_from) &&
                !(r.parent_from < p.from)) {
                if (r.from < p.from) r.from = p.from;
                if (p.to < r.to) r.to = p.to;
                // A call lying wholly outside its parent shrinks to zero length at its clipped
                // start.
                if (r.to < r.from) r.to = r.from;
                break;
            }
    }
    std::vector<const Row*> rows;
    for (const Row& r : kept) rows.push_back(&r);
    // By start time, then shallower first, so a parent that starts at the same moment is drawn
    // above its child.
    std::stable_sort(rows.begin(), rows.end(), [](const Row* a, const Row* b) {
        return a->from < b->from || (!(b->from < a->from) && a->depth < b->depth);
    });
    // Each record goes with the deepest row of its thread around it.
    std::vector<std::vector<const Line*>> inside(rows.size());
    std::vector<std::size_t> line_row(root.lines.size(), 0);
    for (std::size_t l = 0; l < root.lines.size(); ++l) {
        const Line& line = root.lines[l];
        std::size_t best = rows.size();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->track == line.track && !(line.at < rows[i]->from) && !(rows[i]->to < line.at) &&
                (best == rows.size() || rows[i]->depth > rows[best]->depth))
                best = i;
        // A record in no row on its track goes with the first row; with no rows at all it goes
        // with none.
        if (best == rows.size()) best = 0;
        line_row[l] = best;
        if (best < rows.size()) inside[best].push_back(&line);
    }
    // At least 1 µs, so a root of no length still divides.
    const double span = std::max(micros(root.from, root.to), 1.0);
    // SVG units: names take the first 330, the time bars the next 760.
    const double label = 330, plot = 760, row_h = 18, top = 22;
    const double height = top + row_h * static_cast<double>(rows.size()) + 4;
    const auto x_of = [&](Place at) { return label + std::clamp(micros(root.from, at) / span, 0.0, 1.0) * plot; };
    const std::string title = root.name + (root.id.empty() ? "" : "#" + root.id);
    out_.put(std::string("<section class=\"root ") + kind + "\" data-root=\"");
    append_html(out_.text(), title);
    out_.put("\"><h3>");
    append_html(out_.text(), title);
    out_.put(" &mdash; elapsed " + html(seconds(root.elapsed)) + " &mdash; ");
    append_html(out_.text(), root.service);
    out_.put(" &mdash; " + html(root.time));
    if (root.warnings) out_.put(" &mdash; warnings: " + std::to_string(root.warnings));
    if (root.errors) out_.put(" &mdash; errors: " + std::to_string(root.errors));
    out_.put("</h3>\n<svg class=\"waterfall\" width=\"1100\" height=\"" + number(height, 0) + "\" viewBox=\"0 0 1100 " +
             number(height, 0) + "\">");
    // Five time labels, at quarters of the root's span.
    for (int q = 0; q <= 4; ++q) {
        const double x = label + plot * q / 4;
        out_.put("<line class=\"axis\" x1=\"" + number(x, 1) + "\" y1=\"14\" x2=\"" + number(x, 1) + "\" y2=\"" +
                 number(height, 0) + "\"/><text x=\"" + number(x, 1) + "\" y=\"11\" text-anchor=\"" +
                 (q == 0   ? "start"
                  : q == 4 ? "end"
                           : "middle") +
                 "\">" + html(seconds(span * q / 4 / 1e6)) + "</text>");
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = *rows[i];
        const double y = top + row_h * static_cast<double>(i);
        const double from = micros(root.from, r.from), to = micros(root.from, r.to);
        const std::string& service = service_names_[r.service];
        // The data- times are microseconds from the root's start.
        out_.put("<g class=\"row\" data-depth=\"" + std::to_string(r.depth) + "\" data-from=\"" + number(from, 3) +
                 "\" data-to=\"" + number(to, 3) + "\" data-service=\"");
        append_html(out_.text(), service);
        out_.put("\" data-name=\"");
        append_html(out_.text(), r.name);
        out_.put("\" data-id=\"");
        append_html(out_.text(), r.id);
        // The tip's lines: each text escaped on its own (a record's line
        // ends become the text \n), the lines apart by line ends.
        out_.put("\"><title>");
        append_html(out_.text(), r.name + (r.id.empty() ? "" : "#" + r.id));
        out_.put("\n");
        append_html(out_.text(), service);
        std::string times =
            "from +" + seconds(from / 1e6) + " to +" + seconds(to / 1e6) + " (" + seconds((to - from) / 1e6) + ")";
        if (r.end == End::cut) times += ", cut short: its Close came after the end of the scope around it";
        if (r.end == End::unclosed) times += ", not closed";
        out_.put("\n");
        append_html(out_.text(), times);
        if (!r.close.empty()) {
            out_.put("\n");
            append_html(out_.text(), r.close);
        }
        std::size_t shown = 0;
        // At most eight records in a row's tip, then a count of the rest.
        for (const Line* line : inside[i]) {
            if (++shown > 8) {
                out_.put("\n... " + std::to_string(inside[i].size() - 8) + " more records");
                break;
            }
            out_.put("\n");
            append_html(out_.text(), "+" + seconds(micros(root.from, line->at) / 1e6) + " " + level_name(line->level) +
                                         (line->severity ? std::string(" ") + severity_name(line->severity) : "") +
                                         " " + std::string(first_line(line->message)));
        }
        // Names are indented 12 units per level of depth.
        out_.put("</title><text x=\"" + number(4 + 12 * static_cast<double>(r.depth), 0) + "\" y=\"" +
                 number(y + 13, 0) + "\">");
        append_html(out_.text(), r.name + (r.id.empty() ? "" : "#" + r.id));
        // Bars are at least 1 unit wide, so scopes of no length still show.
        out_.put("</text><rect x=\"" + number(x_of(r.from), 1) + "\" y=\"" + number(y + 3, 0) + "\" width=\"" +
                 number(std::max(x_of(r.to) - x_of(r.from), 1.0), 1) + "\" height=\"12\" fill=\"" + colour(r.service) +
                 "\"/></g>");
    }
    for (std::size_t l = 0; l < root.lines.size(); ++l) {
        const Line& line = root.lines[l];
        // Only warnings and errors get a mark, on the row the record was matched to above.
        if (line.severity < 1 || rows.empty()) continue;
        const double x = x_of(line.at), y = top + row_h * static_cast<double>(line_row[l]) + 3;
        const char* cls = line.severity == 1 ? "warning" : "error";
        out_.put(std::string("<path class=\"mark ") + cls + "\" d=\"M" + number(x, 1) + " " + number(y, 0) +
                 "l5 12h-10z\"><title>");
        append_html(out_.text(), std::string(severity_name(line.severity) ? severity_name(line.severity) : "?") +
                                     " at +" + seconds(micros(root.from, line.at) / 1e6) + ": " + line.message);
        out_.put("</title></path>");
    }
    out_.put("</svg>\n");
    if (root.rows_left_out || root.lines_left_out)
        out_.put("<p class=\"note\">" + std::to_string(root.rows_left_out) + " scopes and " +
                 std::to_string(root.lines_left_out) + " records more are not drawn.</p>\n");
    out_.put("</section>\n");
}

void HtmlPage::context(const Root& root)
{
    std::vector<const Line*> lines;
    for (const Line& l : root.lines) lines.push_back(&l);
    // Stable by time, so records of the same instant keep their order.
    std::stable_sort(lines.begin(), lines.end(), [](const Line* a, const Line* b) { return a->at < b->at; });
    std::vector<bool> shown(lines.size(), false);
    // Each record of severity 2 or more shows with three records before it and three after: an
    // error at index 5 shows 2 to 8, clipped at both ends.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i]->severity >= 2)
            for (std::size_t k = i >= 3 ? i - 3 : 0; k < std::min(lines.size(), i + 4); ++k) shown[k] = true;
    out_.put("<pre class=\"context\">");
    bool gap = false;
    // Each run of hidden records becomes one "..." line ahead of the next shown record.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!shown[i]) {
            gap = true;
            continue;
        }
        if (gap) out_.put("...\n");
        gap = false;
        const Line& l = *lines[i];
        if (l.severity >= 2) out_.put("<span class=\"error\">");
        append_html(out_.text(), l.time + " " + service_names_[l.service] + " " + level_name(l.level) + " " +
                                     (l.severity ? severity_letter(l.severity) : ' ') + " " + l.message);
        if (l.severity >= 2) out_.put("</span>");
        out_.put("\n");
    }
    out_.put("</pre>\n");
}

void HtmlPage::errors()
{
    // error_count_ counts every error, not just those listed.
    out_.put("<section id=\"errors\"><h2>Errors in context</h2>\n<p class=\"note\">" + std::to_string(error_count_) +
             " errors and assertions, in " + std::to_string(roots_with_errors_) + " roots.</p>\n");
    if (!errors_.empty()) {
        out_.put(
            "<table id=\"error-list\"><tr><th>time</th><th>service</th><th>pid</th><th>tid</th><th>root</th>"
            "<th>severity</th><th>message</th><th>source</th></tr>\n");
        for (const ErrorLine& e : errors_) {
            out_.put("<tr class=\"error-line\"><td>");
            append_html(out_.text(), e.time);
            out_.put("</td><td>");
            append_html(out_.text(), e.service);
            out_.put("</td><td>" + std::to_string(e.pid) + "</td><td>" + std::to_string(e.tid) + "</td><td>");
            append_html(out_.text(), e.root);
            out_.put("</td><td>" + e.severity + "</td><td class=\"message\">");
            append_html(out_.text(), e.message);
            out_.put("</td><td>");
            append_html(out_.text(), e.where);
            out_.put("</td></tr>\n");
        }
        out_.put("</table>\n");
        // The list stops at error_limit; the rest were only counted.
        if (error_count_ > errors_.size())
            out_.put("<p class=\"note\">... and " + std::to_string(error_count_ - errors_.size()) +
                     " more (jotwell-log --severity E,A lists them all).</p>\n");
    }
    // Each kept root with errors is drawn, then its records around each error.
    for (const auto& root : with_errors_) {
        waterfall(*root, "with-errors");
        context(*root);
    }
    if (roots_with_errors_ > with_errors_.size())
        out_.put("<p class=\"note\">The first " + std::to_string(with_errors_.size()) +
                 " roots with errors are drawn.</p>\n");
    out_.put("</section>\n");
}

} // namespace JotwellLog

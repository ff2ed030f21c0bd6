// LogCheck: record numbers followed per series, scopes per thread.
#include "log_check.h"

#include "shown_text.h"

#include <ostream>

namespace JotwellLog {

namespace {

// The last two decimal digits, zero-padded: 7 gives "07", 123 gives "23".
std::string two_digits(std::uint32_t v) { return std::string(1, char('0' + v / 10 % 10)) + char('0' + v % 10); }

// A message on one report line.
// The report is read by people, mostly on a terminal.
std::string one_line(const std::string& message) { return shown(message); }

// The Open message a Close record repeats: a scope's Close is its Open's
// message, then ": " and the elapsed time. False when it has no ": ".
bool repeated(const std::string& close, std::string_view& open)
{
    // The last ": " is taken, so an Open message holding ": " itself stays whole: "a: b: c" gives
    // "a: b".
    const std::size_t colon = close.rfind(": ");
    if (colon == std::string::npos) return false;
    // The view points into close, so it is good only while close lives.
    open = std::string_view(close).substr(0, colon);
    return true;
}

} // namespace

void LogCheck::begin_input(const InputInfo& info)
{
    ++inputs_;
    Reading& in = reading_[info.name];
    in = Reading();
    in.series = &series_[info.series];
    // The name's copy in names_ outlives the reading, which end_input erases, so open scopes can
    // still name their input.
    in.name = &*names_.insert(info.name).first;
    // Forces the next record to look its reading up again rather than use the cached one.
    now_name_ = nullptr;
}

LogCheck::Reading& LogCheck::reading(const std::string* input)
{
    if (input != now_name_) {
        now_ = &reading_[*input];
        if (!now_->series) { // a record without its begin_input
            now_->series = &series_[*input];
            now_->name = &*names_.insert(*input).first;
        }
        now_name_ = input;
    }
    return *now_;
}

void LogCheck::record(const Record& r)
{
    ++records_;
    Reading& in = reading(r.input);
    Series& s = *in.series;
    // The record's number: whole, modulo 100, or not shown.
    const bool whole = r.has_rank;
    // A negative rank_digits means no number is shown.
    const bool shown = whole || r.rank_digits >= 0;
    const std::uint32_t got = whole ? r.rank : static_cast<std::uint32_t>(r.rank_digits);
    if (shown) in.numbers = true;
    if (shown && s.known) {
        const std::uint32_t expected = s.last + 1;
        // Only two whole numbers are compared in full; otherwise modulo 100: last 199 and digits 0
        // expect 200, which ends in 00, so no gap.
        if (whole && s.whole) {
            if (got != expected) gap(r, s, in.first, true, expected, got);
        } else if (got % 100 != expected % 100) {
            gap(r, s, in.first, false, expected % 100, got % 100);
        }
    }
    if (shown) {
        // A number known modulo 100 follows on from a whole one as long as
        // they agree; after a gap the smallest loss is assumed.
        if (whole || !s.known || !s.whole) {
            s.whole = whole;
            s.last = got;
        } else {
            // Moves last to the least number after it that has the digits got: last 1234 and got
            // 37 give 1235 + 2 = 1237, still counted as whole.
            s.last = s.last + 1 + (got + 100 - (s.last + 1) % 100) % 100;
        }
        s.known = true;
    } else {
        // A record without a number leaves the next numbered one unchecked.
        s.known = false;
    }
    in.first = false;
    s.last_input = *r.input;

    if (r.scope == Scope::plain) return;
    Scopes& scopes = s.threads[{r.pid, r.tid}];
    if (r.scope == Scope::open) {
        scopes.open.push_back({in.name, r.input_line, r.message});
    } else if (scopes.open.empty()) {
        // A note goes straight to the report and is not counted among the problems.
        report_ << *r.input << ':' << r.input_line << ": note: Close record without its Open on pid " << r.pid
                << " tid " << r.tid << " (its Open is before the records read): " << one_line(r.message) << '\n';
    } else {
        close_scope(r, scopes);
    }
}

void LogCheck::close_scope(const Record& r, Scopes& scopes)
{
    // The Close ends the innermost Open it repeats; a call's Close may say
    // something else than its Open, so one that repeats none ends the
    // innermost. Opens above the one it ends lost their Close records.
    std::string_view text;
    // By default the innermost ends: the loop below pops just it.
    std::size_t ends = scopes.open.size() - 1;
    // The index is built only when the Close does not repeat the innermost Open, so a usual nested
    // Close costs no lookup.
    if (repeated(r.message, text) && scopes.open.back().message != text) {
        for (; scopes.indexed < scopes.open.size(); ++scopes.indexed) {
            OpenScope& o = scopes.open[scopes.indexed];
            const auto [at, first] = scopes.by_text.try_emplace(o.message, scopes.indexed);
            // same_text links each scope to the previous one with its text, and by_text keeps the
            // innermost; the string_view keys point into the deque's messages.
            o.same_text = first ? 0 : at->second + 1;
            at->second = scopes.indexed;
        }
        // A text no open scope has leaves the innermost as the one to end.
        if (const auto found = scopes.by_text.find(text); found != scopes.by_text.end()) ends = found->second;
    }
    for (std::size_t i = ends + 1; i < scopes.open.size(); ++i) unclosed(r.pid, r.tid, scopes.open[i]);
    while (scopes.open.size() > ends) {
        // The innermost of its text: its text's next one out takes its place.
        const OpenScope& o = scopes.open.back();
        // Only an indexed scope at the top is in by_text; its text's entry goes back to its next
        // one out, or is erased. E.g. Opens A, B, A and a Close repeating B: the inner A is
        // unclosed, A's entry returns to place 0, B's is erased.
        if (scopes.open.size() == scopes.indexed) {
            const auto at = scopes.by_text.find(o.message);
            if (o.same_text)
                at->second = o.same_text - 1;
            else
                scopes.by_text.erase(at);
            --scopes.indexed;
        }
        scopes.open.pop_back();
    }
}

void LogCheck::unclosed(std::int64_t pid, std::uint64_t tid, const OpenScope& o)
{
    problem(*o.input, o.line,
            "Open record without its Close on pid " + std::to_string(pid) + " tid " + std::to_string(tid) + ": " +
                one_line(o.message));
}

void LogCheck::gap(const Record& r, const Series& s, bool first, bool whole, std::uint32_t expected, std::uint32_t got)
{
    // A gap at an input's first record, after records of another file of the series, is put
    // between the files.
    const bool between_inputs = first && !s.last_input.empty() && s.last_input != *r.input;
    std::string text;
    // gap is called only on a mismatch, so a smaller whole number means going backwards.
    if (whole && got < expected) {
        text = "record " + std::to_string(got) + " follows record " + std::to_string(expected - 1) +
               ": records out of order";
    } else if (whole) {
        // Expected 10 and got 13: records 10 to 12 are missing (3 records).
        const std::uint32_t lost = got - expected;
        text = lost == 1 ? "record " + std::to_string(expected) + " is missing"
                         : "records " + std::to_string(expected) + " to " + std::to_string(got - 1) + " are missing (" +
                               std::to_string(lost) + " records)";
    } else {
        // Both are below 100 here: expected 98 and got 2 lose 4, shown as going from 97 to 02;
        // expected + 99 gives the previous number's digits without going below zero.
        const std::uint32_t lost = (got + 100 - expected) % 100;
        text = std::to_string(lost) + (lost == 1 ? " record is" : " records are") +
               " missing (record numbers modulo 100 go from " + two_digits(expected + 99) + " to " + two_digits(got) +
               ")";
    }
    if (between_inputs)
        text += " between " + s.last_input + " and this file: a file of the series is missing";
    else
        text += " before this record";
    problem(*r.input, r.input_line, text);
}

void LogCheck::end_input(const InputInfo& info, const InputSummary& summary)
{
    bool numbers = false;
    if (const auto it = reading_.find(info.name); it != reading_.end()) {
        numbers = it->second.numbers;
        // Erasing can leave now_ pointing at a freed reading; clearing now_name_ below keeps
        // reading() from using it.
        reading_.erase(it);
    }
    now_name_ = nullptr;
    // Notes go straight to the report and are not counted; damage and a cut are problems.
    if (summary.empty)
        report_ << info.name << ": note: empty\n";
    else if (summary.records && !numbers)
        report_ << info.name
                << ": note: no record numbers in this log (rank_mask or source lines show them): gaps not checked\n";
    if (summary.damaged)
        problem(info.name, summary.first_damaged_line,
                std::to_string(summary.damaged) +
                    (summary.damaged == 1 ? " damaged record line" : " damaged record lines") +
                    " (starting like a record but not one): left out with their text");
    if (summary.cut)
        problem(info.name, summary.cut_line,
                "cut off: the last record is incomplete (the writing process stopped); read up to the record before");
}

void LogCheck::idle() { report_.flush(); }

void LogCheck::finish()
{
    // Any scope still open at the end, in any series or thread, is reported unclosed before the
    // summary.
    for (const auto& [name, series] : series_)
        for (const auto& [thread, scopes] : series.threads)
            for (const OpenScope& o : scopes.open) unclosed(thread.first, thread.second, o);
    report_ << "check: " << problems_ << (problems_ == 1 ? " problem" : " problems") << " in " << inputs_
            << (inputs_ == 1 ? " input, " : " inputs, ") << records_ << (records_ == 1 ? " record" : " records")
            << '\n';
    report_.flush();
}

void LogCheck::problem(const std::string& input, std::uint64_t line, const std::string& text)
{
    ++problems_;
    report_ << input;
    if (line) report_ << ':' << line;
    report_ << ": " << text << '\n';
}

} // namespace JotwellLog

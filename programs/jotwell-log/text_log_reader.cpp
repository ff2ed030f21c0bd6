// TextLogReader: line splitting over large blocks, record recognition and
// the fields of a record line.
#include "text_log_reader.h"

#include "log_time.h"

#include "jotwell/logfile/record_glyphs.h"

#include <charconv>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string_view>
#include <vector>

namespace JotwellLog {

namespace {

const std::string_view marker = "### Jotwell: Incorrect usage: NestedTrace Lost ###";
const std::string_view source_words = ": this is Jotwell message ";

// Which field of a record line shows each counter and text.
constexpr int counter_columns[counter_count] = {
#define JW_RECORD_COUNTER(key, sql_type, mask, column, width, element, attribute) column,
#include "jotwell/logfile/record_fields.def"
};
constexpr int name_columns[name_count] = {
#define JW_RECORD_TEXT(key, sql_type, mask, column, width, element, attribute, member) column,
#define JW_RECORD_CONFIG_TEXT(key, sql_type, mask, column, width, element, attribute, member) column,
#include "jotwell/logfile/record_fields.def"
};

bool digit(char c) { return c >= '0' && c <= '9'; }

// The shape of "yyyy/mm/dd hh:mm:ss.mmm" over the first n characters.
bool stamp_prefix(const char* p, std::size_t n)
{
    static const char shape[] = "dddd/dd/dd dd:dd:dd.ddd";
    for (std::size_t i = 0; i < n && i < 23; ++i)
        if (shape[i] == 'd' ? !digit(p[i]) : p[i] != shape[i]) return false;
    return true;
}

// Where the time stamp (with its rank digits) ends, or 0 when p does not
// start like a record line.
std::size_t stamp_length(const char* p, std::size_t n)
{
    if (n < 24 || !stamp_prefix(p, 23)) return 0;
    if (p[23] == '|') return 23;
    if (n >= 27 && digit(p[23]) && digit(p[24]) && digit(p[25]) && p[26] == '|') return 26;
    return 0;
}

// The 21 '|' after the stamp, or false when there are fewer. One pass
// over the line; with SSE2, sixteen bytes at a time.
bool find_bars(const char* p, std::size_t n, std::size_t stamp, std::array<std::size_t, 21>& bars)
{
    bars[0] = stamp;
    int k = 1;
    std::size_t i = stamp + 1;
#if defined(__SSE2__)
    const __m128i bar = _mm_set1_epi8('|');
    for (; i + 16 <= n; i += 16) {
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), bar)));
        while (mask) {
            bars[k] = i + static_cast<std::size_t>(__builtin_ctz(mask));
            if (++k == 21) return true;
            mask &= mask - 1;
        }
    }
#endif
    for (; i < n; ++i)
        if (p[i] == '|') {
            bars[k] = i;
            if (++k == 21) return true;
        }
    return false;
}

std::string_view trim_left(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

template <class T>
bool number(std::string_view s, T& value)
{
    if (s.empty()) return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
}

// "FILE:LINE: this is Jotwell message N"; FILE may itself hold ':'.
bool source_line(const char* p, std::size_t n, std::string_view& file, std::int32_t& line, std::uint32_t& rank)
{
    if (n < source_words.size() + 3 || !digit(p[n - 1])) return false;
    std::size_t i = n;
    while (i > 0 && digit(p[i - 1])) --i;
    if (i < source_words.size() || !number(std::string_view(p + i, n - i), rank)) return false;
    i -= source_words.size();
    if (std::string_view(p + i, source_words.size()) != source_words) return false;
    std::size_t j = i;
    while (j > 0 && digit(p[j - 1])) --j;
    if (j > 0 && p[j - 1] == '-') --j;
    if (j == 0 || p[j - 1] != ':' || !number(std::string_view(p + j, i - j), line)) return false;
    file = std::string_view(p, j - 1);
    return true;
}

// A workflow or actor text as the writer escaped it: \x7c, \x0d, \x0a and
// \x5c stand for '|', CR, LF and a backslash; every other byte, other
// backslashes included, stands for itself.
void unescape_field(std::string_view v, std::string& into)
{
    if (v.empty() || !std::memchr(v.data(), '\\', v.size())) {
        into.assign(v.data(), v.size());
        return;
    }
    into.clear();
    std::size_t from = 0;
    for (std::size_t i = 0; i + 4 <= v.size(); ++i) {
        if (v[i] != '\\' || v[i + 1] != 'x') continue;
        const char h = v[i + 2], l = v[i + 3];
        const char c = h == '7' && l == 'c'   ? '|'
                       : h == '0' && l == 'd' ? '\r'
                       : h == '0' && l == 'a' ? '\n'
                       : h == '5' && l == 'c' ? '\\'
                                              : '\0';
        if (!c) continue;
        into.append(v.data() + from, i - from);
        into += c;
        from = i + 4;
        i += 3;
    }
    into.append(v.data() + from, v.size() - from);
}

// A source file name as the writer escaped it: as a field, and a \x09 that
// starts it stands for a tab.
void unescape_source_file(std::string_view v, std::string& into)
{
    if (v.size() >= 4 && v.substr(0, 4) == "\\x09") {
        unescape_field(v.substr(4), into);
        into.insert(into.begin(), '\t');
        return;
    }
    unescape_field(v, into);
}

// A time stamp with a damaged date: before the first '|', a date and a
// time of day as the stamp has them ("2026/1X/13 14:03:27.481"), with a
// character or two of them damaged or missing.
bool damaged_stamp(const char* p, std::size_t n)
{
    const void* bar = std::memchr(p, '|', n < 32 ? n : 32);
    if (!bar || !digit(p[0])) return false;
    const std::string_view before(p, static_cast<std::size_t>(static_cast<const char*>(bar) - p));
    const std::size_t blank = before.find(' ');
    if (before.size() < 19 || blank == std::string_view::npos) return false;
    int slashes = 0, colons = 0, other = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const char c = before[i];
        if (c == '/' && i < blank)
            ++slashes;
        else if (c == ':' && i > blank)
            ++colons;
        else if (!digit(c) && c != '.' && i != blank)
            ++other;
    }
    return slashes == 2 && colons == 2 && other <= 2;
}

// A date, a blank and a '|' further on: how every record line starts. A
// message line may start with a date, but a '|' after it as well is taken
// for a record line that was damaged; so is one whose stamp is damaged in
// its date.
bool starts_like_record(const char* p, std::size_t n)
{
    return (n > 11 && stamp_prefix(p, 11) && std::memchr(p + 11, '|', n - 11) != nullptr) || damaged_stamp(p, n);
}

} // namespace

TextLogReader::TextLogReader(RecordSink& sink, Diagnostics& diagnostics, std::size_t max_record)
    : sink_(sink), diagnostics_(diagnostics), max_record_(max_record < 64 ? 64 : max_record)
{
}

InputSummary TextLogReader::read(InputStream& in, const InputInfo& info)
{
    start(in, info);
    while (const Record* r = next()) sink_.record(*r);
    return summary_;
}

void TextLogReader::start(InputStream& in, const InputInfo& info)
{
    in_ = &in;
    info_ = &info;
    name_ = &info.name;
    line_no_ = 0;
    summary_ = InputSummary();
    state_ = State::before_first;
    current_->clear();
    pending_ = false;
    junk_lines_ = 0;
    junk_first_ = 0;
    // Not cleared: only what was read is looked at.
    capacity_ = std::min<std::size_t>(1u << 20, max_record_ + 1);
    block_.reset(new char[capacity_]);
    start_ = scan_ = end_ = 0;
    skipping_ = any_ = at_end_ = ready_ = idle_due_ = false;
    done_ = false;
    sink_.begin_input(info);
}

const Record* TextLogReader::next()
{
    // Lines are handled where they lie in the block; only a line that
    // crosses the end of a block is moved to the front. A line hands out
    // at most one record (the one it ends), so the loop stops there.
    if (idle_due_) {
        // The record handed out in a pause has been written: out it goes.
        idle_due_ = false;
        sink_.idle();
    }
    ready_ = false;
    while (!ready_) {
        if (at_end_) {
            if (!done_) {
                done_ = true;
                sink_.end_input(*info_, summary_);
            }
            return nullptr;
        }
        if (const void* nl = std::memchr(block_.get() + scan_, '\n', end_ - scan_)) {
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(nl) - block_.get());
            ++line_no_;
            if (skipping_)
                skipping_ = false;
            else
                line(block_.get() + start_, at - start_);
            start_ = scan_ = at + 1;
            continue;
        }
        if (start_ == end_) {
            start_ = end_ = 0;
        } else if (end_ == capacity_) {
            if (start_ > 0) {
                std::memmove(block_.get(), block_.get() + start_, end_ - start_);
                end_ -= start_;
                start_ = 0;
            } else if (capacity_ <= max_record_ && !skipping_) {
                capacity_ = std::min(capacity_ * 2, max_record_ + 1);
                std::unique_ptr<char[]> bigger(new char[capacity_]);
                std::memcpy(bigger.get(), block_.get(), end_);
                block_ = std::move(bigger);
            } else {
                // One line longer than any record may be: what is held of it
                // goes, and so does the rest of it.
                if (!skipping_) too_long_line(block_.get(), end_);
                skipping_ = true;
                start_ = end_ = 0;
            }
        }
        scan_ = end_;
        const std::size_t got = in_->read(block_.get() + end_, capacity_ - end_);
        if (got == 0 && in_->paused()) {
            // The writer ends a record with its line end and writes the
            // next one later: at a line's end in a pause the record is whole.
            if (start_ == end_ && !skipping_ && !pending_ && state_ == State::left_out) {
                emit_current();
                state_ = State::shown;
                sink_.idle();
            } else if (start_ == end_ && !skipping_ && !pending_ && state_ == State::in_record) {
                emit_current();
                state_ = State::shown;
                idle_due_ = true;
            } else {
                sink_.idle();
            }
            continue;
        }
        if (got == 0) {
            end_of_input();
            at_end_ = true;
            continue;
        }
        any_ = true;
        end_ += got;
    }
    return out_;
}

void TextLogReader::end_of_input()
{
    if (in_->failed()) {
        diagnostics_.error(*name_, line_no_ + 1, std::string("read error: ") + in_->error());
        summary_.stopped = true;
    }
    if (!skipping_ && end_ > start_) {
        ++line_no_;
        last_partial_line(block_.get() + start_, end_ - start_);
    } else if (skipping_) {
        ++line_no_;
    } else if (pending_) {
        // A source line is written together with its record line: alone
        // at the end it is a record cut off after its first line.
        summary_.cut = true;
        summary_.cut_line = pending_line_;
        pending_ = false;
        emit_current();
    } else {
        emit_current();
    }
    if (junk_lines_) report_junk();
    summary_.empty = !any_ && !in_->failed();
    if (summary_.damaged > 20)
        diagnostics_.warning(*name_, summary_.first_damaged_line,
                             std::to_string(summary_.damaged) + " damaged record lines in all, from this line on");
    if (summary_.cut)
        diagnostics_.warning(*name_, summary_.cut_line,
                             "cut off while a record was being written; read up to the record before");
    // The block is not needed any more; an input of many is let go of.
    block_.reset();
    start_ = scan_ = end_ = 0;
}

void TextLogReader::line(const char* p, std::size_t n)
{
    if (n > 0 && p[n - 1] == '\r') --n;
    // The writer starts every line of a message after its first with a
    // tab, and nothing else with one: the line is the message's, whatever
    // it looks like.
    if (n > 0 && p[0] == '\t') {
        release_pending();
        continuation(p + 1, n - 1, line_no_);
        marker_last_ = false;
        return;
    }
    const std::size_t stamp = stamp_length(p, n);
    if (stamp && find_bars(p, n, stamp, bars_)) {
        start_record(p, n);
        return;
    }
    if (starts_like_record(p, n)) {
        release_pending();
        emit_current();
        if (junk_lines_) report_junk();
        damaged(line_no_, stamp ? "it has fewer than 21 '|' after the time stamp"
                                : "its time stamp is not yyyy/mm/dd hh:mm:ss.mmm with rank digits or none");
        state_ = State::in_bad_record;
        return;
    }
    std::string_view file;
    std::int32_t source_line_no;
    std::uint32_t rank;
    if (source_line(p, n, file, source_line_no, rank)) {
        release_pending();
        pending_ = true;
        pending_text_.assign(p, n);
        pending_line_ = line_no_;
        unescape_source_file(file, pending_file_);
        pending_source_line_ = source_line_no;
        pending_rank_ = rank;
        return;
    }
    release_pending();
    continuation(p, n, line_no_);
    // Logs written before message lines had their tab hold the program's
    // lines as they are; the marker is known as a line of its own.
    marker_last_ = std::string_view(p, n) == marker;
}

void TextLogReader::last_partial_line(const char* p, std::size_t n)
{
    // The writer ends every record with a line end, so a last line without
    // one is a record being written when the output stopped.
    if (stamp_prefix(p, n)) {
        summary_.cut_line = pending_ ? pending_line_ : line_no_;
        pending_ = false;
        emit_current();
    } else {
        release_pending();
        if (state_ == State::before_first) {
            continuation(p, n, line_no_);
            return;
        }
        summary_.cut_line = current_->input_line;
        state_ = State::in_bad_record;
    }
    summary_.cut = true;
}

void TextLogReader::too_long_line(const char* p, std::size_t n)
{
    // Its end is not found yet, so it is not counted yet.
    const std::uint64_t at = line_no_ + 1;
    diagnostics_.error(*name_, at,
                       "line longer than " + std::to_string(max_record_) + " bytes; its record is left out");
    release_pending();
    if (stamp_prefix(p, n)) {
        emit_current();
    } else if (state_ == State::before_first) {
        if (!junk_lines_) junk_first_ = at;
        ++junk_lines_;
        return;
    }
    state_ = State::in_bad_record;
}

bool TextLogReader::parse_record_line(const char* p, std::size_t n, Record& r, bool& left_out)
{
    const auto field = [&](int k) { return std::string_view(p + bars_[k - 1] + 1, bars_[k] - bars_[k - 1] - 1); };
    std::memcpy(r.time_text.data(), p, 23);
    if (!LogTime::parse_stamp(p, r.time_ms)) return malformed(line_no_, "time stamp out of range"), false;
    summary_.last_ms = r.time_ms;
    if (bars_[0] == 26) {
        r.rank_digits = (p[23] - '0') * 100 + (p[24] - '0') * 10 + (p[25] - '0');
        if (r.rank_digits > 99) return malformed(line_no_, "rank digits above 099"), false;
    }
    r.level = Jotwell::RecordGlyphs::level_of(field(1));
    if (r.level == -2)
        return malformed(line_no_, "importance '" + std::string(field(1)) + "' is not a level glyph"), false;
    r.severity = Jotwell::RecordGlyphs::severity_of(field(2));
    if (r.severity == -2)
        return malformed(line_no_, "severity '" + std::string(field(2)) + "' is not W, E, A, ? or blank"), false;
    const std::string_view exc = field(3);
    if (exc != "X" && exc != " ")
        return malformed(line_no_, "exception column '" + std::string(exc) + "' is not X or blank"), false;
    r.exception = exc == "X";
    if (!number(trim_left(field(4)), r.pid))
        return malformed(line_no_, "process id '" + std::string(field(4)) + "' is not a number"), false;
    if (!number(trim_left(field(5)), r.tid))
        return malformed(line_no_, "thread id '" + std::string(field(5)) + "' is not a number"), false;
    const std::string_view scope = field(6);
    if (scope == "{")
        r.scope = Scope::open;
    else if (scope == "}")
        r.scope = Scope::close;
    else if (scope != " ")
        return malformed(line_no_, "scope column '" + std::string(scope) + "' is not {, } or blank"), false;
    for (int c = 0; c < counter_count; ++c) {
        const std::string_view v = trim_left(field(counter_columns[c]));
        if (v.empty()) continue;
        if (!number(v, r.counters[c]))
            return malformed(line_no_, std::string(counter_key(c)) + " '" + std::string(v) + "' is not a number"),
                   false;
        r.has_counter[c] = true;
    }
    if (filter_) {
        // The names never make a record malformed: with the two a filter
        // may ask for, the record is whole enough to be decided on.
        unescape_field(trim_left(field(name_columns[root])), r.names[root]);
        unescape_field(trim_left(field(name_columns[root_id])), r.names[root_id]);
        r.service = info_->service;
        if (!filter_->passes_without_message(r)) {
            // Its message is not kept, but its size is: a record too long
            // is reported as such whether or not the filter wants it.
            left_out_size_ = n - (bars_[20] + 1);
            left_out = true;
            return true;
        }
    }
    // Most lines escape nothing in their names: one look for a backslash
    // over all of them, then each is taken as it is.
    const bool escaped = std::memchr(p + bars_[10], '\\', bars_[20] - bars_[10]) != nullptr;
    for (int k = 0; k < name_count; ++k) {
        const std::string_view v = trim_left(field(name_columns[k]));
        if (escaped)
            unescape_field(v, r.names[k]);
        else
            r.names[k].assign(v.data(), v.size());
    }
    const std::size_t text = bars_[20] + 1;
    r.message.assign(p + text, n - text);
    return true;
}

void TextLogReader::start_record(const char* p, std::size_t n)
{
    // A source line belongs to this record when their record numbers
    // agree; otherwise it was the end of the message before.
    const int digits = bars_[0] == 26 ? (p[23] - '0') * 100 + (p[24] - '0') * 10 + (p[25] - '0') : -1;
    const bool own_source = pending_ && (digits < 0 || static_cast<std::uint32_t>(digits) == pending_rank_ % 100);
    if (pending_ && !own_source) release_pending();
    pending_ = false;
    emit_current();
    if (junk_lines_) report_junk();
    // The record before is out: this one is read into the same room.
    current_->clear();
    marker_last_ = false;
    current_->input = name_;
    current_->input_line = own_source ? pending_line_ : line_no_;
    bool left_out = false;
    if (!parse_record_line(p, n, *current_, left_out)) {
        state_ = State::in_bad_record;
        return;
    }
    if (left_out) {
        // Its message lines go with it; it is counted where it would have
        // been handed out, so that one cut or too long is not.
        state_ = State::left_out;
        return;
    }
    if (own_source) {
        current_->has_source = true;
        current_->file = pending_file_;
        current_->line = pending_source_line_;
        current_->has_rank = true;
        current_->rank = pending_rank_;
    }
    state_ = State::in_record;
}

void TextLogReader::continuation(const char* p, std::size_t n, std::uint64_t line_no)
{
    switch (state_) {
    case State::before_first:
        if (!junk_lines_) junk_first_ = line_no;
        ++junk_lines_;
        break;
    case State::in_record:
        if (current_->message.size() + n + 1 > max_record_) {
            malformed(current_->input_line, "record longer than " + std::to_string(max_record_) + " bytes");
            state_ = State::in_bad_record;
            break;
        }
        current_->message += '\n';
        current_->message.append(p, n);
        break;
    case State::shown:
        // The record was written out in a pause; lines its writer added
        // after the pause cannot join it any more.
        diagnostics_.warning(*name_, line_no,
                             "message line written after a pause, once its record was shown; left out");
        state_ = State::in_bad_record;
        break;
    case State::left_out:
        if (left_out_size_ + n + 1 > max_record_) {
            malformed(current_->input_line, "record longer than " + std::to_string(max_record_) + " bytes");
            state_ = State::in_bad_record;
            break;
        }
        left_out_size_ += n + 1;
        break;
    case State::in_bad_record: break;
    }
}

void TextLogReader::release_pending()
{
    if (!pending_) return;
    pending_ = false;
    continuation(pending_text_.data(), pending_text_.size(), pending_line_);
}

void TextLogReader::emit_current()
{
    if (state_ == State::left_out) {
        ++summary_.records;
        state_ = State::in_bad_record;
        return;
    }
    if (state_ != State::in_record) return;
    state_ = State::in_bad_record; // emitted once
    std::string& m = current_->message;
    if (marker_last_ && m.size() > marker.size() && std::string_view(m).substr(m.size() - marker.size()) == marker &&
        m[m.size() - marker.size() - 1] == '\n') {
        m.resize(m.size() - marker.size() - 1);
        current_->nested_lost = true;
    }
    ++summary_.records;
    current_->service = info_->service;
    std::swap(current_, out_);
    ready_ = true;
}

void TextLogReader::report_junk()
{
    diagnostics_.error(*name_, junk_first_,
                       "not a log record: a record line starts with a time stamp (yyyy/mm/dd hh:mm:ss.mmm) "
                       "and has 21 '|' after it; " +
                           std::to_string(junk_lines_) + (junk_lines_ == 1 ? " line" : " lines") +
                           " before the first record left out");
    junk_lines_ = 0;
}

void TextLogReader::damaged(std::uint64_t line_no, const std::string& why)
{
    // A file of nothing else would otherwise fill the error stream.
    const std::uint64_t shown = 20;
    if (!summary_.damaged++) summary_.first_damaged_line = line_no;
    if (summary_.damaged <= shown)
        diagnostics_.warning(*name_, line_no, "damaged record line: " + why + "; the line is left out with its text");
    if (summary_.damaged == shown)
        diagnostics_.note(*name_, line_no, "more damaged record lines are not shown one by one");
}

void TextLogReader::malformed(std::uint64_t line_no, const std::string& why)
{
    diagnostics_.error(*name_, line_no, "malformed record: " + why + "; the record is left out");
}

} // namespace JotwellLog

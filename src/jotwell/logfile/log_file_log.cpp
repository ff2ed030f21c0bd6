// The text record layout. The columns are written straight into the
// output's buffer; only the message text goes through the stream.
#include "jotwell/logfile/log_file_log.h"

#include "jotwell/logfile/log_file_ext_impl.h"

#include "kitbase/native/os.h"

#include <jotwell/context.h>

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <ostream>

namespace Jotwell {

template class LogFileExt<LogOfstream>;

namespace {

const char nested_trace_marker[] = "### Jotwell: Incorrect usage: NestedTrace Lost ###";
const char source_line_middle[] = ": this is Jotwell message ";
// Fields 7 to 19 come from the thread's context, field 20 from the
// statement's configuration.
// clang-format off
constexpr std::uint32_t context_fields = 0
#define JW_RECORD_COUNTER(key, sql_type, mask, column, width, element, attribute) \
    | std::uint32_t{mask}
#define JW_RECORD_TEXT(key, sql_type, mask, column, width, element, attribute, member) \
    | std::uint32_t{mask}
#include "jotwell/logfile/record_fields.def"
    ;
constexpr std::uint32_t config_fields = 0
#define JW_RECORD_CONFIG_TEXT(key, sql_type, mask, column, width, element, attribute, member) \
    | std::uint32_t{mask}
#include "jotwell/logfile/record_fields.def"
    ;
constexpr std::size_t context_field_count = 0
#define JW_RECORD_COUNTER(key, sql_type, mask, column, width, element, attribute) +1
#define JW_RECORD_TEXT(key, sql_type, mask, column, width, element, attribute, member) +1
#include "jotwell/logfile/record_fields.def"
    ;
constexpr std::size_t config_field_count = 0
#define JW_RECORD_CONFIG_TEXT(key, sql_type, mask, column, width, element, attribute, member) +1
#include "jotwell/logfile/record_fields.def"
    ;
// clang-format on
// The separators after fields 7 to 20 when none of them is shown.
const char empty_optional_fields[] = "||||||||||||||";
static_assert(sizeof empty_optional_fields - 1 == context_field_count + config_field_count,
              "one separator for each field from the context or the configuration");

char scope_char(Logger::Tag t)
{
    switch (t) {
    case Logger::Open: return '{';
    case Logger::Close: return '}';
    default: return ' ';
    }
}

void pad(RecordBuffer& b, std::int32_t width)
{
    if (width > 0) b.append_repeated(' ', static_cast<std::size_t>(width));
}

// Right-aligned in width, as a number is.
template <class Out>
void put_padded(Out& b, const char* text, std::size_t size, std::size_t width)
{
    if (width > size) b.append_repeated(' ', width - size);
    b.append(text, size);
}

// A workflow or actor text may hold the characters that end a field or a
// line. Those are written as \x7c ('|'), \x0d (CR) and \x0a (LF), and a
// backslash that would read as the start of one of these (or of \x5c) as
// \x5c, so that a reader gets the text back whole. Anything else is
// written as it is: a text without them keeps its bytes, backslashes
// included (Windows names are full of them).
const char escape_hex[] = "0123456789abcdef";

bool escaped_at(const char* text, std::size_t length, std::size_t i)
{
    const char c = text[i];
    if (c == '|' || c == '\r' || c == '\n') return true;
    if (c != '\\' || length - i < 4 || text[i + 1] != 'x') return false;
    const char h = text[i + 2], l = text[i + 3];
    return (h == '7' && l == 'c') || (h == '0' && (l == 'a' || l == 'd')) || (h == '5' && l == 'c');
}

std::size_t escaped_length(const char* text, std::size_t length)
{
    std::size_t n = length;
    for (std::size_t i = 0; i < length; ++i)
        if (escaped_at(text, length, i)) n += 3;
    return n;
}

// Right-aligned in width (as it shows, escapes counted whole); a longer
// text is written whole.
void put_text(RecordBuffer& b, const char* text, std::size_t length, std::int32_t width)
{
    // Most texts hold none of the characters an escape starts from: those
    // are written as they are after one look at each character.
    std::size_t plain = 0;
    while (plain < length) {
        const char c = text[plain];
        if (c == '|' || c == '\r' || c == '\n' || c == '\\') break;
        ++plain;
    }
    if (plain == length) {
        if (width > 0 && static_cast<std::size_t>(width) > length)
            b.append_repeated(' ', static_cast<std::size_t>(width) - length);
        b.append(text, length);
        return;
    }
    const std::size_t shown = escaped_length(text, length);
    if (width > 0 && static_cast<std::size_t>(width) > shown)
        b.append_repeated(' ', static_cast<std::size_t>(width) - shown);
    if (shown == length) {
        b.append(text, length);
        return;
    }
    std::size_t from = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (!escaped_at(text, length, i)) continue;
        b.append(text + from, i - from);
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const char escape[] = {'\\', 'x', escape_hex[c >> 4], escape_hex[c & 0xF]};
        b.append(escape, sizeof escape);
        from = i + 1;
    }
    b.append(text + from, length - from);
}

// The source file name, cut at max_source_file bytes and escaped as a
// column is; a tab that starts it is written \x09 (and a \x09 that starts
// it as \x5cx09), for only message lines start with a tab.
void put_source_file(RecordBuffer& b, const char* file)
{
    std::size_t length = strnlen(file, LogFileLog::max_source_file);
    if (length > 0 && (file[0] == '\t' || (length >= 4 && std::memcmp(file, "\\x09", 4) == 0))) {
        b.append(file[0] == '\t' ? "\\x09" : "\\x5c", 4);
        ++file;
        --length;
    }
    put_text(b, file, length, 0);
}

// Whether text holds a line feed. Most messages are one line of a few dozen
// bytes: with SSE2 they are looked at sixteen bytes at a time in place.
bool holds_line_feed(const char* text, std::size_t size)
{
#if defined(__SSE2__)
    if (size >= 16) {
        const __m128i lf = _mm_set1_epi8('\n');
        const auto any_at = [&](std::size_t i) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
            return _mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)) != 0;
        };
        std::size_t i = 0;
        for (; i + 16 <= size; i += 16)
            if (any_at(i)) return true;
        // The last block overlaps the one before.
        return i < size && any_at(size - 16);
    }
#endif
    return std::memchr(text, '\n', size) != nullptr;
}

// Each line break in the message text from from on is written followed by
// a tab, so that no line of the program's text starts a line of the file
// and reads as a record or a source line; a reader takes the tab off. A
// reader also takes one CR off each line's end, so where a line ends in a
// bare LF a CR that ends a message line is written twice. Called for a
// message that was not seen whole as it was written (most are), so it
// looks first.
#if defined(__GNUC__)
__attribute__((noinline, cold))
#endif
void mark_message_lines(RecordBuffer& b, std::size_t from)
{
    const std::size_t end = b.size();
    if (from >= end || (b.data()[end - 1] != '\r' && !holds_line_feed(b.data() + from, end - from))) return;
    const bool double_cr = !Kitbase::Native::Os::line_end_has_cr();
    std::size_t extra = double_cr && b.data()[end - 1] == '\r' ? 1 : 0;
    for (std::size_t at = from; at < end;) {
        const void* nl = std::memchr(b.data() + at, '\n', end - at);
        if (!nl) break;
        const std::size_t i = static_cast<std::size_t>(static_cast<const char*>(nl) - b.data());
        extra += double_cr && i > from && b.data()[i - 1] == '\r' ? 2 : 1;
        at = i + 1;
    }
    b.append_repeated('\t', extra);
    if (b.size() != end + extra) {
        // No room (no memory): the message stays on its record's line.
        b.cut_back(end);
        char* text = b.data();
        for (std::size_t i = from; i < end; ++i)
            if (text[i] == '\n') text[i] = ' ';
        return;
    }
    // From the back, so that each byte moves once.
    char* const start = b.data() + from;
    const char* r = b.data() + end;
    char* w = b.data() + end + extra;
    if (double_cr && r[-1] == '\r') *--w = '\r';
    while (r > start) {
        const char c = *--r;
        if (c != '\n') {
            *--w = c;
            continue;
        }
        *--w = '\t';
        *--w = '\n';
        if (double_cr && r > start && r[-1] == '\r') *--w = '\r';
    }
}

// The marker line after a record whose thread dropped a nested statement.
#if defined(__GNUC__)
__attribute__((noinline, cold))
#endif
void append_nested_marker(RecordBuffer& b)
{
    b.append('\n');
    b.append(nested_trace_marker, sizeof nested_trace_marker - 1);
}

// A text of the configuration (filled perhaps without its terminator),
// right-aligned in width but at most 63 characters.
template <std::size_t N>
void put_config_text(RecordBuffer& b, const char (&text)[N], std::int32_t width)
{
    static_assert(N >= 63, "a configuration text holds 63 characters");
    const void* end = std::memchr(text, '\0', 63);
    const std::size_t length = end ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : 63;
    put_text(b, text, length, width < 63 ? width : 63);
}

// The context's counters are unsigned but shown signed.
void put_counter(RecordBuffer& b, std::uint32_t value, std::int32_t width)
{
    b.append_signed(static_cast<std::int32_t>(value), width > 0 ? width : 0);
}

// The columns a record shows whatever its mask, after the time and rank;
// the scope column blank, for the record to set.
template <class Out>
void put_fixed_columns(Out& b, const Importance& imp, const RecordFacts& facts)
{
    b.append('|');
    const char* level = imp.level_glyph();
    b.append(level, std::strlen(level));
    b.append('|');
    const char* severity = imp.severity_glyph();
    b.append(severity, std::strlen(severity));
    b.append('|');
    b.append(facts.in_exception ? 'X' : ' ');
    b.append('|');
    put_padded(b, facts.pid_text, facts.pid_size, 5);
    b.append('|');
    put_padded(b, facts.tid_text, facts.tid_size, 4);
    b.append('|');
    b.append(' ');
    b.append('|');
}

// Where put_fixed_columns puts the scope character: two places before
// the end of what it has written.
const std::size_t scope_from_end = 2;

// Fills a fixed array, for the kept columns.
class ArrayOut {
public:
    ArrayOut(char* start, std::size_t room) : at_(start), end_(start + room) {}
    void append(const char* text, std::size_t size)
    {
        const std::size_t n = size < room() ? size : room();
        std::memcpy(at_, text, n);
        at_ += n;
    }
    void append(char c) { append(&c, 1); }
    void append_repeated(char c, std::size_t count)
    {
        const std::size_t n = count < room() ? count : room();
        std::memset(at_, c, n);
        at_ += n;
    }
    char* at() const { return at_; }

private:
    std::size_t room() const { return static_cast<std::size_t>(end_ - at_); }
    char* at_;
    char* end_;
};

} // namespace

void LogFileLog::FixedColumns::make(const Importance& imp, const RecordFacts& facts)
{
    // Glyphs of at most two characters and ids of at most 20 digits and a
    // sign always fit.
    static_assert(sizeof text >= 12 + 2 + 1 + 2 * 21 + sizeof empty_optional_fields, "room for every id");
    ArrayOut out(text, sizeof text);
    put_fixed_columns(out, imp, facts);
    fixed_size = static_cast<std::size_t>(out.at() - text);
    scope_at = fixed_size - scope_from_end;
    out.append(empty_optional_fields, sizeof empty_optional_fields - 1);
    size = static_cast<std::size_t>(out.at() - text);
    level = imp.level;
    severity = imp.severity;
    in_exception = facts.in_exception;
    pid = facts.pid;
    tid = facts.tid;
    shown = Logger::Plain;
    made = true;
}

std::ostream* LogFileLog::do_header_message(const RecordFacts& facts)
{
    LogOfstream& s = output();
    RecordBuffer& b = s.buffer();
    const Logger& l = *facts.statement;
    const Importance& imp = l.importance();
    const Config& c = l.config();
    const Logger::Tag t = l.tag();
    Context::Data* d = l.data();

    // The message text starts from a clean state whatever the previous
    // one left, an exception mask included (set only when one was: setting
    // it costs a call).
    if (s.exceptions() != std::ios_base::goodbit) s.exceptions(std::ios_base::goodbit);
    s.flags(std::ios_base::skipws | std::ios_base::dec);
    s.width(0);
    s.precision(6);
    s.fill(' ');

    const std::uint32_t m = c.effective_display_mask();
    if (imp.file && (m & (src_file_mask | src_line_mask))) {
        put_source_file(b, imp.file);
        b.append(':');
        b.append_signed(imp.line);
        b.append(source_line_middle, sizeof source_line_middle - 1);
        b.append_unsigned(facts.rank);
        b.append('\n');
    }

    facts.put_time(b, s);
    if (m & rank_mask) b.append_unsigned(facts.rank % 100, 3, '0');

    // Fields 1 to 6 are the kept columns whatever the mask; the usual mask
    // shows none of fields 7 to 20, whose separators are kept with them.
    if (!fixed_columns_.made_for(imp, facts)) fixed_columns_.make(imp, facts);
    if (t != fixed_columns_.shown) {
        fixed_columns_.text[fixed_columns_.scope_at] = scope_char(t);
        fixed_columns_.shown = t;
    }
    const bool kept_whole = !(m & (context_fields | config_fields));
    b.append(fixed_columns_.text, kept_whole ? fixed_columns_.size : fixed_columns_.fixed_size);
    if (kept_whole) {
        message_from_ = b.size();
        b.watch_line_ends();
        return &s;
    }

    // Without the context's fields, their separators only.
    if (!(m & context_fields)) {
        b.append(empty_optional_fields, context_field_count);
    } else if (d) {
        const struct {
            std::uint32_t bit;
            std::uint32_t value;
            std::int32_t width;
        } counters[] = {
#define JW_RECORD_COUNTER(key, sql_type, mask, column, width, element, attribute) {mask, d->key, c.width},
#include "jotwell/logfile/record_fields.def"
        };
        for (const auto& f : counters) {
            if (m & f.bit) put_counter(b, f.value, f.width);
            b.append('|');
        }
        const struct {
            std::uint32_t bit;
            const Context::SubFields* value;
            std::int32_t width;
        } texts[] = {
#define JW_RECORD_TEXT(key, sql_type, mask, column, width, element, attribute, member) {mask, &d->member, c.width},
#include "jotwell/logfile/record_fields.def"
        };
        for (const auto& f : texts) {
            if (m & f.bit) {
                const std::string& text = f.value->text();
                put_text(b, text.data(), text.size(), f.width);
            }
            b.append('|');
        }
    } else {
        const struct {
            std::uint32_t bit;
            std::int32_t width;
        } blanks[] = {
#define JW_RECORD_COUNTER(key, sql_type, mask, column, width, element, attribute) {mask, c.width},
#define JW_RECORD_TEXT(key, sql_type, mask, column, width, element, attribute, member) {mask, c.width},
#include "jotwell/logfile/record_fields.def"
        };
        for (const auto& f : blanks) {
            if (m & f.bit) pad(b, f.width);
            b.append('|');
        }
    }

    // The configuration's texts, from the statement's copy of it.
#define JW_RECORD_CONFIG_TEXT(key, sql_type, mask, column, width, element, attribute, member) \
    if (m & mask) put_config_text(b, c.member, c.width);                                      \
    b.append('|');
#include "jotwell/logfile/record_fields.def"
    message_from_ = b.size();
    b.watch_line_ends();
    return &s;
}

// out is the output's own stream: its buffer is reached directly.
void LogFileLog::put_scope_text(std::ostream&, const char* text, std::size_t size)
{
    put_text(output().buffer(), text, size < max_scope_text ? size : max_scope_text, 0);
}

void LogFileLog::follow_with_nested_notice()
{
    if (!has_output()) return;
    RecordBuffer& b = output().buffer();
    b.append(nested_trace_marker, sizeof nested_trace_marker - 1);
    b.append('\n');
    output().commit();
}

void LogFileLog::do_footer_message()
{
    const std::size_t from = message_from_;
    message_from_ = static_cast<std::size_t>(-1);
    if (!has_output()) return;
    RecordBuffer& b = output().buffer();
    // A message written through sputn alone was looked at as it was
    // copied; any other is looked at there.
    if (!b.no_line_end_watched()) mark_message_lines(b, from);
    if (nested_trace_lost) append_nested_marker(b);
    b.append('\n');
}

} // namespace Jotwell

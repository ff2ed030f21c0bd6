// Record's clearing and the names the outputs share.
#include "record.h"

#include "jotwell/logfile/record_glyphs.h"

#include <cctype>

namespace JotwellLog {

void Record::clear()
{
    input = nullptr;
    input_line = 0;
    service.clear();
    // time_text has no terminator; it is reset to '0' characters so its 23 bytes stay filled.
    time_text.fill('0');
    time_ms = 0;
    has_rank = false;
    rank = 0;
    // A rank_digits of -1 means absent, as a level of -1 does; these match the header's defaults.
    rank_digits = -1;
    level = -1;
    severity = 0;
    exception = false;
    pid = 0;
    tid = 0;
    scope = Scope::plain;
    has_counter.fill(false);
    counters.fill(0);
    // Each name is cleared in place, so its capacity is kept.
    for (std::string& n : names) n.clear();
    has_source = false;
    file.clear();
    line = 0;
    nested_lost = false;
    message.clear();
    // The span fields are reset too, although SpanTracker sets each of them again on every record
    // it passes.
    seq = 0;
    span_id = 0;
    parent_span_id = 0;
    scope_name.clear();
    scope_kind = ScopeKind::unknown;
    has_elapsed = false;
    elapsed_s = 0;
}

const char* counter_key(int c)
{
    // The keys are built from the same record_fields.def entries, in the same order as the Counter
    // enum, so keys[c] names counter c; c must be below counter_count.
    static const char* const keys[counter_count] = {
#define JW_RECORD_COUNTER(key, sql_type, mask, column, width, element, attribute) #key,
#include "jotwell/logfile/record_fields.def"
    };
    return keys[c];
}

const char* name_key(int n)
{
    // TEXT and CONFIG_TEXT entries come in the file's order, exactly as the Name enum numbers
    // them.
    static const char* const keys[name_count] = {
#define JW_RECORD_TEXT(key, sql_type, mask, column, width, element, attribute, member) #key,
#define JW_RECORD_CONFIG_TEXT(key, sql_type, mask, column, width, element, attribute, member) #key,
#include "jotwell/logfile/record_fields.def"
    };
    return keys[n];
}

const char* level_name(int level)
{
    static const char* const names[] = {"XS", "S", "M", "L", "XL"};
    return level >= 0 && level <= 4 ? names[level] : "??";
}

const char* level_glyph(int level) { return Jotwell::RecordGlyphs::level_glyph(level); }

const char* scope_kind_name(ScopeKind kind)
{
    switch (kind) {
    case ScopeKind::root: return "root";
    case ScopeKind::step: return "step";
    case ScopeKind::architect: return "architect";
    case ScopeKind::developer: return "developer";
    case ScopeKind::actor: return "actor";
    case ScopeKind::call: return "call";
    default: return "";
    }
}

const char* severity_name(int severity)
{
    switch (severity) {
    // Plain gives null rather than a word, so a writer can leave the field out.
    case 0: return nullptr;
    case 1: return "warning";
    case 2: return "error";
    case 3: return "assertion";
    default: return "?";
    }
}

// Only the first character of the glyph string is used.
char severity_letter(int severity) { return Jotwell::RecordGlyphs::severity_glyph(severity)[0]; }

int level_from_name(std::string_view name)
{
    std::string upper;
    // The name is uppercased byte by byte: "xl" becomes "XL" and matches level 4. The glyph is
    // compared with the name as given.
    for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int level = 0; level <= 4; ++level)
        if (upper == level_name(level) || name == level_glyph(level)) return level;
    return -1;
}

} // namespace JotwellLog

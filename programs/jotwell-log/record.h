// Record: one log record as the readers give it, whichever format it came
// from. A field the record does not carry is marked absent rather than
// given a default, so the writers can leave it out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace JotwellLog {

enum class Scope : std::uint8_t { plain, open, close };

// What opened a scope: a workflow's first step (its root), a step inside
// it, an architect's or a developer's actor scope (actor: one of the two,
// where the log does not show which), or a call; unknown where the log
// shows too few columns to tell.
enum class ScopeKind : std::uint8_t { unknown, root, step, architect, developer, actor, call };

// The four workflow counters, in the order the formats list them
// (record_fields.def).
enum Counter {
#define JW_RECORD_COUNTER(key, sql_type, mask, column, width, element, attribute) key,
#include "jotwell/logfile/record_fields.def"
    counter_count
};

// The workflow and actor texts, in the order the formats list them.
enum Name {
#define JW_RECORD_TEXT(key, sql_type, mask, column, width, element, attribute, member) key,
#define JW_RECORD_CONFIG_TEXT(key, sql_type, mask, column, width, element, attribute, member) key,
#include "jotwell/logfile/record_fields.def"
    name_count
};

struct Record {
    // Clears every field but keeps the strings' room, so that a reader
    // reusing one Record allocates nothing per record in steady state.
    void clear();

    // Where the record starts: the input's name (owned by the reader, valid
    // while the record is) and the line of its first line there.
    const std::string* input = nullptr;
    std::uint64_t input_line = 0;
    // The trace service that wrote it: the name its log file carries
    // (PROCESS or PROCESS_DEVICE), or "-" for standard input.
    std::string service;

    // UTC, as the log prints it: "yyyy/mm/dd hh:mm:ss.mmm".
    std::array<char, 23> time_text{};
    std::int64_t time_ms = 0; // milliseconds since 1970-01-01 UTC

    bool has_rank = false; // the whole record number is shown
    std::uint32_t rank = 0;
    int rank_digits = -1; // rank modulo 100 when a text log shows only that

    int level = -1;   // 0 (XS) to 4 (XL); -1 when the log shows "??"
    int severity = 0; // 0 plain, 1 W, 2 E, 3 A; -1 when the log shows "?"
    bool exception = false;
    std::int64_t pid = 0;
    std::uint64_t tid = 0;
    Scope scope = Scope::plain;

    // Text logs print the counters signed and XML logs unsigned; both are
    // kept as the signed 32-bit value, so a depth left once too often reads
    // -1 from either format.
    std::array<bool, counter_count> has_counter{};
    std::array<std::int32_t, counter_count> counters{};
    std::array<std::string, name_count> names; // empty: not carried

    bool has_source = false;
    std::string file;
    std::int32_t line = 0;

    bool nested_lost = false;
    std::string message;

    // Filled by SpanTracker (span_tracker.h), not by the readers: the
    // record's place in the stream read (from 1), the scope it belongs to
    // (0: none), the scope around an Open or Close record's own, that
    // scope's name and kind, and a Close record's elapsed time. Mutable: the
    // tracker sets them on the record it is handed as it passes it on,
    // rather than on a copy of the whole record.
    mutable std::uint64_t seq = 0;
    mutable std::uint64_t span_id = 0;
    mutable std::uint64_t parent_span_id = 0;
    mutable std::string scope_name;
    mutable ScopeKind scope_kind = ScopeKind::unknown;
    mutable bool has_elapsed = false;
    mutable double elapsed_s = 0;
};

// The name of the service that wrote the record; empty while unknown.
inline std::string_view service_name(const Record& r) { return r.service; }

// Names used by every output.
const char* counter_key(int c);
const char* name_key(int n);
// "XS".."XL", or "??" out of range.
const char* level_name(int level);
// "<<" to ">>", or "??".
const char* level_glyph(int level);
// "root", "step", "architect", "developer", "actor", "call"; "" unknown.
const char* scope_kind_name(ScopeKind kind);
// "warning", "error", "assertion", "?" for an unknown one; null for plain.
const char* severity_name(int severity);
// ' ', 'W', 'E', 'A' or '?'.
char severity_letter(int severity);
// The level for a command-line name (XS..XL, case-insensitive) or glyph;
// -1 when it is neither.
int level_from_name(std::string_view name);

} // namespace JotwellLog

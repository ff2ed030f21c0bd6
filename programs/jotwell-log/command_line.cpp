// CommandLine: option parsing and the help text.
#include "command_line.h"

#include "log_time.h"
#include "message_pattern.h"
#include "record.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace JotwellLog {

namespace {

// Splits at every comma and keeps empty parts: "a,,b" gives a, an empty part and b, and an empty
// list gives one empty part, which numbers and --service reject.
std::vector<std::string> split(const std::string& list)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = list.find(',', from);
        parts.push_back(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) return parts;
        from = comma + 1;
    }
}

// Parses each comma-separated part as one whole T and appends it to into; an empty part, text that
// from_chars rejects, trailing characters or a value outside T's range make it fail, and values
// appended before the failure stay. "12,x" fails on x.
template <class T>
bool numbers(const std::string& list, std::vector<T>& into)
{
    for (const std::string& part : split(list)) {
        T v;
        const auto r = std::from_chars(part.data(), part.data() + part.size(), v);
        if (part.empty() || r.ec != std::errc() || r.ptr != part.data() + part.size()) return false;
        into.push_back(v);
    }
    return true;
}

// "10m", "2h", "1d", "30s" (or "-10m", as journalctl takes it): that long
// before now.
bool relative_time(std::string text, std::int64_t now_ms, std::int64_t& ms)
{
    // A leading minus is dropped, so -10m and 10m mean the same.
    if (!text.empty() && text[0] == '-') text.erase(0, 1);
    // At least one digit must come first and a unit letter last: 10m passes, while m and m10 do
    // not.
    if (text.size() < 2 || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    std::int64_t n;
    const char* last = text.data() + text.size() - 1;
    // from_chars must stop exactly at the unit letter: 1.5h fails because parsing stops at the
    // dot.
    const auto r = std::from_chars(text.data(), last, n);
    if (r.ec != std::errc() || r.ptr != last || n < 0) return false;
    std::int64_t unit;
    switch (*last) {
    case 's': unit = 1000; break;
    case 'm': unit = 60 * 1000; break;
    case 'h': unit = 3600 * 1000; break;
    case 'd': unit = 86400 * 1000; break;
    default: return false;
    }
    // Beyond ten thousand years nothing in a log is older.
    if (n > 4000000) return false;
    // 10m gives n = 10 and unit = 60000, so ms = now_ms - 600000.
    ms = now_ms - n * unit;
    return true;
}

// Whether an option's time says its zone (Z or an offset after the time).
bool zoned(const std::string& t)
{
    // An offset ends the text as +HH:MM or -HH:MM: in 2009-06-15T14:03:27+02:00 (25 characters)
    // the sign sits at index 19 and the colon at 22, while the log's form 2009/06/15 14:03:27.481
    // has a digit at n - 6 and so counts as unzoned.
    if (!t.empty() && t.back() == 'Z') return true;
    const std::size_t n = t.size();
    return n > 16 && (t[n - 6] == '+' || t[n - 6] == '-') && t[n - 3] == ':';
}

// ms of the wall-clock time wall_ms (counted as if UTC) in the zone asked.
bool in_zone(std::int64_t wall_ms, bool local, std::int64_t& ms)
{
    // UTC needs no conversion; a local wall time goes through LogTime::from_local, which may fail.
    if (!local) {
        ms = wall_ms;
        return true;
    }
    return LogTime::from_local(wall_ms, ms);
}

// The start of the day of now, as a wall-clock time counted as if UTC.
std::int64_t day_start(std::int64_t now_ms, bool local)
{
    int offset = 0;
    // offset is in minutes (times 60000 gives ms); when it cannot be found, the day is taken as
    // UTC's.
    if (local && !LogTime::local_offset(now_ms, offset)) offset = 0;
    const std::int64_t wall = now_ms + std::int64_t(offset) * 60000;
    const std::int64_t day = 86400000;
    // Rounds down to a whole day for negative times too: wall = -1 gives -86400000, where plain
    // division would give 0.
    return (wall >= 0 ? wall / day : -((-wall + day - 1) / day)) * day;
}

// "14:03", "14:03:27", "14:03:27.481": that time of day in ms.
bool time_of_day(const std::string& t, std::int64_t& ms)
{
    std::int64_t day_ms;
    // Needs HH: at the start and 5 to 12 characters, then lets parse_option read the time on
    // 1970-01-01 in UTC, so the result is ms since midnight: 14:03 gives 50580000.
    if (t.size() < 5 || t.size() > 12 || t[2] != ':' || !LogTime::parse_option("1970-01-01T" + t + "Z", day_ms))
        return false;
    ms = day_ms;
    return true;
}

// A time of --since or --until: the log's form or ISO 8601, today,
// yesterday, a time of day (today's), or a time before now.
bool option_time(const std::string& t, std::int64_t now_ms, bool local, std::int64_t& ms)
{
    std::int64_t wall;
    // yesterday is the start of today minus one day, both taken at midnight of the zone asked for.
    if (t == "today" || t == "yesterday")
        return in_zone(day_start(now_ms, local) - (t == "today" ? 0 : 86400000), local, ms);
    // A time of day counts as today's: it is added to the start of today before the zone
    // conversion.
    if (time_of_day(t, wall)) return in_zone(day_start(now_ms, local) + wall, local, ms);
    // A time that names its zone is used as it stands; one without a zone is read as a wall time
    // of the zone asked for.
    if (LogTime::parse_option(t, wall)) return zoned(t) ? (ms = wall, true) : in_zone(wall, local, ms);
    // Tried last; 10m is too short for time_of_day and no day name or absolute time, so it reaches
    // this call.
    return relative_time(t, now_ms, ms);
}

bool whole_number(const std::string& s)
{
    // Digits only, and fewer than 20 of them: 19 nines still fit in unsigned long long, so
    // std::stoull on --lines cannot go out of range.
    return !s.empty() && s.size() < 20 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string lower(std::string s)
{
    // The cast keeps bytes above 127 from reaching tolower as negative values, which it does not
    // accept.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// One literal, returned as it is; keep it in step with the options and the combination checks in
// parse.
const char* CommandLine::help_text()
{
    return "Usage: jotwell-log [OPTION]... FILE...\n"
           "       jotwell-log [OPTION]... --dir DIR [--name NAME] [FILE]...\n"
           "Read Jotwell log files, text or XML, and write their records as text, as\n"
           "JSON Lines or as a timeline for trace viewers, or check them for lost records.\n"
           "FILE - is standard input. -d/--dir DIR with --name NAME reads the rotated\n"
           "files of the service or device NAME in DIR, without a name those of every\n"
           "service there (-d may be given again: both folders); FILEs follow them.\n"
           "-n NAME is --name NAME; -n N and -n all are --lines. The inputs are merged\n"
           "into one stream by record time (equal times in the order given); each record\n"
           "carries its service, the name in its file's name (- for standard input).\n"
           "\n"
           "Output:\n"
           "  --format text    one record per line (default):\n"
           "                   time|service|rank|level|severity|exception|pid|tid|scope|\n"
           "                   major_tick|minor_tick|major_depth|minor_depth|root|root_id|\n"
           "                   caller|caller_id|callee|callee_id|user|architect|developer|\n"
           "                   consultant|file:line|nested|message  (newlines as \\n,\n"
           "                   '|' before the message as \\x7c; a rank of three digits\n"
           "                   is the record number modulo 100, as the log shows it)\n"
           "  --format jsonl   one JSON object per record\n"
           "  --format trace   Trace Event Format JSON for Perfetto UI or chrome://tracing\n"
           "  --format tsv     ClickHouse's TabSeparated, one row per record: the columns\n"
           "                   of the table jotwell_records.sql makes, in its order, with\n"
           "                   the values of --format jsonl --all-fields\n"
           "  --format speedscope  speedscope's own JSON: one profile per thread, frames\n"
           "                   named by the scopes' names alone\n"
           "  --format html    one web page, for a browser: per step a latency histogram\n"
           "                   and percentiles, the slowest workflows as waterfalls across\n"
           "                   services, and the workflows with errors\n"
           "  --top N          how many workflow roots are listed (default 20): the N\n"
           "                   slowest drawn by --format html, the N with the most\n"
           "                   errors, then warnings, listed by --summary\n"
           "  --tracks WHAT    the timelines' tracks: thread (the default; a step routed\n"
           "                   to a device drawn inside its caller's) or service (each\n"
           "                   service's and device's work on a thread a track of its own)\n"
           "  --all-fields     with --format jsonl: every field on every line, empty (\"\",\n"
           "                   0, false) where the record has none, as a table wants\n"
           "  --escape         show control characters of the records as \\xHH (an\n"
           "                   escape character as \\x1b; tabs stay) in the text output;\n"
           "                   the default when the output is a terminal, whose window\n"
           "                   a log could otherwise retitle, clear or fill with lines\n"
           "                   of its own; to a file or pipe the bytes are kept\n"
           "  --no-escape      keep the bytes even on a terminal\n"
           "  --local          the text output's times in the local time zone, with\n"
           "                   its offset, and --since/--until read in it (other\n"
           "                   outputs stay UTC)\n"
           "  --color=WHEN     colour the text output's records by severity: auto (on a\n"
           "                   terminal, unless NO_COLOR is set or TERM is dumb; the\n"
           "                   default), always, never\n"
           "  -n, --lines N    only the last N records (all: every one)\n"
           "  --check          report gaps in the record numbers, files missing from a\n"
           "                   rotated series, Open records without their Close and cut\n"
           "                   files, instead of the records; takes no filter\n"
           "  --summary        instead of the records that pass the filters, their\n"
           "                   counts per service, level and severity, the roots with\n"
           "                   warnings or errors (how many, and the --top N with the\n"
           "                   most), and per kind (steps, actors, calls), service and\n"
           "                   scope name the count, the 50th, 95th, 99th percentile and\n"
           "                   maximum elapsed time in ms and the slowest one's root;\n"
           "                   with --format jsonl one JSON object per row, for scripts\n"
           "  -f, --follow     go on reading as the files grow, until interrupted (Ctrl-C,\n"
           "                   SIGTERM; exit status 0), starting from the last 10\n"
           "                   records unless -n or --since says otherwise (standard\n"
           "                   input from its start): each record is written within a\n"
           "                   second of reaching its file; a series goes on to its\n"
           "                   next file as it is started, and with --dir the series\n"
           "                   that appear later are read too. The inputs are not\n"
           "                   merged by time: as with tail -f, records are written as\n"
           "                   they arrive, each input's in its own order\n"
           "\n"
           "Records are written as they are read, and at least once a second, so that\n"
           "a pipe (tail -f FILE | jotwell-log -) shows them as they come; the trace\n"
           "format writes each event once it is whole, and ends its document when the\n"
           "input ends.\n"
           "\n"
           "Filters (a record must meet all that are given):\n"
           "  --min-level LEVEL   XS, S, M, L or XL and above\n"
           "  --severity LIST     any of W, E, A (or warning, error, assertion)\n"
           "  --tid LIST          thread ids\n"
           "  --pid LIST          process ids\n"
           "  --root NAME         the workflow root's name\n"
           "  --root-id ID        the workflow root's id\n"
           "  --service LIST      services: a whole name (orders_payments) or a device's\n"
           "                      or service's own name after the process's (payments)\n"
           "  --min-elapsed S     Close records of scopes that took S seconds or longer\n"
           "  --since TIME        at or after TIME\n"
           "  --until TIME        at or before TIME\n"
           "                      TIME is UTC, in the log's form (2009/06/15 14:03:27.481)\n"
           "                      or ISO 8601 (2009-06-15T14:03:27.481Z, seconds and\n"
           "                      milliseconds may be left out, an offset may replace Z),\n"
           "                      today, yesterday (from midnight), a time of today\n"
           "                      (14:03, 14:03:27.481), or a time before now: 30s, 10m,\n"
           "                      2h, 1d (or -10m); in local time with --local\n"
           "  --grep REGEX        the message matches REGEX (RE2 syntax)\n"
           "  -i, --ignore-case   --grep ignores case\n"
           "\n"
           "  -h, --help          show this help and exit\n"
           "  -V, --version       show the version and exit\n"
           "\n"
           "A file cut off in its last record (a killed process) is read up to its last\n"
           "whole record, with a warning. A line that starts like a record line but is\n"
           "not one (a damaged time stamp) is left out with a warning, not read as the\n"
           "text of the record before. Messages name the file and line.\n"
           "\n"
           "Exit status: 0 on success; 1 when an input cannot be read or is malformed, or\n"
           "when --check finds a problem; 2 on a usage error.\n";
}

// JOTWELL_LOG_VERSION must expand to a string literal, which is joined to the others at compile
// time.
const char* CommandLine::version_text() { return "jotwell-log " JOTWELL_LOG_VERSION "\n"; }

// Walks argv once, filling o, and then checks how the options combine; it returns false with error
// set at the first problem. now_ms is the clock from which relative and day-based times are
// counted.
bool CommandLine::parse(int argc, const char* const* argv, Options& o, std::string& error, std::int64_t now_ms)
{
    // filters records whether any record filter was given, for the --check test; format_given,
    // tracks_given and top_given tell an explicit option apart from a default.
    bool filters = false, format_given = false, only_files = false, tracks_given = false, top_given = false;
    // tops collects the values of --top; numbers appends to it, so it is checked for exactly one
    // entry.
    std::vector<unsigned> tops;
    std::optional<std::string> since, until;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // After --, and for -, an empty argument or anything not starting with a dash, the
        // argument is an input file.
        if (only_files || arg == "-" || arg.empty() || arg[0] != '-') {
            o.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            only_files = true;
            continue;
        }
        // --help and --version return at once, so nothing after them is parsed or checked, not
        // even a bad option.
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            return true;
        }
        if (arg == "--version" || arg == "-V") {
            o.version = true;
            return true;
        }
        if (arg == "--local") {
            o.local_time = true;
            continue;
        }
        // -d is a plain alias and then takes its value the way --dir does.
        if (arg == "-d") arg = "--dir";
        // As with tail and journalctl, -n takes a count (or all); any
        // other value is the name it has always taken.
        if (arg == "-n")
            arg =
                i + 1 < argc && (whole_number(argv[i + 1]) || std::string(argv[i + 1]) == "all") ? "--lines" : "--name";
        // Flags without a value; repeating one only sets it again.
        if (arg == "--follow" || arg == "-f") {
            o.follow = true;
            continue;
        }
        if (arg == "--check") {
            o.check = true;
            continue;
        }
        if (arg == "--summary") {
            o.summary = true;
            continue;
        }
        if (arg == "--ignore-case" || arg == "-i") {
            o.filter.ignore_case = true;
            continue;
        }
        if (arg == "--all-fields") {
            o.all_fields = true;
            continue;
        }
        if (arg == "--escape" || arg == "--no-escape") {
            // The later of --escape and --no-escape wins.
            o.escape = arg == "--escape" ? Escape::always : Escape::never;
            continue;
        }
        // The remaining options take a value, as "--opt VALUE" or "--opt=VALUE".
        std::string value;
        // --opt=VALUE splits at the first =, so the value may itself contain =; a short option
        // written with =, such as -x=3, ends at the unknown-option error below.
        if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
        } else if (arg.rfind("--", 0) == 0 && i + 1 < argc) {
            value = argv[++i];
        } else {
            // A long option at the end of argv lacks its value; -n as the last argument has
            // already become --name and is reported under that name.
            error = arg.rfind("--", 0) == 0 ? "option '" + arg + "' needs a value" : "unknown option '" + arg + "'";
            return false;
        }
        // bad names the option as written before any =, and always returns false so that callers
        // can return its result.
        const auto bad = [&](const std::string& why) {
            error = "option '" + arg + "': " + why;
            return false;
        };
        if (arg == "--format") {
            format_given = true;
            if (value == "text")
                o.format = OutputFormat::text;
            else if (value == "jsonl")
                o.format = OutputFormat::jsonl;
            else if (value == "trace")
                o.format = OutputFormat::trace;
            else if (value == "tsv")
                o.format = OutputFormat::tsv;
            else if (value == "speedscope")
                o.format = OutputFormat::speedscope;
            else if (value == "html")
                o.format = OutputFormat::html;
            else
                return bad("'" + value + "' is not text, jsonl, trace, tsv, speedscope or html");
        } else if (arg == "--top") {
            top_given = true;
            // Exactly one number from 1 to 100000 is accepted: 5,6 gives two entries and fails.
            if (!numbers(value, tops) || tops.size() != 1 || tops[0] < 1 || tops[0] > 100000)
                return bad("'" + value + "' is not a number of roots from 1 to 100000");
            o.top = tops[0];
        } else if (arg == "--tracks") {
            tracks_given = true;
            if (value == "thread")
                o.tracks = TrackBy::thread;
            else if (value == "service")
                o.tracks = TrackBy::service;
            else
                return bad("'" + value + "' is not thread or service");
        } else if (arg == "--color") {
            if (value == "auto")
                o.color = Color::on_terminal;
            else if (value == "always")
                o.color = Color::always;
            else if (value == "never")
                o.color = Color::never;
            else
                return bad("'" + value + "' is not auto, always or never");
        } else if (arg == "--dir") {
            // Each --dir adds a folder, and all of them are read.
            o.dirs.push_back(value);
        } else if (arg == "--lines") {
            // all stores Options::all_lines; a number is stored as it stands.
            if (value == "all")
                o.lines = Options::all_lines;
            else if (whole_number(value))
                o.lines = std::stoull(value);
            else
                return bad("'" + value + "' is not a number of records or all");
        } else if (arg == "--service") {
            filters = true;
            for (const std::string& s : split(value)) {
                // Every comma-separated part must be non-empty: orders,,payments fails.
                if (s.empty()) return bad("'" + value + "' is not a list of services");
                o.filter.services.push_back(s);
            }
        } else if (arg == "--min-elapsed") {
            filters = true;
            double seconds = -1;
            const auto r = std::from_chars(value.data(), value.data() + value.size(), seconds);
            // The negated test also rejects a NaN parsed from nan, since a NaN compares false with
            // everything.
            if (value.empty() || r.ec != std::errc() || r.ptr != value.data() + value.size() || !(seconds >= 0))
                return bad("'" + value + "' is not a number of seconds");
            o.filter.min_elapsed_s = seconds;
        } else if (arg == "--name") {
            // --name is checked against --dir after the loop; a later --name replaces an earlier
            // one.
            o.name = value;
        } else if (arg == "--min-level") {
            filters = true;
            // A negative result from level_from_name marks an unknown name.
            o.filter.min_level = level_from_name(value);
            if (o.filter.min_level < 0) return bad("'" + value + "' is not XS, S, M, L or XL");
        } else if (arg == "--severity") {
            filters = true;
            for (const std::string& s : split(value)) {
                const std::string l = lower(s);
                // Severities map to bits 1 to 3, so W,error sets 2 | 4 = 6; case is ignored, and 0
                // marks an unknown word.
                const int severity = l == "w" || l == "warning"     ? 1
                                     : l == "e" || l == "error"     ? 2
                                     : l == "a" || l == "assertion" ? 3
                                                                    : 0;
                if (!severity) return bad("'" + s + "' is not W, E or A");
                o.filter.severities |= 1u << severity;
            }
        } else if (arg == "--tid") {
            filters = true;
            // --tid and --pid append, so repeating them widens the list.
            if (!numbers(value, o.filter.tids)) return bad("'" + value + "' is not a list of thread ids");
        } else if (arg == "--pid") {
            filters = true;
            if (!numbers(value, o.filter.pids)) return bad("'" + value + "' is not a list of process ids");
        } else if (arg == "--root") {
            filters = true;
            // Root name and id are kept as given, and a repeat replaces them.
            o.filter.root = value;
        } else if (arg == "--root-id") {
            filters = true;
            o.filter.root_id = value;
        } else if (arg == "--since" || arg == "--until") {
            // Read once every option is known: --local may come later.
            filters = true;
            std::int64_t ms;
            // Checked here with local = false only to reject malformed text early; with UTC,
            // option_time fails on syntax alone.
            if (!option_time(value, now_ms, false, ms))
                return bad("'" + value +
                           "' is not a time (2009/06/15 14:03:27.481, 2009-06-15T14:03:27.481Z, today, yesterday, "
                           "14:03 or 10m, 2h, 1d before now)");
            (arg == "--since" ? since : until) = value;
        } else if (arg == "--grep") {
            filters = true;
            // MessagePattern::error returns an empty text for a valid pattern and the reason
            // otherwise.
            const std::string why = MessagePattern::error(value);
            if (!why.empty()) return bad("not a regular expression: " + why);
            o.filter.grep = value;
        } else {
            error = "unknown option '" + arg + "'";
            return false;
        }
    }
    // A repeated --since or --until keeps its last text. The conversion now uses the final
    // local_time; the syntax has already passed and the branch chosen does not depend on the zone,
    // so a failure here can only come from converting local time, which is what the error says.
    for (const auto& [text, into] :
         {std::make_pair(&since, &o.filter.since_ms), std::make_pair(&until, &o.filter.until_ms)})
        if (*text) {
            std::int64_t ms;
            if (!option_time(**text, now_ms, o.local_time, ms)) {
                error = "'" + **text + "': the local time is not known";
                return false;
            }
            *into = ms;
        }
    // The checks below run in this order, and the first that fails sets error; --ignore-case only
    // changes how --grep matches.
    if (o.filter.ignore_case && !o.filter.grep) {
        error = "--ignore-case goes with --grep";
        return false;
    }
    // --name selects series within --dir folders, so it needs at least one of them.
    if (o.dirs.empty() && !o.name.empty()) {
        error = "--name needs --dir";
        return false;
    }
    if (o.lines && (o.check || o.summary)) {
        error = "--lines chooses records to show: it goes with neither --check nor --summary";
        return false;
    }
    // Checked only after the loop, because --dir may come after the files or stand in for them.
    if (o.files.empty() && o.dirs.empty()) {
        error = "no input: give FILE... (- for standard input) or --dir DIR [--name NAME]";
        return false;
    }
    // Every record filter sets filters, so --check rejects even one; --local, --escape and the
    // like do not count.
    if (o.check && (filters || format_given || o.summary)) {
        error = "--check reads every record: it takes no filter, no --format and no --summary";
        return false;
    }
    // Only an explicit --format is checked here; the default format passes without format_given.
    if (o.summary && format_given && o.format != OutputFormat::text && o.format != OutputFormat::jsonl) {
        error = "--summary writes no records: its --format is text or jsonl";
        return false;
    }
    // Only trace and speedscope draw timelines, and neither does so under --summary or --check.
    if (tracks_given &&
        ((o.format != OutputFormat::trace && o.format != OutputFormat::speedscope) || o.summary || o.check)) {
        error = "--tracks goes with --format trace or speedscope";
        return false;
    }
    if (o.follow && o.format == OutputFormat::html) {
        error = "--format html writes its page once the logs are read: it does not --follow";
        return false;
    }
    // --top counts roots only for the lists of --summary and the waterfalls of --format html.
    if (top_given && !o.summary && o.format != OutputFormat::html) {
        error = "--top goes with --summary or --format html";
        return false;
    }
    // --all-fields needs jsonl record output, so a jsonl summary rejects it as well.
    if (o.all_fields && (o.format != OutputFormat::jsonl || o.summary)) {
        error = "--all-fields goes with --format jsonl";
        return false;
    }
    return true;
}

} // namespace JotwellLog

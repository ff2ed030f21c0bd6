// CommandLine: option parsing and the help text.
#include "command_line.h"

#include "log_time.h"
#include "record.h"

#include <cctype>
#include <charconv>
#include <regex>

namespace JotwellLog {

namespace {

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

// "10m", "2h", "1d", "30s": that long before now.
bool relative_time(const std::string& text, std::int64_t now_ms, std::int64_t& ms)
{
    if (text.size() < 2) return false;
    std::int64_t n;
    const char* last = text.data() + text.size() - 1;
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
    ms = now_ms - n * unit;
    return true;
}

std::string lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

const char* CommandLine::help_text()
{
    return "Usage: jotwell-log [OPTION]... FILE...\n"
           "       jotwell-log [OPTION]... --dir DIR [--name NAME] [FILE]...\n"
           "Read Jotwell log files, text or XML, and write their records as text, as\n"
           "JSON Lines or as a timeline for trace viewers, or check them for lost records.\n"
           "FILE - is standard input. -d/--dir DIR with -n/--name NAME reads the rotated\n"
           "files of the service or device NAME in DIR, without a name those of every\n"
           "service there; FILEs follow them. The inputs are merged into one\n"
           "stream by record time (equal times in the order given); each record\n"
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
           "  --all-fields     with --format jsonl: every field on every line, empty (\"\",\n"
           "                   0, false) where the record has none, as a table wants\n"
           "  --escape         show control characters of the records as \\xHH (an\n"
           "                   escape character as \\x1b; tabs stay) in the text output;\n"
           "                   the default when the output is a terminal, whose window\n"
           "                   a log could otherwise retitle, clear or fill with lines\n"
           "                   of its own; to a file or pipe the bytes are kept\n"
           "  --no-escape      keep the bytes even on a terminal\n"
           "  --local          the text output's times in the local time zone (other\n"
           "                   outputs and the options' times stay UTC)\n"
           "  --color=WHEN     colour the text output's records by severity: auto (on a\n"
           "                   terminal, unless NO_COLOR is set; the default), always,\n"
           "                   never\n"
           "  --check          report gaps in the record numbers, files missing from a\n"
           "                   rotated series, Open records without their Close and cut\n"
           "                   files, instead of the records; takes no filter\n"
           "  --summary        instead of the records that pass the filters, their\n"
           "                   counts per service, level and severity, the roots with\n"
           "                   warnings or errors, and per scope name the count and\n"
           "                   50th, 95th, 99th percentile and maximum elapsed time\n"
           "  -f, --follow     go on reading as the files grow, until interrupted (Ctrl-C,\n"
           "                   SIGTERM; exit status 0): each record is written within a\n"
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
           "  --since TIME        at or after TIME\n"
           "  --until TIME        at or before TIME\n"
           "                      TIME is UTC, in the log's form (2009/06/15 14:03:27.481)\n"
           "                      or ISO 8601 (2009-06-15T14:03:27.481Z, seconds and\n"
           "                      milliseconds may be left out, an offset may replace Z),\n"
           "                      or a time before now: 30s, 10m, 2h, 1d\n"
           "  --grep REGEX        the message matches REGEX (ECMAScript)\n"
           "\n"
           "  --help              show this help and exit\n"
           "  --version           show the version and exit\n"
           "\n"
           "A file cut off in its last record (a killed process) is read up to its last\n"
           "whole record, with a warning. A line that starts like a record line but is\n"
           "not one (a damaged time stamp) is left out with a warning, not read as the\n"
           "text of the record before. Messages name the file and line.\n"
           "\n"
           "Exit status: 0 on success; 1 when an input cannot be read or is malformed, or\n"
           "when --check finds a problem; 2 on a usage error.\n";
}

const char* CommandLine::version_text() { return "jotwell-log " JOTWELL_LOG_VERSION "\n"; }

bool CommandLine::parse(int argc, const char* const* argv, Options& o, std::string& error, std::int64_t now_ms)
{
    bool filters = false, format_given = false, only_files = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (only_files || arg == "-" || arg.empty() || arg[0] != '-') {
            o.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            only_files = true;
            continue;
        }
        if (arg == "--help") {
            o.help = true;
            return true;
        }
        if (arg == "--version") {
            o.version = true;
            return true;
        }
        if (arg == "--local") {
            o.local_time = true;
            continue;
        }
        if (arg == "-n" || arg == "-d") arg = arg == "-n" ? "--name" : "--dir";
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
        if (arg == "--all-fields") {
            o.all_fields = true;
            continue;
        }
        if (arg == "--escape" || arg == "--no-escape") {
            o.escape = arg == "--escape" ? Escape::always : Escape::never;
            continue;
        }
        // The remaining options take a value, as "--opt VALUE" or "--opt=VALUE".
        std::string value;
        if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
        } else if (arg.rfind("--", 0) == 0 && i + 1 < argc) {
            value = argv[++i];
        } else {
            error = arg.rfind("--", 0) == 0 ? "option '" + arg + "' needs a value" : "unknown option '" + arg + "'";
            return false;
        }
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
            else
                return bad("'" + value + "' is not text, jsonl, trace or tsv");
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
            o.dir = value;
        } else if (arg == "--name") {
            o.name = value;
        } else if (arg == "--min-level") {
            filters = true;
            o.filter.min_level = level_from_name(value);
            if (o.filter.min_level < 0) return bad("'" + value + "' is not XS, S, M, L or XL");
        } else if (arg == "--severity") {
            filters = true;
            for (const std::string& s : split(value)) {
                const std::string l = lower(s);
                const int severity = l == "w" || l == "warning"     ? 1
                                     : l == "e" || l == "error"     ? 2
                                     : l == "a" || l == "assertion" ? 3
                                                                    : 0;
                if (!severity) return bad("'" + s + "' is not W, E or A");
                o.filter.severities |= 1u << severity;
            }
        } else if (arg == "--tid") {
            filters = true;
            if (!numbers(value, o.filter.tids)) return bad("'" + value + "' is not a list of thread ids");
        } else if (arg == "--pid") {
            filters = true;
            if (!numbers(value, o.filter.pids)) return bad("'" + value + "' is not a list of process ids");
        } else if (arg == "--root") {
            filters = true;
            o.filter.root = value;
        } else if (arg == "--root-id") {
            filters = true;
            o.filter.root_id = value;
        } else if (arg == "--since" || arg == "--until") {
            filters = true;
            std::int64_t ms;
            if (!LogTime::parse_option(value, ms) && !relative_time(value, now_ms, ms))
                return bad("'" + value +
                           "' is not a time (2009/06/15 14:03:27.481, 2009-06-15T14:03:27.481Z or 10m, 2h, 1d "
                           "before now)");
            (arg == "--since" ? o.filter.since_ms : o.filter.until_ms) = ms;
        } else if (arg == "--grep") {
            filters = true;
            try {
                std::regex check(value, std::regex::ECMAScript);
            } catch (const std::regex_error& e) {
                return bad("not a regular expression: " + std::string(e.what()));
            }
            o.filter.grep = value;
        } else {
            error = "unknown option '" + arg + "'";
            return false;
        }
    }
    if (o.dir.empty() && !o.name.empty()) {
        error = "--name needs --dir";
        return false;
    }
    if (o.files.empty() && o.dir.empty()) {
        error = "no input: give FILE... (- for standard input) or --dir DIR [--name NAME]";
        return false;
    }
    if (o.check && (filters || format_given || o.summary)) {
        error = "--check reads every record: it takes no filter, no --format and no --summary";
        return false;
    }
    if (o.summary && format_given) {
        error = "--summary writes no records: it takes no --format";
        return false;
    }
    if (o.all_fields && o.format != OutputFormat::jsonl) {
        error = "--all-fields goes with --format jsonl";
        return false;
    }
    return true;
}

} // namespace JotwellLog

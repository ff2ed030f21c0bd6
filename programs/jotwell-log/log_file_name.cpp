// LogFileName: the name read from its end, since the process and service
// names may themselves hold '_'.
#include "log_file_name.h"

#include "log_time.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <tuple>

namespace JotwellLog {

namespace {

bool all_digits(const std::string& s, std::size_t at, std::size_t n)
{
    if (at + n > s.size()) return false;
    for (std::size_t i = at; i < at + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

} // namespace

bool LogFileName::parse(const std::string& name, LogFileName& out)
{
    std::string stem;
    // Both tails are tried; with neither the stem stays empty and the size check below fails.
    for (const char* ext : {"log", "xml"}) {
        const std::string tail = std::string("_trace.") + ext;
        if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
            stem = name.substr(0, name.size() - tail.size());
            out.ext = ext;
        }
    }
    // _yyyy_mm_dd_hh_mm_ss_mmm at the end of the stem: a year of four
    // digits, or more for a clock past 9999, then 19 characters.
    if (stem.size() < 24 + 3) return false;
    // The last 19 characters are "_mm_dd_hh_mm_ss_mmm": five fields of '_' and 2 digits, then '_'
    // and 3.
    const std::size_t tail = stem.size() - 19;
    static const int widths[] = {2, 2, 2, 2, 2, 3};
    int fields[6];
    std::size_t at = tail;
    for (int i = 0; i < 6; ++i) {
        const std::size_t w = static_cast<std::size_t>(widths[i]);
        if (stem[at] != '_' || !all_digits(stem, at + 1, w)) return false;
        // The digits were just checked, so from_chars cannot fail here.
        std::from_chars(stem.data() + at + 1, stem.data() + at + 1 + w, fields[i]);
        at += 1 + w;
    }
    // The year is the run of digits before those 19 characters, read back from the tail, so a year
    // of more than four digits still parses.
    std::size_t t = tail;
    while (t > 0 && stem[t - 1] >= '0' && stem[t - 1] <= '9') --t;
    const std::size_t year_digits = tail - t;
    // t < 2 or no '_' before the year leaves no room for a pid and a base.
    if (year_digits < 4 || year_digits > 8 || t < 2 || stem[t - 1] != '_') return false;
    --t;
    std::int64_t year = 0;
    std::from_chars(stem.data() + t + 1, stem.data() + tail, year);
    if (!LogTime::from_fields(year, fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], out.time_ms))
        return false;
    // The pid lies between the '_' before it and the year's '_' at t; a '_' at 0 would leave an
    // empty base.
    const std::size_t pid_start = stem.rfind('_', t - 1);
    if (pid_start == std::string::npos || pid_start == 0) return false;
    const char* first = stem.data() + pid_start + 1;
    const char* last = stem.data() + t;
    const auto r = std::from_chars(first, last, out.pid);
    // The whole field must be the number: an empty pid or one holding non-digits fails.
    if (r.ec != std::errc() || r.ptr != last) return false;
    out.base = stem.substr(0, pid_start);
    return true;
}

bool LogFileName::of_service(const std::string& service) const
{
    // With service "svc", "svc" and "proc_svc" match, but "procsvc" and "_svc" do not, since the
    // base must be longer than the service plus its '_'.
    return service.empty() || base == service ||
           (base.size() > service.size() + 1 &&
            base.compare(base.size() - service.size(), service.size(), service) == 0 &&
            base[base.size() - service.size() - 1] == '_');
}

bool LogFileName::find(const std::string& dir, const std::string& service, std::vector<std::string>& paths,
                       std::string& error)
{
    std::vector<std::pair<LogFileName, std::string>> found;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec), end;
    if (ec) {
        error = ec.message();
        return false;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) {
            error = ec.message();
            return false;
        }
        LogFileName n;
        const std::string file = it->path().filename().string();
        // Names of other forms are passed over without a word.
        if (parse(file, n) && n.of_service(service)) found.emplace_back(n, it->path().string());
    }
    // Ties on time and pid fall to the path, so the order does not depend on the directory's
    // listing order.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first.time_ms, a.first.pid, a.second) < std::tie(b.first.time_ms, b.first.pid, b.second);
    });
    // paths is only touched after a full listing; on failure it is left as it was.
    paths.clear();
    for (const auto& f : found) paths.push_back(f.second);
    return true;
}

} // namespace JotwellLog

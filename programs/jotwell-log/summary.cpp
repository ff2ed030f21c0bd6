// Summary: counts as records pass, the tables at the end.
#include "summary.h"

#include "shown_text.h"

#include <algorithm>
#include <charconv>
#include <ostream>
#include <tuple>

namespace JotwellLog {

namespace {

// Seconds with six decimals: the logs print elapsed times to the
// microsecond at most.
std::string seconds(double s)
{
    char digits[48];
    const auto r = std::to_chars(digits, digits + sizeof digits, s, std::chars_format::fixed, 6);
    return std::string(digits, r.ptr);
}

// Rows of cells: the first left-aligned, the others right-aligned, two
// blanks apart, indented by two.
void table(std::ostream& out, const std::vector<std::vector<std::string>>& rows)
{
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    for (const auto& row : rows) {
        std::string line = "  ";
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i) line += "  ";
            const std::string pad(widths[i] - row[i].size(), ' ');
            line += i ? pad + row[i] : row[i] + (i + 1 < row.size() ? pad : std::string());
        }
        out << line << '\n';
    }
}

} // namespace

double Summary::percentile(const std::vector<double>& sorted, unsigned percent)
{
    const std::size_t n = sorted.size();
    const std::size_t rank = (n * percent + 99) / 100;
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

void Summary::record(const Record& r)
{
    ++records_;
    const std::string_view service = service_name(r);
    ++services_[service.empty() ? std::string("-") : std::string(service)];
    ++levels_[r.level >= 0 && r.level <= 4 ? static_cast<std::size_t>(r.level) : 5];
    const std::size_t severity = r.severity >= 0 && r.severity <= 3 ? static_cast<std::size_t>(r.severity) : 4;
    ++severities_[severity];
    if (severity >= 1 && severity <= 3 && !(r.names[root].empty() && r.names[root_id].empty()))
        ++roots_[r.names[root] + "#" + r.names[root_id]].by_severity[severity];
    if (r.scope == Scope::close && r.has_elapsed) scopes_[r.scope_name].push_back(r.elapsed_s);
}

void Summary::finish()
{
    using Rows = std::vector<std::vector<std::string>>;
    out_ << "records: " << records_ << "\n";

    out_ << "by service:\n";
    Rows rows;
    for (const auto& [name, count] : services_) rows.push_back({shown(name), std::to_string(count)});
    table(out_, rows);

    out_ << "by level:\n";
    rows.clear();
    for (std::size_t l = 0; l < levels_.size(); ++l)
        if (levels_[l]) rows.push_back({level_name(static_cast<int>(l)), std::to_string(levels_[l])});
    table(out_, rows);

    out_ << "by severity:\n";
    rows.clear();
    for (std::size_t s = 0; s < severities_.size(); ++s) {
        if (!severities_[s]) continue;
        const char* name = s == 0 ? "plain" : s == 4 ? "?" : severity_name(static_cast<int>(s));
        rows.push_back({name, std::to_string(severities_[s])});
    }
    table(out_, rows);

    out_ << "roots with warnings or errors:\n";
    rows = {{"root#id", "warnings", "errors", "assertions"}};
    std::vector<std::pair<std::string, RootCounts>> roots(roots_.begin(), roots_.end());
    // The most errors first, then warnings; by name among equals.
    std::stable_sort(roots.begin(), roots.end(), [](const auto& a, const auto& b) {
        const auto& x = a.second.by_severity;
        const auto& y = b.second.by_severity;
        return std::make_tuple(x[2] + x[3], x[1]) > std::make_tuple(y[2] + y[3], y[1]);
    });
    for (const auto& [name, c] : roots)
        rows.push_back({shown(name), std::to_string(c.by_severity[1]), std::to_string(c.by_severity[2]),
                        std::to_string(c.by_severity[3])});
    table(out_, rows.size() > 1 ? rows : Rows{{"none"}});

    out_ << "scopes, slowest first (seconds):\n";
    struct ScopeRow {
        std::string name;
        std::size_t count;
        double p50, p95, p99, max;
    };
    std::vector<ScopeRow> scopes;
    for (auto& [name, times] : scopes_) {
        std::sort(times.begin(), times.end());
        scopes.push_back(
            {name, times.size(), percentile(times, 50), percentile(times, 95), percentile(times, 99), times.back()});
    }
    std::stable_sort(scopes.begin(), scopes.end(), [](const ScopeRow& a, const ScopeRow& b) {
        return std::tie(a.max, a.p99, a.p95) > std::tie(b.max, b.p99, b.p95);
    });
    rows = {{"scope", "count", "p50", "p95", "p99", "max"}};
    for (const ScopeRow& s : scopes)
        rows.push_back(
            {shown(s.name), std::to_string(s.count), seconds(s.p50), seconds(s.p95), seconds(s.p99), seconds(s.max)});
    table(out_, rows.size() > 1 ? rows : Rows{{"none"}});
    out_.flush();
}

} // namespace JotwellLog

// Summary: counts as records pass, the tables at the end.
#include "summary.h"

#include "json_escaper.h"
#include "shown_text.h"

#include <algorithm>
#include <charconv>
#include <ostream>
#include <tuple>

namespace JotwellLog {

namespace {

// Most times held before they are folded into their scopes' counts.
const std::size_t fresh_limit = 1u << 16;

// Milliseconds with three decimals: the logs print elapsed times to the
// microsecond at most.
std::string milliseconds(double s)
{
    char digits[48];
    const auto r = std::to_chars(digits, digits + sizeof digits, s * 1000, std::chars_format::fixed, 3);
    return std::string(digits, r.ptr);
}

// Rows of cells, two blanks apart, indented by two: the columns align
// says 'l' for left-aligned, the others (and those past it) right-aligned.
void table(std::ostream& out, const std::vector<std::vector<std::string>>& rows, std::string_view align = "l")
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
            const bool last = i + 1 == row.size();
            line += i < align.size() && align[i] == 'l' ? row[i] + (last ? std::string() : pad) : pad + row[i];
        }
        out << line << '\n';
    }
}

// One JSON Lines object, built key by key.
class JsonRow {
public:
    explicit JsonRow(const char* summary) : escape_(line_) { text("summary", summary); }
    JsonRow& text(const char* key, std::string_view value)
    {
        this->key(key);
        escape_.quoted(value);
        return *this;
    }
    JsonRow& number(const char* key, std::uint64_t value)
    {
        this->key(key);
        line_ += std::to_string(value);
        return *this;
    }
    // A time in seconds, as milliseconds.
    JsonRow& ms(const char* key, double seconds)
    {
        this->key(key);
        line_ += milliseconds(seconds);
        return *this;
    }
    void write(std::ostream& out)
    {
        line_ += "}\n";
        out << line_;
    }

private:
    void key(const char* key)
    {
        line_ += line_.empty() ? '{' : ',';
        escape_.quoted(key);
        line_ += ':';
    }
    std::string line_;
    JsonEscaper escape_;
};

const char* severity_row_name(std::size_t s)
{
    return s == 0 ? "plain" : s == 4 ? "?" : severity_name(static_cast<int>(s));
}

} // namespace

Summary::Summary(std::ostream& out, unsigned top, Format format) : out_(out), top_(top), format_(format) {}

const char* Summary::group_name(Group group)
{
    switch (group) {
    case Group::steps: return "steps";
    case Group::actors: return "actors";
    case Group::calls: return "calls";
    case Group::other: break;
    }
    return "other scopes";
}

Summary::Group Summary::group_of(ScopeKind kind)
{
    switch (kind) {
    case ScopeKind::root:
    case ScopeKind::step: return Group::steps;
    case ScopeKind::architect:
    case ScopeKind::developer:
    case ScopeKind::actor: return Group::actors;
    case ScopeKind::call: return Group::calls;
    case ScopeKind::unknown: break;
    }
    return Group::other;
}

double Summary::percentile(const std::vector<std::pair<double, std::uint64_t>>& counted, std::uint64_t n,
                           unsigned percent)
{
    const std::uint64_t rank = std::max<std::uint64_t>((n * percent + 99) / 100, 1);
    std::uint64_t seen = 0;
    for (const auto& [time, count] : counted)
        if ((seen += count) >= rank) return time;
    return counted.back().first;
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
        ++roots_[{r.names[root], r.names[root_id]}].by_severity[severity];
    if (r.scope != Scope::close || !r.has_elapsed) return;

    const Group group = group_of(r.scope_kind);
    key_.assign(1, static_cast<char>('0' + static_cast<int>(group)));
    key_.append(service);
    key_ += '\0';
    key_ += r.scope_name;
    auto found = scope_index_.find(key_);
    if (found == scope_index_.end()) {
        found = scope_index_.emplace(key_, static_cast<std::uint32_t>(scopes_.size())).first;
        scopes_.push_back(Scopes{group, std::string(service), r.scope_name, {}, 0, 0, {}, {}});
    }
    Scopes& s = scopes_[found->second];
    if (!s.count++ || r.elapsed_s > s.max) {
        s.max = r.elapsed_s;
        s.slowest_root = r.names[root];
        s.slowest_root_id = r.names[root_id];
    }
    fresh_.emplace_back(found->second, r.elapsed_s);
    if (fresh_.size() >= fresh_limit) fold();
}

void Summary::fold()
{
    std::sort(fresh_.begin(), fresh_.end());
    std::vector<std::pair<double, std::uint64_t>> merged;
    for (std::size_t i = 0; i < fresh_.size();) {
        const std::uint32_t index = fresh_[i].first;
        auto& counted = scopes_[index].counted;
        merged.clear();
        merged.reserve(counted.size());
        std::size_t c = 0;
        const auto add = [&merged](double time, std::uint64_t count) {
            if (!merged.empty() && merged.back().first == time)
                merged.back().second += count;
            else
                merged.emplace_back(time, count);
        };
        for (; i < fresh_.size() && fresh_[i].first == index; ++i) {
            for (; c < counted.size() && counted[c].first < fresh_[i].second; ++c)
                add(counted[c].first, counted[c].second);
            add(fresh_[i].second, 1);
        }
        for (; c < counted.size(); ++c) add(counted[c].first, counted[c].second);
        counted.swap(merged);
        // Room kept for the next batch only where it is small.
        if (merged.capacity() > 4096) std::vector<std::pair<double, std::uint64_t>>().swap(merged);
    }
    fresh_.clear();
}

void Summary::finish()
{
    fold();
    using Rows = std::vector<std::vector<std::string>>;
    const bool text = format_ == Format::text;

    // The most errors and assertions first, then warnings; by name among equals.
    std::vector<std::pair<const std::pair<std::string, std::string>*, const RootCounts*>> roots;
    for (const auto& [name, counts] : roots_) roots.emplace_back(&name, &counts);
    const std::size_t listed = std::min<std::size_t>(roots.size(), top_);
    std::partial_sort(roots.begin(), roots.begin() + static_cast<std::ptrdiff_t>(listed), roots.end(),
                      [](const auto& a, const auto& b) {
                          const auto& x = a.second->by_severity;
                          const auto& y = b.second->by_severity;
                          return std::make_tuple(y[2] + y[3], y[1], *a.first) <
                                 std::make_tuple(x[2] + x[3], x[1], *b.first);
                      });
    roots.resize(listed);

    struct ScopeRow {
        const Scopes* scopes;
        double p50, p95, p99;
    };
    std::vector<ScopeRow> rows;
    for (const Scopes& s : scopes_)
        rows.push_back({&s, percentile(s.counted, s.count, 50), percentile(s.counted, s.count, 95),
                        percentile(s.counted, s.count, 99)});
    // By kind; the slowest first; by service and name among equals.
    std::sort(rows.begin(), rows.end(), [](const ScopeRow& a, const ScopeRow& b) {
        return std::make_tuple(a.scopes->group, -a.scopes->max, -a.p99, -a.p95, std::cref(a.scopes->service),
                               std::cref(a.scopes->name)) < std::make_tuple(b.scopes->group, -b.scopes->max, -b.p99,
                                                                            -b.p95, std::cref(b.scopes->service),
                                                                            std::cref(b.scopes->name));
    });

    if (!text) {
        JsonRow("records").number("records", records_).write(out_);
        for (const auto& [name, count] : services_)
            JsonRow("service").text("service", name).number("records", count).write(out_);
        for (std::size_t l = 0; l < levels_.size(); ++l)
            if (levels_[l])
                JsonRow("level")
                    .text("level", level_name(static_cast<int>(l)))
                    .number("records", levels_[l])
                    .write(out_);
        for (std::size_t s = 0; s < severities_.size(); ++s)
            if (severities_[s])
                JsonRow("severity")
                    .text("severity", severity_row_name(s))
                    .number("records", severities_[s])
                    .write(out_);
        JsonRow("roots").number("roots", roots_.size()).number("listed", listed).write(out_);
        for (const auto& [name, c] : roots)
            JsonRow("root")
                .text("root", name->first)
                .text("root_id", name->second)
                .number("warnings", c->by_severity[1])
                .number("errors", c->by_severity[2])
                .number("assertions", c->by_severity[3])
                .write(out_);
        for (const ScopeRow& r : rows)
            JsonRow("scope")
                .text("kind", group_name(r.scopes->group))
                .text("service", r.scopes->service)
                .text("scope", r.scopes->name)
                .number("count", r.scopes->count)
                .ms("p50_ms", r.p50)
                .ms("p95_ms", r.p95)
                .ms("p99_ms", r.p99)
                .ms("max_ms", r.scopes->max)
                .text("slowest_root", r.scopes->slowest_root)
                .text("slowest_root_id", r.scopes->slowest_root_id)
                .write(out_);
        out_.flush();
        return;
    }

    out_ << "records: " << records_ << "\n";
    out_ << "by service:\n";
    Rows cells;
    for (const auto& [name, count] : services_) cells.push_back({shown(name), std::to_string(count)});
    table(out_, cells);

    out_ << "by level:\n";
    cells.clear();
    for (std::size_t l = 0; l < levels_.size(); ++l)
        if (levels_[l]) cells.push_back({level_name(static_cast<int>(l)), std::to_string(levels_[l])});
    table(out_, cells);

    out_ << "by severity:\n";
    cells.clear();
    for (std::size_t s = 0; s < severities_.size(); ++s)
        if (severities_[s]) cells.push_back({severity_row_name(s), std::to_string(severities_[s])});
    table(out_, cells);

    out_ << "roots with warnings or errors: " << roots_.size();
    if (listed < roots_.size()) out_ << ", the " << listed << " with the most errors";
    out_ << "\n";
    if (listed) {
        cells = {{"root#id", "warnings", "errors", "assertions"}};
        for (const auto& [name, c] : roots)
            cells.push_back({shown(name->first + "#" + name->second), std::to_string(c->by_severity[1]),
                             std::to_string(c->by_severity[2]), std::to_string(c->by_severity[3])});
        table(out_, cells);
    }

    static const char* const column[] = {"step", "actor", "call", "scope"};
    for (std::size_t i = 0; i < rows.size();) {
        const Group group = rows[i].scopes->group;
        out_ << group_name(group) << ", slowest first (ms):\n";
        cells = {{"service", column[static_cast<int>(group)], "count", "p50", "p95", "p99", "max", "slowest root"}};
        for (; i < rows.size() && rows[i].scopes->group == group; ++i) {
            const Scopes& s = *rows[i].scopes;
            const bool rooted = !(s.slowest_root.empty() && s.slowest_root_id.empty());
            cells.push_back({shown(s.service), shown(s.name), std::to_string(s.count), milliseconds(rows[i].p50),
                             milliseconds(rows[i].p95), milliseconds(rows[i].p99), milliseconds(s.max),
                             rooted ? shown(s.slowest_root + "#" + s.slowest_root_id) : std::string("-")});
        }
        table(out_, cells, "llrrrrrl");
    }
    if (rows.empty()) out_ << "scopes with an elapsed time: none\n";
    out_.flush();
}

} // namespace JotwellLog

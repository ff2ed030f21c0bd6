// Summary: counts as records pass, the tables at the end.
#include "summary.h"

#include "json_escaper.h"
#include "shown_text.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <queue>
#include <tuple>
#include <unistd.h>

namespace JotwellLog {

namespace {

// Most times held before they are folded into their scopes' counts.
const std::size_t fresh_limit = 1u << 16;

// Milliseconds with three decimals: the logs print elapsed times to the
// microsecond at most.
std::string milliseconds(double s)
{
    // Fixed notation with three decimals after scaling to milliseconds: 0.0061 s becomes "6.100".
    char digits[48];
    const auto r = std::to_chars(digits, digits + sizeof digits, s * 1000, std::chars_format::fixed, 3);
    return std::string(digits, r.ptr);
}

// Rows of cells, two blanks apart, indented by two: the columns align
// says 'l' for left-aligned, the others (and those past it) right-aligned.
void table(std::ostream& out, const std::vector<std::vector<std::string>>& rows, std::string_view align = "l")
{
    // Each column's width is its longest cell over all rows; rows may differ in length, so widths
    // grows to the longest row.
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
            // A left-aligned cell is padded after it unless it is last in its row, so lines carry
            // no trailing blanks; a right-aligned cell is padded before it.
            line += i < align.size() && align[i] == 'l' ? row[i] + (last ? std::string() : pad) : pad + row[i];
        }
        out << line << '\n';
    }
}

// One JSON Lines object, built key by key.
class JsonRow {
public:
    // escape_ writes into line_, which is declared before it so it is constructed first. Every row
    // starts with a "summary" key naming its kind.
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
    // Closes the object and ends the line; the row is written once.
    void write(std::ostream& out)
    {
        line_ += "}\n";
        out << line_;
    }

private:
    void key(const char* key)
    {
        // The first key opens the object and each later one is preceded by a comma.
        line_ += line_.empty() ? '{' : ',';
        escape_.quoted(key);
        line_ += ':';
    }
    std::string line_;
    JsonEscaper escape_;
};

// Bucket 0 is "plain", bucket 4 holds severities outside 0 to 3 and is shown as "?", and the rest
// take the library's names.
const char* severity_row_name(std::size_t s)
{
    return s == 0 ? "plain" : s == 4 ? "?" : severity_name(static_cast<int>(s));
}

} // namespace

// held_times bounds the distinct scope times kept in memory before spilling to a run file, and
// held_roots bounds the roots kept before spilling.
Summary::Summary(std::ostream& out, unsigned top, Format format, std::size_t held_times, std::size_t held_roots)
    : out_(out), top_(top), format_(format), held_limit_(held_times), held_roots_(held_roots)
{
}

Summary::~Summary()
{
    // The run files were unlinked when created, or come from tmpfile, so closing them also removes
    // them.
    for (std::FILE* run : runs_) std::fclose(run);
    for (std::FILE* run : root_runs_) std::fclose(run);
}

namespace {

// A 32-bit length in host byte order, then the bytes; an empty string writes only its length.
bool write_text(std::FILE* f, const std::string& s)
{
    const std::uint32_t n = static_cast<std::uint32_t>(s.size());
    return std::fwrite(&n, sizeof n, 1, f) == 1 && (n == 0 || std::fwrite(s.data(), 1, n, f) == n);
}

// Reads a string written by write_text; false when the file ends before the length or the bytes.
bool read_text(std::FILE* f, std::string& s)
{
    std::uint32_t n;
    if (std::fread(&n, sizeof n, 1, f) != 1) return false;
    s.resize(n);
    return n == 0 || std::fread(&s[0], 1, n, f) == n;
}

// A file for a run, nameless from the start, in $TMPDIR where that is set,
// as the operator's other tools put theirs (std::tmpfile always takes
// /tmp, often a small memory-backed file system).
std::FILE* run_file()
{
    const char* dir = std::getenv("TMPDIR");
    // tmpfile is the fallback when TMPDIR is unset or empty, or when mkstemp cannot create a file
    // there.
    if (!dir || !*dir) return std::tmpfile();
    std::string path = std::string(dir) + "/jotwell-log-run-XXXXXX";
    int fd = ::mkstemp(&path[0]);
    if (fd < 0) return std::tmpfile();
    ::unlink(path.c_str());
    std::FILE* f = ::fdopen(fd, "w+b");
    // When fdopen fails the descriptor is closed and null is returned, which callers take as a run
    // that cannot be written.
    if (!f) ::close(fd);
    return f;
}

} // namespace

// A run of roots: in the map's order, each as its name, id and counts.
void Summary::spill_roots()
{
    // roots_ is ordered by (root, root_id), so every run is sorted the same way, which
    // roots_listed's merge relies on. Only the four counts at indexes 0 to 3 are written.
    std::FILE* run = run_file();
    bool written = run != nullptr;
    for (auto it = roots_.begin(); written && it != roots_.end(); ++it)
        written = write_text(run, it->first.first) && write_text(run, it->first.second) &&
                  std::fwrite(it->second.by_severity.data(), sizeof(std::uint64_t), 4, run) == 4;
    if (!written || std::fflush(run) != 0) {
        // No room for the run: the roots stay in memory.
        if (run) std::fclose(run);
        // After a failed spill no more are tried, so record() stops spilling and the roots keep
        // growing in memory.
        roots_spill_failed_ = true;
        return;
    }
    // Rewound so roots_listed reads the run from its start.
    std::rewind(run);
    root_runs_.push_back(run);
    roots_.clear();
}

// Merges every run with the roots still in memory by key, adds up one root's counts over all
// sources, and keeps the top_ first in list order; returns how many distinct roots there are.
std::uint64_t Summary::roots_listed(std::vector<RootRow>& first)
{
    // One source per run, and the roots still held.
    struct Source {
        std::FILE* run = nullptr;
        std::map<std::pair<std::string, std::string>, RootCounts>::const_iterator at, end;
        bool has = false;
        RootRow row;
    };
    // The last source has no run and reads from the in-memory map through its iterators.
    std::vector<Source> sources(root_runs_.size() + 1);
    const auto next = [](Source& s) {
        if (s.run) {
            s.has = read_text(s.run, s.row.first.first) && read_text(s.run, s.row.first.second) &&
                    std::fread(s.row.second.by_severity.data(), sizeof(std::uint64_t), 4, s.run) == 4;
        } else if ((s.has = s.at != s.end)) {
            s.row = *s.at++;
        }
    };
    for (std::size_t i = 0; i < root_runs_.size(); ++i) sources[i].run = root_runs_[i];
    sources.back().at = roots_.begin();
    sources.back().end = roots_.end();
    // Each source is primed with its first row before the merge.
    for (Source& s : sources) next(s);

    // Whether a goes before b in the list.
    const auto before = [](const RootRow& a, const RootRow& b) {
        const auto& x = a.second.by_severity;
        const auto& y = b.second.by_severity;
        return std::make_tuple(y[2] + y[3], y[1], std::cref(a.first)) <
               std::make_tuple(x[2] + x[3], x[1], std::cref(b.first));
    };
    first.clear();
    std::uint64_t count = 0;
    for (;;) {
        const Source* least = nullptr;
        // The least key is found by a linear scan over the sources, one scan per distinct root.
        for (const Source& s : sources)
            if (s.has && (!least || s.row.first < least->row.first)) least = &s;
        if (!least) break;
        RootRow root(least->row.first, RootCounts{});
        // Each source has a key at most once, as it comes from a map, so this adds one entry per
        // source: 2 errors in a run and 1 in memory give 3.
        for (Source& s : sources)
            if (s.has && s.row.first == root.first) {
                for (std::size_t k = 0; k < 4; ++k) root.second.by_severity[k] += s.row.second.by_severity[k];
                next(s);
            }
        ++count;
        // first is a heap with the last of those listed on top.
        if (first.size() < top_) {
            first.push_back(std::move(root));
            std::push_heap(first.begin(), first.end(), before);
        } else if (top_ && before(root, first.front())) {
            std::pop_heap(first.begin(), first.end(), before);
            first.back() = std::move(root);
            std::push_heap(first.begin(), first.end(), before);
        }
    }
    // sort_heap leaves the rows in before's order, the first listed first.
    std::sort_heap(first.begin(), first.end(), before);
    return count;
}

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
    // Root scopes count as steps, and architect, developer and actor scopes as actors.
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
    // Nearest rank, rounded up and at least 1: for n = 10 the 95th is rank (950 + 99) / 100 = 10.
    // counted is ascending distinct times with counts, so the first time whose running count
    // reaches the rank is returned.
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
    // An empty service is counted as "-".
    ++services_[service.empty() ? std::string("-") : std::string(service)];
    // Levels 0 to 4 and severities 0 to 3 have their own buckets; any other value falls in the
    // bucket after them.
    ++levels_[r.level >= 0 && r.level <= 4 ? static_cast<std::size_t>(r.level) : 5];
    const std::size_t severity = r.severity >= 0 && r.severity <= 3 ? static_cast<std::size_t>(r.severity) : 4;
    ++severities_[severity];
    // Only severities 1 to 3 are counted per root, and only for records that carry a root name or
    // a root id.
    if (severity >= 1 && severity <= 3 && !(r.names[root].empty() && r.names[root_id].empty())) {
        ++roots_[{r.names[root], r.names[root_id]}].by_severity[severity];
        if (roots_.size() > held_roots_ && !roots_spill_failed_) spill_roots();
    }
    // Only Close records with an elapsed time feed the scope tables.
    if (r.scope != Scope::close || !r.has_elapsed) return;

    const Group group = group_of(r.scope_kind);
    // The key is the group digit, the service, a NUL and the scope name; the NUL keeps service
    // "ab" with name "c" apart from "a" with "bc". key_ is reused to avoid allocating per record.
    key_.assign(1, static_cast<char>('0' + static_cast<int>(group)));
    key_.append(service);
    key_ += '\0';
    key_ += r.scope_name;
    auto found = scope_index_.find(key_);
    if (found == scope_index_.end()) {
        found = scope_index_.emplace(key_, static_cast<std::uint32_t>(scopes_.size())).first;
        // A new scope's index is its position in scopes_, which scope_index_ records.
        scopes_.push_back(Scopes{group, std::string(service), r.scope_name, {}, 0, 0, {}, {}});
    }
    Scopes& s = scopes_[found->second];
    // The first time of a scope always sets max, as count was 0 before the increment; the slowest
    // root comes from the record with the max, and an equal later time keeps the earlier root.
    if (!s.count++ || r.elapsed_s > s.max) {
        s.max = r.elapsed_s;
        s.slowest_root = r.names[root];
        s.slowest_root_id = r.names[root_id];
    }
    fresh_.emplace_back(found->second, r.elapsed_s);
    // Times are folded in batches of fresh_limit, or held_limit_ when that is smaller.
    if (fresh_.size() >= std::min(fresh_limit, held_limit_)) fold();
}

void Summary::fold()
{
    // Sorting by (index, time) gathers each scope's new times in ascending order for a merge with
    // its counted list.
    std::sort(fresh_.begin(), fresh_.end());
    std::vector<std::pair<double, std::uint64_t>> merged;
    for (std::size_t i = 0; i < fresh_.size();) {
        const std::uint32_t index = fresh_[i].first;
        auto& counted = scopes_[index].counted;
        std::size_t batch = i;
        while (batch < fresh_.size() && fresh_[batch].first == index) ++batch;
        merged.clear();
        merged.reserve(counted.size() + (batch - i));
        std::size_t c = 0;
        // Equal times share one entry: counted {(1.0,2),(3.0,1)} with new times 1.0 and 2.0
        // becomes {(1.0,3),(2.0,1),(3.0,1)}.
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
        // A merge never has fewer entries than counted, so held_ grows by the distinct times
        // added.
        held_ += merged.size() - counted.size();
        counted.swap(merged);
        // Room kept for the next batch only where it is small.
        if (merged.capacity() > 4096) std::vector<std::pair<double, std::uint64_t>>().swap(merged);
    }
    fresh_.clear();
    // Once more distinct times are held than the limit, they go to a run file unless a spill has
    // already failed.
    if (held_ > held_limit_ && !spill_failed_) spill();
}

// A run: per scope in index order, its distinct times ascending, each as
// the scope's index, the time and its count.
void Summary::spill()
{
    // Each entry is a 4-byte index, an 8-byte time and an 8-byte count, written field by field.
    // Scopes in index order with ascending times make each run sorted by (index, time), which the
    // merge in percentiles needs.
    std::FILE* run = run_file();
    bool written = run != nullptr;
    for (std::uint32_t index = 0; written && index < scopes_.size(); ++index)
        for (const auto& [time, count] : scopes_[index].counted)
            written = written && std::fwrite(&index, sizeof index, 1, run) == 1 &&
                      std::fwrite(&time, sizeof time, 1, run) == 1 && std::fwrite(&count, sizeof count, 1, run) == 1;
    if (!written || std::fflush(run) != 0) {
        // No room for the run: the times stay in memory, which is slower
        // to run out of than the disk.
        if (run) std::fclose(run);
        spill_failed_ = true;
        return;
    }
    std::rewind(run);
    runs_.push_back(run);
    // Swapping with empty vectors releases the memory itself, which clear would keep.
    for (Scopes& s : scopes_) std::vector<std::pair<double, std::uint64_t>>().swap(s.counted);
    held_ = 0;
}

std::vector<std::array<double, 3>> Summary::percentiles()
{
    static const unsigned percents[3] = {50, 95, 99};
    std::vector<std::array<double, 3>> out(scopes_.size());
    // With no runs every time is in memory and each percentile comes from counted directly.
    if (runs_.empty()) {
        for (std::size_t i = 0; i < scopes_.size(); ++i)
            for (int k = 0; k < 3; ++k) out[i][k] = percentile(scopes_[i].counted, scopes_[i].count, percents[k]);
        return out;
    }
    // Every time to the runs, then all runs merged: each scope's times come
    // in ascending order, and its count is known, so each percentile is
    // the time at which the times seen reach its rank.
    spill();
    // This also covers a spill that failed earlier. The runs were rewound when written, so reading
    // starts at their beginning, and the runs and memory are merged back into counted.
    if (spill_failed_) {
        // The last run could not be written: the runs are read back into
        // memory, the one place left.
        std::vector<std::tuple<std::uint32_t, double, std::uint64_t>> all;
        for (std::FILE* run : runs_) {
            std::uint32_t index;
            double time;
            std::uint64_t count;
            while (std::fread(&index, sizeof index, 1, run) == 1 && std::fread(&time, sizeof time, 1, run) == 1 &&
                   std::fread(&count, sizeof count, 1, run) == 1)
                all.emplace_back(index, time, count);
            std::fclose(run);
        }
        runs_.clear();
        for (std::uint32_t index = 0; index < scopes_.size(); ++index) {
            for (const auto& [time, count] : scopes_[index].counted) all.emplace_back(index, time, count);
            scopes_[index].counted.clear();
        }
        std::sort(all.begin(), all.end());
        for (const auto& [index, time, count] : all) {
            auto& counted = scopes_[index].counted;
            if (!counted.empty() && counted.back().first == time)
                counted.back().second += count;
            else
                counted.emplace_back(time, count);
        }
        // runs_ is now empty, so this call takes the in-memory branch.
        return percentiles();
    }
    struct Head {
        std::uint32_t index;
        double time;
        std::uint64_t count;
        std::size_t run;
        // With std::greater the queue puts the smallest (index, time) on top, reading each scope's
        // times in ascending order across all runs.
        bool operator>(const Head& o) const { return std::tie(index, time) > std::tie(o.index, o.time); }
    };
    const auto read = [this](std::size_t run, Head& h) {
        h.run = run;
        return std::fread(&h.index, sizeof h.index, 1, runs_[run]) == 1 &&
               std::fread(&h.time, sizeof h.time, 1, runs_[run]) == 1 &&
               std::fread(&h.count, sizeof h.count, 1, runs_[run]) == 1;
    };
    std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads;
    for (std::size_t run = 0; run < runs_.size(); ++run) {
        Head h;
        if (read(run, h)) heads.push(h);
    }
    std::uint32_t index = 0;
    std::uint64_t seen = 0;
    int next = 0; // the next percentile of the scope to find
    while (!heads.empty()) {
        Head h = heads.top();
        heads.pop();
        // A new index starts a scope's count afresh; the first head also resets, even when its
        // index is the initial 0.
        if (h.index != index || (seen == 0 && next == 0)) {
            index = h.index;
            seen = 0;
            next = 0;
        }
        seen += h.count;
        const std::uint64_t n = scopes_[index].count;
        // The same rank as percentile(), and one head may reach several: n = 3 gives ranks 2, 3
        // and 3, so after counts 1 and 2 the second time is p50, p95 and p99.
        for (; next < 3 && seen >= std::max<std::uint64_t>((n * percents[next] + 99) / 100, 1); ++next)
            out[index][next] = h.time;
        // The run whose head was taken supplies its next entry.
        if (read(h.run, h)) heads.push(h);
    }
    return out;
}

void Summary::finish()
{
    // Times still in fresh_ are folded first so the percentiles see all of them.
    fold();
    using Rows = std::vector<std::vector<std::string>>;
    const bool text = format_ == Format::text;

    std::vector<RootRow> roots;
    const std::uint64_t root_count = roots_listed(roots);
    const std::size_t listed = roots.size();

    struct ScopeRow {
        const Scopes* scopes;
        double p50, p95, p99;
    };
    std::vector<ScopeRow> rows;
    const std::vector<std::array<double, 3>> p = percentiles();
    for (std::size_t i = 0; i < scopes_.size(); ++i) rows.push_back({&scopes_[i], p[i][0], p[i][1], p[i][2]});
    // By kind; the slowest first; by service and name among equals.
    std::sort(rows.begin(), rows.end(), [](const ScopeRow& a, const ScopeRow& b) {
        return std::make_tuple(a.scopes->group, -a.scopes->max, -a.p99, -a.p95, std::cref(a.scopes->service),
                               std::cref(a.scopes->name)) < std::make_tuple(b.scopes->group, -b.scopes->max, -b.p99,
                                                                            -b.p95, std::cref(b.scopes->service),
                                                                            std::cref(b.scopes->name));
    });

    // JSON Lines: one object per row, each tagged by its "summary" key.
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
        JsonRow("roots").number("roots", root_count).number("listed", listed).write(out_);
        for (const auto& [name, c] : roots)
            JsonRow("root")
                .text("root", name.first)
                .text("root_id", name.second)
                .number("warnings", c.by_severity[1])
                .number("errors", c.by_severity[2])
                .number("assertions", c.by_severity[3])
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

    out_ << "roots with warnings or errors: " << root_count;
    // Said only when top_ cut the list short.
    if (listed < root_count) out_ << ", the " << listed << " with the most errors";
    out_ << "\n";
    if (listed) {
        cells = {{"root#id", "warnings", "errors", "assertions"}};
        for (const auto& [name, c] : roots)
            cells.push_back({shown(name.first + "#" + name.second), std::to_string(c.by_severity[1]),
                             std::to_string(c.by_severity[2]), std::to_string(c.by_severity[3])});
        table(out_, cells);
    }

    static const char* const column[] = {"step", "actor", "call", "scope"};
    // The rows are sorted by group first, so each group's rows are consecutive and make one table.
    for (std::size_t i = 0; i < rows.size();) {
        const Group group = rows[i].scopes->group;
        out_ << group_name(group) << ", slowest first (ms):\n";
        cells = {{"service", column[static_cast<int>(group)], "count", "p50", "p95", "p99", "max", "slowest root"}};
        for (; i < rows.size() && rows[i].scopes->group == group; ++i) {
            const Scopes& s = *rows[i].scopes;
            // A scope whose slowest time came from a record with neither root name nor id shows
            // "-".
            const bool rooted = !(s.slowest_root.empty() && s.slowest_root_id.empty());
            cells.push_back({shown(s.service), shown(s.name), std::to_string(s.count), milliseconds(rows[i].p50),
                             milliseconds(rows[i].p95), milliseconds(rows[i].p99), milliseconds(s.max),
                             rooted ? shown(s.slowest_root + "#" + s.slowest_root_id) : std::string("-")});
        }
        // Service and name left-aligned, the numbers right-aligned, and the slowest root
        // left-aligned.
        table(out_, cells, "llrrrrrl");
    }
    if (rows.empty()) out_ << "scopes with an elapsed time: none\n";
    out_.flush();
}

} // namespace JotwellLog

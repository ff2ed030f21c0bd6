// LogReader: opening, telling the format and the series, dispatching, and
// the k-way merge.
#include "log_reader.h"

#include "input_stream.h"
#include "log_file_name.h"
#include "thread_order.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <queue>
#include <tuple>

namespace JotwellLog {

namespace {

bool ends_with(const std::string& s, const char* tail)
{
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

LogFormat sniff(InputStream& in)
{
    const std::string head = in.peek(256);
    std::size_t i = head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n')) ++i;
    return i < head.size() && head[i] == '<' ? LogFormat::xml : LogFormat::text;
}

} // namespace

// The records of one input within one millisecond, held so that the merge
// can look past other threads' records for a thread's next one. A ring of
// reused records: copying one into its slot reuses the slot's strings.
class LogReader::Window {
public:
    bool empty() const { return head_ == tail_; }
    std::size_t size() const { return static_cast<std::size_t>(tail_ - head_); }
    std::size_t bytes() const { return bytes_; }
    std::uint64_t head() const { return head_; }
    Record& at(std::uint64_t place) { return slots_[place & (slots_.size() - 1)]; }
    Record& front() { return at(head_); }

    // The place of r, copied in at the end.
    std::uint64_t push(const Record& r)
    {
        if (size() == slots_.size()) grow();
        at(tail_) = r;
        bytes_ += r.message.size();
        const std::uint64_t place = tail_++;
        places_of(r).at.push_back(place);
        return place;
    }
    void pop()
    {
        Record& r = front();
        bytes_ -= r.message.size();
        Places& p = places_of(r);
        if (++p.next == p.at.size()) {
            p.at.clear();
            p.next = 0;
        }
        ++head_;
    }

    // The earliest record held of a thread, or null.
    const Record* first_of(const std::pair<std::int64_t, std::uint64_t>& thread)
    {
        const auto found = places_.find(thread);
        if (found == places_.end() || found->second.next == found->second.at.size()) return nullptr;
        return &at(found->second.at[found->second.next]);
    }

private:
    struct Places {
        std::vector<std::uint64_t> at;
        std::size_t next = 0;
    };

    // Most records of a millisecond are of the thread before.
    Places& places_of(const Record& r)
    {
        const std::pair<std::int64_t, std::uint64_t> thread(r.pid, r.tid);
        if (!last_ || thread != last_thread_) {
            last_ = &places_[thread];
            last_thread_ = thread;
        }
        return *last_;
    }

    void grow()
    {
        std::vector<Record> bigger(slots_.empty() ? 8 : slots_.size() * 2);
        for (std::uint64_t p = head_; p < tail_; ++p) std::swap(bigger[p & (bigger.size() - 1)], at(p));
        slots_.swap(bigger);
    }

    std::vector<Record> slots_; // a power of two of them
    std::uint64_t head_ = 0, tail_ = 0;
    std::size_t bytes_ = 0;
    std::map<std::pair<std::int64_t, std::uint64_t>, Places> places_;
    std::pair<std::int64_t, std::uint64_t> last_thread_;
    Places* last_ = nullptr;
};

// One stream of the merge: the files of one series, read in turn, with
// the record each has pending.
struct LogReader::Source {
    std::vector<std::string> paths;
    std::size_t next_path = 0;
    std::unique_ptr<InputStream> in;
    // One per file opened: the records held in a window still name theirs.
    std::deque<InputInfo> infos;
    std::unique_ptr<TextLogReader> text;
    std::unique_ptr<XmlLogReader> xml;
    const Record* pending = nullptr;
    // The times in the files' names, when every file of the source has one.
    std::vector<std::int64_t> started;
    bool any_read = false;
    std::int64_t last_ms = 0;            // of the last record read
    const FollowHooks* follow = nullptr; // how its files wait at their end
    std::uint32_t index = 0;             // among the merge's sources
    std::uint32_t name_rank = 0;         // its place by service and path
    Window window;

    const Record* next() { return text ? text->next() : xml ? xml->next() : nullptr; }
    const InputInfo& info() const { return infos.back(); }
};

LogReader::LogReader(RecordSink& sink, Diagnostics& diagnostics, std::size_t max_record)
    : sink_(sink), diagnostics_(diagnostics), max_record_(max_record)
{
}

LogReader::~LogReader() = default;

std::string LogReader::service_of(const std::string& path)
{
    if (path == "-") return "-";
    const std::filesystem::path p(path);
    LogFileName n;
    if (LogFileName::parse(p.filename().string(), n)) return n.base;
    return p.stem().string();
}

bool LogReader::open(Source& s)
{
    const std::string& path = s.paths[s.next_path++];
    s.text.reset();
    s.xml.reset();
    s.in.reset();
    std::error_code ec;
    if (path != "-" && std::filesystem::is_directory(path, ec)) {
        diagnostics_.error(path, 0, "cannot read: it is a directory");
        return false;
    }
    s.in.reset(new InputStream(path, s.follow));
    if (!s.in->ok()) {
        diagnostics_.error(path, 0, "cannot open: " + s.in->error());
        return false;
    }
    if (admit_ && path != "-" && !admit_(path, s.in->status())) {
        s.in.reset();
        return false;
    }
    s.infos.emplace_back();
    InputInfo& info = s.infos.back();
    info.name = s.in->name();
    info.series = info.name;
    info.service = service_of(path);
    if (path != "-") {
        const std::filesystem::path p(path);
        LogFileName n;
        if (LogFileName::parse(p.filename().string(), n)) {
            info.series = (p.parent_path() / (n.base + "_" + std::to_string(n.pid))).string();
            info.process = n.base;
        }
    }
    if (ends_with(path, ".xml"))
        info.format = LogFormat::xml;
    else if (ends_with(path, ".log"))
        info.format = LogFormat::text;
    else
        info.format = sniff(*s.in);
    if (info.format == LogFormat::xml) {
        s.xml.reset(new XmlLogReader(sink_, diagnostics_));
        s.xml->start(*s.in, info);
    } else {
        s.text.reset(new TextLogReader(sink_, diagnostics_, max_record_));
        if (filtering_) s.text->leave_out(filter_);
        s.text->start(*s.in, info);
    }
    return true;
}

bool LogReader::read(const std::string& path, const FollowHooks* follow)
{
    Source s;
    s.follow = follow;
    s.paths.push_back(path);
    filtering_ = true;
    if (!open(s)) return false;
    while (const Record* r = s.next()) sink_.record(*r);
    const InputSummary& summary = s.text ? s.text->summary() : s.xml->summary();
    if (summary.empty) diagnostics_.note(s.info().name, 0, "empty: no records");
    return !s.in->failed();
}

std::vector<std::vector<std::string>> LogReader::series(const std::vector<std::string>& paths)
{
    std::map<std::string, std::size_t> series;
    std::vector<std::vector<std::pair<std::int64_t, std::string>>> files;
    for (const std::string& path : paths) {
        const std::filesystem::path p(path);
        LogFileName n;
        std::string key;
        std::int64_t opened = 0;
        if (path != "-" && LogFileName::parse(p.filename().string(), n)) {
            key = (p.parent_path() / (n.base + "_" + std::to_string(n.pid))).string();
            opened = n.time_ms;
        }
        const auto found = key.empty() ? series.end() : series.find(key);
        if (found == series.end()) {
            if (!key.empty()) series.emplace(key, files.size());
            files.emplace_back();
            files.back().emplace_back(opened, path);
        } else {
            files[found->second].emplace_back(opened, path);
        }
    }
    std::vector<std::vector<std::string>> out;
    for (auto& chain : files) {
        std::stable_sort(chain.begin(), chain.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        out.emplace_back();
        for (auto& f : chain) out.back().push_back(std::move(f.second));
    }
    return out;
}

void LogReader::merge(const std::vector<std::string>& paths)
{
    std::vector<std::unique_ptr<Source>> sources;
    for (auto& chain : series(paths)) {
        sources.emplace_back(new Source);
        sources.back()->index = static_cast<std::uint32_t>(sources.size() - 1);
        sources.back()->paths = std::move(chain);
    }
    filtering_ = sources.size() == 1;
    for (const auto& s : sources) {
        for (const std::string& path : s->paths) {
            LogFileName n;
            if (path == "-" || !LogFileName::parse(std::filesystem::path(path).filename().string(), n)) {
                s->started.clear();
                break;
            }
            s->started.push_back(n.time_ms);
        }
        // A file's records end where the next file starts.
        if (since_ms_ && sources.size() == 1 && !s->started.empty())
            while (s->next_path + 1 < s->paths.size() && s->started[s->next_path + 1] < *since_ms_) ++s->next_path;
    }
    // The last tie-break: by service, then by the first file's path; not by
    // the order the inputs were given in.
    {
        std::vector<std::pair<std::string, Source*>> names;
        for (const auto& s : sources) names.emplace_back(service_of(s->paths.front()), s.get());
        std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
            return std::tie(a.first, a.second->paths.front()) < std::tie(b.first, b.second->paths.front());
        });
        for (std::size_t r = 0; r < names.size(); ++r) names[r].second->name_rank = static_cast<std::uint32_t>(r);
    }

    // The next record of a source, moving on through its files.
    const auto advance = [&](Source& s) {
        for (;;) {
            if (s.text || s.xml) {
                if ((s.pending = s.next())) {
                    s.any_read = true;
                    s.last_ms = s.pending->time_ms;
                    return true;
                }
                const InputSummary& summary = s.text ? s.text->summary() : s.xml->summary();
                // The file's last record line, even one an early filter left out.
                if (s.text && summary.last_ms != 0) {
                    s.any_read = true;
                    s.last_ms = summary.last_ms;
                }
                if (summary.empty) diagnostics_.note(s.info().name, 0, "empty: no records");
                s.text.reset();
                s.xml.reset();
                s.in.reset();
            }
            if (s.next_path == s.paths.size()) return false;
            if (until_ms_ && s.any_read && s.last_ms > *until_ms_ && !s.started.empty() &&
                s.started[s.next_path] > *until_ms_) {
                s.next_path = s.paths.size();
                return false;
            }
            open(s);
        }
    };
    ThreadOrder order;
    const auto pass = [&](Source& s, const Record& r) {
        order.passed(r, s.index);
        sink_.record(r);
    };

    // A millisecond that several sources share: each holds its records of
    // that millisecond (up to a bound) in its window, and the records go out
    // in turns. A source's next record may go out when it is its thread's
    // next one among the windows (ThreadOrder); of those, the one of the
    // least thread id, then of the least name rank. Each source's records
    // keep their order.
    const std::size_t window_records = 4096;
    const std::size_t window_bytes = 8u << 20;
    const auto fill = [&](Source& s, std::int64_t ms) {
        while (s.pending && s.pending->time_ms == ms && s.window.size() < window_records &&
               s.window.bytes() < window_bytes) {
            // The XML reader's name of its input goes with the reader.
            s.window.at(s.window.push(*s.pending)).input = &s.info().name;
            advance(s);
        }
    };
    std::vector<Source*> group, heads;
    std::vector<ThreadOrder::Candidate> candidates;
    const auto goes_next = [&](Source& s) {
        const Record& r = s.window.front();
        const std::pair<std::int64_t, std::uint64_t> thread(r.pid, r.tid);
        candidates.clear();
        for (Source* other : group)
            if (const Record* first = other == &s ? &r : other->window.first_of(thread))
                candidates.push_back({first, other->index, other->name_rank});
        return candidates.size() == 1 || candidates[order.first(candidates.data(), candidates.size())].input == s.index;
    };
    const auto millisecond = [&](std::int64_t ms) {
        for (Source* s : group) fill(*s, ms);
        for (;;) {
            const auto before = [](Source* a, Source* b) {
                const Record& x = a->window.front();
                const Record& y = b->window.front();
                return std::tie(x.pid, x.tid, a->name_rank) < std::tie(y.pid, y.tid, b->name_rank);
            };
            Source* next = nullptr;
            for (Source* s : group)
                if (!s->window.empty() && (!next || before(s, next))) next = s;
            if (!next) return;
            if (!goes_next(*next)) {
                heads.clear();
                for (Source* s : group)
                    if (!s->window.empty()) heads.push_back(s);
                std::sort(heads.begin(), heads.end(), before);
                // None may go when the rules disagree with the inputs' own
                // orders (records missing, say): then the first goes.
                for (Source* s : heads)
                    if (s != next && goes_next(*s)) {
                        next = s;
                        break;
                    }
            }
            pass(*next, next->window.front());
            next->window.pop();
            fill(*next, ms);
        }
    };

    // Earliest time first; a source alone at its time goes on without its
    // records being held.
    using Key = std::tuple<std::int64_t, std::size_t>;
    std::priority_queue<Key, std::vector<Key>, std::greater<Key>> times;
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (advance(*sources[i])) times.emplace(sources[i]->pending->time_ms, i);
    while (!times.empty()) {
        const auto [ms, i] = times.top();
        times.pop();
        if (times.empty() || std::get<0>(times.top()) != ms) {
            Source& s = *sources[i];
            do pass(s, *s.pending);
            while (advance(s) && s.pending->time_ms == ms);
            if (s.pending) times.emplace(s.pending->time_ms, i);
            continue;
        }
        group.assign(1, sources[i].get());
        while (!times.empty() && std::get<0>(times.top()) == ms) {
            group.push_back(sources[std::get<1>(times.top())].get());
            times.pop();
        }
        millisecond(ms);
        for (Source* s : group)
            if (s->pending) times.emplace(s->pending->time_ms, s->index);
    }
}

} // namespace JotwellLog

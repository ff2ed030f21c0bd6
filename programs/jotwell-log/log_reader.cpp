// LogReader: opening, telling the format and the series, dispatching, and
// the k-way merge.
#include "log_reader.h"

#include "input_stream.h"
#include "log_file_name.h"

#include <algorithm>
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

// One stream of the merge: the files of one series, read in turn, with
// the record each has pending.
struct LogReader::Source {
    std::vector<std::string> paths;
    std::size_t next_path = 0;
    std::unique_ptr<InputStream> in;
    InputInfo info;
    std::unique_ptr<TextLogReader> text;
    std::unique_ptr<XmlLogReader> xml;
    const Record* pending = nullptr;
    const FollowHooks* follow = nullptr; // how its files wait at their end

    const Record* next() { return text ? text->next() : xml ? xml->next() : nullptr; }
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
    InputInfo& info = s.info;
    info = InputInfo();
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
        s.text->start(*s.in, info);
    }
    return true;
}

bool LogReader::read(const std::string& path, const FollowHooks* follow)
{
    Source s;
    s.follow = follow;
    s.paths.push_back(path);
    if (!open(s)) return false;
    while (const Record* r = s.next()) sink_.record(*r);
    const InputSummary& summary = s.text ? s.text->summary() : s.xml->summary();
    if (summary.empty) diagnostics_.note(s.info.name, 0, "empty: no records");
    return !s.in->failed();
}

void LogReader::merge(const std::vector<std::string>& paths)
{
    // Series first: the files of one are chained, ordered by their names'
    // times; a series stands where its first file was given.
    std::vector<std::unique_ptr<Source>> sources;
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
    for (auto& chain : files) {
        std::stable_sort(chain.begin(), chain.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        sources.emplace_back(new Source);
        for (auto& f : chain) sources.back()->paths.push_back(std::move(f.second));
    }

    // The next record of a source, moving on through its files.
    const auto advance = [&](Source& s) {
        for (;;) {
            if (s.text || s.xml) {
                if ((s.pending = s.next())) return true;
                const InputSummary& summary = s.text ? s.text->summary() : s.xml->summary();
                if (summary.empty) diagnostics_.note(s.info.name, 0, "empty: no records");
                s.text.reset();
                s.xml.reset();
                s.in.reset();
            }
            if (s.next_path == s.paths.size()) return false;
            open(s);
        }
    };
    // Earliest time first; among equal times, the input given first.
    using Key = std::tuple<std::int64_t, std::size_t>;
    std::priority_queue<Key, std::vector<Key>, std::greater<Key>> heads;
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (advance(*sources[i])) heads.emplace(sources[i]->pending->time_ms, i);
    while (!heads.empty()) {
        const std::size_t i = std::get<1>(heads.top());
        heads.pop();
        Source& s = *sources[i];
        sink_.record(*s.pending);
        if (advance(s)) heads.emplace(s.pending->time_ms, i);
    }
}

} // namespace JotwellLog

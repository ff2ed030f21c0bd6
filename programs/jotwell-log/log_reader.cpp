// LogReader: opening, telling the format and the series, dispatching.
#include "log_reader.h"

#include "input_stream.h"
#include "log_file_name.h"

#include <filesystem>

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

LogReader::LogReader(RecordSink& sink, Diagnostics& diagnostics, std::size_t max_record)
    : diagnostics_(diagnostics), text_(sink, diagnostics, max_record), xml_(sink, diagnostics)
{
}

bool LogReader::read(const std::string& path, const FollowHooks* follow)
{
    std::error_code ec;
    if (path != "-" && std::filesystem::is_directory(path, ec)) {
        diagnostics_.error(path, 0, "cannot read: it is a directory");
        return false;
    }
    InputStream in(path, follow);
    if (!in.ok()) {
        diagnostics_.error(path, 0, "cannot open: " + in.error());
        return false;
    }
    InputInfo info;
    info.name = in.name();
    info.series = info.name;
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
        info.format = sniff(in);
    const InputSummary summary = info.format == LogFormat::xml ? xml_.read(in, info) : text_.read(in, info);
    if (summary.empty) diagnostics_.note(info.name, 0, "empty: no records");
    return !in.failed();
}

} // namespace JotwellLog

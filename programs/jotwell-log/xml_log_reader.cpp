// XmlLogReader: the Msg elements through xmlTextReader, and telling a cut
// document from a malformed one.
#include "xml_log_reader.h"

#include "log_time.h"

#include <libxml/xmlreader.h>

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace JotwellLog {

namespace {

// What the reader's input callback has seen, to tell whether an error
// came at the very end of the input.
struct Feed {
    InputStream* in;
    std::uint64_t bytes = 0;
    std::uint64_t newlines = 0;
    char last = '\n';
    bool at_end = false;
};

int feed_read(void* context, char* buffer, int len)
{
    Feed& f = *static_cast<Feed*>(context);
    const std::size_t got = f.in->read(buffer, static_cast<std::size_t>(len));
    if (got == 0) {
        if (f.in->failed()) return -1;
        f.at_end = true;
        return 0;
    }
    f.bytes += got;
    for (const char* p = buffer; (p = static_cast<const char*>(std::memchr(p, '\n', buffer + got - p))); ++p)
        ++f.newlines;
    f.last = buffer[got - 1];
    return static_cast<int>(got);
}

int feed_close(void*) { return 0; }

struct FirstError {
    bool set = false;
    int code = 0;
    int line = 0;
    std::string message;
};

void on_error(void* context, xmlErrorPtr error)
{
    FirstError& e = *static_cast<FirstError*>(context);
    if (e.set || !error || error->level < XML_ERR_ERROR) return;
    e.set = true;
    e.code = error->code;
    e.line = error->line;
    e.message = error->message ? error->message : "XML error";
    while (!e.message.empty() && (e.message.back() == '\n' || e.message.back() == ' ')) e.message.pop_back();
}

std::string_view text(const xmlChar* s)
{
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

template <class T>
bool number(std::string_view s, T& value)
{
    if (s.empty()) return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
}

bool counter(std::string_view s, std::int32_t& value)
{
    std::uint32_t u;
    if (!number(s, u)) return false;
    value = static_cast<std::int32_t>(u);
    return true;
}

bool scope_value(std::string_view s, Scope& scope)
{
    if (s == "Open")
        scope = Scope::open;
    else if (s == "Close")
        scope = Scope::close;
    else
        return false;
    return true;
}

// Reads one Msg element's parts into a record. Returns false (with why
// filled in) for a value that is not of its kind.
class MsgParser {
public:
    MsgParser(xmlTextReaderPtr reader, Record& record) : r_(reader), rec_(record) {}

    bool msg_attributes(std::string& why)
    {
        bool rank = false, time = false, pid = false, tid = false, imp = false;
        while (xmlTextReaderMoveToNextAttribute(r_) == 1) {
            const std::string_view name = text(xmlTextReaderConstLocalName(r_));
            const std::string_view value = text(xmlTextReaderConstValue(r_));
            if (name == "Rank") {
                if (!(rank = number(value, rec_.rank))) return bad(why, "Rank", value);
                rec_.has_rank = true;
            } else if (name == "Time") {
                if (!(time = value.size() == 23 && LogTime::parse_stamp(value.data(), rec_.time_ms)))
                    return bad(why, "Time", value);
                std::memcpy(rec_.time_text.data(), value.data(), 23);
            } else if (name == "Pid") {
                if (!(pid = number(value, rec_.pid))) return bad(why, "Pid", value);
            } else if (name == "Tid") {
                if (!(tid = number(value, rec_.tid))) return bad(why, "Tid", value);
            } else if (name == "Imp") {
                imp = true;
                rec_.level = -2;
                for (int level = 0; level <= 4; ++level)
                    if (value == level_glyph(level)) rec_.level = level;
                if (value == "??") rec_.level = -1;
                if (rec_.level == -2) return bad(why, "Imp", value);
            } else if (name == "Sev") {
                rec_.severity = value == "W" ? 1 : value == "E" ? 2 : value == "A" ? 3 : value == "?" ? -1 : -2;
                if (rec_.severity == -2) return bad(why, "Sev", value);
            } else if (name == "Exc") {
                rec_.exception = true;
            }
        }
        xmlTextReaderMoveToElement(r_);
        const char* missing = !rank ? "Rank" : !time ? "Time" : !pid ? "Pid" : !tid ? "Tid" : !imp ? "Imp" : nullptr;
        if (missing) {
            why = std::string("Msg without its ") + missing + " attribute";
            return false;
        }
        return true;
    }

    // An element inside Msg (depth 2) or inside its Workflow (depth 3).
    bool element(std::string_view name, int depth, std::string& why)
    {
        if (depth == 2 && name == "Workflow") return attributes(why, [&](std::string_view a, std::string_view v) {
                   return a != "Scope" || scope_value(v, rec_.scope);
               });
        if (depth == 2 && name == "Actors") return attributes(why, [&](std::string_view a, std::string_view v) {
                   const int n = a == "User" ? user : a == "Architect" ? architect : a == "Developer" ? developer
                                                    : a == "Consultant" ? consultant : -1;
                   if (n >= 0) rec_.names[n].assign(v.data(), v.size());
                   return true;
               });
        if (depth == 2 && name == "Source") return attributes(why, [&](std::string_view a, std::string_view v) {
                   rec_.has_source = true;
                   if (a == "File") rec_.file.assign(v.data(), v.size());
                   return a != "Line" || number(v, rec_.line);
               });
        if (depth == 3 && (name == "Tick" || name == "Depth")) {
            const int major = name == "Tick" ? major_tick : major_depth;
            return attributes(why, [&](std::string_view a, std::string_view v) {
                if (a == "Scope") return scope_value(v, rec_.scope);
                const int c = a == "Major" ? major : a == "Minor" ? major + 1 : -1;
                if (c < 0) return true;
                rec_.has_counter[c] = true;
                return counter(v, rec_.counters[c]);
            });
        }
        if (depth == 3 && (name == "Root" || name == "Caller" || name == "Callee")) {
            const int n = name == "Root" ? root : name == "Caller" ? caller : callee;
            return attributes(why, [&](std::string_view a, std::string_view v) {
                if (a == "Name") rec_.names[n].assign(v.data(), v.size());
                if (a == "Id") rec_.names[n + 1].assign(v.data(), v.size());
                return true;
            });
        }
        return true;   // anything else is not ours to judge
    }

private:
    template <class F>
    bool attributes(std::string& why, F take)
    {
        const std::string element(text(xmlTextReaderConstLocalName(r_)));
        bool ok = true;
        while (ok && xmlTextReaderMoveToNextAttribute(r_) == 1) {
            const std::string_view a = text(xmlTextReaderConstLocalName(r_));
            const std::string_view v = text(xmlTextReaderConstValue(r_));
            if (!take(a, v)) ok = bad(why, element + " " + std::string(a), v);
        }
        xmlTextReaderMoveToElement(r_);
        return ok;
    }

    static bool bad(std::string& why, const std::string& what, std::string_view value)
    {
        why = what + " '" + std::string(value) + "' is not of its kind";
        return false;
    }

    xmlTextReaderPtr r_;
    Record& rec_;
};

} // namespace

InputSummary XmlLogReader::read(InputStream& in, InputInfo info)
{
    InputSummary summary;
    Feed feed;
    feed.in = &in;
    FirstError error;
    // No network, no external entities: a log is read as it is.
    xmlTextReaderPtr r = xmlReaderForIO(feed_read, feed_close, &feed, nullptr, nullptr, XML_PARSE_NONET);
    if (!r) {
        diagnostics_.error(info.name, 0, "cannot start the XML reader");
        summary.stopped = true;
        return summary;
    }
    xmlTextReaderSetStructuredErrorHandler(r, on_error, &error);

    bool begun = false;
    bool in_msg = false, msg_ok = false, in_text = false;
    std::uint64_t msg_line = 0;
    std::string why;
    MsgParser msg(r, record_);
    int ret;
    while ((ret = xmlTextReaderRead(r)) == 1) {
        const int type = xmlTextReaderNodeType(r);
        const int depth = xmlTextReaderDepth(r);
        if (!begun) {
            if (type != XML_READER_TYPE_ELEMENT) continue;
            const std::string_view root_name = text(xmlTextReaderConstLocalName(r));
            if (root_name != "Jotwell") {
                diagnostics_.error(info.name, static_cast<std::uint64_t>(xmlTextReaderGetParserLineNumber(r)),
                                   "not a Jotwell XML log: the document is '" + std::string(root_name) + "'");
                summary.stopped = true;
                break;
            }
            if (const xmlChar* process = xmlTextReaderGetAttribute(r, BAD_CAST "Process")) {
                info.process = reinterpret_cast<const char*>(process);
                xmlFree(const_cast<xmlChar*>(process));
            }
            begun = true;
            sink_.begin_input(info);
            continue;
        }
        if (type == XML_READER_TYPE_ELEMENT && depth == 1 && text(xmlTextReaderConstLocalName(r)) == "Msg") {
            record_.clear();
            record_.input = &info.name;
            msg_line = static_cast<std::uint64_t>(xmlTextReaderGetParserLineNumber(r));
            record_.input_line = msg_line;
            in_msg = true;
            in_text = true;
            msg_ok = msg.msg_attributes(why);
            if (xmlTextReaderIsEmptyElement(r)) in_msg = false;   // no text: not a record
            if (!msg_ok || !in_msg)
                diagnostics_.error(info.name, msg_line,
                                   "malformed record: " + (msg_ok ? std::string("Msg without text") : why) +
                                       "; the record is left out");
            continue;
        }
        if (!in_msg) continue;
        if (depth == 1 && type == XML_READER_TYPE_END_ELEMENT) {
            in_msg = false;
            if (!msg_ok) continue;
            // The writer puts the message on a line of its own.
            std::string& m = record_.message;
            if (!m.empty() && m.back() == '\n') m.pop_back();
            if (!m.empty() && m.front() == '\n') m.erase(0, 1);
            ++summary.records;
            sink_.record(record_);
            continue;
        }
        if (!msg_ok) continue;
        switch (type) {
        case XML_READER_TYPE_ELEMENT: {
            const std::string_view name = text(xmlTextReaderConstLocalName(r));
            if (depth == 2) {
                if (name == "Workflow" || name == "Actors") record_.message.clear();   // the text comes after them
                if (name == "Source") in_text = false;
            }
            if (!msg.element(name, depth, why)) {
                diagnostics_.error(info.name, static_cast<std::uint64_t>(xmlTextReaderGetParserLineNumber(r)),
                                   "malformed record: " + why + "; the record is left out");
                msg_ok = false;
            }
            break;
        }
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_WHITESPACE:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
            if (depth == 2 && in_text) record_.message += text(xmlTextReaderConstValue(r));
            break;
        case XML_READER_TYPE_COMMENT:
            if (depth == 2) {
                in_text = false;
                if (text(xmlTextReaderConstValue(r)) == "Lost Nested Trace") record_.nested_lost = true;
            }
            break;
        default:
            break;
        }
    }
    xmlFreeTextReader(r);

    if (in.failed()) {
        diagnostics_.error(info.name, 0, "read error: " + in.error());
        summary.stopped = true;
    } else if (ret < 0 && !summary.stopped) {
        const std::uint64_t lines = feed.newlines + (feed.last == '\n' ? 0 : 1);
        if (feed.bytes == 0) {
            summary.empty = true;
        } else if (feed.at_end && static_cast<std::uint64_t>(error.line) >= lines &&
                   error.code != XML_ERR_DOCUMENT_END) {
            // The error is where the input stops: a document cut off, as a
            // killed writer leaves it.
            summary.cut = true;
            summary.cut_line = in_msg ? msg_line : static_cast<std::uint64_t>(error.line);
            diagnostics_.warning(info.name, summary.cut_line,
                                 "cut off while the document was being written; read up to the last whole record");
        } else {
            diagnostics_.error(info.name, static_cast<std::uint64_t>(error.line),
                               "malformed XML (" + error.message + "); reading stopped here");
            summary.stopped = true;
        }
    }
    if (!begun) sink_.begin_input(info);
    sink_.end_input(info, summary);
    return summary;
}

} // namespace JotwellLog

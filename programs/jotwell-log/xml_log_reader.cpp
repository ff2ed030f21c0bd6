// XmlLogReader: the Msg elements through xmlTextReader, and telling a cut
// document from a malformed one.
#include "xml_log_reader.h"

#include "log_time.h"

#include "jotwell/logfile/record_glyphs.h"

#include <libxml/xmlreader.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace JotwellLog {

namespace {

// Where a Msg element shows a counter or a text: the element and its
// attribute, and the Counter or Name it reads into.
struct Placed {
    std::string_view element;
    std::string_view attribute;
    int index;
};

constexpr Placed placed_counters[] = {
#define JW_RECORD_COUNTER(key, sql_type, mask, column, width, element, attribute) {#element, #attribute, key},
#include "jotwell/logfile/record_fields.def"
};
constexpr Placed placed_names[] = {
#define JW_RECORD_TEXT(key, sql_type, mask, column, width, element, attribute, member) {#element, #attribute, key},
#define JW_RECORD_CONFIG_TEXT(key, sql_type, mask, column, width, element, attribute, member) \
    {#element, #attribute, key},
#include "jotwell/logfile/record_fields.def"
};

// The index the attribute of element reads into; -1 when it is none of rows'.
template <std::size_t N>
int placed(const Placed (&rows)[N], std::string_view element, std::string_view attribute)
{
    for (const Placed& p : rows)
        if (p.attribute == attribute && p.element == element) return p.index;
    return -1;
}

// The reader's input. The parser goes on through whatever it is given,
// and at its first error the reader gives up every node not yet handed
// out, so the input is handed over in slices that stop just after the
// '<' that follows a Msg end tag: by then the Msg is whole and followed
// by a node, which is what the reader waits for, and nothing of the next
// record has been parsed. An error in one record then cannot take the
// records before it along. The feed also tells whether an error came at
// the very end of the input, and how many Msg end tags it has handed over:
// libxml2's reader parses what it is given in steps of its own (512 bytes
// after the first 4) and asks for more before it parses the rest, so at
// the end of the input the parser may take a whole Msg or two, and the
// '<' after them, in one go and fail there, with those Msgs built but not
// handed out.
struct Feed {
    InputStream* in;
    RecordSink* sink;
    std::vector<char> block = std::vector<char>(64 * 1024);
    std::size_t at = 0, end = 0;
    bool exhausted = false;
    bool want_lt = false;       // a Msg end tag was handed over; stop after the next '<'
    std::uint64_t msg_ends = 0; // Msg end tags handed over whole
    std::uint64_t bytes = 0;
    std::uint64_t newlines = 0;
    char last = '\n';
    bool at_end = false;
    bool nudged = false; // the record it lets out is written out at once

    // One read more behind what is held: what the input has now. False on
    // a pause.
    bool more()
    {
        std::memmove(block.data(), block.data() + at, end - at);
        end -= at;
        at = 0;
        const std::size_t got = in->read(block.data() + end, block.size() - end);
        if (got == 0 && in->paused()) return false;
        if (got == 0) exhausted = true;
        end += got;
        return true;
    }

    std::size_t slice(std::size_t len)
    {
        static const std::string_view end_tag = "</Msg>";
        const std::string_view ahead(block.data() + at, std::min(end - at, len));
        std::size_t from = 0;
        if (!want_lt) {
            const std::size_t tag = ahead.find(end_tag);
            if (tag == std::string_view::npos) {
                // Not into the middle of an end tag: it is looked for whole
                // (0 when all there is now is its start).
                for (std::size_t k = end_tag.size() - 1; k > 0; --k)
                    if (ahead.size() >= k && ahead.substr(ahead.size() - k) == end_tag.substr(0, k))
                        return ahead.size() - k;
                return ahead.size();
            }
            from = tag + end_tag.size();
            want_lt = true;
            ++msg_ends;
        }
        const std::size_t lt = ahead.find('<', from);
        if (lt == std::string_view::npos) return ahead.size();
        want_lt = false;
        return lt + 1;
    }
};

int feed_read(void* context, char* buffer, int len)
{
    Feed& f = *static_cast<Feed*>(context);
    // In a pause after a Msg the reader is still waiting for the node that
    // follows it; an empty comment is that node, and lets the record out.
    static const std::string_view nudge = "<!---->";
    for (;;) {
        std::size_t n = 0;
        if (f.at < f.end) n = f.slice(static_cast<std::size_t>(len));
        // At the end, the start of an end tag held back goes too.
        if (n == 0 && f.exhausted) n = std::min(f.end - f.at, static_cast<std::size_t>(len));
        if (n == 0 && f.exhausted) {
            f.at_end = true;
            return 0;
        }
        if (n > 0) {
            std::memcpy(buffer, f.block.data() + f.at, n);
            f.at += n;
            f.bytes += n;
            for (const char* p = buffer; (p = static_cast<const char*>(std::memchr(p, '\n', buffer + n - p))); ++p)
                ++f.newlines;
            f.last = buffer[n - 1];
            return static_cast<int>(n);
        }
        if (f.more()) {
            if (f.in->failed()) return -1;
            continue;
        }
        if (f.want_lt && static_cast<std::size_t>(len) >= nudge.size()) {
            f.want_lt = false;
            f.nudged = true;
            std::memcpy(buffer, nudge.data(), nudge.size());
            return static_cast<int>(nudge.size());
        }
        f.sink->idle();
    }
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
    // One line: libxml2 puts the bytes of an encoding error on a second.
    for (char& c : e.message)
        if (c == '\n' || c == '\r') c = ' ';
    while (!e.message.empty() && e.message.back() == ' ') e.message.pop_back();
}

// What libxml2 says outside the reader's own handler (the encoders' and
// the input layer's errors, and lines it prints unconditionally) would go
// to standard error on its own: while a document is read, the structured
// errors go to the reader's record of them and the unformatted ones
// nowhere. The handlers are the calling thread's; the ones before are put
// back at the end.
void ignore_generic(void*, const char*, ...) {}

class QuietLibxml {
public:
    explicit QuietLibxml(FirstError& error)
        : generic_(xmlGenericError), generic_context_(xmlGenericErrorContext), structured_(xmlStructuredError),
          structured_context_(xmlStructuredErrorContext)
    {
        xmlSetGenericErrorFunc(nullptr, ignore_generic);
        xmlSetStructuredErrorFunc(&error, on_error);
    }
    ~QuietLibxml()
    {
        xmlSetStructuredErrorFunc(structured_context_, structured_);
        xmlSetGenericErrorFunc(generic_context_, generic_);
    }
    QuietLibxml(const QuietLibxml&) = delete;
    QuietLibxml& operator=(const QuietLibxml&) = delete;

private:
    xmlGenericErrorFunc generic_;
    void* generic_context_;
    xmlStructuredErrorFunc structured_;
    void* structured_context_;
};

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

// Reads one Msg element, expanded into a tree, into a record. Returns
// false (with why filled in) for a value that is not of its kind.
class MsgParser {
public:
    explicit MsgParser(Record& record) : rec_(record) {}

    bool parse(xmlNodePtr msg, std::string& why)
    {
        if (!msg_attributes(msg, why)) return false;
        // The text comes after Workflow and Actors and before Source and
        // the comment; the writer puts it on a line of its own.
        bool in_text = true;
        for (xmlNodePtr n = msg->children; n; n = n->next) {
            switch (n->type) {
            case XML_ELEMENT_NODE: {
                const std::string_view name = text(n->name);
                if (name == "Workflow" || name == "Actors") rec_.message.clear();
                if (name == "Source") in_text = false;
                if (!element(n, name, 2, why)) return false;
                if (name == "Workflow")
                    for (xmlNodePtr c = n->children; c; c = c->next)
                        if (c->type == XML_ELEMENT_NODE && !element(c, text(c->name), 3, why)) return false;
                break;
            }
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                if (in_text) rec_.message += text(n->content);
                break;
            case XML_COMMENT_NODE:
                in_text = false;
                if (text(n->content) == "Lost Nested Trace") rec_.nested_lost = true;
                break;
            default: break;
            }
        }
        std::string& m = rec_.message;
        if (!m.empty() && m.back() == '\n') m.pop_back();
        if (!m.empty() && m.front() == '\n') m.erase(0, 1);
        return true;
    }

private:
    bool msg_attributes(xmlNodePtr msg, std::string& why)
    {
        bool rank = false, time = false, pid = false, tid = false, imp = false;
        for (xmlAttrPtr a = msg->properties; a; a = a->next) {
            const std::string_view name = text(a->name);
            const std::string_view v = value(a);
            if (name == "Rank") {
                if (!(rank = number(v, rec_.rank))) return bad(why, "Rank", v);
                rec_.has_rank = true;
            } else if (name == "Time") {
                if (!(time = v.size() == 23 && LogTime::parse_stamp(v.data(), rec_.time_ms)))
                    return bad(why, "Time", v);
                std::memcpy(rec_.time_text.data(), v.data(), 23);
            } else if (name == "Pid") {
                if (!(pid = number(v, rec_.pid))) return bad(why, "Pid", v);
            } else if (name == "Tid") {
                if (!(tid = number(v, rec_.tid))) return bad(why, "Tid", v);
            } else if (name == "Imp") {
                imp = true;
                rec_.level = Jotwell::RecordGlyphs::level_of(v);
                if (rec_.level == -2) return bad(why, "Imp", v);
            } else if (name == "Sev") {
                rec_.severity = Jotwell::RecordGlyphs::severity_of(v);
                if (rec_.severity <= 0 && rec_.severity != -1) return bad(why, "Sev", v);
            } else if (name == "Exc") {
                rec_.exception = true;
            }
        }
        const char* missing = !rank ? "Rank" : !time ? "Time" : !pid ? "Pid" : !tid ? "Tid" : !imp ? "Imp" : nullptr;
        if (missing) {
            why = std::string("Msg without its ") + missing + " attribute";
            return false;
        }
        return true;
    }

    // An element inside Msg (depth 2) or inside its Workflow (depth 3).
    bool element(xmlNodePtr e, std::string_view name, int depth, std::string& why)
    {
        if (depth == 2 && name == "Workflow")
            return attributes(e, why, [&](std::string_view a, std::string_view v) {
                return a != "Scope" || scope_value(v, rec_.scope);
            });
        if (depth == 2 && name == "Actors")
            return attributes(e, why, [&](std::string_view a, std::string_view v) {
                const int n = placed(placed_names, "Actors", a);
                if (n >= 0) rec_.names[n].assign(v.data(), v.size());
                return true;
            });
        if (depth == 2 && name == "Source")
            return attributes(e, why, [&](std::string_view a, std::string_view v) {
                rec_.has_source = true;
                if (a == "File") rec_.file.assign(v.data(), v.size());
                return a != "Line" || number(v, rec_.line);
            });
        if (depth == 3 && (name == "Tick" || name == "Depth")) {
            return attributes(e, why, [&](std::string_view a, std::string_view v) {
                if (a == "Scope") return scope_value(v, rec_.scope);
                const int c = placed(placed_counters, name, a);
                if (c < 0) return true;
                rec_.has_counter[c] = true;
                return counter(v, rec_.counters[c]);
            });
        }
        if (depth == 3 && (name == "Root" || name == "Caller" || name == "Callee")) {
            return attributes(e, why, [&](std::string_view a, std::string_view v) {
                const int n = placed(placed_names, name, a);
                if (n >= 0) rec_.names[n].assign(v.data(), v.size());
                return true;
            });
        }
        return true; // anything else is not ours to judge
    }

    template <class F>
    bool attributes(xmlNodePtr e, std::string& why, F take)
    {
        for (xmlAttrPtr a = e->properties; a; a = a->next) {
            const std::string_view v = value(a);
            if (!take(text(a->name), v))
                return bad(why, std::string(text(e->name)) + " " + std::string(text(a->name)), v);
        }
        return true;
    }

    // An attribute's value: its one text child, or its children joined.
    std::string_view value(xmlAttrPtr a)
    {
        if (a->children && !a->children->next && a->children->type == XML_TEXT_NODE) return text(a->children->content);
        value_.clear();
        for (xmlNodePtr c = a->children; c; c = c->next)
            if (c->content) value_ += text(c->content);
        return value_;
    }

    static bool bad(std::string& why, const std::string& what, std::string_view value)
    {
        why = what + " '" + std::string(value) + "' is not of its kind";
        return false;
    }

    Record& rec_;
    std::string value_;
};

} // namespace

// One input being read: the parser, its feed and where the document is.
struct XmlReading {
    InputStream* in = nullptr;
    Feed feed;
    FirstError error;
    xmlTextReaderPtr r = nullptr;
    bool begun = false;
    bool ended = false;           // the root element's end was read
    bool in_msg = false;          // a Msg was started and not yet read whole
    std::uint64_t msg_starts = 0; // Msg elements the reader has come to
    bool skip = false;            // move past the subtree just read
    bool done = false;
    // At a cut: the whole Msgs the reader gave up with the error, read from
    // the tree one call at a time, then the end.
    bool draining = false;
    std::vector<xmlNodePtr> left;
    std::size_t left_at = 0;
    bool idle_due = false; // the record handed out came in a pause: flush on the next call
    std::uint64_t msg_line = 0;
    std::string why;
};

XmlLogReader::XmlLogReader(RecordSink& sink, Diagnostics& diagnostics) : sink_(sink), diagnostics_(diagnostics) {}

XmlLogReader::~XmlLogReader()
{
    if (reading_ && reading_->r) {
        const QuietLibxml quiet(reading_->error);
        xmlFreeTextReader(reading_->r);
    }
    delete reading_;
}

InputSummary XmlLogReader::read(InputStream& in, InputInfo info)
{
    start(in, info);
    while (const Record* r = next()) sink_.record(*r);
    return summary_;
}

void XmlLogReader::start(InputStream& in, const InputInfo& info)
{
    if (reading_ && reading_->r) {
        const QuietLibxml quiet(reading_->error);
        xmlFreeTextReader(reading_->r);
    }
    delete reading_;
    reading_ = new XmlReading;
    reading_->in = &in;
    reading_->feed.in = &in;
    reading_->feed.sink = &sink_;
    info_ = info;
    summary_ = InputSummary();
    // No network, no external entities: a log is read as it is. The
    // reader reads the first bytes already, and says what it finds in
    // their encoding.
    const QuietLibxml quiet(reading_->error);
    reading_->r = xmlReaderForIO(feed_read, feed_close, &reading_->feed, nullptr, nullptr, XML_PARSE_NONET);
    if (!reading_->r) {
        diagnostics_.error(info_.name, 0, "cannot start the XML reader");
        summary_.stopped = true;
        reading_->done = true;
        sink_.begin_input(info_);
        sink_.end_input(info_, summary_);
        return;
    }
    xmlTextReaderSetStructuredErrorHandler(reading_->r, on_error, &reading_->error);
}

const Record* XmlLogReader::next()
{
    if (!reading_ || reading_->done) return nullptr;
    XmlReading& x = *reading_;
    if (x.idle_due) {
        x.idle_due = false;
        sink_.idle();
    }
    const QuietLibxml quiet(x.error);
    xmlTextReaderPtr r = x.r;
    MsgParser msg(record_);
    const auto take_msg = [&](xmlNodePtr node) {
        record_.clear();
        record_.input = &info_.name;
        record_.input_line = x.msg_line;
        if (!msg.parse(node, x.why)) {
            diagnostics_.error(info_.name, x.msg_line, "malformed record: " + x.why + "; the record is left out");
            return false;
        }
        record_.service = info_.service;
        ++summary_.records;
        // A record the pause let out is written out once the caller has
        // taken it.
        if (x.feed.nudged) {
            x.feed.nudged = false;
            x.idle_due = true;
        }
        return true;
    };
    if (x.draining) {
        while (x.left_at < x.left.size()) {
            xmlNodePtr node = x.left[x.left_at++];
            x.msg_line = static_cast<std::uint64_t>(xmlGetLineNo(node));
            if (take_msg(node)) return &record_;
        }
        finish_reading();
        return nullptr;
    }
    int ret;
    while ((ret = x.skip ? xmlTextReaderNext(r) : xmlTextReaderRead(r)) == 1) {
        x.skip = false;
        const int type = xmlTextReaderNodeType(r);
        const int depth = xmlTextReaderDepth(r);
        if (!x.begun) {
            if (type != XML_READER_TYPE_ELEMENT) continue;
            const std::string_view root_name = text(xmlTextReaderConstLocalName(r));
            if (root_name != "Jotwell") {
                diagnostics_.error(info_.name, static_cast<std::uint64_t>(xmlGetLineNo(xmlTextReaderCurrentNode(r))),
                                   "not a Jotwell XML log: the document is '" + std::string(root_name) + "'");
                summary_.stopped = true;
                break;
            }
            if (const xmlChar* process = xmlTextReaderGetAttribute(r, BAD_CAST "Process")) {
                info_.process = reinterpret_cast<const char*>(process);
                xmlFree(const_cast<xmlChar*>(process));
            }
            x.begun = true;
            if (xmlTextReaderIsEmptyElement(r) == 1) x.ended = true;
            sink_.begin_input(info_);
            continue;
        }
        if (depth == 0 && type == XML_READER_TYPE_END_ELEMENT) x.ended = true;
        if (type == XML_READER_TYPE_ELEMENT && depth == 1 && text(xmlTextReaderConstLocalName(r)) == "Msg") {
            // One record's tree at a time: expanded here, freed when the
            // reader moves past it.
            x.in_msg = true;
            ++x.msg_starts;
            x.msg_line = static_cast<std::uint64_t>(xmlGetLineNo(xmlTextReaderCurrentNode(r)));
            xmlNodePtr node = xmlTextReaderExpand(r);
            if (!node) {
                ret = -1;
                break;
            }
            x.in_msg = false;
            x.skip = true;
            if (take_msg(node)) return &record_;
        }
    }
    // The end, or an error: what is left of the document is told apart.
    if (x.in->failed()) {
        diagnostics_.error(info_.name, 0, "read error: " + x.in->error());
        summary_.stopped = true;
    } else if (ret < 0 && !summary_.stopped) {
        const std::uint64_t lines = x.feed.newlines + (x.feed.last == '\n' ? 0 : 1);
        if (x.feed.bytes == 0) {
            summary_.empty = true;
        } else if (x.feed.at_end && !x.ended && static_cast<std::uint64_t>(x.error.line) >= lines) {
            // The error is where the input stops: a document cut off, as a
            // killed writer leaves it. The reader gives up there every node
            // it has not handed out, the Msg it was waiting on included,
            // but the parser has built them: each Msg whose end tag went in
            // is whole, and is read from the tree.
            const std::uint64_t handed = x.msg_starts - (x.in_msg ? 1 : 0);
            std::uint64_t whole = x.feed.msg_ends > handed ? x.feed.msg_ends - handed : 0;
            xmlNodePtr node = xmlTextReaderCurrentNode(r);
            if (node && node->parent && node->parent->type == XML_DOCUMENT_NODE)
                node = node->children; // at the root: its records are all ahead
            else if (node && !x.in_msg && node->type == XML_ELEMENT_NODE && text(node->name) == "Msg")
                node = node->next; // handed out already
            for (; node && whole > 0; node = node->next) {
                if (node->type != XML_ELEMENT_NODE || text(node->name) != "Msg") continue;
                x.left.push_back(node);
                --whole;
            }
            if (x.in_msg && !x.left.empty() && x.left.front() == xmlTextReaderCurrentNode(r)) x.in_msg = false;
            if (x.in->stopped() && !x.in_msg) {
                // A followed document is open until its writer moves on.
            } else {
                summary_.cut = true;
                summary_.cut_line = x.in_msg ? x.msg_line : static_cast<std::uint64_t>(x.error.line);
                diagnostics_.warning(info_.name, summary_.cut_line,
                                     "cut off while the document was being written; read up to the last whole record");
            }
        } else {
            // Errors of the encoders carry no line: the parser's is near.
            std::uint64_t line = static_cast<std::uint64_t>(x.error.line);
            if (line == 0) line = static_cast<std::uint64_t>(std::max(0, xmlTextReaderGetParserLineNumber(r)));
            diagnostics_.error(info_.name, line,
                               "malformed XML (" + (x.error.set ? x.error.message : std::string("no reason given")) +
                                   "); reading stopped here");
            summary_.stopped = true;
        }
    }
    if (!x.left.empty()) {
        // Handed out first; the input is ended once they are.
        x.draining = true;
        return next();
    }
    finish_reading();
    return nullptr;
}

void XmlLogReader::finish_reading()
{
    {
        const QuietLibxml quiet(reading_->error);
        xmlFreeTextReader(reading_->r);
    }
    reading_->r = nullptr;
    reading_->done = true;
    if (!reading_->begun) sink_.begin_input(info_);
    sink_.end_input(info_, summary_);
}

} // namespace JotwellLog

// The XML record layout: a Msg element written straight into the output's
// buffer, every text value escaped by the XML writer's escaping.
#include "jotwell/logfile/log_file_xml.h"

#include "jotwell/logfile/log_file_ext_impl.h"

#include <jotwell/context.h>

#include <cstring>

namespace Jotwell {

// The shared record-writing template is instantiated here for the XML output, so its definitions
// from the impl header are compiled in this file.
template class LogFileExt<XmlOfstream>;

namespace {

// N - 1 leaves out the literal's terminating null: put(b, "<Msg") appends 4 bytes, not 5.
template <std::size_t N>
void put(RecordBuffer& b, const char (&text)[N])
{
    b.append(text, N - 1);
}

// Any tag other than Open reads as Close; put_scope is only reached with a tag that is not Plain.
const char* scope_name(Logger::Tag t) { return t == Logger::Open ? "Open" : "Close"; }

void put_scope(RecordBuffer& b, Logger::Tag t)
{
    put(b, "\nScope=\"");
    const char* name = scope_name(t);
    b.append(name, std::strlen(name));
    b.append('"');
}

// A position's element (Root, Caller, Callee) with its Name and Id, written
// only when the position has either.
void put_position(RecordBuffer& b, XmlValueStream& v, const char* element, std::size_t size, const Context::Position& p)
{
    if (p.empty()) return;
    b.append('<');
    b.append(element, size);
    put(b, "\nName=\"");
    // The Name and Id values go through the value stream so they are escaped, while the fixed
    // markup goes straight into the buffer.
    v.attribute(p.name.text());
    put(b, "\"\nId=\"");
    v.attribute(p.id.text());
    put(b, "\"/>\n");
}

void put_actor(RecordBuffer& b, XmlValueStream& v, const char* name, std::size_t size, const Context::SubFields& actor)
{
    // An empty actor writes no attribute at all, not even an empty one.
    if (actor.empty()) return;
    b.append('\n');
    b.append(name, size);
    put(b, "=\"");
    v.attribute(actor.text());
    b.append('"');
}

} // namespace

LogFileXml::~LogFileXml()
{
    // Only an open Msg is closed, and its text is ended before the closing tag.
    if (msg_open_ && has_output()) {
        end_text();
        put(output().buffer(), "</Msg>\n");
    }
}

void LogFileXml::cut_record()
{
    // Clearing the flag before the record is dropped keeps the destructor and the next header from
    // closing a Msg that is no longer in the buffer.
    msg_open_ = false;
    LogFileExt<XmlOfstream>::cut_record();
}

void LogFileXml::end_text()
{
    // The value stream's text is ended first so that later markup is not written as part of the
    // message text.
    output().values().end();
    output().buffer().append('\n');
    msg_open_ = false;
}

std::ostream* LogFileXml::do_header_message(const RecordFacts& facts)
{
    XmlOfstream& out = output();
    RecordBuffer& b = out.buffer();
    XmlValueStream& v = out.values();
    const Logger& l = *facts.statement;
    const Importance& imp = l.importance();
    const Logger::Tag t = l.tag();
    Context::Data* d = l.data();

    // A record that was begun but never ended would leave its Msg open.
    if (msg_open_) {
        end_text();
        put(b, "</Msg>\n");
    }
    out.begin_child();

    put(b, "<Msg\nRank=\"");
    b.append_unsigned(facts.rank);
    put(b, "\"\nTime=\"");
    facts.put_time(b, out);
    put(b, "\"\nPid=\"");
    b.append(facts.pid_text, facts.pid_size);
    put(b, "\"\nTid=\"");
    b.append(facts.tid_text, facts.tid_size);
    put(b, "\"\nImp=\"");
    v.attribute(imp.level_glyph());
    b.append('"');
    // Sev appears only for a nonzero severity, and Exc only inside an exception.
    if (imp.severity != 0) {
        put(b, "\nSev=\"");
        v.attribute(imp.severity_glyph());
        b.append('"');
    }
    if (facts.in_exception) put(b, "\nExc=\"X\"");
    put(b, ">\n");

    // With context data, the Workflow element holds ticks, depths and any Scope, then the position
    // elements, and the Actors element follows. Without data, a scoped record still gets a bare
    // Workflow for its Scope, and a plain one gets none.
    if (d) {
        put(b, "<Workflow>\n<Tick\nMajor=\"");
        b.append_unsigned(d->major_tick);
        put(b, "\"\nMinor=\"");
        b.append_unsigned(d->minor_tick);
        put(b, "\"/>\n<Depth\nMajor=\"");
        b.append_unsigned(d->major_depth);
        put(b, "\"\nMinor=\"");
        b.append_unsigned(d->minor_depth);
        b.append('"');
        if (t != Logger::Plain) put_scope(b, t);
        put(b, "/>\n");
        put_position(b, v, "Root", 4, d->root);
        put_position(b, v, "Caller", 6, d->caller);
        put_position(b, v, "Callee", 6, d->callee);
        put(b, "</Workflow>\n<Actors");
        // The context's texts the Actors element holds; the positions'
        // texts are written with their elements above.
#define JW_XML_Root(attribute, member)
#define JW_XML_Caller(attribute, member)
#define JW_XML_Callee(attribute, member)
// Root, Caller and Callee fields expand to nothing. Each Actors field becomes one put_actor call
// with its attribute name and that name's length without the null.
#define JW_XML_Actors(attribute, member) put_actor(b, v, #attribute, sizeof #attribute - 1, d->member);
// Both kinds of text field are dispatched on their element by token pasting, so config fields land
// in the same places.
#define JW_RECORD_TEXT(key, sql_type, mask, column, width, element, attribute, member) \
    JW_XML_##element(attribute, member)
#define JW_RECORD_CONFIG_TEXT(key, sql_type, mask, column, width, element, attribute, member) \
    JW_XML_##element(attribute, member)
#include "jotwell/logfile/record_fields.def"
#undef JW_XML_Root
#undef JW_XML_Caller
#undef JW_XML_Callee
#undef JW_XML_Actors
        put(b, "/>\n");
    } else if (t != Logger::Plain) {
        put(b, "<Workflow");
        put_scope(b, t);
        put(b, "/>\n");
    }

    // The caller writes the message text into the returned stream; the footer closes it.
    msg_open_ = true;
    return &v.start_text();
}

// Between the records: the Msg element is already out.
void LogFileXml::follow_with_nested_notice()
{
    if (!has_output()) return;
    // The notice belongs to no record, so it is committed at once.
    put(output().buffer(), "<!--Lost Nested Trace-->\n");
    output().commit();
}

void LogFileXml::do_footer_message()
{
    // Without an open Msg there is nothing to close, so a cut record or a repeated footer writes
    // nothing.
    if (!msg_open_ || !has_output()) return;
    RecordBuffer& b = output().buffer();
    end_text();
    const Importance& imp = logger->importance();
    if (imp.file) {
        put(b, "<Source\nFile=\"");
        output().values().attribute(imp.file);
        put(b, "\"\nLine=\"");
        b.append_signed(imp.line);
        put(b, "\"/>\n");
    }
    // The notice goes inside the Msg, before its closing tag.
    if (nested_trace_lost) put(b, "<!--Lost Nested Trace-->\n");
    put(b, "</Msg>\n");
}

} // namespace Jotwell

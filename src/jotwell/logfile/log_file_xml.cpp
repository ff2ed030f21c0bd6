// The XML record layout. Elements and their escaping are the writer's;
// numbers and the time are formatted here, straight into its value
// streams.
#include "jotwell/logfile/log_file_xml.h"

#include "jotwell/logfile/log_file_ext_impl.h"

#include <jotwell/context.h>
#include <jotwell/kitbase/native.h>
#include <jotwell/kitbase/portable.h>

#include <cstring>
#include <exception>

namespace Jotwell {

template class LogFileExt<XmlOfstream>;

namespace {

using Kitbase::Xml::Tag;
using Kitbase::Xml::XmlOstream;

const char* scope_name(Logger::Tag t) { return t == Logger::Open ? "Open" : "Close"; }

void put(XmlOstream& o, const char* text, std::size_t size)
{
    o.data()->rdbuf()->sputn(text, static_cast<std::streamsize>(size));
}

void put(XmlOstream& o, const char* text) { put(o, text, std::strlen(text)); }

void put(XmlOstream& o, const std::string& text) { put(o, text.data(), text.size()); }

void put_unsigned(XmlOstream& o, std::uint64_t value)
{
    char text[24];
    char* const end = text + sizeof text;
    const char* start = decimal_digits(value, end);
    put(o, start, static_cast<std::size_t>(end - start));
}

void put_signed(XmlOstream& o, std::int64_t value)
{
    if (value < 0) put(o, "-", 1);
    put_unsigned(o, value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value));
}

void write_position(XmlOstream& o, const char* element, const Context::Position& p)
{
    if (p.empty()) return;
    Tag tag(o, element);
    tag.attribute("Name");
    put(o, p.name.text());
    tag.attribute("Id");
    put(o, p.id.text());
}

void write_actor(XmlOstream& o, Tag& actors, const char* name, const Context::SubFields& actor)
{
    if (actor.empty()) return;
    actors.attribute(name);
    put(o, actor.text());
}

} // namespace

LogFileXml::~LogFileXml() { msg_.reset(); }

std::ostream* LogFileXml::do_header_message()
{
    XmlOstream& o = output().xml();
    const Logger& l = *logger;
    const Importance& imp = l.importance();
    const Logger::Tag t = l.tag();
    Context::Data* d = l.data();

    const int pid = Kitbase::Portable::Process().id();
    const std::uint32_t tid = Kitbase::Native::current_thread_id();
    const bool in_exception = std::uncaught_exceptions() > 0;

    // A record that was begun but never ended would leave its Msg open.
    msg_.reset();
    msg_.emplace(o, "Msg");
    try {
        msg_->attribute("Rank");
        put_unsigned(o, rank);
        msg_->attribute("Time");
        const SimpleTime::PhysicalTime now = SimpleTime::clock().now();
        char stamp[TimeStamp::max_size];
        if (const std::size_t n = time_stamp().format(now, stamp))
            put(o, stamp, n);
        else
            SimpleTime::UtcTime(now).print(*o.data(), SimpleTime::UtcTime::Separator());
        msg_->attribute("Pid");
        put_signed(o, pid);
        msg_->attribute("Tid");
        put_unsigned(o, tid);
        msg_->attribute("Imp");
        put(o, imp.level_glyph());
        if (imp.severity != 0) {
            msg_->attribute("Sev");
            put(o, imp.severity_glyph());
        }
        if (in_exception) {
            msg_->attribute("Exc");
            put(o, "X", 1);
        }

        if (d) {
            if (t == Logger::Open) {
                ++d->minor_tick;
                ++d->minor_depth;
            }
            {
                Tag workflow(o, "Workflow");
                {
                    Tag tick(o, "Tick");
                    tick.attribute("Major");
                    put_unsigned(o, d->major_tick);
                    tick.attribute("Minor");
                    put_unsigned(o, d->minor_tick);
                }
                {
                    Tag depth(o, "Depth");
                    depth.attribute("Major");
                    put_unsigned(o, d->major_depth);
                    depth.attribute("Minor");
                    put_unsigned(o, d->minor_depth);
                    if (t != Logger::Plain) {
                        depth.attribute("Scope");
                        put(o, scope_name(t));
                    }
                }
                write_position(o, "Root", d->root);
                write_position(o, "Caller", d->caller);
                write_position(o, "Callee", d->callee);
            }
            {
                Tag actors(o, "Actors");
                write_actor(o, actors, "User", d->user);
                write_actor(o, actors, "Architect", d->architect);
                write_actor(o, actors, "Developer", d->developer);
                write_actor(o, actors, "Consultant", d->consultant);
            }
            if (t == Logger::Close) {
                --d->minor_depth;
                ++d->minor_tick;
            }
        } else if (t != Logger::Plain) {
            Tag workflow(o, "Workflow");
            workflow.attribute("Scope");
            put(o, scope_name(t));
        }

        msg_->text();
        return o.data();
    } catch (...) {
        msg_.reset();
        throw;
    }
}

void LogFileXml::do_footer_message()
{
    if (!msg_ || !has_output()) return;
    XmlOstream& o = output().xml();
    const Importance& imp = logger->importance();
    try {
        if (imp.file) {
            Tag source(o, "Source");
            source.attribute("File");
            put(o, imp.file);
            source.attribute("Line");
            put_signed(o, imp.line);
        }
        if (nested_trace_lost) {
            Kitbase::Xml::Section comment(o, false);
            o << "Lost Nested Trace";
        }
    } catch (...) {
        msg_.reset();
        throw;
    }
    msg_.reset();
}

} // namespace Jotwell

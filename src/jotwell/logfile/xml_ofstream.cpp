// The document around the records of an XML log file.
#include "jotwell/logfile/xml_ofstream.h"

#include "jotwell/logfile/time_stamp.h"
#include "kitbase/native/os.h"

#include <jotwell/kitbase/portable.h>

#include <locale>
#include <new>
#include <sstream>

namespace Jotwell {

std::string build_text()
{
    const Kitbase::Native::Os::BuildFacts facts = Kitbase::Native::Os::build_facts();
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os << "Build release at " << __DATE__ << ' ' << __TIME__ << " on " << facts.os_name << ' ' << facts.compiler << " ("
       << facts.compiler_version_macro << " = " << facts.compiler_version << ")";
    if (!os) throw std::bad_alloc();
    return os.str();
}

namespace {

const char declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Jotwell";

void open_attribute(RecordBuffer& b, const char* name)
{
    b.append('\n');
    b.append(name, std::char_traits<char>::length(name));
    b.append("=\"", 2);
}

} // namespace

XmlOfstream::XmlOfstream(const std::string& path)
    : LogOfstream(path), values_(this), root_(Root::in_start), ended_from_(Root::in_start),
      started_at_(SimpleTime::clock().now()), start_pending_(true)
{
    put_start();
}

XmlOfstream::XmlOfstream(LogFileNamer& namer)
    : LogOfstream(namer), values_(this), root_(Root::in_start), ended_from_(Root::in_start),
      started_at_(SimpleTime::clock().now()), start_pending_(true)
{
    put_start();
}

XmlOfstream::XmlOfstream()
    : LogOfstream(), values_(this), root_(Root::in_start), ended_from_(Root::in_start),
      started_at_(SimpleTime::clock().now()), start_pending_(true)
{
    put_start();
}

// Rendered on a buffer of its own, so that it can be rendered again for a
// new name while records are being written.
std::string XmlOfstream::render_start()
{
    const Kitbase::Portable::Process process;
    RecordBuffer b;
    std::ostream text(&b);
    XmlValueStream v(&text);
    b.append(declaration, sizeof declaration - 1);
    open_attribute(b, "LogFile");
    v.attribute(name());
    b.append('"');
    open_attribute(b, "Process");
    v.attribute(process.name());
    b.append('"');
    open_attribute(b, "Name");
    v.attribute("TODO: NYI: name");
    b.append('"');
    open_attribute(b, "Pid");
    b.append_signed(process.id());
    b.append('"');
    open_attribute(b, "Time");
    // In the records' form, which a reader takes for any clock.
    TimeStamp stamp;
    char started[TimeStamp::max_size];
    if (const std::size_t n = stamp.format(started_at_, started))
        b.append(started, n);
    else
        SimpleTime::UtcTime(started_at_).print(text, SimpleTime::UtcTime::Separator());
    b.append('"');
    open_attribute(b, "Build");
    v.attribute(build_text());
    b.append('"');
    if (b.failed()) throw std::bad_alloc();
    return std::string(b.data(), b.size());
}

// A start that finds no memory stays pending, for the first record: the
// file is made already, and must not be left without it.
void XmlOfstream::put_start()
{
    try {
        start_ = render_start();
    } catch (const std::bad_alloc&) {
        return;
    }
    buffer().append(start_.data(), start_.size());
    if (buffer().failed()) buffer().clear();
}

void XmlOfstream::mark_record()
{
    put_pending_start();
    if (buffer().failed()) {
        buffer().clear();
        throw std::bad_alloc();
    }
    root_at_mark_ = root_;
    LogOfstream::mark_record();
}

void XmlOfstream::cut_record()
{
    values_.end();
    LogOfstream::cut_record();
    root_ = root_at_mark_;
}

void XmlOfstream::renamed() { start_ = render_start(); }

void XmlOfstream::put_pending_start()
{
    if (!start_pending_ || buffer().size() != 0) return;
    if (start_.empty()) start_ = render_start();
    buffer().append(start_.data(), start_.size());
    // The root's start tag was ended in a write that was lost.
    if (root_ == Root::has_children) buffer().append(">\n", 2);
}

void XmlOfstream::begin_child()
{
    if (root_ != Root::in_start) return;
    buffer().append(">\n", 2);
    root_ = Root::has_children;
}

void XmlOfstream::re_open()
{
    LogOfstream::re_open();
    put_pending_start();
}

bool XmlOfstream::commit()
{
    const bool pending = buffer().size() != 0;
    const bool written = LogOfstream::commit();
    if (pending && written) start_pending_ = false;
    // The end was lost with the record: the document takes records again,
    // and the next end_output() puts the end in once more.
    if (pending && !written && root_ == Root::ended) root_ = ended_from_;
    return written;
}

void XmlOfstream::end_output()
{
    if (root_ == Root::ended) return;
    ended_from_ = root_;
    put_pending_start();
    if (buffer().failed()) {
        buffer().clear();
        return;
    }
    values_.end();
    const std::size_t before = buffer().size();
    if (root_ == Root::in_start)
        buffer().append("/>\n", 3);
    else
        buffer().append("</Jotwell>\n", 11);
    // An end without room is not put in: the document stays open for a
    // later end (at the latest, the stream's own at its destruction).
    if (buffer().failed()) {
        buffer().cut(before);
        return;
    }
    root_ = Root::ended;
}

XmlOfstream::~XmlOfstream()
{
    try {
        if (root_ != Root::ended) {
            re_open();
            end_output();
        } else {
            // The end went out with the last record; the file is opened
            // again all the same, as for any document's end, but without a
            // second start in front of nothing.
            LogOfstream::re_open();
        }
        commit();
    } catch (...) {
    }
}

} // namespace Jotwell

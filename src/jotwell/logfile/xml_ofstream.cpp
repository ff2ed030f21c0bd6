// The document around the records of an XML log file.
#include "jotwell/logfile/xml_ofstream.h"

#include "kitbase/native/os.h"

#include <jotwell/kitbase/portable.h>

#include <sstream>

namespace Jotwell {

std::string build_text()
{
    const Kitbase::Native::Os::BuildFacts facts = Kitbase::Native::Os::build_facts();
    std::ostringstream os;
    os << "Build release at " << __DATE__ << ' ' << __TIME__ << " on " << facts.os_name << ' ' << facts.compiler
       << " (" << facts.compiler_version_macro << " = " << facts.compiler_version << ")";
    return os.str();
}

namespace {

const Kitbase::Xml::Format log_style(1);
const std::uint32_t root_attribute_count = 6;

void write_root_attributes(Kitbase::Xml::XmlOstream& o, Kitbase::Xml::Tag& root, const std::string& log_file,
                           const SimpleTime::PhysicalTime& time)
{
    const Kitbase::Portable::Process process;
    root.attribute("LogFile");
    o << log_file;
    root.attribute("Process");
    o << process.name();
    root.attribute("Name");
    o << "TODO: NYI: name";
    root.attribute("Pid");
    o << process.id();
    root.attribute("Time");
    SimpleTime::UtcTime(time).print(*o.data(), SimpleTime::UtcTime::Separator());
    root.attribute("Build");
    o << build_text();
}

} // namespace

XmlOfstream::XmlOfstream(const std::string& path) : LogOfstream(path), xml_(this, log_style), start_pending_(true)
{
    start_document();
}

XmlOfstream::XmlOfstream(LogFileNamer& namer) : LogOfstream(namer), xml_(this, log_style), start_pending_(true)
{
    start_document();
}

XmlOfstream::XmlOfstream() : LogOfstream(), xml_(this, log_style), start_pending_(true) { start_document(); }

void XmlOfstream::start_document()
{
    started_at_ = SimpleTime::clock().now();
    root_.emplace(xml_, "Jotwell");
    write_root_attributes(xml_, *root_, name(), started_at_);
    // The buffer holds nothing but the start yet.
    start_.assign(buffer().data(), buffer().size());
}

// The same start for the new name, as a writer of its own renders it up
// to where this one stands: inside the last attribute's value.
void XmlOfstream::renamed()
{
    std::ostringstream text;
    Kitbase::Xml::XmlOstream side(&text, log_style);
    Kitbase::Xml::Tag root(side, "Jotwell");
    write_root_attributes(side, root, name(), started_at_);
    side.data()->flush();
    start_ = text.str();
}

void XmlOfstream::put_pending_start()
{
    if (!start_pending_ || buffer().size() != 0) return;
    buffer().append(start_.data(), start_.size());
    // Once a record has begun, the writer has ended the last attribute and
    // the root's start tag, in a record that was lost.
    if (root_ && root_->attributes() == root_attribute_count) buffer().append("\">\n", 3);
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
    return written;
}

void XmlOfstream::end_output()
{
    if (!root_) return;
    put_pending_start();
    root_.reset();
}

XmlOfstream::~XmlOfstream()
{
    try {
        if (root_) {
            re_open();
            end_output();
        }
        commit();
    } catch (...) {
    }
}

} // namespace Jotwell

// XmlOfstream: the output of an XML log file, a LogOfstream that holds one
// XML document in the style of Kitbase::Xml's style 1 (one item per line,
// no indentation): the declaration and the root element Jotwell with its
// header attributes from its creation, the root's end when the output
// ends. The records' Msg elements are written between them by LogFileXml.
//
// The layout is written directly; every value that is not a number or a
// time goes through the XML writer's own escaping (XmlValueStream), so the
// document is well-formed whatever the values hold.
//
// The document's start goes to the file with the first write that reaches
// it; until one does (the file could not be made, the disk was full), the
// start is put in front of every record again, so that whatever reaches
// the file is a whole document.
#pragma once

#include "jotwell/logfile/log_ofstream.h"
#include "jotwell/logfile/xml_value_stream.h"

#include <jotwell/simpletime.h>

#include <string>

namespace Jotwell {

class XmlOfstream final : public LogOfstream {
public:
    // As the LogOfstream constructors, each followed by the document's
    // start (for the screen, on the standard output).
    explicit XmlOfstream(const std::string& path);
    explicit XmlOfstream(LogFileNamer& namer);
    XmlOfstream();
    // Re-opens a closed file and ends the document if end_output() has
    // not; commits. Never throws.
    ~XmlOfstream() override;

    void re_open() override;
    // As LogOfstream's, and no document start waits to be put in.
    bool open_as_is() const { return !start_pending_ && LogOfstream::open_as_is(); }
    bool commit() override;
    // Puts the root's end into the buffer. Afterwards the document takes
    // nothing more, unless the commit that carries the end fails: the
    // document is then open again, for more records and a later end.
    void end_output() override;
    // The document's start goes before the record; the root's state is
    // taken back with a cut record.
    void mark_record() override;
    void cut_record() override;

    // Called before the markup of each child of the root: the first one
    // ends the root's start tag.
    void begin_child();
    // The values' stream; what it escapes goes to the buffer.
    XmlValueStream& values() { return values_; }

protected:
    void renamed() override;
    // Only records after the document's start went out and before its end
    // is put in: those carry no markup the document must know the fate of.
    bool takes_staged() const override { return !start_pending_ && root_ == Root::has_children; }

private:
    enum class Root { in_start, has_children, ended };

    std::string render_start();
    void put_pending_start();

    XmlValueStream values_;
    Root root_;
    Root ended_from_; // what root_ was before end_output()
    void put_start();
    Root root_at_mark_ = Root::in_start;
    SimpleTime::PhysicalTime started_at_;
    // The declaration and the root's start up to its last attribute; kept
    // until it has reached the file.
    std::string start_;
    bool start_pending_;
};

// The root's Build attribute: "Build release at " date time " on " system
// compiler " (" version macro " = " version ")".
std::string build_text();

} // namespace Jotwell

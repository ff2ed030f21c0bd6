// XmlOfstream: the output of an XML log file, a LogOfstream that holds one
// XML document: the declaration and the root element with its header
// attributes from its creation, the root's end when the output ends.
//
// The document's start goes to the file with the first record that
// reaches it; until one does (the file could not be created, or the disk
// was full), every record carries the start in front of it again, so that
// whatever reaches the file is a whole document.
#pragma once

#include "jotwell/logfile/log_ofstream.h"
#include "jotwell/logfile/log_xml_ostream.h"

#include <jotwell/kitbase/xml.h>
#include <jotwell/simpletime.h>

#include <optional>
#include <string>

namespace Jotwell {

class XmlOfstream final : public LogOfstream {
public:
    // As the LogOfstream constructors, each followed by the document's
    // start (for the screen, on the standard output).
    explicit XmlOfstream(const std::string& path);
    explicit XmlOfstream(LogFileNamer& namer);
    XmlOfstream();
    // Ends the document if end_output() has not: re-opens a closed file,
    // writes the root's end and commits. Never throws.
    ~XmlOfstream() override;

    void re_open() override;
    bool commit() override;
    // Writes the root's end into the buffer; afterwards the writer takes
    // nothing more.
    void end_output() override;

    // The writer; its current tag is the root between records.
    Kitbase::Xml::XmlOstream& xml() { return xml_; }

protected:
    void renamed() override;

private:
    void start_document();
    void put_pending_start();

    LogXmlOstream xml_;
    std::optional<Kitbase::Xml::Tag> root_;
    SimpleTime::PhysicalTime started_at_;
    // The document's start as the writer wrote it, up to the open last
    // attribute of the root; needed until it has reached the file.
    std::string start_;
    bool start_pending_;
};

// The root's Build attribute: "Build release at " date time " on " system
// compiler " (" version macro " = " version ")".
std::string build_text();

} // namespace Jotwell

// LogFileXml: the XML log file. Each file is one document; each record is
// one Msg element holding the statement's values, its thread's workflow
// and actors, and its message text on one line.
#pragma once

#include "jotwell/logfile/log_file_ext.h"
#include "jotwell/logfile/xml_ofstream.h"

namespace Jotwell {

class LogFileXml : public LogFileExt<XmlOfstream> {
public:
    explicit LogFileXml(DeviceInfo& info) : LogFileExt<XmlOfstream>(info), msg_open_(false) {}
    // Ends a Msg still open, so that the document's end follows it.
    ~LogFileXml() override;

    void follow_with_nested_notice() override;

protected:
    std::ostream* do_header_message(const RecordFacts& facts) override;
    void do_footer_message() override;
    void cut_record() override;

private:
    // Ends the message text; the Msg element is still open.
    void end_text();

    bool msg_open_; // between do_header_message and do_footer_message
};

} // namespace Jotwell

// LogXmlOstream: the XML writer of log files. It writes exactly what
// XmlOstream writes, with the same escaping, but keeps one std::ostream for
// every attribute value and text instead of building a new one for each:
// setting up a stream costs more than the short value it carries, and a
// record has a dozen values. Only the escaping buffer behind the stream is
// made afresh for each value, so no value inherits another's state.
#pragma once

#include "kitbase/xml/data_streams.h"

#include <jotwell/kitbase/xml.h>

#include <ostream>

namespace Jotwell {

class LogXmlOstream : public Kitbase::Xml::XmlOstream {
public:
    // As XmlOstream: target is not owned and must outlive the writer.
    LogXmlOstream(std::ostream* target, const Kitbase::Xml::Format& format);
    // Ends a value still open (writing what its buffer holds back, such as
    // an unfinished UTF-8 sequence) but closes no element.
    ~LogXmlOstream() override;

protected:
    std::ostream* attribute_stream(const char* name) override;
    std::ostream* text_stream() override;
    void close_attribute() override;
    void close_text() override;
    void on_close_error() override;

private:
    template <class Buf>
    std::ostream* start_value();
    void end_value() noexcept;

    std::ostream value_;
    // Room for the one escaping buffer behind value_.
    alignas(Kitbase::Xml::RawXmlOstream::XmlBuf) unsigned char room_[sizeof(Kitbase::Xml::RawXmlOstream::XmlBuf)];
    Kitbase::Xml::RawXmlOstream::XmlBuf* buf_;
};

} // namespace Jotwell

// The log files' XML writer, with one reused stream for its values.
#include "jotwell/logfile/log_xml_ostream.h"

#include <new>

namespace Jotwell {

using Kitbase::Xml::RawXmlOstream;

LogXmlOstream::LogXmlOstream(std::ostream* target, const Kitbase::Xml::Format& format)
    : Kitbase::Xml::XmlOstream(target, format), value_(nullptr), buf_(nullptr)
{
}

LogXmlOstream::~LogXmlOstream() { end_value(); }

template <class Buf>
std::ostream* LogXmlOstream::start_value()
{
    static_assert(sizeof(Buf) <= sizeof(room_), "the room is too small for the buffer");
    end_value();
    buf_ = ::new (static_cast<void*>(room_)) Buf(target());
    // What a newly built stream would start with.
    value_.rdbuf(buf_);
    value_.flags(std::ios_base::skipws | std::ios_base::dec);
    value_.width(0);
    value_.precision(6);
    value_.fill(' ');
    return &value_;
}

// The buffer's destructor writes what it still holds back.
void LogXmlOstream::end_value() noexcept
{
    if (!buf_) return;
    value_.rdbuf(nullptr);
    buf_->~XmlBuf();
    buf_ = nullptr;
}

std::ostream* LogXmlOstream::attribute_stream(const char*) { return start_value<RawXmlOstream::AttributeBuf>(); }

std::ostream* LogXmlOstream::text_stream() { return start_value<RawXmlOstream::TextBuf>(); }

void LogXmlOstream::close_attribute()
{
    end_value();
    XmlOstream::close_attribute();
}

void LogXmlOstream::close_text()
{
    end_value();
    XmlOstream::close_text();
}

void LogXmlOstream::on_close_error()
{
    end_value();
    XmlOstream::on_close_error();
}

} // namespace Jotwell

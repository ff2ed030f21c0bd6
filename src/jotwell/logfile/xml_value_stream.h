// XmlValueStream: one std::ostream that carries the values of an XML log
// (attribute values, texts, comments) escaped by the XML writer's own
// escaping buffers, so that whatever bytes a value holds the document stays
// well-formed, exactly as Kitbase::Xml escapes them. Each value gets an
// escaping buffer in its first state and a new stream's formatting, so
// none inherits another's state; the stream itself is built once, since
// setting up a std::ostream costs more than the short value it carries,
// and so is the buffer of the texts, which every record has.
//
// Not thread-safe: one per XML log output.
#pragma once

#include "kitbase/xml/data_streams.h"

#include <cstddef>
#include <ostream>
#include <string>

namespace Jotwell {

class XmlValueStream : public std::ostream {
public:
    // target receives the escaped bytes; not owned, must outlive this.
    explicit XmlValueStream(std::ostream* target);
    // Ends the open value.
    ~XmlValueStream() override;
    XmlValueStream(const XmlValueStream&) = delete;
    XmlValueStream& operator=(const XmlValueStream&) = delete;

    // Starts a value of its kind, ending the open one; returns this stream.
    std::ostream& start_attribute();
    std::ostream& start_text();
    std::ostream& start_comment();
    // Ends the open value: what its buffer held back (an unfinished UTF-8
    // sequence, a comment's trailing '-') is written now. Nothing when no
    // value is open.
    void end() noexcept;

    // One whole attribute value.
    void attribute(const char* text, std::size_t size);
    void attribute(const char* text);
    void attribute(const std::string& text) { attribute(text.data(), text.size()); }

private:
    using XmlBuf = Kitbase::Xml::RawXmlOstream::XmlBuf;

    template <class Buf>
    std::ostream& start();

    std::ostream* target_;
    Kitbase::Xml::RawXmlOstream::TextBuf text_; // stays the stream's buffer after its text ends
    alignas(XmlBuf) unsigned char room_[sizeof(XmlBuf)];
    XmlBuf* buf_; // the open value's: text_, or one built in room_
};

} // namespace Jotwell

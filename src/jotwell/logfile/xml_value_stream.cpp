// Escaped values of the XML log, through one reused stream.
#include "jotwell/logfile/xml_value_stream.h"

#include <algorithm>
#include <cstring>
#include <locale>
#include <new>

namespace Jotwell {

using Kitbase::Xml::RawXmlOstream;

XmlValueStream::XmlValueStream(std::ostream* target)
    : std::ostream(nullptr), target_(target), text_(target), buf_(nullptr)
{
    imbue(std::locale::classic());
}

XmlValueStream::~XmlValueStream() { end(); }

template <class Buf>
std::ostream& XmlValueStream::start()
{
    static_assert(sizeof(Buf) <= sizeof(room_), "the room is too small for the buffer");
    end();
    buf_ = ::new (static_cast<void*>(room_)) Buf(target_);
    // What a newly built stream starts with; end() has already dropped an
    // exception mask the last value's writer may have set.
    rdbuf(buf_);
    flags(std::ios_base::skipws | std::ios_base::dec);
    width(0);
    precision(6);
    fill(' ');
    return *this;
}

std::ostream& XmlValueStream::start_attribute() { return start<RawXmlOstream::AttributeBuf>(); }
std::ostream& XmlValueStream::start_comment() { return start<RawXmlOstream::CommentBuf>(); }

// The text's buffer is kept: finished at the end of the last text, it is
// as new, and the stream need only be set back as start() sets it.
std::ostream& XmlValueStream::start_text()
{
    end();
    buf_ = &text_;
    if (exceptions() != std::ios_base::goodbit) exceptions(std::ios_base::goodbit);
    if (rdbuf() != &text_)
        rdbuf(&text_);
    else if (rdstate() != std::ios_base::goodbit)
        clear();
    flags(std::ios_base::skipws | std::ios_base::dec);
    width(0);
    precision(6);
    fill(' ');
    return *this;
}

void XmlValueStream::end() noexcept
{
    if (!buf_) return;
    if (buf_ == &text_) {
        buf_ = nullptr;
        try {
            text_.finish();
        } catch (...) {
            // A failing target loses the tail, as when a buffer ends.
        }
        return;
    }
    // Detaching sets badbit, which must not throw here.
    exceptions(std::ios_base::goodbit);
    rdbuf(nullptr);
    // The buffer's destructor writes what it still holds back.
    buf_->~XmlBuf();
    buf_ = nullptr;
}

namespace {

// Bytes that an attribute value's escaping writes as they are.
bool plain_in_attribute(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x7F && c != '"' && c != '&' && c != '<' && c != '>';
}

} // namespace

// Most values (names, numbers, glyphs) have nothing to escape; they skip
// setting up the escaping buffer and come out the same.
void XmlValueStream::attribute(const char* text, std::size_t size)
{
    end();
    if (std::all_of(text, text + size, plain_in_attribute)) {
        if (target_) target_->rdbuf()->sputn(text, static_cast<std::streamsize>(size));
        return;
    }
    // A whole value needs no stream around its escaping buffer: the
    // buffer alone writes it, and its end writes what it held back.
    RawXmlOstream::AttributeBuf escaping(target_);
    escaping.sputn(text, static_cast<std::streamsize>(size));
}

void XmlValueStream::attribute(const char* text) { attribute(text, std::strlen(text)); }

} // namespace Jotwell

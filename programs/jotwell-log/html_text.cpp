// append_html: byte by byte, whole UTF-8 sequences copied.
#include "html_text.h"

#include "json_escaper.h"

namespace JotwellLog {

namespace {

// Appends the text \x and two lowercase hex digits, high nibble first: 0x1B gives "\x1b".
void hex(std::string& into, unsigned char c)
{
    const char* digits = "0123456789abcdef";
    into += "\\x";
    into += digits[c >> 4];
    into += digits[c & 15];
}

} // namespace

// ASCII bytes are handled one at a time; a byte of 0x80 or above starts a sequence that is copied
// whole only when it is well-formed UTF-8.
void append_html(std::string& into, std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
            case '&': into += "&amp;"; break;
            case '<': into += "&lt;"; break;
            case '>': into += "&gt;"; break;
            case '"': into += "&quot;"; break;
            case '\'': into += "&#39;"; break;
            case '\n': into += "\\n"; break;
            case '\r': into += "\\r"; break;
            case '\t': into += '\t'; break;
            default:
                // The remaining C0 controls (tab, LF and CR are taken above) and DEL become \xHH.
                if (c < 0x20 || c == 0x7F)
                    hex(into, c);
                else
                    into += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const std::size_t n = JsonEscaper::sequence_length(reinterpret_cast<const unsigned char*>(s.data()) + i,
                                                           reinterpret_cast<const unsigned char*>(s.data()) + s.size());
        // Zero means not well-formed, such as a stray continuation byte, a surrogate or a sequence
        // cut off by the end; only this byte is escaped and the scan goes on from the next.
        if (n == 0) {
            hex(into, c);
            ++i;
        } else if (n == 2 && c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
            // A C1 control, as UTF-8.
            hex(into, c);
            // U+0080..U+009F are C2 80..C2 9F, so both bytes are escaped: C2 85 gives "\xc2\x85".
            hex(into, static_cast<unsigned char>(s[i + 1]));
            i += 2;
        } else {
            into.append(s.data() + i, n);
            i += n;
        }
    }
}

} // namespace JotwellLog

// append_html: byte by byte, whole UTF-8 sequences copied.
#include "html_text.h"

namespace JotwellLog {

namespace {

void hex(std::string& into, unsigned char c)
{
    const char* digits = "0123456789abcdef";
    into += "\\x";
    into += digits[c >> 4];
    into += digits[c & 15];
}

// The length of the well-formed UTF-8 sequence at s[i], or 0.
std::size_t sequence(std::string_view s, std::size_t i)
{
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = at(i);
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else
        return 0;
    if (i + n > s.size()) return 0;
    if (at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if ((at(i + k) & 0xC0) != 0x80) return 0;
    return n;
}

} // namespace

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
                if (c < 0x20 || c == 0x7F)
                    hex(into, c);
                else
                    into += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const std::size_t n = sequence(s, i);
        if (n == 0) {
            hex(into, c);
            ++i;
        } else if (n == 2 && c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
            // A C1 control, as UTF-8.
            hex(into, c);
            hex(into, static_cast<unsigned char>(s[i + 1]));
            i += 2;
        } else {
            into.append(s.data() + i, n);
            i += n;
        }
    }
}

} // namespace JotwellLog

// append_shown: one pass over the bytes, copying runs that need nothing.
#include "shown_text.h"

#include "json_escaper.h"

namespace JotwellLog {

namespace {

const char hex[] = "0123456789abcdef";

void hex_escape(std::string& into, unsigned char c)
{
    const char escape[] = {'\\', 'x', hex[c >> 4], hex[c & 0xF]};
    into.append(escape, sizeof escape);
}

// The length of the well-formed UTF-8 sequence at the start of s, or 0.
std::size_t sequence_length(std::string_view s)
{
    for (std::size_t n = 2; n <= 4 && n <= s.size(); ++n)
        if (JsonEscaper::valid_utf8(s.substr(0, n))) return n;
    return 0;
}

} // namespace

void append_shown(std::string& into, std::string_view s, ShowRules rules)
{
    std::size_t from = 0;
    const auto flush = [&](std::size_t to) { into.append(s.data() + from, to - from); };
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\n' || c == '\r') {
            flush(i);
            into += c == '\n' ? "\\n" : "\\r";
            from = ++i;
        } else if (c == '|' && rules.bars) {
            flush(i);
            into += "\\x7c";
            from = ++i;
        } else if (!rules.controls || (c >= 0x20 && c < 0x7F) || c == '\t') {
            ++i;
        } else if (c < 0x80) {
            flush(i);
            hex_escape(into, c);
            from = ++i;
        } else if (const std::size_t n = sequence_length(s.substr(i))) {
            if (c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
                flush(i);
                hex_escape(into, c);
                hex_escape(into, static_cast<unsigned char>(s[i + 1]));
                from = i + 2;
            }
            i += n;
        } else {
            // A byte that is no UTF-8: a terminal in an 8-bit code page
            // takes 0x80 to 0x9F as controls.
            if (c < 0xA0) {
                flush(i);
                hex_escape(into, c);
                from = i + 1;
            }
            ++i;
        }
    }
    flush(s.size());
}

std::string shown(std::string_view s)
{
    std::string into;
    ShowRules rules;
    rules.controls = true;
    append_shown(into, s, rules);
    return into;
}

} // namespace JotwellLog

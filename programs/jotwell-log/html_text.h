// How a text of a record goes into a web page: as text, never as markup.
// A log holds whatever the traced program was given to say, so a name or
// a message may carry '<', '&', quotes or "</script>", bytes that are not
// UTF-8 and control characters.
#pragma once

#include <string>
#include <string_view>

namespace JotwellLog {

// Appends s to into, fit for an element's text and for a quoted attribute
// value alike: & < > " ' as character references; control characters
// (C0 but the tab, DEL, C1) and bytes that are not UTF-8 as the text
// \xHH; line ends as the text \n and \r, so that a text stays on its line.
void append_html(std::string& into, std::string_view s);

inline std::string html(std::string_view s)
{
    std::string out;
    append_html(out, s);
    return out;
}

} // namespace JotwellLog

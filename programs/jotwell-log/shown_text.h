// How a text of a record is shown on one line of jotwell-log's text
// output, its diagnostics and its check report. A log is input from
// whoever could make the traced program say something: the bytes that a
// terminal acts on (an escape sequence retitles the window, clears the
// screen or draws lines that were never logged) must not reach one as
// they stand.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace JotwellLog {

struct ShowRules {
    // Control characters written as \xHH: the C0 controls but the tab,
    // DEL, and the C1 controls, whether as UTF-8 (C2 80 to C2 9F, shown as
    // \xc2\x9b) or as single bytes outside a UTF-8 sequence.
    bool controls = false;
    // '|' written as \x7c, for a field of the '|'-separated layout.
    bool bars = false;
};

// Appends s to into. Line ends are always shown as \n and \r, so that a
// text stays on its line; every byte not named above is copied as it is.
void append_shown(std::string& into, std::string_view s, ShowRules rules);

// The same written at to, which has room for shown_room(s.size()) bytes;
// where it ends.
char* put_shown(char* to, std::string_view s, ShowRules rules);
constexpr std::size_t shown_room(std::size_t n) { return 4 * n; }

// s with its control characters escaped and its line ends as \n and \r.
std::string shown(std::string_view s);

} // namespace JotwellLog

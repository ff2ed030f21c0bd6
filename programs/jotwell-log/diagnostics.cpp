// Diagnostics: "jotwell-log: FILE:LINE: kind: text" lines.
#include "diagnostics.h"

#include "shown_text.h"

#include <ostream>

namespace JotwellLog {

void Diagnostics::error(const std::string& input, std::uint64_t line, const std::string& text)
{
    ++errors_;
    write("error", input, line, text);
}

void Diagnostics::warning(const std::string& input, std::uint64_t line, const std::string& text)
{
    ++warnings_;
    write("warning", input, line, text);
}

void Diagnostics::note(const std::string& input, std::uint64_t line, const std::string& text)
{
    write("note", input, line, text);
}

void Diagnostics::write(const char* kind, const std::string& input, std::uint64_t line, const std::string& text)
{
    // Names and texts may come from the log itself; the error stream is
    // mostly a terminal.
    const std::lock_guard<std::mutex> hold(lock_);
    to_ << "jotwell-log: " << shown(input);
    if (line) to_ << ':' << line;
    to_ << ": " << kind << ": " << shown(text) << '\n';
    to_.flush();
}

} // namespace JotwellLog

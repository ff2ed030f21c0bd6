// The assignable names of the configuration language and the run's two
// output destinations.
#include "jotwell/config/config_lhs.h"

#include "jotwell/config/config_lexer.h"
#include "jotwell/config/config_rehearsal.h"
#include "kitbase/native/os.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace Jotwell {

namespace {

// "-" names standard output and "--" names standard error, for both destinations.
const char* const standard_output_name = "-";
const char* const standard_error_name = "--";

} // namespace

// Each destination starts on its own standard stream, with no file open.
OutputFileLhs::OutputFileLhs(bool error_destination)
    : run(nullptr), word(error_destination ? "error_file" : "output_file"), to_error(error_destination),
      path(error_destination ? standard_error_name : standard_output_name)
{
}

namespace {

// Why a file is not written to, for the error that ends the run; null
// when the system could not open it, which is no error.
const char* refused(Kitbase::Native::Os::OutputRefusal refusal)
{
    using Refusal = Kitbase::Native::Os::OutputRefusal;
    switch (refusal) {
    case Refusal::link: return "is a symbolic link, not written";
    case Refusal::not_regular: return "is not a regular file, not written";
    case Refusal::foreign_owner: return "is owned by another user, not written";
    case Refusal::other_names: return "has other names (hard links), not written";
    case Refusal::caller_chosen: return "is a relative path, not written with raised rights";
    // For none and cannot_open the result is null, so the destination quietly stays on its
    // standard stream.
    case Refusal::none:
    case Refusal::cannot_open: break;
    }
    return nullptr;
}

} // namespace

OutputFileLhs::~OutputFileLhs()
{
    // would_write may throw, and a destructor must not let an exception out.
    try {
        rehearsed_file.end();
    } catch (...) {
        // A run that ends lets the rehearsal go without its last line.
    }
}

void OutputFileLhs::RehearsedFile::end()
{
    // With no text pending, nothing is reported.
    if (line_.empty()) return;
    owner_.rehearsal->would_write(owner_.path, line_);
    line_.clear();
}

OutputFileLhs::RehearsedFile::int_type OutputFileLhs::RehearsedFile::overflow(int_type c)
{
    // RehearsedFile has no buffer, so every character arrives through overflow. An EOF flush
    // request reports success without storing anything.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    if (ch != '\n') {
        line_ += ch;
        return c;
    }
    // At a line end the collected text goes out without the '\n'.
    owner_.rehearsal->would_write(owner_.path, line_);
    line_.clear();
    return c;
}

void OutputFileLhs::set(const std::string& t)
{
    // The previous file or rehearsed file is closed first. Because path is reset, any failure
    // below leaves the standard stream in use.
    if (file.is_open()) file.close();
    if (rehearsed_open) {
        rehearsed_file.end();
        rehearsed_open = false;
    }
    path = to_error ? standard_error_name : standard_output_name;
    if (t == path) return;
    const char* const other = to_error ? standard_output_name : standard_error_name;
    // Naming the other standard stream swaps streams. For example, output_file = "--" sends output
    // to standard error.
    if (t == other) {
        to_error = !to_error;
        path = other;
        return;
    }
    // A name with a NUL byte cannot be handed to the system whole; opening
    // what comes before the NUL would write to a file nobody named.
    if (t.empty() || t.find('\0') != std::string::npos) return;
    if (rehearsal) {
        rehearsal->would_open(word, t);
        rehearsed_open = true;
        path = t;
        return;
    }
    Kitbase::Native::Os::OutputRefusal refusal = Kitbase::Native::Os::OutputRefusal::none;
    if (file.open(t, refusal)) {
        path = t;
        return;
    }
    const char* const why = refused(refusal);
    // With no run there is nowhere to report, so a refusal is silent.
    if (why && run) {
        const std::string file_name = run->shows_input() ? " '" + Kitbase::Native::Os::host_path(t) + "'" : "";
        run->report_here(word + file_name + " " + why);
    }
}

std::ostream& OutputFileLhs::stream()
{
    // A rehearsed file takes precedence over an open file, which takes precedence over the
    // standard stream.
    if (rehearsed_open) return rehearsed_stream;
    if (file.is_open()) return file;
    return to_error ? std::cerr : std::cout;
}

AboutLhs::AboutLhs(ConfigLexer* r) : run(r), banner("Jotwell tracing library, configuration language") {}

void AboutLhs::set(const std::string& t)
{
    // The banner goes to the run's output destination, so it follows output_file.
    std::ostream& os = run->output();
    os << banner << std::endl;
    if (t == "hanoi") write_hanoi(os);
}

namespace {

struct Towers {
    std::vector<int> pegs[3]; // disc sizes, bottom first

    void draw(std::ostream& os) const
    {
        for (int height = 3; height >= 0; --height) {
            for (int p = 0; p < 3; ++p) {
                if (p > 0) os << ' ';
                // Rows are drawn from height 3 down to 0, with an empty slot drawn as the pole.
                const int size = height < static_cast<int>(pegs[p].size()) ? pegs[p][height] : 0;
                if (size == 0)
                    os << "   |   ";
                else
                    os << std::string(4 - size, ' ') << std::string(2 * size - 1, 'X') << std::string(4 - size, ' ');
            }
            os << std::endl;
        }
        os << "------- ------- -------" << std::endl << std::endl;
    }

    void move(int n, int from, int to, int via, std::ostream& os)
    {
        if (n == 0) return;
        // Standard recursion: move n-1 discs aside, move the top disc and draw, then restack the
        // n-1 discs. Four discs take 15 moves.
        move(n - 1, from, via, to, os);
        pegs[to].push_back(pegs[from].back());
        pegs[from].pop_back();
        draw(os);
        move(n - 1, via, to, from, os);
    }
};

} // namespace

void write_hanoi(std::ostream& os)
{
    Towers t;
    t.pegs[0] = {4, 3, 2, 1};
    // The initial drawing plus 15 moves gives 16 drawings of 6 lines each, 96 lines in all.
    t.draw(os);
    t.move(4, 0, 2, 1, os);
}

} // namespace Jotwell

// The library's echo lines: its one form of self-diagnostics, written to
// standard output when VX_TRACE_ECHO is "1".
//
//   JOTWELL_ECHO(2915, "Hello Jotwell {");
//   JOTWELL_ECHO(2962, "JotwellInitExit::init, logos_ptr is logos=" << ptr);
//
// The message is a stream expression; nothing in it is evaluated unless the
// flag is on. Each line is composed on a stream of its own, so numbers are
// decimal and booleans 1/0 whatever the program did to std::cout, and
// std::cout's format state is never touched. A line reaches std::cout in
// one write; lines of several threads do not mix within a line, but no lock
// orders them.
#pragma once

#include "jotwell/env/env_flags.h"

#include <ios>
#include <sstream>

namespace Jotwell {
namespace Echo {

// A stream holding the line's head ("../src/.\Jotwell", line N: (Thr-T): ),
// ready for the message.
class Line {
public:
    explicit Line(int line);
    // Writes the line and its end to std::cout, and flushes.
    ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    std::ostream& stream() { return text_; }

private:
    // Echo lines are written from static constructors too, possibly before
    // the standard streams of the program were set up.
    std::ios_base::Init streams_ready_;
    std::ostringstream text_;
};

} // namespace Echo
} // namespace Jotwell

// The line is made in a function of its own, kept out of the caller's
// code: a statement's functions, which echo at every step, then pay one
// test of the flag for each line, not the stream's room in their frames.
#if defined(__GNUC__)
#define JOTWELL_ECHO_COLD __attribute__((noinline, cold))
#else
#define JOTWELL_ECHO_COLD
#endif

#define JOTWELL_ECHO(line, message)                             \
    do {                                                        \
        if (::Jotwell::EnvFlags::echo())                        \
            [&]() JOTWELL_ECHO_COLD {                           \
                ::Jotwell::Echo::Line jotwell_echo_line_(line); \
                jotwell_echo_line_.stream() << message;         \
            }();                                                \
    } while (false)

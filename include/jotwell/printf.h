// Trace statements: the front end instrumented code uses.
//
//   Jotwell::Printf{Jotwell::M}("connected to %s", host);
//   Jotwell::Printf(JOTWELL_HERE(Jotwell::Error))("lost %d orders", n);
//
// A statement is written as one record of the trace service the calling
// thread is routed to, when that service's configuration and filter make
// it active; otherwise it costs a few loads and formats nothing: a
// statement the off gate (off_gate.h) refuses returns in the caller's
// code, without a call into the library.
#pragma once

#include <jotwell/export.h>
#include <jotwell/importance.h>
#include <jotwell/off_gate.h>
#if defined(__clang__)
#include <jotwell/format_check.h>
#endif

#include <cstdarg>

namespace Jotwell {

#if defined(__GNUC__)
#define JOTWELL_PRINTF_FORMAT(format_index, first_arg) __attribute__((format(printf, format_index, first_arg)))
#else
#define JOTWELL_PRINTF_FORMAT(format_index, first_arg)
#endif
class JOTWELL_API Printf {
public:
    // Holds a copy of importance (for instance one with file and line
    // filled in by JOTWELL_HERE).
    explicit Printf(const Importance& importance) : importance_(importance) {}

    // States one statement with the text formatted by the C library's
    // printf rules. At most 1023 characters of text are written; a longer
    // text is cut there. A null format states nothing. Any thread may
    // call it; it never throws of its own.
    // The off gate is read here, in the caller's code. GCC forwards the
    // arguments of an inlined variadic function as they came, and checks
    // them against the format. Other compilers take them as a template's
    // parameters and pass them on as variadic arguments; clang checks the
    // format itself, and the arguments' types through format_check.h
    // (a mismatch is a warning of -Wuser-defined-warnings).
#if defined(__GNUC__) && !defined(__clang__)
    __attribute__((always_inline)) inline void operator()(const char* format, ...) const JOTWELL_PRINTF_FORMAT(2, 3)
    {
        if (Detail::off_gate.refuses(importance_)) return;
        state(format, __builtin_va_arg_pack());
    }
#elif defined(__clang__)
// The format reaches state() as a parameter, checked where the statement
// is written; diagnose_if is clang's own, as this branch is.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-security"
#pragma clang diagnostic ignored "-Wformat-nonliteral"
#pragma clang diagnostic ignored "-Wgcc-compat"
    template <class... Args>
    __attribute__((always_inline)) void operator()(const char* format, Args... args) const JOTWELL_PRINTF_FORMAT(2, 0)
        __attribute__((diagnose_if(Detail::format_mismatch<Args...>(format), "the arguments do not match the format",
                                   "warning")))
    {
        if (Detail::off_gate.refuses(importance_)) return;
        state(format, args...);
    }
#pragma clang diagnostic pop
#else
    template <class... Args>
    void operator()(const char* format, Args... args) const
    {
        if (Detail::off_gate.refuses(importance_)) return;
        state(format, args...);
    }
#endif

private:
    // What operator() does past the off gate: the ordinary road.
    void state(const char* format, ...) const JOTWELL_PRINTF_FORMAT(2, 3);
    void state_with(const char* format, std::va_list args) const;

    Importance importance_;
};

// A copy of importance that carries the source file and line of the place
// where it is written, which the records show in their source line (text,
// with src_file_mask or src_line_mask in the display mask) or Source
// element (XML).
inline Importance here(const Importance& importance, const char* file, int line)
{
    Importance copy = importance;
    copy.file = file;
    copy.line = line;
    return copy;
}

} // namespace Jotwell

#define JOTWELL_HERE(importance) ::Jotwell::here((importance), __FILE__, __LINE__)

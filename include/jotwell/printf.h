// Trace statements: the front end instrumented code uses.
//
//   Jotwell::Printf(Jotwell::M)("connected to %s", host);
//   Jotwell::Printf(JOTWELL_HERE(Jotwell::Error))("lost %d orders", n);
//
// A statement is written as one record of the trace service the calling
// thread is routed to, when that service's configuration and filter make
// it active; otherwise it costs a few loads and formats nothing: where the
// compiler can forward the arguments (GCC), a statement that is certainly
// off is decided in the caller's code, without a call into the library.
#pragma once

#include <jotwell/export.h>
#include <jotwell/importance.h>
#include <jotwell/off_gate.h>

#include <cstdarg>

namespace Jotwell {

#if defined(__GNUC__)
#define JOTWELL_PRINTF_FORMAT(format_index, first_arg) __attribute__((format(printf, format_index, first_arg)))
#else
#define JOTWELL_PRINTF_FORMAT(format_index, first_arg)
#endif

// The library's own definition of Printf::operator() (printf.cpp) defines
// JOTWELL_PRINTF_OUT_OF_LINE, so that programs built before the inline
// check, and compilers without it, keep calling that entry point.
#if defined(__GNUC__) && !defined(__clang__) && !defined(JOTWELL_PRINTF_OUT_OF_LINE)
#define JOTWELL_PRINTF_INLINE_CHECK 1
#else
#define JOTWELL_PRINTF_INLINE_CHECK 0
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
#if JOTWELL_PRINTF_INLINE_CHECK
    __attribute__((always_inline, gnu_inline)) inline void operator()(const char* format, ...) const
        JOTWELL_PRINTF_FORMAT(2, 3)
    {
        if (Detail::quick_gate.refuses(importance_)) return;
        state(format, __builtin_va_arg_pack());
    }
#else
    void operator()(const char* format, ...) const JOTWELL_PRINTF_FORMAT(2, 3);
#endif

private:
    // What operator() does past the inline check: the ordinary road.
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

// Printf: formatted trace statements.
//
// The header's off gate settles most statements that are off; this is the
// road of the rest.
#include <jotwell/printf.h>

#include "jotwell/runtime/logger_maker.h"
#include "jotwell/runtime/logos.h"
#include "jotwell/runtime/off_gate_keeper.h"
#include "jotwell/runtime/refused_by_summary.h"
#include "kitbase/native/os.h"
#include "kitbase/portable/format_text.h"

#include <jotwell/kitbase/portable.h>
#include <jotwell/logger.h>

#include <cstdarg>
#include <cstddef>
#include <ostream>

namespace Jotwell {

void Printf::state_with(const char* format, std::va_list args) const
{
    const Importance& importance = importance_;
    if (!format) return;
    // Most statements that reach here are inactive too: decide those from
    // their service's summary, without a context lookup's echo lines or a
    // copy of the record. Anything the summary cannot settle takes the
    // ordinary road, which decides the same way. An off statement lets the
    // off gate open again, so that the next ones need not come here.
    // The routing found on the way (none while echo is on) is the
    // statement's: the ordinary road need not look it up again.
    Logos* active = nullptr;
    if (refused_by_summary(importance, active)) return;

    // From here on the library may meet a failing call of its own (a
    // configuration file that is missing, a log file to be made): the
    // program's errno is as it was when it comes back.
    const Kitbase::Native::Os::ErrorCodesKept kept;
    Logger statement = Detail::LoggerMaker::decide(importance, Logger::Plain, active);
    if (!active) {
        OffGateKeeper::reopen();
        return;
    }

    // Formatted once the statement is known to be active (an inactive one
    // never formats), and before its service's lock is taken, so that
    // other threads' records wait only for the writing of this one.
    // The record keeps the text up to its first NUL.
    char text[1024];
    std::size_t length;
    Kitbase::Portable::format_text_kept(text, sizeof text, format, args, length);

    Detail::LoggerMaker::begin(statement, active);
    // Straight into the record's buffer: the stream is fresh, so its
    // formatting and state checks would do nothing.
    if (std::ostream* out = statement.stream()) out->rdbuf()->sputn(text, static_cast<std::streamsize>(length));
}

void Printf::state(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    state_with(format, args);
    va_end(args);
}

} // namespace Jotwell

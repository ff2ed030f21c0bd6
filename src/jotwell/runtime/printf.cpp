// Printf: formatted trace statements.
#include <jotwell/printf.h>

#include "jotwell/env/env_flags.h"
#include "jotwell/runtime/logos.h"
#include "jotwell/runtime/routing.h"

#include <jotwell/kitbase/portable.h>
#include <jotwell/logger.h>

#include <cstdarg>
#include <cstring>
#include <ostream>

namespace Jotwell {

void Printf::operator()(const char* format, ...) const
{
    if (!format) return;
    // Most statements are inactive: decide those from two fields of the
    // configuration, without a context lookup's echo lines or a copy of
    // the record. Anything the quick decision cannot settle takes the
    // ordinary road, which decides the same way.
    if (!EnvFlags::echo()) {
        Logos* logos = Routing::current();
        if (!logos || logos->quickly_refused(importance_)) return;
    }

    Logos* active = nullptr;
    Logger statement(importance_, Logger::Plain, active);
    if (!active) return;

    // Formatted once the statement is known to be active (an inactive one
    // never formats), and before its service's lock is taken, so that
    // other threads' records wait only for the writing of this one.
    char text[1024];
    va_list args;
    va_start(args, format);
    Kitbase::Portable::vsnprintf(text, sizeof text, format, args);
    va_end(args);

    statement.begin(active);
    if (std::ostream* out = statement.stream()) out->write(text, static_cast<std::streamsize>(std::strlen(text)));
}

} // namespace Jotwell

// Detail::LoggerMaker: the one way the library's code makes and drives a
// Logger past its public face. Printf and the scopes' record pairs start
// their statements here; the library's own tools over statements
// (logger_access.h) are built on it. Not exported: every function is
// inline and reaches only what Logger's own exported members do.
#pragma once

#include <jotwell/logger.h>

namespace Jotwell {
namespace Detail {

struct LoggerMaker {
    // Routed, decided and, when active, holding its service's statement
    // lock with its record open until it ends.
    static Logger start(const Importance& importance, Logger::Tag tag) { return Logger(importance, tag); }
    // Routed and decided only; see Logger's constructor of that shape.
    static Logger decide(const Importance& importance, Logger::Tag tag, Logos*& active)
    {
        return Logger(importance, tag, active);
    }
    static void begin(Logger& statement, Logos* active) { statement.begin(active); }
    // Ends the record now; afterwards the statement is idle.
    static void reset(Logger& statement) { statement.reset(); }
    // A new statement that took over from's hold and stream.
    static Logger transfer(Logger& from) { return Logger(from); }
    // An idle statement (no service held, no stream) with the given
    // configuration snapshot and thread context: a record as the log
    // files' layouts see it.
    static Logger idle(const Importance& importance, Logger::Tag tag, const Config& config, Context::Data* data)
    {
        Logger statement(importance, tag, data);
        statement.config_ = config;
        return Logger(statement);
    }
};

} // namespace Detail
} // namespace Jotwell

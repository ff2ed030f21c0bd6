// The library's way to make a Logger directly: used by the tests of the
// trace service and of the record writers. Not exported.
#pragma once

#include <jotwell/logger.h>

#include <memory>

namespace Jotwell {

struct LoggerAccess {
    // A statement started as Printf and the scopes start theirs: routed,
    // decided, and when active holding its service's statement lock with
    // its record open until it is destroyed.
    static std::unique_ptr<Logger> start(const Importance& importance, Logger::Tag tag)
    {
        return std::unique_ptr<Logger>(new Logger(importance, tag));
    }

    static void reset(Logger& statement) { statement.reset(); }
    // A new statement that took over from's hold and stream.
    static std::unique_ptr<Logger> transfer(Logger& from) { return std::unique_ptr<Logger>(new Logger(from)); }

    // An idle statement: no service held, no stream.
    static std::unique_ptr<Logger> make(const Importance& importance, Logger::Tag tag, const Config& config,
                                        Context::Data* data)
    {
        std::unique_ptr<Logger> statement(new Logger(importance, tag, data));
        statement->config_ = config;
        return statement;
    }
    // The same by value (taken over from a local, which ends idle).
    static Logger make_value(const Importance& importance, Logger::Tag tag, const Config& config, Context::Data* data)
    {
        Logger statement(importance, tag, data);
        statement.config_ = config;
        return Logger(statement);
    }
};

} // namespace Jotwell
